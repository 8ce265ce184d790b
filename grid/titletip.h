#pragma once

#include <QFont>
#include <QRect>
#include <QString>
#include <QWidget>

// A pop-up over a cell or header section whose text does not fit, showing the whole text. It
// lets every click through to the grid below, and the grid hides it once the pointer leaves the
// hover rectangle.
class CTitleTip : public QWidget {
    Q_OBJECT

  public:
    explicit CTitleTip(QWidget* owner);

    // `rect` and `hover` in the owner's coordinates. Shows nothing when the text fits, when the
    // tip is already up, or while no window of the program is active.
    void Show(const QRect& rect, const QString& text, int xOffset, const QRect& hover,
              const QFont& font);
    void Hide();
    bool Showing() const { return isVisible(); }
    // True while `point` (owner coordinates) stays where the tip belongs.
    bool Holds(const QPoint& point) const { return m_hover.contains(point); }
    QString Text() const { return m_text; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QWidget* m_owner;
    QRect m_hover;
    QString m_text;
};
