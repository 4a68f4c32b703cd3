// The whole program on the simulated board, as a person makes an analysis
// method and sees it run: "Analysis" from the window list, a new method whose
// function becomes a Mean of trace 1 in the drawn "Function Type" dialog,
// graph 1 shown in Analysis Window 1, the "IV" sequence started from the
// control window. The notebook gets the header and one line per sweep, the
// graph one point per sweep; the method saved as an analysis file is what a
// fresh start analyses with.
#include <cairo.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "analysis/OnlineBase.h"
#include "analysis/OnlineFill.h"
#include "analysis/OnlineGraphs.h"
#include "analysis/OnlineRun.h"
#include "analysiseditor/OnlineDialog.h"
#include "analysiseditor/OnlineFunction.h"
#include "app/ExecStellion.h"
#include "app/StelInitialize.h"
#include "app/Stellion.h"
#include "appenv/Graphics.h"
#include "appenv/MacEnv.h"
#include "browser/WindowSwitch.h"
#include "daq/Brio.h"
#include "dialogs/ModDialog.h"
#include "dialogs/ModDialogTools.h"
#include "display/ControlDialog.h"
#include "display/OsciDialog.h"
#include "platform/display/DisplayScreen.h"
#include "platform/sim/SimWorld.h"
#include "platform/sys/SysClock.h"
#include "platform/ui/UiEvents.h"
#include "platform/ui/UiResponder.h"
#include "platform/ui/UiWindows.h"
#include "runtime/TermIO.h"
#include "stimulus/PgfPool.h"
#include "stimulus/Stim.h"
#include "storage/SetupProcs.h"
#include "storage/StimBase.h"
#include "storage/Tree.h"
#include "storage/tests/IOTestFolder.h"
#include "storage/tests/NotebookLines.h"

