/*
 * Keeps a meter's records as flat tables of texts and hands them out as grid cells or by record
 * and wavelength. A wavelength's text lies at Stride() * record + w, and Capacity bounds the
 * records that can be stored or read. Store fills the tables without touching the record count,
 * which SetRecordCount sets; Clear resets both. Cell maps grid columns onto the tables for
 * CellText and HoldsText.
 */
#include "records/powerrecords.h"

#include <algorithm>

namespace tarvex::power {

const std::vector<std::string>& WavelengthsOf(DeviceType type) {
    static const std::vector<std::string> kThree{"1310nm", "1490nm", "1550nm"};
    static const std::vector<std::string> kFive{"1270nm", "1310nm", "1490nm", "1550nm", "1577nm"};
    static const std::vector<std::string> kSix{"1270nm", "1310nm", "1490nm",
                                               "1550nm", "1577nm", "1625nm"};
    switch (type) {
        case DeviceType::RQ7A:
        case DeviceType::RQ8A:
            return kThree;
        case DeviceType::RV7B:
            return kSix;
        case DeviceType::RQ8C:
            return kFive;
    }
    return kThree;
}

PowerRecords::PowerRecords(DeviceType type, int rows)
    : m_type(type),
      m_rows(std::max(0, rows)),
      m_strPower(kTableCells),
      m_strRef(kTableCells),
      m_strMode(kModeCells) {}

int PowerRecords::Capacity() const {
    // The division drops a partial last record. RQ7A is also held to the size of the mode table,
    // which has one cell per record.
    int capacity = std::min(m_rows, kTableCells / Stride());
    if (m_type == DeviceType::RQ7A) capacity = std::min(capacity, kModeCells);
    return capacity;
}

void PowerRecords::Clear() {
    for (auto* table : {&m_strPower, &m_strRef, &m_strMode}) {
        std::fill(table->begin(), table->end(), std::string());
    }
    m_nRecordCount = 0;
    m_shortfall.clear();
    m_recordsRead.reset();
    // Called last, so that a listener already finds empty tables and a count of 0.
    if (onCleared) onCleared();
}

RecordTexts UnreadableRecord(DeviceType type) {
    RecordTexts texts;
    for (std::size_t w = 0; w < WavelengthsOf(type).size() && w < texts.power.size(); ++w) {
        texts.power[w] = kUnreadableText;
        // An empty text, not an unset one: Store skips unset fields, so an earlier REF would
        // otherwise stay beside the unreadable mark.
        texts.ref[w] = "";
    }
    texts.mode = "";
    return texts;
}

void PowerRecords::Store(int record, const RecordTexts& texts) {
    if (record < 0 || record >= Capacity()) return;
    const int first = Stride() * record;
    for (int w = 0; w < Stride(); ++w) {
        if (texts.power[w]) m_strPower[first + w] = *texts.power[w];
        if (texts.ref[w]) m_strRef[first + w] = *texts.ref[w];
    }
    if (texts.mode && m_type == DeviceType::RQ7A) m_strMode[record] = *texts.mode;
    if (onRecordStored) onRecordStored(record);
}

void PowerRecords::SetRecordCount(int count) { m_nRecordCount = std::clamp(count, 0, Capacity()); }

// The number column, a REF and Power pair per wavelength, and one more: RQ7A's mode, or on other
// types a column that reads empty.
int PowerRecords::ColumnCount() const { return 2 * Stride() + 2; }

std::optional<int> PowerRecords::PowerColumnWavelength(int col) const {
    for (int w = 0; w < Stride(); ++w) {
        // RQ7A's mode column stands between its first pair and the second.
        const int shift = m_type == DeviceType::RQ7A && w > 0 ? 1 : 0;
        // RQ7A's powers stand in columns 2, 5 and 7; without the mode column they would be in 2, 4
        // and 6.
        if (col == 2 * w + 2 + shift) return w;
    }
    return std::nullopt;
}

std::string PowerRecords::CellText(int col, int row) const {
    if (row < 0) return {};
    if (col == 0) return std::to_string(row + 1);
    const std::string* cell = Cell(col, row);
    return cell != nullptr ? *cell : std::string();
}

bool PowerRecords::HoldsText(int record) const {
    for (int col = 1; col < ColumnCount(); ++col) {
        const std::string* cell = Cell(col, record);
        if (cell != nullptr && !cell->empty()) return true;
    }
    return false;
}

int PowerRecords::LastRecordRead() const {
    if (!m_recordsRead) return m_nRecordCount - 1;
    // The search starts at the end of the capacity, not at the count, and gaps between records do
    // not stop it early; the result is -1 when no record holds text.
    int record = Capacity() - 1;
    while (record >= 0 && !HoldsText(record)) --record;
    return record;
}

int PowerRecords::UnreadableCount() const {
    int unreadable = 0;
    for (int record = 0; record < Capacity(); ++record) {
        // The first wavelength is enough, because UnreadableRecord marks every wavelength of the
        // record.
        unreadable += PowerText(record, 0) == kUnreadableText ? 1 : 0;
    }
    return unreadable;
}

std::string PowerRecords::PowerText(int record, int w) const {
    return InRecord(record, w) ? m_strPower[Stride() * record + w] : std::string();
}

std::string PowerRecords::RefText(int record, int w) const {
    return InRecord(record, w) ? m_strRef[Stride() * record + w] : std::string();
}

bool PowerRecords::InRecord(int record, int w) const {
    return record >= 0 && record < Capacity() && w >= 0 && w < Stride();
}

// Columns after the number come in REF, Power pairs per wavelength; RQ7A puts its mode column
// between the first pair and the second.
const std::string* PowerRecords::Cell(int col, int row) const {
    if (row >= Capacity()) return nullptr;
    int pairColumn = col - 1;
    if (m_type == DeviceType::RQ7A) {
        if (col == 3) return &m_strMode[row];
        // Steps over the mode column so that the pairs line up again: column 5 gives pairColumn 3,
        // hence w 1 and, being odd, its power.
        if (col > 3) --pairColumn;
    }
    const int w = pairColumn / 2;
    if (w >= Stride()) return nullptr;
    const int index = Stride() * row + w;
    return pairColumn % 2 == 0 ? &m_strRef[index] : &m_strPower[index];
}

}  // namespace tarvex::power
