// The Optical Power page's Report (a PDF read back with pdftotext) and its Chart view, after
// uploads from the meter stand-in.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include "grid/virtualgridctrl.h"
#include "meter/pause.h"
#include "pages/power/powerchart.h"
#include "pages/power/powerchartview.h"
#include "pages/power/powerpage.h"
#include "pages/power/powerreport.h"
#include "pages/power/powerupload.h"
#include "resources/ids.h"
#include "sim/metersim.h"
#include "support/pagetesting.h"
#include "support/portsetup.h"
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

// The text of a PDF laid out as on the page; pages end with a form feed.
QString PdfText(const QString& path) {
    QProcess pdftotext;
    pdftotext.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), path, "-"});
    if (!pdftotext.waitForFinished(60000) || pdftotext.exitCode() != 0) return {};
    return QString::fromUtf8(pdftotext.readAllStandardOutput());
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
        QTRY_VERIFY_WITH_TIMEOUT(Button(page, ids::kPowerUpload)->isEnabled(), 300000);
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
        QTRY_VERIFY_WITH_TIMEOUT(Button(page, ids::kPowerUpload)->isEnabled(), 30000);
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
        CPowerPage unloaded(DeviceType::RQ7A, Header());
        unloaded.SetFileChooser([&](const QString&) { return std::optional<QString>(plain); });
        QTest::mouseClick(Button(unloaded, ids::kPowerReport), Qt::LeftButton);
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

    void reportOfNoRecordsCancelledOrUnwritable() {
        CPowerPage page(DeviceType::RQ8A, Header());
        QTemporaryDir folder;
        page.SetFileChooser([](const QString&) { return std::optional<QString>(); });
        QTest::mouseClick(Button(page, ids::kPowerReport), Qt::LeftButton);
        QVERIFY(m_messages.isEmpty());
        QCOMPARE(QDir(folder.path()).entryList(QDir::Files), QStringList());

        const QString missing = folder.filePath(QStringLiteral("missing/report.pdf"));
        page.SetFileChooser([&](const QString&) { return std::optional<QString>(missing); });
        QTest::mouseClick(Button(page, ids::kPowerReport), Qt::LeftButton);
        QCOMPARE(m_messages.size(), 1);
        QVERIFY(m_messages[0].contains(QStringLiteral("could not be written")));
        m_messages.clear();

        // Before any upload: the heading and an empty table.
        const QString path = folder.filePath(QStringLiteral("empty.pdf"));
        page.SetFileChooser([&](const QString&) { return std::optional<QString>(path); });
        QTest::mouseClick(Button(page, ids::kPowerReport), Qt::LeftButton);
        QCOMPARE(m_messages, QStringList{QStringLiteral("Save File Finished!")});
        const QString text = PdfText(path);
        QVERIFY(text.contains(QStringLiteral("RQ8A")));
        QVERIFY(text.contains(QStringLiteral("No.")));
        QVERIFY(ReadTable(text).numbers.isEmpty());
    }

  private:
    QStringList m_messages;
};

QTEST_MAIN(PowerReportTest)
#include "powerreport_test.moc"
