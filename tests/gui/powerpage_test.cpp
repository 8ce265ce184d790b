// The Optical Power page on screen (offscreen platform): its grid per device type, drawing and
// sizing, and Upload and Save against the meter stand-in.
#include "pages/power/powerpage.h"

#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QWheelEvent>
#include <QtTest>
#include <memory>

#include "grid/virtualgridctrl.h"
#include "meter/pause.h"
#include "files/csvfile.h"
#include "pages/power/bandspanel.h"
#include "pages/power/bandtint.h"
#include "records/powercsv.h"
#include "pages/threshold/thresholdpage.h"
#include "resources/ids.h"
#include "sim/metersim.h"
#include "support/bandcases.h"
#include "support/pagetesting.h"
#include "support/portsetup.h"
#include "ui/iconbutton.h"
#include "ui/messagebox.h"
#include "ui/readabletext.h"

using tarvex::DeviceType;
using tarvex::sim::Family;
using tarvex::sim::MeterSim;
using tarvex::sim::Model;
namespace ids = tarvex::ids;

// Declaring the enums as metatypes lets them travel in a QVariant, which is how addColumn and
// QFETCH pass the values of a data row. The macro specialises a Qt template, so these lines have
// to stay outside the anonymous namespace below.
Q_DECLARE_METATYPE(tarvex::DeviceType)
Q_DECLARE_METATYPE(tarvex::sim::Model)
Q_DECLARE_METATYPE(tarvex::sim::Family)

namespace {

// Half the link time: the port search still covers a 79-byte probe and its reply at 9600 baud.
constexpr double kLineRateScale = 0.5;

// The page takes a callable for the header fields, not the fields themselves. The company name
// contains a comma on purpose, because the save test checks that it comes out quoted, and the
// empty note must still give a NOTE line.
HeaderFieldReader Header() {
    return [] {
        return HeaderFields{QStringLiteral("Acme, Inc."), QStringLiteral("Jo"), QString()};
    };
}

// Reads the top level only and does not descend, so for a two-level header this gives the
// wavelength groups, with an empty string for a group without a caption.
QStringList Captions(const CGridHeaderSections& sections) {
    QStringList captions;
    for (int i = 0; i < sections.GetCount(); ++i) captions << sections.GetSection(i)->m_strCaption;
    return captions;
}

// Walks the header depth first and from left to right, so the captions come out in column order. A
// leaf adds its own caption and a group adds those of its children, never its own.
QStringList LeafCaptions(const CGridHeaderSections& sections) {
    QStringList captions;
    for (int i = 0; i < sections.GetCount(); ++i) {
        const CGridHeaderSection* section = sections.GetSection(i);
        captions << (section->IsLeaf() ? QStringList{section->m_strCaption}
                                       : LeafCaptions(section->GetSections()));
    }
    return captions;
}

// The cast gives null when the id belongs to something other than a push button. Callers use the
// result at once, so pass only ids of push buttons.
QPushButton* Button(const CPowerPage& page, int id) {
    return qobject_cast<QPushButton*>(page.Control(id));
}

// Handles the page's events one batch at a time until `done` holds (false after 20 s). The
// upload hands each record to the page and waits until the page has taken it, so the first
// batch that shows a record cannot also hold the end of the upload.
template <typename Done>
bool HandleEventsUntil(Done done) {
    QElapsedTimer waited;
    waited.start();
    // The condition is tested before the clock, so a condition that already holds returns true
    // without handling a single event, and one met in the last batch still counts after the time
    // is up.
    while (!done()) {
        if (waited.elapsed() > 20000) return false;
        // processEvents returns as soon as nothing is pending, so without the short sleep this
        // loop would spin at full load while it waits for the next record.
        QCoreApplication::processEvents();
        QThread::msleep(1);
    }
    return true;
}

// The grid column of wavelength `name`'s Power texts.
int PowerColumn(const CPowerPage& page, const std::string& name) {
    // Works in two steps: the name becomes an index into the device type's wavelength list, then
    // the columns are searched for the one whose Power texts belong to that index. The result is
    // -1 when no column matches.
    const auto& wavelengths = tarvex::power::WavelengthsOf(page.DeviceType());
    const int w = static_cast<int>(std::find(wavelengths.begin(), wavelengths.end(), name) -
                                   wavelengths.begin());
    for (int col = 0; col < page.Records().ColumnCount(); ++col) {
        if (page.Records().PowerColumnWavelength(col) == w) return col;
    }
    return -1;
}

// The Bands chooser as the operator works it: position `no` of the Threshold page's table.
BandsChoice ChoosePagePosition(const tarvex::threshold::ThresholdTable* table, bool shown,
                               tarvex::DeviceType type, int no) {
    // The dialog is never run modally. Its widgets are driven directly and the choice is read
    // afterwards. Numbers count from 1 and the list from 0, so position 2 selects index 1.
    CBandsChooser chooser(type, table, shown);
    chooser.Positions()->setCurrentIndex(no - 1);
    QTest::mouseClick(chooser.ShowButton(), Qt::LeftButton);
    return chooser.Choice();
}

}  // namespace

