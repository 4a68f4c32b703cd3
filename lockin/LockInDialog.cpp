/*
 * Runs the lock-in settings dialog. It lays out its items in a full or a reduced layout, chosen by
 * ExtendedFields_LockInCalc. FillProcs binds each item to a field of the shared LockInParams
 * record or to a module index variable, whose action procs apply a choice and re-run the enable
 * rules. Initialize_LockInDialog must build the dialog before any item is touched, and
 * Configure_LockInDialog does this on demand. DoComputeMarked_LockInDialog recomputes lock-in
 * traces for marked tree targets, walking groups, series and sweeps through the ForAll iterators.
 */
#include "lockin/LockInDialog.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "acquisition/TraceBuffer.h"
#include "amplifier/CommPort.h"
#include "amplifier/LockInK5.h"
#include "amplifier/Monitor.h"
#include "appenv/Alert.h"
#include "datafiles/ForAll.h"
#include "datafiles/Pulsed.h"
#include "datafiles/TreeProcs.h"
#include "dialogs/DialogUt.h"
#include "dialogs/ModDialog.h"
#include "dialogs/ModDialogIcons.h"
#include "display/ControlDialog.h"
#include "display/Display.h"
#include "lockin/LockIn.h"
#include "lockin/LockInCalc.h"
#include "lockin/LockInPgf.h"
#include "pgfeditor/PgfDialog.h"
#include "pgfeditor/PgfFill.h"
#include "runtime/TermIO.h"
#include "stimulus/Stim.h"
#include "storage/Setup.h"
#include "storage/SetupProcs.h"
#include "storage/StimBase.h"
#include "storage/Tree.h"

DialogItemPtr ItemVector_LockInDialog[Items_LockInDialog + 1];
// Set by Initialize_LockInDialog to 275 in the full layout and 301 in the reduced one; it also
// offsets the window's top position.
int32_t DialogHeight_LockInDialog = 275;
// Written by DoComputeMarked_LockInDialog before the tree walk and read by ComputeSweep for every
// sweep visited.
bool ComputeCVOnly_LockInDialog = false;
// The default loader reports that nothing was loaded, so WithManualCalib restores no values unless
// another loader is assigned.
bool (*Hook_LoadManualCalib_EIS_Method)(SeriesRecord*, SweepRecord*) = [](SeriesRecord*, SweepRecord*) {
  return false;
};

