#pragma once

#include <QDialog>

#include "meter/devicetype.h"

class QButtonGroup;

// Asks which meter model is attached: four radio buttons, `initial` checked at first (RV7B
// unless the model last chosen is known). OK keeps the choice; CANCEL, Escape and the close box
// refuse (the program then ends).
class CDeviceSelDlg : public QDialog {
    Q_OBJECT

  public:
    explicit CDeviceSelDlg(QWidget* parent = nullptr,
                           tarvex::DeviceType initial = tarvex::DeviceType::RV7B);

    // The chosen model: 0 RQ7A, 1 RQ8A, 2 RV7B, 3 RQ8C.
    int m_nDeviceSel = 2;

    void accept() override;

  private:
    QButtonGroup* m_models;
};
