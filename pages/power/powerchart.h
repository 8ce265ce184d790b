#pragma once

#include <QColor>
#include <QRectF>

#include "pages/power/powerreportdata.h"

class QPainter;

// The chart of one wavelength: the power of each record (dBm) against its number, with the
// meter's out-of-range marks along the top and bottom edges. Sizes follow the painter's font on
// its device, so the same painting serves the screen and the printed report.
void PaintPowerChart(QPainter& painter, const QRectF& area, const tarvex::power::ChartSeries& series,
                     int recordCount);

// The colours that pick out the meter's marks, in the chart and in the report's table.
QColor RangeMarkColor(tarvex::power::RangeMark mark);
