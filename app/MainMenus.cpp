/*
 * Builds the application's menus (File, Windows, Replay, Display, the Notebook additions,
 * Protocols and Help), binds each item to a procedure, and keeps check marks and enabled states in
 * step with the configuration record and the program state. Item numbers are stored in file-scope
 * variables at install time and stay 0 while an item is not installed. The item procedures compare
 * SelectedItem_ModMenus with these numbers, change a setting, then call Update_MainMenus or
 * UpdateFileMenu_MainMenus to redraw the marks. InitModule_MainMenus resets this state before
 * InstallMenus_MainMenus builds the menus. The quit path asks about the configuration and each
 * modified pool, saves what was chosen, reports what was lost, then ends the dialog loop.
 */
#include "app/MainMenus.h"

#include "display/OsciProcs.h"

#include <bit>
#include <cstdio>
#include <string>

#include "acquisition/TraceBuffer.h"
#include "analysiseditor/OnlineProcs.h"
#include "app/CopyToClipboard.h"
#include "app/MenuProcs.h"
#include "appenv/Alert.h"
#include "appenv/HelpDialog.h"
#include "appenv/MacEnv.h"
#include "appenv/ModMenus.h"
#include "appenv/ModWindow.h"
#include "browser/TraceProperty.h"
#include "browser/WindowSwitch.h"
#include "datafiles/FileIO.h"
#include "datafiles/TreeProcs.h"
#include "dialogs/DialogUt.h"
#include "dialogs/ModDialog.h"
#include "dialogs/ModDialogLoop.h"
#include "dialogs/ModDialogTools.h"
#include "dialogs/ModDialogUt.h"
#include "display/ControlDialog.h"
#include "display/CursorUt.h"
#include "display/OsciDialog.h"
#include "echem/MethodDialog.h"
#include "export/Export.h"
#include "pgfeditor/PgfDialog.h"
#include "platform/sys/SysText.h"
#include "protocols/ProtBase.h"
#include "proteditor/ProtDialog.h"
#include "proteditor/ProtProcs.h"
#include "remote/MacrosTools.h"
#include "runtime/Decode.h"
#include "runtime/TermIO.h"
#include "storage/Curvane.h"
#include "storage/IOBase.h"
#include "storage/IOFiles.h"
#include "storage/Login.h"
#include "storage/Setup.h"
#include "storage/SetupProcs.h"
#include "storage/StimBase.h"
#include "terminal/TermWindow.h"
#include "tools/Calculator.h"

// Menu handles other modules can read; each stays 0 until its menu is created, and the update
// procedures test for 0 before touching the Replay, Display and Help menus.
int16_t MainMenu_MainMenus = 0;
int16_t ReplayMenu_MainMenus = 0;
int16_t DisplayMenu_MainMenus = 0;
int16_t HelpMenu_MainMenus = 0;

