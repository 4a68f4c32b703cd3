// The whole program recording a photometry series on the simulated light
// path, as README's worked example has a person do it: a grating
// monochromator on DA 1 (calibrated as the program's defaults), a cell loaded
// with a ratio dye read on AD 1, "Photometry" "TILL Photonics" in the
// configuration, the dye's constants and the dark level typed into the
// "Photometry" window, the pool's "Test" made a photometry sequence in the
// pulse generator (channel 1 the wavelengths, 340 nm and 380 nm for 50 ms
// each, 20 cycles set in its "Photometry Parameters"; W1, W2, ratio and
// calcium on the four rows' AD lists) and executed.
//
// And the way a newcomer first went: channel 2 "use for Wavelength" on DA 1
// and EXECUTE, without a cycle of wavelengths: the alert, then the notebook
// says where the cycle is set, no series is made and the sequence is what
// the editor had left.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "app/StelInitialize.h"
#include "app/Stellion.h"
#include "app/tests/WholeProgram.h"
#include "appenv/ModMenus.h"
#include "browser/WindowSwitch.h"
#include "browser/tests/ScreenPlaces.h"
#include "configdialogs/SetupDialog.h"
#include "configdialogs/SetupDialogBase.h"
#include "daq/Brio.h"
#include "datafiles/TreeTools.h"
#include "dialogs/ModDialog.h"
#include "dialogs/ModDialogTools.h"
#include "display/ControlDialog.h"
#include "display/Display.h"
#include "pgfeditor/PgfBase.h"
#include "pgfeditor/PgfDialog.h"
#include "pgfeditor/PgfFill.h"
#include "photometry/Photometry.h"
#include "photometry/PhotometryPgf.h"
#include "platform/sim/SimLight.h"
#include "platform/sys/SysClock.h"
#include "platform/ui/UiEvents.h"
#include "platform/ui/UiResponder.h"
#include "platform/ui/UiWindows.h"
#include "stimulus/PgfPool.h"
#include "stimulus/Stim.h"
#include "storage/Setup.h"
#include "storage/SetupProcs.h"
#include "storage/StimBase.h"
#include "storage/Tree.h"
#include "storage/tests/IOTestFolder.h"
#include "storage/tests/NotebookLines.h"

