// The Adjust value page on screen (offscreen platform) against the meter stand-in.
#include "pages/adjust/adjustvaluedlg.h"

#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>
#include <algorithm>
#include <memory>

#include "meter/pause.h"
#include "resources/ids.h"
#include "sim/metersim.h"
#include "support/pagetesting.h"
#include "support/portsetup.h"
#include "ui/messagebox.h"

using tarvex::sim::Family;
using tarvex::sim::MeterSim;
using tarvex::sim::Model;

// Drives the page with real mouse clicks and compares three sides: what the edits and buttons
// show, what the simulated meter received or holds, and which messages came up. An operation runs
// on after the click returns, so a test first waits for a button to be enabled again, or for the
// meter to be quiet, and only then compares. Meter, ports and page are declared in that order, so
// that the page is destroyed first.
class AdjustValuePageTest : public QObject {
    Q_OBJECT

  private slots:
    void init() { tarvex::test::RecordMessages(m_messages); }
    void cleanup() { tarvex::test::EndPageTest(); }

    void uploadFillsTheEdits() {
        tarvex::SetPauseScaleForTests(tarvex::test::kProbeScale);
        MeterSim meter({Model::RQ8C, Family::Text, 12, 1, false, {}});
        tarvex::test::PortSetup ports({meter.PortPath()});
        // The page gets the root of the prepared port tree, so its search goes through the ports
        // set up above.
        CAdjustvalueDlg page(tarvex::DeviceType::RQ8C, nullptr, ports.SysfsRoot());
        page.show();
        QVERIFY(page.Edit(tarvex::ids::kFactorCw1270) != nullptr);  // template 166: seven factors

        QTest::mouseClick(page.Button(tarvex::ids::kAdjustUpload), Qt::LeftButton);
        // Checked straight after the click, with no events handled in between: the buttons are
        // locked by the click itself, and the upload is still running.
        QVERIFY(!page.Button(tarvex::ids::kAdjustSet)->isEnabled());
        QTRY_VERIFY_WITH_TIMEOUT(page.Button(tarvex::ids::kAdjustUpload)->isEnabled(), 10000);
        // The edits show two decimals. For the other model, resetAsksFirst sees this factor as
        // 0.257 dB in the question, which would also be shown as 0.26.
        QCOMPARE(page.Edit(tarvex::ids::kFactorCw1310)->text(), QStringLiteral("0.26"));
        QCOMPARE(page.Edit(tarvex::ids::kFactorCw1270)->text(), QStringLiteral("0.12"));
        // A factor of zero is shown as a number; an empty edit would mean that it was not filled.
        QCOMPARE(page.Edit(tarvex::ids::kFactorCw1577)->text(), QStringLiteral("0.00"));
        QVERIFY(page.Button(tarvex::ids::kAdjustSet)->isEnabled());
        QVERIFY(page.Button(tarvex::ids::kAdjustReset)->isEnabled());
        QVERIFY(m_messages.isEmpty());
    }

    void setShowsItsMessage() {
        tarvex::SetPauseScaleForTests(tarvex::test::kProbeScale);
        MeterSim meter({Model::RQ8A, Family::TwoLetterFrames, 12, 1, false, {}});
        tarvex::test::PortSetup ports({meter.PortPath()});
        CAdjustvalueDlg page(tarvex::DeviceType::RQ8A, nullptr, ports.SysfsRoot());
        QVERIFY(page.Edit(tarvex::ids::kFactorCw1270) == nullptr);  // template 165: four factors
        TypeValues(page);
        // One value differs from the 0.5 in the other edits, so a value sent to the wrong factor
        // would be noticed. 2.25 is exact in binary, which lets the float be compared directly
        // below.
        page.Edit(tarvex::ids::kFactorCw1310)->setText(QStringLiteral("2.25"));
        QTest::mouseClick(page.Button(tarvex::ids::kAdjustSet), Qt::LeftButton);
        // Nothing was read from the meter before: the question lists what replaces its values.
        const QString question = QString::fromUtf8(tarvex::adjust::kConfirmFactorSet) +
                                 QStringLiteral(
                                     "\n\nThe meter's factors are not known here (none read since "
                                     "the program started): these values replace what it holds:"
                                     "\nONU:1310nm(CW): 2.25 dB\nONU:1310nm: 0.5 dB"
                                     "\nOLT:1490nm: 0.5 dB\nVIDEO:1550nm: 0.5 dB");
        // The whole list has to match, in order: first the question, then the ending, with nothing
        // between or after them.
        QTRY_COMPARE_WITH_TIMEOUT(
            m_messages, (QStringList{question, QStringLiteral("Set Successed !")}), 10000);
        // The enabled button marks the end of the operation; before that the meter's values and
        // the edits could still change.
        QTRY_VERIFY(page.Button(tarvex::ids::kAdjustUpload)->isEnabled());
        QCOMPARE(meter.Data().factors.at("CW1310"), 2.25f);
        QCOMPARE(page.Edit(tarvex::ids::kFactorCw1310)->text(), QStringLiteral("2.25"));
    }

