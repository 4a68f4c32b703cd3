// The window beside the pulse generator editor that edits the cycles of a
// wavelength or camera channel: "Photometry Parameters" or "Imaging Parameters".

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>

#include "appenv/Alert.h"
#include "dialogs/DialogUt.h"
#include "dialogs/ModDialog.h"
#include "dialogs/ModDialogTools.h"
#include "pgfeditor/PgfBase.h"
#include "pgfeditor/PgfDialog.h"
#include "pgfeditor/PgfFill.h"
#include "pgfeditor/PgfProcs.h"
#include "photometry/Photometry.h"
#include "photometry/PhotometryPgfInternal.h"
#include "runtime/RealTime.h"
#include "runtime/TermIO.h"
#include "stimulus/CheckStim.h"
#include "storage/Setup.h"
#include "storage/StimBase.h"
#include "storage/Tree.h"

using namespace photopgf;

DialogRecord Dialog_PhotometryPgf;
bool InPgfExtension_PhotometryPgf = false;

// Defined in the expansion source; InstallDialog_PhotometryPgf sets it to UpdateAll so that
// ExpandImaging_PhotometryPgf can redraw the editor.
extern std::function<void(StimulationRecord*)> RedrawEditor_PhotometryPgf;

namespace {

constexpr int32_t ItemCount = 35;
// The largest single-precision float, used as the open upper bound of the timing drag fields and
// as ±Max for dead time and resting.
constexpr double Max = 3.402823466385288e38;
DialogRecord* const D = &Dialog_PhotometryPgf;
// The items are numbered from DoneItem = 1 up to RestingH = 35, so the vector holds ItemCount + 1
// entries.
DialogItemPtr ItemVector[ItemCount + 1];

// Several loops run over ranges of these numbers (CheckItem..TruncateItem,
// StartWaitItem..CycleTimeItem, StartWaitH..RestingH), so the order must stay as it is.
enum : int32_t {
  DoneItem = 1, CancelItem, PrimeItem, CheckItem, ExpandItem, TruncateItem, MaxCyclesItem, SegmentNoItem,
  StartWaitItem, Wavelength1Item, Wavelength2Item, Wavelength3Item, Exposure1Item, Exposure2Item, Exposure3Item,
  ReadoutItem, CycleTimeItem, AdaptItem, RoiNoItem, DeadtimeItem, RestingItem, MaxCyclesH, SegmentNoH, StartWaitH,
  Wavelength1H, Wavelength2H, Wavelength3H, Exposure1H, Exposure2H, Exposure3H, ReadoutH, CycleTimeH, RoiNoH,
  DeadtimeH, RestingH
};

// A copy of the channel's cycle fields taken when the window opens, which DoCancel_PhotometryPgf
// writes back.
struct OldPhotoParams {
  int32_t Cycles, SegmentsPerCycle, RoiCount;
  uint8_t Adapt;
};

// Both pointers are set by Show_PhotometryPgf: the editor's current sequence and, with imaging,
// the camera channel, otherwise the editor's current channel.
StimulationRecord* TheSequence = nullptr;
StimChannelRecord* TheDASource = nullptr;
// Taken from replay mode when the window opens; while it is set, every edit is refused and
// Editable() is false.
bool ShowingReplaySeq = false;
OldPhotoParams Saved{};
// The next time the Check item may be inverted; 0 lets the first blink happen at once.
double BlinkTime = 0.0;
// 312 pixels with imaging and 148 without; set in InitDialog_PhotometryPgf.
int32_t DialogHeight = 0;

// The values the imaging items show.
ImagingTiming_PhotometryPgf Timing{};
// Bound to the Check switch; it is copied to CheckingEnabled_PgfBase only by DoChecking and
// HandleDone.
bool Checking = false;
// Bound to the Adapt switch. With imaging it reaches the sequence only through Timing.Adapt when
// Prime is pressed; with photometry DoCheckAdapt writes it to the channel at once.
bool AdaptValue = false;

DialogItem& Item(int32_t item) { return *D->items[item]; }
// False in replay mode or for a read-only template; this makes the window read-only.
bool Editable() { return !ShowingReplaySeq && !State_StimBase.PgfReadOnly; }
TreeDescriptor* Tree() { return PoolTree_PhotometryPgf(); }

// When the window is open, the values are always reloaded, but they are drawn only while it is
// shown.
void RedrawAll() {
  if (!D->isOpen) return;
  UpdateValues_ModDialog(D);
  if (D->isShown) DoUpdate_ModDialog(D, true);
}

// Hides and disables an item together, so a hidden item can't take input.
void Show(int32_t item, bool shown) {
  Item(item).isVisibleItem = shown;
  Item(item).isEnabled = shown;
}

// The position found is discarded. The result is null when no channel has both an output and the
// imaging option.
StimChannelRecord* FindImagingDASource() {
  StimChannelRecord* channel = nullptr;
  int32_t position = 0;
  GetTargetDASource_PhotometryPgf(TheSequence, Imaging_Stim, channel, position);
  return channel;
}

// ---- checks and the adapt flag

bool CheckAllowAdapt(bool alerts) {
  // The checks run only while the source has adapt set. They refuse adapt when there is at most
  // one output, when every output is a wavelength channel and the source is channel 1, when the
  // cycle length can't be had or is not positive (GetCycleLength_PhotometryPgf has already
  // alerted), or when fewer than one whole cycle fits, e.g. 0.9 s / 1 s truncates to 0. A refusal
  // clears both the channel flag and AdaptValue.
  bool allowed = true;
  if (TheDASource != nullptr && TheDASource->PhotoAdaptLength != 0) {
    int32_t outputs = 0, waves = 0;
    for (int32_t c = 1; c <= ChannelCount(TheSequence); ++c) {
      StimChannelRecord* channel = Channel_Stim(TheSequence, c);
      if (!HasOutput(channel)) continue;
      ++outputs;
      waves += (channel->StimToDac & Wavelength_Stim) != 0;
    }
    const char* reason = nullptr;
    double cycle = 0.0;
    if (outputs <= 1) {
      reason = "\"Adapt to Maximal Length\" requires more than one DA-channel.";
    } else if (waves == outputs && TheDASource == Channel_Stim(TheSequence, 1)) {
      reason = "\"Adapt to Maximal Length\" is not allowed when all DA channels are for Photometry.";
    } else if (!GetCycleLength_PhotometryPgf(TheSequence, TheDASource, true, cycle) || !(cycle > 0.0)) {
      allowed = false;
    } else if (std::trunc(SweepLengthWithoutWavelength(TheSequence) / cycle) < 1.0) {
      reason = "\"Adapt to Maximal Length\" not allowed because sweep is shorter than one cycle.";
    }
    if (reason != nullptr) {
      allowed = false;
      if (alerts) OK_Alert(Txt(reason));
    }
    if (!allowed) {
      TheDASource->PhotoAdaptLength = 0;
      AdaptValue = false;
    }
  }
  // While editable and adapting, the cycle count comes from GetMaxCycles, so its field is
  // disabled.
  Item(MaxCyclesItem).isEnabled = !(Editable() && TheDASource != nullptr && TheDASource->PhotoAdaptLength != 0);
  return allowed;
}

void CheckAdapt() {
  CheckAllowAdapt(true);
  if (TheDASource != nullptr && TheDASource->PhotoAdaptLength != 0) {
    // A count of 0 or less leaves the shown cycle count unchanged.
    const int32_t cycles = GetMaxCycles(TheSequence, TheDASource);
    if (cycles > 0) Timing.Cycles = cycles;
  }
}

void DoCheckAdapt() {
  if (ImagingOn()) {
    // With imaging, the channel is left untouched here; only the field's enabled state follows the
    // switch.
    Item(MaxCyclesItem).isEnabled = ShowingReplaySeq || !AdaptValue;
  } else if (TheDASource != nullptr) {
    TheDASource->PhotoAdaptLength = AdaptValue ? 1 : 0;
    if (!AdaptValue)
      Item(MaxCyclesItem).isEnabled = true;
    else
      CheckAdapt();
  }
  RedrawAll();
}

void CheckNumberOfSegments() {
  if (TheDASource == nullptr) return;
  // The edited field goes back to its previous value, so the segment count never shows more than
  // the channel holds.
  if (!EnoughSegments_PhotometryPgf(TheDASource)) {
    OK_Alert(Txt("You have not defined enough segments yet!"));
    RestoreLastValue_ModDialog(D);
  }
}

void UpdateChecks() {
  if (Editable()) {
    // An invalid sequence switches global checking off before the switch is read back.
    if (TheSequence != nullptr && !TheSequence->Valid) CheckingEnabled_PgfBase = false;
    Checking = CheckingEnabled_PgfBase;
    Assign_Strings(Item(CheckItem).text, Txt(Checking ? "Checking" : "NOT Checking"));
  } else {
    Assign_Strings(Item(CheckItem).text, Txt("Read only"));
    // Checking is set true here only so that AfterFilterEvent stops the blinking in read-only
    // mode.
    Checking = true;
    CheckingEnabled_PgfBase = false;
  }
}

void DoChecking() {
  CheckingEnabled_PgfBase = Checking;
  EnableChecks_PgfProcs();
  UpdateChecks();
  RedrawAll();
}

// ---- buttons

void ReadImagingFields() {
  // In replay mode the values are read with fromSequence set; a failure leaves Timing and
  // AdaptValue unchanged.
  if (!GetImagingParameters_PhotometryPgf(TheSequence, ShowingReplaySeq, Timing)) {
    OK_Alert(Txt("No valid sequence is selected."));
    return;
  }
  AdaptValue = Timing.Adapt;
}

void DoExpand() {
  char message[128] = "";
  // Photometry channels are all validated first. The first invalid one is reported in the 128-byte
  // buffer and nothing is expanded.
  if (PhotometryOn() && !ImagingOn()) {
    for (int32_t c = 1; c <= ChannelCount(TheSequence); ++c)
      if (!Hook_ValidPhotoChannel_Photometry(TheSequence, Channel_Stim(TheSequence, c), false, StringRef(message))) {
        OK_Alert(message);
        return;
      }
  }
  if (!ExpandImaging_PhotometryPgf(Tree(), TheSequence, message)) OK_Alert(message);
  RedrawAll();
}

void DoPrime() {
  // The order matters. The timing is written, then read back so the fields show what was stored,
  // and the camera channel is looked up again because writing can change the channels. Only then
  // are adapt and expansion checked.
  Timing.Adapt = AdaptValue;
  SetImagingParameters_PhotometryPgf(Tree(), TheSequence, Timing, true);
  ReadImagingFields();
  TheDASource = FindImagingDASource();
  if (TheDASource != nullptr) {
    CheckAdapt();
    DoExpand();
  }
  RedrawAll();
}

void Truncate() {
  if (TheSequence == nullptr) return;
  DoBeginSeqScroll_PgfProcs();
  // A keep of 0 removes a channel's role. In the photometry branch, cameraKeep stays 0, so any
  // camera channel is cleared.
  int32_t cameraKeep = 0, waveKeep = 0;
  if (ImagingOn()) {
    // 10 segments: one start-wait segment plus one 9-segment cycle. Without a light source the
    // wavelength channel is cleared.
    cameraKeep = 10;
    waveKeep = NoLightSource() ? 0 : 10;
  } else {
    StimChannelRecord* wave = nullptr;
    int32_t position = 0;
    if (GetTargetDASource_PhotometryPgf(TheSequence, Wavelength_Stim, wave, position)) {
      const int32_t start = GetStartSegments();
      // With imaging off, start is 0. The wavelength channel keeps one cycle, widened for the
      // kinds seen: e.g. 1 segment per cycle plus a kind-3 channel gives max(1, 1, 3) = 3.
      waveKeep = std::max(wave->PhotoCycleSegments, start + 1);
      for (int32_t c = 1; c <= ChannelCount(TheSequence); ++c) {
        const int32_t kind = Channel_Stim(TheSequence, c)->PhotoKind;
        if (kind == 2 || kind == 4 || kind == 5) waveKeep = std::max(waveKeep, start + 2);
        if (kind == 3) waveKeep = std::max(waveKeep, start + 3);
      }
    }
  }
  // The region channels go before the camera and wavelength channels are cut back.
  RemoveImagingRoiChannels_PhotometryPgf(Tree(), TheSequence);
  RemoveExcess_PhotometryPgf(Tree(), TheSequence, Imaging_Stim, cameraKeep);
  RemoveExcess_PhotometryPgf(Tree(), TheSequence, Wavelength_Stim, waveKeep);
  UpdateEverything_PgfBase(false);
  RedrawAll();
}

void HandleDone() {
  // Checks are switched back on only for an editable photometry wavelength source; if the switch
  // was left off, global checking stays off.
  if (Editable() && PhotometryOn() && TheDASource != nullptr && HasOutput(TheDASource) &&
      (TheDASource->StimToDac & Wavelength_Stim) != 0) {
    if (!Checking) CheckingEnabled_PgfBase = false;
    EnableChecks_PgfProcs();
  }
  D->isDone = true;
  D->isCancelled = false;
  Hide_ModDialog(D);
}

// ---- the framework's procedures

bool Refuse(const char* message) {
  // The refusal is written to the terminal, and ScanItems returns true in each refused case.
  WriteAlertLine_TermIO(Txt(message));
  return true;
}

bool ScanItems(int32_t item) {
  // Done and Cancel always pass. Check, Expand and Truncate pass without marking the template
  // modified, while Prime (item 3) is outside that range and does mark it.
  if (item == DoneItem || item == CancelItem) return false;
  ProgramState& s = State_StimBase;
  if (s.ProtocolRunning || s.Acquiring) return Refuse("Cannot modify pgf-templates: still executing or acquiring... ");
  if (ShowingReplaySeq) return Refuse("Cannot modify a stored pgf-template.");
  if (s.PgfReadOnly) return Refuse("Cannot modify a read-only pgf-template.");
  if (item >= CheckItem && item <= TruncateItem) return false;
  s.PgfModified = true;
  return false;
}

void AfterFilterEvent(uint8_t&, char&, uint8_t&) {
  // While checking is off, the Check item is inverted at most every 0.5 s, so it blinks.
  if (!Item(CheckItem).isVisibleItem || Checking) return;
  const double now = GetTime_RealTime();
  if (now >= BlinkTime) {
    BlinkTime = now + 0.5;
    InvertItem_ModDialog(D, CheckItem);
  }
}

// Closing the window counts as Done, not Cancel.
bool HideDialog(int32_t) {
  HandleDone();
  return true;
}

void ForceRedraw() { ForceUpdate_ModDialog(D); }

bool BroadcastCall(int32_t code) {
  switch (code) {
    case 1: RedrawAll(); break;
    case 2:
      // A colour change is applied only to an open window; a font change is applied in any case.
      if (D->isOpen) SetColors_DialogUt(D, ForceRedraw);
      break;
    case 3: SetFont_DialogUt(D, ForceRedraw); break;
    default: break;
  }
  return true;
}

void CreateMenuLists() {}

void Fill(int32_t item, ItemKind kind, const char* name, const char* text, int32_t x, int32_t y, int32_t width) {
  // Every text item is 16 pixels high.
  FillTextField_ModDialogUt(D, item, kind, Txt(name), true, Txt(text), x, y, width, 16);
}

void Titled(int32_t item, int32_t label, ItemKind kind, const char* name, const char* title, int32_t y) {
  // The label item takes the field's name with "H" appended. It is 110 pixels wide at x 4, and the
  // field is 76 pixels wide at x 118.
  const std::string labelName = std::string(name) + "H";
  Fill(label, Text_ItemKind, labelName.c_str(), title, 4, y, 110);
  Fill(item, kind, name, "", 118, y, 76);
}

void FillDialog() {
  // An item's y is its bottom edge: the first row ends 22 pixels down, so the
  // buttons stand clear of the title bar. The photometry variant (148 pixels)
  // has no imaging rows, so its adapt box follows the segments' row.
  const bool imaging = ImagingOn();
  Fill(DoneItem, Button_ItemKind, "PhotoDone", "Done", 4, 22, 60);
  Fill(CancelItem, Button_ItemKind, "PhotoCancel", "Cancel", 70, 22, 60);
  Fill(PrimeItem, Button_ItemKind, "PhotoPrime", "Prime", 136, 22, 60);
  Fill(CheckItem, Switch_ItemKind, "PhotoCheck", "Checking", 4, 42, 92);
  Fill(ExpandItem, Button_ItemKind, "PhotoExpand", "Expand", 100, 42, 50);
  Fill(TruncateItem, Button_ItemKind, "PhotoTruncate", "Trunc", 154, 42, 42);
  Titled(MaxCyclesItem, MaxCyclesH, Drag_ItemKind, "PhotoMaxCycles", "Number of Cycles", 62);
  // Segments and start wait share the row at y 80; Show_PhotometryPgf shows exactly one of them.
  Titled(SegmentNoItem, SegmentNoH, Drag_ItemKind, "PhotoSegmentNo", "Number of Segments", 80);
  Titled(StartWaitItem, StartWaitH, Drag_ItemKind, "PhotoStartWaitTime", "Start Wait Time", 80);
  Titled(Wavelength1Item, Wavelength1H, Drag_ItemKind, "PhotoWavelength1", "Wavelength 1", 98);
  Titled(Wavelength2Item, Wavelength2H, Drag_ItemKind, "PhotoWavelength2", "Wavelength 2", 116);
  Titled(Wavelength3Item, Wavelength3H, Drag_ItemKind, "PhotoWavelength3", "Wavelength 3", 134);
  Titled(Exposure1Item, Exposure1H, Drag_ItemKind, "PhotoExposureTime1", "Exposure Time 1", 152);
  Titled(Exposure2Item, Exposure2H, Drag_ItemKind, "PhotoExposureTime2", "Exposure Time 2", 170);
  Titled(Exposure3Item, Exposure3H, Drag_ItemKind, "PhotoExposureTime3", "Exposure Time 3", 188);
  Titled(ReadoutItem, ReadoutH, Drag_ItemKind, "PhotoReadoutTime", "Readout Time", 206);
  Titled(CycleTimeItem, CycleTimeH, Drag_ItemKind, "PhotoCycleTime", "Cycle Time", 224);
  Fill(AdaptItem, Switch_ItemKind, "PhotoAdaptMax", "Adapt to Maximal Sweep Length", 4, imaging ? 242 : 100, 190);
  Titled(RoiNoItem, RoiNoH, Drag_ItemKind, "PhotoRoiNo", "ROI Traces", 260);
  Titled(DeadtimeItem, DeadtimeH, FramedNumber_ItemKind, "Deadtime", "Dead Time", 278);
  Titled(RestingItem, RestingH, FramedNumber_ItemKind, "Resting", "Resting Wavelength", 296);
}

void Proc(int32_t item, void* address, NoProc_Type action) {
  FillProcField_ModDialogUt(D, item, address, action, NoProc_ModDialogUt);
}

void DoNothing() {}

// Fields edit the value at their address directly, and the action then runs. Cycles and Adapt are
// bound again in Show_PhotometryPgf to the imaging or photometry target.
void FillProcs() {
  Proc(DoneItem, nullptr, HandleDone);
  Proc(CancelItem, nullptr, DoCancel_PhotometryPgf);
  Proc(PrimeItem, nullptr, DoPrime);
  Proc(CheckItem, &Checking, DoChecking);
  Proc(ExpandItem, nullptr, DoExpand);
  Proc(TruncateItem, nullptr, Truncate);
  Proc(MaxCyclesItem, &Timing.Cycles, DoNothing);
  Proc(SegmentNoItem, nullptr, CheckNumberOfSegments);
  Proc(StartWaitItem, &Timing.StartWait, DoNothing);
  for (int32_t k = 0; k < 3; ++k) {
    Proc(Wavelength1Item + k, &Timing.Wavelength[k], DoNothing);
    Proc(Exposure1Item + k, &Timing.Exposure[k], DoNothing);
  }
  Proc(ReadoutItem, &Timing.Readout, DoNothing);
  Proc(CycleTimeItem, &Timing.CycleTime, DoNothing);
  Proc(AdaptItem, &AdaptValue, DoCheckAdapt);
  Proc(RoiNoItem, &Timing.RoiCount, DoNothing);
  Proc(DeadtimeItem, &Timing.DeadTime, DoNothing);
  Proc(RestingItem, &Timing.Resting, DoNothing);
  SetProcs_ModDialog(D, ScanItems, D->resizeProc, D->activateProc, D->deactivateProc, D->beforeFilter,
                     D->refusedFilter, AfterFilterEvent, D->drawProc, HideDialog, BroadcastCall, D->executeGuard);
  // Escape cancels and Return is Done.
  SetCommandKey_ModDialogUt(D, CancelItem, 2, char(27), 0, false, true);
  SetCommandKey_ModDialogUt(D, DoneItem, 2, char(13), 0, false, true);
}

void Drag(int32_t item, uint8_t format, ValueType type, int32_t length, int32_t digits, double step, double min,
          double max, double scale) {
  FillDragField_ModDialogUt(D, item, ConstStringRef(""), format, type, length, digits, step, min, max, scale, false,
                            0);
}

void FillDragFields() {
  Drag(MaxCyclesItem, 0, Int32Value, 9, 0, 1.0, 1.0, 1000000.0, 1.0);
  // The minimum of two segments with imaging and one without matches the smallest cycle a channel
  // can have in each mode.
  Drag(SegmentNoItem, 0, Int32Value, 9, 0, 1.0, ImagingOn() ? 2.0 : 1.0, 1000000.0, 1.0);
  // The timing fields step by 0.001 and show 4 digits; dead time and resting have step 0, and the
  // ROI field's 0..6 matches the clamp in AppendRoiChannels.
  for (int32_t item = StartWaitItem; item <= CycleTimeItem; ++item)
    Drag(item, 3, LongRealValue, 9, 4, 0.001, 0.0, Max, 1.0);
  Drag(RoiNoItem, 0, Int32Value, 3, 0, 1.0, 0.0, 6.0, 1.0);
  Drag(DeadtimeItem, 3, LongRealValue, 9, 4, 0.0, -Max, Max, 1.0);
  Drag(RestingItem, 3, LongRealValue, 9, 4, 0.0, -Max, Max, 1.0);
}

bool InExtension() { return InPgfExtension_PhotometryPgf; }
void ClearInExtension() { InPgfExtension_PhotometryPgf = false; }

void UpdateAll(StimulationRecord* sequence) {
  // Only the sequence the editor currently shows is updated.
  if (sequence == nullptr || sequence != GetCurrentSequence_PgfDialog()) return;
  if (InPgfExtension_PhotometryPgf && D->isOpen) {
    // While the window is open, Done is shown and Cancel is hidden after the sequence changes.
    Show(DoneItem, true);
    Show(CancelItem, false);
  }
  if (Dialog_PgfDialog.isOpen) UpdateEverything_PgfBase(false);
}

}  // namespace

