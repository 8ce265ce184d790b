#pragma once

#include <QDialog>

class QTextBrowser;

// The program's manual, its man page made readable, in a window of its own beside the main
// window (F1). It opens at the section asked for, and again there when asked once more.
class CManualWindow : public QDialog {
    Q_OBJECT

  public:
    explicit CManualWindow(QWidget* parent = nullptr);

    // Shows the window, raised, with section `title` ("THE THRESHOLD PAGE") at the top.
    void ShowSection(const QString& title);
    QTextBrowser* Text() const { return m_text; }

  private:
    QTextBrowser* m_text = nullptr;
};
