/*
 * Runs a page's operation against two output streams and a table of texts. ShowMessage passes
 * OK/Cancel questions to AnswerQuestion and prints other messages; SetProgressPos turns positions
 * into steps for ShowProgress. A drawn bar leaves the cursor on its own line, so messages call
 * EndProgressLine first, which does nothing unless m_barDrawn is set. Questions, edit reads and
 * page calls check OperationCancelled first and then yield Cancel, no value or false.
 */
#include "cli/consolehost.h"

#include <algorithm>
#include <string_view>

#include "files/printabletext.h"
#include "meter/pause.h"
#include "records/powerupload.h"
#include "thresholds/thresholdoperations.h"

namespace tarvex::cli {
namespace {

constexpr int kBarWidth = 30;

// The operations' texts that only say all went well ("Successed" is the Adjust value page's).
bool SaysSuccess(std::string_view paragraph) {
    static constexpr std::string_view kSuccess[] = {
        power::kUploadFinished, threshold::kUploadedMessage, threshold::kSetFinished,
        "successfully",         "Set Successed !",           "Reset Successed !"};
    return std::find(std::begin(kSuccess), std::end(kSuccess), paragraph) != std::end(kSuccess);
}

// `text` without its paragraphs that only say all went well; a note after one stays.
std::string WithoutSuccess(const std::string& text) {
    // For example, in "successfully\n\nabc" the first paragraph ends at 12, so the next starts at
    // 14 and ends at the text's size, 17; start then becomes 19, which ends the loop, and "abc" is
    // left.
    std::string kept;
    for (std::size_t start = 0; start <= text.size();) {
        const std::size_t end = std::min(text.find("\n\n", start), text.size());
        const std::string paragraph = text.substr(start, end - start);
        if (!SaysSuccess(paragraph)) kept += (kept.empty() ? "" : "\n\n") + paragraph;
        start = end + 2;
    }
    return kept;
}

}  // namespace

ConsoleHost::ConsoleHost(Answer answer, ProgressShown progress, bool quiet, std::FILE* err,
                         std::FILE* out)
    : m_answer(answer), m_progress(progress), m_quiet(quiet), m_err(err), m_out(out) {}

// The question's first paragraph asks (the command line answered it); the rest lists what the
// write changes, which a log or the operator at a dry run should see.
MessageAnswer ConsoleHost::AnswerQuestion(const std::string& text) {
    if (OperationCancelled()) return MessageAnswer::Cancel;
    const std::size_t listed = text.find("\n\n");
    const std::string list = listed == std::string::npos ? "" : text.substr(listed + 2);
    // A dry run prints even when quiet is set, and answers Cancel, so the operation gets no
    // go-ahead.
    if (m_answer == Answer::DryRun) {
        EndProgressLine();
        std::fprintf(m_out, "%s\n", text::Printable(list, "\n").c_str());
        m_dryRunShown = true;
        return MessageAnswer::Cancel;
    }
    if (m_answer != Answer::Ok) return MessageAnswer::Cancel;
    if (!m_quiet && !list.empty()) {
        EndProgressLine();
        std::fprintf(m_err, "%s\n", text::Printable(list, "\n").c_str());
    }
    return MessageAnswer::Ok;
}

MessageAnswer ConsoleHost::ShowMessage(const std::string& text, MessageButtons buttons,
                                       MessageIcon) {
    if (buttons == MessageButtons::OkCancel) return AnswerQuestion(text);
    // Counted before the filter, so a message that quiet drops still counts; questions do not.
    ++m_messageCount;
    const std::string shown = m_quiet ? WithoutSuccess(text) : text;
    if (shown.empty()) return MessageAnswer::Ok;
    EndProgressLine();
    std::fprintf(m_err, "%s\n", text::Printable(shown, "\n").c_str());
    return MessageAnswer::Ok;
}

// The details under the message: their heading, then each line under it indented.
void ConsoleHost::ShowDetailedMessage(const std::string& text, const std::string& details) {
    // Under quiet this may print nothing, but the details below are still written.
    ShowMessage(text, MessageButtons::Ok, MessageIcon::None);
    std::size_t start = 0;
    for (const char* indent = ""; start < details.size(); indent = "  ") {
        const std::size_t end = std::min(details.find('\n', start), details.size());
        const std::string line = text::Printable(details.substr(start, end - start));
        std::fprintf(m_err, "%s%s\n", indent, line.c_str());
        start = end + 1;
    }
}

void ConsoleHost::EndOperation(std::span<const int>) { EndProgressLine(); }

std::optional<std::string> ConsoleHost::EditText(int id) {
    // No value means cancelled; an id that was never set gives an empty text instead.
    if (OperationCancelled()) return std::nullopt;
    return Text(id);
}

void ConsoleHost::SetText(int id, const std::string& text) { m_texts[id] = text; }

std::string ConsoleHost::Text(int id) const {
    const auto found = m_texts.find(id);
    return found != m_texts.end() ? found->second : std::string();
}

void ConsoleHost::SetProgressRange(int, int lower, int upper) {
    m_lower = lower;
    m_upper = upper;
    // Forgets the last tenth, so the new range reports its first position even if that falls in
    // the same one.
    m_shownTenth = -1;
}

void ConsoleHost::SetProgressPos(int, int position) {
    if (m_counting) return;
    const int span = m_upper - m_lower;
    // std::clamp needs a low bound not above the high one, hence the max for a reversed range.
    // With a range of 10 to 60, position 35 gives 25 of 50.
    ShowProgress(std::clamp(position - m_lower, 0, std::max(span, 0)), span);
}

// A log of a long upload stays short: lines only at each tenth of the way.
void ConsoleHost::ShowProgress(int done, int total) {
    if (total <= 0 || m_progress == ProgressShown::None) return;
    done = std::clamp(done, 0, total);
    if (m_progress == ProgressShown::Bar) {
        const int filled = done * kBarWidth / total;
        std::fprintf(m_err, "\r[%s%s] %d/%d", std::string(filled, '#').c_str(),
                     std::string(kBarWidth - filled, ' ').c_str(), done, total);
        // No newline has been written, so a buffered stream could hold the bar back.
        std::fflush(m_err);
        m_barDrawn = true;
        return;
    }
    // 25 of 50 is tenth 5 and prints; 29 of 50 is still 5 and is skipped; 30 of 50 prints again. A
    // changed total prints too.
    const int tenth = done * 10 / total;
    if (tenth == m_shownTenth && total == m_shownTotal) return;
    m_shownTenth = tenth;
    m_shownTotal = total;
    std::fprintf(m_err, "progress %d/%d\n", done, total);
}

void ConsoleHost::EndProgressLine() {
    if (!m_barDrawn) return;
    std::fprintf(m_err, "\n");
    m_barDrawn = false;
}

bool ConsoleHost::RunOnPage(std::function<void()> call) {
    // `call` runs on the calling thread before this returns; false means it did not run.
    if (OperationCancelled()) return false;
    call();
    return true;
}

}  // namespace tarvex::cli
