#pragma once
#include <cstdint>

#include "ampcalibration/K5Protocol.h"

// The automatic calibration of one unit (board and selector position) of the
// patch-clamp amplifier engine into its scale record: the steps for gains
// and compensation circuits, filters, stimulus scale, offsets and injection
// capacitors, the high-frequency compensation, the sequence that runs them
// for the normal and the extended stimulus range, and the pipette offsets.

// A calibration fault was found; the first one's text is ErrorText_TestIO.
extern bool Error_K5AutoCal;

void InitModule_K5AutoCal();

// Gains and compensation circuits.
bool InitialSetup_K5AutoCal();
void CFast1_K5AutoCal();
void CFast2_K5AutoCal();
void CSlow_K5AutoCal();
void GSeries_K5AutoCal();
void RsComp_K5AutoCal();
void RsFraction_K5AutoCal();
void GLeak_K5AutoCal();

// The stimulus scale and the offsets.
void StimScale_K5AutoCal();
void VCStimOffsets_K5AutoCal();
// The probe offset DAC value of the present current range.
int32_t SimpleProbeOffset_K5AutoCal();
void ProbeOffset_K5AutoCal();
void VpOffset_K5AutoCal();
void VmonGainAndOffset_K5AutoCal();

// Filters, capacitors, current clamp and the high-frequency compensation.
void Filter2_K5AutoCal();
void CCStimOffsets_K5AutoCal();
void InjectionCapacitors_K5AutoCal();
// The filter-1 bandwidths (Hz) go into the scale's four spare values.
void F1Bandwidth_K5AutoCal();
void FullHFCompensation_K5AutoCal(K5HFResults& results);

// The sequence: the normal stimulus reference (with the high-frequency
// compensation into results), the extended reference, the label and the
// pipette offsets of the three current ranges.
bool CalibAll_NoVrefX2_K5AutoCal(K5HFResults& results);
bool Calib_VrefX2_K5AutoCal();
void SetATag_K5AutoCal(ConstStringRef tag);
bool VpOffsets_K5AutoCal(bool freeze, bool load);

// Shared by the steps (also of the current-clamp offsets).
bool DoAbort_K5AutoCal();
double Dac12Val_K5AutoCal(double& x);
double Dac8Val_K5AutoCal(double& x);
double StimScaler_K5AutoCal();
double AutoGain_K5AutoCal(double expected);
void WaitForIntegrator_K5AutoCal();
void ErrorAlert_K5AutoCal();
// Sets the error flag; the text only when no fault was found before.
void SetError_K5AutoCal(ConstStringRef text);