namespace {

// Number of "Execute Protocol" items in the Protocols menu; InsertProtocolNames_MainMenus relabels
// exactly this many, starting at FirstExecuteIndex.
constexpr int32_t ProtocolItems = 28;
constexpr int32_t MenuTextLength = 80;  // item texts: at most 79 characters

// Submenus and the Protocols menu.
int16_t FileFlushMenu = 0;
// Handles of the submenus, filled when each is created and attached to its parent item.
int16_t RefSeriesMenu = 0;
int16_t ExpTargetMenu = 0;
int16_t ExpModeMenu = 0;
int16_t ASCIIFormMenu = 0;
int16_t ImportMenu = 0;
int16_t ExportMenu = 0;
int16_t GridModeMenu = 0;
int16_t GrafModeMenu = 0;
int16_t ProtocolMenu = 0;

// File menu.
int16_t OpenModifyItem = 0;
// Item numbers in the File menu that UpdateFileMenu_MainMenus enables and disables one by one.
int16_t MergeItem = 0;
int16_t FileUpdateItem = 0;
int16_t FileCloseItem = 0;
int16_t ConvertToPPCItem = 0;
int16_t ConvertToIntelItem = 0;
int16_t PageSetupItem = 0;

// Replay menu.
int16_t ShowIndex = 0;
// Replay menu item numbers; ShowMethodIndex stays 0 for the chart recorder, which never adds that
// item.
int16_t ShowPGFIndex = 0;
int16_t CopyPGFIndex = 0;
int16_t ShowMethodIndex = 0;
int16_t RefSeriesIndex = 0;
int16_t DeleteIndex = 0;
int16_t PrintIndex = 0;
int16_t ExportIndex = 0;
int16_t ExportFullIndex = 0;
int16_t ExportFormatIndex = 0;
int16_t ExportModeIndex = 0;
int16_t ASCIIFormatIndex = 0;
int16_t ImportTraceIndex = 0;
int16_t ExportTraceIndex = 0;
int16_t ShowMIndex = 0;
int16_t PrintMIndex = 0;
int16_t ExportMIndex = 0;
int16_t ExportFullMIndex = 0;
int16_t ZeroOffsetIndex = 0;
int16_t AvgSweepIndex = 0;
int16_t AvgSeriesIndex = 0;
int16_t DuplicateIndex = 0;
int16_t CompressIndex = 0;
int16_t CollapseIndex = 0;
int16_t DeleteMIndex = 0;

// "ExportTarget" submenu: the first of each group.
int16_t TimeModeIndex = 0;
// TimeModeIndex, IgorModeIndex and IgorTargetIndex are the first items of their groups; the
// procedures subtract them from the selected item to get a 0-based choice within the group.
int16_t IgorModeIndex = 0;
int16_t IgorTargetIndex = 0;
int16_t PulseTracesIndex = 0;

// Display menu.
int16_t AutoShowIndex = 0;
// Display menu item numbers; ShowLeakIndex and SubtractLeakIndex stay 0 for program kinds without
// leak traces, and ToggleDisplayOption skips entries whose index is 0.
int16_t TraceListIndex = 0;
int16_t ShowLeakIndex = 0;
int16_t ShowZeroIndex = 0;
int16_t SubtractLeakIndex = 0;
int16_t SubtractZeroIndex = 0;
int16_t SubRefSeriesIndex = 0;
int16_t SubTBuffersIndex = 0;
int16_t DimmingIndex = 0;
int16_t OverlayPagesIndex = 0;
int16_t OverlayTraceIndex = 0;
int16_t OverlaySweepIndex = 0;
int16_t OverlayAllIndex = 0;
int16_t AutoYScaleIndex = 0;
int16_t FixedYScaleIndex = 0;
int16_t FixedXWidthIndex = 0;
int16_t FreezeZeroIndex = 0;
int16_t LabelingIndex = 0;
int16_t Graph3dIndex = 0;
int16_t ShowInfoIndex = 0;

// Notebook, Windows, Help and Protocols menus.
int16_t ScienceUnitIndex = 0;
// AutoStoreIndex stays 0 when AmplOnly_StimBase is set, because the item is not added then.
int16_t AutoStoreIndex = 0;
int16_t CloseFrontIndex = 0;
int16_t IconIndex = 0;
int16_t ShowHelpIndex = 0;
int16_t AppendMacrosIndex = 0;
int16_t RecordExecuteIndex = 0;
// Item number of "Execute Protocol 1"; ExecuteMenuProtocol and InsertProtocolNames_MainMenus
// compute every other protocol item from it.
int16_t FirstExecuteIndex = 0;

// Both stay empty until InstallMenus_MainMenus fills them; UpdateExportMenus leaves the
// PulseTraces item alone while VexaV8Format is empty, and TargetName uses it for target code 3.
char VexaV8Format[32] = "";
char SetVexaV8Format[32] = "";

// Export format codes of "ExportTarget".
constexpr uint8_t TargetASCII = 0;
// The code of each target is its item number in the "ExportTarget" submenu minus 1, as
// SetExportTarget computes it; TargetCount covers codes 0 to 6.
constexpr uint8_t TargetIgor = 1;
constexpr uint8_t TargetMatLab = 2;
constexpr uint8_t TargetVexaV8 = 3;
constexpr uint8_t TargetPICT = 4;
constexpr uint8_t TargetInfo = 5;
constexpr uint8_t TargetPrinter = 6;
constexpr int32_t TargetCount = 7;

// Wraps a C string together with its length, counted up to the terminating NUL.
ConstStringRef Text(const char* text) { return ConstStringRef(text, int32_t(std::char_traits<char>::length(text))); }

void AppendNumber(StringRef text, int32_t value) {
  // Twelve characters fit any int32_t in decimal: the longest, "-2147483648", has 11 characters
  // plus the NUL.
  char number[12] = "";
  Integer_Decode(value, number, 0);
  Concat_Strings(text, number);
}

// Values of ExportOnline; 0 means no analysis export, and SetExportOnline switches between 0 and
// one of these.
constexpr uint8_t OnlineGraphs = 1;
constexpr uint8_t OnlineNotebook = 2;

// Appends an item bound to its procedure and answers its number, the item
// count right after appending.
int16_t Add(int16_t menu, ConstStringRef text, ItemProc_ModMenus proc) {
  // Items are numbered from 1, so the count right after appending is the new item's number.
  // Separators count too, which is why the stored numbers skip a value at each "-".
  AppendItem_ModMenus(menu, text);
  const int16_t item = CountItems_ModMenus(menu);
  if (proc != nullptr) SetItemProc_ModMenus(menu, item, proc);
  return item;
}

// A "-" item is still an item: it shifts the numbers of all items after it.
void Separator(int16_t menu) { AppendItem_ModMenus(menu, "-"); }

// A submenu of items that all run one procedure, attached to the item.
int16_t AddSubmenu(int16_t parent, int16_t item, ConstStringRef title, std::initializer_list<const char*> texts,
                   ItemProc_ModMenus proc) {
  // CreateMenu_ModMenus receives sub and supplies the new handle, which is then used to append the
  // items and attach the submenu under parent's item.
  int16_t sub = 0;
  CreateMenu_ModMenus(sub, title);
  for (const char* text : texts) Add(sub, Text(text), proc);
  AttachMenu_ModMenus(sub, parent, item);
  return sub;
}

// Shorthands for the shared configuration record and program state that every procedure below
// reads and writes.
ConfigurationRecord& Config() { return Settings_Setup; }
ProgramState& State() { return State_StimBase; }

bool FileOpen() { return State().Trees.DataFile.open; }
bool FileModify() { return State().Trees.ReadWrite; }
// Changing the data file requires it to be open, opened for modification, and GLP mode off.
bool Modifiable() { return FileOpen() && FileModify() && !State().GLPMode; }
// Deleting is also allowed whenever the temporary file is open, even if no data file is open for
// modification.
bool Deletable() { return (FileOpen() && FileModify()) || State().Trees.TempFile.open; }

// ---------------------------------------------------------------- File menu

void FileUpdate() {
  // The free space is written only after the update has run.
  DoUpdate_FileIO();
  WriteFreeSpace_FileIO();
}

void NewGroup() {
  // The free space is written only when a new group was created.
  if (NewGroup_FileIO()) WriteFreeSpace_FileIO();
}

void NewExperiment() {
  if (NewExperiment_FileIO()) WriteFreeSpace_FileIO();
}

void SetFlushMode() {
  ConfigurationRecord& s = Config();
  const uint8_t old = s.FileFlush;
  // Submenu items 1, 2 and 3 give FileFlush 0, 1 and 2; any other item number falls to 0. For
  // example, "After Sweeps" is item 3 and gives 2.
  switch (SelectedItem_ModMenus) {
    case 2: s.FileFlush = 1; break;
    case 3: s.FileFlush = 2; break;
    default: s.FileFlush = 0; break;
  }
  // Switching to writing after each series or sweep while recording writes
  // what was recorded so far at once, so nothing waits for the next update.
  if (s.FileFlush != old && s.FileFlush != 0 && Storing_FileIO() && !PulsedTreeIsEmpty_FileIO()) DoUpdate_FileIO();
  UpdateFileMenu_MainMenus();
}

void InstallFileMenu() {
  // "Modify Analysis..." and "New..." share DoNew_FileIO; only the text depends on the program
  // kind, and either way it is item 1, which UpdateFileMenu_MainMenus always enables.
  CreateMenu_ModMenus(FileMenu_ModMenus, "File");
  const int16_t file = FileMenu_ModMenus;
  if (ProgramKind_StimBase == KindAnalysis_StimBase)
    Add(file, "Modify Analysis...", DoNew_FileIO);
  else
    Add(file, "New...", DoNew_FileIO);
  Add(file, "Open Read Only...", DoOpenReadOnly_FileIO);
  OpenModifyItem = Add(file, "Open Modify...", DoOpenModify_FileIO);
  MergeItem = Add(file, "Merge...", DoMerge_FileIO);
  FileUpdateItem = Add(file, "Update File", FileUpdate);
  FileCloseItem = Add(file, "Close", DoClose_FileIO);
  Add(file, "File Status", DoInfo_FileIO);
  Separator(file);
  Add(file, "New Group", NewGroup);
  Add(file, "New Experiment", NewExperiment);
  Separator(file);
  // Kept in a local because the "WriteTrees" submenu can only be attached once the File menu
  // itself has been appended.
  const int16_t writeTrees = Add(file, "Write Tree Files", SetFlushMode);
  ConvertToPPCItem = Add(file, "Convert To PPC Format", DoConvertToPPC_FileIO);
  ConvertToIntelItem = Add(file, "Convert To Intel Format", DoConvertToIntel_FileIO);
  Separator(file);
  PageSetupItem = Add(file, "Page Setup...", PageSetup_MenuProcs);
  Add(file, "Page Properties Notebook...", [] { PageMargins_MenuProcs(); });
  Add(file, "Page Properties Traces...", [] { PagePropertiesTraces_MenuProcs(); });
  // The login items and the quit item come after the page items, and before the File menu is
  // appended to the menu bar.
  AddMenu_Login();
  AddQuitMenu_ModMenus(VerifyShutdown_MainMenus, SystemShutdown_MainMenus);
  AppendMenu_ModMenus(file);
  FileFlushMenu = AddSubmenu(file, writeTrees, "WriteTrees", {"After Update File", "After Series", "After Sweeps"},
                             SetFlushMode);
  // Attaching made the item open the submenu; choosing it still sets the mode.
  SetItemProc_ModMenus(file, writeTrees, SetFlushMode);
  UpdateFileMenu_MainMenus();
}

// -------------------------------------------------------------- Replay menu

// The marked-only pattern: nothing unless the current target has marked
// children; the flags are set only while the operation runs.
void RunOnMarked(void (*operation)(), bool fullSweep) {
  // Nothing is set or run when the target has no marks, so the flags can never be left set by this
  // path.
  if (!TargetHasMarks_TreeProcs()) return;
  ProgramState& s = State();
  s.MarkedOnly = true;
  s.SweepMarksIgnored = true;
  // FullTraces is set and cleared only for the full-sweep variant; the others leave it as they
  // found it.
  if (fullSweep) s.FullTraces = true;
  operation();
  s.MarkedOnly = false;
  s.SweepMarksIgnored = false;
  if (fullSweep) s.FullTraces = false;
}

void ExportFullSweep() {
  // Same flag handling as the marked variant, but with no marks needed and SweepMarksIgnored left
  // unchanged.
  State().FullTraces = true;
  DoExport_Export();
  State().FullTraces = false;
}

void PrintMarked() { RunOnMarked(DoPrint_Export, false); }
void ExportMarked() { RunOnMarked(DoExport_Export, false); }
void ExportFullMarked() { RunOnMarked(DoExport_Export, true); }
void DeleteMarked() { RunOnMarked(DeleteIt_TreeProcs, false); }

// SelectedItem_ModMenus is the submenu item number: 1 is ASCII, 2 binary and 3 the wave import.
// For export, 4 is the stimulus template.
void ImportTrace() { ImportTrace_TreeProcs(SelectedItem_ModMenus); }
void ExportTrace() { ExportTrace_TreeProcs(SelectedItem_ModMenus); }

void SetExportTarget() {
  ConfigurationRecord& s = Config();
  // The item number minus 1 is the format code. For example, item 4 gives code 3, TargetVexaV8: it
  // falls to the default branch, which forces trace export on and both stimulus and analysis
  // export off.
  const int32_t code = SelectedItem_ModMenus - 1;
  s.ExportTarget = uint8_t(code);
  switch (code) {
    case TargetASCII:
    case TargetMatLab:
    case TargetPrinter:
      if (code == TargetPrinter) s.ExportStimulus = false;
      // When no analysis is exported and stimulus export is off, traces are switched on so that
      // the export still carries something.
      if (s.ExportOnline == 0 && !s.ExportStimulus) s.ExportSweep = true;
      break;
    case TargetIgor:
      break;
    case TargetPICT:
    case TargetInfo:
      s.ExportStimulus = false;
      break;
    default:
      s.ExportSweep = true;
      s.ExportStimulus = false;
      s.ExportOnline = 0;
      break;
  }
  // Only ASCII exports can write the analysis into the notebook.
  if (code != TargetASCII && s.ExportOnline == OnlineNotebook) s.ExportOnline = 0;
  Update_MainMenus();
}

void SetTimeMode() {
  // Items 9 to 12 of "ExportTarget" follow seven targets and a separator; subtracting
  // TimeModeIndex (9) gives ExportTime 0 to 3.
  Config().ExportTime = uint8_t(SelectedItem_ModMenus - TimeModeIndex);
  Update_MainMenus();
}

void SetIgorModes() {
  ConfigurationRecord& s = Config();
  // Index 0 is "Allow Raw Data Access". Indices 0 to 2 select IgorMode, and 3 to 5 toggle the
  // graph, layout and one-graph options. The "-" item (index 6) changes nothing. The two OS items
  // are matched by their own item numbers, so item IgorTargetIndex + 1 sets IgorOS 1.
  const int32_t index = SelectedItem_ModMenus - IgorModeIndex;
  switch (index) {
    case 0:
    case 1:
    case 2:
      s.IgorMode = uint8_t(index);
      break;
    case 3:
      s.IgorGraph = !s.IgorGraph;
      // A layout needs graphs: turning graphs off turns layouts off too, and turning layouts on
      // below forces graphs on.
      if (!s.IgorGraph) s.IgorLayout = false;
      break;
    case 4:
      s.IgorLayout = !s.IgorLayout;
      if (s.IgorLayout) s.IgorGraph = true;
      break;
    case 5:
      s.IgorOneGraph = !s.IgorOneGraph;
      break;
    default:
      if (SelectedItem_ModMenus == IgorTargetIndex)
        s.IgorOS = 0;
      else if (SelectedItem_ModMenus == IgorTargetIndex + 1)
        s.IgorOS = 1;
      break;
  }
  Update_MainMenus();
}

void SetExportSweep() {
  Config().ExportSweep = !Config().ExportSweep;
  Update_MainMenus();
}

void SetExportStimulus() {
  Config().ExportStimulus = !Config().ExportStimulus;
  Update_MainMenus();
}

void SetExportOnline(uint8_t mode) {
  ConfigurationRecord& s = Config();
  // Choosing the mode that is already set clears it to 0; choosing the other mode replaces it, so
  // at most one analysis export is active.
  s.ExportOnline = s.ExportOnline == mode ? 0 : mode;
  Update_MainMenus();
}

void SetExportOnlineGraphs() { SetExportOnline(OnlineGraphs); }
void SetExportOnlineNotebook() { SetExportOnline(OnlineNotebook); }

void InstallExportSubmenus(int16_t replay) {
  // Must run after InstallReplayMenu has set ExportFormatIndex, ExportModeIndex and
  // ASCIIFormatIndex, because the submenus are attached to those items.
  CreateMenu_ModMenus(ExpTargetMenu, "ExportTarget");
  const int16_t t = ExpTargetMenu;
  for (const char* text : {"ASCII", "Igor Pro", "MatLab"})
    Add(t, Text(text), SetExportTarget);
  // The item text comes from VexaV8Format, so InstallMenus_MainMenus has to fill it before this
  // runs.
  Add(t, VexaV8Format, SetExportTarget);
  for (const char* text : {"PICT", "Info File", "Printer"})
    Add(t, Text(text), SetExportTarget);
  Separator(t);
  TimeModeIndex = Add(t, "Trace Time relative to Sweep", SetTimeMode);
  Add(t, "Trace Time relative to Series", SetTimeMode);
  Add(t, "Trace Time relative to Timer", SetTimeMode);
  Add(t, "Relative Trace Time", SetTimeMode);
  Separator(t);
  IgorModeIndex = Add(t, "Igor - Allow Raw Data Access", SetIgorModes);
  Add(t, "Igor - Create Binary Wave", SetIgorModes);
  Add(t, "Igor - Create Text Wave", SetIgorModes);
  Add(t, "Igor - Make Graphs", SetIgorModes);
  Add(t, "Igor - Make Layouts", SetIgorModes);
  Add(t, "Igor - One Graph per Full Sweep", SetIgorModes);
  // Unlike Separator, this "-" is bound to SetIgorModes; choosing it falls into the default branch
  // there and changes nothing.
  Add(t, "-", SetIgorModes);
  IgorTargetIndex = Add(t, "Igor for MacOS", SetIgorModes);
  Add(t, "Igor for Windows", SetIgorModes);
  Separator(t);
  // The text is SetVexaV8Format; UpdateExportMenus later replaces it with the format name plus the
  // two trace counts.
  PulseTracesIndex = Add(t, SetVexaV8Format, [] { SetPulseTraces_MenuProcs(); });
  AttachMenu_ModMenus(t, replay, ExportFormatIndex);

  CreateMenu_ModMenus(ExpModeMenu, "ExportMode");
  // These four items keep positions 1 to 4, which UpdateExportMenus uses directly to check and
  // enable them.
  Add(ExpModeMenu, "Traces", SetExportSweep);
  Add(ExpModeMenu, "Stimulus", SetExportStimulus);
  Add(ExpModeMenu, "Analysis - Graphs", SetExportOnlineGraphs);
  Add(ExpModeMenu, "Analysis - Notebook", SetExportOnlineNotebook);
  AttachMenu_ModMenus(ExpModeMenu, replay, ExportModeIndex);

  // All eight items, including the "-" at position 4, run SetASCIIFormat_MenuProcs.
  // UpdateExportMenus checks items 1 to 3 and 5 to 8 by position.
  ASCIIFormMenu = AddSubmenu(replay, ASCIIFormatIndex, "ASCIIForm",
                             {"Space separator", "Comma separator", "TAB separator", "-", "Include headers",
                              "MacOS_9 format (CR only)", "MacOS_X format (LF only)", "Windows format (CR + LF)"},
                             [] { SetASCIIFormat_MenuProcs(); });
}

void InstallReplayMenu() {
  CreateMenu_ModMenus(ReplayMenu_MainMenus, "Replay");
  const int16_t r = ReplayMenu_MainMenus;
  ShowIndex = Add(r, "Show", [] { ShowTarget_MenuProcs(); });
  ShowPGFIndex = Add(r, "Show PGF-Template", ToReplayPGF_WindowSwitch);
  CopyPGFIndex = Add(r, "Copy PGF to PGF-Pool", CopyToPool_MenuProcs);
  // The chart recorder has no protocol methods.
  if (ProgramKind_StimBase != KindChart_StimBase) ShowMethodIndex = Add(r, "Show Protocol Method", Show_MethodDialog);
  // Items with a null procedure only open the submenu attached to them further down.
  RefSeriesIndex = Add(r, "Reference Series", nullptr);
  Separator(r);
  DeleteIndex = Add(r, "Delete", DeleteIt_TreeProcs);
  Separator(r);
  PrintIndex = Add(r, "Print", DoPrint_Export);
  ExportIndex = Add(r, "Export", DoExport_Export);
  ExportFullIndex = Add(r, "Export Full Sweep", ExportFullSweep);
  ExportFormatIndex = Add(r, "Export Format", nullptr);
  ExportModeIndex = Add(r, "Export Mode", nullptr);
  ASCIIFormatIndex = Add(r, "ASCII Text Format", nullptr);
  Separator(r);
  ImportTraceIndex = Add(r, "Import Trace", nullptr);
  ExportTraceIndex = Add(r, "Export Trace", nullptr);
  Separator(r);
  // A heading for the indented items that follow; its procedure is NoProc_ModDialogUt.
  Add(r, "With Marked Target and Children", NoProc_ModDialogUt);
  ShowMIndex = Add(r, "  Show Target", ShowMarked_MenuProcs);
  PrintMIndex = Add(r, "  Print Target", PrintMarked);
  ExportMIndex = Add(r, "  Export Target", ExportMarked);
  ExportFullMIndex = Add(r, "  Export Full Target", ExportFullMarked);
  ZeroOffsetIndex = Add(r, "  Recompute Zero Offset", ZeroOffset_TreeProcs);
  AvgSweepIndex = Add(r, "  Average Sweep", AverageSweep_TreeProcs);
  AvgSeriesIndex = Add(r, "  Average Series", AverageSeries_TreeProcs);
  DuplicateIndex = Add(r, "  Duplicate Target", Duplicate_TreeProcs);
  CompressIndex = Add(r, "  Compress Target", Compress_TreeProcs);
  CollapseIndex = Add(r, "  Collapse Target", Collapse_TreeProcs);
  DeleteMIndex = Add(r, "  Delete Target", DeleteMarked);
  AppendMenu_ModMenus(r);

  // The submenus are created after the Replay menu is appended, because they attach to items
  // stored above.
  CreateMenu_ModMenus(RefSeriesMenu, "RefSeries");
  Add(RefSeriesMenu, "Set", [] { SetRefSeries_MenuProcs(); });
  Add(RefSeriesMenu, "Off", [] { RefSeriesOff_MenuProcs(); });
  AttachMenu_ModMenus(RefSeriesMenu, r, RefSeriesIndex);
  InstallExportSubmenus(r);
  ImportMenu = AddSubmenu(r, ImportTraceIndex, "Import", {"from ASCII file", "from Binary file", "from Igor Wave"},
                          ImportTrace);
  ExportMenu = AddSubmenu(r, ExportTraceIndex, "Export",
                          {"as ASCII file", "as Binary file", "as Igor Wave", "as Stimulus Template file"}, ExportTrace);
}

// ------------------------------------------------------------- Display menu

// The option items with a field of their own, and what follows the switch.
enum class After : uint8_t { nothing, repaint, reload, overlays, freezeZero };

struct DisplayOption {
  // A pointer to the index variable, so the table sees the numbers assigned at install time rather
  // than the 0 they hold at static initialisation.
  int16_t* index;
  // A pointer to member, so one table entry both switches (ToggleDisplayOption) and checks
  // (UpdateDisplayMenu) the same bool of the configuration record.
  bool ConfigurationRecord::*field;
  After after;
};

const DisplayOption DisplayOptions[] = {
    {&AutoShowIndex, &ConfigurationRecord::AutoShow, After::nothing},
    {&ShowLeakIndex, &ConfigurationRecord::ShowLeak, After::nothing},
    {&ShowZeroIndex, &ConfigurationRecord::ZeroLine, After::repaint},
    {&SubtractLeakIndex, &ConfigurationRecord::SubtractLeak, After::reload},
    {&SubtractZeroIndex, &ConfigurationRecord::SubtractZero, After::reload},
    {&SubTBuffersIndex, &ConfigurationRecord::SubTBuffers, After::reload},
    {&DimmingIndex, &ConfigurationRecord::GrayBackTrace, After::nothing},
    {&OverlayPagesIndex, &ConfigurationRecord::OverlayPages, After::overlays},
    {&FreezeZeroIndex, &ConfigurationRecord::FreezeZeroLine, After::freezeZero},
    {&ShowInfoIndex, &ConfigurationRecord::ShowTreeInfo, After::nothing},
};

// Inverts a display option; the menus follow at once.
void ToggleBoolean(bool& field) {
  field = !field;
  Update_MainMenus();
}

void ToggleDisplayOption() {
  for (const DisplayOption& option : DisplayOptions) {
    // Index 0 means the option was not installed for this program kind; skipping it keeps an
    // uninstalled entry from matching the selection.
    if (*option.index == 0 || *option.index != SelectedItem_ModMenus) continue;
    ToggleBoolean(Config().*option.field);
    switch (option.after) {
      // Repaint_MenuProcs(true) follows the options that change trace contents (the reload
      // entries); a plain repaint follows the zero line.
      case After::repaint: Repaint_MenuProcs(false); break;
      case After::reload: Repaint_MenuProcs(true); break;
      case After::overlays: UpdateOverlays_OsciDialog(); break;
      case After::freezeZero: ConfigureFreezeZero_OsciDialog(); break;
      case After::nothing: break;
    }
    return;
  }
}

void ToggleSubRefSeries() {
  ConfigurationRecord& s = Config();
  // Switching on needs a reference series; without one, an alert is shown and the setting and
  // menus stay unchanged.
  if (s.SubRefSeries) {
    s.SubRefSeries = false;
  } else if (State().Trees.RefSeries != nullptr) {
    s.SubRefSeries = true;
  } else {
    OK_Alert("No Reference Series selected to be subtracted!");
    return;
  }
  Update_MainMenus();
  Repaint_MenuProcs(true);
}

void ToggleOverlayTraces() {
  ConfigurationRecord& s = Config();
  s.OverlayTraces = !s.OverlayTraces;
  // The finer overlays need the coarser one; the check marks show them cleared.
  if (!s.OverlayTraces) {
    s.OverlaySweeps = false;
    s.OverlayAll = false;
  }
  Update_MainMenus();
  UpdateOverlays_OsciDialog();
}

// "Auto Y-scale" without its repaint: a fixed scale gives way first.
void SwitchAutoYScale() {
  ConfigurationRecord& s = Config();
  // Turning fixed Y scale off first keeps the two modes from both being on. For example, with
  // fixed on and auto off, choosing "Auto Y-scale" leaves fixed off and auto on.
  if (s.FixedYScale) ToggleBoolean(s.FixedYScale);
  ToggleBoolean(s.AutoYScaling);
  ConfigureTrace_OsciDialog();
}

void ToggleAutoYScale() {
  SwitchAutoYScale();
  Repaint_MenuProcs(false);
}

void SetGridMode() {
  const int32_t item = SelectedItem_ModMenus;
  // Items 2 to 5 of "Labeling" give GridMode 0 to 3, and items 8 to 11 give PgfGridMode 0 to 3.
  // For example, "   Grid + Values [Pgf]" is item 10 and gives 2. The headings (1, 7) and the "-"
  // (6) only refresh the menus.
  if (item >= 2 && item <= 5) {
    Config().GridMode = uint8_t(item - 2);
    Repaint_MenuProcs(false);
  } else if (item >= 8 && item <= 11) {
    Config().PgfGridMode = uint8_t(item - 8);
    UpdateWindow_PgfDialog();
  }
  Update_MainMenus();
}

void SetGrafMode() {
  // Item n toggles bit n-1 of Graph3D: "3D Graph - Color" is item 2 and flips bit 1, value 2.
  // Update_MainMenus reads the same bits back to place the marks.
  const int32_t bit = SelectedItem_ModMenus - 1;
  if (bit >= 0 && bit < 16) Config().Graph3D ^= uint16_t(1u << bit);
  Repaint_MenuProcs(false);
}

void InstallDisplayMenu() {
  CreateMenu_ModMenus(DisplayMenu_MainMenus, "Display");
  const int16_t d = DisplayMenu_MainMenus;
  // The potentiostat and the chart recorder record no leak traces.
  const bool leak = ProgramKind_StimBase == KindPatchClamp_StimBase || ProgramKind_StimBase == KindAnalysis_StimBase;
  AutoShowIndex = Add(d, "Auto Show", ToggleDisplayOption);
  TraceListIndex = Add(d, "Trace Properties", Show_TraceProperty);
  if (leak) ShowLeakIndex = Add(d, "Show Leak Traces", ToggleDisplayOption);
  ShowZeroIndex = Add(d, "Show Zero Line", ToggleDisplayOption);
  Separator(d);
  if (leak) SubtractLeakIndex = Add(d, "Subtract Leak Traces", ToggleDisplayOption);
  SubtractZeroIndex = Add(d, "Subtract Zero Offset", ToggleDisplayOption);
  SubRefSeriesIndex = Add(d, "Subtract Ref. Series", ToggleSubRefSeries);
  SubTBuffersIndex = Add(d, "Subtract Trace Buffers", ToggleDisplayOption);
  Separator(d);
  DimmingIndex = Add(d, "Dimmed Overlay", ToggleDisplayOption);
  OverlayPagesIndex = Add(d, "Overlay Pages", ToggleDisplayOption);
  OverlayTraceIndex = Add(d, "Overlay Traces", ToggleOverlayTraces);
  // The overlay switches whose side effects go past a plain toggle get procedures of their own
  // instead of table entries.
  OverlaySweepIndex = Add(d, "Overlay Sweeps", ToggleOverlaySweeps_MainMenus);
  OverlayAllIndex = Add(d, "Overlay Series", ToggleOverlayAll_MainMenus);
  Separator(d);
  AutoYScaleIndex = Add(d, "Auto Y-scale", ToggleAutoYScale);
  FixedYScaleIndex = Add(d, "Fixed Y-scale", ToggleFixedYScale_MainMenus);
  FixedXWidthIndex = Add(d, "Fixed X-width", ToggleFixedXWidth_MainMenus);
  FreezeZeroIndex = Add(d, "Freeze Zero Line", ToggleDisplayOption);
  Separator(d);
  LabelingIndex = Add(d, "Labeling", nullptr);
  Graph3dIndex = Add(d, "3D Mode", nullptr);
  Separator(d);
  ShowInfoIndex = Add(d, "Show Tree Info", ToggleDisplayOption);
  AppendMenu_ModMenus(d);
  GridModeMenu = AddSubmenu(d, LabelingIndex, "Labeling",
                            {"Main Display:", "   Labels Only", "   Grid + Labels", "   Grid + Values", "   No Labels",
                             "-", "PGF-Editor Grid:", "   Labels Only [Pgf]", "   Grid + Labels [Pgf]",
                             "   Grid + Values [Pgf]", "   No Labels [Pgf]"},
                            SetGridMode);
  GrafModeMenu = AddSubmenu(d, Graph3dIndex, "GrafMode", {"3D Graph - On", "3D Graph - Color"}, SetGrafMode);
}

// ------------------------------------------------------------ Notebook menu

void ToggleUnits() {
  ConfigurationRecord& s = Config();
  s.ScientUnits = !s.ScientUnits;
  // Switching on adds 3 digits and switching off takes 3 away, so a round trip restores the count.
  // For example, 4 becomes 7, then 4 again.
  s.NotebookDigits = int16_t(s.NotebookDigits + (s.ScientUnits ? 3 : -3));
  SetFormatting_Calculator();
  Update_Calculator();
  Update_MainMenus();
}

void ToggleAutoStore() {
  ConfigurationRecord& s = Config();
  s.NotebookAutoStore = !s.NotebookAutoStore;
  // Only with a data file open: on, the notebook is loaded from the file; off, it loses the file's
  // name and gets the default title.
  if (FileOpen()) {
    if (s.NotebookAutoStore) {
      LoadNotebook_FileIO();
    } else {
      // The notebook no longer belongs to the data file.
      Clear_Strings(FileName_TermWindow);
      SetDefaultTitle_TermWindow();
    }
  }
  Update_MainMenus();
}

void InstallNotebookMenu() {
  // The notebook menu comes from the terminal window module; only its last items and the zoom
  // procedures are added here.
  InstallMenu_TermWindow(false, false);
  DeactivateNotebook_WindowSwitch();
  const int16_t n = Menu_TermWindow;
  Separator(n);
  ScienceUnitIndex = Add(n, "Scientific Notation", ToggleUnits);
  if (!AmplOnly_StimBase) AutoStoreIndex = Add(n, "Auto Store", ToggleAutoStore);
  // The window's own zoom items are rebound to the procedures here.
  SetItemProc_ModMenus(n, iZoomIn_TermWindow, ZoomIn_MenuProcs);
  SetItemProc_ModMenus(n, iZoomOut_TermWindow, ZoomOut_MenuProcs);
}

// ------------------------------------------------------------- Windows menu

void EnableIconConfiguration() {
  // ConfigMode_ModDialogTools switches between 0 and 1, with a different broadcast for each
  // direction; Update_MainMenus checks the item while it is 1.
  if (ConfigMode_ModDialogTools != 0) {
    ConfigMode_ModDialogTools = 0;
    // While a macro records, the windows keep their look: the recorder would
    // otherwise take the icons' redraw for user steps.
    if (!RecordingActive_ModDialog) DoBroadcast_ModDialog(6);
  } else {
    ConfigMode_ModDialogTools = 1;
    DoBroadcast_ModDialog(5);
  }
  Update_MainMenus();
}

void InstallWindowsMenu() {
  // Reset here, so the icon item always starts unchecked.
  ConfigMode_ModDialogTools = 0;
  CreateMenu_ModMenus(MainMenu_MainMenus, "Windows");
  const int16_t w = MainMenu_MainMenus;
  // The window-switch entries come first, then the fixed items.
  AppendSwitchMenu_WindowSwitch(w);
  Separator(w);
  CloseFrontIndex = Add(w, "Close Front Window", CloseFront_DialogUt);
  Add(w, "Save Front Dialog", StoreFront_DialogUt);
  Add(w, "Bring All to Front", AllToFront_ModWindow);
  IconIndex = Add(w, "Enable Icon Configuration", EnableIconConfiguration);
  AppendMenu_ModMenus(w);
}

// ----------------------------------------------------------- Protocols menu

void ToggleRecordExecute() {
  ExecuteWhileRecord_MacrosTools = !ExecuteWhileRecord_MacrosTools;
  // The new value of ExecuteWhileRecord_MacrosTools is applied before the check mark is redrawn.
  SetExecuteMode_MacrosTools();
  Update_MainMenus();
}

void ExecuteMenuProtocol() {
  // Protocol number from the item: the Protocols menu starts with two items and a separator, so
  // FirstExecuteIndex is 4 and item 6 runs protocol 3.
  const int32_t n = SelectedItem_ModMenus - FirstExecuteIndex + 1;
  char message[128] = "";
  // On failure, the message the control dialog wrote into the buffer is shown in an alert.
  if (!ExecProtocol_ControlDialog(n, message)) OK_Alert(message);
}

void InstallProtocolsMenu() {
  CreateMenu_ModMenus(ProtocolMenu, "Protocols");
  const int16_t p = ProtocolMenu;
  AppendMacrosIndex = Add(p, "Append Macros File", AppendMacros_ControlDialog);
  RecordExecuteIndex = Add(p, "Execute while Recording", ToggleRecordExecute);
  Separator(p);
  for (int32_t n = 1; n <= ProtocolItems; ++n) {
    // Placeholder texts; InsertProtocolNames_MainMenus, called after the install, replaces them
    // with names and disables the empty slots.
    char text[MenuTextLength] = "Execute Protocol ";
    AppendNumber(text, n);
    const int16_t item = Add(p, text, ExecuteMenuProtocol);
    if (n == 1) FirstExecuteIndex = item;
  }
  AppendMenu_ModMenus(p);
}

// ------------------------------------------------------------ Help menu

void ToggleShowHelp() {
  Toggle_HelpDialog();
  Update_MainMenus();
}

// ------------------------------------------------------------ Menu state

void CheckEqual(int16_t menu, int16_t first, int32_t count, int32_t value) {
  // Checks only the item whose offset from first equals value. For example,
  // CheckEqual(FileFlushMenu, 1, 3, 2) checks item 3 and clears 1 and 2; a value at or beyond
  // count clears them all.
  for (int32_t i = 0; i < count; ++i) CheckItem_ModMenus(menu, int16_t(first + i), value == i);
}

void EnableItems(int16_t menu, bool on) {
  const int16_t count = CountItems_ModMenus(menu);
  // Every item of the menu, counted at call time, gets the same state.
  for (int16_t item = 1; item <= count; ++item) EnableItem_ModMenus(menu, item, on);
}

void TargetName(uint8_t target, StringRef name) {
  // The empty entry at code 3 is never read: that code takes VexaV8Format instead. A code of 7 or
  // more leaves name empty.
  static const char* const names[TargetCount] = {"ASCII", "Igor Pro", "MatLab", "", "PICT", "Info File", "Printer"};
  Clear_Strings(name);
  if (target == TargetVexaV8)
    Assign_Strings(name, VexaV8Format);
  else if (target < TargetCount)
    Assign_Strings(name, Text(names[target]));
}

void UpdateExportMenus() {
  const ConfigurationRecord& s = Config();
  char text[MenuTextLength] = "Export Format: ";
  char name[32];
  TargetName(s.ExportTarget, name);
  Concat_Strings(text, name);
  SetItemText_ModMenus(ReplayMenu_MainMenus, ExportFormatIndex, text);

  // Items 1 to 7 of "ExportTarget" are the targets in code order, so ExportTarget picks the one to
  // check.
  CheckEqual(ExpTargetMenu, 1, TargetCount, s.ExportTarget);
  CheckEqual(ExpTargetMenu, TimeModeIndex, 4, s.ExportTime);
  CheckEqual(ExpTargetMenu, IgorModeIndex, 3, s.IgorMode);
  CheckItem_ModMenus(ExpTargetMenu, int16_t(IgorModeIndex + 3), s.IgorGraph);
  CheckItem_ModMenus(ExpTargetMenu, int16_t(IgorModeIndex + 4), s.IgorLayout);
  CheckItem_ModMenus(ExpTargetMenu, int16_t(IgorModeIndex + 5), s.IgorOneGraph);
  CheckEqual(ExpTargetMenu, IgorTargetIndex, 2, s.IgorOS);
  // The PulseTraces item is relabelled and enabled only once a format name exists; it can be
  // chosen only while that format is the target.
  if (Length_Strings(VexaV8Format) > 0) {
    char counts[MenuTextLength];
    Assign_Strings(counts, SetVexaV8Format);
    Concat_Strings(counts, " (");
    AppendNumber(counts, s.ExpTrace1);
    Concat_Strings(counts, ",");
    AppendNumber(counts, s.ExpTrace2);
    Concat_Strings(counts, ")");
    SetItemText_ModMenus(ExpTargetMenu, PulseTracesIndex, counts);
    EnableItem_ModMenus(ExpTargetMenu, PulseTracesIndex, s.ExportTarget == TargetVexaV8);
  }

  // What each format can carry besides the traces.
  bool stimulus = false;
  bool graphs = false;
  bool notebook = false;
  // ASCII can carry stimulus and both analysis modes; the next two can carry stimulus and graphs;
  // the image, info and printer targets carry only graphs; code 3 carries none of them.
  switch (s.ExportTarget) {
    case TargetASCII: stimulus = graphs = notebook = true; break;
    case TargetIgor:
    case TargetMatLab: stimulus = graphs = true; break;
    case TargetPICT:
    case TargetInfo:
    case TargetPrinter: graphs = true; break;
    default: break;
  }
  EnableItem_ModMenus(ExpModeMenu, 2, stimulus);
  EnableItem_ModMenus(ExpModeMenu, 3, graphs);
  EnableItem_ModMenus(ExpModeMenu, 4, notebook);
  CheckItem_ModMenus(ExpModeMenu, 1, s.ExportSweep);
  CheckItem_ModMenus(ExpModeMenu, 2, s.ExportStimulus);
  CheckItem_ModMenus(ExpModeMenu, 3, s.ExportOnline == OnlineGraphs);
  CheckItem_ModMenus(ExpModeMenu, 4, s.ExportOnline == OnlineNotebook);

  // Only the first character of ASCIISeparator decides which separator item is checked; any other
  // character checks none.
  const char separator = s.ASCIISeparator[0];
  CheckItem_ModMenus(ASCIIFormMenu, 1, separator == ' ');
  CheckItem_ModMenus(ASCIIFormMenu, 2, separator == ',');
  CheckItem_ModMenus(ASCIIFormMenu, 3, separator == '\t');
  CheckItem_ModMenus(ASCIIFormMenu, 5, s.ASCIIHeaders);
  // Item 6 corresponds to LineEndMode 0, item 7 to 2 and item 8 to 1, so item order and mode
  // numbers differ.
  CheckItem_ModMenus(ASCIIFormMenu, 6, s.LineEndMode == 0);
  CheckItem_ModMenus(ASCIIFormMenu, 7, s.LineEndMode == 2);
  CheckItem_ModMenus(ASCIIFormMenu, 8, s.LineEndMode == 1);
}

void UpdateReplayMenu() {
  const int16_t r = ReplayMenu_MainMenus;
  // A handle of 0 means the Replay menu was not installed (AmplOnly_StimBase); its submenus are
  // skipped as well then.
  if (r == 0) return;
  UpdateExportMenus();
  // While the control status is StatusWait_StimBase, the whole Replay menu is disabled, whatever
  // its items are set to.
  EnableMenu_ModMenus(r, State().ControlStatus != StatusWait_StimBase);
  const bool open = FileOpen();
  for (int16_t item : {ShowIndex, ShowMIndex, ShowPGFIndex, CopyPGFIndex, ShowMethodIndex, ZeroOffsetIndex,
                       AvgSweepIndex, AvgSeriesIndex, DuplicateIndex, CompressIndex, CollapseIndex, RefSeriesIndex,
                       PrintIndex, PrintMIndex, ExportIndex, ExportMIndex, ExportFullMIndex})
    EnableItem_ModMenus(r, item, open);
  EnableItem_ModMenus(r, DeleteIndex, Deletable());
  EnableItem_ModMenus(r, DeleteMIndex, Deletable());
  // "Export Full Sweep" is also disabled while the export target is PICT.
  EnableItem_ModMenus(r, ExportFullIndex, open && Config().ExportTarget != TargetPICT);
  CheckItem_ModMenus(RefSeriesMenu, 1, State().Trees.RefSeries != nullptr);
  // Import writes into the data file, so it follows Modifiable; export only needs an open file.
  EnableItems(ImportMenu, Modifiable());
  EnableItems(ExportMenu, open);
}

void UpdateDisplayMenu() {
  const ConfigurationRecord& s = Config();
  const int16_t d = DisplayMenu_MainMenus;
  // Each table entry's check mark mirrors its bool, using the same pointer to member that toggles
  // it.
  for (const DisplayOption& option : DisplayOptions) CheckItem_ModMenus(d, *option.index, s.*option.field);
  CheckItem_ModMenus(d, SubRefSeriesIndex, s.SubRefSeries);
  CheckItem_ModMenus(d, OverlayTraceIndex, s.OverlayTraces);
  CheckItem_ModMenus(d, OverlaySweepIndex, s.OverlaySweeps);
  CheckItem_ModMenus(d, OverlayAllIndex, s.OverlayAll);
  CheckItem_ModMenus(d, AutoYScaleIndex, s.AutoYScaling);
  CheckItem_ModMenus(d, FixedYScaleIndex, s.FixedYScale);
  CheckItem_ModMenus(d, FixedXWidthIndex, s.FixedXWidth);
}

// ------------------------------------------------------------ Quitting

// A pool the quit questions cover: modified and its file writable. The quit
// saves it to its own file without asking for a name: at a quit by a signal
// nobody can give one, and in the window a pool that has a file belongs there.
struct Pool {
  // The question shown at the quit prompt.
  const char* title;
  // The name used in notebook lines and in the list of dropped pools.
  const char* name;
  // True when the pool was modified and is not read-only; only such pools are asked about, saved
  // or reported.
  bool (*pending)();
  char* (*file)();                 // the pool's configured file
  void (*defaultName)(StringRef);  // names its default file in the user's folder
  bool (*save)();                  // to the configured file, without a question
};

bool ProtocolsModified() {
  // Same rule as the other pools: modified and not read-only.
  return Modified_ProtBase() && !State().ProtReadOnly;
}

// As the configuration names the other pools' default files.
void DefSolutionName(StringRef name) {
  ConfigurationRecord& s = Config();
  // name gets the bare base name, while the full path, CommonPath + name + ".sol", is stored in
  // SolBaseFile, the file the save procedure writes.
  Assign_Strings(name, "DefSolutionBase");
  Assign_Strings(s.SolBaseFile, s.CommonPath);
  Concat_Strings(s.SolBaseFile, name);
  Concat_Strings(s.SolBaseFile, ".sol");
}

const Pool Pools[] = {
    {"The PGF-pool was modified:", "PGF-pool", [] { return State().PgfModified && !State().PgfReadOnly; },
     [] { return Config().PgfFile; }, DefPgfName_SetupProcs, SavePgfPool_MenuProcs},
    {"The Protocol was modified:", "Protocol", ProtocolsModified, [] { return Config().ProtocolFile; },
     DefProtName_SetupProcs, SaveToFile_ProtProcs},
    {"The Analysis was modified:", "Analysis", [] { return State().OnlineModified && !State().OnlineReadOnly; },
     [] { return Config().OnlineFile; }, DefAnalName_SetupProcs, SaveToFile_OnlineProcs},
    {"The Solution Base was modified:", "Solution Base",
     [] { return State().SolModified && !State().SolReadOnly; }, [] { return Config().SolBaseFile; },
     DefSolutionName, SaveSolFile_MenuProcs},
};
// The quit loops and the save array in AskToQuit_MainMenus are sized by this count, so adding a
// pool to the table is enough.
constexpr int32_t PoolCount = int32_t(std::size(Pools));

// What a quit did not save goes to standard error as well as to the
// notebook: a quit nobody watches must not lose it silently.
void ReportLine(ConstStringRef line) {
  WriteAlertLine_TermIO(line);
  // The line is converted to UTF-8 for standard error, given the program's prefix and a newline,
  // and flushed at once so it is out before the program ends.
  const std::string shown = "quorix: " + Utf8FromRoman_SysText(line.Chars, Length_Strings(line)) + "\n";
  std::fwrite(shown.data(), 1, shown.size(), stderr);
  std::fflush(stderr);
}

// A pool without a file goes under its default name into the user's folder.
// The notebook says where it was written, or where it was not and, for a
// file that refused it, why (a refusal of the program's own is in the line
// before).
void ReportNotSaved(const char* what, ConstStringRef file, int16_t result) {
  // result is the IOBase code the failed write left behind; NoError_IOBase means no file error was
  // recorded, and the line then just ends with a period.
  char line[400];
  Assign_Strings(line, Text(what));
  Concat_Strings(line, " not saved to \"");
  Concat_Strings(line, file);
  Concat_Strings(line, "\"");
  if (result != NoError_IOBase) {
    Concat_Strings(line, ": ");
    ConcatMessage_IOFiles(line, result, ".");
  } else {
    Concat_Strings(line, ".");
  }
  ReportLine(line);
}

bool SavePool(const Pool& pool) {
  // With an empty configured file, the default-name procedure runs first; DefSolutionName, for
  // example, stores its path in the configuration. The local name buffer is not read afterwards.
  if (pool.file()[0] == '\0') {
    char name[64];
    pool.defaultName(StringRef(name));
  }
  // Result_IOBase is cleared before the save, so a code found afterwards comes from this save.
  Result_IOBase = NoError_IOBase;
  const bool saved = pool.save();
  if (!saved) {
    ReportNotSaved(pool.name, Text(pool.file()), Result_IOBase);
    return false;
  }
  char line[320];
  Assign_Strings(line, Text(pool.name));
  Concat_Strings(line, " saved to \"");
  Concat_Strings(line, Text(pool.file()));
  Concat_Strings(line, "\".");
  // A successful save is reported only to the notebook, not to standard error.
  WriteLine_TermIO(line);
  return true;
}

// Another program on the user's folder stored its configuration after this
// one loaded it (or last saved it): replacing it with ours would throw away,
// unasked, what the person did there. The person at the window chooses;
// nobody there (headless, a quit by a signal), the default keeps it.
bool MayReplaceStoredElsewhere() {
  // Nothing to ask when the configuration is locked or no other program stored the settings file
  // meanwhile.
  if (State_StimBase.ConfigLocked || !StoredElsewhere_SetupProcs()) return true;
  char full[256];
  // The message shows the full path when FullPath_IOBase can build it, and the bare settings name
  // otherwise.
  const ConstStringRef file = FullPath_IOBase(SettingsFile_StimBase, full) ? ConstStringRef(full) : SettingsFile_StimBase;
  char message[400];
  Assign_Strings(message, "The Configuration file \"");
  Concat_Strings(message, file);
  Concat_Strings(message, "\" was saved by another program after this one loaded it.");
  Concat_Strings(message, LF_Alert);
  Concat_Strings(message, "Replace it with the settings of this program?");
  // Button 1, "Keep", is the default; only button 2, "Replace", lets the save go ahead.
  if (Choice_Alert(message, "Keep", "Replace", "", 1) == 2) return true;
  char line[400];
  Assign_Strings(line, "Configuration not saved: \"");
  Concat_Strings(line, file);
  Concat_Strings(line, "\" is kept as the other program saved it.");
  ReportLine(line);
  return false;
}

// The configuration, like a pool: a quit that goes on without it says so,
// when its file could not be written. A locked configuration, or one refused
// at start-up and kept as the user answered, stays on purpose, as the program
// said; failed is left FALSE then. One another program stored meanwhile and
// kept counts as saved: the quit goes on.
bool SaveConfiguration(bool& failed) {
  failed = false;
  // Keeping the other program's file counts as saved: the answer is true, and nothing is written.
  if (!MayReplaceStoredElsewhere()) return true;
  Result_IOBase = NoError_IOBase;
  // Result_IOBase is cleared first, so the code read after a failed store belongs to this store.
  if (StoreSettings_SetupProcs(false, false)) return true;
  const int16_t result = Result_IOBase;
  // A locked configuration, or a refusal with no file error, returns false with failed left false,
  // so no "not saved" flag follows.
  if (State_StimBase.ConfigLocked || result == NoError_IOBase) return false;
  // The file as it was to be written: its bare name says nothing of the folder.
  char full[256];
  const bool named = FullPath_IOBase(SettingsFile_StimBase, full);
  ReportNotSaved("Configuration", named ? ConstStringRef(full) : SettingsFile_StimBase, result);
  failed = true;
  return false;
}

// Quitting without the questions drops the modified pools; the notebook says
// which, so that the loss is not silent.
void ReportDroppedPools() {
  // Collects the pending pools into one line, for example "Modified, not saved: PGF-pool,
  // Protocol"; nothing is written when none are pending.
  char line[256] = "";
  for (const Pool& pool : Pools) {
    if (!pool.pending()) continue;
    Concat_Strings(line, Text(Length_Strings(line) == 0 ? "Modified, not saved: " : ", "));
    Concat_Strings(line, Text(pool.name));
  }
  if (Length_Strings(line) > 0) WriteAlertLine_TermIO(line);
}


}  // namespace

