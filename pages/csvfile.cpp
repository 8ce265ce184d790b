#include "pages/csvfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <ctime>

namespace tarvex::csv {
namespace {

std::string Field(const std::string& text) {
    if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
    std::string quoted = "\"";
    for (char c : text) {
        quoted += c;
        if (c == '"') quoted += '"';
    }
    return quoted + '"';
}

bool WriteAll(int fd, const std::string& contents) {
    std::size_t done = 0;
    while (done < contents.size()) {
        const ssize_t n = write(fd, contents.data() + done, contents.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return fsync(fd) == 0;
}

// A new file beside `path`, created with the usual permissions (the umask applies).
int CreateBeside(const std::string& path, std::string& tempPath) {
    static std::atomic<unsigned> counter{0};
    for (int attempt = 0; attempt < 100; ++attempt) {
        tempPath = path + ".tmp" + std::to_string(getpid()) + "-" + std::to_string(counter++);
        const int fd = open(tempPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    return -1;
}

bool Exists(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0;
}

}  // namespace

std::string Line(const std::vector<std::string>& fields) {
    std::string line;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (i > 0) line += ',';
        line += Field(fields[i]);
    }
    return line + "\r\n";
}

std::string OperatorLines(const std::string& company, const std::string& user,
                          const std::string& note) {
    return Line({"COMPANY", company}) + Line({"USER", user}) + Line({"NOTE", note});
}

std::string ProposedFileName(const std::string& stem, int year, int month, int day,
                             const std::string& extension) {
    return stem + std::to_string(year) + std::to_string(month) + std::to_string(day) + extension;
}

std::string ProposedFileNameToday(const std::string& stem, const std::string& extension) {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return ProposedFileName(stem, local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, extension);
}

SaveResult WriteFileReplacing(const std::string& path, const std::string& contents) {
    const SaveResult failure = Exists(path) ? SaveResult::Locked : SaveResult::Failed;
    std::string tempPath;
    const int fd = CreateBeside(path, tempPath);
    if (fd < 0) return failure;
    const bool written = WriteAll(fd, contents);
    if (close(fd) != 0 || !written || rename(tempPath.c_str(), path.c_str()) != 0) {
        unlink(tempPath.c_str());
        return failure;
    }
    return SaveResult::Saved;
}

std::string SaveFailureMessage(SaveResult result, const std::string& path) {
    switch (result) {
        case SaveResult::Saved:
            return {};
        case SaveResult::Locked:
            return kLockedMessage;
        case SaveResult::Failed:
            return "The file " + path + " could not be written. Nothing was saved.";
    }
    return {};
}

}  // namespace tarvex::csv
