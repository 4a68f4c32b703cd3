/*
 * Runs the control window: its status field, clock, run switches (Store, Break, Stop, Next, Wait,
 * Resume), series comment, running average, memory field and the pool and fixed-protocol rows. The
 * status shown comes from the program state through the ordered table in CurrentStatus, and
 * DoUpdateStatus writes it, blinks it and keeps the Resume and Store switches in step. Other
 * modules reach the window through the hooks that InitModule_ControlDialog installs, so it must
 * run before Initialize_ControlDialog, which builds the layout (FillDialog) and then binds items
 * to the switch array and fields (FillProcs). TimerTick_ControlDialog drives the clock, the
 * blinking and the clock-drift check. Nested outside operations keep their texts on a small stack.
 */
#include "display/ControlDialog.h"

#include <cmath>
#include <cstring>

#include "acquisition/GapFree.h"
#include "acquisition/StimRun.h"
#include "amplifier/PotAuto.h"
#include "acquisition/MemoryUsage.h"
#include "amplifier/Amplifier.h"
#include "appenv/Alert.h"
#include "appenv/MacEnv.h"
#include "daq/Brio.h"
#include "datafiles/FileIO.h"
#include "datafiles/Pulsed.h"
#include "datafiles/TreeProcs.h"
#include "dialogs/DialogUt.h"
#include "dialogs/ModDialog.h"
#include "dialogs/ModDialogLoop.h"
#include "dialogs/ModDialogTools.h"
#include "display/ControlDialogInternal.h"
#include "display/Display.h"
#include "display/OsciProcs.h"
#include "potpanels/PotDialog.h"
#include "runtime/Buffer.h"
#include "runtime/Decode.h"
#include "runtime/RealTime.h"
#include "runtime/TermIO.h"
#include "storage/Setup.h"
#include "storage/SetupProcs.h"
#include "storage/StimBase.h"
#include "storage/TellTaleFile.h"
#include "platform/ui/UiCursors.h"

DialogRecord Dialog_ControlDialog;
// One slot more than the item count, so that every item number up to Items_ControlDialog is a
// valid index.
DialogItemPtr ItemVector_ControlDialog[Items_ControlDialog + 1] = {};
// Set through the hook installed in InitModule_ControlDialog; while true the status reads "wait
// for trigger" and the Resume switch is not cleared.
bool WaitingForTrigger_ControlDialog = false;
// Kept at 1 or more by SetAverage_ControlDialog; OldRunningAverage_ControlDialog is put back to 1
// on each change.
int32_t RunningAverage_ControlDialog = 1;
int32_t OldRunningAverage_ControlDialog = 1;

namespace {

// Defaults for the hooks below, so they can be called before another module assigns them, without
// a null check.
bool No() { return false; }
void Nothing() {}
DialogRecord* NoDialog() { return nullptr; }

}  // namespace

bool (*Hook_PlaybackActive_MacrosTools)() = No;
void (*Hook_AbortExecution_MacrosTools)() = Nothing;
DialogRecord* (*Hook_ProtEditorDialog_ProtDialog)() = NoDialog;
void (*Hook_SetBeforeRecordProc_MacrosTools)(void (*)(bool)) = [](void (*)(bool)) {};
void (*Hook_UpdateTimeTic_EIS_Method)() = Nothing;
bool (*Hook_NoUser_ControlDialog)() = No;
void (*Hook_HideAll_IconWindow)() = Nothing;

namespace controldialog {

DialogRecord* const D = &Dialog_ControlDialog;
// Indexed by item number; FillProcs binds the switch items to these cells, so a click writes its
// value here before the item's action runs.
bool SwitchValue[Items_ControlDialog + 1] = {};
// Value of the Average drag field; SetAverage_ControlDialog either commits it or puts back the
// running average.
int32_t AverageValue = 1;
int32_t WindowSwitchIndex = 0;
// Read from a tell-tale file at each Initialize_ControlDialog; while false the memory field is out
// of view and UpdateMemory_ControlDialog does nothing.
bool MemoryShown = false;

bool IsOpen() { return D->isOpen; }

// Draws only when the window is open and the item exists, so callers may call it at any time.
void Redraw(int32_t item) {
  if (IsOpen() && D->items[item] != nullptr) UpdateItem_ModDialog(D, item);
}

// Only checks that the item exists, not that the window is open; the new text appears at the next
// Redraw.
void SetItemText(int32_t item, ConstStringRef text) {
  if (D->items[item] == nullptr) return;
  Assign_Strings(StringRef(D->items[item]->text), text);
}

void SetSwitchLabel(int32_t item, ConstStringRef text) { SetNameLabel_DialogUt(D, item, text); }

}  // namespace controldialog

using namespace controldialog;

