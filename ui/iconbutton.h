#pragma once

#include <QColor>
#include <QIcon>
#include <QPushButton>
#include <array>
#include <optional>

// A flat push button showing an icon and its caption: a second icon and text colour while the
// mouse is over it (or it is pressed), a thin raised border only on hover, the caption shifted
// while pressed, a greyed look when disabled and a tooltip.
class CIconButton : public QPushButton {
    Q_OBJECT

  public:
    // Colour slots: background and text while hovered or pressed, normal, and focused.
    enum ColorIndex {
        kBackHover = 0,
        kTextHover = 1,
        kBackNormal = 2,
        kTextNormal = 3,
        kBackFocus = 4,
        kTextFocus = 5
    };

    explicit CIconButton(const QString& caption, QWidget* parent = nullptr);

    // What a button reads while the operation it started runs, and a click stops it.
    static constexpr const char* kStopCaption = "Stop";

    // Icons by resource number, shown at 32 × 32; without a normal icon the hover icon is shown.
    void SetIcons(int hoverIconId, int normalIconId);
    void SetColor(ColorIndex index, const QColor& color, bool repaint = true);
    QColor Color(ColorIndex index) const { return m_colors[index]; }
    void SetTooltipText(const QString& text);
    // Paint the parent's background behind the button instead of a background colour.
    void SetTransparent(bool transparent, bool repaint = false);
    void SetFlat(bool flat) { m_flat = flat; }
    // The Stop caption, tooltip and icons in place of the button's own, or its own back.
    void ShowStop(bool stop);
    bool ShowsStop() const { return m_own.has_value(); }

    bool MouseOver() const { return m_mouseOver; }
    // The icon the button shows now.
    const QIcon& CurrentIcon() const;
    // Where the caption is drawn now (shifted while pressed).
    QRect CaptionRect() const;

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

  private:
    void DrawBorder(QPainter& painter, bool pressed) const;
    QRect IconRect() const;

    QIcon m_hoverIcon;
    QIcon m_normalIcon;
    // The button's own look while it shows Stop.
    struct Look {
        QString caption;
        QString tooltip;
        QIcon hoverIcon;
        QIcon normalIcon;
    };
    std::optional<Look> m_own;
    std::array<QColor, 6> m_colors;
    bool m_flat = true;
    bool m_drawBorder = true;
    bool m_transparent = false;
    QPoint m_pressedOffset{1, 1};
    bool m_mouseOver = false;
};
