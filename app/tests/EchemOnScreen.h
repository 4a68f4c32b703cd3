#pragma once
// The whole potentiostat program running an electrochemical method as a
// person does: the program on a simulated world in virtual time, the cell
// switched on in the potentiostat window, a current range chosen there (or
// left as the instrument starts), a new data file, and the protocol on the
// control window's first protocol button started by a click. What the run
// wrote to the notebook and kept in the data tree is read afterwards.
#include <cairo.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "analysis/OnlineGraphs.h"
#include "analysis/OnlineRun.h"
#include "app/StelInitialize.h"
#include "app/Stellion.h"
#include "app/tests/WholeProgram.h"
#include "appenv/Graphics.h"
#include "appenv/ModMenus.h"
#include "browser/tests/ScreenPlaces.h"
#include "daq/Brio.h"
#include "dialogs/ModDialog.h"
#include "display/ControlDialog.h"
#include "display/Display.h"
#include "platform/display/DisplayScreen.h"
#include "platform/sys/SysClock.h"
#include "platform/ui/UiEvents.h"
#include "potentiostat/ZentoTypes.h"
#include "protocols/ProtBase.h"
#include "potpanels/PotDialog.h"
#include "potpanels/PotDialogInternal.h"
#include "storage/Setup.h"
#include "storage/SetupProcs.h"
#include "storage/StimBase.h"
#include "storage/Tree.h"
#include "storage/tests/IOTestFolder.h"
#include "storage/tests/NotebookLines.h"
#include "datafiles/Pulsed.h"
#include "datafiles/TreeProcs.h"
#include "datafiles/TreeTools.h"

