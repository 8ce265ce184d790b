#include "pages/power/powerpage.h"

#include <QDate>
#include <QHelpEvent>
#include <QLabel>
#include <QProgressBar>
#include <QScrollBar>
#include <QToolTip>

#include "grid/virtualgridctrl.h"
#include "files/csvfile.h"
#include "pages/power/bandspanel.h"
#include "pages/power/powerchartview.h"
#include "records/powercsv.h"
#include "pages/power/powerreport.h"
#include "resources/ids.h"
#include "ui/appsettings.h"
#include "ui/dialogunits.h"
#include "ui/iconbutton.h"
#include "ui/messagebox.h"

namespace {

namespace ids = tarvex::ids;
using tarvex::DeviceType;

constexpr int kNumberColumnWidth = 50;
constexpr int kValueColumnWidth = 95;
constexpr int kRowHeight = 26;
constexpr int kSectionHeight = 30;
constexpr int kCentred = 2;
constexpr int kFollowEvery = 13;  // the grid scrolls along every this many records
constexpr double kChartShare = 0.45;  // of the grid's place, while the Chart view is shown
constexpr CTablePage::FileKind kRecordsFile{"power-csv", tarvex::power::kPowerFileStem, ".csv",
                                            CTablePage::kCsvFilter};
constexpr CTablePage::FileKind kReportFile{"power-report", "Optical Power report", ".pdf",
                                           "pdf (portable document files)(*.pdf)"};
constexpr const char* kNothingToReport =
    "There are no records to report. Upload the meter's records first; no report was written.";

// The headings in the operator's words.
constexpr CTablePage::HeadingTip kHeadingTips[] = {
    {"No.", "The record's number, in the order the meter stored the records."},
    {"REF",
     "The reference power in dBm that the power beside it is measured against (a power in dB); "
     "\"-\" where the power is absolute (dBm)."},
    {"Power",
     "The power the meter measured: in dBm, or in dB against REF. LO, LOW and Low mark a power "
     "below the meter's range, HI and High one above it; on RV7B, 0 marks a wavelength that "
     "record did not measure."},
    {"CW/Burst",
     "How the meter measured 1310 nm: CW for a continuous signal, Burst for an ONU's upstream "
     "bursts."},
    {"1625m", "1625 nm, as the meter heads it."},
};

// The wavelength captions of the grid's header (RV7B's last is spelled "1625m").
QStringList HeaderCaptions(DeviceType type) {
    QStringList captions;
    for (const std::string& name : tarvex::power::WavelengthsOf(type)) {
        captions << QString::fromStdString(name);
    }
    if (type == DeviceType::RV7B) captions.back() = QStringLiteral("1625m");
    return captions;
}


}  // namespace

CPowerPage::CPowerPage(tarvex::DeviceType deviceType, HeaderFieldReader readHeader, QWidget* parent,
                       std::string sysfsRoot)
    : CTablePage(deviceType, std::move(readHeader), 476, 215, parent),
      m_host(this, m_runner.CancelToken()),
      m_link(deviceType, tarvex::PageKind::OpticalPower, std::move(sysfsRoot)),
      m_records(deviceType),
      m_upload(m_link, m_host, m_records) {
    OnInitDialog();
}

CPowerPage::~CPowerPage() { m_runner.CancelAndJoin(); }

void CPowerPage::OnInitDialog() {
    BuildControls();
    InitGrid();
    m_grid->GetFixed().SetCount(1);
    m_grid->SetRowHeight(kRowHeight);
    m_grid->GetHeader().SetSectionHeight(kSectionHeight);
    m_grid->SetGridStyle(m_grid->GetGridStyle() | CVirtualGridCtrl::kDottedLines);
    SetWheelGrid(m_grid);
    m_records.onRecordStored = [this](int record) { RecordsChanged(record); };
    m_records.onCleared = [this] {
        m_kept.reset();
        m_chart->ShowAllRecords();
        Status().SetKeptMark({});
        Status().SetNote({});
        RecordsChanged(-1);
    };
    m_host.SetEndedHandler([this](tarvex::Outcome outcome) { UploadEnded(outcome); });
    RecordGridMargins();
    ApplyGridMargins();
    ShowTableFromItsStart(m_grid);
}

