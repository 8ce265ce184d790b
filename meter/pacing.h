#pragma once

#include <string>

// How fast the link talks to the meter. The meter's own pacing waits a fixed settle time after
// each reply starts; the link knows when a reply is complete (its line feed, or the last byte
// its decoding reads), so reads take it then. Writes always keep the described pacing (a meter
// may still be storing after it acknowledges). The described pacing throughout is asked for
// with TARVEX_PACED=1, tarvex-cli --paced or the window's setting, and a port whose meter
// answered a fast read badly goes on paced until the program ends.
namespace tarvex {

// Every exchange at the described pacing, for every port (default: TARVEX_PACED=1).
void AskDescribedPacing(bool paced);
bool DescribedPacingAsked();

// A port whose meter needed the described pacing: every later exchange on it is paced.
void RememberPortNeedsPacing(const std::string& port);
bool PortNeedsPacing(const std::string& port);
// Whether exchanges on `port` keep the described pacing: asked for, or its meter needed it.
bool PortPaced(const std::string& port);
// Tests: the ports remembered so far are forgotten (a pseudo-terminal's name comes back).
void ForgetPortsNeedingPacingForTests();

}  // namespace tarvex
