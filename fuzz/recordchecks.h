#pragma once

#include <optional>

#include "records/powerrecords.h"

namespace tarvex::fuzz {

// A decoded record is fit for a cell and a CSV file: no "nan" or "inf", no comma decimal.
void RequireCellTexts(const power::RecordTexts& texts);
// A reply decoded to nothing (a bad reply) shows nothing, so there is nothing to check.
void RequireCellTexts(const std::optional<power::RecordTexts>& texts);

}  // namespace tarvex::fuzz
