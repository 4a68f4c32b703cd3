#pragma once
#include <cstdint>

#include "stimulus/Stim.h"

struct GraphicsWindow;

// The stimulus picture of the pulse generator editor: the active channel or
// all channels with a DA output, all sweeps or the first or last one, scaled
// so that the whole stimulus fits, with the stored-data region, out-of-range
// bands, the selected segment and the level after the sequence marked.

// Clears the window and draws one channel ("No D/A-output" without a DA output).
void DrawChannel_PgfPicture(StimulationRecord* sequence, StimChannelRecord* channel, GraphicsWindow* window,
                            bool firstSweepOnly, bool lastSweep);
// Clears the window and draws every channel with a DA output, the active one on top.
void DrawStimulation_PgfPicture(StimulationRecord* sequence, StimChannelRecord* active, GraphicsWindow* window,
                                bool firstSweepOnly, bool lastSweep);
// The holding level of the channel in sweep n.
double GetHolding_PgfPicture(int32_t n, StimulationRecord* sequence, StimChannelRecord* channel);
