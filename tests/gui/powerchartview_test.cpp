// The Optical Power page's Chart view in the operator's hands: what the pointer reads over a
// chart, the bands' limit lines, and zooming and panning the record axis.
#include "pages/power/powerchartview.h"

#include <QPushButton>
#include <QScrollBar>
#include <QtTest>
#include <cmath>
#include <memory>

#include "pages/power/chartzoom.h"
#include "pages/power/gridbands.h"
#include "pages/power/powerchart.h"
#include "pages/power/powerpage.h"
#include "resources/ids.h"
#include "sim/metersim.h"
#include "support/bandcases.h"
#include "support/pagetesting.h"
#include "support/portsetup.h"
#include "support/recordtexts.h"

using tarvex::DeviceType;
namespace ids = tarvex::ids;

Q_DECLARE_METATYPE(RecordWindow)

namespace {

// Position 2 of the stand-in's threshold table, as tests/support/bandcases.h works it out.
const tarvex::power::PositionLimits kPosition2{2,
                                               "OLT-Rack1",
                                               {{"1310nm", -9.5, -19.5, -29.5},
                                                {"1490nm", -10.5, -20.5, -30.5},
                                                {"1550nm", -11.5, -21.5, -31.5}}};

QPushButton* Button(const CPowerPage& page, int id) {
    return qobject_cast<QPushButton*>(page.Control(id));
}

// Where the pointer stands over record `record` of chart `chart`: halfway down its plot.
QPoint Over(CPowerChartView& view, int chart, double record) {
    const PowerChartFrame frame = view.Frame(chart);
    return QPointF(frame.X(record), frame.Plot().center().y()).toPoint();
}

// `notches` turns of the wheel (away from the operator, or towards for a negative count) as the
// window system delivers them: one the widget ignores goes on to its parents (the scroll area).
void Wheel(QWidget* widget, QPoint at, int notches) {
    const int angle = notches > 0 ? 120 : -120;
    for (int i = 0; i < std::abs(notches); ++i) {
        QWheelEvent event(at, widget->mapToGlobal(QPointF(at)), QPoint(), QPoint(0, angle),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QSpontaneKeyEvent::setSpontaneous(&event);
        qApp->notify(widget, &event);  // sendEvent would make it a synthetic one, which stays put
    }
}

// The rows of `image` inside `plot` (its frame left out) where a dark grey line crosses a third
// of the plot or more: the limits' dashes. The centre row of each such line.
QList<double> DashedLines(const QImage& image, const QRectF& plot) {
    const QRect inside = plot.toAlignedRect().adjusted(4, 4, -4, -4);
    QList<double> lines;
    int firstRow = -1;
    for (int y = inside.top(); y <= inside.bottom() + 1; ++y) {
        int dark = 0;
        for (int x = inside.left(); y <= inside.bottom() && x <= inside.right(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            const int high = std::max({pixel.red(), pixel.green(), pixel.blue()});
            const int low = std::min({pixel.red(), pixel.green(), pixel.blue()});
            dark += high < 0x70 && high - low < 12;
        }
        const bool crossed = dark * 3 >= inside.width();
        if (crossed && firstRow < 0) firstRow = y;
        if (!crossed && firstRow >= 0) {
            lines << (firstRow + y - 1) / 2.0 + 0.5;
            firstRow = -1;
        }
    }
    return lines;
}

// The pixels in the readings' colour outside every chart's plot.
int ReadingsOutsidePlots(CPowerChartView& view) {
    const QImage image = view.widget()->grab().toImage();
    const QColor reading = RangeMarkColor(tarvex::power::RangeMark::None);
    int outside = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (image.pixelColor(x, y) != reading) continue;
            bool inPlot = false;
            for (int chart = 0; chart < static_cast<int>(view.Series().size()); ++chart) {
                inPlot = inPlot || view.Frame(chart).Plot().contains(QPointF(x + 0.5, y + 0.5));
            }
            outside += !inPlot;
        }
    }
    return outside;
}

// Records 1 to `count` set by hand on an RQ8A page's tables, each a dBm reading, in a Chart view
// of its own.
struct ChartFixture {
    explicit ChartFixture(int count) {
        for (int r = 0; r < count; ++r) {
            const std::string dbm = std::to_string(-10 - r % 20) + ".00dBm";
            records.Store(r, tarvex::test::Texts({{dbm, "-"}, {dbm, "-"}, {dbm, "-"}}));
        }
        records.SetRecordCount(count);
        view.resize(700, 400);  // lower than the three charts: the view scrolls
        view.show();
        exposed = QTest::qWaitForWindowExposed(&view);
    }
    QWidget* Canvas() const { return view.widget(); }

