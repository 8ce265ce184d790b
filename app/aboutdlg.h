#pragma once

#include <QDialog>

// "About Tarvex": the application icon, the version text and OK.
class CAboutDlg : public QDialog {
    Q_OBJECT

  public:
    explicit CAboutDlg(QWidget* parent = nullptr);
};
