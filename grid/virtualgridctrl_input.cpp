// The grid's current cell, keyboard, mouse, header dragging, title tip and in-place editing.
#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>
#include <QWheelEvent>
#include <algorithm>

#include "grid/gridaccessible.h"
#include "grid/gridedit.h"
#include "grid/virtualgridctrl.h"

// ---- the current cell

bool CVirtualGridCtrl::IsCellAcceptCursor(GridCell cell) const {
    // Columns that are missing or have no visible width, and rows outside 0 to m_nCount - 1, are
    // refused before any notification goes out, so a handler is asked only about cells that exist.
    const CGridColumn* column = GetColumn(cell.col);
    if (column == nullptr || column->VisibleWidth() == 0) return false;
    if (cell.row < 0 || cell.row >= m_Rows.m_nCount) return false;
    auto& record = const_cast<CVirtualGridCtrl*>(this)->Notify(gridcodes::VGN_ALLOWSELECT, cell);
    // The grid's own answer is put into the record before Send, so it stands unless a handler
    // overwrites it. With two fixed columns, column 1 starts as refused and column 2 follows its
    // m_bTabStop.
    record.allow = cell.col >= m_Fixed.m_nCount && column->m_bTabStop;
    const_cast<CVirtualGridCtrl*>(this)->Send();
    return m_notify.allow != 0;
}

// Asks through a notification, with LastRow() as the preset answer, and clamps what comes back.
// The inner std::max keeps the upper bound at 0 or more in an empty grid, because std::clamp needs
// a low bound that isn't above the high one.
int CVirtualGridCtrl::LastDataRow() const {
    auto* self = const_cast<CVirtualGridCtrl*>(this);
    self->Notify(gridcodes::kGetLastDataRow, {-1, LastRow()});
    self->Send();
    return std::clamp(m_notify.row, 0, std::max(LastRow(), 0));
}