void CPowerPage::BuildControls() {
    const DialogUnits units(font());
    struct Button {
        int id;
        IconButtonLayout layout;
        void (CPowerPage::*handler)();
    };
    // 56 units apart, as on the Threshold page: six buttons fit before the progress bar and the
    // status line, which take the rest of the row.
    const Button buttons[] = {
        {ids::kPowerUpload, {"Upload", 0, 141, 142}, &CPowerPage::OnUpload},
        {ids::kPowerSave, {"Save", 56, 148, 150}, &CPowerPage::OnSave},
        {ids::kPowerReport, {"Report", 112, 151, 152}, &CPowerPage::OnReport},
        {ids::kPowerChart, {"Chart", 168, 153, 154}, &CPowerPage::OnChart},
        {ids::kPowerBands, {"Bands", 224, 157, 158}, &CPowerPage::OnBands},
        {ids::kPowerHistory, {"History", 280, 161, 162}, &CPowerPage::OnHistory},
    };
    for (const Button& entry : buttons) {
        CIconButton* button = AddIconButton(entry.layout);
        connect(button, &QPushButton::clicked, this, entry.handler);
        m_host.AddControl(entry.id, button);
    }
    auto* progress = new QProgressBar(this);
    progress->setGeometry(units.Rect(331, 3, 80, 14));
    progress->setTextVisible(false);
    progress->hide();
    m_host.AddControl(ids::kPowerProgress, progress);
    m_host.AddControl(ids::kPowerStatus, AddStatusLine(units.Rect(331, 6, 145, 8)));

    m_grid = new CVirtualGridCtrl(this, ids::kPowerGrid, this);
    m_grid->setGeometry(units.Rect(0, 27, 476, 185));
    m_host.AddControl(ids::kPowerGrid, m_grid);
    m_chart = new CPowerChartView(m_records, m_bands, this);
    m_chart->hide();
    m_bandsPanel = new CBandsPanel(Background(), this);
    m_bandsPanel->hide();
    m_grid->viewport()->installEventFilter(this);  // the headings' and the bands' tooltips
}

// Columns, then the two-level header: an empty section over "No.", then each wavelength over
// its "REF" and "Power" (and RQ7A's "CW/Burst" under 1310 nm). Sections the columns bring
// beyond those stay as they are, without a caption.
void CPowerPage::InitGrid() {
    const tarvex::DeviceType type = DeviceType();
    for (int col = 0; col < m_records.ColumnCount(); ++col) {
        m_grid->AddColumn(QString(), col == 0 ? kNumberColumnWidth : kValueColumnWidth, 0);
    }
    m_grid->GetColumn(0)->SetFixedSize(true);
    m_grid->GetColumn(0)->SetTabStop(false);

    CGridHeaderSections& top = m_grid->GetHeader().GetSections();
    const auto addChild = [](CGridHeaderSection* parent, const QString& caption) {
        CGridHeaderSection* child = parent->AddSection();
        child->SetCaption(caption);
        child->SetAlignment(kCentred);
    };
    CGridHeaderSection* number = top.GetSection(0);
    number->SetCaption(QString());
    number->SetAlignment(kCentred);
    addChild(number, QStringLiteral("No."));
    const QStringList captions = HeaderCaptions(type);
    for (int i = 0; i < captions.size(); ++i) {
        CGridHeaderSection* section = top.GetSection(i + 1);
        section->SetCaption(captions[i]);
        section->SetAlignment(kCentred);
        addChild(section, QStringLiteral("REF"));
        addChild(section, QStringLiteral("Power"));
        if (type == tarvex::DeviceType::RQ7A && i == 0) addChild(section, QStringLiteral("CW/Burst"));
    }
    m_grid->GetHeader().Synchronize();
    m_grid->SetRowCount(tarvex::power::kGridRows);
}

