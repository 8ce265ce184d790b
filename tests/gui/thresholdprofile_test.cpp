// The Threshold page's Open (threshold files, good and bad, and the Save → Open round trip) and
// its verified Set (the cells the meter did not keep marked), against the meter stand-in.
#include <QFile>
#include <QHelpEvent>
#include <QTemporaryDir>
#include <QToolTip>
#include <QtTest>

#include "grid/virtualgridctrl.h"
#include "meter/pause.h"
#include "pages/threshold/thresholdpage.h"
#include "resources/ids.h"
#include "sim/metersim.h"
#include "support/pagetesting.h"
#include "support/portsetup.h"
#include "ui/iconbutton.h"
#include "ui/messagebox.h"

using tarvex::DeviceType;
using tarvex::sim::Fault;
using tarvex::sim::FaultKind;
using tarvex::sim::Family;
using tarvex::sim::MeterSim;
using tarvex::sim::Model;
namespace ids = tarvex::ids;

// Drives the threshold page through its own buttons and compares cell texts, cell colours and
// recorded messages with what is expected. Edits, chosen paths and message box answers come from
// the test, so no dialog waits for an operator. Tests that need a meter set the pause scale first,
// then build the simulator, the port setup that lists its port, and last the page that looks for
// ports there. The number of recorded messages tells when an upload or Set has ended, so tests
// clear the list between steps.
Q_DECLARE_METATYPE(DeviceType)

namespace {

// A fifth of the link time, as the other page tests run; the stand-in answers at once (no line
// rate).
constexpr double kQuickScale = tarvex::test::kProbeScale;
// MarkedCells compares backgrounds with this exact colour, so a change of the page's mark colour
// has to be made here too, or marked cells will count as unmarked.
const QColor kDiffering(0xFF, 0xFF, 0x00);

// The page gets a callable rather than the fields themselves; the third field stays empty in these
// tests.
HeaderFieldReader Header() {
    return [] { return HeaderFields{QStringLiteral("Acme"), QStringLiteral("Kim"), QString()}; };
}

// TARVEX_FIXTURES has to be a string literal, because it is joined to the slash at compile time.
QString Fixture(const QString& name) {
    return QStringLiteral(TARVEX_FIXTURES "/") + name;
}

// Every cell text of the page's table.
QStringList AllTexts(CThresholdPage& page) {
    // The table is flattened row by row, so two lists are equal only when the texts agree cell by
    // cell. Colours are not part of it and need their own comparison.
    QStringList texts;
    CVirtualGridCtrl* grid = page.Grid();
    for (int row = 0; row < grid->GetRowCount(); ++row) {
        for (int col = 0; col < grid->Columns().GetCount(); ++col) {
            texts << grid->GetCellText(col, row);
        }
    }
    return texts;
}

QColor Background(CThresholdPage& page, int col, int row) {
    return tarvex::test::OwnerBackground(page, col, row);
}

// What the operator's edit of a cell hands the page.
void Edit(CThresholdPage& page, int col, int row, const QString& text) {
    tarvex::test::EditCell(page, col, row, text);
}

// The cells with the mark of a differing cell, as "col,row".
QStringList MarkedCells(CThresholdPage& page) {
    // Cells come out row by row and by column within a row. Expected lists must keep that order,
    // for example "1,4", "2,4", "4,4", since the comparison is not sorted.
    QStringList cells;
    for (int row = 0; row < page.Grid()->GetRowCount(); ++row) {
        for (int col = 0; col < page.Grid()->Columns().GetCount(); ++col) {
            if (Background(page, col, row) == kDiffering) cells << QStringLiteral("%1,%2").arg(col).arg(row);
        }
    }
    return cells;
}

// The chooser must be in place before the click, since the click asks it for the path. The path is
// captured by value because the page keeps the chooser after this function has returned.
void Open(CThresholdPage& page, const QString& path) {
    page.SetOpenFileChooser([path](const QString&) { return std::optional<QString>(path); });
    page.Button(ids::kThresholdOpen)->click();
}

}  // namespace

// Qt Test calls init and cleanup around each data row as well as around plain tests, so no row can
// lean on the messages or settings left by the one before.
class ThresholdProfileTest : public QObject {
    Q_OBJECT

  private slots:
    // Several tests expect exactly one message without clearing the list first, so recording has
    // to start from an empty list each time.
    void init() { tarvex::test::RecordMessages(m_messages); }
    void cleanup() { tarvex::test::EndPageTest(); }

