// The Optical Power page's operations against a meter whose every reply the fuzzer writes.
#include "operations.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    tarvex::fuzz::FuzzScenario(tarvex::test::PowerScenarios(), data, size);
    return 0;
}
