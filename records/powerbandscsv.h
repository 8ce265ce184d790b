#pragma once

#include <string>

#include "records/powerbands.h"

// The records' bands as a table for a spreadsheet or a data frame: one heading line, then one
// line per record with the same number of fields, numbers without units. Per wavelength: the
// absolute power in dBm, its band (or why it has none) and its margin over Pass in dB; a field
// is empty where there is nothing to say (no reading, a mark's power and margin).
namespace tarvex::power {

// "No.", then per wavelength "1310nm power dBm", "1310nm band", "1310nm margin dB".
std::string BandsCsv(const PositionLimits& position, const RecordBands& bands);

}  // namespace tarvex::power
