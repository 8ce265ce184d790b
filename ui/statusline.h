#pragma once

#include <QStatusBar>
#include <array>
#include <utility>
#include <vector>

class CPageStatus;
class QLabel;

// The main window's status line: the meter model, then what the page shown says of its link
// (port, meter, what it is doing) and of its table (the records read, a kept upload). Assistive
// technology reads it as a status bar named "Status" whose description is the whole line; each
// part is a label of its own.
class CStatusLine : public QStatusBar {
    Q_OBJECT

  public:
    CStatusLine(const QString& model, QWidget* parent);

    // `status` is shown while `page` is (from now, when `page` is not hidden).
    void Follow(QWidget* page, CPageStatus* status);
    // The whole line: its parts that say something, one after the other.
    QString Text() const;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

  private:
    QLabel* AddPart();
    std::array<QLabel*, 6> Parts() const;
    void ShowStatusOf(CPageStatus* status);
    void Refresh();

    std::vector<std::pair<QWidget*, CPageStatus*>> m_pages;
    CPageStatus* m_shown = nullptr;
    QLabel* m_model;
    QLabel* m_port;
    QLabel* m_meter;
    QLabel* m_state;
    QLabel* m_note;
    QLabel* m_kept;
};
