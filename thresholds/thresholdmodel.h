#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "meter/devicetype.h"

// The meter's threshold table as the "Threshold" page keeps it: ten measuring positions, each
// with a number, on some models a name, and per wavelength a group of three limits in dBm (Pass,
// Warn, Fail). Only the page's user-interface thread changes it; workers hand it what they read.
namespace tarvex::threshold {

inline constexpr int kRowCount = 10;
inline constexpr int kMaxValues = 18;
inline constexpr int kNameBytes = 16;  // a name entry: at most 15 bytes and the terminating NUL
inline constexpr int kTypedNameBytes = 14;

// A value the meter has not supplied. Anything below kBlankBelow shows as a blank cell.
inline constexpr float kEmptyValue = -10000.0f;
inline constexpr double kBlankBelow = -9999.9;
inline constexpr const char* kBlankText = " ";

// Cell backgrounds (0x00BBGGRR): an ordered group, and a group whose limits are out of order.
inline constexpr std::uint32_t kOrderedColour = 0xC0C0C0;
inline constexpr std::uint32_t kDisorderedColour = 0x6F00FA;
// A cell the meter holds differently from what a Set sent (yellow).
inline constexpr std::uint32_t kDifferingColour = 0x00FFFF;

// The table's shape for a device type.
struct TableShape {
    std::vector<const char*> groupCaptions;  // grid header, left to right
    std::vector<const char*> wavelengths;    // "1310" ...: the words of the text commands
    bool hasName;
    int columnCount;  // grid columns, trailing empty ones included

    int GroupCount() const { return static_cast<int>(groupCaptions.size()); }
    int ValueCount() const { return 3 * GroupCount(); }
    int FirstValueColumn() const { return hasName ? 2 : 1; }
};
const TableShape& ShapeOf(DeviceType type);

// Lowest and highest power a wavelength's limits may take, in dBm.
struct Limit {
    float m_fMin;
    float m_fMax;
};
// Keyed by wavelength name ("1310nm"); 1625 nm has no entry.
const std::map<std::string, Limit>& LimitsMap();

// Whether `value` shows as a blank cell: the empty value, and anything that is not a finite
// number (a meter reporting linear power 0 gives minus infinity).
bool IsBlank(float value);
// Whether a cell text holds no value (empty or spaces only).
bool IsBlankText(const std::string& text);
// The cell text of `value`: two decimals, or the blank " ".
std::string ValueText(float value);
// The number at the start of a cell text, 0 when there is none (so " " reads as 0).
float ParseCellValue(std::string_view text);

// 8-bit meter text (Latin-1) as UTF-8.
std::string Latin1ToUtf8(std::string_view latin1);

// A name given as UTF-8 (typed or from a file) as the meter's 8-bit text; `problem` says why
// there is none: a character the meter cannot hold (beyond Latin-1, a square bracket, a control
// character) or more than the 15 bytes a name holds.
std::optional<std::string> NameForMeter(std::string_view utf8, std::string& problem);

// One row of the table.
struct CDemoGridRow {
    int m_nNo = 0;
    std::array<float, kMaxValues> m_fValue{};
    std::uint32_t m_crCellBack = kOrderedColour;
};

// What an upload read, handed to the page at its end: the value texts as received, stored per
// row in `groupsPerRow` groups (fewer than the table has when the wire form carries fewer).
struct ValueTexts {
    int groupsPerRow = 0;
    std::array<std::string, 60> g_strPass;
    std::array<std::string, 60> g_strWarn;
    std::array<std::string, 60> g_strFail;
};

class ThresholdTable {
  public:
    explicit ThresholdTable(DeviceType type);

    DeviceType Type() const { return m_type; }
    const TableShape& Shape() const { return m_shape; }

    // The initial table: ten empty rows; named models name every row "Pon", a placeholder that
    // no Set sends (see NameGiven).
    void InitRows();

    // The value index of grid column `col`, or nothing for the number, the name and the trailing
    // empty columns.
    std::optional<int> ValueIndexOfColumn(int col) const;
    // Stores the number at the start of `text` (0 when there is none) in cell (row, col).
    void SetValueFromText(int row, int col, std::string_view text);
    // Stores `value` (kEmptyValue for a blank) as value `index` of row `row`.
    void SetValue(int row, int index, float value);
    // Stores the first 14 bytes of `utf8` (the typing limit) as 8-bit text as the row's name.
    // A name with a character the meter cannot hold is refused whole: the row keeps its name
    // and the problem is returned.
    std::optional<std::string> SetNameFromText(int row, std::string_view utf8);
    // A name as the meter sent it, kept whole: up to a NUL (a frame's name field ends there)
    // and without the CR of a text reply's line end.
    void SetNameFromMeter(int row, std::string_view bytes);
    // No name shown, and none given: a row the meter never gave.
    void SetNameUnknown(int row);
    // Recomputes every group's order flag: Pass > Warn > Fail, strictly, on the shown texts.
    void CheckOrder();
    // Replaces every row's values by the uploaded texts; groups the upload did not carry are
    // left empty.
    void RebuildRows(const ValueTexts& texts);

    // What the grid shows in cell (col, row); empty for a cell with no text.
    std::string CellText(int col, int row) const;
    // The background of a value cell by the colour rule, or of any cell the meter holds
    // differently; nothing for other cells.
    std::optional<std::uint32_t> CellBackground(int col, int row);

    // Cells a Set's read-back found different in the meter, with the meter's text. A mark goes
    // when its cell is edited and all go when the table is replaced (upload, file, new marks).
    void MarkDiffering(int col, int row, std::string meterText);
    void ClearDiffering() { m_differing.clear(); }
    // The meter's text of a marked cell; nothing for a cell that is not marked.
    std::optional<std::string> MeterText(int col, int row) const;

    const std::string& Name(int row) const { return m_rowNames.at(row); }  // 8-bit text
    // Whether the row's name came from the meter, a file or typing, not from InitRows.
    bool NameGiven(int row) const { return m_nameGiven.at(row); }
    const CDemoGridRow& Row(int row) const { return m_rows.at(row); }
    bool OrderOk(int row, int group) const;
    // Why the group of value cell (col, row) is out of order, on the texts the order check reads
    // ("Warn -10.00 is not below Pass -20.00"; a blank reads as 0); nothing for a cell of an
    // ordered group or without a value.
    std::optional<std::string> OrderFault(int col, int row) const;

  private:
    bool RowValid(int row) const { return row >= 0 && row < static_cast<int>(m_rows.size()); }
    // Index of a group's order flag; stride 3 or 5 as the named models keep it.
    int OrderIndex(int row, int group) const { return row * m_shape.GroupCount() + group; }

    const DeviceType m_type;
    const TableShape& m_shape;
    std::vector<CDemoGridRow> m_rows;
    std::array<std::string, kRowCount> m_rowNames;  // g_szRowNames: 8-bit, at most 15 bytes
    std::array<bool, kRowCount> m_nameGiven{};
    std::array<int, 60> m_nOrderOk;                          // g_nOrderOk
    std::map<std::pair<int, int>, std::string> m_differing;  // (row, col): the meter's text
};

}  // namespace tarvex::threshold
