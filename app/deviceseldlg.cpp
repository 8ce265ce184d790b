/*
 * Offers the models as radio buttons whose group id is also the index into kModelNames and the
 * DeviceType value, so one number serves throughout. OK runs accept(), which stores the checked id
 * before the dialog ends. After a refusal m_nDeviceSel still holds the initial model, so callers
 * must test the result of exec() first.
 */
#include "app/deviceseldlg.h"

#include <QButtonGroup>
#include <QPushButton>
#include <QRadioButton>

#include "resources/ids.h"
#include "ui/dialogunits.h"
#include "ui/icons.h"
#include "ui/modelnames.h"

CDeviceSelDlg::CDeviceSelDlg(QWidget* parent, tarvex::DeviceType initial)
    : QDialog(parent), m_nDeviceSel(static_cast<int>(initial)), m_models(new QButtonGroup(this)) {
    namespace ids = tarvex::ids;
    setWindowTitle(QStringLiteral("Tarvex"));
    setWindowIcon(ResourceIcon(128));
    const DialogUnits units(font());
    setFixedSize(units.X(150), units.Y(90));

    for (int i = 0; i < static_cast<int>(tarvex::kModelNames.size()); ++i) {
        auto* radio = new QRadioButton(QString::fromLatin1(tarvex::kModelNames[i]), this);
        // The ids must run consecutively from kDeviceRq7a in the order of kModelNames.
        radio->setObjectName(QString::number(ids::kDeviceRq7a + i));
        radio->setGeometry(units.Rect(15, 12 + 18 * i, 60, 10));
        m_models->addButton(radio, i);
    }
    // button() gives null for an unknown id, so the initial model must have an entry in
    // kModelNames.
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