namespace {

// ---------------------------------------------------------------------------
// Status.

uint8_t Status = 1;
// Text of the innermost outside operation, shown under code 7.
char StatusText[32] = "";
// Texts of the enclosing operations, taken back in reverse order by StopRunning_ControlDialog.
char StatusStack[StackDepth_ControlDialog][32] = {};
int32_t StatusIndex = 0;
// Nested starts beyond the stack: their texts are not kept, but each waits for
// its own stop, so the running state ends only at the outermost stop.
int32_t Overflow = 0;
bool OperationRunning = false;  // an outside operation shows its own text
// Last text written to the status field, returned by GetStatusText_ControlDialog.
char ShownText[32] = "idle";
// Toggled for blinking; FillProcs binds it to the status item as that item's value.
bool StatusHighlight = false;

// Time of the next clock-drift check; 0 makes the next tick check at once unless acquiring.
double NextTimeCheck = 0.0;
double MacroBlinkTime = 0.0;

// The drift is measured at most once a minute while idle, and the clock is resynchronised only
// when it is off by 10 s or more.
constexpr double DriftCheckInterval = 60.0;  // s
constexpr double DriftTolerance = 10.0;      // s

bool Acquiring() { return State_StimBase.Acquiring; }
bool Executing() { return State_StimBase.ProtocolRunning; }

// The first matching row of the status table: its text and code.
uint8_t CurrentStatus(const char*& text) {
  const ProgramState& s = State_StimBase;
  const bool measuring = s.Acquiring && s.TestPulseMode == 0;
  if (measuring && WaitingForTrigger_ControlDialog) return text = "wait for trigger", 3;
  if (measuring && s.ControlStatus == StatusWait_StimBase) return text = "aq: waiting", 8;
  // Stop ends the series once the running sweep is over, which in a long
  // continuous recording can be many seconds away: the field says so, or
  // the press would seem to have been ignored (Break ends it at once).
  if (measuring && s.ControlStatus == StatusStop_StimBase) return text = "stop at sweep end", 12;
  if (measuring) return text = IsAcquiring_GapFree() ? "gap-free" : "acquiring", 2;
  if (s.ProtocolRunning && s.ControlStatus == StatusWait_StimBase) return text = "ex: waiting", 8;
  if (s.ProtocolRunning) return text = "run protocol", 4;
  if (RecordingActive_ModDialog) return text = "recording", 5;
  if (Hook_PlaybackActive_MacrosTools()) return text = "run macro", 6;
  if (OperationRunning) return text = StatusText, 7;
  if (s.TestPulseMode == 2) return text = "noise", 10;
  // Code 9 stays even when the text reads "idle", so this row still blinks.
  if (s.TestPulseMode == 1) return text = Settings_Setup.TestPulseMode != 0 && Status_Brio() != 0 ? "test" : "idle", 9;
  if (Hook_NoUser_ControlDialog()) return text = "locked", 0;
  return text = "idle", 1;
}

// With redraw true (clock ticks, status changes) the field blinks and the Resume, memory and Store
// items are refreshed; with false only a changed text is written.
void DoUpdateStatus(bool redraw) {
  ProgramState& s = State_StimBase;
  // Done before the open check, so a stop request becomes Quit even while the window is closed.
  if (s.StopLoop) s.ControlStatus = StatusQuit_StimBase;
  if (!IsOpen()) return;
  const char* text = nullptr;
  const uint8_t code = CurrentStatus(text);
  const bool idle = code == 1;
  // The text is rewritten only when the code changes; callers set Status to
  // ForceStatus_ControlDialog to force a rewrite.
  if (code != Status) {
    Assign_Strings(ShownText, Cs(text));
    SetItemText(StatusItem_ControlDialog, ShownText);
    Status = code;
    // On reaching idle the highlight is cleared so the field does not stay inverted.
    if (idle) StatusHighlight = false;
    Redraw(StatusItem_ControlDialog);
  }
  // Everything but idle blinks: one toggle per clock step while anything runs.
  if (!idle && redraw) {
    StatusHighlight = !StatusHighlight;
    Redraw(StatusItem_ControlDialog);
  }
  if (redraw) {
    // Resume acts as a push button: it is cleared at the next blink step, except while a series
    // waits for its trigger and the Resume hook reads it.
    if (SwitchValue[ResumeItem_ControlDialog] && !WaitingForTrigger_ControlDialog) {
      SwitchValue[ResumeItem_ControlDialog] = false;
      Redraw(ResumeItem_ControlDialog);
    }
    UpdateMemory_ControlDialog();
    // A set opened or closed by a menu, the start's file window or a batch
    // command changes the storing without passing the switch: it follows.
    if (SwitchValue[StoreItem_ControlDialog] != Storing_FileIO()) UpdateStore_ControlDialog();
  }
}

// The switches' values follow the run status.
void SyncSwitches(bool redraw) {
  // Each switch mirrors ControlStatus: any status ordered above Stop lights Break, while Stop,
  // Wait and Next light only for their own value. Only changed switches are touched.
  const uint8_t st = State_StimBase.ControlStatus;
  const struct {
    int32_t item;
    bool on;
  } shown[] = {{BreakItem_ControlDialog, st > StatusStop_StimBase},
               {StopItem_ControlDialog, st == StatusStop_StimBase},
               {WaitItem_ControlDialog, st == StatusWait_StimBase},
               {NextItem_ControlDialog, st == StatusNext_StimBase}};
  for (const auto& sw : shown) {
    if (SwitchValue[sw.item] == sw.on) continue;
    SwitchValue[sw.item] = sw.on;
    if (redraw) Redraw(sw.item);
  }
}

// ---------------------------------------------------------------------------
// Clock.

void TimeText(double t, char* text) {
  char full[32] = "";
  ToTime_RealTime(t, full, true);
  const int32_t digits = Settings_Setup.TimerDigits > 0 ? Settings_Setup.TimerDigits : 8;
  if (digits < int32_t(sizeof full)) full[digits] = 0;
  Assign_Strings(StringRef(text, 32), full);
}

}  // namespace

