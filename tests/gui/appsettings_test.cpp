// What the window remembers between runs (through a temporary settings file) and its command
// line: --help and --version from the real program, --model and --port in process.
#include "ui/appsettings.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QtTest>
#include <functional>

#include "app/commandline.h"
#include "app/deviceseldlg.h"
#include "app/tarvexapp.h"
#include "app/tarvexdlg.h"
#include "grid/virtualgridctrl.h"
#include "gui/shelltesting.h"
#include "meter/pause.h"
#include "meter/portlist.h"
#include "pages/adjust/adjustvaluedlg.h"
#include "pages/power/bandschooser.h"
#include "pages/power/powerchartview.h"
#include "pages/power/powerpage.h"
#include "pages/threshold/thresholdpage.h"
#include "resources/ids.h"
#include "sim/metersim.h"
#include "support/pagetesting.h"
#include "support/portsetup.h"
#include "thresholds/thresholdoperations.h"
#include "ui/entabctrl.h"
#include "ui/iconbutton.h"

namespace ids = tarvex::ids;
using tarvex::DeviceType;
using tarvex::test::TopLevel;
using tarvex::test::WhenShownAs;

namespace {

// The dialog's radio buttons are found by object name, which is a number in text: kDeviceRq7a plus
// the model's enumerator. RQ8C has the value 3, so its button is named kDeviceRq7a + 3. This needs
// the four ids to be consecutive and in the order of DeviceType; a gap would make findChild return
// null, which the callers dereference.
QRadioButton* ModelButton(CDeviceSelDlg* dialog, DeviceType model) {
    return dialog->findChild<QRadioButton*>(
        QString::number(ids::kDeviceRq7a + static_cast<int>(model)));
}

// Starts the program with `settings`, answers the model dialog with `pick` (noting which model
// it had checked), and closes the main window at once.
struct ModelRun {
    // The starting value is a model that no test expects here: they compare with RV7B or RQ8C, so
    // a handler that never ran cannot satisfy them.
    DeviceType checkedAtStart = DeviceType::RQ7A;
    // Not a model value; replaced once InitInstance has returned.
    int deviceType = -1;
};
// The handlers for the two windows are registered first, because InitInstance is what brings the
// windows up. The model is read from the app afterwards, while the checked button is noted inside
// the dialog's handler through the reference to `run`.
ModelRun RunChoosing(CAppSettings& settings, DeviceType pick) {
    ModelRun run;
    WhenShownAs<CDeviceSelDlg>([&run, pick](CDeviceSelDlg* dialog) {
        // The checked button must be looked up before the click below, since the click moves the
        // check to `pick`. The loop covers the values 0 to 3, RQ7A to RQ8C.
        for (int model = 0; model < 4; ++model) {
            if (ModelButton(dialog, DeviceType(model))->isChecked()) {
                run.checkedAtStart = DeviceType(model);
            }
        }
        ModelButton(dialog, pick)->click();
        dialog->accept();
    });
    WhenShownAs<CTarvexDlg>([](CTarvexDlg* main) { main->close(); });
    // An empty port list: these runs are about the model alone and need no meter.
    tarvex::test::PortSetup ports({});
    CTarvexApp app(ports.SysfsRoot(), &settings);
    app.InitInstance();
    run.deviceType = app.m_nDeviceType;
    return run;
}

// Empty parts are skipped, so the first entry is the first line with text, and output without text
// gives an empty list. Callers have to check for that before calling first().
QStringList Lines(const QString& text) { return text.split(u'\n', Qt::SkipEmptyParts); }

}  // namespace

// Each test is a private slot that Qt Test finds by name, and a slot ending in _data supplies the
// rows for its namesake. The tests of remembered values follow one pattern: change something
// through a window or a CAppSettings, then see what a later window, chooser or settings object
// makes of it. The last two upload from simulated meters and also touch port state held outside
// the app object, which they clear at their end. The check macros return from the function they
// stand in, so inside a handler they leave just that handler.
class AppSettingsTest : public QObject {
    Q_OBJECT