void CPowerPage::OnGridNotify(GRIDNOTIFY& record) {
    // Ctrl+End goes to the last record read, not to the last of the rows, which stay empty.
    if (record.hdr.code == gridcodes::kGetLastDataRow) {
        record.row = std::max(m_records.LastRecordRead(), 0);
        return;
    }
    if (record.hdr.code != gridcodes::LVN_GETDISPINFOW) return;
    if (record.mask & kMaskText) {
        record.text = QString::fromStdString(m_records.CellText(record.col, record.row));
    }
    if ((record.mask & kMaskColors) && record.pDC != nullptr) {
        m_bands.Paint(record.col, record.row, *record.pDC);
    }
}

void CPowerPage::RecordsChanged(int record) {
    m_chart->SeriesChanged();
    // An upload stores a record at a time: the bands follow once the records so far are shown.
    if (m_bands.Shown() && !m_bandsRefreshQueued) {
        m_bandsRefreshQueued = true;
        QMetaObject::invokeMethod(
            this,
            [this] {
                m_bandsRefreshQueued = false;
                m_bands.Refresh();
                BandsChanged();
            },
            Qt::QueuedConnection);
    }
    if (record < 0) return m_grid->Refresh();
    FollowRecord(record);
}

// The grid shows each record as it arrives; RQ7A's slot records, read one by one at their own
// pace, also scroll it along every few records so the newest stay in view.
void CPowerPage::FollowRecord(int record) {
    m_grid->Refresh();
    if (DeviceType() == tarvex::DeviceType::RQ7A && record % kFollowEvery == 0) {
        m_grid->verticalScrollBar()->setValue(record);
        m_grid->viewport()->update();
    }
}

// While the upload runs, Upload reads Stop and stops it.
void CPowerPage::OnUpload() {
    if (StopOperation()) return;
    // History waits too: a kept upload opened now would mix with the meter's records.
    constexpr int kButtons[] = {ids::kPowerUpload, ids::kPowerHistory};
    if (!m_host.BeginOperation(kButtons, ids::kPowerUpload)) return;
    m_runner.Run([this] { m_upload.UploadRecords(); });
}

bool CPowerPage::StopOperation() {
    if (m_host.StopButton() == 0) return false;
    m_runner.StopLatest();
    return true;
}

// Runs on the UI thread; an upload may be filling the tables meanwhile, and the file then holds
// the records read so far.
void CPowerPage::OnSave() {
    const bool saved = SaveCsv(kRecordsFile, [this](const HeaderFields& header) {
        return tarvex::power::PowerCsv(m_records, header.company.toStdString(),
                                       header.user.toStdString(), header.note.toStdString());
    });
    if (saved) ui::ShowMessageBox(window(), QString::fromUtf8(kSaveFinished));
}

// The report's heading: the operator's fields and today's date, or those a kept upload was kept
// with; the note says how the records fall short of the meter's.
ReportHeading CPowerPage::Heading(const HeaderFields& header) const {
    const auto text = [](const std::string& utf8) { return QString::fromStdString(utf8); };
    ReportHeading heading{header.company,
                          header.user,
                          header.note,
                          QString::fromUtf8(tarvex::ModelName(DeviceType())),
                          QDate::currentDate().toString(Qt::ISODate),
                          m_bands.Summary()};
    if (m_kept) {
        const tarvex::history::UploadFacts& facts = m_kept->facts;
        heading.company = text(facts.company);
        heading.user = text(facts.user);
        heading.note = text(facts.note);
        heading.date = text(tarvex::history::LocalTimeText(facts.when));
    }
    const QString shortfall = text(m_records.Shortfall());
    if (!shortfall.isEmpty()) {
        heading.note = heading.note.isEmpty() ? shortfall : heading.note + ' ' + shortfall;
    }
    return heading;
}

