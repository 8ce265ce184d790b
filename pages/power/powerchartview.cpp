/*
 * Draws one power chart per wavelength down a scrolled surface and turns pointer, button and wheel
 * events there into a reading, a pan or a zoom. The canvas only forwards its events; the view
 * holds the state: zoom window, pointer position, drag and cached series. Handlers change that
 * state and ask for a repaint, which draws the charts first and the reading over them. Painting
 * and hit testing use the same chart areas, series and window, so a position on the surface leads
 * back to the record drawn there.
 */
#include "pages/power/powerchartview.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>

#include "meter/wire.h"
#include "pages/power/gridbands.h"
#include "records/powertext.h"

namespace {

using tarvex::power::ChartPoint;
using tarvex::power::ChartSeries;
using tarvex::power::RangeMark;

constexpr int kChartHeightOnScreen = 190;  // pixels per wavelength
constexpr double kChartMargin = 6.0;       // pixels around each chart
constexpr double kZoomPerNotch = 0.8;      // one wheel notch in scales the record span by it
constexpr int kNotch = 120;                // wheel angle of one notch (eighths of a degree)
const QColor kPointedRing(0xE0, 0x70, 0x00);

QString Fixed2(double value) { return QString::fromStdString(tarvex::wire::FormatFixed2(value)); }

// The power as the grid shows it; a reading in another unit also as the dBm it is drawn at.
QString PowerLine(const std::string& text, const ChartPoint& point) {
    QString line = QStringLiteral("Power: ") + QString::fromStdString(text).trimmed();
    // A marked point sits on the plot's edge rather than at a measured power, so it returns before
    // any dBm value could be added.
    if (point.mark != RangeMark::None) {
        return line + (point.mark == RangeMark::Above ? QStringLiteral(" (above range)")
                                                      : QStringLiteral(" (below range)"));
    }
    const auto reading = tarvex::power::ReadPowerText(text);
    // Text that does not parse as a reading stays as the grid shows it, and one already in dBm is
    // not repeated.
    if (reading && reading->unit != tarvex::power::PowerUnit::Dbm) {
        line += QStringLiteral(" (%1 dBm)").arg(Fixed2(point.dbm));
    }
    return line;
}

QString BandLine(const tarvex::power::PowerBand& cell) {
    if (!cell.band) {
        return QStringLiteral("No band: ") + QString::fromUtf8(NoBandText(cell.reason));
    }
    QString line = QStringLiteral("Band: ") + QString::fromUtf8(BandName(*cell.band));
    if (cell.marginDb) line += QStringLiteral(", margin %1 dB").arg(Fixed2(*cell.marginDb));
    return line;
}

// The label's place: above and right of the point, turned to whichever side keeps it inside
// `bounds` (the plot, so the title and the key stay readable).
QRectF LabelPlace(QPointF point, QSizeF size, const QRectF& bounds, double gap) {
    // With a gap of 10, an 80 by 30 label for the point (100, 50) spans x 110 to 190 and y 10 to
    // 40. If the bounds end at x 150, it flips to span 10 to 90.
    QRectF label(QPointF(point.x() + gap, point.y() - gap - size.height()), size);
    if (label.right() > bounds.right()) label.moveRight(point.x() - gap);
    if (label.top() < bounds.top()) label.moveTop(point.y() + gap);
    // Clamping comes after the flips, since a flipped label can cross the opposite edge. In a plot
    // smaller than the label, the left and bottom edges hold and the text runs over the right or
    // top.
    label.moveLeft(std::max(label.left(), bounds.left()));
    label.moveBottom(std::min(label.bottom(), bounds.bottom()));
    return label;
}

}  // namespace

// The charts' drawing surface inside the scroll area: as wide as the view, tall enough for
// every wavelength. It hands the pointer and the wheel to the view.
class CPowerChartView::Canvas : public QWidget {
  public:
    // Without mouse tracking, Qt sends moves only while a button is held, and the reading would
    // not follow a hovering pointer.
    explicit Canvas(CPowerChartView* view) : QWidget(view), m_view(view) { setMouseTracking(true); }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        m_view->Paint(painter);
    }
    void mouseMoveEvent(QMouseEvent* event) override {
        m_view->PointerMoved(event->position(), event->buttons() & Qt::LeftButton);
    }
    void mousePressEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton) m_view->Pressed(event->position());
    }
    void mouseReleaseEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton) m_view->Released();
    }
    void mouseDoubleClickEvent(QMouseEvent* event) override {
        // Qt delivers the second press of a double click here instead of to mousePressEvent, so it
        // starts no drag.
        if (event->button() == Qt::LeftButton) m_view->ShowAllRecords();
    }
    void leaveEvent(QEvent*) override {
        m_view->m_pointer.reset();
        update();
    }
    // Over a plot the wheel zooms; elsewhere it goes on to scroll the charts.
    void wheelEvent(QWheelEvent* event) override {
        // An event left unaccepted passes to the parent, which is how the scroll area gets to
        // scroll.
        event->setAccepted(m_view->Wheeled(event->position(), event->angleDelta().y()));
    }

  private:
    CPowerChartView* m_view;
};

