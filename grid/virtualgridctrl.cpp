// The grid's shape, layout, scrolling and painting. Keyboard, mouse and editing are in
// virtualgridctrl_input.cpp.
#include "grid/virtualgridctrl.h"

#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <algorithm>
#include <cmath>

#include "grid/gridaccessible.h"
#include "grid/gridedit.h"
#include "ui/readabletext.h"

namespace {
// Cell text is cut to this length both where BestColumnWidth measures it and where PaintCellText
// draws it, so the measured width belongs to the text that is shown.
constexpr int kMaxCellText = 511;
constexpr int kMaxCaption = 1023;
constexpr int kHeaderTextMargin = 6;

// A section lies over the fixed columns when its (first) leaf's column is a fixed one.
bool SectionOverFixed(const CGridHeaderSection* section, int fixedCount) {
    while (!section->IsLeaf()) section = section->GetSections().GetSection(0);
    // The first leaf decides for the whole group: one whose leaves straddle the fixed boundary
    // counts as fixed throughout. The walk down needs each non-leaf section to have at least one
    // child.
    return section->m_nColumnIndex < fixedCount;
}

}  // namespace

// The title tip gets the viewport as its owner, so the rectangles handed to it are in the same
// coordinates as CellRect and SectionRect.
CVirtualGridCtrl::CVirtualGridCtrl(IGridOwner* owner, int id, QWidget* parent)
    : QAbstractScrollArea(parent),
      m_pOwner(owner),
      m_nId(id),
      m_Header(this),
      m_Columns(this),
      m_Rows(this),
      m_Fixed(this),
      m_TitleTip(viewport()) {
    // A function-local static, so the factory is installed once, by the first grid built, however
    // many grids follow.
    static const bool accessible = [] {
        QAccessible::installFactory(&CGridAccessible::Factory);
        return true;
    }();
    Q_UNUSED(accessible);
    if (parent != nullptr) setFont(parent->font());
    setFocusPolicy(Qt::StrongFocus);
    setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    // The bar stays even with nothing to scroll, which keeps the viewport's width independent of
    // the row count; UpdateScrollBars disables it instead.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Without tracking, Qt reports moves only while a button is down, and hovering over a cell
    // would go unnoticed.
    viewport()->setMouseTracking(true);
    // Qt no longer clears the viewport before a paint, so paintEvent has to cover every pixel
    // itself: header, cells and, through PaintEmptyAreas, whatever lies beyond the last column and
    // row.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    // A click in the vertical trough moves one page of visible rows (the bar's page step,
    // kept in step with the view); one in the horizontal trough moves the page step in pixels.
    QScrollBar* horizontal = horizontalScrollBar();
    // Qt emits this after moving the slider position but before value() changes, so value() is
    // still the old offset and the position set here replaces the built-in step. From 50, with
    // m_nPageStep at 100, a trough click goes to 150, held within the bar's range, whatever page
    // step UpdateScrollBars gave the bar.
    connect(horizontal, &QAbstractSlider::actionTriggered, this, [this, horizontal](int action) {
        if (action == QAbstractSlider::SliderPageStepAdd)
            horizontal->setSliderPosition(horizontal->value() + m_nPageStep);
        if (action == QAbstractSlider::SliderPageStepSub)
            horizontal->setSliderPosition(horizontal->value() - m_nPageStep);
    });
    // The horizontal value counts pixels and the vertical one rows, hence the different steps.
    // m_nLineStep is copied here as it stands at construction, while m_nPageStep is read at each
    // click.
    horizontalScrollBar()->setSingleStep(m_nLineStep);
    verticalScrollBar()->setSingleStep(1);
    Refresh();
}

// Defined here and not in the header because the unique_ptr to CGridEdit needs the complete class
// to delete it, and the header only declares its name.
CVirtualGridCtrl::~CVirtualGridCtrl() = default;

// ---- shape and properties

int CVirtualGridCtrl::AddColumn(const QString& caption, int width, int alignment) {
    CGridColumn* column = m_Columns.Add();
    column->SetCaption(caption);
    column->SetWidth(width);
    column->SetAlignment(alignment);
    // Relies on Add having put the new column at the end: its index is the new count less one.
    return LastColumn();
}

void CVirtualGridCtrl::ColumnsChanged() {
    // At least one column is left to scroll: with three columns a fixed count of 5 becomes 2, and
    // with one column or none it becomes 0. The inner max keeps the upper bound from being -1 on
    // an empty grid.
    m_Fixed.m_nCount = std::clamp(m_Fixed.m_nCount, 0, std::max(0, LastColumn()));
    if (m_Header.m_bAutoSynchronize) {
        m_Header.Synchronize();
    } else {
        // The sections are kept as they are, marked as no longer matching the columns, and only
        // laid out again.
        m_Header.m_bSynchronized = false;
        m_Header.Layout();
    }
    Refresh();
}

// Layout has to come before Refresh, because the header's height sets the top of CellsRect, from
// which Refresh works out the scroll ranges and the visible rows.
void CVirtualGridCtrl::HeaderChanged() {
    m_Header.Layout();
    Refresh();
}

void CVirtualGridCtrl::SetGridStyle(int style) {
    m_nGridStyle = style;
    Refresh();
}

void CVirtualGridCtrl::SetGridLines(bool on) {
    m_bGridLines = on;
    Refresh();
}

