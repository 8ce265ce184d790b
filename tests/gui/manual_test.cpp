// The manual's roff made readable: each request and escape the man pages use, the program's own
// man page whole, and F1 opening it at the section of the page shown.
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QRegularExpression>
#include <QTextBlock>
#include <QTextBrowser>
#include <QtTest>

#include "app/aboutdlg.h"
#include "app/manualwindow.h"
#include "app/tarvexdlg.h"
#include "gui/shelltesting.h"
#include "resources/ids.h"
#include "ui/entabctrl.h"
#include "ui/manpage.h"

namespace {

// The text a reader sees of `html`.
QString Plain(const QString& html) {
    // The HTML goes through Qt's own rich text reader, so tags vanish, entities become characters,
    // and headings and paragraphs come out on lines of their own, which lets a caller split the
    // result at newlines.
    QTextDocument document;
    document.setHtml(html);
    return document.toPlainText();
}

}  // namespace

// Qt Test runs each private slot as a test; one with a partner ending in _data runs once for every
// row the partner adds.
class ManualTest : public QObject {
    Q_OBJECT

  private slots:
    // The backslashes are doubled for C++: "\\-" here is the roff escape \- and must come out as a
    // plain hyphen.
    void requestsAndEscapes_data() {
        QTest::addColumn<QString>("roff");
        QTest::addColumn<QString>("html");  // a part of the HTML made of it
        QTest::newRow("bold") << ".B tarvex"
                              << "<b>tarvex</b>";
        QTest::newRow("italic words joined") << ".I Threshold data"
                                             << "<i>Threshold data</i>";
        // The fonts alternate by argument, and the quotes keep the spaces inside one: --help is
        // bold, " | " roman, --version bold again.
        QTest::newRow("alternating, quoted") << ".BR \\-\\-help \" | \" \\-\\-version"
                                             << "<b>--help</b> | <b>--version</b>";
        QTest::newRow("bold then italic") << ".BI \\-\\-model \" M\""
                                          << "<b>--model</b><i> M</i>";
        QTest::newRow("roman then bold") << ".RB [ \\-\\-model"
                                         << "[<b>--model</b>";
        QTest::newRow("inline fonts") << "the \\fBSet\\fR button and \\fIYYYY\\fP."
                                      << "the <b>Set</b> button and <i>YYYY</i>.";
        QTest::newRow("escapes") << "a\\-b \\e \\(em c"
                                 << "a-b \\ \u2014 c";
        // These three characters must become entities, or a browser would take <Fail> for a tag
        // and drop it.
        QTest::newRow("HTML characters") << "Pass > Warn & <Fail>"
                                         << "Pass &gt; Warn &amp; &lt;Fail&gt;";
        // The anchor is the title in lower case with hyphens for spaces.
        QTest::newRow("section")
            << ".SH THE THRESHOLD PAGE"
            << "<h2><a name=\"the-threshold-page\"></a>THE THRESHOLD PAGE</h2>";
        QTest::newRow("quoted section") << ".SH \"EXIT STATUS\""
                                        << "<a name=\"exit-status\"></a>EXIT STATUS</h2>";
        QTest::newRow("subsection") << ".SS Keys"
                                    << "<h3><a name=\"keys\"></a>Keys</h3>";
        QTest::newRow("paragraphs") << "one\n.PP\ntwo"
                                    << "<p>one</p><p>two</p>";
        // The line after .TP is the tag, even when it is itself a request, and each tagged
        // paragraph gets a list of its own.
        QTest::newRow("tagged paragraph")
            << ".TP\n.B F1\nThe manual.\n.TP\n.B Ctrl+Q\nQuit."
            << "<dl><dt><b>F1</b></dt><dd>The manual.</dd></dl><dl><dt><b>Ctrl+Q</b></dt>"
               "<dd>Quit.</dd></dl>";
        QTest::newRow("indented paragraph") << ".IP \\(bu\nitem"
                                            << "<dl><dt>\u2022</dt><dd>item</dd></dl>";
        QTest::newRow("line break") << "a\n.br\nb"
                                    << "<p>a<br> b</p>";
        QTest::newRow("title") << ".TH TARVEX 1 \"2026\""
                               << "<h1>tarvex(1)</h1>";
        QTest::newRow("comment left out") << ".\\\" a note\ntext"
                                          << "<p>text</p>";
    }
    void requestsAndEscapes() {
        QFETCH(QString, roff);
        QFETCH(QString, html);
        const QString made = ui::ManPageHtml(roff);
        QVERIFY2(made.contains(html), qPrintable(made));
    }

