// The whole program on the simulated board, as a person browses what was
// recorded: two series from the control window into a new data file, the
// Replay window's tree clicked (a click selects, a double click replays,
// shift marks), the Parameters window showing the target and taking a typed
// label, the Trace Properties changing a trace's drawing in the next replay,
// and the marked targets listed to a file that the listing's parser and the
// data file's walker read back alike. Once in the patch-clamp program and
// once in the potentiostat program.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "app/ExecStellion.h"
#include "app/MainMenus.h"
#include "app/StelInitialize.h"
#include "app/Stellion.h"
#include "appenv/Graphics.h"
#include "appenv/MacEnv.h"
#include "appenv/ModMenus.h"
#include "browser/ShowPulsed.h"
#include "browser/ShowPulsedBase.h"
#include "browser/ShowPulsedFill.h"
#include "browser/TraceProperty.h"
#include "browser/TreeDialog.h"
#include "browser/TreeUtil.h"
#include "browser/WindowSwitch.h"
#include "browser/tests/ScreenPlaces.h"
#include "daq/Brio.h"
#include "datafiles/Pulsed.h"
#include "datafiles/TreeProcs.h"
#include "dialogs/ModDialog.h"
#include "dialogs/ModDialogTools.h"
#include "display/ControlDialog.h"
#include "display/Display.h"
#include "display/OsciDialog.h"
#include "platform/display/DisplayScreen.h"
#include "platform/sim/SimWorld.h"
#include "platform/sys/SysClock.h"
#include "platform/ui/UiEvents.h"
#include "platform/ui/UiResponder.h"
#include "platform/ui/UiWindows.h"
#include "runtime/TermIO.h"
#include "storage/SetupProcs.h"
#include "storage/StimBase.h"
#include "storage/Tree.h"
#include "storage/tests/IOTestFolder.h"
#include "app/tests/WholeProgram.h"
#include "terminal/LineEditor.h"