namespace {

// README's world: what the dye, the dark level and the calcium are.
constexpr double Dark = 0.05, Rmin = 0.3, Rmax = 6.0, KdSf = 1.2e-6, Sf = 4.0, Calcium = 400e-9;

std::string World() {
  char text[1024];
  std::snprintf(text, sizeof text,
                "[board]\nkind = brio3\nnumber = 65536\nloopback = no\n"
                "[light]\nkind = monochromator\ndac = 1\ngrating_offset = 1.82\ngrating_slope = 0.0725\n"
                "[fluorcell]\nemit1 = 1\ndark = %g\nrmin = %g\nrmax = %g\nkd_sf = %g\nca1 = 0:%g\n",
                Dark, Rmin, Rmax, KdSf, Calcium);
  return text;
}

// What the dye gives at the two wavelengths for the world's calcium: the
// bound fraction f = Ca / (Ca + Kd) with Kd = Kd x Sf / Sf; at 340 nm the
// free form gives Rmin and the bound Rmax / Sf, at 380 nm 1 and 1 / Sf.
struct Model {
  double w1, w2, ratio, calcium;
};
Model TheModel() {
  const double kd = KdSf / Sf;
  const double f = Calcium / (Calcium + kd);
  Model m{};
  m.w1 = Rmin * (1.0 - f) + Rmax / Sf * f;
  m.w2 = (1.0 - f) + f / Sf;
  m.ratio = m.w1 / m.w2;
  m.calcium = KdSf * (m.ratio - Rmin) / (Rmax - m.ratio);
  return m;
}

enum class Way { Readme, NoCycle };

struct Trace {
  std::string label, unit;
  std::vector<float> points;
};

struct Watched {
  Way way = Way::Readme;
  int step = 0;
  double deadline = 0.0;
  double waitUntil = 0.0;
  std::string failure;
  int32_t seriesBefore = 0, seriesAfter = 0;
  std::vector<Trace> traces;
  double interval = 0.0;
  // The newcomer's sequence before and after EXECUTE.
  bool ownTimeBefore = false, ownTimeAfter = false;
  int32_t segmentsBefore = 0, segmentsAfter = 0, channelsBefore = 0, channelsAfter = 0;
  uint16_t stimToDacAfter = 0;
  std::vector<std::string> notebook;
  std::vector<std::string> asked;
};
Watched R;
constexpr int Done = 90;

StimulationRecord* TestSequence();

// The sequence as a failure shows it.
std::string Channels() {
  std::string text;
  StimulationRecord* s = TestSequence();
  for (int32_t n = 1; s != nullptr && n <= Entries_Tree(s); ++n) {
    const StimChannelRecord* c = Channel_Stim(s, n);
    char line[256];
    std::snprintf(line, sizeof line, "\n  channel %d: DA %d/%d options %d AD %d/%d kind %d link %d compression %d %d %d",
                  int(n), int(c->DacMode), int(c->DacChannel), int(c->StimToDac), int(c->AdcMode),
                  int(c->AdcChannel), int(c->PhotoKind), int(c->LinkChannel), int(c->CompressionFactor),
                  int(c->CompressionSkip), int(c->CompressionOffset));
    text += line;
    for (int32_t k = 1; k <= Entries_Tree(const_cast<StimChannelRecord*>(c)) && k <= 4; ++k) {
      const StimSegmentRecord* g = Segment_Stim(const_cast<StimChannelRecord*>(c), k);
      std::snprintf(line, sizeof line, " [%g %g]", g->Voltage, g->Duration);
      text += line;
    }
  }
  return text;
}

void Fail(const std::string& why) {
  R.failure = why + Channels();
  for (const std::string& line : NotebookLines()) R.failure += "\n  | " + line;
  for (const AskedQuestion& q : Asked_UiResponder()) R.failure += "\n  ? " + q.message;
  R.step = Done;
  State_StimBase.StopLoop = true;
}

bool Front(DialogRecord& d) { return d.isOpen && FrontWindow_UiWindows() == d.macWindow; }

StimulationRecord* TestSequence() {
  void* root = Hook_PgfPoolRoot_PgfBase != nullptr ? *Hook_PgfPoolRoot_PgfBase : nullptr;
  return FindSequence_PgfPool(root, ConstStringRef("Test"));
}

int32_t SeriesCount() {
  TreeNodeHeader* root = State_StimBase.Trees.Root;
  if (root == nullptr || Entries_Tree(root) < 1) return 0;
  return Entries_Tree(Get_Tree(root, Entries_Tree(root)));
}

SeriesRecord* NewestSeries() {
  TreeNodeHeader* root = State_StimBase.Trees.Root;
  if (root == nullptr || Entries_Tree(root) < 1) return nullptr;
  void* group = Get_Tree(root, Entries_Tree(root));
  return Entries_Tree(group) < 1 ? nullptr : static_cast<SeriesRecord*>(Get_Tree(group, Entries_Tree(group)));
}

std::vector<Trace> ReadTraces(SeriesRecord* series) {
  std::vector<Trace> traces;
  if (series == nullptr || Entries_Tree(series) < 1) return traces;
  auto* sweep = static_cast<SweepRecord*>(Get_Tree(series, 1));
  int32_t count = 0;
  TraceRecord* trace = nullptr;
  while (NextTraceByTraceCount_Display(sweep, count, trace)) {
    Trace t;
    t.label = trace->Label;
    t.unit = trace->YUnit;
    if (const float* data = GetTraceData_Display(series, sweep, trace, true))
      t.points.assign(data, data + trace->LoadedPoints);
    traces.push_back(t);
  }
  return traces;
}

DialogItem* Named(DialogRecord& d, const char* name) {
  for (int32_t i = 1; d.items != nullptr && i <= d.lastItem; ++i)
    if (std::string(d.items[i]->name) == name) return d.items[i];
  return nullptr;
}

int32_t NumberOf(DialogRecord& d, const char* name) {
  for (int32_t i = 1; d.items != nullptr && i <= d.lastItem; ++i)
    if (std::string(d.items[i]->name) == name) return i;
  return 0;
}

int32_t Row(int32_t r, int32_t k) { return ChnItem_PgfFill(r, k); }
int32_t Column(int32_t c, int32_t k) { return SegItem_PgfFill(c, k); }

// The pulse generator's items as the framework runs a choice.
void Choose(int32_t item, uint8_t entry) { whole_program::Choose(&Dialog_PgfDialog, item, entry); }
void Mark(int32_t item, int32_t bit) { whole_program::Mark(&Dialog_PgfDialog, item, bit); }
void Type(int32_t item, double value) { whole_program::Type(&Dialog_PgfDialog, item, value); }

// Channel 1 the wavelengths: DA 1, "use for Wavelength", its first two
// segments 340 nm and 380 nm for 50 ms each.
void MakeChannelOneTheWavelengths() {
  Choose(Row(1, ChanDA_PgfFill), 1);
  Mark(Row(1, ChanStimID_PgfFill), 4);
  whole_program::Act(&Dialog_PgfDialog, Row(1, Chan_PgfFill));
  const double wavelengths[2] = {340.0, 380.0};
  for (int32_t c = 1; c <= 2; ++c) {
    Choose(Column(c, Vtype_PgfFill), 0);  // "val"
    Type(Column(c, Ampl_PgfFill), wavelengths[c - 1]);
    Type(Column(c, Dur_PgfFill), 0.05);
  }
  whole_program::ClickAt(&Dialog_PgfDialog, Dialog_PgfDialog.items[Photometry_PgfFill]);
}

void Person(int32_t, void*) {
  if (R.deadline == 0.0) R.deadline = Now_SysClock() + 900.0;
  if (R.step < Done && Now_SysClock() > R.deadline) return Fail("step " + std::to_string(R.step) + " not reached in time");
  switch (R.step) {
    case 0:  // the windows are up: a data file to record into
      if (!Dialog_ControlDialog.isOpen) return;
      PostMenuChoice_UiEvents(FileMenu_ModMenus, world::MenuItemStarting(FileMenu_ModMenus, "New..."));
      R.step = 1;
      return;
    case 1:  // the configuration's "Photometry": "TILL Photonics"
      if (!State_StimBase.Trees.DataFile.open) return;
      ToSetup_WindowSwitch();
      R.step = 2;
      return;
    case 2:
      if (!Dialog_SetupDialog.isOpen) return;
      whole_program::Play(&Dialog_SetupDialog, Photo_SetupDialogBase, 1);
      R.step = 3;
      return;
    case 3: {  // the "Photometry" window: the dye's constants and the dark level
      if (Settings_Setup.PhotoKind != 1) return Fail("Photometry not on");
      if (!Front(Dialog_Photometry)) return;
      if (R.way == Way::Readme) {
        const std::pair<const char*, double> typed[] = {{"Rmax", Rmax}, {"Rmin", Rmin}, {"Kd", KdSf},
                                                        {"Background1", Dark}, {"Background2", Dark}};
        for (const auto& [name, value] : typed) {
          const int32_t item = NumberOf(Dialog_Photometry, name);
          if (item == 0) return Fail(std::string("no item ") + name);
          whole_program::Play(&Dialog_Photometry, item, value);
        }
      }
      ToPGF_WindowSwitch();
      R.step = 4;
      return;
    }
    case 4:  // the pulse generator on "Test"
      if (!Front(Dialog_PgfDialog)) return;
      if (GetCurrentSequence_PgfDialog() != TestSequence()) return Fail("Test is not the editor's sequence");
      if (R.way == Way::NoCycle) {
        Choose(Row(2, ChanDA_PgfFill), 1);
        Mark(Row(2, ChanStimID_PgfFill), 4);
        StimulationRecord* test = TestSequence();
        R.channelsBefore = Entries_Tree(test);
        StimChannelRecord* c = Channel_Stim(test, 2);
        if (c == nullptr) return Fail("no channel 2");
        R.ownTimeBefore = c->OwnSegmentTime;
        R.segmentsBefore = Entries_Tree(c);
        R.seriesBefore = SeriesCount();
        whole_program::ClickAt(&Dialog_PgfDialog, Dialog_PgfDialog.items[Execute_PgfFill]);
        R.waitUntil = Now_SysClock() + 2.0;
        R.step = 20;
        return;
      }
      MakeChannelOneTheWavelengths();
      R.step = 5;
      return;
    case 5: {  // "Photometry Parameters": 2 segments a cycle, 20 cycles
      if (!Front(Dialog_PhotometryPgf)) return;
      DialogRecord* d = &Dialog_PhotometryPgf;
      whole_program::Play(d, NumberOf(*d, "PhotoSegmentNo"), 2);
      whole_program::Play(d, NumberOf(*d, "PhotoMaxCycles"), 20);
      whole_program::ClickAt(d, Named(*d, "PhotoDone"));
      R.step = 6;
      return;
    }
    case 6: {  // the traces on the four rows' AD lists, then EXECUTE
      if (Dialog_PhotometryPgf.isShown || !Front(Dialog_PgfDialog)) return;
      // "Photo_W1", "Photo_W2", "Photo_R", "Photo_Ca"
      const uint8_t entries[4] = {64, 65, 67, 68};
      for (int32_t r = 1; r <= 4; ++r) Choose(Row(r, ChanAD_PgfFill), entries[r - 1]);
      R.seriesBefore = SeriesCount();
      R.interval = TestSequence()->SampleInterval;
      whole_program::ClickAt(&Dialog_PgfDialog, Dialog_PgfDialog.items[Execute_PgfFill]);
      R.step = 7;
      return;
    }
    case 7: {
      const ProgramState& state = State_StimBase;
      if (SeriesCount() == R.seriesBefore || state.Acquiring || state.ProtocolRunning) return;
      R.seriesAfter = SeriesCount();
      R.traces = ReadTraces(NewestSeries());
      R.notebook = NotebookLines();
      for (const AskedQuestion& q : Asked_UiResponder()) R.asked.push_back(q.message);
      R.step = Done;
      State_StimBase.StopLoop = true;
      return;
    }
    case 20: {  // the refused EXECUTE answered; what it left
      if (Now_SysClock() < R.waitUntil || State_StimBase.Acquiring) return;
      StimulationRecord* test = TestSequence();
      R.channelsAfter = Entries_Tree(test);
      StimChannelRecord* c = Channel_Stim(test, 2);
      R.ownTimeAfter = c->OwnSegmentTime;
      R.segmentsAfter = Entries_Tree(c);
      R.stimToDacAfter = c->StimToDac;
      R.seriesAfter = SeriesCount();
      R.notebook = NotebookLines();
      for (const AskedQuestion& q : Asked_UiResponder()) R.asked.push_back(q.message);
      R.step = Done;
      State_StimBase.StopLoop = true;
      return;
    }
    default:
      return;
  }
}

void StartProgram() {
  ProgramKind_StimBase = KindPatchClamp_StimBase;
  AmplOnly_StimBase = false;
  InitAllModules_StelInitialize();
  // The start-up menu's "Pelo 40" and "Brio-3" on its first USB card.
  ConfigurationRecord& s = Settings_Setup;
  s.ActiveAmpl = 0;
  s.AmplVersion = 'A';
  s.ADBoard = Brio3_Brio;
  s.ADBoardNo = 3;
  s.AskForData = false;
  ASSERT_TRUE(StoreSettings_SetupProcs(false, false));
  const int32_t timer = InstallEventLoopTimer_UiEvents(0.05, 0.05, Person, nullptr);
  Run_Stellion(KindPatchClamp_StimBase, false);
  RemoveEventLoopTimer_UiEvents(timer);
}

void RunTheWay(Way way) {
  static std::vector<std::unique_ptr<IOTestFolder>> homes;
  homes.push_back(std::make_unique<IOTestFolder>());
  const IOTestFolder& home = *homes.back();
  const std::filesystem::path folder = std::filesystem::current_path();
  std::string savedHome;
  if (const char* h = std::getenv("QUORIX_HOME")) savedHome = h;
  ::setenv("QUORIX_HOME", home.Root().c_str(), 1);
  whole_program::ShipBesideTheProgram();
  const std::string world = home / "photometry.world";
  std::ofstream(world) << World();
  R = Watched{};
  R.way = way;
  whole_program::Run({"-nologo"}, world, StartProgram);
  ::setenv("QUORIX_HOME", savedHome.c_str(), 1);
  std::filesystem::current_path(folder);
}

int32_t Count(const std::vector<std::string>& lines, const std::string& text) {
  int32_t n = 0;
  for (const std::string& line : lines) n += line.find(text) != std::string::npos ? 1 : 0;
  return n;
}

class PhotometrySeriesReadme : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { RunTheWay(Way::Readme); }
  void SetUp() override {
    ASSERT_EQ(R.failure, "");
    ASSERT_EQ(R.step, Done);
  }
};

