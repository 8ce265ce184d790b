#include "pages/power/powerchart.h"

#include <QFontMetricsF>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <limits>

#include "ui/readabletext.h"

namespace {

using tarvex::power::ChartPoint;
using tarvex::power::ChartSeries;
using tarvex::power::RangeMark;

const QColor kReadingColor(0x00, 0x5B, 0x96);

// The chart's colours for the paper it is drawn on, the painter's background: the printed ones
// on white (and any light paper), their light counterparts on a dark theme's cells.
struct ChartInk {
    QColor text, grid, frame, limit, reading;
};
ChartInk InkOn(const QPainter& painter) {
    static const ChartInk kOnLight{
        Qt::black, {0xD8, 0xD8, 0xD8}, {0x60, 0x60, 0x60}, {0x30, 0x30, 0x30}, kReadingColor};
    static const ChartInk kOnDark{
        Qt::white, {0x50, 0x50, 0x50}, {0xA8, 0xA8, 0xA8}, {0xD8, 0xD8, 0xD8}, {0x6C, 0xB4, 0xEE}};
    const QColor paper = painter.background().color();
    return ui::Contrast(Qt::black, paper) >= ui::Contrast(Qt::white, paper) ? kOnLight : kOnDark;
}

// The largest dot of a reading (its radius) and a mark's triangle, by the font's line height.
double DotSize(double line) { return line / 4; }
double MarkSize(double line) { return line * 0.45; }
// The width of the grid's and the ticks' lines.
double ThinLine(double line) { return line / 14; }

using Axis = PowerChartFrame::Axis;

// 1, 2 or 5 times a power of ten, giving about `intervals` intervals over `span`.
double RoundStep(double span, int intervals) {
    const double raw = span / intervals;
    const double magnitude = std::pow(10.0, std::floor(std::log10(raw)));
    for (const double factor : {1.0, 2.0, 5.0}) {
        if (raw <= factor * magnitude) return factor * magnitude;
    }
    return 10.0 * magnitude;
}

// The power axis over the readings, widened to whole ticks (-50 to 0 dBm when there are none).
Axis PowerAxis(const ChartSeries& series) {
    double low = std::numeric_limits<double>::infinity();
    double high = -low;
    for (const ChartPoint& point : series.points) {
        if (point.mark != RangeMark::None) continue;
        low = std::min(low, point.dbm);
        high = std::max(high, point.dbm);
    }
    if (series.limits) {
        low = std::min(low, series.limits->fail);
        high = std::max(high, series.limits->pass);
    }
    if (low > high) {
        low = -50.0;
        high = 0.0;
    }
    if (high - low < 1.0) {
        low -= 1.0;
        high += 1.0;
    }
    const double step = RoundStep(high - low, 5);
    return {std::floor(low / step) * step, std::ceil(high / step) * step, step};
}

// The records of `window`, ticked at whole multiples of the step.
Axis RecordAxis(const RecordWindow& window) {
    return {window.first, window.last, std::max(1.0, RoundStep(window.Span(), 8))};
}

// Whether a shape `halfWidth` either side of `x` lies within the plot's frame: a reading beyond
// the record axis's window is left out, not drawn over the frame.
bool Across(const PowerChartFrame& frame, double x, double halfWidth) {
    return x - halfWidth >= frame.Plot().left() && x + halfWidth <= frame.Plot().right();
}

QString AxisLabel(double value, double step) {
    return QString::number(value, 'f', step < 1.0 ? 1 : 0);  // '.' whatever the locale
}

void DrawPowerTicks(QPainter& painter, const PowerChartFrame& frame, double lineWidth) {
    const QFontMetricsF metrics(painter.font(), painter.device());
    const Axis& axis = frame.Power();
    const QRectF& plot = frame.Plot();
    for (double value = axis.low; value <= axis.high + axis.step / 2; value += axis.step) {
        const double y = frame.Y(value);
        painter.setPen(QPen(InkOn(painter).grid, lineWidth));
        painter.drawLine(QPointF(plot.left(), y), QPointF(plot.right(), y));
        painter.setPen(QPen(InkOn(painter).frame, lineWidth));
        const QRectF label(plot.left() - metrics.height() * 4.2, y - metrics.height() / 2,
                           metrics.height() * 4, metrics.height());
        painter.drawText(label, Qt::AlignRight | Qt::AlignVCenter, AxisLabel(value, axis.step));
    }
}

// Each label centred under its tick, but moved in where it would pass an edge of `area`.
void DrawRecordTicks(QPainter& painter, const PowerChartFrame& frame, const QRectF& area,
                     double lineWidth) {
    const QFontMetricsF metrics(painter.font(), painter.device());
    const Axis& axis = frame.Records();
    const QRectF& plot = frame.Plot();
    painter.setPen(QPen(InkOn(painter).frame, lineWidth));
    const double first = std::ceil(axis.low / axis.step) * axis.step;
    for (double record = first; record <= axis.high; record += axis.step) {
        const double x = frame.X(record);
        painter.drawLine(QPointF(x, plot.bottom()), QPointF(x, plot.bottom() + metrics.height() / 4));
        const QString text = AxisLabel(record, 1.0);
        const double width = metrics.horizontalAdvance(text) + lineWidth * 2;
        const double left = std::clamp(x - width / 2, area.left(), area.right() - width);
        painter.drawText(
            QRectF(left, plot.bottom() + metrics.height() / 4, width, metrics.height()),
            Qt::AlignHCenter | Qt::AlignTop, text);
    }
}

// One dot per reading, not a line through them: consecutive records are separate measurements,
// often of other fibres, and on RV7B a wavelength is measured only in some records.
void DrawReadings(QPainter& painter, const PowerChartFrame& frame, const ChartSeries& series,
                  double dotSize) {
    // Dots shrink as the records crowd, so a thousand still read as single readings.
    const Axis& records = frame.Records();
    const double spacing = frame.Plot().width() / (records.high - records.low + 1.0);
    const double radius = std::clamp(spacing * 0.35, dotSize * 0.5, dotSize);
    painter.setPen(Qt::NoPen);
    painter.setBrush(InkOn(painter).reading);
    for (const ChartPoint& point : series.points) {
        if (point.mark != RangeMark::None || !Across(frame, frame.X(point.record), radius)) {
            continue;
        }
        painter.drawEllipse(frame.Centre(point), radius, radius);
    }
}

// The position's Pass, Warn and Fail across the plot, dashed, each named at its right end.
void DrawLimits(QPainter& painter, const PowerChartFrame& frame, const ChartSeries& series,
                double lineWidth) {
    if (!series.limits) return;
    const QFontMetricsF metrics(painter.font(), painter.device());
    const QRectF& plot = frame.Plot();
    const std::pair<const char*, double> limits[] = {{"Pass", series.limits->pass},
                                                     {"Warn", series.limits->warn},
                                                     {"Fail", series.limits->fail}};
    for (const auto& [name, dbm] : limits) {
        const double y = frame.Y(dbm);
        painter.setPen(QPen(InkOn(painter).limit, lineWidth * 2, Qt::DashLine));
        painter.drawLine(QPointF(plot.left(), y), QPointF(plot.right(), y));
        painter.setPen(InkOn(painter).limit);
        const QString caption = QString::fromUtf8(name);
        const double width = metrics.horizontalAdvance(caption) + lineWidth * 4;
        painter.drawText(
            QRectF(plot.right() - width, y - metrics.height(), width, metrics.height()),
            Qt::AlignRight | Qt::AlignBottom, caption);
    }
}

// A small triangle at the top edge pointing up (above the range) or at the bottom edge
// pointing down (below it).
QPolygonF MarkTriangle(QPointF tip, double size, RangeMark mark) {
    const double base = mark == RangeMark::Above ? size : -size;
    return QPolygonF{tip, QPointF(tip.x() - size / 2, tip.y() + base),
                     QPointF(tip.x() + size / 2, tip.y() + base)};
}

void DrawMarks(QPainter& painter, const PowerChartFrame& frame, const ChartSeries& series,
               double size) {
    painter.setPen(Qt::NoPen);
    for (const ChartPoint& point : series.points) {
        if (point.mark == RangeMark::None || !Across(frame, frame.X(point.record), size / 2)) {
            continue;
        }
        const bool above = point.mark == RangeMark::Above;
        const QPointF tip(frame.X(point.record),
                          above ? frame.Plot().top() : frame.Plot().bottom());
        painter.setBrush(RangeMarkColor(point.mark));
        painter.drawPolygon(MarkTriangle(tip, size, point.mark));
    }
}

// The key to the marks at the right end of `line`; returns where the text before it must end.
double DrawKey(QPainter& painter, const QRectF& line) {
    const QFontMetricsF metrics(painter.font(), painter.device());
    const double size = metrics.height() * 0.5;
    double right = line.right();
    for (const auto& [mark, text] : {std::pair{RangeMark::Below, "below range"},
                                     std::pair{RangeMark::Above, "above range"}}) {
        const QString caption = QString::fromUtf8(text);
        const double width = metrics.horizontalAdvance(caption);
        painter.setPen(InkOn(painter).text);
        painter.drawText(QRectF(right - width, line.top(), width, line.height()),
                         Qt::AlignRight | Qt::AlignVCenter, caption);
        const double tipY = line.center().y() + (mark == RangeMark::Above ? -size / 2 : size / 2);
        painter.setPen(Qt::NoPen);
        painter.setBrush(RangeMarkColor(mark));
        painter.drawPolygon(MarkTriangle(QPointF(right - width - size, tipY), size, mark));
        right -= width + size * 3;
    }
    return right + size;  // the last triangle reaches to 1.5 sizes right of `right`
}

// The title on the left, the key to the marks on the right. Where both do not fit, the title
// is shortened; where even the key does not fit, the title has the line to itself.
void DrawTitle(QPainter& painter, const QRectF& line, const QString& wavelength) {
    const QFontMetricsF metrics(painter.font(), painter.device());
    const QString title = wavelength + QStringLiteral(": power (dBm) by record No.");
    const double keyWidth =
        metrics.horizontalAdvance(QStringLiteral("below range above range")) + metrics.height() * 4;
    const bool keyFits = line.width() - keyWidth >= metrics.horizontalAdvance(wavelength + u':');
    const double titleRight = keyFits ? DrawKey(painter, line) : line.right();
    const double titleWidth = std::max(0.0, titleRight - line.left());
    painter.setPen(InkOn(painter).text);
    painter.drawText(QRectF(line.left(), line.top(), titleWidth, line.height()),
                     Qt::AlignLeft | Qt::AlignVCenter,
                     metrics.elidedText(title, Qt::ElideRight, titleWidth));
}

}  // namespace