    tarvex::power::PowerRecords records{DeviceType::RQ8A};
    GridBands bands{records};
    CPowerChartView view{records, bands, nullptr};
    bool exposed = false;
};

void CompareWindows(const RecordWindow& actual, const RecordWindow& expected) {
    QVERIFY2(std::abs(actual.first - expected.first) < 1e-9 &&
                 std::abs(actual.last - expected.last) < 1e-9,
             qPrintable(QStringLiteral("%1 to %2, not %3 to %4")
                            .arg(actual.first)
                            .arg(actual.last)
                            .arg(expected.first)
                            .arg(expected.last)));
}

}  // namespace

class PowerChartViewTest : public QObject {
    Q_OBJECT

  private slots:
    void init() { tarvex::test::RecordMessages(m_messages); }
    void cleanup() {
        m_page.reset();
        m_meter.reset();
        m_ports.reset();
        tarvex::test::EndPageTest();
    }

    // The stand-in's three RQ8A text records (tests/support/bandcases.h), in position 2's bands:
    // the pointer reads the nearest record that has a reading on the chart under it.
    void pointerReadsTheNearestRecord_data() {
        QTest::addColumn<int>("chart");
        QTest::addColumn<double>("at");
        QTest::addColumn<QStringList>("reading");
        QTest::newRow("on record 1")
            << 0 << 1.0
            << QStringList{"No. 1, 1310nm", "Power: -12.34dbm", "Band: Pass-Warn, margin -2.84 dB"};
        QTest::newRow("nearer 3 than 2")
            << 0 << 2.6
            << QStringList{"No. 3, 1310nm", "Power: 10.00dbm", "Band: above Pass, margin 19.50 dB"};
        QTest::newRow("a mark") << 0 << 2.2
                                << QStringList{"No. 2, 1310nm", "Power: HI (above range)",
                                               "Band: above Pass"};
        QTest::newRow("dB with the dBm it stands for")
            << 1 << 1.3
            << QStringList{"No. 1, 1490nm", "Power: 1.50db (-8.50 dBm)",
                           "Band: above Pass, margin 2.00 dB"};
        QTest::newRow("record 2 has no 1490nm reading")
            << 1 << 2.2
            << QStringList{"No. 3, 1490nm", "Power: LOW (below range)", "Band: below Fail"};
        QTest::newRow("record 3 has no 1550nm reading")
            << 2 << 3.0
            << QStringList{"No. 2, 1550nm", "Power: LOW (below range)", "Band: below Fail"};
    }
    void pointerReadsTheNearestRecord() {
        QFETCH(int, chart);
        QFETCH(double, at);
        QFETCH(QStringList, reading);
        QVERIFY(UploadRq8aText());
        CPowerChartView& view = *m_page->Chart();
        m_page->ShowBands(kPosition2, QStringLiteral("Threshold page"));
        QWidget* canvas = view.widget();
        QVERIFY(view.Reading().isEmpty());

        QTest::mouseMove(canvas, Over(view, chart, at));
        QCOMPARE(view.Reading(), reading);
        // Without bands the reading says no band.
        m_page->ClearBands();
        QCOMPARE(view.Reading(), reading.mid(0, 2));
        // Over a chart's title there is nothing to read, nor once the pointer has left.
        const QRectF plot = view.Frame(chart).Plot();
        QTest::mouseMove(canvas, QPointF(plot.center().x(), plot.top() - 4).toPoint());
        QVERIFY(view.Reading().isEmpty());
        QTest::mouseMove(canvas, Over(view, chart, at));
        QVERIFY(!view.Reading().isEmpty());
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(canvas, &leave);
        QVERIFY(view.Reading().isEmpty());
    }

