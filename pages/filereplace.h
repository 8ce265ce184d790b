#pragma once

#include <ctime>
#include <string>

// The file system calls behind the CSV files, one source file per platform.
namespace tarvex::files {

bool Exists(const std::string& path);

// Writes `contents` to a new file beside `path`, flushes it to the disk, then puts it in place of
// any old file in one step. False when any step fails; the old file is then unchanged and no
// temporary file is left behind.
bool ReplaceWith(const std::string& path, const std::string& contents);

// The local calendar date and time now.
std::tm LocalNow();

}  // namespace tarvex::files
