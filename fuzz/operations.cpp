#include "operations.h"

#include <algorithm>
#include <string>
#include <vector>

#include "meter/meterlink.h"
#include "pages/adjust/adjustfactors.h"
#include "pages/power/powerrecords.h"
#include "pages/power/powerupload.h"
#include "pages/threshold/thresholdmodel.h"
#include "pages/threshold/thresholdoperations.h"
#include "support/recordinghost.h"

namespace tarvex::fuzz {
namespace {

using enum DeviceType;
using enum Operation;

constexpr Scenario kAdjust[] = {
    {"adjust-upload-rq8a", RQ8A, AdjustUpload}, {"adjust-set-rq8a", RQ8A, AdjustSet},
    {"adjust-reset-rq8a", RQ8A, AdjustReset},   {"adjust-upload-rq8c", RQ8C, AdjustUpload},
    {"adjust-set-rq8c", RQ8C, AdjustSet},       {"adjust-reset-rq8c", RQ8C, AdjustReset},
};
constexpr Scenario kThreshold[] = {
    {"threshold-upload-rq7a", RQ7A, ThresholdUpload}, {"threshold-set-rq7a", RQ7A, ThresholdSet},
    {"threshold-upload-rq8a", RQ8A, ThresholdUpload}, {"threshold-set-rq8a", RQ8A, ThresholdSet},
    {"threshold-upload-rv7b", RV7B, ThresholdUpload}, {"threshold-set-rv7b", RV7B, ThresholdSet},
    {"threshold-upload-rq8c", RQ8C, ThresholdUpload}, {"threshold-set-rq8c", RQ8C, ThresholdSet},
};
constexpr Scenario kPower[] = {
    {"power-upload-rq7a", RQ7A, PowerUpload},
    {"power-upload-rq8a", RQ8A, PowerUpload},
    {"power-upload-rv7b", RV7B, PowerUpload},
    {"power-upload-rq8c", RQ8C, PowerUpload},
};

PageKind PageOf(Operation operation) {
    switch (operation) {
        case ThresholdUpload:
        case ThresholdSet:
            return PageKind::Threshold;
        case PowerUpload:
            return PageKind::OpticalPower;
        default:
            return PageKind::AdjustValue;
    }
}

void RunAdjust(const Scenario& s, CMeterLink& link, test::RecordingHost& host) {
    adjust::AdjustFactorOperations operations(s.type, link, host);
    for (const adjust::Factor& factor : adjust::FactorsOf(s.type)) host.Type(factor.editId, "-0.25");
    if (s.operation == AdjustUpload) operations.UploadFactors();
    if (s.operation == AdjustSet) operations.SetFactors();
    if (s.operation == AdjustReset) operations.ResetFactors();
}

void RunThreshold(const Scenario& s, CMeterLink& link, test::RecordingHost& host) {
    threshold::ThresholdTable table(s.type);
    table.InitRows();
    const int first = table.Shape().FirstValueColumn();
    for (int k = 0; k < table.Shape().ValueCount(); ++k) {
        table.SetValueFromText(0, first + k, "-12.5");
    }
    threshold::ThresholdOperations operations(s.type, link, host,
                                              {&table, [] { return 0; }, [] {}});
    s.operation == ThresholdUpload ? operations.UploadThresholds() : operations.SetThresholds();
}

void RunPower(const Scenario& s, CMeterLink& link, test::RecordingHost& host) {
    power::PowerRecords records(s.type);
    power::PowerUpload upload(link, host, records);
    upload.UploadRecords();
}

// Whatever the meter said, the operation gave its buttons back in one step, and after that
// showed at most its message.
void RequireCleanEnding(const std::vector<std::string>& events) {
    const auto lastEnd = std::find_if(events.rbegin(), events.rend(), [](const std::string& e) {
        return e.rfind("end ", 0) == 0;
    });
    Require(lastEnd != events.rend(), "the operation gave its buttons back");
    const auto after = lastEnd - events.rbegin();
    Require(after == 0 || (after == 1 && events.back().rfind("message ", 0) == 0),
            "nothing but the message follows the buttons coming back");
}

}  // namespace

std::span<const Scenario> AdjustScenarios() { return kAdjust; }
std::span<const Scenario> ThresholdScenarios() { return kThreshold; }
std::span<const Scenario> PowerScenarios() { return kPower; }

void RunScenario(const Scenario& scenario, Answerer answer) {
    ScriptedMeter meter(std::move(answer));
    const OnlyPort port(meter.PortPath());
    CMeterLink link(scenario.type, PageOf(scenario.operation), OnlyPort::SysfsRoot());
    test::RecordingHost host;
    switch (PageOf(scenario.operation)) {
        case PageKind::AdjustValue:
            RunAdjust(scenario, link, host);
            break;
        case PageKind::Threshold:
            RunThreshold(scenario, link, host);
            break;
        case PageKind::OpticalPower:
            RunPower(scenario, link, host);
            break;
    }
    RequireCleanEnding(host.Events());
}

Answerer RepliesFrom(FuzzInput& input) {
    return [&input](const Bytes&) -> std::optional<Bytes> {
        if (input.Empty()) return std::nullopt;
        return input.Piece();
    };
}

}  // namespace tarvex::fuzz

namespace tarvex::fuzz {

void FuzzScenario(std::span<const Scenario> scenarios, const std::uint8_t* data, std::size_t size) {
    UseFastLink();
    FuzzInput input(data, size);
    const Scenario& scenario = scenarios[input.Byte() % scenarios.size()];
    RunScenario(scenario, RepliesFrom(input));
}

}  // namespace tarvex::fuzz
