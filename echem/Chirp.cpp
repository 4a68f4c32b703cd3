/*
 * Holds the chirp spectroscopy settings, moves them to and from the configuration text file, and
 * installs this module's procedures in the hooks through which storage, stimulus and trace code
 * reach it. InitModules_Chirp has to run first, because it resets the settings to their defaults
 * and sets every hook, including the one that later calls ProcessSettings_Chirp. A single range
 * test over the name table recognises result kinds 21 to 28 on virtual stimulus channels and on
 * computed traces. The same test picks the names. Building and shutting down the dialog is passed
 * on to the dialog, template, analysis and PGF parts.
 */
#include "echem/Chirp.h"

#include <algorithm>
#include <cstring>

#include "acquisition/Continuous.h"
#include "acquisition/StimRun.h"
#include "datafiles/Pulsed.h"
#include "echem/ChirpInternal.h"
#include "stimulus/CheckStim.h"
#include "stimulus/StimGen.h"
#include "stimulus/Stim.h"
#include "stimulus/StimDecode.h"

#include "storage/Setup.h"
#include "appenv/Alert.h"
#include "echem/ChirpDialog.h"
#include "echem/ChirpPgf.h"
#include "dialogs/ModDialog.h"
#include "dialogs/DialogUt.h"
#include "runtime/Strings.h"
#include "storage/SetupFile.h"
#include "storage/TextFile.h"

ChirpSettings ChirpSettings_Chirp = {};

// One routine serves both directions, so the keys are visited in the same order when reading and
// when writing. When writing, the ID is first reset to the current tag. When reading, the stored
// tag replaces it.
bool ProcessSettings_Chirp(bool toDisk) {
  ChirpSettings& c = ChirpSettings_Chirp;
  if (toDisk) Assign_Strings(c.ID, SettingsID_Chirp);
  // InputSource is unsigned in the record, but the byte call takes a signed byte. It goes through
  // a signed temporary and back, which keeps its bits unchanged.
  int8_t inputSource = int8_t(c.InputSource);
  ProcessString_TextFile("Chirp_ID", c.ID);
  ProcessInt32_TextFile("Chirp_CorrectionMode", c.CorrectionMode);
  ProcessByte_TextFile("Chirp_InputSource", inputSource);
  c.InputSource = uint8_t(inputSource);
  ProcessLongReal_TextFile("Chirp_YRangeAdmitY", c.YRangeAdmitY);
  ProcessLongReal_TextFile("Chirp_YRangePhase", c.YRangePhase);
  ProcessLongReal_TextFile("Chirp_YRangeRealY", c.YRangeRealY);
  ProcessLongReal_TextFile("Chirp_YRangeImagY", c.YRangeImagY);
  ProcessLongReal_TextFile("Chirp_YRangeRealZ", c.YRangeRealZ);
  ProcessLongReal_TextFile("Chirp_YRangeImagZ", c.YRangeImagZ);
  ProcessLongReal_TextFile("Chirp_YRangeImpZ", c.YRangeImpZ);
  ProcessBool_TextFile("Chirp_CreateAvg", c.CreateAvg);
  ProcessBool_TextFile("Chirp_CreateAdmitY", c.CreateAdmitY);
  ProcessBool_TextFile("Chirp_CreatePhase", c.CreatePhase);
  ProcessBool_TextFile("Chirp_CreateRealY", c.CreateRealY);
  ProcessBool_TextFile("Chirp_CreateImagY", c.CreateImagY);
  ProcessBool_TextFile("Chirp_CreateRealZ", c.CreateRealZ);
  ProcessBool_TextFile("Chirp_CreateImagZ", c.CreateImagZ);
  ProcessBool_TextFile("Chirp_CreateImpZ", c.CreateImpZ);
  ProcessLongReal_TextFile("Chirp_RefElementResistor", c.RefElementResistor);
  ProcessBool_TextFile("Chirp_RefElementCorrection", c.RefElementCorrection);
  ProcessBool_TextFile("Chirp_RefElementUseRes", c.RefElementUseRes);
  ProcessBool_TextFile("Chirp_LogCompression", c.LogCompression);
  ProcessLongReal_TextFile("Chirp_LogCompFactor", c.LogCompFactor);
  ProcessInt32_TextFile("Chirp_ParentTrace", c.ParentTrace);
  // The text layer keeps ErrorNumber_TextFile across calls, so one failing key anywhere in the
  // pass makes the result FALSE.
  return ErrorNumber_TextFile == 0;
}

