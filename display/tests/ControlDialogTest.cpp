/*
 * Drives the control window through its real dialog code and checks what it shows and starts. A
 * fake protocol pool kept in plain vectors stands behind the protocol hooks; each test fills it
 * directly and reads back what was started, processed or renamed. Clicks are posted as mouse
 * events and handled by the modal dialog loop until an idle filter counts six empty passes.
 * Results are read from item texts, switch values, the status text, pixels of the window and
 * notebook lines. The fixture resets settings and modules before each test, and the tests that use
 * the virtual clock attach and detach its driver themselves.
 */
#include "display/ControlDialog.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "appenv/Graphics.h"
#include "appenv/HelpDialog.h"
#include "dialogs/tests/DialogWorld.h"
#include "platform/ui/UiResponder.h"
#include "datafiles/Pulsed.h"
#include "display/ControlDialogInternal.h"
#include "display/CursorUt.h"
#include "display/OsciDialog.h"
#include "acquisition/StimRun.h"
#include "daq/Brio.h"
#include "daq/BrioBase.h"
#include "daq/VornBoards.h"
#include "platform/sim/SimBrio.h"
#include "platform/gfx/Gfx.h"
#include "platform/sim/SimWorld.h"
#include "runtime/RealTime.h"
#include "stimulus/PgfPool.h"
#include "storage/Setup.h"
#include "storage/StimBase.h"
#include "platform/sys/tests/Restore.h"

namespace {

using world::NotebookLines;

// A protocol pool as the protocol editor keeps it: names, fixed positions and
// events; the control window reaches it only through its hooks.
struct Event {
  // Event kind as handed to AppendEvent; the import tests compare it with the control window's
  // event kinds.
  uint8_t kind;
  // The processing hook records this text; the text "fail" makes it report an error.
  std::string text;
  // Reported by Hook_EventSkipped_ProtBase; a skipped event is passed over even when it is also
  // blocking.
  bool skipped = false;
  // Reported by Hook_IsBlockingEvent_ProtRun; one unskipped blocking event makes a protocol unfit
  // for the non-blocking run.
  bool blocking = false;
};
struct Protocol {
  std::string name;
  // Fixed button number; 0 means the protocol keeps no button.
  int32_t position = 0;
  std::vector<Event> events;
};
// Protocol n (1-based, as all hooks count) lives at Pool[n - 1].
std::vector<Protocol> Pool;
// Protocol numbers passed to StartProtocol, in call order.
std::vector<int32_t> Started;
// The protocol that AppendEvent and SetEventText write to, set by AllocateProtocol; 0 means none
// was allocated yet.
int32_t Current = 0;
// Texts of the events handed to the non-blocking processor, in order.
std::vector<std::string> Processed;

// Maps a 1-based protocol number to its element: P(1) is Pool[0]. Callers keep n within
// 1..Pool.size().
Protocol& P(int32_t n) { return Pool[size_t(n - 1)]; }

// Clears the pool and its records and points each protocol hook at them, so every test starts from
// an empty pool.
void InstallPool() {
  Pool.clear();
  Started.clear();
  Processed.clear();
  Current = 0;
  Hook_Count_ProtBase = [] { return int32_t(Pool.size()); };
  Hook_GetName_ProtBase = [](int32_t n, StringRef name) { Assign_Strings(name, world::Ref(P(n).name)); };
  Hook_SetName_ProtBase = [](int32_t n, ConstStringRef name) { P(n).name.assign(name.Chars); };
  Hook_GetPosition_ProtBase = [](int32_t n) { return P(n).position; };
  Hook_SetPosition_ProtBase = [](int32_t n, int32_t k) { P(n).position = k; };
  Hook_Exists_ProtBase = [](int32_t n) { return n >= 1 && n <= int32_t(Pool.size()); };
  // Case-insensitive search that stops at the first match, so "init" finds "Init"; n receives the
  // 1-based number.
  Hook_FindProtocol_ProtBase = [](ConstStringRef name, int32_t& n) {
    for (size_t i = 0; i < Pool.size(); ++i) {
      if (strcasecmp(Pool[i].name.c_str(), name.Chars) == 0) {
        n = int32_t(i + 1);
        return true;
      }
    }
    return false;
  };
  // Starting only records the number; no protocol runs.
  Hook_StartProtocol_ProtRun = [](int32_t n) { Started.push_back(n); };
  Hook_EventCount_ProtBase = [](int32_t n) { return int32_t(P(n).events.size()); };
  Hook_EventSkipped_ProtBase = [](int32_t n, int32_t e) { return P(n).events[size_t(e - 1)].skipped; };
  Hook_IsBlockingEvent_ProtRun = [](int32_t n, int32_t e) { return P(n).events[size_t(e - 1)].blocking; };
  // Records the event's text; for "fail" writes "failed" into error and returns false, which ends
  // the run, so later events are never processed.
  Hook_Process_NonBlocking_Event_ProtRun = [](int32_t n, int32_t e, ConstStringRef, bool, StringRef error) {
    const std::string& text = P(n).events[size_t(e - 1)].text;
    Processed.push_back(text);
    if (text == "fail") Assign_Strings(error, "failed");
    return text != "fail";
  };
  // Appends an unnamed protocol and makes it Current, so the AppendEvent calls that follow fill
  // it; its name comes later through SetName.
  Hook_AllocateProtocol_ProtProcs = [] {
    Pool.push_back(Protocol{"", 0, {}});
    Current = int32_t(Pool.size());
    return Current;
  };
  // Returns the new event's 1-based index, or 0 while no protocol was allocated.
  Hook_AppendEvent_ProtDialog = [](uint8_t kind, ConstStringRef text) {
    if (Current == 0) return int32_t(0);
    P(Current).events.push_back(Event{kind, text.Chars});
    return int32_t(P(Current).events.size());
  };
  // Writes into event e of the Current protocol only.
  Hook_SetEventText_ProtBase = [](int32_t e, ConstStringRef text) { P(Current).events[size_t(e - 1)].text = text.Chars; };
  // Only the "Amplifier" window's items exist.
  Hook_CheckMacroText_ProtMacros = [](ConstStringRef line) {
    // A macro line passes the check only when it names the "Amplifier" window; every other target
    // counts as not found.
    return std::string(line.Chars).find("Amplifier") != std::string::npos;
  };
}

// Each test gets a fresh dialog world, notebook and modules, with the settings below in force
// before the control and oscilloscope modules initialise.
class ControlDialogTest : public world::DialogWorld {
 protected:
  void SetUp() override {
    world::DialogWorld::SetUp();
    world::InstallNotebook(false);
    InitModule_RealTime();
    InitModule_StimBase();
    AmplOnly_StimBase = false;
    ProgramKind_StimBase = KindPatchClamp_StimBase;
    Settings_Setup.CtrlShow = true;
    // A zero height lets Initialize_ControlDialog compute the default height; the item table test
    // checks the computed values.
    Settings_Setup.CtrlHeight = 0;
    Settings_Setup.FixedProtocols = 0;
    // Eight digits show whole seconds; the clock test also uses ten.
    Settings_Setup.TimerDigits = 8;
    Settings_Setup.OsciShow = true;
    InitModule_ControlDialog();
    InitModule_OsciDialog();
    InitModule_CursorUt();
    InstallPool();
  }
  // Brings Settings_Setup back after each test, so cases that change it do not reach the next
  // test.
  Restore<ConfigurationRecord> settings{Settings_Setup};
};

// The control window's dialog record, used by all helpers below.
DialogRecord* const D = &Dialog_ControlDialog;

bool Idle = false;
int32_t IdlePasses = 0;
// Counts consecutive loop passes without an event (code 0); any event resets the count, and the
// sixth empty pass in a row sets Idle, which ends Execute_ModDialogLoop.
void IdleFilter(TerminalRecord*, DialogRecord*, uint8_t& code, char&, uint8_t&, bool) {
  IdlePasses = code == 0 ? IdlePasses + 1 : 0;
  if (IdlePasses >= 6) Idle = true;
}

// A person's click into the middle of an item.
void Click(int32_t item) {
  Advance_SysClock(1.0);
  const GfxRect& f = D->items[item]->frame;
  int32_t h = 0;
  int32_t v = 0;
  // The frame is in window coordinates, while posted mouse events carry global ones.
  LocalToGlobal_ModDialogTools(D, (f.left + f.right) / 2, (f.top + f.bottom) / 2, h, v);
  PostMouseMove_UiEvents(int16_t(h), int16_t(v), 0);
  PostClick_UiEvents(int16_t(h), int16_t(v), 0);
  // Idle and the count are shared with the previous click; they are reset so the loop runs until
  // this click's events are handled and six empty passes follow.
  Idle = false;
  IdlePasses = 0;
  Execute_ModDialogLoop(D->terminal, D, IdleFilter, Idle);
}

std::string Text(int32_t item) { return D->items[item]->text; }

// The buffer holds at most 31 characters plus the terminator, so longer status texts come back
// cut; see the nesting test.
std::string StatusText() {
  char text[32] = "";
  GetStatusText_ControlDialog(text);
  return text;
}

// Substring match on every notebook line, so callers may give part of a line.
bool NotebookHas(const std::string& line) {
  for (const std::string& l : NotebookLines()) {
    if (l.find(line) != std::string::npos) return true;
  }
  return false;
}

// The name is appended to the folder directly, so the folder as returned must end in a separator.
// The temporary stream is flushed and closed at the end of its statement, so the file is complete
// before the path is returned.
std::string WriteFile(const std::string& name, const std::string& content) {
  char folder[256];
  UserFolder_SysFiles(folder, 255);
  const std::string path = std::string(folder) + name;
  std::ofstream(path) << content;
  return path;
}

}  // namespace

