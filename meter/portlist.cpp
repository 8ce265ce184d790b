/*
 * Holds the process-wide choices that steer a port search: the ports to try first, the port that
 * last answered, and whether every system port is probed. One mutex guards all three, and the
 * getters return copies, so callers use them without holding it.
 */
#include "meter/portlist.h"

#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <sstream>
#include <string_view>

namespace {

std::mutex g_portsLock;
std::vector<std::string> g_firstPorts;  // guarded by g_portsLock
std::string g_lastMeterPort;            // guarded by g_portsLock
std::optional<bool> g_everyPort;        // guarded by g_portsLock; unset: the environment says

}  // namespace

std::vector<std::string> tarvex::ExtraPorts() {
    std::vector<std::string> ports;
    const char* value = std::getenv(kExtraPortsVariable);
    std::istringstream stream(value != nullptr ? value : "");
    // With ':' as separator, "a::b" gives a and b; an unset variable gives no ports.
    for (std::string port; std::getline(stream, port, kExtraPortsSeparator);) {
        if (!port.empty()) ports.push_back(port);
    }
    return ports;
}

void tarvex::SearchFirst(std::vector<std::string> ports) {
    const std::lock_guard lock(g_portsLock);
    g_firstPorts = std::move(ports);
}

std::vector<std::string> tarvex::FirstPorts() {
    const std::lock_guard lock(g_portsLock);
    return g_firstPorts;
}

void tarvex::NoteMeterPort(std::string port) {
    const std::lock_guard lock(g_portsLock);
    g_lastMeterPort = std::move(port);
}

std::string tarvex::LastMeterPort() {
    const std::lock_guard lock(g_portsLock);
    return g_lastMeterPort;
}

void tarvex::SetSearchEveryPort(std::optional<bool> every) {
    const std::lock_guard lock(g_portsLock);
    g_everyPort = every;
}

bool tarvex::SearchEveryPort() {
    {
        const std::lock_guard lock(g_portsLock);
        // A stored false is an answer too, and keeps the environment from being asked.
        if (g_everyPort) return *g_everyPort;
    }
    const char* value = std::getenv(kAllPortsVariable);
    return value != nullptr && *value != '\0' && std::string_view(value) != "0";
}

void tarvex::PutLastMeterPortAt(std::vector<std::string>& ports, std::size_t position,
                                std::string (*device)(const std::string& port)) {
    // LastMeterPort releases the lock before returning, so `device` runs without it.
    const std::string last = LastMeterPort();
    if (last.empty() || position >= ports.size()) return;
    const std::string lastDevice = device(last);
    const auto from = ports.begin() + static_cast<std::ptrdiff_t>(position);
    const auto at = std::find_if(
        from, ports.end(), [&](const std::string& port) { return device(port) == lastDevice; });
    // Moves one entry forward and keeps the others in order: with position 1 and d as the last
    // port, a b c d becomes a d b c.
    if (at != ports.end()) std::rotate(from, at, at + 1);
}
