// The Threshold page on screen (offscreen platform): its grid, editing rules, key filter, wheel,
// layout and Save, and Upload and Set against the meter stand-in.
#include "pages/threshold/thresholdpage.h"

#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QLabel>
#include <QProgressBar>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QWheelEvent>
#include <QtTest>
#include <memory>

#include "grid/gridedit.h"
#include "grid/virtualgridctrl.h"
#include "gui/cellcontrast.h"
#include "meter/pause.h"
#include "resources/ids.h"
#include "sim/metersim.h"
#include "support/pagetesting.h"
#include "support/portsetup.h"
#include "thresholds/thresholdcsv.h"
#include "thresholds/thresholdoperations.h"
#include "ui/iconbutton.h"
#include "ui/messagebox.h"

using tarvex::DeviceType;
using tarvex::sim::Family;
using tarvex::sim::MeterSim;
using tarvex::sim::Model;
namespace ids = tarvex::ids;

namespace {

// Expected fill of a value cell whose three limits are in order. It is compared exactly, as is the
// out-of-order colour below, so a change of shade in the page has to be made here too.
const QColor kGrey(0xC0, 0xC0, 0xC0);
const QColor kRed(0xFA, 0x00, 0x6F);

// The page takes this function rather than a finished value. The comma in the company makes the
// Save test depend on CSV quoting: that field has to come out as "Acme, Inc." inside quotes, while
// the other two stay bare.
HeaderFields Header() {
    return {QStringLiteral("Acme, Inc."), QStringLiteral("Kim"), QStringLiteral("night shift")};
}

// A page shown and focused on its grid.
struct PageFixture {
    explicit PageFixture(DeviceType type, const std::string& sysfsRoot = "/sys")
        : page(type, Header, nullptr, sysfsRoot) {
        // The order matters: a widget only holds the keyboard focus once its window is shown and
        // active, and Type() sends its keys to whatever widget has the focus.
        page.show();
        QApplication::setActiveWindow(&page);
        page.Grid()->setFocus();
    }

    // The background the page gives cell (col, row).
    QColor Background(int col, int row) { return tarvex::test::OwnerBackground(page, col, row); }

    // Each key after the previous one has been handled, as keys arrive from the keyboard.
    void Type(const QString& keys) {
        // The focus widget is looked up again for each key, because the first key can open a cell
        // editor that takes the focus and must receive the rest. Some widget must have the focus,
        // so tests that type wait for the window to become active first. Keys must be Latin-1
        // characters.
        for (QChar key : keys) {
            QTest::keyClick(QApplication::focusWidget(), key.toLatin1());
            QCoreApplication::processEvents();
        }
    }

    // Types keys into a cell as a user would and commits them with Return. If the key filter drops
    // every key, no editor opens and Return is not sent, so the cell is left as it was. Columns
    // and rows count from 0, so row 0 is the one shown as No. 1.
    void TypeInto(int col, int row, const QString& keys) {
        page.Grid()->SetCursorCell({col, row}, true, true);
        Type(keys);
        if (page.Grid()->IsEditing()) QTest::keyClick(page.Grid()->Editor(), Qt::Key_Return);
        QCoreApplication::processEvents();
    }

    // The text as the grid shows it. A blank value cell reads as a single space, not as an empty
    // string, so comparisons with a blank need " " or trimmed().
    QString Text(int col, int row) { return page.Grid()->GetCellText(col, row); }

    CThresholdPage page;
};

// Captions of one header level, left to right. Nested sections are not followed; to read the
// children, pass the section's own GetSections().
QStringList Captions(const CGridHeaderSections& sections) {
    QStringList captions;
    for (int i = 0; i < sections.GetCount(); ++i) {
        captions << sections.GetSection(i)->m_strCaption;
    }
    return captions;
}

}  // namespace

// Each test builds its own page, so table contents do not carry over. What the tests share is the
// message box handler with its list of texts, the pause scale and the clipboard; init() and
// cleanup() look after the first two.
class ThresholdPageTest : public QObject {
    Q_OBJECT

  private slots:
    // Qt Test runs this before each test function, and before each row of a data-driven one, so
    // m_messages holds only what the current run has shown.
    void init() {
        m_messages.clear();
        // Replaces real message boxes, which would wait for a user. Answering Ok also confirms the
        // question that Set asks, so a click on Set goes straight on to the write.
        ui::SetMessageBoxHandler([this](QWidget*, const QString& text, auto, auto) {
            m_messages << text;
            return tarvex::MessageAnswer::Ok;
        });
    }
    // Runs after a failed check as well, since a failing QVERIFY or QCOMPARE only returns from the
    // test function. Resetting here rather than at the end of a test keeps a shortened pause scale
    // from leaking into the next one.
    void cleanup() {
        ui::SetMessageBoxHandler({});
        tarvex::SetPauseScaleForTests(1.0);
    }

