#include "echem/CV_Method.h"

bool OldAutoRanging_CV_Method = false;
bool OldAutoRangingDefined_CV_Method = false;
bool OldStimRanging_CV_Method = false;
bool OldStimRangingDefined_CV_Method = false;

void InitModule_CV_Method() {
  OldAutoRanging_CV_Method = false;
  OldAutoRangingDefined_CV_Method = false;
  OldStimRanging_CV_Method = false;
  OldStimRangingDefined_CV_Method = false;
}