    // Reset replaces the meter's calibration: it asks first, with what the meter holds when it
    // was read, and a Cancel sends nothing.
    void resetAsksFirst() {
        tarvex::SetPauseScaleForTests(tarvex::test::kProbeScale);
        MeterSim meter({Model::RQ8A, Family::Text, 12, 1, false, {}});
        tarvex::test::PortSetup ports({meter.PortPath()});
        CAdjustvalueDlg page(tarvex::DeviceType::RQ8A, nullptr, ports.SysfsRoot());
        page.show();
        const QString confirm = QString::fromUtf8(tarvex::adjust::kConfirmReset);
        const QString notKnown =
            confirm + QStringLiteral(
                          "\n\nThe meter's factors are not known here (none read since "
                          "the program started).");
        const QString known =
            confirm + QStringLiteral(
                          "\n\nThe meter holds now: ONU:1310nm(CW) 0.257 dB, ONU:1310nm "
                          "0.5 dB, OLT:1490nm -0.31 dB, VIDEO:1550nm 1.5 dB.");
        struct Press {
            tarvex::MessageAnswer answer;
            bool uploadFirst;
            QString question;
        };
        // The order matters, since both presses share one page and one meter. Cancel comes first,
        // while nothing has been read and no reset is among the requests; after the upload the
        // first question could not come up again.
        const Press presses[] = {{tarvex::MessageAnswer::Cancel, false, notKnown},
                                 {tarvex::MessageAnswer::Ok, true, known}};
        for (const Press& press : presses) {
            const auto answer = press.answer;
            if (press.uploadFirst) {
                QTest::mouseClick(page.Button(tarvex::ids::kAdjustUpload), Qt::LeftButton);
                QTRY_VERIFY_WITH_TIMEOUT(page.Button(tarvex::ids::kAdjustReset)->isEnabled(),
                                         10000);
            }
            // Cleared after the upload, so that only what the Reset press brings up is compared.
            m_messages.clear();
            // Only the confirmation gets the answer under test; the ending message is answered
            // with Ok. The answer and the text are captured by value, because the handler stays in
            // place after this pass of the loop.
            ui::SetMessageBoxHandler([this, answer, confirm](QWidget*, const QString& text,
                                                             tarvex::MessageButtons,
                                                             tarvex::MessageIcon) {
                m_messages << text;
                return text.startsWith(confirm) ? answer : tarvex::MessageAnswer::Ok;
            });
            QTest::mouseClick(page.Button(tarvex::ids::kAdjustReset), Qt::LeftButton);
            QTRY_VERIFY_WITH_TIMEOUT(page.Button(tarvex::ids::kAdjustReset)->isEnabled(), 10000);
            // The requests are read once the meter is quiet, so a reset still on its way is not
            // missed.
            QTRY_VERIFY(meter.Quiet());
            const auto requests = meter.Requests();
            const bool reset = std::any_of(requests.begin(), requests.end(),
                                           [](const auto& r) { return r.kind == "factor-reset"; });
            QCOMPARE(reset, answer == tarvex::MessageAnswer::Ok);
            // After Cancel the question stands alone. After Ok the ending follows, and it may come
            // a little later than the enabled button, hence the waiting compare.
            QStringList expected{press.question};
            if (reset) expected << QStringLiteral("Reset Successed !");
            QTRY_COMPARE(m_messages, expected);
        }
    }