    void openButtonAfterSave() {
        CThresholdPage page(DeviceType::RQ8A, Header());
        CIconButton* open = page.Button(ids::kThresholdOpen);
        QVERIFY(open != nullptr);
        QCOMPARE(open->text(), QStringLiteral("Open"));
        QCOMPARE(open->toolTip(), QStringLiteral("Open"));
        QVERIFY(!open->CurrentIcon().isNull());
        // Open's left edge has to lie beyond Save's right edge, which checks both their order and
        // that they do not overlap.
        QVERIFY(open->geometry().left() > page.Button(ids::kThresholdSave)->geometry().right());
    }

    // Each file, opened on a fresh page: what the page shows afterwards, or the message that
    // names the line at fault with the table unchanged.
    void openGoodAndBadFiles_data() {
        // DeviceType can be a column type only because it is declared as a metatype at the top.
        QTest::addColumn<DeviceType>("type");
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("refusal");  // empty: opened
        QTest::addColumn<QStringList>("cells");  // "col,row=text" after opening
        // Cells are written column first, then row, counted from 0. The text "Drop, 12" contains a
        // comma, so the row also checks that a comma inside a name survives reading.
        QTest::newRow("RQ8A file") << DeviceType::RQ8A << "threshold_rq8a.csv" << QString()
                                   << QStringList{"1,2=Drop, 12", "2,0=-8.00", "10,1=-12.50",
                                                  "3,1= "};
        // With no cells listed, the row still proves that the file opened: the texts must differ
        // from those before, and the one message must be the question about unsaved edits.
        QTest::newRow("RQ7A file") << DeviceType::RQ7A << "threshold_rq7a.csv" << QString()
                                   << QStringList{};
        QTest::newRow("RV7B file") << DeviceType::RV7B << "threshold_rv7b.csv" << QString()
                                   << QStringList{};
        QTest::newRow("RQ8C file") << DeviceType::RQ8C << "threshold_rq8c.csv" << QString()
                                   << QStringList{};
        QTest::newRow("RV7B file on RQ8A") << DeviceType::RQ8A << "threshold_rv7b.csv"
                                           << "line 4" << QStringList{};
        QTest::newRow("RQ8A file on RQ8C") << DeviceType::RQ8C << "threshold_rq8a.csv"
                                           << "line 4" << QStringList{};
        QTest::newRow("short line") << DeviceType::RQ8A << "open/rq8a_short_line.csv" << "line 8"
                                    << QStringList{};
        QTest::newRow("not a number") << DeviceType::RQ8A << "open/rq8a_not_a_number.csv"
                                      << "line 10" << QStringList{};
        QTest::newRow("ends early") << DeviceType::RQ8A << "open/rq8a_ends_early.csv"
                                    << "line 12" << QStringList{};
        QTest::newRow("no such file") << DeviceType::RQ8A << "open/missing.csv" << "cannot open"
                                      << QStringList{};
        QTest::newRow("beyond a float") << DeviceType::RQ8A << "open/rq8a_beyond_float.csv"
                                        << "line 10: value 3" << QStringList{};
        // The path is the fixture folder that holds the bad files, so it exists but cannot be read
        // as a table.
        QTest::newRow("a folder") << DeviceType::RQ8A << "open"
                                  << "is a folder" << QStringList{};
        // The leading slash keeps this path from being joined to the fixture folder. Reading
        // /dev/zero never reaches an end, so the refusal has to come before an attempt to read it
        // whole.
        QTest::newRow("a device") << DeviceType::RQ8A << "/dev/zero"
                                  << "is not a file" << QStringList{};
    }
    void openGoodAndBadFiles() {
        QFETCH(DeviceType, type);
        QFETCH(QString, file);
        QFETCH(QString, refusal);
        QFETCH(QStringList, cells);
        CThresholdPage page(type, Header());
        // This leaves an unsaved edit in the last but one column of row 9. A good file must then
        // raise the question, and a bad one must leave the -3 standing.
        Edit(page, page.Grid()->Columns().GetCount() - 2, 9, QStringLiteral("-3"));
        const QStringList before = AllTexts(page);
        Open(page, file.startsWith('/') ? file : Fixture(file));
        if (!refusal.isEmpty()) {
            // Exactly one message means that a bad file is refused without first asking whether
            // the unsaved edit may be replaced.
            QCOMPARE(m_messages.size(), 1);
            QVERIFY2(m_messages[0].contains(refusal), qPrintable(m_messages[0]));
            QCOMPARE(AllTexts(page), before);  // nothing in the grid changed
            return;
        }
        // Only the question before the edit above is replaced (answered OK).
        QCOMPARE(m_messages.size(), 1);
        QVERIFY2(m_messages[0].contains(QStringLiteral("not been saved")),
                 qPrintable(m_messages[0]));
        QVERIFY(AllTexts(page) != before);
        for (const QString& cell : cells) {
            // "1,2=Drop, 12" splits at commas into "1" and "2=Drop"; the part of the latter before
            // the equals sign gives row 2. The text is everything after the first equals sign, so
            // its own comma is kept.
            const int col = cell.section(',', 0, 0).toInt();
            const int row = cell.section(',', 1, 1).section('=', 0, 0).toInt();
            QCOMPARE(page.Grid()->GetCellText(col, row), cell.section('=', 1));
        }
    }