// Finds where a move in `direction` ends by trying cells one after another until one accepts the
// cursor. It changes no cursor state, but each cell tried that exists and is visible sends a
// notification. When nothing accepts, the answer is `from` or the focused cell, depending on the
// direction.
GridCell CVirtualGridCtrl::GetCursorCell(GridCell from, Direction direction) const {
    const int fixed = m_Fixed.m_nCount;
    const int lastCol = LastColumn();
    const int lastRow = LastRow();
    const auto accept = [this](int col, int row) { return IsCellAcceptCursor({col, row}); };
    // A page is one row less than the visible height, so one row of the old page stays in view: 10
    // visible rows give a step of 9. The lower bound of 1 keeps the cursor moving in a very low
    // grid.
    const int pageStep = std::max(1, m_VisSize.height() - 1);
    switch (direction) {
        case kLeft:
            for (int c = std::max(from.col - 1, fixed); c >= fixed; --c)
                if (accept(c, from.row)) return {c, from.row};
            return from;
        case kRight:
            for (int c = std::min(from.col + 1, lastCol); c <= lastCol; ++c)
                if (accept(c, from.row)) return {c, from.row};
            return from;
        case kUp:
        case kPageUp: {
            const int step = direction == kUp ? 1 : pageStep;
            // The start is cut to row 0, so a page step of 9 from row 3 begins at row 0, not at
            // -6. From there the search runs on upwards, away from the starting cell.
            for (int r = std::max(from.row - step, 0); r >= 0; --r)
                if (accept(from.col, r)) return {from.col, r};
            return from;
        }
        case kDown:
        case kPageDown: {
            const int step = direction == kDown ? 1 : pageStep;
            for (int r = std::min(from.row + step, lastRow); r <= lastRow; ++r)
                if (accept(from.col, r)) return {from.col, r};
            return from;
        }
        case kHome:
            for (int c = fixed; c <= lastCol; ++c)
                if (accept(c, from.row)) return {c, from.row};
            return from;
        case kEnd:
            for (int c = lastCol; c >= fixed; --c)
                if (accept(c, from.row)) return {c, from.row};
            return from;
        case kFirst:
            // Columns form the outer loop, so the leftmost column with an accepting cell wins,
            // even if a column further right has one in a higher row.
            for (int c = fixed; c <= from.col; ++c)
                for (int r = 0; r <= from.row; ++r)
                    if (accept(c, r)) return {c, r};
            return from;
        case kLast: {
            // From below the data too: the move goes up to its last row.
            const int endRow = LastDataRow();
            for (int c = lastCol; c >= from.col; --c)
                for (int r = endRow; r >= std::min(from.row, endRow); --r)
                    if (accept(c, r)) return {c, r};
            return from;
        }
        // Repairs a wanted cell. It tries the cell itself, then its row towards the current
        // column, then its column towards the current row. With the cursor in column 2 and column
        // 4 wanted, the same row is tried at 4, 3 and 2. If all refuse, the current cell comes
        // back without being tested.
        case kNearest: {
            if (accept(from.col, from.row)) return from;
            const GridCell current = m_CellFocused;
            if (from.col < current.col) {
                for (int c = std::max(from.col, fixed); c <= current.col; ++c)
                    if (accept(c, from.row)) return {c, from.row};
            } else if (from.col > current.col) {
                for (int c = std::min(from.col, lastCol); c >= current.col; --c)
                    if (accept(c, from.row)) return {c, from.row};
            }
            if (from.row < current.row) {
                for (int r = std::max(from.row, 0); r <= current.row; ++r)
                    if (accept(from.col, r)) return {from.col, r};
            } else if (from.row > current.row) {
                for (int r = std::min(from.row, lastRow); r >= current.row; --r)
                    if (accept(from.col, r)) return {from.col, r};
            }
            return current;
        }
        case kFirstValid:
            for (int r = 0; r <= lastRow; ++r)
                for (int c = fixed; c <= lastCol; ++c)
                    if (accept(c, r)) return {c, r};
            return m_CellFocused;
        case kNext:
            for (int r = from.row; r <= lastRow; ++r) {
                // With row selection, the other cells of the same row would look like no move at
                // all, so the search starts in the next row.
                if (m_bRowSelect && r == from.row) continue;
                // Only the starting row begins beside the cursor; later rows begin at the first
                // column that isn't fixed. From the last column the inner loop is empty for the
                // starting row and the search wraps to the next one.
                for (int c = r == from.row ? from.col + 1 : fixed; c <= lastCol; ++c)
                    if (accept(c, r)) return {c, r};
            }
            return m_CellFocused;
        case kPrevious:
            for (int r = from.row; r >= 0; --r) {
                if (m_bRowSelect && r == from.row) continue;
                for (int c = r == from.row ? from.col - 1 : lastCol; c >= fixed; --c)
                    if (accept(c, r)) return {c, r};
            }
            return from;
    }
    return from;
}

// Turns a wanted cell into one the cursor may take, and settles `selected` in place:
// m_bKeepSelection forces it on, and a grid without rows or columns forces it off. Only the column
// is clamped here. A row past the end is refused by IsCellAcceptCursor and then brought into range
// by the kNearest search.
GridCell CVirtualGridCtrl::ValidCell(GridCell cell, bool& selected) const {
    selected = (selected || m_bKeepSelection) && m_Rows.m_nCount > 0 && m_Columns.GetCount() > 0;
    cell.col = std::max(
        0, std::clamp(cell.col, m_Fixed.m_nCount, std::max(m_Fixed.m_nCount, LastColumn())));
    return GetCursorCell(cell, kNearest);
}