// Qt Test runs the private slots as tests, and a slot ending in _data supplies the rows for the
// test of the same name. The tests build their own page and, where an upload is needed, their own
// meter, so they can run singly or in another order.
class OpticalPowerPageTest : public QObject {
    Q_OBJECT

  private slots:
    // Runs before each test function and again before each data row. From here on the page's
    // messages land in m_messages, where the tests compare them.
    void init() { tarvex::test::RecordMessages(m_messages); }
    // Qt Test calls this even when a failed check has returned early from the test. Anything that
    // must be undone between tests belongs here and not at the end of a test body.
    void cleanup() { tarvex::test::EndPageTest(); }

    void gridShapePerDeviceType_data() {
        QTest::addColumn<DeviceType>("type");
        QTest::addColumn<QStringList>("groups");
        QTest::addColumn<QStringList>("leaves");
        // The two columns that a wavelength group normally has. A full leaf list is No., one pair
        // per wavelength and, on some models, a blank last column: RQ8A gives 1 + 3 * 2 + 1 = 8
        // columns.
        const QStringList pair{"REF", "Power"};
        // RQ7A differs in two ways: its first wavelength group has CW/Burst as a third column,
        // which moves the later pairs one to the right, and there is no blank column at the end.
        // That makes 1 + 3 + 2 + 2 = 8 columns.
        QTest::newRow("RQ7A") << DeviceType::RQ7A
                              << QStringList{"", "1310nm", "1490nm", "1550nm"}
                              << QStringList{"No.", "REF", "Power", "CW/Burst"} + pair + pair;
        QTest::newRow("RQ8A") << DeviceType::RQ8A
                              << QStringList{"", "1310nm", "1490nm", "1550nm", ""}
                              << QStringList{"No."} + pair + pair + pair + QStringList{""};
        QTest::newRow("RV7B") << DeviceType::RV7B
                              << QStringList{"",       "1270nm", "1310nm", "1490nm",
                                             "1550nm", "1577nm", "1625m",  ""}
                              << QStringList{"No."} + pair + pair + pair + pair + pair + pair +
                                     QStringList{""};
        QTest::newRow("RQ8C") << DeviceType::RQ8C
                              << QStringList{"", "1270nm", "1310nm", "1490nm", "1550nm", "1577nm",
                                             ""}
                              << QStringList{"No."} + pair + pair + pair + pair + pair +
                                     QStringList{""};
    }
    void gridShapePerDeviceType() {
        QFETCH(DeviceType, type);
        QFETCH(QStringList, groups);
        QFETCH(QStringList, leaves);
        const CPowerPage page(type, Header());
        CVirtualGridCtrl* grid = page.Grid();
        // The column count is compared with the number of leaf captions, so a column without a
        // heading, or a heading without a column, fails here before the captions are compared.
        QCOMPARE(grid->Columns().GetCount(), leaves.size());
        QCOMPARE(Captions(grid->GetHeader().GetSections()), groups);
        QCOMPARE(LeafCaptions(grid->GetHeader().GetSections()), leaves);
        QCOMPARE(grid->GetHeader().Levels(), 2);
        QCOMPARE(grid->GetColumn(0)->m_nWidth, 50);
        for (int col = 1; col < grid->Columns().GetCount(); ++col) {
            QCOMPARE(grid->GetColumn(col)->m_nWidth, 95);
        }
        // Sections of both header levels are checked. Blank ones are left out, as alignment has no
        // effect where there is no text.
        for (const CGridHeaderSection* section : grid->GetHeader().AllSections()) {
            if (!section->m_strCaption.isEmpty()) QCOMPARE(section->m_nAlignment, 2);
        }
        QVERIFY(grid->GetColumn(0)->m_bFixedSize);
        QVERIFY(!grid->GetColumn(0)->m_bTabStop);
        QCOMPARE(grid->GetFixed().GetCount(), 1);
        QCOMPARE(grid->GetRowCount(), 1000);
        QCOMPARE(grid->GetRows().m_nHeight, 26);
        QCOMPARE(grid->GetHeader().GetSectionHeight(), 30);
        QVERIFY(grid->GetGridStyle() & CVirtualGridCtrl::kDottedLines);
        QVERIFY(!grid->m_bAllowEdit);
        // Before any upload: numbered rows, empty cells.
        QCOMPARE(grid->GetCellText(0, 0), QStringLiteral("1"));
        // GetCellText takes the column first and then the row, both counted from 0, so row 999
        // shows number 1000.
        QCOMPARE(grid->GetCellText(0, 999), QStringLiteral("1000"));
        for (int col = 1; col < grid->Columns().GetCount(); ++col) {
            QCOMPARE(grid->GetCellText(col, 0), QString());
        }
    }

    void buttonsAndControls() {
        const CPowerPage page(DeviceType::RQ7A, Header());
        for (const auto& [id, caption] : {std::pair{ids::kPowerUpload, "Upload"},
                                          std::pair{ids::kPowerSave, "Save"}}) {
            auto* button = qobject_cast<CIconButton*>(page.Control(id));
            QVERIFY(button != nullptr);
            QCOMPARE(button->text(), QString::fromUtf8(caption));
            QCOMPARE(button->toolTip(), QString::fromUtf8(caption));
            QCOMPARE(button->Color(CIconButton::kTextHover), QColor(Qt::white));
            QVERIFY(button->isEnabled());
        }
        // isHidden is used because this page is never shown: isVisible would be false for every
        // child, including those that would appear together with the page.
        QVERIFY(page.Control(ids::kPowerProgress)->isHidden());
        QVERIFY(page.Control(ids::kPowerStatus)->isHidden());
    }

