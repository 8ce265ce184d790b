/*
 * Draws a row of caption tabs above a framed body and lets the operator switch tabs by mouse or
 * arrow keys. Tab positions are not stored: ItemRect works them out from the captions and the
 * font, for painting and hit testing alike, so the two agree. Operator input goes through Select,
 * which changes the tab with SetCurSel, then informs assistive technology and emits
 * selectionChanged. Calling SetCurSel directly changes the tab without a signal.
 */
#include "ui/basetabctrl.h"

#include <QAccessible>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include "ui/tabaccessible.h"

namespace {
constexpr int kTabPadding = 8;
constexpr int kSelectedLift = 2;  // a selected tab stands this much taller than the others
}  // namespace

CBaseTabCtrl::CBaseTabCtrl(QWidget* parent) : QWidget(parent) {
    // The initialiser of a static local runs once, so the factory is installed with the first
    // control and not again for later ones.
    static const bool accessible = [] {
        QAccessible::installFactory(&CTabListAccessible::Factory);
        return true;
    }();
    Q_UNUSED(accessible);
    m_backColor = palette().color(QPalette::Button);
    // The control takes focus through the Tab key only; a click selects a tab without moving the
    // focus.
    setFocusPolicy(Qt::TabFocus);
}

int CBaseTabCtrl::InsertItem(int index, const QString& caption) {
    const int at = std::clamp(index, 0, GetItemCount());
    m_captions.insert(at, caption);
    // The first tab inserted becomes the current one, without a signal.
    if (m_current < 0) m_current = 0;
    update();
    return at;
}

void CBaseTabCtrl::SetCurSel(int index) {
    // An index out of range leaves the selection as it was.
    if (index < 0 || index >= GetItemCount()) return;
    m_current = index;
    update();
}

int CBaseTabCtrl::StripHeight() const { return fontMetrics().height() + 2 * kTabPadding / 2 + 6; }

QRect CBaseTabCtrl::ItemRect(int index) const {
    // Each tab is as wide as its caption plus 16 pixels. Captions 40 and 60 wide give tab 0 at x
    // 2, width 56, and tab 1 at x 58, width 76. An index past the end gets an empty caption and so
    // a 16-pixel rectangle after the last tab.
    int left = 2;
    for (int i = 0; i < index && i < GetItemCount(); ++i) {
        left += fontMetrics().horizontalAdvance(m_captions[i]) + 2 * kTabPadding;
    }
    const int width = fontMetrics().horizontalAdvance(m_captions.value(index)) + 2 * kTabPadding;
    // The strip's top two pixels stay free for the selected tab to grow into.
    return {left, kSelectedLift, width, StripHeight() - kSelectedLift};
}

QRect CBaseTabCtrl::BodyRect() const { return rect().adjusted(0, StripHeight(), 0, 0); }

void CBaseTabCtrl::SetBkgndColor(const QColor& color) {
    m_backColor = color;
    update();
}

void CBaseTabCtrl::EnableDraw(int mode) {
    // The drawing in this class does not look at the mode; a derived DrawItem can read it through
    // DrawMode().
    m_drawMode = mode;
    update();
}

void CBaseTabCtrl::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QRect body = BodyRect().adjusted(0, 0, -1, -1);
    painter.fillRect(body, palette().color(QPalette::Window));
    painter.setPen(palette().color(QPalette::Light));
    painter.drawLine(body.topLeft(), body.bottomLeft());
    painter.drawLine(body.topLeft(), body.topRight());
    painter.setPen(palette().color(QPalette::Dark));
    painter.drawLine(body.bottomLeft(), body.bottomRight());
    painter.drawLine(body.topRight(), body.bottomRight());
    // Back tabs first, the selected tab last so that it covers the body's top edge.
    for (int i = 0; i < GetItemCount(); ++i) {
        if (i != m_current) DrawItem(painter, i, ItemRect(i), false);
    }
    if (m_current >= 0) {
        // Two pixels wider on each side, up to the widget's top edge, and one pixel down onto the
        // body's top line. Filled in the body's colour, the tab hides that line and joins the page
        // below.
        const QRect selected = ItemRect(m_current).adjusted(-2, -kSelectedLift, 2, 1);
        DrawItem(painter, m_current, selected, true);
        if (hasFocus()) DrawFocusMark(painter, selected);
    }
}

// A dotted frame inside the selected tab: where the arrow keys act.
void CBaseTabCtrl::DrawFocusMark(QPainter& painter, const QRect& tab) const {
    QPen pen(palette().color(QPalette::WindowText), 1, Qt::DotLine);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(tab.adjusted(3, 3, -4, -3));
}

void CBaseTabCtrl::SelectNeighbour(int step) {
    const int count = GetItemCount();
    // The remainder of a negative number is negative in C++, so count is added before the second
    // one. With three tabs, step -1 from tab 0 gives -1, then 2, the last tab.
    if (count > 0) Select(((m_current + step) % count + count) % count);
}

void CBaseTabCtrl::focusInEvent(QFocusEvent* event) {
    QWidget::focusInEvent(event);
    // The dotted mark is drawn only while the control has focus, so gaining or losing it needs a
    // repaint.
    update();
}

void CBaseTabCtrl::focusOutEvent(QFocusEvent* event) {
    QWidget::focusOutEvent(event);
    update();
}

void CBaseTabCtrl::DrawItem(QPainter& painter, int index, const QRect& rect, bool selected) const {
    // No line is drawn along the bottom edge, which leaves the selected tab open towards the body.
    painter.fillRect(rect, selected ? palette().color(QPalette::Window) : m_backColor);
    painter.setPen(palette().color(QPalette::Light));
    painter.drawLine(rect.bottomLeft(), rect.topLeft());
    painter.drawLine(rect.topLeft(), rect.topRight());
    painter.setPen(palette().color(QPalette::Dark));
    painter.drawLine(rect.topRight(), rect.bottomRight());
    painter.setPen(palette().color(QPalette::WindowText));
    painter.drawText(rect, Qt::AlignCenter, m_captions.value(index));
}

void CBaseTabCtrl::mousePressEvent(QMouseEvent* event) {
    for (int i = 0; i < GetItemCount(); ++i) {
        // ItemRect's rectangles adjoin without overlapping, so a click hits one tab at most.
        if (ItemRect(i).contains(event->position().toPoint())) Select(i);
    }
}

void CBaseTabCtrl::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Left) {
        // At either end the neighbour is out of range and Select ignores it, so the arrow keys
        // stop there, whereas SelectNeighbour wraps round.
        Select(m_current - 1);
    } else if (event->key() == Qt::Key_Right) {
        Select(m_current + 1);
    } else {
        QWidget::keyPressEvent(event);
    }
}

void CBaseTabCtrl::Select(int index) {
    if (index < 0 || index >= GetItemCount() || index == m_current) return;
    // The new index is stored before anyone is told, so a slot or screen reader that asks for
    // GetCurSel() gets the new tab.
    SetCurSel(index);
    // A screen reader follows the selected tab as it follows a focus move.
    QAccessibleEvent selected(this, hasFocus() ? QAccessible::Focus : QAccessible::Selection);
    selected.setChild(index);
    QAccessible::updateAccessibility(&selected);
    emit selectionChanged(index);
}