    // The program's own page: every section is a heading that can be scrolled to, and the
    // reader sees no roff: no request line and no escape, and every word of its text.
    void theProgramsManPageReadsWhole() {
        QFile file(QStringLiteral(TARVEX_MAN_PAGE));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QString roff = QString::fromUtf8(file.readAll());
        const QString html = ui::ManPageHtml(roff);
        const QString plain = Plain(html);
        // MultilineOption lets ^ and $ match at every line; without it they would match only at
        // the ends of the whole text.
        static const QRegularExpression kSection(QStringLiteral("^\\.SH (.+)$"),
                                                 QRegularExpression::MultilineOption);
        int sections = 0;
        for (const auto& match : kSection.globalMatch(roff)) {
            // A title may be quoted in the roff, but its anchor is made without the quotes: "EXIT
            // STATUS" gives exit-status.
            const QString title = match.captured(1).remove(u'"');
            QVERIFY2(html.contains(QStringLiteral("<a name=\"%1\">").arg(ui::ManPageAnchor(title))),
                     qPrintable(title));
            ++sections;
        }
        // With no match the loop above would pass without checking anything, so a minimum count is
        // required.
        QVERIFY(sections >= 10);
        // The F1 test below expects these same titles, so renaming a section in the man page means
        // changing both.
        for (const char* page :
             {"THE THRESHOLD PAGE", "THE OPTICAL POWER PAGE", "THE ADJUST VALUE PAGE"}) {
            QVERIFY2(roff.contains(QStringLiteral(".SH %1").arg(QLatin1String(page))), page);
        }
        // A leading dot marks a request that was not converted; a line holding a lone dot is
        // allowed.
        for (const QString& line : plain.split(u'\n')) {
            QVERIFY2(!line.trimmed().startsWith(u'.') || line.trimmed() == QLatin1String("."),
                     qPrintable(line));
        }
        // This also rules out \e in the man page, since that escape correctly turns into a
        // backslash.
        QVERIFY2(!plain.contains(u'\\'), "an escape was left as it stands");
        QVERIFY(plain.contains(QStringLiteral("--model M")));
        // The name must read unbroken: a space slipped in before YYYYMMDD would fail here.
        QVERIFY(plain.contains(QStringLiteral("Threshold dataYYYYMMDD.csv")));
        QVERIFY(plain.contains(QStringLiteral("light green between Pass and Warn")));
    }

    // F1, wherever the keyboard is, opens the manual at the section of the page shown; pressed
    // again on another page, the same window goes to that page's section.
    void f1OpensTheManualAtThePagesSection_data() {
        QTest::addColumn<int>("tab");
        QTest::addColumn<QString>("section");
        QTest::newRow("Threshold") << 0 << "THE THRESHOLD PAGE";
        QTest::newRow("Optical Power") << 1 << "THE OPTICAL POWER PAGE";
        QTest::newRow("Adjust value") << 2 << "THE ADJUST VALUE PAGE";
    }
    void f1OpensTheManualAtThePagesSection() {
        QFETCH(int, tab);
        QFETCH(QString, section);
        CTarvexDlg main(tarvex::DeviceType::RQ8C);
        main.show();
        QApplication::setActiveWindow(&main);
        // Without an active window the application has no focus widget, and the second key press
        // below needs one.
        QVERIFY(QTest::qWaitForWindowActive(&main));
        // The first F1 is pressed on a different page (tab 0 starts at 1, tabs 1 and 2 start at
        // 0), so the second must really move the manual.
        main.Tabs()->Select(tab == 0 ? 1 : 0);
        QTest::keyClick(main.HeaderEdit(tarvex::ids::kNote), Qt::Key_F1);
        QVERIFY(main.Manual() != nullptr && main.Manual()->isVisible());
        main.Tabs()->Select(tab);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_F1);
        CManualWindow* manual = main.Manual();
        QVERIFY(manual->isVisible());
        QVERIFY(QTest::qWaitForWindowExposed(manual));
        QTextBrowser* text = manual->Text();
        // The point lies just inside the top left corner of the view, so its block is the topmost
        // one shown: the heading itself must be there.
        const QString top = text->cursorForPosition(QPoint(8, 8)).block().text();
        QCOMPARE(top, section);
        QCOMPARE(main.findChildren<CManualWindow*>().size(), 1);
    }

    // The About box stays in the window's right-click menu, beside the manual.
    void theAboutBoxStaysInTheContextMenu() {
        CTarvexDlg main(tarvex::DeviceType::RQ7A);
        main.show();
        QVERIFY(QTest::qWaitForWindowExposed(&main));
        QStringList entries;
        QString aboutTitle;
        // This is set up before the event is sent, because the checks after sendEvent read the
        // results at once.
        tarvex::test::WhenReady(
            [] { return QApplication::activePopupWidget() != nullptr; },
            [&] {
                auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
                QAction* about = nullptr;
                for (QAction* action : menu->actions()) {
                    entries << action->text();
                    if (action->text().contains(QStringLiteral("About"))) about = action;
                }
                // The wait for the box comes before the trigger, so the box is closed even if the
                // trigger returns only after that.
                tarvex::test::WhenShownAs<CAboutDlg>([&aboutTitle](CAboutDlg* box) {
                    aboutTitle = box->windowTitle();
                    box->accept();
                });
                // An open popup holds the mouse and keyboard, so it goes before the box opens.
                menu->close();
                if (about != nullptr) about->trigger();
            });
        QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(5, 5),
                                main.mapToGlobal(QPoint(5, 5)));
        QApplication::sendEvent(&main, &event);
        QVERIFY2(entries.contains(QStringLiteral("&Manual\tF1")), qPrintable(entries.join(u'|')));
        QCOMPARE(aboutTitle, QStringLiteral("About Tarvex"));
    }
};

// The class is defined in this .cpp, so its moc output has to be included after it.
QTEST_MAIN(ManualTest)
#include "manual_test.moc"
