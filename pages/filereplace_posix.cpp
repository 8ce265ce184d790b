/*
 * Implements the file calls with POSIX functions. ReplaceWith takes a fresh file from
 * CreateBeside, lets WriteAll fill and sync it, and renames it over the target once the close has
 * succeeded too. The new file shares the target's directory because rename cannot cross file
 * systems.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>

#include "pages/filereplace.h"

namespace tarvex::files {
namespace {

bool WriteAll(int fd, const std::string& contents) {
    std::size_t done = 0;
    while (done < contents.size()) {
        const ssize_t n = write(fd, contents.data() + done, contents.size() - done);
        // A signal that came before a byte was written leaves `done` as it was, so the same range
        // is tried again.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return fsync(fd) == 0;
}

// A new file beside `path`, created with the usual permissions (the umask applies).
int CreateBeside(const std::string& path, std::string& tempPath) {
    // The process id keeps processes apart, the atomic counter the threads within one.
    static std::atomic<unsigned> counter{0};
    for (int attempt = 0; attempt < 100; ++attempt) {
        tempPath = path + ".tmp" + std::to_string(getpid()) + "-" + std::to_string(counter++);
        const int fd = open(tempPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        // Only a name already taken earns another attempt; other errors return -1 at once.
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    return -1;
}

}  // namespace

bool Exists(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0;
}

bool ReplaceWith(const std::string& path, const std::string& contents) {
    std::string tempPath;
    const int fd = CreateBeside(path, tempPath);
    if (fd < 0) return false;
    const bool written = WriteAll(fd, contents);
    // close stands first so the descriptor is released even after a failed write; rename then runs
    // only if both went well.
    if (close(fd) != 0 || !written || rename(tempPath.c_str(), path.c_str()) != 0) {
        unlink(tempPath.c_str());
        return false;
    }
    return true;
}

std::tm LocalNow() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return local;
}

}  // namespace tarvex::files