    void greyBackground() {
        CPowerPage page(DeviceType::RQ8A, Header());
        page.show();
        const QImage image = page.grab().toImage();
        // Right of the buttons, above the grid: only the page's own background.
        const QPoint free(page.width() - 4, page.Grid()->y() / 2);
        // Widget geometry is in logical pixels but the grabbed image is in device pixels. At a
        // ratio of 2 the point (300, 20) is found at (600, 40) in the image.
        QCOMPARE(image.pixelColor(free * image.devicePixelRatio()), QColor(0x80, 0x80, 0x80));
    }

    void gridGrowsWithThePage() {
        CPowerPage page(DeviceType::RV7B, Header());
        page.show();
        const QRect grid = page.Grid()->geometry();
        const QRect upload = page.Control(ids::kPowerUpload)->geometry();
        // The grid's top left corner stays put while its right and bottom edges take up the whole
        // change, and the buttons do not move.
        page.resize(page.size() + QSize(200, 120));
        QCOMPARE(page.Grid()->geometry(), grid.adjusted(0, 0, 200, 120));
        QCOMPARE(page.Control(ids::kPowerUpload)->geometry(), upload);
        // This resize starts from the enlarged page, so the changes add up against the first
        // geometry: 200 - 300 = -100 in width and 120 - 50 = 70 in height. The width thus ends
        // below where it began, which covers shrinking too.
        page.resize(page.size() - QSize(300, 50));
        QCOMPARE(page.Grid()->geometry(), grid.adjusted(0, 0, -100, 70));
    }

    void wheelScrollsOneRowPerNotch() {
        CPowerPage page(DeviceType::RQ8C, Header());
        page.show();
        QScrollBar* bar = page.Grid()->verticalScrollBar();
        // Qt reports 120 units for one notch of a usual wheel. The event of -360 carries three
        // notches at once and is still expected to move a single row, so the distance follows the
        // sign and not the size. The downward events come first, so the upward one has a row to go
        // back to.
        for (const int delta : {-360, -120, 120}) {
            const int before = bar->value();
            QWheelEvent wheel(QPointF(10, 10), page.mapToGlobal(QPointF(10, 10)), QPoint(),
                              QPoint(0, delta), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase,
                              false);
            // The event goes to the page and not to the grid, so this passes only if the page
            // hands the wheel on when the pointer is outside the table.
            QApplication::sendEvent(&page, &wheel);
            QCOMPARE(bar->value(), before + (delta < 0 ? 1 : -1));
        }
    }

    // RQ7A, 20 records: rows appear as they arrive, the grid scrolls along, Save stays enabled.
    void uploadFillsTheGridAndFollowsAlong() {
        // Set before the page starts its upload, so that the pauses of this test run at the
        // shortened scale from the first exchange on.
        tarvex::SetPauseScaleForTests(kLineRateScale);
        MeterSim meter({Model::RQ7A, Family::AaFrames, 20, 1, true, {}});
        tarvex::test::PortSetup ports({meter.PortPath()});
        // The page looks for the meter's port under the given sysfs root, so it depends on the
        // entries made by the port setup and not on the machine's own ports. Being declared last,
        // the page is destroyed first, while the port and the meter still exist.
        CPowerPage page(DeviceType::RQ7A, Header(), nullptr, ports.SysfsRoot());
        page.show();
        QTest::mouseClick(Button(page, ids::kPowerUpload), Qt::LeftButton);
        // The click returns while the upload is still under way. The same button then reads Stop,
        // and its return to the idle state is what the tests take as the end of the upload.
        QVERIFY(tarvex::test::ReadsStop(Button(page, ids::kPowerUpload)));
        QVERIFY(Button(page, ids::kPowerSave)->isEnabled());
        QVERIFY(HandleEventsUntil([&] { return !page.Grid()->GetCellText(2, 0).isEmpty(); }));
        QVERIFY2(tarvex::test::ReadsStop(Button(page, ids::kPowerUpload)),
                 "the first row came mid-upload");
        QTRY_VERIFY_WITH_TIMEOUT(tarvex::test::ButtonIdle(Button(page, ids::kPowerUpload)), 20000);
        // The message follows the button coming back.
        QTRY_COMPARE(m_messages, QStringList{QString::fromUtf8(tarvex::power::kUploadFinished)});
        QCOMPARE(page.Grid()->GetCellText(2, 0), QStringLiteral("LO"));
        // Column 3 is CW/Burst on this model, and row 1 holds the second record.
        QCOMPARE(page.Grid()->GetCellText(3, 1), QStringLiteral("Burst"));
        QCOMPARE(page.Records().RecordCount(), 20);
        QCOMPARE(page.Grid()->verticalScrollBar()->value(), 13);
        QVERIFY(page.Control(ids::kPowerProgress)->isHidden());
        // The bar is hidden after the upload but keeps its last value, which shows that it counted
        // up to all 20 records.
        QCOMPARE(qobject_cast<QProgressBar*>(page.Control(ids::kPowerProgress))->value(), 20);
    }

