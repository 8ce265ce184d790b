/*
 * Both public functions go through ShowBox, which hands the call to an installed handler or else
 * builds a modal QMessageBox, runs it and turns the clicked button into a MessageAnswer.
 * ShowDetailedMessageBox adds the details text and drops the answer, as its box has only Ok.
 */
#include "ui/messagebox.h"

#include <QGridLayout>
#include <QMessageBox>
#include <QPushButton>
#include <QSpacerItem>

namespace ui {
namespace {
MessageBoxHandler g_handler;  // UI thread only
constexpr int kMinimumTextEms = 16;

tarvex::MessageAnswer ShowBox(QWidget* parent, const QString& text, const QString& details,
                              tarvex::MessageButtons buttons, tarvex::MessageIcon icon) {
    // Tested before any widget is created, so with a handler no window appears and its answer is
    // returned unchanged.
    if (g_handler) return g_handler(parent, text, buttons, icon);
    const bool askOkCancel = buttons == tarvex::MessageButtons::OkCancel;
    const bool askSet = buttons == tarvex::MessageButtons::SetDiscardCancel;
    QMessageBox box(
        icon == tarvex::MessageIcon::Exclamation ? QMessageBox::Warning : QMessageBox::NoIcon,
        QString::fromUtf8(tarvex::kMessageCaption), text,
        askOkCancel ? QMessageBox::Ok | QMessageBox::Cancel
        : askSet    ? QMessageBox::Discard | QMessageBox::Cancel
                    : QMessageBox::Ok,
        parent);
    // Set is not one of QMessageBox's standard buttons, so it is added by hand. The value of
    // exec() does not identify such a button, which is why clickedButton() is compared first
    // below.
    QPushButton* set =
        askSet ? box.addButton(QStringLiteral("Set"), QMessageBox::AcceptRole) : nullptr;
    if (set != nullptr) box.setDefaultButton(set);
    box.setDetailedText(details);
    // A short text would make the box narrower than its title bar needs for "Tarvex": a spacer
    // across the bottom row holds it open without constraining the text.
    if (auto* grid = qobject_cast<QGridLayout*>(box.layout())) {
        const int width =
            box.fontMetrics().horizontalAdvance(QStringLiteral("M")) * kMinimumTextEms;
        // rowCount() is one past the last row, so the spacer gets a new row of its own across all
        // columns. The layout takes ownership of it.
        grid->addItem(new QSpacerItem(width, 0, QSizePolicy::Minimum, QSizePolicy::Expanding),
                      grid->rowCount(), 0, 1, grid->columnCount());
    }
    const int clicked = box.exec();
    if (set != nullptr) {
        if (box.clickedButton() == set) return tarvex::MessageAnswer::Ok;
        // Whatever is neither Set nor Discard counts as Cancel, including closing the box with
        // Escape.
        return clicked == QMessageBox::Discard ? tarvex::MessageAnswer::Discard
                                               : tarvex::MessageAnswer::Cancel;
    }
    return clicked == QMessageBox::Ok ? tarvex::MessageAnswer::Ok : tarvex::MessageAnswer::Cancel;
}

}  // namespace

tarvex::MessageAnswer ShowMessageBox(QWidget* parent, const QString& text,
                                     tarvex::MessageButtons buttons, tarvex::MessageIcon icon) {
    return ShowBox(parent, text, QString(), buttons, icon);
}

void ShowDetailedMessageBox(QWidget* parent, const QString& text, const QString& details) {
    ShowBox(parent, text, details, tarvex::MessageButtons::Ok, tarvex::MessageIcon::None);
}

void SetMessageBoxHandler(MessageBoxHandler handler) { g_handler = std::move(handler); }

}  // namespace ui
