// The lock-in block of series and amplifier-state records, the protocol
// event "LockIn", and the procedures the lower folders call through hooks.
#include <cstring>

#include "acquisition/Continuous.h"
#include "acquisition/StimRun.h"
#include "amplifier/LockInK5.h"
#include "analysis/OnlineRun.h"
#include "datafiles/Pulsed.h"
#include "datafiles/PulsedFile.h"
#include "datafiles/TreeProcs.h"
#include "datafiles/TreeTools.h"
#include "dialogs/DialogUt.h"
#include "lockin/LockIn.h"
#include "lockin/LockInCalc.h"
#include "protocols/ProtRunProcs.h"
#include "protocols/ProtTree.h"
#include "runtime/Bytes.h"
#include "stimulus/CheckStim.h"
#include "stimulus/StimDecode.h"
#include "storage/Setup.h"

// The block lives in the records' byte areas, which this module alone reads.
static_assert(sizeof(LockInSeriesParams) <= sizeof(SeriesRecord::LockInParams));
// The block is reached by reinterpret_cast in StoreSeriesValues, so its offset must suit the
// block's alignment.
static_assert(offsetof(SeriesRecord, LockInParams) % alignof(LockInSeriesParams) == 0);

// Each field is read or written at a fixed byte offset from fileOffset: seven 8-byte reals at 0 to
// 48, then two bools and two bytes at 64 to 67; the offsets must match the stored layout.
void ProcessParams_LockIn(void* block, uint32_t fileOffset) {
  auto& b = *static_cast<LockInSeriesParams*>(block);
  ProcessLReal_Bytes(fileOffset + 0, b.CalibPhase);
  ProcessLReal_Bytes(fileOffset + 8, b.CalibAttenuation);
  ProcessLReal_Bytes(fileOffset + 16, b.PLPhase);
  ProcessLReal_Bytes(fileOffset + 24, b.PLFactorA);
  ProcessLReal_Bytes(fileOffset + 32, b.PLFactorB);
  ProcessLReal_Bytes(fileOffset + 40, b.TotPhaseShift);
  ProcessLReal_Bytes(fileOffset + 48, b.TotAttenuation);
  // Bytes 56..63 of the block are neither written nor read.
  ProcessBool_Bytes(fileOffset + 64, b.CalibValid);
  ProcessBool_Bytes(fileOffset + 65, b.PLValid);
  ProcessByte_Bytes(fileOffset + 66, b.LMode);
  ProcessByte_Bytes(fileOffset + 67, b.Calibration);
}

void InitSeriesParams_LockIn(void* block) {
  auto& b = *static_cast<LockInSeriesParams*>(block);
  // Value-initialisation zeroes every field, and TotAttenuation is then set to 1.0.
  b = LockInSeriesParams{};
  b.TotAttenuation = 1.0;
}

void StoreValues_LockIn(LockInSeriesParams& block) {
  const LockInParams& p = *LockInPtr_LockInCalc;
  const LockInCriticalParams& c = CriticalParams_LockInCalc;
  block.CalibValid = c.CalibValid;
  // Calibration values are stored only while the calibration is valid; otherwise they are 0.
  block.CalibPhase = c.CalibValid ? p.IntPhase : 0.0;
  block.CalibAttenuation = c.CalibValid ? p.IntAttenuation : 0.0;
  // Piecewise-linear values count only in LMode 2; the phase is taken from the setup's external
  // phase, not from the critical parameters.
  block.PLValid = c.PLValid && p.LMode == 2;
  block.PLPhase = block.PLValid ? Settings_Setup.LockInExtPhase.value : 0.0;
  block.PLFactorA = block.PLValid ? c.PLFactorA : 0.0;
  block.PLFactorB = block.PLValid ? c.PLFactorB : 0.0;
  block.TotPhaseShift = p.TotPhaseShift;
  block.TotAttenuation = p.TotAttenuation;
  block.LMode = p.LMode;
  block.Calibration = p.Calibration;
}

