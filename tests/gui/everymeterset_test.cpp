// "Set every meter" from the Threshold page against four meter stand-ins behind USB adapters:
// each meter listed with its port and identity, written and read back on a link of its own; a
// meter unplugged midway stops only itself; Stop ends every meter between rows; every write is
// handed over for the history.
#include "pages/threshold/everymeterset.h"

#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QtTest>
#include <algorithm>
#include <memory>

#include "meter/pause.h"
#include "sim/metersim.h"
#include "support/portsetup.h"
#include "thresholds/thresholdmodel.h"

using tarvex::DeviceType;
using tarvex::WriteEnding;
using tarvex::sim::Family;
using tarvex::sim::Fault;
using tarvex::sim::FaultKind;
using tarvex::sim::MeterSim;
using tarvex::sim::Model;
using Column = CEveryMeterSetDialog::Column;

namespace {

constexpr int kMeters = 4;
// The identities of the four adapters; the third has no serial number.
const tarvex::test::UsbAdapter kAdapters[kMeters] = {{"0403", "6001", "A50285BI", "1-1"},
                                                     {"0403", "6001", "FT7Q2", "1-2"},
                                                     {"10c4", "ea60", "", "1-3.1"},
                                                     {"067b", "2303", "X9", "1-4"}};
const char* const kIdentities[kMeters] = {"0403:6001:A50285BI", "0403:6001:FT7Q2",
                                          "10c4:ea60@1-3.1", "067b:2303:X9"};

// Every value filled in (groups -10, -20, -30 dBm), No. 1 1310nm Pass -8.
tarvex::threshold::ThresholdTable Table() {
    tarvex::threshold::ThresholdTable table(DeviceType::RQ8A);
    table.InitRows();
    for (int r = 0; r < tarvex::threshold::kRowCount; ++r) {
        for (int k = 0; k < table.Shape().ValueCount(); ++k) {
            table.SetValue(r, k, -10.0f * static_cast<float>(k % 3 + 1));
        }
    }
    table.SetValue(0, 0, -8.0f);
    return table;
}

// Four RQ8A stand-ins speaking text commands, `faulty` (when given) with `fault`, each behind its
// adapter in one sysfs tree.
struct FourMeters {
    explicit FourMeters(int faulty = -1, std::vector<Fault> fault = {}) {
        for (int i = 0; i < kMeters; ++i) {
            meters.push_back(std::make_unique<MeterSim>(
                tarvex::sim::SimOptions{Model::RQ8A, Family::Text, 3, 1, true,
                                        i == faulty ? fault : std::vector<Fault>{}}));
            ports.push_back(meters.back()->PortPath());
        }
        sysfs = std::make_unique<tarvex::test::PortSetup>(ports);
        for (int i = 0; i < kMeters; ++i) sysfs->PlugIntoAdapter(ports[i], kAdapters[i]);
    }

    std::vector<std::unique_ptr<MeterSim>> meters;
    std::vector<std::string> ports;
    std::unique_ptr<tarvex::test::PortSetup> sysfs;
};

struct Kept {
    std::string port;
    std::string identity;
    std::optional<tarvex::WriteReport> write;
};

// The dialog over `meters`, every write it hands over kept in `kept`, once its search is over.
std::unique_ptr<CEveryMeterSetDialog> SearchedDialog(const FourMeters& meters,
                                                     std::vector<Kept>& kept) {
    auto dialog = std::make_unique<CEveryMeterSetDialog>(
        DeviceType::RQ8A, Table(), meters.sysfs->SysfsRoot(),
        [&kept](const tarvex::CMeterLink& link, const auto& write) {
            kept.push_back({link.PortName(), link.MeterIdentity(), write});
        },
        nullptr);
    dialog->show();
    return dialog;
}

QString Outcome(const CEveryMeterSetDialog& dialog, int line) {
    return dialog.Meters()->topLevelItem(line)->text(Column::kOutcome);
}

}  // namespace

class EveryMeterSetTest : public QObject {
    Q_OBJECT

  private slots:
    void init() { tarvex::SetPauseScaleForTests(0.25); }
    void cleanup() { tarvex::SetPauseScaleForTests(1.0); }

    // Each meter is listed with its port and its adapter's identity, then written whole and
    // verified; each write is handed over with its meter.
    void everyMeterIsWrittenAndVerified() {
        FourMeters meters;
        std::vector<Kept> kept;
        const auto dialog = SearchedDialog(meters, kept);
        QTRY_VERIFY_WITH_TIMEOUT(dialog->SetAllButton()->isEnabled(), 30000);
        QCOMPARE(dialog->Meters()->topLevelItemCount(), kMeters);
        for (int i = 0; i < kMeters; ++i) {
            const QTreeWidgetItem* line = dialog->Meters()->topLevelItem(i);
            QCOMPARE(line->text(Column::kPort).toStdString(), meters.ports[i]);
            QCOMPARE(line->text(Column::kMeter), QString::fromUtf8(kIdentities[i]));
        }
        dialog->SetAllButton()->click();
        QTRY_VERIFY_WITH_TIMEOUT(dialog->Idle(), 60000);
        for (int i = 0; i < kMeters; ++i) {
            QCOMPARE(Outcome(*dialog, i), QStringLiteral("done: Written: No. 1-10. Read back: "
                                                         "Holds every value sent."));
            QCOMPARE(dialog->Meters()->topLevelItem(i)->text(Column::kProgress),
                     QStringLiteral("read back 10 of 10"));
            QCOMPARE(meters.meters[i]->Data().thresholds[0].dbm[1][0], -8.0f);  // No. 1 1310nm Pass
        }
        QCOMPARE(dialog->Status()->text(), QStringLiteral("4 of 4 meter(s) written and verified."));
        QCOMPARE(kept.size(), std::size_t{kMeters});
        for (const Kept& write : kept) {
            QVERIFY(write.write.has_value());
            QCOMPARE(write.write->ending, WriteEnding::Done);
            const auto at = std::find(meters.ports.begin(), meters.ports.end(), write.port);
            QVERIFY(at != meters.ports.end());
            QCOMPARE(write.identity, std::string(kIdentities[at - meters.ports.begin()]));
        }
    }

