#include "cli/consolehost.h"

#include <algorithm>

#include "meter/pause.h"
#include "pages/printabletext.h"

namespace tarvex::cli {
namespace {

constexpr int kBarWidth = 30;

}  // namespace

ConsoleHost::ConsoleHost(bool confirmed, bool bar, std::FILE* err)
    : m_confirmed(confirmed), m_bar(bar), m_err(err) {}

MessageAnswer ConsoleHost::ShowMessage(const std::string& text, MessageButtons buttons,
                                       MessageIcon) {
    if (buttons == MessageButtons::OkCancel) {
        return m_confirmed && !OperationCancelled() ? MessageAnswer::Ok : MessageAnswer::Cancel;
    }
    EndProgressLine();
    std::fprintf(m_err, "%s\n", text::Printable(text, "\n").c_str());
    ++m_messageCount;
    return MessageAnswer::Ok;
}

// The details under the message: their heading, then each line under it indented.
void ConsoleHost::ShowDetailedMessage(const std::string& text, const std::string& details) {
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
    m_shownTenth = -1;
}

// A bar redrawn in place on a terminal; otherwise a line at every tenth of the way, so a log
// of a long upload stays short.
void ConsoleHost::SetProgressPos(int, int position) {
    const int span = m_upper - m_lower;
    if (span <= 0) return;
    const int done = std::clamp(position - m_lower, 0, span);
    if (m_bar) {
        const int filled = done * kBarWidth / span;
        std::fprintf(m_err, "\r[%s%s] %d/%d", std::string(filled, '#').c_str(),
                     std::string(kBarWidth - filled, ' ').c_str(), done, span);
        std::fflush(m_err);
        m_barDrawn = true;
        return;
    }
    const int tenth = done * 10 / span;
    if (tenth == m_shownTenth) return;
    m_shownTenth = tenth;
    std::fprintf(m_err, "progress %d/%d\n", done, span);
}

void ConsoleHost::EndProgressLine() {
    if (!m_barDrawn) return;
    std::fprintf(m_err, "\n");
    m_barDrawn = false;
}

bool ConsoleHost::RunOnPage(std::function<void()> call) {
    if (OperationCancelled()) return false;
    call();
    return true;
}

}  // namespace tarvex::cli
