/*
 * Builds scripts of requests and replies for a meter holding one record, and a page that runs the
 * upload against one and returns the grid's cells.
 */
#include "powerpage.h"

namespace tarvex::rows {

Script OneSlotRecord(const char* slotReplyHex) {
    return {{Hex("AA 20 FE 07 02"), Hex("AA 20 00 00 00 00 00 00 01 00 + 30×00")},
            {Hex("AA 23 00 00"), Hex("AA 23 00 00 00 00 00 00 00 00 + 14×(FF FF) + 00 00")},
            {Hex("AA 23"), Hex("AA 23 + 6×00 + 30×FF + 00 00")},
            {Hex("AA 20 00 08 20"), Hex(slotReplyHex)}};
}

Script OneFrameRecord(const char* limitsHex, const char* recordHex) {
    return {{Hex("53 4E"), Hex("53 4E + 18×00 + 01 00 + 34×00")},
            {Hex("47 4E"), Hex(limitsHex)},
            {Hex("44 4E"), Hex(recordHex)}};
}

Script OneSealedFrameRecord(const char* limitsHex, const char* recordHex) {
    Script script = OneFrameRecord(limitsHex, recordHex);
    // The dereference needs a reply in each rule, which OneFrameRecord guarantees.
    for (Rule& rule : script) rule.reply = Sealed(*rule.reply);
    return script;
}

Script OneQRecord(const char* recordHex) {
    // The count is high byte first here (00 01), not low byte first as in the slot replies (01
    // 00).
    return {{Hex("AA 50"), Hex("AA 50 00 00 00 00 01 + 72×00")},
            {Hex("AA 51 00 00"), Hex(recordHex)}};
}

Script OneTextRecord(const char* recordLine) {
    return {{Text("get history\n"), Hex("31 2E 0D 0A")},
            {Text("get history[1]\n"), Text(recordLine)}};
}

// Members are built in declaration order, so line and records exist before m_upload takes them.
PowerPage::PowerPage(DeviceType type, Family family, Script script)
    : line(type, family, PageKind::OpticalPower, std::move(script)),
      records(type),
      m_upload(line.link, line.host, records) {}

Strings PowerPage::Row(int row) const {
    Strings cells;
    // Column 0 holds the row number, so cells[0] is column 1.
    for (int col = 1; col < records.ColumnCount(); ++col)
        cells.push_back(records.CellText(col, row));
    return cells;
}

}  // namespace tarvex::rows