    // The table starts at its first column on every model, and stays there through a resize
    // and an upload; only RQ7A's slot records scroll the grid along, so after an RV7B or RQ8C
    // upload the operator sees record 1.
    void gridShowsItsFirstColumnAndOnlySlotRecordsScrollAlong_data() {
        QTest::addColumn<Model>("model");
        QTest::addColumn<Family>("family");
        QTest::addColumn<int>("followedTo");
        QTest::newRow("RQ7A") << Model::RQ7A << Family::AaFrames << 39;
        QTest::newRow("RV7B") << Model::RV7B << Family::AaFrames << 0;
        QTest::newRow("RQ8C text") << Model::RQ8C << Family::Text << 0;
    }
    void gridShowsItsFirstColumnAndOnlySlotRecordsScrollAlong() {
        QFETCH(Model, model);
        QFETCH(Family, family);
        QFETCH(int, followedTo);
        // A shorter scale than in the other tests, since the three rows transfer 40 records each.
        tarvex::SetPauseScaleForTests(0.25);
        MeterSim meter({model, family, 40, 1, false, {}});
        tarvex::test::PortSetup ports({meter.PortPath()});
        // The cast by way of int relies on both enums giving a model the same numeric value. A
        // model inserted in only one of them would pair the page with the wrong meter here and in
        // the tests below that use the same cast.
        const auto type = static_cast<DeviceType>(static_cast<int>(model));
        CPowerPage page(type, Header(), nullptr, ports.SysfsRoot());
        page.show();
        QScrollBar* across = page.Grid()->horizontalScrollBar();
        // Guards the checks that follow: a scroll value of 0 says something only if the table
        // could have been scrolled. RQ7A is exempt, as its table may fit the page.
        QVERIFY(across->maximum() > 0 || type == DeviceType::RQ7A);
        QCOMPARE(across->value(), 0);
        page.resize(page.size() + QSize(60, 40));
        QCOMPARE(across->value(), 0);
        QTest::mouseClick(Button(page, ids::kPowerUpload), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(tarvex::test::ButtonIdle(Button(page, ids::kPowerUpload)), 60000);
        QCOMPARE(page.Records().RecordCount(), 40);
        QCOMPARE(across->value(), 0);
        QCOMPARE(page.Grid()->verticalScrollBar()->value(), followedTo);
    }

    // The grid keeps its 1000 rows, but Ctrl+End goes to the last record read (from above it and
    // from an empty row below it): the first row before any upload, the last of an interrupted
    // upload's.
    void ctrlEndGoesToTheLastRecordRead_data() {
        QTest::addColumn<Model>("model");
        QTest::addColumn<Family>("family");
        QTest::addColumn<int>("records");
        QTest::addColumn<int>("unplugAt");  // the record exchange the meter vanishes at; -1 none
        // Rows count from 0, so 12 records end at row 11. In the interrupted case the fault sits
        // at exchange 2 + 5 = 7: exchanges 2 to 6 bring records 1 to 5, the sixth never arrives,
        // and the last row is 4.
        QTest::addColumn<int>("lastRow");
        QTest::newRow("before any upload")
            << Model::RQ8A << Family::TwoLetterFrames << 0 << -1 << 0;
        QTest::newRow("12 records") << Model::RQ8A << Family::TwoLetterFrames << 12 << -1 << 11;
        // RV7B: exchange 0 is the probe, 1 the count.
        QTest::newRow("interrupted after 5") << Model::RV7B << Family::AaFrames << 12 << 2 + 5 << 4;
    }
    void ctrlEndGoesToTheLastRecordRead() {
        QFETCH(Model, model);
        QFETCH(Family, family);
        QFETCH(int, records);
        QFETCH(int, unplugAt);
        QFETCH(int, lastRow);
        tarvex::SetPauseScaleForTests(kLineRateScale);
        std::vector<tarvex::sim::Fault> faults;
        // With -1 the fault list stays empty and the meter answers to the end.
        if (unplugAt >= 0)
            faults.push_back({tarvex::sim::FaultKind::Unplug, "record", unplugAt, {}});
        MeterSim meter({model, family, records, 1, false, faults});
        tarvex::test::PortSetup ports({meter.PortPath()});
        const auto type = static_cast<DeviceType>(static_cast<int>(model));
        CPowerPage page(type, Header(), nullptr, ports.SysfsRoot());
        page.show();
        // Without records the upload is skipped altogether, so this row tests a page that has
        // never been filled and not one that received an empty list.
        if (records > 0) {
            QTest::mouseClick(Button(page, ids::kPowerUpload), Qt::LeftButton);
            QTRY_VERIFY_WITH_TIMEOUT(tarvex::test::ButtonIdle(Button(page, ids::kPowerUpload)),
                                     30000);
        }
        CVirtualGridCtrl* grid = page.Grid();
        QCOMPARE(grid->GetRowCount(), 1000);
        const int lastCol = grid->Columns().GetCount() - 1;
        // Row 0 lies on or above the last record and row 600 far below it. From both, Ctrl+End
        // must land on the same cell, in the last column.
        for (const int from : {0, 600}) {
            grid->SetCursorCell({1, from}, true, true);
            QTest::keyClick(grid, Qt::Key_End, Qt::ControlModifier);
            QCOMPARE(grid->GetCursorCell(), (GridCell{lastCol, lastRow}));
        }
        // The last record is where Ctrl+End stops, not a limit for the cursor: paging down from it
        // must still enter the empty rows.
        QTest::keyClick(grid, Qt::Key_PageDown);  // the rows below stay within reach
        QVERIFY(grid->GetCursorRow() > lastRow);
    }

    void saveWritesTheGridAndTellsSo() {
        tarvex::SetPauseScaleForTests(kLineRateScale);
        MeterSim meter({Model::RQ8A, Family::TwoLetterFrames, 3, 1, true, {}});
        tarvex::test::PortSetup ports({meter.PortPath()});
        CPowerPage page(DeviceType::RQ8A, Header(), nullptr, ports.SysfsRoot());
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("records.csv"));
        QString proposed;
        // Stands in for the file dialog. It notes the name the page proposes and answers with a
        // path in the temporary folder; an empty optional would mean that the operator cancelled.
        page.SetFileChooser([&](const QString& name) -> std::optional<QString> {
            proposed = name;
            return path;
        });
        QTest::mouseClick(Button(page, ids::kPowerUpload), Qt::LeftButton);
        // Waits for the message and not for the button, because the message comes after the button
        // is back. Clearing the list any earlier could let the upload's message slip in among
        // those of the save.
        QTRY_COMPARE_WITH_TIMEOUT(m_messages.size(), 1, 20000);  // the upload's own message
        m_messages.clear();

        QTest::mouseClick(Button(page, ids::kPowerSave), Qt::LeftButton);
        QCOMPARE(m_messages, QStringList{QStringLiteral("Save File Finished!")});
        QVERIFY(proposed.startsWith(QStringLiteral("Optical Power data")));
        QVERIFY(proposed.endsWith(QStringLiteral(".csv")));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray contents = file.readAll();
        // The comma in the company name forces quotes around it, while the plain user name has
        // none. The empty note keeps its line, and the wavelength line starts with an empty field
        // above NO.
        QVERIFY(contents.startsWith("COMPANY,\"Acme, Inc.\"\r\nUSER,Jo\r\nNOTE,\r\n"
                                    ",1310nm,1310nm,1490nm,1490nm,1550nm,1550nm\r\n"
                                    "NO.,REF,Power,REF,Power,REF,Power\r\n"));
        QVERIFY(contents.endsWith("\r\n3,-,High,-,Low,-,High,,,,,,,,,\r\n"));
        // Three header lines, two heading lines and three records make 8, so the empty rows of the
        // grid are not written.
        QCOMPARE(contents.count("\r\n"), 8);
    }

