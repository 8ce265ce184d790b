/*
 * Keeps columns, rows, fixed columns and the header's section tree within their limits and passes
 * changes on to the grid. The header's leaves, counted left to right, stand for the columns in
 * order. CGridHeader::Layout copies the columns' visible widths into the leaves and derives the
 * rectangles, so those values are current only until the columns or sections change again.
 * Synchronize adds or drops top-level sections to match the column count, with a layout before and
 * after.
 */
#include "grid/gridmodel.h"

#include <algorithm>
#include <climits>

#include "grid/virtualgridctrl.h"

namespace {
constexpr int kMaxRowCount = 2147483645;
}

// ---- columns

void CGridColumn::Changed() {
    if (m_pColumns != nullptr && m_pColumns->Grid() != nullptr)
        m_pColumns->Grid()->ColumnsChanged();
}

void CGridColumn::SetCaption(const QString& caption) {
    m_strCaption = caption;
    Changed();
}

// std::clamp needs m_nMinWidth <= m_nMaxWidth; SetMinWidth and SetMaxWidth keep that true by
// clamping each limit against the other.
void CGridColumn::SetWidth(int width) {
    m_nWidth = std::clamp(width, m_nMinWidth, m_nMaxWidth);
    Changed();
}

void CGridColumn::SetMinWidth(int width) {
    m_nMinWidth = std::clamp(width, 0, m_nMaxWidth);
    // Puts the current width through the new limit and tells the grid: a width of 64 becomes 100
    // when the minimum rises to 100.
    SetWidth(m_nWidth);
}

void CGridColumn::SetMaxWidth(int width) {
    m_nMaxWidth = std::clamp(width, m_nMinWidth, 10000);
    SetWidth(m_nWidth);
}

void CGridColumn::SetAlignment(int alignment) {
    m_nAlignment = alignment;
    Changed();
}

void CGridColumn::SetReadOnly(bool readOnly) {
    m_bReadOnly = readOnly;
    Changed();
}

void CGridColumn::SetEditStyle(int style) {
    m_nEditStyle = style;
    Changed();
}

void CGridColumn::SetTabStop(bool tabStop) {
    m_bTabStop = tabStop;
    Changed();
}

void CGridColumn::SetVisible(bool visible) {
    m_bVisible = visible;
    Changed();
}

CGridColumn* CGridColumns::Add() {
    // Columns are held by pointer, so those already handed out stay valid when the vector grows.
    m_columns.push_back(std::make_unique<CGridColumn>(this));
    if (m_pGrid != nullptr) m_pGrid->ColumnsChanged();
    return m_columns.back().get();
}

CGridColumn* CGridColumns::Get(int index) const {
    return index >= 0 && index < GetCount() ? m_columns[index].get() : nullptr;
}

int CGridColumns::TotalWidth() const { return WidthBefore(GetCount()); }

// An end past the last column gives the total width, and a hidden column adds 0: widths 50,
// hidden, 20 give 50 for end 2 and 70 for end 3.
int CGridColumns::WidthBefore(int end) const {
    int width = 0;
    for (int i = 0; i < end && i < GetCount(); ++i) width += m_columns[i]->VisibleWidth();
    return width;
}

// ---- header sections

CGridHeaderSection::CGridHeaderSection(CGridHeaderSections* owner)
    : m_Sections(std::make_unique<CGridHeaderSections>(nullptr, this)), m_pOwner(owner) {}

// Defined here because destroying m_Sections needs the complete CGridHeaderSections, which the
// header declares only after this class.
CGridHeaderSection::~CGridHeaderSection() = default;

CGridHeaderSection* CGridHeaderSection::AddSection() {
    CGridHeaderSection* child = m_Sections->Add();
    // The list's own Add tells no one, so the grid is told here. A former leaf is now a parent,
    // and at the next layout its first child takes over its column number.
    if (CGridHeader* header = Header(); header != nullptr && header->Grid() != nullptr) {
        header->Grid()->HeaderChanged();
    }
    return child;
}

// Lasts only until the next layout for a leaf that has a column, since Layout overwrites it with
// the column's visible width.
void CGridHeaderSection::SetWidth(int width) { m_nWidth = std::max(0, width); }

bool CGridHeaderSection::IsLeaf() const { return m_Sections->GetCount() == 0; }

int CGridHeaderSection::Width() const {
    if (IsLeaf()) return m_nWidth;
    int width = 0;
    for (int i = 0; i < m_Sections->GetCount(); ++i) width += m_Sections->GetSection(i)->Width();
    return width;
}

int CGridHeaderSection::Level() const {
    int level = 0;
    for (const CGridHeaderSection* parent = m_pOwner->Parent(); parent != nullptr;
         parent = parent->m_pOwner->Parent()) {
        ++level;
    }
    return level;
}

CGridHeader* CGridHeaderSection::Header() const { return m_pOwner->Header(); }

CGridHeaderSection* CGridHeaderSections::Add() {
    m_sections.push_back(std::make_unique<CGridHeaderSection>(this));
    return m_sections.back().get();
}

CGridHeaderSection* CGridHeaderSections::GetSection(int index) const {
    return index >= 0 && index < GetCount() ? m_sections[index].get() : nullptr;
}

void CGridHeaderSections::RemoveLast() {
    if (!m_sections.empty()) m_sections.pop_back();
}

// Climbs through the parent sections to the top-level list, the only one that holds the header
// itself.
CGridHeader* CGridHeaderSections::Header() const {
    return m_pHeader != nullptr ? m_pHeader : m_pParent->Header();
}

// ---- header

