/*
 * Gives table pages their common behaviour: painting, wheel and Esc handling, the status line,
 * saving and opening files, and the kept history. A save runs from the file question through the
 * contents callback to the disk write, and the folder of the answer is remembered per kind of
 * file. History runs the other way: kept records become display lines for a dialog, and the chosen
 * id is looked up again and handed to the page's opener. Settings and history are optional and
 * arrive after construction, so the code here tests for null before using them.
 */
#include "pages/tablepage.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QScrollBar>
#include <QToolTip>
#include <QWheelEvent>

#include "files/csvfile.h"
#include "grid/virtualgridctrl.h"
#include "pages/historydialog.h"
#include "ui/appsettings.h"
#include "ui/dialogunits.h"
#include "ui/iconbutton.h"
#include "ui/messagebox.h"
#include "ui/readabletext.h"

CTablePage::CTablePage(tarvex::DeviceType deviceType, HeaderFieldReader readHeader, int widthUnits,
                       int heightUnits, QWidget* parent)
    : QWidget(parent), m_deviceType(deviceType), m_readHeader(std::move(readHeader)) {
    // Set before the units are built, since they are taken from font(); AddIconButton measures
    // with font() again later, so a changed font would move its buttons off the template.
    setFont(TemplateFont());
    const DialogUnits units(font());
    resize(units.X(widthUnits), units.Y(heightUnits));
}

QFont CTablePage::TemplateFont() { return QFont(QStringLiteral("Arial"), 9); }

void CTablePage::wheelEvent(QWheelEvent* event) {
    const int delta = event->angleDelta().y();
    // A purely horizontal turn has a y of 0 and goes to the base class, as does a turn while no
    // grid is set.
    if (m_wheelGrid == nullptr || delta == 0) return QWidget::wheelEvent(event);
    // The sign alone picks the direction: a delta of -120 steps down one row, +120 up one.
    m_wheelGrid->verticalScrollBar()->triggerAction(
        delta < 0 ? QAbstractSlider::SliderSingleStepAdd : QAbstractSlider::SliderSingleStepSub);
    event->accept();
}

void CTablePage::keyPressEvent(QKeyEvent* event) {
    // StopOperation() is tried for Esc alone, and an Esc that stopped something ends here. When
    // nothing could be stopped, Esc travels on to the base class like other keys.
    if (event->key() == Qt::Key_Escape && StopOperation()) return;
    QWidget::keyPressEvent(event);
}

void CTablePage::ShowTableFromItsStart(CVirtualGridCtrl* grid) {
    grid->SetVisOrigin({grid->GetFixed().GetCount(), 0});
}

void CTablePage::UseSettings(CAppSettings* settings) {
    m_settings = settings;
    // Told after m_settings is stored, so an override can already read Settings(). The pointer is
    // not owned, and passing null detaches the page without a call.
    if (m_settings != nullptr) SettingsGiven();
}

QString CTablePage::ProposedFileName(const FileKind& kind, QDate date) {
    return QString::fromStdString(tarvex::csv::ProposedFileName(
        kind.stem, date.year(), date.month(), date.day(), kind.extension));
}

bool CTablePage::SaveCsv(const FileKind& kind,
                         const std::function<std::string(const HeaderFields&)>& contents) {
    // These contents cannot fail, so SaveFile's "unmade" branch is never reached from here and its
    // empty default text is never shown.
    return SaveFile(kind, [&contents](const HeaderFields& header) -> std::optional<std::string> {
        return contents(header);
    });
}

bool CTablePage::SaveFile(
    const FileKind& kind,
    const std::function<std::optional<std::string>(const HeaderFields&)>& contents,
    const QString& unmade) {
    // Asked first, so a cancel builds no contents, and the header fields are read once the
    // operator has answered.
    const auto path = AskForFileToSave(kind);
    if (!path) return false;
    const std::string file = path->toStdString();
    const std::optional<std::string> made = contents(ReadHeaderFields());
    // Just a missing value counts as unmade; an empty string is still written, as an empty file.
    if (!made) {
        ui::ShowMessageBox(window(), unmade);
        return false;
    }
    const tarvex::files::SaveResult result = tarvex::files::Save(file, *made);
    if (result.status == tarvex::files::SaveStatus::Saved) return true;
    ui::ShowMessageBox(window(),
                       QString::fromStdString(tarvex::csv::SaveFailureMessage(result, file)));
    return false;
}