// ---------------------------------------------------------------- exported

void InitModule_MainMenus() {
  // Resets every handle, item number and format name, so menus installed afterwards start from
  // zero and uninstalled items read as 0.
  NotSavedAtQuit_MainMenus = false;
  MainMenu_MainMenus = ReplayMenu_MainMenus = DisplayMenu_MainMenus = HelpMenu_MainMenus = 0;
  for (int16_t* handle : {&FileFlushMenu, &RefSeriesMenu, &ExpTargetMenu, &ExpModeMenu, &ASCIIFormMenu, &ImportMenu,
                          &ExportMenu, &GridModeMenu, &GrafModeMenu, &ProtocolMenu})
    *handle = 0;
  for (int16_t* item :
       {&OpenModifyItem, &MergeItem, &FileUpdateItem, &FileCloseItem, &ConvertToPPCItem, &ConvertToIntelItem,
        &PageSetupItem, &ShowIndex, &ShowPGFIndex, &CopyPGFIndex, &ShowMethodIndex, &RefSeriesIndex, &DeleteIndex,
        &PrintIndex, &ExportIndex, &ExportFullIndex, &ExportFormatIndex, &ExportModeIndex, &ASCIIFormatIndex,
        &ImportTraceIndex, &ExportTraceIndex, &ShowMIndex, &PrintMIndex, &ExportMIndex, &ExportFullMIndex,
        &ZeroOffsetIndex, &AvgSweepIndex, &AvgSeriesIndex, &DuplicateIndex, &CompressIndex, &CollapseIndex,
        &DeleteMIndex, &TimeModeIndex, &IgorModeIndex, &IgorTargetIndex, &PulseTracesIndex, &AutoShowIndex,
        &TraceListIndex, &ShowLeakIndex, &ShowZeroIndex, &SubtractLeakIndex, &SubtractZeroIndex, &SubRefSeriesIndex,
        &SubTBuffersIndex, &DimmingIndex, &OverlayPagesIndex, &OverlayTraceIndex, &OverlaySweepIndex,
        &OverlayAllIndex, &AutoYScaleIndex, &FixedYScaleIndex, &FixedXWidthIndex, &FreezeZeroIndex, &LabelingIndex,
        &Graph3dIndex, &ShowInfoIndex, &ScienceUnitIndex, &AutoStoreIndex, &CloseFrontIndex, &IconIndex,
        &ShowHelpIndex, &AppendMacrosIndex, &RecordExecuteIndex, &FirstExecuteIndex})
    *item = 0;
  Clear_Strings(VexaV8Format);
  Clear_Strings(SetVexaV8Format);
  // The oscilloscope's Reset X switches a cancelled fixed width on again here.
  Hook_ToggleFixedXWidth_MainMenus = ToggleFixedXWidth_MainMenus;
  // A zoom under "Auto Y-scale" offers to switch to the fixed Y scale here.
  Hook_ToggleFixedYScale_MainMenus = ToggleFixedYScale_MainMenus;
  // Opening, closing and updating a set, acquisition, the oscilloscope and
  // the protocol runs change what the menus may offer.
  Hook_Update_MainMenus = Update_MainMenus;
  // UpdateFileMenu_MainMenus is hooked separately, since it covers only the File menu.
  Hook_UpdateFileMenu_MainMenus = UpdateFileMenu_MainMenus;
}

