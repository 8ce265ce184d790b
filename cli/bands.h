#pragma once

#include <optional>
#include <string>

#include "cli/json.h"
#include "records/powerbands.h"

// `records get --bands`: the records placed in a threshold position's bands, in the JSON records
// and as a second CSV file.
namespace tarvex::cli {

// Where the position's limits come from and where the bands go.
struct BandOptions {
    std::string thresholdFile;  // --bands FILE
    bool fromMeter = false;     // --bands-from-meter
    int position = 0;           // --position N, 1-10
    std::string csvOutput;      // -b FILE: the bands CSV

    bool Wanted() const { return !thresholdFile.empty() || fromMeter; }
};

// Why the options cannot be used together (`json`: --json was given); nothing when they can.
std::optional<std::string> BandUsageError(const BandOptions& options, bool json);

// The members a record's wavelength object gains: "band" (null when none), "no_band" (why, when
// a power has no band), "margin_db" and "limits" (pass, warn, fail; null for a blank limit).
void JsonBand(json::Writer& out, const power::PowerBand& cell,
              const power::WavelengthLimits& limits);
// The "bands" member: the position's number and name, where its limits came from and the counts
// per wavelength.
void JsonBandSummary(json::Writer& out, const power::PlacedRecords& placed,
                     const std::string& source);

}  // namespace tarvex::cli