TEST_F(ControlDialogTest, WindowsAreRealDialogsAndTheControlWindowIsHiddenWhenAmplifierOnly) {
  // Both modes on the same module state: each pass initialises both windows and shuts them down
  // again.
  for (bool amplOnly : {false, true}) {
    AmplOnly_StimBase = amplOnly;
    ASSERT_TRUE(Initialize_ControlDialog());
    ASSERT_TRUE(Initialize_OsciDialog());
    EXPECT_EQ(GetWTitle_UiWindows(D->macWindow), "Control Window");
    EXPECT_EQ(IsWindowVisible_UiWindows(D->macWindow), !amplOnly);
    // The oscilloscope follows its own "OsciShow" (its drawing area alone when amplifier-only).
    EXPECT_TRUE(IsWindowVisible_UiWindows(Dialog_OsciDialog.macWindow));
    Shutdown_ControlDialog();
    Shutdown_OsciDialog();
    // After Shutdown_ControlDialog the record is no longer open, so the next pass initialises it
    // afresh.
    EXPECT_FALSE(D->isOpen);
  }
}

TEST_F(ControlDialogTest, ItemTableAndDefaultHeight) {
  struct Case {
    uint8_t kind;
    bool hidePGF, hideProt;
    int16_t fixed;
    int16_t height;
  };
  // Default heights: 78 for the patch clamp program, 45 for analysis, 44 with both sequence and
  // protocol rows hidden, and nine fixed protocols give 78 + 2 * 16 + 4 = 114.
  const Case cases[] = {{KindPatchClamp_StimBase, false, false, 0, 78},
                        {KindAnalysis_StimBase, false, false, 0, 45},
                        {KindPatchClamp_StimBase, true, true, 0, 44},
                        {KindPatchClamp_StimBase, false, false, 9, 78 + 2 * 16 + 4}};
  for (const Case& c : cases) {
    ProgramKind_StimBase = c.kind;
    Settings_Setup.HideCtrlPGF = c.hidePGF;
    Settings_Setup.HideCtrlProt = c.hideProt;
    Settings_Setup.FixedProtocols = c.fixed;
    // Cleared on each case, otherwise Initialize_ControlDialog would keep the height stored by the
    // previous case.
    Settings_Setup.CtrlHeight = 0;
    ASSERT_TRUE(Initialize_ControlDialog());
    EXPECT_EQ(Settings_Setup.CtrlHeight, c.height);
    Shutdown_ControlDialog();
  }
  Settings_Setup.HideCtrlPGF = Settings_Setup.HideCtrlProt = false;
  ProgramKind_StimBase = KindPatchClamp_StimBase;
  ASSERT_TRUE(Initialize_ControlDialog());
  EXPECT_EQ(D->lastItem, Items_ControlDialog);
  // Item number, name and kind; protocol rows are pairs of a switch and a text, as 46 "Pr6H"
  // shows.
  const struct {
    int32_t item;
    const char* name;
    uint8_t kind;
  } items[] = {{1, "Stop", Switch_ItemKind},        {2, "Break", Switch_ItemKind},
               {8, "TimerSet", Button_ItemKind},    {11, "Status", FramedBool_ItemKind},
               {12, "Comment", EditText_ItemKind},  {14, "Average", Drag_ItemKind},
               {17, "PG1", Switch_ItemKind},        {28, "PG6H", Text_ItemKind},
               {30, "PGFPageLeft", Button_ItemKind}, {34, "ProtIndex", Drag_ItemKind},
               {46, "Pr6H", Text_ItemKind},         {50, "ProtEnd", Button_ItemKind},
               {52, "FixedProtocol1", Switch_ItemKind}, {90, "FixedProtocol39", Switch_ItemKind},
               {91, "FixedProtAssign", Button_ItemKind}, {93, "Memory", FramedText_ItemKind},
               {94, "WindowSwitch", List_ItemKind}};
  for (const auto& it : items) {
    ASSERT_NE(D->items[it.item], nullptr) << it.item;
    EXPECT_EQ(std::string(D->items[it.item]->name), it.name);
    EXPECT_EQ(D->items[it.item]->kind, it.kind) << it.name;
  }
  // The status item opens the first row at the left edge; item 3 starts at 318.
  EXPECT_EQ(D->items[11]->frame.left, 4);
  EXPECT_EQ(D->items[3]->frame.left, 318);
  // Without a stored width the whole first row fits, HideAll at its end included.
  ASSERT_EQ(Settings_Setup.CtrlWidth, 0);
  int16_t left = 0, top = 0, width = 0, height = 0;
  GetDialogPosition_ModDialogUt(D, left, top, width, height);
  EXPECT_EQ(D->items[HideAllItem_ControlDialog]->frame.left, 620);
  EXPECT_LE(D->items[HideAllItem_ControlDialog]->frame.right, width);
  // The switch list waits out of view until recording shows it at the
  // comment row's end, the comment shortened and the average moved left for it.
  EXPECT_LT(D->items[94]->frame.left, 0);
  EXPECT_EQ(D->items[CommentItem_ControlDialog]->frame.right, 475);
  // Broadcast 5 brings the switch list in and broadcast 6 takes it out again; the frames are
  // checked after each.
  DoBroadcast_ModDialog(5);
  EXPECT_EQ(D->items[94]->frame.right, D->items[HideAllItem_ControlDialog]->frame.right);
  EXPECT_LE(D->items[CommentItem_ControlDialog]->frame.right, D->items[15]->frame.left);
  EXPECT_LE(D->items[AverageItem_ControlDialog]->frame.right, D->items[94]->frame.left);
  DoBroadcast_ModDialog(6);
  EXPECT_LT(D->items[94]->frame.left, 0);
  EXPECT_EQ(D->items[CommentItem_ControlDialog]->frame.right, 475);
  // Hiding the list restores the comment's right edge at 475 and the average at 555.
  EXPECT_EQ(D->items[AverageItem_ControlDialog]->frame.left, 555);
  // Closing only hides the window.
  EXPECT_FALSE(Close_ModDialog(D));
  EXPECT_TRUE(D->isOpen);
  EXPECT_FALSE(IsWindowVisible_UiWindows(D->macWindow));
}