void CVirtualGridCtrl::SetNavOptions(int options) {
    // The extra mouse option brings the plain one with it: passing 0x10 stores 0x18.
    if (options & kNavMouseExtra) options |= kNavMouse;
    if (!(options & kNavMouse)) options &= ~kNavMouseExtra;
    m_nNavOptions = options;
}

// Editing and row selection exclude each other here. Allowing edits drops row selection;
// forbidding them drops the always-edit mode and closes the editor, but does not bring row
// selection back.
void CVirtualGridCtrl::SetAllowEdit(bool allow) {
    m_bAllowEdit = allow;
    if (allow) {
        m_bRowSelect = false;
    } else {
        m_bAlwaysEdit = false;
        CloseEditor();
    }
    viewport()->update();
}

// Turning the mode on also allows editing and opens the editor at once. Turning it off clears the
// flag and leaves an open editor as it is.
void CVirtualGridCtrl::SetAlwaysEdit(bool always) {
    m_bAlwaysEdit = always;
    if (always) {
        m_bAllowEdit = true;
        OpenEditor(true);
    }
}

void CVirtualGridCtrl::SetReadOnly(bool readOnly) {
    m_bReadOnly = readOnly;
    if (m_bEditing) {
        // The editor is reopened to take on the new state, so the text typed so far is saved first
        // and put back afterwards; otherwise the switch could cost the user an unfinished entry.
        const QString typed = m_pEdit->text();
        OpenEditor(true);
        m_pEdit->setText(typed);
    }
}

void CVirtualGridCtrl::SetRowSelect(bool rowSelect) {
    m_bRowSelect = rowSelect;
    m_bAllowEdit = !rowSelect;
    // Leaving row selection forces selecting back on, since SetAllowSelect(false) is tied to row
    // selection. Entering it leaves the flag alone.
    m_bAllowSelect = m_bAllowSelect || !rowSelect;
    viewport()->update();
}

void CVirtualGridCtrl::SetAllowSelect(bool allow) {
    m_bAllowSelect = allow;
    if (!allow) m_bRowSelect = true;
    viewport()->update();
}

void CVirtualGridCtrl::SetShowHeader(bool show) {
    m_bShowHeader = show;
    Refresh();
}

// ---- notifications

GRIDNOTIFY& CVirtualGridCtrl::Notify(int code, GridCell cell) {
    // Only the header and the cell are filled in. All other fields still hold what the previous
    // notification left, so each caller sets the ones its code uses before Send, and reads or
    // copies the answer before anything else notifies through the same record.
    m_notify.hdr = {this, m_nId, code};
    m_notify.col = cell.col;
    m_notify.row = cell.row;
    return m_notify;
}

// With no owner the record comes back unchanged, so the caller's presets act as the answer: empty
// text, the grid's own indent, default drawing on.
void CVirtualGridCtrl::Send() {
    if (m_pOwner != nullptr) m_pOwner->OnGridNotify(m_notify);
}

QString CVirtualGridCtrl::GetCellText(int col, int row) {
    GRIDNOTIFY& record = Notify(gridcodes::LVN_GETDISPINFOW, {col, row});
    record.mask = kMaskText;
    // Cleared so that an owner that leaves the request unanswered yields an empty cell and not the
    // text of the cell asked before.
    record.text.clear();
    Send();
    return m_notify.text;
}

// ---- layout

int CVirtualGridCtrl::HScroll() const { return horizontalScrollBar()->value(); }
// In rows, unlike HScroll, which is in pixels; the two are not interchangeable in the layout
// arithmetic.
int CVirtualGridCtrl::VScroll() const { return verticalScrollBar()->value(); }

QRect CVirtualGridCtrl::HeaderRect() const {
    const QRect client = viewport()->rect();
    // A hidden header keeps its place and width but gets height 0, so CellsRect then starts at the
    // top of the viewport with no special case.
    return {client.left(), client.top(), client.width(), m_bShowHeader ? m_Header.Height() : 0};
}

QRect CVirtualGridCtrl::CellsRect() const {
    QRect cells = viewport()->rect();
    cells.setTop(HeaderRect().top() + HeaderRect().height());
    return cells;
}

QRect CVirtualGridCtrl::FixedRect() const {
    QRect fixed = CellsRect();
    // The width of all columns before the first scrolling one; with no fixed columns it is 0 and
    // the rectangle is empty.
    fixed.setWidth(m_Columns.WidthBefore(m_Fixed.m_nCount));
    return fixed;
}

// Fixed columns ignore the scroll offset, the others move left by it. With widths 50, 100 and 80,
// one fixed column and a scroll of 30, the lefts are 0, 20 and 120. An index past the end gives
// the last column's right edge, here 200, and a negative one is taken as column 0.
int CVirtualGridCtrl::ColumnLeft(int col) const {
    if (m_Columns.GetCount() == 0) return CellsRect().left();
    const int c = std::clamp(col, 0, LastColumn());
    const int left = m_Columns.WidthBefore(c) + (c >= m_Fixed.m_nCount ? -HScroll() : 0);
    return col > LastColumn() ? left + m_Columns.Get(c)->VisibleWidth() : left;
}

// The edge is exclusive, the first pixel after the column, so a column's last pixel is ColumnRight
// less one. The painting code depends on this.
int CVirtualGridCtrl::ColumnRight(int col) const {
    if (m_Columns.GetCount() == 0 || col < 0) return ColumnLeft(col);
    const int c = std::min(col, LastColumn());
    return ColumnLeft(c) + m_Columns.Get(c)->VisibleWidth();
}