// One series of one sweep: W340 and W380 the detector's volts less the dark
// level (the W traces carry no unit), the ratio, and the calcium in M, a
// point per cycle of the 20, each the model's.
TEST_F(PhotometrySeriesReadme, TheTracesAreTheDyesAtTheWorldsCalcium) {
  EXPECT_EQ(R.seriesAfter, R.seriesBefore + 1);
  EXPECT_EQ(Count(R.asked, "Expand Photo/Imaging"), 0);
  ASSERT_EQ(R.traces.size(), 4u);
  const Model m = TheModel();
  struct Expected {
    const char* label;
    const char* unit;
    double value;
  };
  const Expected expected[] = {
      {"W340", "", m.w1}, {"W380", "", m.w2}, {"Ratio", "", m.ratio}, {"Ca", "M", m.calcium}};
  for (size_t k = 0; k < 4; ++k) {
    const Trace& t = R.traces[k];
    SCOPED_TRACE(expected[k].label);
    EXPECT_EQ(t.label, expected[k].label);
    EXPECT_EQ(t.unit, expected[k].unit);
    ASSERT_EQ(t.points.size(), 20u);
    for (size_t i = 0; i < t.points.size(); ++i)
      EXPECT_NEAR(t.points[i], expected[k].value, 0.01 * expected[k].value) << "cycle " << i;
  }
}