// The comment row as drawn: when the switch list comes in, the comment that
// now ends earlier leaves no border behind between it and the average, and
// when the list goes, no frame of it is left where the row is empty again.
TEST_F(ControlDialogTest, ShowingTheSwitchListRedrawsTheCommentRow) {
  Settings_Setup.HideCtrlPGF = Settings_Setup.HideCtrlProt = false;
  ProgramKind_StimBase = KindPatchClamp_StimBase;
  ASSERT_TRUE(Initialize_ControlDialog());
  Show_ModDialog(D);
  Update_ModDialog(D);
  // Reads one pixel of the window with its port set and restored; if the port cannot be set the
  // pixel counts as not white.
  auto white = [](int32_t h, int32_t v) {
    SavedPort saved{};
    if (!SetPort_Graphics(D->window, saved)) return false;
    RGBColor c{};
    GetCPixel_Gfx(int16_t(h), int16_t(v), c);
    EndPort_Graphics(D->window, saved);
    return c.red == 0xFFFF && c.green == 0xFFFF && c.blue == 0xFFFF;
  };
  const GfxRect comment = D->items[CommentItem_ControlDialog]->frame;
  // An edit field's border lies a pixel above its frame and on its last row.
  ASSERT_FALSE(white(comment.left + 100, comment.top - 1)) << "the comment's border is drawn";
  DoBroadcast_ModDialog(5);
  // Right of the comment's border and shadow, left of the average's label.
  const int32_t gap = D->items[CommentItem_ControlDialog]->frame.right + 2;
  ASSERT_LT(gap, D->items[15]->frame.left);
  EXPECT_TRUE(white(gap, comment.top - 1));
  EXPECT_TRUE(white(gap, comment.bottom));
  const GfxRect list = D->items[94]->frame;
  // The list's frame is drawn while it is shown, so the pixel after broadcast 6 being white means
  // the frame was erased.
  ASSERT_FALSE(white(list.left + 140, list.bottom)) << "the list's frame is drawn";
  DoBroadcast_ModDialog(6);
  EXPECT_TRUE(white(list.left + 140, list.bottom));
}

TEST_F(ControlDialogTest, StatusTexts) {
  struct Case {
    bool acquiring, protocol, trigger, outside;
    uint8_t status, testPulse, configuredPulse;
    bool playback, noUser;
    const char* text;
  };
  // Precedence as the table shows: an awaited trigger wins even over a pending stop (status 3);
  // status 1 reads "aq: waiting" while acquiring and "ex: waiting" while a protocol runs; test
  // pulse mode 2 reads "noise", mode 1 "idle".
  const Case cases[] = {
      {true, false, true, false, 1, 0, 0, false, false, "wait for trigger"},
      {true, false, false, false, 1, 0, 0, false, false, "aq: waiting"},
      {true, false, false, false, 0, 0, 0, false, false, "acquiring"},
      {true, false, false, false, 3, 0, 0, false, false, "stop at sweep end"},
      {true, false, true, false, 3, 0, 0, false, false, "wait for trigger"},
      {false, true, false, false, 1, 0, 0, false, false, "ex: waiting"},
      {false, true, false, false, 0, 0, 0, false, false, "run protocol"},
      {false, false, false, false, 0, 0, 0, true, false, "run macro"},
      {false, false, false, true, 0, 0, 0, false, false, "Exporting"},
      {false, false, false, false, 0, 2, 0, false, false, "noise"},
      {false, false, false, false, 0, 1, 0, false, false, "idle"},
      {false, false, false, false, 0, 0, 0, false, true, "locked"},
      {false, false, false, false, 0, 0, 0, false, false, "idle"},
  };
  ASSERT_TRUE(Initialize_ControlDialog());
  // Static so the captureless lambdas, which convert to the hooks' function pointers, can read
  // them.
  static bool playback = false, noUser = false;
  Restore playbackHook(Hook_PlaybackActive_MacrosTools, [] { return playback; });
  Restore noUserHook(Hook_NoUser_ControlDialog, [] { return noUser; });
  for (const Case& c : cases) {
    State_StimBase.Acquiring = c.acquiring;
    State_StimBase.ProtocolRunning = c.protocol;
    State_StimBase.ControlStatus = c.status;
    State_StimBase.TestPulseMode = c.testPulse;
    WaitingForTrigger_ControlDialog = c.trigger;
    playback = c.playback;
    noUser = c.noUser;
    // The outside operation's text is pushed for its case only and popped after the check, so
    // later cases see none.
    if (c.outside) StartRunning_ControlDialog("Exporting");
    UpdateStatus_ControlDialog();
    EXPECT_EQ(StatusText(), c.text);
    EXPECT_EQ(Text(StatusItem_ControlDialog), c.text);
    if (c.outside) StopRunning_ControlDialog();
  }
  // Only a running state blinks: two updates while acquiring toggle twice.
  State_StimBase.Acquiring = true;
  UpdateStatus_ControlDialog();
  // Whatever the first update lit, the second one must show the opposite.
  const bool lit = StatusHighlight_ControlDialog();
  UpdateStatus_ControlDialog();
  EXPECT_NE(StatusHighlight_ControlDialog(), lit);
  // Once idle, two updates in a row both leave the status unlit.
  State_StimBase.Acquiring = false;
  UpdateStatus_ControlDialog();
  EXPECT_FALSE(StatusHighlight_ControlDialog());
  UpdateStatus_ControlDialog();
  EXPECT_FALSE(StatusHighlight_ControlDialog());
}

