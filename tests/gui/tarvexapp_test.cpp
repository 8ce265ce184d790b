// The shell on the offscreen platform: the model choice, the main window's tabs, pages, header
// fields, resizing and closing.
#include "app/tarvexapp.h"

#include <QAccessible>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QtTest>
#include <functional>

#include "app/aboutdlg.h"
#include "app/deviceseldlg.h"
#include "app/tarvexdlg.h"
#include "grid/virtualgridctrl.h"
#include "gui/cellcontrast.h"
#include "gui/shelltesting.h"
#include "meter/meteroperation.h"
#include "meter/pacing.h"
#include "pages/adjust/adjustvaluedlg.h"
#include "pages/power/powerpage.h"
#include "pages/threshold/thresholdpage.h"
#include "resources/ids.h"
#include "sim/metersim.h"
#include "support/pagetesting.h"
#include "support/portsetup.h"
#include "ui/entabctrl.h"
#include "ui/messagebox.h"
#include "ui/statusline.h"

namespace {

using tarvex::test::TopLevel;

// Runs `step` once the next modal dialog is up and its event loop running.
void WhenShown(std::function<void()> step) {
    // Polls for an active modal widget, so the step has to be armed before the call that opens the
    // dialog: that call blocks in its own event loop, and a line placed after it would run too
    // late.
    tarvex::test::WhenReady([] { return QApplication::activeModalWidget() != nullptr; }, step);
}

// Runs `step` on the main window once it shows.
void WhenMainWindowShown(std::function<void(CTarvexDlg*)> step) {
    tarvex::test::WhenShownAs<CTarvexDlg>(step);
}

// Widgets carry their numeric resource id, written in decimal, as their object name, so the id is
// turned to text for the lookup. The result is null when the dialog has no push button of that
// name.
QPushButton* ButtonById(QWidget* dialog, int id) {
    return dialog->findChild<QPushButton*>(QString::number(id));
}

// An RV7B stand-in with `faults` (with `meterThere` false, a port list without it), the main
// window on it, and Upload pressed on its Optical Power page.
struct WindowReadingRecords {
    explicit WindowReadingRecords(std::vector<tarvex::sim::Fault> faults, bool meterThere = true)
        : meter({tarvex::sim::Model::RV7B, tarvex::sim::Family::AaFrames, 12, 1, false,
                 std::move(faults)}),
          ports(meterThere ? std::vector{meter.PortPath()} : std::vector<std::string>{}),
          main(tarvex::DeviceType::RV7B, nullptr, ports.SysfsRoot()),
          upload(qobject_cast<QPushButton*>(main.PowerPage()->Control(tarvex::ids::kPowerUpload))) {
        main.show();
        main.Tabs()->Select(1);
        upload->click();
    }

    tarvex::sim::MeterSim meter;
    tarvex::test::PortSetup ports;
    CTarvexDlg main;
    QPushButton* upload;
};

}  // namespace

class TarvexAppTest : public QObject {
    Q_OBJECT

  private slots:
    // InitInstance runs the model choice and then the main window before it returns, so both steps
    // are armed first and fire in that order. OK alone, with no radio button touched, must yield
    // the preselected model.
    void okWithoutTouchingChoosesRv7b() {
        int tabsShown = -1;
        WhenShown([] {
            auto* choice = TopLevel<CDeviceSelDlg>();
            QVERIFY(choice != nullptr);
            QTest::mouseClick(ButtonById(choice, tarvex::ids::kOk), Qt::LeftButton);
        });
        WhenMainWindowShown([&tabsShown](CTarvexDlg* main) {
            tabsShown = main->Tabs()->GetItemCount();
            main->close();
        });
        tarvex::test::PortSetup ports({});
        CTarvexApp app(ports.SysfsRoot());
        QCOMPARE(app.InitInstance(), 0);
        // Device type 2 is RV7B, the numbering that the rows of ThresholdPageTest cast to
        // DeviceType; that model shows two tabs, which the next line checks.
        QCOMPARE(app.m_nDeviceType, 2);
        QCOMPARE(tabsShown, 2);
    }

    void choosingAModelKeepsIt() {
        WhenShown([] {
            auto* choice = TopLevel<CDeviceSelDlg>();
            QVERIFY(choice != nullptr);
            choice->findChild<QRadioButton*>(QString::number(tarvex::ids::kDeviceRq8c))->click();
            QTest::mouseClick(ButtonById(choice, tarvex::ids::kOk), Qt::LeftButton);
        });
        WhenMainWindowShown([](CTarvexDlg* main) { main->close(); });
        tarvex::test::PortSetup ports({});
        CTarvexApp app(ports.SysfsRoot());
        QCOMPARE(app.InitInstance(), 0);
        QCOMPARE(app.m_nDeviceType, 3);
    }

    // The way number picks one of three routes out of the dialog, and each must give the same -1
    // and no main window.
    void refusingTheChoiceEndsWithMinusOne_data() {
        QTest::addColumn<int>("way");
        QTest::newRow("CANCEL") << 0;
        QTest::newRow("Escape") << 1;
        QTest::newRow("close box") << 2;
    }
    void refusingTheChoiceEndsWithMinusOne() {
        QFETCH(int, way);
        bool mainWindowShown = false;
        WhenShown([way] {
            auto* choice = TopLevel<CDeviceSelDlg>();
            QVERIFY(choice != nullptr);
            if (way == 0)
                QTest::mouseClick(ButtonById(choice, tarvex::ids::kCancel), Qt::LeftButton);
            if (way == 1) QTest::keyClick(choice, Qt::Key_Escape);
            if (way == 2) choice->close();
        });
        QObject thisTest;  // the check below dies with the test, never closing a later window
        // If the main window did open after a refusal, InitInstance would stay in its loop. This
        // timer fires inside that loop after 300 ms, notes the window and closes it, so the test
        // fails instead of hanging. When InitInstance returns sooner, thisTest is destroyed with
        // the function and the timer does nothing.
        QTimer::singleShot(300, &thisTest, [&mainWindowShown] {
            if (auto* main = TopLevel<CTarvexDlg>()) {
                mainWindowShown = true;
                main->close();
            }
        });
        tarvex::test::PortSetup ports({});
        CTarvexApp app(ports.SysfsRoot());
        QCOMPARE(app.InitInstance(), -1);
        QVERIFY(!mainWindowShown);
    }

