/*
 * Decides whether a port is paced from two process-wide sources, a flag that covers every port and
 * a set of remembered port names; either is enough, so clearing the flag leaves the remembered
 * ports paced.
 */
#include "meter/pacing.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>

namespace tarvex {
namespace {

bool PacedByEnvironment() {
    const char* paced = std::getenv("TARVEX_PACED");
    return paced != nullptr && std::strcmp(paced, "1") == 0;
}

std::atomic<bool>& DescribedPacing() {
    // The environment is read once, at the first call; a later AskDescribedPacing overrides it,
    // even with false.
    static std::atomic<bool> paced{PacedByEnvironment()};
    return paced;
}

std::mutex g_portsMutex;  // guards g_pacedPorts
std::set<std::string> g_pacedPorts;

}  // namespace

void AskDescribedPacing(bool paced) { DescribedPacing() = paced; }

bool DescribedPacingAsked() { return DescribedPacing(); }

void RememberPortNeedsPacing(const std::string& port) {
    const std::lock_guard lock(g_portsMutex);
    g_pacedPorts.insert(port);
}

bool PortNeedsPacing(const std::string& port) {
    const std::lock_guard lock(g_portsMutex);
    return g_pacedPorts.contains(port);
}

bool PortPaced(const std::string& port) { return DescribedPacingAsked() || PortNeedsPacing(port); }

void ForgetPortsNeedingPacingForTests() {
    const std::lock_guard lock(g_portsMutex);
    g_pacedPorts.clear();
}

}  // namespace tarvex
