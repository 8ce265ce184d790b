// The Optical Power page's Report (a PDF read back with pdftotext) and its Chart view, after
// uploads from the meter stand-in.
#include "pages/power/powerreport.h"

#include <QDir>
#include <QFile>
#include <QPainter>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include "app/tarvexdlg.h"
#include "grid/virtualgridctrl.h"
#include "gui/pdftext.h"
#include "meter/pause.h"
#include "pages/power/powerchart.h"
#include "pages/power/powerchartview.h"
#include "pages/power/powerpage.h"
#include "records/powerupload.h"
#include "resources/ids.h"
#include "sim/metersim.h"
#include "support/bandcases.h"
#include "support/pagetesting.h"
#include "support/portsetup.h"
#include "ui/entabctrl.h"
#include "ui/iconbutton.h"
#include "ui/messagebox.h"

using tarvex::DeviceType;
using tarvex::power::RangeMark;
using tarvex::sim::Family;
using tarvex::sim::MeterSim;
using tarvex::sim::Model;
namespace ids = tarvex::ids;

namespace {

// A fifth of the link time, as the other page tests run: the stand-in answers at once (no line
// rate), and a thousand records take under a minute instead of six.
constexpr double kQuickScale = tarvex::test::kProbeScale;
// Half the link time where the stand-in keeps the line rate (the 79-byte probe at 9600 baud).
constexpr double kLineRateScale = 0.5;

HeaderFieldReader Header() {
    return [] {
        return HeaderFields{QStringLiteral("Acme, Inc."), QStringLiteral("Jo"),
                            QStringLiteral("Tower 3 acceptance")};
    };
}

QPushButton* Button(const CPowerPage& page, int id) {
    return qobject_cast<QPushButton*>(page.Control(id));
}

// The records table as the PDF's text shows it: the numbers in the first column under the
// column header, page by page. A page without the header contributes nothing, so rows on a page
// that does not repeat the header go missing from the numbers.
struct TableText {
    QList<int> numbers;
    int tablePages = 0;
};

TableText ReadTable(const QString& text) {
    static const QRegularExpression header(QStringLiteral("^\\s*No\\.\\s+REF\\s+Power\\b"));
    static const QRegularExpression row(QStringLiteral("^\\s*(\\d+)(\\s|$)"));
    TableText table;
    for (const QString& page : text.split(QLatin1Char('\f'))) {
        bool underHeader = false;
        for (const QString& line : page.split(QLatin1Char('\n'))) {
            if (!underHeader && header.match(line).hasMatch()) {
                underHeader = true;
                ++table.tablePages;
                continue;
            }
            const QRegularExpressionMatch number = row.match(line);
            if (underHeader && number.hasMatch()) table.numbers << number.captured(1).toInt();
        }
    }
    return table;
}

// Page `page` of a PDF as an image (pdftoppm, 50 dots per inch).
QImage PdfPage(const QString& path, int page) {
    QTemporaryDir folder;
    QProcess pdftoppm;
    const QString prefix = folder.filePath(QStringLiteral("page"));
    pdftoppm.start(QStringLiteral("pdftoppm"), {"-r", "50", "-png", "-singlefile", "-f",
                                                QString::number(page), "-l", QString::number(page),
                                                path, prefix});
    if (!pdftoppm.waitForFinished(60000) || pdftoppm.exitCode() != 0) return {};
    return QImage(prefix + QStringLiteral(".png"));
}

// Pixels within a step of `color` in `image`: the inside of a filled shape, not its smoothed
// edge.
int PixelsNear(const QImage& image, const QColor& color) {
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            count += std::abs(pixel.red() - color.red()) <= 2 &&
                     std::abs(pixel.green() - color.green()) <= 2 &&
                     std::abs(pixel.blue() - color.blue()) <= 2;
        }
    }
    return count;
}

// Pixels of exactly `color` in `image` (the inside of a filled shape, not its smoothed edge).
int PixelsOf(const QImage& image, const QColor& color) {
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) count += image.pixelColor(x, y) == color;
    }
    return count;
}

