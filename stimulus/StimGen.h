#pragma once
#include <cstdint>

// The stimulus generator: its DA template buffers and the options that
// marker files set.

// Sweeps up to this many points are output at once ("ADWait.On"); 0 none.
extern double ImmediateLimit_StimGen;
// Points output after the stimulus ("AfterStimPoints.On"), 0..16; 8 by default.
extern int32_t AfterStimPoints_StimGen;
// Size in points of the DA template buffer; 0 while none is allocated.
extern int32_t TemplateSize_StimGen;

// Clears the generator's buffers and, unless in GLP mode, reads its marker files.
void InitModule_StimGen();
