/*
 * Implements the file calls with the Windows API, turning UTF-8 paths into wide strings on the
 * way. ReplaceWith takes a new file from CreateBeside, has WriteAll fill and flush it, closes it
 * and moves it over the target; a failure after creation deletes the new file.
 */
#include <windows.h>

#include <algorithm>
#include <atomic>

#include "meter/widetext_win32.h"
#include "pages/filereplace.h"

namespace tarvex::files {
namespace {

bool WriteAll(HANDLE file, const std::string& contents) {
    std::size_t done = 0;
    while (done < contents.size()) {
        DWORD written = 0;
        // WriteFile takes a 32-bit count, so larger contents go in pieces of at most 1,048,576
        // bytes: 2,500,000 bytes take two full pieces and one of 402,848.
        const auto chunk = static_cast<DWORD>(std::min<std::size_t>(contents.size() - done, 1u << 20));
        // A successful call that wrote nothing also counts as failure, or the loop would never
        // end.
        if (!WriteFile(file, contents.data() + done, chunk, &written, nullptr) || written == 0) {
            return false;
        }
        done += written;
    }
    return FlushFileBuffers(file) != 0;
}

// A new file beside `path`; CREATE_NEW never opens one that exists.
HANDLE CreateBeside(const std::string& path, std::wstring& tempPath) {
    static std::atomic<unsigned> counter{0};
    for (int attempt = 0; attempt < 100; ++attempt) {
        tempPath = win32::Wide(path + ".tmp" + std::to_string(GetCurrentProcessId()) + "-" +
                               std::to_string(counter++));
        // Share mode 0 keeps other openers out for as long as the handle is open.
        const HANDLE file = CreateFileW(tempPath.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                        FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file != INVALID_HANDLE_VALUE || GetLastError() != ERROR_FILE_EXISTS) return file;
    }
    return INVALID_HANDLE_VALUE;
}

}  // namespace

bool Exists(const std::string& path) {
    return GetFileAttributesW(win32::Wide(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

// Windows' rename refuses an existing target; MoveFileEx replaces it in one step.
bool ReplaceWith(const std::string& path, const std::string& contents) {
    std::wstring tempPath;
    const HANDLE file = CreateBeside(path, tempPath);
    if (file == INVALID_HANDLE_VALUE) return false;
    const bool written = WriteAll(file, contents);
    // Closed before the move and whatever WriteAll returned: a handle opened without sharing would
    // block both the move and the delete below.
    const bool closed = CloseHandle(file) != 0;
    if (!written || !closed ||
        !MoveFileExW(tempPath.c_str(), win32::Wide(path).c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        DeleteFileW(tempPath.c_str());
        return false;
    }
    return true;
}

std::tm LocalNow() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    // Microsoft's localtime_s takes the result first and the time second, the reverse of POSIX
    // localtime_r.
    localtime_s(&local, &now);
    return local;
}

}  // namespace tarvex::files
