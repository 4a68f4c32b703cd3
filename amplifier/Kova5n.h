#pragma once
#include <cstdint>

#include "potentiostat/ZentoTypes.h"

// What the acquisition engine asks of the amplifier while it builds, runs
// and stores a series: which channels belong to an amplifier, how a stimulus
// becomes DAC units, what a trace records of the amplifier, the processing
// after every sweep (displays, charge, break test, current range) and the
// checks of a sequence against the amplifier's mode. The module keeps no state
// of its own; it works on State_ZentoTypes and States_ZentoTypes.
//
// The stimulus and trace records live in folders above this one; their
// callers hand over the fields the amplifier reads and writes in the two
// small records below.

// The part of a stimulus channel record the amplifier reads, and the three
// bytes CheckMode_Kova5n fills in (the caller copies them back).
struct AmplChannel_Kova5n {
  int16_t DacChannel;
  uint8_t DacMode;         // 1 analogue DAC channel
  uint8_t AmplMode;        // 0 any, 1 potentiostatic only, 2 galvanostatic only
  int16_t AdcChannel;
  uint8_t AdcMode;         // 1 ADC read through the amplifier
  double AdcFactor;        // volts to the channel's unit
  uint8_t BreakMode;       // 1 above, 2 below, 3 magnitude above the level
  double BreakLevel;
  bool RelativeToHolding;  // segment amplitudes are relative to the holding value
  bool Compressed;
  int32_t CompressionFactor;
  uint8_t IsCurrent;
  uint8_t IsVoltage;
  uint8_t TraceKind;       // 3 potentiostatic, 4 galvanostatic, 6 other
};

// The amplifier fields of a trace record.
struct AmplTrace_Kova5n {
  uint8_t AmplIndex;
  uint8_t RecordingMode;   // 3 potentiostatic, 4 galvanostatic
  double Holding;
  double Bandwidth;        // Hz
  double CellPotential;
  double SealResistance;   // the electrode area
  double PipetteResistance;
  // The slow capacitance and series conductance the amplifier compensates
  // (the patch-clamp board's C-slow); 0 for a potentiostat and while C-slow
  // is off. The lock-in adds back what was compensated.
  double CSlow;
  double GSeries;
  int32_t ExternalSolution;
  double Correction;       // the Zento 50's DC correction of the trace
  double SampleInterval;   // s
  double DataFactor;       // from the data-factor service
  double DataOffset;
  double StoredFactor;     // the factor the samples were stored with
  bool IsCurrent;
  bool IsVoltage;
  uint16_t Flags;
};

constexpr uint16_t OverloadFlag_Kova5n = 32;
constexpr uint8_t BreakAbove_Kova5n = 1;
constexpr uint8_t BreakBelow_Kova5n = 2;
constexpr uint8_t BreakMagnitude_Kova5n = 3;

// Channel membership; the two ADC tests also store their answer in the
// channel's IsCurrent / IsVoltage byte.
bool IsImonAdc_Kova5n(AmplChannel_Kova5n& channel);
bool IsVmonAdc_Kova5n(AmplChannel_Kova5n& channel);
// The same tests for a bare ADC number of kind 1.
bool IsImonAdcNumber_Kova5n(int32_t adc);
bool IsVmonAdcNumber_Kova5n(int32_t adc);
bool IsStimDac_Kova5n(int32_t dac);

// Stimulus scaling. FALSE (nothing set) for a DAC that is no amplifier's.
bool AmplStimFactor_Kova5n(int32_t dac, double& factor, double& offset);
double GetMultiplier_Kova5n();
double GetCCMultiplier_Kova5n(int32_t dac);
double MaxDacVolt_Kova5n(int32_t dac, bool currentClamp);
struct FilterSequence_PotAuto;
// The automatic filters of the sequence (the automatics' own).
int32_t SetFilterFactor_Kova5n(const FilterSequence_PotAuto& sequence);
struct StimulationRecord;
// The same for a stimulus sequence, summed up by the stimulus module.
int32_t SetFilterFactor_Kova5n(StimulationRecord* sequence);

