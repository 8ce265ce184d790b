#include "pages/threshold/thresholdpage.h"

#include <QFileInfo>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QTimer>
#include <QToolButton>
#include <QToolTip>

#include "files/csvfile.h"
#include "grid/gridedit.h"
#include "grid/virtualgridctrl.h"
#include "pages/keptwritedialog.h"
#include "pages/threshold/everymeterset.h"
#include "resources/ids.h"
#include "thresholds/thresholdcsv.h"
#include "thresholds/thresholdfile.h"
#include "ui/dialogunits.h"
#include "ui/iconbutton.h"
#include "ui/messagebox.h"
#include "ui/modelnames.h"

namespace {

namespace ids = tarvex::ids;
using tarvex::threshold::ThresholdOperations;

constexpr int kRowHeight = 30;
constexpr int kSectionHeight = 30;
constexpr int kNumberWidth = 34;
constexpr int kValueWidth = 75;
constexpr int kCentre = 2;
// Open and History wait too: they replace the table that Upload fills and Set reads back into.
constexpr int kOperationButtons[] = {ids::kThresholdUpload, ids::kThresholdSet, ids::kThresholdOpen,
                                     ids::kThresholdHistory};
constexpr CTablePage::FileKind kThresholdFile{"threshold-csv", tarvex::threshold::kCsvStem, ".csv",
                                              CTablePage::kCsvFilter};

// The headings in the operator's words.
constexpr CTablePage::HeadingTip kHeadingTips[] = {
    {"No.", "The position's number, 1-10, as the meter numbers its threshold table."},
    {"Name", "The position's name as the meter shows it; up to 14 characters can be typed."},
    {"ONU:1310nm",
     "1310 nm, the wavelength an ONU (the subscriber's terminal) sends upstream: its Pass, Warn "
     "and Fail limits."},
    {"OLT:1490nm",
     "1490 nm, the wavelength the OLT (the exchange's end) sends downstream: its Pass, Warn and "
     "Fail limits."},
    {"VIDEO:1550nm", "1550 nm, the video signal sent downstream: its Pass, Warn and Fail limits."},
    {"Pass(dBm)",
     "The Pass limit in dBm, the highest of the three: a wavelength's limits fall from Pass to "
     "Warn to Fail."},
    {"Warn(dBm)", "The Warn limit in dBm: below the Pass limit and above the Fail limit."},
    {"Fail(dBm)", "The Fail limit in dBm, the lowest of the three."},
};

// A colour the table keeps as 0x00BBGGRR.
QColor FromColorRef(std::uint32_t colour) {
    return QColor(colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF);
}

bool IsNumberCharacter(QChar c) { return c.isDigit() || c == u'-' || c == u'.'; }

}  // namespace

CThresholdPage::CThresholdPage(tarvex::DeviceType deviceType, HeaderFieldReader readHeader,
                               QWidget* parent, std::string sysfsRoot)
    : CTablePage(deviceType, std::move(readHeader), 480, 215, parent),
      m_host(this, m_runner.CancelToken()),
      m_sysfsRoot(std::move(sysfsRoot)),
      m_link(deviceType, tarvex::PageKind::Threshold, m_sysfsRoot),
      m_table(deviceType),
      m_operations(deviceType, m_link, m_host,
                   {&m_table, [this] { return m_grid->GetCursorRow(); },
                    [this] { m_grid->viewport()->update(); }, true}) {
    const DialogUnits units(font());
    m_grid = new CVirtualGridCtrl(this, ids::kThresholdGrid, this);
    m_grid->setGeometry(units.Rect(0, 21, 480, 190));
    m_host.AddControl(ids::kThresholdGrid, m_grid);
    BuildButtons();
    auto* progress = new QProgressBar(this);
    progress->setGeometry(units.Rect(303, 3, 80, 14));
    progress->hide();
    m_host.AddControl(ids::kThresholdProgress, progress);
    m_host.AddControl(ids::kThresholdStatus, AddStatusLine(units.Rect(279, 6, 142, 8)));

    InitGrid();
    m_grid->SetRowHeight(kRowHeight);
    m_grid->SetGridStyle(m_grid->GetGridStyle() | CVirtualGridCtrl::kDottedLines);
    m_grid->GetFixed().SetCount(1);
    m_grid->GetHeader().SetSectionHeight(kSectionHeight);
    m_grid->SetKeyFilter(this);
    m_grid->viewport()->installEventFilter(this);  // tooltips of the cells a Set found different
    m_host.SetEndedHandler([this](tarvex::Outcome outcome) { OperationEnded(outcome); });
    SetWheelGrid(m_grid);
    LayoutGrid(true);
    LayoutGrid(false);
    ShowTableFromItsStart(m_grid);
}

