// The window's pages and the upload history: every upload against the meter stand-in is kept
// as the grid showed it, History brings it back read-only, and a database that cannot be used
// never stops the meter work.
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QtTest>
#include <memory>

#include "grid/virtualgridctrl.h"
#include "gui/pdftext.h"
#include "gui/shelltesting.h"
#include "meter/pause.h"
#include "pages/adjust/adjustvaluedlg.h"
#include "pages/historydialog.h"
#include "pages/keptwritedialog.h"
#include "pages/power/powerpage.h"
#include "pages/threshold/thresholdpage.h"
#include "records/powerupload.h"
#include "resources/ids.h"
#include "sim/metersim.h"
#include "support/pagetesting.h"
#include "support/portsetup.h"
#include "support/ptypair.h"

using tarvex::DeviceType;
using tarvex::history::UploadHistory;
using tarvex::history::UploadKind;
using tarvex::sim::Family;
using tarvex::sim::FaultKind;
using tarvex::sim::MeterSim;
using tarvex::sim::Model;
namespace ids = tarvex::ids;

// Qt Test stores column values in QVariant, so both enumerations must be known as metatypes before
// addColumn and QFETCH use them.
Q_DECLARE_METATYPE(tarvex::sim::Model)
Q_DECLARE_METATYPE(tarvex::sim::Family)

namespace {

// The same fields on each call. Tests look for them in what was kept: "feeder 7" as the upload's
// note, "Acme, Inc." as its company.
HeaderFieldReader Header() {
    return [] {
        return HeaderFields{QStringLiteral("Acme, Inc."), QStringLiteral("Jo"),
                            QStringLiteral("feeder 7")};
    };
}

// The cast goes through the number, so Model and DeviceType must give each model the same value. A
// model added to only one of them could silently turn into another.
DeviceType TypeOf(Model model) { return static_cast<DeviceType>(static_cast<int>(model)); }

// A history in a folder of its own, as the window shares it between its pages.
struct KeptFolder {
    // The folder and the database in it are deleted with this object, so it has to be declared
    // before the pages that use it.
    QTemporaryDir folder;
    std::string File() const { return folder.filePath(QStringLiteral("tarvex.sqlite")).toStdString(); }
    // Each call makes a separate CPageHistory, so two pages given one each share data only through
    // the file. The path is copied into the function, which therefore does not depend on this
    // object.
    std::shared_ptr<CPageHistory> PageHistory() const {
        return std::make_shared<CPageHistory>([file = File()] { return UploadHistory::Open(file); });
    }
    // A second connection to the same file, as another program would open it.
    std::vector<tarvex::history::KeptUpload> List(UploadKind kind) const {
        // Opened anew on each call, so the list shows what has reached the file and not what a
        // page holds in memory. A database that cannot be opened gives an empty list, just like an
        // empty one, which lets callers poll until an upload appears.
        const auto opened = UploadHistory::Open(File());
        if (!opened.history) return {};
        return opened.history->List(kind).value.value_or(std::vector<tarvex::history::KeptUpload>{});
    }
};

// Gives null for a control that is not a push button; callers use the result without checking, so
// the id must be a button's.
QPushButton* Button(QWidget* control) { return qobject_cast<QPushButton*>(control); }

// Presses History on a page and opens the newest kept upload from the list.
void OpenNewestKept(QPushButton* history) {
    // Set up before the click, so that it is in place when the dialog comes up. Open is pressed
    // without choosing a line, which takes the first one, the newest.
    tarvex::test::WhenShownAs<CHistoryDialog>([](CHistoryDialog* dialog) {
        dialog->OpenButton()->click();
    });
    QTest::mouseClick(history, Qt::LeftButton);
}

// Lists the cells row by row in one flat list without its dimensions, so comparing two results
// makes sense only for grids with the same columns.
QStringList GridTexts(CVirtualGridCtrl& grid) {
    QStringList texts;
    for (int row = 0; row < grid.GetRowCount(); ++row) {
        for (int col = 0; col < grid.Columns().GetCount(); ++col) texts << grid.GetCellText(col, row);
    }
    return texts;
}

// Saves the page's table through its Save button into `path` and gives the file's bytes.
template <typename Page>
QByteArray SavedBytes(Page& page, const QString& path) {
    // Stands in for the file dialog, which would wait for a user. It stays set on the page, so a
    // later Save without a new chooser would write to the same path.
    page.SetFileChooser([path](const QString&) { return std::optional<QString>(path); });
    QTest::mouseClick(Button(page.Control(Page::kSaveId)), Qt::LeftButton);
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The pages' Save buttons by type, for SavedBytes.
struct PowerPage : CPowerPage {
    using CPowerPage::CPowerPage;
    // SavedBytes reads this as Page::kSaveId, so each page type given to it needs a constant of
    // this name.
    static constexpr int kSaveId = ids::kPowerSave;
};
struct ThresholdPage : CThresholdPage {
    using CThresholdPage::CThresholdPage;
    static constexpr int kSaveId = ids::kThresholdSave;
};

// From exchange `from` on, the meter starts each reply to `kind` only after `pauseMs`: an
// operation waits there long enough for the operator to press Stop.
tarvex::sim::Fault SlowFrom(const char* kind, int from, int pauseMs) {
    tarvex::sim::Fault slow{FaultKind::SlowStart, kind, from, {}};
    slow.pauseMs = pauseMs;
    return slow;
}

std::size_t RequestsOf(const MeterSim& meter, const std::string& kind) {
    std::size_t count = 0;
    for (const auto& request : meter.Requests()) count += request.kind == kind;
    return count;
}

// How the operator stops a running operation: its button (which reads Stop), or Esc on the
// page.
void PressStop(QPushButton* running, QWidget* pageControl, bool byEscape) {
    if (byEscape) {
        QTest::keyClick(pageControl, Qt::Key_Escape);
    } else {
        QTest::mouseClick(running, Qt::LeftButton);
    }
}

// A hidden status reads as empty whatever text its label still holds, so comparing with an empty
// string checks that the user sees none.
QString StatusText(QWidget* status) {
    return status->isHidden() ? QString() : qobject_cast<QLabel*>(status)->text();
}

// An RQ8A text stand-in, a history, and a Threshold page that keeps its work there.
struct ThresholdsKept {
    ThresholdsKept() { page.UseHistory(kept.PageHistory()); }
    MeterSim meter{{Model::RQ8A, Family::Text, 3, 2, false, {}}};
    tarvex::test::PortSetup ports{{meter.PortPath()}};
    KeptFolder kept;
    ThresholdPage page{DeviceType::RQ8A, Header(), nullptr, ports.SysfsRoot()};
};

}  // namespace

class PageHistoryTest : public QObject {
    Q_OBJECT

