#pragma once

#include "pages/power/powerrecords.h"

namespace tarvex::fuzz {

// A decoded record is fit for a cell and a CSV file: no "nan" or "inf", no comma decimal.
void RequireCellTexts(const power::RecordTexts& texts);

}  // namespace tarvex::fuzz
