#include "pages/threshold/everymeterset.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "meter/pagehost.h"
#include "meter/pause.h"
#include "meter/portidentity.h"
#include "thresholds/thresholdoperations.h"

namespace {

using tarvex::MessageAnswer;
using tarvex::MessageButtons;

// The host of one meter's Set. Its question is answered yes (the operator pressed Set all for
// the meters listed), its messages are kept for the meter's outcome, and its progress goes to
// the meter's line. Every call comes on that meter's own thread.
class MeterHost : public tarvex::IPageHost {
  public:
    using Progress = std::function<void(int done, int of)>;
    explicit MeterHost(Progress progress) : m_progress(std::move(progress)) {}

    MessageAnswer ShowMessage(const std::string& text, MessageButtons buttons,
                              tarvex::MessageIcon) override {
        if (buttons == MessageButtons::Ok) m_messages.push_back(text);
        return MessageAnswer::Ok;
    }
    void EnableButtons(std::span<const int>, bool) override {}
    void EndOperation(std::span<const int>) override {}
    std::optional<std::string> EditText(int) override { return std::nullopt; }
    void SetText(int, const std::string&) override {}
    void ShowControl(int, bool) override {}
    void SetProgressRange(int, int lower, int upper) override { m_of = upper - lower; }
    void SetProgressPos(int, int position) override { m_progress(position, m_of); }
    // The table is the meter's own copy, on the meter's thread.
    bool RunOnPage(std::function<void()> call) override {
        call();
        return true;
    }

    // What the operation said, once it has ended.
    const std::vector<std::string>& Messages() const { return m_messages; }

  private:
    Progress m_progress;
    int m_of = 0;
    std::vector<std::string> m_messages;
};

QString Q(const std::string& text) { return QString::fromStdString(text); }

}  // namespace

// One meter: its own link to its port, its own copy of the table, its own Set.
struct CEveryMeterSetDialog::MeterRun {
    // `progress` hears of each row, and whether it was read back (the writing is over).
    using Progress = std::function<void(int done, int of, bool readBack)>;
    MeterRun(tarvex::DeviceType type, const tarvex::threshold::ThresholdTable& sent,
             const std::string& portName, const std::string& sysfsRoot, Progress progress)
        : port(portName),
          identity(tarvex::PortIdentity(portName, sysfsRoot)),
          link(type, tarvex::PageKind::Threshold, sysfsRoot),
          table(sent),
          host([this, progress = std::move(progress)](int done, int of) {
              progress(done, of, Written());
          }),
          operations(type, link, host,
                     {.table = &table,
                      .cursorRow = [] { return -1; },
                      .tableChanged = {},
                      .verifySet = true}) {
        link.SearchOnly(port);
    }

    // The meter's answers to the writing are in: what follows is the read-back.
    bool Written() const {
        const std::optional<tarvex::WriteReport>& write = operations.LastWrite();
        return write && !write->acknowledged.empty();
    }

    bool Verified() const {
        const std::optional<tarvex::WriteReport>& write = operations.LastWrite();
        return write && write->heldAsSent == true &&
               tarvex::WriteWhole(write->ending, write->heldAsSent);
    }

    // The meter's verified outcome: how the write ended, what it wrote and what the read-back
    // found; what the operation said when it wrote nothing.
    QString OutcomeText() const {
        const std::optional<tarvex::WriteReport>& write = operations.LastWrite();
        if (!write) {
            QStringList said;
            for (const std::string& message : host.Messages()) said << Q(message);
            return said.isEmpty() ? QStringLiteral("Nothing was set.")
                                  : said.join(QLatin1Char(' ')).replace(QLatin1Char('\n'), ' ');
        }
        QString text = QStringLiteral("%1: %2").arg(
            Q(tarvex::WriteStateText(write->ending, write->heldAsSent)), Q(write->acknowledged));
        if (!write->readBack.empty()) text += QStringLiteral(" Read back: ") + Q(write->readBack);
        return text.replace(QLatin1Char('\n'), ' ');
    }

