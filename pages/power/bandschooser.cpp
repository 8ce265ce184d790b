/*
 * Lets the operator pick a threshold table and one position in it, and gives the answer back
 * through Choice. Two radio buttons decide between the page's table, which is only pointed to, and
 * a table the dialog fills from a file and owns; ChosenTable resolves that for the other methods.
 * A change of source or file ends in SourceChanged, which refills the position list and enables
 * Show only when there is a table. Show and Clear both accept the dialog, so the action in the
 * choice is what tells them apart.
 */
#include "pages/power/bandschooser.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "thresholds/thresholdfile.h"

namespace {

constexpr const char* kPageSourceName = "Threshold page";

}  // namespace

CBandsChooser::CBandsChooser(tarvex::DeviceType type,
                             const tarvex::threshold::ThresholdTable* pageTable, bool bandsShown,
                             QWidget* parent, const std::optional<CAppSettings::Bands>& last)
    : QDialog(parent), m_type(type), m_pageTable(pageTable) {
    setWindowTitle(QStringLiteral("Bands"));
    auto* form = new QFormLayout;
    BuildSourceRow();
    auto* sources = new QVBoxLayout;
    sources->addWidget(m_pageSource);
    auto* fileRow = new QHBoxLayout;
    fileRow->addWidget(m_fileSource);
    fileRow->addWidget(m_filePath, 1);
    fileRow->addWidget(m_browse);
    sources->addLayout(fileRow);
    sources->addWidget(m_problem);
    form->addRow(QStringLiteral("Limits from:"), sources);
    m_positions = new QComboBox(this);
    form->addRow(QStringLiteral("&Position:"), m_positions);

    auto* buttons = new QDialogButtonBox(this);
    m_show = buttons->addButton(QStringLiteral("&Show"), QDialogButtonBox::AcceptRole);
    m_clear = buttons->addButton(QStringLiteral("C&lear"), QDialogButtonBox::DestructiveRole);
    buttons->addButton(QDialogButtonBox::Cancel);
    m_clear->setEnabled(bandsShown);
    // The action is set before accept(), so Choice already has it when the dialog's result is
    // handled. Rejecting the dialog sets none, which leaves the initial Action::Cancel.
    connect(m_show, &QPushButton::clicked, this, [this] {
        m_action = BandsChoice::Action::Show;
        accept();
    });
    // A button box emits neither accepted() nor rejected() for a DestructiveRole button, so Clear
    // has to close the dialog itself.
    connect(m_clear, &QPushButton::clicked, this, [this] {
        m_action = BandsChoice::Action::Clear;
        accept();
    });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* column = new QVBoxLayout(this);
    column->addLayout(form);
    column->addWidget(buttons);
    (m_pageTable != nullptr ? m_pageSource : m_fileSource)->setChecked(true);
    m_pageSource->setEnabled(m_pageTable != nullptr);
    // Without a page table only the file button was checked, and the connected signal is the page
    // button's, so this call is what sets up the fields, the list and Show.
    SourceChanged();
    if (last) ChooseAgain(*last);
}

// An empty file stands for the page's table, whose button the constructor has already checked;
// without that table there is nothing to choose again.
void CBandsChooser::ChooseAgain(const CAppSettings::Bands& last) {
    if (last.file.isEmpty() && m_pageTable == nullptr) return;
    if (!last.file.isEmpty()) {
        m_fileSource->setChecked(true);
        // setText() does not emit editingFinished, so the file has to be read by an explicit call.
        m_filePath->setText(last.file);
        ReadFile();
    }
    // Positions count from 1 and list indexes from 0, so position 3 selects index 2. After a
    // failed read the list is empty and the selection is skipped.
    if (last.position <= m_positions->count()) m_positions->setCurrentIndex(last.position - 1);
}

void CBandsChooser::BuildSourceRow() {
    m_pageSource = new QRadioButton(QStringLiteral("&Threshold page's table"), this);
    m_fileSource = new QRadioButton(QStringLiteral("Threshold &file:"), this);
    m_filePath = new QLineEdit(this);
    m_filePath->setAccessibleName(QStringLiteral("Threshold file"));
    m_browse = new QPushButton(QStringLiteral("&Browse..."), this);
    m_problem = new QLabel(this);
    m_problem->setWordWrap(true);
    m_problem->hide();
    // The radio buttons share a parent and exclude each other, so the page button toggles on a
    // switch either way and one connection serves both.
    connect(m_pageSource, &QRadioButton::toggled, this, &CBandsChooser::SourceChanged);
    connect(m_filePath, &QLineEdit::editingFinished, this, &CBandsChooser::ReadFile);
    connect(m_browse, &QPushButton::clicked, this, &CBandsChooser::BrowseFile);
}

