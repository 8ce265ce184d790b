#pragma once

#include <QScrollArea>
#include <vector>

// The tab control's body, where the pages show one at a time. The table pages fill it and grow
// with it, the Adjust value page keeps its size; where the body is smaller than a table page's
// template (a small screen, a large scale), the page keeps that size and scrolls instead of
// being cut off. Each page comes into view from its top.
class CPageArea : public QScrollArea {
    Q_OBJECT

  public:
    explicit CPageArea(QWidget* parent);

    // What the pages are built in.
    QWidget* Holder() const { return widget(); }
    // A page built in Holder(): `fills` the body (table pages) or keeps its size. The body
    // scrolls where it is smaller than a filling page's present size.
    void AddPage(QWidget* page, bool fills);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    std::vector<QWidget*> m_filling;
};
