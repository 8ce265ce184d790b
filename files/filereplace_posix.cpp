#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <system_error>

#include "files/filereplace.h"

namespace tarvex::files {
namespace {

// Every helper below answers 0 for done or the system's error number.

SaveResult Refused(int error) {
    return {SaveStatus::Failed, std::generic_category().message(error)};
}

int WriteAll(int fd, const std::string& contents) {
    std::size_t done = 0;
    while (done < contents.size()) {
        const ssize_t n = write(fd, contents.data() + done, contents.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return errno;
        if (n == 0) return EIO;
        done += static_cast<std::size_t>(n);
    }
    return 0;
}

// Opened without waiting (a FIFO nobody reads is refused at once); writes then wait as usual.
int OpenForWriting(const std::string& path, int flags) {
    const int fd = open(path.c_str(), flags | O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
    if (fd >= 0) fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

// The space for `size` bytes, taken before a byte of the file changes, so a full disk leaves it
// as it was. File systems that cannot reserve ahead are written all the same.
int Reserve(int fd, std::size_t size) {
    if (size == 0) return 0;
    const int error = posix_fallocate(fd, 0, static_cast<off_t>(size));
    return error == EOPNOTSUPP || error == EINVAL ? 0 : error;
}

// A regular file written where it is: over its old bytes from the start, cut to the new length
// and flushed to the disk.
int Overwrite(int fd, const std::string& contents) {
    if (const int error = Reserve(fd, contents.size())) return error;
    if (const int error = WriteAll(fd, contents)) return error;
    if (ftruncate(fd, static_cast<off_t>(contents.size())) != 0) return errno;
    return fsync(fd) == 0 ? 0 : errno;
}

// Writes into the file at `path` instead of replacing it: a regular file (created when a link
// leads nowhere yet) as Overwrite does, a device, FIFO or socket with the bytes alone.
SaveResult WriteInPlace(const std::string& path, const std::string& contents, bool regular) {
    const int fd = OpenForWriting(path, regular ? O_CREAT : 0);
    if (fd < 0) return Refused(errno);
    int error = regular ? Overwrite(fd, contents) : WriteAll(fd, contents);
    if (close(fd) != 0 && error == 0 && errno != EINTR) error = errno;
    return error == 0 ? SaveResult{} : Refused(error);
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

// The old file's mode, and its owner when root replaces it (only root may give a file away).
int KeepModeAndOwner(int fd, const struct stat& old) {
    if (geteuid() == 0 && fchown(fd, old.st_uid, old.st_gid) != 0) return errno;
    return fchmod(fd, old.st_mode & 07777) == 0 ? 0 : errno;
}

// A new file beside `path` takes its place in one step; `old` is the file there, if any.
SaveResult Replace(const std::string& path, const std::string& contents, const struct stat* old) {
    std::string tempPath;
    const int fd = CreateBeside(path, tempPath);
    if (fd < 0) {
        // A file that may be written in a folder that may not: written where it is.
        if (errno == EACCES && old != nullptr) return WriteInPlace(path, contents, true);
        return Refused(errno);
    }
    int error = old != nullptr ? KeepModeAndOwner(fd, *old) : 0;
    if (error == 0) error = WriteAll(fd, contents);
    if (error == 0 && fsync(fd) != 0) error = errno;
    if (close(fd) != 0 && error == 0 && errno != EINTR) error = errno;
    if (error == 0 && rename(tempPath.c_str(), path.c_str()) != 0) error = errno;
    if (error != 0) unlink(tempPath.c_str());
    return error == 0 ? SaveResult{} : Refused(error);
}

bool IsLink(const std::string& path) {
    struct stat info {};
    return lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode);
}

// The file a symbolic link leads to; `path` itself when it is none.
std::string LinkTarget(const std::string& path) {
    char* target = realpath(path.c_str(), nullptr);
    if (target == nullptr) return path;
    std::string resolved(target);
    std::free(target);
    return resolved;
}

// No write permission at all (root too is refused), or none for this user.
bool IsReadOnly(const std::string& path, const struct stat& info) {
    return (info.st_mode & 0222) == 0 || (access(path.c_str(), W_OK) != 0 && errno == EACCES);
}

// A replacement would lose what the file is: the other names of a hard-linked file, or an
// owner other than this user (only root may give the new file that owner back).
bool KeepTheFileItself(const struct stat& info) {
    return info.st_nlink > 1 || (geteuid() != 0 && info.st_uid != geteuid());
}

ReadResult ReadRefused(int error) {
    return {ReadStatus::Failed, {}, std::generic_category().message(error)};
}

// Folder, NotRegular or Read (go on) for what stat said.
ReadStatus Readable(const struct stat& info) {
    if (S_ISDIR(info.st_mode)) return ReadStatus::Folder;
    return S_ISREG(info.st_mode) ? ReadStatus::Read : ReadStatus::NotRegular;
}

ReadResult ReadOpened(int fd, std::size_t maxBytes) {
    struct stat info {};
    if (fstat(fd, &info) != 0) return ReadRefused(errno);
    if (const ReadStatus status = Readable(info); status != ReadStatus::Read)
        return {status, {}, {}};
    ReadResult result;
    char buffer[1 << 16];
    for (;;) {
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return ReadRefused(errno);
        if (n == 0) return result;
        result.contents.append(buffer, static_cast<std::size_t>(n));
        if (result.contents.size() > maxBytes) return {ReadStatus::TooLarge, {}, {}};
    }
}

}  // namespace

SaveResult Save(const std::string& path, const std::string& contents) {
    struct stat info {};
    if (stat(path.c_str(), &info) != 0) {
        if (errno != ENOENT) return Refused(errno);
        // Nothing there yet; a link that leads nowhere gets the file it names.
        return IsLink(path) ? WriteInPlace(path, contents, true) : Replace(path, contents, nullptr);
    }
    if (S_ISDIR(info.st_mode)) return {SaveStatus::Folder, {}};
    if (!S_ISREG(info.st_mode)) return WriteInPlace(path, contents, false);
    if (IsReadOnly(path, info)) return {SaveStatus::ReadOnly, {}};
    const std::string target = LinkTarget(path);
    if (KeepTheFileItself(info)) return WriteInPlace(target, contents, true);
    return Replace(target, contents, &info);
}

ReadResult ReadRegularFile(const std::string& path, std::size_t maxBytes) {
    struct stat info {};
    if (stat(path.c_str(), &info) != 0) return ReadRefused(errno);
    if (const ReadStatus status = Readable(info); status != ReadStatus::Read)
        return {status, {}, {}};
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return ReadRefused(errno);
    ReadResult result = ReadOpened(fd, maxBytes);
    close(fd);
    return result;
}

}  // namespace tarvex::files
