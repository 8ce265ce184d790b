#include "pages/adjust/adjustvaluedlg.h"

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <utility>

#include "resources/ids.h"
#include "ui/dialogunits.h"
#include "ui/messagebox.h"

namespace {

// Positions in dialog units. Template 165 holds four factors, template 166 seven.
constexpr int kButtonTop = 7;
constexpr int kButtonWidth = 50;
constexpr int kButtonHeight = 14;
constexpr int kGroupLeft = 7;
constexpr int kGroupTop = 28;
constexpr int kRowHeight = 18;
constexpr int kLabelWidth = 80;
// Measured from the page's left edge like kGroupLeft; BuildControls subtracts kGroupLeft for
// children of the group.
constexpr int kEditLeft = 100;
constexpr int kEditWidth = 60;
constexpr int kEditHeight = 12;

}  // namespace

// Members are constructed in the order the class declares them, whatever the order here. The
// runner must come before the host, which takes its cancel token, and the link and host before the
// operations that refer to them.
CAdjustvalueDlg::CAdjustvalueDlg(tarvex::DeviceType deviceType, QWidget* parent,
                                 std::string sysfsRoot)
    : QWidget(parent),
      m_host(this, m_runner.CancelToken()),
      m_link(deviceType, tarvex::PageKind::AdjustValue, std::move(sysfsRoot)),
      m_operations(deviceType, m_link, m_host) {
    BuildControls(deviceType);
    m_host.SetEndedHandler([this](tarvex::Outcome outcome) { OperationEnded(outcome); });
}

void CAdjustvalueDlg::UseHistory(std::shared_ptr<CPageHistory> history,
                                 HeaderFieldReader readHeader) {
    // Until this is called m_history is null and uploads are not kept. Both arguments belong
    // together: once a history is set, OperationEnded calls m_readHeader without testing it.
    m_history = std::move(history);
    m_readHeader = std::move(readHeader);
}

CAdjustvalueDlg::~CAdjustvalueDlg() {
    m_runner.CancelAndJoin();
    // A Set or Reset cut short by the window closing never ended on the page: its write is kept
    // all the same, without a word.
    if (m_writeHeader && m_history) {
        m_history->KeepWrite(nullptr, m_link, *m_writeHeader, m_operations.LastWrite());
    }
}

QPushButton* CAdjustvalueDlg::Button(int id) const {
    // qobject_cast yields null when the control is of another class, so an id of an edit gives no
    // button.
    return qobject_cast<QPushButton*>(m_host.Control(id));
}

QLineEdit* CAdjustvalueDlg::Edit(int id) const {
    return qobject_cast<QLineEdit*>(m_host.Control(id));
}

