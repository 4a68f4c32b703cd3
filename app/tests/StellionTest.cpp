#include "app/Stellion.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "amplifier/Amplifier.h"
#include "app/ExecStellion.h"
#include "app/MainMenus.h"
#include "app/StelInitialize.h"
#include "appenv/MacEnv.h"
#include "appenv/UserQueue.h"
#include "platform/ui/UiEvents.h"
#include "platform/ui/UiResponder.h"
#include "platform/ui/UiWindows.h"
#include "storage/Program.h"
#include "storage/SetupProcs.h"
#include "storage/tests/IOTestFolder.h"
#include "datafiles/tests/TestSets.h"
#include "datafiles/TreeDefs.h"
#include "datafiles/TreeProcs.h"
#include "stimulus/Stim.h"
#include "stimulus/StimFile.h"
#include "browser/WindowSwitch.h"
#include "configdialogs/StartDialog.h"
#include "dialogs/ModDialog.h"
#include "remote/MacrosTools.h"
#include "datafiles/FileIO.h"
#include "runtime/Buffer.h"
#include "runtime/BufferText.h"
#include "runtime/TermIO.h"
#include "storage/StimBase.h"
#include "terminal/ANSITerm.h"
#include "terminal/EditState.h"
#include "terminal/EditUtility.h"