    const std::string port;
    const std::string identity;
    tarvex::CMeterLink link;
    tarvex::threshold::ThresholdTable table;
    MeterHost host;
    tarvex::threshold::ThresholdOperations operations;
    std::thread thread;
    bool kept = false;  // its write was handed over for the history
};

CEveryMeterSetDialog::CEveryMeterSetDialog(tarvex::DeviceType type,
                                           const tarvex::threshold::ThresholdTable& table,
                                           std::string sysfsRoot, Keeper keep, QWidget* parent)
    : QDialog(parent),
      m_type(type),
      m_table(table),
      m_sysfsRoot(std::move(sysfsRoot)),
      m_keep(std::move(keep)) {
    setWindowTitle(QStringLiteral("Set every meter"));
    m_status = new QLabel(this);
    m_status->setWordWrap(true);
    auto* note = new QLabel(
        QStringLiteral("Every row of the page's table is written into each meter listed and read "
                       "back (blank groups and names nobody gave are left as each meter holds "
                       "them). The meters' own values are not read first."),
        this);
    note->setWordWrap(true);
    m_list = new QTreeWidget(this);
    m_list->setRootIsDecorated(false);
    m_list->setUniformRowHeights(true);
    m_list->setHeaderLabels({QStringLiteral("Port"), QStringLiteral("Meter"),
                             QStringLiteral("Rows"), QStringLiteral("Outcome")});
    m_list->setAccessibleName(QStringLiteral("Meters"));
    m_list->header()->setStretchLastSection(true);
    auto* buttons = new QDialogButtonBox(this);
    m_setAll = buttons->addButton(QStringLiteral("&Set all"), QDialogButtonBox::ActionRole);
    m_stop = buttons->addButton(QStringLiteral("S&top"), QDialogButtonBox::ActionRole);
    m_close = buttons->addButton(QDialogButtonBox::Close);
    m_setAll->setEnabled(false);
    m_stop->setEnabled(false);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_status);
    layout->addWidget(note);
    layout->addWidget(m_list);
    layout->addWidget(buttons);
    connect(m_setAll, &QPushButton::clicked, this, &CEveryMeterSetDialog::SetAll);
    connect(m_stop, &QPushButton::clicked, this, &CEveryMeterSetDialog::StopAll);
    connect(buttons, &QDialogButtonBox::rejected, this, &CEveryMeterSetDialog::reject);
    resize(sizeHint().expandedTo(QSize(640, 320)));
    Search();
}

// A dialog closed with the program: every meter stops between rows, and the writes that went
// out are still handed over.
CEveryMeterSetDialog::~CEveryMeterSetDialog() {
    m_searchStop.request_stop();
    m_writeStop.request_stop();
    if (m_search.joinable()) m_search.join();
    for (const auto& meter : m_meters) {
        if (!meter->thread.joinable()) continue;
        meter->thread.join();
        Keep(*meter);
    }
}

// Every port is probed at once, off the UI thread.
void CEveryMeterSetDialog::Search() {
    m_status->setText(QStringLiteral("Searching every port for %1 meters...")
                          .arg(QString::fromLatin1(tarvex::ModelName(m_type))));
    m_close->setEnabled(false);
    ++m_running;
    m_search = std::jthread([this, token = m_searchStop.get_token()] {
        const tarvex::PauseCancellation cancellation(token);
        tarvex::CMeterLink finder(m_type, tarvex::PageKind::Threshold, m_sysfsRoot);
        std::vector<std::string> ports = finder.FindEveryMeter();
        QMetaObject::invokeMethod(
            this, [this, ports = std::move(ports)] { ShowMeters(ports); }, Qt::QueuedConnection);
    });
}

