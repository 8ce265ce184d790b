#pragma once

#include <QColor>
#include <QRectF>

#include "records/powerreportdata.h"

class QFontMetricsF;
class QPainter;

// The chart of one wavelength: the power of each record (dBm) against its number, with the
// meter's out-of-range marks along the top and bottom edges. Sizes follow the painter's font on
// its device, so the same painting serves the screen and the printed report.
// Every reading, mark and axis label stays inside `area`; readings and marks inside the plot's
// frame, whatever the area's size.
// The colours suit the painter's background: the printed ones on white, light ones on a dark
// theme's cells.
void PaintPowerChart(QPainter& painter, const QRectF& area, const tarvex::power::ChartSeries& series,
                     int recordCount);

// The plot's frame within `area`, for text measured by `metrics` (the painter's font on its
// device).
QRectF PowerChartPlot(const QFontMetricsF& metrics, const QRectF& area);

// The colours that pick out the meter's marks, in the chart and in the report's table.
QColor RangeMarkColor(tarvex::power::RangeMark mark);