CPowerChartView::CPowerChartView(const tarvex::power::PowerRecords& records, const GridBands& bands,
                                 QWidget* parent)
    : QScrollArea(parent), m_records(records), m_bands(bands) {
    m_canvas = new Canvas(this);
    const auto wavelengths = tarvex::power::WavelengthsOf(records.Device()).size();
    // The canvas stretches with the view but never below this height: three wavelengths need 570
    // pixels, and a lower view scrolls.
    m_canvas->setMinimumHeight(static_cast<int>(wavelengths) * kChartHeightOnScreen);
    setWidget(m_canvas);
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}

// Only marks the series, so many records stored between two paints cost a single re-read.
void CPowerChartView::SeriesChanged() {
    m_stale = true;
    m_canvas->update();
}

// Re-reading replaces the vector, so references and ChartPoint pointers taken from it must not be
// kept across a SeriesChanged call.
const std::vector<ChartSeries>& CPowerChartView::Series() {
    if (m_stale) {
        m_series = tarvex::power::ChartSeriesOf(m_records);
        if (const tarvex::power::PlacedRecords* placed = m_bands.Placed()) {
            m_series = tarvex::power::WithLimits(std::move(m_series), placed->position);
        }
        m_stale = false;
    }
    return m_series;
}

RecordWindow CPowerChartView::Window() const {
    return m_zoom.value_or(WholeWindow(m_records.RecordCount()));
}

void CPowerChartView::ShowAllRecords() {
    m_zoom.reset();
    m_canvas->update();
}

// A window as wide as every record is no zoom: it grows with the records an upload adds.
void CPowerChartView::Show(const RecordWindow& window) {
    if (window == WholeWindow(m_records.RecordCount())) {
        m_zoom.reset();
    } else {
        m_zoom = window;
    }
    m_canvas->update();
}

// Shares the canvas height equally: at 570 pixels and three charts, chart 1 takes y 190 to 380, or
// 196 to 374 inside its margins.
QRectF CPowerChartView::ChartArea(int chart) {
    const double height = double(m_canvas->height()) / static_cast<double>(Series().size());
    return QRectF(0, chart * height, m_canvas->width(), height)
        .adjusted(kChartMargin, kChartMargin, -kChartMargin, -kChartMargin);
}

// Built afresh on each call, so it follows the current size, series and zoom. The canvas font and
// device match those its painter starts with.
PowerChartFrame CPowerChartView::Frame(int chart) {
    return PowerChartFrame(QFontMetricsF(m_canvas->font(), m_canvas), ChartArea(chart),
                           Series()[chart], Window());
}

std::optional<int> CPowerChartView::PlotAt(QPointF position) {
    for (int chart = 0; chart < static_cast<int>(Series().size()); ++chart) {
        const PowerChartFrame frame = Frame(chart);
        if (frame.HasPlot() && frame.Plot().contains(position)) return chart;
    }
    return std::nullopt;
}

// The point nearest the pointer along the record axis, on the chart under it, when that point
// is in view.
std::optional<CPowerChartView::Pointed> CPowerChartView::PointedAt() {
    const std::optional<int> chart = m_pointer ? PlotAt(*m_pointer) : std::nullopt;
    if (!chart) return std::nullopt;
    const PowerChartFrame frame = Frame(*chart);
    const ChartPoint* point =
        tarvex::power::NearestPoint(Series()[*chart], frame.RecordAt(m_pointer->x()));
    if (point == nullptr) return std::nullopt;
    // The nearest point may lie outside a zoomed window, where its ring would be drawn off the
    // plot.
    const double x = frame.X(point->record);
    if (x < frame.Plot().left() || x > frame.Plot().right()) return std::nullopt;
    return Pointed{*chart, point};
}

QStringList CPowerChartView::Reading() {
    const auto pointed = PointedAt();
    return pointed ? ReadingOf(*pointed) : QStringList();
}

