#include "pages/power/powerchartview.h"

#include <QPainter>

#include "pages/power/powerchart.h"

namespace {

using tarvex::power::ChartSeries;

constexpr int kChartHeightOnScreen = 190;  // pixels per wavelength

}  // namespace

// The charts' drawing surface inside the scroll area: as wide as the view, tall enough for
// every wavelength.
class CPowerChartView::Canvas : public QWidget {
  public:
    explicit Canvas(CPowerChartView* view) : QWidget(view), m_view(view) {}

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        // On the theme's cell colour, as the grid beside it.
        painter.setBackground(palette().color(QPalette::Base));
        painter.fillRect(rect(), painter.background());
        const auto& series = m_view->Series();
        const int count = m_view->m_records.RecordCount();
        const double height = series.empty() ? 0.0 : double(this->height()) / series.size();
        for (std::size_t i = 0; i < series.size(); ++i) {
            const QRectF area(0, i * height, width(), height);
            PaintPowerChart(painter, area.adjusted(6, 6, -6, -6), series[i], count);
        }
    }

  private:
    CPowerChartView* m_view;
};

CPowerChartView::CPowerChartView(const tarvex::power::PowerRecords& records, QWidget* parent)
    : QScrollArea(parent), m_records(records) {
    m_canvas = new Canvas(this);
    const auto wavelengths = tarvex::power::WavelengthsOf(records.Device()).size();
    m_canvas->setMinimumHeight(static_cast<int>(wavelengths) * kChartHeightOnScreen);
    setWidget(m_canvas);
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}

void CPowerChartView::RecordsChanged() {
    m_stale = true;
    m_canvas->update();
}

const std::vector<ChartSeries>& CPowerChartView::Series() {
    if (m_stale) {
        m_series = tarvex::power::ChartSeriesOf(m_records);
        m_stale = false;
    }
    return m_series;
}
