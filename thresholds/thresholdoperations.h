#pragma once

#include <array>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "meter/devicetype.h"
#include "meter/meterlink.h"
#include "meter/meteroperation.h"
#include "meter/pagehost.h"
#include "meter/writereport.h"
#include "thresholds/thresholdmodel.h"

// Upload and Set of the threshold table. Each runs on the page's worker thread, talks to the
// meter through the page's link and to the page only through its host: the table is read and
// changed only inside calls the host runs on the page's thread. The page has disabled both
// buttons (the two operations share the link); every ending enables them again.
namespace tarvex::threshold {

inline constexpr const char* kUploadedMessage = "Upload all the data successfully!";
inline constexpr const char* kCommunicationError =
    "Communication Error! Please check the USB connection or the meter!";
inline constexpr const char* kInterruptedStatus = "Data is interrupted,please upload again!";
inline constexpr const char* kConfirmSet = "Are you sure to set the threshold!?";
// What the question adds when no Upload from the meter shows what it holds.
inline constexpr const char* kMeterNotKnown =
    "The meter's values are not known here (no Upload from it since the program started or "
    "since the last Set): the table's values and given names replace whatever it holds.";
inline constexpr const char* kSetFinished = "Set Threshold Finish!";
inline constexpr const char* kNoCurrentRow =
    "Please click the row to be set in the table first. Nothing was set.";
inline constexpr const char* kNotReadBack =
    "The table could not be read back from the meter to check what it holds.";
inline constexpr const char* kNoFrameSet =
    "This meter takes its threshold table only as text commands, which it does not speak on this "
    "connection. Nothing was set.";

// The refusal ("Fail\n\nWavelength ...") for the first of a row's value texts (table order) that
// lies outside its wavelength's limits; nothing when every value with a limit lies within it
// (1625 nm has none). A blank cell is never sent and has no range.
std::optional<std::string> RangeRefusal(const TableShape& shape,
                                        std::span<const std::string> rowValues);

// A blank cell is never written as a value. The refusal for row `row` (from 0) of a Set when it
// would be: with `wholeRows` (frames, which carry every value of a row) any blank cell; otherwise
// (text commands, a group at a time, where a group blank in all three cells is left as the
// meter holds it) a group blank in some of its cells but not all. Nothing when the row can be
// written.
std::optional<std::string> BlankRefusal(const TableShape& shape,
                                        std::span<const std::string> rowValues, int row,
                                        bool wholeRows);

// Which rows a Set was to write (from 0) and how far it came.
struct SetProgress {
    std::vector<int> toWrite;
    std::vector<int> written;
    std::vector<int> refused;  // answered, but not taken by the meter
    int failedRow = -1;        // the row whose writing failed, which may hold part of it
    bool partRows = false;  // a row goes out in several commands (text), so it can be half written

    // "Written: No. 1-4. No. 5 may be partly written. Not written: No. 6-10."; rows the meter
    // refused: "Written: No. 1, 2, 4-10. Refused by the meter: No. 3."
    std::string Summary() const;
};

// How the page's table is reached from the worker.
struct TableAccess {
    ThresholdTable* table;
    std::function<int()> cursorRow;      // the grid's current row, -1 for none (UI thread)
    std::function<void()> tableChanged;  // repaints the grid (UI thread)
    // After a Set, read the rows written back and mark the cells the meter holds differently.
    bool verifySet = false;
};

class ThresholdOperations {
  public:
    ThresholdOperations(DeviceType type, CMeterLink& link, IPageHost& host, TableAccess table);

    void UploadThresholds();
    // Copies the table, checks the copy, then writes exactly that copy; with `verifySet`, then
    // reads the rows it wrote back from the meter and marks every cell the meter holds
    // differently.
    void SetThresholds();
    // The same, but RQ7A writes all ten rows, one frame each, instead of the cursor row (the
    // other models always write every row).
    void SetEveryRow();

    // The rows the last Set wrote and did not write.
    const SetProgress& LastSet() const { return m_progress; }
    // The last Set as the history keeps it; nothing when it sent nothing (refused before the
    // search, no meter, the question declined).
    const std::optional<WriteReport>& LastWrite() const { return m_write; }

