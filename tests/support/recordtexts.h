#pragma once

#include <string>
#include <utility>
#include <vector>

#include "records/powerrecords.h"

namespace tarvex::test {

// A record's texts from its (Power, REF) pairs, wavelength after wavelength.
inline power::RecordTexts Texts(
    const std::vector<std::pair<std::string, std::string>>& powerAndRef) {
    power::RecordTexts texts;
    for (std::size_t w = 0; w < powerAndRef.size(); ++w) {
        texts.power[w] = powerAndRef[w].first;
        texts.ref[w] = powerAndRef[w].second;
    }
    return texts;
}

}  // namespace tarvex::test