    // Open asks before it replaces edits not yet saved: Cancel keeps them, OK replaces them. A
    // table never edited, or saved since its last edit, is replaced without a question.
    void openAsksBeforeReplacingUnsavedEdits_data() {
        // The last column says whether the question is expected; answerOk matters only in rows
        // where it is.
        QTest::addColumn<bool>("edit");
        QTest::addColumn<bool>("saveAfterEdit");
        QTest::addColumn<bool>("answerOk");
        QTest::addColumn<bool>("asked");
        QTest::newRow("edited, Cancel") << true << false << false << true;
        QTest::newRow("edited, OK") << true << false << true << true;
        QTest::newRow("edited, then saved") << true << true << false << false;
        QTest::newRow("never edited") << false << false << false << false;
    }
    void openAsksBeforeReplacingUnsavedEdits() {
        QFETCH(bool, edit);
        QFETCH(bool, saveAfterEdit);
        QFETCH(bool, answerOk);
        QFETCH(bool, asked);
        CThresholdPage page(DeviceType::RQ8A, Header());
        if (edit) Edit(page, 2, 0, QStringLiteral("-7"));
        // The folder is declared outside the branch because it is deleted with its contents when
        // the object goes out of scope.
        QTemporaryDir folder;
        if (saveAfterEdit) {
            const QString path = folder.filePath(QStringLiteral("kept.csv"));
            page.SetFileChooser([path](const QString&) { return std::optional<QString>(path); });
            page.Button(ids::kThresholdSave)->click();
        }
        QStringList questions;
        // The handler is installed after the save, so the save's own message does not reach it.
        // Only boxes with OK and Cancel count as questions. It refers to local variables and must
        // not be called once this function has ended.
        ui::SetMessageBoxHandler(
            [&](QWidget*, const QString& text, tarvex::MessageButtons buttons, auto) {
                if (buttons == tarvex::MessageButtons::OkCancel) questions << text;
                return answerOk ? tarvex::MessageAnswer::Ok : tarvex::MessageAnswer::Cancel;
            });
        const QStringList before = AllTexts(page);
        Open(page, Fixture(QStringLiteral("threshold_rq8a.csv")));

        QCOMPARE(questions.size(), asked ? 1 : 0);
        if (asked) {
            QVERIFY2(questions[0].contains(QStringLiteral("threshold_rq8a.csv")),
                     qPrintable(questions[0]));
        }
        // The table is replaced when nothing was asked or when the answer was OK, which leaves
        // "edited, Cancel" as the one row that keeps its texts.
        const bool replaced = !asked || answerOk;
        QCOMPARE(AllTexts(page) != before, replaced);
        // The typed "-7" is shown as "-7.00" and the file holds -8.00 in the same cell, so this
        // text alone tells whose value won.
        QCOMPARE(page.Grid()->GetCellText(2, 0),
                 replaced ? QStringLiteral("-8.00") : QStringLiteral("-7.00"));
        QCOMPARE(page.HasUnsavedEdits(), !replaced);
    }

