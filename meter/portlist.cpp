#include "meter/portlist.h"

#include <cstdlib>
#include <mutex>
#include <sstream>

namespace {

std::mutex g_firstPortsLock;
std::vector<std::string> g_firstPorts;  // guarded by g_firstPortsLock

}  // namespace

std::vector<std::string> tarvex::ExtraPorts() {
    std::vector<std::string> ports;
    const char* value = std::getenv(kExtraPortsVariable);
    std::istringstream stream(value != nullptr ? value : "");
    for (std::string port; std::getline(stream, port, kExtraPortsSeparator);) {
        if (!port.empty()) ports.push_back(port);
    }
    return ports;
}

void tarvex::SearchFirst(std::vector<std::string> ports) {
    const std::lock_guard lock(g_firstPortsLock);
    g_firstPorts = std::move(ports);
}

std::vector<std::string> tarvex::FirstPorts() {
    const std::lock_guard lock(g_firstPortsLock);
    return g_firstPorts;
}
