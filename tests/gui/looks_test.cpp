// One look under a light and a dark desktop theme: every text of the window (header fields,
// tabs, each page's buttons, headings, cells of every colour the pages give, the bands' key and
// counts, the Chart view, the Adjust value page, the manual) reads on what it is painted on,
// 4.5:1 or better measured on the rendered pixels; and where nothing fixes a colour, the theme's
// own colours are painted, the window's and the pages' fixed grey and the grid's value cells
// aside.
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QTextBrowser>
#include <QtTest>
#include <algorithm>

#include "app/manualwindow.h"
#include "app/tarvexdlg.h"
#include "grid/virtualgridctrl.h"
#include "gui/cellcontrast.h"
#include "meter/pause.h"
#include "pages/adjust/adjustvaluedlg.h"
#include "pages/power/bandspanel.h"
#include "pages/power/powerchartview.h"
#include "pages/power/powerpage.h"
#include "pages/threshold/thresholdpage.h"
#include "records/powertext.h"
#include "resources/ids.h"
#include "sim/metersim.h"
#include "support/pagetesting.h"
#include "support/portsetup.h"
#include "ui/entabctrl.h"
#include "ui/readabletext.h"

namespace ids = tarvex::ids;
using tarvex::DeviceType;

namespace {

const QColor kFixedGrey(128, 128, 128);

// The texts of one rendered window and what each is painted on, with those that do not read.
class Readings {
  public:
    Readings(QWidget* window, QString theme)
        : m_window(window), m_image(window->grab().toImage()), m_theme(std::move(theme)) {}

    // The text inside `area` of `widget` (its own coordinates) reads; its background is
    // returned.
    QColor Text(const QString& what, QWidget* widget, QRect area) {
        const QRect inWindow(widget->mapTo(m_window, area.topLeft()), area.size());
        const auto measured = tarvex::test::MeasureCell(m_image, inWindow);
        if (measured.ratio < ui::kLeastTextContrast) {
            m_faults << QStringLiteral("%1: %2 (%3:1 on %4)")
                            .arg(m_theme, what)
                            .arg(measured.ratio, 0, 'f', 2)
                            .arg(measured.background.name());
        }
        return measured.background;
    }
    QColor Text(const QString& what, QWidget* widget) { return Text(what, widget, widget->rect()); }
    // The caption of an icon button, right of its icon.
    void Caption(QPushButton* button) {
        Text(button->text(), button, button->rect().adjusted(button->height(), 0, 0, 0));
    }
    // `what` is painted in `expected`, or a shade of it (a group box's frame darkens what it
    // holds a little).
    void Painted(const QString& what, const QColor& measured, const QColor& expected) {
        const auto near = [](int a, int b) { return std::abs(a - b) <= 4; };
        if (!near(measured.red(), expected.red()) || !near(measured.green(), expected.green()) ||
            !near(measured.blue(), expected.blue())) {
            m_faults << QStringLiteral("%1: %2 painted %3, not %4")
                            .arg(m_theme, what, measured.name(), expected.name());
        }
    }
    const QStringList& Faults() const { return m_faults; }

  private:
    QWidget* m_window;
    QImage m_image;
    QString m_theme;
    QStringList m_faults;
};

CGridHeaderSection* Section(CVirtualGridCtrl* grid, const QString& caption) {
    for (CGridHeaderSection* section : grid->GetHeader().AllSections()) {
        if (section->m_strCaption == caption) return section;
    }
    return nullptr;
}

void ReadGrid(Readings& readings, const QString& page, CVirtualGridCtrl* grid,
              const QStringList& headings, const std::vector<GridCell>& cells) {
    for (const QString& heading : headings) {
        CGridHeaderSection* section = Section(grid, heading);
        QVERIFY2(section != nullptr, qPrintable(heading));
        readings.Text(page + " heading " + heading, grid->viewport(), grid->SectionRect(section));
    }
    for (const GridCell& cell : cells) {
        readings.Text(QStringLiteral("%1 cell %2,%3 \"%4\"")
                          .arg(page)
                          .arg(cell.col)
                          .arg(cell.row)
                          .arg(grid->GetCellText(cell.col, cell.row)),
                      grid->viewport(), grid->CellRect(cell));
    }
}

// Position 1's limits for the first wavelength, set among the records' own powers so that each
// of the four bands holds some.
tarvex::power::PositionLimits LimitsAmong(const tarvex::power::PowerRecords& records,
                                          DeviceType type) {
    std::vector<double> powers;
    for (int r = 0; r < records.RecordCount(); ++r) {
        const auto dbm = tarvex::power::PowerDbm(records.PowerText(r, 0), records.RefText(r, 0));
        if (dbm) powers.push_back(*dbm);
    }
    std::sort(powers.begin(), powers.end());
    tarvex::power::PositionLimits position{1, "Pon", {}};
    for (const std::string& wavelength : tarvex::power::WavelengthsOf(type)) {
        position.limits.push_back({wavelength, {}, {}, {}});
    }
    const auto at = [&](double share) { return powers[std::size_t(share * (powers.size() - 1))]; };
    position.limits[0].pass = at(0.75);
    position.limits[0].warn = at(0.5);
    position.limits[0].fail = at(0.25);
    return position;
}

}  // namespace