void GetStatusText_ControlDialog(StringRef text) { Assign_Strings(text, ShownText); }
uint8_t StatusCode_ControlDialog() { return Status; }
bool StatusHighlight_ControlDialog() { return StatusHighlight; }
bool SwitchValue_ControlDialog(int32_t item) { return SwitchValue[item]; }

// Puts the module's status, timing, average and switch values back to their start values;
// StatusStack contents, MemoryShown and WindowSwitchIndex are left as they are.
void ResetStatusState_ControlDialog() {
  Status = 1;
  StatusText[0] = 0;
  StatusIndex = 0;
  Overflow = 0;
  OperationRunning = false;
  Assign_Strings(ShownText, "idle");
  StatusHighlight = false;
  NextTimeCheck = 0.0;
  MacroBlinkTime = 0.0;
  WaitingForTrigger_ControlDialog = false;
  RunningAverage_ControlDialog = 1;
  OldRunningAverage_ControlDialog = 1;
  AverageValue = 1;
  std::memset(SwitchValue, 0, sizeof SwitchValue);
}

// A status above Break also sets StopLoop, which DoUpdateStatus turns into Quit: at once when the
// window is open, otherwise at its next call.
void SetStatus_ControlDialog(uint8_t status) {
  ProgramState& s = State_StimBase;
  const uint8_t old = s.ControlStatus;
  s.ControlStatus = status;
  if (status > StatusBreak_StimBase) s.StopLoop = true;
  if (IsOpen()) {
    SyncSwitches(true);
    DoUpdateStatus(true);
  }
  // The menus are rebuilt only when the status enters or leaves Wait.
  if ((old == StatusWait_StimBase) != (status == StatusWait_StimBase)) UpdateMenus_OsciProcs();  // the menus follow the wait state
}

// Macro execution is aborted before the status changes, and the cursor is reset afterwards.
void SetBreak_ControlDialog() {
  Hook_AbortExecution_MacrosTools();
  SetStatus_ControlDialog(StatusBreak_StimBase);
  InitCursor_UiCursors();
}

void SetNext_ControlDialog(bool on) { SetStatus_ControlDialog(on ? StatusNext_StimBase : StatusNone_StimBase); }

void SetWait_ControlDialog(bool on) {
  if (on) {
    // Nothing runs that could wait: the request is ignored.
    const char* text = nullptr;
    // Code 1 is idle: then the status is set to None instead, which also clears a Wait left from
    // before.
    SetStatus_ControlDialog(CurrentStatus(text) == 1 ? StatusNone_StimBase : StatusWait_StimBase);
    return;
  }
  SetStatus_ControlDialog(StatusNone_StimBase);
}

// Polls the dialog loop until no event is pending or Quit is set, so a Break or Stop click is
// taken in first. During an outside operation anything above Stop counts as aborted; otherwise
// only Quit does.
bool Aborted_ControlDialog() {
  while (State_StimBase.ControlStatus != StatusQuit_StimBase && Poll_ModDialogLoop()) {
  }
  const uint8_t st = State_StimBase.ControlStatus;
  return OperationRunning ? st > StatusStop_StimBase : st == StatusQuit_StimBase;
}

// Starting inside another operation saves that one's text first; past StackDepth_ControlDialog
// only a count is kept.
void StartRunning_ControlDialog(ConstStringRef text) {
  if (OperationRunning) {
    if (StatusIndex < StackDepth_ControlDialog) {
      Assign_Strings(StatusStack[StatusIndex], StatusText);
      ++StatusIndex;
    } else {
      ++Overflow;
    }
  }
  Assign_Strings(StatusText, text);
  OperationRunning = true;
  // Forces a text rewrite: nested operations share code 7, so a change of code alone would not
  // show the new text.
  Status = ForceStatus_ControlDialog;
  // A Break or Stop left from before is cleared so Aborted_ControlDialog does not end the new
  // operation at once; a running series or protocol keeps its state.
  if (!Acquiring() && !Executing()) State_StimBase.ControlStatus = StatusNone_StimBase;
  DoUpdateStatus(true);
}

// Example with a stack depth of 1: three starts save the first text, then count one overflow, and
// show the third text. The first stop only lowers the count (the third text stays), the second
// brings back the first text, the third ends the running state.
void StopRunning_ControlDialog() {
  if (OperationRunning && Overflow > 0) {
    --Overflow;
  } else if (OperationRunning && StatusIndex > 0) {
    --StatusIndex;
    Assign_Strings(StatusText, StatusStack[StatusIndex]);
  } else {
    OperationRunning = false;
  }
  Status = ForceStatus_ControlDialog;
  DoUpdateStatus(true);
}

void UpdateStatus_ControlDialog() { DoUpdateStatus(true); }

// Setting TimerMarks[0] to now makes the tick below redraw the clock at once.
void ResetTimer_ControlDialog() {
  State_StimBase.TimerBase = GetTime_RealTime();
  State_StimBase.TimerMarks[0] = State_StimBase.TimerBase;
  TimerTick_ControlDialog();
}

