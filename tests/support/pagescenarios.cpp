/*
 * Holds the tables of page operations and runs them on pages built for the purpose. MakePage picks
 * the page class from the scenario's operation, and that page ties a link and a recording host to
 * the operations object of its kind. ScenarioPage::Run clears the host's events, lets the page
 * carry out the operation and returns the new events with the page's CSV. AllMeterCases multiplies
 * the same scenarios by the command families of their device types.
 */
#include "support/pagescenarios.h"

#include "meter/meterlink.h"
#include "factors/adjustfactors.h"
#include "records/powercsv.h"
#include "records/powerrecords.h"
#include "records/powerupload.h"
#include "thresholds/thresholdcsv.h"
#include "thresholds/thresholdmodel.h"
#include "thresholds/thresholdoperations.h"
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
// The two escapes are the UTF-8 bytes of one letter; the r that follows is no hex digit and so
// ends the second escape.
constexpr const char* kUser = "J\xc3\xb6rg";
constexpr const char* kNote = "loss 0.35 dB";

// The default takes the three Adjust operations, so a new Operation value counts as one of the
// Adjust value page until it gets a case here.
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

// Goes by way of the page, so a Set or Reset leads to the Upload beside it: ThresholdSet gives
// ThresholdUpload, AdjustReset gives AdjustUpload.
Operation UploadOf(Operation operation) {
    switch (PageOf(operation)) {
        case PageKind::Threshold:
            return ThresholdUpload;
        case PageKind::OpticalPower:
            return PowerUpload;
        case PageKind::AdjustValue:
            break;
    }
    return AdjustUpload;
}

}  // namespace

// A page's link, host and the state its operations keep; the CSV its Save would write.
class ScenarioPage::Page {
  public:
    Page(DeviceType type, PageKind kind, const std::string& sysfsRoot)
        : link(type, kind, sysfsRoot) {}
    // ScenarioPage deletes the derived page through a pointer to this base, which needs the
    // virtual destructor.
    virtual ~Page() = default;
    virtual void Run(Operation operation) = 0;
    virtual std::string Csv() const { return {}; }

    // Link and host sit in the base so that they exist before the operations objects of the
    // derived pages, which are constructed with them, and outlive them.
    CMeterLink link;
    RecordingHost host;
};

namespace {

class AdjustPage : public ScenarioPage::Page {
  public:
    AdjustPage(DeviceType type, const std::string& sysfsRoot)
        : Page(type, PageKind::AdjustValue, sysfsRoot), m_operations(type, link, host) {
        // Each factor's edit is filled before the first operation, so a Set has values to send
        // without an Upload before it.
        for (const adjust::Factor& factor : adjust::FactorsOf(type)) {
            host.Type(factor.editId, kFactorTyped);
        }
    }
    // An operation of another page matches none of these tests and does nothing.
    void Run(Operation operation) override {
        if (operation == AdjustUpload) m_operations.UploadFactors();
        if (operation == AdjustSet) m_operations.SetFactors();
        if (operation == AdjustReset) m_operations.ResetFactors();
    }

  private:
    adjust::AdjustFactorOperations m_operations;
};

class ThresholdPage : public ScenarioPage::Page {
  public:
    ThresholdPage(DeviceType type, const std::string& sysfsRoot)
        : Page(type, PageKind::Threshold, sysfsRoot),
          m_table(type),
          m_operations(type, link, host, {&m_table, [] { return 0; }, [] {}}) {
        m_table.InitRows();
        const int first = m_table.Shape().FirstValueColumn();
        // Fills every value column of every row, from the first value column on, so a Set on a new
        // page sends the same number for each cell.
        for (int row = 0; row < threshold::kRowCount; ++row) {
            for (int k = 0; k < m_table.Shape().ValueCount(); ++k) {
                m_table.SetValueFromText(row, first + k, kThresholdTyped);
            }
        }
    }
    void Run(Operation operation) override {
        // Anything other than ThresholdUpload runs as a Set, so callers must pass only this page's
        // operations.
        operation == ThresholdUpload ? m_operations.UploadThresholds()
                                     : m_operations.SetThresholds();
    }
    std::string Csv() const override {
        return threshold::ThresholdCsv(m_table, kCompany, kUser, kNote);
    }