void CBandsChooser::SourceChanged() {
    const bool file = m_fileSource->isChecked();
    m_filePath->setEnabled(file);
    m_browse->setEnabled(file);
    // The reason keeps its text while the page is the source, so it shows again on the way back to
    // the file.
    m_problem->setVisible(file && !m_problem->text().isEmpty());
    FillPositions();
}

void CBandsChooser::BrowseFile() {
    const QString path =
        QFileDialog::getOpenFileName(this, QStringLiteral("Threshold file"), m_filePath->text(),
                                     QStringLiteral("csv (comma separated files)(*.csv)"));
    if (path.isEmpty()) return;
    m_filePath->setText(path);
    ReadFile();
}

// Read through the Threshold page's own reader: a file it would refuse is refused here too,
// with the same reason.
void CBandsChooser::ReadFile() {
    // The old table and reason go first: an empty path or a refused file then leaves no table, and
    // Show is disabled instead of offering the previous file's limits.
    m_fileTable.reset();
    m_problem->clear();
    const QString path = m_filePath->text().trimmed();
    if (!path.isEmpty()) {
        const auto read = tarvex::threshold::ReadThresholdFile(path.toStdString(), m_type);
        if (read.rows) {
            m_fileTable.emplace(m_type);
            m_fileTable->InitRows();
            tarvex::threshold::LoadThresholdRows(*m_fileTable, *read.rows);
        } else {
            m_problem->setText(QStringLiteral("The file cannot be used: %1")
                                   .arg(QString::fromStdString(read.error.Message())));
        }
    }
    SourceChanged();
}

QString CBandsChooser::Problem() const { return m_problem->text(); }

// Null when the chosen source has no table. A file's pointer leads into m_fileTable and holds only
// until the next ReadFile.
const tarvex::threshold::ThresholdTable* CBandsChooser::ChosenTable() const {
    if (m_pageSource->isChecked()) return m_pageTable;
    return m_fileTable ? &*m_fileTable : nullptr;
}

// "2  OLT-Rack1": the No. and, on models with names, the name.
void CBandsChooser::FillPositions() {
    // Taken before clear() resets the index, so position 3 stays chosen when both sources have a
    // table. From an empty list the index is -1, which becomes 0, the first position.
    const int chosen = std::max(0, m_positions->currentIndex());
    m_positions->clear();
    const tarvex::threshold::ThresholdTable* table = ChosenTable();
    if (table != nullptr) {
        for (int no = 1; no <= tarvex::threshold::kRowCount; ++no) {
            const auto position = tarvex::power::PositionOf(*table, no);
            m_positions->addItem(QStringLiteral("%1  %2")
                                     .arg(no)
                                     .arg(QString::fromStdString(position->name))
                                     .trimmed());
        }
        m_positions->setCurrentIndex(chosen);
    }
    m_positions->setEnabled(table != nullptr);
    m_show->setEnabled(table != nullptr);
}

BandsChoice CBandsChooser::Choice() const {
    BandsChoice choice;
    choice.action = m_action;
    const tarvex::threshold::ThresholdTable* table = ChosenTable();
    if (choice.action != BandsChoice::Action::Show) return choice;
    // Show without a table yields a default choice, which reads as Cancel.
    if (table == nullptr) return {};
    choice.position = *tarvex::power::PositionOf(*table, m_positions->currentIndex() + 1);
    choice.source = m_pageSource->isChecked() ? QString::fromUtf8(kPageSourceName)
                                              : QFileInfo(m_filePath->text()).fileName();
    if (m_fileSource->isChecked()) {
        // Stored as an absolute path, so it does not depend on the working directory when used
        // later. For the page it stays empty, which is how ChooseAgain recognises that source.
        choice.file = QFileInfo(m_filePath->text().trimmed()).absoluteFilePath();
    }
    return choice;
}