TEST_F(ControlDialogTest, NestedRunningTextsEndOnlyAtTheOutermostStop) {
  ASSERT_TRUE(Initialize_ControlDialog());
  State_StimBase.ControlStatus = StatusStop_StimBase;
  // The text is cut to 31 characters, and the pending stop status is cleared by the start.
  StartRunning_ControlDialog("a very long status text that is cut");
  EXPECT_EQ(StatusText(), "a very long status text that is");
  EXPECT_EQ(State_StimBase.ControlStatus, StatusNone_StimBase);
  // 13 more levels: 11 are saved, 2 only counted.
  for (int i = 1; i <= 13; ++i) StartRunning_ControlDialog(world::Ref("level " + std::to_string(i)));
  EXPECT_EQ(StatusText(), "level 13");
  // Fourteen starts need fourteen stops: the first two pop the levels that were only counted, so
  // "level 13" stays.
  for (int i = 1; i <= 2; ++i) {
    StopRunning_ControlDialog();
    EXPECT_EQ(StatusText(), "level 13");
  }
  // The texts of levels 11 and 12 were overwritten, not saved.
  for (int i = 10; i >= 0; --i) {
    StopRunning_ControlDialog();
    EXPECT_EQ(StatusText(), i > 0 ? "level " + std::to_string(i) : "a very long status text that is");
  }
  StopRunning_ControlDialog();
  EXPECT_EQ(StatusText(), "idle");
}

TEST_F(ControlDialogTest, RunSwitchesThroughTheEventQueue) {
  ASSERT_TRUE(Initialize_ControlDialog());
  // Static for the same reason as the status hooks: a captureless lambda counts the aborts.
  static int aborted = 0;
  aborted = 0;
  Restore abortHook(Hook_AbortExecution_MacrosTools, [] { ++aborted; });
  // Wait while idle is ignored.
  Click(WaitItem_ControlDialog);
  EXPECT_EQ(State_StimBase.ControlStatus, StatusNone_StimBase);
  EXPECT_FALSE(SwitchValue_ControlDialog(WaitItem_ControlDialog));
  // Wait only takes effect while acquiring.
  State_StimBase.Acquiring = true;
  Click(WaitItem_ControlDialog);
  EXPECT_EQ(State_StimBase.ControlStatus, StatusWait_StimBase);
  EXPECT_TRUE(SwitchValue_ControlDialog(WaitItem_ControlDialog));
  EXPECT_EQ(StatusText(), "aq: waiting");
  Click(ResumeItem_ControlDialog);
  EXPECT_EQ(State_StimBase.ControlStatus, StatusNone_StimBase);
  EXPECT_FALSE(SwitchValue_ControlDialog(WaitItem_ControlDialog));
  // Resume is a demo series' trigger: it stays lit while the trigger is
  // awaited and goes out at the next status update once it is not.
  WaitingForTrigger_ControlDialog = true;
  Click(ResumeItem_ControlDialog);
  EXPECT_TRUE(Hook_Resume_ControlDialog());
  EXPECT_EQ(StatusText(), "wait for trigger");
  WaitingForTrigger_ControlDialog = false;
  UpdateStatus_ControlDialog();
  EXPECT_FALSE(Hook_Resume_ControlDialog());
  Click(NextItem_ControlDialog);
  EXPECT_EQ(State_StimBase.ControlStatus, StatusNext_StimBase);
  Click(StopItem_ControlDialog);
  EXPECT_EQ(State_StimBase.ControlStatus, StatusStop_StimBase);
  EXPECT_TRUE(SwitchValue_ControlDialog(StopItem_ControlDialog));
  EXPECT_FALSE(SwitchValue_ControlDialog(NextItem_ControlDialog));
  // Break sets its status and aborts a running macro once; StopLoop stays false until a quit
  // status is set.
  Click(BreakItem_ControlDialog);
  EXPECT_EQ(State_StimBase.ControlStatus, StatusBreak_StimBase);
  EXPECT_EQ(aborted, 1);
  EXPECT_FALSE(State_StimBase.StopLoop);
  SetStatus_ControlDialog(StatusQuit_StimBase);
  EXPECT_TRUE(State_StimBase.StopLoop);
  // Quitting leaves the Break switch lit.
  EXPECT_TRUE(SwitchValue_ControlDialog(BreakItem_ControlDialog));
}

// A set opened or closed elsewhere (the start's file window, a menu, a batch
// command) shows on the Store switch at the next clock step.
TEST_F(ControlDialogTest, TheStoreSwitchFollowsTheSetOpenedElsewhere) {
  AttachDriver_SysClock();
  ASSERT_TRUE(Initialize_ControlDialog());
  // The three fields are put back at the end, as each case changes them.
  Restore open(State_StimBase.Trees.DataFile.open);
  Restore writable(State_StimBase.Trees.ReadWrite);
  Restore storing(State_StimBase.StoreData);
  ASSERT_FALSE(SwitchValue_ControlDialog(StoreItem_ControlDialog));
  struct Case {
    bool open, writable, store, shown;
  };
  // Only an open, writable file with storing on shows the switch lit; each case first lights it
  // with all three true, so every case starts from a lit switch.
  for (const Case c : {Case{true, true, true, true}, Case{true, false, true, false},
                       Case{false, true, true, false}, Case{true, true, false, false}}) {
    SCOPED_TRACE(std::to_string(c.open) + std::to_string(c.writable) + std::to_string(c.store));
    State_StimBase.Trees.DataFile.open = true;
    State_StimBase.Trees.ReadWrite = true;
    State_StimBase.StoreData = true;
    Advance_SysClock(1.0);
    TimerTick_ControlDialog();
    ASSERT_TRUE(SwitchValue_ControlDialog(StoreItem_ControlDialog));
    State_StimBase.Trees.DataFile.open = c.open;
    State_StimBase.Trees.ReadWrite = c.writable;
    State_StimBase.StoreData = c.store;
    Advance_SysClock(1.0);
    TimerTick_ControlDialog();
    EXPECT_EQ(SwitchValue_ControlDialog(StoreItem_ControlDialog), c.shown);
  }
  DetachDriver_SysClock();
}

TEST_F(ControlDialogTest, ClockAndTimerFollowTheDigitsInVirtualTime) {
  AttachDriver_SysClock();
  ASSERT_TRUE(Initialize_ControlDialog());
  // Eight digits show whole seconds, ten add tenths.
  for (int16_t digits : {8, 10}) {
    Settings_Setup.TimerDigits = digits;
    ResetTimer_ControlDialog();
    EXPECT_EQ(Text(TimerItem_ControlDialog).size(), size_t(digits));
    int changes = 0;
    std::string last = Text(TimerItem_ControlDialog);
    // Over one virtual second ten digits change ten times, once per tenth, and eight digits once,
    // reaching "00:00:01.0" and "00:00:01".
    for (int i = 0; i < 100; ++i) {  // one second in steps of 10 ms
      Advance_SysClock(0.01);
      TimerTick_ControlDialog();
      if (Text(TimerItem_ControlDialog) != last) ++changes;
      last = Text(TimerItem_ControlDialog);
    }
    EXPECT_EQ(changes, digits == 10 ? 10 : 1) << digits;
    EXPECT_EQ(last, digits == 10 ? "00:00:01.0" : "00:00:01");
  }
  // After a long block the next update comes half a step later, not as a burst.
  Advance_SysClock(5.0);
  TimerTick_ControlDialog();
  EXPECT_EQ(Text(TimerItem_ControlDialog), "00:00:06.0");
  EXPECT_NEAR(State_StimBase.TimerMarks[0], GetTime_RealTime() + 0.05, 1e-6);
  DetachDriver_SysClock();
}

