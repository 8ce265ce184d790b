/*
 * Opens the upload history on first use and passes uploads and writes on to it. Keep and KeepWrite
 * both go through KeepIn, which gets the history from Use, runs the adder and reports a failure.
 * Use remembers its outcome in m_history or m_offReason, and once either is set the opener is not
 * called again.
 */
#include "pages/pagehistory.h"

#include "ui/messagebox.h"

CPageHistory::CPageHistory(Opener open) : m_open(std::move(open)) {}

tarvex::history::UploadHistory* CPageHistory::Use(QWidget* parent) {
    if (m_history) return m_history.get();
    if (!m_offReason.empty()) return nullptr;
    tarvex::history::Opened opened = m_open();
    if (opened.history) {
        m_history = std::move(opened.history);
        return m_history.get();
    }
    // The reason must not be empty, because an empty one means "not tried yet" and the next call
    // would run the opener again.
    m_offReason = opened.error.empty() ? "the database could not be opened" : opened.error;
    // The reason is already stored, so a later call with a parent shows no box either; OffReason
    // still gives it.
    if (parent == nullptr) return nullptr;
    ui::ShowMessageBox(parent, QStringLiteral("History is off: %1. Uploads and writes into the "
                                              "meter are not kept until Tarvex is started again.")
                                   .arg(QString::fromStdString(m_offReason)));
    return nullptr;
}

namespace {

// Keeps through `add` what `what` names ("upload"); a history that fails is said over `parent`.
void KeepIn(CPageHistory& pages, QWidget* parent, const CPageHistory::Adder& add,
            const char* what) {
    tarvex::history::UploadHistory* history = pages.Use(parent);
    // Use has already said what there was to say, so nothing is added here.
    if (history == nullptr) return;
    const tarvex::history::Result<std::int64_t> kept = add(*history);
    if (kept || parent == nullptr) return;
    ui::ShowMessageBox(parent,
                       QStringLiteral("The %1 was not kept in the history: %2.")
                           .arg(QString::fromUtf8(what), QString::fromStdString(kept.error)));
}

}  // namespace

void CPageHistory::Keep(QWidget* parent, const Adder& add) { KeepIn(*this, parent, add, "upload"); }

void CPageHistory::KeepWrite(QWidget* parent, const tarvex::CMeterLink& link,
                             const HeaderFields& header,
                             const std::optional<tarvex::WriteReport>& write) {
    // Checked first, so a write that left no report does not even open the database.
    if (!write) return;
    // `complete` is true however the write ended; its ending is in the report.
    const tarvex::history::UploadFacts facts = FactsOf(link, header, true);
    KeepIn(
        *this, parent,
        [&](tarvex::history::UploadHistory& history) { return history.AddWrite(facts, *write); },
        "write into the meter");
}

tarvex::history::UploadFacts CPageHistory::FactsOf(const tarvex::CMeterLink& link,
                                                   const HeaderFields& header, bool complete) {
    tarvex::history::UploadFacts facts;
    facts.model = link.Device();
    facts.family = link.FamilyName();
    facts.port = link.PortName();
    facts.meter = link.MeterIdentity();
    facts.company = header.company.toStdString();
    facts.user = header.user.toStdString();
    facts.note = header.note.toStdString();
    facts.complete = complete;
    return facts;
}