// Nothing is painted outside `area` (the ring of pixels around it stays white), and every pixel
// in the readings' colour lies inside `plot`.
void CheckChartInside(const QImage& image, const QRectF& area, const QRectF& plot,
                      const QString& chart) {
    const QRect ring = area.toAlignedRect().adjusted(-1, -1, 1, 1);
    int readings = 0;
    for (int y = ring.top(); y <= ring.bottom(); ++y) {
        for (int x = ring.left(); x <= ring.right(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            const bool onRing =
                x == ring.left() || x == ring.right() || y == ring.top() || y == ring.bottom();
            QVERIFY2(!onRing || pixel == Qt::white,
                     qPrintable(QStringLiteral("chart %1: painted beyond its area at %2,%3")
                                    .arg(chart)
                                    .arg(x)
                                    .arg(y)));
            const bool reading = pixel == RangeMarkColor(RangeMark::None);
            readings += reading;
            QVERIFY2(!reading || plot.contains(QPointF(x + 0.5, y + 0.5)),
                     qPrintable(QStringLiteral("chart %1: a reading outside the plot at %2,%3")
                                    .arg(chart)
                                    .arg(x)
                                    .arg(y)));
        }
    }
    QVERIFY2(readings > 0, qPrintable(chart));
}

}  // namespace

class PowerReportTest : public QObject {
    Q_OBJECT

  private slots:
    void init() { tarvex::test::RecordMessages(m_messages); }
    void cleanup() { tarvex::test::EndPageTest(); }

    void buttonsBesideSave() {
        CPowerPage page(DeviceType::RQ8C, Header());
        const QPushButton* save = Button(page, ids::kPowerSave);
        int left = save->geometry().right();
        for (const auto& [id, caption] : {std::pair{ids::kPowerReport, "Report"},
                                          std::pair{ids::kPowerChart, "Chart"}}) {
            const auto* button = qobject_cast<CIconButton*>(page.Control(id));
            QVERIFY(button != nullptr);
            QCOMPARE(button->text(), QString::fromUtf8(caption));
            QCOMPARE(button->toolTip(), QString::fromUtf8(caption));
            QCOMPARE(button->geometry().top(), save->geometry().top());
            QVERIFY(button->geometry().left() > left);
            QVERIFY(!button->CurrentIcon().isNull());
            left = button->geometry().right();
        }
        QVERIFY(left < page.Control(ids::kPowerStatus)->geometry().left());
    }