    // The three limits are drawn across each chart only while bands are shown, where the power
    // axis puts them.
    void limitLinesOnlyWithBands() {
        QVERIFY(UploadRq8aText());
        CPowerChartView& view = *m_page->Chart();
        QWidget* canvas = view.widget();
        for (int chart = 0; chart < 3; ++chart) {
            QCOMPARE(DashedLines(canvas->grab().toImage(), view.Frame(chart).Plot()),
                     QList<double>());
        }
        QTest::mouseClick(Button(*m_page, ids::kPowerBands), Qt::LeftButton);  // the chooser
        const QImage banded = canvas->grab().toImage();
        for (int chart = 0; chart < 3; ++chart) {
            const PowerChartFrame frame = view.Frame(chart);
            const tarvex::power::WavelengthLimits& limits = kPosition2.limits[chart];
            const QList<double> lines = DashedLines(banded, frame.Plot());
            QCOMPARE(lines.size(), 3);
            const double expected[] = {*limits.pass, *limits.warn, *limits.fail};
            for (int i = 0; i < 3; ++i) {
                QVERIFY2(std::abs(lines[i] - frame.Y(expected[i])) < 1.5,
                         qPrintable(QStringLiteral("chart %1: a line at %2, the limit at %3")
                                        .arg(chart)
                                        .arg(lines[i])
                                        .arg(frame.Y(expected[i]))));
            }
        }
        m_page->ClearBands();
        QCOMPARE(DashedLines(canvas->grab().toImage(), view.Frame(0).Plot()), QList<double>());
    }

    void wholeWindow_data() {
        QTest::addColumn<int>("records");
        QTest::addColumn<RecordWindow>("whole");
        QTest::newRow("none") << 0 << RecordWindow{1, 2};
        QTest::newRow("one") << 1 << RecordWindow{1, 2};
        QTest::newRow("two") << 2 << RecordWindow{1, 2};
        QTest::newRow("a thousand") << 1000 << RecordWindow{1, 1000};
    }
    void wholeWindow() {
        QFETCH(int, records);
        QFETCH(RecordWindow, whole);
        CompareWindows(WholeWindow(records), whole);
    }

    // Worked by hand: the record zoomed around keeps its share of the window on either side.
    void zoomed_data() {
        QTest::addColumn<RecordWindow>("window");
        QTest::addColumn<double>("record");
        QTest::addColumn<double>("factor");
        QTest::addColumn<RecordWindow>("zoomed");
        const RecordWindow whole{1, 101};
        QTest::newRow("in around the middle") << whole << 51.0 << 0.5 << RecordWindow{26, 76};
        QTest::newRow("in around a fifth") << whole << 21.0 << 0.5 << RecordWindow{11, 61};
        QTest::newRow("in around the first") << whole << 1.0 << 0.1 << RecordWindow{1, 11};
        QTest::newRow("out around a point")
            << RecordWindow{41, 61} << 46.0 << 2.0 << RecordWindow{36, 76};
        QTest::newRow("out near the start moves inside")
            << RecordWindow{1, 11} << 2.0 << 2.0 << RecordWindow{1, 21};
        QTest::newRow("out near the end moves inside")
            << RecordWindow{91, 101} << 100.0 << 2.0 << RecordWindow{81, 101};
        QTest::newRow("out beyond every record stops at all of them")
            << RecordWindow{40, 60} << 50.0 << 10.0 << whole;
        QTest::newRow("in beyond one record stops at one")
            << RecordWindow{10, 12} << 11.0 << 0.1 << RecordWindow{10.5, 11.5};
        QTest::newRow("one record is as far as it goes")
            << RecordWindow{10.5, 11.5} << 11.0 << 0.5 << RecordWindow{10.5, 11.5};
    }
    void zoomed() {
        QFETCH(RecordWindow, window);
        QFETCH(double, record);
        QFETCH(double, factor);
        QFETCH(RecordWindow, zoomed);
        CompareWindows(Zoomed(window, record, factor, RecordWindow{1, 101}), zoomed);
    }