bool InitDialog_PhotometryPgf() {
  // An open window is reused as it is, so its height stays that of the mode it was opened in.
  if (D->isOpen) return true;
  const bool imaging = ImagingOn();
  DialogHeight = imaging ? 312 : 148;
  int32_t left = 200, top = 120;
  // The window, 200 pixels wide, is placed so its right edge meets the right edge of the editor's
  // photometry item; without the editor it goes to 200, 120.
  if (Dialog_PgfDialog.isOpen && Dialog_PgfDialog.items != nullptr &&
      Dialog_PgfDialog.items[Photometry_PgfFill] != nullptr) {
    const GfxRect& f = Dialog_PgfDialog.items[Photometry_PgfFill]->frame;
    LocalToGlobal_ModDialogTools(&Dialog_PgfDialog, f.right, f.top, left, top);
    left -= 200;
  }
  const char* title = imaging ? "Imaging Parameters" : "Photometry Parameters";
  const char* layout = imaging ? "ImagingWave" : "PhotometryWave";
  const ConfigurationRecord& s = Settings_Setup;
  if (!InitializeRecord_ModDialogUt(D, ItemVector, true, true, Txt(title), Txt(layout), s.DialogFont,
                                    s.DialogFontSize, ItemCount, left, top + DialogHeight, 200, DialogHeight, 0) ||
      !Initialize_ModDialog(D, 2, FillDialog, CreateMenuLists, true, true, false, false, false, Txt(layout))) {
    OK_Alert(Txt("Photometry Parameter dialog not initialized!"));
    return false;
  }
  D->isFrontOnly = true;
  FillProcs();
  FillDragFields();
  // The layout is stored only when the global store switch is on.
  if (WriteAllDialogs_ModDialog) StoreAndAlert_ModDialog(D, Txt(layout));
  return true;
}

