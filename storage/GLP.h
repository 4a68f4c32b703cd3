#pragma once
#include <cstdint>

#include "runtime/Strings.h"

// Calibration validity (good laboratory practice): whether checksums of
// calibration data are to be insisted on and whether calibrations older than
// a validity period are refused.

constexpr double DefaultCalibExpiry_GLP = 366.0;  // days

extern bool Check_GLP;          // verify checksums of calibration data
extern bool Enforce_GLP;        // verify checksums and refuse expired calibrations
extern double CalibExpiry_GLP;  // validity in days; 0 or less: never expires

// Sets the three variables to FALSE, FALSE and 366 days.
void InitModule_GLP();
// age := days from the calibration date (dd-Mon-yyyy) to now. A
// date without '-' as its third and seventh character is made empty and dates
// from the start of the time base. TRUE while the calibration is valid.
bool CheckExpiration_GLP(StringRef date, double& age);
