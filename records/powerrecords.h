#pragma once

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "meter/devicetype.h"

// The meter's stored power records as the page shows them: not numbers but ready-made cell
// texts, one per (record, wavelength) for the power and its reference, and one mode text per
// record on RQ7A. Grid and CSV both read the texts as they stand.
namespace tarvex::power {

inline constexpr int kTableCells = 6000;  // power and REF texts, k per record
inline constexpr int kModeCells = 900;    // RQ7A "CW"/"Burst" texts
inline constexpr int kGridRows = 1000;    // rows the page shows
inline constexpr int kMaxWavelengths = 6;

// The wavelengths a record carries on `type`, in position order ("1310nm", ...); their number is
// the stride k of the tables.
const std::vector<std::string>& WavelengthsOf(DeviceType type);

// What one decoded reply writes: a text per position of the record; nothing where the reply
// leaves the cell as it was.
struct RecordTexts {
    std::array<std::optional<std::string>, kMaxWavelengths> power;
    std::array<std::optional<std::string>, kMaxWavelengths> ref;
    std::optional<std::string> mode;

    friend bool operator==(const RecordTexts&, const RecordTexts&) = default;
};

// The Power text of a record whose reply could not be read: neither a reading nor "no reading".
inline constexpr const char* kUnreadableText = "unreadable";
// What such a record shows on `type`: that text in every Power cell, every other cell empty.
RecordTexts UnreadableRecord(DeviceType type);

// The three text tables of one page and the count of its last upload. Changed on the page's
// user-interface thread only (the upload hands each record over there).
class PowerRecords {
  public:
    // `rows`: the rows the page shows (kGridRows outside tests).
    explicit PowerRecords(DeviceType type, int rows = kGridRows);

    DeviceType Device() const { return m_type; }
    int Stride() const { return static_cast<int>(WavelengthsOf(m_type).size()); }
    // The most records this page can hold: its rows, the tables at its stride, and on RQ7A the
    // mode table.
    int Capacity() const;

    // Every cell back to the empty text and the count to 0, before an upload.
    void Clear();
    // Writes `texts` into record `record`; a record beyond the capacity is dropped.
    void Store(int record, const RecordTexts& texts);
    void SetRecordCount(int count);
    int RecordCount() const { return m_nRecordCount; }
    // How the records shown fall short of what the meter holds ("Uploaded 6 records. 2 records
    // could not be read: No. 3, 7.", "Interrupted after 5 of 12 records."); empty when they do
    // not. Cleared with the records.
    void SetShortfall(std::string text) { m_shortfall = std::move(text); }
    // What a kept partial upload says of itself, reopened.
    static constexpr const char* kKeptPartial = "Partial upload: kept with what was read.";
    const std::string& Shortfall() const { return m_shortfall; }
    // The records an upload had a reply for when it ended before the last; nothing when it
    // went through them all. Cleared with the records.
    void SetRecordsRead(std::optional<int> read) { m_recordsRead = read; }
    std::optional<int> RecordsRead() const { return m_recordsRead; }

    // The records the upload had a reply for: the whole count, or as many as an interrupted
    // upload had (those shown as unreadable among them).
    int RecordsAnswered() const { return m_recordsRead.value_or(m_nRecordCount); }
    // How many records are shown as unreadable.
    int UnreadableCount() const;
    // The last record the upload read: the count's last, or the last an interrupted upload
    // filled (not always the last it asked for: RQ7A reads its slots out of order); -1 for none.
    int LastRecordRead() const;

    // The text of grid column `col`, row `row` (column 0 the record number from 1); empty for
    // row -1, columns the device type does not have and cells beyond a table's end.
    std::string CellText(int col, int row) const;
    // The Power and REF texts of wavelength position `w` of `record`; empty beyond the tables.
    std::string PowerText(int record, int w) const;
    std::string RefText(int record, int w) const;
    // The wavelength position whose Power text grid column `col` shows; nothing for the other
    // columns.
    std::optional<int> PowerColumnWavelength(int col) const;
    // The columns the grid has on this device type (one more than the data on RQ8A, RQ8C and
    // RV7B, which always stays empty).
    int ColumnCount() const;

    // Told on the UI thread after each stored record and after a clear, so the grid can follow.
    std::function<void(int record)> onRecordStored;
    std::function<void()> onCleared;

  private:
    const std::string* Cell(int col, int row) const;
    bool HoldsText(int record) const;
    bool InRecord(int record, int w) const;

    const DeviceType m_type;
    const int m_rows;
    std::vector<std::string> m_strPower;  // k·r + w
    std::vector<std::string> m_strRef;    // k·r + w
    std::vector<std::string> m_strMode;   // r (RQ7A)
    int m_nRecordCount = 0;
    std::string m_shortfall;
    std::optional<int> m_recordsRead;
};

}  // namespace tarvex::power
