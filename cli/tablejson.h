#pragma once

#include <string>
#include <vector>

#include "cli/json.h"
#include "meter/devicetype.h"
#include "records/powerbands.h"
#include "records/powerrecords.h"
#include "thresholds/thresholdmodel.h"

// The tables in tarvex-cli's JSON objects, alike for an upload made now and one kept in the
// history.
namespace tarvex::cli {

// An adjust factor's key ("CW1310") and the text the meter gave for it (empty when none).
struct FactorText {
    std::string key;
    std::string text;
};

namespace json {

// The "model", "port", "family" and "meter" (the port's identity) members every object begins
// with.
void UploadSource(Writer& out, DeviceType model, const std::string& port,
                  const std::string& family, const std::string& meter);
// "thresholds": an array of the ten rows.
void Thresholds(Writer& out, const threshold::ThresholdTable& table);
// "records": an array of the records the upload counted; with `placed`, each power's band.
void Records(Writer& out, const power::PowerRecords& records,
             const power::PlacedRecords* placed = nullptr);
// "factors": an object of every factor's number (null when none).
void Factors(Writer& out, const std::vector<FactorText>& factors);

}  // namespace json

// "KEY VALUE" lines of the factors that have a text.
std::string FactorLines(const std::vector<FactorText>& factors);

}  // namespace tarvex::cli