    // A thousand RV7B records: the report's pages list them 1 to 1000 in order, each page under
    // the column header, after the operator's lines and the model.
    void thousandRecordsReadInOrderAcrossPages() {
        tarvex::SetPauseScaleForTests(kQuickScale);
        MeterSim meter({Model::RV7B, Family::AaFrames, 1000, 7, false, {}});
        tarvex::test::PortSetup ports({meter.PortPath()});
        CPowerPage page(DeviceType::RV7B, Header(), nullptr, ports.SysfsRoot());
        QTest::mouseClick(Button(page, ids::kPowerUpload), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(tarvex::test::ButtonIdle(Button(page, ids::kPowerUpload)), 300000);
        QTRY_COMPARE(m_messages, QStringList{QString::fromUtf8(tarvex::power::kUploadFinished)});
        QCOMPARE(page.Records().RecordCount(), 1000);
        m_messages.clear();

        QTemporaryDir folder;
        // TARVEX_KEEP_REPORT keeps the file for a look at its pages.
        folder.setAutoRemove(qEnvironmentVariableIsEmpty("TARVEX_KEEP_REPORT"));
        const QString path = folder.filePath(QStringLiteral("report.pdf"));
        QString proposed;
        page.SetFileChooser([&](const QString& name) -> std::optional<QString> {
            proposed = name;
            return path;
        });
        QTest::mouseClick(Button(page, ids::kPowerReport), Qt::LeftButton);
        QCOMPARE(m_messages, QStringList{QStringLiteral("Save File Finished!")});
        QVERIFY(proposed.startsWith(QStringLiteral("Optical Power report")));
        QVERIFY(proposed.endsWith(QStringLiteral(".pdf")));
        qInfo("report: %s", qPrintable(path));

        const QString text = PdfText(path);
        QVERIFY2(!text.isEmpty(), "pdftotext (poppler-utils) reads the report");
        const QString firstPage = text.section(QLatin1Char('\f'), 0, 0);
        for (const char* expected : {"Acme, Inc.", "Jo", "Tower 3 acceptance", "RV7B",
                                     "Records:", "1000"}) {
            QVERIFY2(firstPage.contains(QString::fromUtf8(expected)), expected);
        }
        const TableText table = ReadTable(text);
        QList<int> expected;
        for (int n = 1; n <= 1000; ++n) expected << n;
        QCOMPARE(table.numbers, expected);
        QVERIFY(table.tablePages > 10);
        // The wavelengths' charts follow the table.
        const QStringList pages = text.split(QLatin1Char('\f'));
        QVERIFY(pages.size() > table.tablePages + 1);
        QVERIFY(pages.last().contains(QStringLiteral("1625nm")) ||
                pages[pages.size() - 2].contains(QStringLiteral("1625nm")));
    }

    // Control characters in the operator's texts print as '?' (an ESC would otherwise vanish and
    // leave its sequence half printed).
    void reportHeadingShowsControlCharactersAsQuestionMarks() {
        const ReportHeading heading{QStringLiteral("A\x1B[2JB"),
                                    QStringLiteral("C\x07\x7F"
                                                   "D"),
                                    QStringLiteral("E\u009B1mF"), QStringLiteral("RQ8C"),
                                    QStringLiteral("2026-01-01")};
        const QByteArray pdf = PowerReportPdf(heading, {}, {});
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("report.pdf"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write(pdf) == pdf.size());
        file.close();
        const QString text = PdfText(path);
        QVERIFY2(!text.isEmpty(), "pdftotext (poppler-utils) reads the report");
        for (const char* expected : {"A?[2JB", "C??D", "E?1mF"}) {
            QVERIFY2(text.contains(QString::fromUtf8(expected)), qPrintable(text));
        }
    }

    // The records' marks and readings on screen: shown beside the grid on "Chart", gone again on
    // the next press.
    void chartBesideTheGridShowsReadingsAndMarks() {
        tarvex::SetPauseScaleForTests(kLineRateScale);
        MeterSim meter({Model::RQ7A, Family::AaFrames, 20, 1, true, {}});
        tarvex::test::PortSetup ports({meter.PortPath()});
        CPowerPage page(DeviceType::RQ7A, Header(), nullptr, ports.SysfsRoot());
        page.resize(900, 700);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        const QRect fullGrid = page.Grid()->geometry();
        CPowerChartView* chart = page.Chart();
        QVERIFY(chart->isHidden());

        QTest::mouseClick(Button(page, ids::kPowerChart), Qt::LeftButton);
        QVERIFY(chart->isVisible());
        QCOMPARE(page.Grid()->geometry().left(), fullGrid.left());
        QVERIFY(page.Grid()->geometry().right() < chart->geometry().left());
        QCOMPARE(chart->geometry().right(), fullGrid.right());
        QCOMPARE(chart->geometry().top(), fullGrid.top());
        // Before an upload: no reading, and the marks' colours only in the charts' keys.
        const QColor reading = RangeMarkColor(RangeMark::None);
        const auto marksDrawn = [&](const QImage& image) {
            return PixelsOf(image, RangeMarkColor(RangeMark::Above)) +
                   PixelsOf(image, RangeMarkColor(RangeMark::Below));
        };
        const QImage empty = chart->widget()->grab().toImage();
        QCOMPARE(PixelsOf(empty, reading), 0);

        QTest::mouseClick(Button(page, ids::kPowerUpload), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(tarvex::test::ButtonIdle(Button(page, ids::kPowerUpload)), 30000);
        QTRY_COMPARE(m_messages.size(), 1);
        const auto& series = chart->Series();
        QCOMPARE(series.size(), 3u);
        int readings = 0;
        int marks = 0;
        for (const auto& line : series) {
            for (const auto& point : line.points) (point.mark == RangeMark::None ? readings : marks)++;
        }
        QVERIFY(readings > 20);
        QVERIFY(marks > 0);  // the stand-in's first records hold LO and HI
        const QImage drawn = chart->widget()->grab().toImage();
        QVERIFY(PixelsOf(drawn, reading) > 0);
        QVERIFY(marksDrawn(drawn) > marksDrawn(empty));

        QTest::mouseClick(Button(page, ids::kPowerChart), Qt::LeftButton);
        QVERIFY(chart->isHidden());
        QCOMPARE(page.Grid()->geometry(), fullGrid);

        // The report's table picks the marks out in their colours: more of them on the first page
        // than the key alone shows in a report without records.
        QTemporaryDir folder;
        folder.setAutoRemove(qEnvironmentVariableIsEmpty("TARVEX_KEEP_REPORT"));
        const QString marked = folder.filePath(QStringLiteral("marked.pdf"));
        qInfo("report: %s", qPrintable(marked));
        const QString plain = folder.filePath(QStringLiteral("plain.pdf"));
        page.SetFileChooser([&](const QString&) { return std::optional<QString>(marked); });
        QTest::mouseClick(Button(page, ids::kPowerReport), Qt::LeftButton);
        // A page without records writes no report: the key alone comes from the report maker.
        QFile keyOnlyFile(plain);
        const QByteArray keyOnlyPdf = PowerReportPdf({}, {}, {});
        QVERIFY(keyOnlyFile.open(QIODevice::WriteOnly) &&
                keyOnlyFile.write(keyOnlyPdf) == keyOnlyPdf.size());
        keyOnlyFile.close();
        const QImage withMarks = PdfPage(marked, 1);
        const QImage keyOnly = PdfPage(plain, 1);
        QVERIFY(!withMarks.isNull() && !keyOnly.isNull());
        for (const RangeMark mark : {RangeMark::Above, RangeMark::Below}) {
            const QColor fill = ReportMarkFill(mark);
            QVERIFY(PixelsNear(keyOnly, fill) > 0);
            QVERIFY(PixelsNear(withMarks, fill) > PixelsNear(keyOnly, fill) * 3 / 2);
        }
        QVERIFY(PdfText(marked).contains(QStringLiteral("Burst")));
    }

    // Without records there is nothing to report: the page says so, asks for no file and
    // writes none. With records, a cancelled file dialog writes nothing and says nothing, and a
    // place that cannot be written is named.
    void reportOfNoRecordsCancelledOrUnwritable() {
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("empty.pdf"));
        CPowerPage empty(DeviceType::RQ8A, Header());
        bool asked = false;
        empty.SetFileChooser([&](const QString&) {
            asked = true;
            return std::optional<QString>(path);
        });
        QTest::mouseClick(Button(empty, ids::kPowerReport), Qt::LeftButton);
        QCOMPARE(m_messages.size(), 1);
        QVERIFY2(m_messages[0].startsWith(QStringLiteral("There are no records to report.")),
                 qPrintable(m_messages[0]));
        QVERIFY(!asked);
        QCOMPARE(QDir(folder.path()).entryList(QDir::Files), QStringList());
        m_messages.clear();

        tarvex::SetPauseScaleForTests(kQuickScale);
        MeterSim meter({Model::RQ8A, Family::Text, 3, 1, false, {}});
        tarvex::test::PortSetup ports({meter.PortPath()});
        CPowerPage page(DeviceType::RQ8A, Header(), nullptr, ports.SysfsRoot());
        QTest::mouseClick(Button(page, ids::kPowerUpload), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(m_messages.size(), 1, 30000);
        m_messages.clear();
        page.SetFileChooser([](const QString&) { return std::optional<QString>(); });
        QTest::mouseClick(Button(page, ids::kPowerReport), Qt::LeftButton);
        QVERIFY(m_messages.isEmpty());
        QCOMPARE(QDir(folder.path()).entryList(QDir::Files), QStringList());

        const QString missing = folder.filePath(QStringLiteral("missing/report.pdf"));
        page.SetFileChooser([&](const QString&) { return std::optional<QString>(missing); });
        QTest::mouseClick(Button(page, ids::kPowerReport), Qt::LeftButton);
        QCOMPARE(m_messages.size(), 1);
        QVERIFY(m_messages[0].contains(QStringLiteral("could not be written")));
    }

    // At the main window's minimum size, every chart of the Chart view keeps its readings and
    // marks inside its plot's frame and its labels inside its own area; so does a chart in the
    // report's size, with readings at the first and last record and at both ends of the power
    // axis.
    void chartsKeepEverythingInsideAtTheMinimumSize() {
        tarvex::SetPauseScaleForTests(kQuickScale);
        MeterSim meter({Model::RV7B, Family::AaFrames, 40, 1, false, {}});
        tarvex::test::PortSetup ports({meter.PortPath()});
        CTarvexDlg main(DeviceType::RV7B, nullptr, ports.SysfsRoot());
        main.show();
        QVERIFY(QTest::qWaitForWindowExposed(&main));
        main.resize(main.minimumSize());
        main.Tabs()->Select(1);
        CPowerPage& page = *main.PowerPage();
        QTest::mouseClick(Button(page, ids::kPowerChart), Qt::LeftButton);
        QTest::mouseClick(Button(page, ids::kPowerUpload), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(m_messages.size(), 1, 30000);
        QCOMPARE(main.size(), main.minimumSize());

        QWidget* canvas = page.Chart()->widget();
        const QImage image = canvas->grab().toImage();
        const auto& series = page.Chart()->Series();
        QCOMPARE(series.size(), 6u);
        const double height = double(canvas->height()) / series.size();
        const QFontMetricsF metrics(canvas->font(), canvas);
        for (std::size_t i = 0; i < series.size(); ++i) {
            const QRectF area =
                QRectF(0, i * height, canvas->width(), height).adjusted(6, 6, -6, -6);
            CheckChartInside(image, area, PowerChartPlot(metrics, area), QString::number(i));
        }

        // A chart with readings at every corner of its axes, painted as the report does.
        tarvex::power::ChartSeries corners{"1310nm", {}};
        for (const auto& [record, dbm] :
             {std::pair{1, -40.0}, {1, -10.0}, {30, -40.0}, {30, -10.0}}) {
            corners.points.push_back({record, dbm, RangeMark::None});
        }
        QImage paper(QSize(1100, 380), QImage::Format_RGB32);
        paper.fill(Qt::white);
        QPainter painter(&paper);
        painter.setFont(QFont(QStringLiteral("Arial"), 8));
        const QRectF area(10, 10, 1080, 360);
        PaintPowerChart(painter, area, corners, WholeWindow(30));
        const QRectF plot = PowerChartPlot(QFontMetricsF(painter.font(), &paper), area);
        painter.end();
        CheckChartInside(paper, area, plot, QStringLiteral("corners"));
    }

    // RQ8A text records placed in position 2 (limits by hand, tests/support/bandcases.h): the
    // first page names the position, its limits and the counts; a band column stands beside each
    // power with the band worked out by hand.
    void bandsReachTheFirstPageAndTheTable() {
        const tarvex::test::BandScenario& c = tarvex::test::BandScenarios().back();
        QCOMPARE(QString::fromUtf8(c.name), QStringLiteral("RQ8A text"));
        tarvex::SetPauseScaleForTests(kQuickScale);
        MeterSim meter({c.model, c.family, c.records, 1, true, {}});
        tarvex::test::PortSetup ports({meter.PortPath()});
        CPowerPage page(DeviceType::RQ8A, Header(), nullptr, ports.SysfsRoot());
        QTest::mouseClick(Button(page, ids::kPowerUpload), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(tarvex::test::ButtonIdle(Button(page, ids::kPowerUpload)), 30000);
        QTRY_COMPARE(m_messages.size(), 1);
        m_messages.clear();
        page.ShowBands({2,
                        "OLT-Rack1",
                        {{"1310nm", -9.5, -19.5, -29.5},
                         {"1490nm", -10.5, -20.5, -30.5},
                         {"1550nm", -11.5, -21.5, -31.5}}},
                       QStringLiteral("Threshold page"));

        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("bands.pdf"));
        page.SetFileChooser([&](const QString&) -> std::optional<QString> { return path; });
        QTest::mouseClick(Button(page, ids::kPowerReport), Qt::LeftButton);
        QCOMPARE(m_messages, QStringList{QStringLiteral("Save File Finished!")});
        const QString text = PdfText(path);
        QVERIFY2(!text.isEmpty(), "pdftotext (poppler-utils) reads the report");
        const QString firstPage = text.section(QLatin1Char('\f'), 0, 0);
        QStringList expected{QStringLiteral("Bands: Position 2 OLT-Rack1 (Threshold page)"),
                             QStringLiteral("1310nm: Pass -9.50, Warn -19.50, Fail -29.50 dBm"),
                             QStringLiteral("1550nm: Pass -11.50, Warn -21.50, Fail -31.50 dBm")};
        for (const std::string& counts : c.counts) expected << QString::fromStdString(counts);
        for (const QString& line : expected) QVERIFY2(firstPage.contains(line), qPrintable(line));

        // Under "No. REF Power Band REF Power Band ...": each record's bands in wavelength order.
        static const QRegularExpression header(
            QStringLiteral("No\\.\\s+REF\\s+Power\\s+Band\\s+REF\\s+Power\\s+Band"));
        QVERIFY(header.match(firstPage).hasMatch());
        static const QRegularExpression bandName(
            QStringLiteral("above Pass|Pass-Warn|Warn-Fail|below Fail"));
        for (int record = 1; record <= c.records; ++record) {
            const QRegularExpression rowStart(QStringLiteral("^\\s*%1\\s").arg(record),
                                              QRegularExpression::MultilineOption);
            const QRegularExpressionMatch row =
                rowStart.match(firstPage, firstPage.indexOf(header));
            QVERIFY2(row.hasMatch(), qPrintable(QString::number(record)));
            const QString line =
                firstPage.mid(row.capturedStart()).section(QLatin1Char('\n'), 0, 0);
            QStringList found;
            for (auto it = bandName.globalMatch(line); it.hasNext();) found << it.next().captured();
            QStringList wanted;
            for (const tarvex::test::ExpectedBand& cell : c.cells) {
                if (cell.record == record && cell.band != nullptr) wanted << cell.band;
            }
            QCOMPARE(found, wanted);
        }
    }

  private:
    QStringList m_messages;
};

QTEST_MAIN(PowerReportTest)
#include "powerreport_test.moc"
