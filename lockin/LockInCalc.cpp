/*
 * Keeps the lock-in settings inside the configuration record's LockIn byte block, seen through
 * LockInPtr_LockInCalc as a LockInParams. InitModule_LockInCalc clears the module's flags and
 * gives the record its full reset. After a configuration load, Initialize_LockInCalc keeps the
 * loaded settings only when their ID and amplifier type match; otherwise it resets them, and then
 * lets the amplifier's lock-in part fill its fields. LoadAndStoreParams_LockInCalc moves the 59
 * file keys in either direction, and UpdateVrevAndSkip_LockInCalc passes the chosen reversal
 * potential and skip count on to a stimulus channel.
 */
#include "lockin/LockInCalc.h"

#include <cstddef>
#include <type_traits>

#include "amplifier/LockInK5.h"
#include "dialogs/DialogUt.h"
#include "lockin/LockInCalcInternal.h"
#include "runtime/Strings.h"
#include "stimulus/Stim.h"
#include "storage/Setup.h"
#include "storage/SetupFile.h"
#include "storage/StimBase.h"
#include "storage/TextFile.h"

// The parameters are part of the configuration record, so that copying,
// clearing and restoring the configuration carries them along; the record
// keeps them in a block of bytes that this module alone interprets.
static_assert(sizeof(LockInParams) <= sizeof(ConfigurationRecord::LockInParams));
// These checks let the byte block be reinterpreted and copied as the struct: it fits, it starts at
// a suitable alignment, and the struct needs no constructor or copy code.
static_assert(offsetof(ConfigurationRecord, LockInParams) % alignof(LockInParams) == 0);
static_assert(std::is_trivially_copyable_v<LockInParams>);

// Set again by InitModule_LockInCalc before any field is written.
LockInParams* LockInPtr_LockInCalc = reinterpret_cast<LockInParams*>(Settings_Setup.LockInParams);
bool ExtendedFields_LockInCalc = false;
bool CalibrationFlag_LockInCalc = false;
uint8_t ExecutionMode_LockInCalc = 0;
uint8_t PLPhaseComp_LockInCalc = 2;
LockInCriticalParams CriticalParams_LockInCalc = {};

namespace {

// Every program kind other than patch clamp and analysis counts as potentiostat.
bool Potentiostat() {
  return ProgramKind_StimBase != KindPatchClamp_StimBase &&
         ProgramKind_StimBase != KindAnalysis_StimBase;
}

// The full reset gives every field but the amplifier part's its reset value,
// by program kind and for the configured amplifier; "Set Defaults" leaves the
// mode, the calibration and its values, and the parent choice alone.
void DoInitSettings(bool full) {
  LockInParams& p = *LockInPtr_LockInCalc;
  const bool pot = Potentiostat();
  if (full) {
  Assign_Strings(p.ID, ParamsID_LockIn);
  Clear_Strings(p.CalibSequence);
  p.IntAttenuation = 1.0;
  p.IntPhase = 0.0;
  p.ManualPhaseShift = 0.0;
  p.Cycle = 0.0;
  p.Interval = 1.0;
  p.SamplingOffset = 0.0;
  p.ReadChannel = -1;
  // Potentiostat kinds start with manual calibration, spectroscopy mode and the trace with count 1
  // as parent. The other kinds start with measured calibration, mode off and the linked trace.
  p.Calibration = pot ? 2 : 0;
  p.LMode = pot ? 4 : 0;
  p.AmplType = Settings_Setup.ActiveAmpl;
  // All 16 bits are set, which selects every amplifier.
  p.AmplifierSet = 0xFFFF;
  p.ParentTrace = pot ? 1 : 0;
  p.ManualAttenuation = 1.0;
  p.TotPhaseShift = 0.0;
  p.TotAttenuation = 0.0;
  p.AmplVersion = Settings_Setup.AmplVersion;
  // AmplVersion and AmplName have no file key, so on a full reset they come from the active setup.
  Hook_ToAmplifierName_Amplifier(p.AmplType, p.AmplVersion, StringRef(p.AmplName));
  }
  p.WriteFlag = false;
  p.YRange_CM = 4e-11;
  p.YRange_GM = 4e-9;
  p.YRange_GS = 4e-7;
  p.YRange_RealY = 2e-7;
  p.YRange_ImagY = 2e-7;
  p.YRange_DC = 4e-9;
  p.YRange_CV = 4e-11;
  p.YRange_GP = 4e-7;
  p.YRange_AdmitY = 2e-7;
  p.YRange_RealZ = 1.0;
  p.YRange_ImagZ = 1.0;
  p.YRange_ImpZ = 1.0;
  p.YRange_Phase = 180.0;
  // By default patch clamp creates only CM, while potentiostats create Real(Y) and Imag(Y).
  p.CreateCM = !pot;
  p.CreateGM = false;
  p.CreateGS = false;
  p.CreateRealY = pot;
  p.CreateImagY = pot;
  p.CreateDC = false;
  p.CreateAvg = false;
  p.CreateCV = false;
  p.CreateGP = false;
  p.CreateAdmitY = false;
  p.CreateRealZ = false;
  p.CreateImagZ = false;
  p.CreateImpZ = false;
  p.CreatePhase = false;
  p.Vrev = 0.0;
  p.Skip = 0;
  p.SetVrev = false;
  p.SetSkip = false;
  p.PointsToAverage = 0;
  // Potentiostats show phase in the range 0..180.
  p.PhaseRange180 = pot;
}

void ProcessByteField(ConstStringRef key, uint8_t& value) {
  // The text layer reads and writes a signed byte; the casts keep the bit pattern, so 200 goes out
  // as -56 and comes back as 200.
  int8_t b = int8_t(value);
  ProcessByte_TextFile(key, b);
  value = uint8_t(b);
}

// Reads the flag at each call, so the hook sees later changes made by Initialize_LockInCalc.
bool ExtendedFields() { return ExtendedFields_LockInCalc; }

}  // namespace

