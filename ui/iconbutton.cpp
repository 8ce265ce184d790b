/*
 * Paints a push button by hand from its state: hovered or pressed, focused, normal or disabled.
 * The mouse handlers keep the hover flag and request a repaint, and paintEvent derives colours,
 * icon, caption place and border from that flag and the base class's pressed and focus states.
 * ShowStop swaps caption, tooltip and icons for the Stop look, keeping the button's own in `m_own`
 * until it is called with false.
 */
#include "ui/iconbutton.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleOptionFocusRect>

#include "ui/icons.h"

namespace {
constexpr int kIconSize = 32;
constexpr int kPadding = 3;
constexpr int kStopHoverIcon = 159;
constexpr int kStopIcon = 160;
}  // namespace

CIconButton::CIconButton(const QString& caption, QWidget* parent) : QPushButton(caption, parent) {
    const QPalette& colors = palette();
    // In ColorIndex order: background and text for hover, normal and focus. The states share the
    // palette's colours until SetColor sets them apart, and a later palette change does not reach
    // these copies.
    m_colors = {colors.color(QPalette::Button), colors.color(QPalette::ButtonText),
                colors.color(QPalette::Button), colors.color(QPalette::ButtonText),
                colors.color(QPalette::Button), colors.color(QPalette::ButtonText)};
    // Without tracking, move events come only while a mouse button is held, and hovering would go
    // unnoticed.
    setMouseTracking(true);
}

void CIconButton::SetIcons(int hoverIconId, int normalIconId) {
    m_hoverIcon = ResourceIcon(hoverIconId);
    m_normalIcon = ResourceIcon(normalIconId);
    update();
}

void CIconButton::SetColor(ColorIndex index, const QColor& color, bool repaint) {
    m_colors[index] = color;
    if (repaint) update();
}

void CIconButton::SetTooltipText(const QString& text) { setToolTip(text); }

void CIconButton::ShowStop(bool stop) {
    // A repeated call must do nothing: a second true would save the Stop look as the button's own,
    // and a second false would read an empty `m_own`.
    if (stop == ShowsStop()) return;
    if (stop) {
        // Saved before anything is replaced. Captions, tooltips or icons set while Stop shows are
        // lost when this look comes back.
        m_own = Look{text(), toolTip(), m_hoverIcon, m_normalIcon};
        setText(QString::fromUtf8(kStopCaption));
        SetTooltipText(text());
        SetIcons(kStopHoverIcon, kStopIcon);
        return;
    }
    setText(m_own->caption);
    SetTooltipText(m_own->tooltip);
    m_hoverIcon = m_own->hoverIcon;
    m_normalIcon = m_own->normalIcon;
    // Last, since the lines above still read from it; from here on ShowsStop is false.
    m_own.reset();
    update();
}

void CIconButton::SetTransparent(bool transparent, bool repaint) {
    m_transparent = transparent;
    setAttribute(Qt::WA_NoSystemBackground, transparent);
    if (repaint) update();
}

const QIcon& CIconButton::CurrentIcon() const {
    const bool hot = m_mouseOver || isDown();
    // A button without a normal icon shows its hover icon in every state.
    return hot || m_normalIcon.isNull() ? m_hoverIcon : m_normalIcon;
}

QRect CIconButton::IconRect() const {
    // Low buttons shrink the icon: at height 30 the side is min(32, 24) = 24 and the top is 3.
    const int side = std::min(kIconSize, height() - 2 * kPadding);
    return {kPadding + 1, (height() - side) / 2, side, side};
}

QRect CIconButton::CaptionRect() const {
    const QRect icon = IconRect();
    // For a 120 × 40 button the icon's right edge is 35, so the caption starts at 38 and is 79
    // wide, leaving 3 pixels free on the right.
    QRect caption(icon.right() + kPadding, kPadding, width() - icon.right() - 2 * kPadding,
                  height() - 2 * kPadding);
    return isDown() ? caption.translated(m_pressedOffset) : caption;
}

void CIconButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const bool pressed = isDown();
    const bool hot = m_mouseOver || pressed;
    const bool focused = hasFocus();
    // Hover and press win over focus, here and for the text colour, so the pair stays matched.
    const ColorIndex back = hot ? kBackHover : focused ? kBackFocus : kBackNormal;
    const ColorIndex text = hot ? kTextHover : focused ? kTextFocus : kTextNormal;

    if (!m_transparent) painter.fillRect(rect(), m_colors[back]);
    // One pixel less in width and height, as the pen would otherwise draw the right and bottom
    // lines outside the widget.
    if (!m_flat && (focused || isDefault())) painter.drawRect(rect().adjusted(0, 0, -1, -1));
    DrawBorder(painter, pressed);

    const QIcon::Mode mode = isEnabled() ? QIcon::Normal : QIcon::Disabled;
    CurrentIcon().paint(&painter, IconRect(), Qt::AlignCenter, mode);

    const int flags = Qt::AlignCenter | Qt::TextWordWrap;
    if (isEnabled()) {
        painter.setPen(m_colors[text]);
        painter.drawText(CaptionRect(), flags, this->text());
    } else {
        // Embossed, as disabled captions always were: light copy below right, shadow on top.
        painter.setPen(palette().color(QPalette::Light));
        painter.drawText(CaptionRect().translated(1, 1), flags, this->text());
        painter.setPen(palette().color(QPalette::Dark));
        painter.drawText(CaptionRect(), flags, this->text());
    }
    if (focused) {
        QStyleOptionFocusRect option;
        option.initFrom(this);
        // Set after initFrom, which fills in the widget's full rectangle.
        option.rect = rect().adjusted(3, 3, -3, -3);
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &option, &painter, this);
    }
}

// Raised when hovered, sunken when pressed: light on the top-left edges, shadow on the others.
void CIconButton::DrawBorder(QPainter& painter, bool pressed) const {
    const bool raised = !pressed;
    // A flat button has a border only while hovered or pressed, and none with `m_drawBorder` off;
    // one that is not flat has it at all times.
    if (m_flat && (!m_drawBorder || (!pressed && !m_mouseOver))) return;
    const QRect edge = rect().adjusted(0, 0, -1, -1);
    const QColor light = palette().color(QPalette::Light);
    const QColor shadow = palette().color(QPalette::Dark);
    painter.setPen(raised ? light : shadow);
    painter.drawLine(edge.topLeft(), edge.topRight());
    painter.drawLine(edge.topLeft(), edge.bottomLeft());
    painter.setPen(raised ? shadow : light);
    painter.drawLine(edge.bottomLeft(), edge.bottomRight());
    painter.drawLine(edge.topRight(), edge.bottomRight());
}

void CIconButton::mouseMoveEvent(QMouseEvent* event) {
    // Like any hover feedback, only while the program's window is the active one.
    if (!m_mouseOver && rect().contains(event->position().toPoint()) &&
        QApplication::activeWindow() != nullptr) {
        // Set on the first move inside and cleared in leaveEvent, so further moves cause no
        // repaint.
        m_mouseOver = true;
        update();
    }
    QPushButton::mouseMoveEvent(event);
}

void CIconButton::leaveEvent(QEvent* event) {
    m_mouseOver = false;
    update();
    QPushButton::leaveEvent(event);
}

void CIconButton::focusOutEvent(QFocusEvent* event) {
    // Focus decides colours and the focus frame in paintEvent, so losing it needs a repaint.
    update();
    QPushButton::focusOutEvent(event);
}
