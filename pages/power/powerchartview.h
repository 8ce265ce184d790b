#pragma once

#include <QPointF>
#include <QScrollArea>
#include <QStringList>
#include <optional>
#include <vector>

#include "pages/power/chartzoom.h"
#include "pages/power/powerchart.h"
#include "records/powerreportdata.h"

class GridBands;

// The "Chart" view beside the Optical Power grid: every wavelength's chart, one under the
// other, scrolled when the page is too low for all of them; while bands are shown each chart
// draws the position's three limits. Over a plot the pointer reads the nearest record, the wheel
// zooms the record axis around the pointer (elsewhere it scrolls the charts), a drag pans and a
// double click shows every record again; all charts share one record window, so a record stands
// at the same place in each. Reads the page's records and bands when it paints after a change,
// on the UI thread.
class CPowerChartView : public QScrollArea {
    Q_OBJECT

  public:
    CPowerChartView(const tarvex::power::PowerRecords& records, const GridBands& bands,
                    QWidget* parent);

    // The records or the bands changed: the charts are read again when next painted.
    void SeriesChanged();
    // The charts as shown: each wavelength's readings, with the limits while bands are shown.
    const std::vector<tarvex::power::ChartSeries>& Series();

    // The records the charts show: all of them until the operator zooms.
    RecordWindow Window() const;
    // Every record again (a double click; the records were cleared for a new upload).
    void ShowAllRecords();
    // Where chart `chart` (a wavelength position) draws, in the coordinates of the charts'
    // surface (widget()).
    PowerChartFrame Frame(int chart);
    // What the pointer reads, a line each: the record and wavelength of the point nearest it on
    // the chart under it, the power as the grid shows it, and the band while bands are shown.
    // Empty while the pointer is over no plot.
    QStringList Reading();

  private:
    class Canvas;
    struct Pointed {
        int chart = 0;
        const tarvex::power::ChartPoint* point = nullptr;
    };
    // A drag that pans: where it began, on which window, at how many pixels per record.
    struct Drag {
        double fromX = 0.0;
        RecordWindow window;
        double scale = 1.0;
    };

    QRectF ChartArea(int chart);
    // The chart whose plot holds `position`.
    std::optional<int> PlotAt(QPointF position);
    std::optional<Pointed> PointedAt();
    QStringList ReadingOf(const Pointed& pointed);
    void Paint(QPainter& painter);
    void PaintReading(QPainter& painter);
    void PointerMoved(QPointF position, bool dragging);
    void Pressed(QPointF position);
    void Released();
    bool Wheeled(QPointF position, int angle);
    void Show(const RecordWindow& window);

    const tarvex::power::PowerRecords& m_records;
    const GridBands& m_bands;
    std::vector<tarvex::power::ChartSeries> m_series;
    bool m_stale = true;                 // m_series no longer matches the records or the bands
    std::optional<RecordWindow> m_zoom;  // nothing: every record, however many arrive
    std::optional<QPointF> m_pointer;    // over the charts' surface
    std::optional<Drag> m_drag;
    Canvas* m_canvas = nullptr;
};
