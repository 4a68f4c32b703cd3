#include "ampcalibration/K5MakeAuto.h"

double Nominal_K5MakeAuto[3][3] = {};

void InitModule_K5MakeAuto()
{
  const double maxima[3] = {4.5e-12, 6e-12, 2.4e-12};
  for (int32_t i = 0; i < 3; ++i) {
    Nominal_K5MakeAuto[i][0] = 0.0;
    Nominal_K5MakeAuto[i][1] = maxima[i] / 9.0;
    Nominal_K5MakeAuto[i][2] = maxima[i];
  }
}
