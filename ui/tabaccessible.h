#pragma once

#include <QAccessibleWidget>
#include <memory>
#include <vector>

class CBaseTabCtrl;

// What assistive technology sees of a tab control that draws its own tabs: a page tab list whose
// page tabs carry their captions, report which one is selected and can be pressed.
class CTabListAccessible : public QAccessibleWidget {
  public:
    explicit CTabListAccessible(CBaseTabCtrl* tabs);
    ~CTabListAccessible() override;

    int childCount() const override;
    QAccessibleInterface* child(int index) const override;
    int indexOfChild(const QAccessibleInterface* child) const override;
    QAccessibleInterface* childAt(int x, int y) const override;

    CBaseTabCtrl* Tabs() const;

    // For the tab control's class, installed once by the first tab control.
    static QAccessibleInterface* Factory(const QString& className, QObject* object);

  private:
    mutable std::vector<QAccessibleInterface*> m_tabs;  // registered with QAccessible, by index
};
