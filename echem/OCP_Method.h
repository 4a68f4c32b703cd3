#pragma once

// The open-circuit potential method, as far as start-up uses it: the
// stimulus-ranging setting saved at the start of a run, restored at its end.

extern bool OldStimRanging_OCP_Method;
extern bool OldStimRangingDefined_OCP_Method;

// Nothing saved.
void InitModule_OCP_Method();