  private slots:
    // Qt Test calls this before every test function and every data row. The list is handed over
    // here so that a test can wait for a message by watching its size.
    void init() { tarvex::test::RecordMessages(m_messages); }
    void cleanup() { tarvex::test::EndPageTest(); }

    // The model chosen is checked in the dialog at the next start.
    void theModelChosenLastIsCheckedNextTime() {
        QTemporaryDir folder;
        const QString file = folder.filePath(QStringLiteral("tarvex.conf"));
        {
            // The inner scope ends this object before the second one is built on the same path, so
            // the model has to come back from the file and not from a live object.
            CAppSettings settings(file);
            const ModelRun first = RunChoosing(settings, DeviceType::RQ8C);
            QCOMPARE(first.checkedAtStart, DeviceType::RV7B);  // nothing remembered yet
            // 3 is the value of RQ8C.
            QCOMPARE(first.deviceType, 3);
        }
        CAppSettings settings(file);
        QVERIFY(settings.Model() == DeviceType::RQ8C);
        // RQ7A has the value 0, so this pick also shows that a stored zero is kept as a choice and
        // not taken for "nothing remembered".
        const ModelRun second = RunChoosing(settings, DeviceType::RQ7A);
        QCOMPARE(second.checkedAtStart, DeviceType::RQ8C);
        QVERIFY(settings.Model() == DeviceType::RQ7A);
    }

    // Geometry, the operator fields and the Chart view, as the window closed, come back in a new
    // window that reads the same file.
    void theWindowComesBackAsItClosed() {
        QTemporaryDir folder;
        const QString file = folder.filePath(QStringLiteral("tarvex.conf"));
        // Has to differ from the size a new window gets, or the comparison at the end would pass
        // with nothing restored. The check before the resize guards this.
        const QSize resized(1250, 800);
        {
            CAppSettings settings(file);
            CTarvexDlg main(DeviceType::RQ8A, nullptr, "/sys", &settings);
            main.show();
            QVERIFY(QTest::qWaitForWindowExposed(&main));
            QVERIFY(main.size() != resized);
            main.resize(resized);
            main.HeaderEdit(ids::kCompany)->setText(QStringLiteral("Acme Fibre"));
            main.HeaderEdit(ids::kUser)->setText(QStringLiteral("Kim, night shift"));
            // Quotes and an equals sign have a meaning of their own in a file of key=value lines,
            // as has the comma in the user field, so these texts show that such characters come
            // back unchanged.
            main.HeaderEdit(ids::kNote)->setText(QStringLiteral("Rack 4 = \"east\""));
            qobject_cast<QPushButton*>(main.PowerPage()->Control(ids::kPowerChart))->click();
            QVERIFY(!main.PowerPage()->Chart()->isHidden());
            // Set on the settings object directly, as this value is not taken from a control of
            // the window here.
            settings.SetDescribedPacing(true);
            main.close();
        }
        // A new settings object and a new window on the same file; nothing from the block above is
        // still alive.
        CAppSettings settings(file);
        CTarvexDlg main(DeviceType::RQ8A, nullptr, "/sys", &settings);
        main.show();
        QVERIFY(QTest::qWaitForWindowExposed(&main));
        QCOMPARE(main.size(), resized);
        const HeaderFields fields = main.ReadHeaderFields();
        QCOMPARE(fields.company, QStringLiteral("Acme Fibre"));
        QCOMPARE(fields.user, QStringLiteral("Kim, night shift"));
        QCOMPARE(fields.note, QStringLiteral("Rack 4 = \"east\""));
        QVERIFY(!main.PowerPage()->Chart()->isHidden());
        QVERIFY(settings.DescribedPacing());
        // Being shown is not enough: the chart must also lie wholly to the right of the grid,
        // without overlapping it.
        QVERIFY(main.PowerPage()->Grid()->geometry().right() <
                main.PowerPage()->Chart()->geometry().left());
    }

