#pragma once
#include <cstdint>

#include "dialogs/ModDialogUt.h"
#include "runtime/Strings.h"

// The software lock-in's vocabulary: its parameters (a block of the
// configuration record, kept in the configuration file under "LockIn_" keys),
// the 14 result kinds with their names, labels and units, the questions the
// stimulus code asks of a lock-in channel, the checks of lock-in channels and
// segments, the lock-in block of every series and amplifier-state record, and
// the protocol event "LockIn".

struct StimChannelRecord;
struct StimulationRecord;
struct TraceRecord;
struct SeriesRecord;
struct ProtocolEventRecord;

// Fields in the order of their keys, each named after its key without the prefix.
struct LockInParams {
  char ID[9];                   // "LockIn2", or the older "LOCK9.15" with room for its NUL
  char CalibSequence[32];       // calibration sequence in the stimulus pool
  double IntAttenuation;        // found by the last external calibration
  double IntPhase;              // degrees, found by the last external calibration
  double ManualPhaseShift;      // degrees
  double Cycle;                 // s, sine cycle of the last external calibration
  double Interval;              // s, sample interval of the last external calibration
  double SamplingOffset;
  int32_t ReadChannel;          // ADC of the last calibration sequence's first channel
  bool WriteFlag;               // results to the notebook
  uint8_t Calibration;          // 0 measured, 1 calculated, 2 manual
  uint8_t LMode;                // 0 off, 1 sine + DC, 2 piecewise linear, 3 on cell, 4 spectroscopy
  uint8_t AmplType;             // amplifier type the record was made for
  double KovaF2Bandw;           // settings of the amplifier's own lock-in part
  double KovaF2Freq;
  bool KovaStimFiltOn;
  char KovaAmpl;
  char KovaF2Resp;
  char KovaF1;
  char KovaMux;
  char KovaGain;
  double YRange_CM;             // Y ranges given to the result traces
  double YRange_GM;
  double YRange_GS;
  double YRange_RealY;
  double YRange_ImagY;
  double YRange_DC;
  double YRange_CV;
  double YRange_GP;
  double YRange_AdmitY;
  double YRange_RealZ;
  double YRange_ImagZ;
  double YRange_ImpZ;
  double YRange_Phase;
  bool CreateCM;                // result traces the offline computation creates
  bool CreateGM;
  bool CreateGS;
  bool CreateRealY;
  bool CreateImagY;
  bool CreateDC;
  bool CreateAvg;
  bool CreateCV;
  bool CreateGP;
  bool CreateAdmitY;
  bool CreateRealZ;
  bool CreateImagZ;
  bool CreateImpZ;
  bool CreatePhase;
  uint16_t AmplifierSet;        // bit n-1: amplifier n; empty: the active one only
  double Vrev;                  // V, given to lock-in stimulus channels with SetVrev
  int16_t Skip;                 // cycles to skip, given with SetSkip
  bool SetVrev;
  bool SetSkip;
  bool PhaseRange180;           // phase range 0..180 instead of 0..360
  char ParentTrace;             // 0 the linked trace; n the trace with count n
  double ManualAttenuation;
  double TotPhaseShift;         // degrees, last applied by the computation
  double TotAttenuation;        // last applied by the computation
  int16_t PointsToAverage;      // > 0: cycles to average offline
  char AmplVersion;             // not in the file
  char AmplName[32];            // not in the file
};

constexpr char ParamsID_LockIn[] = "LockIn2";
constexpr char OldParamsID_LockIn[] = "LOCK9.15";

// The lock-in block of a series record and of an amplifier-state record: the
// calibration and mode a series was measured with, for offline recomputation.
struct LockInSeriesParams {
  double CalibPhase;        // degrees, of the valid measured calibration; 0 when none
  double CalibAttenuation;  // 0 when none
  double PLPhase;           // degrees, piecewise-linear mode
  double PLFactorA;
  double PLFactorB;
  double TotPhaseShift;     // degrees, applied to the coefficients
  double TotAttenuation;    // applied to the coefficients
  bool CalibValid;
  bool PLValid;
  uint8_t LMode;
  uint8_t Calibration;
};
// Its place in the file records (series 376, amplifier state 16) is the
// caller's; inside the block the reals lie at 0..55, the flags at 64..67.
constexpr int32_t SeriesParamsFileSize_LockIn = 68;

