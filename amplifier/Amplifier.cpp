#include "amplifier/Amplifier.h"
#include "amplifier/Kova5n.h"
#include "amplifier/PotAuto.h"
#include "amplifier/Z8Ampl.h"

#include <cstring>
#include <iterator>

#include "amplifier/PotAmplInit.h"
#include "amplifier/PotCoreInternal.h"
#include "amplifier/PotInit.h"
#include "daq/VornBoards.h"
#include "dialogs/DialogUt.h"
#include "dialogs/ModDialog.h"
#include "potentiostat/Pot58.h"
#include "potentiostat/Z5Panel.h"
#include "potentiostat/Z7Panel.h"
#include "storage/Setup.h"
#include "storage/SetupFile.h"
#include "storage/SetupProcs.h"
#include "storage/StimBase.h"
#include "storage/TextFile.h"


namespace {

void Nothing() {}
void NoText(StringRef) {}
void NoVolts(double) {}
void NoCode(int32_t) {}
bool NoKeyFile() { return true; }
bool NoSeriesState(TreeNodeHeader*, ZentoState&) { return false; }

// The types of the setup list, in its order.
constexpr uint8_t ListTypes[] = {1, 3, 4, 5, 6, 7, 8, 9};

// The patch-clamp and analysis kinds offer their own amplifiers in another
// order: "Pelo40", "Kova6_Plus", "Kova6_USB", "Kova6", "Kova5", then the
// remote/local pairs of the Kova 400 ('C'), Kova 4 ('B') and Ovra 4 ('D'),
// "Kova3", "Axon-200", "Telegraphing". A letter of 0 leaves the configured one.
struct PatchEntry {
  uint8_t type;
  char version;
};
constexpr PatchEntry PatchListTypes[] = {{0, 0},   {2, 0},   {1, 0},   {3, 0},   {4, 0}, {5, 'C'}, {6, 'C'},
                                         {5, 'B'}, {6, 'B'}, {5, 'D'}, {6, 'D'}, {7, 0}, {8, 0},   {9, 0}};

bool PatchClampList() {
  return ProgramKind_StimBase == KindPatchClamp_StimBase || ProgramKind_StimBase == KindAnalysis_StimBase;
}

// The remote/local pair a Kova 4 family letter belongs to: the Kova 400 is
// 'C', the Ovra 4 'D' and later, the Kova 4 'B' and earlier.
char PatchFamilyLetter(char version) {
  if (version == 'C') return 'C';
  return version >= 'D' ? 'D' : 'B';
}

void DrawWindow() { Hook_DrawWindow_PotDialog(); }

}  // namespace

void (*Hook_Update_PotMenus)() = Nothing;
void (*Hook_GetVersionInfo_PotMenus)(StringRef) = NoText;
void (*Hook_UpdateAutoFilter_PotDialog)() = Nothing;
void (*Hook_DoSetStimRange_PotDialog)(double) = NoVolts;
void (*Hook_UpdateElectrodeArea_PotDialog)() = Nothing;
void (*Hook_DrawAutoRange_PotDialog)() = Nothing;
void (*Hook_CheckHardwareAccess_ControlDialog)() = Nothing;
void (*Hook_UpdateComment_ControlDialog)() = Nothing;
void (*Hook_PeriodicTask_PotDebug)() = Nothing;
bool (*Hook_LoadKeyFile_MenuProcs)() = NoKeyFile;
void (*Hook_SetError_BatchComm)(int32_t) = NoCode;
bool (*Hook_SeriesState_Amplifier)(TreeNodeHeader*, ZentoState&) = NoSeriesState;

void SetInitSettings_Amplifier() { SetInitSettings_PotInit(); }

bool ProcessSettings_Amplifier(bool toDisk) { return ProcessSettings_PotInit(toDisk); }

// The names the configuration file has always used for the models this
// program drives and for the interfaces.
void ToAmplifierName_Amplifier(int32_t type, char version, StringRef name) {
  AmplifierName_SetupFile(type, version, name);
}

// The configuration file reads the name back; a code without a name of its own
// is stored as having no interface so that it always does.
void ToInterfaceName_Amplifier(int32_t board, StringRef name) { InterfaceName_SetupFile(board, name); }