    // Each kind of file starts in the folder last used for that kind: Save and Open of threshold
    // tables share theirs, the power records keep their own.
    void eachKindOfFileStartsInItsLastFolder() {
        QTemporaryDir folder;
        CAppSettings settings(folder.filePath(QStringLiteral("tarvex.conf")));
        QVERIFY(QDir(folder.path()).mkpath(QStringLiteral("tables")));
        const QString tables = folder.filePath(QStringLiteral("tables"));
        CTarvexDlg main(DeviceType::RQ8A, nullptr, "/sys", &settings);
        CThresholdPage* threshold = main.ThresholdPage();
        QStringList proposed;
        // Takes the place of the save dialog. It notes the name the page proposes and answers with
        // a path in `tables`, which makes that folder the last one used for threshold tables.
        threshold->SetFileChooser([&](const QString& name) -> std::optional<QString> {
            proposed << name;
            return QDir(tables).filePath(QStringLiteral("t.csv"));
        });
        // The first save is proposed before any folder is known, the second after the first has
        // set it. So proposed[0] is a bare name and proposed[1] is a path inside `tables`.
        threshold->Button(ids::kThresholdSave)->click();
        threshold->Button(ids::kThresholdSave)->click();
        QCOMPARE(proposed.size(), 2);
        QVERIFY(!proposed[0].contains(u'/'));  // nothing known yet: the name alone
        QCOMPARE(QFileInfo(proposed[1]).absolutePath(), tables);
        QVERIFY(QFileInfo(proposed[1]).fileName().startsWith(QStringLiteral("Threshold data")));

        QString openedIn;
        // Returning no path ends the Open after the starting folder has been noted, so no file is
        // read.
        threshold->SetOpenFileChooser([&](const QString& start) -> std::optional<QString> {
            openedIn = start;
            return std::nullopt;
        });
        // Nothing has been opened before this, so the folder can come only from the saves above.
        threshold->Button(ids::kThresholdOpen)->click();
        QCOMPARE(openedIn, tables);

        QString powerProposed;
        main.PowerPage()->SetFileChooser([&](const QString& name) -> std::optional<QString> {
            powerProposed = name;
            return std::nullopt;
        });
        qobject_cast<QPushButton*>(main.PowerPage()->Control(ids::kPowerSave))->click();
        // A slash would mean that the folder of the threshold tables had leaked into the proposal
        // for power records.
        QVERIFY(!powerProposed.contains(u'/'));
        QCOMPARE(settings.Folder(QStringLiteral("threshold-csv")), tables);
    }

