/*
 * Compiles a German locale into a scratch folder named after the process, switches the C library
 * to it and prints 1.5 to see whether a comma comes out. The destructor returns to the "C" locale
 * and removes the folder.
 */
#include "support/commalocale.h"

#include <stdlib.h>
#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <filesystem>

namespace tarvex::test {

CommaLocale::CommaLocale() {
    m_folder =
        (std::filesystem::temp_directory_path() / ("tarvex-locale-" + std::to_string(getpid())))
            .string();
    const std::string compiled = m_folder + "/de_DE.UTF-8";
    std::filesystem::create_directories(m_folder);
    const std::string command = "localedef -c -i de_DE -f UTF-8 '" + compiled + "' >/dev/null 2>&1";
    // localedef warns (non-zero exit) about harmless details; the compiled folder is what counts.
    [[maybe_unused]] const int status = std::system(command.c_str());
    // setlocale searches the folder named by LOCPATH, so the variable has to be set before the
    // call.
    setenv("LOCPATH", m_folder.c_str(), 1);
    if (std::setlocale(LC_ALL, "de_DE.UTF-8") == nullptr) return;
    char text[16];
    std::snprintf(text, sizeof text, "%.1f", 1.5);
    m_active = std::string(text) == "1,5";
}

CommaLocale::~CommaLocale() {
    std::setlocale(LC_ALL, "C");
    unsetenv("LOCPATH");
    std::error_code ignored;
    std::filesystem::remove_all(m_folder, ignored);
}

}  // namespace tarvex::test
