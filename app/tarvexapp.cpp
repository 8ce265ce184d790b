/*
 * Runs one session in order: settle the model, remember it, prepare the port search and pacing,
 * run the main window until it closes, then store the meter's port. Search and pacing are set
 * through free functions rather than handed to the window, so they come before it is built.
 */
#include "app/tarvexapp.h"

#include <QFile>

#include "app/deviceseldlg.h"
#include "app/tarvexdlg.h"
#include "meter/pacing.h"
#include "meter/portlist.h"
#include "ui/appsettings.h"

CTarvexApp::CTarvexApp(std::string sysfsRoot, CAppSettings* settings, StartOptions options,
                       std::shared_ptr<CPageHistory> history)
    : m_sysfsRoot(std::move(sysfsRoot)),
      m_settings(settings),
      m_options(std::move(options)),
      m_history(std::move(history)) {}

int CTarvexApp::InitInstance() {
    const std::optional<tarvex::DeviceType> model =
        m_options.model ? m_options.model : ChooseModel();
    // A refusal leaves before anything is stored, so the remembered model stays as it was.
    if (!model) return -1;
    m_nDeviceType = static_cast<int>(*model);
    if (m_settings != nullptr) m_settings->SetModel(*model);
    SetUpPortSearch();
    CTarvexDlg mainDialog(*model, nullptr, m_sysfsRoot, m_settings, m_history);
    mainDialog.exec();
    if (m_settings != nullptr) m_settings->SetMeterPort(tarvex::LastMeterPort());
    return 0;
}

// The operator's port first, then the one the meter answered on last time; --all-ports widens the
// search to every serial port.
void CTarvexApp::SetUpPortSearch() const {
    if (!m_options.port.isEmpty()) {
        tarvex::SearchFirst({QFile::encodeName(m_options.port).toStdString()});
    }
    if (m_options.allPorts) tarvex::SetSearchEveryPort(true);
    // Either source is enough: a saved setting holds without --paced, and --paced does not change
    // the saved setting.
    if (m_options.paced || (m_settings != nullptr && m_settings->DescribedPacing())) {
        tarvex::AskDescribedPacing(true);
    }
    if (m_settings != nullptr) tarvex::NoteMeterPort(m_settings->MeterPort());
}

// The model dialog, with the model last chosen checked; nothing when the operator refuses.
std::optional<tarvex::DeviceType> CTarvexApp::ChooseModel() const {
    // Missing settings and a model never stored both end as RV7B.
    const auto remembered = m_settings != nullptr ? m_settings->Model() : std::nullopt;
    CDeviceSelDlg deviceSel(nullptr, remembered.value_or(tarvex::DeviceType::RV7B));
    if (deviceSel.exec() != QDialog::Accepted) return std::nullopt;
    return static_cast<tarvex::DeviceType>(deviceSel.m_nDeviceSel);
}