    // An upload that read the whole table replaces the edits (the table is the meter's now); one
    // that found no meter leaves them unsaved.
    void aFinishedUploadLeavesNoUnsavedEdits_data() {
        QTest::addColumn<bool>("meterThere");
        QTest::newRow("meter") << true;
        QTest::newRow("no meter") << false;
    }
    void aFinishedUploadLeavesNoUnsavedEdits() {
        QFETCH(bool, meterThere);
        tarvex::SetPauseScaleForTests(kQuickScale);
        MeterSim meter({Model::RQ8A, Family::Text, 2, 1, false, {}});
        // The simulator runs in both rows; only its port is left out of the list in the second, so
        // the page finds nothing to talk to.
        tarvex::test::PortSetup ports(meterThere ? std::vector<std::string>{meter.PortPath()}
                                                 : std::vector<std::string>{});
        CThresholdPage page(DeviceType::RQ8A, Header(), nullptr, ports.SysfsRoot());
        Edit(page, 2, 0, QStringLiteral("-7"));
        QVERIFY(page.HasUnsavedEdits());
        page.Button(ids::kThresholdUpload)->click();
        // Success and failure both end in one message, so the same wait serves both rows.
        QTRY_COMPARE_WITH_TIMEOUT(m_messages.size(), 1, 30000);
        // The message can arrive while the upload is still winding down, so the idle button and
        // the edit flag are polled rather than read once.
        QTRY_VERIFY(tarvex::test::ButtonIdle(page.Button(ids::kThresholdUpload)));
        QTRY_COMPARE(page.HasUnsavedEdits(), !meterThere);
    }

    // An uploaded table saved and opened on a fresh page reads the same, colours included, and
    // so does a fresh table of blanks.
    void saveThenOpenGivesTheSameTable_data() {
        QTest::addColumn<DeviceType>("type");
        // Model and family travel as plain integers, as only DeviceType is declared as a metatype
        // here; the test casts them back.
        QTest::addColumn<int>("model");
        QTest::addColumn<int>("family");
        QTest::newRow("RQ7A") << DeviceType::RQ7A << int(Model::RQ7A) << int(Family::AaFrames);
        QTest::newRow("RQ8A") << DeviceType::RQ8A << int(Model::RQ8A) << int(Family::Text);
        QTest::newRow("RV7B") << DeviceType::RV7B << int(Model::RV7B) << int(Family::AaFrames);
        QTest::newRow("RQ8C") << DeviceType::RQ8C << int(Model::RQ8C) << int(Family::Text);
    }
    void saveThenOpenGivesTheSameTable() {
        QFETCH(DeviceType, type);
        QFETCH(int, model);
        QFETCH(int, family);
        tarvex::SetPauseScaleForTests(kQuickScale);
        MeterSim meter({Model(model), Family(family), 2, 1, false, {}});
        tarvex::test::PortSetup ports({meter.PortPath()});
        CThresholdPage uploaded(type, Header(), nullptr, ports.SysfsRoot());
        CThresholdPage fresh(type, Header());
        QTemporaryDir folder;
        // The fresh page goes first and the uploaded one second, both saving to the same path, so
        // the second save also overwrites an existing file.
        for (CThresholdPage* source : {&fresh, &uploaded}) {
            if (source == &uploaded) {
                uploaded.Button(ids::kThresholdUpload)->click();
                // Open waits for the upload, which would replace what it opened.
                QVERIFY(!uploaded.Button(ids::kThresholdOpen)->isEnabled());
                QTRY_COMPARE_WITH_TIMEOUT(m_messages.size(), 1, 30000);
                QVERIFY(uploaded.Button(ids::kThresholdOpen)->isEnabled());
                // The upload's message is dropped so that the comparison after Open sees the
                // save's message alone.
                m_messages.clear();
            }
            // Names a spreadsheet would run as formulas are saved as text and open as typed.
            const bool named = tarvex::threshold::ShapeOf(type).hasName;
            // Names go into column 1 of rows 0 to 2, and only for types that have a name column;
            // on the others column 1 holds a value.
            if (source == &fresh && named) {
                for (const auto& [row, name] :
                     {std::pair{0, "=1+2"}, {1, "@SUM(1)"}, {2, "+cmd|x"}})
                    Edit(fresh, 1, row, QString::fromUtf8(name));
            }
            const QString path = folder.filePath(QStringLiteral("table.csv"));
            source->SetFileChooser([path](const QString&) { return std::optional<QString>(path); });
            source->Button(ids::kThresholdSave)->click();
            if (source == &fresh && named) {
                // The name "=1+2" in row 0 must be stored with an apostrophe before it, as the
                // line start "1,'=1+2,". Because the opened table is compared with the source
                // later, the apostrophe must be gone again after Open.
                QFile saved(path);
                QVERIFY(saved.open(QIODevice::ReadOnly));
                QVERIFY(saved.readAll().contains("\r\n1,'=1+2,"));
            }
            CThresholdPage opened(type, Header());
            Open(opened, path);
            // The list holds the save's message and nothing else, so opening a good file on an
            // unedited page is silent.
            QCOMPARE(m_messages, QStringList{QString::fromUtf8(CTablePage::kSaveFinished)});
            m_messages.clear();
            QCOMPARE(AllTexts(opened), AllTexts(*source));
            // A fresh table's colours were never checked; an uploaded one's were, as an opened
            // one's are.
            if (source == &fresh) continue;
            for (int row = 0; row < 10; ++row) {
                for (int col = 0; col < opened.Grid()->Columns().GetCount(); ++col) {
                    QCOMPARE(Background(opened, col, row), Background(*source, col, row));
                }
            }
        }
    }

