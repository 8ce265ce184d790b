/*
 * Lists the kept uploads and writes in a tree, narrows them by a filter and gives the id of the
 * opened one back to the caller. Fill asks the source for its lines, stores them in m_lines and
 * makes one tree item per line, which carries its index into that vector. Passes, Selected and
 * OnDelete go back through this index, so items and vector must be replaced together. Filtering
 * only hides items and never asks the source again. The Open and Delete buttons follow Selected,
 * which counts a hidden line as not selected.
 */
#include "pages/historydialog.h"

#include <QComboBox>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "ui/messagebox.h"

namespace {

// The order must match the header labels set in the constructor, where countCaption takes the
// place of kCount. kNote has to stay the last real column: Fill leaves it out of the resizing
// because the last section stretches.
enum Column {
    kNumber,
    kDate,
    kTime,
    kKind,
    kCount,
    kState,
    kMeter,
    kPort,
    kCompany,
    kUser,
    kNote,
    kColumns
};
constexpr int kLineRole = Qt::UserRole;  // the line's index in the dialog's lines
// Compared with the combo box's current index, so the order must match the entries BuildFilter
// adds: index 1 is "Uploads", index 2 "Writes into the meter".
enum KindChoice { kEveryKind, kUploadsOnly, kWritesOnly };

// One line of a text: the list keeps a line per upload, the tooltip the whole text.
void SetOneLine(QTreeWidgetItem& item, int column, const QString& text) {
    // Line breaks become spaces because the list is set to uniform row heights, which needs
    // one-line texts. A note "a", line break, "b" shows as "a b", with the two-line form in the
    // tooltip.
    item.setText(column, QString(text).replace(QLatin1Char('\n'), QLatin1Char(' ')));
    if (text.contains(QLatin1Char('\n'))) item.setToolTip(column, text);
}

// The item is made without a parent; the caller must add it to a tree, which then owns it. `index`
// is the line's place in m_lines and is valid only until that vector is listed anew.
QTreeWidgetItem* LineItem(const KeptUploadLine& line, int index) {
    auto* item = new QTreeWidgetItem;
    item->setText(kNumber, QString::number(line.id));
    item->setText(kDate, line.when.toString(QStringLiteral("yyyy-MM-dd")));
    item->setText(kTime, line.when.toString(QStringLiteral("HH:mm:ss")));
    item->setText(kKind, line.kind);
    item->setText(kCount, line.count);
    for (const int column : {kNumber, kCount}) {
        item->setTextAlignment(column, Qt::AlignRight | Qt::AlignVCenter);
    }
    item->setText(kState, line.state);
    item->setText(kMeter, line.meter);
    item->setText(kPort, line.port);
    SetOneLine(*item, kCompany, line.company);
    SetOneLine(*item, kUser, line.user);
    SetOneLine(*item, kNote, line.note);
    // Stored under the kNumber column, so readers must ask for the role on that same column.
    item->setData(kNumber, kLineRole, index);
    return item;
}

// Looks for `text` as one piece, ignoring case, within a single field: words spread over company
// and note do not match together. An empty text matches every line, so an unused filter hides
// nothing.
bool Mentions(const KeptUploadLine& line, const QString& text) {
    if (text.isEmpty()) return true;
    for (const QString* field : {&line.company, &line.user, &line.note, &line.port, &line.meter}) {
        if (field->contains(text, Qt::CaseInsensitive)) return true;
    }
    return false;
}

}  // namespace