  private slots:
    // Qt Test runs this before each test function and again before each data row, so no case
    // relies on the set-up of another.
    void init() {
        tarvex::test::RecordMessages(m_messages);
        tarvex::SetPauseScaleForTests(0.25);
    }
    // Runs after each case, even one that failed and returned early.
    void cleanup() { tarvex::test::EndPageTest(); }

    // Upload, then the kept upload opened on a fresh page: the same texts in every cell, and
    // the same CSV bytes from Save; the next Upload ends the read-only mark.
    void keptRecordsReopenAsTheGridShowedThem_data() {
        QTest::addColumn<Model>("model");
        QTest::addColumn<Family>("family");
        QTest::newRow("RQ7A") << Model::RQ7A << Family::AaFrames;
        QTest::newRow("RQ8A text") << Model::RQ8A << Family::Text;
        QTest::newRow("RQ8C frames") << Model::RQ8C << Family::TwoLetterFrames;
        QTest::newRow("RV7B") << Model::RV7B << Family::AaFrames;
    }
    void keptRecordsReopenAsTheGridShowedThem() {
        QFETCH(Model, model);
        QFETCH(Family, family);
        MeterSim meter({model, family, 6, 3, false, {}});
        tarvex::test::PortSetup ports({meter.PortPath()});
        KeptFolder kept;
        QTemporaryDir files;
        PowerPage uploaded(TypeOf(model), Header(), nullptr, ports.SysfsRoot());
        uploaded.UseHistory(kept.PageHistory());
        RunOperation(Button(uploaded.Control(ids::kPowerUpload)));
        QCOMPARE(m_messages, QStringList{QString::fromUtf8(tarvex::power::kUploadFinished)});
        const QByteArray saved = SavedBytes(uploaded, files.filePath(QStringLiteral("a.csv")));

        QTRY_COMPARE(kept.List(UploadKind::PowerRecords).size(), std::size_t{1});
        const auto list = kept.List(UploadKind::PowerRecords);
        QCOMPARE(list[0].count, 6);
        QVERIFY(list[0].facts.complete);
        QCOMPARE(list[0].facts.model, TypeOf(model));
        QCOMPARE(list[0].facts.port, meter.PortPath());
        QCOMPARE(list[0].facts.note, std::string("feeder 7"));

        PowerPage reopened(TypeOf(model), Header(), nullptr, ports.SysfsRoot());
        reopened.UseHistory(kept.PageHistory());
        OpenNewestKept(Button(reopened.Control(ids::kPowerHistory)));
        QTRY_COMPARE(reopened.Records().RecordCount(), 6);
        QCOMPARE(GridTexts(*reopened.Grid()), GridTexts(*uploaded.Grid()));
        QVERIFY(StatusText(reopened.Control(ids::kPowerStatus))
                    .endsWith(QStringLiteral(", read-only")));
        // The window's status line says it too, with the records shown.
        QCOMPARE(reopened.Status().KeptMark(), StatusText(reopened.Control(ids::kPowerStatus)));
        QCOMPARE(reopened.Status().Note(), QStringLiteral("6 records"));
        QCOMPARE(SavedBytes(reopened, files.filePath(QStringLiteral("b.csv"))), saved);

        RunOperation(Button(reopened.Control(ids::kPowerUpload)));
        QCOMPARE(StatusText(reopened.Control(ids::kPowerStatus)), QString());
        QCOMPARE(reopened.Status().KeptMark(), QString());
        QTRY_COMPARE(kept.List(UploadKind::PowerRecords).size(), std::size_t{2});
    }

    // The meter unplugged mid-upload: the records read are kept, marked interrupted.
    void anInterruptedUploadIsKeptWithWhatItRead() {
        MeterSim meter({Model::RV7B, Family::AaFrames, 12, 1, false,
                        {{FaultKind::Unplug, "record", 5, {}}}});
        tarvex::test::PortSetup ports({meter.PortPath()});
        KeptFolder kept;
        PowerPage page(DeviceType::RV7B, Header(), nullptr, ports.SysfsRoot());
        page.UseHistory(kept.PageHistory());
        RunOperation(Button(page.Control(ids::kPowerUpload)));
        QTRY_COMPARE(kept.List(UploadKind::PowerRecords).size(), std::size_t{1});
        const auto list = kept.List(UploadKind::PowerRecords);
        QVERIFY(!list[0].facts.complete);
        const auto opened = UploadHistory::Open(kept.File());
        const auto stored = opened.history->LoadPowerRecords(list[0].id);
        QVERIFY(stored.value.has_value());
        QVERIFY(!stored.value->records.empty());
        // Some but not all of the 12 records must be there. The exact number is left open; the
        // loop below checks that each stored one matches the page.
        QVERIFY(stored.value->records.size() < 12);
        for (const auto& record : stored.value->records) {
            for (int w = 0; w < page.Records().Stride(); ++w) {
                // Matches by the record's own number and not by its place in the stored list. A
                // power that was not stored counts as an empty text.
                QCOMPARE(record.texts.power[w].value_or(""), page.Records().PowerText(record.record, w));
            }
        }
    }