QStringList CPowerChartView::ReadingOf(const Pointed& pointed) {
    const ChartPoint& point = *pointed.point;
    // Records are numbered from 1 but stored from 0: No. 36 is index 35 in both the power texts
    // and the band cells.
    const int record = point.record - 1;
    QStringList lines{QStringLiteral("No. %1, %2")
                          .arg(point.record)
                          .arg(QString::fromStdString(Series()[pointed.chart].wavelength)),
                      PowerLine(m_records.PowerText(record, pointed.chart), point)};
    const tarvex::power::PlacedRecords* placed = m_bands.Placed();
    // Bands are refreshed after the records, through a queued call in the page, so the newest
    // records may have no cells yet.
    if (placed != nullptr && record < static_cast<int>(placed->bands.cells.size())) {
        lines << BandLine(placed->bands.cells[record][pointed.chart]);
    }
    return lines;
}

void CPowerChartView::Paint(QPainter& painter) {
    // On the theme's cell colour, as the grid beside it.
    painter.setBackground(palette().color(QPalette::Base));
    painter.fillRect(m_canvas->rect(), painter.background());
    for (int chart = 0; chart < static_cast<int>(Series().size()); ++chart) {
        PaintPowerChart(painter, ChartArea(chart), Series()[chart], Window());
    }
    PaintReading(painter);
}

// A ring around the point read and, beside it, what it reads, in the theme's tooltip colours.
void CPowerChartView::PaintReading(QPainter& painter) {
    const auto pointed = PointedAt();
    if (!pointed) return;
    const PowerChartFrame frame = Frame(pointed->chart);
    const QPointF centre = frame.Centre(*pointed->point);
    const double line = frame.Line();
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Qt::NoBrush);
    // Sizes scale with the frame's line: a line of 14 gives a pen 2 wide and a ring of radius 7.
    painter.setPen(QPen(kPointedRing, line / 7));
    painter.drawEllipse(centre, line / 2, line / 2);

    const QFontMetricsF metrics(painter.font(), painter.device());
    const QString text = ReadingOf(*pointed).join(QLatin1Char('\n'));
    const QSizeF textSize = metrics.size(0, text);
    // The padding equals the insets used for drawText below: half a line at each side, a quarter
    // above and below.
    const QSizeF size(textSize.width() + line, textSize.height() + line / 2);
    // A gap of 0.7 line exceeds the ring's half-line radius, so the label clears the ring unless
    // clamping pushes it back.
    const QRectF label = LabelPlace(centre, size, frame.Plot(), line * 0.7);
    const QPalette& colours = palette();
    painter.setPen(QPen(colours.color(QPalette::ToolTipText), 1));
    painter.setBrush(colours.color(QPalette::ToolTipBase));
    painter.drawRect(label);
    painter.drawText(label.adjusted(line / 2, line / 4, -line / 2, -line / 4),
                     Qt::AlignLeft | Qt::AlignTop, text);
    painter.restore();
}

void CPowerChartView::PointerMoved(QPointF position, bool dragging) {
    m_pointer = position;
    // The button may be held after a press outside every plot; no drag was begun then, and the
    // move only updates the reading.
    if (dragging && m_drag) {
        // Measured from the press, not the previous move, so steps do not add up errors. From x
        // 300 to 250 at 5 pixels per record pans by 10 records.
        const double records = (m_drag->fromX - position.x()) / m_drag->scale;
        return Show(Panned(m_drag->window, records, WholeWindow(m_records.RecordCount())));
    }
    m_canvas->update();
}

void CPowerChartView::Pressed(QPointF position) {
    const std::optional<int> chart = PlotAt(position);
    if (!chart) return;
    m_drag = Drag{position.x(), Window(), Frame(*chart).RecordScale()};
    m_canvas->setCursor(Qt::ClosedHandCursor);
}

// Also runs after a press that began no drag, where both calls change nothing.
void CPowerChartView::Released() {
    m_drag.reset();
    m_canvas->unsetCursor();
}

bool CPowerChartView::Wheeled(QPointF position, int angle) {
    const std::optional<int> chart = PlotAt(position);
    if (!chart) return false;
    if (angle != 0) {
        // A full notch of 120 gives 0.8, half a notch about 0.89, and a notch back 1.25, which
        // undoes the first.
        const double factor = std::pow(kZoomPerNotch, double(angle) / kNotch);
        Show(Zoomed(Window(), Frame(*chart).RecordAt(position.x()), factor,
                    WholeWindow(m_records.RecordCount())));
    }
    // Accepted even when the vertical angle is 0, so a wheel event over a plot does not reach the
    // scroll area.
    return true;
}