namespace {

constexpr int32_t IvSweeps = 5;

// What the person saw and did, filled in while the program runs.
struct Watched {
  std::string folder;
  bool makeMethod = true;  // the first run makes the method, the second only runs it
  int step = 0;
  bool sawAcquiring = false;
  int32_t points = 0;           // the graph's points after the series
  int32_t pointsOnScreen = 0;   // points with a pixel of their entry's colour at their place
  int32_t columns = 0;          // the points' distinct columns on the screen
  std::vector<std::string> notebook;
  double deadline = 0.0;
};
Watched R;
uint8_t Kind = KindPatchClamp_StimBase;

void At(DialogRecord* dialog, const GfxRect& f, int32_t dx, int16_t& h, int16_t& v) {
  int32_t gh = 0, gv = 0;
  LocalToGlobal_ModDialogTools(dialog, dx < 0 ? (f.left + f.right) / 2 : f.left + dx, (f.top + f.bottom) / 2, gh,
                               gv);
  h = int16_t(gh);
  v = int16_t(gv);
}
// A click into an item (dx: that far from its left edge, else its middle).
void ClickAt(DialogRecord* dialog, DialogItem* item, int32_t dx = -1) {
  int16_t h = 0, v = 0;
  At(dialog, item->frame, dx, h, v);
  PostMouseMove_UiEvents(h, v, 0);
  PostClick_UiEvents(h, v, 0);
}
// A list choice: press on the list, move to entry (0 the first) of the
// popup that opens with the present entry under the pointer, release.
void ChooseAt(DialogRecord* d, DialogItem* it, int32_t entry) {
  constexpr int32_t EntryHeight = 18;
  constexpr int32_t TopBorder = 1;
  const int32_t present = it->valueAddress != nullptr ? *static_cast<const uint8_t*>(it->valueAddress) : 0;
  int32_t h = 0, v = 0;
  LocalToGlobal_ModDialogTools(d, it->frame.left, it->frame.top + it->textV - 12, h, v);
  const int32_t popupTop = v - (TopBorder + present * EntryHeight);
  int32_t ph = 0, pv = 0;
  LocalToGlobal_ModDialogTools(d, it->frame.left + 10, (it->frame.top + it->frame.bottom) / 2, ph, pv);
  PostMouseMove_UiEvents(int16_t(ph), int16_t(pv), 0);
  PostMouseDown_UiEvents(int16_t(ph), int16_t(pv), 0);
  const int32_t ev = popupTop + TopBorder + entry * EntryHeight + EntryHeight / 2;
  PostMouseMove_UiEvents(int16_t(h + 30), int16_t(ev), 0);
  PostMouseUp_UiEvents(int16_t(h + 30), int16_t(ev), 0);
}

DialogItem* Analysis(int32_t item) { return ItemVector_OnlineBase[item]; }
void ClickAnalysis(int32_t item, int32_t dx = -1) { ClickAt(&Dialog_OnlineDialog, Analysis(item), dx); }
bool InFront(const DialogRecord& d) { return FrontWindow_UiWindows() == d.macWindow; }

int32_t SwitchEntry(const char* name) {
  for (int32_t i = 0; i < Entries_WindowSwitch; ++i)
    if (std::strcmp(SwitchList_WindowSwitch[i].name, name) == 0) return i;
  return -1;
}

struct Rgb {
  int r, g, b;
  bool operator==(const Rgb&) const = default;
};

// The saved screen read back: each point of graph 1 has a pixel of its
// entry's colour at its place in the plot.
void LookAtTheGraph() {
  const GraphDescriptor& d = GraphDescr_OnlineGraphs[0];
  R.points = d.LastIndex + 1;
  const std::string file = R.folder + "/screen.png";
  ASSERT_EQ(SaveScreen_DisplayScreen(file.c_str()), 0);
  cairo_surface_t* png = cairo_image_surface_create_from_png(file.c_str());
  ASSERT_EQ(cairo_surface_status(png), CAIRO_STATUS_SUCCESS);
  const uint16_t* c = OnlineMethod_OnlineBase->Graphs[0].Entries[0].Color;
  const Rgb colour{c[0] >> 8, c[1] >> 8, c[2] >> 8};
  const int32_t width = cairo_image_surface_get_width(png);
  const int32_t height = cairo_image_surface_get_height(png);
  const unsigned char* data = cairo_image_surface_get_data(png);
  const int32_t stride = cairo_image_surface_get_stride(png);
  auto pixel = [&](int32_t h, int32_t v) -> Rgb {
    if (h < 0 || v < 0 || h >= width || v >= height) return {-1, -1, -1};
    uint32_t p = 0;
    std::memcpy(&p, data + v * stride + h * 4, 4);
    return {int((p >> 16) & 0xFF), int((p >> 8) & 0xFF), int(p & 0xFF)};
  };
  int32_t index = 0;
  int32_t state = 0;
  std::vector<int32_t> columns;
  while (d.Layout.Plot != nullptr && ForEachDo_OnlineRun(0, true, index, state)) {
    int32_t h = 0, v = 0;
    WindowToGlobal_Graphics(d.Layout.Plot, GetResult_X_OnlineRun(index, 0, 0), GetResult_Y_OnlineRun(index, 0, 0), h,
                            v);
    bool seen = false;
    for (int32_t dh = -3; dh <= 3; ++dh)
      for (int32_t dv = -3; dv <= 3; ++dv) seen = seen || pixel(h + dh, v + dv) == colour;
    R.pointsOnScreen += seen ? 1 : 0;
    if (std::find(columns.begin(), columns.end(), h) == columns.end()) columns.push_back(h);
  }
  R.columns = int32_t(columns.size());
  cairo_surface_destroy(png);
}

// Where the person stands when a step is not reached: the current method's
// graph 1, the questions asked and the notebook.
std::string Situation() {
  std::string all;
  if (const MethodRecord* m = OnlineMethod_OnlineBase) {
    char text[160];
    std::snprintf(text, sizeof text, " (method %s, graph 1 %s, entry 1 %s, window %d)", m->Name,
                  m->Graphs[0].Active ? "on" : "off", m->Graphs[0].Entries[0].Active ? "on" : "off",
                  int(OnlineRoot_OnlineBase->GraphWindow[0]));
    all = text;
  }
  for (const AskedQuestion& q : Asked_UiResponder()) all += "\nasked: " + q.message;
  for (const std::string& l : NotebookLines())
    if (!l.empty()) all += "\nnotebook: " + l;
  return all;
}

// The person, looking at the screen every 50 ms of the program's time.
void Person(int32_t, void*) {
  const ProgramState& s = State_StimBase;
  if (R.step < 20 && Now_SysClock() > R.deadline) {
    ADD_FAILURE() << "step " << R.step << " not reached in time" << Situation();
    R.step = 20;
    PostQuit_UiEvents();
    return;
  }
  switch (R.step) {
    case 0:  // the windows are up: "Analysis" from the window list
      if (!Dialog_ControlDialog.isOpen || !Dialog_OnlineDialog.isOpen || FirstSwitchItem_WindowSwitch == 0) return;
      if (!R.makeMethod) {
        R.step = 11;
        return;
      }
      PostMenuChoice_UiEvents(SwitchMenu_WindowSwitch,
                              int16_t(FirstSwitchItem_WindowSwitch + SwitchEntry("Analysis")));
      R.step = 1;
      return;
    case 1:  // "New": a method named "IV-Mean", no settings copied
      if (!InFront(Dialog_OnlineDialog)) return;
      PushText_UiResponder("IV-Mean");
      PushButton_UiResponder(2);
      ClickAnalysis(New_OnlineFill);
      R.step = 2;
      return;
    case 2:  // its function's type changed in the Function Type dialog
      if (OnlineMethod_OnlineBase == nullptr || std::strcmp(OnlineMethod_OnlineBase->Name, "IV-Mean") != 0) return;
      ClickAnalysis(ChangeFuncKind_OnlineFill);
      R.step = 3;
      return;
    case 3:  // "Mean"
      if (!Dialog_OnlineFunction.isVisible || !InFront(Dialog_OnlineFunction)) return;
      ClickAt(&Dialog_OnlineFunction, Dialog_OnlineFunction.items[10 + 3]);
      R.step = 4;
      return;
    case 4:  // "Done"
      if (OnlineFunction_OnlineBase == nullptr || OnlineFunction_OnlineBase->Kind != 10) return;
      ClickAt(&Dialog_OnlineFunction, Dialog_OnlineFunction.items[1]);
      R.step = 5;
      return;
    case 5:  // a second function, the sweep count, for the X axis
      if (Dialog_OnlineFunction.isVisible || !InFront(Dialog_OnlineDialog)) return;
      ClickAnalysis(NewFunction_OnlineFill);
      R.step = 6;
      return;
    case 6:
      if (!Dialog_OnlineFunction.isVisible || !InFront(Dialog_OnlineFunction)) return;
      ClickAt(&Dialog_OnlineFunction, Dialog_OnlineFunction.items[0 + 3]);
      R.step = 7;
      return;
    case 7:
      if (OnlineFunction_OnlineBase == nullptr || OnlineFunction_OnlineBase->Kind != 0) return;
      ClickAt(&Dialog_OnlineFunction, Dialog_OnlineFunction.items[1]);
      R.step = 8;
      return;
    case 8: {  // graph 1 in Analysis Window 1, on, its first entry the mean against the sweep count
      if (Dialog_OnlineFunction.isVisible || !InFront(Dialog_OnlineDialog)) return;
      const DialogItem* row = Analysis(GraphWin1_OnlineFill);
      ClickAnalysis(GraphWin1_OnlineFill, row->specific.check.box.left - row->frame.left + 3);
      ChooseAt(&Dialog_OnlineDialog, Analysis(Gr1Active_OnlineFill), 1);
      ClickAnalysis(ENr1_OnlineFill);
      ChooseAt(&Dialog_OnlineDialog, Analysis(EnX0_OnlineFill), 1);
      R.step = 9;
      return;
    }
    case 9: {  // saved as an analysis file
      const GraphRecord& g = OnlineMethod_OnlineBase->Graphs[0];
      if (!g.Active || !g.Entries[0].Active || g.Entries[0].XFunction != 2 || g.Entries[0].YFunction != 1 ||
          OnlineRoot_OnlineBase->GraphWindow[0] != 1)
        return;
      PushPath_UiResponder(R.folder + "/Mean.onl");
      ClickAnalysis(Save_OnlineFill);
      R.step = 10;
      return;
    }
    case 10:
      if (!std::filesystem::exists(R.folder + "/Mean.onl")) return;
      R.step = 11;
      return;
    case 11:  // the control window from the window list, then its "IV" button
      PostMenuChoice_UiEvents(SwitchMenu_WindowSwitch,
                              int16_t(FirstSwitchItem_WindowSwitch + SwitchEntry("Control Window")));
      R.step = 12;
      return;
    case 12:
      if (!InFront(Dialog_ControlDialog)) return;
      ClickAt(&Dialog_ControlDialog, ItemVector_ControlDialog[FirstPGItem_ControlDialog + 2]);
      R.step = 13;
      return;
    case 13:  // the series runs, then ends; Analysis Window 1 to the front
      if (s.Acquiring) R.sawAcquiring = true;
      if (!R.sawAcquiring || s.Acquiring || s.ProtocolRunning) return;
      R.notebook = NotebookLines();
      PostMenuChoice_UiEvents(SwitchMenu_WindowSwitch,
                              int16_t(FirstSwitchItem_WindowSwitch + SwitchEntry("Analysis Window 1")));
      R.step = 14;
      return;
    case 14:
      if (!InFront(GraphDialog1_OnlineDialog)) return;
      LookAtTheGraph();
      PostQuit_UiEvents();
      R.step = 20;
      return;
    default:
      return;
  }
}

std::string SettingsPath;

// The stimulus pool of the set-up: the default "Test" and an "IV" of five
// sweeps stepping its middle segment from -80 mV by 20 mV, analysed with the
// method "IV-Mean" when the pool names the methods.
void StoreStimulusPool() {
  ASSERT_TRUE(GenDefPool_PgfPool());
  StimulationRecord* iv = GenDefStimulus_PgfPool(*Hook_PgfPoolTree_PgfBase, *Hook_PgfPoolRoot_PgfBase, "IV");
  ASSERT_NE(iv, nullptr);
  iv->NumberSweeps = IvSweeps;
  std::snprintf(iv->AnalysisName, sizeof iv->AnalysisName, "IV-Mean");
  StimSegmentRecord* step = Segment_Stim(Channel_Stim(iv, 1), 2);
  ASSERT_NE(step, nullptr);
  step->Voltage = -0.08;
  step->VoltageIncMode = Increase_Stim;
  step->DeltaVIncrement = 0.02;
  std::snprintf(Settings_Setup.PgfFile, sizeof Settings_Setup.PgfFile, "%s/IV.pgf", R.folder.c_str());
  ASSERT_TRUE(Save_PgfPool());
}

std::string AnalysisFile;

void StartProgram() {
  ProgramKind_StimBase = Kind;
  AmplOnly_StimBase = false;
  InitAllModules_StelInitialize();
  Settings_Setup.ADBoard = Brio3_Brio;
  Settings_Setup.HoldOut = 0;
  Settings_Setup.CurrentIn = 0;
  Settings_Setup.AskForData = false;
  // The sequence buttons shown in the control window, which the
  // potentiostat's configuration hides at first.
  Settings_Setup.HideCtrlPGF = false;
  Settings_Setup.OnlineShow = false;
  Settings_Setup.OnlineControl = 1;
  std::snprintf(Settings_Setup.OnlineFile, sizeof Settings_Setup.OnlineFile, "%s", AnalysisFile.c_str());
  StoreStimulusPool();
  ASSERT_TRUE(StoreSettings_SetupProcs(false, false));
  R.deadline = Now_SysClock() + 900.0;
  const int32_t timer = InstallEventLoopTimer_UiEvents(0.05, 0.05, Person, nullptr);
  Run_Stellion(Kind, false);
  RemoveEventLoopTimer_UiEvents(timer);
}

// One run of the program as it starts from its configuration.
void RunProgram(const IOTestFolder& tmp) {
  SettingsPath = tmp / "Quorix.set";
  SetVirtual_SysClock(true, 1000.0);
  std::string message;
  ASSERT_TRUE(Start_SimWorld("", message)) << message;
  Reset_UiResponder();
  ResetInput_UiEvents();
  while (UiWindowRef w = GetWindowList_UiWindows()) DisposeWindow_UiWindows(w);
  EchoToStdout_TermIO = false;
  InitModule_ExecStellion();
  Hook_StartQuorix_ExecStellion = StartProgram;
  const char* arguments[] = {"quorix", SettingsPath.c_str(), "-nologo"};
  Run_MacEnv(3, arguments);
  Stop_SimWorld();
  SetVirtual_SysClock(false);
}

// The notebook's lines of the analysis: its header naming the mean, then one
// line per sweep, numbered.
void ExpectAnalysedSeries() {
  EXPECT_TRUE(R.sawAcquiring) << "the IV button started a series";
  size_t header = R.notebook.size();
  for (size_t i = 0; i < R.notebook.size(); ++i)
    if (R.notebook[i].find("Mean") != std::string::npos) header = i;
  ASSERT_LT(header, R.notebook.size()) << "no analysis header";
  int32_t lines = 0;
  for (size_t i = header + 1; i < R.notebook.size(); ++i) {
    const std::string& l = R.notebook[i];
    const size_t digits = l.find_first_not_of(' ');
    if (digits != std::string::npos && l.compare(digits, std::to_string(lines + 1).size(),
                                                 std::to_string(lines + 1)) == 0)
      ++lines;
  }
  EXPECT_EQ(lines, IvSweeps);
  EXPECT_EQ(R.points, IvSweeps);
  EXPECT_EQ(R.pointsOnScreen, IvSweeps);
  EXPECT_EQ(R.columns, IvSweeps);
}

class AnalysisOnScreen : public ::testing::TestWithParam<uint8_t> {};

TEST_P(AnalysisOnScreen, AMethodMadeInTheWindowAnalysesTheSeriesAndAFreshStartUsesItsFile) {
  IOTestFolder tmp;
  Kind = GetParam();
  R = Watched{};
  R.folder = tmp.Root();
  if (!R.folder.empty() && R.folder.back() == '/') R.folder.pop_back();
  AnalysisFile = R.folder + "/Missing.onl";
  RunProgram(tmp);
  EXPECT_EQ(R.step, 20);
  ExpectAnalysedSeries();
  ASSERT_TRUE(std::filesystem::exists(R.folder + "/Mean.onl"));

  // A fresh start with that file: the IV series is analysed with its method.
  const Watched first = R;
  R = Watched{};
  R.folder = first.folder;
  R.makeMethod = false;
  AnalysisFile = R.folder + "/Mean.onl";
  RunProgram(tmp);
  EXPECT_EQ(R.step, 20);
  ExpectAnalysedSeries();
}

INSTANTIATE_TEST_SUITE_P(Kinds, AnalysisOnScreen,
                         ::testing::Values(uint8_t(KindPatchClamp_StimBase), uint8_t(KindPotentiostat_StimBase)));

}  // namespace
