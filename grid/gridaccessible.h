#pragma once

#include <QAccessibleWidget>

class CVirtualGridCtrl;

// What assistive technology sees of the grid: a table whose first child is its current cell,
// named by the cell's text, with its row and column, and described by its row number and the
// header captions over it. The grid reports every move of the cursor as a focus change of that
// cell.
class CGridAccessible : public QAccessibleWidget {
  public:
    explicit CGridAccessible(CVirtualGridCtrl* grid);
    ~CGridAccessible() override;

    int childCount() const override;
    QAccessibleInterface* child(int index) const override;
    int indexOfChild(const QAccessibleInterface* child) const override;
    QAccessibleInterface* focusChild() const override;

    CVirtualGridCtrl* Grid() const;
    QAccessibleInterface* CurrentCell() const;

    // Tells assistive technology where the grid's cursor is now.
    static void ReportCurrentCell(CVirtualGridCtrl* grid);
    // For the grid's class, installed once by the first grid.
    static QAccessibleInterface* Factory(const QString& className, QObject* object);

  private:
    mutable QAccessibleInterface* m_cell = nullptr;  // registered with QAccessible
};