bool InstallMenus_MainMenus() {
  // The format names are filled before any menu is built, because InstallExportSubmenus and the
  // PulseTraces item take their texts from them.
  Assign_Strings(VexaV8Format, Text(ProgramKind_StimBase == KindPotentiostat_StimBase ? "PotVexa v8.6" : "VEXA v8.6"));
  Assign_Strings(SetVexaV8Format, "Set ");
  Concat_Strings(SetVexaV8Format, VexaV8Format);
  Concat_Strings(SetVexaV8Format, " Traces");

  // An install that fails returns false at once and leaves the later menus uninstalled.
  if (!Initialize_TraceProperty()) return false;
  // With AmplOnly_StimBase set, there is no File menu; only the quit item is added, with the same
  // two procedures.
  if (AmplOnly_StimBase)
    AddQuitMenu_ModMenus(VerifyShutdown_MainMenus, SystemShutdown_MainMenus);
  else
    InstallFileMenu();
  CreateMenu_TermWindow();
  InstallWindowsMenu();
  if (!AmplOnly_StimBase) {
    InstallReplayMenu();
    InstallDisplayMenu();
    if (!InstallMenu_TraceBuffer()) return false;
  }
  if (!InstallMenu_Curvane()) return false;
  InstallNotebookMenu();
  if (!AmplOnly_StimBase) {
    InstallProtocolsMenu();
    // Replaces the placeholder protocol texts right after the Protocols menu is installed.
    InsertProtocolNames_MainMenus();
  }
  DisableEditMenu_CopyToClipboard();
  return true;
}

