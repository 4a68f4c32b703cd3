/*
 * Builds and runs the "Spectroscopy Configuration" dialog, whose items edit ChirpSettings_Chirp in
 * place. Each item is bound to a settings field or to a local list index, with a set procedure run
 * after an edit and an update procedure that fills the item. Initialize_ChirpDialog expects the
 * record cleared by InitModule_ChirpDialog. It then lays out the items, fills the lists, binds the
 * procedures and sets up the PGF part, in that order. The Compute button walks the marked targets
 * of the open data file, from the current tree level down to single sweeps or one trace, and
 * computes each one offline through ComputeSweep_Chirp or ComputeTrace_Chirp.
 */
#include "echem/ChirpDialog.h"

#include <cstring>
#include <string>

#include "acquisition/TraceBuffer.h"
#include "amplifier/CommPort.h"
#include "appenv/Alert.h"
#include "datafiles/ForAll.h"
#include "datafiles/Pulsed.h"
#include "datafiles/TreeProcs.h"
#include "dialogs/DialogUt.h"
#include "dialogs/ModDialog.h"
#include "display/ControlDialog.h"
#include "display/Display.h"
#include "echem/Chirp.h"
#include "echem/ChirpPgf.h"
#include "runtime/TermIO.h"
#include "stimulus/Stim.h"
#include "storage/Setup.h"
#include "storage/SetupProcs.h"
#include "storage/StimBase.h"
#include "storage/Tree.h"

DialogRecord Dialog_Chirp;
// Items are numbered from 1, so the vector has one slot more than the item count.
DialogItemPtr ItemVector_ChirpDialog[Items_ChirpDialog + 1];