bool LoadAndStoreParams_LockInCalc(bool /*toDisk*/) {
  // The direction is the text file layer's pass, set up by the configuration file.
  LockInParams& p = *LockInPtr_LockInCalc;
  ProcessString_TextFile("LockIn_ID", p.ID);
  ProcessString_TextFile("LockIn_CalibSequence", p.CalibSequence);
  ProcessLongReal_TextFile("LockIn_IntAttenuation", p.IntAttenuation);
  ProcessLongReal_TextFile("LockIn_IntPhase", p.IntPhase);
  ProcessLongReal_TextFile("LockIn_ManualPhaseShift", p.ManualPhaseShift);
  ProcessLongReal_TextFile("LockIn_Cycle", p.Cycle);
  ProcessLongReal_TextFile("LockIn_Interval", p.Interval);
  ProcessLongReal_TextFile("LockIn_SamplingOffset", p.SamplingOffset);
  ProcessInt32_TextFile("LockIn_ReadChannel", p.ReadChannel);
  ProcessBool_TextFile("LockIn_WriteFlag", p.WriteFlag);
  ProcessByteField("LockIn_Calibration", p.Calibration);
  ProcessByteField("LockIn_LMode", p.LMode);
  ProcessByteField("LockIn_AmplType", p.AmplType);
  ProcessLongReal_TextFile("LockIn_KovaF2Bandw", p.KovaF2Bandw);
  ProcessLongReal_TextFile("LockIn_KovaF2Freq", p.KovaF2Freq);
  ProcessBool_TextFile("LockIn_KovaStimFiltOn", p.KovaStimFiltOn);
  ProcessOrdOfChar_TextFile("LockIn_KovaAmpl", p.KovaAmpl);
  ProcessOrdOfChar_TextFile("LockIn_KovaF2Resp", p.KovaF2Resp);
  ProcessOrdOfChar_TextFile("LockIn_KovaF1", p.KovaF1);
  ProcessOrdOfChar_TextFile("LockIn_KovaMux", p.KovaMux);
  ProcessOrdOfChar_TextFile("LockIn_KovaGain", p.KovaGain);
  ProcessLongReal_TextFile("LockIn_YRange_CM", p.YRange_CM);
  ProcessLongReal_TextFile("LockIn_YRange_GM", p.YRange_GM);
  ProcessLongReal_TextFile("LockIn_YRange_GS", p.YRange_GS);
  ProcessLongReal_TextFile("LockIn_YRange_RealY", p.YRange_RealY);
  ProcessLongReal_TextFile("LockIn_YRange_ImagY", p.YRange_ImagY);
  ProcessLongReal_TextFile("LockIn_YRange_DC", p.YRange_DC);
  ProcessLongReal_TextFile("LockIn_YRange_CV", p.YRange_CV);
  ProcessLongReal_TextFile("LockIn_YRange_GP", p.YRange_GP);
  ProcessLongReal_TextFile("LockIn_YRange_AdmitY", p.YRange_AdmitY);
  ProcessLongReal_TextFile("LockIn_YRange_RealZ", p.YRange_RealZ);
  ProcessLongReal_TextFile("LockIn_YRange_ImagZ", p.YRange_ImagZ);
  ProcessLongReal_TextFile("LockIn_YRange_ImpZ", p.YRange_ImpZ);
  ProcessLongReal_TextFile("LockIn_YRange_Phase", p.YRange_Phase);
  ProcessBool_TextFile("LockIn_CreateCM", p.CreateCM);
  ProcessBool_TextFile("LockIn_CreateGM", p.CreateGM);
  ProcessBool_TextFile("LockIn_CreateGS", p.CreateGS);
  ProcessBool_TextFile("LockIn_CreateRealY", p.CreateRealY);
  ProcessBool_TextFile("LockIn_CreateImagY", p.CreateImagY);
  ProcessBool_TextFile("LockIn_CreateDC", p.CreateDC);
  ProcessBool_TextFile("LockIn_CreateAvg", p.CreateAvg);
  ProcessBool_TextFile("LockIn_CreateCV", p.CreateCV);
  ProcessBool_TextFile("LockIn_CreateGP", p.CreateGP);
  ProcessBool_TextFile("LockIn_CreateAdmitY", p.CreateAdmitY);
  ProcessBool_TextFile("LockIn_CreateRealZ", p.CreateRealZ);
  ProcessBool_TextFile("LockIn_CreateImagZ", p.CreateImagZ);
  ProcessBool_TextFile("LockIn_CreateImpZ", p.CreateImpZ);
  ProcessBool_TextFile("LockIn_CreatePhase", p.CreatePhase);
  ProcessSet16_TextFile("LockIn_AmplifierSet", p.AmplifierSet);
  ProcessLongReal_TextFile("LockIn_Vrev", p.Vrev);
  ProcessInt16_TextFile("LockIn_Skip", p.Skip);
  ProcessBool_TextFile("LockIn_SetVrev", p.SetVrev);
  ProcessBool_TextFile("LockIn_SetSkip", p.SetSkip);
  ProcessBool_TextFile("LockIn_PhaseRange180", p.PhaseRange180);
  ProcessOrdOfChar_TextFile("LockIn_ParentTrace", p.ParentTrace);
  ProcessLongReal_TextFile("LockIn_ManualAttenuation", p.ManualAttenuation);
  ProcessLongReal_TextFile("LockIn_TotPhaseShift", p.TotPhaseShift);
  ProcessLongReal_TextFile("LockIn_TotAttenuation", p.TotAttenuation);
  ProcessInt16_TextFile("LockIn_PointsToAverage", p.PointsToAverage);
  // The error is checked once, after all 59 keys, so a failing key does not stop the later calls
  // here.
  return ErrorNumber_TextFile == 0;
}