    // Stop while the meter is slow to answer record 6: the five records read stay on the page,
    // which says so, and are kept as an interrupted upload, as an unplugged meter's are; nothing
    // more is sent, and the next Upload reads every record with its usual message.
    void aStoppedRecordsUploadIsKeptWithWhatItRead_data() {
        QTest::addColumn<bool>("byEscape");
        QTest::newRow("Stop pressed") << false;
        QTest::newRow("Esc") << true;
    }
    void aStoppedRecordsUploadIsKeptWithWhatItRead() {
        QFETCH(bool, byEscape);
        tarvex::SetPauseScaleForTests(1.0);  // the meter's pause stays inside the reply wait
        // Exchange 0 is the probe, 1 the count.
        MeterSim meter(
            {Model::RV7B, Family::AaFrames, 12, 1, false, {SlowFrom("record", 2 + 5, 4000)}});
        tarvex::test::PortSetup ports({meter.PortPath()});
        KeptFolder kept;
        PowerPage page(DeviceType::RV7B, Header(), nullptr, ports.SysfsRoot());
        page.UseHistory(kept.PageHistory());
        page.show();
        QPushButton* upload = Button(page.Control(ids::kPowerUpload));
        QTest::mouseClick(upload, Qt::LeftButton);
        QVERIFY(tarvex::test::ReadsStop(upload));
        QVERIFY(!Button(page.Control(ids::kPowerHistory))->isEnabled());
        QTRY_VERIFY_WITH_TIMEOUT(!page.Grid()->GetCellText(2, 4).isEmpty(), 20000);
        PressStop(upload, page.Grid(), byEscape);
        QTRY_VERIFY_WITH_TIMEOUT(tarvex::test::ButtonIdle(upload), 60000);
        QCOMPARE(upload->text(), QStringLiteral("Upload"));
        QCOMPARE(StatusText(page.Control(ids::kPowerStatus)),
                 QStringLiteral("Stopped: 5 of 12 records read."));
        QVERIFY(page.Control(ids::kPowerProgress)->isHidden());
        QVERIFY(m_messages.isEmpty());
        // The sixth was asked for, or the Stop came in the rest before it; it never came.
        QVERIFY(RequestsOf(meter, "record") <= 6);
        QCOMPARE(page.Grid()->GetCellText(2, 5), QString());

        QTRY_COMPARE(kept.List(UploadKind::PowerRecords).size(), std::size_t{1});
        const auto upload5 = kept.List(UploadKind::PowerRecords)[0];
        QVERIFY(!upload5.facts.complete);
        QCOMPARE(tarvex::history::CountText(upload5), std::string("5 of 12"));
        const auto stored = UploadHistory::Open(kept.File()).history->LoadPowerRecords(upload5.id);
        QVERIFY(stored.value.has_value());
        QCOMPARE(stored.value->records.size(), std::size_t{5});

        meter.SetFaults({});
        RunOperation(upload);
        QCOMPARE(m_messages, QStringList{QString::fromUtf8(tarvex::power::kUploadFinished)});
        QCOMPARE(page.Records().RecordCount(), 12);
        QVERIFY(!page.Grid()->GetCellText(2, 11).isEmpty());
        QCOMPARE(StatusText(page.Control(ids::kPowerStatus)), QString());
    }

    // A Stop while the port search still probes silent ports: nothing was read, so nothing is
    // kept (the page still shows the last upload's table); the meter is never asked.
    void aStopDuringThePortSearchKeepsNothing_data() {
        QTest::addColumn<bool>("thresholds");
        QTest::newRow("records") << false;
        QTest::newRow("threshold table") << true;
    }
    void aStopDuringThePortSearchKeepsNothing() {
        QFETCH(bool, thresholds);
        thresholds
            ? StopDuringThePortSearch<ThresholdPage>(ids::kThresholdUpload, UploadKind::Thresholds)
            : StopDuringThePortSearch<PowerPage>(ids::kPowerUpload, UploadKind::PowerRecords);
    }