void InitializeHelp_MainMenus() {
  HelpMenu_MainMenus = CreateHelpMenu_ModMenus();
  const int16_t h = HelpMenu_MainMenus;
  // CreateHelpMenu_ModMenus can answer 0, in which case no help items are added and ShowHelpIndex
  // stays 0.
  if (h == 0) return;
  ShowHelpIndex = Add(h, "Show Tooltips", ToggleShowHelp);
  Add(h, "Show Keys", ShowKeys_DialogUt);
  Add(h, "Hide Keys", HideKeys_DialogUt);
  Add(h, "List Keys", ListKeys_DialogUt);
  Add(h, "Save Keys", SaveKeys_DialogUt);
  Add(h, "List All Items", ListItems_MacrosTools);
  Add(h, "List All Macro Items", ListMacroItems_MacrosTools);
  AppendMenu_ModMenus(h);
  // The tooltip item is enabled only when the help file was loaded.
  EnableItem_ModMenus(h, ShowHelpIndex, FileLoaded_HelpDialog());
  Update_MainMenus();
}

void InstallNotebookWindow_MainMenus() {
  ConfigurationRecord& s = Config();
  WindowParameters params{s.NotebookWDescr.top,  s.NotebookWDescr.left, s.NotebookWDescr.bottom,
                          s.NotebookWDescr.right, s.NotebookWDescr.font, s.NotebookWDescr.size};
  // A configuration that was never stored gets its window rectangle clipped to the main screen,
  // and the clipped rectangle is written back so it is what gets saved.
  if (s.NeverStored) {
    ClipToMainScreen_ModWindow(params);
    s.NotebookWDescr = WDescr{params.top, params.left, params.bottom, params.right, params.font, params.size};
  }
  Install_TermWindow(params, s.TermWasVisible);
}