    void panned_data() {
        QTest::addColumn<RecordWindow>("window");
        QTest::addColumn<double>("records");
        QTest::addColumn<RecordWindow>("panned");
        QTest::newRow("later") << RecordWindow{11, 21} << 5.5 << RecordWindow{16.5, 26.5};
        QTest::newRow("earlier") << RecordWindow{11, 21} << -4.0 << RecordWindow{7, 17};
        QTest::newRow("stops at the first") << RecordWindow{11, 21} << -20.0 << RecordWindow{1, 11};
        QTest::newRow("stops at the last")
            << RecordWindow{11, 21} << 500.0 << RecordWindow{91, 101};
        QTest::newRow("all records stay") << RecordWindow{1, 101} << 3.0 << RecordWindow{1, 101};
    }
    void panned() {
        QFETCH(RecordWindow, window);
        QFETCH(double, records);
        QFETCH(RecordWindow, panned);
        CompareWindows(Panned(window, records, RecordWindow{1, 101}), panned);
    }

    // A notch of the wheel over a plot zooms the record axis of every chart around the record
    // under the pointer, which stays under it, down to one record and back out to every record,
    // no further; the records beyond the window are left out, not drawn over the axes. Elsewhere
    // the wheel scrolls the charts.
    void wheelZoomsAroundThePointer_data() {
        QTest::addColumn<double>("at");
        QTest::addColumn<int>("notches");
        QTest::newRow("in at record 17") << 17.0 << 1;
        QTest::newRow("in three at record 80") << 80.0 << 3;
        QTest::newRow("in at the first record") << 1.0 << 2;
        QTest::newRow("in at the last record") << 100.0 << 2;
        QTest::newRow("in to about ten records") << 40.0 << 10;
        QTest::newRow("in as far as one record") << 40.0 << 60;
    }
    void wheelZoomsAroundThePointer() {
        QFETCH(double, at);
        QFETCH(int, notches);
        ChartFixture f(100);
        QVERIFY(f.exposed);
        const QPoint pointer = Over(f.view, 0, at);
        const double underPointer = f.view.Frame(0).RecordAt(pointer.x());
        Wheel(f.Canvas(), pointer, notches);
        const double span = std::max(kNarrowestSpan, 99 * std::pow(0.8, notches));
        QVERIFY(std::abs(f.view.Window().Span() - span) < 1e-9);
        for (int chart = 0; chart < 3; ++chart) {
            QVERIFY(std::abs(f.view.Frame(chart).RecordAt(pointer.x()) - underPointer) < 1e-9);
        }
        QCOMPARE(ReadingsOutsidePlots(f.view), 0);
        // Back out, and further.
        Wheel(f.Canvas(), pointer, -notches - 2);
        CompareWindows(f.view.Window(), WholeWindow(100));

        // Over the first chart's title the wheel scrolls down to the others instead.
        const QRectF plot = f.view.Frame(0).Plot();
        QCOMPARE(f.view.verticalScrollBar()->value(), 0);
        Wheel(f.Canvas(), QPointF(plot.center().x(), plot.top() - 4).toPoint(), -1);
        QVERIFY(f.view.verticalScrollBar()->value() > 0);
        CompareWindows(f.view.Window(), WholeWindow(100));
    }

