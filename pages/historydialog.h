#pragma once

#include <QDateTime>
#include <QDialog>
#include <QString>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

// One kept upload or write into the meter as the History list shows it.
struct KeptUploadLine {
    std::int64_t id = 0;
    QDateTime when;  // local time
    bool write = false;
    QString kind;   // "Upload", or what the write was: "Set", "Reset"
    QString count;  // records or rows: "12", "2 of 12"; a write's changes
    QString state;  // "interrupted" for an upload that ended early; a write's ending
    QString company;
    QString user;
    QString note;
    QString port;
    QString meter;  // which meter ("none": a port without an identity; empty: not known then)
};

// A page's "History": the uploads (and writes into the meter) kept of its model, newest first,
// with their number, date and time, kind, count, state, meter, port and the operator's fields
// at the time. A filter narrows the list by kind, by text in the operator's fields, port and
// meter, and by date. "Open" gives the chosen one back to the page; "Delete" asks first, then
// removes it for good and shows the list again.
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
    // What stands in place of an empty list: that nothing is kept, or that nothing matches.
    QLabel* EmptyNote() const { return m_empty; }
    // The filter: kind (every kind, uploads, writes), text, and the dates from and to.
    QComboBox* KindFilter() const { return m_kind; }
    QLineEdit* TextFilter() const { return m_text; }
    QDateEdit* FromDate() const { return m_from; }
    QDateEdit* ToDate() const { return m_to; }

    static QString WhenText(const QDateTime& when);

  private:
    void BuildFilter(class QGridLayout& layout);
    void Fill();
    void ApplyFilter();
    bool Passes(const QTreeWidgetItem& item) const;
    std::optional<std::int64_t> Selected() const;
    void OnOpen();
    void OnDelete();
    void SelectionChanged();

    Source m_source;
    std::vector<KeptUploadLine> m_lines;  // as last listed, in the list's order
    QLabel* m_empty = nullptr;            // shown instead of an empty list
    QComboBox* m_kind = nullptr;
    QLineEdit* m_text = nullptr;
    QDateEdit* m_from = nullptr;
    QDateEdit* m_to = nullptr;
    QTreeWidget* m_list = nullptr;
    QPushButton* m_open = nullptr;
    QPushButton* m_delete = nullptr;
    std::optional<std::int64_t> m_chosen;
};
