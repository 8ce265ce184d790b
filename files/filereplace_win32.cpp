/*
 * Saves and reads whole files through Win32 calls. A save turns away folders and read-only files
 * by their attributes, then writes and flushes a new file next to the target and moves it over the
 * target, so the old contents stay until that last step. A read turns away folders, then gathers
 * chunks up to the caller's limit.
 */
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <system_error>

#include "meter/widetext_win32.h"
#include "files/filereplace.h"

namespace tarvex::files {
namespace {

// A file another program has open without sharing it, or holds a lock on.
bool HeldByAnother(DWORD error) {
    return error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION;
}

// A lock met at whichever step becomes Locked with no reason; the rest become Failed with the
// system's text, which SaveFailureMessage quotes.
SaveResult Refused(DWORD error) {
    if (HeldByAnother(error)) return {SaveStatus::Locked, {}};
    return {SaveStatus::Failed, std::system_category().message(static_cast<int>(error))};
}

// ReadStatus has no value for a held file, so a sharing violation is reported as Failed too.
ReadResult ReadRefused(DWORD error) {
    return {ReadStatus::Failed, {}, std::system_category().message(static_cast<int>(error))};
}

bool WriteAll(HANDLE file, const std::string& contents) {
    std::size_t done = 0;
    while (done < contents.size()) {
        DWORD written = 0;
        // WriteFile takes a 32-bit length, so each call gets at most 1 MiB: 2,621,440 bytes go as
        // 1,048,576, 1,048,576 and 524,288.
        const auto chunk =
            static_cast<DWORD>(std::min<std::size_t>(contents.size() - done, 1u << 20));
        if (!WriteFile(file, contents.data() + done, chunk, &written, nullptr) || written == 0) {
            return false;
        }
        done += written;
    }
    // Flushed here, before Replace moves the file into place; empty contents skip the loop but are
    // still flushed.
    return FlushFileBuffers(file) != 0;
}

// A new file beside `path`; CREATE_NEW never opens one that exists.
HANDLE CreateBeside(const std::string& path, std::wstring& tempPath) {
    static std::atomic<unsigned> counter{0};
    for (int attempt = 0; attempt < 100; ++attempt) {
        tempPath = win32::Wide(path + ".tmp" + std::to_string(GetCurrentProcessId()) + "-" +
                               std::to_string(counter++));
        const HANDLE file = CreateFileW(tempPath.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                        FILE_ATTRIBUTE_NORMAL, nullptr);
        // Only a taken name earns another try, under the next counter value; other errors go
        // straight back, with the last-error code left for Replace to read.
        if (file != INVALID_HANDLE_VALUE || GetLastError() != ERROR_FILE_EXISTS) return file;
    }
    return INVALID_HANDLE_VALUE;
}

// Windows' rename refuses an existing target; MoveFileEx replaces it in one step.
SaveResult Replace(const std::string& path, const std::string& contents) {
    std::wstring tempPath;
    const HANDLE file = CreateBeside(path, tempPath);
    if (file == INVALID_HANDLE_VALUE) return Refused(GetLastError());
    DWORD error = WriteAll(file, contents) ? ERROR_SUCCESS : GetLastError();
    // The new file was opened without sharing, so its handle must be closed before the file can be
    // moved or deleted. The first error is the one kept.
    if (!CloseHandle(file) && error == ERROR_SUCCESS) error = GetLastError();
    if (error == ERROR_SUCCESS &&
        !MoveFileExW(tempPath.c_str(), win32::Wide(path).c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        error = GetLastError();
    }
    if (error != ERROR_SUCCESS) DeleteFileW(tempPath.c_str());
    return error == ERROR_SUCCESS ? SaveResult{} : Refused(error);
}

ReadResult ReadOpened(HANDLE file, std::size_t maxBytes) {
    if (GetFileType(file) != FILE_TYPE_DISK) return {ReadStatus::NotRegular, {}, {}};
    ReadResult result;
    char buffer[1 << 16];
    for (;;) {
        DWORD read = 0;
        if (!ReadFile(file, buffer, sizeof buffer, &read, nullptr))
            return ReadRefused(GetLastError());
        if (read == 0) return result;
        result.contents.append(buffer, read);
        // Checked after the append, so up to one 64 KiB buffer beyond the limit is held briefly; a
        // file of exactly `maxBytes` still passes.
        if (result.contents.size() > maxBytes) return {ReadStatus::TooLarge, {}, {}};
    }
}

}  // namespace

SaveResult Save(const std::string& path, const std::string& contents) {
    const DWORD attributes = GetFileAttributesW(win32::Wide(path).c_str());
    // Failing to get attributes refuses nothing: the file may simply not exist yet, and an
    // obstacle such as a missing folder shows when Replace creates its file.
    if (attributes != INVALID_FILE_ATTRIBUTES) {
        if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return {SaveStatus::Folder, {}};
        if ((attributes & FILE_ATTRIBUTE_READONLY) != 0) return {SaveStatus::ReadOnly, {}};
    }
    return Replace(path, contents);
}

ReadResult ReadRegularFile(const std::string& path, std::size_t maxBytes) {
    const std::wstring wide = win32::Wide(path);
    const DWORD attributes = GetFileAttributesW(wide.c_str());
    // Asked before opening, because CreateFileW without backup semantics refuses a folder with a
    // plain access error.
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        return {ReadStatus::Folder, {}, {}};
    }
    const HANDLE file = CreateFileW(wide.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return ReadRefused(GetLastError());
    ReadResult result = ReadOpened(file, maxBytes);
    CloseHandle(file);
    return result;
}

}  // namespace tarvex::files