void CVirtualGridCtrl::ValidateCursor() {
    const CGridColumn* column = GetColumn(m_CellFocused.col);
    if (column != nullptr && column->VisibleWidth() > 0 && IsCellAcceptCursor(m_CellFocused))
        return;
    // ValidCell writes to its second argument, so it gets a copy and the member keeps its value
    // for SetCursorCell.
    bool selected = m_bSelected;
    GridCell cell = ValidCell(m_CellFocused, selected);
    // Starting from the focused cell itself, kNearest has no direction to search in and hands the
    // same cell back. Only then is the whole grid searched from the top.
    if (cell == m_CellFocused) cell = GetCursorCell(m_CellFocused, kFirstValid);
    if (cell != m_CellFocused) SetCursorCell(cell, m_bSelected, true);
}

void CVirtualGridCtrl::SetCursorCell(GridCell cell, bool selected, bool makeVisible) {
    const GridCell valid = ValidCell(cell, selected);
    if (valid == m_CellFocused && selected == m_bSelected) {
        if (makeVisible) MakeCellVisible(valid, false);
        return;
    }
    if (valid != m_CellFocused) {
        // The old cell's text has to be applied before the cursor moves on, because OpenEditor
        // below points the editor at the new m_CellFocused and loads that cell's contents.
        EndEdit(false);
        if (!FocusRectApplies()) CloseEditor();
        m_CellFocused = valid;
        m_bSelected = selected;
        if (makeVisible) MakeCellVisible(valid, false);
        if (m_bAlwaysEdit) OpenEditor(true);
    } else if (m_bEditing) {
        m_bSelected = selected;
        OpenEditor(true);
    } else {
        m_bSelected = selected;
        if (makeVisible) MakeCellVisible(valid, false);
    }
    viewport()->update();
    CGridAccessible::ReportCurrentCell(this);
}

// Scrolls just far enough to show the cell, and does nothing if it is in view already. With
// `partial`, an overlap with the area is enough; otherwise the whole cell must fit inside it.
void CVirtualGridCtrl::MakeCellVisible(GridCell cell, bool partial) {
    if (!cell.IsValid()) return;
    QRect area = CellsRect();
    area.setLeft(FixedRect().left() + FixedRect().width());
    // QRect::right() is left + width - 1, so the edges are computed by hand: left 10 and width 100
    // give 110 here, where right() would give 109.
    const int areaRight = area.left() + area.width();  // exclusive edges from here on
    const int areaBottom = area.top() + area.height();
    const int left = ColumnLeft(cell.col);
    const int right = ColumnRight(cell.col);
    const int top = RowTop(cell.row);
    const int bottom = top + m_Rows.m_nHeight;
    const bool horizontal = partial ? right > area.left() && left < areaRight
                                    : left >= area.left() && right <= areaRight;
    const bool vertical = partial ? bottom > area.top() && top < areaBottom
                                  : top >= area.top() && bottom <= areaBottom;
    if (horizontal && vertical) return;
    if (!m_bRowSelect) {
        int d = 0;
        // `d` is how far the content must move, negative meaning to the left. A right edge at 350
        // in an area ending at 300 gives -50, which raises the scroll bar by 50. The next test
        // overrides this for a cell wider than the area, so that its start is shown.
        if (right > areaRight) d = areaRight - right;
        if (left < area.left() || right - left > area.width()) d = area.left() - left;
        horizontalScrollBar()->setValue(HScroll() - d);
    }
    if (m_Rows.m_nHeight > 0) {
        int e = 0;
        if (bottom > areaBottom) e = areaBottom - bottom;
        if (top < area.top() || m_Rows.m_nHeight > area.height()) e = area.top() - top;
        int rows = e / m_Rows.m_nHeight;
        // Integer division cuts towards zero, which would leave the bottom of the cell hidden.
        // With e = -30 and rows of 20 the division gives -1, the remainder makes it -2, and the
        // grid scrolls down two rows.
        if (e < 0 && m_VisSize.height() > 1 && e % m_Rows.m_nHeight != 0) rows -= 1;
        verticalScrollBar()->setValue(VScroll() - rows);
    }
}

