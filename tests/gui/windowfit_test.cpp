// The main window on a small screen or at a large scale (run by CTest on a 1366x768 screen at
// 100 % and a 1920x1080 one at 200 %): it opens whole on the screen, can be made as small as
// the screen allows, and where its template does not fit, the page scrolls to every part of
// itself instead of running off the screen.
#include <QLineEdit>
#include <QScopeGuard>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QtTest>

#include "app/tarvexdlg.h"
#include "pages/adjust/adjustvaluedlg.h"
#include "pages/power/powerpage.h"
#include "pages/threshold/thresholdpage.h"
#include "resources/ids.h"
#include "ui/appsettings.h"
#include "ui/entabctrl.h"

namespace {

using tarvex::DeviceType;

// A window manager's title bar and borders, around the window.
constexpr QSize kFrame(8, 36);

QScrollArea* AreaOf(QWidget* page) {
    for (QWidget* up = page; up != nullptr; up = up->parentWidget()) {
        if (auto* area = qobject_cast<QScrollArea*>(up)) return area;
    }
    return nullptr;
}

bool Fits(QSize size) {
    const QSize available = QGuiApplication::primaryScreen()->availableSize();
    return size.width() + kFrame.width() <= available.width() &&
           size.height() + kFrame.height() <= available.height();
}

// Every control of `page` can be scrolled into its area's view.
bool Reachable(QWidget* page) {
    QScrollArea* area = AreaOf(page);
    if (area == nullptr) return false;
    const QSize view = area->viewport()->size();
    const QPoint end = page->childrenRect().bottomRight() + QPoint(1, 1);
    return view.width() + area->horizontalScrollBar()->maximum() >= end.x() &&
           view.height() + area->verticalScrollBar()->maximum() >= end.y();
}

}  // namespace

class WindowFitTest : public QObject {
    Q_OBJECT

  private slots:
    // The screen CTest asked for, so a run on the default screen does not pass unnoticed.
    void theScreenIsTheOneAskedFor() {
        const QString asked = qEnvironmentVariable("TARVEX_TEST_SCREEN");
        QVERIFY(!asked.isEmpty());
        const QSize pixels = QGuiApplication::primaryScreen()->geometry().size() *
                             QGuiApplication::primaryScreen()->devicePixelRatio();
        QCOMPARE(QStringLiteral("%1x%2").arg(pixels.width()).arg(pixels.height()), asked);
    }

    // Every model, in the usual desktop font and in a large one (12 pt, as some desktops set).
    void theWindowOpensWholeOnTheScreen_data() {
        QTest::addColumn<DeviceType>("model");
        QTest::addColumn<int>("points");
        for (const int points : {0, 12}) {
            const QString font = points == 0 ? QStringLiteral("") : QStringLiteral(", 12 pt");
            QTest::newRow(qPrintable("RQ7A" + font)) << DeviceType::RQ7A << points;
            QTest::newRow(qPrintable("RQ8A" + font)) << DeviceType::RQ8A << points;
            QTest::newRow(qPrintable("RV7B" + font)) << DeviceType::RV7B << points;
            QTest::newRow(qPrintable("RQ8C" + font)) << DeviceType::RQ8C << points;
        }
    }
    void theWindowOpensWholeOnTheScreen() {
        QFETCH(DeviceType, model);
        QFETCH(int, points);
        const QFont usual = QApplication::font();
        QFont font = usual;
        if (points > 0) font.setPointSize(points);
        QApplication::setFont(font);
        const auto restore = qScopeGuard([&usual] { QApplication::setFont(usual); });
        CTarvexDlg main(model);
        main.show();
        QVERIFY(QTest::qWaitForWindowExposed(&main));
        QVERIFY2(Fits(main.size()),
                 qPrintable(QStringLiteral("%1x%2").arg(main.width()).arg(main.height())));
        QVERIFY(Fits(main.minimumSize()));
        QVERIFY(
            QGuiApplication::primaryScreen()->availableGeometry().contains(main.frameGeometry()));
        for (int id : {tarvex::ids::kCompany, tarvex::ids::kUser, tarvex::ids::kNote}) {
            QVERIFY(main.HeaderEdit(id)->geometry().right() < main.width());
            QVERIFY(main.HeaderEdit(id)->width() > main.width() / 3);
        }
        const int tabs = main.Tabs()->GetItemCount();
        for (int next = 1; next <= tabs; ++next) {  // each page in turn, the first last
            const int tab = next % tabs;
            QScrollBar* scroll = AreaOf(main.ThresholdPage())->verticalScrollBar();
            scroll->setValue(scroll->maximum());  // the page before was read to its end
            main.Tabs()->Select(tab);
            QCOMPARE(scroll->value(), 0);
            for (QWidget* page : {static_cast<QWidget*>(main.ThresholdPage()),
                                  static_cast<QWidget*>(main.PowerPage()),
                                  static_cast<QWidget*>(main.AdjustPage())}) {
                if (page->isVisible())
                    QVERIFY2(Reachable(page), qPrintable(main.Tabs()->ItemText(tab)));
            }
        }
        // At its smallest the page keeps at least its template height and scrolls to its end.
        main.resize(main.minimumSize());
        const int templateHeight = CThresholdPage(model, [] { return HeaderFields{}; }).height();
        main.Tabs()->Select(0);
        QVERIFY(main.ThresholdPage()->height() >= templateHeight);
        QVERIFY(Reachable(main.ThresholdPage()));
    }

    // A size kept from a larger screen is made to fit this one.
    void aSizeKeptOnALargerScreenFitsThisOne() {
        QTemporaryDir folder;
        CAppSettings settings(folder.filePath(QStringLiteral("Tarvex.conf")));
        {
            CTarvexDlg large(DeviceType::RV7B, nullptr, "/sys", &settings);
            large.show();
            QVERIFY(QTest::qWaitForWindowExposed(&large));
            large.resize(QGuiApplication::primaryScreen()->availableSize() * 3 / 2);
            large.close();
        }
        CTarvexDlg main(DeviceType::RV7B, nullptr, "/sys", &settings);
        main.show();
        QVERIFY(QTest::qWaitForWindowExposed(&main));
        QVERIFY(
            QGuiApplication::primaryScreen()->availableGeometry().contains(main.frameGeometry()));
    }
};

QTEST_MAIN(WindowFitTest)
#include "windowfit_test.moc"