namespace {

DialogRecord* const D = &Dialog_Chirp;
constexpr double Max = 3.402823466385288e38;
// The window-switch selection the lock-in window shares.
constexpr int32_t WindowSwitchEntry = 80;
constexpr int32_t Width = 256, Height = 309;

// The numbers run without gaps from 1 to 40. The seven Y-range fields are 17..23, their titles
// 24..30, and the eight create boxes 32..39, so each table index k is added to the first number of
// its block.
enum : int32_t {
  SwitchItem = 1, ComputeItem, ParentItem, ParentH, ModeItem, ModeH, SourceItem, SourceH, RefCorrectionItem,
  RefMeasuredItem, RefResistorUseItem, RefResistorItem, LogItem, LogFactorItem, LogFactorH, RefFrameItem,
  FirstYRange = 17, FirstYRangeH = 24, YRangeBackItem = 31, FirstCreate = 32, OfflineH = 40
};

// These are list positions, not settings. The set and update procedures of the parent and
// correction lists translate them to and from the stored trace values.
int16_t ParentIndex = 0;
int16_t ModeIndex = 0;

ChirpSettings& S() { return ChirpSettings_Chirp; }
DialogItem& Item(int32_t item) { return *D->items[item]; }
ConstStringRef Ref(const char* text) { return ConstStringRef(text, int32_t(std::strlen(text))); }
// While the selection mode is 1, the set procedures below return without writing, so the settings
// keep their values.
bool Tracking() { return GetSelectionMode_ModDialog() == 1; }

struct YRange {
  const char* name;
  const char* title;
  // A pointer to member lets one loop bind each drag field to its settings field. Only Phase has a
  // nonzero step.
  double ChirpSettings::*field;
  const char* unit;
  double step;
};
const YRange YRanges[7] = {
    {"YRangeAdmitY", "Admit(Y)", &ChirpSettings::YRangeAdmitY, "S", 0.0},
    {"YRangePhase", "Phase", &ChirpSettings::YRangePhase, "\xA1", 0.01},
    {"YRangeRealY", "Real(Y)", &ChirpSettings::YRangeRealY, "S", 0.0},
    {"YRangeImagY", "Imag(Y)", &ChirpSettings::YRangeImagY, "S", 0.0},
    {"YRangeRealZ", "Real(Z)", &ChirpSettings::YRangeRealZ, " \xBD", 0.0},
    {"YRangeImagZ", "-Imag(Z)", &ChirpSettings::YRangeImagZ, " \xBD", 0.0},
    {"YRangeImpZ", "Imp|Z|", &ChirpSettings::YRangeImpZ, " \xBD", 0.0},
};

struct Create {
  const char* name;
  const char* title;
  bool ChirpSettings::*field;
};
// Average is last here, so it sits at item 39, under the seven result kinds.
const Create Creates[8] = {
    {"CreateAdmitY", "Admit(Y)", &ChirpSettings::CreateAdmitY}, {"CreatePhase", "Phase", &ChirpSettings::CreatePhase},
    {"CreateRealY", "Real(Y)", &ChirpSettings::CreateRealY},    {"CreateImagY", "Imag(Y)", &ChirpSettings::CreateImagY},
    {"CreateRealZ", "Real(Z)", &ChirpSettings::CreateRealZ},    {"CreateImagZ", "-Imag(Z)", &ChirpSettings::CreateImagZ},
    {"CreateImpZ", "Imp|Z|", &ChirpSettings::CreateImpZ},       {"CreateAvg", "Average", &ChirpSettings::CreateAvg},
};

void Redraw() {
  // Values are refreshed whenever the dialog exists, but they are drawn only when it is shown.
  if (!D->isOpen) return;
  UpdateValues_ModDialog(D);
  if (D->isShown) DoUpdate_ModDialog(D, true);
}

void Enable(int32_t item, bool on) { Item(item).isEnabled = on; }

int32_t ListedTraces() { return Settings_Setup.ShownTraces; }

// ---- correction and parent traces

void UpdateCorrectionTrace() {
  const int32_t mode = S().CorrectionMode;
  // Position 0 is "None" and position 1 is the "-" separator, so the trace entries start at
  // position 2. A stored count maps to its trace selection plus 2, and a mode of 0 or below maps
  // to "None".
  ModeIndex = int16_t(mode <= 0 ? 0 : TraceCountToTraceSelection_TraceBuffer(mode) + 2);
}

void SetCorrectionTrace() {
  if (Tracking()) return;
  // Positions 0 and 1 both store 0, so picking the separator also switches the correction off. For
  // example, position 4 stores the count of trace selection 2.
  S().CorrectionMode = ModeIndex > 1 ? TraceSelectionToTraceCount_TraceBuffer(ModeIndex - 2) : 0;
}

void UpdateParentTrace() {
  // A stored -1 ("all traces") selects position ShownTraces + 1, which comes after the trace
  // entries and the "-".
  ParentIndex = int16_t(S().ParentTrace < 0 ? ListedTraces() + 1 : S().ParentTrace);
}

void SetParentTrace() {
  if (Tracking()) return;
  // Any position at or past ShownTraces, whether "-" or "All", stores -1. For example, with 4
  // shown traces, positions 0..3 store 0..3 and positions 4 and 5 store -1.
  S().ParentTrace = ParentIndex < ListedTraces() ? ParentIndex : -1;
}

// ---- reference element and compression

void UpdateRefCorrection() {
  const bool on = S().RefElementCorrection;
  Enable(RefMeasuredItem, on);
  Enable(RefResistorUseItem, on);
  // The resistor field is editable only while the correction is on and the given resistance is
  // chosen.
  Enable(RefResistorItem, on && S().RefElementUseRes);
}

void SetRefCorrection() {
  // A zero resistance is replaced by the 10000 ohm default, so the 1 / RefElementResistor scaling
  // never starts from zero.
  if (S().RefElementResistor == 0.0) S().RefElementResistor = 10000.0;
  UpdateRefCorrection();
  // These three items change their enabled state above, so each is updated before the redraw.
  for (int32_t item : {RefMeasuredItem, RefResistorUseItem, RefResistorItem}) UpdateItem_ModDialog(D, item);
  Redraw();
}

void UpdateLogCompression() {
  Enable(LogFactorItem, S().LogCompression);
  Enable(LogFactorH, S().LogCompression);
}

void SetLogCompression() {
  // The drag range of the factor is 1.0 to 2.0. A value below it is reset to 2.0 when compression
  // is switched.
  if (S().LogCompFactor < 1.0) S().LogCompFactor = 2.0;
  UpdateLogCompression();
  UpdateItem_ModDialog(D, LogFactorH);
  UpdateItem_ModDialog(D, LogFactorItem);
  Redraw();
}

// ---- window switch, keys, broadcasts

void SwitchToWindow() {
  // The spectroscopy window stays open while another is brought up.
  if (GetSelectionMode_ModDialog() != 3) return;
  // Switches to the window stored in the switch entry this dialog shares. This happens only in
  // selection mode 3.
  Hook_ListSwitch_WindowSwitch(Settings_Setup.WindowSwitch[WindowSwitchEntry]);
}

bool HideDialog(int32_t) {
  Hide_ModDialog(D);
  // Answering TRUE hides the dialog and does not close it.
  return true;
}

void Activate() { Hook_DisableEditMenu_CopyToClipboard(); }

void RedrawAll() { ForceUpdate_ModDialog(D); }

bool BroadcastCall(int32_t code) {
  // Codes 1, 2, 3, 5 and 6 are handled. Only code 6 also redraws after moving the hide icon, and
  // every other code is ignored. The answer is always TRUE.
  switch (code) {
    case 1: Redraw(); break;
    case 2: SetColors_DialogUt(D, RedrawAll); break;
    case 3: SetFont_DialogUt(D, RedrawAll); break;
    case 5: MoveHideIcon_DialogUt(Item(SwitchItem), false); break;
    case 6:
      MoveHideIcon_DialogUt(Item(SwitchItem), true);
      Redraw();
      break;
    default: break;
  }
  return true;
}

void EventNotProcessed(uint8_t& code, char& character, uint8_t&) {
  // Code 2 carrying character 27, the ASCII escape, hides the dialog. Every other unprocessed
  // event is dropped.
  if (code == 2 && character == 27) Hide_ModDialog(D);
}

// ---- building

void Fill(int32_t item, ItemKind kind, const char* name, const char* text, int32_t x, int32_t y, int32_t width,
          int32_t height = 16) {
  FillTextField_ModDialogUt(D, item, kind, Ref(name), true, Ref(text), x, y, width, height);
}

void Titled(int32_t item, int32_t title, ItemKind kind, const char* name, const char* titleText, int32_t x, int32_t y,
            int32_t titleWidth, int32_t width) {
  // The title gets the item's name plus "H" and sits titleWidth + 2 pixels left of its field. For
  // example, "ChirpParentH" covers x 4..114 and the list starts at 116.
  const std::string titleName = std::string(name) + "H";
  Fill(title, Text_ItemKind, titleName.c_str(), titleText, x, y, titleWidth);
  Fill(item, kind, name, "", x + titleWidth + 2, y, width);
}

void FillDialog() {
  // Each item's y is its bottom edge. Rows of 16 pixels a pixel or two
  // apart; the Y-range and create columns at the end in rows of 15, under a
  // heading as wide as both.
  constexpr int32_t h = 16;
  // Worked bottoms: the switch at 18, Compute at 36, Parent at 54, Mode at 71 and Source at 88.
  // The frame top is 92, and the reference rows are at 110, 127 and 144. The log row is at 166 and
  // the offline heading at 186.
  int32_t y = 2 + h;
  Fill(SwitchItem, List_ItemKind, "WindowSwitch", "", 4, y, SwitchListWidth_DialogUt);
  y += 2 + h;
  Fill(ComputeItem, Button_ItemKind, "Compute", "Compute Spectroscopy of Marked Targets", 4, y, 248);
  y += 2 + h;
  Titled(ParentItem, ParentH, List_ItemKind, "ChirpParent", "Parent AD-Trace", 4, y, 110, 130);
  y += 1 + h;
  Titled(ModeItem, ModeH, List_ItemKind, "ChirpMode", "Correction Mode", 4, y, 110, 130);
  y += 1 + h;
  Titled(SourceItem, SourceH, List_ItemKind, "InputSource", "Input Source", 4, y, 110, 130);
  // The frame around the reference-element correction: its switch, then a
  // row for each of the two resistances, the given one with its field.
  const int32_t frameTop = y + 4;
  y = frameTop + 2 + h;
  Fill(RefCorrectionItem, CheckBox_ItemKind, "RefCorrection", "Reference Element Correction", 6, y, 200);
  y += 1 + h;
  Fill(RefMeasuredItem, RadioButton_ItemKind, "RefUseMeasured", "Measured Resistance", 6, y, 130);
  y += 1 + h;
  Fill(RefResistorUseItem, RadioButton_ItemKind, "RefUseResistor", "Given Resistance", 6, y, 105);
  Fill(RefResistorItem, Drag_ItemKind, "RefResistor", "", 113, y, 89);
  y += 2;
  // The frame is a text item reaching from frameTop down to y, here 146 - 92 = 54 pixels high, so
  // it encloses the three reference rows.
  Fill(RefFrameItem, Text_ItemKind, "RefCorrectionH", "", 2, y, 252, y - frameTop);
  y += 4 + h;
  Fill(LogItem, CheckBox_ItemKind, "LogCompression", "Log Compression", 4, y, 120);
  Titled(LogFactorItem, LogFactorH, Drag_ItemKind, "LogCompFactor", "Comp.Factor", 126, y, 68, 56);
  y += 4 + h;
  Fill(OfflineH, Text_ItemKind, "OfflineH", "Offline Computation - Traces to create:", 4, y, 250);
  const int32_t hr = 15;
  // The Y-range heading shares row 201 with the first create box. The Y-range rows then run
  // 216..306 and the create rows 201..306, inside the height of 309.
  Fill(YRangeBackItem, Text_ItemKind, "YRangeBack", "Default Y-ranges:", 4, y + hr, 110, hr);
  for (int32_t k = 0; k < 7; ++k) {
    const int32_t ry = y + hr * (k + 2);
    Fill(FirstYRangeH + k, Text_ItemKind, (std::string(YRanges[k].name) + "H").c_str(), YRanges[k].title, 4, ry, 48,
         hr);
    Fill(FirstYRange + k, Drag_ItemKind, YRanges[k].name, "", 54, ry, 62, hr);
  }
  for (int32_t k = 0; k < 8; ++k)
    Fill(FirstCreate + k, CheckBox_ItemKind, Creates[k].name, Creates[k].title, 134, y + hr * (k + 1), 110, hr);
}

// The parent list holds the traces, then "-", then "All". The mode list holds "None", then "-",
// then the traces. These orders are what the position arithmetic of the trace procedures relies
// on. Source positions 0 and 1 are the InputSource values directly.
void CreateLists() {
  Hook_CreateMenuList_WindowSwitch(D, SwitchItem);
  CreateMenuList_ModDialogUt(D, ParentItem, "");
  AppendTraceMenuList_TraceBuffer(D, ParentItem, false);
  AddListItem_ModDialogUt(D, ParentItem, "-");
  AddListItem_ModDialogUt(D, ParentItem, "All");
  CreateMenuList_ModDialogUt(D, ModeItem, "");
  AddListItem_ModDialogUt(D, ModeItem, "None");
  AddListItem_ModDialogUt(D, ModeItem, "-");
  AppendTraceMenuList_TraceBuffer(D, ModeItem, true);
  CreateMenuList_ModDialogUt(D, SourceItem, "");
  AddListItem_ModDialogUt(D, SourceItem, "Raw Data Trace");
  AddListItem_ModDialogUt(D, SourceItem, "Average");
}

void Drag(int32_t item, void* address, const char* unit, uint8_t format, int32_t length, int32_t digits, double step,
          double min, double max, uint8_t zeroText = 0) {
  // Every drag field here edits a double field of the settings. No set or update procedure is
  // attached, so edits go straight into the record.
  FillDragField_ModDialogUt(D, item, Ref(unit), format, LongRealValue, length, digits, step, min, max, 1.0, false,
                            zeroText);
  FillProcField_ModDialogUt(D, item, address, NoProc_ModDialogUt, NoProc_ModDialogUt);
}

void FillProcs() {
  ChirpSettings& s = S();
  FillProcField_ModDialogUt(D, SwitchItem, &Settings_Setup.WindowSwitch[WindowSwitchEntry], SwitchToWindow,
                            NoProc_ModDialogUt);
  FillProcField_ModDialogUt(D, ComputeItem, nullptr, ComputeMarked_ChirpDialog, NoProc_ModDialogUt);
  FillProcField_ModDialogUt(D, ParentItem, &ParentIndex, SetParentTrace, UpdateParentTrace);
  FillProcField_ModDialogUt(D, ModeItem, &ModeIndex, SetCorrectionTrace, UpdateCorrectionTrace);
  FillProcField_ModDialogUt(D, SourceItem, &s.InputSource, NoProc_ModDialogUt, NoProc_ModDialogUt);
  FillProcField_ModDialogUt(D, RefCorrectionItem, &s.RefElementCorrection, SetRefCorrection, NoProc_ModDialogUt);
  // Both buttons show the one flag: "Measured" is marked while it is FALSE.
  FillProcField_ModDialogUt(D, RefMeasuredItem, &s.RefElementUseRes, SetRefCorrection, NoProc_ModDialogUt);
  Item(RefMeasuredItem).specific.check.offValue = 1;
  // Both radio buttons write RefElementUseRes and call SetRefCorrection, so choosing either one
  // re-enables the resistor field to match.
  FillProcField_ModDialogUt(D, RefResistorUseItem, &s.RefElementUseRes, SetRefCorrection, NoProc_ModDialogUt);
  // The resistor field has no step and accepts any sign up to the largest value Max allows.
  Drag(RefResistorItem, &s.RefElementResistor, " \xBD", 3, 8, 7, 0.0, -Max, Max, 1);
  FillProcField_ModDialogUt(D, LogItem, &s.LogCompression, SetLogCompression, NoProc_ModDialogUt);
  // The range 1.0..2.0 with step 0.001 matches the reset in SetLogCompression.
  Drag(LogFactorItem, &s.LogCompFactor, "", 1, 6, 2, 0.001, 1.0, 2.0, 1);
  for (int32_t k = 0; k < 7; ++k)
    Drag(FirstYRange + k, &(s.*(YRanges[k].field)), YRanges[k].unit, 3, 8, 7, YRanges[k].step, 0.0, Max);
  for (int32_t k = 0; k < 8; ++k)
    FillProcField_ModDialogUt(D, FirstCreate + k, &(s.*(Creates[k].field)), NoProc_ModDialogUt, NoProc_ModDialogUt);
  // The record's own help, resize, deactivate, filter, draw and execute-guard procedures are
  // passed back unchanged. Only activation, unprocessed events, hiding and broadcasts are
  // replaced.
  SetProcs_ModDialog(D, D->helpProc, D->resizeProc, Activate, D->deactivateProc, D->beforeFilter, EventNotProcessed,
                     D->afterFilter, D->drawProc, HideDialog, BroadcastCall, D->executeGuard);
}

// ---- offline computation

StimulationRecord* StimulationOf(SweepRecord* sweep) {
  TreeHandle& h = State_StimBase.Trees;
  // Without a loaded stimulus tree the sequence is nullptr, and it is passed on as nullptr to the
  // computation.
  return h.StimRoot != nullptr ? Sequence_Stim(h.StimRoot, sweep->StimCount) : nullptr;
}

bool ComputeSweep(void* group, void* series, void* sweep, bool) {
  // When the display step answers FALSE, that answer is returned and the sweep is not computed.
  if (!DisplaySweep_TreeProcs(group, series, sweep)) return false;
  auto* s = static_cast<SweepRecord*>(sweep);
  return ComputeSweep_Chirp(static_cast<SeriesRecord*>(series), s, StimulationOf(s), true);
}

bool ComputeSeries(void* group, void* series, bool flag) {
  // The tree selection is moved to each series (level 2) or group (level 1) before its members are
  // walked.
  MoveSelection_TreeProcs(group, series, 2);
  return InSeries_ForAll(group, series, ComputeSweep, flag);
}

bool ComputeGroup(void* group, bool flag) {
  MoveSelection_TreeProcs(State_StimBase.Trees.DataRoot, group, 1);
  return InGroup_ForAll(group, ComputeSeries, flag);
}

}  // namespace

