#pragma once

// The cyclic voltammetry method, as far as start-up uses it: the automatic
// ranging and stimulus-ranging settings saved at the start of a run.

extern bool OldAutoRanging_CV_Method;
extern bool OldAutoRangingDefined_CV_Method;
extern bool OldStimRanging_CV_Method;
extern bool OldStimRangingDefined_CV_Method;

// Nothing saved.
void InitModule_CV_Method();
