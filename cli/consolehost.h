#pragma once

#include <cstdio>
#include <map>
#include <optional>
#include <string>

#include "meter/pagehost.h"

// The page host of the command-line tool: an operation's messages go to standard error (without
// control characters, which a meter's reply could carry to the terminal), its progress to a bar
// there (on a terminal), to plain lines (when asked for) or nowhere, its edit texts to a table the
// command fills before and reads after the operation. Questions get the answer the operator gave on
// the command line or at the prompt before the operation started; what they list is printed.
//
// Threads: used by one operation's thread at a time; the command reads it once the operation has
// ended and its thread is joined, so nothing is shared while it runs.
namespace tarvex::cli {

enum class ProgressShown { None, Lines, Bar };

// How the OK/Cancel question before a write is answered. Its list of what the write changes is
// printed first (standard error; standard output for a dry run), unless quiet.
enum class Answer {
    Cancel,  // no write was asked for
    Ok,      // --yes, or the operator said yes at the prompt
    DryRun,  // print what would be written, then write nothing
};

class ConsoleHost final : public IPageHost {
  public:
    // `answer`: to every OK/Cancel question. `quiet`: messages that only say the operation went
    // well are left out.
    ConsoleHost(Answer answer, ProgressShown progress, bool quiet, std::FILE* err = stderr,
                std::FILE* out = stdout);

    MessageAnswer ShowMessage(const std::string& text, MessageButtons buttons,
                              MessageIcon icon) override;
    void EnableButtons(std::span<const int>, bool) override {}
    void EndOperation(std::span<const int> ids) override;
    std::optional<std::string> EditText(int id) override;
    void SetText(int id, const std::string& text) override;
    void ShowControl(int, bool) override {}
    void SetProgressRange(int id, int lower, int upper) override;
    void SetProgressPos(int id, int position) override;
    bool RunOnPage(std::function<void()> call) override;
    void ShowDetailedMessage(const std::string& text, const std::string& details) override;
    void OperationEnded(Outcome outcome) override { m_outcome = outcome; }

    // How the last operation ended; nothing while none has.
    std::optional<Outcome> Ended() const { return m_outcome; }
    // The text an operation or the command put into edit `id` (empty when none).
    std::string Text(int id) const;
    // How many messages have been shown.
    int MessageCount() const { return m_messageCount; }
    // Whether a dry run's question was printed (and answered with Cancel).
    bool DryRunShown() const { return m_dryRunShown; }

    // From now on the command tells the progress itself (ShowProgress) and the operation's own
    // range and positions are ignored.
    void CountProgressItself() { m_counting = true; }
    // `done` of `total` steps: a bar redrawn in place, or a line at every tenth of the way.
    void ShowProgress(int done, int total);

  private:
    void EndProgressLine();

    MessageAnswer AnswerQuestion(const std::string& text);

    const Answer m_answer;
    const ProgressShown m_progress;
    const bool m_quiet;
    std::FILE* const m_err;
    std::FILE* const m_out;
    bool m_dryRunShown = false;
    std::map<int, std::string> m_texts;
    int m_lower = 0;
    int m_upper = 0;
    int m_shownTenth = -1;    // plain lines: the last tenth of the range reported
    int m_shownTotal = 0;     // the total of the last progress shown
    bool m_counting = false;  // see CountProgressItself
    bool m_barDrawn = false;  // a bar is on the terminal's current line
    std::optional<Outcome> m_outcome;
    int m_messageCount = 0;
};

}  // namespace tarvex::cli
