// A text record reply through the regular expression that finds its measurements. The upload
// hands it at most its 120-byte reply buffer.
#include <algorithm>

#include "fuzzinput.h"
#include "records/powerdecode.h"
#include "recordchecks.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tarvex;
    constexpr std::size_t kReplyBuffer = 120;
    if (size == 0) return 0;
    const auto type = static_cast<DeviceType>(data[0] % 4);
    const std::string_view reply(reinterpret_cast<const char*>(data + 1),
                                 std::min(size - 1, kReplyBuffer));
    fuzz::RequireCellTexts(power::DecodeTextRecord(reply, power::WavelengthsOf(type)));
    return 0;
}
