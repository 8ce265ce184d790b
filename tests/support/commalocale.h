#pragma once

#include <string>

namespace tarvex::test {

// Switches the C library to a German locale (comma decimal point) for the lifetime of the
// object, as Qt does when the desktop is set to German. The locale is compiled into a scratch
// folder, so the machine needs no generated locales.
class CommaLocale {
  public:
    CommaLocale();
    ~CommaLocale();
    CommaLocale(const CommaLocale&) = delete;
    CommaLocale& operator=(const CommaLocale&) = delete;

    // True when printf now writes a comma as the decimal point.
    bool Active() const { return m_active; }

  private:
    std::string m_folder;
    bool m_active = false;
};

}  // namespace tarvex::test
