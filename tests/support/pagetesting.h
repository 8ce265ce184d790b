#pragma once

#include <QtCore/qtestsupport_core.h>

#include <QAbstractButton>
#include <QApplication>
#include <QColor>
#include <QHelpEvent>
#include <QStringList>
#include <QToolTip>
#include <QWidget>

#include "grid/gridtypes.h"
#include "meter/pacing.h"
#include "meter/pause.h"
#include "ui/iconbutton.h"
#include "ui/messagebox.h"

// Helpers of the page tests (Qt Test).
namespace tarvex::test {

// Every message box the program shows from now on is answered OK and its text kept in
// `messages`, until EndPageTest.
inline void RecordMessages(QStringList& messages) {
    messages.clear();
    ui::SetMessageBoxHandler([&messages](QWidget*, const QString& text, auto, auto) {
        messages << text;
        return tarvex::MessageAnswer::Ok;
    });
}

// Message boxes shown again, link waits at their real length.
inline void EndPageTest() {
    ui::SetMessageBoxHandler({});
    tarvex::SetPauseScaleForTests(1.0);
    tarvex::ForgetPortsNeedingPacingForTests();
}

// Whether the operation `button` started has ended: the button is enabled and reads its own
// caption again, not the Stop it reads while the operation runs.
inline bool ButtonIdle(const QAbstractButton* button) {
    return button->isEnabled() && button->text() != QString::fromUtf8(CIconButton::kStopCaption);
}

// Whether `button` reads Stop: its operation runs and a click stops it.
inline bool ReadsStop(const QAbstractButton* button) {
    return button->isEnabled() && button->text() == QString::fromUtf8(CIconButton::kStopCaption);
}

// The operator's edit of cell (col, row) to `text`, as the grid hands it back to `owner`.
inline void EditCell(IGridOwner& owner, int col, int row, const QString& text) {
    GRIDNOTIFY record;
    record.hdr.code = gridcodes::LVN_SETDISPINFOW;
    record.col = col;
    record.row = row;
    record.text = text;
    owner.OnGridNotify(record);
}

// The background `owner` gives cell (col, row) over the grid's white.
inline QColor OwnerBackground(IGridOwner& owner, int col, int row) {
    CellPaint paint;
    paint.background = Qt::white;
    GRIDNOTIFY record;
    record.hdr.code = gridcodes::LVN_GETDISPINFOW;
    record.mask = kMaskColors;
    record.col = col;
    record.row = row;
    record.pDC = &paint;
    owner.OnGridNotify(record);
    return paint.background;
}

// The tooltip `widget` shows when the pointer rests at `point`; empty when it shows none.
inline QString TipAt(QWidget* widget, QPoint point) {
    QToolTip::hideText();  // a tip shown before fades out first
    if (!QTest::qWaitFor([] { return !QToolTip::isVisible(); }, 3000)) return QStringLiteral("?");
    QHelpEvent help(QEvent::ToolTip, point, widget->mapToGlobal(point));
    QApplication::sendEvent(widget, &help);
    return QToolTip::isVisible() ? QToolTip::text() : QString();
}

}  // namespace tarvex::test
