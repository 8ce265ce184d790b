#pragma once

#include <optional>
#include <string>
#include <vector>

#include "sim/meterdata.h"

// The stand-in's first records placed in the bands of position 2 of its threshold table, worked
// out by hand from sim/meterdata.cpp, for the page, the report and tarvex-cli alike.
//
// Position 2 ("OLT-Rack1", r = 1): Pass = -8 - 0.5·1 - w, Warn = Pass - 10, Fail = Pass - 20 for
// wavelength w of 1270, 1310, 1490, 1550, 1577, 1625 nm:
//   1270: -8.50 -18.50 -28.50    1310: -9.50 -19.50 -29.50    1490: -10.50 -20.50 -30.50
//   1550: -11.50 -21.50 -31.50   1577: -12.50 -22.50 -32.50   1625: -13.50 -23.50 -33.50
namespace tarvex::test {

struct ExpectedBand {
    int record;  // from 1
    const char* wavelength;
    // The band, or why a power has none ("limits not ordered"); nullptr for a cell without a
    // power to place.
    const char* band;
    std::optional<double> margin;
};

struct BandScenario {
    const char* name;
    sim::Model model;
    sim::Family family;
    int records;  // the stand-in's hand-made cases, no generated ones
    std::vector<ExpectedBand> cells;
    std::vector<std::string> counts;  // per wavelength, as the page and the report say them
};

inline const std::vector<BandScenario>& BandScenarios() {
    static const std::vector<BandScenario> scenarios{
        // Slot records (mW): 1 CW 1e-4 -> LO, 0.01 -> -20.00dBm, 50 -> HI. 2 relative to 0.1 mW
        // (-10.00dBm): -10.00dB, -20.00dB, 30.00dB are -20, -30, 20 dBm. 3 Burst 0.001 -> LO,
        // 1e-6 -> LO, 0.5 -> -3.01dBm. 4 relative to 0.05 mW (-13.01dBm): -26.95dB, -3.98dB,
        // -2.22dB are -39.96, -16.99, -15.23 dBm. 5 unknown unit: nothing. 6 unknown pulse: no
        // 1310 text, -20.00dBm twice.
        {"RQ7A",
         sim::Model::RQ7A,
         sim::Family::AaFrames,
         6,
         {{1, "1310nm", "below Fail", {}},
          {1, "1490nm", "Pass-Warn", -9.50},
          {1, "1550nm", "above Pass", {}},
          {2, "1310nm", "Warn-Fail", -10.50},
          {2, "1490nm", "Warn-Fail", -19.50},
          {2, "1550nm", "above Pass", 31.50},
          {3, "1310nm", "below Fail", {}},
          {3, "1490nm", "below Fail", {}},
          {3, "1550nm", "above Pass", 8.49},
          {4, "1310nm", "below Fail", -30.46},
          {4, "1490nm", "Pass-Warn", -6.49},
          {4, "1550nm", "Pass-Warn", -3.73},
          {5, "1310nm", nullptr, {}},
          {6, "1310nm", nullptr, {}},
          {6, "1490nm", "Pass-Warn", -9.50},
          {6, "1550nm", "Pass-Warn", -8.50}},
         {"1310nm: 0 above Pass, 0 Pass-Warn, 1 Warn-Fail, 3 below Fail",
          "1490nm: 0 above Pass, 3 Pass-Warn, 1 Warn-Fail, 1 below Fail",
          "1550nm: 3 above Pass, 2 Pass-Warn, 0 Warn-Fail, 0 below Fail"}},
        // Q records: 1 0.50 uw at 1270 (-33.01 dBm); 2 0.00 mw at 1310 (no power to place);
        // 3 -20.00 dbm at 1490; 4 -10.00 db over -10.00 dbm at 1550; 5 -26.99 dbm at 1577;
        // 6 -3.01 db over -10.00 dbm at 1625; 7 and 8 no position; 9 unknown unit.
        {"RV7B",
         sim::Model::RV7B,
         sim::Family::AaFrames,
         9,
         {{1, "1270nm", "below Fail", -24.51},
          {1, "1310nm", nullptr, {}},
          {2, "1310nm", nullptr, {}},
          {3, "1490nm", "Pass-Warn", -9.50},
          {4, "1550nm", "Pass-Warn", -8.50},
          {5, "1577nm", "Warn-Fail", -14.49},
          {6, "1625nm", "above Pass", 0.49},
          {7, "1270nm", nullptr, {}},
          {9, "1625nm", nullptr, {}}},
         {"1270nm: 0 above Pass, 0 Pass-Warn, 0 Warn-Fail, 1 below Fail",
          "1310nm: 0 above Pass, 0 Pass-Warn, 0 Warn-Fail, 0 below Fail",
          "1490nm: 0 above Pass, 1 Pass-Warn, 0 Warn-Fail, 0 below Fail",
          "1550nm: 0 above Pass, 1 Pass-Warn, 0 Warn-Fail, 0 below Fail",
          "1577nm: 0 above Pass, 0 Pass-Warn, 1 Warn-Fail, 0 below Fail",
          "1625nm: 1 above Pass, 0 Pass-Warn, 0 Warn-Fail, 0 below Fail"}},
        // 'D' records against the limits -5/-35, 0/-40, 10/-45: 1 relative over -10.00 dBm:
        // 1.5 dB is above -5 (High), -2.25 dB (-12.25 dBm), 0.00 dB (-10.00 dBm); 2 absolute
        // -12.34, -20.50 (Warn itself), -30.00 dBm; 3 High, Low, High. 1270 and 1577 stay empty.
        // The two-letter frames carry three threshold groups, which the RQ8C table keeps as its
        // first three (1270, 1310, 1490 nm): 1550 nm has blank limits, so no band.
        {"RQ8C frames",
         sim::Model::RQ8C,
         sim::Family::TwoLetterFrames,
         3,
         {{1, "1270nm", nullptr, {}},
          {1, "1310nm", "above Pass", {}},
          {1, "1490nm", "Pass-Warn", -1.75},
          {1, "1550nm", "limits not ordered", {}},
          {2, "1310nm", "Pass-Warn", -2.84},
          {2, "1490nm", "Pass-Warn", -10.00},
          {2, "1550nm", "limits not ordered", {}},
          {3, "1310nm", "above Pass", {}},
          {3, "1490nm", "below Fail", {}},
          {3, "1550nm", "limits not ordered", {}}},
         {"1270nm: 0 above Pass, 0 Pass-Warn, 0 Warn-Fail, 0 below Fail",
          "1310nm: 2 above Pass, 1 Pass-Warn, 0 Warn-Fail, 0 below Fail",
          "1490nm: 0 above Pass, 2 Pass-Warn, 0 Warn-Fail, 1 below Fail",
          "1550nm: 0 above Pass, 0 Pass-Warn, 0 Warn-Fail, 0 below Fail, 3 without band",
          "1577nm: 0 above Pass, 0 Pass-Warn, 0 Warn-Fail, 0 below Fail"}},
        // Text replies: 1 -12.34dbm, 1.50db over -10.00dbm (-8.50), -20.00dbm; 2 HI, no 1490
        // ("-"), LOW; 3 10.00dbm, LOW, no 1550.
        {"RQ8A text",
         sim::Model::RQ8A,
         sim::Family::Text,
         3,
         {{1, "1310nm", "Pass-Warn", -2.84},
          {1, "1490nm", "above Pass", 2.00},
          {1, "1550nm", "Pass-Warn", -8.50},
          {2, "1310nm", "above Pass", {}},
          {2, "1490nm", nullptr, {}},
          {2, "1550nm", "below Fail", {}},
          {3, "1310nm", "above Pass", 19.50},
          {3, "1490nm", "below Fail", {}},
          {3, "1550nm", nullptr, {}}},
         {"1310nm: 2 above Pass, 1 Pass-Warn, 0 Warn-Fail, 0 below Fail",
          "1490nm: 1 above Pass, 0 Pass-Warn, 0 Warn-Fail, 1 below Fail",
          "1550nm: 0 above Pass, 1 Pass-Warn, 0 Warn-Fail, 1 below Fail"}},
    };
    return scenarios;
}

}  // namespace tarvex::test