void Show_PhotometryPgf() {
  const bool imaging = ImagingOn();
  TheSequence = GetCurrentSequence_PgfDialog();
  TheDASource = nullptr;
  // With imaging, the camera channel takes precedence over the editor's current channel.
  if (imaging && TheSequence != nullptr) TheDASource = FindImagingDASource();
  if (TheDASource == nullptr) TheDASource = GetCurrentChannel_PgfDialog();
  if (TheSequence == nullptr || TheDASource == nullptr) {
    OK_Alert(Txt("No valid channel is selected."));
    return;
  }
  InPgfExtension_PhotometryPgf = true;
  // Replay mode and the saved fields are taken before the window is built, so Cancel always has
  // values to restore.
  ShowingReplaySeq = State_StimBase.ReplayMode;
  Saved = {TheDASource->PhotoCyclesPerSweep, TheDASource->PhotoCycleSegments, TheDASource->PhotoRoiCount,
           TheDASource->PhotoAdaptLength};
  BlinkTime = 0.0;
  if (!InitDialog_PhotometryPgf()) return;
  Item(CheckItem).isVisibleItem = !ShowingReplaySeq;
  Item(CheckItem).isEnabled = !ShowingReplaySeq;
  Checking = CheckingEnabled_PgfBase && Editable();
  const bool editable = Editable();
  // These items exist only for imaging; each is hidden and disabled otherwise.
  for (int32_t item : {int32_t(StartWaitItem), int32_t(Wavelength1Item), int32_t(Wavelength2Item),
                       int32_t(Wavelength3Item), int32_t(Exposure1Item), int32_t(Exposure2Item),
                       int32_t(Exposure3Item), int32_t(ReadoutItem), int32_t(CycleTimeItem), int32_t(RoiNoItem),
                       int32_t(DeadtimeItem), int32_t(RestingItem), int32_t(PrimeItem)}) {
    Show(item, imaging);
  }
  // The labels are only hidden, since they take no input.
  for (int32_t label = StartWaitH; label <= RestingH; ++label) Item(label).isVisibleItem = imaging;
  Show(SegmentNoItem, !imaging);
  Item(SegmentNoH).isVisibleItem = !imaging;
  Show(ExpandItem, !imaging && editable);
  if (imaging) {
    Show(DoneItem, ShowingReplaySeq);
    Show(CancelItem, editable);
    Show(TruncateItem, editable);
    Show(PrimeItem, editable);
    // With imaging, the fields edit the Timing copy, which only Prime writes to the sequence.
    Item(MaxCyclesItem).valueAddress = &Timing.Cycles;
    Item(AdaptItem).valueAddress = &AdaptValue;
    ReadImagingFields();
  } else {
    Show(DoneItem, true);
    Show(CancelItem, editable);
    Show(TruncateItem, true);
    // With photometry, the fields edit the channel itself, so Cancel restores these values from
    // Saved.
    Item(MaxCyclesItem).valueAddress = &TheDASource->PhotoCyclesPerSweep;
    Item(SegmentNoItem).valueAddress = &TheDASource->PhotoCycleSegments;
    AdaptValue = TheDASource->PhotoAdaptLength != 0;
    CheckAllowAdapt(false);
  }
  UpdateChecks();
  D->isDone = false;
  D->isCancelled = false;
  Show_ModDialog(D);
  BringToFront_ModDialog(D);
  RedrawAll();
}