    // What the last Upload read whole, from row 1 on, in a table of its own: an interrupted one
    // too, whose page table keeps its old values.
    struct UploadedRows {
        ThresholdTable table;
        int rows = 0;
    };
    const UploadedRows& LastUpload() const { return m_uploaded; }
    // The meter may hold other values than its last Upload gave (another program wrote it): the
    // next Set's change list does not know them. Called while no operation runs.
    void ForgetMeter() { m_meterKnown = false; }

  private:
    enum class Form { AaFrames, TwoLetter, Text };

    // The table as Set sends it: every value cell's text and every name, taken at the press.
    struct TableCopy {
        std::array<std::array<std::string, kMaxValues>, kRowCount> values;
        std::array<std::string, kRowCount> names;  // 8-bit
        std::array<bool, kRowCount> nameGiven{};   // false: a placeholder, never sent
        int cursorRow = -1;
    };
    // What a text Set left as the meter holds it: blank groups (per group, by row number) and
    // names nobody gave (rows from 0).
    struct TextUnsent {
        std::vector<std::vector<int>> groups;
        std::vector<int> names;
    };

    // Where a row's name goes as it arrives; false when the page is closing.
    using NameSink = std::function<bool(int row, const std::string& name)>;

    Form CurrentForm() const;
    Ending Upload();
    Ending ReadRow(Form form, int row, ValueTexts& texts, const NameSink& names);
    Ending ReadRowAa(int row, ValueTexts& texts);
    Ending ReadRowTwoLetter(int row, ValueTexts& texts, const NameSink& names);
    Ending ReadRowText(int row, ValueTexts& texts, const NameSink& names);
    Ending Interrupted(Ending ending);
    void ShowStatus(const std::string& text);
    bool OnPage(const std::function<void(ThresholdTable&)>& change);

    void Set(bool everyRow);
    std::optional<TableCopy> CopyTable();
    Ending WriteTable(const TableCopy& copy, bool everyRow);
    Ending Write(Form form, const TableCopy& copy, bool everyRow);
    std::string ConfirmSetQuestion(const TableCopy& copy, bool everyRow) const;
    // What the Set changes against the meter's last Upload, cell by cell, or that the meter's
    // values are not known here.
    std::string ChangeList(const TableCopy& copy, const std::vector<int>& rows) const;
    std::vector<WriteChange> Changes(const TableCopy& copy, const std::vector<int>& rows) const;
    std::vector<int> RowsToWrite(const TableCopy& copy, bool everyRow) const;
    Ending VerifyWritten(Form form, const TableCopy& copy, bool everyRow, Ending written);
    std::optional<ThresholdTable> ReadBack(Form form, const std::vector<int>& rows,
                                           Ending& failure);
    std::optional<std::string> RangeRefusal(const TableCopy& copy) const;
    std::optional<std::string> NameRefusal(const TableCopy& copy, Form form, bool everyRow) const;
    std::optional<std::string> BlankRefusal(const TableCopy& copy, bool wholeRows,
                                            bool everyRow) const;
    Ending WriteRows(const std::function<Ending(int row)>& writeRow);
    Ending TextAcknowledged(const std::string& command, const std::string& failure);
    Ending WriteTextRow(const TableCopy& copy, int r, TextUnsent& unsent);
    // The meter's own name bytes of row `r`, read just before a two-letter write of that row.
    std::optional<std::string> ReadMeterName(int r, Ending& failure);
    Ending WriteText(const TableCopy& copy);
    Ending WriteTwoLetter(const TableCopy& copy);
    Ending WriteRowAa(const TableCopy& copy);
    Ending WriteAllAa(const TableCopy& copy);
    wire::Bytes AaWriteFrame(const TableCopy& copy, int row) const;

    const DeviceType m_type;
    const TableShape& m_shape;
    CMeterLink& m_link;
    IPageHost& m_host;
    TableAccess m_access;
    SetProgress m_progress;
    std::optional<WriteReport> m_write;
    UploadedRows m_uploaded;
    // m_uploaded holds the meter's whole table: a complete Upload and no Set since.
    bool m_meterKnown = false;
};

}  // namespace tarvex::threshold
