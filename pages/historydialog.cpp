#include "pages/historydialog.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QShortcut>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "ui/messagebox.h"

namespace {

enum Column { kDate, kTime, kCount, kState, kMeter, kNote, kColumns };
constexpr int kIdRole = Qt::UserRole;

QTreeWidgetItem* LineItem(const KeptUploadLine& line) {
    auto* item = new QTreeWidgetItem;
    item->setText(kDate, line.when.toString(QStringLiteral("yyyy-MM-dd")));
    item->setText(kTime, line.when.toString(QStringLiteral("HH:mm:ss")));
    item->setText(kCount, line.count);
    item->setTextAlignment(kCount, Qt::AlignRight | Qt::AlignVCenter);
    item->setText(kState, line.interrupted ? QStringLiteral("interrupted") : QString());
    item->setText(kMeter, line.meter);
    // One line of the note: the list keeps a line per upload.
    item->setText(kNote, QString(line.note).replace(QLatin1Char('\n'), QLatin1Char(' ')));
    item->setToolTip(kNote, line.note);
    item->setData(kDate, kIdRole, QVariant::fromValue<qlonglong>(line.id));
    return item;
}

}  // namespace

CHistoryDialog::CHistoryDialog(const QString& countCaption, Source source, QWidget* parent)
    : QDialog(parent), m_source(std::move(source)) {
    setWindowTitle(QStringLiteral("History"));
    m_list = new QTreeWidget(this);
    m_list->setRootIsDecorated(false);
    m_list->setUniformRowHeights(true);
    m_list->setAllColumnsShowFocus(true);
    m_list->setHeaderLabels({QStringLiteral("Date"), QStringLiteral("Time"), countCaption,
                             QStringLiteral("State"), QStringLiteral("Meter"),
                             QStringLiteral("Note")});
    m_list->setAccessibleName(QStringLiteral("Kept uploads"));
    m_list->header()->setStretchLastSection(true);
    auto* buttons = new QDialogButtonBox(this);
    m_open = buttons->addButton(QStringLiteral("&Open"), QDialogButtonBox::AcceptRole);
    m_delete = buttons->addButton(QStringLiteral("&Delete"), QDialogButtonBox::ActionRole);
    buttons->addButton(QDialogButtonBox::Close);
    m_empty = new QLabel(QStringLiteral("No upload of this model is kept yet."), this);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_empty);
    layout->addWidget(m_list);
    layout->addWidget(buttons);

    connect(m_open, &QPushButton::clicked, this, &CHistoryDialog::OnOpen);
    connect(m_delete, &QPushButton::clicked, this, &CHistoryDialog::OnDelete);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(m_list, &QTreeWidget::itemActivated, this, &CHistoryDialog::OnOpen);
    connect(m_list, &QTreeWidget::itemSelectionChanged, this, &CHistoryDialog::SelectionChanged);
    auto* deleteKey = new QShortcut(QKeySequence::Delete, m_list);
    connect(deleteKey, &QShortcut::activated, this, &CHistoryDialog::OnDelete);
    Fill();
    resize(sizeHint().expandedTo(QSize(560, 360)));
}

QString CHistoryDialog::WhenText(const QDateTime& when) {
    return when.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

void CHistoryDialog::Fill() {
    m_list->clear();
    const std::vector<KeptUploadLine> lines = m_source.list();
    for (const KeptUploadLine& line : lines) m_list->addTopLevelItem(LineItem(line));
    for (int col = 0; col < kNote; ++col) m_list->resizeColumnToContents(col);
    m_empty->setVisible(lines.empty());
    if (!lines.empty()) m_list->setCurrentItem(m_list->topLevelItem(0));
    SelectionChanged();
}

std::optional<std::int64_t> CHistoryDialog::Selected() const {
    const QTreeWidgetItem* item = m_list->currentItem();
    if (item == nullptr || !item->isSelected()) return std::nullopt;
    return item->data(kDate, kIdRole).toLongLong();
}

void CHistoryDialog::SelectionChanged() {
    const bool any = Selected().has_value();
    m_open->setEnabled(any);
    m_delete->setEnabled(any);
}

void CHistoryDialog::OnOpen() {
    m_chosen = Selected();
    if (m_chosen) accept();
}

void CHistoryDialog::OnDelete() {
    const std::optional<std::int64_t> id = Selected();
    if (!id) return;
    const QTreeWidgetItem* item = m_list->currentItem();
    const QString question =
        QStringLiteral("Delete the upload of %1 %2 from the history? It cannot be brought back.")
            .arg(item->text(kDate), item->text(kTime));
    if (ui::ShowMessageBox(this, question, tarvex::MessageButtons::OkCancel,
                           tarvex::MessageIcon::Exclamation) != tarvex::MessageAnswer::Ok) {
        return;
    }
    const QString failure = m_source.remove(*id);
    if (!failure.isEmpty()) {
        ui::ShowMessageBox(this, QStringLiteral("The upload was not deleted: %1").arg(failure));
    }
    Fill();
}
