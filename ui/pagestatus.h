#pragma once

#include <QObject>
#include <QString>

#include "meter/pagehost.h"

// What the window's status line says of one page: the port its link uses, which meter is on it,
// what the link is doing, and what the page shows (how many records, a kept upload). Changed on
// the UI thread; `changed` follows every change.
class CPageStatus : public QObject {
    Q_OBJECT

  public:
    using QObject::QObject;

    // The link's moves, as the page's host sees them.
    void Searching();
    // `paced`: the port keeps the described pacing its meter needed (meter/pacing.h).
    void Connected(const QString& port, const QString& meter, bool paced);
    void Stepped(const tarvex::MeterStep& step);
    void Idle();
    void NoMeterFound();
    // The meter on the port found needed the described pacing.
    void KeepsPacing();

    // "36 records, 4 could not be read"; empty for none.
    void SetNote(const QString& note);
    // The page's own mark of a kept upload it shows ("Kept 2026-12-14 11:02:03, read-only");
    // empty for none.
    void SetKeptMark(const QString& mark);

    // "Port: /dev/ttyUSB0", or that none was searched for or found yet; "Port: /dev/ttyUSB0 at the
    // described pacing (the meter needed it)" once its meter needed it.
    QString PortText() const;
    // "Meter: 0403:6001:A10K5Z3B", "Meter: none" for a port that tells none; empty while no
    // meter was found.
    QString MeterText() const;
    // "Searching for the meter", "Connected", "Reading 3 of 10 rows", "Idle".
    QString StateText() const { return m_state; }
    QString Note() const { return m_note; }
    QString KeptMark() const { return m_kept; }

  signals:
    void changed();

  private:
    void SetState(const QString& state);

    enum class Search { NotYet, Found, NothingFound };
    Search m_search = Search::NotYet;  // how the last search ended
    QString m_port;                    // where it found the meter
    QString m_meter;
    bool m_paced = false;  // the port found keeps the described pacing
    QString m_state = QStringLiteral("Idle");
    QString m_note;
    QString m_kept;
};
