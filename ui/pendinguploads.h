#pragma once

#include <deque>

// A page's operations started and not yet ended, in order, each marked whether it is an Upload:
// the host tells an operation's end without saying which one it was.
class PendingUploads {
  public:
    void Started(bool upload) { m_pending.push_back(upload); }
    // Whether the operation that just ended was an Upload (false when none was pending).
    bool EndedWasUpload() {
        if (m_pending.empty()) return false;
        const bool upload = m_pending.front();
        m_pending.pop_front();
        return upload;
    }

  private:
    std::deque<bool> m_pending;
};