CThresholdPage::~CThresholdPage() {
    m_runner.CancelAndJoin();
    // A Set cut short by the window closing never ended on the page: its write is kept all the
    // same.
    if (m_setHeader) KeepWrite(m_link, m_operations.LastWrite(), *m_setHeader, false);
}

CIconButton* CThresholdPage::Button(int id) const {
    return qobject_cast<CIconButton*>(m_host.Control(id));
}

void CThresholdPage::BuildButtons() {
    const std::pair<int, IconButtonLayout> buttons[] = {
        {ids::kThresholdUpload, {"Upload", 0, 141, 142}},
        {ids::kThresholdSet, {"Set", 56, 143, 144}},
        {ids::kThresholdSave, {"Save", 110, 148, 150}},
        {ids::kThresholdOpen, {"Open", 164, 155, 156}},
        {ids::kThresholdHistory, {"History", 218, 161, 162}}};
    for (const auto& [id, layout] : buttons) m_host.AddControl(id, AddIconButton(layout));
    connect(Button(ids::kThresholdUpload), &QPushButton::clicked, this,
            [this] { Start(&ThresholdOperations::UploadThresholds, ids::kThresholdUpload); });
    connect(Button(ids::kThresholdSet), &QPushButton::clicked, this,
            [this] { Start(&ThresholdOperations::SetThresholds, ids::kThresholdSet); });
    connect(Button(ids::kThresholdSave), &QPushButton::clicked, this, &CThresholdPage::OnSave);
    connect(Button(ids::kThresholdOpen), &QPushButton::clicked, this, &CThresholdPage::OnOpen);
    connect(Button(ids::kThresholdHistory), &QPushButton::clicked, this,
            &CThresholdPage::OnHistory);
    BuildSetEveryMeter();
}

// Beside Set, in the gap before Save: the same table into every connected meter of the model.
void CThresholdPage::BuildSetEveryMeter() {
    m_setEveryMeter = new QToolButton(this);
    m_setEveryMeter->setGeometry(DialogUnits(font()).Rect(101, 2, 9, 16));
    m_setEveryMeter->setArrowType(Qt::DownArrow);
    m_setEveryMeter->setAutoRaise(true);
    m_setEveryMeter->setPopupMode(QToolButton::InstantPopup);
    const QString caption =
        QStringLiteral("Set every connected %1 meter...").arg(ui::ModelName(DeviceType()));
    m_setEveryMeter->setToolTip(caption);
    m_setEveryMeter->setAccessibleName(QStringLiteral("More ways to set"));
    auto* menu = new QMenu(m_setEveryMeter);
    connect(menu->addAction(caption), &QAction::triggered, this, &CThresholdPage::OnSetEveryMeter);
    m_setEveryMeter->setMenu(menu);
}

