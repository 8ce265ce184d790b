#include <clocale>
#include <cstdio>

#include "support/commalocale.h"

namespace tarvex::test {

// Windows ships its locales; German writes a comma as the decimal point.
CommaLocale::CommaLocale() {
    for (const char* name : {"de-DE", "German_Germany.1252"}) {
        if (std::setlocale(LC_ALL, name) != nullptr) break;
    }
    char text[16];
    std::snprintf(text, sizeof text, "%.1f", 1.5);
    m_active = std::string(text) == "1,5";
}

CommaLocale::~CommaLocale() { std::setlocale(LC_ALL, "C"); }

}  // namespace tarvex::test
