// The no-meter message as the operator gets it from a worker: a real message box whose details
// list the ports tried.
#include <QMessageBox>
#include <QTimer>
#include <QtTest>
#include <stop_token>
#include <thread>

#include "ui/qtpagehost.h"

namespace {

class MessageBoxTest : public QObject {
    Q_OBJECT

  private slots:
    void DetailsReachTheBoxFromAWorker() {
        QWidget page;
        std::stop_source cancel;
        QtPageHost host(&page, cancel.get_token());
        QString shownText;
        QString shownDetails;
        // Reads the box once it is up, then closes it as the operator would.
        QTimer watcher;
        QObject::connect(&watcher, &QTimer::timeout, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (box == nullptr) return;
            shownText = box->text();
            shownDetails = box->detailedText();
            box->accept();
        });
        watcher.start(10);
        bool returned = false;
        std::thread worker([&] {
            host.ShowDetailedMessage("Please check USB connection or state of meter!",
                                     "Ports tried:\n/dev/ttyUSB0: held by minicom (pid 42)");
            returned = true;
        });
        QTRY_VERIFY_WITH_TIMEOUT(!shownText.isEmpty(), 20000);
        worker.join();
        QVERIFY(returned);
        QCOMPARE(shownText, QStringLiteral("Please check USB connection or state of meter!"));
        QCOMPARE(shownDetails,
                 QStringLiteral("Ports tried:\n/dev/ttyUSB0: held by minicom (pid 42)"));
    }
};

}  // namespace

QTEST_MAIN(MessageBoxTest)
#include "messagebox_test.moc"
