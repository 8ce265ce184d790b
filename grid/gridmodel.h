#pragma once

#include <QColor>
#include <QFont>
#include <QRect>
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

class CVirtualGridCtrl;
class CGridColumns;
class CGridHeader;
class CGridHeaderSections;

// The shape the grid keeps: columns, the header's section tree, rows and fixed columns. Every
// setter that changes the look tells the grid, which lays out and repaints.

class CGridColumn {
  public:
    explicit CGridColumn(CGridColumns* owner) : m_pColumns(owner) {}

    void SetCaption(const QString& caption);
    void SetWidth(int width);  // clamped to [min, max]
    void SetMinWidth(int width);
    void SetMaxWidth(int width);
    void SetFixedSize(bool fixed) { m_bFixedSize = fixed; }  // no update, as documented
    void SetAlignment(int alignment);                        // 0 left, 1 right, 2 centre
    void SetReadOnly(bool readOnly);
    void SetEditStyle(int style);
    void SetTabStop(bool tabStop);
    void SetVisible(bool visible);
    void SetPickList(const QStringList& items) { m_PickList = items; }
    void SetAllowClick(bool allow) { m_bAllowClick = allow; }

    // The width the layout uses: 0 for an invisible column.
    int VisibleWidth() const { return m_bVisible ? m_nWidth : 0; }

    QString m_strCaption;
    int m_nWidth = 64;
    int m_nMinWidth = 0;
    int m_nMaxWidth = 10000;
    bool m_bFixedSize = false;
    int m_nAlignment = 0;
    bool m_bReadOnly = false;
    bool m_bMultiLine = false;
    bool m_bWordWrap = false;
    int m_nEditStyle = 0;
    int m_nCheckKind = 0;
    bool m_bTabStop = true;
    bool m_bVisible = true;
    QStringList m_PickList;
    bool m_bAllowClick = true;

  private:
    void Changed();
    CGridColumns* m_pColumns;
};

class CGridColumns {
  public:
    explicit CGridColumns(CVirtualGridCtrl* grid) : m_pGrid(grid) {}

    CGridColumn* Add();
    int GetCount() const { return static_cast<int>(m_columns.size()); }
    CGridColumn* Get(int index) const;
    int TotalWidth() const;
    // Sum of the visible widths of columns [0, end).
    int WidthBefore(int end) const;
    CVirtualGridCtrl* Grid() const { return m_pGrid; }

  private:
    CVirtualGridCtrl* m_pGrid;
    std::vector<std::unique_ptr<CGridColumn>> m_columns;
};

class CGridHeaderSection {
  public:
    CGridHeaderSection(CGridHeaderSections* owner);
    ~CGridHeaderSection();

    CGridHeaderSection* AddSection();  // a child, width 64, left aligned
    CGridHeaderSections& GetSections() { return *m_Sections; }
    const CGridHeaderSections& GetSections() const { return *m_Sections; }
    void SetCaption(const QString& caption) { m_strCaption = caption; }
    void SetAlignment(int alignment) { m_nAlignment = alignment; }
    void SetWordWrap(bool wrap) { m_bWordWrap = wrap; }
    void SetWidth(int width);
    bool IsLeaf() const;
    // A leaf's width, or the sum of its children's.
    int Width() const;
    // The section's depth below the top level (0 for a top-level section).
    int Level() const;
    CGridHeader* Header() const;

    std::unique_ptr<CGridHeaderSections> m_Sections;
    QString m_strCaption;
    int m_nWidth = 64;
    int m_nAlignment = 0;
    bool m_bWordWrap = false;
    QRect m_rcBounds;
    int m_nColumnIndex = 0;
    CGridHeaderSections* m_pOwner;
};

class CGridHeaderSections {
  public:
    // Exactly one of the two owners is set: the header for the top level, else the parent.
    CGridHeaderSections(CGridHeader* header, CGridHeaderSection* parent)
        : m_pHeader(header), m_pParent(parent) {}

    CGridHeaderSection* Add();
    int GetCount() const { return static_cast<int>(m_sections.size()); }
    CGridHeaderSection* GetSection(int index) const;
    void RemoveLast();
    CGridHeader* Header() const;
    CGridHeaderSection* Parent() const { return m_pParent; }

  private:
    CGridHeader* m_pHeader;
    CGridHeaderSection* m_pParent;
    std::vector<std::unique_ptr<CGridHeaderSection>> m_sections;
};

class CGridHeader {
  public:
    explicit CGridHeader(CVirtualGridCtrl* grid) : m_pGrid(grid), m_Sections(this, nullptr) {}

    CGridHeaderSections& GetSections() { return m_Sections; }
    const CGridHeaderSections& GetSections() const { return m_Sections; }
    void SetSectionHeight(int height);
    int GetSectionHeight() const { return m_nSectionHeight; }
    // Levels × section height.
    int Height() const;
    int Levels() const;
    // Brings the sections in step with the columns and lays them out.
    void Synchronize();
    // Numbers the leaves and computes every section's rectangle (header coordinates).
    void Layout();
    // Every section, parents before their children, left to right.
    std::vector<CGridHeaderSection*> AllSections() const;
    CVirtualGridCtrl* Grid() const { return m_pGrid; }

    bool m_bSynchronized = true;
    bool m_bAutoSynchronize = true;
    bool m_bFullSynchronizing = false;
    bool m_bFlat = true;
    bool m_bGridColor = false;
    int m_nSectionHeight = 17;

  private:
    CVirtualGridCtrl* m_pGrid;
    CGridHeaderSections m_Sections;
};

class CGridRows {
  public:
    explicit CGridRows(CVirtualGridCtrl* grid) : m_pGrid(grid) {}

    void SetCount(int count);  // clamped to [0, MaxCount()]
    void SetHeight(int height);
    int MaxCount() const;

    int m_nCount = 0;
    int m_nHeight = 17;

  private:
    CVirtualGridCtrl* m_pGrid;
};

class CGridFixed {
  public:
    explicit CGridFixed(CVirtualGridCtrl* grid) : m_pGrid(grid) {}

    void SetCount(int count);  // clamped to [0, last column index]
    int GetCount() const { return m_nCount; }

    int m_nCount = 0;
    bool m_bFlat = true;
    bool m_bGridColor = false;

  private:
    CVirtualGridCtrl* m_pGrid;
};
