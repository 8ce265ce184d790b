#include "app/tarvexapp.h"

#include <QByteArray>
#include <QFile>

#include "app/deviceseldlg.h"
#include "app/tarvexdlg.h"
#include "meter/portlist.h"
#include "ui/appsettings.h"

namespace {

// Every page's search reads the extra ports of TARVEX_SERIAL_PORTS: the named port goes to the
// front of them.
void SearchPortFirst(const QString& port) {
    if (port.isEmpty()) return;
    QByteArray ports = QFile::encodeName(port);
    const QByteArray others = qgetenv(tarvex::kExtraPortsVariable);
    if (!others.isEmpty()) ports += tarvex::kExtraPortsSeparator + others;
    qputenv(tarvex::kExtraPortsVariable, ports);
}

}  // namespace

CTarvexApp::CTarvexApp(std::string sysfsRoot, CAppSettings* settings, StartOptions options)
    : m_sysfsRoot(std::move(sysfsRoot)), m_settings(settings), m_options(std::move(options)) {}

int CTarvexApp::InitInstance() {
    const std::optional<tarvex::DeviceType> model =
        m_options.model ? m_options.model : ChooseModel();
    if (!model) return -1;
    m_nDeviceType = static_cast<int>(*model);
    if (m_settings != nullptr) m_settings->SetModel(*model);
    SearchPortFirst(m_options.port);
    CTarvexDlg mainDialog(*model, nullptr, m_sysfsRoot, m_settings);
    mainDialog.exec();
    return 0;
}

// The model dialog, with the model last chosen checked; nothing when the operator refuses.
std::optional<tarvex::DeviceType> CTarvexApp::ChooseModel() const {
    const auto remembered = m_settings != nullptr ? m_settings->Model() : std::nullopt;
    CDeviceSelDlg deviceSel(nullptr, remembered.value_or(tarvex::DeviceType::RV7B));
    if (deviceSel.exec() != QDialog::Accepted) return std::nullopt;
    return static_cast<tarvex::DeviceType>(deviceSel.m_nDeviceSel);
}