namespace {

DialogRecord* const D = &Dialog_LockIn;
// Symmetric bound for drag fields that need no practical limit.
constexpr double Max = 3.402823466385288e38;
constexpr int32_t WindowSwitchEntry = 80;

// Items.
enum : int32_t {
  SwitchItem = 1, DefaultsItem, ModeItem, ModeH, CalibItem, CalibH, PhaseItem, PhaseH, AttItem, AttH,
  ParentItem, ParentH, PLComputeItem, PLItem, PLH, SeqItem, SeqH, ExternalItem, WriteItem, AmplSetItem, AmplSetH,
  FirstYRange = 22, LastYRange = 34, VrevItem = 35, SetVrevItem, SkipItem, SetSkipItem, AverageItem, AverageH,
  FirstYRangeH = 41, YRangeBackItem = 54, FirstCreate = 55, LastCreate = 68, ComputeItem = 69, ComputeCVItem,
  OfflineH
};

// Selected mode list entry; in the reduced layout only 0 and 1 stand for modes.
uint8_t ModeIndex = 0;
// Bit set of the marked phase-range entries: bit 1 is 0..180 and bit 2 is 0..360, matching
// PhaseRange180 true or false.
int16_t ModeMarks = 0;
// Parent list entry: 0 is the linked trace, entry 1 the separator, and entry n+1 stands for
// ParentTrace n.
uint8_t ParentIndex = 0;
// Amplifier list entry: 2 is active only, 3 is all, and 5 onward is amplifier 1 onward; it is
// reset to 0 so the list shows its title.
uint8_t AmplSetIndex = 0;
uint8_t SwitchIndex = 0;

// Every access goes through the shared pointer, which must be set before any dialog proc runs.
LockInParams& P() { return *LockInPtr_LockInCalc; }
bool Full() { return ExtendedFields_LockInCalc; }
DialogItem& Item(int32_t item) { return *D->items[item]; }
ConstStringRef Ref(const char* text) { return ConstStringRef(text, int32_t(std::strlen(text))); }

// A Y-range row: title, bound field and unit; rows with full set are shown only in the full
// layout.
struct YRange {
  const char* name;
  const char* title;
  double LockInParams::*field;
  const char* unit;
  bool full;
};
// Entries 7..12 are full-only, which matches the hide loop in FillProcs.
const YRange YRanges[13] = {
    {"YRangeRealY", "Real(Y)", &LockInParams::YRange_RealY, "", false},
    {"YRangeImagY", "Imag(Y)", &LockInParams::YRange_ImagY, "", false},
    {"YRangeAdmitY", "Admit(Y)", &LockInParams::YRange_AdmitY, " S", false},
    {"YRangeRealZ", "Real(Z)", &LockInParams::YRange_RealZ, "", false},
    {"YRangeImagZ", "Imag(Z)", &LockInParams::YRange_ImagZ, "", false},
    {"YRangeImpZ", "Imp|Z|", &LockInParams::YRange_ImpZ, " \xBD", false},
    {"YRangePhase", "Phase", &LockInParams::YRange_Phase, "\xA1", false},
    {"YRangeCM", "CM", &LockInParams::YRange_CM, " F", true},
    {"YRangeGM", "GM", &LockInParams::YRange_GM, " S", true},
    {"YRangeGS", "GS", &LockInParams::YRange_GS, " S", true},
    {"YRangeDC", "DC", &LockInParams::YRange_DC, " S", true},
    {"YRangeCV", "CV", &LockInParams::YRange_CV, " F", true},
    {"YRangeGP", "GP", &LockInParams::YRange_GP, " S", true},
};

// A create checkbox; index 11 (sine average) is the only entry from 7 up that the reduced layout
// also offers.
struct Create {
  const char* name;
  const char* title;
  bool LockInParams::*field;
  bool full;
};
const Create Creates[14] = {
    {"CreateRealY", "Real(Y)", &LockInParams::CreateRealY, false},
    {"CreateImagY", "Imag(Y)", &LockInParams::CreateImagY, false},
    {"CreateAdmitY", "Admit(Y)", &LockInParams::CreateAdmitY, false},
    {"CreateRealZ", "Real(Z)", &LockInParams::CreateRealZ, false},
    {"CreateImagZ", "Imag(Z)", &LockInParams::CreateImagZ, false},
    {"CreateImpZ", "Imp|Z|", &LockInParams::CreateImpZ, false},
    {"CreatePhase", "Phase", &LockInParams::CreatePhase, false},
    {"CreateCM", "CM", &LockInParams::CreateCM, true},
    {"CreateGM", "GM", &LockInParams::CreateGM, true},
    {"CreateGS", "GS", &LockInParams::CreateGS, true},
    {"CreateDC", "DC", &LockInParams::CreateDC, true},
    {"CreateAvg", "Sine Average", &LockInParams::CreateAvg, false},
    {"CreateCV", "CV", &LockInParams::CreateCV, true},
    {"CreateGP", "GP", &LockInParams::CreateGP, true},
};

// Values are refreshed whenever the dialog is open, but drawn only while it is shown.
void Redraw() {
  if (!D->isOpen) return;
  UpdateValues_ModDialog(D);
  if (D->isShown) DoUpdate_ModDialog(D, true);
}

void Enable(int32_t item, bool on) { Item(item).isEnabled = on; }
// An item the layout does not offer: neither drawn nor clicked.
void Hide(int32_t item) { Item(item).isVisibleItem = false; }

// ---- enable rules

void EnableItems() {
  // PL items need mode 2. CM..DC need the full layout and a mode from 1 to 3, and are also cleared
  // otherwise so no disabled box stays requested. CV, GP and the CV button need full mode 3.
  // Example: full mode 4 disables and clears CM, GM, GS and DC.
  const uint8_t mode = P().LMode;
  for (int32_t item : {PLComputeItem, PLItem, PLH}) Enable(item, mode == 2);
  const bool conductances = Full() && mode >= 1 && mode <= 3;
  for (int32_t k = 7; k <= 10; ++k) {  // CM, GM, GS, DC
    Enable(FirstCreate + k, conductances);
    if (!conductances) P().*(Creates[k].field) = false;
  }
  for (int32_t item : {FirstCreate + 12, FirstCreate + 13, int32_t(ComputeCVItem)}) Enable(item, Full() && mode == 3);
  if (Full()) {
    // The two phase-range entries can be picked only in mode 4.
    EnableItemInList_ModDialogUt(D, ModeItem, 7, mode == 4);
    EnableItemInList_ModDialogUt(D, ModeItem, 8, mode == 4);
  }
}

// The sequence field is needed for the PL computation (mode 2) or for measured calibration (0);
// the measure button only for calibration 0.
void EnableExternalCalibration() {
  Enable(SeqItem, P().LMode == 2 || P().Calibration == 0);
  Enable(SeqH, P().LMode == 2 || P().Calibration == 0);
  Enable(ExternalItem, P().Calibration == 0);
}

void EnableParentTrace() {
  // Only calibration 2 (the value mode 4 forces) uses a parent trace; any other value clears it so
  // no stale parent remains.
  const bool manual = P().Calibration == 2;
  Enable(ParentItem, manual);
  Enable(ParentH, manual);
  if (!manual) P().ParentTrace = 0;
}

// ---- mode

void UpdateMode() {
  const uint8_t mode = P().LMode;
  // The reduced list has only Off and On, so every nonzero mode shows as entry 1.
  ModeIndex = Full() ? mode : uint8_t(mode != 0 ? 1 : 0);
  ModeMarks = P().PhaseRange180 ? 1 : 2;
}

void CheckMode() {
  // In selection mode 1 the choice is not applied.
  if (GetSelectionMode_ModDialog() == 1) return;
  uint8_t mode = P().LMode;
  if (Full()) {
    // Entries above 4 are the separator or the phase ranges: the mode stays as it is.
    if (ModeIndex <= 4) mode = ModeIndex;
  } else if (ModeIndex == 0) {
    mode = 0;
  } else if (ModeIndex == 1) {
    // Reduced "On" means mode 4; entries from 2 up keep the mode.
    mode = 4;
  }
  SetMode_LockInK5(mode);
  if (mode == 4) {
    // Mode 4 works only with calibration 2.
    P().Calibration = 2;
    // A newly checked phase-range entry sets the range; one checked already
    // (its mark cleared by the choice) leaves it.
    const int16_t before = P().PhaseRange180 ? 1 : 2;
    // Example: range 0..180 (before 1), user picks 0..360, marks become 3, chosen is 2, so the
    // range switches to 0..360. Re-picking 0..180 clears its mark, chosen is 0, nothing changes.
    const int16_t chosen = int16_t(ModeMarks & ~before);
    if ((chosen & 1) != 0) P().PhaseRange180 = true;
    if ((chosen & 2) != 0) P().PhaseRange180 = false;
  } else {
    // Every mode other than 4 resets to the 0..360 range.
    P().PhaseRange180 = false;
  }
  EnableItems();
  EnableParentTrace();
  EnableExternalCalibration();
  UpdateLockIn_PgfFill();
  // Resyncs the list from the params, so a picked separator or range entry shows the mode again.
  UpdateMode();
  Redraw();
}

// ---- calibration

void DoInternalCalibration() {
  // The list has already written Calibration through its bound address.
  if (GetSelectionMode_ModDialog() == 1) return;
  // Runs before the calibration so leaving calibration 2 clears the parent trace first.
  EnableParentTrace();
  InternalCalibration_LockInCalc();
  EnableExternalCalibration();
  Redraw();
}

// Returns the sequence even when it fails the check, with valid false; returns null when no
// sequence has the name. Alerts only if alert is set.
StimulationRecord* ValidCalibSeries(bool alert, bool& valid) {
  StimulationRecord* sequence = FindSequence_PgfDialog(P().CalibSequence);
  valid = false;
  if (sequence == nullptr) {
    if (alert) {
      Beep_Alert();
      OK_Alert(ConstStringRef("Calibration Series not found!"));
    }
    return nullptr;
  }
  valid = ValidCalibrationSequence_LockInCalc(sequence, alert);
  return sequence;
}

bool CalibrationSequence(StimulationRecord*& sequence) {
  // An empty name alerts and returns false, leaving sequence as the caller set it.
  if (Length_Strings(P().CalibSequence) == 0) {
    Beep_Alert();
    OK_Alert(ConstStringRef("You must select a valid calibration Series beforehand!"));
    return false;
  }
  bool valid = false;
  sequence = ValidCalibSeries(true, valid);
  return valid;
}

void DoExternalCalibration() {
  StimulationRecord* sequence = nullptr;
  if (CalibrationSequence(sequence)) ExternalCalibration_LockInCalc(sequence);
}

void DoSetPLPhase() {
  StimulationRecord* sequence = nullptr;
  if (CalibrationSequence(sequence)) SetPLPhase_LockInCalc(sequence);
}

void CheckStimName() {
  // An empty name is accepted without a check.
  if (Length_Strings(P().CalibSequence) == 0) return;
  bool valid = false;
  StimulationRecord* sequence = ValidCalibSeries(true, valid);
  if (valid) {
    UpdateSeqPool_ControlDialog(GetEntry_Tree(sequence));
  } else {
    // An invalid name puts back the previous text.
    RestoreLastValue_ModDialog(D);
    Redraw();
  }
}

// ---- amplifier set and parent trace

void DrawAmplSetText() {
  // Example: set 5 (bits 0 and 2) with four boards gives "amplifier 1, 3"; bits past the board
  // count or 16 are not listed.
  const uint16_t set = P().AmplifierSet;
  std::string text;
  if (set == 0) {
    text = "active only";
  } else if (set == 0xFFFF) {
    text = "all amplifiers";
  } else {
    text = "amplifier ";
    bool first = true;
    // At least one amplifier even when AmplBoards is 0, matching CreateLists.
    const int32_t amplifiers = std::max<int32_t>(Settings_Setup.AmplBoards, 1);
    for (int32_t n = 1; n <= 16 && n <= amplifiers; ++n)
      if ((set & (1u << (n - 1))) != 0) {
        text += (first ? "" : ", ") + std::to_string(n);
        first = false;
      }
  }
  Assign_Strings(Item(AmplSetItem).text, ConstStringRef(text.c_str(), int32_t(text.size())));
}

void SetAmplSet() {
  if (GetSelectionMode_ModDialog() == 1) return;
  if (AmplSetIndex == 2) P().AmplifierSet = 0;
  if (AmplSetIndex == 3) P().AmplifierSet = 0xFFFF;
  // Entry 5+n toggles bit n. Example: entry 6 flips amplifier 2, and from 0xFFFF entry 5 gives
  // 0xFFFE.
  if (AmplSetIndex >= 5) P().AmplifierSet ^= uint16_t(1u << (AmplSetIndex - 5));
  AmplSetIndex = 0;
  DrawAmplSetText();
  Redraw();
}

void UpdateAmplSet() {
  AmplSetIndex = 0;
  DrawAmplSetText();
}

// The list shows what the set holds, not its title entry.
void DrawAmplSet(int32_t item) {
  DrawAmplSetText();
  DropShadow_ModDialogIcons(item);
}

// Example: ParentTrace 3 selects entry 4; 0 selects the linked-trace entry.
void UpdateParentTrace() { ParentIndex = P().ParentTrace == 0 ? 0 : uint8_t(P().ParentTrace + 1); }

// Entry 1, the separator, also maps to 0.
void SetParentTrace() { P().ParentTrace = char(ParentIndex != 0 ? ParentIndex - 1 : 0); }

// The PL phase from its parameter channel's input when it has one; the I/O
// controls show the new value.
void SetExtPhase() {
  DoExtPhase_Monitor();
  Hook_Refresh_IOControls();
}

void SetDefaults() {
  InitSettings_LockInCalc();
  EnableItems();
  Redraw();
}

// ---- window switch, keys, broadcasts

void SwitchToWindow() {
  // Acts only in selection mode 3. It closes as done and uncancelled, and clears isFrontOnly
  // during the switch, then restores it.
  if (GetSelectionMode_ModDialog() != 3) return;
  D->isDone = true;
  D->isCancelled = false;
  Hide_ModDialog(D);
  const bool frontOnly = D->isFrontOnly;
  D->isFrontOnly = false;
  Hook_ListSwitch_WindowSwitch(SwitchIndex);
  D->isFrontOnly = frontOnly;
}

// Hiding always succeeds, so the close is always accepted.
bool Close(int32_t) { return HideDialog_LockInDialog(); }

// Enable rules are re-evaluated from the current params each time the dialog is activated.
void Activate() {
  Hook_DisableEditMenu_CopyToClipboard();
  EnableExternalCalibration();
  EnableParentTrace();
  EnableItems();
}

void RedrawAll() { ForceUpdate_ModDialog(D); }

// Code 1 redraws; 2 and 3 change colors or font with a full redraw; 5 and 6 move the switch icon.
// Other codes are ignored, and every code returns true.
bool BroadcastCall(int32_t code) {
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
  // Code 2 with character 27 hides the dialog; every other unprocessed event is ignored.
  if (code == 2 && character == 27) HideDialog_LockInDialog();
}

// ---- building

void Fill(int32_t item, ItemKind kind, const char* name, const char* text, int32_t x, int32_t y, int32_t width,
          int32_t height = 16) {
  FillTextField_ModDialogUt(D, item, kind, Ref(name), true, Ref(text), x, y, width, height);
}

// A value item with its title (its name followed by "H") to the left.
void Titled(int32_t item, int32_t title, ItemKind kind, const char* name, const char* titleText, int32_t x, int32_t y,
            int32_t titleWidth, int32_t width) {
  const std::string titleName = std::string(name) + "H";
  Fill(title, Text_ItemKind, titleName.c_str(), titleText, x, y, titleWidth);
  // The value starts 2 points right of the title. Example: x 4 with title width 110 puts the value
  // at 116.
  Fill(item, kind, name, "", x + titleWidth + 2, y, width);
}

void FillDialog() {
  // Full layout: modes and calibration on the left, Y ranges and the traces
  // to create on the right. Reduced layout: what it offers in one column,
  // what it does not offer out of view (and hidden).
  const bool full = Full();
  // Item positions count from the window's top edge, title bar included.
  const int32_t h = 16;
  // Position used for items the reduced layout does not offer.
  constexpr int32_t Away = -400;
  int32_t y = 22;
  auto row = [&](bool fullOnly) {
    // Full-only rows in the reduced layout go to Away without advancing y, so they leave no gap.
    if (fullOnly && !full) return Away;
    y += h;
    return y;
  };
  Fill(SwitchItem, List_ItemKind, "WindowSwitch", "", 4, y, SwitchListWidth_DialogUt);
  Fill(DefaultsItem, Button_ItemKind, "SetDefaults", "Set Defaults", 174, y, 76);
  // First row: the switch sits at y 22 and rows start at 26. Example: the mode row lands at 42.
  y += 4;
  Titled(ModeItem, ModeH, List_ItemKind, "LockInMode", "LockIn Mode", 4, row(false), 110, 130);
  Titled(CalibItem, CalibH, List_ItemKind, "LockInMCalib", "Calibration Mode", 4, row(true), 110, 130);
  Titled(PhaseItem, PhaseH, Drag_ItemKind, "LockInPS", "Phase Shift", 4, row(false), 110, 90);
  Titled(AttItem, AttH, Drag_ItemKind, "LockInAtt", "Attenuation", 4, row(false), 110, 90);
  Titled(ParentItem, ParentH, List_ItemKind, "ParentTrace", "Parent Trace", 4, row(false), 110, 130);
  const int32_t pl = row(true);
  Fill(PLComputeItem, Button_ItemKind, "LockInComp", "Compute", 4, pl, 60);
  Titled(PLItem, PLH, Drag_ItemKind, "LockInPL", "PL-Phase", 68, pl, 60, 80);
  Titled(SeqItem, SeqH, EditText_ItemKind, "LockInSeq", "Calib. Sequence", 4, row(true), 110, 130);
  Fill(ExternalItem, Button_ItemKind, "LockInCalib", "Perform Measured Calibration", 4, row(true), 200);
  Fill(WriteItem, CheckBox_ItemKind, "LockInWrite", "Write to Notebook", 4, row(false), 150);
  Titled(AmplSetItem, AmplSetH, List_ItemKind, "AmplSet", "Generate Traces for:", 4, row(true), 130, 110);
  const int32_t vrev = row(true);
  Fill(SetVrevItem, CheckBox_ItemKind, "SetVrev", "V-rev", 4, vrev, 66);
  Fill(VrevItem, Drag_ItemKind, "Vrev", "", 74, vrev, 90);
  const int32_t skip = row(false);
  Fill(SetSkipItem, CheckBox_ItemKind, "SetSkip", "Skip", 4, skip, 66);
  Fill(SkipItem, Drag_ItemKind, "Skip", "", 74, skip, 60);
  Titled(AverageItem, AverageH, Drag_ItemKind, "Average", "Points to Average", 4, row(false), 110, 60);
  // The Y ranges and the traces to create: two columns in rows of 15 under
  // a heading as wide as both; right of the settings in the full layout,
  // below them in the reduced one.
  const int32_t bx = full ? 250 : 4;
  // Full: y becomes 6, so after the step below the heading lands at 24 beside the switch row.
  // Reduced: it goes 18 below the last settings row.
  if (full) y = 22 - h;
  const int32_t hr = 15;
  y += 2 + h;
  Fill(OfflineH, Text_ItemKind, "OfflineH", "Offline Computation - Traces to create:", bx, y, 250);
  const int32_t top = y;
  Fill(YRangeBackItem, Text_ItemKind, "YRangeBack", "Default Y-ranges:", bx, top + hr, 110, hr);
  for (int32_t k = 0; k < 13; ++k) {
    const YRange& r = YRanges[k];
    // Y-range k sits at top + 15·(2+k). Example: k 6 (Phase) is at top + 120.
    const int32_t ry = r.full && !full ? Away : top + hr * (2 + k);
    Fill(FirstYRangeH + k, Text_ItemKind, (std::string(r.name) + "H").c_str(), r.title, bx, ry, 48, hr);
    Fill(FirstYRange + k, Drag_ItemKind, r.name, "", bx + 50, ry, 62, hr);
  }
  for (int32_t k = 0; k < 14; ++k) {
    const Create& c = Creates[k];
    // The sine average sits below the Y-range rows in the reduced layout.
    const int32_t slot = k == 11 && !full ? 7 : k;
    const int32_t ry = c.full && !full ? Away : top + hr * (1 + slot);
    Fill(FirstCreate + k, CheckBox_ItemKind, c.name, c.title, bx + 130, ry, 110, hr);
  }
  // One row below the last row of the right column: full gives top + 230, below GP at top + 210;
  // reduced gives top + 140.
  const int32_t bottom = top + hr * (full ? 14 : 8) + 4 + h;
  Fill(ComputeItem, Button_ItemKind, "Compute", "Compute LockIn of Marked Targets", bx, bottom, 240);
  // In the full layout it sits in the left column, level with the Compute button.
  Fill(ComputeCVItem, Button_ItemKind, "ComputeCV", "Compute CV + GP from Real + Imag. Trace", full ? 4 : Away,
       full ? bottom : Away, 240);
}

// Builds the list entries in the order the index variables expect. Mode marks point to ModeMarks,
// and the amplifier entries cover min(AmplBoards, 16) boards like DrawAmplSetText.
void CreateLists() {
  Hook_CreateMenuList_WindowSwitch(D, SwitchItem);
  CreateMenuList_ModDialogUt(D, ModeItem, "");
  const char* const fullModes[] = {"Off", "Sine + DC", "Piecewise Linear", "On Cell", "Basic Spectroscopy", "-",
                                   "Phase Range: 0..180", "Phase Range: 0..360"};
  const char* const reducedModes[] = {"Off", "On", "-", "Phase Range: 0..180", "Phase Range: 0..360"};
  if (Full())
    for (const char* e : fullModes) AddListItem_ModDialogUt(D, ModeItem, Ref(e));
  else
    for (const char* e : reducedModes) AddListItem_ModDialogUt(D, ModeItem, Ref(e));
  Item(ModeItem).specific.list.firstMark = int16_t(Full() ? 7 : 4);
  Item(ModeItem).specific.list.markSet = &ModeMarks;
  CreateMenuList_ModDialogUt(D, CalibItem, "");
  for (const char* e : {"Measured", "Calculated", "Manual"}) AddListItem_ModDialogUt(D, CalibItem, Ref(e));
  CreateMenuList_ModDialogUt(D, ParentItem, "");
  AddListItem_ModDialogUt(D, ParentItem, "Linked Trace");
  AddListItem_ModDialogUt(D, ParentItem, "-");
  AppendTraceMenuList_TraceBuffer(D, ParentItem, false);
  CreateMenuList_ModDialogUt(D, AmplSetItem, "");
  for (const char* e : {"Generate Traces for:", "-", "Active Amplifier Only", "All Amplifiers", "-"})
    AddListItem_ModDialogUt(D, AmplSetItem, Ref(e));
  const int32_t amplifiers = std::max<int32_t>(Settings_Setup.AmplBoards, 1);
  for (int32_t n = 1; n <= amplifiers && n <= 16; ++n)
    AddListItem_ModDialogUt(D, AmplSetItem, Ref((std::to_string(n) + ". Amplifier").c_str()));
}

void Drag(int32_t item, void* address, const char* unit, uint8_t format, ValueType type, int32_t length,
          int32_t digits, double step, double min, double max, uint8_t zeroText = 0) {
  // Value fields without procs; the value changes directly at the bound address.
  FillDragField_ModDialogUt(D, item, Ref(unit), format, type, length, digits, step, min, max, 1.0, false, zeroText);
  FillProcField_ModDialogUt(D, item, address, NoProc_ModDialogUt, NoProc_ModDialogUt);
}

// Binds items to the addresses of fields in the params record current at this call, plus the
// action and update procs.
void FillProcs() {
  LockInParams& p = P();
  FillProcField_ModDialogUt(D, SwitchItem, &SwitchIndex, SwitchToWindow, NoProc_ModDialogUt);
  FillProcField_ModDialogUt(D, DefaultsItem, nullptr, SetDefaults, NoProc_ModDialogUt);
  // CheckMode applies a choice and UpdateMode syncs the list from the params before it is shown.
  FillProcField_ModDialogUt(D, ModeItem, &ModeIndex, CheckMode, UpdateMode);
  FillProcField_ModDialogUt(D, CalibItem, &p.Calibration, DoInternalCalibration, NoProc_ModDialogUt);
  Drag(PhaseItem, &p.ManualPhaseShift, "\xA1", 1, LongRealValue, 6, 1, 0.01, -Max, Max);
  Drag(AttItem, &p.ManualAttenuation, "", 3, LongRealValue, 8, 7, 0.0001, 0.001, Max);
  FillProcField_ModDialogUt(D, ParentItem, &ParentIndex, SetParentTrace, UpdateParentTrace);
  FillProcField_ModDialogUt(D, PLComputeItem, nullptr, DoSetPLPhase, NoProc_ModDialogUt);
  Drag(PLItem, &Settings_Setup.LockInExtPhase.value, "\xA1", 1, LongRealValue, 6, 1, 0.01, -Max, Max);
  // Replaces the no-op action that Drag set, so editing the PL phase runs SetExtPhase.
  Item(PLItem).actionProc = SetExtPhase;
  FillProcField_ModDialogUt(D, SeqItem, nullptr, CheckStimName, NoProc_ModDialogUt);
  FillEdittextField_ModDialogUt(D, SeqItem, p.CalibSequence, 31);
  FillProcField_ModDialogUt(D, ExternalItem, nullptr, DoExternalCalibration, NoProc_ModDialogUt);
  FillProcField_ModDialogUt(D, WriteItem, &p.WriteFlag, NoProc_ModDialogUt, NoProc_ModDialogUt);
  FillProcField_ModDialogUt(D, AmplSetItem, &AmplSetIndex, SetAmplSet, UpdateAmplSet);
  // The amplifier list draws the set's text instead of its selected entry.
  Item(AmplSetItem).drawItemProc = DrawAmplSet;
  for (int32_t k = 0; k < 13; ++k) {
    const YRange& r = YRanges[k];
    // Phase (k 6) is signed with degree format; every other range runs from 0 up, with a finer
    // step only for CM (7) and CV (11).
    if (k == 6)
      Drag(FirstYRange + k, &(p.*(r.field)), r.unit, 1, LongRealValue, 6, 1, 0.01, -Max, Max);
    else
      Drag(FirstYRange + k, &(p.*(r.field)), r.unit, 3, LongRealValue, 8, 7, k == 7 || k == 11 ? 1e-16 : 0.0, 0.0,
           Max);
  }
  Drag(VrevItem, &p.Vrev, " V", 3, LongRealValue, 8, 7, 0.0001, -0.1, 0.1);
  FillProcField_ModDialogUt(D, SetVrevItem, &p.SetVrev, NoProc_ModDialogUt, NoProc_ModDialogUt);
  Drag(SkipItem, &p.Skip, "", 0, Int16Value, 5, 0, 1.0, 0.0, 9998.999999999998);
  FillProcField_ModDialogUt(D, SetSkipItem, &p.SetSkip, NoProc_ModDialogUt, NoProc_ModDialogUt);
  Drag(AverageItem, &p.PointsToAverage, "", 0, Int16Value, 5, 0, 1.0, 0.0, 9998.999999999998, 1);
  for (int32_t k = 0; k < 14; ++k)
    FillProcField_ModDialogUt(D, FirstCreate + k, &(p.*(Creates[k].field)), NoProc_ModDialogUt, NoProc_ModDialogUt);
  FillProcField_ModDialogUt(D, ComputeItem, nullptr, [] { DoComputeMarked_LockInDialog(false); },
                            NoProc_ModDialogUt);
  FillProcField_ModDialogUt(D, ComputeCVItem, nullptr, [] { DoComputeMarked_LockInDialog(true); },
                            NoProc_ModDialogUt);
  // Keeps the dialog's other procs and installs activation, event, close and broadcast handling.
  SetProcs_ModDialog(D, D->helpProc, D->resizeProc, Activate, D->deactivateProc, D->beforeFilter, EventNotProcessed,
                     D->afterFilter, D->drawProc, Close, BroadcastCall, D->executeGuard);
  // What the reduced layout does not offer stays out of its view.
  if (!Full()) {
    for (int32_t item : {int32_t(CalibItem), int32_t(CalibH), int32_t(PLComputeItem), int32_t(PLItem), int32_t(PLH),
                         int32_t(SeqItem), int32_t(SeqH), int32_t(ExternalItem), int32_t(AmplSetItem),
                         int32_t(AmplSetH), int32_t(VrevItem), int32_t(SetVrevItem), int32_t(ComputeCVItem)})
      Hide(item);
    for (int32_t k = 7; k < 13; ++k) {
      Hide(FirstYRange + k);
      Hide(FirstYRangeH + k);
    }
    for (int32_t k : {7, 8, 9, 10, 12, 13}) Hide(FirstCreate + k);
  } else if (Settings_Setup.AmplBoards <= 1) {
    Hide(AmplSetItem);
    Hide(AmplSetH);
  }
  // That calibration entry can be picked only when AmplKind is 0.
  if (Full()) EnableItemInList_ModDialogUt(D, CalibItem, 2, State_StimBase.AmplKind == 0);
}

// ---- offline computation

// The manual-correction load around a computation: the impedance method's
// correction while it runs, the user's values again afterwards.
template <typename Compute>
bool WithManualCalib(SeriesRecord* series, SweepRecord* sweep, Compute compute) {
  // Saved before the loader may overwrite the manual correction.
  const double phase = P().ManualPhaseShift;
  const double attenuation = P().ManualAttenuation;
  const bool loaded = Hook_LoadManualCalib_EIS_Method(series, sweep);
  const bool result = compute();
  // Restored only when the loader reports a load; UpdateManualCorrection_LockInDialog writes only
  // the values that differ.
  if (loaded) UpdateManualCorrection_LockInDialog(phase, attenuation);
  return result;
}

StimulationRecord* StimulationOf(SweepRecord* sweep) {
  TreeHandle& h = State_StimBase.Trees;
  // Null when there is no stimulus tree.
  return h.StimRoot != nullptr ? Sequence_Stim(h.StimRoot, sweep->StimCount) : nullptr;
}

bool ComputeSweep(void* group, void* series, void* sweep, bool) {
  // A sweep that cannot be displayed is skipped with false; the last argument is not used.
  if (!DisplaySweep_TreeProcs(group, series, sweep)) return false;
  auto* s = static_cast<SweepRecord*>(sweep);
  return ComputeSweep_LockIn(static_cast<SeriesRecord*>(series), s, StimulationOf(s), true,
                             ComputeCVOnly_LockInDialog);
}

bool ComputeSeries(void* group, void* series, bool flag) {
  // The selection moves to this series (level 2) before its sweeps are computed.
  MoveSelection_TreeProcs(group, series, 2);
  return InSeries_ForAll(group, series, ComputeSweep, flag);
}

bool ComputeGroup(void* group, bool flag) {
  TreeHandle& h = State_StimBase.Trees;
  // The selection moves to this group (level 1) before its series are computed.
  MoveSelection_TreeProcs(h.DataRoot, group, 1);
  return InGroup_ForAll(group, ComputeSeries, flag);
}

}  // namespace