void CAdjustvalueDlg::BuildControls(tarvex::DeviceType deviceType) {
    using tarvex::adjust::AdjustFactorOperations;
    namespace ids = tarvex::ids;
    const DialogUnits units(font());

    struct ButtonSpec {
        int id;
        const char* caption;
        void (AdjustFactorOperations::*operation)();
    };
    const ButtonSpec buttons[] = {
        {ids::kAdjustUpload, "Upload", &AdjustFactorOperations::UploadFactors},
        {ids::kAdjustSet, "Set", &AdjustFactorOperations::SetFactors},
        {ids::kAdjustReset, "Reset", &AdjustFactorOperations::ResetFactors},
    };
    // The buttons start at 7, 62 and 117: each step is the width of 50 plus a gap of 5.
    int left = kGroupLeft;
    for (const ButtonSpec& entry : buttons) {
        auto* button = new QPushButton(QString::fromUtf8(entry.caption), this);
        button->setGeometry(units.Rect(left, kButtonTop, kButtonWidth, kButtonHeight));
        // Inside a QDialog an auto-default button can be pressed by the Enter key; these talk to
        // the meter and should need a deliberate click.
        button->setAutoDefault(false);
        // The member pointer is copied into the closure. A reference to entry would dangle, since
        // the table is gone once BuildControls returns.
        connect(button, &QPushButton::clicked, this,
                [this, operation = entry.operation] { Start(operation); });
        m_host.AddControl(entry.id, button);
        left += kButtonWidth + 5;
    }

    const auto factors = tarvex::adjust::FactorsOf(deviceType);
    // Four factors give 14 + 18 * 4 = 86 units, seven give 140. The seventh row starts at 120 and
    // its edit ends at 132, still inside.
    const int groupHeight = 14 + kRowHeight * static_cast<int>(factors.size());
    auto* group = new QGroupBox(QStringLiteral("Adjust Factor"), this);
    group->setGeometry(units.Rect(kGroupLeft, kGroupTop, 190, groupHeight));
    for (std::size_t i = 0; i < factors.size(); ++i) {
        const int top = 12 + kRowHeight * static_cast<int>(i);
        auto* label = new QLabel(QString::fromUtf8(factors[i].label), group);
        label->setGeometry(units.Rect(8, top + 2, kLabelWidth, 8));
        auto* edit = new QLineEdit(group);
        // A child's geometry is relative to its parent, so the edit sits at 100 - 7 = 93 within
        // the group.
        edit->setGeometry(units.Rect(kEditLeft - kGroupLeft, top, kEditWidth, kEditHeight));
        label->setBuddy(edit);  // the edit's name for assistive technology, not its group's
        // textEdited fires for the user's typing but not for setText, so values filled in by the
        // program do not count as unsent edits.
        connect(edit, &QLineEdit::textEdited, this, [this] { m_unsentEdits = true; });
        m_host.AddControl(factors[i].editId, edit);
        auto* decibel = new QLabel(QStringLiteral("dB"), group);
        decibel->setGeometry(units.Rect(kEditLeft - kGroupLeft + kEditWidth + 5, top + 2, 15, 8));
    }

    // Kept from the page's template but never shown: the page is not a dialog that closes.
    for (const auto& [id, caption] :
         {std::pair{ids::kOk, "OK"}, std::pair{ids::kCancel, "Cancel"}}) {
        auto* hidden = new QPushButton(QString::fromUtf8(caption), this);
        hidden->hide();
        // Registered although hidden, so the host can still find a control under this id.
        m_host.AddControl(id, hidden);
    }
    auto* progress = new QProgressBar(this);
    progress->hide();
    m_host.AddControl(ids::kAdjustProgress, progress);
    auto* status = new QLabel(QStringLiteral("Upload status"), this);
    status->hide();
}

void CAdjustvalueDlg::Start(void (tarvex::adjust::AdjustFactorOperations::*operation)()) {
    // All three at once, here on the UI thread; the operation's end enables them again in one
    // step, so no click can start a second operation on the same link meanwhile.
    constexpr int kButtons[] = {tarvex::ids::kAdjustUpload, tarvex::ids::kAdjustSet,
                                tarvex::ids::kAdjustReset};
    if (!m_host.BeginOperation(kButtons)) return;
    const bool upload = operation == &tarvex::adjust::AdjustFactorOperations::UploadFactors;
    m_uploads.Started(upload);
    if (!upload && m_readHeader) m_writeHeader = m_readHeader();
    m_runner.Run([this, operation] { (m_operations.*operation)(); });
}

// The factors an Upload read are kept as the edits show them.
void CAdjustvalueDlg::OperationEnded(tarvex::Outcome outcome) {
    const bool upload = m_uploads.EndedWasUpload();
    if (outcome == tarvex::Outcome::Done) m_unsentEdits = false;
    if (!m_history) return;
    if (!upload) {
        const std::optional<HeaderFields> header = std::exchange(m_writeHeader, std::nullopt);
        if (header) m_history->KeepWrite(window(), m_link, *header, m_operations.LastWrite());
        return;
    }
    if (outcome != tarvex::Outcome::Done) return;
    // Over two-letter frames the meter gives four of RQ8C's seven factors: only those are kept.
    const tarvex::history::StoredFactors factors = tarvex::history::StoreFactors(
        m_operations.FactorsRead(),
        [this](int editId) { return Edit(editId)->text().toStdString(); });
    const auto facts = CPageHistory::FactsOf(m_link, m_readHeader(), true);
    m_history->Keep(window(), [&](tarvex::history::UploadHistory& history) {
        return history.AddFactors(facts, factors);
    });
}
