#pragma once

#include <QDateTime>
#include <QDialog>
#include <QString>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

class QLabel;
class QPushButton;
class QTreeWidget;

// One kept upload as the History list shows it.
struct KeptUploadLine {
    std::int64_t id = 0;
    QDateTime when;  // local time
    QString count;   // records or rows: "12", "2 of 12"
    bool interrupted = false;
    QString note;
    QString meter;  // which meter ("none": a port without an identity; empty: not known then)
};

// A page's "History": the uploads kept of its model, newest first (date, time, records or rows,
// an interrupted mark, the meter, the operator's note at the time). "Open" gives the chosen one back to the
// page; "Delete" asks first, then removes it for good and shows the list again.
class CHistoryDialog : public QDialog {
    Q_OBJECT

  public:
    struct Source {
        std::function<std::vector<KeptUploadLine>()> list;
        // Removes a kept upload; an empty text when done, otherwise why not.
        std::function<QString(std::int64_t id)> remove;
    };

    // `countCaption`: "Records" or "Rows".
    CHistoryDialog(const QString& countCaption, Source source, QWidget* parent);

    // The upload the operator opened, once the dialog was accepted.
    std::optional<std::int64_t> Chosen() const { return m_chosen; }
    QTreeWidget* List() const { return m_list; }
    QPushButton* OpenButton() const { return m_open; }
    QPushButton* DeleteButton() const { return m_delete; }

    static QString WhenText(const QDateTime& when);

  private:
    void Fill();
    std::optional<std::int64_t> Selected() const;
    void OnOpen();
    void OnDelete();
    void SelectionChanged();

    Source m_source;
    QLabel* m_empty = nullptr;  // shown instead of an empty list
    QTreeWidget* m_list = nullptr;
    QPushButton* m_open = nullptr;
    QPushButton* m_delete = nullptr;
    std::optional<std::int64_t> m_chosen;
};