std::optional<QString> CTablePage::AskForFileToSave(const FileKind& kind) {
    const QString name = ProposedFileName(kind, QDate::currentDate());
    const QString folder = LastFolder(kind);
    // With the folder "/data" and the name "a.csv" this proposes "/data/a.csv"; with no folder
    // known, the bare name.
    const QString proposed = folder.isEmpty() ? name : QDir(folder).filePath(name);
    const auto path = m_chooseFile ? m_chooseFile(proposed) : SaveDialog(proposed, kind);
    KeepFolder(kind, path);
    return path;
}

std::optional<QString> CTablePage::AskForFileToOpen(const FileKind& kind) {
    const QString folder = LastFolder(kind);
    const auto path = m_chooseOpenFile ? m_chooseOpenFile(folder) : OpenDialog(folder, kind);
    KeepFolder(kind, path);
    return path;
}

std::optional<QString> CTablePage::SaveDialog(const QString& proposedPath, const FileKind& kind) {
    QFileDialog dialog(this);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    // Drops the dot, so ".csv" becomes "csv", which the dialog appends to a name typed without an
    // extension.
    dialog.setDefaultSuffix(QString::fromUtf8(kind.extension).mid(1));
    dialog.setNameFilter(QString::fromUtf8(kind.filter));
    dialog.selectFile(proposedPath);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
    return dialog.selectedFiles().constFirst();
}

std::optional<QString> CTablePage::OpenDialog(const QString& folder, const FileKind& kind) {
    QFileDialog dialog(this);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    // Limits the choice to a single file that exists, so the first selected file below is the
    // whole answer.
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setNameFilter(QString::fromUtf8(kind.filter));
    if (!folder.isEmpty()) dialog.setDirectory(folder);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
    return dialog.selectedFiles().constFirst();
}

QString CTablePage::LastFolder(const FileKind& kind) const {
    // An empty string means no folder is known; both callers take it so and leave the start folder
    // to the dialog.
    return m_settings != nullptr ? m_settings->Folder(QString::fromUtf8(kind.name)) : QString();
}

// The folder of the file the operator chose, whether or not the file then opens or saves.
void CTablePage::KeepFolder(const FileKind& kind, const std::optional<QString>& path) {
    // A cancelled dialog gives no path and leaves the folder remembered earlier untouched.
    if (m_settings == nullptr || !path) return;
    m_settings->SetFolder(QString::fromUtf8(kind.name), QFileInfo(*path).absolutePath());
}

bool CTablePage::ShowHeadingTip(CVirtualGridCtrl* grid, const QHelpEvent& event,
                                std::span<const HeadingTip> tips) {
    const CGridHeaderSection* section = grid->SectionAt(event.pos());
    if (section == nullptr) return false;
    for (const HeadingTip& heading : tips) {
        // The caption must match in full, case included, and the first matching entry wins.
        // Captions are read as Latin-1 but tips as UTF-8, so a caption outside ASCII would not
        // match if written in UTF-8.
        if (section->m_strCaption != QLatin1String(heading.caption)) continue;
        // Given the section's rectangle, Qt hides the tip once the cursor leaves that heading.
        QToolTip::showText(event.globalPos(), QString::fromUtf8(heading.tip), grid->viewport(),
                           grid->SectionRect(section));
        return true;
    }
    return false;
}

void CTablePage::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // Must stay the colour that AddStatusLine and AddIconButton pick their text colours against,
    // or those texts may stop being readable.
    painter.fillRect(rect(), Background());
}

QLabel* CTablePage::AddStatusLine(const QRect& rect) {
    auto* status = new QLabel(this);  // no background of its own: the grey shows through
    QPalette colours = status->palette();
    colours.setColor(QPalette::WindowText,
                     ui::ReadableText(colours.color(QPalette::WindowText), Background()));
    status->setPalette(colours);
    // A longer text ("Stopped. Written: No. 1-4. Not written: No. 5-10.") takes a second line
    // and the room up to the page's right edge rather than being cut off.
    status->setWordWrap(true);
    status->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // Doubles the height around the same middle: a rect with top 20 and height 15 has its centre
    // at 27, so the label starts at 12 and is 30 high.
    m_statusPlace =
        QRect(rect.left(), rect.center().y() - rect.height(), rect.width(), 2 * rect.height());
    status->hide();
    // Stored before the fit, which does nothing while m_statusLine is null. A second call would
    // make later resizes follow the new label and no longer the first.
    m_statusLine = status;
    FitStatusLine();
    return status;
}