// The page's own link is idle and its port closed, so the search may probe that port too.
void CThresholdPage::OnSetEveryMeter() {
    if (m_host.OperationRunning() || !SettableTable()) return;
    m_link.ClosePort();
    CEveryMeterSetDialog dialog(
        DeviceType(), m_table, m_sysfsRoot,
        [this, header = ReadHeaderFields()](const auto& link, const auto& write) {
            KeepWrite(link, write, header);
        },
        window());
    dialog.exec();
    // This page's own meter may be among those written: what it last gave is no longer known.
    m_operations.ForgetMeter();
}

void CThresholdPage::InitGrid() {
    m_table.InitRows();
    m_grid->AddColumn(QString(), kNumberWidth, 0);
    for (int c = 1; c < m_table.Shape().columnCount; ++c)
        m_grid->AddColumn(QString(), kValueWidth, 0);
    CGridColumn* number = m_grid->GetColumn(0);
    number->SetFixedSize(true);
    number->SetTabStop(false);
    BuildHeader();
    m_grid->GetHeader().Synchronize();
    m_grid->SetAllowEdit(true);
    m_grid->SetRowCount(tarvex::threshold::kRowCount);
}

void CThresholdPage::BuildHeader() {
    const auto addSection = [](CGridHeaderSections& sections, const QString& caption) {
        CGridHeaderSection* section = sections.Add();
        section->SetCaption(caption);
        section->SetAlignment(kCentre);
        return section;
    };
    // Adding the columns gave each its own section: the two-level header replaces them, and the
    // header's synchronisation adds sections for the trailing empty columns.
    CGridHeaderSections& top = m_grid->GetHeader().GetSections();
    while (top.GetCount() > 0) top.RemoveLast();
    CGridHeaderSection* lead = addSection(top, QString());
    addSection(lead->GetSections(), QStringLiteral("No."));
    if (m_table.Shape().hasName) addSection(lead->GetSections(), QStringLiteral("Name"));
    for (const char* caption : m_table.Shape().groupCaptions) {
        CGridHeaderSection* group = addSection(top, QString::fromUtf8(caption));
        for (const char* limit : {"Pass(dBm)", "Warn(dBm)", "Fail(dBm)"}) {
            addSection(group->GetSections(), QString::fromUtf8(limit));
        }
    }
}

// `record`: keep the grid's place and its distances to the page's right and bottom edges;
// otherwise put the grid back at them for the page's present size.
void CThresholdPage::LayoutGrid(bool record) {
    if (record) {
        const QRect grid = m_grid->geometry();
        m_gridMargins = QMargins(grid.left(), grid.top(), width() - grid.right() - 1,
                                 height() - grid.bottom() - 1);
        return;
    }
    m_grid->setGeometry(m_gridMargins.left(), m_gridMargins.top(),
                        width() - m_gridMargins.left() - m_gridMargins.right(),
                        height() - m_gridMargins.top() - m_gridMargins.bottom());
    update();
}

void CThresholdPage::OnGridNotify(GRIDNOTIFY& record) {
    if (record.hdr.code == gridcodes::LVN_GETDISPINFOW) OnGetDispInfo(record);
    if (record.hdr.code == gridcodes::LVN_SETDISPINFOW) OnSetDispInfo(record);
}

void CThresholdPage::OnGetDispInfo(GRIDNOTIFY& record) {
    if (record.mask & kMaskText) {
        record.text = QString::fromStdString(m_table.CellText(record.col, record.row));
    }
    if ((record.mask & kMaskColors) && record.pDC != nullptr) {
        if (const auto colour = m_table.CellBackground(record.col, record.row)) {
            record.pDC->background = FromColorRef(*colour);
        }
    }
}

void CThresholdPage::OnSetDispInfo(GRIDNOTIFY& record) {
    const std::string text = record.text.toStdString();
    if (m_table.Shape().hasName && record.col == 1) {
        if (const auto problem = m_table.SetNameFromText(record.row, text)) {
            RefuseName(record.row, record.text, *problem);
            record.text = QString::fromStdString(m_table.CellText(record.col, record.row));
            return;
        }
    } else {
        m_table.SetValueFromText(record.row, record.col, text);
    }
    m_unsavedEdits = true;
    m_unsentEdits = true;
    m_table.CheckOrder();
    // The editor shows what was stored: two decimals, the name as the meter will hold it.
    record.text = QString::fromStdString(m_table.CellText(record.col, record.row));
    m_grid->viewport()->update();
}

