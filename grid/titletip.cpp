/*
 * Shows a text in a small window over its rectangle when the rectangle is too narrow for it. The
 * window takes neither activation nor mouse input. While it is visible further Show calls are
 * ignored, so Hide must come before another text.
 */
#include "grid/titletip.h"

#include <QApplication>
#include <QFontMetrics>
#include <QPainter>

CTitleTip::CTitleTip(QWidget* owner)
    : QWidget(nullptr, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowTransparentForInput),
      m_owner(owner) {
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void CTitleTip::Show(const QRect& rect, const QString& text, int xOffset, const QRect& hover,
                     const QFont& font) {
    if (rect.isEmpty() || isVisible() || QApplication::activeWindow() == nullptr) return;
    m_hover = hover.adjusted(0, 0, 1, 1);
    const QString padded = QLatin1Char(' ') + text + QLatin1Char(' ');
    const int width = QFontMetrics(font).horizontalAdvance(padded);
    // Leaves when the padded text fits: a rect 100 wide at x 0 with offset 2 shows no tip up to
    // width 93.
    if (rect.right() - xOffset >= rect.left() + xOffset + width + xOffset) return;
    m_text = padded;
    setFont(font);
    setGeometry(QRect(m_owner->mapToGlobal(rect.topLeft()), QSize(width, rect.height())));
    show();
}

void CTitleTip::Hide() {
    if (isVisible()) hide();
}

void CTitleTip::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), palette().color(QPalette::ToolTipBase));
    painter.setPen(palette().color(QPalette::ToolTipText));
    // The text starts where the cell's own text box starts; a one-pixel border frames the tip.
    painter.drawText(rect(), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, m_text);
    // A one-pixel pen draws drawRect's right and bottom edges one pixel further out, hence the
    // smaller rectangle.
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}
