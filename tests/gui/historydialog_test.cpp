// The History list on its own: what a line shows, Open and Delete, against a list held here.
#include "pages/historydialog.h"

#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QtTest>
#include <algorithm>

#include "ui/messagebox.h"

namespace {

// Kept uploads in a vector, newest first, as a database would list them.
struct FakeHistory {
    std::vector<KeptUploadLine> lines;
    QString refusal;  // what remove answers; empty: it removes
    std::vector<std::int64_t> removed;

    CHistoryDialog::Source Source() {
        // Both lambdas hold `this`, so the FakeHistory has to stay alive and in place as long as
        // the dialog uses the source; the tests declare it before the dialog, which is therefore
        // destroyed first. The first lambda returns a copy of the lines, taken anew at each call,
        // so a later listing shows what a removal left.
        return {[this] { return lines; },
                [this](std::int64_t id) {
                    // A refusal comes back before either vector is touched: `removed` stays as it
                    // was and the line is still there to be listed.
                    if (!refusal.isEmpty()) return refusal;
                    removed.push_back(id);
                    std::erase_if(lines,
                                  [id](const KeptUploadLine& line) { return line.id == id; });
                    return QString();
                }};
    }
};

// Fills only what every line here has. Company, user, note, port and meter stay at their defaults,
// which the list is expected to show as empty cells. UploadsAndAWrite also starts from this and
// then overwrites the kind.
KeptUploadLine Upload(std::int64_t id, QDateTime when, QString count, QString state) {
    KeptUploadLine line;
    line.id = id;
    line.when = std::move(when);
    line.kind = QStringLiteral("Upload");
    line.count = std::move(count);
    line.state = std::move(state);
    return line;
}

FakeHistory TwoUploads() {
    const QDate day(2026, 12, 14);
    FakeHistory history;
    KeptUploadLine newest = Upload(9, QDateTime(day, QTime(11, 2, 3)), QStringLiteral("1000"), {});
    newest.company = QStringLiteral("Fibre & Co");
    newest.user = QStringLiteral("Ana");
    // The line break is deliberate: the cell must show it as a space, while the tooltip keeps it.
    newest.note = QStringLiteral("feeder A\nsplitter 3");
    newest.port = QStringLiteral("/dev/ttyUSB0");
    newest.meter = QStringLiteral("0403:6001:A50285BI");
    // Number 4 has no company, user, note, port or meter, so the filter's text rows can never
    // match it.
    history.lines = {newest, Upload(4, QDateTime(day, QTime(8, 0, 59)), QStringLiteral("37 of 40"),
                                    QStringLiteral("interrupted"))};
    return history;
}

// Two uploads and, between them in time, a refused write of another day.
FakeHistory UploadsAndAWrite() {
    FakeHistory history = TwoUploads();
    // Dated two days after the uploads, so a range of a single day can separate them. It goes in
    // at the front to keep the newest line first.
    KeptUploadLine write = Upload(12, QDateTime(QDate(2026, 12, 16), QTime(9, 30, 0)),
                                  QStringLiteral("1"), QStringLiteral("refused"));
    write.write = true;
    write.kind = QStringLiteral("Set");
    write.user = QStringLiteral("Bo");
    // Shares "ttyUSB" with upload 9's port, so that text keeps 12 and 9 and drops 4, which has no
    // port.
    write.port = QStringLiteral("/dev/ttyUSB1");
    history.lines.insert(history.lines.begin(), write);
    return history;
}

// The numbers of the lines the list shows, in its order.
std::vector<std::int64_t> ShownNumbers(const QTreeWidget& list) {
    std::vector<std::int64_t> shown;
    for (int i = 0; i < list.topLevelItemCount(); ++i) {
        // Hidden items are skipped, since a filtered line may still be in the tree. Column 0 holds
        // the number; text that is no number would turn up as 0 and fail the comparison rather
        // than vanish.
        if (!list.topLevelItem(i)->isHidden()) shown.push_back(list.topLevelItem(i)->text(0).toLongLong());
    }
    return shown;
}

// Answers every message box with `answer` and keeps its text.
struct AnsweringBoxes {
    // The handler is set through a free function and holds `this`, so this object must outlive
    // every box the dialog raises. The tests declare it before the dialog for that reason.
    explicit AnsweringBoxes(tarvex::MessageAnswer answer) {
        ui::SetMessageBoxHandler([this, answer](QWidget*, const QString& text, auto, auto) {
            texts << text;
            return answer;
        });
    }
    // Takes the handler away before the `this` it holds goes stale, so the next test starts
    // without it.
    ~AnsweringBoxes() { ui::SetMessageBoxHandler({}); }
    QStringList texts;
};

// `line` must be an existing row, as topLevelItem returns null past the end. Every column is read,
// so comparing the result also fixes how many columns there are and their order.
QStringList LineTexts(const QTreeWidget& list, int line) {
    QStringList texts;
    for (int col = 0; col < list.columnCount(); ++col) texts << list.topLevelItem(line)->text(col);
    return texts;
}

class HistoryDialogTest : public QObject {
    Q_OBJECT

