#pragma once
#include <cstdint>

#include "runtime/Parser.h"
#include "runtime/Strings.h"
#include "stimulus/Stim.h"

// The DA template generator: before every sweep it builds the main, leak and
// alternate-leak templates of every output channel in DAC units, the levels
// held after them, and the channel information the AD/DA interface needs;
// templates that the next sweep would repeat are kept. Also the segment
// waveforms and the DA scaling (factor, lookup table, equation "AMPL").

constexpr int32_t Slots_StimGen = 14;
constexpr int32_t DigitalSlot_StimGen = 8;

// Per DA slot, read by the acquisition engine.
extern int16_t* MainPulse_StimGen[Slots_StimGen];
extern int16_t* LeakPulse_StimGen[Slots_StimGen];
extern int16_t* AltLPulse_StimGen[Slots_StimGen];
extern int16_t HoldDacUnits_StimGen[Slots_StimGen];
extern int16_t LeakHoldDacUnits_StimGen[Slots_StimGen];
extern double LastAmplitudes_StimGen[Slots_StimGen];
extern double StimHolding_StimGen[Slots_StimGen];

// Sweeps up to this many seconds may run in immediate mode ("ADWait.On"); 0 none.
extern double ImmediateLimit_StimGen;
// Samples output after the stimulus ("AfterStimPoints.On"), 0..16; 8 by default.
extern int32_t AfterStimPoints_StimGen;

// The scaling of DA channels 0..7: 1 lookup table, 2 equation, any other
// value the factor. The lookup table lists (key, value) pairs by falling key.
constexpr int32_t ScaledDacs_StimGen = 8;
constexpr int32_t LookupPairs_StimGen = 60;
struct DacScaling {
  uint8_t Mode;
  double Factor;
  char Equation[257];
};
struct DacLookupTable {
  double TableFactor;  // not used by the conversion
  double Pairs[LookupPairs_StimGen][2];
  int32_t CountLess2;  // the pair count less 2
  bool Enabled;
};
extern DacScaling DacScalings_StimGen[ScaledDacs_StimGen];
extern DacLookupTable DacTables_StimGen[ScaledDacs_StimGen];

// What other subsystems contribute; each default is what a program without
// that subsystem does.
// The amplifier's stimulus scale of a DA channel: FALSE without an amplifier.
extern bool (*Hook_AmplStimFactor_Kova5n)(int32_t dacChannel, double& factor, double& offset);
extern double (*Hook_GetCCMultiplier_Kova5n)(int32_t dacChannel);
// The amplifier's mode-switch templates; no amplifier here supports them.
extern bool (*Hook_MakeVCModeSwitchTemplate_Amplifier)(int16_t* buffer, int32_t level, int32_t position,
                                                       int32_t count, StringRef message);
extern bool (*Hook_MakeCCModeSwitchTemplate_Amplifier)(int16_t* buffer, int32_t level, int32_t position,
                                                       int32_t count, StringRef message);
extern bool (*Hook_IsGapFree_GapFree)();
// A light source's control volts for a wavelength (unchanged without one) and
// its resting wavelength (0 without one).
extern double (*Hook_WavelengthToVolts_Photometry)(double wavelength);
extern double (*Hook_GetResting_Photometry)();
// Writes n samples of a unit-amplitude chirp; lead: pre-chirp samples placed
// before the segment start. Without the chirp module: zeros.
extern void (*Hook_MakeChirpTemplate_Chirp)(StimulationRecord* sequence, StimChannelRecord* channel,
                                            StimSegmentRecord* segment, int32_t sweep, double duration, int32_t n,
                                            float* samples, int32_t& lead);
// The word operations of the data files' vector utilities: each word :=
// (word AND mask) OR value; SetBit leaves the vector for value 0 with mask 0
// or 65535. The defaults do the same.
extern void (*Hook_SetBit_VectorUt)(uint16_t* vector, int32_t n, uint16_t mask, uint16_t value);
extern void (*Hook_SetBits_VectorUt)(uint16_t* vector, int32_t n, uint16_t mask, uint16_t value);
// Redraws the pulse generator's item of parameter index (0..9).
extern void (*Hook_UpdateParamItem_PgfDialog)(int32_t index);
// Names of the equations' parser extension other than "AMPL".
extern ExtensionProc Hook_ParserExtension_ParserProcs;

bool Stimulus_StimGen(StimulationRecord* sequence, int32_t sweep, int32_t& totalPoints, int32_t& leakPoints,
                      int32_t switchChannel, int32_t switchSegment, bool gapFree);
bool ValidSeq_StimGen(StimulationRecord* sequence, int32_t sweep);
void InvalidateSeq_StimGen();
void Reset_StimGen();
double PresentHolding_StimGen(StimulationRecord* sequence, StimChannelRecord* channel, int32_t sweep);
double ScaledDacValue_StimGen(double value, int32_t dacChannel, bool scaled);
int32_t GetChannelInfo_StimGen(StimulationRecord* sequence, bool keepInterval, double& minInterval);
double NearestSampleInterval_StimGen(StimulationRecord* sequence);
bool ImmediateMode_StimGen(double duration, bool ask);
int16_t* GetHardLeakBuffer_StimGen();

// Clears the generator's buffers and, unless in GLP mode, reads its marker files.
void InitModule_StimGen();
// Lets the potentiostat's automatics read sequences (automatic sample
// interval, stimulus ranging, filters); called by InitModule_StimGen.
void InstallAmplifier_StimGen();
void Shutdown_StimGen();