    // Stop while the meter is slow to answer row 4: the table keeps its values, the three rows
    // read whole are kept as an interrupted upload, and the page says so.
    void aStoppedThresholdUploadIsKeptWithTheRowsItRead() {
        tarvex::SetPauseScaleForTests(1.0);
        // Exchanges 0-1 are the probes, then four a row (three wavelengths and the name).
        MeterSim meter(
            {Model::RQ8A, Family::Text, 3, 2, false, {SlowFrom("threshold-get", 2 + 4 * 3, 4000)}});
        tarvex::test::PortSetup ports({meter.PortPath()});
        KeptFolder kept;
        ThresholdPage page(DeviceType::RQ8A, Header(), nullptr, ports.SysfsRoot());
        page.UseHistory(kept.PageHistory());
        page.show();
        const QStringList before = GridTexts(*page.Grid());
        QPushButton* upload = Button(page.Control(ids::kThresholdUpload));
        QTest::mouseClick(upload, Qt::LeftButton);
        QVERIFY(tarvex::test::ReadsStop(upload));
        QVERIFY(!Button(page.Control(ids::kThresholdSet))->isEnabled());
        auto* progress = qobject_cast<QProgressBar*>(page.Control(ids::kThresholdProgress));
        QTRY_COMPARE_WITH_TIMEOUT(progress->value(), 3, 20000);
        QTest::mouseClick(upload, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(tarvex::test::ButtonIdle(upload), 60000);
        QVERIFY(Button(page.Control(ids::kThresholdSet))->isEnabled());
        QCOMPARE(StatusText(page.Control(ids::kThresholdStatus)),
                 QStringLiteral("Stopped: 3 of 10 rows read."));
        QVERIFY(progress->isHidden());
        QVERIFY(m_messages.isEmpty());
        // Values change only with a whole table; the names of the rows read came as they did.
        for (int row = 0; row < 10; ++row) {
            for (int col = 2; col < page.Grid()->Columns().GetCount(); ++col) {
                const int at = row * page.Grid()->Columns().GetCount() + col;
                QCOMPARE(page.Grid()->GetCellText(col, row), before[at]);
            }
        }
        QTRY_COMPARE(kept.List(UploadKind::Thresholds).size(), std::size_t{1});
        const auto list = kept.List(UploadKind::Thresholds);
        QVERIFY(!list[0].facts.complete);
        QCOMPARE(list[0].count, 3);
    }

    // Stop while row 4 of a Set is being written: that row is written whole, no row after it,
    // the page says which rows went, the bar and buttons are back, and the write is kept as
    // stopped with that summary.
    void aStoppedSetFinishesItsRowAndIsKeptAsStopped() {
        tarvex::SetPauseScaleForTests(1.0);
        ThresholdsKept fixture;
        ThresholdPage& page = fixture.page;
        RunOperation(Button(page.Control(ids::kThresholdUpload)));
        // Kept once the page has heard the upload's end, which the edits must follow.
        QTRY_COMPARE(fixture.kept.List(UploadKind::Thresholds).size(), std::size_t{1});
        const std::string sixthName = fixture.meter.Data().thresholds[5].name;
        tarvex::test::EditCell(page, 1, 0, QStringLiteral("Stopped set 1"));
        tarvex::test::EditCell(page, 1, 5, QStringLiteral("Stopped set 6"));
        // Its probes, then four commands a row (three groups, then the name): row 4's groups
        // answer slowly.
        const int rowFour = static_cast<int>(fixture.meter.Requests().size()) + 2 + 4 * 3;
        fixture.meter.SetFaults({SlowFrom("threshold-set", rowFour, 1500)});
        m_messages.clear();
        QPushButton* set = Button(page.Control(ids::kThresholdSet));
        QTest::mouseClick(set, Qt::LeftButton);
        QVERIFY(tarvex::test::ReadsStop(set));
        QVERIFY(!Button(page.Control(ids::kThresholdUpload))->isEnabled());
        QTRY_VERIFY_WITH_TIMEOUT(RequestsOf(fixture.meter, "threshold-set") == 3 * 3 + 1, 20000);
        QTest::mouseClick(set, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(tarvex::test::ButtonIdle(set), 60000);
        QCOMPARE(set->text(), QStringLiteral("Set"));
        QVERIFY(Button(page.Control(ids::kThresholdUpload))->isEnabled());
        QVERIFY(page.Control(ids::kThresholdProgress)->isHidden());
        const QString summary = QStringLiteral("Written: No. 1-4. Not written: No. 5-10.");
        QCOMPARE(StatusText(page.Control(ids::kThresholdStatus)),
                 QStringLiteral("Stopped. ") + summary);
        const QWidget* status = page.Control(ids::kThresholdStatus);
        const QRect needed = status->fontMetrics().boundingRect(
            QRect(0, 0, status->width(), 1000), Qt::TextWordWrap, summary + "Stopped. ");
        QVERIFY2(needed.height() <= status->height(), "the status line cuts it off");
        QCOMPARE(m_messages.size(), 1);  // the question only
        QCOMPARE(RequestsOf(fixture.meter, "threshold-set"), std::size_t{4 * 3});
        QCOMPARE(RequestsOf(fixture.meter, "name-set"), std::size_t{4});
        QCOMPARE(fixture.meter.Data().thresholds[0].name, std::string("Stopped set 1"));
        QCOMPARE(fixture.meter.Data().thresholds[5].name, sixthName);
        QVERIFY(page.HasUnsentEdits());

        QTRY_COMPARE(fixture.kept.List(UploadKind::Write).size(), std::size_t{1});
        const auto write = fixture.kept.List(UploadKind::Write)[0];
        const auto stored = UploadHistory::Open(fixture.kept.File()).history->LoadWrite(write.id);
        QVERIFY(stored.value.has_value());
        QCOMPARE(stored.value->ending, tarvex::WriteEnding::Stopped);
        QCOMPARE(QString::fromStdString(stored.value->acknowledged), summary);
        QCOMPARE(stored.value->changes.size(), std::size_t{2});
    }

    // The report of a kept partial upload is headed by what it was kept with (company, user,
    // note, time), not by today's fields, and says it is partial.
    void aKeptPartialUploadsReportIsHeadedByItsOwnFields() {
        MeterSim meter({Model::RV7B, Family::AaFrames, 12, 1, false,
                        {{FaultKind::Unplug, "record", 5, {}}}});
        tarvex::test::PortSetup ports({meter.PortPath()});
        KeptFolder kept;
        PowerPage uploaded(DeviceType::RV7B, Header(), nullptr, ports.SysfsRoot());
        uploaded.UseHistory(kept.PageHistory());
        RunOperation(Button(uploaded.Control(ids::kPowerUpload)));
        QTRY_COMPARE(kept.List(UploadKind::PowerRecords).size(), std::size_t{1});
        // Copies the entry, because the list it is taken from is a temporary that ends with this
        // line.
        const auto upload = kept.List(UploadKind::PowerRecords)[0];

        // All three fields differ from those of Header(), so a heading taken from the reopening
        // page cannot pass for the kept one.
        const HeaderFieldReader today = [] {
            return HeaderFields{QStringLiteral("Other Co"), QStringLiteral("Sam"),
                                QStringLiteral("today's note")};
        };
        PowerPage reopened(DeviceType::RV7B, today, nullptr, ports.SysfsRoot());
        reopened.UseHistory(kept.PageHistory());
        OpenNewestKept(Button(reopened.Control(ids::kPowerHistory)));
        QTRY_VERIFY(reopened.Records().RecordCount() > 0);
        QTemporaryDir folder;
        const QString path = folder.filePath(QStringLiteral("report.pdf"));
        reopened.SetFileChooser([path](const QString&) { return std::optional<QString>(path); });
        QTest::mouseClick(Button(reopened.Control(ids::kPowerReport)), Qt::LeftButton);
        // The text has a form feed between pages; section 0 to 0 keeps what stands before the
        // first one, so the checks see page one only.
        const QString first = PdfText(path).section(QLatin1Char('\f'), 0, 0);
        QVERIFY2(!first.isEmpty(), "pdftotext (poppler-utils) reads the report");
        // Formats the kept time instead of the current one, so the report has to show when the
        // upload was made.
        const QString when = QString::fromStdString(tarvex::history::LocalTimeText(upload.facts.when));
        for (const QString& expected : {QStringLiteral("Acme, Inc."), QStringLiteral("feeder 7"),
                                        QStringLiteral("Partial upload"), when}) {
            QVERIFY2(first.contains(expected), qPrintable(expected + "\n" + first));
        }
        QVERIFY2(!first.contains(QStringLiteral("Other Co")), qPrintable(first));
    }

    // A database that cannot be used: the upload works, history being off is said once, and
    // nothing is written.
    void anUnusableDatabaseStopsNoUpload_data() {
        QTest::addColumn<bool>("folderInItsPlace");
        QTest::newRow("not a database") << false;
        QTest::newRow("a folder in its place") << true;
    }
    void anUnusableDatabaseStopsNoUpload() {
        QFETCH(bool, folderInItsPlace);
        KeptFolder kept;
        const QString file = QString::fromStdString(kept.File());
        // These bytes lack the header an SQLite file starts with, and their known content lets the
        // end of the test check that the file was left alone.
        const QByteArray junk(4096, 'x');
        if (folderInItsPlace) {
            QVERIFY(QDir().mkdir(file));
        } else {
            QFile out(file);
            QVERIFY(out.open(QIODevice::WriteOnly) && out.write(junk) == junk.size());
        }
        MeterSim meter({Model::RQ8A, Family::TwoLetterFrames, 3, 1, false, {}});
        tarvex::test::PortSetup ports({meter.PortPath()});
        PowerPage page(DeviceType::RQ8A, Header(), nullptr, ports.SysfsRoot());
        page.UseHistory(kept.PageHistory());
        // Two uploads are needed to show that the notice comes once and not each time.
        for (int upload = 0; upload < 2; ++upload) RunOperation(Button(page.Control(ids::kPowerUpload)));
        QCOMPARE(page.Records().RecordCount(), 3);
        const QString finished = QString::fromUtf8(tarvex::power::kUploadFinished);
        // Three messages are expected: finished, history off, finished. RunOperation waits for
        // only one new message, so the notice can still be on its way here.
        QTRY_COMPARE(m_messages.size(), 3);
        QCOMPARE(m_messages.count(finished), 2);
        QVERIFY(m_messages[1].startsWith(QStringLiteral("History is off: ")));
        if (!folderInItsPlace) {
            QFile in(file);
            QVERIFY(in.open(QIODevice::ReadOnly));
            QCOMPARE(in.readAll(), junk);
        }
        // Lists folders as well as files, so a journal or a replacement database beside the
        // unusable one would fail the test.
        QCOMPARE(QDir(kept.folder.path()).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot),
                 QStringList{QStringLiteral("tarvex.sqlite")});
    }

    // The threshold table kept at an Upload comes back read-only, saves the same bytes, and the
    // next Upload makes the table the page's own again.
    void keptThresholdsReopenReadOnly() {
        MeterSim meter({Model::RQ8A, Family::Text, 3, 2, false, {}});
        tarvex::test::PortSetup ports({meter.PortPath()});
        KeptFolder kept;
        QTemporaryDir files;
        ThresholdPage uploaded(DeviceType::RQ8A, Header(), nullptr, ports.SysfsRoot());
        uploaded.UseHistory(kept.PageHistory());
        RunOperation(Button(uploaded.Control(ids::kThresholdUpload)));
        const QByteArray saved = SavedBytes(uploaded, files.filePath(QStringLiteral("a.csv")));
        QTRY_COMPARE(kept.List(UploadKind::Thresholds).size(), std::size_t{1});
        QCOMPARE(kept.List(UploadKind::Thresholds)[0].count, 10);

        ThresholdPage reopened(DeviceType::RQ8A, Header(), nullptr, ports.SysfsRoot());
        reopened.UseHistory(kept.PageHistory());
        OpenNewestKept(Button(reopened.Control(ids::kThresholdHistory)));
        QTRY_VERIFY(reopened.Grid()->IsReadOnly());
        QCOMPARE(GridTexts(*reopened.Grid()), GridTexts(*uploaded.Grid()));
        QVERIFY(StatusText(reopened.Control(ids::kThresholdStatus))
                    .endsWith(QStringLiteral(", read-only")));
        QCOMPARE(reopened.Status().KeptMark(), StatusText(reopened.Control(ids::kThresholdStatus)));
        QCOMPARE(SavedBytes(reopened, files.filePath(QStringLiteral("b.csv"))), saved);

        RunOperation(Button(reopened.Control(ids::kThresholdUpload)));
        QVERIFY(!reopened.Grid()->IsReadOnly());
        QCOMPARE(StatusText(reopened.Control(ids::kThresholdStatus)), QString());
        QCOMPARE(reopened.Status().KeptMark(), QString());
    }

    // A threshold upload interrupted at row 5 is kept with rows 1-4 only; reopened, the rows
    // never read are blank and nameless (never the fresh table's placeholder), and Set refuses
    // to write such a table.
    void anInterruptedThresholdUploadIsKeptWithItsRowsAndNotSet() {
        // Exchanges 0-1 are the probes, then four a row (three wavelengths and the name).
        MeterSim meter({Model::RQ8A, Family::Text, 3, 2, false,
                        {{FaultKind::WrongLead, "threshold-get", 2 + 4 * 4, {}}}});
        tarvex::test::PortSetup ports({meter.PortPath()});
        KeptFolder kept;
        ThresholdPage uploaded(DeviceType::RQ8A, Header(), nullptr, ports.SysfsRoot());
        uploaded.UseHistory(kept.PageHistory());
        RunOperation(Button(uploaded.Control(ids::kThresholdUpload)));
        QTRY_COMPARE(kept.List(UploadKind::Thresholds).size(), std::size_t{1});
        const auto list = kept.List(UploadKind::Thresholds);
        QVERIFY(!list[0].facts.complete);
        // The probes take exchanges 0 and 1 and rows 1 to 4 take 2 to 17. The fault is at 2 + 4 *
        // 4 = 18, the first exchange of row 5, so four rows are complete.
        QCOMPARE(list[0].count, 4);

        ThresholdPage reopened(DeviceType::RQ8A, Header(), nullptr, ports.SysfsRoot());
        reopened.UseHistory(kept.PageHistory());
        OpenNewestKept(Button(reopened.Control(ids::kThresholdHistory)));
        QTRY_VERIFY(reopened.Grid()->IsReadOnly());
        // Rows count from 0 here, so row 3 is No. 4, the last one read; the loop below covers No.
        // 5 to 10 as rows 4 to 9.
        QCOMPARE(reopened.Grid()->GetCellText(1, 3), uploaded.Grid()->GetCellText(1, 3));
        for (int row = 4; row < 10; ++row) QCOMPARE(reopened.Grid()->GetCellText(1, row), QString());

        // Forgets the requests of the upload, so that the empty list below proves Set sent nothing
        // to the meter.
        meter.ClearRequests();
        // The refusal is itself a message and leaves the button enabled, so RunOperation can end
        // although nothing is written.
        RunOperation(Button(reopened.Control(ids::kThresholdSet)));
        QCOMPARE(m_messages.back(), QStringLiteral("This table is an interrupted upload: No. 5-10 "
                                                   "were never read from the meter. Nothing was "
                                                   "set."));
        QVERIFY(meter.Requests().empty());
    }

    // A Set from the page is kept with what its question showed: after an Upload, the one cell
    // edited, from the meter's value to the one sent, its ending and the read-back; opened from
    // History, the write shows that change list and the table stays as it was.
    void aSetIsKeptWithTheCellItChanged() {
        ThresholdsKept fixture;
        ThresholdPage& page = fixture.page;
        const KeptFolder& kept = fixture.kept;
        RunOperation(Button(page.Control(ids::kThresholdUpload)));
        const int pass1310 = 2;  // No., Name, then 1310nm PASS
        const QString before = page.Grid()->GetCellText(pass1310, 2);
        QVERIFY(!before.isEmpty());
        tarvex::test::EditCell(page, pass1310, 2, QStringLiteral("-21.5"));
        RunOperation(Button(page.Control(ids::kThresholdSet)));
        QTRY_COMPARE(kept.List(UploadKind::Write).size(), std::size_t{1});
        const auto write = kept.List(UploadKind::Write)[0];
        QCOMPARE(write.count, 1);
        QVERIFY(write.facts.complete);
        QCOMPARE(write.facts.note, std::string("feeder 7"));
        const auto stored = UploadHistory::Open(kept.File()).history->LoadWrite(write.id);
        QVERIFY(stored.value.has_value());
        const std::vector<tarvex::WriteChange> changes{
            {"No. 3 1310nm PASS", before.toStdString(), "-21.50"}};
        QCOMPARE(stored.value->changes, changes);
        QCOMPARE(stored.value->ending, tarvex::WriteEnding::Done);
        QCOMPARE(stored.value->acknowledged, std::string("Written: No. 1-10."));
        QCOMPARE(stored.value->readBack, std::string("Holds every value sent."));

        QStringList shown;
        tarvex::test::WhenShownAs<CHistoryDialog>([&shown](CHistoryDialog* dialog) {
            tarvex::test::WhenShownAs<CKeptWriteDialog>([&shown](CKeptWriteDialog* opened) {
                const QTreeWidgetItem* first = opened->Changes()->topLevelItem(0);
                shown << first->text(0) << first->text(1) << first->text(2);
                shown << QString::number(opened->Changes()->topLevelItemCount());
                opened->reject();
            });
            QCOMPARE(dialog->List()->topLevelItem(0)->text(3), QStringLiteral("Set"));
            QCOMPARE(dialog->List()->topLevelItem(0)->text(4), QStringLiteral("1 change"));
            QCOMPARE(dialog->List()->topLevelItem(0)->text(5), QStringLiteral("done"));
            dialog->OpenButton()->click();
        });
        const QString cell = page.Grid()->GetCellText(pass1310, 2);
        QTest::mouseClick(Button(page.Control(ids::kThresholdHistory)), Qt::LeftButton);
        QCOMPARE(shown, (QStringList{"No. 3 1310nm PASS", before, "-21.50", "1"}));
        QCOMPARE(page.Grid()->GetCellText(pass1310, 2), cell);
        QVERIFY(!page.Grid()->IsReadOnly());
    }

    // The window closing in the middle of a Set: the rows written are kept as a stopped write,
    // with the header fields of its start.
    void aSetCutShortByClosingIsKeptAsStopped() {
        MeterSim meter({Model::RQ8A, Family::Text, 3, 2, false, {}});
        tarvex::test::PortSetup ports({meter.PortPath()});
        KeptFolder kept;
        auto page = std::make_unique<ThresholdPage>(DeviceType::RQ8A, Header(), nullptr,
                                                    ports.SysfsRoot());
        page->UseHistory(kept.PageHistory());
        RunOperation(Button(page->Control(ids::kThresholdUpload)));
        tarvex::SetPauseScaleForTests(1.0);  // time to close it midway
        QTest::mouseClick(Button(page->Control(ids::kThresholdSet)), Qt::LeftButton);
        const auto rowsSet = [&meter] {
            int sets = 0;
            for (const auto& request : meter.Requests()) sets += request.kind == "threshold-set";
            return sets;
        };
        QTRY_VERIFY_WITH_TIMEOUT(rowsSet() >= 4, 30000);  // row 2 under way
        page.reset();
        const auto writes = kept.List(UploadKind::Write);
        QCOMPARE(writes.size(), std::size_t{1});
        QCOMPARE(writes[0].facts.note, std::string("feeder 7"));
        const auto stored = UploadHistory::Open(kept.File()).history->LoadWrite(writes[0].id);
        QVERIFY(stored.value.has_value());
        QCOMPARE(stored.value->ending, tarvex::WriteEnding::Stopped);
        QVERIFY2(stored.value->acknowledged.starts_with("Written: No. 1-") &&
                     stored.value->acknowledged.ends_with("-10."),
                 stored.value->acknowledged.c_str());
    }

    // Deleting the kept upload the page shows ends its "Kept" mark; the table stays read-only.
    void deletingTheShownUploadEndsItsKeptMark() {
        ThresholdsKept fixture;
        ThresholdPage& page = fixture.page;
        const KeptFolder& kept = fixture.kept;
        RunOperation(Button(page.Control(ids::kThresholdUpload)));
        QTRY_COMPARE(kept.List(UploadKind::Thresholds).size(), std::size_t{1});
        OpenNewestKept(Button(page.Control(ids::kThresholdHistory)));
        QTRY_VERIFY(StatusText(page.Control(ids::kThresholdStatus)).startsWith("Kept "));
        tarvex::test::WhenShownAs<CHistoryDialog>([](CHistoryDialog* dialog) {
            dialog->DeleteButton()->click();  // the question is answered Ok
            dialog->reject();
        });
        QTest::mouseClick(Button(page.Control(ids::kThresholdHistory)), Qt::LeftButton);
        QVERIFY(kept.List(UploadKind::Thresholds).empty());
        const QString mark = StatusText(page.Control(ids::kThresholdStatus));
        QVERIFY2(mark.startsWith(QStringLiteral("Upload of ")) &&
                     mark.endsWith(QStringLiteral(", deleted from the history, read-only")),
                 qPrintable(mark));
        QCOMPARE(page.Status().KeptMark(), mark);
        QVERIFY(page.Grid()->IsReadOnly());
    }

    // The factors an Upload read on the Adjust value page are kept as its edits show them.
    void keptFactorsAreTheEditsAfterAnUpload() {
        MeterSim meter({Model::RQ8C, Family::Text, 3, 1, false, {}});
        tarvex::test::PortSetup ports({meter.PortPath()});
        KeptFolder kept;
        CAdjustvalueDlg page(DeviceType::RQ8C, nullptr, ports.SysfsRoot());
        page.UseHistory(kept.PageHistory(), Header());
        QTest::mouseClick(page.Button(ids::kAdjustUpload),
                          Qt::LeftButton);  // ends without a message
        // RunOperation cannot be used, since it waits for a new message and this upload gives
        // none. The kept entry marks the end instead, with 30 seconds in place of QTRY's usual 5.
        QTRY_COMPARE_WITH_TIMEOUT(kept.List(UploadKind::AdjustFactors).size(), std::size_t{1},
                                  30000);
        const auto upload = kept.List(UploadKind::AdjustFactors)[0];
        QCOMPARE(upload.facts.family, std::string("text"));
        QCOMPARE(upload.facts.company, std::string("Acme, Inc."));
        // The result of Open is a temporary that ends with this statement; the checks below work
        // from stored alone.
        const auto stored = UploadHistory::Open(kept.File()).history->LoadFactors(upload.id);
        QVERIFY(stored.value.has_value());
        const auto factors = tarvex::adjust::FactorsOf(DeviceType::RQ8C);
        // Equal sizes are checked first, because the loop then reads both lists at the same index
        // and expects the same order.
        QCOMPARE(stored.value->size(), factors.size());
        for (std::size_t i = 0; i < factors.size(); ++i) {
            QCOMPARE(stored.value->at(i).key, std::string(factors[i].key));
            QCOMPARE(QString::fromStdString(stored.value->at(i).value),
                     page.Edit(factors[i].editId)->text());
            // An empty value would also match an empty edit in the comparison above, so this makes
            // sure a factor was really read.
            QVERIFY(!stored.value->at(i).value.empty());
        }
    }

    // A Reset from the Adjust value page is kept with every factor, each from the value the
    // Upload showed to the factory's, and what the meter holds after it.
    void aResetIsKeptWithTheFactorsItReplaced() {
        MeterSim meter({Model::RQ8A, Family::TwoLetterFrames, 3, 1, false, {}});
        tarvex::test::PortSetup ports({meter.PortPath()});
        KeptFolder kept;
        CAdjustvalueDlg page(DeviceType::RQ8A, nullptr, ports.SysfsRoot());
        page.UseHistory(kept.PageHistory(), Header());
        QTest::mouseClick(page.Button(ids::kAdjustUpload), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(kept.List(UploadKind::AdjustFactors).size(), std::size_t{1},
                                  30000);
        // The edits show two decimals; the change list the meter's value as it gave it.
        std::vector<double> shown;
        for (const auto& factor : tarvex::adjust::FactorsOf(DeviceType::RQ8A)) {
            shown.push_back(page.Edit(factor.editId)->text().toDouble());
        }
        QTest::mouseClick(page.Button(ids::kAdjustReset), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(kept.List(UploadKind::Write).size(), std::size_t{1}, 30000);
        const auto write = kept.List(UploadKind::Write)[0];
        QCOMPARE(write.write->target, tarvex::WriteTarget::FactorReset);
        const auto stored = UploadHistory::Open(kept.File()).history->LoadWrite(write.id);
        QVERIFY(stored.value.has_value());
        const auto factors = tarvex::adjust::FactorsOf(DeviceType::RQ8A);
        QCOMPARE(stored.value->changes.size(), factors.size());
        for (std::size_t i = 0; i < factors.size(); ++i) {
            const tarvex::WriteChange& change = stored.value->changes[i];
            QCOMPARE(change.item, std::string(factors[i].label));
            QVERIFY(change.before.has_value());
            QVERIFY2(std::abs(std::stod(*change.before) - shown[i]) <= 0.005, change.before->c_str());
            QCOMPARE(change.after, std::string("factory value"));
        }
        QCOMPARE(stored.value->ending, tarvex::WriteEnding::Done);
        QCOMPARE(stored.value->acknowledged, std::string("The meter took the reset."));
        // In the order the meter's frame carries them.
        QVERIFY2(stored.value->readBack.starts_with("Holds "), stored.value->readBack.c_str());
        for (const auto& factor : factors) {
            QVERIFY2(stored.value->readBack.find(std::string(factor.label) + " ") != std::string::npos,
                     stored.value->readBack.c_str());
        }
    }

    // tarvex-cli writing the database the window holds open, while the window's own uploads go
    // on: every upload of both programs is kept.
    void theWindowAndTarvexCliWriteOneDatabaseAtOnce() {
        constexpr int kWindowUploads = 3;
        KeptFolder kept;
        QTemporaryDir state;
        MeterSim windowMeter({Model::RQ8A, Family::TwoLetterFrames, 40, 1, false, {}});
        // Each tarvex-cli process gets a meter of its own, so the programs meet in the database
        // and not on a port. These are RQ8C and the window's is RQ8A, which lets the end of the
        // test tell whose upload is whose.
        std::vector<std::unique_ptr<MeterSim>> cliMeters;
        for (int i = 0; i < 2; ++i) {
            cliMeters.push_back(std::make_unique<MeterSim>(
                tarvex::sim::SimOptions{Model::RQ8C, Family::Text, 40, 2, false, {}}));
        }
        tarvex::test::PortSetup ports({windowMeter.PortPath()});
        PowerPage page(DeviceType::RQ8A, Header(), nullptr, ports.SysfsRoot());
        page.UseHistory(kept.PageHistory());
        // Has to come before the processes start, so that they write to a database the window is
        // already using.
        RunOperation(Button(page.Control(ids::kPowerUpload)));  // the window's database is open

        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // Points the processes at the folder that holds the window's database. Their state goes to
        // a temporary folder, away from the user's own.
        environment.insert(QStringLiteral("TARVEX_DATA_DIR"), kept.folder.path());
        environment.insert(QStringLiteral("XDG_STATE_HOME"), state.path());
        std::vector<std::unique_ptr<QProcess>> clis;
        for (const auto& meter : cliMeters) {
            auto cli = std::make_unique<QProcess>();
            cli->setProcessEnvironment(environment);
            // start() does not wait for the process to end, so both run beside each other and
            // beside the window's uploads below. The number of processes so far names the output,
            // giving 0.csv and 1.csv.
            cli->start(QStringLiteral(TARVEX_CLI),
                       {"records", "get", "--model", "rq8c", "--port",
                        QString::fromStdString(meter->PortPath()), "--pause-scale", "0.25", "-o",
                        QDir(state.path()).filePath(QString::number(clis.size()) + ".csv")});
            clis.push_back(std::move(cli));
        }
        // Counts from 1 because the upload that opened the database is the first; two more make
        // the 3 of kWindowUploads.
        for (int upload = 1; upload < kWindowUploads; ++upload) {
            RunOperation(Button(page.Control(ids::kPowerUpload)));
        }
        for (const auto& cli : clis) {
            // It may have ended while the window's uploads ran.
            QVERIFY(cli->state() == QProcess::NotRunning || cli->waitForFinished(120000));
            // Checked before the exit code, which means something only after a normal exit.
            QCOMPARE(cli->exitStatus(), QProcess::NormalExit);
            QCOMPARE(cli->exitCode(), 0);
            // An upload can succeed with its history off, so exit code 0 alone does not show that
            // it was kept.
            QVERIFY2(!cli->readAllStandardError().contains("history is off"), "tarvex-cli kept");
        }
        QCOMPARE(m_messages.count(QString::fromUtf8(tarvex::power::kUploadFinished)),
                 kWindowUploads);
        // Three uploads from the window and one from each of the two processes make 5.
        QTRY_COMPARE(kept.List(UploadKind::PowerRecords).size(),
                     std::size_t{kWindowUploads + cliMeters.size()});
        int fromTheWindow = 0;
        for (const auto& upload : kept.List(UploadKind::PowerRecords)) {
            fromTheWindow += upload.facts.model == DeviceType::RQ8A ? 1 : 0;
        }
        // The total alone could hide a wrong mix, so the window's share is counted by model: 3 of
        // the 5 must be RQ8A.
        QCOMPARE(fromTheWindow, kWindowUploads);
    }

  private:
    // An Upload, then the meter's port list behind two silent ports and an Upload stopped while
    // the search probes them, then an Upload that goes through.
    template <typename Page>
    void StopDuringThePortSearch(int uploadId, UploadKind kind) {
        MeterSim meter({Model::RQ8A, Family::Text, 3, 2, false, {}});
        KeptFolder kept;
        auto firstPorts =
            std::make_unique<tarvex::test::PortSetup>(std::vector<std::string>{meter.PortPath()});
        Page page(DeviceType::RQ8A, Header(), nullptr, firstPorts->SysfsRoot());
        page.UseHistory(kept.PageHistory());
        QPushButton* upload = Button(page.Control(uploadId));
        RunOperation(upload);
        QTRY_COMPARE(kept.List(kind).size(), std::size_t{1});
        const QStringList shown = GridTexts(*page.Grid());
        const std::size_t asked = meter.Requests().size();

        firstPorts.reset();
        tarvex::test::PtyPair silent[2];
        const tarvex::test::PortSetup ports(
            {silent[0].SlavePath(), silent[1].SlavePath(), meter.PortPath()});
        QTest::mouseClick(upload, Qt::LeftButton);
        QVERIFY(tarvex::test::ReadsStop(upload));
        QCOMPARE(page.Status().StateText(), QStringLiteral("Searching for the meter"));
        QTest::mouseClick(upload, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(tarvex::test::ButtonIdle(upload), 30000);
        QCOMPARE(page.Status().StateText(), QStringLiteral("Idle"));
        QCOMPARE(meter.Requests().size(), asked);
        QCOMPARE(GridTexts(*page.Grid()), shown);

        RunOperation(upload);  // ends after the stopped one's ending
        QTRY_COMPARE(kept.List(kind).size(), std::size_t{2});
        for (const auto& one : kept.List(kind)) QVERIFY(one.facts.complete);
    }

    // Presses `button` and waits for the operation's end: the button back and its message.
    void RunOperation(QPushButton* button) {
        const qsizetype before = m_messages.size();
        QTest::mouseClick(button, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(tarvex::test::ButtonIdle(button) && m_messages.size() > before,
                                 60000);
    }

    // Grows over a whole test, so indexes and counts in the checks refer to all its operations
    // together, not to the last one.
    QStringList m_messages;
};

QTEST_MAIN(PageHistoryTest)
#include "pagehistory_test.moc"
