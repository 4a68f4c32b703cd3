#include "ampcalibration/K5AutoCal.h"

bool Error_K5AutoCal = false;

void InitModule_K5AutoCal() { Error_K5AutoCal = false; }
