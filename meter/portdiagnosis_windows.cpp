// Why a port would not open, on Windows: the system's reason for the failed open, in words that
// tell the operator what to do.
#include <windows.h>

#include <string>

#include "meter/portdiagnosis.h"

std::string WhyPortCannotOpen(const std::string&) {
    const DWORD error = GetLastError();
    switch (error) {
        case ERROR_ALREADY_EXISTS:  // another Tarvex holds its claim on the port
        case ERROR_ACCESS_DENIED:
        case ERROR_SHARING_VIOLATION:
            return "held by another program; close the program that uses the port";
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
            return "no such port; check that the meter is plugged in";
        default:
            return "the system refused to open it (error " + std::to_string(error) + ")";
    }
}
