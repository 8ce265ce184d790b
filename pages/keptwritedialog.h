#pragma once

#include <QDialog>

#include "history/uploadhistory.h"
#include "meter/writereport.h"

class QTreeWidget;

// A kept write into the meter, opened from History: when and where it went, how it ended, what
// the meter acknowledged and what the read-back found, and its change list (each cell, name or
// factor from what the meter held, "not known" where that was not read, to what was sent).
class CKeptWriteDialog : public QDialog {
    Q_OBJECT

  public:
    CKeptWriteDialog(const tarvex::history::KeptUpload& kept, const tarvex::WriteReport& write,
                     QWidget* parent);

    QTreeWidget* Changes() const { return m_changes; }
    // The lines over the change list, as shown.
    QString Facts() const { return m_facts; }

  private:
    QTreeWidget* m_changes = nullptr;
    QString m_facts;
};
