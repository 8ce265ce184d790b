#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "factors/adjustfactors.h"
#include "records/powerrecords.h"
#include "thresholds/thresholdmodel.h"

// What the history keeps of each kind of upload, and the converters between it and the pages'
// own tables. A kept upload gives back exactly the texts and values the page held, so a reopened
// table shows and saves the same bytes.
namespace tarvex::history {

// One record of the Optical Power page: its index and every text it holds (each position of the
// device type's stride set; the mode on RQ7A only).
struct StoredRecord {
    int record = 0;
    power::RecordTexts texts;

    friend bool operator==(const StoredRecord&, const StoredRecord&) = default;
};

// The page's records: the count of the upload and every record holding a text.
struct StoredPowerRecords {
    int recordCount = 0;
    std::optional<int> recordsRead;  // fewer than the count: the upload ended early
    std::vector<StoredRecord> records;

    friend bool operator==(const StoredPowerRecords&, const StoredPowerRecords&) = default;
};

// One row of the threshold table: the name as 8-bit meter text (bytes kept as they are) and the
// row's values in the table's order (a blank is kEmptyValue or not finite).
struct StoredThresholdRow {
    std::string name;
    std::vector<float> values;

    friend bool operator==(const StoredThresholdRow&, const StoredThresholdRow&) = default;
};

// The rows of the table the upload read, from row 1 on: all ten, or fewer when it was
// interrupted.
struct StoredThresholds {
    std::vector<StoredThresholdRow> rows;

    friend bool operator==(const StoredThresholds&, const StoredThresholds&) = default;
};

// An adjust factor as the page showed it after the read: its key ("CW1310") and its text.
struct StoredFactor {
    std::string key;
    std::string value;

    friend bool operator==(const StoredFactor&, const StoredFactor&) = default;
};
using StoredFactors = std::vector<StoredFactor>;

StoredPowerRecords StorePowerRecords(const power::PowerRecords& records);
// Clears `records` and fills it with `stored` (records beyond its capacity are dropped).
void RestorePowerRecords(const StoredPowerRecords& stored, power::PowerRecords& records);

// The first `rows` rows of `table` (the rows an upload read).
StoredThresholds StoreThresholds(const threshold::ThresholdTable& table,
                                 int rows = threshold::kRowCount);
// Replaces every row of `table` by `stored` and recomputes the order flags. Rows the upload never
// read stay blank, without a name: never the fresh table's placeholder, which the meter does not
// hold.
void RestoreThresholds(const StoredThresholds& stored, threshold::ThresholdTable& table);

// `factors` (those a read gave) in their order, each with the text `editText` gives for its edit.
StoredFactors StoreFactors(const std::vector<adjust::Factor>& factors,
                           const std::function<std::string(int editId)>& editText);

}  // namespace tarvex::history
