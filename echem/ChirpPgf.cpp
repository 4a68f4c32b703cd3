/*
 * Runs the pulse generator editor's chirp-wave window on one channel of the current sequence.
 * PgfExtension_ChirpPgf takes the editor's current sequence and channel, saves the channel's chirp
 * fields, points the window's items at them and shows the window. Each edit calls back into the
 * procedures below, which keep the kind, the spectroscopy flag, the minimum points and the
 * frequencies consistent and, while checking is on, run the chirp and stimulus checks. Done
 * switches off result channels whose source no longer plays a spectroscopy chirp and refreshes the
 * editor; Cancel writes the saved fields back. TheSequence and TheDASource are shared by every
 * procedure and are set only by an opening.
 */
#include "echem/ChirpPgf.h"

#include <cmath>
#include <cstring>
#include <string>

#include "appenv/Alert.h"
#include "dialogs/DialogUt.h"
#include "dialogs/ModDialog.h"
#include "dialogs/ModDialogTools.h"
#include "echem/Chirp.h"
#include "pgfeditor/PgfBase.h"
#include "pgfeditor/PgfDialog.h"
#include "pgfeditor/PgfFill.h"
#include "pgfeditor/PgfProcs.h"
#include "runtime/RealTime.h"
#include "runtime/TermIO.h"
#include "stimulus/CheckStim.h"
#include "stimulus/Stim.h"
#include "stimulus/StimDecode.h"
#include "storage/Setup.h"
#include "storage/StimBase.h"
#include "storage/Tree.h"

DialogRecord Dialog_ChirpPgf;
DialogItemPtr ItemVector_ChirpPgf[Items_ChirpPgf + 1];
// Set at each successful opening and cleared by Cancel or by the editor through the
// ClearInPgfExtension hook.
bool InPgfExtension_ChirpPgf = false;

