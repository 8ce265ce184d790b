#pragma once

#include <string>

#include "thresholds/thresholdmodel.h"

// The threshold table as a CSV file: the operator lines, two heading lines of the model's
// wavelengths and limits, then one line per row with every value as the grid shows it followed
// by "dBm" (a blank value gives " dBm").
namespace tarvex::threshold {

inline constexpr const char* kCsvStem = "Threshold data";

// The whole file; the operator texts and the names are UTF-8. A table of an interrupted upload
// (`rowsRead` of the ten rows read) says so in the NOTE line; its other rows are blank.
std::string ThresholdCsv(const ThresholdTable& table, const std::string& company,
                         const std::string& user, const std::string& note,
                         int rowsRead = kRowCount);

}  // namespace tarvex::threshold