TEST_F(ControlDialogTest, WallClockJumpIsResyncedAtTheNextIdleMinuteCheck) {
  AttachDriver_SysClock();
  ASSERT_TRUE(Initialize_ControlDialog());
  // The first tick syncs the time difference to about zero.
  TimerTick_ControlDialog();
  EXPECT_NEAR(GetTimeDiff_RealTime(), 0.0, 1.0);
  // A jump during acquisition waits until the series ends.
  State_StimBase.Acquiring = true;
  // A 10 s wall jump with 61 s passing: during acquisition the difference stays at 10.
  SetVirtualWall_SysClock(WallNow_SysClock() + 10.0);
  Advance_SysClock(61.0);
  TimerTick_ControlDialog();
  EXPECT_NEAR(GetTimeDiff_RealTime(), 10.0, 0.01);
  State_StimBase.Acquiring = false;
  // Thirty seconds after acquisition ends the minute check is not yet due; after 31 more (61 since
  // the last check) the difference is resynced to zero.
  Advance_SysClock(30.0);
  TimerTick_ControlDialog();
  EXPECT_NEAR(GetTimeDiff_RealTime(), 10.0, 0.01);
  Advance_SysClock(31.0);
  TimerTick_ControlDialog();
  EXPECT_NEAR(GetTimeDiff_RealTime(), 0.0, 0.01);
  // A drift under 10 s stays.
  SetVirtualWall_SysClock(WallNow_SysClock() + 9.0);
  Advance_SysClock(61.0);
  TimerTick_ControlDialog();
  EXPECT_NEAR(GetTimeDiff_RealTime(), 9.0, 0.01);
  DetachDriver_SysClock();
}

TEST_F(ControlDialogTest, AverageAndComment) {
  ASSERT_TRUE(Initialize_ControlDialog());
  // The previous running average is kept as the old value: 1 before the change to 4.
  SetAverage_ControlDialog(4);
  EXPECT_EQ(RunningAverage_ControlDialog, 4);
  EXPECT_EQ(OldRunningAverage_ControlDialog, 1);
  State_StimBase.Acquiring = true;
  // Refused while acquiring: the value stays 4 and the notebook gets the message.
  SetAverage_ControlDialog(7);
  EXPECT_EQ(RunningAverage_ControlDialog, 4);
  EXPECT_TRUE(NotebookHas("Cannot change Running Average while acquiring !"));
  State_StimBase.Acquiring = false;

  SeriesRecord series{};
  // A zeroed series record stands behind the current series, so the comment copied into it can be
  // read back.
  State_StimBase.CurrentSeries = reinterpret_cast<TreeNodeHeader*>(&series);
  for (bool clear : {false, true}) {
    Settings_Setup.ClearComment = clear;
    Assign_Strings(State_StimBase.SeriesComment, "cell 3, bath B");
    SetNewComment_ControlDialog();
    EXPECT_EQ(std::string(series.Comment), "cell 3, bath B");
    // The comment always goes to the series; ClearComment decides whether the edit text is emptied
    // afterwards.
    EXPECT_EQ(std::string(State_StimBase.SeriesComment), clear ? "" : "cell 3, bath B");
  }
  // The series is a local that goes out of scope, so the pointer is cleared before the test ends.
  State_StimBase.CurrentSeries = nullptr;
}

TEST_F(ControlDialogTest, ProtocolButtonsAndFixedButtons) {
  Settings_Setup.FixedProtocols = 3;
  ASSERT_TRUE(Initialize_ControlDialog());
  // The empty pool shows "Prot-1" in the first row and nothing in the second; protocol items come
  // as name then row number, so row r's name is at FirstPrItem + 2 * (r - 1) and "Old", the fifth,
  // is at +8.
  EXPECT_EQ(Text(FirstPrItem_ControlDialog), "Prot-1");
  EXPECT_EQ(Text(FirstPrItem_ControlDialog + 2), "");
  EXPECT_EQ(Text(FirstPrItem_ControlDialog + 1), "1");
  // With three fixed buttons, Ramp keeps position 2 and Old's position 9 lies past them, so it is
  // cleared.
  Pool = {{"IV", 0, {}}, {"Ramp", 2, {}}, {"CV", 0, {}}, {"OCP", 0, {}}, {"Old", 9, {}}};
  UpdateProtocolPool_ControlDialog(true);
  EXPECT_EQ(Text(FirstPrItem_ControlDialog), "IV");
  EXPECT_EQ(Text(FirstPrItem_ControlDialog + 8), "Old");
  // Ramp keeps its button 2; IV and CV fill 1 and 3; the rest keep no button.
  EXPECT_EQ(Text(FirstFixedItem_ControlDialog), "IV");
  EXPECT_EQ(Text(FirstFixedItem_ControlDialog + 1), "Ramp");
  EXPECT_EQ(Text(FirstFixedItem_ControlDialog + 2), "CV");
  EXPECT_EQ(P(4).position, 0);
  EXPECT_EQ(P(5).position, 0);

  // Assign OCP to button 3: CV gives it up and then has no free button.
  PushText_UiResponder("3");
  PushText_UiResponder("OCP");
  AssignFixed_ControlDialog();
  const auto& asked = Asked_UiResponder();
  ASSERT_GE(asked.size(), 2u);
  EXPECT_NE(asked[asked.size() - 2].message.find("Index of Fixed Protocol [1..39]:"), std::string::npos);
  EXPECT_NE(asked.back().message.find("Name of Fixed Protocol [3]:"), std::string::npos);
  EXPECT_EQ(asked.back().question.items[3].text, "CV");
  EXPECT_EQ(Text(FirstFixedItem_ControlDialog + 2), "OCP");
  EXPECT_EQ(P(3).position, 0);

  // A fixed button executes its protocol by name; the re-created window keeps
  // the buttons and the command keys.
  Click(FirstFixedItem_ControlDialog + 1);
  EXPECT_EQ(Started, std::vector<int32_t>{2});
  SetCommandKey_ModDialogUt(D, StopItem_ControlDialog, 0, 's', 0, false, false);
  // Nine fixed buttons after re-creation: 114 high, the Stop key kept, OCP still on 3, and the
  // protocols without a button, CV and Old, fill 4 and 5 in pool order.
  Settings_Setup.FixedProtocols = 9;
  Recreate_ControlDialog();
  ASSERT_TRUE(D->isOpen);
  EXPECT_EQ(Settings_Setup.CtrlHeight, 78 + 2 * 16 + 4);
  EXPECT_EQ(D->items[StopItem_ControlDialog]->keyChar, 's');
  EXPECT_EQ(Text(FirstFixedItem_ControlDialog + 2), "OCP");
  EXPECT_EQ(Text(FirstFixedItem_ControlDialog + 3), "CV");
  EXPECT_EQ(Text(FirstFixedItem_ControlDialog + 4), "Old");
}

