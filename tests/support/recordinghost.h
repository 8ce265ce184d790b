#pragma once

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "pages/pagehost.h"

namespace tarvex::test {

// A page as an operation sees it: remembers every message, button state and edit text, and
// answers message boxes with `answer`. Safe to call from a worker thread.
class RecordingHost : public IPageHost {
  public:
    MessageAnswer ShowMessage(const std::string& text, MessageButtons buttons,
                              MessageIcon icon) override;
    void EnableButton(int id, bool enabled) override;
    std::string EditText(int id) override;
    void SetEditText(int id, const std::string& text) override;

    std::vector<std::string> Messages() const;
    // Every call in order, as "message <text>", "enable <id>", "disable <id>", "edit <id> <text>".
    std::vector<std::string> Events() const;
    bool Enabled(int id) const;
    std::string Edit(int id) const;

    MessageAnswer answer = MessageAnswer::Ok;

  private:
    mutable std::mutex m_mutex;  // guards everything below
    std::vector<std::string> m_events;
    std::vector<std::string> m_messages;
    std::map<int, bool> m_enabled;
    std::map<int, std::string> m_edits;
};

}  // namespace tarvex::test