// Trace and series records.
void FillTraceParams_Kova5n(AmplTrace_Kova5n& trace, const AmplChannel_Kova5n& channel, int32_t adc);
void FixupAdcFactor_Kova5n(AmplTrace_Kova5n& trace, int32_t adc, double& factor, double& offset, bool raw);
// Copies the amplifier states into the series' state slots when count < 2;
// second is nullptr-safe and only written when there is another amplifier.
bool FillAmplSeries_Kova5n(ZentoState& first, ZentoState* second, int32_t count);
int32_t AddAmplSeries_Kova5n();
bool AddSolutions_Kova5n();

// After a sweep. samples are count values in the trace's units; with
// firstBlock FALSE samples[-1] is the last sample of the block before, which
// the caller guarantees to belong to the same trace. FALSE asks the
// acquisition to stop (break condition).
bool ProcessData_Kova5n(const AmplChannel_Kova5n& channel, const AmplTrace_Kova5n& trace, const float* samples,
                        int32_t count, bool setTime, bool firstBlock, bool& checkTime, bool& update);
void UpdateAfterAq_Kova5n();
// One DAC of the running sweep and the last sample of its DA template.
struct AmplSweepDac_Kova5n {
  int16_t Dac;
  int16_t LastValue;
};
bool AutoCurrentRange_Kova5n(const AmplSweepDac_Kova5n* dacs, int32_t dacCount, int32_t sweepPoints);
void SetLastSegAmpl_Kova5n(const AmplChannel_Kova5n& channel, double value, int32_t dac);

// Sequence checks.
bool CheckMode_Kova5n(AmplChannel_Kova5n* channels, int32_t count);
// One current trace of a sweep: its amplifier index, whether it is a current
// trace, and its flags (the overload bit is set here).
void FixupClipping_Kova5n(AmplTrace_Kova5n* traces, int32_t count);
// Whether the amplifier of a current trace with this amplifier index reported
// overload at the last read (FALSE for models the program does not control).
bool Overload_Kova5n(int32_t amplIndex);
void SetDefaultSettings_Kova5n();

// Window items the displays above redraw.
constexpr int32_t VoltageItem1_Kova5n = 16;
constexpr int32_t VoltageItem2_Kova5n = 18;
constexpr int32_t CurrentItem1_Kova5n = 20;
constexpr int32_t CurrentItem2_Kova5n = 22;
constexpr int32_t AnodicItem_Kova5n = 24;
constexpr int32_t CathodicItem_Kova5n = 27;
constexpr int32_t EInitialItem_Kova5n = 30;

// What this module calls of the potentiostat window, the I/O controls and
// the holding output, installed by their owners. The defaults are the
// headless behaviour: no window items to show, the inverse corrections of
// the window's displays done here, the holding value only noted.
extern bool (*Hook_SecondAmplifier_PotDialog)(int32_t& other);
extern void (*Hook_ShowValue_PotDialog)(int32_t item, double value, bool redraw);
extern void (*Hook_UndoCorrectCurrent_PotDialog)(double& value);
extern void (*Hook_UndoCorrectVoltage_PotDialog)(double& value);
extern bool (*Hook_IsZentoAmpl_PotDialog)();
extern void (*Hook_CheckOverload_PotDialog)(bool display);
extern void (*Hook_UpdateAdc_IOControls)(int32_t adc);
extern void (*Hook_SetVHold_Amplifier)();
extern void (*Hook_DoSetVHold_Amplifier)(int32_t dac, int32_t mode, double value, double& eInitial,
                                         double& iInitial);
extern void (*Hook_OutputVoltage_Amplifier)(int32_t dac, double value);
extern void (*Hook_RefreshAdcAndDacValues_PotAmplInit)(int32_t slot);
extern void (*Hook_DataFactor_Kova5n)(const AmplTrace_Kova5n& trace, double& factor, double& offset);
