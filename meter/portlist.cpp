#include <cstdlib>
#include <sstream>

#include "meter/portlist.h"

std::vector<std::string> tarvex::ExtraPorts() {
    std::vector<std::string> ports;
    const char* value = std::getenv(kExtraPortsVariable);
    std::istringstream stream(value != nullptr ? value : "");
    for (std::string port; std::getline(stream, port, kExtraPortsSeparator);) {
        if (!port.empty()) ports.push_back(port);
    }
    return ports;
}