    // A value that cannot be read, or a file that is not settings at all, leaves the defaults.
    void whatCannotBeReadLeavesTheDefault_data() {
        QTest::addColumn<QByteArray>("contents");
        // Every entry here has the form of a setting but a value that does not fit: a model that
        // does not exist, a folder that is not there, text where geometry or a page number
        // belongs, and bands taken from a file without naming one.
        QTest::newRow("values of the wrong kind") << QByteArray(
            "model=RQ9Z\n[window]\ngeometry=not a geometry\n"
            "[folders]\nthreshold-csv=/no/such/folder\n"
            "[operator]\ncompany=a, b\n[power]\nchartShown=maybe\nbandsFrom=file\n"
            "bandsFile=\nbandsPosition=3\n[window]\npage=first\n");
        // Both numbers can be read but lie out of range, one above and one below, so this row
        // tests the range checks and not the parsing.
        QTest::newRow("a position beyond the table")
            << QByteArray("[power]\nbandsFrom=page\nbandsPosition=11\n[window]\npage=-2\n");
        // The length is passed because the data starts with a zero byte; without it QByteArray
        // would stop there and the file would be empty.
        QTest::newRow("not settings") << QByteArray("\x00\xFF\xFE garbage [[[\n=\n", 17);
    }
    void whatCannotBeReadLeavesTheDefault() {
        QFETCH(QByteArray, contents);
        QTemporaryDir folder;
        const QString file = folder.filePath(QStringLiteral("tarvex.conf"));
        QFile written(file);
        QVERIFY(written.open(QIODevice::WriteOnly) && written.write(contents) == contents.size());
        // Closing flushes the bytes to disk before CAppSettings reads the file.
        written.close();

        CAppSettings settings(file);
        // These values are read before RunChoosing, because that run picks a model and stores it
        // in the same settings.
        QVERIFY(!settings.Model());
        QCOMPARE(settings.Folder(QStringLiteral("threshold-csv")), QString());
        QCOMPARE(settings.OperatorFields().company, QString());
        QVERIFY(!settings.ChartShown());
        QVERIFY(!settings.DescribedPacing());
        QVERIFY(!settings.LastBands());
        QCOMPARE(settings.LastPage(), 0);
        QCOMPARE(RunChoosing(settings, DeviceType::RV7B).checkedAtStart, DeviceType::RV7B);

        // Built without settings, this window supplies the default size to compare with, so no
        // size is written into the test.
        CTarvexDlg plain(DeviceType::RV7B);
        CTarvexDlg main(DeviceType::RV7B, nullptr, "/sys", &settings);
        QCOMPARE(main.size(), plain.size());
        QVERIFY(main.PowerPage()->Chart()->isHidden());
        QCOMPARE(main.Tabs()->GetCurSel(), 0);
    }

    // The window opens on the page it showed when it closed, where the model has that page.
    void theWindowComesBackOnThePageItShowed_data() {
        // Pages are given by tab index: 0 is Threshold, 1 Optical Power and 2 Adjust value. The
        // model that closes and the one that opens are separate columns, because the page is
        // remembered across a change of model.
        QTest::addColumn<DeviceType>("closed");
        QTest::addColumn<int>("page");
        QTest::addColumn<DeviceType>("opened");
        QTest::addColumn<int>("shown");
        QTest::newRow("Optical Power") << DeviceType::RQ8C << 1 << DeviceType::RQ8C << 1;
        QTest::newRow("Adjust value") << DeviceType::RQ8A << 2 << DeviceType::RQ8C << 2;
        // Page 2 was stored by an RQ8C, but RQ7A does not have it, so the window is expected to
        // open on page 0.
        QTest::newRow("no Adjust value on RQ7A") << DeviceType::RQ8C << 2 << DeviceType::RQ7A << 0;
        QTest::newRow("Threshold") << DeviceType::RV7B << 0 << DeviceType::RV7B << 0;
    }
    void theWindowComesBackOnThePageItShowed() {
        QFETCH(DeviceType, closed);
        QFETCH(int, page);
        QFETCH(DeviceType, opened);
        QFETCH(int, shown);
        QTemporaryDir folder;
        CAppSettings settings(folder.filePath(QStringLiteral("tarvex.conf")));
        {
            CTarvexDlg main(closed, nullptr, "/sys", &settings);
            main.show();
            QVERIFY(QTest::qWaitForWindowExposed(&main));
            // For page 2 the selection goes 0, then 2; for page 0 it goes 1, then 0. Each row
            // therefore ends with a real change of page.
            main.Tabs()->Select(page == 0 ? 1 : 0);  // elsewhere first: the last page counts
            main.Tabs()->Select(page);
            main.close();
        }
        CTarvexDlg main(opened, nullptr, "/sys", &settings);
        main.show();
        QVERIFY(QTest::qWaitForWindowExposed(&main));
        QCOMPARE(main.Tabs()->GetCurSel(), shown);
        // The order must match the tab indexes, as the loop compares each position with `shown`.
        // It requires exactly one visible page, and isVisible() is true only in a window that has
        // been shown.
        const QWidget* pages[] = {main.ThresholdPage(), main.PowerPage(), main.AdjustPage()};
        for (int i = 0; i < 3; ++i) QCOMPARE(pages[i]->isVisible(), i == shown);
    }

