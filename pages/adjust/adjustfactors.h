#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "meter/devicetype.h"
#include "meter/meterlink.h"
#include "pages/pagehost.h"

// The meter's calibration adjust factors: one value in dB per wavelength and mode ("CW"
// continuous wave, "BU" burst), read, written and reset on RQ8A and RQ8C meters.
namespace tarvex::adjust {

struct Factor {
    const char* key;    // as the meter's commands name it
    int editId;         // the edit that shows it
    const char* label;  // the caption beside that edit
};

// The factors of a device type, in the order they are read and written (and shown).
std::vector<Factor> FactorsOf(DeviceType type);

// Upload, Set and Reset of the Adjust value page. Each runs on the page's worker thread, talks
// to the meter through the page's link and to the page only through its host. Every ending
// enables the page's three buttons again.
class AdjustFactorOperations {
  public:
    AdjustFactorOperations(DeviceType type, CMeterLink& link, IPageHost& host);

    void UploadFactors();
    void SetFactors();
    void ResetFactors();

  private:
    enum class Outcome { Done, SendFailed, BadReply, Refused };

    // The frame every operation shares: disable the other buttons, connect, run `body`, and end
    // as its outcome says.
    template <typename Body>
    void Run(int ownButton, Body body, const char* successMessage);
    void EnableButtons();

    Outcome UploadText();
    Outcome UploadFrames();
    Outcome SetText(const std::vector<std::string>& values);
    Outcome SetFrames();
    // One exchange whose reply must begin with `lead`.
    Outcome Acknowledged(std::span<const std::uint8_t> command, const ExchangeShape& shape,
                         std::string_view lead);
    // Each factor's trimmed edit text, or nothing (after telling the operator) when one would
    // not fit the meter's command.
    std::optional<std::vector<std::string>> ValuesToSet();

    const std::vector<Factor> m_factors;
    CMeterLink& m_link;
    IPageHost& m_host;
};

}  // namespace tarvex::adjust
