/*
 * Keeps one port name as the first line of a small file in the user's state folder. Reading and
 * writing find the file the same way, and every failure is silent, since the name is only a hint.
 */
#include "cli/meterport.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>

namespace tarvex::cli {
namespace {

namespace fs = std::filesystem;

std::optional<fs::path> StateFolder() {
#ifdef _WIN32
    const char* local = std::getenv("LOCALAPPDATA");
    if (local != nullptr && *local != '\0') return fs::path(local) / "Tarvex";
#else
    const char* state = std::getenv("XDG_STATE_HOME");
    // A relative path is passed over, and HOME is tried next.
    if (state != nullptr && *state == '/') return fs::path(state) / "tarvex";
    const char* home = std::getenv("HOME");
    if (home != nullptr && *home == '/') return fs::path(home) / ".local" / "state" / "tarvex";
#endif
    return std::nullopt;
}

std::optional<fs::path> MeterPortFile() {
    const auto folder = StateFolder();
    if (!folder) return std::nullopt;
    return *folder / "meter-port";
}

}  // namespace

std::string ReadMeterPort() {
    const auto file = MeterPortFile();
    if (!file) return {};
    std::ifstream in(*file);
    std::string port;
    // If the file did not open, this leaves `port` empty.
    std::getline(in, port);
    return port;
}

void KeepMeterPort(const std::string& port) {
    const auto file = MeterPortFile();
    // Only the first line is read back, so a name with a line break would return cut short.
    if (!file || port.find('\n') != std::string::npos) return;
    std::error_code ignored;
    fs::create_directories(file->parent_path(), ignored);
    std::ofstream(*file, std::ios::trunc) << port << '\n';
}

}  // namespace tarvex::cli
