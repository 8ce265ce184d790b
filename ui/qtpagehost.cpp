#include "ui/qtpagehost.h"

#include <QAbstractButton>
#include <QLineEdit>
#include <QThread>
#include <chrono>
#include <future>
#include <memory>

#include "ui/messagebox.h"

QtPageHost::QtPageHost(QWidget* page, std::stop_token cancel)
    : m_page(page), m_cancel(std::move(cancel)) {}

void QtPageHost::AddControl(int id, QWidget* control) { m_controls[id] = control; }

QWidget* QtPageHost::Control(int id) const {
    const auto found = m_controls.find(id);
    return found == m_controls.end() ? nullptr : found->second.data();
}

template <typename Result, typename Call>
Result QtPageHost::OnUiThread(Call call, Result whenCancelled) {
    if (QThread::currentThread() == m_page->thread()) return call();
    auto promise = std::make_shared<std::promise<Result>>();
    std::future<Result> result = promise->get_future();
    // Queued to the page: if the page is gone before it runs, Qt drops it.
    QMetaObject::invokeMethod(
        m_page, [promise, call] { promise->set_value(call()); }, Qt::QueuedConnection);
    while (result.wait_for(std::chrono::milliseconds(10)) != std::future_status::ready) {
        if (m_cancel.stop_requested()) return whenCancelled;
    }
    return result.get();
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

void QtPageHost::EnableButton(int id, bool enabled) {
    OnUiThread(
        [this, id, enabled] {
            if (QWidget* button = Control(id)) button->setEnabled(enabled);
            return true;
        },
        false);
}

std::string QtPageHost::EditText(int id) {
    return OnUiThread(
        [this, id] {
            const auto* edit = qobject_cast<QLineEdit*>(Control(id));
            return edit != nullptr ? edit->text().toStdString() : std::string();
        },
        std::string());
}

void QtPageHost::SetEditText(int id, const std::string& text) {
    OnUiThread(
        [this, id, text] {
            if (auto* edit = qobject_cast<QLineEdit*>(Control(id))) {
                edit->setText(QString::fromStdString(text));
            }
            return true;
        },
        false);
}