class LooksTest : public QObject {
    Q_OBJECT

  private slots:
    void init() { tarvex::test::RecordMessages(m_messages); }
    void cleanup() {
        tarvex::test::EndPageTest();
        QApplication::setPalette(QApplication::style()->standardPalette());
    }

    void everyTextReadsAndTheThemeIsPainted_data() {
        QTest::addColumn<QPalette>("palette");
        QTest::newRow("light") << QApplication::style()->standardPalette();
        QTest::newRow("dark") << tarvex::test::DarkPalette();
    }
    void everyTextReadsAndTheThemeIsPainted() {
        QFETCH(QPalette, palette);
        const QString theme = QString::fromUtf8(QTest::currentDataTag());
        QApplication::setPalette(palette);
        tarvex::SetPauseScaleForTests(tarvex::test::kProbeScale);
        tarvex::sim::MeterSim meter(
            {tarvex::sim::Model::RQ8C, tarvex::sim::Family::Text, 24, 1, true, {}});
        tarvex::test::PortSetup ports({meter.PortPath()});
        CTarvexDlg main(DeviceType::RQ8C, nullptr, ports.SysfsRoot());
        main.resize(1300, 760);
        main.show();
        QApplication::setActiveWindow(&main);
        QVERIFY(QTest::qWaitForWindowActive(&main));
        main.HeaderEdit(ids::kCompany)->setText(QStringLiteral("Acme Fibre"));
        QStringList faults;

        // The Threshold page: a group in order (grey), one out of order (pink), the names, the
        // current cell.
        CThresholdPage& thresholds = *main.ThresholdPage();
        const std::pair<int, const char*> edits[] = {{2, "-10"}, {3, "-20"}, {4, "-30"},
                                                     {5, "-30"}, {6, "-20"}, {7, "-10"}};
        for (const auto& [col, text] : edits) {
            tarvex::test::EditCell(thresholds, col, 0, QString::fromUtf8(text));
        }
        thresholds.Grid()->setFocus();
        thresholds.Grid()->SetCursorCell({1, 1}, true, true);
        {
            Readings window(&main, theme);
            for (int id : {ids::kCompanyLabel, ids::kUserLabel, ids::kNoteLabel}) {
                QWidget* label = main.findChild<QLabel*>(QString::number(id));
                window.Painted(QStringLiteral("label %1").arg(id),
                               window.Text(QStringLiteral("label %1").arg(id), label), kFixedGrey);
            }
            window.Painted(QStringLiteral("Company"),
                           window.Text(QStringLiteral("Company"), main.HeaderEdit(ids::kCompany)),
                           palette.color(QPalette::Base));
            for (int tab = 0; tab < main.Tabs()->GetItemCount(); ++tab) {
                window.Text(main.Tabs()->ItemText(tab), main.Tabs(), main.Tabs()->ItemRect(tab));
            }
            for (QPushButton* button : thresholds.findChildren<QPushButton*>()) {
                window.Caption(button);
            }
            CVirtualGridCtrl* grid = thresholds.Grid();
            ReadGrid(window, QStringLiteral("Threshold"), grid,
                     {"No.", "Name", "1270nm", "Pass(dBm)", "Warn(dBm)", "Fail(dBm)"},
                     {{0, 0}, {1, 0}, {2, 0}, {4, 0}, {5, 0}, {7, 0}, {1, 1}, {1, 2}});
            window.Painted(QStringLiteral("Threshold heading"),
                           window.Text(QStringLiteral("No."), grid->viewport(),
                                       grid->SectionRect(Section(grid, QStringLiteral("No.")))),
                           palette.color(QPalette::Button));
            window.Painted(
                QStringLiteral("Name cell"),
                window.Text(QStringLiteral("Name"), grid->viewport(), grid->CellRect({1, 2})),
                palette.color(QPalette::Base));
            faults << window.Faults();
        }

        // The Optical Power page: records, their bands in all four tints, the key, the counts
        // and the Chart view.
        main.Tabs()->Select(1);
        CPowerPage& power = *main.PowerPage();
        auto* upload = qobject_cast<QPushButton*>(power.Control(ids::kPowerUpload));
        QTest::mouseClick(upload, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(tarvex::test::ButtonIdle(upload), 30000);
        QCOMPARE(power.Records().RecordCount(), 24);
        power.ShowBands(LimitsAmong(power.Records(), DeviceType::RQ8C),
                        QStringLiteral("Threshold page"));
        qobject_cast<QPushButton*>(power.Control(ids::kPowerChart))->click();
        QCoreApplication::processEvents();
        {
            Readings window(&main, theme);
            for (QPushButton* button : power.findChildren<QPushButton*>()) window.Caption(button);
            std::vector<GridCell> cells;
            const int visible = power.Grid()->VisSize().height() - 1;
            for (int row = 0; row < std::min(visible, 24); ++row) {
                for (int col : {0, 1, 2, 4}) cells.push_back({col, row});
            }
            ReadGrid(window, QStringLiteral("Optical Power"), power.Grid(),
                     {"No.", "1270nm", "REF", "Power"}, cells);
            CBandsPanel* panel = power.BandsPanel();
            for (const tarvex::power::Band band : tarvex::power::kBands) {
                window.Text(panel->KeyLabel(band)->text(), panel->KeyLabel(band));
            }
            for (QLabel* label : panel->findChildren<QLabel*>()) {
                window.Text(QStringLiteral("bands: ") + label->text().left(30), label);
            }
            QWidget* canvas = power.Chart()->widget();
            const QRect title(6, 6, canvas->width() - 12, canvas->fontMetrics().height() + 4);
            window.Painted(QStringLiteral("Chart"),
                           window.Text(QStringLiteral("Chart title"), canvas, title),
                           palette.color(QPalette::Base));
            faults << window.Faults();
        }

        // The Adjust value page and the manual, in the theme's own colours.
        main.Tabs()->Select(2);
        QCoreApplication::processEvents();
        {
            Readings window(&main, theme);
            CAdjustvalueDlg& adjust = *main.AdjustPage();
            for (QPushButton* button : adjust.findChildren<QPushButton*>()) {
                window.Text(button->text(), button);
            }
            for (QLabel* label : adjust.findChildren<QLabel*>()) {
                window.Painted(label->text(), window.Text(label->text(), label),
                               palette.color(QPalette::Window));
            }
            faults << window.Faults();
        }
        main.ShowManual();
        QVERIFY(QTest::qWaitForWindowExposed(main.Manual()));
        {
            QTextBrowser* text = main.Manual()->Text();
            Readings manual(main.Manual(), theme);
            manual.Painted(QStringLiteral("manual"),
                           manual.Text(QStringLiteral("manual"), text->viewport(),
                                       text->viewport()->rect().adjusted(0, 0, 0, -200)),
                           palette.color(QPalette::Base));
            faults << manual.Faults();
        }
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(u'\n')));
    }

    // The grid's lines keep the light theme's active-border grey and take a grey of the theme's
    // own under a dark one, between its cells' colour and its text's.
    void gridLinesFollowTheTheme() {
        CVirtualGridCtrl light(nullptr, 1);
        light.setPalette(QApplication::style()->standardPalette());
        QCOMPARE(light.GridLineColor(), QColor(180, 180, 180));
        CVirtualGridCtrl dark(nullptr, 1);
        dark.setPalette(tarvex::test::DarkPalette());
        const int line = dark.GridLineColor().value();
        QVERIFY(line > tarvex::test::DarkPalette().color(QPalette::Base).value() + 20);
        QVERIFY(line < tarvex::test::DarkPalette().color(QPalette::Text).value() - 20);
    }

  private:
    QStringList m_messages;
};

QTEST_MAIN(LooksTest)
#include "looks_test.moc"