// Not clamped: rows scrolled off the top get a position above the cells, and the row after the
// last gives the bottom edge of the rows, which the painting code asks for.
int CVirtualGridCtrl::RowTop(int row) const {
    return CellsRect().top() + (row - VScroll()) * m_Rows.m_nHeight;
}

// A column past the end yields zero width, because both of its edges fall on the last column's
// right edge. The row is not checked.
QRect CVirtualGridCtrl::CellRect(GridCell cell) const {
    const int left = ColumnLeft(cell.col);
    return {left, RowTop(cell.row), ColumnRight(cell.col) - left, m_Rows.m_nHeight};
}

QRect CVirtualGridCtrl::SectionRect(const CGridHeaderSection* section) const {
    const QRect header = HeaderRect();
    // Layout keeps section bounds relative to the header and unscrolled, so they are moved to the
    // header's corner here, cut at its bottom, and shifted by the scroll offset unless the section
    // lies over the fixed columns.
    QRect rect = section->m_rcBounds.translated(header.topLeft());
    rect.setBottom(std::min(rect.bottom(), header.bottom()));
    return SectionOverFixed(section, m_Fixed.m_nCount) ? rect : rect.translated(-HScroll(), 0);
}

void CVirtualGridCtrl::UpdateScrollBars() {
    QScrollBar* vertical = verticalScrollBar();
    const QRect cells = CellsRect();
    const int rowHeight = m_Rows.m_nHeight;
    // Whole rows only: 205 pixels at 20 per row make a page of 10. UpdateVisibleArea rounds up
    // instead, because there a partly shown row must be painted.
    const int page = rowHeight >= 1 ? cells.height() / rowHeight : 0;
    if (m_Rows.m_nCount >= 1 && rowHeight >= 1) {
        // With 100 rows and a page of 10 the range ends at 90, where the last row is fully in
        // view. A page of 0, in a view lower than one row, counts as 1, so the last row can still
        // be reached. Shrinking the range may move the value, which runs scrollContentsBy before
        // this method returns.
        vertical->setRange(0, std::max(0, m_Rows.m_nCount - std::max(page, 1)));
        vertical->setPageStep(std::max(page, 1));
        // Enabled when there are more rows than the page holds: 10 rows on a page of 10 leave it
        // disabled, 11 enable it.
        vertical->setEnabled(m_Rows.m_nCount - 1 >= page);
    } else {
        vertical->setRange(0, 0);
        vertical->setEnabled(false);
    }
    QScrollBar* horizontal = horizontalScrollBar();
    const int fixedWidth = FixedRect().width();
    const int scrollable = m_Columns.TotalWidth() - fixedWidth;
    const int view = std::max(1, cells.width() - fixedWidth);
    // Only the scrolling columns count, seen through the space the fixed ones leave. With 500
    // pixels of columns, 100 of them fixed, in a view of 300, the range ends at 400 - 200 = 200,
    // which puts the last column's right edge at 300.
    horizontal->setRange(0, std::max(0, scrollable - view));
    // This sizes the slider handle; a click in the trough moves by m_nPageStep instead.
    horizontal->setPageStep(view);
}

void CVirtualGridCtrl::UpdateVisibleArea() {
    const QRect cells = CellsRect();
    const QRect fixed = FixedRect();
    if (m_Columns.GetCount() == 0) {
        m_VisOrigin.col = 0;
        m_VisSize.setWidth(0);
    } else {
        // `x` is the running right edge of the columns walked so far, starting from the fixed edge
        // shifted by the scroll offset. With 50 fixed pixels, a scroll of 30 and a next column 100
        // wide, it goes from 20 to 120, past the edge at 50, so that column is the first visible
        // one.
        int x = fixed.left() + fixed.width() - HScroll();
        int first = LastColumn();
        int c = m_Fixed.m_nCount;
        for (; c <= LastColumn(); ++c) {
            x += m_Columns.Get(c)->VisibleWidth();
            if (x >= fixed.left() + fixed.width()) {
                first = c;
                break;
            }
        }
        int last = first;
        // Goes on from the first column's right edge until the view's right side is reached, so a
        // column cut off there is still counted.
        while (x < cells.left() + cells.width() && last < LastColumn()) {
            ++last;
            x += m_Columns.Get(last)->VisibleWidth();
        }
        m_VisOrigin.col = first;
        // When every column is fixed there is nothing to scroll, and a width of 0 tells the
        // painting code so.
        m_VisSize.setWidth(m_Fixed.m_nCount <= LastColumn() ? last - first + 1 : 0);
    }
    if (m_Rows.m_nCount > 0 && m_Rows.m_nHeight > 0) {
        m_VisOrigin.row = VScroll();
        const int height = m_Rows.m_nHeight;
        // Rounded up to take in a row cut off at the bottom: 205 pixels at 20 per row give 11. The
        // count is then held to the rows left after the origin, and to no less than 0.
        int count = (cells.height() + height - 1) / height;
        count = std::min(count, m_Rows.m_nCount - m_VisOrigin.row);
        m_VisSize.setHeight(std::max(0, count));
    } else {
        m_VisOrigin.row = 0;
        m_VisSize.setHeight(0);
    }
}