void CEveryMeterSetDialog::ShowMeters(const std::vector<std::string>& ports) {
    --m_running;
    m_close->setEnabled(true);
    if (m_searchStop.stop_requested()) return QDialog::reject();  // closed while searching
    for (std::size_t i = 0; i < ports.size(); ++i) {
        m_meters.push_back(std::make_unique<MeterRun>(
            m_type, m_table, ports[i], m_sysfsRoot, [this, i](int done, int of, bool readBack) {
                QMetaObject::invokeMethod(
                    this, [this, i, done, of, readBack] { ShowProgress(i, done, of, readBack); },
                    Qt::QueuedConnection);
            }));
        auto* item = new QTreeWidgetItem(m_list);
        item->setText(kPort, Q(ports[i]));
        item->setText(kMeter, Q(m_meters.back()->identity));
    }
    for (int col = kPort; col < kProgress; ++col) m_list->resizeColumnToContents(col);
    // Room for the longest progress text from the start, so the list does not jump.
    m_list->header()->resizeSection(
        kProgress, m_list->fontMetrics().horizontalAdvance(QStringLiteral("read back 10 of 10")) +
                       m_list->fontMetrics().averageCharWidth() * 2);
    const QString model = QString::fromLatin1(tarvex::ModelName(m_type));
    m_status->setText(
        ports.empty() ? QStringLiteral("No %1 meter answered on any port.").arg(model)
                      : QStringLiteral("%1 %2 meter(s) answered.").arg(ports.size()).arg(model));
    m_setAll->setEnabled(!ports.empty());
}

void CEveryMeterSetDialog::SetAll() {
    m_setAll->setEnabled(false);
    m_close->setEnabled(false);
    m_stop->setEnabled(true);
    m_status->setText(QStringLiteral("Writing %1 meter(s)...").arg(m_meters.size()));
    for (std::size_t i = 0; i < m_meters.size(); ++i) {
        ++m_running;
        MeterRun& run = *m_meters[i];
        m_list->topLevelItem(static_cast<int>(i))->setText(kOutcome, QStringLiteral("writing"));
        run.thread = std::thread([this, i, &run, token = m_writeStop.get_token()] {
            {
                const tarvex::PauseCancellation cancellation(token);
                run.operations.SetEveryRow();
            }
            QMetaObject::invokeMethod(
                this, [this, i] { MeterEnded(i); }, Qt::QueuedConnection);
        });
    }
}

// Each meter finishes the row it is writing; the dialog stays to show how far each came.
void CEveryMeterSetDialog::StopAll() {
    m_writeStop.request_stop();
    m_stop->setEnabled(false);
    m_status->setText(QStringLiteral("Stopping: each meter finishes the row it is writing..."));
}

void CEveryMeterSetDialog::ShowProgress(std::size_t meter, int done, int of, bool readBack) {
    const QString text =
        readBack ? QStringLiteral("read back %1 of %2") : QStringLiteral("%1 of %2");
    m_list->topLevelItem(static_cast<int>(meter))->setText(kProgress, text.arg(done).arg(of));
}

void CEveryMeterSetDialog::MeterEnded(std::size_t meter) {
    MeterRun& run = *m_meters[meter];
    run.thread.join();  // it has only its return left
    QTreeWidgetItem* item = m_list->topLevelItem(static_cast<int>(meter));
    item->setText(kOutcome, run.OutcomeText());
    item->setToolTip(kOutcome, item->text(kOutcome));
    if (!run.link.MeterIdentity().empty()) item->setText(kMeter, Q(run.link.MeterIdentity()));
    Keep(run);
    if (--m_running > 0) return;
    const auto verified = std::count_if(m_meters.begin(), m_meters.end(),
                                        [](const auto& each) { return each->Verified(); });
    m_status->setText(QStringLiteral("%1 of %2 meter(s) written and verified.")
                          .arg(verified)
                          .arg(m_meters.size()));
    m_stop->setEnabled(false);
    m_close->setEnabled(true);
}

void CEveryMeterSetDialog::Keep(MeterRun& run) {
    if (run.kept) return;
    run.kept = true;
    if (m_keep) m_keep(run.link, run.operations.LastWrite());
}

void CEveryMeterSetDialog::reject() {
    if (m_search.joinable() && m_running > 0 && m_meters.empty()) {
        m_searchStop.request_stop();  // the dialog closes once the search has ended
        return;
    }
    if (m_running > 0) return StopAll();
    QDialog::reject();
}
