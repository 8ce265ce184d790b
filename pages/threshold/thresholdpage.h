#pragma once

#include <QString>
#include <string>

#include "grid/gridtypes.h"
#include "meter/meterlink.h"
#include "pages/tablepage.h"
#include "thresholds/thresholdmodel.h"
#include "thresholds/thresholdoperations.h"
#include "ui/operationrunner.h"
#include "ui/pendinguploads.h"
#include "ui/qtpagehost.h"

class CIconButton;
class CVirtualGridCtrl;
class QHelpEvent;
class QKeyEvent;
class QToolButton;

// The "Threshold" page: the meter's threshold table (template 130, 480 × 215 dialog units) in a
// grid the operator edits, with Upload and Set on worker threads, Save and Open. After a Set the
// page marks the cells the meter holds differently, with the meter's value as their tooltip; a
// cell coloured for limits out of order says which are, and each heading what it stands for.
// Upload and Set share the page's link, so one excludes the other. Open asks before it replaces
// edits not yet saved. Closing the page cancels a running operation and waits for it to end,
// which takes moments, never a link time-out.
class CThresholdPage : public CTablePage, public IGridOwner {
    Q_OBJECT

  public:
    // `sysfsRoot`: where the port list is read ("/sys" outside tests).
    CThresholdPage(tarvex::DeviceType deviceType, HeaderFieldReader readHeader,
                   QWidget* parent = nullptr, std::string sysfsRoot = "/sys");
    ~CThresholdPage() override;

    CVirtualGridCtrl* Grid() const { return m_grid; }
    CIconButton* Button(int id) const;
    // Beside Set: its menu sets the table into every connected meter of the model.
    QToolButton* SetEveryMeterButton() const { return m_setEveryMeter; }
    QWidget* Control(int id) const { return m_host.Control(id); }
    // What the window's status line says of this page.
    CPageStatus& Status() { return m_host.Status(); }
    const tarvex::threshold::ThresholdTable& Table() const { return m_table; }
    // The operator edited the table since it was last saved, opened or uploaded.
    bool HasUnsavedEdits() const { return m_unsavedEdits; }
    // Edits not yet set into the meter: typed since the table last came from the meter, a file
    // or the history, or since the last Set that went through.
    bool HasUnsentEdits() const { return m_unsentEdits; }

    void OnGridNotify(GRIDNOTIFY& record) override;

    // Whether the key filter drops `event` while the grid's cursor is outside column 1: value
    // cells take digits, the minus sign and the decimal point, and keep their editing and
    // navigation keys.
    static bool FilteredOut(const QKeyEvent& event);

  protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void BuildButtons();
    void InitGrid();
    void BuildHeader();
    void LayoutGrid(bool record);
    void OnGetDispInfo(GRIDNOTIFY& record);
    void OnSetDispInfo(GRIDNOTIFY& record);
    void RefuseName(int row, const QString& typed, const std::string& problem);
    void BuildSetEveryMeter();
    void OnSetEveryMeter();
    bool SettableTable();
    void Start(void (tarvex::threshold::ThresholdOperations::*operation)(), int button);
    bool StopOperation() override;
    void OnSave();
    void OnOpen();
    // Asks before the edits not yet saved are replaced by `replacement` (named in the question).
    bool MayReplaceEdits(const QString& replacement);
    void OperationEnded(tarvex::Outcome outcome);
    void OnHistory();
    std::string OpenKept(tarvex::history::UploadHistory& history,
                         const tarvex::history::KeptUpload& upload);
    void ShowKept(const std::optional<tarvex::history::KeptUpload>& upload);
    void KeptDeleted(std::int64_t id) override;
    bool ShowTip(const QHelpEvent& event);
    // The tooltip of a cell: what the meter holds, or why its limits are out of order.
    QString CellTip(GridCell cell) const;

    OperationRunner m_runner;  // cancelled and joined first thing in the destructor
    QtPageHost m_host;
    const std::string m_sysfsRoot;
    tarvex::CMeterLink m_link;
    tarvex::threshold::ThresholdTable m_table;  // UI thread only
    CVirtualGridCtrl* m_grid = nullptr;
    QToolButton* m_setEveryMeter = nullptr;  // "Set every connected meter" beside Set
    tarvex::threshold::ThresholdOperations m_operations;
    // Rows of the shown table the meter gave: fewer than ten for an interrupted kept upload.
    int m_rowsFromMeter = tarvex::threshold::kRowCount;
    std::optional<tarvex::history::KeptUpload> m_kept;  // the kept upload shown, when one is
    QMargins m_gridMargins;  // left and top position, right and bottom distance to the edges
    bool m_unsavedEdits = false;
    bool m_unsentEdits = false;
    // While a Set has not ended on the page: the header fields when it started, kept with it.
    std::optional<HeaderFields> m_setHeader;
    PendingUploads m_uploads;
};
