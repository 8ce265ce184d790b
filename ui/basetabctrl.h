#pragma once

#include <QColor>
#include <QStringList>
#include <QWidget>

// A tab control that draws its own tabs: a strip of captions over a framed body in which the
// owner places its pages. How a tab looks is DrawItem's business, so a derived control can give
// the tabs its own look.
class CBaseTabCtrl : public QWidget {
    Q_OBJECT

  public:
    explicit CBaseTabCtrl(QWidget* parent = nullptr);

    int InsertItem(int index, const QString& caption);
    int GetItemCount() const { return static_cast<int>(m_captions.size()); }
    QString ItemText(int index) const { return m_captions.value(index); }
    int GetCurSel() const { return m_current; }
    void SetCurSel(int index);
    // Selects a tab as the operator would: the owner hears of it (selectionChanged).
    void Select(int index);
    // Moves to the next (`step` 1) or previous (-1) tab, wrapping round, as the operator would.
    void SelectNeighbour(int step);
    QRect ItemRect(int index) const;
    // The area below the tab strip that pages fill.
    QRect BodyRect() const;

    void SetBkgndColor(const QColor& color);
    // 0: the plain look; other modes are for derived looks.
    void EnableDraw(int mode);

  signals:
    // The operator picked another tab.
    void selectionChanged(int index);

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

    virtual void DrawItem(QPainter& painter, int index, const QRect& rect, bool selected) const;
    int DrawMode() const { return m_drawMode; }
    QColor BackColor() const { return m_backColor; }

  private:
    int StripHeight() const;
    void DrawFocusMark(QPainter& painter, const QRect& tab) const;

    QStringList m_captions;
    int m_current = -1;
    int m_drawMode = 0;
    QColor m_backColor;
};