// Said once the editor has closed, so the box does not interrupt the grid's own edit handling.
void CThresholdPage::RefuseName(int row, const QString& typed, const std::string& problem) {
    const QString text = QStringLiteral(
                             "No. %1: the name \"%2\" was not taken: it %3. The row keeps "
                             "its name.")
                             .arg(row + 1)
                             .arg(typed, QString::fromStdString(problem));
    QTimer::singleShot(0, this, [this, text] { ui::ShowMessageBox(window(), text); });
}

bool CThresholdPage::FilteredOut(const QKeyEvent& event) {
    if (CVirtualGridCtrl::IsCopyKey(event)) return false;  // the grid copies, the editor too
    const int key = event.key();
    const QString text = event.text();
    const bool printable = text.size() == 1 && text.at(0).isPrint();
    if (printable && (!IsNumberCharacter(text.at(0)) || event.modifiers() & Qt::KeypadModifier)) {
        return true;  // letters, space, comma, slash, symbols and the numeric key pad
    }
    // Letter keys with Ctrl or Alt carry no text but still reach the editor.
    if (key >= Qt::Key_Space && key <= Qt::Key_AsciiTilde && !printable) {
        return !IsNumberCharacter(QChar(key));
    }
    if (key >= Qt::Key_F1 && key <= Qt::Key_F35) return true;
    switch (key) {
        case Qt::Key_Left:
        case Qt::Key_Right:
        case Qt::Key_Up:
        case Qt::Key_Down:
            return event.modifiers() & Qt::ShiftModifier;
        case Qt::Key_Select:
        case Qt::Key_Print:
        case Qt::Key_Execute:
        case Qt::Key_Help:
            return true;
        default:
            return false;  // editing keys, Tab, Enter, Escape, Home, End, Page Up, Page Down
    }
}

bool CThresholdPage::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_grid->viewport() && event->type() == QEvent::ToolTip) {
        return ShowTip(static_cast<const QHelpEvent&>(*event));
    }
    if (event->type() == QEvent::KeyPress && m_grid->GetCursorCol() != 1 &&
        FilteredOut(static_cast<const QKeyEvent&>(*event))) {
        return true;
    }
    return CTablePage::eventFilter(watched, event);
}

// Over a heading: what it stands for. Over a cell the meter holds differently: what the meter
// holds; over a cell coloured for limits out of order: which are, and the rule. Elsewhere the
// grid's own tips.
bool CThresholdPage::ShowTip(const QHelpEvent& event) {
    if (ShowHeadingTip(m_grid, event, kHeadingTips)) return true;
    const GridCell cell = m_grid->CellAt(event.pos());
    const QString tip = CellTip(cell);
    if (tip.isEmpty()) return false;
    QToolTip::showText(event.globalPos(), tip, m_grid->viewport(), m_grid->CellRect(cell));
    return true;
}

QString CThresholdPage::CellTip(GridCell cell) const {
    if (const auto meter = m_table.MeterText(cell.col, cell.row)) {
        const QString value = QString::fromStdString(*meter).trimmed();
        return value.isEmpty() ? QStringLiteral("The meter holds no value here")
                               : QStringLiteral("The meter holds %1").arg(value);
    }
    const auto fault = m_table.OrderFault(cell.col, cell.row);
    if (!fault) return {};
    const int group = (cell.col - m_table.Shape().FirstValueColumn()) / 3;
    return QStringLiteral(
               "Pink: the %1 limits of No. %2 are out of order: %3.\nA wavelength's limits must "
               "fall from Pass to Warn to Fail, as Pass -8.00, Warn -20.00, Fail -28.00 dBm do; "
               "a blank limit reads as 0.")
        .arg(QString::fromUtf8(m_table.Shape().groupCaptions[group]))
        .arg(cell.row + 1)
        .arg(QString::fromStdString(*fault));
}