QColor RangeMarkColor(RangeMark mark) {
    switch (mark) {
        case RangeMark::Above:
            return {0xC6, 0x28, 0x28};
        case RangeMark::Below:
            return {0x6A, 0x1B, 0x9A};
        case RangeMark::None:
            break;
    }
    return kReadingColor;
}

QRectF PowerChartPlot(const QFontMetricsF& metrics, const QRectF& area) {
    const double line = metrics.height();
    return area.adjusted(line * 4.6, line * 1.9, -line * 0.8, -line * 1.6);
}

PowerChartFrame::PowerChartFrame(const QFontMetricsF& metrics, const QRectF& area,
                                 const ChartSeries& series, const RecordWindow& records)
    : m_line(metrics.height()),
      m_plot(PowerChartPlot(metrics, area)),
      m_records(RecordAxis(records)),
      m_power(PowerAxis(series)) {
    // Room for the largest dot and half a mark's triangle, with its edge.
    const double inset = std::max(DotSize(m_line), MarkSize(m_line) / 2) + ThinLine(m_line) * 2;
    m_data = m_plot.adjusted(inset, inset, -inset, -inset);
}

bool PowerChartFrame::HasPlot() const {
    return m_plot.width() > m_line && m_plot.height() > m_line;
}

double PowerChartFrame::X(double record) const {
    return m_data.left() +
           (record - m_records.low) / (m_records.high - m_records.low) * m_data.width();
}