    // The column counts follow from the captions: lead columns, three limits per wavelength, then
    // one column for each empty trailing caption. RV7B gives 1 + 6 * 3 + 2 = 21 and RQ8C gives 2 +
    // 5 * 3 + 1 = 18. RQ8A has no trailing column, so its last column is a value cell and reads "
    // " where the others read empty.
    void gridShapeAndHeaderPerModel_data() {
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("columns");
        QTest::addColumn<QStringList>("topCaptions");
        QTest::addColumn<QStringList>("leadChildren");
        QTest::addColumn<QString>("lastColumnText");
        const QStringList onuOlt{"", "ONU:1310nm", "OLT:1490nm", "VIDEO:1550nm"};
        QTest::newRow("RQ7A") << 0 << 11 << (onuOlt + QStringList{""}) << QStringList{"No."}
                              << QString();
        QTest::newRow("RQ8A") << 1 << 11 << onuOlt << QStringList{"No.", "Name"}
                              << QStringLiteral(" ");
        QTest::newRow("RV7B") << 2 << 21
                              << QStringList{"",       "1270nm", "1310nm", "1490nm", "1550nm",
                                             "1577nm", "1625nm", "",       ""}
                              << QStringList{"No."} << QString();
        QTest::newRow("RQ8C") << 3 << 18 << QStringList{"",       "1270nm", "1310nm", "1490nm",
                                                        "1550nm", "1577nm", ""}
                              << QStringList{"No.", "Name"} << QString();
    }
    void gridShapeAndHeaderPerModel() {
        QFETCH(int, type);
        QFETCH(int, columns);
        QFETCH(QStringList, topCaptions);
        QFETCH(QStringList, leadChildren);
        QFETCH(QString, lastColumnText);
        // The type numbers in the data rows are cast straight to DeviceType, so reordering that
        // enum would run the rows against the wrong models.
        PageFixture f(static_cast<DeviceType>(type));
        CVirtualGridCtrl* grid = f.page.Grid();
        QCOMPARE(grid->Columns().GetCount(), columns);
        QCOMPARE(grid->GetColumn(0)->m_nWidth, 34);
        QVERIFY(grid->GetColumn(0)->m_bFixedSize);
        QVERIFY(!grid->GetColumn(0)->m_bTabStop);
        for (int c = 1; c < columns; ++c) QCOMPARE(grid->GetColumn(c)->m_nWidth, 75);
        QCOMPARE(grid->GetFixed().GetCount(), 1);
        QCOMPARE(grid->ColumnLeft(1), 34);  // the table starts at its left edge
        QCOMPARE(grid->GetRowCount(), 10);
        QCOMPARE(grid->GetRows().m_nHeight, 30);
        QCOMPARE(grid->GetHeader().GetSectionHeight(), 30);
        QVERIFY(grid->GetGridStyle() & CVirtualGridCtrl::kDottedLines);
        const CGridHeaderSections& top = grid->GetHeader().GetSections();
        QCOMPARE(Captions(top), topCaptions);
        QCOMPARE(Captions(top.GetSection(0)->GetSections()), leadChildren);
        const CGridHeaderSection* group = top.GetSection(1);
        QCOMPARE(Captions(group->GetSections()),
                 (QStringList{"Pass(dBm)", "Warn(dBm)", "Fail(dBm)"}));
        QCOMPARE(group->m_nAlignment, 2);
        // Warn is the second limit of the first group, so its column is the number of lead columns
        // plus one: 2 on models with only "No.", 3 on those with "No." and "Name". The typing
        // tests below rely on these two positions.
        QCOMPARE(group->GetSections().GetSection(1)->m_nColumnIndex, int(leadChildren.size()) + 1);
        QCOMPARE(f.Text(0, 9), QStringLiteral("10"));
        QCOMPARE(f.Text(int(leadChildren.size()), 0), QStringLiteral(" "));
        QCOMPARE(f.Text(columns - 1, 0), lastColumnText);
    }

    void buttonsCarryIconsTooltipsAndWhiteHoverText() {
        PageFixture f(DeviceType::RQ8A);
        for (const auto& [id, caption] :
             {std::pair{ids::kThresholdUpload, "Upload"}, std::pair{ids::kThresholdSet, "Set"},
              std::pair{ids::kThresholdSave, "Save"}}) {
            CIconButton* button = f.page.Button(id);
            QVERIFY(button != nullptr);
            QCOMPARE(button->text(), QString::fromUtf8(caption));
            QCOMPARE(button->toolTip(), QString::fromUtf8(caption));
            QCOMPARE(button->Color(CIconButton::kTextHover), QColor(Qt::white));
            QVERIFY(!button->CurrentIcon().isNull());
            QVERIFY(button->testAttribute(Qt::WA_NoSystemBackground));
        }
        // The progress bar and the status line exist from the start but stay hidden on a page that
        // has not begun a transfer.
        QVERIFY(!f.page.Control(ids::kThresholdProgress)->isVisible());
        QVERIFY(!f.page.Control(ids::kThresholdStatus)->isVisible());
    }