// The order matters: new scroll ranges can move the scroll position, the visible area is read from
// that position, and the editor is placed once the cursor has been validated.
void CVirtualGridCtrl::Refresh() {
    UpdateScrollBars();
    UpdateVisibleArea();
    ValidateCursor();
    ShowOrMoveEditor();
    viewport()->update();
}

void CVirtualGridCtrl::UpdateView() {
    UpdateVisibleArea();
    ShowOrMoveEditor();
}

void CVirtualGridCtrl::SetVisOrigin(GridCell origin) {
    verticalScrollBar()->setValue(std::max(0, origin.row));
    // The bar measures from the first scrolling column, so the fixed width is taken off: with
    // widths 50, 100 and 80 and one fixed column, column 2 asks for 150 - 50 = 100. The bar limits
    // the value to its range.
    horizontalScrollBar()->setValue(m_Columns.WidthBefore(origin.col) -
                                    m_Columns.WidthBefore(m_Fixed.m_nCount));
    UpdateVisibleArea();
    viewport()->update();
}

void CVirtualGridCtrl::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    // Scroll ranges and the visible area follow the new size at once, so no newly uncovered
    // part waits for the next update.
    UpdateScrollBars();
    UpdateVisibleArea();
    ShowOrMoveEditor();
}

// The distances are ignored, since the layout reads the bars directly. The whole viewport is
// repainted because the header and the fixed columns do not move along with the cells. The tip
// goes because its cell may have moved from under it.
void CVirtualGridCtrl::scrollContentsBy(int, int) {
    m_TitleTip.Hide();
    UpdateVisibleArea();
    ShowOrMoveEditor();
    viewport()->update();
}

// ---- hit tests

int CVirtualGridCtrl::RowAtY(int y) const {
    if (m_Rows.m_nHeight <= 0) return -1;
    const int d = y - CellsRect().top() + VScroll() * m_Rows.m_nHeight;
    // Tested before the division, which rounds towards zero and would turn a point just above row
    // 0 into row 0.
    if (d < 0) return -1;
    const int row = d / m_Rows.m_nHeight;
    return row < m_Rows.m_nCount ? row : -1;
}

int CVirtualGridCtrl::ColumnAtX(int x) const {
    for (int c = 0; c < m_Columns.GetCount(); ++c) {
        if (c == m_Fixed.m_nCount && x < FixedRect().left() + FixedRect().width()) {
            return -1;  // the fixed columns cover what scrolls beneath them
        }
        // The left edge belongs to the column and the right one does not, so a point on a border
        // falls in the column to its right. Hidden columns cannot be hit.
        if (m_Columns.Get(c)->VisibleWidth() > 0 && x >= ColumnLeft(c) && x < ColumnRight(c))
            return c;
    }
    return -1;
}

GridCell CVirtualGridCtrl::CellAt(QPoint point) const {
    const int col = ColumnAtX(point.x());
    const int row = RowAtY(point.y());
    // The extra test on y is needed once the grid is scrolled. With the cells starting at 20, rows
    // of 20 and a scroll of 3, a point at y = 10 in the header works out as row 2.
    if (col < 0 || row < 0 || point.y() < CellsRect().top()) return {};
    return {col, row};
}

CGridHeaderSection* CVirtualGridCtrl::SectionAt(QPoint point) const {
    if (!m_bShowHeader) return nullptr;
    for (CGridHeaderSection* section : m_Header.AllSections()) {
        if (section->Width() > 0 && SectionRect(section).contains(point)) return section;
    }
    return nullptr;
}

CGridHeaderSection* CVirtualGridCtrl::ResizeSectionAt(QPoint point) const {
    if (!m_bShowHeader || !HeaderRect().contains(point)) return nullptr;
    // Last to first, each section's own zone before its children's.
    std::vector<CGridHeaderSection*> order;
    // The lambda takes itself as a parameter because it cannot name itself inside its own
    // initializer.
    const auto collect = [&order](const CGridHeaderSections& sections, const auto& self) -> void {
        for (int i = sections.GetCount() - 1; i >= 0; --i) {
            order.push_back(sections.GetSection(i));
            self(sections.GetSection(i)->GetSections(), self);
        }
    };
    collect(m_Header.GetSections(), collect);
    for (CGridHeaderSection* section : order) {
        const int width = section->Width();
        if (width <= 0 && section->IsLeaf()) continue;
        const QRect rect = SectionRect(section);
        const int right = rect.left() + width;
        // The grip shrinks with the section so that a narrow one keeps some room to be clicked. A
        // section 15 wide followed by a column 50 wide is gripped from 3 pixels before its right
        // edge up to, but not including, 5 pixels after it. After the last column the zone ends at
        // the edge.
        const int before = width == 0 ? 0 : width < 10 ? 1 : width < 20 ? 3 : 7;
        const CGridColumn* next = GetColumn(section->m_nColumnIndex + 1);
        const int nextWidth = next != nullptr ? next->VisibleWidth() : 0;
        const int after = next == nullptr ? 0 : nextWidth < 10 ? 1 : nextWidth < 20 ? 3 : 5;
        if (point.x() < right - before || point.x() >= right + after || point.y() < rect.top() ||
            point.y() > rect.bottom()) {
            continue;
        }
        const CGridColumn* column = GetColumn(section->m_nColumnIndex);
        // The first zone that holds the point settles the matter: if its column may not be resized
        // the answer is null, and no overlapping neighbour is tried. A section with no column of
        // its own is not subject to m_bColumnsSizing.
        const bool counts = column == nullptr || (!column->m_bFixedSize && m_bColumnsSizing);
        return counts ? section : nullptr;
    }
    return nullptr;
}

