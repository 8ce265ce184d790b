/*
 * Carries a worker's calls over to the page's UI thread. Calls whose answer or completion matters
 * go through OnUiThread, which blocks the worker; link news for the status line goes through
 * PostToUiThread, which does not. Both queue to the same page, so one worker's calls run in the
 * order it made them. BeginOperation adds an entry to m_reachedMeter, MeterConnected marks the
 * newest and OperationEnded removes the oldest, so each operation begun needs one OperationEnded
 * to keep the entries matched.
 */
#include "ui/qtpagehost.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QThread>
#include <chrono>
#include <future>
#include <memory>
#include <vector>

#include "meter/diagnostics.h"
#include "meter/pacing.h"
#include "ui/iconbutton.h"
#include "ui/messagebox.h"

QtPageHost::QtPageHost(QWidget* page, std::stop_token cancel)
    : m_page(page), m_cancel(std::move(cancel)) {}

void QtPageHost::AddControl(int id, QWidget* control) { m_controls[id] = control; }

QWidget* QtPageHost::Control(int id) const {
    const auto found = m_controls.find(id);
    // Null for an unknown id, and also for a widget already destroyed, because its QPointer clears
    // itself. Callers must check.
    return found == m_controls.end() ? nullptr : found->second.data();
}

bool QtPageHost::BeginOperation(std::span<const int> buttons, int stopButton) {
    if (m_operationRunning) return false;
    m_operationRunning = true;
    m_stopButton = stopButton;
    // The stop button keeps the focus a press gave it.
    for (const int id : buttons) {
        QWidget* button = Control(id);
        if (button != nullptr && id != stopButton) button->setEnabled(false);
    }
    ShowStop(true);
    // Removed in OperationEnded, not in EndOperation: once EndOperation has run, the next
    // operation may begin before the earlier one is told ended, and then two entries are pending.
    m_reachedMeter.push_back(false);
    m_status.Searching();
    return true;
}

void QtPageHost::ShowStop(bool stop) const {
    // Without a stop button, or with one that is no CIconButton, the cast gives null and nothing
    // changes.
    if (auto* button = qobject_cast<CIconButton*>(Control(m_stopButton))) button->ShowStop(stop);
}

template <typename Result, typename Call>
Result QtPageHost::OnUiThread(Call call, Result whenCancelled) {
    // On the page's own thread a queued call could never run while this function waited for it, so
    // it is made directly.
    if (QThread::currentThread() == m_page->thread()) return call();
    if (m_cancel.stop_requested()) return whenCancelled;
    // Shared with the queued call, since the worker may give up and return while that call still
    // waits in the queue and has yet to set its value.
    auto promise = std::make_shared<std::promise<Result>>();
    std::future<Result> result = promise->get_future();
    // Queued to the page: if the page is gone before it runs, Qt drops it.
    QMetaObject::invokeMethod(
        m_page, [promise, call] { promise->set_value(call()); }, Qt::QueuedConnection);
    // Waits in steps of 10 ms so that a cancel is noticed soon. A plain wait would hang when the
    // UI thread is itself joining this worker.
    while (result.wait_for(std::chrono::milliseconds(10)) != std::future_status::ready) {
        // The queued call is not withdrawn and may still run while the page exists, so what is
        // passed in must hold copies, not references to the worker's locals.
        if (m_cancel.stop_requested()) return whenCancelled;
    }
    return result.get();
}

void QtPageHost::SetEnabled(std::span<const int> ids, bool enabled) const {
    for (int id : ids) {
        if (QWidget* button = Control(id)) button->setEnabled(enabled);
    }
}

tarvex::MessageAnswer QtPageHost::ShowMessage(const std::string& text,
                                              tarvex::MessageButtons buttons,
                                              tarvex::MessageIcon icon) {
    return OnUiThread(
        [this, text, buttons, icon] {
            return ui::ShowMessageBox(m_page->window(), QString::fromStdString(text), buttons,
                                      icon);
        },
        tarvex::MessageAnswer::Cancel);
}

// The details go to stderr too, where a support question can quote them.
void QtPageHost::ShowDetailedMessage(const std::string& text, const std::string& details) {
    tarvex::Trace("tarvex: " + text + "\n" + details);
    OnUiThread(
        [this, text, details] {
            ui::ShowDetailedMessageBox(m_page->window(), QString::fromStdString(text),
                                       QString::fromStdString(details));
            return true;
        },
        false);
}

