#pragma once

#include <QColor>
#include <QRectF>

#include "pages/power/chartzoom.h"
#include "records/powerreportdata.h"

class QFontMetricsF;
class QPainter;

// The chart of one wavelength: the power of each record (dBm) against its number, with the
// meter's out-of-range marks along the top and bottom edges and the position's limits when the
// series has them. Sizes follow the painter's font on its device, so the same painting serves
// the screen and the printed report.
// Every reading, mark and axis label stays inside `area`; readings and marks inside the plot's
// frame, whatever the area's size. The record axis shows `records`; the readings and marks
// beyond it are left out. The colours suit the painter's background: the printed ones on white,
// light ones on a dark theme's cells.
void PaintPowerChart(QPainter& painter, const QRectF& area,
                     const tarvex::power::ChartSeries& series, const RecordWindow& records);

// The plot's frame within `area`, for text measured by `metrics` (the painter's font on its
// device).
QRectF PowerChartPlot(const QFontMetricsF& metrics, const QRectF& area);

// Where a chart in `area` puts records and powers, for text measured by `metrics`: the plot's
// frame, and inside it the readings' rectangle, inset so that a reading on either end of an axis
// is drawn whole. The power axis spans the series' readings and limits in round steps.
class PowerChartFrame {
  public:
    // An axis from `low` to `high` with a tick every `step`.
    struct Axis {
        double low;
        double high;
        double step;
    };

    PowerChartFrame(const QFontMetricsF& metrics, const QRectF& area,
                    const tarvex::power::ChartSeries& series, const RecordWindow& records);

    // False where the area leaves no room for a plot: nothing but the title is drawn.
    bool HasPlot() const;
    double X(double record) const;
    double Y(double dbm) const;
    // The record number at `x`, the inverse of X.
    double RecordAt(double x) const;
    // Pixels per record along the record axis.
    double RecordScale() const { return m_data.width() / (m_records.high - m_records.low); }
    // Where `point` is drawn: its dot's centre, or the middle of its mark on the plot's edge.
    QPointF Centre(const tarvex::power::ChartPoint& point) const;
    const QRectF& Plot() const { return m_plot; }
    const Axis& Records() const { return m_records; }
    const Axis& Power() const { return m_power; }
    double Line() const { return m_line; }

  private:
    double m_line;
    QRectF m_plot;
    QRectF m_data;
    Axis m_records;
    Axis m_power;
};

// The colours that pick out the meter's marks, in the chart and in the report's table.
QColor RangeMarkColor(tarvex::power::RangeMark mark);