void InitModule_ChirpDialog() { ClearRecord_ModDialogUt(D); }

bool Initialize_ChirpDialog() {
  const ConfigurationRecord& s = Settings_Setup;
  // The window's position is given as the stored top plus Height. A failure alerts and leaves the
  // dialog unbuilt.
  if (!InitializeRecord_ModDialogUt(D, ItemVector_ChirpDialog, true, true, "Spectroscopy Configuration",
                                    "Spectroscopy", s.DialogFont, s.DialogFontSize, Items_ChirpDialog, s.ChirpLeft,
                                    s.ChirpTop + Height, Width, Height, 0)) {
    Beep_Alert();
    OK_Alert(ConstStringRef("Spectroscopy dialog not initialized!"));
    return false;
  }
  if (!Initialize_ModDialog(D, 1, FillDialog, CreateLists, false, true, false, false, false, "M")) return false;
  // Registers the dialog as the setup's chirp window before the procedures are bound.
  WindowDialogs_SetupProcs[int32_t(SetupWindow::chirp)] = D;
  FillProcs();
  UpdateRefCorrection();
  UpdateLogCompression();
  if (!InitDialog_ChirpPgf()) return false;
  // At start the dialog is shown only when spectroscopy is enabled and the setup asks for it.
  // Otherwise it is built hidden.
  if (s.SpectroscopyOn && s.ChirpShow) Show_ModDialog(D);
  Redraw();
  if (WriteAllDialogs_ModDialog) StoreAndAlert_ModDialog(D, "Spectroscopy");
  return true;
}