void InsertProtocolNames_MainMenus() {
  // Does nothing before the Protocols menu exists; for AmplOnly_StimBase it is never created.
  if (ProtocolMenu == 0) return;
  for (int32_t n = 1; n <= ProtocolItems; ++n) {
    char text[32] = "Execute ";
    char name[NameLength_ProtBase + 1];
    GetName_ProtBase(n, name);
    // Slot n shows "Execute " and the protocol's name, and is enabled only while protocol n exists
    // in the tree; an empty slot shows "Execute " and its number, disabled.
    const bool exists = Get_Tree(ProtocolRoot_ProtBase, n) != nullptr;
    if (exists) {
      Concat_Strings(text, name);
    } else {
      AppendNumber(text, n);
    }
    const int16_t item = int16_t(FirstExecuteIndex + n - 1);
    SetItemText_ModMenus(ProtocolMenu, item, text);
    EnableItem_ModMenus(ProtocolMenu, item, exists);
  }
}

void ToggleOverlaySweeps_MainMenus() {
  ConfigurationRecord& s = Config();
  s.OverlaySweeps = !s.OverlaySweeps;
  // Series overlay needs sweep overlay, so turning sweeps off clears it too.
  if (!s.OverlaySweeps) s.OverlayAll = false;
  Update_MainMenus();
  UpdateOverlays_OsciDialog();
}