    // The stand-in acknowledges every row but keeps row `refused` as it was: after Set exactly
    // the edited cells of that row are marked, with the meter's value as their tooltip, and one
    // message says how many differ. Edits of other rows reached the meter and stay unmarked.
    void verifiedSetMarksExactlyTheCellsNotKept_data() {
        QTest::addColumn<DeviceType>("type");
        QTest::addColumn<int>("model");
        QTest::addColumn<int>("family");
        // This is how the last message must begin. RQ7A names one threshold, No. 5, which is the
        // cursor row 4 counted from 1.
        QTest::addColumn<QString>("setMessage");
        QTest::newRow("RQ7A") << DeviceType::RQ7A << int(Model::RQ7A) << int(Family::AaFrames)
                              << "Set No. 5 threshold successfully";
        QTest::newRow("RQ8A frames") << DeviceType::RQ8A << int(Model::RQ8A)
                                     << int(Family::TwoLetterFrames) << "Set Threshold Finish!";
        // An empty text fits any message, so this row does not check how the last one begins; it
        // expects three messages instead of two.
        QTest::newRow("RV7B") << DeviceType::RV7B << int(Model::RV7B) << int(Family::AaFrames)
                              << QString();
        QTest::newRow("RQ8C text") << DeviceType::RQ8C << int(Model::RQ8C) << int(Family::Text)
                                   << "Set Threshold Finish!";
    }
    void verifiedSetMarksExactlyTheCellsNotKept() {
        QFETCH(DeviceType, type);
        QFETCH(int, model);
        QFETCH(int, family);
        QFETCH(QString, setMessage);
        constexpr int kRefused = 4;
        tarvex::SetPauseScaleForTests(kQuickScale);
        // The last field is the row that the simulator acknowledges but does not store, counted
        // from 0 like the grid's rows.
        Fault refuse{FaultKind::RefuseStore, {}, 0, {}, kRefused};
        MeterSim meter({Model(model), Family(family), 2, 1, false, {refuse}});
        tarvex::test::PortSetup ports({meter.PortPath()});
        CThresholdPage page(type, Header(), nullptr, ports.SysfsRoot());
        page.Button(ids::kThresholdUpload)->click();
        QTRY_COMPARE_WITH_TIMEOUT(m_messages.size(), 1, 30000);
        m_messages.clear();

        // Types with a name keep it in column 1, which moves their first value from column 1 to
        // column 2.
        const bool named = type == DeviceType::RQ8A || type == DeviceType::RQ8C;
        const int first = named ? 2 : 1;
        // The meter's texts are taken before the edits overwrite them; the new values, the
        // MeterText check and the tooltip depend on them.
        const QString meterPass = page.Grid()->GetCellText(first, kRefused);
        const QString meterFail = page.Grid()->GetCellText(first + 2, kRefused);
        QStringList expected{QStringLiteral("%1,%2").arg(first).arg(kRefused),
                             QStringLiteral("%1,%2").arg(first + 2).arg(kRefused)};
        // The new value has to differ from the meter's, or the read-back would match and nothing
        // would be marked. If the meter already shows -7.25, the edit uses -7.50.
        Edit(page, first, kRefused, meterPass == "-7.25" ? "-7.50" : "-7.25");
        Edit(page, first + 2, kRefused, meterFail == "-30.25" ? "-30.50" : "-30.25");
        if (named) {
            Edit(page, 1, kRefused, QStringLiteral("Refused"));
            // The name cell goes to the front because MarkedCells lists the lowest column of a row
            // first.
            expected.insert(0, QStringLiteral("1,%1").arg(kRefused));
        }
        // RQ7A is left out since its Set sends the cursor row alone, so an edit in row 7 would not
        // reach the meter.
        if (type != DeviceType::RQ7A) Edit(page, first + 1, 7, QStringLiteral("-11.25"));
        // A meter holding linear power 0 (RV7B's last Fail) shows a blank, which is never written:
        // the operator fills it in.
        for (int row = 0; row < 10; ++row) {
            // Counting starts at the first value column, so an empty name is not filled with a
            // number. A blank value reads as a single space, not as an empty text.
            for (int col = first; col < page.Grid()->Columns().GetCount(); ++col) {
                if (page.Grid()->GetCellText(col, row) == " ") Edit(page, col, row, "-40");
            }
        }
        page.Grid()->SetCursorCell({first, kRefused}, true, true);  // RQ7A sets the cursor row

        page.Button(ids::kThresholdSet)->click();
        QTRY_VERIFY_WITH_TIMEOUT(tarvex::test::ButtonIdle(page.Button(ids::kThresholdSet)), 60000);
        // The confirmation and the closing message make two; the type without an expected
        // beginning produces one more in between.
        QTRY_COMPARE(m_messages.size(), setMessage.isEmpty() ? 3 : 2);
        QVERIFY(
            m_messages.front().startsWith(QStringLiteral("Are you sure to set the threshold!?")));
        // The count is 3 for types with a name and 2 for the others, giving for example "Read back
        // from the meter: 3 cells differ".
        const QString count = QString::number(expected.size());
        QVERIFY2(m_messages.back().startsWith(setMessage), qPrintable(m_messages.back()));
        QVERIFY2(m_messages.back().contains(QStringLiteral("Read back from the meter: ") + count +
                                            QStringLiteral(" cells differ")),
                 qPrintable(m_messages.back()));
        QCOMPARE(MarkedCells(page), expected);
        // The page must still know the meter's own value after the operator's text has taken its
        // place in the cell.
        QCOMPARE(page.Table().MeterText(first, kRefused), std::optional(meterPass.toStdString()));

        // The tooltip over a marked cell tells what the meter holds.
        QWidget* cells = page.Grid()->viewport();
        // The page is shown only now, because the tooltip needs a window on screen and the checks
        // before it do not.
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        page.Grid()->SetCursorCell({first, kRefused}, true, true);
        const QPoint over = page.Grid()->CellRect({first, kRefused}).center();
        // A help event sent by hand shows the tooltip at once, without waiting for the hover
        // delay. It needs the point both within the cells' widget and on the screen.
        QHelpEvent help(QEvent::ToolTip, over, cells->mapToGlobal(over));
        QApplication::sendEvent(cells, &help);
        QCOMPARE(QToolTip::text(), QStringLiteral("The meter holds ") + meterPass.trimmed());

        // Editing a marked cell takes its mark away.
        Edit(page, first, kRefused, QStringLiteral("-6"));
        // Only the edited cell loses its mark; the other cells of the refused row must keep
        // theirs.
        expected.removeOne(QStringLiteral("%1,%2").arg(first).arg(kRefused));
        QCOMPARE(MarkedCells(page), expected);
    }