void CTablePage::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    FitStatusLine();
}

void CTablePage::FitStatusLine() {
    // A resize can come before a page has added its status line.
    if (m_statusLine == nullptr) return;
    // With left 10 and width 100, a page 800 wide gives the label 790; a page 80 wide leaves it at
    // 100, so it never gets narrower than its template width.
    m_statusLine->setGeometry(m_statusPlace.left(), m_statusPlace.top(),
                              std::max(m_statusPlace.width(), width() - m_statusPlace.left()),
                              m_statusPlace.height());
}

CIconButton* CTablePage::AddIconButton(const IconButtonLayout& layout) {
    auto* button = new CIconButton(QString::fromUtf8(layout.caption), this);
    button->setGeometry(DialogUnits(font()).Rect(layout.left, 2, 45, 16));
    // Keeps Enter, pressed in a surrounding dialog, from clicking the button.
    button->setAutoDefault(false);
    button->SetIcons(layout.hoverIcon, layout.normalIcon);
    button->SetColor(CIconButton::kTextHover, Qt::white);
    // The grey shows through: a dark theme's light caption would not read on it.
    const QColor caption = ui::ReadableText(palette().color(QPalette::ButtonText), Background());
    button->SetColor(CIconButton::kTextNormal, caption);
    button->SetColor(CIconButton::kTextFocus, caption);
    button->SetTooltipText(button->text());
    button->SetTransparent(true);
    return button;
}

void CTablePage::KeepUpload(const tarvex::CMeterLink& link, bool complete, const UploadAdder& add) {
    if (!m_history) return;
    const tarvex::history::UploadFacts facts =
        CPageHistory::FactsOf(link, ReadHeaderFields(), complete);
    // The lambda refers to this call's `add` and `facts`, so it must not be stored and run after
    // KeepUpload returns.
    m_history->Keep(window(),
                    [&](tarvex::history::UploadHistory& history) { return add(history, facts); });
}

void CTablePage::KeepWrite(const tarvex::CMeterLink& link,
                           const std::optional<tarvex::WriteReport>& write,
                           const HeaderFields& header, bool said) {
    if (m_history) m_history->KeepWrite(said ? window() : nullptr, link, header, write);
}

namespace {

QString Q(const std::string& text) { return QString::fromStdString(text); }

// "Upload"; a write's "Set" or "Reset".
QString KindText(const tarvex::history::KeptUpload& upload) {
    if (!upload.write) return QStringLiteral("Upload");
    // Any write target other than FactorReset reads "Set".
    return upload.write->target == tarvex::WriteTarget::FactorReset ? QStringLiteral("Reset")
                                                                    : QStringLiteral("Set");
}

QString StateText(const tarvex::history::KeptUpload& upload) {
    if (upload.write) {
        return Q(tarvex::WriteStateText(upload.write->ending, upload.write->heldAsSent));
    }
    // A complete upload has an empty state, so only the interrupted ones stand out among uploads.
    return upload.facts.complete ? QString() : QStringLiteral("interrupted");
}

// "12", "2 of 12"; a write's "3 changes", "1 change" (the column is captioned for uploads).
QString CountOf(const tarvex::history::KeptUpload& upload) {
    const QString count = Q(tarvex::history::CountText(upload));
    if (!upload.write) return count;
    // The number decides the wording while CountText supplies the digits: a count of 1 gives "1
    // change", a text of "3" gives "3 changes".
    return upload.count == 1 ? QStringLiteral("1 change") : QStringLiteral("%1 changes").arg(count);
}

KeptUploadLine LineOf(const tarvex::history::KeptUpload& upload) {
    const tarvex::history::UploadFacts& facts = upload.facts;
    // The raw tick count is used as seconds, so `when` must keep a resolution of one second;
    // milliseconds would give a date far in the future.
    const auto seconds = facts.when.time_since_epoch().count();
    // Filled by position, with a long run of neighbouring strings: two swapped here would still
    // compile and show under the wrong headings.
    return {upload.id,
            QDateTime::fromSecsSinceEpoch(seconds),
            upload.write.has_value(),
            KindText(upload),
            CountOf(upload),
            StateText(upload),
            Q(facts.company),
            Q(facts.user),
            Q(facts.note),
            Q(facts.port),
            Q(facts.meter)};
}

// Whether the page lists `upload`: of its kind, or a write into what it shows.
bool Listed(const tarvex::history::KeptUpload& upload, tarvex::history::UploadKind kind,
            std::optional<tarvex::WriteTarget> writes) {
    // A write never reaches the kind test below, so without `writes` none is listed, even one
    // whose kind equals `kind`.
    if (upload.write) return writes && upload.write->target == *writes;
    return upload.kind == kind;
}

}  // namespace