namespace {

// Every task of the filter replaced by one that notes its place in the table.
std::vector<int> Ran;
template <int N>
void Task() {
  Ran.push_back(N);
}
template <int... N>
void InstallRecorders(std::integer_sequence<int, N...>) {
  ((Tasks_Stellion[N] = Task<N>), ...);
}

std::vector<std::string> Switched;
void SwitchF5() { Switched.push_back("F5"); }
void SwitchF1() { Switched.push_back("F1"); }

bool CloseAgrees = false;
int CloseAsked = 0;
int Deactivated = 0;
bool CloseProc(int32_t) {
  ++CloseAsked;
  return CloseAgrees;
}
void DeactivateProc() { ++Deactivated; }

constexpr int Timer = TimerTick_Stellion;
const std::vector<int> PeriodicRun = {NextProtocol_Stellion, Amplifier_Stellion, SECM_Stellion,
                                      SerialPort_Stellion,   Photometry_Stellion, Curvane_Stellion};

std::vector<int> Join(std::initializer_list<std::vector<int>> parts) {
  std::vector<int> all;
  for (const std::vector<int>& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

struct MainEventFilterTest : ::testing::Test {
  NoProc_Type saved[TaskCount_Stellion];
  void SetUp() override {
    for (int i = 0; i < TaskCount_Stellion; ++i) saved[i] = Tasks_Stellion[i];
    InstallRecorders(std::make_integer_sequence<int, TaskCount_Stellion>{});
    InitModule_Buffer();
    // The editor and the terminals forget what went with an earlier world's heap.
    InitModule_EditState();
    InitModule_EditUtility();
    Initialize_ANSITerm();
    InitModule_TermIO();
    EchoToStdout_TermIO = false;
    InitModule_StimBase();
    InitModule_WindowSwitch();
    RecordingActive_ModDialog = false;
    ExecuteWhileRecord_MacrosTools = false;
    PlaybackActive_MacrosTools = false;
    CommandLine_MacEnv[0] = '\0';
    Ran.clear();
    Switched.clear();
    CloseAgrees = false;
    CloseAsked = 0;
    Deactivated = 0;
  }
  void TearDown() override {
    for (int i = 0; i < TaskCount_Stellion; ++i) Tasks_Stellion[i] = saved[i];
    RecordingActive_ModDialog = false;
    ExecuteWhileRecord_MacrosTools = false;
    PlaybackActive_MacrosTools = false;
  }
  // One pass; returns the code as the dialogs would receive it.
  static uint8_t Pass(uint8_t code, bool fromLoop = true, DialogRecord* dialog = nullptr, char character = 0) {
    uint8_t modifiers = 0;
    MainEventFilter(nullptr, dialog, code, character, modifiers, fromLoop);
    return code;
  }
};

TEST_F(MainEventFilterTest, RunsThePeriodicTasksInTheirOrder) {
  Pass(0);
  EXPECT_EQ(Ran, Join({{Timer}, PeriodicRun, {SoundDevices_Stellion, GapFree_Stellion}}));
}

TEST_F(MainEventFilterTest, RecordingWithExecutionRunsTheAmplifierAndProbeTasksOnlyFromWaitingLoops) {
  RecordingActive_ModDialog = true;
  ExecuteWhileRecord_MacrosTools = true;
  Pass(0, true);
  EXPECT_EQ(Ran, Join({{Timer, RecordingAmplifier_Stellion, RecordingSECM_Stellion},
                       PeriodicRun,
                       {SoundDevices_Stellion, GapFree_Stellion}}));
  Ran.clear();
  Pass(0, false);
  EXPECT_EQ(Ran, Join({{Timer}, PeriodicRun, {SoundDevices_Stellion, GapFree_Stellion}}));
  // Recording without execution: the items do not run, neither do these tasks.
  Ran.clear();
  ExecuteWhileRecord_MacrosTools = false;
  Pass(0, true);
  EXPECT_EQ(Ran, Join({{Timer}, PeriodicRun, {SoundDevices_Stellion, GapFree_Stellion}}));
}

TEST_F(MainEventFilterTest, AHoldLastsOnePassUnlessAMacroIsPlayedBack) {
  State_StimBase.PeriodicHold = true;
  Pass(0);
  EXPECT_EQ(Ran, Join({{Timer}, PeriodicRun, {SoundDevices_Stellion, GapFree_Stellion}}));
  EXPECT_FALSE(State_StimBase.PeriodicHold);

  Ran.clear();
  PlaybackActive_MacrosTools = true;
  State_StimBase.PeriodicHold = true;
  Pass(0);
  Pass(0);
  EXPECT_EQ(Ran, (std::vector<int>{Timer, SoundDevices_Stellion, GapFree_Stellion, Timer, SoundDevices_Stellion,
                                   GapFree_Stellion}));
  EXPECT_TRUE(State_StimBase.PeriodicHold);
}

TEST_F(MainEventFilterTest, LockedInputSwallowsKeysClicksAndMenusButNotWindowEvents) {
  State_StimBase.InputLocked = true;
  struct Case {
    uint8_t code;
    uint8_t after;
  };
  const Case cases[] = {{2, 1}, {29, 1}, {48, 1}, {51, 1}, {61, 1}, {52, 52}, {53, 53}, {54, 54}, {60, 60}};
  for (const Case& c : cases) EXPECT_EQ(Pass(c.code), c.after) << int(c.code);
}

TEST_F(MainEventFilterTest, FunctionKeysFromF5SwitchWindows) {
  SetSwitchProc_WindowSwitch(0, "Potentiostat", nullptr, SwitchF1);
  SetSwitchProc_WindowSwitch(1, "Notebook", nullptr, SwitchF5);
  State_StimBase.FunctionKeys[0] = 1;
  State_StimBase.FunctionKeys[1] = 5;
  // F1 to F4 belong to the windows.
  EXPECT_EQ(Pass(25), 25);
  EXPECT_TRUE(Switched.empty());
  EXPECT_EQ(Pass(29), 1);
  EXPECT_EQ(Switched, std::vector<std::string>{"F5"});
  // F6 has no entry: it goes on to the dialogs.
  EXPECT_EQ(Pass(30), 30);
}

TEST_F(MainEventFilterTest, EscapeClosesTheActiveDialogWhenItAgrees) {
  DialogRecord dialog{};
  dialog.isOpen = true;
  dialog.isInFront = true;
  dialog.isActive = true;
  dialog.closeProc = CloseProc;
  dialog.deactivateProc = DeactivateProc;

  // Refused: the key goes on to the dialog as typed.
  EXPECT_EQ(Pass(2, true, &dialog, 27), 2);
  EXPECT_EQ(CloseAsked, 1);
  EXPECT_TRUE(dialog.isActive);

  // Not from a waiting loop, or a front-only dialog: not even asked.
  CloseAgrees = true;
  EXPECT_EQ(Pass(2, false, &dialog, 27), 2);
  dialog.isFrontOnly = true;
  EXPECT_EQ(Pass(2, true, &dialog, 27), 2);
  EXPECT_EQ(CloseAsked, 1);

  dialog.isFrontOnly = false;
  EXPECT_EQ(Pass(2, true, &dialog, 27), 1);
  EXPECT_EQ(Deactivated, 1);
  EXPECT_FALSE(dialog.isInFront);
  EXPECT_FALSE(dialog.isActive);
}

// A file named by an open-documents request while a series runs waits,
// silently, until the series has ended; then it opens read-only.
TEST_F(MainEventFilterTest, AnOpenDocumentRequestWaitsForTheSeriesToEnd) {
  IOTestFolder tmp;
  const std::string data = tmp / "late.dat";
  const std::string bytes = [&] {
    InitModule_Stim();
    InitModule_StimFile();
    InitModule_TreeDefs();
    test_sets::TestSet set("Late");
    EXPECT_TRUE(set.WriteSeparate(tmp / "late"));
    return ReadFileText(data);
  }();
  // The trees' module started with this case's buffers: its trace slots' heap
  // is made in them.
  InitModules_TreeProcs();
  const std::string item = "\"" + data + "\"";
  Assign_Strings(CommandLine_MacEnv, ConstStringRef(item.c_str(), int32_t(item.size())));
  State_StimBase.Acquiring = true;
  const int32_t lines = RecordCount_BufferText(Lookup_Buffer("/Shell/List"));
  for (int pass = 0; pass < 3; ++pass) Pass(0);
  EXPECT_EQ(std::string(CommandLine_MacEnv), item);
  EXPECT_FALSE(State_StimBase.Trees.DataFile.open);
  // Nothing was written for the passes that waited.
  EXPECT_EQ(RecordCount_BufferText(Lookup_Buffer("/Shell/List")), lines);

  State_StimBase.Acquiring = false;
  Pass(0);
  EXPECT_EQ(CommandLine_MacEnv[0], '\0');
  EXPECT_TRUE(State_StimBase.Trees.DataFile.open) << [] {
    std::string text;
    BufferDescriptor* list = Lookup_Buffer("/Shell/List");
    for (int32_t i = 1; i <= RecordCount_BufferText(list); ++i) {
      char line[512] = "";
      Get_BufferText(list, i, line);
      text += std::string(line) + "\n";
    }
    return text;
  }();
  EXPECT_FALSE(State_StimBase.Trees.ReadWrite);
  EXPECT_EQ(ReadFileText(data), bytes);
  CloseFiles_FileIO(false);
}

}  // namespace

// The whole program run in its environment: login and configuration, the
// windows, the main loop until a quit request, and the shutdown, which as the
// last after-procedure installed runs before the ones installed earlier.
namespace {

std::string SettingsPath;
bool Result = true;
bool AmplifierOpenAfterLoop = false;
bool AmplifierOpenAtGoodbye = true;
int Goodbyes = 0;

void Goodbye() {
  ++Goodbyes;
  AmplifierOpenAtGoodbye = DialogPtr_Amplifier != nullptr && DialogPtr_Amplifier->isOpen;
}

// What a run stores once the hardware was chosen: without it the program
// would offer the start-up hardware menu instead of building its windows.
bool StoreConfiguration() {
  ProgramKind_StimBase = KindPotentiostat_StimBase;
  AmplOnly_StimBase = true;
  InitAllModules_StelInitialize();
  Settings_Setup.ADBoard = 3;
  return StoreSettings_SetupProcs(false, false);
}

void PostQuitRequest() { PostQuit_UiEvents(); }
// Ctrl+Q, the system's Quit in the application menu.
void PressCtrlQ() { PostKey_UiEvents(12, 'q', CmdKey_UiEvents); }
void (*RequestQuit)() = PostQuitRequest;

void StoreAndRunProgram() {
  if (!StoreConfiguration()) return;
  // The quit request waits in the queue: the main loop's first event.
  RequestQuit();
  InstallAfterProc_UserQueue(Goodbye);
  Result = Run_Stellion(KindPotentiostat_StimBase, true);
  AmplifierOpenAfterLoop = DialogPtr_Amplifier != nullptr && DialogPtr_Amplifier->isOpen;
}

void RunProgram() {
  InstallAfterProc_UserQueue(Goodbye);
  Result = Run_Stellion(KindPotentiostat_StimBase, true);
  AmplifierOpenAfterLoop = DialogPtr_Amplifier != nullptr && DialogPtr_Amplifier->isOpen;
}

void RunEnvironment(StartupProc startup) {
  // A run begins on an empty screen: the windows an earlier run left point at
  // records that went with its heap.
  while (UiWindowRef w = GetWindowList_UiWindows()) DisposeWindow_UiWindows(w);
  EchoToStdout_TermIO = false;
  InitModule_ExecStellion();
  Hook_StartQuorix_ExecStellion = startup;
  const char* arguments[] = {"quorix", SettingsPath.c_str(), "-nologo"};
  Run_MacEnv(3, arguments);
}

// The program as delivered quits on the system's quit request and on Ctrl+Q.
TEST(RunStellion, RunsUntilQuitAndShutsDownBeforeEarlierAfterProcedures) {
  for (void (*request)() : {PostQuitRequest, PressCtrlQ}) {
    SCOPED_TRACE(request == PressCtrlQ ? "Ctrl+Q" : "quit request");
    IOTestFolder tmp;
    SettingsPath = tmp / "Quorix.set";
    Reset_UiResponder();
    ResetInput_UiEvents();
    RequestQuit = request;
    Goodbyes = 0;
    Result = false;
    RunEnvironment(StoreAndRunProgram);
    EXPECT_TRUE(Result);
    EXPECT_TRUE(AmplifierOpenAfterLoop);
    EXPECT_EQ(Goodbyes, 1);
    EXPECT_FALSE(AmplifierOpenAtGoodbye);
    EXPECT_EQ(State_StimBase.ControlStatus, StatusQuit_StimBase);
  }
  RequestQuit = PostQuitRequest;
}

bool StartMenuOpen = false;
// A drawn dialog stands for the person: every question it is asked is
// answered with its default button.
ModalAnswer AnswerAsPerson(ModalQuestion& question) {
  ModalAnswer answer{};
  answer.item = question.defaultItem;
  answer.confirmed = true;
  answer.items = question.items;
  return answer;
}

void QuitFromStartMenu() {
  PostQuit_UiEvents();
  InstallAfterProc_UserQueue(Goodbye);
  Result = Run_Stellion(KindPotentiostat_StimBase, true);
  StartMenuOpen = Dialog_StartDialog.isOpen && Dialog_StartDialog.isShown;
  AmplifierOpenAfterLoop = DialogPtr_Amplifier != nullptr && DialogPtr_Amplifier->isOpen;
}

// A first start (no configuration: "Set Defaults") offers the start-up
// hardware menu. With a person at the screen the main loop runs on it until
// Done builds the windows; the windows it would build are not there to receive
// events meanwhile.
TEST(RunStellion, AFirstStartWaitsInTheHardwareMenu) {
  IOTestFolder tmp;
  SettingsPath = tmp / "new.set";
  Reset_UiResponder();
  Install_UiResponder(ModalResponder{AnswerAsPerson});
  RunEnvironment(QuitFromStartMenu);
  Install_UiResponder(ModalResponder{nullptr});
  EXPECT_TRUE(Result);
  EXPECT_TRUE(StartMenuOpen);
  EXPECT_FALSE(AmplifierOpenAfterLoop);
}

// Headless nobody can press Done: the menu is answered by its default, and the
// windows are built at once.
TEST(RunStellion, AFirstStartHeadlessTakesTheHardwareMenusDefault) {
  IOTestFolder tmp;
  SettingsPath = tmp / "new.set";
  Reset_UiResponder();
  RunEnvironment(QuitFromStartMenu);
  EXPECT_TRUE(Result);
  EXPECT_FALSE(StartMenuOpen);
  EXPECT_TRUE(AmplifierOpenAfterLoop);
}

// A quit signal while the person is asked about the configuration: the
// question gives way (it takes its default), and the start-up ends there,
// without the hardware menu or the windows that nobody is going to use.
ModalAnswer SignalWhileAsked(ModalQuestion& question) {
  // What the program's signal handler does: nobody is taken to be at the
  // screen any more, and the quit is asked for.
  SetScripted_UiResponder(true);
  QuitBySignal_MainMenus = true;
  PostQuit_UiEvents();
  return AnswerAsPerson(question);
}

TEST(RunStellion, AQuitSignalAtTheConfigurationQuestionEndsTheStartUp) {
  IOTestFolder tmp;
  SettingsPath = tmp / "new.set";
  Reset_UiResponder();
  Goodbyes = 0;
  Install_UiResponder(ModalResponder{SignalWhileAsked});
  RunEnvironment(RunProgram);
  Install_UiResponder(ModalResponder{nullptr});
  SetScripted_UiResponder(false);
  QuitBySignal_MainMenus = false;
  EXPECT_TRUE(Result);
  EXPECT_FALSE(AmplifierOpenAfterLoop);
  EXPECT_EQ(Goodbyes, 1);
  EXPECT_EQ(State_StimBase.ControlStatus, StatusQuit_StimBase);
  // Nothing was chosen, so the quit has nothing to ask or store.
  ASSERT_EQ(Asked_UiResponder().size(), 1u) << Asked_UiResponder().back().message;
  EXPECT_NE(Asked_UiResponder()[0].message.find("Default CONFIGURATION File not found:"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(SettingsPath));
}

TEST(RunStellion, AConfigurationNotLoadedEndsBeforeAnyWindow) {
  IOTestFolder tmp;
  SettingsPath = tmp / "missing.set";
  Reset_UiResponder();
  Goodbyes = 0;
  // "Default CONFIGURATION File not found:" answered with Quit (the first
  // button, item 2 of the question).
  PushButton_UiResponder(2);
  RunEnvironment(RunProgram);
  EXPECT_FALSE(Result);
  EXPECT_FALSE(AmplifierOpenAfterLoop);
  EXPECT_EQ(Goodbyes, 1);
  ASSERT_FALSE(Asked_UiResponder().empty());
  EXPECT_NE(Asked_UiResponder()[0].message.find("Default CONFIGURATION File not found:"), std::string::npos);
}

}  // namespace
