#pragma once

#include <QMargins>
#include <QString>
#include <functional>
#include <optional>
#include <string>

#include "grid/gridtypes.h"
#include "meter/meterlink.h"
#include "pages/power/bandschooser.h"
#include "pages/power/gridbands.h"
#include "pages/power/powerreport.h"
#include "records/powerrecords.h"
#include "records/powerupload.h"
#include "pages/tablepage.h"
#include "ui/operationrunner.h"
#include "ui/qtpagehost.h"

class CBandsPanel;
class CIconButton;
class CPowerChartView;
class CVirtualGridCtrl;

// The "Optical Power" page: the meter's stored power records (template 131, 476 × 215 dialog
// units) in a read-only grid, with Upload and Save, a printable Report and a Chart view. The
// upload runs on a worker thread and hands each record to the page's tables as it arrives;
// closing the page cancels it and waits for it to end, which takes moments, never a link
// time-out.
class CPowerPage : public CTablePage, public IGridOwner {
    Q_OBJECT

  public:
    // `sysfsRoot`: where the port list is read ("/sys" outside tests).
    CPowerPage(tarvex::DeviceType deviceType, HeaderFieldReader readHeader,
               QWidget* parent = nullptr, std::string sysfsRoot = "/sys");
    ~CPowerPage() override;

    CVirtualGridCtrl* Grid() const { return m_grid; }
    // The charts beside the grid; hidden until the operator asks for them with "Chart".
    CPowerChartView* Chart() const { return m_chart; }
    QWidget* Control(int id) const { return m_host.Control(id); }
    // What the window's status line says of this page.
    CPageStatus& Status() { return m_host.Status(); }
    const tarvex::power::PowerRecords& Records() const { return m_records; }

    void OnGridNotify(GRIDNOTIFY& record) override;

    // The Threshold page's table as it stands, handed over by the window; without it the
    // bands come from a threshold file only.
    using ThresholdTableSource = std::function<const tarvex::threshold::ThresholdTable*()>;
    void SetThresholdTableSource(ThresholdTableSource source) {
        m_thresholdTable = std::move(source);
    }
    // Asks which bands to show ("Bands"), given the choice shown last: the chooser dialog unless
    // a test gives its own. A choice shown is remembered between runs.
    using BandsChooserFn =
        std::function<BandsChoice(const tarvex::threshold::ThresholdTable* pageTable,
                                  bool bandsShown, const std::optional<CAppSettings::Bands>& last)>;
    void SetBandsChooser(BandsChooserFn chooser) { m_chooseBands = std::move(chooser); }
    // Tints each judged Power cell by its band in `position`, with the key and the counts under
    // the grid; ClearBands returns to the plain grid.
    void ShowBands(const tarvex::power::PositionLimits& position, const QString& source);
    void ClearBands();
    const GridBands& Bands() const { return m_bands; }
    CBandsPanel* BandsPanel() const { return m_bandsPanel; }

  protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void SettingsGiven() override;

  private:
    void OnInitDialog();
    void BuildControls();
    void InitGrid();
    void RecordGridMargins();
    void ApplyGridMargins();
    void OnUpload();
    bool StopOperation() override;
    void OnSave();
    void OnReport();
    ReportHeading Heading(const HeaderFields& header) const;
    void OnChart();
    void OnHistory();
    void UploadEnded(tarvex::Outcome outcome);
    void KeptDeleted(std::int64_t id) override;
    void ShowKeptMark(const QString& mark);
    QString RecordsNote() const;
    std::string OpenKept(tarvex::history::UploadHistory& history,
                         const tarvex::history::KeptUpload& upload);
    void OnBands();
    void BandsChanged();
    void RecordsChanged(int record);
    void FollowRecord(int record);

    OperationRunner m_runner;  // cancelled and joined first thing in the destructor
    QtPageHost m_host;
    tarvex::CMeterLink m_link;
    tarvex::power::PowerRecords m_records;  // changed on the UI thread only
    // The kept upload the records come from, until the next Upload: its report is headed by the
    // company, user, note and time it was kept with.
    std::optional<tarvex::history::KeptUpload> m_kept;  // the kept upload shown, when one is
    tarvex::power::PowerUpload m_upload;
    CVirtualGridCtrl* m_grid = nullptr;
    CPowerChartView* m_chart = nullptr;  // shares the grid's place while shown
    GridBands m_bands{m_records};
    CBandsPanel* m_bandsPanel = nullptr;  // under the grid while bands are shown
    ThresholdTableSource m_thresholdTable;
    BandsChooserFn m_chooseBands;
    bool m_bandsRefreshQueued = false;  // records arrived; their bands are placed once, later
    QMargins m_gridMargins;  // grid's left and top, and its distances to the right and bottom
};