    // A second click while an operation runs starts nothing: one link, one operation.
    void aSecondClickStartsNothing() {
        tarvex::SetPauseScaleForTests(tarvex::test::kProbeScale);
        MeterSim meter({Model::RQ8A, Family::Text, 12, 1, true, {}});
        tarvex::test::PortSetup ports({meter.PortPath()});
        CAdjustvalueDlg page(tarvex::DeviceType::RQ8A, nullptr, ports.SysfsRoot());
        page.show();
        QTest::mouseClick(page.Button(tarvex::ids::kAdjustUpload), Qt::LeftButton);
        // The page has disabled the button, and a click on a disabled button does nothing. Without
        // this line the test would pass without reaching the page's own guard.
        page.Button(tarvex::ids::kAdjustReset)->setEnabled(true);  // as if a click slipped through
        QTest::mouseClick(page.Button(tarvex::ids::kAdjustReset), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(page.Button(tarvex::ids::kAdjustUpload)->isEnabled(), 10000);
        QTRY_VERIFY(meter.Quiet());
        for (const auto& request : meter.Requests()) QVERIFY(request.kind != "factor-reset");
        // Not even the Reset question came up: the second click was dropped before it could ask.
        QVERIFY(m_messages.isEmpty());
    }

    // Closing the page at each point of a Set: nothing reaches the meter after the close.
    void closingDuringASetSendsNothingMore_data() {
        QTest::addColumn<int>("setsBeforeClosing");
        QTest::newRow("before the values are read") << 0;
        QTest::newRow("between two values") << 1;
        // RQ8C has seven factors, so after the seventh set all values are sent and only reading
        // them back remains.
        QTest::newRow("between the last value and the read-back") << 7;
    }
    void closingDuringASetSendsNothingMore() {
        QFETCH(int, setsBeforeClosing);
        tarvex::SetPauseScaleForTests(tarvex::test::kProbeScale);
        MeterSim meter({Model::RQ8C, Family::Text, 12, 1, true, {}});
        tarvex::test::PortSetup ports({meter.PortPath()});
        auto page =
            std::make_unique<CAdjustvalueDlg>(tarvex::DeviceType::RQ8C, nullptr, ports.SysfsRoot());
        page->show();
        TypeValues(*page);
        QTest::mouseClick(page->Button(tarvex::ids::kAdjustSet), Qt::LeftButton);
        // Counts the values sent so far. The result is a signed difference type, which is why the
        // expected number is cast to long below: QCOMPARE wants both sides of one type.
        const auto sets = [&meter] {
            const auto requests = meter.Requests();
            return std::count_if(requests.begin(), requests.end(),
                                 [](const auto& r) { return r.kind == "factor-set"; });
        };
        // With 0 this holds at once and the page closes right after the click; with 1 or 7 it
        // waits for that many sets.
        QTRY_VERIFY_WITH_TIMEOUT(sets() >= setsBeforeClosing, 20000);
        const auto requestsAtClose = meter.Requests().size();
        page.reset();
        // Gives a request sent after the close time to arrive before the numbers are compared.
        QTRY_VERIFY(meter.Quiet());
        QCOMPARE(meter.Requests().size(), requestsAtClose);
        // Exact and not "at least": one set more than the row names means the page was not closed
        // at the point under test, or went on sending.
        QCOMPARE(sets(), static_cast<long>(setsBeforeClosing));
        for (const QString& message : m_messages) {
            QVERIFY2(message.startsWith(QString::fromUtf8(tarvex::adjust::kConfirmFactorSet)),
                     qPrintable(message));  // the question only: no ending is said
        }
    }

    // Closing the page while its upload waits on the meter: no crash, no hang.
    void closingDuringAnUploadEndsIt() {
        MeterSim meter({Model::RQ8A, Family::Text, 12, 1, true, {}});
        tarvex::test::PortSetup ports({meter.PortPath()});
        auto page =
            std::make_unique<CAdjustvalueDlg>(tarvex::DeviceType::RQ8A, nullptr, ports.SysfsRoot());
        page->show();
        QTest::mouseClick(page->Button(tarvex::ids::kAdjustUpload), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(meter.Requests().size() >= 3, 10000);  // probes, first factor
        QElapsedTimer closing;
        closing.start();
        // Destroying the page is the close. The time around it shows whether the destructor waits
        // for the meter's answer.
        page.reset();
        QVERIFY2(closing.elapsed() < 2000, "closing waited for the link");
        QCoreApplication::processEvents();  // calls queued by the worker find no page
        QVERIFY(m_messages.isEmpty());
    }

  private:
    // Edit gives null for an id the template lacks, so one list serves both: seven edits are
    // filled for RQ8C and four for RQ8A.
    static void TypeValues(CAdjustvalueDlg& page) {
        for (int id : {1025, 1026, 1027, 1028, 1030, 1031, 1032}) {
            if (QLineEdit* edit = page.Edit(id)) edit->setText(QStringLiteral("0.5"));
        }
    }

    // Filled by the recorder set in init, and by the handler that resetAsksFirst puts in its
    // place.
    QStringList m_messages;
};

QTEST_MAIN(AdjustValuePageTest)
#include "adjustvaluedlg_test.moc"
