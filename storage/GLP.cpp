/*
 * Holds the calibration-validity switches and judges a calibration's age against the validity
 * period in days.
 */
#include "storage/GLP.h"

#include "runtime/RealTime.h"

bool Check_GLP = false;
bool Enforce_GLP = false;
double CalibExpiry_GLP = DefaultCalibExpiry_GLP;

void InitModule_GLP() {
  Check_GLP = false;
  Enforce_GLP = false;
  CalibExpiry_GLP = DefaultCalibExpiry_GLP;
}

bool CheckExpiration_GLP(StringRef date, double& age) {
  const int32_t n = Length_Strings(date);
  // "05-Mar-2020" passes; "2020" is shorter than 7, so it is cleared and its age counts from time
  // zero.
  if (n > 0 && (n < 7 || date.Chars[2] != '-' || date.Chars[6] != '-'))
    Clear_Strings(date);
  const double dated = Length_Strings(date) == 0 ? 0.0 : FromDate_RealTime(date);
  // Dividing by 86400, the seconds in a day, gives the age in days.
  age = (GetTime_RealTime() - dated) / 86400.0;
  if (CalibExpiry_GLP <= 0.0)
    return true;
  return age < CalibExpiry_GLP;
}