CHistoryDialog::CHistoryDialog(const QString& countCaption, Source source, QWidget* parent)
    : QDialog(parent), m_source(std::move(source)) {
    setWindowTitle(QStringLiteral("History"));
    m_list = new QTreeWidget(this);
    m_list->setRootIsDecorated(false);
    m_list->setUniformRowHeights(true);
    m_list->setAllColumnsShowFocus(true);
    m_list->setHeaderLabels({QStringLiteral("No."), QStringLiteral("Date"), QStringLiteral("Time"),
                             QStringLiteral("Kind"), countCaption, QStringLiteral("State"),
                             QStringLiteral("Meter"), QStringLiteral("Port"),
                             QStringLiteral("Company"), QStringLiteral("User"),
                             QStringLiteral("Note")});
    m_list->setAccessibleName(QStringLiteral("Kept uploads"));
    m_list->header()->setStretchLastSection(true);
    auto* buttons = new QDialogButtonBox(this);
    m_open = buttons->addButton(QStringLiteral("&Open"), QDialogButtonBox::AcceptRole);
    m_delete = buttons->addButton(QStringLiteral("&Delete"), QDialogButtonBox::ActionRole);
    buttons->addButton(QDialogButtonBox::Close);
    m_empty = new QLabel(QStringLiteral("No upload of this model is kept yet."), this);
    auto* filter = new QGridLayout;
    BuildFilter(*filter);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(filter);
    layout->addWidget(m_empty);
    layout->addWidget(m_list);
    layout->addWidget(buttons);

    // Open closes the dialog only through OnOpen; the button box's own accepted signal is left
    // unconnected, so accept never runs without a chosen line. Activating a line in the list takes
    // the same way.
    connect(m_open, &QPushButton::clicked, this, &CHistoryDialog::OnOpen);
    connect(m_delete, &QPushButton::clicked, this, &CHistoryDialog::OnDelete);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(m_list, &QTreeWidget::itemActivated, this, &CHistoryDialog::OnOpen);
    connect(m_list, &QTreeWidget::itemSelectionChanged, this, &CHistoryDialog::SelectionChanged);
    auto* deleteKey = new QShortcut(QKeySequence::Delete, m_list);
    connect(deleteKey, &QShortcut::activated, this, &CHistoryDialog::OnDelete);
    // Comes before the dates are set because their span is worked out from m_lines. The filtering
    // inside this call still uses the dates the fields were created with, so its result is
    // provisional.
    Fill();
    // The dates span every kept line at first.
    QDate first = QDate::currentDate();
    // Both ends start at today, so with nothing kept the range is today to today. Lines from
    // 2024-03-05 and 2024-06-01 move only the start, to 2024-03-05; a line dated after today moves
    // the end.
    QDate last = first;
    for (const KeptUploadLine& line : m_lines) {
        first = std::min(first, line.when.date());
        last = std::max(last, line.when.date());
    }
    m_from->setDate(first);
    m_to->setDate(last);
    // setDate signals a change only when the date differs from the one shown, so the filter is run
    // here whatever the two calls did.
    ApplyFilter();
    resize(sizeHint().expandedTo(QSize(720, 400)));
}

void CHistoryDialog::BuildFilter(QGridLayout& layout) {
    m_kind = new QComboBox(this);
    m_kind->addItems({QStringLiteral("Uploads and writes"), QStringLiteral("Uploads"),
                      QStringLiteral("Writes into the meter")});
    m_text = new QLineEdit(this);
    m_text->setPlaceholderText(QStringLiteral("Company, user, note, port or meter"));
    m_text->setClearButtonEnabled(true);
    m_from = new QDateEdit(this);
    m_to = new QDateEdit(this);
    // Both fields exist before either is connected, since ApplyFilter reads the two together.
    for (QDateEdit* date : {m_from, m_to}) {
        date->setCalendarPopup(true);
        date->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
        connect(date, &QDateEdit::dateChanged, this, &CHistoryDialog::ApplyFilter);
    }
    connect(m_kind, &QComboBox::currentIndexChanged, this, &CHistoryDialog::ApplyFilter);
    connect(m_text, &QLineEdit::textChanged, this, &CHistoryDialog::ApplyFilter);
    const std::pair<const char*, QWidget*> fields[] = {{"&Show:", m_kind},
                                                       {"&Filter:", m_text},
                                                       {"F&rom:", m_from},
                                                       {"&To:", m_to}};
    // Labels take the even columns and fields the odd ones: the kind sits in column 1, the text in
    // 3, the dates in 5 and 7. Adding a field before the text filter would shift the column that
    // is stretched below.
    int column = 0;
    for (const auto& [caption, field] : fields) {
        auto* label = new QLabel(QString::fromUtf8(caption), this);
        label->setBuddy(field);  // the field's name for assistive technology
        layout.addWidget(label, 0, column++);
        layout.addWidget(field, 0, column++);
    }
    layout.setColumnStretch(3, 1);  // the text filter takes the room
}

