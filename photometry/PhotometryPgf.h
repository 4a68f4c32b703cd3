#pragma once
#include <cstdint>

#include "dialogs/ModDialogUt.h"
#include "runtime/Strings.h"
#include "stimulus/Stim.h"

struct TreeDescriptor;

// Photometry and imaging inside stimulus sequences: the timing of the
// wavelength and camera channels (cycles, frames, compression of the region
// channels), the expansion of one defined cycle over the sweep, and the small
// window the pulse generator editor opens beside itself to edit them.

// The window's dialog record.
extern DialogRecord Dialog_PhotometryPgf;
// TRUE while the window is open; the editor clears it when it is activated.
extern bool InPgfExtension_PhotometryPgf;
// The camera may read a frame out while the next one is exposed.
extern bool IsOverlapReadout_PhotometryPgf;

// The segments of a sequence's camera channel in the order of one cycle.
constexpr int32_t ImagingCycleSegments_PhotometryPgf = 9;
// Trigger level of a camera pulse on a DA channel and on a digital output.
constexpr double DacTriggerLevel_PhotometryPgf = 5.0;
constexpr double DigitalTriggerLevel_PhotometryPgf = 1.0;

// Timing of a sequence: first channel with an output and the option bit.
bool GetTargetDASource_PhotometryPgf(StimulationRecord* sequence, uint16_t option, StimChannelRecord*& channel,
                                     int32_t& position);
bool GetCycleLength_PhotometryPgf(StimulationRecord* sequence, StimChannelRecord* channel, bool alerts,
                                  double& length);
double GetCycleDuration_PhotometryPgf(StimulationRecord* sequence, StimChannelRecord* camera);
int32_t GetFramesPerCycle_PhotometryPgf(StimulationRecord* sequence, StimChannelRecord* camera);
double GetTimePosition_PhotometryPgf(StimulationRecord* sequence, StimChannelRecord* channel, int32_t segment);
void GetImagingCompressionFields_PhotometryPgf(StimulationRecord* sequence, StimChannelRecord* camera,
                                               double cycleDuration, int32_t photoKind, int32_t& factor,
                                               int32_t& offset);
int32_t GetImagingWavelength_PhotometryPgf(StimulationRecord* sequence, int32_t photoKind);

// The imaging timing of a sequence as the editor and the imaging program see it.
struct ImagingTiming_PhotometryPgf {
  double DeadTime;
  double Resting;
  double Wavelength[3];
  double StartWait;
  double Exposure[3];
  double Readout;
  double CycleTime;
  bool Adapt;
  int32_t Cycles;
  int32_t RoiCount;
};

// FALSE only without a sequence.
bool GetImagingParameters_PhotometryPgf(StimulationRecord* sequence, bool fromSequence,
                                        ImagingTiming_PhotometryPgf& timing);
// Writes the camera and wavelength channels of one imaging cycle (segments 1
// to 10) into the sequence of the stimulus tree; the values of timing other
// than DeadTime and Resting are used.
bool SetImagingParameters_PhotometryPgf(TreeDescriptor* tree, StimulationRecord* sequence,
                                        const ImagingTiming_PhotometryPgf& timing, bool alerts);
void DoEnableOverlapReadout_PhotometryPgf(bool on);
bool DurationNotZero_PhotometryPgf(StimChannelRecord* channel, int32_t segment);
bool EnoughSegments_PhotometryPgf(StimChannelRecord* channel);

// Expansion. The tree is the one holding the sequence.
// Adapts the photometry and imaging channels of a sequence before
// acquisition (its tree: the stimulus pool); FALSE with the reason.
bool AdjustStimulus_PhotometryPgf(StimulationRecord* sequence, StringRef message);
bool ExpandImaging_PhotometryPgf(TreeDescriptor* tree, StimulationRecord* sequence, StringRef message);
void RemoveImaging_PhotometryPgf(TreeDescriptor* tree, StimulationRecord* sequence);
// A region channel: computed AD source and photometry kind 11..15.
bool IsImagingChannel_PhotometryPgf(const StimChannelRecord* channel);
// The channel's last segments (keep 0: its output and options) go; see the
// walk in the source.
void RemoveExcess_PhotometryPgf(TreeDescriptor* tree, StimulationRecord* sequence, uint16_t option, int32_t keep);
void RemoveImagingRoiChannels_PhotometryPgf(TreeDescriptor* tree, StimulationRecord* sequence);

// The editor extension window.
void Show_PhotometryPgf();
bool InitDialog_PhotometryPgf();
void DoCancel_PhotometryPgf();

void InitModule_PhotometryPgf();
// Disposes of the window.
void Shutdown_PhotometryPgf();