    void typingALetterInAWarnCellDoesNothing() {
        PageFixture f(DeviceType::RQ8A);
        // Keys sent before the window is active could find no focus widget, so the test waits here
        // instead of relying on the activation request in the fixture.
        QVERIFY(QTest::qWaitForWindowActive(&f.page));
        f.TypeInto(3, 0, QStringLiteral("a"));
        QVERIFY(!f.page.Grid()->IsEditing());
        QCOMPARE(f.Text(3, 0), QStringLiteral(" "));
        // Unwanted characters are dropped one by one and do not end the edit: "-1a2x.5 " loses a,
        // x and the space, the editor receives "-12.5", and the commit formats it as -12.50.
        f.TypeInto(3, 0, QStringLiteral("-1a2x.5 "));
        QCOMPARE(f.Text(3, 0), QStringLiteral("-12.50"));
    }

    void typedValueShowsTwoDecimals() {
        PageFixture f(DeviceType::RQ8A);
        QVERIFY(QTest::qWaitForWindowActive(&f.page));
        f.TypeInto(3, 0, QStringLiteral("-12.5"));
        QCOMPARE(f.Text(3, 0), QStringLiteral("-12.50"));
        f.TypeInto(4, 0, QStringLiteral("7"));
        QCOMPARE(f.Text(4, 0), QStringLiteral("7.00"));
    }

    void coloursFollowEveryEdit() {
        PageFixture f(DeviceType::RQ8A);
        QVERIFY(QTest::qWaitForWindowActive(&f.page));
        // A fresh table is grey although its limits are all blank; the order rule shows its colour
        // only after the first edit.
        QCOMPARE(f.Background(2, 0), kGrey);
        f.TypeInto(3, 0, QStringLiteral("5"));  // Warn above a blank Pass
        // One edit has the whole table judged, not only its own group. Blanks count as 0 and three
        // equal limits are not in descending order, so all 9 value columns of all 10 rows turn
        // red.
        for (int row = 0; row < 10; ++row) {
            for (int col = 2; col <= 10; ++col) QCOMPARE(f.Background(col, row), kRed);
        }
        QCOMPARE(f.Background(0, 0), QColor(Qt::white));  // the number keeps the grid's colour
        QCOMPARE(f.Background(1, 0), QColor(Qt::white));
        // Filling in the other two limits gives 10 > 5 > -5, which is in order, so this group
        // alone goes back to grey. Column 5 starts the next group, which is still blank and stays
        // red.
        f.TypeInto(2, 0, QStringLiteral("10"));
        f.TypeInto(4, 0, QStringLiteral("-5"));
        for (int col = 2; col <= 4; ++col) QCOMPARE(f.Background(col, 0), kGrey);
        QCOMPARE(f.Background(5, 0), kRed);
        f.TypeInto(4, 0, QStringLiteral("6"));
        QCOMPARE(f.Background(2, 0), kRed);  // Warn 5 is not above Fail 6
    }

    // The pink of limits out of order says, over each cell of the group, which limit breaks
    // the rule and what the rule is; an ordered cell has no such tip. Each heading says what it
    // stands for.
    void tooltipsExplainTheOrderColourAndTheHeadings() {
        PageFixture f(DeviceType::RQ8A);
        QVERIFY(QTest::qWaitForWindowActive(&f.page));
        // The first group has Warn -5 above Pass -10 and breaks the rule; the second descends from
        // -10 through -20 to -30 and keeps it. The third is left blank for the check on blank
        // limits.
        const std::pair<int, const char*> edits[] = {{2, "-10"}, {3, "-5"},  {4, "-30"},
                                                     {5, "-10"}, {6, "-20"}, {7, "-30"}};
        for (const auto& [col, text] : edits) {
            tarvex::test::EditCell(f.page, col, 0, QString::fromUtf8(text));
        }
        QWidget* cells = f.page.Grid()->viewport();
        // Tips are asked of the viewport, at the centre of the cell. The heading checks below use
        // the same widget, as the grid paints its headings there too.
        const auto tipOver = [&](int col, int row) {
            return tarvex::test::TipAt(cells, f.page.Grid()->CellRect({col, row}).center());
        };
        for (int col = 2; col <= 4; ++col) {
            const QString tip = tipOver(col, 0);
            QVERIFY2(tip.startsWith(QStringLiteral("Pink: the ONU:1310nm limits of No. 1 are out "
                                                   "of order: Warn -5.00 is not below Pass "
                                                   "-10.00.")),
                     qPrintable(tip));
            QVERIFY(tip.contains(QStringLiteral("from Pass to Warn to Fail")));
        }
        QCOMPARE(tipOver(5, 0), QString());  // OLT:1490nm is in order
        // Column 8 is Pass of the third group, and row 3 is No. 4 in the text. The comparison is
        // strict: 0 against 0 already breaks the rule, and the tip says that the zero stands for a
        // blank.
        QVERIFY(tipOver(8, 3).contains(
            QStringLiteral("VIDEO:1550nm limits of No. 4 are out of order: Warn blank (0) is not "
                           "below Pass blank (0)")));

        const std::pair<const char*, const char*> headings[] = {
            {"No.", "number"},          {"Name", "name"},
            {"ONU:1310nm", "upstream"}, {"OLT:1490nm", "downstream"},
            {"Pass(dBm)", "highest"},   {"Fail(dBm)", "lowest"}};
        for (const auto& [caption, word] : headings) {
            const CGridHeaderSection* section = nullptr;
            // Captions such as "Pass(dBm)" occur once under every wavelength, so the first section
            // that matches is taken. The null check after the loop names the caption if a heading
            // is renamed.
            for (const CGridHeaderSection* s : f.page.Grid()->GetHeader().AllSections()) {
                if (section == nullptr && s->m_strCaption == QLatin1String(caption)) section = s;
            }
            QVERIFY2(section != nullptr, caption);
            const QString tip =
                tarvex::test::TipAt(cells, f.page.Grid()->SectionRect(section).center());
            QVERIFY2(tip.contains(QLatin1String(word)), qPrintable(QLatin1String(caption) + tip));
        }
    }