namespace {

DialogRecord* const D = &Dialog_ChirpPgf;
// Upper bound of the drag fields that have no real limit; it equals the largest finite
// single-precision float.
constexpr double Max = 3.402823466385288e38;

// Item numbers 1 to 20, matching Items_ChirpPgf and the slots of ItemVector_ChirpPgf; the names
// ending in H are the text labels.
enum : int32_t {
  DoneItem = 1, CancelItem, CheckItem, ModeItem, StartItem, StartShowItem, EndItem, EndShowItem, MinPointsItem,
  AmplItem, SourceItem, SkipItem, PreChirpItem, SegPointsItem, StartH, EndH, MinPointsH, AmplH, SkipH, SegPointsH
};

// What Cancel puts back: the chirp fields and the flags the kind changed.
struct OldParams {
  double Amplitude, StartFreq, EndFreq, MinPoints;
  int32_t Skip;
  uint8_t Kind, PreChirp, AmplSource;
  uint16_t StimToDac;
};

// The sequence and the channel being edited, both taken from the editor at the opening; every
// procedure dereferences them through C().
StimulationRecord* TheSequence = nullptr;
StimChannelRecord* TheDASource = nullptr;
// Copied from the program's replay mode at the opening; while it is set, edits are refused and the
// checks are off.
bool ShowingReplaySeq = false;
// Shown in the Segment Points field; GetSegmentPoints returns -1 when there is no chirp segment,
// and DoValidate clamps that to 0.
int32_t SegmentPoints = 0;
OldParams OldChirpParams{};
// Next time at which the Checking switch inverts; 0 at the opening, so the first event inverts it
// at once.
double BlinkTime = 0.0;
// Bound to the Checking switch; it is also cleared whenever a validation fails.
bool Checking = false;
// Buffer of the amplitude field: UpdateAmplitude fills it from GetAmplitude_Chirp, and only
// SetAmplitude writes it into the channel.
double Amplitude = 0.0;

// The text must be NUL-terminated; its length is taken with strlen.
ConstStringRef Ref(const char* text) { return ConstStringRef(text, int32_t(std::strlen(text))); }
DialogItem& Item(int32_t item) { return *D->items[item]; }
StimChannelRecord& C() { return *TheDASource; }
// While the dialog's selection mode is 1, the kind, amplitude and source procedures do nothing.
bool Tracking() { return GetSelectionMode_ModDialog() == 1; }

// Reloads the values from their addresses, but draws only when the window is shown.
void RedrawAll() {
  if (!D->isOpen) return;
  UpdateValues_ModDialog(D);
  if (D->isShown) DoUpdate_ModDialog(D, true);
}

void RedrawEditor() {
  if (Dialog_PgfDialog.isOpen) UpdateWindow_PgfBase();
}

// Kinds, flags and minimum points are changed only for a live template that is not read-only.
bool AllowChecking() { return !ShowingReplaySeq && !State_StimBase.PgfReadOnly; }
bool DoChecking() { return AllowChecking() && Checking; }

// Sample count of the channel's first chirp segment, from its duration and the sequence's sample
// interval. The loop stops at the first missing segment and returns -1 when no chirp segment comes
// before it.
int32_t GetSegmentPoints() {
  for (int32_t n = 1; StimSegmentRecord* s = Segment_Stim(TheDASource, n); ++n)
    if (s->SegmentClass == Chirp_Stim) return Points_StimDecode(s->Duration, TheSequence->SampleInterval);
  return -1;
}

// Quadratic defaults: the end frequency becomes half the sampling rate and the start frequency
// that divided by the segment points. Example: interval 1e-5 s gives 50000 Hz; with 1000 segment
// points the start is 50 Hz; minimum points is 2. A zero or negative interval leaves the fields
// unchanged.
void SetDefaultQuadraticChirpFreqencies() {
  const double interval = TheSequence->SampleInterval;
  if (interval <= 0.0) return;
  C().ChirpEndFreq = 1.0 / (2.0 * interval);
  C().ChirpStartFreq = SegmentPoints > 0 ? C().ChirpEndFreq / SegmentPoints : C().ChirpEndFreq;
  C().ChirpMinPoints = 2.0;
}

// ---- validation

bool Validate(bool adapt) {
  // A failed chirp check also turns Checking off, so the switch starts blinking.
  if (!CheckChannel_Chirp(TheSequence, TheDASource, adapt)) {
    Checking = false;
    return false;
  }
  bool reportLevels = false;
  const bool valid = Check_CheckStim(GetCurrentTree_PgfProcs(), TheSequence, reportLevels, !adapt, adapt);
  // The outcome of the sequence check also becomes the editor's checking state.
  CheckingEnabled_PgfBase = valid;
  Checking = valid;
  return valid;
}

// Validates only when checking is allowed and switched on; after a failure the user may let both
// checks adapt the stimulus. The segment points are then read again, because adapting can change
// the segment durations.
void DoValidate() {
  if (DoChecking() && !Validate(false) &&
      YesNo_Alert(ConstStringRef("Adapt the stimulus to the requirements?"), true))
    Validate(true);
  SegmentPoints = std::max(GetSegmentPoints(), int32_t(0));
  RedrawAll();
}

// ---- kind

void SetChirpMode() {
  StimChannelRecord& c = C();
  if (AllowChecking()) {
    // Out-of-range kinds fall back to linear.
    if (c.ChirpKind > SpectroscopyKind_Chirp) c.ChirpKind = LinearKind_Chirp;
    // The spectroscopy kind sets "use for Spectroscopy" and clears the lock-in, wavelength and
    // imaging uses; any other kind clears only the spectroscopy use.
    if (c.ChirpKind == SpectroscopyKind_Chirp)
      c.StimToDac = uint16_t((c.StimToDac | Spectroscopy_Stim) & ~(LockInStim_Stim | Wavelength_Stim | Imaging_Stim));
    else
      c.StimToDac &= uint16_t(~Spectroscopy_Stim);
  }
  // Spectroscopy derives the frequencies itself, so it shows the read-only twins together with
  // skip and pre-chirp. The other kinds show the editable frequencies instead.
  const bool spectroscopy = c.ChirpKind == SpectroscopyKind_Chirp;
  for (int32_t item : {StartShowItem, EndShowItem, SkipItem, SkipH, PreChirpItem})
    Item(item).isVisibleItem = spectroscopy;
  for (int32_t item : {StartItem, EndItem}) Item(item).isVisibleItem = !spectroscopy;
  Item(CheckItem).isVisibleItem = AllowChecking();
  Item(CheckItem).isEnabled = AllowChecking();
  DoValidate();
}

// The list has already stored the chosen kind in ChirpKind. For spectroscopy,
// RestoreLastValue_ModDialog runs before ChirpKind is compared again: only when it then differs
// from spectroscopy are the quadratic default frequencies loaded, before the kind is set back to
// spectroscopy.
void DoSetChirpMode() {
  if (!AllowChecking() || Tracking()) return;
  if (C().ChirpKind == SpectroscopyKind_Chirp) {
    RestoreLastValue_ModDialog(D);
    if (C().ChirpKind != SpectroscopyKind_Chirp) SetDefaultQuadraticChirpFreqencies();
    C().ChirpKind = SpectroscopyKind_Chirp;
  }
  SetChirpMode();
  RedrawAll();
  RedrawEditor();
}

// ---- minimum points

void UpdateMinPoints() {
  // For linear and exponential chirps the minimum points follow from the highest frequency.
  // Example: interval 1e-4 s and 1000 Hz give 10 points per cycle.
  const double interval = TheSequence->SampleInterval;
  const double highest = std::max(C().ChirpStartFreq, C().ChirpEndFreq);
  if (AllowChecking() && C().ChirpKind != SpectroscopyKind_Chirp && interval > 0.0 && highest > 0.0)
    C().ChirpMinPoints = 1.0 / (interval * highest);
}

void SetMinPoints() {
  if (!AllowChecking()) return;
  StimChannelRecord& c = C();
  if (c.ChirpKind == SpectroscopyKind_Chirp) {
    // Rounded and limited to the int32 range (negative becomes 0) before GetMultipleOf2_Chirp
    // turns it into the stored value.
    const double rounded = std::round(c.ChirpMinPoints);
    const int32_t n = rounded >= 2.0e9 ? 2000000000 : int32_t(std::max(rounded, 0.0));
    c.ChirpMinPoints = GetMultipleOf2_Chirp(n, 2);
  } else if (c.ChirpMinPoints > 0.0 && TheSequence->SampleInterval > 0.0) {
    const double f = 1.0 / (c.ChirpMinPoints * TheSequence->SampleInterval);
    if (c.ChirpEndFreq > c.ChirpStartFreq)
      c.ChirpEndFreq = f;
    else
      c.ChirpStartFreq = f;
  }
  DoValidate();
}

// ---- amplitude

void UpdateAmplitude() { Amplitude = GetAmplitude_Chirp(TheDASource); }

void SetAmplitude() {
  if (ShowingReplaySeq || Tracking()) return;
  C().ChirpAmplitude = Amplitude;
  RedrawEditor();
}

// The amplitude field is redrawn because its value is read back through GetAmplitude_Chirp.
void SetAmplSource() {
  if (ShowingReplaySeq || Tracking()) return;
  RedrawEditor();
  UpdateItem_ModDialog(D, AmplItem);
}

void Drag(int32_t item, const char* unit, uint8_t format, ValueType type, int32_t length, int32_t digits, double step,
          double min, double max, double scale, bool proportional) {
  FillDragField_ModDialogUt(D, item, Ref(unit), format, type, length, digits, step, min, max, scale, proportional,
                            0);
}

// Units of the amplitude by what the channel drives.
void AdjustAmplitudeMode() {
  const bool scaled = (C().StimToDac & UseStimScale_Stim) != 0;
  const bool currentClamp = C().AmplMode == 2;
  const uint8_t kind = ProgramKind_StimBase;
  const char* unit = " [V]";
  if (scaled && currentClamp && (kind == 2 || kind == 3)) {
    unit = " [A]";
    Drag(AmplItem, "", 3, LongRealValue, 9, 7, 1e-16, -20.0, 20.0, 1.0, false);
  } else if (scaled && currentClamp && kind <= 1) {
    unit = " [pA]";
    Drag(AmplItem, "", 1, LongRealValue, 10, 0, 0.001, -Max, Max, 1000.0, true);
  } else if (scaled && !currentClamp && kind <= 1) {
    unit = " [mV]";
    Drag(AmplItem, "", 1, LongRealValue, 9, 1, 0.001, -10.0, 10.0, 1000.0, false);
  } else {
    Drag(AmplItem, "", 3, LongRealValue, 8, 7, 1e-16, -10.0, 10.0, 1.0, false);
  }
  // The label is rewritten so that it carries the chosen unit.
  const std::string text = std::string("Amplitude") + unit;
  Assign_Strings(Item(AmplH).text, Ref(text.c_str()));
}

// ---- the framework's procedures

bool Refuse(const char* message) {
  WriteAlertLine_TermIO(Ref(message));
  return true;
}

// Done and Cancel always pass. Other items are refused while a protocol runs or data are acquired,
// for a stored (replay) template and for a read-only one. An accepted item other than the Checking
// switch marks the template as modified.
bool ScanItems(int32_t item) {
  if (item == DoneItem || item == CancelItem) return false;
  ProgramState& s = State_StimBase;
  if (s.ProtocolRunning || s.Acquiring) return Refuse("Cannot modify pgf-templates: still executing or acquiring... ");
  if (ShowingReplaySeq) return Refuse("Cannot modify a stored pgf-template.");
  if (s.PgfReadOnly) return Refuse("Cannot modify a read-only pgf-template.");
  if (item != CheckItem) s.PgfModified = true;
  return false;
}

// The Checking switch blinks while the checks are off.
void AfterFilterEvent(uint8_t&, char&, uint8_t&) {
  if (!Item(CheckItem).isVisibleItem || Checking) return;
  const double now = GetTime_RealTime();
  // The switch inverts at most every 0.5 s.
  if (now >= BlinkTime) {
    BlinkTime = now + 0.5;
    InvertItem_ModDialog(D, CheckItem);
  }
}

// Result channels whose stimulus no longer plays a spectroscopy chirp are
// switched off.
void RemoveChirpChannels() {
  bool removed = false;
  for (int32_t n = 1; StimChannelRecord* c = Channel_Stim(TheSequence, n); ++n) {
    if (!IsChirpChannel_Chirp(c)) continue;
    StimChannelRecord* source = GetChannelDASource_StimDecode(c, TheSequence);
    if (source != nullptr && (source->StimToDac & Spectroscopy_Stim) != 0) continue;
    // The result channel is switched off: no AD channel, mode off, no compression. The editor is
    // refreshed once, and only when a channel was changed.
    c->AdcChannel = 0;
    c->AdcMode = ModeOff_Stim;
    c->CompressionMode = 0;
    removed = true;
  }
  if (removed) UpdateEverything_PgfBase(false);
}

// A failed check does not keep the window open; it marks the sequence invalid instead. Without an
// editable channel, Done just hides the window.
void HandleDone() {
  if (TheDASource != nullptr && AllowChecking()) {
    RemoveChirpChannels();
    if (DoChecking() && !Validate(false)) TheSequence->Valid = false;
    UpdateEverything_PgfBase(true);
  }
  D->isDone = true;
  D->isCancelled = false;
  Hide_ModDialog(D);
}

// Closing the window counts as Done, not as Cancel.
bool HideDialog(int32_t) {
  HandleDone();
  return true;
}

void ForceRedraw() { ForceUpdate_ModDialog(D); }

// Code 1 reloads the values, 2 sets the colours when the window is open, and 3 sets the font;
// every code is accepted.
bool BroadcastCall(int32_t code) {
  switch (code) {
    case 1: RedrawAll(); break;
    case 2:
      if (D->isOpen) SetColors_DialogUt(D, ForceRedraw);
      break;
    case 3: SetFont_DialogUt(D, ForceRedraw); break;
    default: break;
  }
  return true;
}

// ---- building

void Fill(int32_t item, ItemKind kind, const char* name, const char* text, int32_t x, int32_t y, int32_t width) {
  FillTextField_ModDialogUt(D, item, kind, Ref(name), true, Ref(text), x, y, width, 16);
}

void FillDialog() {
  // Each item's y is its bottom edge, rows 17 pixels apart: the buttons, the
  // kind, then the fields under each other with their labels left of them.
  // The editable frequencies and their shown-only twins share a place: only
  // one of each pair is visible for a kind.
  constexpr int32_t LabelWidth = 96, FieldLeft = 102;
  Fill(DoneItem, Button_ItemKind, "ChirpDone", "Done", 4, 18, 60);
  Fill(CancelItem, Button_ItemKind, "ChirpCancel", "Cancel", 70, 18, 60);
  Fill(CheckItem, Switch_ItemKind, "SineCheck", "Checking", 150, 18, 80);
  Fill(ModeItem, List_ItemKind, "ChirpMode", "", 4, 36, 275);
  Fill(StartH, Text_ItemKind, "ChirpStartFreqH", "Start Frequency", 4, 54, LabelWidth);
  Fill(StartItem, Drag_ItemKind, "ChirpStartFreq", "", FieldLeft, 54, 74);
  Fill(StartShowItem, FramedNumber_ItemKind, "ChirpStartFreqShow", "", FieldLeft, 54, 74);
  Fill(PreChirpItem, CheckBox_ItemKind, "PreChirp", "Pre-Chirp", 182, 54, 90);
  Fill(EndH, Text_ItemKind, "ChirpEndFreqH", "End Frequency", 4, 71, LabelWidth);
  Fill(EndItem, Drag_ItemKind, "ChirpEndFreq", "", FieldLeft, 71, 74);
  Fill(EndShowItem, FramedNumber_ItemKind, "ChirpEndFreqShow", "", FieldLeft, 71, 74);
  Fill(MinPointsH, Text_ItemKind, "MinPointsH", "Min. Points / Cycle", 4, 88, LabelWidth);
  Fill(MinPointsItem, Drag_ItemKind, "MinPoints", "", FieldLeft, 88, 74);
  Fill(AmplH, Text_ItemKind, "ChirpAmplH", "Amplitude [V]", 4, 105, LabelWidth);
  Fill(AmplItem, Drag_ItemKind, "ChirpAmpl", "", FieldLeft, 105, 74);
  Fill(SourceItem, List_ItemKind, "AmplSource", "", 182, 105, 70);
  Fill(SkipH, Text_ItemKind, "ChirpSkipH", "Chirps to Skip", 4, 122, LabelWidth);
  Fill(SkipItem, Drag_ItemKind, "ChirpSkip", "", FieldLeft, 122, 44);
  Fill(SegPointsH, Text_ItemKind, "SegPointsH", "Segment Points", 4, 139, LabelWidth);
  Fill(SegPointsItem, FramedNumber_ItemKind, "SegPoints", "", FieldLeft, 139, 74);
  // Until a channel's kind is shown: the items of the linear chirp.
  for (int32_t item : {StartShowItem, EndShowItem, SkipItem, SkipH, PreChirpItem}) Item(item).isVisibleItem = false;
}

// The kind list holds the entries in kind order; its third entry, spectroscopy, is enabled at each
// opening from the setup. The source list holds "value", a separator and param-1 to param-10.
void CreateMenuLists() {
  CreateMenuList_ModDialogUt(D, ModeItem, "");
  for (const char* e : {"Linear Chirp", "Exponential Chirp", "Spectroscopy Chirp"})
    AddListItem_ModDialogUt(D, ModeItem, Ref(e));
  CreateMenuList_ModDialogUt(D, SourceItem, "");
  AddListItem_ModDialogUt(D, SourceItem, "value");
  AddListItem_ModDialogUt(D, SourceItem, "-");
  for (int32_t n = 1; n <= 10; ++n)
    AddListItem_ModDialogUt(D, SourceItem, Ref(("param-" + std::to_string(n)).c_str()));
}

void Proc(int32_t item, void* address, NoProc_Type action, NoProc_Type update = NoProc_ModDialogUt) {
  FillProcField_ModDialogUt(D, item, address, action, update);
}

// The frequency, skip and pre-chirp items only revalidate; the shown-only twins and the segment
// points have no action. SetProcs_ModDialog replaces only the scan, after-filter, hide and
// broadcast procedures and keeps the others the record already has.
void FillProcs() {
  Proc(DoneItem, nullptr, HandleDone);
  Proc(CancelItem, nullptr, DoCancel_ChirpPgf);
  Proc(CheckItem, &Checking, DoValidate);
  Proc(ModeItem, nullptr, DoSetChirpMode);
  Proc(StartItem, nullptr, DoValidate);
  Proc(StartShowItem, nullptr, NoProc_ModDialogUt);
  Proc(EndItem, nullptr, DoValidate);
  Proc(EndShowItem, nullptr, NoProc_ModDialogUt);
  Proc(MinPointsItem, nullptr, SetMinPoints, UpdateMinPoints);
  Proc(AmplItem, &Amplitude, SetAmplitude, UpdateAmplitude);
  Proc(SourceItem, nullptr, SetAmplSource);
  Proc(SkipItem, nullptr, DoValidate);
  Proc(PreChirpItem, nullptr, DoValidate);
  Proc(SegPointsItem, &SegmentPoints, NoProc_ModDialogUt);
  SetProcs_ModDialog(D, ScanItems, D->resizeProc, D->activateProc, D->deactivateProc, D->beforeFilter,
                     D->refusedFilter, AfterFilterEvent, D->drawProc, HideDialog, BroadcastCall, D->executeGuard);
  // Escape triggers Cancel and Return triggers Done.
  SetCommandKey_ModDialogUt(D, CancelItem, 2, char(27), 0, false, true);
  SetCommandKey_ModDialogUt(D, DoneItem, 2, char(13), 0, false, true);
}

void FillDragFields() {
  for (int32_t item : {StartItem, StartShowItem, EndItem, EndShowItem})
    Drag(item, " Hz", 3, LongRealValue, 8, 7, 0.01, 0.0, Max, 1.0, true);
  // The minimum points field does not go below 2.
  Drag(MinPointsItem, "", 1, LongRealValue, 8, 1, 0.1, 2.0, Max, 1.0, false);
  // Initial amplitude format; AdjustAmplitudeMode replaces it at each opening.
  Drag(AmplItem, "", 3, LongRealValue, 8, 7, 0.0001, -10.0, 10.0, 1.0, true);
  Drag(SkipItem, "", 0, Int32Value, 5, 0, 1.0, 0.0, 9998.999999999998, 1.0, false);
  Drag(SegPointsItem, "", 0, Int32Value, 9, 0, 1.0, 0.0, 1000000.0, 1.0, false);
}

// The fields are listed in OldParams order, because the aggregate assignment follows that order.
void SaveOldParams() {
  const StimChannelRecord& c = C();
  OldChirpParams = {c.ChirpAmplitude, c.ChirpStartFreq, c.ChirpEndFreq, c.ChirpMinPoints, c.ChirpSkip,
                    c.ChirpKind,      c.PreChirp,       c.ChirpAmplSource, c.StimToDac};
}

void RestoreOldParams() {
  StimChannelRecord& c = C();
  const OldParams& o = OldChirpParams;
  c.ChirpAmplitude = o.Amplitude;
  c.ChirpStartFreq = o.StartFreq;
  c.ChirpEndFreq = o.EndFreq;
  c.ChirpMinPoints = o.MinPoints;
  c.ChirpSkip = o.Skip;
  c.ChirpKind = o.Kind;
  c.PreChirp = o.PreChirp;
  c.ChirpAmplSource = o.AmplSource;
  // The kind set or cleared "use for Spectroscopy" (and cleared the lock-in,
  // wavelength and imaging uses): with the kind they go back too, so that a
  // cancelled window leaves the channel as it found it.
  c.StimToDac = o.StimToDac;
}

void ClearInPgfExtension() { InPgfExtension_ChirpPgf = false; }
bool InPgfExtension() { return InPgfExtension_ChirpPgf; }

}  // namespace

