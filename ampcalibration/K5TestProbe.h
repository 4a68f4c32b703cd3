#pragma once
#include <cstdint>

#include "ampcalibration/K5Protocol.h"

// The calibration steps that involve the probe: the operator prompts for the
// model circuit, its 10 MOhm switch position or a shielded, empty probe
// input, each verified by a gain measurement through the model circuit; and
// the adjustment of the reference gain-trim DAC of 'Y' boards, a zero-crossing
// search on the probe's response to a 0.1 V step (also used by the Zento 58's
// board controls in normal operation).

// The DAC value found (NaN when none); FALSE without a trim DAC or when the
// search does not converge within 100 measurements.
bool AdjustRefGainTrimDac_K5TestProbe(bool verbose, double& value);
void RefGainTrimDacMinMax_K5TestProbe(double& at3995, double& at100);
bool CalibrateRefGainTrimDac_K5TestProbe(K5TestResults& results);
bool RequestRefGainTrimDac_K5TestProbe();
double MK5_SwitchGain_K5TestProbe();
bool Request10MOhmResistor_K5TestProbe();
bool RequestRemoveAndShield_K5TestProbe(bool announce, bool allProbes);
// Installs the adjustment into the Zento 58's board controls.
void InitModule_K5TestProbe();