// If the search finds no other cell, SetCursorCell still runs with the starting one, so the key
// press selects it and scrolls it into view.
void CVirtualGridCtrl::MoveCursor(Direction direction, GridCell from) {
    SetCursorCell(GetCursorCell(from, direction), true, true);
}

// The last row wholly inside the cells area.
int CVirtualGridCtrl::FullyVisibleRows() const {
    // This is a count of whole rows, not an index: a height of 95 with rows of 20 gives 4. The
    // test guards the division against a row height of 0.
    return m_Rows.m_nHeight > 0 ? CellsRect().height() / m_Rows.m_nHeight : 0;
}

// ---- copying

namespace {
bool IsRowCopyKey(const QKeyEvent& event) {
    return event.keyCombination() == QKeyCombination(Qt::CTRL | Qt::SHIFT, Qt::Key_C);
}
}  // namespace

bool CVirtualGridCtrl::IsCopyKey(const QKeyEvent& event) {
    return event.matches(QKeySequence::Copy) || IsRowCopyKey(event);
}

QString CVirtualGridCtrl::CurrentCellText() {
    if (!m_CellFocused.IsValid()) return {};
    return GetCellText(m_CellFocused.col, m_CellFocused.row);
}

QString CVirtualGridCtrl::CurrentRowText() {
    if (!m_CellFocused.IsValid()) return {};
    QStringList texts;
    // Runs from column 0, so fixed columns and those without visible width are copied too. The
    // tabs let a spreadsheet split the text into cells again.
    for (int col = 0; col < m_Columns.GetCount(); ++col) {
        texts << GetCellText(col, m_CellFocused.row);
    }
    return texts.join(u'\t');
}

// ---- keyboard

void CVirtualGridCtrl::keyPressEvent(QKeyEvent* event) {
    // Copying comes before the navigation test, so it works with keyboard navigation switched off
    // too.
    if (IsCopyKey(*event)) {
        QGuiApplication::clipboard()->setText(IsRowCopyKey(*event) ? CurrentRowText()
                                                                   : CurrentCellText());
        return;
    }
    const QString typed = event->text();
    // Exactly one UTF-16 unit from 32 to 255 counts as typed text: "é" (233) does, Enter (13) and
    // Escape (27) do not. Arrow keys carry no text, so without kNavKeys they go to the base class.
    const bool character =
        typed.size() == 1 && typed.at(0).unicode() >= 32 && typed.at(0).unicode() <= 255;
    if (!(m_nNavOptions & kNavKeys) && !character) {
        QAbstractScrollArea::keyPressEvent(event);
        return;
    }
    const bool ctrl = event->modifiers() & Qt::ControlModifier;
    switch (event->key()) {
        case Qt::Key_Left:
            // MakeCellVisible leaves the horizontal position alone with row selection, so the
            // arrow keys scroll it here.
            if (m_bRowSelect) horizontalScrollBar()->setValue(HScroll() - m_nLineStep);
            MoveCursor(kLeft, m_CellFocused);
            return;
        case Qt::Key_Right:
            if (m_bRowSelect) horizontalScrollBar()->setValue(HScroll() + m_nLineStep);
            MoveCursor(kRight, m_CellFocused);
            return;
        case Qt::Key_Up:
            MoveCursor(kUp, m_bAllowSelect ? m_CellFocused : m_VisOrigin);
            return;
        case Qt::Key_Down: {
            // Without selection the move starts from what is shown, not from the cursor. With the
            // origin at row 10 and 5 whole rows in view this is row 14, so the step down aims at
            // row 15, the first one not fully shown.
            const GridCell lastShown{m_VisOrigin.col,
                                     m_VisOrigin.row + std::max(0, FullyVisibleRows() - 1)};
            MoveCursor(kDown, m_bAllowSelect ? m_CellFocused : lastShown);
            return;
        }
        case Qt::Key_PageUp:
            MoveCursor(kPageUp, m_CellFocused);
            return;
        case Qt::Key_PageDown:
            MoveCursor(kPageDown, m_CellFocused);
            return;
        case Qt::Key_Home:
            MoveCursor(ctrl || m_bRowSelect ? kFirst : kHome, m_CellFocused);
            return;
        case Qt::Key_End:
            MoveCursor(ctrl || m_bRowSelect ? kLast : kEnd, m_CellFocused);
            return;
        default:
            break;
    }
    if (character && m_bAllowEdit) {
        StartEditWithChar(typed, event->key(), event->modifiers());
        return;
    }
    QAbstractScrollArea::keyPressEvent(event);
}