double PowerChartFrame::Y(double dbm) const {
    return m_data.bottom() - (dbm - m_power.low) / (m_power.high - m_power.low) * m_data.height();
}

double PowerChartFrame::RecordAt(double x) const {
    return m_records.low + (x - m_data.left()) / RecordScale();
}

QPointF PowerChartFrame::Centre(const ChartPoint& point) const {
    const double x = X(point.record);
    const double half = MarkSize(m_line) / 2;
    switch (point.mark) {
        case RangeMark::Above:
            return {x, m_plot.top() + half};
        case RangeMark::Below:
            return {x, m_plot.bottom() - half};
        case RangeMark::None:
            break;
    }
    return {x, Y(point.dbm)};
}

void PaintPowerChart(QPainter& painter, const QRectF& area, const ChartSeries& series,
                     const RecordWindow& records) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const QFontMetricsF metrics(painter.font(), painter.device());
    const double line = metrics.height();
    const double thin = ThinLine(line);
    const PowerChartFrame frame(metrics, area, series, records);
    const QRectF& plot = frame.Plot();
    // The key ends where the plot does.
    DrawTitle(painter, QRectF(area.left(), area.top(), plot.right() - area.left(), line * 1.2),
              QString::fromStdString(series.wavelength));
    if (frame.HasPlot()) {
        DrawPowerTicks(painter, frame, thin);
        DrawRecordTicks(painter, frame, area, thin);
        painter.setPen(QPen(InkOn(painter).frame, thin * 1.5));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(plot);
        DrawLimits(painter, frame, series, thin);
        DrawReadings(painter, frame, series, DotSize(line));
        DrawMarks(painter, frame, series, MarkSize(line));
    }
    painter.restore();
}