  private slots:
    void linesShowTheUploadsInTheGivenOrder() {
        FakeHistory history = TwoUploads();
        CHistoryDialog dialog(QStringLiteral("Records"), history.Source(), nullptr);
        const QTreeWidget& list = *dialog.List();
        // The title given to the constructor heads column 4, where the count stands.
        QCOMPARE(list.headerItem()->text(4), QStringLiteral("Records"));
        QCOMPARE(list.topLevelItemCount(), 2);
        QCOMPARE(LineTexts(list, 0),
                 (QStringList{"9", "2026-12-14", "11:02:03", "Upload", "1000", "",
                              "0403:6001:A50285BI", "/dev/ttyUSB0", "Fibre & Co", "Ana",
                              "feeder A splitter 3"}));
        QCOMPARE(LineTexts(list, 1), (QStringList{"4", "2026-12-14", "08:00:59", "Upload",
                                                  "37 of 40", "interrupted", "", "", "", "", ""}));
        QCOMPARE(list.topLevelItem(0)->toolTip(10), QStringLiteral("feeder A\nsplitter 3"));
        // Nothing has been selected here, so the dialog must start with a line that Open can take.
        QVERIFY(dialog.OpenButton()->isEnabled());
    }

    // The filter narrows by kind, by text in the operator's fields, port and meter (any case),
    // and by the dates; Open and Delete take only a line shown.
    void theFilterShowsOnlyWhatMatches_data() {
        // An index into the kind filter: 0 shows everything, 1 the uploads, 2 the writes.
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QDate>("from");
        QTest::addColumn<QDate>("to");
        QTest::addColumn<std::vector<std::int64_t>>("shown");
        const QDate first(2026, 12, 14);
        const QDate last(2026, 12, 16);
        using Ids = std::vector<std::int64_t>;
        QTest::newRow("everything") << 0 << QString() << first << last << Ids{12, 9, 4};
        QTest::newRow("uploads") << 1 << QString() << first << last << Ids{9, 4};
        QTest::newRow("writes") << 2 << QString() << first << last << Ids{12};
        // Lower case and only part of "Fibre & Co", so this row checks both that case is ignored
        // and that a fragment is enough.
        QTest::newRow("company") << 0 << QStringLiteral("fibre &") << first << last << Ids{9};
        QTest::newRow("user") << 0 << QStringLiteral("bo") << first << last << Ids{12};
        QTest::newRow("note") << 0 << QStringLiteral("SPLITTER") << first << last << Ids{9};
        QTest::newRow("port") << 0 << QStringLiteral("ttyUSB") << first << last << Ids{12, 9};
        QTest::newRow("meter") << 0 << QStringLiteral("A50285") << first << last << Ids{9};
        QTest::newRow("no match") << 0 << QStringLiteral("xyz") << first << last << Ids{};
        // Both ends of the range count: from and to are the same day, and the uploads of 08:00:59
        // and 11:02:03 on it are still shown.
        QTest::newRow("first day") << 0 << QString() << first << first << Ids{9, 4};
        QTest::newRow("last day") << 0 << QString() << last << last << Ids{12};
        // The conditions add up: the only write is of the 16th, so asking for writes of the 14th
        // leaves nothing.
        QTest::newRow("writes, first day") << 2 << QString() << first << first << Ids{};
    }
    void theFilterShowsOnlyWhatMatches() {
        QFETCH(int, kind);
        QFETCH(QString, text);
        QFETCH(QDate, from);
        QFETCH(QDate, to);
        QFETCH(std::vector<std::int64_t>, shown);
        FakeHistory history = UploadsAndAWrite();
        CHistoryDialog dialog(QStringLiteral("Rows"), history.Source(), nullptr);
        QCOMPARE(dialog.FromDate()->date(), QDate(2026, 12, 14));
        // To starts at the newest line's day or today, whichever is later. The max keeps the test
        // valid whether it runs before or after the fixed dates of its lines.
        QCOMPARE(dialog.ToDate()->date(), std::max(QDate(2026, 12, 16), QDate::currentDate()));
        dialog.KindFilter()->setCurrentIndex(kind);
        dialog.TextFilter()->setText(text);
        // From moves first, while To still stands at the 16th or later, so the range is never
        // reversed between the two calls. No apply step follows: each change must take effect by
        // itself.
        dialog.FromDate()->setDate(from);
        dialog.ToDate()->setDate(to);
        QCOMPARE(ShownNumbers(*dialog.List()), shown);
        QCOMPARE(dialog.OpenButton()->isEnabled(), !shown.empty());
        // The dialog is never shown, so isVisible would be false either way; isHidden tells
        // whether the note itself was hidden.
        QCOMPARE(dialog.EmptyNote()->isHidden(), !shown.empty());
        QCOMPARE(dialog.EmptyNote()->text(), QStringLiteral("No kept upload matches the filter."));
        // Clicking a disabled button does nothing in Qt, so where no line is shown Chosen must
        // stay empty.
        dialog.OpenButton()->click();
        if (shown.empty()) {
            QVERIFY(!dialog.Chosen());
        } else {
            // No line was picked, so Open must take the first one shown. With "uploads" that is 9,
            // although 12 heads the unfiltered list: the current line may not stay on a hidden
            // one.
            QCOMPARE(dialog.Chosen(), std::optional<std::int64_t>(shown.front()));
        }
    }