// Measures just the rows now in view, asking the owner for each text, so the result depends on the
// scroll position. With no visible rows the present width is returned. A widest text of 80 gives
// 80 + 6 + 6 + 1 = 93 with the default indents and grid line, held to the column's maximum.
int CVirtualGridCtrl::BestColumnWidth(int col) {
    CGridColumn* column = GetColumn(col);
    if (column == nullptr) return 0;
    if (m_VisSize.height() == 0) return column->m_nWidth;
    int best = 0;
    const QFontMetrics metrics(font());
    for (int row = m_VisOrigin.row; row < m_VisOrigin.row + m_VisSize.height(); ++row) {
        const int text = metrics.horizontalAdvance(GetCellText(col, row).left(kMaxCellText));
        best = std::max(best, text + m_nTextLeftIndent + m_nTextRightIndent);
    }
    if (m_bGridLines && (m_nGridStyle & kVertLines)) best += m_nGridLineWidth;
    return std::min(best, column->m_nMaxWidth);
}

// ---- painting

// The active-border grey of a light theme (180 on white cells and black text), and the same step
// from the cells' colour towards the text's under any other theme, so the lines show on dark
// cells too.
QColor CVirtualGridCtrl::GridLineColor() const {
    const QColor cells = palette().color(QPalette::Base);
    const QColor text = palette().color(QPalette::Text);
    // On a dark theme with cells at 30 and text at 230, this gives 30 + 58 = 88, lighter than the
    // cells.
    const auto step = [](int from, int to) { return from + (to - from) * 75 / 255; };
    return QColor(step(cells.red(), text.red()), step(cells.green(), text.green()),
                  step(cells.blue(), text.blue()));
}

// Also decides whether ChooseColors shows the selection at all. In cell mode an open editor, or
// the always-edit mode, takes the place of both; row selection keeps them.
bool CVirtualGridCtrl::FocusRectApplies() const {
    return (m_bRowSelect || (!m_bEditing && !m_bAlwaysEdit)) && m_bAllowSelect;
}

bool CVirtualGridCtrl::IsSelectedCell(GridCell cell) const {
    if (!m_bSelected) return false;
    // In row mode the fixed columns keep their own look, so the highlight starts at the first
    // scrolling column.
    if (m_bRowSelect) return cell.row == m_CellFocused.row && cell.col >= m_Fixed.m_nCount;
    return cell == m_CellFocused;
}

void CVirtualGridCtrl::paintEvent(QPaintEvent* event) {
    // A paint that arrives under the lock is dropped, not postponed, so releasing the lock has to
    // be followed by an update of the viewport.
    if (m_nUpdateLock >= 1) return;
    QPainter painter(viewport());
    m_TextCache.UseFont(painter, font());
    QRegion region = event->region();
    const QRect header = HeaderRect();
    const QRect fixed = FixedRect();

    if (m_bShowHeader && region.intersects(header)) {
        painter.setClipRegion(region);
        // Fixed sections are painted first and their strip is then taken out of the clip, so that
        // sections scrolled beneath them cannot draw over them. The cells below are handled the
        // same way.
        PaintHeader(painter, region, true);
        const QRegion rest =
            region - QRect(fixed.left(), header.top(), fixed.width(), header.height());
        painter.setClipRegion(rest);
        PaintHeader(painter, rest, false);
    }
    region -= header;
    painter.setClipRegion(region);
    PaintEmptyAreas(painter);

    const int lastVisibleRow = m_VisOrigin.row + m_VisSize.height() - 1;
    if (m_Fixed.m_nCount > 0 && region.intersects(fixed)) {
        PaintCells(painter, region, 0, m_Fixed.m_nCount - 1);
        if (m_bGridLines) PaintFixedLines(painter);
        region -= fixed;
        painter.setClipRegion(region);
    }
    if (m_VisSize.width() > 0 && m_VisSize.height() > 0 && lastVisibleRow >= 0) {
        if (m_bEditing) {
            // The editor covers the cell but not its grid lines, which are painted below.
            region -= EditorRect();
            painter.setClipRegion(region);
        }
        PaintCells(painter, region, m_VisOrigin.col, m_VisOrigin.col + m_VisSize.width() - 1);
        if (m_bShowFocusRect && FocusRectApplies()) PaintFocusRect(painter);
    }
    if (m_bGridLines) PaintGridLines(painter);
    // Drawn last and without the clip, since it crosses the header, the fixed columns and the
    // cells. Combining white by XOR inverts what is underneath, which keeps the line visible on
    // any colour.
    if (m_bResizing && !m_bColumnsFullDrag) {
        painter.setClipping(false);
        painter.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
        painter.setPen(Qt::white);
        painter.drawLine(m_nResizeX,
                         m_pResizeSection != nullptr ? SectionRect(m_pResizeSection).top() : 0,
                         m_nResizeX, viewport()->height());
    }
}

