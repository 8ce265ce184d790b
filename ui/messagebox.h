#pragma once

#include <QString>
#include <functional>

#include "meter/pagehost.h"

class QWidget;

// The program's modal message boxes, caption "Tarvex". Tests put a handler in their place so that
// no box waits for a click.
namespace ui {

using MessageBoxHandler = std::function<tarvex::MessageAnswer(
    QWidget* parent, const QString& text, tarvex::MessageButtons, tarvex::MessageIcon)>;

tarvex::MessageAnswer ShowMessageBox(QWidget* parent, const QString& text,
                                     tarvex::MessageButtons buttons = tarvex::MessageButtons::Ok,
                                     tarvex::MessageIcon icon = tarvex::MessageIcon::None);

// A plain message whose `details` the operator may unfold. The test handler sees the text alone.
void ShowDetailedMessageBox(QWidget* parent, const QString& text, const QString& details);

// Test-only: replaces the boxes (an empty handler restores them). Called on the UI thread.
void SetMessageBoxHandler(MessageBoxHandler handler);

}  // namespace ui
