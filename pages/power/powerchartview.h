#pragma once

#include <QScrollArea>
#include <vector>

#include "records/powerreportdata.h"

// The "Chart" view beside the Optical Power grid: every wavelength's chart, one under the
// other, scrolled when the page is too low for all of them. Reads the page's records when it
// paints after a change, on the UI thread.
class CPowerChartView : public QScrollArea {
    Q_OBJECT

  public:
    CPowerChartView(const tarvex::power::PowerRecords& records, QWidget* parent);

    // The records changed: the charts are read again when next painted.
    void RecordsChanged();
    const std::vector<tarvex::power::ChartSeries>& Series();

  private:
    class Canvas;

    const tarvex::power::PowerRecords& m_records;
    std::vector<tarvex::power::ChartSeries> m_series;
    bool m_stale = true;  // m_series no longer matches the records
    Canvas* m_canvas = nullptr;
};
