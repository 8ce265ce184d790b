// The Optical Power page's binary record decoders and the text record count, on any reply.
#include <set>

#include "fuzzinput.h"
#include "records/powerdecode.h"
#include "recordchecks.h"

namespace {

using namespace tarvex;

// Checks the reading order against the index and the asked record count. Starting lastRecord at 0
// also rejects negative records, and with a count of zero or less any entry at all fails.
void CheckSlotOrder(std::span<const std::uint8_t> index, int records) {
    const std::vector<power::SlotRead> order = power::SlotReadingOrder(index, records);
    std::set<int> slots;
    int lastRecord = 0;
    for (const power::SlotRead& read : order) {
        fuzz::Require(read.slot >= 0 && read.slot < power::kSlotCount, "a slot of the index");
        // Equal neighbours are allowed, since several slots may share a record; only a step
        // backwards fails.
        fuzz::Require(read.record >= lastRecord && read.record < records,
                      "records asked for, in record order");
        fuzz::Require(slots.insert(read.slot).second, "each slot read once");
        lastRecord = read.record;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::FuzzInput input(data, size);
    const auto type = static_cast<DeviceType>(input.Byte() % 4);
    // Gives -8 to 1012 in steps of 4, so negative and zero counts are tried as well as large ones:
    // byte 0 gives -8, byte 2 gives 0.
    const int records = input.Byte() * 4 - 8;
    const fuzz::Bytes reply = input.Rest();
    const std::span<const std::uint8_t> bytes(reply);

    fuzz::RequireCellTexts(power::DecodeSlotRecord(bytes));
    // The limits come from the same bytes as the frame record, so the frame decoder runs only when
    // they decode.
    if (const auto limits = power::DecodeFrameLimits(bytes)) {
        fuzz::RequireCellTexts(
            power::DecodeFrameRecord(bytes, *limits, power::WavelengthsOf(type)));
    }
    fuzz::RequireCellTexts(power::DecodeQRecord(bytes));
    const std::string_view text(reinterpret_cast<const char*>(reply.data()), reply.size());
    if (const auto count = power::DecodeTextCount(text)) {
        fuzz::Require(*count >= 0, "a record count is never negative");
    }
    CheckSlotOrder(bytes, records);
    return 0;
}