void TimerTick_ControlDialog() {
  ProgramState& s = State_StimBase;
  double now = GetTime_RealTime();
  // While a protocol runs or a series measures, the drift check is pushed a minute ahead on each
  // tick, so it never resynchronises mid-run.
  if (s.ProtocolRunning || (s.Acquiring && s.TestPulseMode == 0)) NextTimeCheck = now + DriftCheckInterval;
  if (!s.Acquiring && now >= NextTimeCheck) {
    const double drift = GetTimeDiff_RealTime();
    if (std::fabs(drift) >= DriftTolerance) {
      // After a resync the display and monitor marks are zeroed so both update at the next tick,
      // and the drift is checked again at the next tick while still idle.
      Resync_RealTime(drift);
      now = GetTime_RealTime();
      NextTimeCheck = 0.0;
      s.NextMonitorTime = 0.0;
      s.MonitorTime = 0.0;
      s.TimerMarks[0] = 0.0;
      s.TimerMarks[1] = 0.0;
    } else {
      NextTimeCheck = now + DriftCheckInterval;
    }
  }
  // TimerMarks[0] holds the time of the next clock redraw.
  double& nextDisplay = s.TimerMarks[0];
  if (IsOpen() && now >= nextDisplay) {
    char time[32] = "";
    char timer[32] = "";
    TimeText(now, time);
    TimeText(now - s.TimerBase, timer);
    const int16_t digits = Settings_Setup.TimerDigits;
    // TimerDigits 11 redraws every 0.01 s, 10 every 0.1 s, any other value every second.
    const double step = digits == 11 ? 0.01 : digits == 10 ? 0.1 : 1.0;
    nextDisplay += step;
    // After a long block the next update comes soon, not as a burst.
    if (now + 0.1 >= nextDisplay) nextDisplay = now + step / 2;
    SetItemText(TimeItem_ControlDialog, time);
    SetItemText(TimerItem_ControlDialog, timer);
    // Each clock redraw is also the status blink step.
    DoUpdateStatus(true);
    Redraw(TimerItem_ControlDialog);
    Redraw(TimerSetItem_ControlDialog);
    Redraw(TimeItem_ControlDialog);
    Hook_UpdateTimeTic_EIS_Method();
  }
  DialogRecord* editor = Hook_ProtEditorDialog_ProtDialog();
  constexpr int32_t recordSwitch = 34;
  // While macro recording is on and the editor's record switch is set, that switch is inverted
  // twice a second.
  if (RecordingActive_ModDialog && editor != nullptr && editor->isOpen && editor->items[recordSwitch] != nullptr &&
      editor->items[recordSwitch]->value != 0 && now > MacroBlinkTime) {
    MacroBlinkTime = now + 0.5;
    InvertItem_ModDialog(editor, recordSwitch);
  }
}

// ---------------------------------------------------------------------------
// Store, comment, average, memory.

void SetStore_ControlDialog(bool on) {
  State_StimBase.StoreData = on;
  if (on && !Storing_FileIO()) DoNew_FileIO();
  UpdateStore_ControlDialog();
}

void ActivateStore_ControlDialog() {
  // Files are opened without asking only when auto-naming is set with a name description.
  if (!Storing_FileIO() && Settings_Setup.AutoName && Settings_Setup.NameDescr[0] != 0) {
    OpenFiles_FileIO(true, true, 2, true);
  }
}

void UpdateStore_ControlDialog() {
  SwitchValue[StoreItem_ControlDialog] = Storing_FileIO();
  Redraw(StoreItem_ControlDialog);
}

void UpdateComment_ControlDialog() { Redraw(CommentItem_ControlDialog); }

// Copies the comment field into the current series record and updates the tree; with ClearComment
// the field is emptied for the next series.
void SetNewComment_ControlDialog() {
  ProgramState& s = State_StimBase;
  if (s.CurrentSeries == nullptr) return;
  auto* series = reinterpret_cast<SeriesRecord*>(s.CurrentSeries);
  std::memcpy(series->Comment, s.SeriesComment, sizeof series->Comment);
  UpdateParameters_TreeProcs();
  if (Settings_Setup.ClearComment) {
    std::memset(s.SeriesComment, 0, sizeof s.SeriesComment);
    UpdateComment_ControlDialog();
  }
}

// While acquiring the change is refused and the field shows the current average again. Values
// below 1 become 1, e.g. 0 or -5 gives 1.
void SetAverage_ControlDialog(int32_t value) {
  if (State_StimBase.Acquiring) {
    WriteAlertLine_TermIO("Cannot change Running Average while acquiring !");
    AverageValue = RunningAverage_ControlDialog;
    return;
  }
  RunningAverage_ControlDialog = value < 1 ? 1 : value;
  OldRunningAverage_ControlDialog = 1;
  AverageValue = RunningAverage_ControlDialog;
}

// Shows the buffer memory as "<total>B -<free>B", each number in engineering notation with 6
// digits.
void UpdateMemory_ControlDialog() {
  if (!MemoryShown || D->items[MemoryItem_ControlDialog] == nullptr) return;
  int32_t total = 0, used = 0, freeBytes = 0;
  GetMemoryInfo_Buffer(total, used, freeBytes);
  char text[64] = "";
  char number[32] = "";
  Engineering_Decode(double(total), number, 6);
  Assign_Strings(text, number);
  Concat_Strings(text, "B -");
  Engineering_Decode(double(freeBytes), number, 6);
  Concat_Strings(text, number);
  Concat_Strings(text, "B");
  SetItemText(MemoryItem_ControlDialog, text);
  Redraw(MemoryItem_ControlDialog);
}

