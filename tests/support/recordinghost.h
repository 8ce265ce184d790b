#pragma once

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "meter/pagehost.h"

namespace tarvex::test {

// A page as an operation sees it: remembers every message, button state, text, progress and
// visibility, and answers message boxes with `answer`. Safe to call from a worker thread.
class RecordingHost : public IPageHost {
  public:
    MessageAnswer ShowMessage(const std::string& text, MessageButtons buttons,
                              MessageIcon icon) override;
    void ShowDetailedMessage(const std::string& text, const std::string& details) override;
    void EnableButtons(std::span<const int> ids, bool enabled) override;
    void EndOperation(std::span<const int> ids) override;
    std::optional<std::string> EditText(int id) override;
    void SetText(int id, const std::string& text) override;
    void ShowControl(int id, bool visible) override;
    void SetProgressRange(int id, int lower, int upper) override;
    void SetProgressPos(int id, int position) override;
    bool RunOnPage(std::function<void()> call) override;
    void MeterConnected(const std::string& port, const std::string& identity) override;
    void ShowStep(const MeterStep& step) override;
    void PortKeepsPacing() override;

    // What the operator typed into an edit, before the operation reads it.
    void Type(int id, const std::string& text);

    std::vector<std::string> Messages() const;
    // The OK/Cancel questions among them, and the messages that are not questions.
    std::vector<std::string> Questions() const;
    std::vector<std::string> Said() const;
    // Forgets the events, messages, connections and steps so far (a long run's memory stays
    // flat); texts, button states and what was typed stay.
    void ForgetEvents();
    // The details of the last message that had any.
    std::string LastDetails() const;
    // Every call in order, as "message <text>", "enable <ids>", "disable <ids>", "end <ids>",
    // "text <id> <text>", "show <id>", "hide <id>", "range <id> <lower> <upper>",
    // "pos <id> <position>", "page", "keeps pacing"; <ids> are comma-separated.
    std::vector<std::string> Events() const;
    // "<port> <identity>" of every MeterConnected, and "reading 3/10 rows" (or "writing ...")
    // of every step, in order; kept apart from the events.
    std::vector<std::string> Connections() const;
    std::vector<std::string> Steps() const;
    bool Enabled(int id) const;
    bool Visible(int id) const;
    int Progress(int id) const;
    std::string Text(int id) const;

    MessageAnswer answer = MessageAnswer::Ok;

  private:
    void Record(std::string event);

    mutable std::mutex m_mutex;  // guards everything below
    std::vector<std::string> m_events;
    std::vector<std::string> m_messages;
    std::vector<std::string> m_questions;
    std::vector<std::string> m_connections;
    std::vector<std::string> m_steps;
    std::string m_lastDetails;
    std::map<int, bool> m_enabled;
    std::map<int, bool> m_visible;
    std::map<int, int> m_progress;
    std::map<int, std::string> m_texts;
};

}  // namespace tarvex::test