// The report of the records read so far, like Save, on the UI thread. Without records there is
// nothing to report, and no file is asked for.
void CPowerPage::OnReport() {
    if (m_records.RecordCount() == 0) {
        ui::ShowMessageBox(window(), QString::fromUtf8(kNothingToReport));
        return;
    }
    const auto report = [this](const HeaderFields& header) -> std::optional<std::string> {
        const ReportHeading heading = Heading(header);
        const tarvex::power::PlacedRecords* placed = m_bands.Placed();
        const QByteArray bytes = PowerReportPdf(
            heading, tarvex::power::ReportTableOf(m_records, placed), m_chart->Series());
        if (bytes.isEmpty()) return std::nullopt;
        return bytes.toStdString();
    };
    if (SaveFile(kReportFile, report, QStringLiteral("The report could not be made."))) {
        ui::ShowMessageBox(window(), QString::fromUtf8(kSaveFinished));
    }
}

// The chooser answers Show, Clear or Cancel; Cancel leaves the grid as it is.
void CPowerPage::OnBands() {
    const tarvex::threshold::ThresholdTable* pageTable =
        m_thresholdTable ? m_thresholdTable() : nullptr;
    const auto last = Settings() != nullptr ? Settings()->LastBands() : std::nullopt;
    BandsChoice choice;
    if (m_chooseBands) {
        choice = m_chooseBands(pageTable, m_bands.Shown(), last);
    } else {
        CBandsChooser chooser(DeviceType(), pageTable, m_bands.Shown(), window(), last);
        chooser.exec();
        choice = chooser.Choice();
    }
    if (choice.action == BandsChoice::Action::Show) {
        ShowBands(choice.position, choice.source);
        if (Settings() != nullptr) Settings()->SetLastBands({choice.file, choice.position.no});
    }
    if (choice.action == BandsChoice::Action::Clear) ClearBands();
}

void CPowerPage::ShowBands(const tarvex::power::PositionLimits& position, const QString& source) {
    m_bands.Show(position, source);
    BandsChanged();
}

void CPowerPage::ClearBands() {
    m_bands.Clear();
    BandsChanged();
}

void CPowerPage::BandsChanged() {
    if (const tarvex::power::PlacedRecords* placed = m_bands.Placed()) {
        m_bandsPanel->Show(*placed, m_bands.Source());
    }
    m_bandsPanel->setVisible(m_bands.Shown());
    m_chart->SeriesChanged();
    ApplyGridMargins();
    m_grid->viewport()->update();
}

// Over a heading: what it stands for. Over a Power cell with a band (or a power without one):
// what the bands say of it.
bool CPowerPage::eventFilter(QObject* watched, QEvent* event) {
    if (m_grid != nullptr && watched == m_grid->viewport() && event->type() == QEvent::ToolTip) {
        const auto& help = static_cast<const QHelpEvent&>(*event);
        if (ShowHeadingTip(m_grid, help, kHeadingTips)) return true;
        const GridCell cell = m_grid->CellAt(help.pos());
        const QString tip = m_bands.Tip(cell.col, cell.row);
        if (!tip.isEmpty()) {
            QToolTip::showText(help.globalPos(), tip, m_grid->viewport(), m_grid->CellRect(cell));
            return true;
        }
    }
    return CTablePage::eventFilter(watched, event);
}

void CPowerPage::OnChart() {
    m_chart->setHidden(!m_chart->isHidden());
    if (Settings() != nullptr) Settings()->SetChartShown(!m_chart->isHidden());
    ApplyGridMargins();
}

// The Chart view comes back as the operator last left it.
void CPowerPage::SettingsGiven() {
    m_chart->setHidden(!Settings()->ChartShown());
    ApplyGridMargins();
}

void CPowerPage::resizeEvent(QResizeEvent* event) {
    CTablePage::resizeEvent(event);
    if (m_chart != nullptr) ApplyGridMargins();
}

void CPowerPage::RecordGridMargins() {
    const QRect grid = m_grid->geometry();
    m_gridMargins = QMargins(grid.left(), grid.top(), width() - grid.right() - 1,
                             height() - grid.bottom() - 1);
}

