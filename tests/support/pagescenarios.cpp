#include "support/pagescenarios.h"

#include "meter/meterlink.h"
#include "pages/adjust/adjustfactors.h"
#include "pages/power/powercsv.h"
#include "pages/power/powerrecords.h"
#include "pages/power/powerupload.h"
#include "pages/threshold/thresholdcsv.h"
#include "pages/threshold/thresholdmodel.h"
#include "pages/threshold/thresholdoperations.h"
#include "support/recordinghost.h"

namespace tarvex::test {
namespace {

using enum DeviceType;
using enum Operation;

constexpr Scenario kAdjust[] = {
    {"adjust_upload_rq8a", RQ8A, AdjustUpload}, {"adjust_set_rq8a", RQ8A, AdjustSet},
    {"adjust_reset_rq8a", RQ8A, AdjustReset},   {"adjust_upload_rq8c", RQ8C, AdjustUpload},
    {"adjust_set_rq8c", RQ8C, AdjustSet},       {"adjust_reset_rq8c", RQ8C, AdjustReset},
};
constexpr Scenario kThreshold[] = {
    {"threshold_upload_rq7a", RQ7A, ThresholdUpload}, {"threshold_set_rq7a", RQ7A, ThresholdSet},
    {"threshold_upload_rq8a", RQ8A, ThresholdUpload}, {"threshold_set_rq8a", RQ8A, ThresholdSet},
    {"threshold_upload_rv7b", RV7B, ThresholdUpload}, {"threshold_set_rv7b", RV7B, ThresholdSet},
    {"threshold_upload_rq8c", RQ8C, ThresholdUpload}, {"threshold_set_rq8c", RQ8C, ThresholdSet},
};
constexpr Scenario kPower[] = {
    {"power_upload_rq7a", RQ7A, PowerUpload},
    {"power_upload_rq8a", RQ8A, PowerUpload},
    {"power_upload_rv7b", RV7B, PowerUpload},
    {"power_upload_rq8c", RQ8C, PowerUpload},
};

// The operator fields of a Save: a non-ASCII name and a number in the note.
constexpr const char* kCompany = "Fibre, \"North\"";
constexpr const char* kUser = "J\xc3\xb6rg";
constexpr const char* kNote = "loss 0.35 dB";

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

std::string RunAdjust(const Scenario& s, CMeterLink& link, RecordingHost& host) {
    adjust::AdjustFactorOperations operations(s.type, link, host);
    for (const adjust::Factor& factor : adjust::FactorsOf(s.type)) {
        host.Type(factor.editId, kFactorTyped);
    }
    if (s.operation == AdjustUpload) operations.UploadFactors();
    if (s.operation == AdjustSet) operations.SetFactors();
    if (s.operation == AdjustReset) operations.ResetFactors();
    return {};
}

std::string RunThreshold(const Scenario& s, CMeterLink& link, RecordingHost& host) {
    threshold::ThresholdTable table(s.type);
    table.InitRows();
    const int first = table.Shape().FirstValueColumn();
    for (int k = 0; k < table.Shape().ValueCount(); ++k) {
        table.SetValueFromText(0, first + k, kThresholdTyped);
    }
    threshold::ThresholdOperations operations(s.type, link, host,
                                              {&table, [] { return 0; }, [] {}});
    s.operation == ThresholdUpload ? operations.UploadThresholds() : operations.SetThresholds();
    return threshold::ThresholdCsv(table, kCompany, kUser, kNote);
}

std::string RunPower(const Scenario& s, CMeterLink& link, RecordingHost& host) {
    power::PowerRecords records(s.type);
    power::PowerUpload upload(link, host, records);
    upload.UploadRecords();
    return power::PowerCsv(records, kCompany, kUser, kNote);
}

}  // namespace

std::span<const Scenario> AdjustScenarios() { return kAdjust; }
std::span<const Scenario> ThresholdScenarios() { return kThreshold; }
std::span<const Scenario> PowerScenarios() { return kPower; }

std::vector<Scenario> AllScenarios() {
    std::vector<Scenario> all(std::begin(kAdjust), std::end(kAdjust));
    all.insert(all.end(), std::begin(kThreshold), std::end(kThreshold));
    all.insert(all.end(), std::begin(kPower), std::end(kPower));
    return all;
}

PageOutcome RunScenario(const Scenario& scenario, const std::string& sysfsRoot) {
    CMeterLink link(scenario.type, PageOf(scenario.operation), sysfsRoot);
    RecordingHost host;
    PageOutcome outcome;
    switch (PageOf(scenario.operation)) {
        case PageKind::AdjustValue:
            outcome.csv = RunAdjust(scenario, link, host);
            break;
        case PageKind::Threshold:
            outcome.csv = RunThreshold(scenario, link, host);
            break;
        case PageKind::OpticalPower:
            outcome.csv = RunPower(scenario, link, host);
            break;
    }
    outcome.events = host.Events();
    return outcome;
}

}  // namespace tarvex::test