void CTablePage::ShowHistory(tarvex::history::UploadKind kind, const QString& countCaption,
                             const KeptOpener& open, std::optional<tarvex::WriteTarget> writes) {
    // Taken before Use() is called: the message below is for a history that was already missing or
    // off, not for one that first fails in this very call.
    const bool saidOff = !m_history || !m_history->OffReason().empty();
    tarvex::history::UploadHistory* history = m_history ? m_history->Use(window()) : nullptr;
    if (history == nullptr) {
        // Asked for: said again even when it was said at an upload.
        if (saidOff) {
            const std::string reason = m_history ? m_history->OffReason() : "no history is kept";
            ui::ShowMessageBox(
                window(),
                QStringLiteral("History is off: %1.").arg(QString::fromStdString(reason)));
        }
        return;
    }
    // Both callbacks capture locals by reference; that holds because the dialog is run and
    // destroyed within this function.
    const CHistoryDialog::Source source{
        [&] {
            std::vector<KeptUploadLine> lines;
            // When writes are wanted too, records of all kinds are asked for and Listed() does the
            // choosing; otherwise the query is already narrowed to `kind`.
            const auto kept =
                history->List(writes ? std::nullopt : std::optional(kind), DeviceType());
            if (!kept) {
                // Said, so that an unreadable history never looks like an empty one.
                ui::ShowMessageBox(window(), QStringLiteral("The history could not be read: %1.")
                                                 .arg(QString::fromStdString(kept.error)));
                return lines;
            }
            for (const auto& upload : *kept.value) {
                if (Listed(upload, kind, writes)) lines.push_back(LineOf(upload));
            }
            return lines;
        },
        [&](std::int64_t id) {
            const auto deleted = history->Delete(id);
            if (!deleted) return QString::fromStdString(deleted.error);
            // Reached only after a successful delete, so the page never marks an upload as deleted
            // that is still kept. The empty string returned next means success.
            KeptDeleted(id);
            return QString();
        }};
    CHistoryDialog dialog(countCaption, source, window());
    if (dialog.exec() != QDialog::Accepted || !dialog.Chosen()) return;
    // Looked up again by id, since the dialog's lines hold display texts and not the record. A
    // failed lookup and a failed open both end in the one message below.
    const auto found = history->Find(*dialog.Chosen());
    const std::string failure = found ? open(*history, *found.value) : found.error;
    if (failure.empty()) return;
    ui::ShowMessageBox(window(), QStringLiteral("The kept upload could not be opened: %1.")
                                     .arg(QString::fromStdString(failure)));
}

QString CTablePage::KeptWhen(const tarvex::history::KeptUpload& upload) {
    // Goes through LineOf so that a mark on the page shows the same time as the history list.
    return CHistoryDialog::WhenText(LineOf(upload).when);
}

QString CTablePage::KeptMark(const tarvex::history::KeptUpload& upload) {
    // Reads, for example, "Kept 2026-12-14 11:02:03, read-only".
    return QStringLiteral("Kept %1, read-only").arg(KeptWhen(upload));
}

QString CTablePage::DeletedKeptMark(const tarvex::history::KeptUpload& upload) {
    return QStringLiteral("Upload of %1, deleted from the history, read-only")
        .arg(KeptWhen(upload));
}
