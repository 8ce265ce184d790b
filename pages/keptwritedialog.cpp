/*
 * Shows one kept write as a block of text above a table of its changes. FactsText puts the text
 * together once, and the constructor keeps it in m_facts for both the label and Facts(). The
 * record and report are read only during construction and copied into widgets and text, so they
 * need not outlive it.
 */
#include "pages/keptwritedialog.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

QString Q(const std::string& text) { return QString::fromStdString(text); }

// "Thresholds set, 2027-01-04 10:30:00, RQ8A on /dev/ttyUSB0 (meter 0403:6001:A50285BI)", then
// the ending, the answers, the read-back and the operator's fields.
QString FactsText(const tarvex::history::KeptUpload& kept, const tarvex::WriteReport& write) {
    const tarvex::history::UploadFacts& facts = kept.facts;
    QString title = Q(tarvex::WriteTitle(write.target));
    // Needs a title of at least one character: "thresholds set" becomes "Thresholds set".
    title[0] = title[0].toUpper();
    QString text = QStringLiteral("%1, %2, %3 on %4")
                       .arg(title, Q(tarvex::history::LocalTimeText(facts.when)),
                            QString::fromLatin1(tarvex::ModelName(facts.model)), Q(facts.port));
    if (!facts.meter.empty()) text += QStringLiteral(" (meter %1)").arg(Q(facts.meter));
    text += QStringLiteral("\nEnded: %1")
                .arg(Q(tarvex::WriteStateText(write.ending, write.heldAsSent)));
    text += QStringLiteral("\nAcknowledged: %1").arg(Q(write.acknowledged));
    text += QStringLiteral("\nRead back: %1").arg(Q(tarvex::ReadBackText(write)));
    // The pairs point at the fields instead of copying them; an empty field gets no line.
    for (const auto& [caption, value] : {std::pair{"Company", &facts.company},
                                         std::pair{"User", &facts.user},
                                         std::pair{"Note", &facts.note}}) {
        if (!value->empty()) {
            // Caption and value are filled in by one arg call, so a "%1" or "%2" typed in a note
            // stays as it is and is not taken for a placeholder.
            text += QStringLiteral("\n%1: %2").arg(QString::fromUtf8(caption), Q(*value));
        }
    }
    return text;
}

}  // namespace

CKeptWriteDialog::CKeptWriteDialog(const tarvex::history::KeptUpload& kept,
                                   const tarvex::WriteReport& write, QWidget* parent)
    : QDialog(parent), m_facts(FactsText(kept, write)) {
    setWindowTitle(QStringLiteral("Kept write No. %1").arg(kept.id));
    auto* facts = new QLabel(m_facts, this);
    facts->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    facts->setWordWrap(true);
    m_changes = new QTreeWidget(this);
    m_changes->setRootIsDecorated(false);
    m_changes->setUniformRowHeights(true);
    m_changes->setHeaderLabels(
        {QStringLiteral("Changed"), QStringLiteral("Before"), QStringLiteral("Sent")});
    m_changes->setAccessibleName(QStringLiteral("Changes written"));
    for (const tarvex::WriteChange& change : write.changes) {
        // Passing the tree as parent appends the item and gives the tree ownership, so rows keep
        // the order of the report's changes.
        auto* item = new QTreeWidgetItem(m_changes);
        item->setText(0, Q(change.item));
        item->setText(1, Q(tarvex::BeforeText(change)));
        item->setText(2, Q(change.after));
    }
    // Only the first two columns are fitted; the last one takes the remaining width.
    for (int col = 0; col < 2; ++col) m_changes->resizeColumnToContents(col);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    // Close has the reject role, so pressing it arrives as rejected.
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(facts);
    layout->addWidget(m_changes);
    layout->addWidget(buttons);
    resize(sizeHint().expandedTo(QSize(560, 420)));
}