// Refuses when the editor has no current sequence or channel, or when the channel has no chirp
// segment.
void PgfExtension_ChirpPgf() {
  TheSequence = GetCurrentSequence_PgfDialog();
  TheDASource = GetCurrentChannel_PgfDialog();
  if (TheSequence == nullptr || TheDASource == nullptr) {
    Beep_Alert();
    OK_Alert(ConstStringRef("No valid channel is selected."));
    return;
  }
  SegmentPoints = GetSegmentPoints();
  if (SegmentPoints < 0) {
    Beep_Alert();
    OK_Alert(ConstStringRef("This channel has no Chirp segments."));
    return;
  }
  InPgfExtension_ChirpPgf = true;
  LastSelectedItem_ModDialog = 0;
  BlinkTime = 0.0;
  if (!InitDialog_ChirpPgf()) {
    Beep_Alert();
    OK_Alert(ConstStringRef("Chirp Parameter dialog not initialized!"));
    return;
  }
  Show_ModDialog(D);
  BringToFront_ModDialog(D);
  // Read at every opening, because the same window serves both live and stored templates.
  ShowingReplaySeq = State_StimBase.ReplayMode;
  D->isDone = false;
  D->isCancelled = false;
  // Saved before CheckChirpMode_Chirp and SetChirpMode can change the channel, so Cancel undoes
  // their changes as well.
  SaveOldParams();
  StimChannelRecord& c = C();
  Checking = CheckingEnabled_PgfBase && AllowChecking();
  // These items write straight into the channel. The amplitude goes through its buffer instead.
  Item(ModeItem).valueAddress = &c.ChirpKind;
  Item(StartItem).valueAddress = &c.ChirpStartFreq;
  Item(StartShowItem).valueAddress = &c.ChirpStartFreq;
  Item(EndItem).valueAddress = &c.ChirpEndFreq;
  Item(EndShowItem).valueAddress = &c.ChirpEndFreq;
  Item(MinPointsItem).valueAddress = &c.ChirpMinPoints;
  Item(SkipItem).valueAddress = &c.ChirpSkip;
  Item(PreChirpItem).valueAddress = &c.PreChirp;
  Item(SourceItem).valueAddress = &c.ChirpAmplSource;
  EnableItemInList_ModDialogUt(D, ModeItem, 3, Settings_Setup.SpectroscopyOn);
  CheckChirpMode_Chirp(TheDASource);
  // The order matters: SetChirpMode validates and sets the visibility before the amplitude units
  // are chosen and everything is drawn.
  SetChirpMode();
  AdjustAmplitudeMode();
  RedrawAll();
}

