/*
 * Holds the program state that other subsystems share, plus the program's name, version text and
 * configuration path, and sets them up in two steps. InitModule_StimBase zeroes the state, applies
 * the non-zero start values, clears the open file set through the installed hook, and reads the
 * GLP mode and the service markers. InitVersion_StimBase then fills in the name, the version text
 * and the per-kind hardware and analysis flags. It also picks the configuration path from the
 * command line when that names one, and falls back to the program name otherwise.
 */
#include "storage/StimBase.h"

#include "runtime/RealTime.h"
#include "runtime/Strings.h"
#include "storage/Login.h"
#include "storage/Program.h"
#include "storage/TellTaleFile.h"

ProgramState State_StimBase{};
uint8_t ProgramKind_StimBase = KindPotentiostat_StimBase;
bool AmplOnly_StimBase = true;
char ProgramName_StimBase[40] = "";
char TextVersion_StimBase[40] = "";
char SettingsFile_StimBase[256] = "";
char SettingsKey_StimBase[32] = "";
const void* EncryptionKey_StimBase = nullptr;
void* FirstDialogPtr_StimBase = nullptr;

namespace {

// Resets the file set, then marks it native, of file kind 2, and with the tree-view and anchor
// resets requested.
void ClearTreeHandle(TreeHandle& trees) {
  trees = TreeHandle{};
  trees.Native = true;
  trees.TracesDeleted = false;
  trees.FileKind = 2;
  trees.TreeViewReset = 1;
  trees.AnchorReset = 1;
}

// Only the values that differ from zero are set here, on a state just zeroed, so every other field
// stays zero or nullptr. Display slots start flushed, and TimerBase is read from Midnight_RealTime
// at this moment.
void SetStartValues(ProgramState& s) {
  s.MaxSamplePoints = 500000;
  s.MaxStimPoints = 2000000;
  s.MaxStimTraces = 5;
  for (DisplaySlot& slot : s.Displays) slot.SlotFirst = -1;
  s.EndTime = 1.0;
  s.GridCounter = 1;
  s.HardwareAccessAllowed = true;
  s.TimerBase = Midnight_RealTime();
  s.AmplifierMode = 3;
  s.MaxInVolts = 10.24;
  s.MaxOutVolts = 10.24;
  s.DisplayPage = 1.0;
  s.FirstYScaling = true;
  s.MaxDigInBit = 15;
  s.MaxDigOutBit = 15;
  s.Interactive = true;
}

// The folder part of a path (up to and including its last separator) made the
// default directory; false when there is no folder part or it cannot be used.
bool UseFolderOf(ConstStringRef path) {
  char folder[256];
  if (ExtractPath_IOBase(path, folder) <= 0) return false;
  return SetDirectory_IOBase(folder) == NoError_IOBase;
}

}  // namespace

// The default clearing; InitModule_StimBase calls whatever this points to at the time it runs.
ClearTreeHandleProc Hook_ClearTreeHandle_TreeTools = ClearTreeHandle;

void InitModule_StimBase() {
  Clear_Strings(SettingsFile_StimBase);
  EncryptionKey_StimBase = nullptr;
  FirstDialogPtr_StimBase = nullptr;
  Clear_Strings(SettingsKey_StimBase);
  ProgramState& s = State_StimBase;
  s = ProgramState{};
  SetStartValues(s);
  // Keeps MaxStimTraces within 2..9; with the start value 5, neither branch changes it.
  if (s.MaxStimTraces < 2) s.MaxStimTraces = 2;
  if (s.MaxStimTraces > 9) s.MaxStimTraces = 9;
  Hook_ClearTreeHandle_TreeTools(s.Trees);
  s.GLPMode = IsGLP_Login();
  s.GLPAtStart = s.GLPMode;
  // Chart and any unknown kind get acquisition kind 4. Outside GLP mode the marker below
  // overwrites SlowAcqAllowed, so a potentiostat ends with it false when AllowSlowAq.On is absent.
  switch (ProgramKind_StimBase) {
    case KindPatchClamp_StimBase:
    case KindAnalysis_StimBase:
      s.AcquisitionKind = 0;
      break;
    case KindPotentiostat_StimBase:
      s.AcquisitionKind = 0;
      s.SlowAcqAllowed = true;
      break;
    default:
      s.AcquisitionKind = 4;
      break;
  }
  // Service switches in the user's folder; an audited run ignores them.
  if (!s.GLPMode) {
    s.HardwareOff = Exists_TellTaleFile(ConstStringRef("ForceBrio.Off"));
    s.TestDacAllowed = Exists_TellTaleFile(ConstStringRef("AllowTestDac.On"));
    s.SlowAcqAllowed = Exists_TellTaleFile(ConstStringRef("AllowSlowAq.On"));
  }
}

void InitVersion_StimBase() {
  ProgramState& s = State_StimBase;
  Assign_Strings(ProgramName_StimBase, LongName_Program);

  // For a Version_Program of "Name v2.1", the blank is found at 4 and the version text becomes
  // "v2.1". The text stays unchanged when there is no " v" or when it starts the string.
  const int32_t blank = Search_Strings(Version_Program, ConstStringRef(" v"), 0);
  if (blank > 0) {
    Substring_Strings(TextVersion_StimBase, Version_Program, blank + 1,
                      Length_Strings(Version_Program) - blank - 1);
  }

  switch (ProgramKind_StimBase) {
    case KindPatchClamp_StimBase:
    case KindPotentiostat_StimBase:
    case KindChart_StimBase:
      s.NoHardware = false;
      s.FitAnalysis = false;
      break;
    case KindAnalysis_StimBase:
      s.NoHardware = true;
      s.FitAnalysis = true;
      break;
    default:
      s.NoHardware = true;
      s.FitAnalysis = false;
      break;
  }

  // The command line is consulted only when no settings path exists yet. A ".set" argument becomes
  // the path, and its folder becomes the default directory.
  if (Length_Strings(CommandLine_Program) > 0 && Length_Strings(SettingsFile_StimBase) == 0) {
    char item[256];
    if (Hook_GetFromCommandLine_MacEnv(StringRef(item), ConstStringRef(".set"))) {
      Assign_Strings(SettingsFile_StimBase, item);
      UseFolderOf(item);
    }
    if (Hook_GetFromCommandLine_MacEnv(StringRef(item), ConstStringRef(".dat"))) {
      // Started on a data file: the program comes up offline, and the
      // configuration is the one in the user's folder, not in the data folder.
      s.HardwareOff = true;
      // Without a ".set" argument, the path becomes the folder of the ".exe" argument plus the
      // program name and ".set". If that folder cannot be extracted or set, the path stays empty
      // and the fallback below applies.
      if (Length_Strings(SettingsFile_StimBase) == 0 &&
          Hook_GetFromCommandLine_MacEnv(StringRef(item), ConstStringRef(".exe"))) {
        char folder[256];
        if (ExtractPath_IOBase(item, folder) > 0 && UseFolderOf(item)) {
          Assign_Strings(SettingsFile_StimBase, folder);
          Concat_Strings(SettingsFile_StimBase, ProgramName_StimBase);
          Concat_Strings(SettingsFile_StimBase, ConstStringRef(".set"));
        }
      }
    }
  }
  // The fallback is "<program name>.set" with no folder part.
  if (Length_Strings(SettingsFile_StimBase) == 0) {
    Assign_Strings(SettingsFile_StimBase, ProgramName_StimBase);
    Concat_Strings(SettingsFile_StimBase, ConstStringRef(".set"));
  }
}