    // A write is listed with its kind and ending, and Delete names it a write.
    void aWriteIsListedAndDeletedAsAWrite() {
        FakeHistory history = UploadsAndAWrite();
        AnsweringBoxes boxes(tarvex::MessageAnswer::Ok);
        CHistoryDialog dialog(QStringLiteral("Rows"), history.Source(), nullptr);
        QCOMPARE(LineTexts(*dialog.List(), 0),
                 (QStringList{"12", "2026-12-16", "09:30:00", "Set", "1", "refused", "",
                              "/dev/ttyUSB1", "", "Bo", ""}));
        dialog.DeleteButton()->click();
        // value(0) gives an empty string if no box came up, so the comparison fails instead of
        // reading past the end.
        QCOMPARE(boxes.texts.value(0),
                 QStringLiteral("Delete the write of 2026-12-16 09:30:00 from the history? It "
                                "cannot be brought back."));
        QCOMPARE(history.removed, std::vector<std::int64_t>{12});
        QCOMPARE(ShownNumbers(*dialog.List()), (std::vector<std::int64_t>{9, 4}));
    }

    void anEmptyHistorySaysSoAndOffersNothing() {
        FakeHistory history;
        CHistoryDialog dialog(QStringLiteral("Rows"), history.Source(), nullptr);
        QCOMPARE(dialog.List()->topLevelItemCount(), 0);
        QVERIFY(!dialog.OpenButton()->isEnabled());
        QVERIFY(!dialog.DeleteButton()->isEnabled());
        QVERIFY(!dialog.EmptyNote()->isHidden());
        // A different text from the one for a filter without matches: here there is nothing to
        // filter.
        QCOMPARE(dialog.EmptyNote()->text(), QStringLiteral("No upload of this model is kept yet."));
    }

    void openGivesTheChosenUploadBack() {
        FakeHistory history = TwoUploads();
        CHistoryDialog dialog(QStringLiteral("Records"), history.Source(), nullptr);
        // The second line is chosen because a dialog that merely took the first would answer 9
        // instead of 4.
        dialog.List()->setCurrentItem(dialog.List()->topLevelItem(1));
        dialog.OpenButton()->click();
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QCOMPARE(dialog.Chosen(), std::optional<std::int64_t>(4));
    }

    // Delete asks first; only an Ok removes, a refusal is told and the line stays.
    void deleteAsksAndRemovesOnlyOnOk() {
        struct Case {
            tarvex::MessageAnswer answer;
            QString refusal;
            std::vector<std::int64_t> removed;
            int linesAfter;
            int messages;
        };
        // Cancel has no refusal set, so only the answer can keep the line. Ok removes 9 and leaves
        // one of two lines. Ok with a refusal leaves both and brings a second box after the
        // question.
        const Case cases[] = {
            {tarvex::MessageAnswer::Cancel, {}, {}, 2, 1},
            {tarvex::MessageAnswer::Ok, {}, {9}, 1, 1},
            {tarvex::MessageAnswer::Ok, QStringLiteral("database is locked"), {}, 2, 2},
        };
        for (const Case& c : cases) {
            // Made afresh for each case, as the Ok case takes a line out of it.
            FakeHistory history = TwoUploads();
            history.refusal = c.refusal;
            AnsweringBoxes boxes(c.answer);
            CHistoryDialog dialog(QStringLiteral("Records"), history.Source(), nullptr);
            dialog.DeleteButton()->click();
            QCOMPARE(boxes.texts.value(0),
                     QStringLiteral("Delete the upload of 2026-12-14 11:02:03 from the history? "
                                    "It cannot be brought back."));
            QCOMPARE(boxes.texts.size(), c.messages);
            // Index 1 is there to read: the size was compared just above, and a failed QCOMPARE
            // leaves the function.
            if (c.messages == 2) QVERIFY(boxes.texts[1].endsWith(c.refusal));
            QCOMPARE(history.removed, c.removed);
            QCOMPARE(dialog.List()->topLevelItemCount(), c.linesAfter);
            // Delete must not count as a choice, whether it removed the line or not.
            QVERIFY(!dialog.Chosen());
        }
    }
};

}  // namespace

QTEST_MAIN(HistoryDialogTest)
#include "historydialog_test.moc"