// Tab moves the cursor only with the Tab navigation option; otherwise it leaves the grid.
bool CVirtualGridCtrl::focusNextPrevChild(bool next) {
    if (!(m_nNavOptions & kNavTab) || !(m_nNavOptions & kNavKeys)) {
        return QAbstractScrollArea::focusNextPrevChild(next);
    }
    // The result is true even if no further cell accepts the cursor, so at the last such cell Tab
    // keeps the focus in the grid.
    MoveCursor(next ? kNext : kPrevious, m_CellFocused);
    return true;
}

// ---- mouse

// The start of every left press: the tip goes, the grid takes the focus. Nothing for other
// buttons.
std::optional<QPoint> CVirtualGridCtrl::LeftPress(QMouseEvent* event) {
    m_TitleTip.Hide();
    if (event->button() != Qt::LeftButton) return std::nullopt;
    setFocus(Qt::MouseFocusReason);
    return event->position().toPoint();
}

void CVirtualGridCtrl::mousePressEvent(QMouseEvent* event) {
    const auto press = LeftPress(event);
    if (!press) return;
    const QPoint point = *press;
    if (m_bShowHeader && HeaderRect().contains(point)) {
        if (CGridHeaderSection* section = ResizeSectionAt(point)) {
            m_bResizing = true;
            m_pResizeSection = section;
            m_nResizeColumn = section->m_nColumnIndex;
            const CGridColumn* column = GetColumn(m_nResizeColumn);
            m_nResizeMin = column != nullptr ? column->m_nMinWidth : 0;
            m_nResizeMax = column != nullptr ? column->m_nMaxWidth : 10000;
            m_nResizeLeft = ColumnLeft(m_nResizeColumn);
            m_nResizeX = SectionRect(section).left() + section->Width();
            // Keeps the distance between the pointer and the column edge, so the edge doesn't jump
            // to the pointer on the first move. An edge at 200 pressed at 197 gives 3.
            m_nResizeGrab = m_nResizeX - point.x();
            // The moves are counted so that a press and release without a drag leaves the width as
            // it was; the first click of a double click on the edge is such a press.
            m_nResizeMoves = 0;
        } else if (CGridHeaderSection* clicked = SectionAt(point)) {
            GRIDNOTIFY& record = Notify(gridcodes::VGN_HEADERCLICK, {});
            record.pSection = clicked;
            Send();
            emit headerClicked(clicked);
        }
        return;
    }
    HandleCellPress(point, false);
}

void CVirtualGridCtrl::mouseDoubleClickEvent(QMouseEvent* event) {
    const auto press = LeftPress(event);
    if (!press) return;
    const QPoint point = *press;
    if (m_bShowHeader && HeaderRect().contains(point)) {
        if (CGridHeaderSection* section = ResizeSectionAt(point)) {
            if (CGridColumn* column = GetColumn(section->m_nColumnIndex)) {
                column->SetWidth(BestColumnWidth(section->m_nColumnIndex));
            }
        }
        return;
    }
    HandleCellPress(point, true);
}