// False during gap-free acquisition, when access is not allowed, or while the hardware is blocked.
bool AllowHardwareAccess_ControlDialog() {
  if (IsAcquiring_GapFree() || !State_StimBase.HardwareAccessAllowed) return false;
  return !State_StimBase.HardwareBlocked;
}

void CheckHardwareAccess_ControlDialog() {
  ProgramState& s = State_StimBase;
  // Access is permitted when allowed and either the program runs in the foreground or background
  // use is enabled.
  const bool permitted = s.HardwareAccessAllowed && (Settings_Setup.BackgroundEnabled || !gInBackground_MacEnv);
  // The interface is closed (test pulse stopped, display erased) only when it is open, not already
  // blocked and access is not permitted.
  if ((AmplOnly_StimBase || !s.HardwareAccessAllowed) && !permitted && !s.HardwareBlocked && Status_Brio() != 0) {
    StopTestPulse_Amplifier();
    Close_Brio();
    Erase_Display(true, true);
    s.HardwareBlocked = true;
  }
  if (permitted && s.HardwareBlocked) {
    // Reopened when access comes back; on failure the amplifier is shut down and the block stays,
    // so the next call tries again.
    if (Open_Brio(true)) {
      s.HardwareBlocked = false;
    } else {
      ShutdownHardware_Amplifier();
    }
  }
}

// ---------------------------------------------------------------------------
// The window.

