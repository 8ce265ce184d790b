#pragma once

#include <QApplication>
#include <QTimer>
#include <QWidget>
#include <functional>

// Helpers of the tests that start the program's windows, whose dialogs run nested event loops.
namespace tarvex::test {

// The visible top-level window of type `Widget`, or nullptr.
template <typename Widget>
Widget* TopLevel() {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* found = qobject_cast<Widget*>(widget); found != nullptr && found->isVisible()) {
            return found;
        }
    }
    return nullptr;
}

// Runs `step` once, as soon as `ready` holds; start-up takes longer under a sanitizer or load.
inline void WhenReady(std::function<bool()> ready, std::function<void()> step) {
    auto* poll = new QTimer;
    poll->setInterval(20);
    QObject::connect(poll, &QTimer::timeout, [poll, ready, step] {
        if (!ready()) return;
        poll->stop();
        poll->deleteLater();
        step();
    });
    poll->start();
}

// Runs `step` on the top-level window of type `Widget` once it shows.
template <typename Widget>
void WhenShownAs(std::function<void(Widget*)> step) {
    WhenReady([] { return TopLevel<Widget>() != nullptr; }, [step] { step(TopLevel<Widget>()); });
}

}  // namespace tarvex::test