    // The bands shown last are what the chooser offers in the next run: the threshold file or
    // the Threshold page's table, and the position. A choice cancelled or cleared is not kept.
    void theBandsShownLastAreOfferedAgain() {
        QTemporaryDir folder;
        const QString file = folder.filePath(QStringLiteral("tarvex.conf"));
        const QString thresholds = QStringLiteral(TARVEX_FIXTURES "/threshold_rq8c.csv");
        // What the page passed to the chooser most recently; empty until a chooser has been given
        // an earlier choice.
        std::optional<CAppSettings::Bands> offered;
        // Makes a chooser that notes the last choice it is offered and then answers with a fixed
        // one. The inner lambda copies action, path and number, since they are parameters that end
        // when `choose` returns, but refers to `offered`, which outlives it. The number must exist
        // in the table, because the result of PositionOf is dereferenced.
        const auto choose = [&](BandsChoice::Action action, QString path, int no) {
            return [&offered, action, path, no](const tarvex::threshold::ThresholdTable* table,
                                                bool, const auto& last) {
                offered = last;
                BandsChoice choice;
                choice.action = action;
                choice.position = *tarvex::power::PositionOf(*table, no);
                choice.file = path;
                return choice;
            };
        };
        {
            CAppSettings settings(file);
            CTarvexDlg main(DeviceType::RQ8C, nullptr, "/sys", &settings);
            CPowerPage& page = *main.PowerPage();
            page.SetBandsChooser(choose(BandsChoice::Action::Show, thresholds, 3));
            qobject_cast<QPushButton*>(page.Control(ids::kPowerBands))->click();
            QVERIFY(!offered);
            // Offered the position 3 just shown, this chooser cancels with 5. The next window must
            // still be offered 3, which proves that the cancelled choice was not stored.
            page.SetBandsChooser(choose(BandsChoice::Action::Cancel, QString(), 5));
            qobject_cast<QPushButton*>(page.Control(ids::kPowerBands))->click();
            QCOMPARE(offered->file, thresholds);
            QCOMPARE(offered->position, 3);
            main.close();
        }
        CAppSettings settings(file);
        CTarvexDlg main(DeviceType::RQ8C, nullptr, "/sys", &settings);
        CPowerPage& page = *main.PowerPage();
        // An empty path stands for the Threshold page's own table. The chooser is first offered
        // the stored file and position 3; its answer, position 7, then replaces both.
        page.SetBandsChooser(choose(BandsChoice::Action::Show, QString(), 7));
        qobject_cast<QPushButton*>(page.Control(ids::kPowerBands))->click();
        QCOMPARE(offered->file, thresholds);
        QCOMPARE(offered->position, 3);
        QCOMPARE(settings.LastBands()->file, QString());  // the Threshold page's table
        QCOMPARE(settings.LastBands()->position, 7);
    }

