#include "support/recordinghost.h"

namespace tarvex::test {

MessageAnswer RecordingHost::ShowMessage(const std::string& text, MessageButtons, MessageIcon) {
    const std::lock_guard lock(m_mutex);
    m_events.push_back("message " + text);
    m_messages.push_back(text);
    return answer;
}

void RecordingHost::EnableButton(int id, bool enabled) {
    const std::lock_guard lock(m_mutex);
    m_events.push_back((enabled ? "enable " : "disable ") + std::to_string(id));
    m_enabled[id] = enabled;
}

std::string RecordingHost::EditText(int id) {
    const std::lock_guard lock(m_mutex);
    return m_edits[id];
}

void RecordingHost::SetEditText(int id, const std::string& text) {
    const std::lock_guard lock(m_mutex);
    m_events.push_back("edit " + std::to_string(id) + " " + text);
    m_edits[id] = text;
}

std::vector<std::string> RecordingHost::Messages() const {
    const std::lock_guard lock(m_mutex);
    return m_messages;
}

std::vector<std::string> RecordingHost::Events() const {
    const std::lock_guard lock(m_mutex);
    return m_events;
}

bool RecordingHost::Enabled(int id) const {
    const std::lock_guard lock(m_mutex);
    const auto found = m_enabled.find(id);
    return found == m_enabled.end() || found->second;
}

std::string RecordingHost::Edit(int id) const {
    const std::lock_guard lock(m_mutex);
    const auto found = m_edits.find(id);
    return found == m_edits.end() ? std::string() : found->second;
}

}  // namespace tarvex::test
