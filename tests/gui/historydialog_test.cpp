// The History list on its own: what a line shows, Open and Delete, against a list held here.
#include "pages/historydialog.h"

#include <QLabel>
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
        return {[this] { return lines; },
                [this](std::int64_t id) {
                    if (!refusal.isEmpty()) return refusal;
                    removed.push_back(id);
                    std::erase_if(lines,
                                  [id](const KeptUploadLine& line) { return line.id == id; });
                    return QString();
                }};
    }
};

FakeHistory TwoUploads() {
    const QDate day(2026, 12, 14);
    FakeHistory history;
    history.lines = {
        {9, QDateTime(day, QTime(11, 2, 3)), QStringLiteral("1000"), false,
         QStringLiteral("feeder A\nsplitter 3"), QStringLiteral("0403:6001:A50285BI")},
        {4, QDateTime(day, QTime(8, 0, 59)), QStringLiteral("37 of 40"), true, QString(), QString()}};
    return history;
}

// Answers every message box with `answer` and keeps its text.
struct AnsweringBoxes {
    explicit AnsweringBoxes(tarvex::MessageAnswer answer) {
        ui::SetMessageBoxHandler([this, answer](QWidget*, const QString& text, auto, auto) {
            texts << text;
            return answer;
        });
    }
    ~AnsweringBoxes() { ui::SetMessageBoxHandler({}); }
    QStringList texts;
};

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
        QCOMPARE(list.headerItem()->text(2), QStringLiteral("Records"));
        QCOMPARE(list.topLevelItemCount(), 2);
        QCOMPARE(LineTexts(list, 0),
                 (QStringList{"2026-12-14", "11:02:03", "1000", "", "0403:6001:A50285BI",
                              "feeder A splitter 3"}));
        QCOMPARE(LineTexts(list, 1),
                 (QStringList{"2026-12-14", "08:00:59", "37 of 40", "interrupted", "", ""}));
        QCOMPARE(list.topLevelItem(0)->toolTip(5), QStringLiteral("feeder A\nsplitter 3"));
        QVERIFY(dialog.OpenButton()->isEnabled());
    }

    void anEmptyHistorySaysSoAndOffersNothing() {
        FakeHistory history;
        CHistoryDialog dialog(QStringLiteral("Rows"), history.Source(), nullptr);
        QCOMPARE(dialog.List()->topLevelItemCount(), 0);
        QVERIFY(!dialog.OpenButton()->isEnabled());
        QVERIFY(!dialog.DeleteButton()->isEnabled());
        QVERIFY(dialog.findChild<QLabel*>() != nullptr);
        QVERIFY(!dialog.findChild<QLabel*>()->isHidden());
    }

    void openGivesTheChosenUploadBack() {
        FakeHistory history = TwoUploads();
        CHistoryDialog dialog(QStringLiteral("Records"), history.Source(), nullptr);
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
        const Case cases[] = {
            {tarvex::MessageAnswer::Cancel, {}, {}, 2, 1},
            {tarvex::MessageAnswer::Ok, {}, {9}, 1, 1},
            {tarvex::MessageAnswer::Ok, QStringLiteral("database is locked"), {}, 2, 2},
        };
        for (const Case& c : cases) {
            FakeHistory history = TwoUploads();
            history.refusal = c.refusal;
            AnsweringBoxes boxes(c.answer);
            CHistoryDialog dialog(QStringLiteral("Records"), history.Source(), nullptr);
            dialog.DeleteButton()->click();
            QCOMPARE(boxes.texts.value(0),
                     QStringLiteral("Delete the upload of 2026-12-14 11:02:03 from the history? "
                                    "It cannot be brought back."));
            QCOMPARE(boxes.texts.size(), c.messages);
            if (c.messages == 2) QVERIFY(boxes.texts[1].endsWith(c.refusal));
            QCOMPARE(history.removed, c.removed);
            QCOMPARE(dialog.List()->topLevelItemCount(), c.linesAfter);
            QVERIFY(!dialog.Chosen());
        }
    }
};

}  // namespace

QTEST_MAIN(HistoryDialogTest)
#include "historydialog_test.moc"