void ToggleOverlayAll_MainMenus() {
  // Only OverlayAll itself is inverted; the coarser overlay flags are left unchanged.
  ToggleBoolean(Config().OverlayAll);
  UpdateOverlays_OsciDialog();
}

void ToggleFixedXWidth_MainMenus() {
  ConfigurationRecord& s = Config();
  ToggleBoolean(s.FixedXWidth);
  // Switching on captures the current X range of display 0 as the fixed range; switching off
  // leaves FixedXmin and FixedXmax as they were.
  if (s.FixedXWidth) {
    const DisplaySlot& first = State().Displays[0];
    s.FixedXmin = first.Xstart;
    s.FixedXmax = first.Xend;
  }
  ConfigureXWidth_OsciDialog();
  Repaint_MenuProcs(false);
}

void ToggleFixedYScale_MainMenus() {
  ConfigurationRecord& s = Config();
  // Turns auto Y scaling off first. For example, with auto on and fixed off, the result is auto
  // off and fixed on, with ConfigureTrace_OsciDialog run on the way.
  if (s.AutoYScaling) SwitchAutoYScale();
  ToggleBoolean(s.FixedYScale);
  ConfigureFixedYScale_OsciDialog();
  Repaint_MenuProcs(false);
}

void Update_MainMenus() {
  const ConfigurationRecord& s = Config();
  // Gathers every check mark and enabled state from the current settings. AdjustMenus_ModMenus
  // runs last, once all items have been changed.
  CheckItem_ModMenus(MainMenu_MainMenus, IconIndex, ConfigMode_ModDialogTools == 1);
  CheckItem_ModMenus(HelpMenu_MainMenus, ShowHelpIndex, DoShow_HelpDialog());
  UpdateReplayMenu();
  if (DisplayMenu_MainMenus != 0) UpdateDisplayMenu();
  UpdateMenu_TraceBuffer();
  CheckEqual(GridModeMenu, 2, 4, s.GridMode);
  CheckEqual(GridModeMenu, 8, 4, s.PgfGridMode);
  const int16_t graf = CountItems_ModMenus(GrafModeMenu);
  // Item n is checked while bit n-1 of Graph3D is set, the same mapping SetGrafMode uses when it
  // toggles.
  for (int16_t item = 1; item <= graf; ++item)
    CheckItem_ModMenus(GrafModeMenu, item, ((s.Graph3D >> (item - 1)) & 1u) != 0);
  CheckItem_ModMenus(Menu_TermWindow, ScienceUnitIndex, s.ScientUnits);
  CheckItem_ModMenus(Menu_TermWindow, AutoStoreIndex, s.NotebookAutoStore);
  CheckItem_ModMenus(ProtocolMenu, RecordExecuteIndex, ExecuteWhileRecord_MacrosTools);
  UpdateMenu_Curvane();
  AdjustMenus_ModMenus(true);
}