QString CHistoryDialog::WhenText(const QDateTime& when) {
    return when.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

void CHistoryDialog::Fill() {
    // Cleared before m_lines is replaced: the old items hold indexes into the old lines, and
    // clearing can set off SelectionChanged, which looks one up.
    m_list->clear();
    m_lines = m_source.list();
    for (std::size_t i = 0; i < m_lines.size(); ++i) {
        m_list->addTopLevelItem(LineItem(m_lines[i], static_cast<int>(i)));
    }
    for (int col = 0; col < kNote; ++col) m_list->resizeColumnToContents(col);
    ApplyFilter();
}

// Needs an item made by the latest Fill, as its index is used on m_lines unchecked. Both dates
// count as inside the range, so equal dates show that one day, and a start after the end shows
// nothing.
bool CHistoryDialog::Passes(const QTreeWidgetItem& item) const {
    const KeptUploadLine& line = m_lines[static_cast<std::size_t>(item.data(kNumber, kLineRole).toInt())];
    const int kind = m_kind->currentIndex();
    if ((kind == kUploadsOnly && line.write) || (kind == kWritesOnly && !line.write)) return false;
    const QDate day = line.when.date();
    return Mentions(line, m_text->text()) && day >= m_from->date() && day <= m_to->date();
}

// Hides the lines the filter leaves out; the cursor goes to the first line shown when its own
// is hidden.
void CHistoryDialog::ApplyFilter() {
    if (m_from == nullptr || m_to == nullptr) return;  // still being built
    QTreeWidgetItem* first = nullptr;
    for (int i = 0; i < m_list->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = m_list->topLevelItem(i);
        item->setHidden(!Passes(*item));
        if (first == nullptr && !item->isHidden()) first = item;
    }
    // The text is chosen even while lines are shown; the label is then hidden by the next step,
    // which goes by the first visible item.
    m_empty->setText(m_lines.empty() ? QStringLiteral("No upload of this model is kept yet.")
                                     : QStringLiteral("No kept upload matches the filter."));
    m_empty->setVisible(first == nullptr);
    const QTreeWidgetItem* current = m_list->currentItem();
    // A current line that is still visible keeps the cursor, so typing in the filter does not move
    // it needlessly. After Fill there is no current item, and the cursor goes to the first visible
    // line.
    if (current == nullptr || current->isHidden()) {
        m_list->setCurrentItem(first);
        if (first == nullptr) m_list->clearSelection();
    }
    // Hiding items sends no selection signal, so the buttons are brought up to date here.
    SelectionChanged();
}

std::optional<std::int64_t> CHistoryDialog::Selected() const {
    const QTreeWidgetItem* item = m_list->currentItem();
    // The current item can be unselected, so being current is not enough to be opened or deleted.
    if (item == nullptr || !item->isSelected() || item->isHidden()) return std::nullopt;
    return m_lines[static_cast<std::size_t>(item->data(kNumber, kLineRole).toInt())].id;
}

void CHistoryDialog::SelectionChanged() {
    const bool any = Selected().has_value();
    m_open->setEnabled(any);
    m_delete->setEnabled(any);
}

void CHistoryDialog::OnOpen() {
    // Without a selection m_chosen is emptied and the dialog stays open.
    m_chosen = Selected();
    if (m_chosen) accept();
}

void CHistoryDialog::OnDelete() {
    const std::optional<std::int64_t> id = Selected();
    // The Delete key gets here even while the button is disabled, so the selection is checked
    // again.
    if (!id) return;
    const QTreeWidgetItem* item = m_list->currentItem();
    const bool write = m_lines[static_cast<std::size_t>(item->data(kNumber, kLineRole).toInt())].write;
    const QString question =
        QStringLiteral("Delete the %1 of %2 %3 from the history? It cannot be brought back.")
            .arg(write ? QStringLiteral("write") : QStringLiteral("upload"), item->text(kDate),
                 item->text(kTime));
    if (ui::ShowMessageBox(this, question, tarvex::MessageButtons::OkCancel,
                           tarvex::MessageIcon::Exclamation) != tarvex::MessageAnswer::Ok) {
        return;
    }
    const QString failure = m_source.remove(*id);
    if (!failure.isEmpty()) {
        ui::ShowMessageBox(this, QStringLiteral("The upload was not deleted: %1").arg(failure));
    }
    // Runs after a failed removal too, so the list shows what the source holds now. The filter
    // fields keep their values.
    Fill();
}
