#pragma once
#include <cstdint>

#include "potentiostat/ZentoTypes.h"

// The adjustments the potentiostat side makes by itself: the automatic
// current range (with a noise look-ahead before stepping to a more sensitive
// range), the auto zero of the current offset, the automatic filters from one
// bandwidth, and the current range that fits a holding current. They act on
// the active or the second amplifier's state through the family's front
// panel. Nothing is kept between calls.

// Ranges the active amplifier's current for up to 0.6 s; always TRUE.
bool AutoCurrentRange_PotAuto();
// One ranging step from the idle monitor while the window is open, nothing
// acquires, "Pot_AutoRange" is on and no Zento 80 range reply is pending.
void CheckAutoCurrentRange_PotAuto();
void AutoZero_PotAuto();
// Installs the operations where the drivers below call them.
void InitModule_PotAuto();

void SetStimFilter_PotAuto(double bandwidth);
void SetCurrFilterFreq_PotAuto(int32_t amplifier, double bandwidth, bool& changed, bool& notchDone,
                               double& oldFrequency, double& newFrequency);
void SetVmonBandwidth_PotAuto(int32_t amplifier, double bandwidth, bool& notchDone);
// Bandwidth (Hz) to the Zento 50 filter index 0..6.
uint8_t Z5BandwidthToFilter_PotAuto(double bandwidth);
// The Zento 70/80 stimulus filter index for a bandwidth, with or without the
// fine filter set.
uint8_t Z7StimFilterIndex_PotAuto(double bandwidth, bool fineSet);

// Makes the Zento 50 current range fit a holding current (galvanostatic).
void CurrentToCurrentRange_PotAuto(double current, const ZentoState& state, int32_t amplifier);

// The sample interval and compression of a stimulus sequence. The stimulus
// tree lives above this folder: its caller sums each channel up in these
// records (segment classes and durations, the channel's maximal scan rate
// times its DA scale, the lock-in cycle) and copies the results back.
struct AutoSampleSegment_PotAuto {
  uint8_t SegmentClass;  // 0 constant, 1 ramp, 2 continuous, 3 sine, 4 square, 5 chirp
  double Duration;       // s
};
struct AutoSampleChannel_PotAuto {
  uint8_t StimToDacMode;         // 0 no DA output, 1 the DA follows the stimulus
  uint8_t AmplMode;              // 2 current clamp / galvanostatic
  uint8_t AdcMode;
  bool LockInStimulus;           // a square segment counts as the lock-in's sine
  double SineCycle;              // s, the lock-in cycle of its first sine or square segment
  double MaxScanRate;            // V/s (or A/s) of its ramps, times its DA scale
  const AutoSampleSegment_PotAuto* Segments;
  int32_t SegmentCount;
  // Results.
  int32_t CompressionFactor;
  int32_t CompressionSkip;
  int32_t CompressionPoints;
  uint16_t CompressionMode;
};
struct AutoSampleSequence_PotAuto {
  double TemplateLength;         // s, the longest sweep's template
  double SampleInterval;         // result
  double FilterFactor;           // result
  AutoSampleChannel_PotAuto* Channels;
  int32_t ChannelCount;
};
// The compression mode of a compressed channel: 4-byte real and mean.
constexpr uint16_t CompressedMode_PotAuto = 3;
// FALSE with the reason in errorText (256 characters) on refusal; the
// sequence is then unchanged.
bool SetAutoSample_PotAuto(AutoSampleSequence_PotAuto& sequence, bool allowContinuous, StringRef errorText);
// The largest of 1, 2 or 5 times its decade not above the interval, in whole
// interface ticks, as the interface runs it for the sequence.
double NearestSampleInterval_PotAuto(double interval);

// The automatic filters of a sequence before it runs, summed up by its
// caller: per channel its DA and AD channels and modes, and the lock-in cycle
// of its first sine (or lock-in square) segment, 0 when it has none.
struct FilterChannel_PotAuto {
  uint8_t StimToDacMode;
  int16_t DacChannel;
  uint8_t AdcMode;
  int16_t AdcChannel;
  double LockInCycle;  // s
};
struct FilterSequence_PotAuto {
  double SampleInterval;
  double FilterFactor;
  const FilterChannel_PotAuto* Channels;
  int32_t ChannelCount;
};
// Only with "AutoFilter" on, a register-controlled potentiostat and a filter
// factor above 0; callers ignore the result.
int32_t SetFilterFactor_PotAuto(const FilterSequence_PotAuto& sequence);

// Stimulus ranging of the Zento 50 family for a sequence summed up by its
// caller: each channel's DA channel, whether it follows the stimulus with
// "StimScale", and its voltage range around a holding value.
struct StimRangeChannel_PotAuto {
  uint8_t StimToDacMode;  // 1 the DA follows the stimulus
  int16_t DacChannel;
  bool StimScale;         // option bit 0
};
struct StimRangeSequence_PotAuto {
  const StimRangeChannel_PotAuto* Channels;
  int32_t ChannelCount;
  void* Context;
  void (*VoltRange)(void* context, int32_t channel, double holding, double& min, double& max);
};
// Ranges the second amplifier (when there is one), then the active one;
// nothing unless the type is 1 and "Pot_StimRange" is on.
void StimRanging_PotAuto(const StimRangeSequence_PotAuto& sequence);
// The amplitude span of a state's stimulus: FALSE without channels, else
// whether minimum and maximum differ; peak is 1.2 x the larger magnitude.
bool FindMinMaxAmplitudes_PotAuto(const ZentoState& state, const StimRangeSequence_PotAuto& sequence,
                                  double& min, double& max, double& peak);

// The ranging step's direction and whether it moved, exposed for the idle
// monitor's single step. TRUE when the range changed.
bool SingleAutoCurrentRange_PotAuto(double current, bool& up, bool& started);

// What the automatics call of the potentiostat window, the Zento 80 driver,
// the I/O controls and the service panel, installed by their owners. Without
// the window the range list is the front panel's present range, stepping
// moves it one range, and there is no item-selection mode.
extern int32_t (*Hook_RangeListValue_PotDialog)();
extern void (*Hook_StepGain_PotDialog)(bool up, bool force);
extern bool (*Hook_WindowOpen_PotDialog)();
extern bool (*Hook_ItemSelectionMode_ModDialog)();
// One pass of the parameter monitor and the I/O control window's refresh:
// (time, readAdcs, flag2, flag3, forceNow); forceNow runs the pass at once.
extern void (*Hook_UpdateAll_IOControls)(double time, bool readAdcs, bool flag2, bool flag3, bool forceNow);
extern double (*Hook_ScaledAdcInput_Amplifier)(int32_t adc);
extern void (*Hook_SetBreak_ControlDialog)();
extern bool (*Hook_SetAmplCellMode_PotDialog)(int32_t cellMode, int32_t amplMode);
extern void (*Hook_SetZ7CurrentRange_PotDialog)(int32_t range);
extern void (*Hook_AutoZero_PotDebug)();
extern void (*Hook_UpdateCurrentRange_PotDialog)();
extern void (*Hook_Update_PotDebug)();
extern void (*Hook_DrawItem_PotAuto)(int32_t item);
extern double (*Hook_NearestSampleInterval_StimGen)(double interval);
