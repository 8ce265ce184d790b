#pragma once

#include <QWidget>
#include <memory>
#include <string>

#include "factors/adjustfactors.h"
#include "meter/devicetype.h"
#include "meter/meterlink.h"
#include "pages/pagehistory.h"
#include "ui/operationrunner.h"
#include "ui/pendinguploads.h"
#include "ui/qtpagehost.h"

class QLineEdit;
class QPushButton;

// The "Adjust value" page: the meter's calibration factors with Upload, Set and Reset. Each
// button runs its operation on a worker thread; closing the page cancels a running operation
// and waits for it to end, which takes moments, never a link time-out.
class CAdjustvalueDlg : public QWidget {
    Q_OBJECT

  public:
    // `sysfsRoot`: where the port list is read ("/sys" outside tests).
    explicit CAdjustvalueDlg(tarvex::DeviceType deviceType, QWidget* parent = nullptr,
                             std::string sysfsRoot = "/sys");
    ~CAdjustvalueDlg() override;

    QPushButton* Button(int id) const;
    QLineEdit* Edit(int id) const;
    // What the window's status line says of this page.
    CPageStatus& Status() { return m_host.Status(); }
    // Whether a factor was typed since the last operation that went through (an Upload, Set or
    // Reset replaces what the edits show).
    bool HasUnsentEdits() const { return m_unsentEdits; }
    // Where each Upload's factors are kept, with the main window's header fields at the time
    // (nothing is kept without it).
    void UseHistory(std::shared_ptr<CPageHistory> history, HeaderFieldReader readHeader);

  private:
    void BuildControls(tarvex::DeviceType deviceType);
    void Start(void (tarvex::adjust::AdjustFactorOperations::*operation)());
    void OperationEnded(tarvex::Outcome outcome);

    OperationRunner m_runner;  // cancelled and joined first thing in the destructor
    QtPageHost m_host;
    tarvex::CMeterLink m_link;
    tarvex::adjust::AdjustFactorOperations m_operations;
    std::shared_ptr<CPageHistory> m_history;
    HeaderFieldReader m_readHeader;
    PendingUploads m_uploads;
    // While a Set or Reset has not ended on the page: the header fields when it started.
    std::optional<HeaderFields> m_writeHeader;
    bool m_unsentEdits = false;
};