void DoCancel_PhotometryPgf() {
  // Only the four saved fields are restored; segments already changed by Expand or Truncate stay
  // as they are.
  if (InPgfExtension_PhotometryPgf && TheDASource != nullptr) {
    TheDASource->PhotoCyclesPerSweep = Saved.Cycles;
    TheDASource->PhotoCycleSegments = Saved.SegmentsPerCycle;
    TheDASource->PhotoRoiCount = Saved.RoiCount;
    TheDASource->PhotoAdaptLength = Saved.Adapt;
  }
  InPgfExtension_PhotometryPgf = false;
  D->isDone = true;
  D->isCancelled = true;
  if (D->isOpen) Hide_ModDialog(D);
}

void InstallDialog_PhotometryPgf() {
  TheSequence = nullptr;
  TheDASource = nullptr;
  DialogHeight = 0;
  // Hooks through which the editor opens, cancels and queries the window.
  Hook_InPgfExtension_PhotometryPgf = InExtension;
  Hook_ClearInPgfExtension_PhotometryPgf = ClearInExtension;
  Hook_DoCancel_PhotometryPgf = DoCancel_PhotometryPgf;
  Hook_Show_PhotometryPgf = Show_PhotometryPgf;
  RedrawEditor_PhotometryPgf = UpdateAll;
}