void InitModule_LockInDialog() {
  ComputeCVOnly_LockInDialog = false;
  ClearRecord_ModDialogUt(D);
}

// Returns false if either init step fails; only the record init alerts. The dialog is shown only
// when the option is on and set to show.
bool Initialize_LockInDialog() {
  const bool full = Full();
  const int32_t width = full ? 502 : 256;
  DialogHeight_LockInDialog = full ? 275 : 301;
  const ConfigurationRecord& s = Settings_Setup;
  if (!InitializeRecord_ModDialogUt(D, ItemVector_LockInDialog, true, true, "LockIn Configuration", "LockIn",
                                    s.DialogFont, s.DialogFontSize, Items_LockInDialog,
                                    s.LockInLeft, s.LockInTop + DialogHeight_LockInDialog,
                                    width, DialogHeight_LockInDialog, 0)) {
    Beep_Alert();
    OK_Alert(ConstStringRef("LockIn Parameter dialog not initialized!"));
    return false;
  }
  // Registration and proc binding follow only a successful build, since they touch the items.
  if (!Initialize_ModDialog(D, 2, FillDialog, CreateLists, false, true, false, false, false, "L")) return false;
  WindowDialogs_SetupProcs[int32_t(SetupWindow::lockIn)] = D;
  FillProcs();
  EnableItems();
  UpdateMode();
  DrawAmplSetText();
  if (s.LockInOn && s.LockInShow) Show_ModDialog(D);
  Redraw();
  if (WriteAllDialogs_ModDialog) StoreAndAlert_ModDialog(D, "LockIn");
  // The pulse generator editor's sine and square window is built with it.
  InitDialog_LockInPgf();
  return true;
}