void UpdateFileMenu_MainMenus() {
  const int16_t file = FileMenu_ModMenus;
  // Nothing to update without a File menu, either because AmplOnly_StimBase is set or because it
  // was never created.
  if (AmplOnly_StimBase || file == 0) return;
  const ProgramState& st = State();
  const bool open = FileOpen();
  const bool modifiable = Modifiable();
  EnableItem_ModMenus(file, 1, true);
  EnableItem_ModMenus(file, OpenModifyItem, !st.GLPMode);
  EnableItem_ModMenus(file, MergeItem, modifiable);
  EnableItem_ModMenus(file, FileUpdateItem, open && (FileModify() || st.FitAnalysis));
  EnableItem_ModMenus(file, FileCloseItem, open);
  // Converting to the machine's own order is only worth it for a file not yet
  // in it, or one whose deleted traces leave gaps to compact.
  const bool toOwnOrder = !st.Trees.Native || st.Trees.TracesDeleted;
  const bool littleEndian = std::endian::native == std::endian::little;
  EnableItem_ModMenus(file, ConvertToPPCItem, modifiable && (littleEndian || toOwnOrder));
  EnableItem_ModMenus(file, ConvertToIntelItem, modifiable && (!littleEndian || toOwnOrder));
  // FileFlush 0, 1 or 2 checks item 1, 2 or 3 of the "WriteTrees" submenu.
  CheckEqual(FileFlushMenu, 1, 3, Config().FileFlush);
}

namespace {
// A controlling program asked us to quit: no question, as with "VerifyExit" off.
bool NoQuestion = false;
}  // namespace

// Answers true when the quit may go on. With allowCancel false, a third "Cancel" button is never
// offered and save failures do not stop the quit; they set NotSavedAtQuit_MainMenus instead.
// IsQMAdmin_Login skips everything, with nothing saved. Without the question (VerifyExit off or
// NoQuestion), no pool is saved, the dropped ones are reported, and the configuration is saved
// only if StoreOnExit is set.
bool AskToQuit_MainMenus(ConstStringRef verb, bool allowCancel) {
  if (IsQMAdmin_Login()) return true;
  const ConfigurationRecord& s = Config();
  bool saveConfiguration = s.StoreOnExit;
  bool save[PoolCount] = {};
  const char* const third = allowCancel ? "Cancel" : "";

  if (s.VerifyExit && !NoQuestion) {
    Beep_Alert();
    char message[256];
    Assign_Strings(message, verb);
    Concat_Strings(message, " ");
    Concat_Strings(message, ProgramName_StimBase);
    Concat_Strings(message, ":");
    // With the configuration locked, first stays empty and the explanatory lines are left out, so
    // only the verb button and, when allowed, Cancel are offered.
    char first[16] = "";
    if (!State().ConfigLocked) {
      Assign_Strings(first, "Save and ");
      Concat_Strings(first, verb);
      const bool amplOnly = AmplOnly_StimBase;
      const ConstStringRef lines[] = {
          verb, Text(amplOnly ? "    don't save Configuration file." : "    save modified files first."),
          first, Text(amplOnly ? "    save Configuration file." : "    save Configuration file as well.")};
      // A button's line, then what the button does.
      for (int32_t i = 0; i < 4; ++i) {
        Concat_Strings(message, LF_Alert);
        if (i % 2 == 0) Concat_Strings(message, "- ");
        Concat_Strings(message, lines[i]);
        if (i % 2 == 0) Concat_Strings(message, ":");
      }
    }
    // The default button follows StoreOnExit. Button 1 saves the configuration, button 2 skips it,
    // and any other answer cancels the quit.
    switch (Choice_Alert(message, first, verb, Text(third), s.StoreOnExit ? 1 : 2)) {
      case 1: saveConfiguration = true; break;
      case 2: saveConfiguration = false; break;
      default: return false;
    }
    // Asked only after the configuration answer; cancelling here, too, returns false before
    // anything is saved.
    for (int32_t i = 0; i < PoolCount; ++i) {
      if (!Pools[i].pending()) continue;
      switch (Choice_Alert(Text(Pools[i].title), "Save", "Don't Save", Text(third), 1)) {
        case 1: save[i] = true; break;
        case 2: break;
        default: return false;
      }
    }
  } else {
    ReportDroppedPools();
  }

  for (int32_t i = 0; i < PoolCount; ++i) {
    // Pools are saved in table order. A failure stops the quit only when cancelling is allowed;
    // otherwise the loop goes on with the next pool.
    if (!save[i] || SavePool(Pools[i])) continue;
    if (allowCancel) return false;
    NotSavedAtQuit_MainMenus = true;
  }
  bool failed = false;
  // When cancelling is allowed, any false answer from SaveConfiguration stops the quit; otherwise
  // only a real write failure (failed) sets the flag.
  if (saveConfiguration && !SaveConfiguration(failed)) {
    if (allowCancel) return false;
    if (failed) NotSavedAtQuit_MainMenus = true;
  }
  return true;
}

// QuitBySignal_MainMenus removes the Cancel option from the quit question;
// NotSavedAtQuit_MainMenus records a save that failed during a quit that could not be cancelled.
bool QuitBySignal_MainMenus = false;
bool NotSavedAtQuit_MainMenus = false;

void VerifyShutdown_MainMenus() {
  // Terminates only when the quit was not cancelled; after a signal it cannot be cancelled.
  if (AskToQuit_MainMenus("Exit", !QuitBySignal_MainMenus)) Terminate_MainMenus();
}

void Terminate_MainMenus() {
  // The quit status is set before the dialog loop is told to end.
  SetStatus_ControlDialog(StatusQuit_StimBase);
  Terminate_ModDialogLoop();
}

void QuitWithoutQuestion_MainMenus() {
  // NoQuestion is set only for this one call. With allowCancel false the quit cannot be refused,
  // and termination follows in any case.
  NoQuestion = true;
  AskToQuit_MainMenus("Exit", false);
  NoQuestion = false;
  Terminate_MainMenus();
}

void SystemShutdown_MainMenus() {
  // While user input is locked, the quit is refused, with only a notebook line to say so.
  if (State().InputLocked) {
    WriteAlertLine_TermIO("User actions are disabled!");
    return;
  }
  VerifyShutdown_MainMenus();
}