    void saveCancelledOrRefused() {
        CPowerPage page(DeviceType::RQ8C, Header());
        QTemporaryDir folder;
        // An empty optional is the cancelled dialog: the page must stop without a message, as a
        // cancel is no failure.
        page.SetFileChooser([](const QString&) { return std::optional<QString>(); });
        QTest::mouseClick(Button(page, ids::kPowerSave), Qt::LeftButton);
        QVERIFY(m_messages.isEmpty());
        QCOMPARE(QDir(folder.path()).entryList(QDir::Files), QStringList());

        // A folder or a read-only file at the path: the message says which, and nothing is
        // written in its place.
        const QString taken = folder.filePath(QStringLiteral("taken.csv"));
        const QString readOnly = folder.filePath(QStringLiteral("read-only.csv"));
        QVERIFY(QDir().mkdir(taken));
        QFile old(readOnly);
        QVERIFY(old.open(QIODevice::WriteOnly) && old.write("old") == 3);
        old.close();
        // Leaves only read permission on the file, so the save has to be refused for its
        // permissions while the path itself is an ordinary file.
        QVERIFY(old.setPermissions(QFileDevice::ReadOwner | QFileDevice::ReadGroup));
        const std::pair<QString, tarvex::files::SaveStatus> cases[] = {
            {taken, tarvex::files::SaveStatus::Folder},
            {readOnly, tarvex::files::SaveStatus::ReadOnly}};
        for (const auto& [path, status] : cases) {
            m_messages.clear();
            page.SetFileChooser([&](const QString&) { return std::optional<QString>(path); });
            QTest::mouseClick(Button(page, ids::kPowerSave), Qt::LeftButton);
            // The expected text comes from the function that words these failures, so this checks
            // that the right status and path were reported and survives a change of wording.
            QCOMPARE(m_messages, QStringList{QString::fromStdString(tarvex::csv::SaveFailureMessage(
                                     {status, {}}, path.toStdString()))});
        }
        QVERIFY(QFileInfo(taken).isDir());
        QVERIFY(old.open(QIODevice::ReadOnly));
        QCOMPARE(old.readAll(), QByteArray("old"));
        // Only the old file may be listed: taken.csv is a folder and is filtered out, and a partly
        // written or temporary file left by a refused save would show up here.
        QCOMPARE(QDir(folder.path()).entryList(QDir::Files), QStringList{"read-only.csv"});
    }

