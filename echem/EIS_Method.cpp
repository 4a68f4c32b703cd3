#include "echem/EIS_Method.h"

bool OldAutoRanging_EIS_Method = false;
bool OldAutoRangingDefined_EIS_Method = false;
bool OldStimRanging_EIS_Method = false;
bool OldStimRangingDefined_EIS_Method = false;

void InitModule_EIS_Method() {
  OldAutoRanging_EIS_Method = false;
  OldAutoRangingDefined_EIS_Method = false;
  OldStimRanging_EIS_Method = false;
  OldStimRangingDefined_EIS_Method = false;
}