    void rv7bCellsStayGrey() {
        PageFixture f(DeviceType::RV7B);
        QVERIFY(QTest::qWaitForWindowActive(&f.page));
        // Warn 5 beside a blank Pass is the same edit that turns an RQ8A table red. RV7B has a
        // single lead column, so Pass is column 1 and Warn column 2.
        f.TypeInto(2, 0, QStringLiteral("5"));
        QCOMPARE(f.Background(1, 0), kGrey);
        QCOMPARE(f.Background(2, 0), kGrey);
    }

    void keyFilterLeavesColumnOneFree() {
        {
            PageFixture f(DeviceType::RQ8A);
            QVERIFY(QTest::qWaitForWindowActive(&f.page));
            // Column 1 holds the name on this model, so letters and spaces must get through. The
            // stored table is checked as well as the grid text, to show that the edit reached the
            // data.
            f.TypeInto(1, 2, QStringLiteral("Ab c"));
            QCOMPARE(f.Text(1, 2), QStringLiteral("Ab c"));
            QCOMPARE(f.page.Table().Name(2), std::string("Ab c"));
        }
        {
            PageFixture f(DeviceType::RV7B);  // column 1 is 1270 nm Pass
            QVERIFY(QTest::qWaitForWindowActive(&f.page));
            // The filter skips column 1 on every model, even where it holds a limit. The x
            // therefore reaches the editor, and committing text that is not a number leaves 0.00
            // instead of the blank that was there.
            f.TypeInto(1, 0, QStringLiteral("x"));
            QCOMPARE(f.Text(1, 0), QStringLiteral("0.00"));
        }
    }

    // Each row is one key press and whether a value cell refuses it. Keys and modifiers are stored
    // as int and turned back into a QKeyEvent by the test. Text is a separate column because Ctrl
    // combinations carry control characters, such as \x16 for Ctrl+V.
    void keyFilterRules_data() {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("dropped");
        QTest::newRow("digit") << int(Qt::Key_7) << 0 << "7" << false;
        QTest::newRow("minus") << int(Qt::Key_Minus) << 0 << "-" << false;
        QTest::newRow("point") << int(Qt::Key_Period) << 0 << "." << false;
        QTest::newRow("letter") << int(Qt::Key_A) << 0 << "a" << true;
        QTest::newRow("space") << int(Qt::Key_Space) << 0 << " " << true;
        QTest::newRow("comma") << int(Qt::Key_Comma) << 0 << "," << true;
        QTest::newRow("slash") << int(Qt::Key_Slash) << 0 << "/" << true;
        // A modifier is enough to have a key dropped: the keypad 5 and Shift+Left are refused
        // although the plain 5 and Left pass. The copy keys are the exception.
        QTest::newRow("plus") << int(Qt::Key_Plus) << int(Qt::ShiftModifier) << "+" << true;
        QTest::newRow("keypad digit") << int(Qt::Key_5) << int(Qt::KeypadModifier) << "5" << true;
        // Key code 0 with a text: such an event can only be judged by its character, so a filter
        // that looked at key codes alone would let the letter through.
        QTest::newRow("re-posted letter") << 0 << 0 << "q" << true;
        QTest::newRow("ctrl+v") << int(Qt::Key_V) << int(Qt::ControlModifier) << "\x16" << true;
        QTest::newRow("ctrl+c (copy)")
            << int(Qt::Key_C) << int(Qt::ControlModifier) << "\x03" << false;
        QTest::newRow("ctrl+shift+c (copy the row)")
            << int(Qt::Key_C) << int(Qt::ControlModifier | Qt::ShiftModifier) << "\x03" << false;
        QTest::newRow("F5") << int(Qt::Key_F5) << 0 << "" << true;
        QTest::newRow("shift+left") << int(Qt::Key_Left) << int(Qt::ShiftModifier) << "" << true;
        QTest::newRow("left") << int(Qt::Key_Left) << 0 << "" << false;
        QTest::newRow("home") << int(Qt::Key_Home) << 0 << "" << false;
        QTest::newRow("end") << int(Qt::Key_End) << 0 << "" << false;
        QTest::newRow("page up") << int(Qt::Key_PageUp) << 0 << "" << false;
        QTest::newRow("page down") << int(Qt::Key_PageDown) << 0 << "" << false;
        QTest::newRow("backspace") << int(Qt::Key_Backspace) << 0 << "\b" << false;
        QTest::newRow("delete") << int(Qt::Key_Delete) << 0 << "\x7f" << false;
        QTest::newRow("tab") << int(Qt::Key_Tab) << 0 << "\t" << false;
        QTest::newRow("enter") << int(Qt::Key_Return) << 0 << "\r" << false;
        QTest::newRow("escape") << int(Qt::Key_Escape) << 0 << "\x1b" << false;
    }
    void keyFilterRules() {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(QString, text);
        QFETCH(bool, dropped);
        // FilteredOut() is static and sees only the event, not the cell. The exemption of column 1
        // therefore has to be made by whoever calls it, and no page is needed here.
        const QKeyEvent event(QEvent::KeyPress, key, Qt::KeyboardModifiers(modifiers), text);
        QCOMPARE(CThresholdPage::FilteredOut(event), dropped);
    }

