#pragma once

// The impedance spectroscopy method, as far as start-up uses it: the ranging
// settings saved at the start of a run.

extern bool OldAutoRanging_EIS_Method;
extern bool OldAutoRangingDefined_EIS_Method;
extern bool OldStimRanging_EIS_Method;
extern bool OldStimRangingDefined_EIS_Method;

// Nothing saved.
void InitModule_EIS_Method();