TEST_F(ControlDialogTest, StartRefusals) {
  ASSERT_TRUE(Initialize_ControlDialog());
  Pool = {{"IV", 0, {}}};
  // Counted by the start hook through a static, as the lambda cannot capture.
  static int series = 0;
  series = 0;
  Restore setHook(Hook_SetPoolSequence_PgfProcs, [](int32_t, bool, bool) { return true; });
  Restore startHook(Hook_StartSeq_ProtRun, [] { ++series; });
  State_StimBase.ProtocolRunning = true;
  EXPECT_FALSE(ExecSequence_ControlDialog(1));
  EXPECT_TRUE(NotebookHas("Cannot start a Series while executing a protocol!"));
  State_StimBase.ProtocolRunning = false;
  State_StimBase.Acquiring = true;
  EXPECT_FALSE(ExecSequence_ControlDialog(1));
  EXPECT_TRUE(NotebookHas("Cannot start a Series while acquiring one!"));
  State_StimBase.Acquiring = false;
  EXPECT_EQ(series, 0);
  EXPECT_TRUE(ExecSequence_ControlDialog(1));
  EXPECT_EQ(series, 1);
  // With only this one sequence, index 12 does not exist: the notebook says so and no series
  // starts.
  SetPGFIndex_ControlDialog(12);
  EXPECT_TRUE(NotebookHas("Sequence[12] not found."));
  EXPECT_EQ(series, 1);

  struct Case {
    bool amplOnly, acquiring, running;
    int32_t n;
    const char* message;
  };
  // Each case gives one refusal and its message; the last asks for protocol 2 of a one-entry pool.
  const Case cases[] = {
      {true, false, false, 1, "Executing protocols not supported."},
      {false, true, false, 1, "Cannot execute a new protocol while acquiring!"},
      {false, false, true, 1, "Cannot execute a new protocol while executing one!"},
      {false, false, false, 2, "Protocol not found."},
  };
  for (const Case& c : cases) {
    AmplOnly_StimBase = c.amplOnly;
    State_StimBase.Acquiring = c.acquiring;
    State_StimBase.ProtocolRunning = c.running;
    char message[128] = "";
    EXPECT_FALSE(ExecProtocol_ControlDialog(c.n, message));
    EXPECT_EQ(std::string(message), c.message);
  }
  // None of the refused cases started a protocol.
  EXPECT_TRUE(Started.empty());
}

// A protocol button with no protocol behind it starts nothing and says why:
// the empty pool's "Prot-1", and a row past the pool's end.
TEST_F(ControlDialogTest, AProtocolButtonWithNothingToRunSaysSo) {
  ASSERT_TRUE(Initialize_ControlDialog());
  // The empty pool's button only has its placeholder name; clicking it reports that nothing can
  // run, not "Protocol not found.".
  ASSERT_EQ(Text(FirstPrItem_ControlDialog), "Prot-1");
  Click(FirstPrItem_ControlDialog);
  EXPECT_TRUE(Started.empty());
  EXPECT_TRUE(NotebookHas("There is no Protocol to execute!"));
  EXPECT_FALSE(NotebookHas("Protocol not found."));
  Pool = {{"CV", 0, {}}};
  UpdateProtocolPool_ControlDialog(true);
  // Row 2 lies past the one-entry pool's end.
  Click(FirstPrItem_ControlDialog + 2);
  EXPECT_TRUE(Started.empty());
  EXPECT_TRUE(NotebookHas("Protocol not found."));
  Click(FirstPrItem_ControlDialog);
  EXPECT_EQ(Started, std::vector<int32_t>{1});
}

TEST_F(ControlDialogTest, NonblockingProtocolsRunTheirEvents) {
  Pool = {{"Init", 0, {{0, "one"}, {0, "skipped", true, true}, {0, "two"}}},
          {"Scan", 0, {{0, "one"}, {0, "block", false, true}}},
          {"Bad", 0, {{0, "one"}, {0, "fail"}, {0, "never"}}}};
  char message[128] = "";
  // An empty name succeeds without processing any event, so Processed stays empty until "init"
  // runs.
  EXPECT_TRUE(ExecuteNonblockingProtocol_ControlDialog("", "Startup Protocol ", false, message));
  EXPECT_TRUE(ExecuteNonblockingProtocol_ControlDialog("init", "Startup Protocol ", false, message));
  // "Init" is non-blocking because its blocking event is skipped; that event is not processed
  // either.
  EXPECT_EQ(Processed, (std::vector<std::string>{"one", "two"}));
  EXPECT_TRUE(Started.empty());
  EXPECT_FALSE(ExecuteNonblockingProtocol_ControlDialog("None", "Startup Protocol ", false, message));
  // The second argument is placed before the message.
  EXPECT_EQ(std::string(message), "Startup Protocol Protocol not found: \"None\".");
  // "Scan" has an unskipped blocking event, so nothing of it is processed.
  EXPECT_FALSE(ExecuteNonblockingProtocol_ControlDialog("Scan", "", false, message));
  EXPECT_EQ(std::string(message), "Not a \"non-blocking\" protocol: \"Scan\".");
  Processed.clear();
  EXPECT_FALSE(ExecuteNonblockingProtocol_ControlDialog("Bad", "", false, message));
  // The run stops at "fail", so "never" is not processed, and the hook's error text becomes the
  // message.
  EXPECT_EQ(Processed, (std::vector<std::string>{"one", "fail"}));
  EXPECT_EQ(std::string(message), "failed");
}

TEST_F(ControlDialogTest, MacroFileImport) {
  Pool = {{"A", 0, {}}};
  // Protocol 1 and protocol 2 are both named A and clash with the existing "A", so they become A1
  // and A2. Return value 2 is the count of lines marked with "#": the leading "Bell" and the
  // unknown target.
  const std::string path = WriteFile("import.mac",
                                     "MACRO-FILE " + std::to_string(Hook_MacrosVersion_MacrosTools()) +
                                         "\n\n  1: A ; first\n  Amplifier Gain 5\n  Bell\nBell\n; note\n"
                                         "  2 A\n  NoSuchWindow Item 3\n");
  // "Bell" at the very start is a command line, which addresses no item.
  EXPECT_EQ(ReadMacroFile_ControlDialog(world::Ref(path)), 2);
  ASSERT_EQ(Pool.size(), 3u);
  EXPECT_EQ(P(2).name, "A1");
  EXPECT_EQ(P(3).name, "A2");
  // A1's events: the Amplifier line as a command, the indented Bell as a beep, the unindented Bell
  // marked "#Bell", and "; note" as a comment.
  ASSERT_EQ(P(2).events.size(), 4u);
  EXPECT_EQ(P(2).events[0].kind, CommandEvent_ControlDialog);
  EXPECT_EQ(P(2).events[1].kind, BeepEvent_ControlDialog);
  EXPECT_EQ(P(2).events[2].kind, CommandEvent_ControlDialog);
  EXPECT_EQ(P(2).events[2].text, "#Bell");
  EXPECT_EQ(P(2).events[3].kind, CommentEvent_ControlDialog);
  ASSERT_EQ(P(3).events.size(), 1u);
  EXPECT_EQ(P(3).events[0].text, "#  NoSuchWindow Item 3");
  EXPECT_TRUE(NotebookHas(" ## Error in protocol A2[1]: target item not found: \"  NoSuchWindow Item 3\". ## "));

  // A clashing name of 31 characters takes its digit in place of its last one.
  const std::string longName(31, 'L');
  Pool = {{longName, 0, {}}};
  const std::string header = "MACRO-FILE " + std::to_string(Hook_MacrosVersion_MacrosTools()) + "\n";
  EXPECT_EQ(ReadMacroFile_ControlDialog(world::Ref(WriteFile("long.mac", header + "  1 " + longName + "\n"))), 0);
  ASSERT_EQ(Pool.size(), 2u);
  EXPECT_EQ(P(2).name, std::string(30, 'L') + "1");

  // The tenth clash fails and keeps what came before; a wrong header reads nothing.
  Pool = {{"B", 0, {}}};
  for (int d = 1; d <= 9; ++d) Pool.push_back({"B" + std::to_string(d), 0, {}});
  EXPECT_EQ(ReadMacroFile_ControlDialog(world::Ref(WriteFile("clash.mac", header + "  1 C\n  2 B\n"))), 0);
  EXPECT_EQ(Pool.size(), 11u);
  EXPECT_EQ(Pool.back().name, "C");
  // A wrong header version reads nothing: the pool stays at 11.
  EXPECT_EQ(ReadMacroFile_ControlDialog(world::Ref(WriteFile("bad.mac", "MACRO-FILE 1\n  1 D\n"))), 0);
  EXPECT_EQ(Pool.size(), 11u);
}

