#pragma once

#include <QAbstractScrollArea>
#include <QPointer>
#include <memory>
#include <optional>

#include "grid/gridmodel.h"
#include "grid/gridtextcache.h"
#include "grid/gridtypes.h"
#include "grid/titletip.h"

class CGridEdit;
class QKeyEvent;

// A table that stores only its shape — columns, a two-level header, a row count, fixed columns
// and a current cell — and asks its owner for every cell's text and colours as it paints. Only
// the cells in the region being painted are asked for, so the row count costs nothing.
class CVirtualGridCtrl : public QAbstractScrollArea {
    Q_OBJECT

  public:
    // Cursor moves of GetCursorCell.
    enum Direction {
        kLeft = 0,
        kRight,
        kUp,
        kDown,
        kPageUp,
        kPageDown,
        kHome,
        kEnd,
        kFirst,
        kLast,
        kNearest,
        kFirstValid,
        kNext,
        kPrevious
    };
    // Grid-line style bits.
    enum GridStyle {
        kHorzLines = 0x01,
        kVertLines = 0x02,
        kHorzToEdge = 0x04,
        kVertToEdge = 0x08,
        kFillRows = 0x10,
        kDottedLines = 0x20
    };
    // Navigation option bits.
    enum NavOption { kNavKeys = 0x01, kNavTab = 0x02, kNavMouse = 0x08, kNavMouseExtra = 0x10 };

    // `owner` answers every notification; `id` is the grid's control identifier.
    CVirtualGridCtrl(IGridOwner* owner, int id, QWidget* parent = nullptr);
    ~CVirtualGridCtrl() override;

    // ---- shape
    int AddColumn(const QString& caption, int width, int alignment);
    CGridColumn* GetColumn(int index) const { return m_Columns.Get(index); }
    CGridColumns& Columns() { return m_Columns; }
    const CGridColumns& Columns() const { return m_Columns; }
    CGridHeader& GetHeader() { return m_Header; }
    CGridFixed& GetFixed() { return m_Fixed; }
    CGridRows& GetRows() { return m_Rows; }
    void SetRowCount(int count) { m_Rows.SetCount(count); }
    int GetRowCount() const { return m_Rows.m_nCount; }
    void SetRowHeight(int height) { m_Rows.SetHeight(height); }
    int GetGridStyle() const { return m_nGridStyle; }
    void SetGridStyle(int style);
    void SetGridLines(bool on);
    void SetNavOptions(int options);
    int GetNavOptions() const { return m_nNavOptions; }
    void SetAllowEdit(bool allow);
    void SetAlwaysEdit(bool always);
    void SetReadOnly(bool readOnly);
    bool IsReadOnly() const { return m_bReadOnly; }
    void SetRowSelect(bool rowSelect);
    void SetAllowSelect(bool allow);
    QColor GridLineColor() const;
    void SetShowHeader(bool show);

    // ---- cells and cursor
    QString GetCellText(int col, int row);
    int GetCursorCol() const { return m_CellFocused.col; }
    int GetCursorRow() const { return m_CellFocused.row; }
    GridCell GetCursorCell() const { return m_CellFocused; }
    GridCell GetCursorCell(GridCell from, Direction direction) const;
    void SetCursorCell(GridCell cell, bool selected, bool makeVisible);
    void MakeCellVisible(GridCell cell, bool partial);
    bool IsCellAcceptCursor(GridCell cell) const;
    // The last row the "last" move (Ctrl+End) goes to: the last row, unless the owner answers
    // kGetLastDataRow with the last row its data fills.
    int LastDataRow() const;
    bool IsEditing() const { return m_bEditing; }
    CGridEdit* Editor() const { return m_pEdit.get(); }

    // ---- layout
    void Refresh();     // scroll bars, visible area, cursor validation, editor, repaint
    void UpdateView();  // visible area and editor, no repaint
    GridCell VisOrigin() const { return m_VisOrigin; }
    QSize VisSize() const { return m_VisSize; }
    void SetVisOrigin(GridCell origin);
    QRect HeaderRect() const;
    QRect CellsRect() const;
    QRect FixedRect() const;
    int ColumnLeft(int col) const;
    int ColumnRight(int col) const;
    int RowTop(int row) const;
    QRect CellRect(GridCell cell) const;
    QRect SectionRect(const CGridHeaderSection* section) const;
    int ColumnAtX(int x) const;
    int RowAtY(int y) const;
    GridCell CellAt(QPoint point) const;
    CGridHeaderSection* SectionAt(QPoint point) const;
    // The section whose right edge zone holds `point`, when it may be resized from there.
    CGridHeaderSection* ResizeSectionAt(QPoint point) const;
    int BestColumnWidth(int col);

    // ---- editing
    void OpenEditor(bool show);
    void CloseEditor();
    void ApplyEdit();
    void EndEdit(bool show);
    // Opens the editor and hands it the key that typed `character`, with its key code and
    // modifiers, as the editor's own first key press.
    void StartEditWithChar(const QString& character, int key = 0,
                           Qt::KeyboardModifiers modifiers = Qt::NoModifier);
    // Installs `filter` on the grid and on its in-place editor (now, or when the editor is
    // created), so the owner sees every key typed into the grid, the first character that opens
    // the editor included.
    void SetKeyFilter(QObject* filter);
    bool CellReadOnly(GridCell cell);