// Replaces the table by a file's, all or nothing: a file that does not fit this model's table
// is refused with the line at fault, and the table stays as it was.
void CThresholdPage::OnOpen() {
    const auto path = AskForFileToOpen(kThresholdFile);
    if (!path) return;
    const auto read = tarvex::threshold::ReadThresholdFile(path->toStdString(), DeviceType());
    if (!read.rows) {
        ui::ShowMessageBox(window(), QStringLiteral("The file was not opened: %1")
                                         .arg(QString::fromStdString(read.error.Message())));
        return;
    }
    if (!MayReplaceEdits(QFileInfo(*path).fileName())) return;
    tarvex::threshold::LoadThresholdRows(m_table, *read.rows);
    m_table.CheckOrder();
    m_unsavedEdits = m_unsentEdits = false;
    ShowKept(std::nullopt);
    m_grid->viewport()->update();
}

// Asked once the file has been read, so a file that cannot be opened asks nothing.
bool CThresholdPage::MayReplaceEdits(const QString& replacement) {
    if (!m_unsavedEdits) return true;
    const QString question =
        QStringLiteral(
            "The table has edits that have not been saved. Replace them with the "
            "table of %1?")
            .arg(replacement);
    return ui::ShowMessageBox(window(), question, tarvex::MessageButtons::OkCancel,
                              tarvex::MessageIcon::Exclamation) == tarvex::MessageAnswer::Ok;
}

// A finished upload replaced the whole table by the meter's, and is kept. An upload that ended
// early (the meter failed, or the operator's Stop: a closing page hears no ending) left the table
// as it was, but the rows it read whole are kept as an interrupted upload, with those rows only.
// A Set is kept however it ended, a stopped one as stopped.
void CThresholdPage::OperationEnded(tarvex::Outcome outcome) {
    using tarvex::Outcome;
    const bool upload = m_uploads.EndedWasUpload();  // asked once: it takes the answer off
    m_setEveryMeter->setEnabled(true);
    if (!upload && outcome == Outcome::Done) m_unsentEdits = false;  // a Set went through
    if (!upload) {
        if (m_setHeader) KeepWrite(m_link, m_operations.LastWrite(), *m_setHeader);
        m_setHeader.reset();
    }
    // Found no meter, or stopped before it did: the upload read nothing.
    if (!upload || !m_host.EndedReachedMeter() || outcome == Outcome::Stopped) return;
    const bool complete = outcome == Outcome::Done;
    const auto& read = m_operations.LastUpload();
    if (!complete && read.rows == 0) return;
    if (complete) m_unsavedEdits = m_unsentEdits = false;
    const tarvex::history::StoredThresholds stored =
        tarvex::history::StoreThresholds(read.table, read.rows);
    KeepUpload(m_link, complete, [&stored](auto& history, const auto& facts) {
        return history.AddThresholds(facts, stored);
    });
}

void CThresholdPage::OnHistory() {
    ShowHistory(
        tarvex::history::UploadKind::Thresholds, QStringLiteral("Rows"),
        [this](auto& history, const auto& upload) { return OpenKept(history, upload); },
        tarvex::WriteTarget::Thresholds);
}