    // The counterpart to the refused row: a faultless Set must not produce marks, which a
    // read-back comparing badly rounded or padded texts would.
    void verifiedSetWithoutFaultMarksNothing() {
        tarvex::SetPauseScaleForTests(kQuickScale);
        MeterSim meter({Model::RQ8C, Family::Text, 2, 1, false, {}});
        tarvex::test::PortSetup ports({meter.PortPath()});
        CThresholdPage page(DeviceType::RQ8C, Header(), nullptr, ports.SysfsRoot());
        page.Button(ids::kThresholdUpload)->click();
        QTRY_COMPARE_WITH_TIMEOUT(m_messages.size(), 1, 30000);
        m_messages.clear();
        Edit(page, 3, 2, QStringLiteral("-9.5"));
        Edit(page, 1, 6, QStringLiteral("Cabinet 7"));
        page.Button(ids::kThresholdSet)->click();
        QTRY_COMPARE_WITH_TIMEOUT(m_messages.size(), 2, 60000);
        // The whole message is compared, not just its beginning, so an added sentence about
        // differing cells would fail here.
        QCOMPARE(m_messages.back(), QStringLiteral("Set Threshold Finish!"));
        QCOMPARE(MarkedCells(page), QStringList());
        // The name is read from the simulator's own store, which shows that it arrived at the
        // meter and not merely that the page displays it.
        QCOMPARE(meter.Data().thresholds[6].name, std::string("Cabinet 7"));
    }

  private:
    // Filled by the recorder that init sets up, in the order the messages appear, so the front is
    // the oldest.
    QStringList m_messages;
};

// QTEST_MAIN supplies main with an application object. The moc output is included below because
// the class with Q_OBJECT is defined in a source file, not in a header.
QTEST_MAIN(ThresholdProfileTest)
#include "thresholdprofile_test.moc"