    // Closing the page mid-upload ends the upload: nothing more reaches the meter, and the rows
    // read until then were on screen.
    void closingDuringAnUploadEndsIt() {
        tarvex::SetPauseScaleForTests(kLineRateScale);
        MeterSim meter({Model::RV7B, Family::AaFrames, 40, 1, true, {}});
        tarvex::test::PortSetup ports({meter.PortPath()});
        // Held by a unique_ptr so that the test can destroy the page at a chosen moment, while the
        // meter and the port live on to show whether anything still arrives.
        auto page = std::make_unique<CPowerPage>(DeviceType::RV7B, Header(), nullptr,
                                                 ports.SysfsRoot());
        page->show();
        QTest::mouseClick(Button(*page, ids::kPowerUpload), Qt::LeftButton);
        QVERIFY(HandleEventsUntil([&] { return !page->Grid()->GetCellText(2, 1).isEmpty(); }));
        QCOMPARE(page->Grid()->GetCellText(2, 0), QStringLiteral("0.50 uw"));
        QElapsedTimer closing;
        closing.start();
        page.reset();
        // The duration is only logged and not checked, so a slow machine cannot fail the test
        // here.
        qInfo("closing mid-upload took %lld ms", closing.elapsed());
        // Counted after the page is gone, so a request sent while it was closing is included. What
        // must not change is the number from this point on.
        const std::size_t sent = meter.Requests().size();
        QTest::qWait(500);  // a Q exchange and its pause at this scale
        QCOMPARE(meter.Requests().size(), sent);
        // A full upload takes a probe, a count and 40 record exchanges, so fewer than 40 requests
        // prove that the upload was cut short and had not simply finished.
        QVERIFY(meter.Requests().size() < 40u);
        QVERIFY(m_messages.isEmpty());
    }

