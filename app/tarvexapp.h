#pragma once

#include <memory>
#include <string>

#include "app/commandline.h"

class CAppSettings;
class CPageHistory;

// The program: asks for the meter model (unless the command line names it), then runs the main
// window until it closes.
class CTarvexApp {
  public:
    // `sysfsRoot`: where the port list is read ("/sys" outside tests). `settings`: what the
    // program remembers between runs; without them nothing is remembered. `history`: where
    // the pages keep their uploads; without it nothing is kept.
    explicit CTarvexApp(std::string sysfsRoot = "/sys", CAppSettings* settings = nullptr,
                        StartOptions options = {}, std::shared_ptr<CPageHistory> history = {});

    // Runs the program and returns the process exit code: 0 after the main window closed, -1
    // when the operator refused the model choice (no main window is shown then).
    int InitInstance();

    // The chosen meter model (0 RQ7A, 1 RQ8A, 2 RV7B, 3 RQ8C), fixed for the run.
    int m_nDeviceType = 0;

  private:
    std::optional<tarvex::DeviceType> ChooseModel() const;
    void SetUpPortSearch() const;

    std::string m_sysfsRoot;
    CAppSettings* m_settings;
    StartOptions m_options;
    std::shared_ptr<CPageHistory> m_history;
};