    // A drag pans the zoomed records with the pointer, stopping at the last; a double click shows
    // every record again.
    void dragPansAndDoubleClickShowsEveryRecord() {
        ChartFixture f(100);
        QVERIFY(f.exposed);
        const QPoint middle = Over(f.view, 0, 50.5);
        Wheel(f.Canvas(), middle, 6);
        const RecordWindow zoomed = f.view.Window();
        const double scale = f.view.Frame(0).RecordScale();

        QTest::mousePress(f.Canvas(), Qt::LeftButton, Qt::NoModifier, middle);
        QTest::mouseMove(f.Canvas(), middle - QPoint(120, 0));  // drag left: later records
        CompareWindows(f.view.Window(), {zoomed.first + 120 / scale, zoomed.last + 120 / scale});
        QTest::mouseMove(f.Canvas(), middle + QPoint(60, 0));
        CompareWindows(f.view.Window(), {zoomed.first - 60 / scale, zoomed.last - 60 / scale});
        QTest::mouseRelease(f.Canvas(), Qt::LeftButton, Qt::NoModifier, middle + QPoint(60, 0));
        // Released: the pointer only reads.
        QTest::mouseMove(f.Canvas(), middle);
        CompareWindows(f.view.Window(), {zoomed.first - 60 / scale, zoomed.last - 60 / scale});

        // Drags across the whole plot, each further than the window is wide.
        const QRect plot = f.view.Frame(0).Plot().toRect().adjusted(2, 0, -2, 0);
        for (int i = 0; i < 3; ++i) {
            QTest::mousePress(f.Canvas(), Qt::LeftButton, Qt::NoModifier,
                              QPoint(plot.right(), middle.y()));
            QTest::mouseMove(f.Canvas(), QPoint(plot.left(), middle.y()));
            QTest::mouseRelease(f.Canvas(), Qt::LeftButton, Qt::NoModifier,
                                QPoint(plot.left(), middle.y()));
        }
        QCOMPARE(f.view.Window().last, 100.0);
        QVERIFY(std::abs(f.view.Window().Span() - zoomed.Span()) < 1e-9);

        QTest::mouseDClick(f.Canvas(), Qt::LeftButton, Qt::NoModifier, middle);
        CompareWindows(f.view.Window(), WholeWindow(100));
    }

    // A new upload shows all its records, however the last one's were zoomed.
    void newUploadShowsEveryRecord() {
        QVERIFY(UploadRq8aText());
        CPowerChartView& view = *m_page->Chart();
        Wheel(view.widget(), Over(view, 0, 2.0), 1);
        QVERIFY(view.Window().Span() < WholeWindow(3).Span());
        m_messages.clear();
        QTest::mouseClick(Button(*m_page, ids::kPowerUpload), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(m_messages.size(), 1, 30000);
        CompareWindows(view.Window(), WholeWindow(3));
    }

  private:
    // The stand-in's RQ8A text records uploaded on a page shown with its Chart view, whose
    // Bands chooser answers position 2; false when the upload did not end.
    bool UploadRq8aText() {
        const tarvex::test::BandScenario& c = tarvex::test::BandScenarios().back();
        tarvex::SetPauseScaleForTests(tarvex::test::kProbeScale);
        m_meter = std::make_unique<tarvex::sim::MeterSim>(
            tarvex::sim::SimOptions{c.model, c.family, c.records, 1, true, {}});
        m_ports = std::make_unique<tarvex::test::PortSetup>(
            std::vector<std::string>{m_meter->PortPath()});
        m_page = std::make_unique<CPowerPage>(DeviceType::RQ8A, HeaderFieldReader(), nullptr,
                                              m_ports->SysfsRoot());
        m_page->SetBandsChooser([](auto, bool, const auto&) {
            return BandsChoice{BandsChoice::Action::Show, kPosition2,
                               QStringLiteral("Threshold page"), QString()};
        });
        m_page->resize(1000, 800);
        m_page->show();
        if (!QTest::qWaitForWindowExposed(m_page.get())) return false;
        QTest::mouseClick(Button(*m_page, ids::kPowerChart), Qt::LeftButton);
        QTest::mouseClick(Button(*m_page, ids::kPowerUpload), Qt::LeftButton);
        return QTest::qWaitFor([&] { return m_messages.size() == 1; }, 30000);
    }

    QStringList m_messages;
    std::unique_ptr<tarvex::sim::MeterSim> m_meter;
    std::unique_ptr<tarvex::test::PortSetup> m_ports;
    std::unique_ptr<CPowerPage> m_page;
};

QTEST_MAIN(PowerChartViewTest)
#include "powerchartview_test.moc"
