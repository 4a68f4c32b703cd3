#pragma once
#include <cstdint>

#include "dialogs/ModDialogUt.h"
#include "runtime/Strings.h"

struct StimulationRecord;
struct StimChannelRecord;

// The photometry extension window of the pulse generator editor and the
// timing of photometry and imaging stimuli.

extern DialogRecord Dialog_PhotometryPgf;

void InitModule_PhotometryPgf();
// Disposes of the window.
void Shutdown_PhotometryPgf();
// Builds the extension window once per run; FALSE when it cannot be built.
bool InitDialog_PhotometryPgf();
// Opens the extension for the editor's present channel.
void Show_PhotometryPgf();
// Adapts the photometry and imaging channels of a sequence of the data
// file's stimulus tree before acquisition; FALSE with the reason.
bool AdjustStimulus_PhotometryPgf(StimulationRecord* sequence, StringRef message);
// FALSE when the channel has fewer segments than its segments per cycle
// (with imaging on, segments per cycle below 2 become 2).
bool EnoughSegments_PhotometryPgf(StimChannelRecord* channel);
// The duration of one cycle of the channel (sweep 1); FALSE (with alerts,
// their messages) when a segment is missing or too short.
bool GetCycleLength_PhotometryPgf(StimulationRecord* sequence, StimChannelRecord* channel, bool alerts,
                                  double& length);
// The middle of segment n within the channel's template (0 when missing).
double GetTimePosition_PhotometryPgf(StimulationRecord* sequence, StimChannelRecord* channel, int32_t n);
// Frames of one imaging cycle (0..3).
int32_t GetFramesPerCycle_PhotometryPgf(StimulationRecord* sequence, StimChannelRecord* cameraChannel);
// The wavelength of imaging kind 11..13's frame, truncated; 0 when none.
int32_t GetImagingWavelength_PhotometryPgf(StimulationRecord* sequence, int32_t kind);
// The first channel that has an output and the option bit.
bool GetTargetDASource_PhotometryPgf(StimulationRecord* sequence, uint16_t optionBit, StimChannelRecord*& channel,
                                     int32_t& position);