namespace {

constexpr int32_t DefaultHeight = 78;

bool Acquires() { return ProgramKind_StimBase != KindAnalysis_StimBase; }

int32_t FixedCount() {
  const int32_t n = Settings_Setup.FixedProtocols;
  return n < 0 ? 0 : n > MaxFixed_ControlDialog ? MaxFixed_ControlDialog : n;
}

// Example: an acquisition program with both pool rows shown and 10 fixed protocols gives 78 + (17
// / 8) * 16 + 4 = 114; an analysis program with the protocol row hidden gives 78 - 33 - 18 = 27.
int32_t DefaultWindowHeight() {
  const ConfigurationRecord& c = Settings_Setup;
  int32_t h = DefaultHeight;
  if (!Acquires()) {
    h -= 33;
  } else if (c.HideCtrlPGF) {
    h -= 16;
  }
  if (c.HideCtrlProt) h -= 18;
  if (FixedCount() > 0) h += (FixedCount() + 7) / 8 * 16 + 4;
  return h;
}

void Fill(int32_t item, ItemKind kind, ConstStringRef name, bool macro, ConstStringRef text, int32_t x, int32_t y,
          int32_t w, int32_t h) {
  FillTextField_ModDialogUt(D, item, kind, name, macro, text, x, y, w, h);
}

// Rows 3 and 4: the pool rows, built alike.
void FillPoolRow(int32_t y, const char* prefix, const char* title, const char* titleText, int32_t titleItem,
                 int32_t begin, int32_t first, int32_t index, const char* indexName) {
  const char* arrows[4] = {"Begin", "PageLeft", "PageRight", "End"};
  char name[32];
  // Buttons are named from "PGF" for the "PG" prefix and from "Prot" otherwise, e.g. "PGFBegin".
  const char* base = prefix[0] == 'P' && prefix[1] == 'G' ? "PGF" : "Prot";
  Fill(titleItem, Text_ItemKind, Cs(title), false, Cs(titleText), 4, y + 2, 616, 18);
  const int32_t arrowX[4] = {60, 75, 586, 601};
  for (int32_t k = 0; k < 4; ++k) {
    Assign_Strings(name, Cs(base));
    Concat_Strings(name, Cs(arrows[k]));
    // Drawn as arrows (FillPoolProcs_ControlDialog), without a text.
    Fill(begin + k, Button_ItemKind, name, true, "", arrowX[k], y, 15, 14);
  }
  for (int32_t r = 1; r <= PoolRows_ControlDialog; ++r) {
    const int32_t x = 91 + (r - 1) * 77;
    char row[4] = {char('0' + r), 0};
    Assign_Strings(name, Cs(prefix));
    Concat_Strings(name, row);
    const int32_t sw = first + 2 * (r - 1);
    Fill(sw, Switch_ItemKind, name, true, "", x + 16, y, 61, 14);
    Concat_Strings(name, "H");
    Fill(sw + 1, Text_ItemKind, name, false, "", x, y + 1, 15, 16);
  }
  Fill(index, Drag_ItemKind, Cs(indexName), true, "", 555, y, 28, 14);
}

// Items left out of the layout stay declared, out of view.
constexpr int32_t OutOfView = -2000;

// The comment row: comment, average and, while shown, the switch list, which
// then ends where the first row ends.
constexpr int32_t AverageHItem = 15;
constexpr int32_t CommentWidth = 414;
constexpr int32_t AverageHLeft = 503;
// While shown, the switch list ends at 636, where the first row ends.
constexpr int32_t ShownListLeft = 636 - SwitchListWidth_DialogUt;
// The average label (52 wide) and field (28 wide) then sit left of the list with a 4-pixel gap.
constexpr int32_t ShownAverageHLeft = ShownListLeft - 4 - 28 - 52;
// The comment starts at 61 and then ends 3 pixels before the average label.
constexpr int32_t ShownCommentWidth = ShownAverageHLeft - 3 - 61;

// Lays out every item, placing hidden ones at OutOfView: row 1 at y 19, the comment row at 36,
// then the pool rows, fixed protocols and memory field below.
void FillDialog() {
  const ConfigurationRecord& c = Settings_Setup;
  constexpr int32_t y1 = 19;
  Fill(StatusItem_ControlDialog, FramedBool_ItemKind, "Status", false, "idle", 4, y1, 108, 16);
  Fill(TimeItem_ControlDialog, FramedText_ItemKind, "Time", false, "", 116, y1, 90, 16);
  Fill(TimerItem_ControlDialog, FramedText_ItemKind, "Timer", true, "", 210, y1, 104, 16);
  Fill(TimerSetItem_ControlDialog, Button_ItemKind, "TimerSet", true, "Set", 290, y1 - 3, 25, 14);
  const struct {
    int32_t item;
    const char* name;
    int32_t x;
  } switches[] = {{StoreItem_ControlDialog, "Store", 318}, {BreakItem_ControlDialog, "Break", 368},
                  {StopItem_ControlDialog, "Stop", 418},   {NextItem_ControlDialog, "Next", 468},
                  {WaitItem_ControlDialog, "Wait", 518}};
  for (const auto& s : switches) Fill(s.item, Switch_ItemKind, Cs(s.name), true, Cs(s.name), s.x, y1 - 1, 46, 14);
  Fill(ResumeItem_ControlDialog, Switch_ItemKind, "Resume", true, "Resume", 568, y1 - 1, 48, 14);
  // The bullet of Mac OS Roman, in which the items draw their texts.
  Fill(HideAllItem_ControlDialog, Button_ItemKind, "HideAll", true, "\xA5", 620, y1 - 1, 16, 14);

  const bool acquires = Acquires();
  const int32_t y2 = 36;
  // A program that does not acquire has no comment row.
  const int32_t row2 = acquires ? y2 : OutOfView;
  // The label ends where the comment begins.
  Fill(13, Text_ItemKind, "CommentH", false, "Comment", 4, row2, 57, 14);
  Fill(CommentItem_ControlDialog, EditText_ItemKind, "Comment", true, "", 61, row2, CommentWidth, 14);
  Fill(AverageHItem, Text_ItemKind, "AverageH", false, "Average", AverageHLeft, row2 + 1, 52, 16);
  Fill(AverageItem_ControlDialog, Drag_ItemKind, "Average", false, "", AverageHLeft + 52, row2, 28, 14);

  int32_t y = y2;
  const bool pgf = acquires && !c.HideCtrlPGF;
  // With the PGF row shown it sits 19 below the comment row (y 55), otherwise y moves 3; the
  // protocol row comes 18 further down.
  y += pgf ? 19 : 3;
  FillPoolRow(pgf ? y : OutOfView, "PG", "PGFTitle", "PGF", 33, PGFBeginItem_ControlDialog, FirstPGItem_ControlDialog,
              PGFIndexItem_ControlDialog, "PGFIndex");
  const bool prot = !c.HideCtrlProt;
  if (prot) y += 18;
  FillPoolRow(prot ? y : OutOfView, "Pr", "ProtTitle", "Protocol", 51, ProtBeginItem_ControlDialog,
              FirstPrItem_ControlDialog, ProtIndexItem_ControlDialog, "ProtIndex");

  const int32_t fixed = FixedCount();
  // Fixed protocols start 20 below the last pool row, eight buttons a row, 77 pixels apart: e.g.
  // button 9 starts the second row at x 6, 16 lower.
  const int32_t fixedTop = y + 20;
  Fill(92, Text_ItemKind, "FixedProtTitle", false, "", 4, fixed > 0 ? fixedTop - 2 : OutOfView, 616,
       (fixed + 7) / 8 * 16 + 2);
  for (int32_t k = 1; k <= MaxFixed_ControlDialog; ++k) {
    char name[32] = "FixedProtocol";
    char number[8] = "";
    Integer_Decode(k, number, 0);
    Concat_Strings(name, number);
    const bool placed = k <= fixed;
    const int32_t x = 6 + (k - 1) % 8 * 77;
    const int32_t yk = fixedTop + (k - 1) / 8 * 16;
    Fill(FirstFixedItem_ControlDialog + k - 1, Switch_ItemKind, name, true, "", placed ? x : OutOfView,
         placed ? yk : OutOfView, 72, 14);
  }
  // The Assign button takes the place after the last fixed button.
  Fill(FixedAssignItem_ControlDialog, Button_ItemKind, "FixedProtAssign", true, "Assign",
       fixed > 0 ? 6 + fixed % 8 * 77 : OutOfView, fixed > 0 ? fixedTop + fixed / 8 * 16 : OutOfView, 72, 14);
  // y becomes the top of the last fixed row, from which the memory row is placed 20 lower.
  if (fixed > 0) y = fixedTop + (fixed - 1) / 8 * 16;

  const int32_t yLast = y + 20;
  Fill(MemoryItem_ControlDialog, FramedText_ItemKind, "Memory", true, "", MemoryShown ? 4 : OutOfView,
       MemoryShown ? yLast : OutOfView, 120, 14);
  // The switch list is out of view (mirrored) until recording or item configuration shows it.
  const int32_t listX = acquires ? ShownListLeft : (MemoryShown ? 133 : 5);
  // Placed mirrored at -listX - width, so PlaceSwitchList's mirroring brings it to listX; e.g.
  // listX 5, width W gives left -5 - W, then 5 once shown.
  Fill(WindowSwitchItem_ControlDialog, List_ItemKind, "WindowSwitch", true, "", -listX - SwitchListWidth_DialogUt,
       acquires ? y2 : yLast, SwitchListWidth_DialogUt, 14);
}

void CreateMenus() { Hook_CreateMenuList_WindowSwitch(D, WindowSwitchItem_ControlDialog); }

// Item actions, run after the bound value was written: Store and Next pass the switch's new value,
// Wait always requests waiting and Resume always clears it.
void ActStop() { SetStatus_ControlDialog(StatusStop_StimBase); }
void ActBreak() { SetBreak_ControlDialog(); }
void ActStore() { SetStore_ControlDialog(SwitchValue[StoreItem_ControlDialog]); }
void ActNext() { SetNext_ControlDialog(SwitchValue[NextItem_ControlDialog]); }
void ActWait() { SetWait_ControlDialog(true); }
void ActResume() { SetWait_ControlDialog(false); }
void ActHideAll() { Hook_HideAll_IconWindow(); }
void ActTimerSet() { ResetTimer_ControlDialog(); }
void ActAverage() { SetAverage_ControlDialog(AverageValue); }
void ActMemory() {
  WriteAlloc_MemoryUsage();
  UpdateMemory_ControlDialog();
}
void ActSwitch() { Hook_ListSwitch_WindowSwitch(WindowSwitchIndex); }

// Shows the switch list (in view) or hides it (mirrored out of view). In the
// comment row it takes the row's right end: the comment is shortened and the
// average moves left while it is shown.
void PlaceSwitchList(bool shown) {
  DialogItem* it = D->items[WindowSwitchItem_ControlDialog];
  if (it == nullptr) return;
  const bool isShown = it->frame.left >= 0;
  if (shown == isShown) return;
  const int32_t left = it->frame.left;
  const int32_t target = -left - (it->frame.right - it->frame.left);
  RepositionItem_ModDialogUt(D, WindowSwitchItem_ControlDialog, target - left, 0);
  if (!Acquires()) return;
  const int32_t dx = shown ? ShownAverageHLeft - AverageHLeft : AverageHLeft - ShownAverageHLeft;
  RepositionItem_ModDialogUt(D, AverageHItem, dx, 0);
  RepositionItem_ModDialogUt(D, AverageItem_ControlDialog, dx, 0);
  if (DialogItem* comment = D->items[CommentItem_ControlDialog])
    comment->frame.right = int16_t(comment->frame.left + (shown ? ShownCommentWidth : CommentWidth));
}

void RedrawAll() { ForceUpdate_ModDialog(D); }

// Message 5 shows the switch list and 6 hides it; 1 to 3 redraw after a colour or font change.
// Every message is accepted.
bool Broadcast(int32_t message) {
  switch (message) {
    case 1: RedrawAll(); break;
    case 2: SetColors_DialogUt(D, RedrawAll); break;
    case 3: SetFont_DialogUt(D, RedrawAll); break;
    case 5:
    case 6:
      // The comment row's items move: the white window is cleared first so
      // that none of them is left where it was.
      PlaceSwitchList(message == 5);
      if (D->isShown) DoUpdate_ModDialog(D, true);
      break;
    default: break;
  }
  return true;
}

// Configuration modes 1 and 3 are item configuration.
bool ItemConfiguration() { return ConfigMode_ModDialogTools == 1 || ConfigMode_ModDialogTools == 3; }

// Recording shows every dialog's switch list; item configuration keeps it shown.
void RecordingSwitched(bool on) {
  if (on) {
    DoBroadcast_ModDialog(IconsOn_Broadcast);
  } else if (!ItemConfiguration()) {
    DoBroadcast_ModDialog(IconsOff_Broadcast);
  }
}

// Closing only hides the window, so its state and bindings stay.
bool HideOnClose(int32_t) {
  Hide_ModDialog(D);
  return false;
}

// Binds each item to the cell it edits and the action run on change; the switches write straight
// into SwitchValue.
void FillProcs() {
  auto proc = [](int32_t item, void* address, NoProc_Type action) {
    FillProcField_ModDialogUt(D, item, address, action, NoProc_ModDialogUt);
  };
  proc(StopItem_ControlDialog, &SwitchValue[StopItem_ControlDialog], ActStop);
  proc(BreakItem_ControlDialog, &SwitchValue[BreakItem_ControlDialog], ActBreak);
  D->items[BreakItem_ControlDialog]->noTracking = true;
  proc(StoreItem_ControlDialog, &SwitchValue[StoreItem_ControlDialog], ActStore);
  proc(NextItem_ControlDialog, &SwitchValue[NextItem_ControlDialog], ActNext);
  proc(WaitItem_ControlDialog, &SwitchValue[WaitItem_ControlDialog], ActWait);
  proc(ResumeItem_ControlDialog, &SwitchValue[ResumeItem_ControlDialog], ActResume);
  proc(HideAllItem_ControlDialog, nullptr, ActHideAll);
  proc(TimerSetItem_ControlDialog, nullptr, ActTimerSet);
  proc(StatusItem_ControlDialog, &StatusHighlight_Ref_ControlDialog(), NoProc_ModDialogUt);
  // The comment edits SeriesComment directly, keeping its last byte for the terminator.
  FillEdittextField_ModDialogUt(D, CommentItem_ControlDialog, State_StimBase.SeriesComment,
                                int32_t(sizeof State_StimBase.SeriesComment) - 1);
  proc(CommentItem_ControlDialog, State_StimBase.SeriesComment, SetNewComment_ControlDialog);
  // Integer field limited to 1 up to 2147483647 in steps of 1.
  FillDragField_ModDialogUt(D, AverageItem_ControlDialog, "", 0, Int32Value, 10, 0, 1.0, 1.0, 2147483647.0, 1.0,
                            false, 0);
  // Ten digits do not fit the field's width: the count is shown without its padding.
  D->items[AverageItem_ControlDialog]->justification = 2;
  proc(AverageItem_ControlDialog, &AverageValue, ActAverage);
  proc(MemoryItem_ControlDialog, nullptr, ActMemory);
  proc(WindowSwitchItem_ControlDialog, &WindowSwitchIndex, ActSwitch);
  FillPoolProcs_ControlDialog();
}

}  // namespace