namespace {

namespace fs = std::filesystem;

// What the person saw and did, filled in while the program runs.
struct Watched {
  std::string folder;
  uint8_t kind = 0;
  int step = 0;
  int series = 0;
  double deadline = 0.0;
  std::string label;             // typed into the Parameters window
  std::string dataFile;          // the set recorded into
  bool menuShowsF5 = false;
  bool f5BroughtReplay = false;
  bool singleClickSelected = false;
  bool singleClickReplayed = true;
  bool doubleClickReplayed = false;
  bool shiftClickMarked = false;
  bool parametersShowTarget = false;
  bool labelStored = false;
  bool showBitCleared = false;
  int32_t traceColourBefore = -1;  // pixels of trace 1's colour after a replay, before and after
  int32_t traceColourAfter = -1;
  std::vector<std::string> screens;
};
Watched R;

TreeHandle& Trees() { return State_StimBase.Trees; }
TreeViewDescriptor* View() { return static_cast<TreeViewDescriptor*>(Trees().TreeDisplay); }

void Click(GfxPoint p, uint16_t modifiers = 0) {
  PostMouseMove_UiEvents(p.h, p.v, modifiers);
  PostClick_UiEvents(p.h, p.v, modifiers);
}

using world::ItemPoint;

GfxPoint Box(int32_t level, int32_t row) { return world::TreeBox(*View(), level, row); }

int16_t MenuItem(int16_t menu, const std::string& prefix) { return world::MenuItemStarting(menu, prefix); }

std::string MenuText(int16_t menu, int16_t item) {
  char text[NameLength_ModMenus] = "";
  GetItemText_ModMenus(menu, item, text);
  return text;
}

// Pixels of trace 1's colour in the oscilloscope's drawing area on the saved screen.
int32_t TraceColourPixels(const std::string& name) {
  const std::string file = R.folder + "/" + name;
  if (SaveScreen_DisplayScreen(file.c_str()) != 0) return -1;
  R.screens.push_back(file);
  // The oscilloscope's drawing area on the screen.
  return world::PixelsOfColour(file, world::ItemOnScreen(&Dialog_OsciDialog, Window_OsciDialog),
                               world::Rgb24(Settings_Setup.TraceRGB[1]));
}

// A series is done once the set holds it and nothing runs any more: a short
// series can start and end between two looks, so it is counted, not watched.
bool SeriesDone(int wanted) {
  const ProgramState& s = State_StimBase;
  if (s.Acquiring || s.ProtocolRunning) return false;
  void* group = Get_Tree(Trees().DataRoot, Entries_Tree(Trees().DataRoot));
  return group != nullptr && Entries_Tree(group) >= wanted;
}

void* Series(int n) { return Get_Tree(Get_Tree(Trees().DataRoot, 1), n); }

// The potentiostat's control window offers protocols only; its first one records a series.
int32_t StartButton() {
  return R.kind == KindPotentiostat_StimBase ? FirstPrItem_ControlDialog : FirstPGItem_ControlDialog;
}

// The person, looking at the screen every 50 ms of the program's time.
void Person(int32_t, void*) {
  if (R.step < 99 && Now_SysClock() > R.deadline) {
    ADD_FAILURE() << "step " << R.step << " not reached in time";
    R.step = 99;
    PostQuit_UiEvents();
    return;
  }
  switch (R.step) {
    case 0:  // the windows are up: a new data file
      if (!Dialog_ControlDialog.isOpen || !Dialog_TreeDialog.isOpen) return;
      Settings_Setup.TraceRGB[1] = RGBColor{0xFFFF, 0, 0xFFFF};
      // The new set takes its automatic name.
      PostMenuChoice_UiEvents(FileMenu_ModMenus, MenuItem(FileMenu_ModMenus, "New..."));
      R.step = 1;
      return;
    case 1:  // the control window's first sequence button, twice
      if (!Trees().DataFile.open) return;
      Click(ItemPoint(&Dialog_ControlDialog, StatusItem_ControlDialog));
      Click(ItemPoint(&Dialog_ControlDialog, StartButton()));
      R.step = 2;
      return;
    case 2:
      if (!SeriesDone(1)) return;
      Click(ItemPoint(&Dialog_ControlDialog, StartButton()));
      R.step = 3;
      return;
    case 3: {  // the key F5 brings the Replay window, its menu item says so
      if (!SeriesDone(2)) return;
      const int32_t entry = StringToTarget_WindowSwitch("Replay");
      R.menuShowsF5 = entry >= 0 && MenuText(SwitchMenu_WindowSwitch, int16_t(FirstSwitchItem_WindowSwitch + entry))
                                            .rfind("Replay  (F5)", 0) == 0;
      PostKey_UiEvents(KeyF5_UiEvents, 0, 0);
      R.step = 4;
      return;
    }
    case 4:  // to the first sweep of the tree, which is the first series'
      if (FrontWindow_UiWindows() != Dialog_TreeDialog.macWindow || View() == nullptr || !View()->Valid) return;
      R.f5BroughtReplay = true;
      TraceColourPixels("replay-tree.png");
      Click(ItemPoint(&Dialog_TreeDialog, ScrollHome_TreeDialog));
      R.step = 5;
      return;
    case 5:  // a click on the first series: the target, no replay
      if (Trees().Sweep != Get_Tree(Series(1), 1) || Trees().Level != 3) return;
      Trees().LastValid = false;
      Advance_SysClock(1.0);
      Click(Box(2, View()->SelectedRow));
      R.step = 51;
      return;
    case 51:  // then right to its first sweep, and a double click on it
      if (Trees().Series != Series(1) || Trees().Level != 2) return;
      R.singleClickSelected = true;
      R.singleClickReplayed = Trees().LastValid;
      Click(ItemPoint(&Dialog_TreeDialog, ScrollRight_TreeDialog));
      R.step = 6;
      return;
    case 6: {
      if (Trees().Level != 3) return;
      Advance_SysClock(1.0);
      const GfxPoint p = Box(3, View()->SelectedRow);
      Click(p);
      PostClick_UiEvents(p.h, p.v, 0);
      R.step = 7;
      return;
    }
    case 7:  // the oscilloscope looked at
      if (!Trees().LastValid || Replaying_TreeProcs) return;
      R.doubleClickReplayed = Trees().LastSweep == Get_Tree(Series(1), 1);
      PostMenuChoice_UiEvents(SwitchMenu_WindowSwitch,
                              int16_t(FirstSwitchItem_WindowSwitch + StringToTarget_WindowSwitch("Oscilloscope")));
      R.step = 71;
      return;
    case 71:
      if (FrontWindow_UiWindows() != Dialog_OsciDialog.macWindow) return;
      R.traceColourBefore = TraceColourPixels("replayed.png");
      PostKey_UiEvents(KeyF5_UiEvents, 0, 0);  // the Replay window forward again
      R.step = 72;
      return;
    case 72: {  // shift marks the second series' first sweep
      if (FrontWindow_UiWindows() != Dialog_TreeDialog.macWindow) return;
      Advance_SysClock(1.0);
      Click(Box(3, Entries_Tree(Series(1)) + 1), ShiftKey_UiEvents);
      R.step = 8;
      return;
    }
    case 8: {  // the Parameters window from the window menu
      void* sweep = Get_Tree(Series(2), 1);
      if (Trees().Sweep != sweep) return;
      R.shiftClickMarked = GetMark_Tree(sweep) && GetMark_Tree(Get_Tree(sweep, 1));
      PostMenuChoice_UiEvents(SwitchMenu_WindowSwitch,
                              int16_t(FirstSwitchItem_WindowSwitch + StringToTarget_WindowSwitch("Parameters")));
      R.step = 9;
      return;
    }
    case 9:  // it shows the target; its sweep pane, and a label typed
      if (FrontWindow_UiWindows() != Dialog_ShowPulsed.macWindow) return;
      R.parametersShowTarget = std::string(ItemVector_ShowPulsedBase[252]->text) == "SWEEP_1_2_1";
      Click(ItemPoint(&Dialog_ShowPulsed, SweepPane_ShowPulsedFill));
      R.step = 10;
      return;
    case 10:
      if (Dialog_ShowPulsed.activePane != 4) return;
      Click(ItemPoint(&Dialog_ShowPulsed, 255));
      R.step = 11;
      return;
    case 11:  // typed once the text line is open
      if (!Editting_LineEditor) return;
      PostText_UiEvents(R.label + "\r");
      R.step = 12;
      return;
    case 12:  // the Trace Properties from the Display menu
      if (Editting_LineEditor) return;
      R.labelStored = std::string(static_cast<SweepRecord*>(Get_Tree(Series(2), 1))->Label) == R.label;
      PostMenuChoice_UiEvents(DisplayMenu_MainMenus, MenuItem(DisplayMenu_MainMenus, "Trace Properties"));
      R.step = 13;
      return;
    case 13:  // trace 1 not shown, then Done
      if (FrontWindow_UiWindows() != Dialog_TraceProperty.macWindow) return;
      Click(ItemPoint(&Dialog_TraceProperty, 1 + 8));
      Click(ItemPoint(&Dialog_TraceProperty, Done_TraceProperty));
      R.step = 14;
      return;
    case 14:  // the oscilloscope wiped, for the next replay to draw afresh
      if (Dialog_TraceProperty.isShown) return;
      R.showBitCleared = (Settings_Setup.DrawKind[1] & ShowBit_TraceProperty) == 0;
      PostMenuChoice_UiEvents(SwitchMenu_WindowSwitch,
                              int16_t(FirstSwitchItem_WindowSwitch + StringToTarget_WindowSwitch("Oscilloscope")));
      R.step = 141;
      return;
    case 141:
      if (FrontWindow_UiWindows() != Dialog_OsciDialog.macWindow) return;
      Click(ItemPoint(&Dialog_OsciDialog, Wipe_OsciDialog));
      PostKey_UiEvents(KeyF5_UiEvents, 0, 0);  // the Replay window forward
      R.step = 15;
      return;
    case 15: {
      if (FrontWindow_UiWindows() != Dialog_TreeDialog.macWindow) return;
      Advance_SysClock(1.0);
      Trees().LastValid = false;
      Click(ItemPoint(&Dialog_TreeDialog, ScrollHome_TreeDialog));
      R.step = 16;
      return;
    }
    case 16: {  // the first sweep again, double-clicked
      if (Trees().Level != 3 || Trees().Sweep != Get_Tree(Series(1), 1)) return;
      Advance_SysClock(1.0);
      const GfxPoint p = Box(3, View()->SelectedRow);
      Click(p);
      PostClick_UiEvents(p.h, p.v, 0);
      R.step = 18;
      return;
    }
    case 18:
      if (!Trees().LastValid || Replaying_TreeProcs) return;
      PostMenuChoice_UiEvents(SwitchMenu_WindowSwitch,
                              int16_t(FirstSwitchItem_WindowSwitch + StringToTarget_WindowSwitch("Oscilloscope")));
      R.step = 181;
      return;
    case 181:  // then the marked targets to a file, with the data points
      if (FrontWindow_UiWindows() != Dialog_OsciDialog.macWindow) return;
      R.traceColourAfter = TraceColourPixels("without-trace1.png");
      NewSelection_TreeProcs(Trees().DataRoot, false);
      FlagsPtr_ShowPulsedBase[378] = 1;  // "Data Points"
      PostMenuChoice_UiEvents(SwitchMenu_WindowSwitch,
                              int16_t(FirstSwitchItem_WindowSwitch + StringToTarget_WindowSwitch("Parameters")));
      R.step = 19;
      return;
    case 19:
      if (FrontWindow_UiWindows() != Dialog_ShowPulsed.macWindow) return;
      PushPath_UiResponder(R.folder + "/Browse.asc");
      Click(ItemPoint(&Dialog_ShowPulsed, MarkedToFile_ShowPulsedFill));
      R.step = 20;
      return;
    case 20:
      if (!fs::exists(R.folder + "/Browse.asc")) return;
      R.dataFile = Trees().FilePath;
      PostQuit_UiEvents();
      R.step = 21;
      return;
    default:
      return;
  }
}

std::string SettingsPath;

void StartProgram() {
  ProgramKind_StimBase = R.kind;
  AmplOnly_StimBase = false;
  InitAllModules_StelInitialize();
  Settings_Setup.ADBoard = Brio3_Brio;
  // The amplifier's stimulus output and current input on the board's first
  // channels, as a configured set-up has them.
  Settings_Setup.HoldOut = 0;
  Settings_Setup.CurrentIn = 0;
  Settings_Setup.AskForData = false;
  // The Replay window wide enough for the sweeps' column.
  Settings_Setup.TreeWidth = 300;
  ASSERT_TRUE(StoreSettings_SetupProcs(false, false));
  R.deadline = Now_SysClock() + 900.0;
  const int32_t timer = InstallEventLoopTimer_UiEvents(0.05, 0.05, Person, nullptr);
  Run_Stellion(R.kind, false);
  RemoveEventLoopTimer_UiEvents(timer);
}

std::string Run(const std::string& command) {
  std::string output;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return output;
  char buffer[512];
  while (fgets(buffer, sizeof buffer, pipe) != nullptr) output += buffer;
  pclose(pipe);
  return output;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

void Browse(uint8_t kind) {
  IOTestFolder tmp;
  R = Watched{};
  R.kind = kind;
  R.label = kind == KindPotentiostat_StimBase ? "Browsed pot" : "Browsed pc";
  R.folder = tmp.Root();
  if (!R.folder.empty() && R.folder.back() == '/') R.folder.pop_back();
  ::setenv("QUORIX_HOME", R.folder.c_str(), 1);
  SettingsPath = tmp / "Quorix.set";
  // F5 for two windows: the lower entry, the Replay window, takes it.
  std::ofstream(tmp / "Quorix.key") << "MACRO-FILE 900\n\n; MACRO-FILE -> Menu Keys\n"
                                    << "  @  Windows            \"Parameters\"            Key F5\n"
                                    << "  @  Windows            \"Replay\"                Key F5\n";
  // The potentiostat's first protocol records a series of the sequence "Test".
  std::ofstream(tmp / "DefProtPot.pro") << "PROTOCOL-FILE 9\n\nPROTOCOL  \"Browse\"\nSeries  ( 0.000s): \"Test\",\"\",\"\"\n";
  whole_program::Run(SettingsPath, StartProgram);

  EXPECT_EQ(R.step, 21);
  EXPECT_TRUE(R.menuShowsF5) << "the Windows menu's Replay item shows its key";
  EXPECT_TRUE(R.f5BroughtReplay);
  EXPECT_TRUE(R.singleClickSelected);
  EXPECT_FALSE(R.singleClickReplayed) << "a single click only updates the target";
  EXPECT_TRUE(R.doubleClickReplayed);
  EXPECT_TRUE(R.shiftClickMarked);
  EXPECT_TRUE(R.parametersShowTarget);
  EXPECT_TRUE(R.labelStored);
  EXPECT_TRUE(R.showBitCleared);
  EXPECT_GT(R.traceColourBefore, 50) << "trace 1 drawn in the first replay";
  EXPECT_EQ(R.traceColourAfter, 0) << "not shown in the replay after the trace properties";

  // The listing of the marked targets against the data file's walker.
  const std::string here = std::string(QUORIX_TEST_DATA).substr(0, std::string(QUORIX_TEST_DATA).rfind('/'));
  const std::string root = here + "/../..";
  const std::string listing = Run("/usr/bin/python3 '" + root + "/browser/tests/listing_parser.py' columns '" +
                                  R.folder + "/Browse.asc' 16 ', '");
  EXPECT_EQ(listing.find("error"), std::string::npos) << listing;
  const std::string walked = Run("/usr/bin/python3 '" + root + "/datafiles/tests/dat_walker.py' decode '" +
                                 R.dataFile + "' '" + R.folder + "/samples.f64'");
  std::map<std::string, std::string> points;  // "g_s_w_t" -> points, from the walker
  for (const std::string& line : Lines(walked)) {
    char g[8], s[8], w[8], t[8], n[16];
    if (std::sscanf(line.c_str(), "trace %7s %7s %7s %7s %15s", g, s, w, t, n) == 5)
      points[std::string(g) + "_" + s + "_" + w + "_" + t] = n;
  }
  ASSERT_FALSE(points.empty()) << walked;
  int32_t traces = 0;
  for (const std::string& line : Lines(listing)) {
    if (line.rfind("record TRACE_", 0) != 0) continue;
    const std::string fields = line.substr(13);  // after "record TRACE_"
    const std::string id = fields.substr(0, fields.find('|'));
    std::vector<std::string> values;
    std::istringstream in(fields);
    for (std::string v; std::getline(in, v, '|');) values.push_back(v);
    ASSERT_GE(values.size(), 2u) << line;
    ++traces;
    ASSERT_TRUE(points.count(id)) << id << "\n" << walked;
    ASSERT_GE(values.size(), 3u) << line;
    EXPECT_EQ(values[2], points[id]) << id << ": the data points";
    EXPECT_EQ(id.rfind("1_2_1_", 0), 0u) << "only the marked sweep's traces: " << id;
  }
  EXPECT_GT(traces, 0) << listing;
  // The label typed went into the file with the set.
  EXPECT_NE(listing.find("record SWEEP_1_2_1|" + R.label), std::string::npos) << listing;
}

TEST(BrowseOnScreen, ThePatchClampProgramBrowsesTwoRecordedSeries) { Browse(KindPatchClamp_StimBase); }

TEST(BrowseOnScreen, ThePotentiostatProgramBrowsesTwoRecordedSeries) { Browse(KindPotentiostat_StimBase); }

}  // namespace