// The kept table takes the grid's place, read-only until the next Upload or Open; Save writes
// it and Set sends it as any table. A kept Set shows what it changed; the table stays.
std::string CThresholdPage::OpenKept(tarvex::history::UploadHistory& history,
                                     const tarvex::history::KeptUpload& upload) {
    if (upload.kind == tarvex::history::UploadKind::Write) {
        const auto write = history.LoadWrite(upload.id);
        if (!write) return write.error;
        CKeptWriteDialog(upload, *write.value, window()).exec();
        return {};
    }
    const auto stored = history.LoadThresholds(upload.id);
    if (!stored) return stored.error;
    if (!MayReplaceEdits(QStringLiteral("the upload of %1").arg(KeptWhen(upload)))) return {};
    tarvex::history::RestoreThresholds(*stored.value, m_table);
    m_unsavedEdits = m_unsentEdits = false;
    ShowKept(upload);
    m_grid->viewport()->update();
    return {};
}

// Marks the table as a kept upload (read-only) or, given nothing, as the page's own again.
void CThresholdPage::ShowKept(const std::optional<tarvex::history::KeptUpload>& upload) {
    m_kept = upload;
    m_grid->SetReadOnly(upload.has_value());
    m_rowsFromMeter =
        upload && !upload->facts.complete ? upload->count : tarvex::threshold::kRowCount;
    const QString mark = upload ? KeptMark(*upload) : QString();
    m_host.SetText(ids::kThresholdStatus, mark.toStdString());
    m_host.ShowControl(ids::kThresholdStatus, upload.has_value());
    Status().SetKeptMark(mark);
}

// The table shown stays as it is (read-only, its unread rows never set), no longer as kept.
void CThresholdPage::KeptDeleted(std::int64_t id) {
    if (!m_kept || m_kept->id != id) return;
    const QString mark = DeletedKeptMark(*m_kept);
    m_host.SetText(ids::kThresholdStatus, mark.toStdString());
    Status().SetKeptMark(mark);
}

void CThresholdPage::resizeEvent(QResizeEvent* event) {
    CTablePage::resizeEvent(event);
    if (m_grid != nullptr) LayoutGrid(false);
}

bool CThresholdPage::StopOperation() {
    if (m_host.StopButton() == 0) return false;
    m_runner.StopLatest();
    return true;
}

// While the operation runs, its button reads Stop and stops it.
void CThresholdPage::Start(void (ThresholdOperations::*operation)(), int button) {
    if (m_host.StopButton() == button) {
        StopOperation();
        return;
    }
    // Both at once, here on the UI thread: Upload and Set share the link, and the operation's
    // end enables them again in one step.
    const bool upload = operation == &ThresholdOperations::UploadThresholds;
    if (!upload && !SettableTable()) return;
    if (!m_host.BeginOperation(kOperationButtons, button)) return;
    m_setEveryMeter->setEnabled(false);  // waits as Set does
    if (!upload) m_setHeader = ReadHeaderFields();
    if (upload) ShowKept(std::nullopt);
    m_uploads.Started(upload);
    m_runner.Run([this, operation] { (m_operations.*operation)(); });
}

// The rows an interrupted upload never read hold nothing the meter gave: none is written, and
// the operator is told so.
bool CThresholdPage::SettableTable() {
    if (m_rowsFromMeter >= tarvex::threshold::kRowCount) return true;
    ui::ShowMessageBox(window(),
                       QStringLiteral("This table is an interrupted upload: No. %1-%2 were "
                                      "never read from the meter. Nothing was set.")
                           .arg(m_rowsFromMeter + 1)
                           .arg(tarvex::threshold::kRowCount),
                       tarvex::MessageButtons::Ok, tarvex::MessageIcon::Exclamation);
    return false;
}

// Says it is done, as the Optical Power page's Save does.
void CThresholdPage::OnSave() {
    const bool saved = SaveCsv(kThresholdFile, [this](const HeaderFields& header) {
        return tarvex::threshold::ThresholdCsv(m_table, header.company.toStdString(),
                                               header.user.toStdString(), header.note.toStdString(),
                                               m_rowsFromMeter);
    });
    if (!saved) return;
    m_unsavedEdits = false;
    ui::ShowMessageBox(window(), QString::fromUtf8(kSaveFinished));
}