// Gives FillProcs the address of the file-local highlight flag.
bool& StatusHighlight_Ref_ControlDialog() { return StatusHighlight; }

// Must run before Initialize_ControlDialog: it clears the record and state and installs the hooks
// through which other modules reach this window.
void InitModule_ControlDialog() {
  ClearRecord_ModDialogUt(&Dialog_ControlDialog);
  ResetStatusState_ControlDialog();
  ResetPools_ControlDialog();
  Hook_SetStatus_ControlDialog = SetStatus_ControlDialog;
  Hook_ExecuteNonblockingProtocol_ControlDialog = ExecuteNonblockingProtocol_ControlDialog;
  Hook_CheckHardwareAccess_ControlDialog = CheckHardwareAccess_ControlDialog;
  Hook_UpdateComment_ControlDialog = UpdateComment_ControlDialog;
  Hook_SetBreak_ControlDialog = SetBreak_ControlDialog;
  Hook_RunningAverage_ControlDialog = [] { return RunningAverage_ControlDialog; };
  Hook_ActivateStore_ControlDialog = ActivateStore_ControlDialog;
  Hook_WaitingForTrigger_ControlDialog = [](bool waiting) { WaitingForTrigger_ControlDialog = waiting; };
  Hook_UpdateStatus_ControlDialog = UpdateStatus_ControlDialog;
  // A demo series waiting for its trigger starts when Resume is pressed.
  Hook_Resume_ControlDialog = [] { return SwitchValue[ResumeItem_ControlDialog]; };
}