void CVirtualGridCtrl::HandleCellPress(QPoint point, bool doubleClick) {
    if (!(m_nNavOptions & kNavMouse) || !CellsRect().contains(point)) return;
    m_CellClicked = {};
    const GridCell cell = CellAt(point);
    // A press in the cells area that hits no cell ends the edit and drops the selection, but the
    // cursor stays where it is. With m_bKeepSelection, ValidCell turns the selection on again.
    if (!cell.IsValid()) {
        EndEdit(false);
        SetCursorCell(m_CellFocused, false, false);
        return;
    }
    SetCursorCell(cell, true, true);
    m_CellClicked = cell;
    // SetCursorCell may have settled on another cell if the pressed one refuses the cursor, so
    // editing starts only if the cursor really arrived. EndEdit(true) is the call that opens the
    // editor.
    if (doubleClick && cell == m_CellFocused && m_bAllowEdit) EndEdit(true);
}

void CVirtualGridCtrl::mouseMoveEvent(QMouseEvent* event) {
    const QPoint point = event->position().toPoint();
    if (m_bResizing) {
        // The width is measured from the column's left edge as saved at the press. With left 100,
        // grab 3 and the pointer at 217 it is 120, then kept within the column's limits.
        const int width =
            std::clamp(point.x() + m_nResizeGrab - m_nResizeLeft, m_nResizeMin, m_nResizeMax);
        ++m_nResizeMoves;
        // Without full drag only m_nResizeX follows the pointer, and FinishResize sets the
        // column's width once at the release.
        if (m_bColumnsFullDrag) {
            if (CGridColumn* column = GetColumn(m_nResizeColumn)) column->SetWidth(width);
        }
        m_nResizeX = m_nResizeLeft + width;
        viewport()->update();
        return;
    }
    viewport()->setCursor(ResizeSectionAt(point) != nullptr ? Qt::SplitHCursor : Qt::ArrowCursor);
    UpdateTitleTip(point);
}

void CVirtualGridCtrl::mouseReleaseEvent(QMouseEvent*) {
    if (m_bResizing) FinishResize();
}

void CVirtualGridCtrl::FinishResize() {
    m_bResizing = false;
    if (m_nResizeMoves > 0) {
        if (CGridColumn* column = GetColumn(m_nResizeColumn)) {
            column->SetWidth(std::clamp(m_nResizeX - m_nResizeLeft, m_nResizeMin, m_nResizeMax));
        }
    }
    m_pResizeSection = nullptr;
    viewport()->update();
}

void CVirtualGridCtrl::UpdateTitleTip(QPoint point) {
    if (m_TitleTip.Showing()) {
        // While the pointer stays within the tip it is left alone; hiding and showing it on each
        // move would make it flicker.
        if (m_TitleTip.Holds(point)) return;
        m_TitleTip.Hide();
    }
    if (!m_bShowTitleTips) return;
    QString text;
    QRect rect;
    if (CGridHeaderSection* section = SectionAt(point)) {
        text = section->m_strCaption;
        rect = SectionRect(section);
    } else if (const GridCell cell = CellAt(point); cell.IsValid()) {
        text = GetCellText(cell.col, cell.row);
        rect = CellRect(cell);
    }
    if (text.isEmpty()) return;
    QRect tip = rect;
    tip.setRight(rect.right() - m_nTextLeftIndent);
    m_TitleTip.Show(tip, text, 0, rect.adjusted(0, 0, 2, 0), font());
}

bool CVirtualGridCtrl::viewportEvent(QEvent* event) {
    // After the pointer has left the viewport no further mouse move arrives to take the tip away,
    // so it is done here.
    if (event->type() == QEvent::Leave && m_TitleTip.Showing()) m_TitleTip.Hide();
    return QAbstractScrollArea::viewportEvent(event);
}

void CVirtualGridCtrl::focusInEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusInEvent(event);
    // However the focus came (Tab, a click, the program), the operator sees where the cursor is.
    if (m_Rows.m_nCount > 0 && !m_bSelected) {
        // SetCursorCell reports the current cell itself once the selection changes; the other
        // branch has to do it directly. Passing false for makeVisible keeps the grid from
        // scrolling just because it got the focus.
        SetCursorCell(m_CellFocused, true, false);
    } else {
        CGridAccessible::ReportCurrentCell(this);
    }
    if (m_Rows.m_nCount > 0) viewport()->update();
    if (!m_pEdit && m_bAlwaysEdit) OpenEditor(true);
}