void QtPageHost::EnableButtons(std::span<const int> ids, bool enabled) {
    // The ids are copied because a span only points at the caller's memory, which may be gone when
    // the call runs.
    OnUiThread(
        [this, list = std::vector<int>(ids.begin(), ids.end()), enabled] {
            SetEnabled(list, enabled);
            return true;
        },
        false);
}

void QtPageHost::EndOperation(std::span<const int> ids) {
    OnUiThread(
        [this, list = std::vector<int>(ids.begin(), ids.end())] {
            ShowStop(false);
            SetEnabled(list, true);
            m_operationRunning = false;
            m_status.Idle();
            return true;
        },
        false);
}

std::optional<std::string> QtPageHost::EditText(int id) {
    return OnUiThread(
        [this, id]() -> std::optional<std::string> {
            // An empty string means an empty field or no line edit under this id; no value at all
            // means the page is closing.
            const auto* edit = qobject_cast<QLineEdit*>(Control(id));
            return edit != nullptr ? edit->text().toStdString() : std::string();
        },
        std::optional<std::string>());
}

void QtPageHost::SetText(int id, const std::string& text) {
    OnUiThread(
        [this, id, text] {
            const QString shown = QString::fromStdString(text);
            if (auto* edit = qobject_cast<QLineEdit*>(Control(id))) edit->setText(shown);
            if (auto* label = qobject_cast<QLabel*>(Control(id))) label->setText(shown);
            return true;
        },
        false);
}

void QtPageHost::ShowControl(int id, bool visible) {
    OnUiThread(
        [this, id, visible] {
            if (QWidget* control = Control(id)) control->setVisible(visible);
            return true;
        },
        false);
}

void QtPageHost::SetProgressRange(int id, int lower, int upper) {
    OnUiThread(
        [this, id, lower, upper] {
            if (auto* bar = qobject_cast<QProgressBar*>(Control(id))) bar->setRange(lower, upper);
            return true;
        },
        false);
}

void QtPageHost::SetProgressPos(int id, int position) {
    OnUiThread(
        [this, id, position] {
            if (auto* bar = qobject_cast<QProgressBar*>(Control(id))) bar->setValue(position);
            return true;
        },
        false);
}

bool QtPageHost::RunOnPage(std::function<void()> call) {
    return OnUiThread(
        [call = std::move(call)] {
            call();
            return true;
        },
        false);
}

void QtPageHost::MeterConnected(const std::string& port, const std::string& identity) {
    const bool paced = tarvex::PortNeedsPacing(port);
    PostToUiThread([this, port, identity, paced] {
        // The newest entry belongs to the operation that is connecting; an older one may still be
        // showing its last message. With true, false pending, the second becomes true.
        if (!m_reachedMeter.empty()) m_reachedMeter.back() = true;
        m_status.Connected(QString::fromStdString(port), QString::fromStdString(identity), paced);
    });
}

void QtPageHost::PortKeepsPacing() {
    PostToUiThread([this] { m_status.KeepsPacing(); });
}

void QtPageHost::ShowStep(const tarvex::MeterStep& step) {
    PostToUiThread([this, step] { m_status.Stepped(step); });
}

void QtPageHost::PostToUiThread(std::function<void()> call) {
    if (m_cancel.stop_requested()) return;
    // Queued to the page: if the page is gone before it runs, Qt drops it.
    QMetaObject::invokeMethod(m_page, std::move(call), Qt::QueuedConnection);
}

void QtPageHost::OperationEnded(tarvex::Outcome outcome) {
    OnUiThread(
        [this, outcome] {
            if (outcome == tarvex::Outcome::NoMeter) m_status.NoMeterFound();
            // Taken from the oldest entry before the handler runs, because the handler reads it
            // through EndedReachedMeter. With true, false pending, the ended operation gets true
            // and false stays for the one still running.
            m_endedReachedMeter = !m_reachedMeter.empty() && m_reachedMeter.front();
            if (!m_reachedMeter.empty()) m_reachedMeter.pop_front();
            if (m_ended) m_ended(outcome);
            return true;
        },
        false);
}
