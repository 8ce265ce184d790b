#include "app/deviceseldlg.h"

#include <QButtonGroup>
#include <QPushButton>
#include <QRadioButton>

#include "resources/ids.h"
#include "ui/dialogunits.h"
#include "ui/icons.h"

CDeviceSelDlg::CDeviceSelDlg(QWidget* parent) : QDialog(parent), m_models(new QButtonGroup(this)) {
    namespace ids = tarvex::ids;
    setWindowTitle(QStringLiteral("Tarvex"));
    setWindowIcon(ResourceIcon(128));
    const DialogUnits units(font());
    setFixedSize(units.X(150), units.Y(90));

    const std::pair<int, const char*> models[] = {{ids::kDeviceRq7a, "RQ7A"},
                                                  {ids::kDeviceRq8a, "RQ8A"},
                                                  {ids::kDeviceRv7b, "RV7B"},
                                                  {ids::kDeviceRq8c, "RQ8C"}};
    for (int i = 0; i < 4; ++i) {
        auto* radio = new QRadioButton(QString::fromUtf8(models[i].second), this);
        radio->setObjectName(QString::number(models[i].first));
        radio->setGeometry(units.Rect(15, 12 + 18 * i, 60, 10));
        m_models->addButton(radio, i);
    }
    m_models->button(m_nDeviceSel)->setChecked(true);
    // The keyboard starts on the checked model, so the arrow keys move the choice itself.
    m_models->button(m_nDeviceSel)->setFocus();

    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName(QString::number(ids::kOk));
    ok->setGeometry(units.Rect(90, 12, 50, 14));
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &CDeviceSelDlg::accept);
    auto* cancel = new QPushButton(QStringLiteral("CANCEL"), this);
    cancel->setObjectName(QString::number(ids::kCancel));
    cancel->setGeometry(units.Rect(90, 32, 50, 14));
    connect(cancel, &QPushButton::clicked, this, &CDeviceSelDlg::reject);
}

void CDeviceSelDlg::accept() {
    m_nDeviceSel = m_models->checkedId();
    QDialog::accept();
}