void CVirtualGridCtrl::focusOutEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusOutEvent(event);
    if (m_Rows.m_nCount > 0) viewport()->update();
}

// ---- editing

bool CVirtualGridCtrl::CellReadOnly(GridCell cell) {
    const CGridColumn* column = GetColumn(cell.col);
    if (column == nullptr || column->VisibleWidth() == 0) return true;
    GRIDNOTIFY& record = Notify(gridcodes::VGN_GETREADONLY, cell);
    // The grid's, the fixed columns' and the column's own settings are only the preset answer; a
    // handler can overrule them in either direction for a single cell.
    record.readOnly = m_bReadOnly || cell.col < m_Fixed.m_nCount || column->m_bReadOnly;
    Send();
    return m_notify.readOnly != 0;
}

QRect CVirtualGridCtrl::EditorRect() const {
    QRect rect = CellRect(m_CellEditing);
    if (m_bGridLines && (m_nGridStyle & kVertLines)) rect.setRight(rect.right() - m_nGridLineWidth);
    if (m_bGridLines && (m_nGridStyle & kHorzLines))
        rect.setBottom(rect.bottom() - m_nGridLineWidth);
    // A cell scrolled partly under the fixed columns gets a narrower editor: with fixed columns
    // ending at 80 and the cell starting at 50, the editor starts at 80 and keeps its right edge.
    rect.setLeft(std::max(rect.left(), FixedRect().left() + FixedRect().width()));
    rect.setTop(std::max(rect.top(), CellsRect().top()));
    return rect;
}

// Points the editor at the focused cell and, with `show`, puts it on screen. If editing isn't
// possible now, because there are no editable columns or rows, it isn't allowed, or the focus is
// elsewhere without m_bAlwaysEdit, an open editor is closed instead.
void CVirtualGridCtrl::OpenEditor(bool show) {
    const bool focused = hasFocus() || (m_pEdit && m_pEdit->hasFocus());
    if (m_Columns.GetCount() <= m_Fixed.m_nCount || m_Rows.m_nCount == 0 || !m_bAllowEdit ||
        !(m_bAlwaysEdit || focused)) {
        CloseEditor();
        return;
    }
    if (!m_pEdit) {
        m_pEdit = std::make_unique<CGridEdit>(this);
        // The editor is made on first use, possibly long after SetKeyFilter was called, so it has
        // to pick up the stored filter here.
        if (m_pKeyFilter) m_pEdit->installEventFilter(m_pKeyFilter);
    }
    if (m_CellEditing != m_CellFocused || !m_pEdit->isVisible()) {
        // Must be worked out before CloseEditor, which clears m_bEditing; otherwise an open editor
        // would vanish instead of moving along to the new cell.
        show = show || m_bEditing || m_bAlwaysEdit;
        CloseEditor();
    }
    m_CellEditing = m_CellFocused;
    m_pEdit->UpdateContents(m_CellEditing);
    if (!show) return;
    m_bEditing = true;
    m_bSelected = true;
    GRIDNOTIFY& indent = Notify(gridcodes::VGN_GETTEXTINDENT, m_CellEditing);
    indent.indent = QPoint(m_nTextLeftIndent, m_nTextTopIndent);
    Send();
    m_pEdit->setGeometry(EditorRect());
    m_pEdit->UpdateStyle(m_pEdit->EditStyle());
    m_pEdit->SetTextIndent(m_notify.indent, m_nTextRightIndent);
    m_pEdit->show();
    m_pEdit->raise();
    // The editor takes the focus only if the grid or the editor had it, so an editor kept open by
    // m_bAlwaysEdit doesn't pull it from another widget.
    if (focused) m_pEdit->setFocus(Qt::OtherFocusReason);
    viewport()->update();
}