    // Escape cancels a grid edit: a blank cell stays blank, so a Set cannot write a value nobody
    // gave; a filled cell keeps its value.
    void escapeLeavesTheCellAsItWas() {
        for (const DeviceType type : {DeviceType::RV7B, DeviceType::RQ8A}) {
            PageFixture f(type);
            const int col = type == DeviceType::RQ8A ? 3 : 2;  // a Warn cell
            f.TypeInto(col, 1, QStringLiteral("-20"));
            QCOMPARE(f.Text(col, 1), QStringLiteral("-20.00"));
            QCOMPARE(f.Text(col, 0).trimmed(), QString());  // a fresh table's blank
            // Row 0 is still blank and row 1 holds -20.00, so both cases run through the same
            // steps. The 5 has to open the editor first, or Escape would have nothing to cancel
            // and the test would pass without proving anything.
            for (const int row : {0, 1}) {
                const QString before = f.Text(col, row);
                f.page.Grid()->SetCursorCell({col, row}, true, true);
                f.Type(QStringLiteral("5"));
                QVERIFY(f.page.Grid()->IsEditing());
                QTest::keyClick(f.page.Grid()->Editor(), Qt::Key_Escape);
                QCoreApplication::processEvents();
                QVERIFY(!f.page.Grid()->IsEditing());
                QCOMPARE(f.Text(col, row), before);
            }
        }
    }

    // A typed name the meter cannot hold is refused whole, naming its row; the row keeps its
    // name. One it can hold is taken.
    void aNameTheMeterCannotHoldIsRefused() {
        PageFixture f(DeviceType::RQ8A);
        f.TypeInto(1, 0, QStringLiteral("A[1]"));
        // The comparison is retried because the message may only appear once the event loop has
        // run again after the edit.
        QTRY_COMPARE(m_messages,
                     QStringList{QStringLiteral(
                         "No. 1: the name \"A[1]\" was not taken: it holds a character the meter "
                         "cannot hold (it takes Latin-1 letters and signs, no square bracket and "
                         "no control character). The row keeps its name.")});
        // "Pon" is the name a fresh table gives the row. The refused text leaves it whole; it is
        // not shortened to the characters that would be allowed.
        QCOMPARE(f.Text(1, 0), QStringLiteral("Pon"));
        f.TypeInto(1, 0, QStringLiteral("Hut 7"));
        QCOMPARE(f.Text(1, 0), QStringLiteral("Hut 7"));
        QCOMPARE(m_messages.size(), 1);
    }

    void homeAndEndMoveTheCursorInValueColumns() {
        PageFixture f(DeviceType::RQ8A);
        QVERIFY(QTest::qWaitForWindowActive(&f.page));
        f.page.Grid()->SetCursorCell({5, 3}, true, true);
        QTest::keyClick(f.page.Grid(), Qt::Key_End);
        // End goes to the last value column. Home stops at column 1, not 0, because the row number
        // is not a place for the cursor.
        QCOMPARE(f.page.Grid()->GetCursorCol(), 10);
        QTest::keyClick(f.page.Grid(), Qt::Key_Home);
        QCOMPARE(f.page.Grid()->GetCursorCol(), 1);
    }

