/*
 * Checks the band options of a records read and writes band results as JSON. GetRecords runs the
 * check before it opens any port. The JSON functions append members to an object the caller has
 * already begun and leave it open, closing only the objects they begin themselves.
 */
#include "cli/bands.h"

#include "meter/wire.h"

namespace tarvex::cli {
namespace {

std::string NumberOrNull(const std::optional<double>& value) {
    return value ? json::Number(wire::FormatFixed2(*value)) : "null";
}

}  // namespace

std::optional<std::string> BandUsageError(const BandOptions& options, bool json) {
    if (!options.thresholdFile.empty() && options.fromMeter) {
        return "--bands FILE and --bands-from-meter both name the limits; give one.";
    }
    // At most one source is set from here on. With none, a lone --position 3 is refused rather
    // than silently ignored.
    if (!options.Wanted()) {
        if (options.position != 0 || !options.csvOutput.empty()) {
            return "--position and -b need --bands FILE or --bands-from-meter.";
        }
        return std::nullopt;
    }
    if (options.position == 0) return "--bands needs --position N (1-10).";
    // Having both --json and -b passes here; CheckOutputs refuses that pair afterwards.
    if (!json && options.csvOutput.empty()) {
        return "--bands writes its bands with --json or into the CSV file -b FILE; give one.";
    }
    return std::nullopt;
}

void JsonBand(json::Writer& out, const power::PowerBand& cell,
              const power::WavelengthLimits& limits) {
    out.Key("band");
    out.Raw(cell.band ? json::String(power::BandName(*cell.band)) : "null");
    // The reason goes out only beside a null band, so a reader must not expect this key in every
    // record.
    if (!cell.band) {
        out.Key("no_band");
        out.Raw(json::String(power::NoBandText(cell.reason)));
    }
    out.Key("margin_db");
    out.Raw(NumberOrNull(cell.marginDb));
    out.Key("limits");
    out.BeginObject();
    const std::pair<const char*, std::optional<double>> members[] = {
        {"pass", limits.pass}, {"warn", limits.warn}, {"fail", limits.fail}};
    for (const auto& [name, value] : members) {
        out.Key(name);
        out.Raw(NumberOrNull(value));
    }
    out.EndObject();
}

void JsonBandSummary(json::Writer& out, const power::PlacedRecords& placed,
                     const std::string& source) {
    out.Key("bands");
    out.BeginObject();
    out.Key("position");
    out.Raw(std::to_string(placed.position.no));
    out.Key("name");
    out.Raw(json::String(placed.position.name));
    out.Key("source");
    out.Raw(json::String(source));
    out.Key("counts");
    out.BeginObject();
    for (const power::BandCounts& counts : placed.bands.counts) {
        out.Key(counts.wavelength);
        out.BeginObject();
        for (const power::Band band : power::kBands) {
            out.Key(power::BandName(band));
            // The enumerator's value is the index into inBand, so renumbering Band would shift
            // counts to the wrong names.
            out.Raw(std::to_string(counts.inBand[static_cast<int>(band)]));
        }
        out.Key("without band");
        out.Raw(std::to_string(counts.withoutBand));
        out.EndObject();
    }
    out.EndObject();
    out.EndObject();
}

}  // namespace tarvex::cli
