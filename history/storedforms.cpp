/*
 * Copies the pages' tables into plain values the history can write, and fills the tables again
 * from them. Storing drops power records without any text and trims threshold rows to the values
 * the table's shape uses. Restoring first empties the target, then writes back what was kept,
 * limited to what the threshold table can hold. The database is not touched here.
 */
#include "history/storedforms.h"

#include <algorithm>

namespace tarvex::history {
namespace {

// Every position of record `record` as the tables hold it.
power::RecordTexts TextsOf(const power::PowerRecords& records, int record) {
    // Positions past the device type's stride stay unset, which is different from an empty text.
    power::RecordTexts texts;
    for (int w = 0; w < records.Stride(); ++w) {
        texts.power[w] = records.PowerText(record, w);
        texts.ref[w] = records.RefText(record, w);
    }
    // The mode column follows the first REF and Power pair on RQ7A.
    if (records.Device() == DeviceType::RQ7A) texts.mode = records.CellText(3, record);
    return texts;
}

// An empty text counts as no text, so a record of unset and empty positions alone is not kept.
bool HoldsText(const power::RecordTexts& texts) {
    const auto filled = [](const std::optional<std::string>& text) {
        return text && !text->empty();
    };
    return std::any_of(texts.power.begin(), texts.power.end(), filled) ||
           std::any_of(texts.ref.begin(), texts.ref.end(), filled) || filled(texts.mode);
}

}  // namespace

StoredPowerRecords StorePowerRecords(const power::PowerRecords& records) {
    StoredPowerRecords stored;
    stored.recordCount = records.RecordCount();
    stored.recordsRead = records.RecordsRead();
    // Cells outside the count show in the grid too, so every record with a text is kept.
    for (int record = 0; record < records.Capacity(); ++record) {
        power::RecordTexts texts = TextsOf(records, record);
        if (HoldsText(texts)) stored.records.push_back({record, std::move(texts)});
    }
    return stored;
}

void RestorePowerRecords(const StoredPowerRecords& stored, power::PowerRecords& records) {
    // Clearing comes first because stored records have gaps: an index that was skipped when
    // storing must not keep its earlier texts.
    records.Clear();
    records.SetRecordCount(stored.recordCount);
    records.SetRecordsRead(stored.recordsRead);
    for (const StoredRecord& record : stored.records) records.Store(record.record, record.texts);
}

StoredThresholds StoreThresholds(const threshold::ThresholdTable& table, int rows) {
    StoredThresholds stored;
    const int valueCount = table.Shape().ValueCount();
    for (int row = 0; row < std::min(rows, threshold::kRowCount); ++row) {
        // The row's array can be longer than the shape needs, so the first `valueCount` values are
        // taken.
        const auto& values = table.Row(row).m_fValue;
        stored.rows.push_back({table.Name(row), {values.begin(), values.begin() + valueCount}});
    }
    return stored;
}

void RestoreThresholds(const StoredThresholds& stored, threshold::ThresholdTable& table) {
    table.InitRows();
    // All names are marked unknown before the stored ones are set, so with 7 stored rows the last
    // 3 of ten stay unknown.
    for (int row = 0; row < threshold::kRowCount; ++row) table.SetNameUnknown(row);
    const int rows = std::min(threshold::kRowCount, static_cast<int>(stored.rows.size()));
    for (int row = 0; row < rows; ++row) {
        const StoredThresholdRow& kept = stored.rows[row];
        table.SetNameFromMeter(row, kept.name);
        // The smaller count wins, so a shape differing from the stored one neither reads past the
        // kept values nor writes past the row.
        const int values =
            std::min(table.Shape().ValueCount(), static_cast<int>(kept.values.size()));
        for (int index = 0; index < values; ++index) table.SetValue(row, index, kept.values[index]);
    }
    // The order is checked once, after the last value is in place, as it depends on the finished
    // rows.
    table.CheckOrder();
}

StoredFactors StoreFactors(const std::vector<adjust::Factor>& factors,
                           const std::function<std::string(int editId)>& editText) {
    StoredFactors stored;
    for (const adjust::Factor& factor : factors) {
        stored.push_back({factor.key, editText(factor.editId)});
    }
    return stored;
}

}  // namespace tarvex::history
