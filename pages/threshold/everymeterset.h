#pragma once

#include <QDialog>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "meter/devicetype.h"
#include "meter/meterlink.h"
#include "meter/writereport.h"
#include "thresholds/thresholdmodel.h"

class QLabel;
class QPushButton;
class QTreeWidget;

// "Set every meter": the page's table written into every connected meter of the model at once,
// each on a link of its own, none waiting for another. The dialog first searches, then lists
// each meter (port, identity); "Set all" writes every row into each and reads it back, showing
// each meter's progress and its verified outcome. Stop ends every meter between rows (the row
// being written finishes whole); a meter that fails stops only itself. Each write is handed to
// `keep` (for the history) as it ends, or when the dialog goes while meters are written.
class CEveryMeterSetDialog : public QDialog {
    Q_OBJECT

  public:
    using Keeper = std::function<void(const tarvex::CMeterLink& link,
                                      const std::optional<tarvex::WriteReport>&)>;
    CEveryMeterSetDialog(tarvex::DeviceType type, const tarvex::threshold::ThresholdTable& table,
                         std::string sysfsRoot, Keeper keep, QWidget* parent);
    ~CEveryMeterSetDialog() override;

    // Columns of the list.
    enum Column { kPort, kMeter, kProgress, kOutcome };

    QTreeWidget* Meters() const { return m_list; }
    QPushButton* SetAllButton() const { return m_setAll; }
    QPushButton* StopButton() const { return m_stop; }
    QLabel* Status() const { return m_status; }
    // True once the search is over and, after Set all, every meter has ended.
    bool Idle() const { return m_running == 0; }

    // Closing while the search runs ends it, then the dialog; while meters are written it stops
    // them (as Stop does), and the dialog stays to show how far each came.
    void reject() override;

  private:
    struct MeterRun;

    void Search();
    void ShowMeters(const std::vector<std::string>& ports);
    void SetAll();
    void StopAll();
    void ShowProgress(std::size_t meter, int done, int of, bool readBack);
    void MeterEnded(std::size_t meter);
    // Hands the meter's write over for the history, once.
    void Keep(MeterRun& run);

    const tarvex::DeviceType m_type;
    const tarvex::threshold::ThresholdTable m_table;  // the page's table at the dialog's opening
    const std::string m_sysfsRoot;
    const Keeper m_keep;
    std::vector<std::unique_ptr<MeterRun>> m_meters;
    std::stop_source m_searchStop;
    std::stop_source m_writeStop;
    std::jthread m_search;
    int m_running = 0;  // the search, or the meters still being written
    QLabel* m_status = nullptr;
    QTreeWidget* m_list = nullptr;
    QPushButton* m_setAll = nullptr;
    QPushButton* m_stop = nullptr;
    QPushButton* m_close = nullptr;
};