void Configure_LockInDialog() {
  if (!Settings_Setup.LockInOn) {
    if (State_StimBase.ProtocolRunning || State_StimBase.Acquiring) {
      WriteAlertLine_TermIO(ConstStringRef("The LockIn Option in the Configuration Window has not been activated yet!"));
    } else {
      Beep_Alert();
      OK_Alert(ConstStringRef("The LockIn Option in the Configuration Window has not been activated yet!"));
    }
    return;
  }
  if (State_StimBase.Acquiring) {
    WriteAlertLine_TermIO(ConstStringRef("Cannot configure LockIn while acquiring!"));
    return;
  }
  // Builds the dialog lazily on first use and gives up if the build fails.
  if (!D->isOpen && !Initialize_LockInDialog()) return;
  // An empty calibration name takes the PGF editor's current sequence, if there is one.
  if (Length_Strings(P().CalibSequence) == 0) {
    StimulationRecord* current = GetCurrentSequence_PgfDialog();
    if (current != nullptr) Assign_Strings(P().CalibSequence, current->EntryName);
  }
  SetColors_DialogUt(D, RedrawAll);
  EnableItems();
  Show_ModDialog(D);
  if (!BringToFront_ModDialog(D)) {
    Beep_Alert();
    OK_Alert(ConstStringRef("LockIn dialog: BringToFront failed!"));
  }
  Redraw();
}

