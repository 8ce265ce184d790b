#pragma once

#include <QMargins>
#include <QString>
#include <string>

#include "grid/gridtypes.h"
#include "meter/meterlink.h"
#include "pages/power/powerrecords.h"
#include "pages/power/powerupload.h"
#include "pages/tablepage.h"
#include "ui/operationrunner.h"
#include "ui/qtpagehost.h"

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
    const tarvex::power::PowerRecords& Records() const { return m_records; }

    void OnGridNotify(GRIDNOTIFY& record) override;

  protected:
    void resizeEvent(QResizeEvent* event) override;
    void SettingsGiven() override;

  private:
    void OnInitDialog();
    void BuildControls();
    void InitGrid();
    void RecordGridMargins();
    void ApplyGridMargins();
    void OnUpload();
    void OnSave();
    void OnReport();
    void OnChart();
    void OnHistory();
    void UploadEnded(tarvex::Outcome outcome);
    std::string OpenKept(tarvex::history::UploadHistory& history,
                         const tarvex::history::KeptUpload& upload);
    void RecordsChanged(int record);
    void FollowRecord(int record);

    OperationRunner m_runner;  // cancelled and joined first thing in the destructor
    QtPageHost m_host;
    tarvex::CMeterLink m_link;
    tarvex::power::PowerRecords m_records;  // changed on the UI thread only
    tarvex::power::PowerUpload m_upload;
    CVirtualGridCtrl* m_grid = nullptr;
    CPowerChartView* m_chart = nullptr;  // shares the grid's place while shown
    QMargins m_gridMargins;  // grid's left and top, and its distances to the right and bottom
};
