#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "meter/devicetype.h"
#include "meter/meterlink.h"
#include "thresholds/thresholdmodel.h"
#include "support/portsetup.h"
#include "support/recordinghost.h"
#include "support/scriptedmeter.h"

// What the table-driven checks of the meter's wire forms and the program's files share: bytes
// written as the tables write them, a meter that answers by a script, and the rows that the
// program does not meet yet.
namespace tarvex::rows {

using Bytes = std::vector<std::uint8_t>;
using Strings = std::vector<std::string>;

// Bytes as the tables write them: hex bytes ("AA 20 00 08"), repeats of one byte ("34×00") or
// of a group ("11×(FF FF)"); "+" is only a separator. A malformed text fails the test.
Bytes Hex(std::string_view text);
// The bytes of `text`, zero-filled to `size` when it is larger.
Bytes Text(std::string_view text, std::size_t size = 0);
// A two-letter reply as a meter sends it whole: `frame` (its letters, then its fields from byte 5)
// zero-filled to `length` bytes, with `length` in byte 2 and, high byte first in bytes 3-4, the
// 16-bit sum of its bytes taken while bytes 3-4 are zero. The tables give many replies by their
// fields alone; the program takes a two-letter reply only when it comes sealed so.
Bytes Sealed(Bytes frame, std::size_t length = 56);
// "AA 20 00 ..." for failure messages.
std::string HexOf(const Bytes& bytes);

// The command family a meter of the RQ8A/RQ8C models speaks; the others always use AA frames.
// NoMeter: a port on which nothing answers the probes.
enum class Family { AaFrames, TwoLetter, Text, NoMeter };

// The four probes the port search sends.
const Bytes& Aa40Probe();
const Bytes& Aa79Probe();
const Bytes& TnProbe();
const Bytes& IdnProbe();
bool IsProbe(const Bytes& request);
// What a meter of `type` speaking `family` answers to `probe`: its model's acceptance, or nothing.
std::optional<Bytes> ProbeAnswer(DeviceType type, Family family, const Bytes& probe);

// One answer of a scripted meter: the reply to a request that begins with `request` (and holds
// `holding`, when given), or silence.
struct Rule {
    Bytes request;
    std::optional<Bytes> reply;
    Bytes holding = {};
};
// The first rule whose request begins the meter's request answers; no rule, no answer.
using Script = std::vector<Rule>;

// A meter of `type` speaking `family`, on a pseudo-terminal of its own that is the only port
// listed: it accepts its model's probe and answers every other request by `script`. A page's
// link and a recording host come with it.
class ScriptedLine {
  public:
    ScriptedLine(DeviceType type, Family family, PageKind page, Script script);

    // Every request after the probes, in order.
    std::vector<Bytes> Requests() const;
    // Every request heard, probes included.
    std::vector<test::HeardRequest> Heard() const { return meter.Heard(); }

    test::ScriptedMeter meter;
    test::PortSetup ports;
    CMeterLink link;
    test::RecordingHost host;
};

// The positions a progress bar moves through after its range was last set: repeated positions
// count once and its start at 0 is not a move.
std::vector<int> ProgressSteps(const std::vector<std::string>& events, int id);
// The same rule applied to a list of positions as the tables state them.
std::vector<int> Moves(std::vector<int> positions);

// Whether the host shows `id`'s text `text` at some point (a "text <id> <text>" event).
bool TextShown(const std::vector<std::string>& events, int id, const std::string& text);

// What the Threshold page does when the operator leaves a cell after typing `text` into it: the
// name or value is stored, then the order of every group is checked again.
void EditCell(threshold::ThresholdTable& table, int row, int col, std::string_view text);

// Saves `contents` over an existing file that holds `old` and that another program holds open
// and locked meanwhile: what the operator is told (empty: nothing) and the file afterwards.
struct HeldFileSave {
    std::string message;
    std::string fileAfter;
};
HeldFileSave SaveOverHeldFile(const std::string& contents, const std::string& old);

// A test run once per row, at the link waits of the tests that search ports.
template <typename Row>
class ExchangeTestWithParam : public ::testing::TestWithParam<Row> {
  protected:
    void SetUp() override;
    void TearDown() override;
};

void UseProbeScale();
void UseRealTime();

template <typename Row>
void ExchangeTestWithParam<Row>::SetUp() {
    UseProbeScale();
}
template <typename Row>
void ExchangeTestWithParam<Row>::TearDown() {
    UseRealTime();
}

// A test name from a row id: "3.2-c" becomes "r3_2_c".
std::string NameOfId(std::string_view id);
template <typename Row>
std::string RowName(const ::testing::TestParamInfo<Row>& info) {
    return NameOfId(info.param.id);
}

}  // namespace tarvex::rows