    // A wheel over the grid: the grid leaves it unaccepted, so the window system hands it on to
    // the page (a synthesised event is not handed on, so the test gives it to the page too),
    // and the page scrolls one row per notch.
    void oneWheelNotchMovesOneRow() {
        PageFixture f(DeviceType::RQ8A);
        // Ten rows of 30 pixels need 300, so at a height of 200 the scroll bar has a range. The
        // steps below go as far as row 2, which is why the maximum must be at least 2.
        f.page.resize(f.page.width(), 200);  // room for a few rows only
        QCoreApplication::processEvents();
        QWidget* cells = f.page.Grid()->viewport();
        QScrollBar* rows = f.page.Grid()->verticalScrollBar();
        QVERIFY(rows->maximum() >= 2);
        const QPoint over = cells->rect().center();
        // 120 is one wheel notch in Qt and a negative value scrolls down, so the bar goes from 0
        // to 1, to 2 and back to 1. The cases build on each other and cannot be reordered.
        for (const auto& [delta, expected] :
             {std::pair{-120, 1}, std::pair{-120, 2}, std::pair{120, 1}}) {
            const int before = rows->value();
            QWheelEvent onGrid(over, cells->mapToGlobal(over), QPoint(), QPoint(0, delta),
                               Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
            QApplication::sendEvent(cells, &onGrid);
            QVERIFY(!onGrid.isAccepted());
            QCOMPARE(rows->value(), before);
            // The same screen point in the page's own coordinates, as the window system would
            // deliver it to the parent.
            const QPoint onPage = cells->mapTo(&f.page, over);
            QWheelEvent handedOn(onPage, cells->mapToGlobal(over), QPoint(), QPoint(0, delta),
                                 Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
            QApplication::sendEvent(&f.page, &handedOn);
            QCOMPARE(rows->value(), expected);
        }
    }

    void backgroundIsGrey80AndTheGridFollowsResizing() {
        PageFixture f(DeviceType::RQ8C);
        QVERIFY(QTest::qWaitForWindowExposed(&f.page));
        const QRect before = f.page.Grid()->geometry();
        // QRect::right() and bottom() lie one pixel inside the true edge, so these gaps are one
        // too large. That does no harm, as they are compared only with gaps measured the same way
        // after the resize.
        const int rightGap = f.page.width() - before.right();
        const int bottomGap = f.page.height() - before.bottom();
        const QImage image = f.page.grab().toImage();
        // A point near the top right corner, outside the grid, so the page's own background is
        // read from the painted image.
        QCOMPARE(QColor(image.pixel(f.page.width() - 3, 3)), QColor(0x80, 0x80, 0x80));

        f.page.resize(f.page.width() + 120, f.page.height() + 70);
        QCoreApplication::processEvents();
        const QRect after = f.page.Grid()->geometry();
        QCOMPARE(after.topLeft(), before.topLeft());
        QCOMPARE(f.page.width() - after.right(), rightGap);
        QCOMPARE(f.page.height() - after.bottom(), bottomGap);
    }

    void saveWritesTheFileThroughTheChooser() {
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("table.csv"));
        PageFixture f(DeviceType::RQ8A);
        QString proposed;
        // Stands in for the file dialog: it notes the proposed name and returns the path to write.
        // An empty optional means that the user cancelled.
        f.page.SetFileChooser([&](const QString& name) -> std::optional<QString> {
            proposed = name;
            return path;
        });
        f.page.Button(ids::kThresholdSave)->click();
        // Only the shape of the name is checked, because the date is today's. The exact digits are
        // tested with fixed dates in proposedNamesZeroPadTheDate().
        static const QRegularExpression zeroPadded(QStringLiteral("^Threshold data\\d{8}\\.csv$"));
        QVERIFY2(zeroPadded.match(proposed).hasMatch(), qPrintable(proposed));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray contents = file.readAll();
        QVERIFY(contents.startsWith("COMPANY,\"Acme, Inc.\"\r\nUSER,Kim\r\nNOTE,night shift\r\n"));
        // A blank limit is written as its unit alone, with no 0 in front, so a blank and a real
        // zero stay distinct in the file.
        QVERIFY(contents.contains("\r\n1,Pon, dBm, dBm, dBm,"));
        QCOMPARE(m_messages, QStringList{QStringLiteral("Save File Finished!")});
        m_messages.clear();

        f.page.SetFileChooser([&](const QString&) -> std::optional<QString> {
            // The folder "missing" is never created, so opening the file fails and the page has to
            // report it. The messages were cleared first so that the count covers this failure
            // alone.
            return folder.filePath(QStringLiteral("missing/table.csv"));
        });
        f.page.Button(ids::kThresholdSave)->click();
        QCOMPARE(m_messages.size(), 1);
        QVERIFY(m_messages[0].contains(QStringLiteral("could not be written")));

        f.page.SetFileChooser([](const QString&) { return std::optional<QString>(); });
        f.page.Button(ids::kThresholdSave)->click();
        QCOMPARE(m_messages.size(), 1);  // a cancelled dialog writes nothing and says nothing
    }

    // The proposed name's date has a fixed width: 15 January and 5 November differ.
    void proposedNamesZeroPadTheDate_data() {
        QTest::addColumn<QDate>("date");
        QTest::addColumn<QString>("name");
        // Without the padding, this date and the next would both give 2027115, and the second save
        // would be offered the first one's name.
        QTest::newRow("15 January") << QDate(2027, 1, 15) << "Threshold data20270115.csv";
        QTest::newRow("5 November") << QDate(2027, 11, 5) << "Threshold data20271105.csv";
        QTest::newRow("5 March") << QDate(2024, 3, 5) << "Threshold data20240305.csv";
        QTest::newRow("31 December") << QDate(2026, 12, 31) << "Threshold data20261231.csv";
    }
    void proposedNamesZeroPadTheDate() {
        QFETCH(QDate, date);
        QFETCH(QString, name);
        const CTablePage::FileKind kind{"threshold-csv", tarvex::threshold::kCsvStem, ".csv",
                                        CTablePage::kCsvFilter};
        QCOMPARE(CTablePage::ProposedFileName(kind, date), name);
    }

    // Ctrl+C in a value cell copies it (the key filter lets the copy keys through), Ctrl+Shift+C
    // the row as tab-separated text.
    void copyKeysCopyValueCellsAndRows() {
        PageFixture f(DeviceType::RQ8A);
        tarvex::test::EditCell(f.page, 3, 2, QStringLiteral("-12.5"));
        f.page.Grid()->SetCursorCell({3, 2}, true, true);
        QTest::keyClick(f.page.Grid(), Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("-12.50"));
        QVERIFY(!f.page.Grid()->IsEditing());
        QTest::keyClick(f.page.Grid(), Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
        const QStringList row = QGuiApplication::clipboard()->text().split(u'\t');
        // The row copy covers every column, blank ones included, so a pasted row keeps its columns
        // lined up: a blank Pass is still a field holding one space.
        QCOMPARE(row.size(), f.page.Grid()->Columns().GetCount());
        QCOMPARE(row.mid(0, 4), (QStringList{"3", "Pon", " ", "-12.50"}));
    }

    // Under a dark desktop theme the grey and the out-of-order colour keep their text readable
    // (4.5:1 or better, measured on the painted cells), as do the theme's own cells.
    void valueCellsReadUnderADarkTheme() {
        PageFixture f(DeviceType::RQ8A);
        f.page.setPalette(tarvex::test::DarkPalette());
        // The first group descends and should be grey; the second rises from -30 to -10 and should
        // be red. One row then shows both colours beside the theme's own number and name cells.
        const std::pair<int, const char*> edits[] = {{2, "-10"}, {3, "-20"}, {4, "-30"},
                                                     {5, "-30"}, {6, "-20"}, {7, "-10"}};
        for (const auto& [col, text] : edits) {
            tarvex::test::EditCell(f.page, col, 0, QString::fromUtf8(text));
        }
        // The cursor is moved to row 1 so that the cell it marks is not among those measured in
        // row 0.
        f.page.Grid()->SetCursorCell({1, 1}, true, true);
        const QImage image = f.page.Grid()->viewport()->grab().toImage();
        for (int col = 0; col <= 7; ++col) {
            // An invalid colour stands for the number and name columns. Their background belongs
            // to the theme, so only their contrast is checked.
            const QColor expected = col < 2 ? QColor() : col < 5 ? kGrey : kRed;
            const auto measured =
                tarvex::test::MeasureCell(image, f.page.Grid()->CellRect({col, 0}));
            if (expected.isValid()) QCOMPARE(measured.background, expected);
            QVERIFY2(measured.ratio >= 4.5,
                     qPrintable(QStringLiteral("column %1: %2").arg(col).arg(measured.ratio)));
        }
    }

    void uploadShowsTheMetersTableAndExcludesSet() {
        tarvex::SetPauseScaleForTests(tarvex::test::kProbeScale);
        MeterSim meter({Model::RQ8C, Family::Text, 12, 1, true, {}});
        tarvex::test::PortSetup ports({meter.PortPath()});
        PageFixture f(DeviceType::RQ8C, ports.SysfsRoot());
        QPushButton* upload = f.page.Button(ids::kThresholdUpload);
        QPushButton* set = f.page.Button(ids::kThresholdSet);
        QTest::mouseClick(upload, Qt::LeftButton);
        // While a transfer runs, the button that started it turns into its Stop button, so it is
        // the other one that gets disabled. Save needs no link and stays available.
        QVERIFY(tarvex::test::ReadsStop(upload));
        QVERIFY(!set->isEnabled());  // Upload and Set share the link
        QVERIFY(f.page.Button(ids::kThresholdSave)->isEnabled());
        QTRY_VERIFY_WITH_TIMEOUT(tarvex::test::ButtonIdle(upload), 30000);
        QCOMPARE(upload->text(), QStringLiteral("Upload"));
        QVERIFY(set->isEnabled());
        // The message follows once the buttons are enabled again.
        QTRY_COMPARE_WITH_TIMEOUT(
            m_messages, QStringList{QStringLiteral("Upload all the data successfully!")}, 5000);
        QCOMPARE(f.Text(1, 1), QStringLiteral("OLT-Rack1"));
        QCOMPARE(f.Text(2, 0), QStringLiteral("-8.00"));   // 1270 nm Pass of row 1
        // With two lead columns, the 1310 nm group takes columns 5 to 7, so its Warn is column 6.
        QCOMPARE(f.Text(6, 2), QStringLiteral("-15.00"));  // 1310 nm Warn of row 3
        QCOMPARE(f.Background(5, 2), kRed);                // that group is out of order
        // The 1270 nm group of the same row stays grey, which shows that the colour is decided per
        // group and not per row.
        QCOMPARE(f.Background(2, 2), kGrey);
        QVERIFY(!f.page.Control(ids::kThresholdProgress)->isVisible());
    }

    void closingDuringAnUploadEndsCleanly() {
        tarvex::SetPauseScaleForTests(tarvex::test::kProbeScale);
        MeterSim meter({Model::RQ8A, Family::Text, 12, 1, true, {}});
        tarvex::test::PortSetup ports({meter.PortPath()});
        // Held by pointer so that the test can destroy the page in the middle of the transfer
        // while the meter lives on to be asked what it received.
        auto f = std::make_unique<PageFixture>(DeviceType::RQ8A, ports.SysfsRoot());
        f->page.Button(ids::kThresholdUpload)->click();
        // More than four requests show that the upload is under way; closing earlier might test a
        // page that had not yet started.
        QTRY_VERIFY_WITH_TIMEOUT(meter.Requests().size() > 4, 10000);
        f.reset();  // cancels the upload between its exchanges and waits for it
        const std::size_t sent = meter.Requests().size();
        // The event loop keeps running for 300 ms, so a late request or message would have time to
        // show up before the checks.
        QTest::qWait(300);
        QCOMPARE(meter.Requests().size(), sent);  // nothing is sent once the page has closed
        QVERIFY(m_messages.isEmpty());
    }

    void setOnRq7aWritesTheCursorRowAfterTheConfirmation() {
        tarvex::SetPauseScaleForTests(tarvex::test::kProbeScale);
        MeterSim meter({Model::RQ7A, Family::AaFrames, 12, 1, true, {}});
        tarvex::test::PortSetup ports({meter.PortPath()});
        PageFixture f(DeviceType::RQ7A, ports.SysfsRoot());
        // Column 1 + k runs over the nine value columns of RQ7A, and k % 3 gives -10, -20, -30 for
        // each group, so the limits are also in order.
        for (int k = 0; k < 9; ++k) {  // the row filled in: a blank cell is never written
            tarvex::test::EditCell(f.page, 1 + k, 3, QString::number(-10 * (k % 3 + 1)));
        }
        f.page.Grid()->SetCursorCell({2, 3}, true, true);
        QVERIFY(f.page.HasUnsentEdits());
        f.page.Button(ids::kThresholdSet)->click();
        // The confirmation was answered inside click() by the handler, so the write is already
        // running when this line is reached.
        QVERIFY(!f.page.Button(ids::kThresholdUpload)->isEnabled());
        QVERIFY(tarvex::test::ReadsStop(f.page.Button(ids::kThresholdSet)));
        QTRY_VERIFY_WITH_TIMEOUT(tarvex::test::ButtonIdle(f.page.Button(ids::kThresholdSet)),
                                 10000);
        QVERIFY(!f.page.HasUnsentEdits());  // a Set that went through sent them
        QTRY_COMPARE_WITH_TIMEOUT(
            m_messages,
            (QStringList{QStringLiteral("Are you sure to set the threshold!?\n\n"
                                        "Only No. 4, the row with the cursor, is written.\n\n") +
                             QString::fromUtf8(tarvex::threshold::kMeterNotKnown),
                         QStringLiteral("Set No. 4 threshold successfully")}),
            5000);
        // The row written, then that row read back to check what the meter kept.
        const auto requests = meter.Requests();
        // Checked before the index below, because size() is unsigned and subtracting 2 from a
        // smaller count would wrap around.
        QVERIFY(requests.size() >= 2);
        const auto& written = requests[requests.size() - 2];
        QCOMPARE(written.kind, std::string("threshold-set"));
        // The third byte of the frame carries the row counted from 0, so No. 4 is sent as 3, in
        // the write and in the read back alike.
        QCOMPARE(int(written.bytes[2]), 3);
        QCOMPARE(requests.back().kind, std::string("threshold-get"));
        QCOMPARE(int(requests.back().bytes[2]), 3);
    }

    void closingDuringASetEndsCleanly() {
        tarvex::SetPauseScaleForTests(tarvex::test::kProbeScale);
        MeterSim meter({Model::RQ8A, Family::Text, 12, 1, true, {}});
        tarvex::test::PortSetup ports({meter.PortPath()});
        auto f = std::make_unique<PageFixture>(DeviceType::RQ8A, ports.SysfsRoot());
        for (int row = 0; row < 10; ++row) {  // named rows: a fresh table's names are never sent
            tarvex::test::EditCell(f->page, 1, row, QStringLiteral("Row %1").arg(row + 1));
        }
        f->page.Button(ids::kThresholdSet)->click();
        QTRY_VERIFY_WITH_TIMEOUT(meter.Requests().size() > 4, 10000);
        f.reset();
        const std::size_t sent = meter.Requests().size();
        QTest::qWait(300);
        QCOMPARE(meter.Requests().size(), sent);
        // The confirmation is the only message: a Set cut short by closing reports neither success
        // nor failure. It names no single row here, unlike on RQ7A, where only the cursor row is
        // written.
        QCOMPARE(m_messages, QStringList{QStringLiteral("Are you sure to set the threshold!?\n\n") +
                                         QString::fromUtf8(tarvex::threshold::kMeterNotKnown)});
    }

  private:
    // Texts of the message boxes in the order they were shown. The handler set in init() appends
    // to it through this, so cleanup() removes that handler before the object can go away.
    QStringList m_messages;
};

QTEST_MAIN(ThresholdPageTest)
#include "thresholdpage_test.moc"
