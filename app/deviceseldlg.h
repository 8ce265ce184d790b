#pragma once

#include <QDialog>

class QButtonGroup;

// Asks which meter model is attached: four radio buttons, RV7B checked at first. OK keeps the
// choice; CANCEL, Escape and the close box refuse (the program then ends).
class CDeviceSelDlg : public QDialog {
    Q_OBJECT

  public:
    explicit CDeviceSelDlg(QWidget* parent = nullptr);

    // The chosen model: 0 RQ7A, 1 RQ8A, 2 RV7B, 3 RQ8C.
    int m_nDeviceSel = 2;

    void accept() override;

  private:
    QButtonGroup* m_models;
};