// The saved fields are put back only when the window was opened through the editor's button with a
// channel.
void DoCancel_ChirpPgf() {
  if (InPgfExtension_ChirpPgf && TheDASource != nullptr) RestoreOldParams();
  D->isDone = true;
  D->isCancelled = true;
  InPgfExtension_ChirpPgf = false;
  if (D->isOpen) Hide_ModDialog(D);
}

// Built once; later calls return true while the window stays open.
bool InitDialog_ChirpPgf() {
  if (D->isOpen) return true;
  // Beside the editor's "Chirp Wave" button when the editor is there.
  int32_t left = 200;
  int32_t top = 120;
  if (Dialog_PgfDialog.isOpen && Dialog_PgfDialog.items != nullptr &&
      Dialog_PgfDialog.items[ChirpWave_PgfFill] != nullptr) {
    const GfxRect& f = Dialog_PgfDialog.items[ChirpWave_PgfFill]->frame;
    LocalToGlobal_ModDialogTools(&Dialog_PgfDialog, f.right, f.top, left, top);
    // Placed 180 pixels left of and 27 pixels above the top right corner of the editor's Chirp
    // Wave button.
    left -= 180;
    top -= 27;
  }
  const ConfigurationRecord& s = Settings_Setup;
  if (!InitializeRecord_ModDialogUt(D, ItemVector_ChirpPgf, true, true, "Chirpwave Parameters", "Chirpwave",
                                    s.DialogFont, s.DialogFontSize, Items_ChirpPgf, left, top + 142, 283, 142, 0))
    return false;
  if (!Initialize_ModDialog(D, 2, FillDialog, CreateMenuLists, true, true, false, false, false, "Chirpwave"))
    return false;
  D->isFrontOnly = true;
  FillProcs();
  FillDragFields();
  // Stored only when the dialog module asks for all dialogs to be written.
  if (WriteAllDialogs_ModDialog) StoreAndAlert_ModDialog(D, "Chirpwave");
  return true;
}

// Installs the four hooks the editor calls for this window: opening, the in-extension test,
// clearing that state and Cancel.
void InitModule_ChirpPgf() {
  InPgfExtension_ChirpPgf = false;
  TheSequence = nullptr;
  TheDASource = nullptr;
  ClearRecord_ModDialogUt(D);
  Hook_PgfExtension_ChirpPgf = PgfExtension_ChirpPgf;
  Hook_InPgfExtension_ChirpPgf = InPgfExtension;
  Hook_ClearInPgfExtension_ChirpPgf = ClearInPgfExtension;
  Hook_DoCancel_ChirpPgf = DoCancel_ChirpPgf;
}

void Shutdown_ChirpPgf() { Shutdown_ModDialog(D); }