class PhotometrySeriesNoCycle : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { RunTheWay(Way::NoCycle); }
  void SetUp() override {
    ASSERT_EQ(R.failure, "");
    ASSERT_EQ(R.step, Done);
  }
};

// The Part's alert as it was; after its line the notebook says where the
// cycle is set, and why the channel has its own segments.
TEST_F(PhotometrySeriesNoCycle, TheAlertIsFollowedByWhatToSet) {
  const std::string alert = "Expand Photo/Imaging channel: number of segments is zero.";
  EXPECT_EQ(Count(R.asked, alert), 1);
  // The alert's own line, the first of its text (headless, the answered
  // alert is noted again).
  size_t at = 0;
  while (at < R.notebook.size() && R.notebook[at] != alert) ++at;
  const std::vector<std::string> advice = {
      "Photometry: channel 2 of \"Test\" is \"use for Wavelength\" but has no cycle of wavelengths yet.",
      "  Set it in \"Photometry Parameters\" (the channel's \"Photometry Wave\" button):",
      "  \"Number of Segments\" (the segments of one cycle) and \"Number of Cycles\" (the cycles of a sweep).",
      "  A wavelength channel after the first keeps its own segments (\"Separate Timing\")."};
  std::string notebook;
  for (const std::string& line : R.notebook) notebook += "\n  | " + line;
  ASSERT_LE(at + 1 + advice.size(), R.notebook.size()) << "no lines after the alert" << notebook;
  for (size_t k = 0; k < advice.size(); ++k) EXPECT_EQ(R.notebook[at + 1 + k], advice[k]);
}

// "Separate Timing" came with the wavelength role, before EXECUTE; the
// refused EXECUTE made no series and changed nothing of the sequence.
TEST_F(PhotometrySeriesNoCycle, TheRefusedExecuteLeavesTheSequenceAsTheEditorHadIt) {
  EXPECT_TRUE(R.ownTimeBefore);
  EXPECT_TRUE(R.ownTimeAfter);
  EXPECT_EQ(R.segmentsAfter, R.segmentsBefore);
  EXPECT_EQ(R.channelsAfter, R.channelsBefore);
  EXPECT_EQ(R.stimToDacAfter, Wavelength_Stim);
  EXPECT_EQ(R.seriesAfter, R.seriesBefore);
}

}  // namespace