void CVirtualGridCtrl::PaintHeader(QPainter& painter, const QRegion& region, bool fixedPass) {
    const QRect header = HeaderRect();
    const QColor face = palette().color(QPalette::Button);
    int rightmost = header.left();
    for (const CGridHeaderSection* section : m_Header.AllSections()) {
        if (SectionOverFixed(section, m_Fixed.m_nCount) != fixedPass) continue;
        const QRect rect = SectionRect(section);
        // Taken before the test against the region, so that sections which need no repaint still
        // count and the filler below does not start on top of them.
        rightmost = std::max(rightmost, rect.left() + section->Width());
        QRect column = rect;
        column.setBottom(header.bottom());
        if (section->Width() > 0 && region.intersects(column))
            PaintSection(painter, *section, rect);
    }
    if (!fixedPass && rightmost < header.right() + 1) {
        const QRect beyond(QPoint(rightmost, header.top()), header.bottomRight());
        painter.fillRect(beyond, face);
        // A flat header's bottom line runs on to the right edge, as under its sections.
        if (m_Header.m_bFlat) PaintFlatBottom(painter, beyond.left(), beyond.right(), header.bottom());
    }
}

void CVirtualGridCtrl::PaintSection(QPainter& painter, const CGridHeaderSection& section,
                                    const QRect& rect) {
    painter.fillRect(rect, palette().color(QPalette::Button));
    if (!section.m_strCaption.isEmpty()) {
        const QRect text = rect.adjusted(kHeaderTextMargin, 0, -kHeaderTextMargin, 0);
        const int align = section.m_nAlignment == 1   ? Qt::AlignRight
                          : section.m_nAlignment == 2 ? Qt::AlignHCenter
                                                      : Qt::AlignLeft;
        const QString caption = section.m_strCaption.left(kMaxCaption);
        painter.setPen(palette().color(QPalette::ButtonText));
        m_TextCache.UseFont(painter, font());
        if (section.m_bWordWrap) {
            painter.drawText(text, align | Qt::AlignVCenter | Qt::TextWordWrap, caption);
        } else {
            m_TextCache.DrawText(painter, text, align | Qt::AlignVCenter, true, caption);
        }
    }
    // The flat frame: a shadow line with a highlight line under it along the bottom, and the
    // same pair along the right edge.
    const int right = rect.left() + section.Width() - 1;
    // The bottom pair comes first and the right pair crosses it at the corner. For a section 100
    // wide starting at 0, the shadow column is at 98 and the highlight at 99.
    PaintFlatBottom(painter, rect.left(), right, rect.bottom());
    painter.setPen(palette().color(QPalette::Dark));
    painter.drawLine(right - 1, rect.top(), right - 1, rect.bottom());
    painter.setPen(palette().color(QPalette::Light));
    painter.drawLine(right, rect.top(), right, rect.bottom());
}

void CVirtualGridCtrl::PaintFlatBottom(QPainter& painter, int left, int right, int bottom) {
    painter.setPen(palette().color(QPalette::Dark));
    painter.drawLine(left, bottom - 1, right, bottom - 1);
    painter.setPen(palette().color(QPalette::Light));
    painter.drawLine(left, bottom, right, bottom);
}

void CVirtualGridCtrl::PaintEmptyAreas(QPainter& painter) {
    const QRect cells = CellsRect();
    const QColor window = palette().color(QPalette::Base);
    // Where the scrolling columns end, or the fixed edge when none of them is visible. Everything
    // to the right gets the cell colour; below the last row, the strip under the fixed columns
    // gets the button colour instead.
    const int right = m_VisSize.width() > 0 ? ColumnRight(m_VisOrigin.col + m_VisSize.width() - 1)
                                            : FixedRect().left() + FixedRect().width();
    painter.fillRect(QRect(QPoint(right, cells.top()), cells.bottomRight()), window);
    const int bottom = RowTop(m_VisOrigin.row + m_VisSize.height());
    if (bottom <= cells.bottom()) {
        const QRect fixed = FixedRect();
        painter.fillRect(QRect(fixed.left(), bottom, fixed.width(), cells.bottom() - bottom + 1),
                         palette().color(QPalette::Button));
        painter.fillRect(QRect(QPoint(fixed.left() + fixed.width(), bottom), cells.bottomRight()),
                         window);
    }
}

void CVirtualGridCtrl::PaintCells(QPainter& painter, const QRegion& region, int firstCol,
                                  int lastCol) {
    // Each column's cell in the first visible row, moved down row by row: the layout is asked
    // once per column, not once per cell.
    std::vector<std::pair<int, QRect>> columns;
    for (int col = firstCol; col <= lastCol; ++col) {
        if (GetColumn(col) == nullptr || GetColumn(col)->VisibleWidth() == 0) continue;
        columns.emplace_back(col, CellRect({col, m_VisOrigin.row}));
    }
    for (int i = 0; i < m_VisSize.height(); ++i) {
        for (const auto& [col, firstRow] : columns) {
            const QRect rect = firstRow.translated(0, i * m_Rows.m_nHeight);
            // Testing here, before PaintCell, keeps the owner from being asked about cells that
            // need no repaint.
            if (region.intersects(rect)) PaintCell(painter, {col, m_VisOrigin.row + i}, rect);
        }
    }
}