TEST_F(ControlDialogTest, MacroImportRefusals) {
  const struct {
    bool readOnly, acquiring, running;
    const char* line;
  } cases[] = {{true, false, false, "Protocols file is read-only."},
               {false, true, false, "Cannot create a new protocol while acquiring!"},
               {false, false, true, "Cannot create a new protocol while executing one!"}};
  // Each case sets all three flags, so no earlier case's flag is left on.
  for (const auto& c : cases) {
    State_StimBase.ProtReadOnly = c.readOnly;
    State_StimBase.Acquiring = c.acquiring;
    State_StimBase.ProtocolRunning = c.running;
    AppendMacros_ControlDialog();
    EXPECT_TRUE(NotebookHas(c.line)) << c.line;
  }
}

TEST_F(ControlDialogTest, SequenceButtonsShowAPageOfThePool) {
  TreeDescriptor* tree = nullptr;
  void* root = nullptr;
  // The pool's tree and root are kept in these locals through the hooks, and the shutdown at exit
  // runs even when an assertion fails.
  Restore treeHook(Hook_PgfPoolTree_PgfBase, &tree);
  Restore rootHook(Hook_PgfPoolRoot_PgfBase, &root);
  AtExit closed([] {
    Shutdown_ControlDialog();
    Shutdown_PgfPool();
  });
  ASSERT_TRUE(GenDefPool_PgfPool());
  for (const char* name : {"IV", "_hidden", "Ramp", "Step", "Gap", "Last", "Eight"}) {
    ASSERT_NE(GenDefStimulus_PgfPool(tree, root, Str(name)), nullptr);
  }
  static std::vector<int32_t> series;
  series.clear();
  // Records the pool entry started: scroll offset plus active button index.
  Restore startHook(Hook_StartSeq_ProtRun, [] { series.push_back(SeqScrollOffset_ControlDialog + ActiveSeqIndex_ControlDialog); });
  ASSERT_TRUE(Initialize_ControlDialog());
  // Entry 1 is "Test", the default pool's sequence; "_hidden" keeps its row but shows no name, so
  // page 1 ends with Gap as entry 6.
  const std::vector<std::string> page1 = {"Test", "IV", "", "Ramp", "Step", "Gap"};
  for (int32_t r = 1; r <= 6; ++r) {
    EXPECT_EQ(Text(FirstPGItem_ControlDialog + 2 * (r - 1)), page1[size_t(r - 1)]) << r;
    EXPECT_EQ(Text(FirstPGItem_ControlDialog + 2 * (r - 1) + 1), std::to_string(r));
  }
  EXPECT_TRUE(SwitchValue_ControlDialog(FirstPGItem_ControlDialog));
  // Page 2 starts at entry 7: Last, Eight, then empty rows, with row 1 numbered 7.
  Click(PGFBeginItem_ControlDialog + 2);  // one page on
  EXPECT_EQ(Text(FirstPGItem_ControlDialog), "Last");
  EXPECT_EQ(Text(FirstPGItem_ControlDialog + 2), "Eight");
  EXPECT_EQ(Text(FirstPGItem_ControlDialog + 4), "");
  EXPECT_EQ(Text(FirstPGItem_ControlDialog + 1), "7");
  // The second button of page 2 starts pool entry 8 as a series.
  Click(FirstPGItem_ControlDialog + 2);
  // Offset 6 plus index 2 gives entry 8, "Eight".
  EXPECT_EQ(series, std::vector<int32_t>{8});
  EXPECT_TRUE(SwitchValue_ControlDialog(FirstPGItem_ControlDialog + 2));
  EXPECT_FALSE(SwitchValue_ControlDialog(FirstPGItem_ControlDialog));
  // Pressed while a protocol executes: nothing but the alert line.
  State_StimBase.ProtocolRunning = true;
  Click(FirstPGItem_ControlDialog);
  EXPECT_EQ(series, std::vector<int32_t>{8});
  // The refused button is unlit and the earlier series count stays one.
  EXPECT_FALSE(SwitchValue_ControlDialog(FirstPGItem_ControlDialog));
  EXPECT_TRUE(NotebookHas("Cannot start a Series while executing a protocol!"));
  State_StimBase.ProtocolRunning = false;
  // PGFBeginItem goes back to the first page.
  Click(PGFBeginItem_ControlDialog);
  EXPECT_EQ(Text(FirstPGItem_ControlDialog), "Test");
}

// Whether the middle of an item's top edge (its frame line) is dark.
bool FrameInked(int32_t item) {
  const GfxRect& f = D->items[item]->frame;
  GfxPort* previous = GetPort_Gfx();
  SetPort_Gfx(GetWindowPort_UiWindows(D->macWindow));
  RGBColor c{};
  GetCPixel_Gfx(int16_t((f.left + f.right) / 2), f.top, c);
  SetPort_Gfx(previous);
  return c.red < 0x8000 && c.green < 0x8000 && c.blue < 0x8000;
}

TEST_F(ControlDialogTest, APressedSequenceButtonKeepsItsFrameWhileItsSeriesIsRefused) {
  TreeDescriptor* tree = nullptr;
  void* root = nullptr;
  Restore treeHook(Hook_PgfPoolTree_PgfBase, &tree);
  Restore rootHook(Hook_PgfPoolRoot_PgfBase, &root);
  AtExit closed([] {
    Shutdown_ControlDialog();
    Shutdown_PgfPool();
  });
  ASSERT_TRUE(GenDefPool_PgfPool());
  ASSERT_NE(GenDefStimulus_PgfPool(tree, root, Str("IV")), nullptr);
  // The series is refused with its alert while the button is still pressed:
  // what the window shows meanwhile is recorded.
  static std::vector<bool> framed;
  framed.clear();
  // Each refused start records both buttons' frames: two clicks give four entries.
  Restore startHook(Hook_StartSeq_ProtRun, [] {
    framed.push_back(FrameInked(FirstPGItem_ControlDialog));
    framed.push_back(FrameInked(FirstPGItem_ControlDialog + 2));
    WriteAlertLine_TermIO("Error in sequence \"Test\", channel-1: Illegal DAC.");
  });
  ASSERT_TRUE(Initialize_ControlDialog());
  ASSERT_TRUE(SwitchValue_ControlDialog(FirstPGItem_ControlDialog));
  // The selected button, then one that is not.
  for (int32_t item : {FirstPGItem_ControlDialog, FirstPGItem_ControlDialog + 2}) {
    Click(item);
    EXPECT_TRUE(FrameInked(item)) << item;
  }
  // At both refused starts, both the selected button and the pressed one still showed their
  // frames.
  EXPECT_EQ(framed, (std::vector<bool>{true, true, true, true}));
}