void CVirtualGridCtrl::ShowOrMoveEditor() {
    if (m_bEditing && m_pEdit) m_pEdit->setGeometry(EditorRect());
}

// Hides the editor without applying its text, so callers that want to keep the text call ApplyEdit
// first. The widget itself is kept for the next OpenEditor.
void CVirtualGridCtrl::CloseEditor() {
    m_CellEditing = {};
    if (!m_pEdit || !m_pEdit->isVisible()) return;
    // Read before hide(), since Qt moves the focus off a widget being hidden. m_bEditing is
    // cleared before that too, so an EditorLeft call during the hiding does nothing more than
    // reset m_CellClicked.
    const bool hadFocus = m_pEdit->hasFocus();
    m_pEdit->UpdateStyle(0);
    m_bEditing = false;
    m_pEdit->hide();
    viewport()->update();
    if (hadFocus) setFocus(Qt::OtherFocusReason);
}

void CVirtualGridCtrl::ApplyEdit() {
    // CellReadOnly fills the same notification record, so it has to run before the record is set
    // up for the text.
    if (m_bReadOnly || !m_pEdit || CellReadOnly(m_CellEditing)) return;
    GRIDNOTIFY& record = Notify(gridcodes::LVN_SETDISPINFOW, m_CellEditing);
    record.text = m_pEdit->text();
    Send();
    // The text is taken back from the record, so a handler that corrected or reformatted it has
    // its version shown in the editor.
    m_pEdit->setText(m_notify.text);
}

// With `show` this starts or continues editing, fetching the focus first because OpenEditor
// requires it. Without it, the text is applied and the editor closed, unless m_bAlwaysEdit keeps
// it open.
void CVirtualGridCtrl::EndEdit(bool show) {
    m_TitleTip.Hide();
    if (show) {
        if (!hasFocus() && !(m_pEdit && m_pEdit->hasFocus())) setFocus(Qt::OtherFocusReason);
        OpenEditor(true);
        return;
    }
    if (!m_bEditing) return;
    ApplyEdit();
    if (!m_bAlwaysEdit) CloseEditor();
}

void CVirtualGridCtrl::StartEditWithChar(const QString& character, int key,
                                         Qt::KeyboardModifiers modifiers) {
    EndEdit(true);
    if (!m_bEditing) return;
    // The key that started the edit is sent on to the editor so that the first character isn't
    // lost. postEvent takes ownership, hence the plain `new`, and delivers it from the event loop
    // after the current key press is handled.
    QCoreApplication::postEvent(m_pEdit.get(),
                                new QKeyEvent(QEvent::KeyPress, key, modifiers, character));
}

// Replaces the filter on both the grid and its editor, as keys go to whichever has the focus. Null
// just removes the old one. The filter is not deleted here, so it stays the caller's.
void CVirtualGridCtrl::SetKeyFilter(QObject* filter) {
    if (m_pKeyFilter) {
        removeEventFilter(m_pKeyFilter);
        if (m_pEdit) m_pEdit->removeEventFilter(m_pKeyFilter);
    }
    m_pKeyFilter = filter;
    if (!filter) return;
    installEventFilter(filter);
    if (m_pEdit) m_pEdit->installEventFilter(filter);
}

void CVirtualGridCtrl::EditorLeft() {
    m_CellClicked = {};
    // Without m_bApplyOnLeave the editor stays open with its text not yet applied.
    if (!m_bApplyOnLeave || !m_bEditing) return;
    ApplyEdit();
    if (!m_bAlwaysEdit) CloseEditor();
    viewport()->update();
}

// Ignoring the event passes it to the parent widget, where the base class would have scrolled the
// grid.
void CVirtualGridCtrl::wheelEvent(QWheelEvent* event) { event->ignore(); }