    // The chooser opens on the choice it is given: the file read again and its position, or
    // the page's table; a file gone since says why it cannot be used.
    void theChooserOpensOnTheLastChoice() {
        const QString thresholds = QStringLiteral(TARVEX_FIXTURES "/threshold_rq8c.csv");
        // No page table is passed, so the file is the only source of positions. They count from 1
        // and the list from 0: position 3 is index 2, and further down position 4 is index 3.
        CBandsChooser fromFile(DeviceType::RQ8C, nullptr, false, nullptr,
                               CAppSettings::Bands{thresholds, 3});
        QVERIFY(fromFile.FileSource()->isChecked());
        QCOMPARE(fromFile.FilePath()->text(), thresholds);
        QCOMPARE(fromFile.Positions()->currentIndex(), 2);
        QTest::mouseClick(fromFile.ShowButton(), Qt::LeftButton);
        QCOMPARE(fromFile.Choice().file, thresholds);
        QCOMPARE(fromFile.Choice().position.no, 3);

        // The page source needs a table with rows, or there would be no position 4 to select.
        tarvex::threshold::ThresholdTable table(DeviceType::RQ8C);
        table.InitRows();
        CBandsChooser fromPage(DeviceType::RQ8C, &table, false, nullptr,
                               CAppSettings::Bands{QString(), 4});
        QVERIFY(fromPage.PageSource()->isChecked());
        QCOMPARE(fromPage.Positions()->currentIndex(), 3);
        QTest::mouseClick(fromPage.ShowButton(), Qt::LeftButton);
        QCOMPARE(fromPage.Choice().file, QString());

        // A usable page table is passed as well, yet the chooser stays on the missing file, names
        // the problem and keeps Show disabled. It does not switch to the other source by itself.
        CBandsChooser gone(DeviceType::RQ8C, &table, false, nullptr,
                           CAppSettings::Bands{QStringLiteral("/no/such/thresholds.csv"), 2});
        QVERIFY(gone.FileSource()->isChecked());
        QVERIFY(!gone.Problem().isEmpty());
        QVERIFY(!gone.ShowButton()->isEnabled());
    }

    void commandLineOptions_data() {
        QTest::addColumn<bool>("othersLeft");  // before the window system took its own
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("exitCode");  // -1: the window starts
        QTest::addColumn<int>("model");     // -1: the dialog asks
        QTest::addColumn<QString>("port");
        QTest::addColumn<QString>("output");  // a part of what is printed
        QTest::newRow("nothing") << false << QStringList{} << -1 << -1 << QString() << QString();
        QTest::newRow("model and port")
            << false << QStringList{"--model", "RQ8C", "--port", "/dev/pts/7"} << -1 << 3
            << QStringLiteral("/dev/pts/7") << QString();
        QTest::newRow("model in any case")
            << false << QStringList{"--model=rq7a"} << -1 << 0 << QString() << QString();
        QTest::newRow("help") << false << QStringList{"--help"} << 0 << -1 << QString()
                              << QStringLiteral("--port <PATH>");
        // A request for help outranks the error: the exit code is 0 although --bogus is unknown.
        QTest::newRow("help beside a wrong option")
            << false << QStringList{"--bogus", "-h"} << 0 << -1 << QString()
            << QStringLiteral("--model <M>");
        QTest::newRow("unknown model") << false << QStringList{"--model", "RQ9"} << 1 << -1
                                       << QString() << QStringLiteral("unknown model 'RQ9'");
        QTest::newRow("unknown option")
            << false << QStringList{"--bogus"} << 1 << -1 << QString() << QStringLiteral("bogus");
        QTest::newRow("model without its value")
            << false << QStringList{"--model"} << 1 << -1 << QString() << QStringLiteral("model");
        // Before QApplication has run, its options are still among the arguments, so they have to
        // be passed over while --model is still read. In the next row the same option counts as
        // unknown, because Qt would already have removed it.
        QTest::newRow("Qt's option, left")
            << true << QStringList{"-platform", "offscreen", "--model", "RQ8A"} << -1 << 1
            << QString() << QString();
        QTest::newRow("Qt's option, after Qt")
            << false << QStringList{"-platform", "offscreen"} << 1 << -1 << QString()
            << QStringLiteral("platform");
        // Leaving unknown options for Qt does not excuse a wrong value for one of the program's
        // own.
        QTest::newRow("unknown model, before Qt")
            << true << QStringList{"-style", "x", "--model", "Q"} << 1 << -1 << QString()
            << QStringLiteral("unknown model 'Q'");
        // Read as bundled short options, -stylesheet would contain -h and print the help. The -1
        // shows that the word is taken whole.
        QTest::newRow("Qt's words, not short options")
            << true << QStringList{"-reverse", "-stylesheet", "s.qss"} << -1 << -1 << QString()
            << QString();
        QTest::newRow("every port") << false << QStringList{"--all-ports", "--model", "RV7B"} << -1
                                    << 2 << QString() << QString();
        QTest::newRow("paced") << false << QStringList{"--paced", "--model", "RQ8A"} << -1 << 1
                               << QString() << QString();
        QTest::newRow("a stray argument") << false << QStringList{"RQ8C"} << 1 << -1 << QString()
                                          << QStringLiteral("unexpected argument 'RQ8C'");
    }
    void commandLineOptions() {
        QFETCH(bool, othersLeft);
        QFETCH(QStringList, arguments);
        QFETCH(int, exitCode);
        QFETCH(int, model);
        QFETCH(QString, port);
        QFETCH(QString, output);
        // The program name goes first, as in argv, so the row's arguments start at index 1.
        const CommandLine line =
            ReadCommandLine(QStringList{QStringLiteral("tarvex")} + arguments,
                            othersLeft ? OtherArguments::Left : OtherArguments::Refused);
        QCOMPARE(line.exitCode.value_or(-1), exitCode);
        QVERIFY2(line.output.contains(output), qPrintable(line.output));
        // With an exit code the program ends before using any option, so the model and port
        // columns matter only in rows where the window starts.
        if (exitCode >= 0) return;
        QCOMPARE(line.options.model ? static_cast<int>(*line.options.model) : -1, model);
        QCOMPARE(line.options.port, port);
        // The expected flags are derived from the row's own arguments, which also checks that they
        // stay off in every other row that starts the window.
        QCOMPARE(line.options.allPorts, arguments.contains(QStringLiteral("--all-ports")));
        QCOMPARE(line.options.paced, arguments.contains(QStringLiteral("--paced")));
    }

