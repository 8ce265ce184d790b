#pragma once

#include <string>

#include "records/powerrecords.h"

// The CSV file of the Optical Power page: the operator's three header lines, a wavelength line
// and a column line for the device type, then one line of 16 grid texts per record counted by
// the last upload. Records that fall short of the meter's say so after the note, in its line.
namespace tarvex::power {

inline constexpr const char* kPowerFileStem = "Optical Power data";
inline constexpr int kCsvFields = 16;

std::string PowerCsv(const PowerRecords& records, const std::string& company,
                     const std::string& user, const std::string& note);

}  // namespace tarvex::power