// Later steps override earlier ones: theme colours, the disabled look, the selection, then the
// owner's answer. The contrast check comes last so that it judges the final pair, including
// colours the owner chose.
void CVirtualGridCtrl::ChooseColors(GridCell cell, CellPaint& paint) {
    const bool fixedCell = cell.col < m_Fixed.m_nCount;
    paint.font = font();
    paint.text = palette().color(QPalette::Text);
    paint.background = palette().color(fixedCell ? QPalette::Button : QPalette::Base);
    if (!fixedCell && !isEnabled())
        paint.text = palette().color(QPalette::Disabled, QPalette::Text);
    if (!fixedCell && IsSelectedCell(cell) && isEnabled() && FocusRectApplies()) {
        // The editor's focus counts as the grid's own. Without either, the selection falls back to
        // the button colour, or disappears if m_bHideSelection is set.
        const bool focused = hasFocus() || (m_pEdit && m_pEdit->hasFocus());
        if (focused) {
            paint.background = palette().color(QPalette::Highlight);
            paint.text = palette().color(QPalette::HighlightedText);
        } else if (!m_bHideSelection) {
            paint.background = palette().color(QPalette::Button);
        }
    }
    GRIDNOTIFY& record = Notify(gridcodes::LVN_GETDISPINFOW, cell);
    record.mask = kMaskColors;
    record.pDC = &paint;
    Send();
    // `paint` belongs to the caller's stack while the record lives on, so the pointer is cleared
    // before it can dangle.
    m_notify.pDC = nullptr;
    paint.text = ReadableTextOn(paint.text, paint.background);
}

QColor CVirtualGridCtrl::ReadableTextOn(const QColor& text, const QColor& background) {
    // Nearly every cell pairs the same two colours; the contrast is worked out once for them.
    if (!m_Readable.judged || text != m_Readable.text || background != m_Readable.background)
        m_Readable = {text, background, ui::ReadableText(text, background), true};
    return m_Readable.readable;
}

void CVirtualGridCtrl::PaintCell(QPainter& painter, GridCell cell, const QRect& rect) {
    CellPaint paint;
    paint.painter = &painter;
    m_TextCache.UseFont(painter, font());  // an owner that paints the cell finds the grid's font
    ChooseColors(cell, paint);
    GRIDNOTIFY& draw = Notify(gridcodes::VGN_DRAWCELL, cell);
    draw.rect = rect;
    // Preset to 1: an owner that paints the cell itself sets it to 0, and then nothing more is
    // drawn or asked for this cell.
    draw.defaultDraw = 1;
    draw.pDC = &paint;
    Send();
    m_notify.pDC = nullptr;
    if (m_notify.defaultDraw == 0) return;

    QRect working = rect;
    // Leaves the last column and row of pixels to the grid lines painted later: a cell of 100 by
    // 20 at the origin is filled up to x = 98 and y = 18.
    if (m_bGridLines && (m_nGridStyle & kVertLines))
        working.setRight(working.right() - m_nGridLineWidth);
    if (m_bGridLines && (m_nGridStyle & kHorzLines))
        working.setBottom(working.bottom() - m_nGridLineWidth);
    GRIDNOTIFY& image = Notify(gridcodes::LVN_GETDISPINFOW, cell);
    image.mask = kMaskImage;
    image.image = -1;
    Send();  // no image list: the answer is not drawn
    // Colours are chosen afresh, so anything the owner changed in `paint` during the draw
    // notification does not reach the default text.
    ChooseColors(cell, paint);
    if (!(m_bEditing && cell == m_CellEditing)) PaintCellText(painter, cell, working, paint);
}

void CVirtualGridCtrl::PaintCellText(QPainter& painter, GridCell cell, const QRect& rect,
                                     const CellPaint& paint) {
    GRIDNOTIFY& indentRecord = Notify(gridcodes::VGN_GETTEXTINDENT, cell);
    indentRecord.indent = QPoint(m_nTextLeftIndent, m_nTextTopIndent);
    Send();
    // Copied out because GetCellText, on the next line, sends another notification through the
    // same record.
    const QPoint indent = m_notify.indent;
    const QString text = GetCellText(cell.col, cell.row).left(kMaxCellText);

    painter.fillRect(rect, paint.background);
    painter.setPen(paint.text);
    m_TextCache.UseFont(painter, paint.font);
    const CGridColumn* column = GetColumn(cell.col);
    const int alignment = column->m_nAlignment;
    const QRect box = rect.adjusted(indent.x(), indent.y(), -m_nTextRightIndent, 0);
    const int flags = Qt::AlignTop | (alignment == 1   ? Qt::AlignRight
                                      : alignment == 2 ? Qt::AlignHCenter
                                                       : Qt::AlignLeft);
    if (column->m_bMultiLine || column->m_bWordWrap) {
        painter.drawText(box, flags | (column->m_bWordWrap ? Qt::TextWordWrap : 0), text);
    } else {
        // Only left-aligned text asks for the ellipsis. Wrapped and multi-line cells go straight
        // to the painter instead of through the cache.
        m_TextCache.DrawText(painter, box, flags, alignment == 0 && m_bEndEllipsis, text);
    }
}

