// The Windows build names no adapter: its ports are found through the serial device map, which
// says nothing of the USB device behind a port.
#include "meter/portidentity.h"

std::string tarvex::PortIdentity(const std::string& /*port*/, const std::string& /*sysfsRoot*/) {
    return kNoIdentity;
}