    // Upload the records, upload the thresholds, choose position 2 of the Threshold page: each
    // Power cell is tinted by the band worked out by hand, its tooltip says the band and the
    // margin, and the line under the grid the counts; Clear brings the plain grid back.
    void bandsOfPositionTwoMatchTheHandComputation_data() {
        // The row carries only an index, and the test looks the scenario up again in the shared
        // list, so the scenario type needs no metatype of its own.
        QTest::addColumn<int>("scenario");
        for (int i = 0; i < static_cast<int>(tarvex::test::BandScenarios().size()); ++i) {
            QTest::newRow(tarvex::test::BandScenarios()[i].name) << i;
        }
    }
    void bandsOfPositionTwoMatchTheHandComputation() {
        QFETCH(int, scenario);
        const tarvex::test::BandScenario& c = tarvex::test::BandScenarios()[scenario];
        tarvex::SetPauseScaleForTests(kLineRateScale);
        MeterSim meter({c.model, c.family, c.records, 1, true, {}});
        tarvex::test::PortSetup ports({meter.PortPath()});
        const auto type = static_cast<DeviceType>(static_cast<int>(c.model));
        CPowerPage page(type, Header(), nullptr, ports.SysfsRoot());
        QTest::mouseClick(Button(page, ids::kPowerUpload), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(tarvex::test::ButtonIdle(Button(page, ids::kPowerUpload)), 30000);
        CThresholdPage thresholds(type, Header(), nullptr, ports.SysfsRoot());
        QTest::mouseClick(thresholds.Button(ids::kThresholdUpload), Qt::LeftButton);
        // The two pages talk to the same meter in turn: the records were waited for above before
        // this upload was started, so the port is never wanted by both at once.
        QTRY_VERIFY_WITH_TIMEOUT(tarvex::test::ButtonIdle(thresholds.Button(ids::kThresholdUpload)),
                                 30000);
        QTRY_COMPARE(m_messages.size(), 2);
        // The page receives a function and asks for the table when it needs it, so the bands rest
        // on the thresholds as they stand at that moment.
        page.SetThresholdTableSource([&thresholds] { return &thresholds.Table(); });
        page.SetBandsChooser(
            [type](const tarvex::threshold::ThresholdTable* table, bool shown, const auto&) {
                return ChoosePagePosition(table, shown, type, 2);
            });
        page.show();
        QTest::mouseClick(Button(page, ids::kPowerBands), Qt::LeftButton);
        QVERIFY(page.Bands().Shown());

        // A scenario cell takes one of three forms: no band text at all, which expects a plain
        // cell without tooltip; a text that names no band, which is the reason for having none; or
        // the name of a band with its tint.
        for (const tarvex::test::ExpectedBand& cell : c.cells) {
            const QString where =
                QStringLiteral("record %1 %2").arg(cell.record).arg(cell.wavelength);
            const int col = PowerColumn(page, cell.wavelength);
            // Records are numbered from 1 and grid rows from 0, hence the - 1 here and in the
            // calls below.
            const QColor background = tarvex::test::OwnerBackground(page, col, cell.record - 1);
            const QString tip = page.Bands().Tip(col, cell.record - 1);
            if (cell.band == nullptr) {
                QVERIFY2(background == Qt::white, qPrintable(where));
                QVERIFY2(tip.isEmpty(), qPrintable(where + ": " + tip));
                continue;
            }
            const auto band = tarvex::power::BandNamed(cell.band);
            if (!band) {  // a power without band: plain, and the tooltip says why
                QVERIFY2(background == Qt::white, qPrintable(where));
                QVERIFY2(tip.startsWith(QStringLiteral("No band (%1)").arg(cell.band)),
                         qPrintable(where + ": " + tip));
                // Only two reasons occur in the scenarios, so any text other than this one is
                // taken as a missing reference. A scenario with a third reason needs a case of its
                // own here.
                const auto reason = std::string_view(cell.band) == "limits not ordered"
                                        ? tarvex::power::NoBand::LimitsNotOrdered
                                        : tarvex::power::NoBand::NoReference;
                // The tooltip's first line names the result. section with start 1 returns
                // everything after that line, which has to be the explanation and nothing more.
                QCOMPARE(tip.section(u'\n', 1),
                         QString::fromUtf8(tarvex::power::NoBandMeaning(reason)));
                continue;
            }
            QVERIFY2(background == BandTint(*band), qPrintable(where + ": " + tip));
            QVERIFY2(tip.startsWith(QString::fromUtf8(cell.band) + u':'), qPrintable(tip));
            QCOMPARE(tip.section(u'\n', 1), BandExplained(*band));  // what the tint means
            // Checked in both directions: a cell without an expected margin must not mention one
            // either.
            QVERIFY2(tip.contains(QStringLiteral("margin ")) == cell.margin.has_value(),
                     qPrintable(tip));
            if (cell.margin) {
                // The margin is written with two decimals, so an expected 1.5 is looked for as
                // "margin 1.50 dB".
                QVERIFY2(tip.contains(QStringLiteral("margin %1 dB").arg(*cell.margin, 0, 'f', 2)),
                         qPrintable(where + ": " + tip));
            }
        }
        QStringList counts;
        for (const std::string& line : c.counts) counts << QString::fromStdString(line);
        QCOMPARE(page.BandsPanel()->CountsText(), counts.join(QStringLiteral("; ")));
        QVERIFY(page.BandsPanel()->isVisible());
        QVERIFY(
            page.BandsPanel()->PositionText().startsWith(QStringLiteral("Bands of position 2")));
        // The line with the counts has to take its space from the grid and not lie over its last
        // rows.
        QVERIFY(page.Grid()->geometry().bottom() < page.BandsPanel()->geometry().top());

        page.SetBandsChooser([](const tarvex::threshold::ThresholdTable*, bool shown, const auto&) {
            BandsChoice clear;
            // The answer is Clear only if the page says that bands are shown. Were the flag passed
            // wrongly, the chooser would cancel, the bands would stay and the next check would
            // fail.
            clear.action = shown ? BandsChoice::Action::Clear : BandsChoice::Action::Cancel;
            return clear;
        });
        QTest::mouseClick(Button(page, ids::kPowerBands), Qt::LeftButton);
        QVERIFY(!page.Bands().Shown());
        QVERIFY(page.BandsPanel()->isHidden());
        for (const tarvex::test::ExpectedBand& cell : c.cells) {
            QCOMPARE(tarvex::test::OwnerBackground(page, PowerColumn(page, cell.wavelength),
                                                   cell.record - 1),
                     QColor(Qt::white));
        }
    }

    // Without the Threshold page's table the chooser reads a threshold file through the page's
    // own reader: the fixture's positions by No. and name, and position 1's 1270 nm limits
    // -8, -10, -12; a file of another model is refused with its line and nothing can be shown.
    void chooserReadsAThresholdFile() {
        // A null table means that the Threshold page has nothing to offer, so its source is
        // disabled and the file source is preselected. The last argument says whether bands are on
        // screen, and with false there is nothing to clear.
        CBandsChooser chooser(DeviceType::RQ8C, nullptr, false);
        QVERIFY(!chooser.PageSource()->isEnabled());
        QVERIFY(chooser.FileSource()->isChecked());
        QVERIFY(!chooser.ShowButton()->isEnabled());
        QVERIFY(!chooser.ClearButton()->isEnabled());
        chooser.FilePath()->setText(QStringLiteral(TARVEX_FIXTURES "/threshold_rq8c.csv"));
        chooser.ReadFile();
        QCOMPARE(chooser.Positions()->count(), 10);
        // Index 2 is the third position. Its name contains a comma, so this also shows that the
        // file's reader keeps a quoted field in one piece.
        QCOMPARE(chooser.Positions()->itemText(2), QStringLiteral("3  Drop, 12"));
        chooser.Positions()->setCurrentIndex(0);
        QTest::mouseClick(chooser.ShowButton(), Qt::LeftButton);
        const BandsChoice choice = chooser.Choice();
        QCOMPARE(choice.action, BandsChoice::Action::Show);
        QCOMPARE(choice.source, QStringLiteral("threshold_rq8c.csv"));
        QCOMPARE(choice.position.no, 1);
        // Limits follow the order of the model's wavelengths, so index 0 is 1270 nm on RQ8C.
        QCOMPARE(choice.position.limits[0].pass, std::optional<double>(-8.0));
        QCOMPARE(choice.position.limits[0].fail, std::optional<double>(-12.0));

        // Same file, but a chooser for RV7B and with bands already shown: Clear must stay
        // available although the file is refused and there is no position to show.
        CBandsChooser refusing(DeviceType::RV7B, nullptr, true);
        refusing.FilePath()->setText(QStringLiteral(TARVEX_FIXTURES "/threshold_rq8c.csv"));
        refusing.ReadFile();
        QVERIFY2(refusing.Problem().contains(QStringLiteral("line")),
                 qPrintable(refusing.Problem()));
        QVERIFY(!refusing.ShowButton()->isEnabled());
        QVERIFY(refusing.ClearButton()->isEnabled());
        QCOMPARE(refusing.Positions()->count(), 0);
    }

    // Each heading that stands for more than it says has a tooltip in the operator's words.
    void headingsSayWhatTheyStandFor_data() {
        QTest::addColumn<DeviceType>("type");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("word");
        QTest::newRow("REF") << DeviceType::RQ8A << "REF"
                             << "reference";
        QTest::newRow("Power") << DeviceType::RQ8C << "Power"
                               << "below the meter's range";
        QTest::newRow("CW/Burst") << DeviceType::RQ7A << "CW/Burst"
                                  << "continuous";
        // The caption is matched exactly as the header has it, while the tooltip is searched for
        // the wavelength written out with its unit.
        QTest::newRow("1625m") << DeviceType::RV7B << "1625m"
                               << "1625 nm";
        QTest::newRow("No.") << DeviceType::RQ8A << "No."
                             << "record's number";
    }
    void headingsSayWhatTheyStandFor() {
        QFETCH(DeviceType, type);
        QFETCH(QString, caption);
        QFETCH(QString, word);
        CPowerPage page(type, Header());
        page.resize(2400, page.height());  // every heading in view
        page.show();
        // The tooltip is asked for at a position inside the window, so the window has to be on
        // screen with its final size first.
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        const CGridHeaderSection* section = nullptr;
        for (const CGridHeaderSection* s : page.Grid()->GetHeader().AllSections()) {
            // Captions such as REF and Power repeat under several wavelengths. The first match is
            // taken, as one heading of a kind is enough for the check.
            if (section == nullptr && s->m_strCaption == caption) section = s;
        }
        QVERIFY(section != nullptr);
        const QString tip = tarvex::test::TipAt(page.Grid()->viewport(),
                                                page.Grid()->SectionRect(section).center());
        // Looks for one telling word only, so the rest of the sentence can be reworded without
        // touching the test.
        QVERIFY2(tip.contains(word), qPrintable(tip));
    }

    // The key names the four bands on their tints, and each reads on its tint in a light and
    // a dark palette: text at least 4.5 times as bright as the tint, or the reverse.
    void bandKeyReadsOnLightAndDarkPalettes() {
        for (const QColor themeText : {QColor(Qt::black), QColor(0xEE, 0xEE, 0xEE)}) {
            for (const tarvex::power::Band band : tarvex::power::kBands) {
                // The text colour is chosen from the band and the palette's own text colour, so a
                // light theme text that would fade on a pale tint has to be replaced and not just
                // passed through.
                QVERIFY(ui::Contrast(BandText(band, themeText), BandTint(band)) >=
                        ui::kLeastTextContrast);
            }
        }
        CPowerPage page(DeviceType::RQ8A, Header());
        // The position has no limits and nothing was uploaded: the key must be complete as soon as
        // bands are shown, whatever the cells hold.
        page.ShowBands({2, "OLT", {}}, QStringLiteral("Threshold page"));
        for (const tarvex::power::Band band : tarvex::power::kBands) {
            QLabel* key = page.BandsPanel()->KeyLabel(band);
            QCOMPARE(key->text(), QString::fromUtf8(tarvex::power::BandName(band)));
            QCOMPARE(key->palette().color(QPalette::Window), BandTint(band));
            QCOMPARE(key->toolTip(), BandExplained(band));  // the tint by name, and its meaning
        }
        QVERIFY(page.BandsPanel()
                    ->KeyLabel(tarvex::power::Band::BelowFail)
                    ->toolTip()
                    .startsWith(QStringLiteral("Pink: below the Fail limit")));
        // Four tints apart from each other even in grey.
        QList<int> greys;
        for (const tarvex::power::Band band : tarvex::power::kBands) {
            // qGray weighs red, green and blue into one brightness from 0 to 255, roughly what
            // remains of a tint on a grey print or screen.
            greys << qGray(BandTint(band).rgb());
        }
        for (int i = 0; i < greys.size(); ++i) {
            // Starting j at i + 1 compares each pair once, 6 pairs for four bands. Greys of 200
            // and 208 would pass, 200 and 207 would not.
            for (int j = i + 1; j < greys.size(); ++j) QVERIFY(std::abs(greys[i] - greys[j]) >= 8);
        }
    }

  private:
    // Filled from outside through the reference handed over in init. A test that checks several
    // steps clears it in between, so that a comparison sees the messages of one step only.
    QStringList m_messages;
};

// Supplies main, with the application object that the widgets need. The moc file is included below
// because the class with Q_OBJECT is defined in this source file and not in a header.
QTEST_MAIN(OpticalPowerPageTest)
#include "powerpage_test.moc"