namespace echem_run {

// Physical constants of the couples' checks.
constexpr double Faraday = 96485.33212;
constexpr double GasConstant = 8.314462618;

// A redox couple O + e- = R, all reduced in the bulk, in a cell with its
// solution resistance and double layer.
struct Couple {
  double e0 = 0.2;             // V
  double k0 = 1.0;             // cm/s
  double concentration = 1.0;  // mM of R
  double d = 1e-5;             // cm^2/s, both species
  double area = 0.07;          // cm^2
  double rs = 10.0;            // ohm
  double cdl = 1.4e-6;         // F
  double celsius = 25.0;
};

// The cell's keys, each line prefixed (an [echem] section's own keys, or a
// Zento 50's "cell1.").
inline std::string CoupleKeys(const Couple& c, const char* prefix = "") {
  char text[1024];
  std::snprintf(text, sizeof text,
                "%srs = %g\n%scdl = %g\n%sn = 1\n%se0 = %g\n%sk0 = %g\n%salpha = 0.5\n%sd_o = %g\n%sd_r = %g\n"
                "%sc_o = 0\n%sc_r = %g\n%sarea = %g\n%stemperature = %g\n",
                prefix, c.rs, prefix, c.cdl, prefix, prefix, c.e0, prefix, c.k0, prefix, prefix, c.d, prefix, c.d,
                prefix, prefix, c.concentration, prefix, c.area, prefix, c.celsius);
  return text;
}

// A Zento 70 USB on a Tavi 4+4 (analog loop-back off) with the given
// [echem] cell's keys on its disk electrode.
inline std::string Zento70World(const std::string& cellKeys) {
  return "[tavi44]\nloopback = no\n[echem]\n" + cellKeys + "[zento70]\ntavi44 = 1\nletter = L\ndisk_cell = 1\n";
}

// The anodic peak current of a reversible couple's linear sweep.
inline double RandlesSevcik(const Couple& c, double rate) {
  const double T = c.celsius + 273.15;
  return 0.4463 * Faraday * c.area * c.concentration * 1e-6 * std::sqrt(Faraday * rate * c.d / (GasConstant * T));
}

// One CV between -0.1 and 0.5 V in its owning REPEAT, its peaks searched on
// the rising ramp above -0.05 V and on the falling one below 0.45 V; flags
// such as ", Range" follow the windows.
inline std::string CvEvents(double rate, const char* flags = "") {
  char cv[512];
  std::snprintf(cv, sizeof cv,
                "CV  ( 0.000s): Start=-0.100V, Rev1=-0.100V, Rev2=0.500V, Rate=%gV, "
                "Amin=-0.050V, Amax=0.500V, Cmin=0.450V, Cmax=-0.100V%s\n",
                rate, flags);
  return std::string("REPEAT  ( 0.000s): Owner=\"CV\"\n") + cv + "END_REPEAT\n";
}

// What a run does.
struct Plan {
  std::string world;       // a world file's text; empty: the lab that follows the configuration
  std::string events;      // the protocol's events, one line each
  int32_t activeAmpl = 3;  // the configuration's amplifier: 3 a Zento 70 USB, 1 a Zento 50
  int32_t rangeIndex = -1; // an entry of the window's current-range list, -1: as the instrument starts
  double limit = 900.0;    // seconds of program time for the whole run
  double (*probe)() = nullptr;  // read from the simulated world at every look while the run goes on
  void (*prepare)() = nullptr;  // once the windows are up, before the data file: what a person sets up first
  bool keepScreen = false;      // the screen as the run left it, saved as "screen.png" in the home
  // Seconds of program time a person lets pass between the range and the
  // protocol's button: the window reads the instrument's status meanwhile.
  double settle = 0.0;
  // After the run, with the newest series chosen and marked in the tree: what
  // a person does in a window to compute the marked targets offline. Called
  // with 0 once to open the window, then with 1 at every look until it
  // answers TRUE (the window in front, its settings made, Compute clicked).
  bool (*offline)(int32_t stage) = nullptr;
};

// Where a picture lies on the screen: its pixel rectangle and the values
// its edges stand for.
struct Shown {
  int32_t left = 0, top = 0, right = 0, bottom = 0;
  double x0 = 0.0, y0 = 0.0, x1 = 0.0, y1 = 0.0;  // left, bottom, right, top
};

// What the run left.
struct Outcome {
  bool done = false;
  bool sawRunning = false;
  std::vector<std::string> notebook;  // the lines the protocol's run wrote
  int32_t series = -1;                // in the last group of the data tree after the run
  std::vector<int32_t> sweeps;        // per series
  std::vector<std::string> labels;    // per series
  std::vector<std::pair<double, int32_t>> firstTraces;  // per series: its first trace's interval and points
  struct Trace {
    std::string label, unit;
    double interval = 0.0;
    uint16_t dataKind = 0;  // the trace's flags as recorded
    std::vector<float> points;
  };
  std::vector<Trace> traces;          // of the last series' first sweep
  std::vector<Trace> offlineTraces;   // the same after the offline computation
  double gainDuring = 0.0;            // the program's volts per ampere while it ran, at its first poll
  double gainAfter = 0.0;             // and after the run
  std::vector<std::pair<double, double>> probed;  // program time and the probe's value while running
  double lastRunning = 0.0;           // program time of the last look that saw the run going on
  std::string screen;                 // the saved screen's file, when kept
  Shown graph;                        // then the plot of Analysis Window 1's first graph
  Shown scope;                        // and the oscilloscope's page of the first trace
  int32_t graphSamples = -1;          // samples of the Y curve the first graph's newest point draws
  std::string failure;
};

inline Plan& ThePlan() {
  static Plan plan;
  return plan;
}
inline Outcome& TheOutcome() {
  static Outcome outcome;
  return outcome;
}

// The temporary home of the run (QUORIX_HOME), with its trailing slash.
inline std::string& HomeFolder() {
  static std::string home;
  return home;
}

namespace detail {

struct Progress {
  int step = 0;
  double deadline = 0.0;
  size_t notebookMark = 0;
  double clicked = 0.0;
  double ready = 0.0;  // the protocol's button not before
};
inline Progress& P() {
  static Progress p;
  return p;
}

inline void ChooseCurrentRange(int32_t index) {
  const int16_t item = int16_t(IRangeItem_PotDialog);
  ItemValueRecord step{};
  Assign_Strings(step.dialogName, Dialog_PotBase.items[item]->name);
  step.item = item;
  step.value.words.index = int16_t(index);
  PlaybackItem_ModDialog(&Dialog_PotBase, step, true);
}

inline void Finish() {
  P().step = 9;
  // A method that added its sequence to the stimulus pool leaves the pool
  // modified, a run that wrote its loop counts the protocols; the quit would
  // ask for a file to save them in, which nobody answers headless, and the
  // program would not end. These runs keep only their data file.
  State_StimBase.PgfModified = false;
  SetModified_ProtBase(false);
  TheOutcome().done = true;
  PostQuit_UiEvents();
}

// The traces of the last series' first sweep, as stored.
inline std::vector<Outcome::Trace> SweepTraces() {
  std::vector<Outcome::Trace> traces;
  void* root = State_StimBase.Trees.DataRoot;
  void* group = root != nullptr && Entries_Tree(root) > 0 ? Get_Tree(root, Entries_Tree(root)) : nullptr;
  if (group == nullptr || Entries_Tree(group) < 1) return traces;
  auto* series = reinterpret_cast<SeriesRecord*>(Get_Tree(group, Entries_Tree(group)));
  if (Entries_Tree(series) < 1) return traces;
  auto* sweep = reinterpret_cast<SweepRecord*>(Get_Tree(series, 1));
  for (int32_t t = 1; t <= Entries_Tree(sweep); ++t) {
    auto* trace = reinterpret_cast<TraceRecord*>(Get_Tree(sweep, t));
    Outcome::Trace kept;
    kept.label = trace->Label;
    kept.unit = std::string(trace->YUnit, strnlen(trace->YUnit, sizeof trace->YUnit));
    kept.interval = trace->XInterval;
    kept.dataKind = trace->DataKind;
    // The trace as stored: after a long sweep the display holds only the
    // page it shows last.
    FlushTrace_Display(trace->DisplayIndex);
    if (const float* data = GetTraceData_Display(series, sweep, trace, true))
      kept.points.assign(data, data + trace->LoadedPoints);
    traces.push_back(kept);
  }
  return traces;
}

inline void ReadTree() {
  Outcome& o = TheOutcome();
  void* root = State_StimBase.Trees.DataRoot;
  void* group = root != nullptr && Entries_Tree(root) > 0 ? Get_Tree(root, Entries_Tree(root)) : nullptr;
  o.series = group != nullptr ? Entries_Tree(group) : -1;
  for (int32_t i = 1; i <= o.series; ++i) {
    void* series = Get_Tree(group, i);
    o.sweeps.push_back(Entries_Tree(series));
    o.labels.push_back(reinterpret_cast<const SeriesRecord*>(series)->Label);
    void* sweep = Entries_Tree(series) > 0 ? Get_Tree(series, 1) : nullptr;
    const auto* trace =
        sweep != nullptr && Entries_Tree(sweep) > 0 ? reinterpret_cast<const TraceRecord*>(Get_Tree(sweep, 1)) : nullptr;
    o.firstTraces.emplace_back(trace != nullptr ? trace->XInterval : 0.0, trace != nullptr ? trace->DataPoints : 0);
  }
  if (o.series < 1 || o.sweeps.back() < 1) return;
  o.traces = SweepTraces();
}

// The newest series chosen in the tree and marked with its sweeps and
// traces, as the tree window's Mark does.
inline void MarkNewestSeries() {
  void* root = State_StimBase.Trees.DataRoot;
  void* group = root != nullptr && Entries_Tree(root) > 0 ? Get_Tree(root, Entries_Tree(root)) : nullptr;
  if (group == nullptr || Entries_Tree(group) < 1) return;
  void* series = Get_Tree(group, Entries_Tree(group));
  NewSelection_TreeProcs(series, false);
  MarkAllChildren_TreeTools(State_StimBase.Trees, series, true);
}

inline void Person(int32_t, void*) {
  Progress& p = P();
  Outcome& o = TheOutcome();
  if (p.step < 9 && Now_SysClock() > p.deadline) {
    o.failure = "step " + std::to_string(p.step) + " not reached in time";
    Finish();
    return;
  }
  const ProgramState& s = State_StimBase;
  switch (p.step) {
    case 0:  // the windows up: the cell on, the range, a new data file
      if (!Dialog_ControlDialog.isOpen || !Dialog_PotBase.isOpen || ItemVector_PotBase[CellItem_PotDialog] == nullptr)
        return;
      whole_program::ClickAt(&Dialog_PotBase, ItemVector_PotBase[CellItem_PotDialog]);
      if (ThePlan().rangeIndex >= 0) ChooseCurrentRange(ThePlan().rangeIndex);
      if (ThePlan().prepare != nullptr) ThePlan().prepare();
      PostMenuChoice_UiEvents(FileMenu_ModMenus, world::MenuItemStarting(FileMenu_ModMenus, "New..."));
      p.ready = Now_SysClock() + ThePlan().settle;
      p.step = 1;
      return;
    case 1:  // the protocol from its button
      if (!s.Trees.DataFile.open || Now_SysClock() < p.ready) return;
      p.notebookMark = NotebookLines().size();
      whole_program::ClickAt(&Dialog_ControlDialog, ItemVector_ControlDialog[FirstPrItem_ControlDialog]);
      p.step = 2;
      return;
    case 2:
      if (s.ProtocolRunning || s.Acquiring) {
        if (!o.sawRunning) o.gainDuring = State_ZentoTypes.CurrentGain;
        o.sawRunning = true;
        o.lastRunning = Now_SysClock();
        if (ThePlan().probe != nullptr) o.probed.emplace_back(o.lastRunning, ThePlan().probe());
        return;
      }
      if (!o.sawRunning) return;
      {
        const std::vector<std::string> all = NotebookLines();
        for (size_t i = p.notebookMark; i < all.size(); ++i) o.notebook.push_back(all[i]);
      }
      o.gainAfter = State_ZentoTypes.CurrentGain;
      ReadTree();
      if (ThePlan().keepScreen) {
        const GraphDescriptor& first = GraphDescr_OnlineGraphs[0];
        if (const ValuePoint* point = first.NewestIndex >= 0 ? Point_OnlineRun(0, first.NewestIndex) : nullptr)
          o.graphSamples = point->Slots[0].Curve.YParams.SampleCount;
        GraphicsWindow* plot = first.Layout.Plot;
        if (plot != nullptr) {
          Shown& g = o.graph;
          GetScaling_Graphics(plot, g.x0, g.y0, g.x1, g.y1);
          WindowToGlobal_Graphics(plot, g.x0, g.y1, g.left, g.top);
          WindowToGlobal_Graphics(plot, g.x1, g.y0, g.right, g.bottom);
        }
        const DisplaySlot& slot = State_StimBase.Displays[1];
        if (GraphicsWindow* page = GetOnScreenWindow_Display()) {
          Shown& c = o.scope;
          c = Shown{0, 0, 0, 0, slot.Xstart, slot.Ymin, slot.Xend, slot.Ymax};
          SetScaling_Graphics(page, c.x0, c.y0, c.x1, c.y1);
          WindowToGlobal_Graphics(page, c.x0, c.y1, c.left, c.top);
          WindowToGlobal_Graphics(page, c.x1, c.y0, c.right, c.bottom);
        }
        o.screen = HomeFolder() + "screen.png";
        if (SaveScreen_DisplayScreen(o.screen.c_str()) != 0) o.failure = "the screen could not be saved";
      }
      if (ThePlan().offline == nullptr) {
        Finish();
        return;
      }
      MarkNewestSeries();
      ThePlan().offline(0);
      p.step = 3;
      return;
    case 3:  // the window's settings made and Compute clicked
      if (!ThePlan().offline(1)) return;
      p.clicked = Now_SysClock();
      p.step = 4;
      return;
    case 4:  // computed: the results as stored
      if (s.ControlRunning || Now_SysClock() < p.clicked + 0.5) return;
      o.offlineTraces = SweepTraces();
      {
        const std::vector<std::string> all = NotebookLines();
        o.notebook.assign(all.begin() + std::ptrdiff_t(std::min(p.notebookMark, all.size())), all.end());
      }
      Finish();
      return;
    default:
      return;
  }
}

inline void StartProgram() {
  ProgramKind_StimBase = KindPotentiostat_StimBase;
  AmplOnly_StimBase = false;
  InitAllModules_StelInitialize();
  Settings_Setup.ADBoard = Tavi44_Brio;
  Settings_Setup.ActiveAmpl = int16_t(ThePlan().activeAmpl);
  Settings_Setup.AskForData = false;
  ASSERT_TRUE(StoreSettings_SetupProcs(false, false));
  P().deadline = Now_SysClock() + ThePlan().limit;
  const int32_t timer = InstallEventLoopTimer_UiEvents(0.05, 0.05, Person, nullptr);
  Run_Stellion(KindPotentiostat_StimBase, false);
  RemoveEventLoopTimer_UiEvents(timer);
}

}  // namespace detail

// Runs the program once on the plan, in a temporary home of its own; the
// outcome stays for the test cases to read.
inline void RunOnce(const Plan& plan) {
  static IOTestFolder tmp;
  HomeFolder() = tmp.Root();
  ThePlan() = plan;
  TheOutcome() = Outcome{};
  detail::P() = detail::Progress{};
  std::string home = tmp.Root();
  if (!home.empty() && home.back() == '/') home.pop_back();
  ::setenv("QUORIX_HOME", home.c_str(), 1);
  std::string world;
  if (!plan.world.empty()) {
    world = tmp / "echem.world";
    std::ofstream(world) << plan.world;
  }
  std::ofstream(tmp / "DefProtPot.pro") << "PROTOCOL-FILE 9\n\nPROTOCOL  \"Echem\"\n" + plan.events;
  whole_program::Run({tmp / "Quorix.set", "-nologo"}, world, detail::StartProgram);
}

// A number as the notebook writes it, "18.941u" (micro as the Mac's
// single-byte sign).
inline double EngineeringValue(const std::string& text) {
  size_t used = 0;
  double value = 0.0;
  try {
    value = std::stod(text, &used);
  } catch (...) {
    return std::nan("");
  }
  const std::string rest = text.substr(used);
  const std::string prefixes = "fpn\xB5m kMG";
  const size_t at = rest.empty() ? std::string::npos : prefixes.find(rest[0] == 'u' ? '\xB5' : rest[0]);
  return at == std::string::npos ? value : value * std::pow(1000.0, double(at) - 5.0);
}

// Every results row the notebook shows under a header that names the given
// column, its fields as numbers.
inline std::vector<std::vector<double>> ResultRows(const std::string& column) {
  std::vector<std::vector<double>> rows;
  const std::vector<std::string>& lines = TheOutcome().notebook;
  for (size_t i = 0; i + 1 < lines.size(); ++i) {
    if (lines[i].find(column) == std::string::npos) continue;
    std::vector<double> fields;
    std::string field;
    for (char c : lines[i + 1] + ",") {
      if (c != ',') {
        if (c != ' ') field += c;
        continue;
      }
      fields.push_back(EngineeringValue(field));
      field.clear();
    }
    rows.push_back(fields);
  }
  return rows;
}

// Whether a notebook line of the run holds the text.
inline bool NotebookHas(const std::string& text) {
  for (const std::string& line : TheOutcome().notebook)
    if (line.find(text) != std::string::npos) return true;
  return false;
}

// What the saved screen shows of one colour inside a picture: the share of
// the picture's columns holding a pixel of it, and the values its outermost
// pixels stand for (NaN when none).
struct Drawn {
  double columns = 0.0;
  double xMin = std::nan(""), xMax = std::nan(""), yMin = std::nan(""), yMax = std::nan("");
};

inline Drawn DrawnIn(const Shown& at, const RGBColor& colour) {
  Drawn d;
  cairo_surface_t* png = cairo_image_surface_create_from_png(TheOutcome().screen.c_str());
  if (cairo_surface_status(png) != CAIRO_STATUS_SUCCESS || at.right <= at.left + 2 || at.bottom <= at.top) {
    cairo_surface_destroy(png);
    return d;
  }
  const uint32_t wanted = uint32_t(colour.red >> 8) << 16 | uint32_t(colour.green >> 8) << 8 | (colour.blue >> 8);
  const unsigned char* data = cairo_image_surface_get_data(png);
  const int32_t stride = cairo_image_surface_get_stride(png);
  const int32_t width = cairo_image_surface_get_width(png), height = cairo_image_surface_get_height(png);
  int32_t columns = 0, left = -1, right = -1, top = -1, bottom = -1;
  // Inside the frame only: its own lines are not the picture.
  for (int32_t h = std::max(at.left + 1, 0); h < std::min(at.right, width); ++h) {
    bool seen = false;
    for (int32_t v = std::max(at.top + 1, 0); v < std::min(at.bottom, height); ++v) {
      uint32_t p = 0;
      std::memcpy(&p, data + v * stride + h * 4, 4);
      if ((p & 0xFFFFFFu) != wanted) continue;
      seen = true;
      if (left < 0) left = h;
      right = h;
      if (top < 0 || v < top) top = v;
      bottom = std::max(bottom, v);
    }
    columns += seen ? 1 : 0;
  }
  cairo_surface_destroy(png);
  d.columns = double(columns) / double(at.right - at.left - 1);
  if (left < 0) return d;
  auto x = [&](int32_t h) { return at.x0 + (at.x1 - at.x0) * double(h - at.left) / double(at.right - at.left); };
  auto y = [&](int32_t v) { return at.y1 - (at.y1 - at.y0) * double(v - at.top) / double(at.bottom - at.top); };
  d.xMin = x(left);
  d.xMax = x(right);
  d.yMin = y(bottom);
  d.yMax = y(top);
  return d;
}

// A test of one run of the program: each case first asks that the run
// ended and that nothing failed on the way.
class OneRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(TheOutcome().done);
    ASSERT_EQ(TheOutcome().failure, "");
  }
};

}  // namespace echem_run