// Returns at once when the window is already open.
bool Initialize_ControlDialog() {
  if (D->isOpen) return true;
  ConfigurationRecord& c = Settings_Setup;
  // A default height is computed only when none is stored.
  if (c.CtrlHeight <= 0) c.CtrlHeight = int16_t(DefaultWindowHeight());
  MemoryShown = Exists_TellTaleFile("ShowMemory.On");
  // Without a stored width the window takes the width of the laid-out
  // configuration, wide enough for the HideAll button at the end of row 1.
  const int32_t width = c.CtrlWidth > 0 ? c.CtrlWidth : 638;
  if (!InitializeRecord_ModDialogUt(D, ItemVector_ControlDialog, true, true, "Control Window", "Control",
                                    c.DialogFont, c.DialogFontSize, Items_ControlDialog, c.CtrlLeft,
                                    c.CtrlTop + c.CtrlHeight, width, c.CtrlHeight, 0)) {
    OK_Alert("Cannot setup Control Dialog");
    return false;
  }
  // The window starts shown only when CtrlShow is set and the program is not amplifier-only.
  if (!Initialize_ModDialog(D, 2, FillDialog, CreateMenus, false, true, false, c.CtrlShow && !AmplOnly_StimBase,
                            false, "Control")) {
    OK_Alert("Cannot initialize Control Dialog");
    return false;
  }
  WindowDialogs_SetupProcs[int32_t(SetupWindow::control)] = D;
  SetMaxZoom_ModDialogUt(D, c.CtrlLeft, c.CtrlTop, 620, 100, false, false);
  FillProcs();
  // Only the close and broadcast procedures are replaced; the record's others are passed back
  // unchanged.
  SetProcs_ModDialog(D, D->helpProc, D->resizeProc, D->activateProc, D->deactivateProc, D->beforeFilter,
                     D->refusedFilter, D->afterFilter, D->drawProc, HideOnClose, Broadcast, D->executeGuard);
  SetPGFPoolItems_ControlDialog(false);
  UpdateProtocolPool_ControlDialog(false);
  // When item configuration is already active, the switch list is shown from the start.
  if (ItemConfiguration()) PlaceSwitchList(true);
  AverageValue = RunningAverage_ControlDialog;
  // The initial state is set without redraws; the status rewrite is forced and Update_ModDialog
  // then draws the whole window once.
  SyncSwitches(false);
  SwitchValue[StoreItem_ControlDialog] = Storing_FileIO();
  Status = ForceStatus_ControlDialog;
  DoUpdateStatus(false);
  CheckAllValues_ModDialogUt(D);
  Update_ModDialog(D);
  if (WriteAllDialogs_ModDialog) StoreAndAlert_ModDialog(D, "Control");
  // Registered last, once the window and its switch list exist.
  Hook_SetBeforeRecordProc_MacrosTools(RecordingSwitched);
  return true;
}

void Shutdown_ControlDialog() { Shutdown_ModDialog(&Dialog_ControlDialog); }
