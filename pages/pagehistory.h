#pragma once

#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "history/uploadhistory.h"
#include "meter/meterlink.h"
#include "meter/writereport.h"
#include "ui/headerfields.h"

class QWidget;

// The upload history as the window's pages share it. The database is opened when a page first
// needs it; one that cannot be used turns history off for the rest of the run, which is said
// once, and the meter work goes on without it.
class CPageHistory {
  public:
    using Opener = std::function<tarvex::history::Opened()>;
    explicit CPageHistory(Opener open = &tarvex::history::UploadHistory::OpenDefault);

    // The history, or nothing when it is off; the first time it is found off, a message box over
    // `parent` says why (nothing is said without a parent).
    tarvex::history::UploadHistory* Use(QWidget* parent);
    // Why history is off; empty while it is on or not yet opened.
    const std::string& OffReason() const { return m_offReason; }

    // Keeps an upload through `add`; a write that fails is said over `parent`.
    using Adder = std::function<tarvex::history::Result<std::int64_t>(tarvex::history::UploadHistory&)>;
    void Keep(QWidget* parent, const Adder& add);
    // Keeps the write into the meter that just ended on `link`, when it sent something. With no
    // `parent` (the window is closing) a failure is not said.
    void KeepWrite(QWidget* parent, const tarvex::CMeterLink& link, const HeaderFields& header,
                   const std::optional<tarvex::WriteReport>& write);

    // What is known of an upload that just ended on `link`: the model, the family and port the
    // search found, the header fields at this moment, the time now.
    static tarvex::history::UploadFacts FactsOf(const tarvex::CMeterLink& link,
                                                const HeaderFields& header, bool complete);

  private:
    Opener m_open;
    std::unique_ptr<tarvex::history::UploadHistory> m_history;
    std::string m_offReason;
};