    // ---- copying: the copy keys (Ctrl+C) copy the current cell's text, Ctrl+Shift+C the
    // current row's texts, joined by tabs as spreadsheets paste them.
    static bool IsCopyKey(const QKeyEvent& event);
    QString CurrentCellText();
    QString CurrentRowText();

    // ---- called by the model objects
    void ColumnsChanged();
    void HeaderChanged();

    // Properties the pages and tests read or set directly (defaults as documented).
    bool m_bShowTitleTips = true;
    bool m_bShowHeader = true;
    bool m_bGridLines = true;
    int m_nGridLineWidth = 1;
    int m_nGridStyle = kHorzLines | kVertLines;
    int m_nNavOptions = kNavKeys | kNavMouse | 0x20;
    bool m_bEndEllipsis = true;
    bool m_bShowFocusRect = true;
    bool m_bRowSelect = false;
    bool m_bAllowSelect = true;
    bool m_bKeepSelection = false;
    bool m_bHideSelection = false;
    int m_nTextLeftIndent = 6;
    int m_nTextRightIndent = 6;
    int m_nTextTopIndent = 2;
    bool m_bColumnsSizing = true;
    bool m_bColumnsFullDrag = false;
    bool m_bColumnClick = true;
    bool m_bAllowEdit = false;
    bool m_bAlwaysEdit = false;
    bool m_bReadOnly = false;
    bool m_bApplyOnLeave = true;
    int m_nLineStep = 8;
    int m_nPageStep = 100;
    int m_nUpdateLock = 0;

  signals:
    void headerClicked(CGridHeaderSection* section);

  protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void keyPressEvent(QKeyEvent* event) override;
    // Left to the page that holds the grid: it decides how far one notch scrolls.
    void wheelEvent(QWheelEvent* event) override;
    bool focusNextPrevChild(bool next) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    bool viewportEvent(QEvent* event) override;

  private:
    friend class CGridEdit;

    // The editor lost the focus to another window: apply (unless told not to) and close.
    void EditorLeft();
    GRIDNOTIFY& Notify(int code, GridCell cell);
    void Send();
    void UpdateScrollBars();
    void UpdateVisibleArea();
    void ValidateCursor();
    GridCell ValidCell(GridCell cell, bool& selected) const;
    void ShowOrMoveEditor();
    bool FocusRectApplies() const;
    bool IsSelectedCell(GridCell cell) const;
    int HScroll() const;
    int VScroll() const;
    int LastColumn() const { return m_Columns.GetCount() - 1; }
    int LastRow() const { return m_Rows.m_nCount - 1; }
    int FullyVisibleRows() const;

    void PaintHeader(QPainter& painter, const QRegion& region, bool fixedPass);
    void PaintFlatBottom(QPainter& painter, int left, int right, int bottom);
    void PaintSection(QPainter& painter, const CGridHeaderSection& section, const QRect& rect);
    void PaintEmptyAreas(QPainter& painter);
    void PaintCells(QPainter& painter, const QRegion& region, int firstCol, int lastCol);
    void PaintCell(QPainter& painter, GridCell cell, const QRect& rect);
    void PaintCellText(QPainter& painter, GridCell cell, const QRect& rect, const CellPaint& paint);
    void ChooseColors(GridCell cell, CellPaint& paint);
    // `text`, or black or white where it would not read on `background`.
    QColor ReadableTextOn(const QColor& text, const QColor& background);
    void PaintGridLines(QPainter& painter);
    void PaintFixedLines(QPainter& painter);
    void PaintFocusRect(QPainter& painter);

    void MoveCursor(Direction direction, GridCell from);
    std::optional<QPoint> LeftPress(QMouseEvent* event);
    void HandleCellPress(QPoint point, bool doubleClick);
    void UpdateTitleTip(QPoint point);
    void FinishResize();
    QRect EditorRect() const;

    IGridOwner* m_pOwner;
    const int m_nId;
    CGridHeader m_Header;
    CGridColumns m_Columns;
    CGridRows m_Rows;
    CGridFixed m_Fixed;
    CTitleTip m_TitleTip;
    CGridTextCache m_TextCache;
    struct {
        QColor text, background, readable;
        bool judged = false;
    } m_Readable;         // the last colours ReadableTextOn judged
    GRIDNOTIFY m_notify;  // the one record every notification reuses

    GridCell m_CellFocused{0, 0};
    bool m_bSelected = false;
    GridCell m_CellEditing;
    bool m_bEditing = false;
    std::unique_ptr<CGridEdit> m_pEdit;
    QPointer<QObject> m_pKeyFilter;
    GridCell m_VisOrigin{0, 0};
    QSize m_VisSize{0, 0};
    GridCell m_CellClicked;

    bool m_bResizing = false;
    CGridHeaderSection* m_pResizeSection = nullptr;
    int m_nResizeColumn = -1;
    int m_nResizeX = 0;
    int m_nResizeGrab = 0;
    int m_nResizeMin = 0;
    int m_nResizeMax = 0;
    int m_nResizeMoves = 0;
    int m_nResizeLeft = 0;
};