TEST_F(ControlDialogTest, MemoryLineOnlyWithItsMarker) {
  ASSERT_TRUE(Initialize_ControlDialog());
  // Without the marker the memory line is placed out of view and left empty.
  EXPECT_LT(D->items[MemoryItem_ControlDialog]->frame.left, 0);
  UpdateMemory_ControlDialog();
  EXPECT_EQ(Text(MemoryItem_ControlDialog), "");
  Shutdown_ControlDialog();
  // The marker file switches the line on at the next initialisation, placed at the left edge and
  // ending in a byte count.
  world::Marker marker("ShowMemory.On");
  ASSERT_TRUE(Initialize_ControlDialog());
  EXPECT_EQ(D->items[MemoryItem_ControlDialog]->frame.left, 4);
  UpdateMemory_ControlDialog();
  const std::string line = Text(MemoryItem_ControlDialog);
  EXPECT_EQ(line.back(), 'B');
  EXPECT_NE(line.find("B -"), std::string::npos);
}

TEST_F(ControlDialogTest, HardwareIsReleasedInTheBackgroundAndTakenBack) {
  char folder[256];
  UserFolder_SysFiles(folder, 255);
  // The simulated hardware lives in the user folder; the shutdown at exit closes the interface and
  // detaches it even on a failed assertion.
  ASSERT_TRUE(Attach_SimWorld(std::string(folder) + "world"));
  AtExit detached([] {
    Shutdown_Brio();
    Detach_SimWorld();
  });
  // The background flag is put back at the end.
  Restore background(gInBackground_MacEnv);
  InitModule_BrioBase();
  InitModule_VornBoards();
  InitModule_Brio();
  SimBoardConfig board;
  board.kind = SimBoardKind::Brio3;
  ASSERT_GE(AddBoard_SimWorld(board), 0);
  ASSERT_TRUE(InitInterface_Brio(Brio3_Brio));
  ASSERT_NE(Status_Brio(), Closed_Brio);
  ProgramState& s = State_StimBase;
  Settings_Setup.BackgroundEnabled = false;
  // Released only when access is no longer permitted and the remote link closed it.
  gInBackground_MacEnv = true;
  // In the background with access still allowed, the interface is kept open.
  CheckHardwareAccess_ControlDialog();
  EXPECT_FALSE(s.HardwareBlocked);
  EXPECT_NE(Status_Brio(), Closed_Brio);
  s.HardwareAccessAllowed = false;
  // Only with access withdrawn is the interface closed and the hardware blocked.
  CheckHardwareAccess_ControlDialog();
  EXPECT_TRUE(s.HardwareBlocked);
  EXPECT_EQ(Status_Brio(), Closed_Brio);
  EXPECT_FALSE(AllowHardwareAccess_ControlDialog());
  // Back in the foreground with access: the interface is opened again.
  gInBackground_MacEnv = false;
  s.HardwareAccessAllowed = true;
  // Foreground and allowed again: the interface is opened again and access granted.
  CheckHardwareAccess_ControlDialog();
  EXPECT_FALSE(s.HardwareBlocked);
  EXPECT_NE(Status_Brio(), Closed_Brio);
  EXPECT_TRUE(AllowHardwareAccess_ControlDialog());
}

// Long loops learn from Aborted whether the user pressed Break meanwhile.
TEST_F(ControlDialogTest, AbortedSeesABreakPressedDuringALongOperation) {
  ASSERT_TRUE(Initialize_ControlDialog());
  // One handled click first makes the control window the active one.
  Click(TimeItem_ControlDialog);  // the program's loop has run: the window is the active one
  StartRunning_ControlDialog("Exporting");
  EXPECT_FALSE(Aborted_ControlDialog());
  const GfxRect& f = D->items[BreakItem_ControlDialog]->frame;
  int32_t h = 0;
  int32_t v = 0;
  LocalToGlobal_ModDialogTools(D, (f.left + f.right) / 2, (f.top + f.bottom) / 2, h, v);
  PostMouseMove_UiEvents(int16_t(h), int16_t(v), 0);
  // The Break click is only posted; Aborted_ControlDialog itself must handle it.
  PostClick_UiEvents(int16_t(h), int16_t(v), 0);
  Advance_SysClock(1.0);  // the loop looks at most ten times a second
  EXPECT_TRUE(Aborted_ControlDialog());
  EXPECT_EQ(State_StimBase.ControlStatus, StatusBreak_StimBase);
  StopRunning_ControlDialog();
  // Without an outside operation only quitting aborts.
  EXPECT_FALSE(Aborted_ControlDialog());
  // With nothing running, only the quit status makes Aborted_ControlDialog return true.
  SetStatus_ControlDialog(StatusQuit_StimBase);
  EXPECT_TRUE(Aborted_ControlDialog());
}

TEST_F(ControlDialogTest, AppendMacrosAsksForTheFileAndCountsTheIncorrectOnes) {
  const std::string header = "MACRO-FILE " + std::to_string(Hook_MacrosVersion_MacrosTools()) + "\n";
  // Scan gets three events: the Amplifier line is valid, "Nowhere 1" and "Gone 2" are marked,
  // giving the count of 2.
  const std::string path = WriteFile("append.mac", header + "  1 Scan\n  Amplifier Gain 5\n  Nowhere 1\n  Gone 2\n");
  static int refills = 0;
  refills = 0;
  Restore refillHook(Hook_RefillEvents_ProtDialog, [] { ++refills; });
  PushPath_UiResponder(path);
  AppendMacros_ControlDialog();
  ASSERT_EQ(Pool.size(), 1u);
  EXPECT_EQ(P(1).name, "Scan");
  EXPECT_EQ(P(1).events.size(), 3u);
  // The protocol window's event list is refilled once per successful append.
  EXPECT_EQ(refills, 1);
  // The chosen file's path is kept as the macro file.
  EXPECT_EQ(std::string(MacroFile_ControlDialog), path);
  const auto& asked = Asked_UiResponder();
  ASSERT_FALSE(asked.empty());
  EXPECT_NE(asked.back().message.find("There are 2 incorrect macros (now marked with \"#\")."), std::string::npos);
  // Cancel in the file dialog appends nothing.
  PushCancel_UiResponder();
  AppendMacros_ControlDialog();
  EXPECT_EQ(Pool.size(), 1u);
  EXPECT_EQ(refills, 1);
}
