/*
 * Holds the status texts of one page as plain state and emits changed after each update, so that a
 * listener can read them anew. The search result, port, meter and pacing outlive an operation:
 * Idle and Searching replace the state text alone, so the last port found stays shown between
 * operations.
 */
#include "ui/pagestatus.h"

void CPageStatus::Searching() { SetState(QStringLiteral("Searching for the meter")); }

void CPageStatus::Connected(const QString& port, const QString& meter, bool paced) {
    m_search = Search::Found;
    m_port = port;
    m_meter = meter;
    // Overwritten on each connection, so pacing noted for an earlier port does not carry over.
    m_paced = paced;
    SetState(QStringLiteral("Connected"));
}

void CPageStatus::Stepped(const tarvex::MeterStep& step) {
    const QString verb = step.kind == tarvex::MeterStep::Kind::Reading ? QStringLiteral("Reading")
                                                                       : QStringLiteral("Writing");
    // The items text goes in last, so a percent sign in it cannot be taken for a marker still to
    // be filled.
    SetState(QStringLiteral("%1 %2 of %3 %4")
                 .arg(verb)
                 .arg(step.done)
                 .arg(step.total)
                 .arg(QString::fromUtf8(step.items)));
}

void CPageStatus::Idle() { SetState(QStringLiteral("Idle")); }

// The port last found is no longer the meter's: said until a search finds one again.
void CPageStatus::NoMeterFound() {
    // m_port and m_meter keep their old values; PortText and MeterText use them only while
    // m_search is Found.
    m_search = Search::NothingFound;
    SetState(QStringLiteral("Idle"));
}

void CPageStatus::KeepsPacing() {
    m_paced = true;
    emit changed();
}

void CPageStatus::SetNote(const QString& note) {
    m_note = note;
    emit changed();
}

void CPageStatus::SetKeptMark(const QString& mark) {
    m_kept = mark;
    emit changed();
}

QString CPageStatus::PortText() const {
    switch (m_search) {
        case Search::NotYet:
            return QStringLiteral("Port: not searched yet");
        case Search::NothingFound:
            return QStringLiteral("Port: no meter found");
        case Search::Found:
            break;
    }
    const QString paced =
        m_paced ? QStringLiteral(" at the described pacing (the meter needed it)") : QString();
    return QStringLiteral("Port: ") + m_port + paced;
}

QString CPageStatus::MeterText() const {
    return m_search == Search::Found ? QStringLiteral("Meter: ") + m_meter : QString();
}

void CPageStatus::SetState(const QString& state) {
    m_state = state;
    emit changed();
}