void InitModules_Chirp() {
  Hook_GetName_Chirp = GetName_Chirp;
  ChirpSettings& c = ChirpSettings_Chirp;
  // Clearing the record first makes every Create and correction flag FALSE, sets CorrectionMode to
  // 0 (no correction) and sets ParentTrace to 0, before the nonzero defaults below are set.
  c = ChirpSettings{};
  Assign_Strings(c.ID, SettingsID_Chirp);
  c.RefElementResistor = 10000.0;
  c.YRangeAdmitY = 1.0;
  c.YRangePhase = 180.0;
  c.YRangeRealY = 1.0;
  c.YRangeImagY = 1.0;
  c.YRangeRealZ = 1.0;
  c.YRangeImagZ = 1.0;
  c.YRangeImpZ = 1.0;
  c.LogCompFactor = 1.4;
  Hook_ProcessSettings_Chirp = ProcessSettings_Chirp;
  Hook_IsChirpChannel_Chirp = IsChirpChannel_Chirp;
  Hook_IsQuadratic_Chirp = IsQuadratic_Chirp;
  Hook_GetAmplitude_Chirp = GetAmplitude_Chirp;
  Hook_CheckChannel_Chirp = CheckChannel_Chirp;
  Hook_ValidChirpChannel_Chirp = ValidChirpChannel_Chirp;
  Hook_GetStimDefaults_Chirp = GetStimDefaults_Chirp;
  Hook_MakeChirpTemplate_Chirp = MakeChirpTemplate_Chirp;
  Hook_FillTraceFields_Chirp = FillTraceFields_Chirp;
  Hook_ComputeSweep_Chirp = ComputeSweep_Chirp;
  Hook_NoteOverload_Chirp = NoteOverload_Chirp;
  Hook_IsChirpTrace_Chirp = IsChirpTrace_Chirp;
  Hook_IsChirpAverage_Chirp = IsChirpAverage_Chirp;
  InitModule_ChirpDialog();
  InitModule_ChirpPgf();
}

namespace {
// FirstKind equals Avg_Chirp, and Names runs in the same order as the result-kind constants 21 to
// 28, so Names[kind - FirstKind] is the kind's name.
constexpr int32_t FirstKind = 21;
const char* const Names[] = {"Chirp_Avg",     "Chirp_Phase",   "Chirp_Admit(Y)", "Chirp_Real(Y)",
                             "Chirp_Imag(Y)", "Chirp_Real(Z)", "Chirp_Imag(Z)",  "Chirp_Imp|Z|"};
// KindCount is 8 here, so the chirp kinds are 21 up to 28.
constexpr int32_t KindCount = int32_t(sizeof Names / sizeof Names[0]);
}  // namespace

// Builds the dialog only when it is not already open.
bool Initialize_Chirp() { return Dialog_Chirp.isOpen || Initialize_ChirpDialog(); }

void Shutdown_Chirp() {
  ShutdownTemplate_Chirp();
  ShutdownAnalysis_Chirp();
  Shutdown_ChirpPgf();
  Shutdown_ChirpDialog();
}

void Configure_Chirp() {
  // When the window switch refuses, the dialog stays as it is and the call only beeps.
  if (Hook_AllowToSwitch_WindowSwitch())
    Configure_ChirpDialog();
  else
    Beep_Alert();
}

namespace {
// For example, 21 and 28 pass, while 20 and 29 fail.
bool ChirpKind(int32_t kind) { return kind >= FirstKind && kind < FirstKind + KindCount; }
}  // namespace

bool IsChirpChannel_Chirp(const StimChannelRecord* channel) {
  return channel != nullptr && channel->AdcMode == ModeVirtual_Stim && ChirpKind(channel->AdcChannel);
}

bool IsChirpTrace_Chirp(const TraceRecord* trace) {
  return trace != nullptr && (trace->DataKind & ComputedTrace_Pulsed) != 0 && ChirpKind(trace->SourceNumber);
}

bool IsChirpAverage_Chirp(const TraceRecord* trace) {
  return IsChirpTrace_Chirp(trace) && trace->SourceNumber == Avg_Chirp;
}

bool IsLinear_Chirp(const StimChannelRecord* channel) {
  return channel != nullptr && channel->ChirpKind != ExponentialKind_Chirp;
}

bool IsQuadratic_Chirp(const StimChannelRecord* channel) {
  return channel != nullptr && channel->ChirpKind == SpectroscopyKind_Chirp;
}

void CheckChirpMode_Chirp(StimChannelRecord* channel) {
  // Any kind above the spectroscopy kind is reset to linear, so later tests only ever see kinds 0
  // to 2.
  if (channel != nullptr && channel->ChirpKind > SpectroscopyKind_Chirp) channel->ChirpKind = LinearKind_Chirp;
}

double GetAmplitude_Chirp(StimChannelRecord* channel) {
  return channel == nullptr ? 0.0 : VoltageParameter_StimDecode(channel->ChirpAmplitude, channel->ChirpAmplSource);
}

int32_t GetMultipleOf2_Chirp(int32_t n, int32_t start) {
  // A start below 1 counts as 1. Doubling stops at 2^30, so the result always fits an int32, and
  // for n above 2^30 it stays below n. For example, n = 100 and start = 3 go 3, 6, 12, 24, 48, 96,
  // 192 and answer 192. When n is at most start, the answer is start.
  int64_t m = std::max(start, int32_t(1));
  while (m < n && m < (int64_t(1) << 30)) m *= 2;
  return int32_t(m);
}

void GetName_Chirp(int32_t kind, StringRef name) {
  // Any kind outside 21..28 gets "-".
  const char* text = ChirpKind(kind) ? Names[kind - FirstKind] : "-";
  Assign_Strings(name, ConstStringRef(text, int32_t(std::strlen(text))));
}