// The grid keeps its place and its distances to the right and bottom edges: it grows and
// shrinks with the page while the buttons stay where they are. The bands' key and counts, while
// shown, take the bottom of that place, and the Chart view the right part of the rest.
void CPowerPage::ApplyGridMargins() {
    QRect place(m_gridMargins.left(), m_gridMargins.top(),
                std::max(0, width() - m_gridMargins.left() - m_gridMargins.right()),
                std::max(0, height() - m_gridMargins.top() - m_gridMargins.bottom()));
    if (!m_bandsPanel->isHidden()) {
        const int panelHeight = std::min(place.height(), m_bandsPanel->HeightFor(place.width()));
        m_bandsPanel->setGeometry(place.left(), place.bottom() + 1 - panelHeight, place.width(),
                                  panelHeight);
        place.setBottom(place.bottom() - panelHeight);
    }
    if (m_chart->isHidden()) {
        m_grid->setGeometry(place);
    } else {
        const int chartWidth = static_cast<int>(place.width() * kChartShare);
        m_grid->setGeometry(place.adjusted(0, 0, -chartWidth, 0));
        m_chart->setGeometry(place.adjusted(place.width() - chartWidth, 0, 0, 0));
    }
    update();
}

// Every upload that read anything is kept: one that ended early (the meter failed, or the
// operator's Stop: a closing page hears no ending) as interrupted, with the records it read. One
// that found no meter, or was stopped before it did, read nothing to keep.
void CPowerPage::UploadEnded(tarvex::Outcome outcome) {
    using tarvex::Outcome;
    if (!m_host.EndedReachedMeter() || outcome == Outcome::Stopped) return;
    Status().SetNote(RecordsNote());
    const tarvex::history::StoredPowerRecords stored =
        tarvex::history::StorePowerRecords(m_records);
    // An upload that skipped records or left some unread is kept as partial, as it is.
    const bool complete = outcome == Outcome::Done;
    if (!complete && stored.records.empty()) return;
    KeepUpload(m_link, complete, [&stored](auto& history, const auto& facts) {
        return history.AddPowerRecords(facts, stored);
    });
}

void CPowerPage::OnHistory() {
    ShowHistory(tarvex::history::UploadKind::PowerRecords, QStringLiteral("Records"),
                [this](auto& history, const auto& upload) { return OpenKept(history, upload); });
}

// The kept records take the meter's place until the next Upload; Save, Report and the Chart
// work on them as on an upload's.
std::string CPowerPage::OpenKept(tarvex::history::UploadHistory& history,
                                 const tarvex::history::KeptUpload& upload) {
    const auto stored = history.LoadPowerRecords(upload.id);
    if (!stored) return stored.error;
    tarvex::history::RestorePowerRecords(*stored.value, m_records);
    if (!upload.facts.complete) m_records.SetShortfall(tarvex::power::PowerRecords::kKeptPartial);
    m_kept = upload;
    ShowKeptMark(KeptMark(upload));
    Status().SetNote(RecordsNote());
    m_grid->Refresh();
    return {};
}

// The records shown stay, but no longer as kept.
void CPowerPage::KeptDeleted(std::int64_t id) {
    if (m_kept && m_kept->id == id) ShowKeptMark(DeletedKeptMark(*m_kept));
}

// On the page's status line, and the window's.
void CPowerPage::ShowKeptMark(const QString& mark) {
    m_host.SetText(ids::kPowerStatus, mark.toStdString());
    m_host.ShowControl(ids::kPowerStatus, true);
    Status().SetKeptMark(mark);
}

// "36 records", and how many could not be read when some could not.
QString CPowerPage::RecordsNote() const {
    const int unreadable = m_records.UnreadableCount();
    const int read = m_records.RecordsAnswered() - unreadable;
    QString note = read == 1 ? QStringLiteral("1 record") : QStringLiteral("%1 records").arg(read);
    if (unreadable > 0) note += QStringLiteral(", %1 could not be read").arg(unreadable);
    return note;
}