void CGridHeader::SetSectionHeight(int height) {
    const int clamped = std::max(0, height);
    if (clamped == m_nSectionHeight) return;
    m_nSectionHeight = clamped;
    Layout();
    if (m_pGrid != nullptr) m_pGrid->Refresh();
}

int CGridHeader::Levels() const {
    // Walked without collecting the sections: the layout asks for the height very often.
    const auto depth = [](const CGridHeaderSections& sections, const auto& self) -> int {
        int deepest = 0;
        for (int i = 0; i < sections.GetCount(); ++i)
            deepest = std::max(deepest, 1 + self(sections.GetSection(i)->GetSections(), self));
        return deepest;
    };
    // A header without sections still counts one level, so it keeps the height of one row.
    return std::max(1, depth(m_Sections, depth));
}

int CGridHeader::Height() const { return Levels() * m_nSectionHeight; }

std::vector<CGridHeaderSection*> CGridHeader::AllSections() const {
    std::vector<CGridHeaderSection*> all;
    const auto walk = [&all](const CGridHeaderSections& sections, const auto& self) -> void {
        for (int i = 0; i < sections.GetCount(); ++i) {
            all.push_back(sections.GetSection(i));
            self(sections.GetSection(i)->GetSections(), self);
        }
    };
    walk(m_Sections, walk);
    return all;
}

void CGridHeader::Layout() {
    const CGridColumns& columns = m_pGrid->Columns();
    int nextColumn = 0;
    // Leaves take their column's visible width; parents span their children.
    const auto place = [&](CGridHeaderSections& sections, int left, int top,
                           const auto& self) -> int {
        for (int i = 0; i < sections.GetCount(); ++i) {
            CGridHeaderSection* section = sections.GetSection(i);
            int right = left;
            if (section->IsLeaf()) {
                // Numbers are given out in visiting order. With widths 50, 30, 20 and height 17, a
                // leaf followed by a parent of two leaves gives the leaf column 0, x 0 to 49, y 0
                // to 33; the parent spans x 50 to 99, y 0 to 16, and its children take columns 1
                // and 2 below it.
                section->m_nColumnIndex = nextColumn++;
                // A leaf beyond the last column keeps the width it had.
                if (const CGridColumn* column = columns.Get(section->m_nColumnIndex)) {
                    section->m_nWidth = column->VisibleWidth();
                }
                right = left + section->m_nWidth;
                section->m_rcBounds = QRect(QPoint(left, top), QPoint(right - 1, Height() - 1));
            } else {
                right = self(section->GetSections(), left, top + m_nSectionHeight, self);
                // A parent carries the number of its last leaf, which Synchronize compares with
                // the last column.
                section->m_nColumnIndex = nextColumn - 1;
                section->m_rcBounds =
                    QRect(QPoint(left, top), QPoint(right - 1, top + m_nSectionHeight - 1));
            }
            left = right;
        }
        return left;
    };
    place(m_Sections, 0, 0, place);
}

void CGridHeader::Synchronize() {
    // The column numbers read below must be current, even if sections were added since the last
    // layout.
    Layout();
    if (!m_bSynchronized && !m_bAutoSynchronize) return;
    const CGridColumns& columns = m_pGrid->Columns();
    const int lastColumn = columns.GetCount() - 1;
    if (m_Sections.GetCount() == 0) {
        for (int c = 0; c <= lastColumn; ++c) {
            CGridHeaderSection* section = m_Sections.Add();
            section->m_strCaption = columns.Get(c)->m_strCaption;
            section->m_nAlignment = columns.Get(c)->m_nAlignment;
        }
    } else {
        // With five columns and a last section numbered 2, two sections are added. They start
        // without a caption, which only full synchronizing fills in.
        int lastIndex = m_Sections.GetSection(m_Sections.GetCount() - 1)->m_nColumnIndex;
        for (; lastIndex < lastColumn; ++lastIndex) m_Sections.Add();
        while (m_Sections.GetCount() > 0 &&
               m_Sections.GetSection(m_Sections.GetCount() - 1)->m_nColumnIndex > lastColumn) {
            m_Sections.RemoveLast();
        }
    }
    // Numbers and places the sections just added; the caption copy below finds each leaf's column
    // by that number.
    Layout();
    if (m_bFullSynchronizing) {
        for (CGridHeaderSection* section : AllSections()) {
            const CGridColumn* column = columns.Get(section->m_nColumnIndex);
            if (section->IsLeaf() && column != nullptr) {
                section->m_strCaption = column->m_strCaption;
                section->m_nAlignment = column->m_nAlignment;
            }
        }
    }
    m_bSynchronized = true;
}

// ---- rows and fixed columns

int CGridRows::MaxCount() const {
    // Keeps count times height within int: a height of 17 allows 126322565 rows.
    return m_nHeight <= 0 ? kMaxRowCount : kMaxRowCount / m_nHeight - 2;
}

void CGridRows::SetCount(int count) {
    const int clamped = std::clamp(count, 0, MaxCount());
    if (clamped == m_nCount) return;
    m_nCount = clamped;
    m_pGrid->Refresh();
}

void CGridRows::SetHeight(int height) {
    const int clamped = std::max(0, height);
    if (clamped == m_nHeight) return;
    m_nHeight = clamped;
    // Taller rows lower MaxCount, so the count is cut again after the new height is stored.
    m_nCount = std::min(m_nCount, MaxCount());
    m_pGrid->Refresh();
}

void CGridFixed::SetCount(int count) {
    const int last = m_pGrid->Columns().GetCount() - 1;
    // At least one column stays unfixed: five columns allow four. Without columns the limit is 0,
    // not -1.
    const int clamped = std::clamp(count, 0, std::max(0, last));
    if (clamped == m_nCount) return;
    m_nCount = clamped;
    m_pGrid->Refresh();
}
