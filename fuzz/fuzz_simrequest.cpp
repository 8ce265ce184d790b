// The meter stand-in's request parser: any burst of bytes is answered or ignored, for every
// model and family, and the stand-in's data stays the shape it was made with.
#include "fuzzinput.h"
#include "sim/meterbrain.h"

namespace {

using namespace tarvex::sim;

struct Meter {
    Model model;
    Family family;
};

constexpr Meter kMeters[] = {
    {Model::RQ7A, Family::AaFrames},        {Model::RV7B, Family::AaFrames},
    {Model::RQ8A, Family::TwoLetterFrames}, {Model::RQ8A, Family::Text},
    {Model::RQ8C, Family::TwoLetterFrames}, {Model::RQ8C, Family::Text},
};

// What no request may change: the record stores and the slot index keep their sizes.
std::size_t StoreSizes(const MeterData& data) {
    return data.slotRecords.size() + data.slotIndex.size() + data.frameRecords.size() +
           data.textRecords.size() + data.qRecords.size();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    tarvex::fuzz::FuzzInput input(data, size);
    const Meter& meter = kMeters[input.Byte() % std::size(kMeters)];
    MeterBrain brain(meter.model, meter.family, MakeMeterData(meter.model, 4, 1));
    const std::size_t stores = StoreSizes(brain.Data());
    while (!input.Empty()) {
        const Answer answer = brain.Respond(input.Piece());
        tarvex::fuzz::Require(!answer.kind.empty(), "every request gets a kind");
    }
    tarvex::fuzz::Require(StoreSizes(brain.Data()) == stores, "no request resizes a store");
    return 0;
}
