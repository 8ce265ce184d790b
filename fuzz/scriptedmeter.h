#pragma once

#include <string>

#include "fuzzinput.h"
#include "support/scriptedmeter.h"

// The scripted meter (tests/support) as the fuzz targets use it: one port, fast link waits.
namespace tarvex::fuzz {

using test::Answerer;
using test::ScriptedMeter;

// Points the port search at `portPath` alone for as long as it lives.
class OnlyPort {
  public:
    explicit OnlyPort(const std::string& portPath);
    ~OnlyPort();
    OnlyPort(const OnlyPort&) = delete;
    OnlyPort& operator=(const OnlyPort&) = delete;

    // A sysfs tree without serial devices.
    static const std::string& SysfsRoot();
};

// Every link wait scaled down: the fuzzer is after the decoding, not the meter's timing.
void UseFastLink();

}  // namespace tarvex::fuzz
