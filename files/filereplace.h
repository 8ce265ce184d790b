#pragma once

#include <cstddef>
#include <string>

// The file system calls behind the files the pages save and open, one source file per platform.
namespace tarvex::files {

enum class SaveStatus {
    Saved,
    Locked,    // another program holds the file (where the platform says so); it is unchanged
    ReadOnly,  // the file is there but may not be written; it is unchanged
    Folder,    // a folder stands at the path
    Failed,    // the system refused a step: `reason` says why; an old file is unchanged
};

struct SaveResult {
    SaveStatus status = SaveStatus::Saved;
    std::string reason;  // Failed: what the system said ("No space left on device")
};

// Writes `contents` to the file at `path`:
// - no file there: a new file (the umask applies) appears whole or not at all;
// - a regular file: a new file beside it, flushed to the disk, takes its place in one step and
//   keeps its mode (and, for root, its owner), so the old file is never left half-written;
//   a file with more than one hard link, or one in a folder that may not be written, is
//   overwritten in place instead (after reserving the space), so every link sees the new
//   contents;
// - a symbolic link: the file it leads to is written, the link stays;
// - a device, FIFO or socket: written to directly, never replaced;
// - a read-only file or a folder: refused, nothing written.
// No temporary file is left behind.
SaveResult Save(const std::string& path, const std::string& contents);

enum class ReadStatus {
    Read,
    NotRegular,  // a device, FIFO or socket: refused before it is read from
    Folder,
    TooLarge,  // more than the caller's limit
    Failed,    // the system refused: `reason` says why
};

struct ReadResult {
    ReadStatus status = ReadStatus::Read;
    std::string contents;
    std::string reason;  // Failed: what the system said ("No such file or directory")
};

// The whole of the regular file at `path`, at most `maxBytes` long. Nothing else is opened for
// reading, and opening never waits (a FIFO put there after the check is refused too).
ReadResult ReadRegularFile(const std::string& path, std::size_t maxBytes);

}  // namespace tarvex::files
