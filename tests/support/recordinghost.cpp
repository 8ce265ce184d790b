/*
 * Plays the page for an operation without any window. Calls are written as text lines into one
 * ordered event list, while maps keep the latest state of each control for the test to query.
 * Meter connections and steps go into lists of their own. One mutex covers all of it, and the
 * getters return copies, so a test can look while a worker thread is still calling.
 */
#include "support/recordinghost.h"

#include <algorithm>

namespace tarvex::test {
namespace {

// Ids 3, 5 and 7 give "3,5,7"; no ids give an empty string.
std::string IdList(std::span<const int> ids) {
    std::string list;
    for (int id : ids) list += (list.empty() ? "" : ",") + std::to_string(id);
    return list;
}

}  // namespace

// The caller must already hold m_mutex. It is not recursive, so locking here again would hang.
void RecordingHost::Record(std::string event) { m_events.push_back(std::move(event)); }

// Returns at once, with no wait for an operator. `answer` is a public member that tests write
// without the lock, so set it before the operation starts.
MessageAnswer RecordingHost::ShowMessage(const std::string& text, MessageButtons buttons,
                                         MessageIcon) {
    const std::lock_guard lock(m_mutex);
    Record("message " + text);
    m_messages.push_back(text);
    if (buttons == MessageButtons::OkCancel) m_questions.push_back(text);
    return answer;
}

void RecordingHost::ShowDetailedMessage(const std::string& text, const std::string& details) {
    // ShowMessage takes the mutex itself, so it has to finish before the lock below is taken. For
    // a moment in between, another thread can see the new message with the previous details.
    ShowMessage(text, MessageButtons::Ok, MessageIcon::None);
    const std::lock_guard lock(m_mutex);
    m_lastDetails = details;
}

std::string RecordingHost::LastDetails() const {
    const std::lock_guard lock(m_mutex);
    return m_lastDetails;
}

void RecordingHost::EnableButtons(std::span<const int> ids, bool enabled) {
    const std::lock_guard lock(m_mutex);
    Record((enabled ? "enable " : "disable ") + IdList(ids));
    for (int id : ids) m_enabled[id] = enabled;
}

// Buttons become enabled as with EnableButtons, but the event reads "end", so a test can tell the
// two apart.
void RecordingHost::EndOperation(std::span<const int> ids) {
    const std::lock_guard lock(m_mutex);
    Record("end " + IdList(ids));
    for (int id : ids) m_enabled[id] = true;
}

std::optional<std::string> RecordingHost::EditText(int id) {
    const std::lock_guard lock(m_mutex);
    // An edit nobody has filled yields an empty string, not nullopt, because the lookup creates
    // the entry.
    return m_texts[id];
}

// Shares m_texts with SetText, so the later of the two wins, but leaves no event since it is the
// operator's doing.
void RecordingHost::Type(int id, const std::string& text) {
    const std::lock_guard lock(m_mutex);
    m_texts[id] = text;
}

void RecordingHost::SetText(int id, const std::string& text) {
    const std::lock_guard lock(m_mutex);
    Record("text " + std::to_string(id) + " " + text);
    m_texts[id] = text;
}

void RecordingHost::ShowControl(int id, bool visible) {
    const std::lock_guard lock(m_mutex);
    Record((visible ? "show " : "hide ") + std::to_string(id));
    m_visible[id] = visible;
}

void RecordingHost::SetProgressRange(int id, int lower, int upper) {
    const std::lock_guard lock(m_mutex);
    Record("range " + std::to_string(id) + " " + std::to_string(lower) + " " +
           std::to_string(upper));
}

void RecordingHost::SetProgressPos(int id, int position) {
    const std::lock_guard lock(m_mutex);
    Record("pos " + std::to_string(id) + " " + std::to_string(position));
    m_progress[id] = position;
}

bool RecordingHost::RunOnPage(std::function<void()> call) {
    {
        // The lock covers only the event. `call` runs on the calling thread and may use this
        // host's other methods, which would hang if the mutex were still held.
        const std::lock_guard lock(m_mutex);
        Record("page");
    }
    call();
    return true;
}

// The last message's details and the progress positions stay too.
void RecordingHost::ForgetEvents() {
    const std::lock_guard lock(m_mutex);
    m_events.clear();
    m_messages.clear();
    m_questions.clear();
    m_connections.clear();
    m_steps.clear();
}

std::vector<std::string> RecordingHost::Questions() const {
    const std::lock_guard lock(m_mutex);
    return m_questions;
}

std::vector<std::string> RecordingHost::Said() const {
    const std::lock_guard lock(m_mutex);
    std::vector<std::string> said;
    for (const std::string& message : m_messages) {
        // Compared by text, so a wording once asked as a question is left out wherever it occurs.
        if (std::find(m_questions.begin(), m_questions.end(), message) == m_questions.end()) {
            said.push_back(message);
        }
    }
    return said;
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
    // A button no call has touched counts as enabled, whereas an untouched control counts as
    // hidden in Visible.
    return found == m_enabled.end() || found->second;
}

bool RecordingHost::Visible(int id) const {
    const std::lock_guard lock(m_mutex);
    const auto found = m_visible.find(id);
    return found != m_visible.end() && found->second;
}

int RecordingHost::Progress(int id) const {
    const std::lock_guard lock(m_mutex);
    const auto found = m_progress.find(id);
    return found == m_progress.end() ? 0 : found->second;
}

std::string RecordingHost::Text(int id) const {
    const std::lock_guard lock(m_mutex);
    const auto found = m_texts.find(id);
    return found == m_texts.end() ? std::string() : found->second;
}

void RecordingHost::MeterConnected(const std::string& port, const std::string& identity) {
    const std::lock_guard lock(m_mutex);
    m_connections.push_back(port + " " + identity);
}

void RecordingHost::PortKeepsPacing() {
    const std::lock_guard lock(m_mutex);
    Record("keeps pacing");
}

void RecordingHost::ShowStep(const MeterStep& step) {
    const std::lock_guard lock(m_mutex);
    m_steps.push_back(std::string(step.kind == MeterStep::Kind::Reading ? "reading " : "writing ") +
                      std::to_string(step.done) + "/" + std::to_string(step.total) + " " +
                      step.items);
}

std::vector<std::string> RecordingHost::Connections() const {
    const std::lock_guard lock(m_mutex);
    return m_connections;
}

std::vector<std::string> RecordingHost::Steps() const {
    const std::lock_guard lock(m_mutex);
    return m_steps;
}

}  // namespace tarvex::test