    // The second meter unplugged in the middle of row 5: it says which rows it holds, the
    // other three are written and verified.
    void aMeterUnpluggedMidwayStopsOnlyItself() {
        // Its exchanges: two probes at the dialog's search, two at its Set's, then three a row
        // (the table gives no names: the meter keeps its own).
        FourMeters meters(1, {Fault{FaultKind::Unplug, "", 2 + 2 + 3 * 4 + 1, {}}});
        std::vector<Kept> kept;
        const auto dialog = SearchedDialog(meters, kept);
        QTRY_VERIFY_WITH_TIMEOUT(dialog->SetAllButton()->isEnabled(), 30000);
        dialog->SetAllButton()->click();
        QTRY_VERIFY_WITH_TIMEOUT(dialog->Idle(), 60000);
        QCOMPARE(Outcome(*dialog, 1), QStringLiteral("unplugged: Written: No. 1-4. No. 5 may be "
                                                     "partly written. Not written: No. 6-10."));
        for (const int verified : {0, 2, 3}) {
            QVERIFY(Outcome(*dialog, verified).startsWith(QStringLiteral("done: ")));
        }
        QCOMPARE(dialog->Status()->text(), QStringLiteral("3 of 4 meter(s) written and verified."));
        QCOMPARE(kept.size(), std::size_t{kMeters});
        const auto unplugged = std::find_if(
            kept.begin(), kept.end(), [&](const Kept& k) { return k.port == meters.ports[1]; });
        QVERIFY(unplugged != kept.end() && unplugged->write.has_value());
        QCOMPARE(unplugged->write->ending, WriteEnding::Unplugged);
        QCOMPARE(
            unplugged->write->acknowledged,
            std::string("Written: No. 1-4. No. 5 may be partly written. Not written: No. 6-10."));
        QVERIFY(!unplugged->write->heldAsSent.has_value());
    }

    // Stop while every meter writes: each finishes the row it is writing and stops, saying which
    // rows it holds; the dialog closes only once all have ended.
    void stopEndsEveryMeterBetweenRows() {
        tarvex::SetPauseScaleForTests(1.0);
        FourMeters meters;
        std::vector<Kept> kept;
        const auto dialog = SearchedDialog(meters, kept);
        QTRY_VERIFY_WITH_TIMEOUT(dialog->SetAllButton()->isEnabled(), 30000);
        dialog->SetAllButton()->click();
        QTRY_VERIFY_WITH_TIMEOUT(
            dialog->Meters()->topLevelItem(kMeters - 1)->text(Column::kProgress) ==
                QStringLiteral("2 of 10"),
            60000);
        dialog->StopButton()->click();
        dialog->reject();  // stops too, and keeps the dialog until every meter has ended
        QVERIFY(dialog->isVisible());
        QTRY_VERIFY_WITH_TIMEOUT(dialog->Idle(), 60000);
        for (int i = 0; i < kMeters; ++i) {
            const QString outcome = Outcome(*dialog, i);
            QVERIFY2(outcome.startsWith(QStringLiteral("stopped: Written: No. 1-")) &&
                         outcome.endsWith(QStringLiteral("-10.")),
                     qPrintable(outcome));
        }
        QCOMPARE(kept.size(), std::size_t{kMeters});
        for (const Kept& write : kept) {
            QVERIFY(write.write.has_value());
            QCOMPARE(write.write->ending, WriteEnding::Stopped);
        }
        dialog->reject();
        QVERIFY(!dialog->isVisible());
    }

    // The dialog going while meters are written (the window closing): each stops between rows,
    // and every write that went out is still handed over, once.
    void closingMidwayStillKeepsEveryWrite() {
        tarvex::SetPauseScaleForTests(1.0);
        FourMeters meters;
        std::vector<Kept> kept;
        auto dialog = SearchedDialog(meters, kept);
        QTRY_VERIFY_WITH_TIMEOUT(dialog->SetAllButton()->isEnabled(), 30000);
        dialog->SetAllButton()->click();
        QTRY_VERIFY_WITH_TIMEOUT(
            dialog->Meters()->topLevelItem(kMeters - 1)->text(Column::kProgress) ==
                QStringLiteral("1 of 10"),
            60000);
        dialog.reset();
        QCOMPARE(kept.size(), std::size_t{kMeters});
        for (const Kept& write : kept) {
            QVERIFY(write.write.has_value());
            QCOMPARE(write.write->ending, WriteEnding::Stopped);
        }
    }

    // Closing while the search runs ends the search and the dialog; nothing is written.
    void closingWhileSearchingSetsNothing() {
        FourMeters meters;
        std::vector<Kept> kept;
        const auto dialog = SearchedDialog(meters, kept);
        dialog->reject();
        QTRY_VERIFY_WITH_TIMEOUT(!dialog->isVisible(), 30000);
        QTest::qWait(200);  // anything still queued has run
        QVERIFY(kept.empty());
        for (const auto& meter : meters.meters) {
            for (const auto& request : meter->Requests())
                QCOMPARE(request.kind, std::string("probe"));
        }
    }
};

QTEST_MAIN(EveryMeterSetTest)
#include "everymeterset_test.moc"
