#pragma once

#include "records/powerrecords.h"
#include "records/powerupload.h"
#include "rows.h"

// The Optical Power page's Upload against a scripted meter, and the scripts that let a meter
// report exactly one record in each wire variant.
namespace tarvex::rows {

// Device type 0: a count of 1, an index whose entry 0 is record 0, then `slotReplyHex` for slot 0.
Script OneSlotRecord(const char* slotReplyHex);
// Device types 1 and 3, two-letter frames: a count of 1, the limits reply, one record reply, each
// as given, without the length byte and check sum of a whole frame.
Script OneFrameRecord(const char* limitsHex, const char* recordHex);
// The same, each reply sealed as a meter sends it whole.
Script OneSealedFrameRecord(const char* limitsHex, const char* recordHex);
// Device type 2: a count of 1, then `recordHex` for record 0.
Script OneQRecord(const char* recordHex);
// Device types 1 and 3, text commands: the count "1." and the one record's reply line.
Script OneTextRecord(const char* recordLine);

// A page's tables, link and host, and its Upload.
class PowerPage {
  public:
    PowerPage(DeviceType type, Family family, Script script);

    void Upload() { m_upload.UploadRecords(); }
    // Columns from 1 of row `row` as the grid shows them.
    Strings Row(int row) const;

    ScriptedLine line;
    power::PowerRecords records;

  private:
    power::PowerUpload m_upload;
};

}  // namespace tarvex::rows
