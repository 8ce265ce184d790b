#pragma once

#include <string>

namespace tarvex::cli {

// The port the meter answered on last, kept between runs so that the next search tries it
// first: $XDG_STATE_HOME/tarvex/meter-port (~/.local/state/tarvex/meter-port) on Linux,
// %LOCALAPPDATA%\Tarvex\meter-port on Windows. Empty when none is kept or it cannot be read.
std::string ReadMeterPort();
// Keeps `port`; a state folder that cannot be written only means the next search has no hint.
void KeepMeterPort(const std::string& port);

}  // namespace tarvex::cli
