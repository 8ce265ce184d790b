/*
 * Keeps one meter's threshold table in memory and converts between its floats, the grid's cell
 * texts and the meter's 8-bit names. The constructor leaves the table without rows, so InitRows or
 * RebuildRows must run before a cell can be read or edited. Edits and uploads store floats, and
 * CellText turns them back into what the grid shows. CheckOrder then reads those shown texts and
 * sets the order flags on which CellBackground and OrderFault rely; storing a value does not
 * refresh them, so it has to run after each change.
 */
#include "thresholds/thresholdmodel.h"

#include <cmath>

#include "meter/wire.h"

namespace tarvex::threshold {
namespace {

// The column count covers the number, the name if there is one, three limits per group and any
// trailing empty columns: here 1 + 9 + 1 = 11. With a name, 2 + 9 already fills 11.
const TableShape kRq7a{
    {"ONU:1310nm", "OLT:1490nm", "VIDEO:1550nm"}, {"1310", "1490", "1550"}, false, 11};
const TableShape kRq8a{
    {"ONU:1310nm", "OLT:1490nm", "VIDEO:1550nm"}, {"1310", "1490", "1550"}, true, 11};
const TableShape kRv7b{{"1270nm", "1310nm", "1490nm", "1550nm", "1577nm", "1625nm"},
                       {"1270", "1310", "1490", "1550", "1577", "1625"},
                       false,
                       21};
const TableShape kRq8c{{"1270nm", "1310nm", "1490nm", "1550nm", "1577nm"},
                       {"1270", "1310", "1490", "1550", "1577"},
                       true,
                       18};

constexpr const char* kInitialName = "Pon";
constexpr const char* kCharacterNotHeld =
    "holds a character the meter cannot hold (it takes Latin-1 letters and signs, no square "
    "bracket and no control character)";

}  // namespace

const TableShape& ShapeOf(DeviceType type) {
    switch (type) {
        case DeviceType::RQ7A:
            return kRq7a;
        case DeviceType::RQ8A:
            return kRq8a;
        case DeviceType::RV7B:
            return kRv7b;
        case DeviceType::RQ8C:
            return kRq8c;
    }
    // Reached only for a value outside the enumerators; the caller still gets a valid reference.
    return kRq7a;
}

const std::map<std::string, Limit>& LimitsMap() {
    static const std::map<std::string, Limit> limits{{"1270nm", {-40.0f, 10.0f}},
                                                     {"1310nm", {-40.0f, 10.0f}},
                                                     {"1490nm", {-50.0f, 15.0f}},
                                                     {"1550nm", {-50.0f, 25.0f}},
                                                     {"1577nm", {-50.0f, 25.0f}}};
    return limits;
}

bool IsBlank(float value) {
    // NaN compares false with everything, so the finite test has to catch it. The empty value
    // survives a trip through text: "-10000.00" parses back below the bound and stays blank.
    return !std::isfinite(value) || static_cast<double>(value) < kBlankBelow;
}

bool IsBlankText(const std::string& text) { return wire::Trimmed(text).empty(); }

std::string ValueText(float value) {
    return IsBlank(value) ? kBlankText : wire::FormatFixed2(value);
}

float ParseCellValue(std::string_view text) {
    return static_cast<float>(wire::ParseDecimalPrefix(text));
}

std::optional<std::string> NameForMeter(std::string_view utf8, std::string& problem) {
    std::optional<std::string> name = wire::MeterTextOf(utf8);
    if (!name) {
        problem = kCharacterNotHeld;
    } else if (name->size() > kNameBytes - 1) {
        problem = "is longer than the " + std::to_string(kNameBytes - 1) +
                  " characters a name in the meter holds";
        name.reset();
    }
    return name;
}

std::string Latin1ToUtf8(std::string_view latin1) {
    std::string utf8;
    for (const char c : latin1) {
        // Where char is signed, bytes from 0x80 up are negative and would pass the ASCII test
        // below.
        const auto code = static_cast<unsigned char>(c);
        if (code < 0x80) {
            utf8 += c;
        } else {
            // Latin-1 codes equal the Unicode code points, so two bytes suffice: 0xE9 becomes 0xC3
            // 0xA9.
            utf8 += static_cast<char>(0xC0 | (code >> 6));
            utf8 += static_cast<char>(0x80 | (code & 0x3F));
        }
    }
    return utf8;
}

ThresholdTable::ThresholdTable(DeviceType type) : m_type(type), m_shape(ShapeOf(type)) {
    // No group counts as out of order until CheckOrder has looked at it.
    m_nOrderOk.fill(1);
}

void ThresholdTable::InitRows() {
    m_rows.clear();
    m_differing.clear();
    for (int r = 0; r < kRowCount; ++r) {
        CDemoGridRow row;
        row.m_nNo = r + 1;
        row.m_fValue.fill(0.0f);
        // Only the slots this model uses become blank; with three groups that is 9 of 18, and the
        // rest stay 0.
        std::fill_n(row.m_fValue.begin(), m_shape.ValueCount(), kEmptyValue);
        m_rows.push_back(row);
        m_rowNames[r] = m_type == DeviceType::RV7B ? "" : kInitialName;
        m_nameGiven[r] = false;
    }
}

std::optional<int> ThresholdTable::ValueIndexOfColumn(int col) const {
    // With a name column, column 5 gives index 3, the Pass limit of the second group.
    const int index = col - m_shape.FirstValueColumn();
    if (index < 0 || index >= m_shape.ValueCount()) return std::nullopt;
    return index;
}

void ThresholdTable::SetValueFromText(int row, int col, std::string_view text) {
    const auto index = ValueIndexOfColumn(col);
    if (!RowValid(row) || !index) return;
    m_rows[row].m_fValue[*index] = ParseCellValue(text);
    m_differing.erase({row, col});
}

// Takes a value index, not a grid column, and leaves any difference mark in place.
void ThresholdTable::SetValue(int row, int index, float value) {
    if (!RowValid(row) || index < 0 || index >= m_shape.ValueCount()) return;
    m_rows[row].m_fValue[index] = value;
}

std::optional<std::string> ThresholdTable::SetNameFromText(int row, std::string_view utf8) {
    if (row < 0 || row >= kRowCount) return std::nullopt;
    const std::optional<std::string> name = wire::MeterTextOf(utf8);
    if (!name) return kCharacterNotHeld;
    // The cut comes after the conversion, so it counts meter bytes and cannot split a UTF-8
    // sequence.
    m_rowNames[row] = name->substr(0, kTypedNameBytes);
    m_nameGiven[row] = true;
    m_differing.erase({row, 1});
    return std::nullopt;
}

void ThresholdTable::SetNameFromMeter(int row, std::string_view bytes) {
    if (row < 0 || row >= kRowCount) return;
    // Without a NUL, find gives npos and the whole text is kept.
    std::string_view name = bytes.substr(0, bytes.find('\0'));
    if (name.ends_with('\r')) name.remove_suffix(1);
    m_rowNames[row] = std::string(name);
    // Even an empty name from the meter counts as given.
    m_nameGiven[row] = true;
}

void ThresholdTable::SetNameUnknown(int row) {
    if (row < 0 || row >= kRowCount) return;
    m_rowNames[row].clear();
    m_nameGiven[row] = false;
}

void ThresholdTable::CheckOrder() {
    if (m_type == DeviceType::RV7B) return;
    for (int r = 0; r < static_cast<int>(m_rows.size()); ++r) {
        for (int g = 0; g < m_shape.GroupCount(); ++g) {
            const int first = m_shape.FirstValueColumn() + 3 * g;
            // Comparing shown texts means limits that round alike are not in order: -10.001 and
            // -10.004 both read as -10.00. A blank reads as 0, so a wholly blank group fails too.
            const double pass = wire::ParseDecimalPrefix(CellText(first, r));
            const double warn = wire::ParseDecimalPrefix(CellText(first + 1, r));
            const double fail = wire::ParseDecimalPrefix(CellText(first + 2, r));
            m_nOrderOk[OrderIndex(r, g)] = pass > warn && warn > fail ? 1 : 0;
        }
    }
}

// Names stay untouched. An empty text becomes 0, not a blank, so rows an interrupted upload did
// not reach hold 0.
void ThresholdTable::RebuildRows(const ValueTexts& texts) {
    m_rows.clear();
    m_differing.clear();
    for (int r = 0; r < kRowCount; ++r) {
        CDemoGridRow row;
        row.m_nNo = r + 1;
        for (int g = 0; g < m_shape.GroupCount(); ++g) {
            const bool carried = g < texts.groupsPerRow;
            // The stride is that of the upload, not of the table: with three groups carried, row
            // 2, group 1 lies at 7. On a five-group table, groups 3 and 4 are then left blank.
            const std::size_t at = static_cast<std::size_t>(r * texts.groupsPerRow + g);
            row.m_fValue[3 * g] = carried ? ParseCellValue(texts.g_strPass[at]) : kEmptyValue;
            row.m_fValue[3 * g + 1] = carried ? ParseCellValue(texts.g_strWarn[at]) : kEmptyValue;
            row.m_fValue[3 * g + 2] = carried ? ParseCellValue(texts.g_strFail[at]) : kEmptyValue;
        }
        m_rows.push_back(row);
    }
}

std::string ThresholdTable::CellText(int col, int row) const {
    if (!RowValid(row)) return {};
    if (col == 0) return std::to_string(m_rows[row].m_nNo);
    if (m_shape.hasName && col == 1) return Latin1ToUtf8(m_rowNames[row]);
    const auto index = ValueIndexOfColumn(col);
    return index ? ValueText(m_rows[row].m_fValue[*index]) : std::string();
}

std::optional<std::uint32_t> ThresholdTable::CellBackground(int col, int row) {
    // A difference mark wins over the order colour and also applies to cells without a value, such
    // as the name.
    if (m_differing.contains({row, col})) return kDifferingColour;
    const auto index = ValueIndexOfColumn(col);
    if (!RowValid(row) || !index) return std::nullopt;
    const bool ordered = m_type == DeviceType::RV7B || OrderOk(row, *index / 3);
    m_rows[row].m_crCellBack = ordered ? kOrderedColour : kDisorderedColour;
    return m_rows[row].m_crCellBack;
}

void ThresholdTable::MarkDiffering(int col, int row, std::string meterText) {
    if (!RowValid(row) || col < 0 || col >= m_shape.columnCount) return;
    // The key is (row, col), the reverse of the parameters. Marking a cell again replaces its
    // text.
    m_differing[{row, col}] = std::move(meterText);
}

std::optional<std::string> ThresholdTable::MeterText(int col, int row) const {
    const auto found = m_differing.find({row, col});
    if (found == m_differing.end()) return std::nullopt;
    return found->second;
}

// The flag from the last CheckOrder decides whether there is a fault, while the wording comes from
// the present texts, so the two agree only if the check is current.
std::optional<std::string> ThresholdTable::OrderFault(int col, int row) const {
    const auto index = ValueIndexOfColumn(col);
    if (!RowValid(row) || !index || m_type == DeviceType::RV7B || OrderOk(row, *index / 3)) {
        return std::nullopt;
    }
    const int first = m_shape.FirstValueColumn() + 3 * (*index / 3);
    const auto limit = [&](int member) {
        const std::string text = CellText(first + member, row);
        // Names the 0 the comparison used, as in "Warn blank (0) is not below Pass -10.00".
        return IsBlankText(text) ? std::string("blank (0)") : text;
    };
    const double pass = wire::ParseDecimalPrefix(CellText(first, row));
    const double warn = wire::ParseDecimalPrefix(CellText(first + 1, row));
    // Pass against Warn is tested first; if that pair holds, the cleared flag must come from Fail.
    if (!(pass > warn)) return "Warn " + limit(1) + " is not below Pass " + limit(0);
    return "Fail " + limit(2) + " is not below Warn " + limit(1);
}

bool ThresholdTable::OrderOk(int row, int group) const {
    // Positions outside the table count as ordered, which also keeps the flag index in range.
    if (row < 0 || row >= kRowCount || group < 0 || group >= m_shape.GroupCount()) return true;
    return m_nOrderOk[OrderIndex(row, group)] == 1;
}

}  // namespace tarvex::threshold
