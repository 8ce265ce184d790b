#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "meter/devicetype.h"
#include "thresholds/thresholdmodel.h"

// Reads a threshold table back from a CSV file in the layout ThresholdCsv writes for a device
// type: the three operator lines, the two heading lines of that model, then ten rows of values
// each followed by "dBm" (" dBm" for a blank value). The same file saved again by a spreadsheet
// reads too: a UTF-8 byte order mark, LF or CR LF line ends, ';' between fields (then a value
// may have a decimal comma), values without "dBm", quoted fields and empty fields after the
// last. A file of another model's layout, a short or long line, or a value that is not a plain
// number is refused with the line it is on.
namespace tarvex::threshold {

// The table a file holds.
struct ThresholdFileRows {
    // Values in table order (group after group, each Pass, Warn, Fail); kEmptyValue for a blank.
    std::array<std::array<float, kMaxValues>, kRowCount> values{};
    // Names as 8-bit meter text, at most 15 bytes; empty on models without names.
    std::array<std::string, kRowCount> names;
    // The file line (from 1) each row starts on, so a later check can point at it.
    std::array<int, kRowCount> lines{};
};

struct ThresholdFileError {
    int line = 0;  // from 1; 0 when the file itself could not be read
    std::string reason;

    // "line N: reason" (or the reason alone when no line is concerned).
    std::string Message() const;
};

// Either the rows or why the file was refused.
struct ThresholdFileRead {
    std::optional<ThresholdFileRows> rows;
    ThresholdFileError error;  // meaningful when `rows` is empty
};

// Reads `contents` (UTF-8, with or without a byte order mark; fields separated by the ',' or ';'
// that follows COMPANY on the first line) as a threshold file of `type`.
ThresholdFileRead ParseThresholdCsv(std::string_view contents, DeviceType type);
// Reads the file at `path` as a threshold file of `type`.
ThresholdFileRead ReadThresholdFile(const std::string& path, DeviceType type);

// Puts the file's values and names into `table` (shaped for the same device type).
void LoadThresholdRows(ThresholdTable& table, const ThresholdFileRows& rows);

}  // namespace tarvex::threshold
