#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "meter/devicetype.h"
#include "meter/meterlink.h"
#include "meter/meteroperation.h"
#include "meter/pagehost.h"
#include "meter/writereport.h"

// The meter's calibration adjust factors: one value in dB per wavelength and mode ("CW"
// continuous wave, "BU" burst), read, written and reset on RQ8A and RQ8C meters.
namespace tarvex::adjust {

// The first lines of the questions before a write; the list of what it changes follows.
inline constexpr const char* kConfirmFactorSet = "Set these adjust factors into the meter?";
inline constexpr const char* kConfirmReset =
    "Reset the meter's adjust factors to the factory's? The factors it holds now are replaced.";
// A factor beyond this (either way) is far outside any calibration: the question names it.
inline constexpr double kFarFactorDb = 3.0;

struct Factor {
    const char* key;    // as the meter's commands name it
    int editId;         // the edit that shows it
    const char* label;  // the caption beside that edit
};

// The factors of a device type, in the order they are read and written (and shown).
std::vector<Factor> FactorsOf(DeviceType type);

// Upload, Set and Reset of the Adjust value page. Each runs on the page's worker thread, talks
// to the meter through the page's link and to the page only through its host. The page has
// disabled the three buttons; every ending enables them again.
class AdjustFactorOperations {
  public:
    AdjustFactorOperations(DeviceType type, CMeterLink& link, IPageHost& host);

    void UploadFactors();
    // Checks every value before the port search, asks with what changes, writes them, then
    // reads back what the meter now holds.
    void SetFactors();
    // Sets only the factors whose edits hold a value; the meter keeps its value of every other.
    // Text commands carry one factor each; the frame carries four, so the meter's current values
    // are read first into the empty ones. A factor the frame does not carry is refused there.
    void SetGivenFactors();
    // Asks with the factors the meter last gave, resets them, then reads back the values it
    // returned to.
    void ResetFactors();

    // The factors the last Upload (or read-back) gave; the others' edits hold what they held.
    const std::vector<Factor>& FactorsRead() const { return m_read; }
    // After a write that failed or was stopped midway: the factors the meter took, those sent
    // without an answer and those not sent; empty after any other ending.
    const std::string& WriteSentSoFar() const { return m_sentSoFar; }
    // The last Set or Reset as the history keeps it; nothing when it sent nothing (a value
    // refused, no meter, the question declined).
    const std::optional<WriteReport>& LastWrite() const { return m_write; }

  private:
    // A value ready for the meter: the text a command carries and the number a frame carries.
    struct ValueToSet {
        const Factor* factor;
        wire::TypedValue value;
    };

    // The four factors of an "ON" frame: the float bytes as the meter sent them, and their values.
    struct FrameRead {
        std::array<std::array<std::uint8_t, 4>, 4> bytes;
        std::array<double, 4> values;
    };

    Ending ReadFactors();
    Ending ReadFactorsText();
    Ending ReadFactorsFrames();
    Ending ReadFrame(FrameRead& read);
    // Reads the frame's factors (twice, they must agree) so that those not given go back as the
    // meter's own bytes.
    Ending KeepMeterFrameValues();
    std::optional<std::string> FrameRefusal();
    Ending WriteText(const std::vector<ValueToSet>& values);
    Ending WriteFrames(const std::vector<ValueToSet>& values);
    Ending Reset();
    // `done` of `total` factors read or written, for a status line.
    void ShowStep(MeterStep::Kind kind, std::size_t done, std::size_t total);
    // One exchange whose reply must begin with `lead`.
    Ending Acknowledged(std::span<const std::uint8_t> command, std::string_view lead);
    // `first` and, when it is done, the read-back of the factors; `success` on the way out when
    // the meter holds every value of `sent`.
    Ending ThenReadBack(Ending first, const char* success,
                        const std::vector<ValueToSet>& sent = {});
    // The factors of `sent` the read-back found otherwise, named; empty when it holds them all.
    std::string NotTaken(const std::vector<ValueToSet>& sent) const;
    // No factor read is known any more: the meter may hold other values now.
    void ForgetRead();
    // The value the last read gave for `factor`, when one did.
    std::optional<double> LastRead(const Factor& factor) const;
    // The questions' lists: each value from what the meter last gave to what goes, or the
    // meter's factors as last read.
    std::string ChangeList(const std::vector<ValueToSet>& values) const;
    // The factors `values` change, each from what the meter last gave ("not known" without it);
    // a Reset's, every factor to the factory's value.
    std::vector<WriteChange> Changes(const std::vector<ValueToSet>& values) const;
    std::vector<WriteChange> ResetChanges() const;
    // "1310nm CW 0.25 dB, ...": what the meter holds as last read, in the question's sentence
    // when `question`.
    std::string HeldList(bool question = true) const;
    // Asks with the change list, then writes `values` and reads them back, keeping the report.
    Ending ConfirmedSet(const std::vector<ValueToSet>& values);
    // Whether the operator said yes to `question` (and the page still stands).
    bool Confirmed(const std::string& question);
    // Writes `values` in the link's form once the operator has said yes.
    Ending Write(const std::vector<ValueToSet>& values);
    // What a write that failed or was stopped midway had sent: `m_acknowledged` and
    // `m_inFlight` of `values`.
    std::string SentSoFar(const std::vector<ValueToSet>& values) const;

    // Each factor's checked value, or nothing when the page closed or a value was refused (then
    // `refusal` says why).
    // `givenOnly`: an empty edit is left out rather than refused.
    std::optional<std::vector<ValueToSet>> ValuesToSet(std::string& refusal,
                                                       bool givenOnly = false);

    const std::vector<Factor> m_factors;
    std::vector<Factor> m_read;        // the factors the last read gave, in its order
    std::vector<double> m_readValues;  // their values, as read
    std::optional<std::array<std::array<std::uint8_t, 4>, 4>> m_keptFrameBytes;
    std::size_t m_acknowledged = 0;  // of the values being written, those the meter took
    std::size_t m_inFlight = 0;      // the next ones, sent and their answer awaited
    std::string m_sentSoFar;         // see WriteSentSoFar
    std::optional<WriteReport> m_write;
    CMeterLink& m_link;
    IPageHost& m_host;
};

}  // namespace tarvex::adjust
