/*
 * Presents the grid to assistive technology as a table with one extra child, the current cell. Qt
 * gets the table through Factory; the table creates the cell object on first use and keeps it.
 * That one object serves every cursor position, because it reads the grid's cursor anew on each
 * call. When the cursor moves, ReportCurrentCell raises an event for it, and the screen reader
 * then asks for its text, place and state.
 */
#include "grid/gridaccessible.h"

#include "grid/gridedit.h"
#include "grid/virtualgridctrl.h"

namespace {

// The captions of the header sections over column `col`, top level first.
QString ColumnCaptions(CVirtualGridCtrl* grid, int col) {
    // Finds the leaf section of the column, then climbs through the owners. Prepending puts the
    // outermost caption first: a leaf "B" under "A" gives "A B". Sections without a caption are
    // skipped.
    for (const CGridHeaderSection* section : grid->GetHeader().AllSections()) {
        if (!section->IsLeaf() || section->m_nColumnIndex != col) continue;
        QStringList captions;
        for (; section != nullptr; section = section->m_pOwner->Parent()) {
            if (!section->m_strCaption.isEmpty()) captions.prepend(section->m_strCaption);
        }
        return captions.join(QLatin1Char(' '));
    }
    return {};
}

// The keyboard is in the grid, or in its editor over the current cell.
bool HasFocus(const CVirtualGridCtrl* grid) {
    return grid->hasFocus() || (grid->Editor() != nullptr && grid->Editor()->hasFocus());
}

// The grid's current cell: no widget of its own, it answers from the grid's cursor.
class CCurrentCellAccessible : public QAccessibleInterface, public QAccessibleTableCellInterface {
  public:
    // Keeps only a pointer to the table, which owns this object and deletes it in its destructor.
    explicit CCurrentCellAccessible(const CGridAccessible* table) : m_table(table) {}

    // Without a cursor cell the object stays alive but invalid, so the methods that need a cell
    // check this first.
    bool isValid() const override { return Grid()->GetCursorCell().IsValid(); }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return m_table->window(); }
    QAccessibleInterface* parent() const override {
        return const_cast<CGridAccessible*>(m_table);
    }
    QAccessibleInterface* child(int) const override { return nullptr; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QString text(QAccessible::Text kind) const override {
        if (!isValid()) return {};
        const GridCell cell = Grid()->GetCursorCell();
        if (kind == QAccessible::Name) return Grid()->GetCellText(cell.col, cell.row);
        if (kind == QAccessible::Description) {
            const QString captions = ColumnCaptions(Grid(), cell.col);
            // Rows count from 0 in the grid and from 1 for the listener. The captions are filled
            // in last, so a "%1" inside a caption is left as it is.
            return captions.isEmpty() ? QStringLiteral("Row %1").arg(cell.row + 1)
                                      : QStringLiteral("Row %1, %2").arg(cell.row + 1).arg(captions);
        }
        return {};
    }
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override {
        if (!isValid()) return {};
        const QRect local = Grid()->CellRect(Grid()->GetCursorCell());
        // The cell's rectangle is relative to the viewport, while accessibility clients expect
        // screen coordinates.
        return {Grid()->viewport()->mapToGlobal(local.topLeft()), local.size()};
    }
    QAccessible::Role role() const override { return QAccessible::Cell; }
    QAccessible::State state() const override {
        QAccessible::State state;
        state.focusable = true;
        state.selectable = true;
        state.focused = HasFocus(Grid());
        state.selected = isValid();
        state.readOnly = isValid() && Grid()->CellReadOnly(Grid()->GetCursorCell());
        return state;
    }
    // Qt reaches the row and column methods below only through this cast; any other interface is
    // answered with null.
    void* interface_cast(QAccessible::InterfaceType type) override {
        return type == QAccessible::TableCellInterface
                   ? static_cast<QAccessibleTableCellInterface*>(this)
                   : nullptr;
    }

    bool isSelected() const override { return isValid(); }
    // The headers have no accessible objects of their own; their captions are read from the
    // description instead.
    QList<QAccessibleInterface*> columnHeaderCells() const override { return {}; }
    QList<QAccessibleInterface*> rowHeaderCells() const override { return {}; }
    int columnIndex() const override { return Grid()->GetCursorCol(); }
    int rowIndex() const override { return Grid()->GetCursorRow(); }
    int columnExtent() const override { return 1; }
    int rowExtent() const override { return 1; }
    QAccessibleInterface* table() const override { return parent(); }

  private:
    CVirtualGridCtrl* Grid() const { return m_table->Grid(); }

    const CGridAccessible* m_table;
};

}  // namespace

CGridAccessible::CGridAccessible(CVirtualGridCtrl* grid)
    : QAccessibleWidget(grid, QAccessible::Table) {}

CGridAccessible::~CGridAccessible() {
    // The cell was registered with QAccessible, so it is released by its id, which also removes it
    // from Qt's cache. A plain delete would leave a stale entry there.
    if (m_cell != nullptr) QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(m_cell));
}

CVirtualGridCtrl* CGridAccessible::Grid() const {
    return static_cast<CVirtualGridCtrl*>(widget());
}

// Made on first request, and never null afterwards; whether there is a cell to speak of is told by
// its isValid().
QAccessibleInterface* CGridAccessible::CurrentCell() const {
    if (m_cell == nullptr) {
        m_cell = new CCurrentCellAccessible(this);
        QAccessible::registerAccessibleInterface(m_cell);
    }
    return m_cell;
}

// The current cell first, then the grid's own widgets (its scroll bars).
int CGridAccessible::childCount() const { return 1 + QAccessibleWidget::childCount(); }

// Index 0 is the current cell even when it is invalid, so the scroll bars keep their numbers:
// child 1 here is child 0 of the base class.
QAccessibleInterface* CGridAccessible::child(int index) const {
    if (index == 0) return CurrentCell();
    return index > 0 ? QAccessibleWidget::child(index - 1) : nullptr;
}

// Undoes the shift made by child(). The base class's -1 for an unknown child must stay -1, since
// adding one would name the current cell.
int CGridAccessible::indexOfChild(const QAccessibleInterface* child) const {
    if (child != nullptr && child == m_cell) return 0;
    const int own = QAccessibleWidget::indexOfChild(child);
    return own < 0 ? -1 : own + 1;
}

QAccessibleInterface* CGridAccessible::focusChild() const {
    return CurrentCell()->isValid() && CurrentCell()->state().focused ? CurrentCell() : nullptr;
}

// Factory must be installed before this is called, because the cast takes the interface Qt returns
// for the grid to be a CGridAccessible.
void CGridAccessible::ReportCurrentCell(CVirtualGridCtrl* grid) {
    auto* table = static_cast<CGridAccessible*>(QAccessible::queryAccessibleInterface(grid));
    QAccessibleInterface* cell = table->CurrentCell();
    if (!cell->isValid()) return;
    // A focus event is sent only while the keyboard is in the grid or its editor. Otherwise a
    // selection event tells of the move without claiming the focus.
    QAccessibleEvent event(cell, HasFocus(grid) ? QAccessible::Focus : QAccessible::Selection);
    QAccessible::updateAccessibility(&event);
}

// Returns null for objects of other classes, which lets Qt go on to its other factories.
QAccessibleInterface* CGridAccessible::Factory(const QString&, QObject* object) {
    auto* grid = qobject_cast<CVirtualGridCtrl*>(object);
    return grid != nullptr ? new CGridAccessible(grid) : nullptr;
}