  private:
    // Must stay above m_operations, which is given its address: members are built in the order of
    // declaration and destroyed in reverse.
    threshold::ThresholdTable m_table;
    threshold::ThresholdOperations m_operations;
};

class PowerPage : public ScenarioPage::Page {
  public:
    PowerPage(DeviceType type, const std::string& sysfsRoot)
        : Page(type, PageKind::OpticalPower, sysfsRoot), m_records(type),
          m_upload(link, host, m_records) {}
    void Run(Operation) override { m_upload.UploadRecords(); }
    std::string Csv() const override {
        return power::PowerCsv(m_records, kCompany, kUser, kNote);
    }

  private:
    // Declared before m_upload, whose constructor takes it.
    power::PowerRecords m_records;
    power::PowerUpload m_upload;
};

std::unique_ptr<ScenarioPage::Page> MakePage(const Scenario& s, const std::string& sysfsRoot) {
    switch (PageOf(s.operation)) {
        case PageKind::Threshold:
            return std::make_unique<ThresholdPage>(s.type, sysfsRoot);
        case PageKind::OpticalPower:
            return std::make_unique<PowerPage>(s.type, sysfsRoot);
        case PageKind::AdjustValue:
            break;
    }
    return std::make_unique<AdjustPage>(s.type, sysfsRoot);
}

}  // namespace

std::span<const Scenario> AdjustScenarios() { return kAdjust; }
std::span<const Scenario> ThresholdScenarios() { return kThreshold; }
std::span<const Scenario> PowerScenarios() { return kPower; }

// The three tables in a fixed order: 6 Adjust, 8 Threshold and 4 Power rows make 18 scenarios.
std::vector<Scenario> AllScenarios() {
    std::vector<Scenario> all(std::begin(kAdjust), std::end(kAdjust));
    all.insert(all.end(), std::begin(kThreshold), std::end(kThreshold));
    all.insert(all.end(), std::begin(kPower), std::end(kPower));
    return all;
}

ScenarioPage::ScenarioPage(const Scenario& scenario, const std::string& sysfsRoot)
    : m_scenario(scenario), m_page(MakePage(scenario, sysfsRoot)) {}

// Defaulted here, where Page is a complete type, because unique_ptr has to delete it.
ScenarioPage::~ScenarioPage() = default;

PageOutcome ScenarioPage::Run(Operation operation) {
    m_page->host.ForgetEvents();
    m_page->Run(operation);
    // The events belong to this run alone, while the CSV shows the page's whole table, with
    // whatever earlier operations left in it.
    return {m_page->host.Events(), m_page->Csv()};
}

PageOutcome ScenarioPage::Run() { return Run(m_scenario.operation); }

PageOutcome ScenarioPage::Upload() { return Run(UploadOf(m_scenario.operation)); }

bool ScenarioPage::PortOpen() const { return m_page->link.IsOpen(); }

std::vector<MeterCase> AllMeterCases() {
    std::vector<MeterCase> cases;
    for (const Scenario& s : AllScenarios()) {
        // RQ7A and RV7B give one case, the other types two: 12 Adjust, 12 Threshold and 6 Power
        // cases, 30 in all.
        if (s.type == RQ7A || s.type == RV7B) {
            cases.push_back({s, sim::Family::AaFrames});
        } else {
            cases.push_back({s, sim::Family::Text});
            cases.push_back({s, sim::Family::TwoLetterFrames});
        }
    }
    return cases;
}

std::string NameOf(const MeterCase& c) {
    // AaFrames adds no suffix, and names stay unique because its device types have a single case
    // each: "power_upload_rv7b" beside "power_upload_rq8a_text".
    const char* family = c.family == sim::Family::Text              ? "_text"
                         : c.family == sim::Family::TwoLetterFrames ? "_frames"
                                                                    : "";
    return std::string(c.scenario.name) + family;
}

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// MeterCase.
void PrintTo(const MeterCase& c, std::ostream* out) { *out << NameOf(c); }

// Converts by number, so DeviceType and sim::Model must give the same meter the same value;
// reordering one enum alone would pair a page with the wrong meter.
sim::Model ModelOf(DeviceType type) { return static_cast<sim::Model>(static_cast<int>(type)); }

PageOutcome RunScenario(const Scenario& scenario, const std::string& sysfsRoot) {
    return ScenarioPage(scenario, sysfsRoot).Run();
}

}  // namespace tarvex::test