    // The keyboard starts on the checked model: Down then moves the choice itself.
    void theModelChoiceFocusesTheCheckedModel() {
        CDeviceSelDlg choice;
        choice.show();
        QVERIFY(QTest::qWaitForWindowExposed(&choice));
        auto* rv7b = choice.findChild<QRadioButton*>(QString::number(tarvex::ids::kDeviceRv7b));
        // Focus is compared before the key press, because the arrow is sent to the focused widget:
        // from RV7B, Down moves to the next radio button and checks it, and that is RQ8C.
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(rv7b));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
        QVERIFY(choice.findChild<QRadioButton*>(QString::number(tarvex::ids::kDeviceRq8c))
                    ->isChecked());
    }

    void tabsFollowTheDeviceType() {
        const std::pair<tarvex::DeviceType, QStringList> cases[] = {
            {tarvex::DeviceType::RQ7A, {"Threshold", "Optical Power"}},
            {tarvex::DeviceType::RQ8A, {"Threshold", "Optical Power", "Adjust value"}},
            {tarvex::DeviceType::RV7B, {"Threshold", "Optical Power"}},
            {tarvex::DeviceType::RQ8C, {"Threshold", "Optical Power", "Adjust value"}},
        };
        for (const auto& [type, captions] : cases) {
            CTarvexDlg main(type);
            QStringList shown;
            for (int i = 0; i < main.Tabs()->GetItemCount(); ++i) shown << main.Tabs()->ItemText(i);
            QCOMPARE(shown, captions);
            QVERIFY(main.AdjustPage() != nullptr);  // built for every type, shown for two
        }
        CTarvexDlg main(tarvex::DeviceType::RQ8A);
        QCOMPARE(main.windowTitle(), QStringLiteral("Tarvex V2.1.1"));
        QVERIFY(!main.windowIcon().isNull());
    }

    // The window and the table pages paint a fixed grey; under a dark desktop theme the header
    // captions and the table pages' button captions on it stay readable (measured on the
    // rendered window: the caption's strongest pixel against the grey, 4.5:1 or better).
    void captionsOnTheFixedGreyReadUnderADarkTheme() {
        // The palette belongs to the whole application, so it is kept here and put back at the
        // end; tests that run later would otherwise inherit the dark colours.
        const QPalette before = QApplication::palette();
        QApplication::setPalette(tarvex::test::DarkPalette());
        CTarvexDlg main(tarvex::DeviceType::RQ8C);
        main.show();
        QVERIFY(QTest::qWaitForWindowExposed(&main));
        std::vector<std::pair<QString, QWidget*>> captions;
        for (int id :
             {tarvex::ids::kCompanyLabel, tarvex::ids::kUserLabel, tarvex::ids::kNoteLabel}) {
            captions.emplace_back(QString::number(id),
                                  main.findChild<QLabel*>(QString::number(id)));
        }
        for (QPushButton* button : main.ThresholdPage()->findChildren<QPushButton*>()) {
            captions.emplace_back(button->text(), button);
        }
        // The status line, as a kept upload shows it.
        auto* status =
            qobject_cast<QLabel*>(main.ThresholdPage()->Control(tarvex::ids::kThresholdStatus));
        // The status line is hidden on a fresh page, so it is given a text and shown by hand; a
        // hidden widget would not be painted into the grab below.
        status->setText(QStringLiteral("Kept 2026-12-14 11:44:48, read-only"));
        status->show();
        captions.emplace_back(QStringLiteral("status line"), status);
        const QImage window = main.grab().toImage();
        for (const auto& [name, widget] : captions) {
            QVERIFY2(widget != nullptr, qPrintable(name));
            QRect area(widget->mapTo(&main, QPoint(0, 0)), widget->size());
            if (qobject_cast<QPushButton*>(widget) != nullptr) {
                // Cuts a square as wide as the button is high off the left side. A button 30
                // pixels high starting at x 100 is measured from x 130; setLeft leaves the right
                // edge where it was.
                area.setLeft(area.left() + area.height());  // the caption, not the icon
            }
            // The first check makes sure the area really lies on the grey: the background's HSV
            // value may run from 120 to 136, around 128, which is 0x80. Without it a good ratio
            // could come from another background.
            const auto measured = tarvex::test::MeasureCell(window, area);
            // The grey, or the header group's frame a shade darker over it.
            QVERIFY2(qAbs(measured.background.value() - 128) <= 8, qPrintable(name));
            QVERIFY2(measured.ratio >= 4.5,
                     qPrintable(QStringLiteral("%1: %2").arg(name).arg(measured.ratio)));
        }
        QApplication::setPalette(before);
    }

    void tabSwitchingShowsOnePageAtATime() {
        CTarvexDlg main(tarvex::DeviceType::RQ8C);
        main.show();
        QVERIFY(QTest::qWaitForWindowExposed(&main));
        const QList<QWidget*> pages{main.ThresholdPage(), main.PowerPage(), main.AdjustPage()};
        // Starting from tab 0, the order 2, 1, 0, 2 makes each click a real change and returns to
        // tab 2, so a page that was hidden has to come back.
        for (int tab : {2, 1, 0, 2}) {
            QTest::mouseClick(main.Tabs(), Qt::LeftButton, {}, main.Tabs()->ItemRect(tab).center());
            QCOMPARE(main.Tabs()->GetCurSel(), tab);
            for (int page = 0; page < pages.size(); ++page) {
                QCOMPARE(pages[page]->isVisible(), page == tab);
            }
        }
    }

    // Ctrl+Tab / Ctrl+Page Down go to the next page, Ctrl+Shift+Tab / Ctrl+Page Up to the
    // previous one, wrapping round, wherever the keyboard focus is.
    void keysSwitchTabs() {
        CTarvexDlg main(tarvex::DeviceType::RQ8C);
        main.show();
        QVERIFY(QTest::qWaitForWindowExposed(&main));
        QWidget* company = main.HeaderEdit(tarvex::ids::kCompany);
        company->setFocus();
        // From tab 0 the presses give 1, 2, then 0 because the step past the last of three tabs
        // wraps, then back over the start to 2, and down to 1. Qt reports Tab with Shift held as
        // Key_Backtab, hence that key in the last step.
        const std::pair<QKeyCombination, int> steps[] = {
            {Qt::CTRL | Qt::Key_Tab, 1},
            {Qt::CTRL | Qt::Key_PageDown, 2},
            {Qt::CTRL | Qt::Key_PageDown, 0},
            {Qt::CTRL | Qt::Key_PageUp, 2},
            {Qt::CTRL | Qt::SHIFT | Qt::Key_Backtab, 1},
        };
        for (const auto& [keys, tab] : steps) {
            QTest::keyClick(company, keys.key(), keys.keyboardModifiers());
            QCOMPARE(main.Tabs()->GetCurSel(), tab);
            QVERIFY(main.AdjustPage()->isVisible() == (tab == 2));
        }
    }

    // Switching pages by a click on the tab or by Ctrl+Tab puts the keyboard on the page's first
    // button, never into a header field: the next key typed does not replace the company name.
    void switchingPagesKeepsTheKeyboardOutOfTheHeaderFields_data() {
        QTest::addColumn<bool>("byClick");
        QTest::newRow("tab click") << true;
        QTest::newRow("Ctrl+Tab") << false;
    }
    void switchingPagesKeepsTheKeyboardOutOfTheHeaderFields() {
        QFETCH(bool, byClick);
        CTarvexDlg main(tarvex::DeviceType::RQ8C);
        main.show();
        // Qt gives keyboard focus within the active window; without activation focusWidget would
        // be null and the checks below would say nothing about the page switch.
        QApplication::setActiveWindow(&main);
        QVERIFY(QTest::qWaitForWindowActive(&main));
        QLineEdit* company = main.HeaderEdit(tarvex::ids::kCompany);
        // A filled field makes the loss visible: if the switch focused it with its text selected,
        // the X typed below would replace the whole name.
        company->setText(QStringLiteral("Acme Fibre"));
        const QList<QWidget*> firstButtons{
            main.ThresholdPage()->Control(tarvex::ids::kThresholdUpload),
            main.PowerPage()->Control(tarvex::ids::kPowerUpload),
            static_cast<QWidget*>(main.AdjustPage()->Button(tarvex::ids::kAdjustUpload))};
        QCOMPARE(QApplication::focusWidget(), firstButtons[0]);  // at start, too
        main.ThresholdPage()->Grid()->setFocus();
        // The order is also what Ctrl+Tab gives from tab 0: 1, 2, wrap to 0, 1. Both rows of the
        // data can therefore share one list of expected tabs.
        for (int tab : {1, 2, 0, 1}) {
            if (byClick) {
                QTest::mouseClick(main.Tabs(), Qt::LeftButton, {},
                                  main.Tabs()->ItemRect(tab).center());
            } else {
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, Qt::ControlModifier);
            }
            QCOMPARE(main.Tabs()->GetCurSel(), tab);
            QCOMPARE(QApplication::focusWidget(), firstButtons[tab]);
            for (int id : {tarvex::ids::kCompany, tarvex::ids::kUser, tarvex::ids::kNote}) {
                QVERIFY(!main.HeaderEdit(id)->hasFocus());
                QVERIFY(!main.HeaderEdit(id)->hasSelectedText());
            }
            // The key goes wherever the focus is. Had the company field taken the focus, the X
            // would land there and the comparison below would fail.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_X);
            QCOMPARE(company->text(), QStringLiteral("Acme Fibre"));
        }
    }

    // While an operation keeps a page's first button disabled, its grid takes the keyboard.
    void aPageWhoseFirstButtonWaitsFocusesItsGrid() {
        tarvex::test::PortSetup ports({});
        CTarvexDlg main(tarvex::DeviceType::RV7B, nullptr, ports.SysfsRoot());
        main.show();
        QApplication::setActiveWindow(&main);
        QVERIFY(QTest::qWaitForWindowActive(&main));
        // Stands in for a running operation: the button is disabled by hand while the Threshold
        // page is still shown, and the one Ctrl+Tab then brings up Optical Power. A disabled
        // widget cannot take the focus, so the page needs a second choice.
        main.PowerPage()->Control(tarvex::ids::kPowerUpload)->setEnabled(false);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, Qt::ControlModifier);
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(main.PowerPage()->Grid()));
    }

    // Ctrl+S, Ctrl+O and Ctrl+P press Save, Open and Report on the page shown, and nothing on a
    // page without that button.
    void shortcutsPressTheShownPagesButtons_data() {
        // The rows cover present and absent buttons. Threshold has Save and Open but no Report,
        // Optical Power has Save and Report but no Open, and Adjust value has no Save; a shortcut
        // without its button must open no dialog and raise no message.
        QTest::addColumn<int>("tab");
        QTest::addColumn<QKeyCombination>("keys");
        QTest::addColumn<QString>("asked");  // which file dialog opened: "save", "open" or none
        QTest::addColumn<QString>("message");
        const QString noRecords = QStringLiteral("There are no records to report");
        QTest::newRow("Ctrl+S, Threshold") << 0 << (Qt::CTRL | Qt::Key_S) << "save" << QString();
        QTest::newRow("Ctrl+O, Threshold") << 0 << (Qt::CTRL | Qt::Key_O) << "open" << QString();
        QTest::newRow("Ctrl+P, Threshold") << 0 << (Qt::CTRL | Qt::Key_P) << "" << QString();
        QTest::newRow("Ctrl+S, Optical Power")
            << 1 << (Qt::CTRL | Qt::Key_S) << "save" << QString();
        QTest::newRow("Ctrl+O, Optical Power") << 1 << (Qt::CTRL | Qt::Key_O) << "" << QString();
        QTest::newRow("Ctrl+P, Optical Power") << 1 << (Qt::CTRL | Qt::Key_P) << "" << noRecords;
        QTest::newRow("Ctrl+S, Adjust value") << 2 << (Qt::CTRL | Qt::Key_S) << "" << QString();
    }
    void shortcutsPressTheShownPagesButtons() {
        QFETCH(int, tab);
        QFETCH(QKeyCombination, keys);
        QFETCH(QString, asked);
        QFETCH(QString, message);
        QStringList messages;
        tarvex::test::RecordMessages(messages);
        CTarvexDlg main(tarvex::DeviceType::RQ8A);
        QString dialog;
        // The two table pages get recording choosers; the casts give the list one element type.
        // Returning an empty optional is what a cancelled dialog does, so a press is recorded
        // without choosing a file.
        for (CTablePage* page : {static_cast<CTablePage*>(main.ThresholdPage()),
                                 static_cast<CTablePage*>(main.PowerPage())}) {
            page->SetFileChooser([&dialog](const QString&) {
                dialog = QStringLiteral("save");
                return std::optional<QString>();
            });
            page->SetOpenFileChooser([&dialog](const QString&) {
                dialog = QStringLiteral("open");
                return std::optional<QString>();
            });
        }
        main.show();
        QApplication::setActiveWindow(&main);
        QVERIFY(QTest::qWaitForWindowActive(&main));
        main.Tabs()->Select(tab);
        QTest::keyClick(QApplication::focusWidget(), keys.key(), keys.keyboardModifiers());
        tarvex::test::EndPageTest();
        QCOMPARE(dialog, asked);
        QCOMPARE(messages.size(), message.isEmpty() ? 0 : 1);
        if (!message.isEmpty()) QVERIFY2(messages[0].startsWith(message), qPrintable(messages[0]));
    }

    // Assistive technology sees the tabs as a page tab list it can switch with, and every edit
    // under the name of its label.
    void assistiveTechnologyCanUseTheWindow() {
        CTarvexDlg main(tarvex::DeviceType::RQ8C);
        main.show();
        QVERIFY(QTest::qWaitForWindowExposed(&main));
        QAccessibleInterface* tabs = QAccessible::queryAccessibleInterface(main.Tabs());
        QVERIFY(tabs != nullptr);
        QCOMPARE(tabs->role(), QAccessible::PageTabList);
        QCOMPARE(tabs->childCount(), 3 + 1);  // the page tabs, then the body with the pages
        for (QWidget* page : std::initializer_list<QWidget*>{main.ThresholdPage(), main.PowerPage(),
                                                             main.AdjustPage()}) {
            QAccessibleInterface* parent = QAccessible::queryAccessibleInterface(page)->parent();
            while (parent != nullptr && parent->parent() != tabs) parent = parent->parent();
            QVERIFY(parent != nullptr);
            QCOMPARE(tabs->indexOfChild(parent), 3);
        }
        QAccessibleInterface* adjust = tabs->child(2);
        QCOMPARE(adjust->role(), QAccessible::PageTab);
        QCOMPARE(adjust->text(QAccessible::Name), QStringLiteral("Adjust value"));
        QVERIFY(!adjust->state().selected);
        QVERIFY(tabs->child(0)->state().selected);
        QCOMPARE(tabs->indexOfChild(adjust), 2);
        adjust->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        QCOMPARE(main.Tabs()->GetCurSel(), 2);
        QVERIFY(main.AdjustPage()->isVisible());
        QVERIFY(adjust->state().selected);

        const std::pair<QWidget*, QString> named[] = {
            {main.HeaderEdit(tarvex::ids::kCompany), "Company Name:"},
            {main.HeaderEdit(tarvex::ids::kNote), "Note:"},
            {main.AdjustPage()->Edit(tarvex::ids::kFactorCw1310), "ONU:1310nm(CW)"},
            {main.AdjustPage()->Edit(tarvex::ids::kFactorCw1577), "OLT:1577nm"},
        };
        for (const auto& [edit, name] : named) {
            QCOMPARE(QAccessible::queryAccessibleInterface(edit)->text(QAccessible::Name), name);
        }
    }

    // A window smaller than its template keeps its header fields whole and scrolls the page,
    // which keeps its template size: nothing is cut off. Below its minimum it does not go.
    void aSmallWindowScrollsThePageInsteadOfCuttingIt() {
        CTarvexDlg main(tarvex::DeviceType::RQ8A);
        main.show();
        QVERIFY(QTest::qWaitForWindowExposed(&main));
        const QSize page =
            CThresholdPage(tarvex::DeviceType::RQ8A, [] { return HeaderFields{}; }).size();
        const QSize edit = main.HeaderEdit(tarvex::ids::kNote)->size();
        main.resize(235, 228);
        QCOMPARE(main.size(), main.minimumSize());
        QCOMPARE(main.ThresholdPage()->height(), page.height());
        QVERIFY(main.ThresholdPage()->width() >= page.width());
        QCOMPARE(main.HeaderEdit(tarvex::ids::kNote)->size(), edit);
        QVERIFY(main.HeaderEdit(tarvex::ids::kNote)->geometry().right() < main.width());
        QScrollArea* area = nullptr;
        for (QWidget* up = main.ThresholdPage(); up != nullptr && area == nullptr;
             up = up->parentWidget()) {
            area = qobject_cast<QScrollArea*>(up);
        }
        QVERIFY(area != nullptr);
        QCOMPARE(area->viewport()->height() + area->verticalScrollBar()->maximum(), page.height());
        // The page scrolls to its end: the grid's last row is reached.
        area->verticalScrollBar()->setValue(area->verticalScrollBar()->maximum());
        const QWidget* grid = main.ThresholdPage()->Grid();
        QCOMPARE(grid->mapTo(area->viewport(), QPoint(0, grid->height())).y(),
                 area->viewport()->height() - (page.height() - grid->geometry().bottom() - 1));
        for (int id :
             {tarvex::ids::kCompanyLabel, tarvex::ids::kUserLabel, tarvex::ids::kNoteLabel}) {
            auto* label = main.findChild<QLabel*>(QString::number(id));
            QVERIFY(label->geometry().right() < main.HeaderEdit(tarvex::ids::kCompany)->x());
            QVERIFY(label->buddy() != nullptr);
        }
    }

    void resizingGrowsTheTabsAndTheTablePages() {
        CTarvexDlg main(tarvex::DeviceType::RQ8A);
        main.show();
        QVERIFY(QTest::qWaitForWindowExposed(&main));
        const QSize tabs = main.Tabs()->size();
        const QSize table = main.ThresholdPage()->size();
        const QSize adjust = main.AdjustPage()->size();
        const QSize edit = main.HeaderEdit(tarvex::ids::kCompany)->size();
        const QPoint tabsAt = main.Tabs()->pos();

        // The window grows by 200 by 120 and the tabs take all of it, keeping their position. The
        // table pages may fall short by up to 5 pixels in each direction: a page 600 wide must
        // reach at least 795. The Adjust page and the company field keep their size.
        main.resize(main.size() + QSize(200, 120));
        QCOMPARE(main.Tabs()->pos(), tabsAt);
        QCOMPARE(main.Tabs()->size(), tabs + QSize(200, 120));
        QCOMPARE(main.PowerPage()->size(), main.ThresholdPage()->size());
        QVERIFY(main.ThresholdPage()->width() >= table.width() + 200 - 5);
        QVERIFY(main.ThresholdPage()->height() >= table.height() + 120 - 5);
        QVERIFY(main.ThresholdPage()->geometry().bottom() < main.Tabs()->height());
        QCOMPARE(main.AdjustPage()->size(), adjust);
        QCOMPARE(main.HeaderEdit(tarvex::ids::kCompany)->size(), edit);
    }

    void headerFieldsAreReadWhenAPageAsks() {
        CTarvexDlg main(tarvex::DeviceType::RV7B);
        QVERIFY(main.ThresholdPage()->ReadHeaderFields().company.isEmpty());
        main.HeaderEdit(tarvex::ids::kCompany)->setText(QStringLiteral("Fibre & Co"));
        main.HeaderEdit(tarvex::ids::kUser)->setText(QStringLiteral("Ana"));
        main.HeaderEdit(tarvex::ids::kNote)->setText(QStringLiteral("Rack 4"));
        HeaderFields fields = main.PowerPage()->ReadHeaderFields();
        QCOMPARE(fields.company, QStringLiteral("Fibre & Co"));
        QCOMPARE(fields.user, QStringLiteral("Ana"));
        QCOMPARE(fields.note, QStringLiteral("Rack 4"));
        // A changed note must show up in the next call; a copy kept from an earlier read would
        // still say Rack 4.
        main.HeaderEdit(tarvex::ids::kNote)->setText(QStringLiteral("Rack 5"));
        QCOMPARE(main.ThresholdPage()->ReadHeaderFields().note, QStringLiteral("Rack 5"));
    }

    void enterAndEscapeDoNotCloseTheWindow() {
        CTarvexDlg main(tarvex::DeviceType::RQ7A);
        main.show();
        QVERIFY(QTest::qWaitForWindowExposed(&main));
        // The main window is a QDialog, where Escape rejects and Enter presses a default button
        // unless that is overridden. Each key is tried on an edit and on the window itself, as a
        // key the edit leaves unhandled travels up to the window.
        for (Qt::Key key : {Qt::Key_Escape, Qt::Key_Return, Qt::Key_Enter}) {
            QTest::keyClick(main.HeaderEdit(tarvex::ids::kCompany), key);
            QTest::keyClick(&main, key);
            QVERIFY(main.isVisible());
        }
        main.close();
        QVERIFY(!main.isVisible());
    }

    // Threshold or factor edits never set into the meter: closing asks, page by page; Cancel
    // keeps the window, Set goes to the page and starts its Set, Discard closes. A window
    // without such edits closes without a word.
    void closingWithUnsentEditsAsks() {
        QStringList asked;
        tarvex::MessageAnswer answer = tarvex::MessageAnswer::Cancel;
        ui::SetMessageBoxHandler([&](QWidget*, const QString& text, auto, auto) {
            asked << text;
            return answer;
        });
        CTarvexDlg untouched(tarvex::DeviceType::RQ8A);
        untouched.show();
        untouched.close();
        QVERIFY(!untouched.isVisible());
        QVERIFY(asked.isEmpty());

        CTarvexDlg main(tarvex::DeviceType::RQ8A);
        main.show();
        QVERIFY(QTest::qWaitForWindowExposed(&main));
        tarvex::test::EditCell(*main.ThresholdPage(), 3, 2, QStringLiteral("-18"));
        QLineEdit* factor = main.AdjustPage()->Edit(tarvex::ids::kFactorCw1310);
        factor->setFocus();
        QTest::keyClicks(factor, QStringLiteral("0.3"));
        const QString thresholds = QString::fromUtf8(kCloseWithUnsentThresholds);
        const QString factors = QString::fromUtf8(kCloseWithUnsentFactors);
        main.close();
        QVERIFY(main.isVisible());
        QCOMPARE(asked, QStringList{thresholds});
        // Set: the Threshold page shows and its Set starts (no meter here: it ends searching).
        answer = tarvex::MessageAnswer::Ok;
        asked.clear();
        main.close();
        QVERIFY(main.isVisible());
        QCOMPARE(main.Tabs()->GetCurSel(), 0);
        QCOMPARE(asked.value(0), thresholds);
        QTRY_VERIFY_WITH_TIMEOUT(asked.size() > 1, 10000);  // the Set's own messages
        QTRY_VERIFY_WITH_TIMEOUT(
            tarvex::test::ButtonIdle(main.ThresholdPage()->Button(tarvex::ids::kThresholdSet)),
            10000);
        answer = tarvex::MessageAnswer::Discard;
        asked.clear();
        main.close();
        QVERIFY(!main.isVisible());
        QCOMPARE(asked, (QStringList{thresholds, factors}));
        ui::SetMessageBoxHandler({});
    }

    // The status line: the model, then the shown page's port, its meter (a pseudo-terminal
    // tells none), what its link does; each page has a link of its own. Assistive technology
    // finds it as a status bar whose description is the whole line.
    void statusLineFollowsThePageShown() {
        QStringList messages;
        tarvex::test::RecordMessages(messages);
        tarvex::sim::Fault slow{tarvex::sim::FaultKind::SlowStart, "threshold-get", 2 + 4 * 3, {}};
        slow.pauseMs = 4000;  // row 4, inside the reply wait at the real waits
        tarvex::sim::MeterSim meter(
            {tarvex::sim::Model::RQ8A, tarvex::sim::Family::Text, 3, 1, false, {slow}});
        tarvex::test::PortSetup ports({meter.PortPath()});
        CTarvexDlg main(tarvex::DeviceType::RQ8A, nullptr, ports.SysfsRoot());
        main.show();
        QVERIFY(QTest::qWaitForWindowExposed(&main));
        const CStatusLine* line = main.StatusLine();
        const QString unsearched = QStringLiteral("Model: RQ8A; Port: not searched yet; Idle");
        QCOMPARE(line->Text(), unsearched);
        QVERIFY(line->geometry().bottom() == main.height() - 1);
        QVERIFY(line->geometry().top() > main.Tabs()->geometry().bottom());

        QPushButton* upload = main.ThresholdPage()->Button(tarvex::ids::kThresholdUpload);
        upload->click();
        const QString meterPart = QStringLiteral("Model: RQ8A; Port: %1; Meter: none; ")
                                      .arg(QString::fromStdString(meter.PortPath()));
        QTRY_COMPARE_WITH_TIMEOUT(line->Text(), meterPart + "Reading 3 of 10 rows", 20000);
        QAccessibleInterface* bar = QAccessible::queryAccessibleInterface(main.StatusLine());
        QCOMPARE(bar->role(), QAccessible::StatusBar);
        QCOMPARE(bar->text(QAccessible::Name), QStringLiteral("Status"));
        QCOMPARE(bar->text(QAccessible::Description), line->Text());
        main.Tabs()->Select(1);
        QCOMPARE(line->Text(), unsearched);
        main.Tabs()->Select(0);
        QCOMPARE(line->Text(), meterPart + "Reading 3 of 10 rows");
        upload->click();  // Stop
        QTRY_COMPARE_WITH_TIMEOUT(line->Text(), meterPart + "Idle", 20000);
        QCOMPARE(bar->text(QAccessible::Description), line->Text());
        tarvex::test::EndPageTest();
    }

    // A meter that drops a request coming too soon after its last reply needs the described
    // pacing: the records Upload still reads every record, its message says the port keeps that
    // pacing, and the status line says it beside the port, in that operation and the next, also
    // in a window that never had to ask again.
    void statusLineSaysThePortKeepsThePacingItsMeterNeeded() {
        QStringList messages;
        tarvex::test::RecordMessages(messages);
        const bool pacedBefore = tarvex::DescribedPacingAsked();
        tarvex::AskDescribedPacing(false);
        // At the real waits a paced record request comes at least 130 ms after the last reply
        // (its 200 ms settle time less the reply's line time); a fast one within a few, even
        // under a sanitizer.
        tarvex::sim::Fault resting{tarvex::sim::FaultKind::Rest, "", 0, {}};
        resting.pauseMs = 100;
        tarvex::sim::MeterSim meter({tarvex::sim::Model::RQ8A,
                                     tarvex::sim::Family::TwoLetterFrames,
                                     3,
                                     1,
                                     true,
                                     {resting}});
        tarvex::test::PortSetup ports({meter.PortPath()});
        const QString pacedLine =
            QStringLiteral(
                "Model: RQ8A; Port: %1 at the described pacing (the meter needed it); "
                "Meter: none; Idle; 3 records")
                .arg(QString::fromStdString(meter.PortPath()));
        // The records Upload's message, once it ended. The window's event loop keeps running
        // meanwhile (qWait, not a sleep).
        const auto upload = [&messages](CTarvexDlg& main) {
            messages.clear();
            main.Tabs()->Select(1);
            auto* button =
                qobject_cast<QPushButton*>(main.PowerPage()->Control(tarvex::ids::kPowerUpload));
            button->click();
            QElapsedTimer waited;
            waited.start();
            while ((messages.isEmpty() || !tarvex::test::ButtonIdle(button)) &&
                   waited.elapsed() < 60000) {
                QTest::qWait(20);
            }
            return messages.join('|');
        };
        const QString done = QStringLiteral("Upload all the data successfully!");
        const QString note = QString::fromUtf8(tarvex::kNeededPacing);
        {
            CTarvexDlg main(tarvex::DeviceType::RQ8A, nullptr, ports.SysfsRoot());
            main.show();
            QCOMPARE(upload(main), done + "\n\n" + note);
            QTRY_COMPARE_WITH_TIMEOUT(main.StatusLine()->Text(), pacedLine, 5000);
            // Said once: the next Upload is paced from its start and needs no read again.
            QCOMPARE(upload(main), done);
            QTRY_COMPARE_WITH_TIMEOUT(main.StatusLine()->Text(), pacedLine, 5000);
        }
        CTarvexDlg fresh(tarvex::DeviceType::RQ8A, nullptr, ports.SysfsRoot());
        fresh.show();
        QCOMPARE(upload(fresh), done);
        QTRY_COMPARE_WITH_TIMEOUT(fresh.StatusLine()->Text(), pacedLine, 5000);
        tarvex::AskDescribedPacing(pacedBefore);
        tarvex::test::EndPageTest();
    }

    // After a records upload the status line says how many records were read, and how many
    // could not be; a search that finds no meter says so in place of the port.
    void statusLineAfterARecordsUpload_data() {
        QTest::addColumn<bool>("meterThere");
        QTest::addColumn<int>("unreadableFrom");  // the first record exchange answered badly
        QTest::addColumn<QString>("ending");
        QTest::newRow("every record") << true << -1 << "Meter: none; Idle; 12 records";
        // Exchange 0 is the probe, 1 the count: records 11 and 12 come with a wrong lead.
        QTest::newRow("two unreadable")
            << true << 2 + 10 << "Meter: none; Idle; 10 records, 2 could not be read";
        QTest::newRow("no meter") << false << -1 << "";
    }
    void statusLineAfterARecordsUpload() {
        QFETCH(bool, meterThere);
        QFETCH(int, unreadableFrom);
        QFETCH(QString, ending);
        QStringList messages;
        tarvex::test::RecordMessages(messages);
        tarvex::SetPauseScaleForTests(tarvex::test::kProbeScale);
        std::vector<tarvex::sim::Fault> faults;
        if (unreadableFrom >= 0) {
            faults.push_back({tarvex::sim::FaultKind::WrongLead, "record", unreadableFrom, {}});
        }
        WindowReadingRecords window(faults, meterThere);
        const QString port = meterThere ? QString::fromStdString(window.meter.PortPath())
                                        : QStringLiteral("no meter found");
        QString expected = QStringLiteral("Model: RV7B; Port: ") + port + "; ";
        expected += meterThere ? ending : QStringLiteral("Idle");
        QTRY_COMPARE_WITH_TIMEOUT(window.main.StatusLine()->Text(), expected, 30000);
        QVERIFY(tarvex::test::ButtonIdle(window.upload));
        tarvex::test::EndPageTest();
    }

    // Esc wherever the keyboard is in the window (here a header field) stops the running upload
    // of the page shown; the window stays.
    void escapeInTheWindowStopsTheShownPagesUpload() {
        QStringList messages;
        tarvex::test::RecordMessages(messages);
        tarvex::sim::Fault slow{tarvex::sim::FaultKind::SlowStart, "record", 2 + 3, {}};
        slow.pauseMs = 4000;  // inside the reply wait at the real waits
        WindowReadingRecords window({slow});
        CTarvexDlg& main = window.main;
        QTRY_VERIFY_WITH_TIMEOUT(!main.PowerPage()->Grid()->GetCellText(2, 2).isEmpty(), 20000);
        QTest::keyClick(main.HeaderEdit(tarvex::ids::kCompany), Qt::Key_Escape);
        QTRY_VERIFY_WITH_TIMEOUT(tarvex::test::ButtonIdle(window.upload), 60000);
        QVERIFY(main.isVisible());
        auto* status = qobject_cast<QLabel*>(main.PowerPage()->Control(tarvex::ids::kPowerStatus));
        QCOMPARE(status->text(), QStringLiteral("Stopped: 3 of 12 records read."));
        tarvex::test::EndPageTest();
    }

    // Closing while a Set runs with the edits it sends: answered Set, the question leaves that
    // Set running (its button reads Stop, and a press would stop it) and the window stays.
    void closingDuringASetLeavesTheSetRunning() {
        QStringList asked;
        tarvex::test::RecordMessages(asked);  // every question answered Ok: Set
        tarvex::SetPauseScaleForTests(tarvex::test::kProbeScale);
        tarvex::sim::MeterSim meter(
            {tarvex::sim::Model::RQ8A, tarvex::sim::Family::Text, 12, 1, false, {}});
        tarvex::test::PortSetup ports({meter.PortPath()});
        CTarvexDlg main(tarvex::DeviceType::RQ8A, nullptr, ports.SysfsRoot());
        main.show();
        for (int row = 0; row < 10; ++row) {  // named rows: a fresh table's names are never sent
            tarvex::test::EditCell(*main.ThresholdPage(), 1, row, QStringLiteral("R%1").arg(row));
        }
        QPushButton* set = main.ThresholdPage()->Button(tarvex::ids::kThresholdSet);
        set->click();
        QVERIFY(tarvex::test::ReadsStop(set));
        main.close();
        QVERIFY(main.isVisible());
        QCOMPARE(asked.value(0), QString::fromUtf8(kCloseWithUnsentThresholds));
        QTRY_VERIFY_WITH_TIMEOUT(tarvex::test::ButtonIdle(set), 30000);
        QVERIFY2(asked.last().startsWith(QString::fromUtf8(tarvex::threshold::kSetFinished)),
                 qPrintable(asked.join(QStringLiteral(" | "))));
        QCOMPARE(meter.Data().thresholds[9].name, std::string("R9"));
        tarvex::test::EndPageTest();
    }

    void aboutBoxShowsTheVersion() {
        CTarvexDlg main(tarvex::DeviceType::RQ7A);
        QString title;
        QString text;
        WhenShown([&] {
            auto* about = TopLevel<CAboutDlg>();
            QVERIFY(about != nullptr);
            title = about->windowTitle();
            for (auto* label : about->findChildren<QLabel*>()) text += label->text();
            QTest::mouseClick(about->findChild<QPushButton*>(), Qt::LeftButton);
        });
        main.ShowAbout();
        QCOMPARE(title, QStringLiteral("About Tarvex"));
        QCOMPARE(text, QStringLiteral("Tarvex Version 1.8"));
    }

    // A message box is wide enough that its title bar can show "Tarvex" in full, and shows a
    // long text whole.
    void messageBoxesShowCaptionAndTextWhole_data() {
        QTest::addColumn<QString>("text");
        QTest::newRow("short") << QStringLiteral("ok");
        QTest::newRow("long") << QStringLiteral("Upload all the data successfully!");
    }
    void messageBoxesShowCaptionAndTextWhole() {
        QFETCH(QString, text);
        CTarvexDlg main(tarvex::DeviceType::RQ7A);
        int width = 0;
        int captionWidth = 0;
        bool textWhole = false;
        WhenShown([&] {
            auto* box = TopLevel<QMessageBox>();
            QVERIFY(box != nullptr);
            width = box->width();
            // The minimum is three times the width of the word in the box's font: at 40 pixels for
            // "Tarvex" the box must be at least 120 wide.
            captionWidth = box->fontMetrics().horizontalAdvance(QStringLiteral("Tarvex")) * 3;
            for (auto* label : box->findChildren<QLabel*>()) {
                if (label->text() != text) continue;
                // Asks the font for the space the text needs when wrapped to the label's width,
                // then compares it with the space the label has; a text cut off in either
                // direction gives a larger rectangle.
                const QRect needed = label->fontMetrics().boundingRect(label->contentsRect(),
                                                                       Qt::TextWordWrap, text);
                textWhole = needed.width() <= label->contentsRect().width() &&
                            needed.height() <= label->contentsRect().height();
            }
            box->accept();
        });
        ui::ShowMessageBox(&main, text, tarvex::MessageButtons::Ok, tarvex::MessageIcon::None);
        QVERIFY2(width >= captionWidth, qPrintable(QString::number(width)));
        QVERIFY(textWhole);
    }

    // The operator closes the window (its close box, or Ctrl+Q) while the Adjust value page
    // waits on the meter at real link time: the window closes at once and the program ends
    // without a crash.
    void closingDuringAnAdjustUploadEndsTheProgram_data() {
        QTest::addColumn<bool>("byCtrlQ");
        QTest::newRow("close box") << false;
        QTest::newRow("Ctrl+Q") << true;
    }
    void closingDuringAnAdjustUploadEndsTheProgram() {
        QFETCH(bool, byCtrlQ);
        tarvex::sim::MeterSim meter(
            {tarvex::sim::Model::RQ8A, tarvex::sim::Family::Text, 12, 1, true, {}});
        tarvex::test::PortSetup ports({meter.PortPath()});
        auto main =
            std::make_unique<CTarvexDlg>(tarvex::DeviceType::RQ8A, nullptr, ports.SysfsRoot());
        QElapsedTimer closing;
        WhenShown([&] {
            QTest::mouseClick(main->Tabs(), Qt::LeftButton, {}, main->Tabs()->ItemRect(2).center());
            QTest::mouseClick(main->AdjustPage()->Button(tarvex::ids::kAdjustUpload),
                              Qt::LeftButton);
            // Three requests on record show that the upload is talking to the meter, so the close
            // falls into a running operation and not before it.
            QTRY_VERIFY_WITH_TIMEOUT(meter.Requests().size() >= 3, 10000);
            closing.start();
            if (byCtrlQ) {
                QTest::keyClick(main.get(), Qt::Key_Q, Qt::ControlModifier);
            } else {
                main->close();
            }
        });
        QCOMPARE(main->exec(), int(QDialog::Rejected));
        // Destroying the window is part of what is timed: a destructor that waited for the meter's
        // replies could push the elapsed time past the two seconds.
        main.reset();
        QVERIFY2(closing.elapsed() < 2000, "closing waited for the meter");
    }
};

// Supplies main with an application object and runs the slots. The moc file included below is
// needed because the Q_OBJECT class is declared in this source file and not in a header.
QTEST_MAIN(TarvexAppTest)
#include "tarvexapp_test.moc"