void InitModules_Amplifier() {
  DialogPtr_Amplifier = &Dialog_PotBase;
  EnableBrio_Amplifier = true;
  Started_PotAmplInit = false;
  SetInitSettings_PotInit();
  InitAllModules_PotInit();
  Hook_ProcessSettings_Amplifier = ProcessSettings_Amplifier;
  Hook_ToAmplifierName_Amplifier = ToAmplifierName_Amplifier;
  Hook_ToInterfaceName_Amplifier = ToInterfaceName_Amplifier;
  Hook_SetInitSettings_Amplifier = SetInitSettings_Amplifier;
  Hook_InitAdcAndDac_Amplifier = InitAdcAndDac_Amplifier;
  Hook_ActiveAmplToAmplKind_Amplifier = ActiveAmplToAmplKind_Amplifier;
  Hook_SetSettings_Amplifier = SetSettings_Amplifier;
  Hook_GetSettings_Amplifier = GetSettings_Amplifier;
  Hook_Trace_to_TcAmplKind_Amplifier = Trace_to_TcAmplKind_Amplifier;
  Hook_UpdateAdcMenu_Amplifier = UpdateAdcMenu_Amplifier;
  Hook_UpdateDacMenu_Amplifier = UpdateDacMenu_Amplifier;
  Hook_DoubleAmplifier_Amplifier = [] { return State_StimBase.TwoAmplifiers; };
  Hook_SetAutoFilter_Amplifier = SetAutoFilter_Amplifier;
  Hook_AmplifierType_Amplifier = [] { return int32_t(Settings_Setup.ActiveAmpl); };
  Hook_UpdateAdcAndDacValues_PotAmplInit = UpdateAdcAndDacValues_PotAmplInit;
  Hook_UpdateAdcAndDacValues_Amplifier = UpdateAdcAndDacValues_Amplifier;
  Hook_RefreshAdcAndDacValues_PotAmplInit = Zento50_RefreshAdcAndDacValues_PotAmplInit;
  InitModule_PotAuto();
  // The acquisition's holding and stimulus outputs go through this module.
  Hook_SetVHold_Amplifier = SetVHold_Amplifier;
  Hook_DoSetVHold_Amplifier = [](int32_t dac, int32_t mode, double value, double& eInitial, double& iInitial) {
    double applied = 0.0;
    DoSetVHold_Amplifier(dac, mode, value, 0.0, applied, &eInitial, &iInitial);
  };
  Hook_OutputVoltage_Amplifier = [](int32_t dac, double value) { OutputVoltage_Amplifier(dac, value); };
  Hook_DataFactor_Kova5n = [](const AmplTrace_Kova5n& trace, double& factor, double& offset) {
    AmplTrace_Kova5n t = trace;
    GetDataFactor_Amplifier(t, true, nullptr);
    factor = t.DataFactor;
    offset = t.DataOffset;
  };
  // The automatics read the monitor's last volts scaled as the parameters are.
  Hook_ScaledAdcInput_Amplifier = [](int32_t adc) {
    return adc >= 0 && adc < AdcChannels_StimBase ? ScaledAdcInput_Amplifier(adc, State_StimBase.AdcValues[adc]) : 0.0;
  };
}

int32_t AmplifierToChar_Amplifier() {
  const uint8_t type = Settings_Setup.ActiveAmpl;
  if (PatchClampList()) {
    const char family = PatchFamilyLetter(Settings_Setup.AmplVersion);
    for (int32_t i = 0; i < int32_t(std::size(PatchListTypes)); ++i) {
      const PatchEntry& e = PatchListTypes[i];
      if (e.type == type && (e.version == 0 || e.version == family)) return i;
    }
    return 0;
  }
  for (int32_t i = 0; i < int32_t(sizeof ListTypes); ++i)
    if (ListTypes[i] == type) return i;
  return 1;
}

void CharToAmplifier_Amplifier(int32_t index, uint8_t& type, char& version) {
  if (PatchClampList()) {
    const bool inList = index >= 0 && index < int32_t(std::size(PatchListTypes));
    type = inList ? PatchListTypes[index].type : Settings_Setup.ActiveAmpl;
    version = Settings_Setup.AmplVersion;
    // The entry of the configured amplifier keeps its letter (a Kova 4 'A'
    // stays 'A'); another family entry brings its own.
    if (inList && PatchListTypes[index].version != 0 &&
        (type != Settings_Setup.ActiveAmpl || PatchFamilyLetter(version) != PatchListTypes[index].version))
      version = PatchListTypes[index].version;
    return;
  }
  type = index >= 0 && index < int32_t(sizeof ListTypes) ? ListTypes[index] : Settings_Setup.ActiveAmpl;
  version = Settings_Setup.AmplVersion;
}

