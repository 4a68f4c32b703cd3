#pragma once
#include <cstdint>

// Steps the panel's sources share.

// Probe speed and low-gain current clamp from range and mode.
void SetProbeSpeed_K5Panel();
// Both C-fast components at once; in current clamp a little stays uncompensated.
void SetCFastBoth_K5Panel(double c1, double c2);
// G-leak programmed without storing it.
void ProgramGLeak_K5Panel(double g);
// The current-clamp gain from current range and current-clamp range.
void UpdateCCGain_K5Panel();
// The holding output on the stimulus DAC; v becomes what is set.
void HoldingOutput_K5Panel(double& v);
// The external stimulus scaling DACs; s becomes what is set.
void StimScaleStep_K5Panel(double& s);
// The recomputed monitor bandwidths.
void ImonBandwidth_K5Panel();
void VmonBandwidth_K5Panel();
// The voltage-monitor factor and offset.
void VmonFactor_K5Panel();