void CVirtualGridCtrl::PaintGridLines(QPainter& painter) {
    if (m_VisSize.width() == 0) return;
    const QRect cells = CellsRect();
    const QRect fixed = FixedRect();
    const int lastCol = m_VisOrigin.col + m_VisSize.width() - 1;
    const int rowsBottom = RowTop(m_VisOrigin.row + m_VisSize.height()) - 1;
    const bool fill = m_nGridStyle & kFillRows;
    std::vector<QRect> lines;  // one-pixel-wide strips
    if (m_nGridStyle & kVertLines) {
        const int bottom = (m_nGridStyle & (kVertToEdge | kFillRows)) ? cells.bottom() : rowsBottom;
        for (int c = m_VisOrigin.col; c <= lastCol; ++c) {
            if (GetColumn(c)->VisibleWidth() == 0) continue;
            // The column's last pixel, which PaintCell left free when these lines are on.
            const int x = ColumnRight(c) - 1;
            if (bottom >= cells.top())
                lines.emplace_back(x, cells.top(), 1, bottom - cells.top() + 1);
        }
    }
    if (m_nGridStyle & kHorzLines) {
        const int left = fixed.left() + fixed.width();
        const int right =
            (m_nGridStyle & (kHorzToEdge | kFillRows)) ? cells.right() : ColumnRight(lastCol) - 1;
        // At least 1, so the division below is defined for a row height of 0; the loop condition
        // then adds no lines.
        const int height = std::max(1, m_Rows.m_nHeight);
        // Filling carries the lines past the last row: 205 pixels at 20 per row get 11 lines even
        // if there are just 3 rows.
        const int rows = fill ? (cells.height() + height - 1) / height : m_VisSize.height();
        for (int i = 0; i < rows && m_Rows.m_nHeight > 0; ++i) {
            const int y = cells.top() + (i + 1) * height - 1;
            if (right >= left) lines.emplace_back(left, y, right - left + 1, 1);
        }
    }
    if (m_nGridStyle & kDottedLines) {
        // A 2×2 checker of line and background colour in device pixels, so the dots stay
        // single pixels at any scale, shifted with odd scroll positions so the dots stay put on
        // the content while it scrolls.
        const qreal scale = painter.device()->devicePixelRatioF();
        const bool even = qRound(HScroll() * scale) % 2 == 0;
        const QRgb line = GridLineColor().rgb();
        const QRgb back = palette().color(QPalette::Base).rgb();
        QImage pattern(2, 2, QImage::Format_RGB32);
        pattern.setDevicePixelRatio(scale);
        pattern.setPixel(0, 0, even ? back : line);
        pattern.setPixel(1, 0, even ? line : back);
        pattern.setPixel(0, 1, even ? line : back);
        pattern.setPixel(1, 1, even ? back : line);
        // One origin for all strips, so the dots of crossing lines fall on the same checker. At
        // scale 1 with an even scroll, a horizontal line at y = 39 is coloured at the even x
        // positions.
        painter.setBrushOrigin(0, 0);
        const QBrush dotted(pattern);
        for (const QRect& rect : lines) painter.fillRect(rect, dotted);
    } else {
        for (const QRect& rect : lines) painter.fillRect(rect, GridLineColor());
    }
}

void CVirtualGridCtrl::PaintFixedLines(QPainter& painter) {
    const QRect fixed = FixedRect();
    const int bottom = (m_nGridStyle & (kVertToEdge | kFillRows))
                           ? fixed.bottom()
                           : RowTop(m_VisOrigin.row + m_VisSize.height()) - 1;
    const QColor shadow = palette().color(QPalette::Dark);
    const QColor light = palette().color(QPalette::Light);
    for (int c = 0; c < m_Fixed.m_nCount; ++c) {
        const int right = ColumnRight(c);
        // Shadow and highlight take the column's last two pixels, over the cells already painted:
        // a column ending at 50 gets them at 48 and 49. The line style bits do not switch these
        // off; they only decide how far down they run.
        painter.fillRect(QRect(right - 2, fixed.top(), 1, bottom - fixed.top() + 1), shadow);
        painter.fillRect(QRect(right - 1, fixed.top(), 1, bottom - fixed.top() + 1), light);
    }
    for (int i = 0; i < m_VisSize.height(); ++i) {
        const int rowBottom = RowTop(m_VisOrigin.row + i + 1);
        painter.fillRect(QRect(fixed.left(), rowBottom - 2, fixed.width(), 1), shadow);
        painter.fillRect(QRect(fixed.left(), rowBottom - 1, fixed.width(), 1), light);
    }
}

void CVirtualGridCtrl::PaintFocusRect(QPainter& painter) {
    QRect rect = CellRect(m_CellFocused);
    if (m_bRowSelect) {
        // The first scrolling column may have slid under the fixed ones; with a left of 20 and a
        // fixed edge at 50 the rectangle starts at 50.
        rect.setLeft(
            std::max(ColumnLeft(m_Fixed.m_nCount), FixedRect().left() + FixedRect().width()));
        rect.setRight(ColumnRight(LastColumn()) - 1);
    }
    rect.setRight(rect.right() - m_nGridLineWidth);
    rect.setBottom(rect.bottom() - m_nGridLineWidth);
    QRect area = CellsRect();
    area.setLeft(FixedRect().left() + FixedRect().width());
    rect = rect.intersected(area);
    // The focused cell is scrolled out of view or hidden by the fixed columns.
    if (rect.isEmpty()) return;
    // The clip and the XOR mode must not outlast this method, because PaintGridLines uses the same
    // painter next.
    painter.save();
    painter.setClipRect(area);
    painter.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
    painter.setPen(QPen(Qt::white, 1, Qt::DotLine));
    painter.setBrush(Qt::NoBrush);
    // A one-pixel outline reaches one pixel further right and down than the rectangle's size,
    // hence the smaller rectangle.
    painter.drawRect(rect.adjusted(0, 0, -1, -1));
    painter.restore();
}