    // The real program answers --help and --version on standard output and ends with 0, without
    // a display.
    void theProgramPrintsHelpAndVersion_data() {
        QTest::addColumn<QString>("option");
        QTest::addColumn<QString>("firstLine");
        QTest::newRow("version") << QStringLiteral("--version")
                                 << QStringLiteral("Tarvex " TARVEX_VERSION);
        QTest::newRow("help") << QStringLiteral("--help")
                              << QStringLiteral("Usage: " TARVEX_EXECUTABLE " [options]");
    }
    void theProgramPrintsHelpAndVersion() {
        QFETCH(QString, option);
        QFETCH(QString, firstLine);
        QProcess program;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // The child would otherwise inherit the display, or the platform plugin chosen for this
        // test run, and could start a window system after all. Without the three variables it has
        // to answer before it needs one.
        environment.remove(QStringLiteral("DISPLAY"));
        environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
        environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
        program.setProcessEnvironment(environment);
        program.start(QStringLiteral(TARVEX_EXECUTABLE), {option});
        QVERIFY(program.waitForFinished(30000));
        // Checked before the exit code, which means something only if the process did not crash.
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 0);
        const QStringList printed = Lines(QString::fromLocal8Bit(program.readAllStandardOutput()));
        QVERIFY(!printed.isEmpty());
        QVERIFY2(printed.first().startsWith(firstLine), qPrintable(printed.first()));
    }

    // --model starts the main window without the model dialog; --port names a port no list
    // holds, and the page finds the meter there.
    void modelAndPortFromTheCommandLine() {
        tarvex::SetPauseScaleForTests(tarvex::test::kProbeScale);
        tarvex::sim::MeterSim meter(
            {tarvex::sim::Model::RQ8C, tarvex::sim::Family::Text, 2, 1, false, {}});
        // With an empty list the search has nothing to find by itself, so a successful upload
        // proves that the port from the options was used.
        tarvex::test::PortSetup ports({});  // no port listed: only --port leads to the meter
        bool dialogShown = false;
        // Runs once the main window is up. A model dialog still open at that moment would be found
        // among the top-level windows.
        WhenShownAs<CTarvexDlg>([&](CTarvexDlg* main) {
            dialogShown = TopLevel<CDeviceSelDlg>() != nullptr;
            main->ThresholdPage()->Button(ids::kThresholdUpload)->click();
            // Waits up to 30 seconds but goes on as soon as the upload has reported. The window
            // may close only after that, or the message compared below would be missing.
            QTRY_COMPARE_WITH_TIMEOUT(m_messages.size(), 1, 30000);
            main->close();
        });
        // No settings are passed, so neither the model nor the port can come from an earlier run.
        CTarvexApp app(ports.SysfsRoot(), nullptr,
                       {DeviceType::RQ8C, QString::fromStdString(meter.PortPath())});
        QCOMPARE(app.InitInstance(), 0);
        QVERIFY(!dialogShown);
        QCOMPARE(app.m_nDeviceType, 3);
        QCOMPARE(m_messages, QStringList{QString::fromUtf8(tarvex::threshold::kUploadedMessage)});
        QCOMPARE(tarvex::FirstPorts(), std::vector<std::string>{meter.PortPath()});
        // The list of first ports is kept outside the app object. It is emptied so that a later
        // test does not begin its search at the port of a simulator that is gone.
        tarvex::SearchFirst({});
    }

    // The port the meter answered on is kept, and searched first at the next start: a second
    // meter listed before it is never probed.
    void theMeterPortIsSearchedFirstNextTime() {
        tarvex::SetPauseScaleForTests(tarvex::test::kProbeScale);
        using tarvex::sim::MeterSim;
        // Both meters get the same options, so either could answer the upload, and only the search
        // order decides which one is asked.
        const tarvex::sim::SimOptions options{
            tarvex::sim::Model::RQ8A, tarvex::sim::Family::TwoLetterFrames, 2, 1, false, {}};
        MeterSim kept(options);
        MeterSim other(options);
        QTemporaryDir folder;
        CAppSettings settings(folder.filePath(QStringLiteral("tarvex.conf")));
        // One complete run of the program: list the ports, start with a given model so that no
        // dialog asks, upload once and close. The settings object is shared by the calls and
        // carries the port from one run to the next.
        const auto uploadOnce = [&](const std::vector<std::string>& ports) {
            tarvex::test::PortSetup listed(ports);
            WhenShownAs<CTarvexDlg>([&](CTarvexDlg* main) {
                main->ThresholdPage()->Button(ids::kThresholdUpload)->click();
                QTRY_COMPARE_WITH_TIMEOUT(m_messages.size(), 1, 30000);
                main->close();
            });
            // The handler waits for exactly one message. Left over from the first run, that
            // message would end the second wait at once and close the window before its upload was
            // done.
            m_messages.clear();
            CTarvexApp app(listed.SysfsRoot(), &settings, {DeviceType::RQ8A, {}});
            QCOMPARE(app.InitInstance(), 0);
        };
        uploadOnce({kept.PortPath()});
        QCOMPARE(settings.MeterPort(), kept.PortPath());
        // The first run has already sent requests to this meter, so the second is measured by
        // growth over this count and not by the total.
        const std::size_t keptRequests = kept.Requests().size();
        // The other meter is listed first, so a search in list order would reach it before the
        // remembered one. That it received no request at all shows the stored port was tried
        // first.
        uploadOnce({other.PortPath(), kept.PortPath()});
        QVERIFY(kept.Requests().size() > keptRequests);
        QVERIFY(other.Requests().empty());
        // Clears the noted port, which would otherwise outlast this test and its simulators.
        tarvex::NoteMeterPort({});
    }

  private:
    // Filled by the message recording started in init(); the upload tests wait on its size.
    QStringList m_messages;
};

// Supplies main() with a QApplication, which the widgets need. The moc output is included below
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(AppSettingsTest)
#include "appsettings_test.moc"