bool HideDialog_LockInDialog() {
  Hide_ModDialog(D);
  return true;
}

void Shutdown_LockInDialog() { Shutdown_ModDialog(D); }

// Each value is written and its item redrawn only when it differs; the !(==) test also treats a
// NaN as different.
void UpdateManualCorrection_LockInDialog(double phase, double attenuation) {
  LockInParams& p = P();
  if (!(phase == p.ManualPhaseShift)) {
    p.ManualPhaseShift = phase;
    if (D->isOpen) UpdateItem_ModDialog(D, PhaseItem);
  }
  if (!(attenuation == p.ManualAttenuation)) {
    p.ManualAttenuation = attenuation;
    if (D->isOpen) UpdateItem_ModDialog(D, AttItem);
  }
}

void DoComputeMarked_LockInDialog(bool cvOnly) {
  ComputeCVOnly_LockInDialog = cvOnly;
  ProgramState& state = State_StimBase;
  TreeHandle& h = state.Trees;
  // The guards run in order: mode off, busy, no data file, no marks; each one aborts before any
  // state changes.
  if (IsOff_LockIn()) {
    WriteAlertLine_TermIO(ConstStringRef("LockIn mode is OFF."));
    return;
  }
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
  const int32_t level = h.Level;
  const bool markedOnly = state.MarkedOnly;
  // Only marked targets are computed; the old flag is restored after the dispatch.
  state.MarkedOnly = true;
  StartRunning_ControlDialog(ConstStringRef("recalculating"));
  MoveTreeLevel_TreeProcs();
  auto* group = reinterpret_cast<void*>(h.Group);
  auto* series = reinterpret_cast<SeriesRecord*>(h.Series);
  auto* sweep = reinterpret_cast<SweepRecord*>(h.Sweep);
  auto* trace = reinterpret_cast<TraceRecord*>(h.Trace);
  bool result = false;
  // Tree level picks the target: 0 root, 1 group, 2 series, 3 sweep, 4 trace. Levels 2..4 wrap the
  // work in the manual-correction load.
  switch (level) {
    case 0: result = InRoot_ForAll(h.DataRoot, ComputeGroup, true); break;
    case 1: result = ComputeGroup(group, true); break;
    case 2:
      // At series level the correction is loaded for the sweep taken by Get_Tree(series, 1).
      result = WithManualCalib(series, static_cast<SweepRecord*>(Get_Tree(series, 1)),
                               [&] { return ComputeSeries(group, series, true); });
      break;
    case 3:
      result = WithManualCalib(series, sweep, [&] { return ComputeSweep(group, series, sweep, true); });
      break;
    case 4:
      // CV-only computation is refused on a trace; result stays false.
      if (cvOnly) {
        OK_Alert(ConstStringRef("Target in Tree cannot be a Trace."));
        break;
      }
      result = WithManualCalib(series, sweep, [&] {
        return Trace_Display(static_cast<GroupRecord*>(group), series, sweep, trace, true) &&
               ComputeTrace_LockIn(series, sweep, trace, StimulationOf(sweep), true);
      });
      break;
    default: OK_Alert(ConstStringRef("illegal Tree level.")); break;
  }
  // The tree cursor moves back to the level only after a successful computation.
  if (result) MoveLeft_TreeProcs(level);
  // The restore and cleanup steps run on every dispatch path, so StopRunning_ControlDialog always
  // pairs with the start above.
  state.MarkedOnly = markedOnly;
  FlushTraces_Display();
  Wipe_Display();
  if (D->isOpen) UpdateValues_ModDialog(D);
  UpdateTreeWindow_TreeProcs();
  ShowTarget_TreeProcs();
  StopRunning_ControlDialog();
}
