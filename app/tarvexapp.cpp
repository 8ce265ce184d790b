#include "app/tarvexapp.h"

#include "app/deviceseldlg.h"
#include "app/tarvexdlg.h"

CTarvexApp::CTarvexApp(std::string sysfsRoot) : m_sysfsRoot(std::move(sysfsRoot)) {}

int CTarvexApp::InitInstance() {
    {
        CDeviceSelDlg deviceSel;
        if (deviceSel.exec() != QDialog::Accepted) return -1;
        m_nDeviceType = deviceSel.m_nDeviceSel;
    }
    CTarvexDlg mainDialog(static_cast<tarvex::DeviceType>(m_nDeviceType), nullptr, m_sysfsRoot);
    mainDialog.exec();
    return 0;
}