void ActiveAmplToAmplKind_Amplifier() {
  switch (Settings_Setup.ActiveAmpl) {
    case 1:
    case 3:
    case 4: State_StimBase.AmplKind = 0; break;
    case 5:
    case 6: State_StimBase.AmplKind = 1; break;
    default: State_StimBase.AmplKind = 4; break;
  }
}

void NameAndSerialNumber_Amplifier(TreeNodeHeader* series, StringRef text) {
  char name[32] = {};
  char serial[16] = {};
  if (series != nullptr) {
    ZentoState stored{};
    if (Hook_SeriesState_Amplifier(series, stored)) {
      Assign_Strings(name, ConstStringRef(stored.AmplName, sizeof stored.AmplName - 1));
      Assign_Strings(serial, ConstStringRef(stored.SerialNumber, sizeof stored.SerialNumber - 1));
    }
  } else {
    Assign_Strings(name, State_StimBase.AmplifierName);
    Assign_Strings(serial,
                   ConstStringRef(State_ZentoTypes.SerialNumber, sizeof State_ZentoTypes.SerialNumber - 1));
  }
  if (Length_Strings(serial) == 0) Assign_Strings(serial, "000000");
  Assign_Strings(text, name);
  Concat_Strings(text, "_");
  Concat_Strings(text, serial);
}

void AppendAmplDescr_Amplifier(StringRef text) {
  char info[256] = {};
  Hook_GetVersionInfo_PotMenus(StringRef(info));
  Concat_Strings(text, "\"");
  Concat_Strings(text, info);
  Concat_Strings(text, "\"");
}

void ShutdownHardware_Amplifier() { ShutdownHardware_PotInit(); }
bool CheckADBoard_Amplifier() { return CheckADBoard_PotInit(); }
void UpdateBatchComm_Amplifier() { Hook_Update_PotMenus(); }
void GetKovaParams_Amplifier() { Hook_SetError_BatchComm(3); }
bool DebugOn_Amplifier() { return DebugOn_PotBase; }
void Flush_Amplifier() { FlushCache_VornBoards(); }

void SetSettings_Amplifier() { VerifySettings_PotInit(); }

void ResetSettings_Amplifier() {
  VerifySettings_PotInit();
  Hook_UpdateAutoFilter_PotDialog();
  DrawWindow();
}

void GetSettings_Amplifier() {
  const uint8_t type = Settings_Setup.ActiveAmpl;
  // From the first amplifier's own record: its copy is brought up to date
  // only when the other amplifier is chosen, and taken from that stale copy
  // the stored setting disagreed with the mode the amplifier was in, so that
  // the next start switched the amplifier over.
  Settings_Setup.Elec3Mode =
      type == 1 || type == 3 || type == 4 ? potcore::FirstAmplifier().ElectrodeMode == 0 : true;
  CopySettings_PotInit();
}

void KeepElectrodeMode_Amplifier() {
  const uint8_t type = Settings_Setup.ActiveAmpl;
  if (type != 1 && type != 3 && type != 4) return;
  const uint8_t mode = potcore::FirstAmplifier().ElectrodeMode;
  Settings_Setup.Elec3Mode = mode == 0;
  PotState_PotBase.ElectrodeMode = mode;
}

void KeepElectrodeArea_Amplifier() {
  PotState_PotBase.ElectrodeArea = potcore::FirstAmplifier().ElectrodeArea;
  PotState_PotBase.ElectrodeArea2 = potcore::SecondAmplifier().ElectrodeArea;
}

bool SetElect3_Amplifier() {
  ConfigurationRecord& s = Settings_Setup;
  const uint8_t type = s.ActiveAmpl;
  const uint8_t mode = s.Elec3Mode ? 0 : 1;
  if (type == 1) {
    SetElectrodeMode_Z5Panel(mode);
  } else if (type == 3 || type == 4) {
    SetElectrodeMode_Z7Panel(mode);
  } else {
    s.Elec3Mode = true;
    return false;
  }
  // The switch's command word goes out now: left in the command cache, it
  // reached the board only with some later command, and until then the
  // window showed a mode the amplifier was not in.
  FlushCache_VornBoards();
  // Both settings follow the first amplifier, the one with the switch: with
  // the second one active, its fixed three electrodes said nothing about the
  // first, and the next time the settings were applied the first amplifier
  // was switched over.
  KeepElectrodeMode_Amplifier();
  return true;
}

