#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "meter/meterlink.h"
#include "meter/meteroperation.h"
#include "meter/pagehost.h"
#include "records/powerrecords.h"

// The Upload of the Optical Power page: reads every stored record from the meter in the wire
// variant of its model and family, and hands each record to the page's tables as it arrives.
namespace tarvex::power {

inline constexpr const char* kUploadFinished = "Upload all the data successfully!";
inline constexpr const char* kDataPreparing = "Data preparing\u2026\u2026";
inline constexpr const char* kDataInterrupted = "Data is interrupted,please upload again!";

// Runs on the page's worker thread; talks to the meter through the page's link and to the page
// only through its host. The tables are changed only inside the host's RunOnPage, on the page's
// UI thread. The page has disabled Upload; every ending enables it again.
class PowerUpload {
  public:
    PowerUpload(CMeterLink& link, IPageHost& host, PowerRecords& records);

    void UploadRecords();

  private:
    Ending RunVariant();
    Ending UploadSlotRecords();
    Ending UploadTextRecords();
    Ending UploadFrameRecords();
    Ending UploadQRecords();

    Ending ReadSlotIndex(std::span<std::uint8_t> index);
    // An index or slot reply that did not come whole with its lead: the upload is interrupted.
    Ending Interrupted(const Reply& reply);

    // Runs `change` on the tables, on the page's UI thread; false when the page is closing.
    bool OnPage(const std::function<void(PowerRecords&)>& change);
    bool Clear();
    // The records this upload reads of the meter's `count`, kept as the page's record count.
    std::optional<int> KeepCount(int count);
    Ending Store(int record, const RecordTexts& texts);
    // Record `record`'s reply: stored as `decode` reads it (after the link's own checks). A bad
    // reply (short, damaged, or not a record) costs only its record, which is shown as
    // unreadable and counted; only a dead line ends the upload.
    Ending TakeRecord(int record, const Reply& reply,
                      const std::function<std::optional<RecordTexts>()>& decode);
    void ShowProgress(int upper);
    // The records this upload has had a reply for, of those it reads, for a status line.
    void ShowStep();
    // Tells the records, and the status line, how this upload fell short of the meter's.
    void NoteShortfall(const Ending& ending);
    // The normal ending: the success message, or which records could not be read and how many
    // did not fit (then the upload is incomplete).
    Ending Finished(int count, int kept) const;

    CMeterLink& m_link;
    IPageHost& m_host;
    PowerRecords& m_records;  // changed on the UI thread only (see OnPage)
    std::vector<int> m_unreadable;  // records (from 0) of this upload whose reply was bad
    int m_toRead = 0;               // records this upload set out to read
    int m_handled = 0;              // records it has had a reply for, read or unreadable
    bool m_interruptedShown = false;  // the status line says the upload was interrupted
};

}  // namespace tarvex::power
