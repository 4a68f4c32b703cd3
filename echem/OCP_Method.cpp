#include "echem/OCP_Method.h"

bool OldStimRanging_OCP_Method = false;
bool OldStimRangingDefined_OCP_Method = false;

void InitModule_OCP_Method() {
  OldStimRanging_OCP_Method = false;
  OldStimRangingDefined_OCP_Method = false;
}
