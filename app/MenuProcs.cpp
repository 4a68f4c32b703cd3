#include "app/MenuProcs.h"
#include "storage/IOFiles.h"

#include <cstring>

#include "app/MainMenus.h"
#include "appenv/Alert.h"
#include "appenv/InputDialog.h"
#include "appenv/ModMenus.h"
#include "browser/WindowSwitch.h"
#include "datafiles/TreeProcs.h"
#include "datafiles/TreeTools.h"
#include "dialogs/DialogUt.h"
#include "dialogs/ModDialog.h"
#include "display/OsciProcs.h"
#include "export/ExpPrinter.h"
#include "pgfeditor/PgfProcs.h"
#include "remote/MacrosTools.h"
#include "stimulus/PgfPool.h"
#include "storage/IOBase.h"
#include "storage/IOFiles.h"
#include "storage/Setup.h"
#include "storage/StimBase.h"
#include "terminal/EditMenus.h"
#include "terminal/TermWindow.h"
#include "tools/SolFile.h"

namespace {

// The generation-8 export writes at most this many traces of a sweep.
constexpr int16_t MaxExportTrace = 32;

// Items of the "ASCIIForm" submenu.
constexpr int16_t SpaceSeparatorItem = 1;
constexpr int16_t CommaSeparatorItem = 2;
constexpr int16_t TabSeparatorItem = 3;
constexpr int16_t SeparatorLineItem = 4;
constexpr int16_t HeadersItem = 5;
constexpr int16_t MacOS9Item = 6;
constexpr int16_t MacOSXItem = 7;
constexpr int16_t WindowsItem = 8;

// The text files' line end, used at once and kept in the configuration.
void SetLineEndMode(uint8_t mode) {
  LineEndMode_IOBase = mode;
  Settings_Setup.LineEndMode = mode;
}

// The refusal of a pair of trace counts, or NIL when the pair is valid.
const char* TraceCountRefusal(int16_t first, int16_t second) {
  if (first == second) return "The first and second trace cannot be the same.";
  if (first < 1) return "The index of the first Trace cannot be < 1 !";
  if (second < 0) return "The index of the second Trace cannot be < 0 !";
  if (first > MaxExportTrace || second > MaxExportTrace) return "Trace indexes cannot be > 32 !";
  return nullptr;
}

}  // namespace

void CopyToPool_MenuProcs() {
  TreeHandle& trees = State_StimBase.Trees;
  GetRelatives_TreeTools(trees, trees.LastSelection);
  CopyToPool_PgfProcs(trees.Stimulation);
}

bool SetRefSeries_MenuProcs() {
  TreeHandle& trees = State_StimBase.Trees;
  trees.RefSeries = trees.Series;
  UpdateTreeWindow_TreeProcs();
  Update_MainMenus();
  return trees.RefSeries != nullptr;
}

void RefSeriesOff_MenuProcs() {
  State_StimBase.Trees.RefSeries = nullptr;
  UpdateTreeWindow_TreeProcs();
  Update_MainMenus();
}

void ShowTarget_MenuProcs() { ShowTarget_TreeProcs(); }

void ShowMarked_MenuProcs() {
  if (!TargetHasMarks_TreeProcs()) return;
  ProgramState& state = State_StimBase;
  state.MarkedOnly = true;
  state.SweepMarksIgnored = true;
  ShowTarget_TreeProcs();
  state.MarkedOnly = false;
  state.SweepMarksIgnored = false;
}

void Repaint_MenuProcs(bool reload) {
  Update_MainMenus();
  if (Settings_Setup.TestPulseMode != 0) {
    // The test pulse redraws the display itself on its next sweep.
    State_StimBase.Trees.LastValid = false;
  } else if (reload) {
    ReloadLast_OsciProcs();
  } else {
    DrawLast_OsciProcs();
  }
}

void ZoomIn_MenuProcs() {
  ZoomIn_EditMenus();
  if (!AmplOnly_StimBase) ToOsci_WindowSwitch();
}

void ZoomOut_MenuProcs() {
  DoOpen_TermWindow();
  ZoomOut_EditMenus();
}

void PageSetup_MenuProcs() { DoPageSetup_EditMenus(); }

int32_t PageMargins_MenuProcs() { return DoPageMargins_EditMenus() ? 1 : 0; }

bool PagePropertiesTraces_MenuProcs() { return PagePropertiesTraces_ExpPrinter(); }

bool SavePgfPool_MenuProcs() { return Save_PgfPool(); }

bool SaveSolFile_MenuProcs() { return SaveToFile_SolFile(); }

bool SetPulseTraces_MenuProcs() {
  ConfigurationRecord& settings = Settings_Setup;
  for (;;) {
    int16_t first = settings.ExpTrace1;
    int16_t second = settings.ExpTrace2;
    // OK or Cancel, the values that come back are checked: Cancel gives the
    // stored ones back, which ends the question when they are valid.
    Two_InputDialog("Enter Trace Count of 1. and 2. Trace", "Trace Count of 1. Trace (1..32)", &first,
                    Int16_InputDialog, "Trace Count of 2. Trace (none=0)", &second, Int16_InputDialog);
    const char* refusal = TraceCountRefusal(first, second);
    if (refusal == nullptr) {
      settings.ExpTrace1 = first;
      settings.ExpTrace2 = second;
      Update_MainMenus();
      return true;
    }
    OK_Alert(ConstStringRef(refusal, int32_t(std::strlen(refusal))));
  }
}

bool SetASCIIFormat_MenuProcs() {
  ConfigurationRecord& settings = Settings_Setup;
  bool known = true;
  switch (SelectedItem_ModMenus) {
    case SpaceSeparatorItem:
    case SeparatorLineItem:
      Assign_Strings(settings.ASCIISeparator, "  ");
      break;
    case CommaSeparatorItem:
      Assign_Strings(settings.ASCIISeparator, ", ");
      break;
    case TabSeparatorItem:
      Assign_Strings(settings.ASCIISeparator, "\t ");
      break;
    case HeadersItem:
      settings.ASCIIHeaders = !settings.ASCIIHeaders;
      break;
    case MacOS9Item:
      SetLineEndMode(0);
      break;
    case MacOSXItem:
      SetLineEndMode(2);
      break;
    case WindowsItem:
      SetLineEndMode(1);
      break;
    default:
      known = false;
      break;
  }
  Update_MainMenus();
  return known;
}

bool LoadKeyFile_MenuProcs() {
  // The path "Save Keys" writes to, so that the saved keys are the ones read.
  char name[256];
  KeyFileName_DialogUt(name);
  // A user's first start has no key file yet: it is written with the keys
  // the program starts with, as "Save Keys" writes them, and read from then on.
  int32_t length = 0;
  if (!Lookup_IOFiles(name, length)) SaveKeys_DialogUt();
  LoadKeys_MacrosTools(name, State_StimBase.FunctionKeys, FunctionKeyEntries_StimBase - 1, true);
  AssignFunctionKeys_WindowSwitch();
  return DoBroadcast_ModDialog(FunctionKeys_Broadcast);
}
