#pragma once

#include <string>

// Windows speaks UTF-16; the program keeps its texts (paths, port names) in UTF-8.
namespace tarvex::win32 {

std::wstring Wide(const std::string& utf8);
std::string Narrow(const std::wstring& utf16);

}  // namespace tarvex::win32