void Configure_ChirpDialog() {
  const ProgramState& state = State_StimBase;
  if (!Settings_Setup.SpectroscopyOn) {
    const char* text = "The Spectroscopy Option in the Configuration Window has not been activated yet!";
    // During a protocol or acquisition the refusal goes to the terminal instead of a modal alert.
    if (state.ProtocolRunning || state.Acquiring) {
      WriteAlertLine_TermIO(Ref(text));
    } else {
      Beep_Alert();
      OK_Alert(Ref(text));
    }
    return;
  }
  if (state.Acquiring) {
    WriteAlertLine_TermIO(ConstStringRef("Cannot configure Spectroscopy while acquiring!"));
    return;
  }
  // The dialog is built on demand. A failed build ends the call, and the failure has already been
  // alerted.
  if (!D->isOpen && !Initialize_ChirpDialog()) return;
  SetColors_DialogUt(D, RedrawAll);
  Show_ModDialog(D);
  if (!BringToFront_ModDialog(D)) {
    Beep_Alert();
    OK_Alert(ConstStringRef("Spectroscopy dialog: BringToFront failed!"));
  }
  Redraw();
}

void Shutdown_ChirpDialog() { Shutdown_ModDialog(D); }

void ComputeMarked_ChirpDialog() {
  ProgramState& state = State_StimBase;
  TreeHandle& h = state.Trees;
  // Offline computation is refused while the controller runs or data are acquired. It also needs
  // an open data file and at least one marked target.
  if (state.ControlRunning || state.Acquiring) {
    WriteAlertLine_TermIO(ConstStringRef("Cannot compute while performing another task such as acquiring! "));
    return;
  }
  if (!h.DataFile.open) {
    OK_Alert(ConstStringRef("No open data file!"));
    return;
  }
  if (!TargetHasMarks_TreeProcs()) {
    OK_Alert(ConstStringRef("There are no marked targets in the tree!"));
    return;
  }
  // The level is read before MoveTreeLevel_TreeProcs and decides both which walk runs and the
  // MoveLeft afterwards. The tree pointers are read after the move.
  const int32_t level = h.Level;
  const bool markedOnly = state.MarkedOnly;
  // The walk is forced to marked targets only, and the previous choice is restored afterwards
  // whatever the result.
  state.MarkedOnly = true;
  StartRunning_ControlDialog(ConstStringRef("recalculating"));
  MoveTreeLevel_TreeProcs();
  auto* group = reinterpret_cast<void*>(h.Group);
  auto* series = reinterpret_cast<SeriesRecord*>(h.Series);
  auto* sweep = reinterpret_cast<SweepRecord*>(h.Sweep);
  auto* trace = reinterpret_cast<TraceRecord*>(h.Trace);
  bool result = false;
  // Level 0 walks every group of the root, 1 one group, 2 one series and 3 one sweep. Level 4
  // computes a single trace, only after it has been displayed.
  switch (level) {
    case 0: result = InRoot_ForAll(h.DataRoot, ComputeGroup, true); break;
    case 1: result = ComputeGroup(group, true); break;
    case 2: result = ComputeSeries(group, series, true); break;
    case 3: result = ComputeSweep(group, series, sweep, true); break;
    case 4:
      result = Trace_Display(static_cast<GroupRecord*>(group), series, sweep, trace, true) &&
               ComputeTrace_Chirp(series, sweep, trace, StimulationOf(sweep), true);
      break;
    default: OK_Alert(ConstStringRef("illegal Tree level.")); break;
  }
  // The tree selection moves back only when the computation succeeded. The display, dialog values
  // and tree window are refreshed in every case before the controller stops.
  if (result) MoveLeft_TreeProcs(level);
  state.MarkedOnly = markedOnly;
  FlushTraces_Display();
  Wipe_Display();
  if (D->isOpen) UpdateValues_ModDialog(D);
  UpdateTreeWindow_TreeProcs();
  ShowTarget_TreeProcs();
  StopRunning_ControlDialog();
}
