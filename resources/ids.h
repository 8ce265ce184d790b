#pragma once

// Control identifiers of the program's windows, kept as the meter program has always numbered
// them, so a control can be found by its number in code and in the operator documentation.
namespace tarvex::ids {

// Dialog buttons.
inline constexpr int kOk = 1;
inline constexpr int kCancel = 2;

// Main window.
inline constexpr int kTabs = 1000;
inline constexpr int kCompany = 1016;
inline constexpr int kUser = 1017;
inline constexpr int kNote = 1018;
inline constexpr int kCompanyLabel = 1019;
inline constexpr int kUserLabel = 1020;
inline constexpr int kNoteLabel = 1021;

// Device-type choice.
inline constexpr int kDeviceRq7a = 1030;
inline constexpr int kDeviceRq8a = 1031;
inline constexpr int kDeviceRv7b = 1032;
inline constexpr int kDeviceRq8c = 1033;

// Threshold page.
inline constexpr int kThresholdGrid = 1002;
inline constexpr int kThresholdUpload = 1004;
inline constexpr int kThresholdSet = 1005;
inline constexpr int kThresholdSave = 1006;
inline constexpr int kThresholdProgress = 1015;
inline constexpr int kThresholdStatus = 1022;
inline constexpr int kThresholdOpen = 1007;
inline constexpr int kThresholdHistory = 1008;

// Optical Power page.
inline constexpr int kPowerGrid = 1003;
inline constexpr int kPowerUpload = 1005;
inline constexpr int kPowerSave = 1006;
inline constexpr int kPowerProgress = 1014;
inline constexpr int kPowerStatus = 1022;
inline constexpr int kPowerReport = 1007;
inline constexpr int kPowerChart = 1008;
inline constexpr int kPowerHistory = 1009;
inline constexpr int kPowerBands = 1012;

// Adjust value page.
inline constexpr int kAdjustUpload = 1006;
inline constexpr int kAdjustSet = 1024;
inline constexpr int kAdjustReset = 1010;
inline constexpr int kAdjustProgress = 1029;
inline constexpr int kFactorCw1310 = 1025;
inline constexpr int kFactorBu1310 = 1026;
inline constexpr int kFactorCw1490 = 1027;
inline constexpr int kFactorCw1550 = 1028;
inline constexpr int kFactorCw1270 = 1030;
inline constexpr int kFactorCw1577 = 1031;
inline constexpr int kFactorBu1270 = 1032;

}  // namespace tarvex::ids