void InitSettings_LockInCalc() { DoInitSettings(false); }

// Returns 0 (off) when no record is attached.
uint8_t LockInMode_LockInCalc() { return LockInPtr_LockInCalc != nullptr ? LockInPtr_LockInCalc->LMode : 0; }

void InitModule_LockInCalc() {
  LockInPtr_LockInCalc = reinterpret_cast<LockInParams*>(Settings_Setup.LockInParams);
  ExtendedFields_LockInCalc = false;
  CalibrationFlag_LockInCalc = false;
  ExecutionMode_LockInCalc = 0;
  PLPhaseComp_LockInCalc = 2;
  CriticalParams_LockInCalc = {};
  lockincalc::ForgetUncalibratedSeries();
  DoInitSettings(true);
  // Hooks are installed last, after the record holds its full reset values.
  Hook_ExtendedFields_LockInCalc = ExtendedFields;
  Hook_LockInMode_LockInCalc = LockInMode_LockInCalc;
}

void Initialize_LockInCalc(bool switchOn) {
  LockInParams& p = *LockInPtr_LockInCalc;
  // Both the current ID and the older one are accepted, but only for the amplifier type now
  // active. A record made for another amplifier is reset in full.
  const bool accepted = Equal_Strings(p.ID, ParamsID_LockIn) || Equal_Strings(p.ID, OldParamsID_LockIn);
  if (accepted && p.AmplType == Settings_Setup.ActiveAmpl) {
    Initialize_LockInK5(false);
    // Zero, negative and NaN attenuations all fail the comparison and are replaced by 1.0.
    if (!(p.ManualAttenuation > 0.0)) p.ManualAttenuation = 1.0;
  } else {
    DoInitSettings(true);
    Initialize_LockInK5(true);
  }
  if (!Potentiostat()) {
    ExtendedFields_LockInCalc = true;
    // Switching on with AmplKind 0 forces sine + DC mode. A calibration other than manual forces
    // the linked trace as parent.
    if (switchOn && State_StimBase.AmplKind == 0) p.LMode = 1;
    if (p.Calibration != 2) p.ParentTrace = 0;
  } else {
    ExtendedFields_LockInCalc = false;
  }
  // Runs in both paths, after any reset, and hands the whole record to the amplifier's lock-in
  // part.
  GetLockInParams_LockInK5(&p);
}

void UpdateVrevAndSkip_LockInCalc(StimChannelRecord* channel) {
  if (channel == nullptr) return;
  const LockInParams& p = *LockInPtr_LockInCalc;
  // Only the flagged values are copied; a null channel changes nothing.
  if (p.SetVrev) channel->LockInVRev = p.Vrev;
  if (p.SetSkip) channel->LockInSkip = p.Skip;
}