void ExecuteLockIn_LockIn(const ProtocolEventRecord* event) {
  if (event == nullptr) return;
  const ProtLockInParams& e = event->P.LockIn;
  LockInParams& p = *LockInPtr_LockInCalc;
  // A range is taken only when it is given and above zero; otherwise the current range stays.
  if (e.CmGiven && e.CmRange > 0.0) p.YRange_CM = e.CmRange;
  if (e.GmGiven && e.GmRange > 0.0) p.YRange_GM = e.GmRange;
  if (e.GsGiven && e.GsRange > 0.0) p.YRange_GS = e.GsRange;
  // Write 0 leaves WriteFlag as it is, 1 sets it, and any other value clears it.
  if (e.Write != 0) p.WriteFlag = e.Write == 1;
}

namespace {

// The unused sequence parameter fits the hook's signature; a null series is ignored.
void StoreSeriesValues(SeriesRecord* series, StimulationRecord*) {
  if (series != nullptr) StoreValues_LockIn(*reinterpret_cast<LockInSeriesParams*>(series->LockInParams));
}

void ComputeOnline(SeriesRecord* series, SweepRecord* sweep, StimulationRecord* sequence) {
  // The fourth argument false is the online computation, as in the tests' offline flag.
  ComputeSweep_LockIn(series, sweep, sequence, false, false);
}

}  // namespace

void CheckCalibration_LockIn() { CheckCalibration_LockInCalc(); }

void InstallHooks_LockIn() {
  // Each hook is a function pointer through which lower modules reach lock-in code; until this
  // runs they do not point at these procedures.
  Hook_GetName_LockIn = GetName_LockIn;
  // The stimulus decoder and checker.
  Hook_IsLockInChannel_LockIn = IsLockInChannel_LockIn;
  Hook_GetSineAmplitude_LockIn = GetSineAmplitude_LockIn;
  Hook_GetSineCycleDuration_LockIn = GetSineCycleDuration_LockIn;
  Hook_GetSquareCycleDuration_LockIn = GetSquareCycleDuration_LockIn;
  Hook_GetSquarePosAmplitude_LockIn = GetSquarePosAmplitude_LockIn;
  Hook_GetSquareNegAmplitude_LockIn = GetSquareNegAmplitude_LockIn;
  Hook_GetDurationFactor_LockIn = GetDurationFactor_LockIn;
  Hook_ValidLockInChannel_LockIn = ValidLockInChannel_LockIn;
  Hook_PgfCheck_LockIn = PgfCheck_LockIn;
  Hook_GetStimDefaults_LockIn = GetStimDefaults_LockIn;
  // The data files.
  Hook_ProcessParams_LockIn = ProcessParams_LockIn;
  Hook_InitSeriesParams_LockIn = InitSeriesParams_LockIn;
  Hook_GetSelfChannel_LockIn = GetSelfChannel_LockIn;
  // Acquisition.
  Hook_IsLockInStimulus_LockIn = IsLockInStimulus_LockIn;
  Hook_Verify_LockIn = Verify_LockIn;
  Hook_StoreValues_LockIn = StoreSeriesValues;
  Hook_FillTraceFields_LockIn = FillTraceFields_LockIn;
  Hook_ComputeSweep_LockIn = ComputeOnline;
  Hook_CheckCalibration_LockIn = CheckCalibration_LockIn;
  Hook_IsLockInTrace_LockIn = IsLockInTrace_LockIn;
  Hook_IsLockInAverage_LockIn = IsLockInAverage_LockIn;
  Hook_SetupContinuous_LockInCalc = SetupContinuous_LockInCalc;
  Hook_InitContinuousSweep_LockInCalc = InitContinuousSweep_LockInCalc;
  Hook_ComputeChunk_LockInCalc = ComputeChunk_LockInCalc;
  Hook_ComputeResults_LockInCalc = ComputeResults_LockInCalc;
  Hook_ClearChunks_LockInCalc = ClearChunks_LockInCalc;
  Hook_ContinuousSweepDone_LockInCalc = ContinuousSweepDone_LockInCalc;
  Hook_FinishContinuous_LockInCalc = FinishContinuous_LockInCalc;
  // Protocols and online analysis.
  Hook_ExecuteLockIn_LockIn = ExecuteLockIn_LockIn;
  Hook_GetLockInCycle_LockIn = GetLockInCycle_LockIn;
}