// Result kinds (the ADC channel number of a computed trace).
constexpr int32_t CM_LockIn = 1;
constexpr int32_t GM_LockIn = 2;
constexpr int32_t GS_LockIn = 3;
constexpr int32_t RealY_LockIn = 4;
constexpr int32_t ImagY_LockIn = 5;
constexpr int32_t DC_LockIn = 6;
constexpr int32_t Avg_LockIn = 7;
constexpr int32_t CV_LockIn = 8;
constexpr int32_t GP_LockIn = 9;
constexpr int32_t AdmitY_LockIn = 10;
constexpr int32_t Phase_LockIn = 11;
constexpr int32_t RealZ_LockIn = 12;
constexpr int32_t ImagZ_LockIn = 13;
constexpr int32_t ImpZ_LockIn = 14;
constexpr int32_t Kinds_LockIn = 14;
// More sine points per cycle than this the coefficient tables do not hold.
constexpr int32_t MaxPointsPerCycle_LockIn = 100000;

// Reads (toDisk FALSE) or writes the 59 "LockIn_" keys of the configuration
// file's pass. FALSE when the text file layer holds an error.
bool ProcessSettings_LockIn(bool toDisk);
// Clears the dialog's record, starts the lock-in computation (LockInCalc:
// the settings record in the configuration, its full reset), starts the
// amplifier's lock-in part, and installs every procedure the lower folders
// ask of the lock-in.
void InitModules_LockIn();

// The "LockIn Configuration" dialog.
extern DialogRecord Dialog_LockIn;
// Accepts or resets the loaded settings, then builds the dialog unless it is
// open; TRUE when it exists.
bool Initialize_LockIn(bool switchOn);
// Closes the dialog.
void Shutdown_LockIn();
// Opens the dialog on the user's request: built when needed, to front.
void Configure_LockIn();
void Hide_LockIn();
// The name of lock-in result kind 1..14 ("LockIn_CM" .. "LockIn_Imp|Z|"), else "-".
void GetName_LockIn(int32_t kind, StringRef name);
// The unit of a kind (Mac OS Roman) in voltage or current clamp; "" for others.
const char* Unit_LockIn(int32_t kind, bool currentClamp);
// Kind 1..14 sets the trace's label (with "_" and the amplifier index when it
// is not 0) and its Y unit for its recording mode; other kinds change nothing.
void GetLabel_LockIn(TraceRecord* trace, int32_t kind);
// A new result trace: its label and unit; delayed exactly for the average.
void FillTraceFields_LockIn(TraceRecord* trace, StimChannelRecord* channel);

// Predicates.
bool IsLockInChannel_LockIn(const StimChannelRecord* channel);
bool IsLockInTrace_LockIn(const TraceRecord* trace);
bool IsLockInAverage_LockIn(const TraceRecord* trace);
bool IsLockInStimulus_LockIn(const StimChannelRecord* channel);
bool IsOff_LockIn();
bool UseSineParameters_LockIn(const StimChannelRecord* channel);
bool UseDurationFactor_LockIn(const StimChannelRecord* channel);

// Stimulus parameters of a lock-in stimulus channel, amplitudes resolved
// through their PGF-parameter sources.
double GetSineAmplitude_LockIn(StimChannelRecord* channel);
double GetSquarePosAmplitude_LockIn(StimChannelRecord* channel);
double GetSquareNegAmplitude_LockIn(StimChannelRecord* channel);
double GetLockInAmplitude_LockIn(StimChannelRecord* channel);
double GetDurationFactor_LockIn(const StimChannelRecord* channel);
double GetSineCycleDuration_LockIn(const StimChannelRecord* channel, double duration);
double GetSquareCycleDuration_LockIn(const StimChannelRecord* channel, double duration);
double GetLockInCycle_LockIn(StimChannelRecord* channel);

// A result channel accepted by the sequence checker: compression, unit and
// build instruction as a lock-in result needs them.
void GetStimDefaults_LockIn(StimulationRecord* sequence, StimChannelRecord* channel);
// The channel that produced a result trace; NIL when none.
StimChannelRecord* GetSelfChannel_LockIn(TraceRecord* trace, StimulationRecord* sequence);

// Checks (alerts on refusal).
bool ValidLockInChannel_LockIn(StimulationRecord* sequence, StimChannelRecord* channel, bool fix);
bool PgfCheck_LockIn(StimulationRecord* sequence, StimChannelRecord* channel, bool silent);
bool Verify_LockIn(StimulationRecord* sequence, StimChannelRecord* daChannel, StimChannelRecord* channel);

// The series block: its record converter (reads native or swapped, writes),
// the fresh block, and the block filled from the present state.
void ProcessParams_LockIn(void* block, uint32_t fileOffset);
void InitSeriesParams_LockIn(void* block);
void StoreValues_LockIn(LockInSeriesParams& block);
// The protocol event "LockIn": Y ranges and the notebook switch.
void ExecuteLockIn_LockIn(const ProtocolEventRecord* event);
// The end of every series: the calibration run's clean-up.
void CheckCalibration_LockIn();
// The hooks of the lower folders that this module answers.
void InstallHooks_LockIn();