void InitAdcAndDac_Amplifier() { DefaultInitAdcAndDac_SetupProcs(); }

void SetVoltageRange_Amplifier(double volts) { Hook_DoSetStimRange_PotDialog(volts); }

bool SetAutoRanging_Amplifier(bool on) {
  const bool previous = PotState_PotBase.AutoRange;
  PotState_PotBase.AutoRange = on;
  if (previous != on) Hook_DrawAutoRange_PotDialog();
  return previous;
}

namespace {

bool NoSequenceToSample(StimulationRecord*, bool, bool, StringRef errorText) {
  Assign_Strings(errorText, "AutoSample: no segments found to use.");
  return false;
}
void NoSequenceToRange(StimulationRecord*) {}
int32_t NoSequenceToFilter(StimulationRecord*) { return 0; }

}  // namespace

bool (*Hook_SetAutoSample_StimGen)(StimulationRecord*, bool, bool, StringRef) = NoSequenceToSample;
void (*Hook_StimRanging_StimGen)(StimulationRecord*) = NoSequenceToRange;
int32_t (*Hook_SetFilterFactor_StimGen)(StimulationRecord*) = NoSequenceToFilter;

bool SetAutoSample_Amplifier(StimulationRecord* sequence, bool doStimRanging, bool allowContinuous,
                             StringRef errorText) {
  return Hook_SetAutoSample_StimGen(sequence, doStimRanging, allowContinuous, errorText);
}

void StimRanging_Amplifier(StimulationRecord* sequence) { Hook_StimRanging_StimGen(sequence); }

bool SetStimRanging_Amplifier(bool on) {
  const bool previous = Settings_Setup.Pot_StimRange;
  Settings_Setup.Pot_StimRange = on;
  if (previous != on) Hook_Update_PotMenus();
  return previous;
}

void SetAutoFilter_Amplifier(bool on) {
  Settings_Setup.AutoFilter = on;
  UpdateAutoFilter_Pot58();
  Hook_UpdateAutoFilter_PotDialog();
  DrawWindow();
}

void SetFilter_Amplifier(double bandwidth) {
  const int32_t amplifier = State_ZentoTypes.AmplIndex;
  bool changed = false, notchDone = false;
  double oldFrequency = 0.0, newFrequency = 0.0;
  SetStimFilter_PotAuto(bandwidth);
  SetCurrFilterFreq_PotAuto(amplifier, bandwidth, changed, notchDone, oldFrequency, newFrequency);
  SetVmonBandwidth_PotAuto(amplifier, bandwidth, notchDone);
}

void UpdateElectrodeArea_Amplifier() { Hook_UpdateElectrodeArea_PotDialog(); }

void UpdateAdcAndDacValues_Amplifier() { UpdateAdcAndDacValues_PotAmplInit(State_ZentoTypes.AmplIndex); }

// A potentiostat has no hardware leak compensation, no test pulse and no
// mode-switch templates: the patch-clamp callers get answers that leave their
// values as they are.
bool HardLeakComp_ExpandStim_Amplifier() { return true; }
void HardLeakComp_BeforeStim_Amplifier() {}
void HardLeakComp_RestoreAdc_Amplifier() {}
void HardLeakComp_GetDataScaler_Amplifier(double&) {}
void HardLeakComp_GetScaleFactor_Amplifier(double&) {}
void HardLeakComp_EndOfSeries_Amplifier() {}
bool AllowCCMode_Amplifier() { return true; }
void TestPulse_Amplifier() {}
void StopTestPulse_Amplifier() {}
void RmembFromTestSeq_Amplifier() {}
bool UseStateTree_Amplifier() { return false; }
bool CheckTestTrigMode_Amplifier() { return true; }
void SetMode_Amplifier(int32_t) {}

bool MakeVCModeSwitchTemplate_Amplifier(int16_t*, int32_t, int32_t, int32_t, StringRef message) {
  Assign_Strings(message, "VC-Switch not supported in Ferrion.");
  return false;
}

bool MakeCCModeSwitchTemplate_Amplifier(int16_t*, int32_t, int32_t, int32_t, StringRef message) {
  Assign_Strings(message, "CC-Switch not supported in Ferrion.");
  return false;
}
