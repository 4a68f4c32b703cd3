// The whole potentiostat program recording the delivered cell (-25 uA at
// 0 V) on a current range too small for it and on one that fits, on a
// Zento 70 (a chirp sweep) and on a Zento 52 (an impedance method, the
// lock-in): too small, the instrument reports overload, the window's
// overload mark lights while the run goes on, the current traces carry the
// overload flag, and so do the chirp's or lock-in's results computed from
// them, in the stored set and in the trace listing, and the computation says
// in the notebook that its results are not valid; on the fitting range none
// of it.
#include "app/tests/ChirpSequence.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/MainMenus.h"
#include "browser/ShowPulsed.h"
#include "browser/ShowPulsedBase.h"
#include "browser/ShowPulsedFill.h"
#include "potpanels/PotDialogInternal.h"

namespace {

// What the set says of its traces outside the running program: the trace
// records of the ".pul" in the bundled ".dat", read by the independent
// walker, and the trace lines of the listing the "Parameters" window writes
// with "Target to File", where an overloaded trace's amplifier reads
// ", OVER" (the one export that marks a trace's overload).

// The trace fields of the listing: the data kind and the amplifier.
constexpr int32_t DataKindItem = 390;
constexpr int32_t AmplifierItem = 396;

std::string Walker(const std::string& arguments) {
  const std::string script =
      (std::filesystem::path(QUORIX_TEST_DATA) / "../../../datafiles/tests/pul_walker.py").lexically_normal().string();
  FILE* pipe = popen(("/usr/bin/python3 '" + script + "' " + arguments + " 2>&1").c_str(), "r");
  std::string text;
  char chunk[1024];
  size_t n;
  while (pipe != nullptr && (n = fread(chunk, 1, sizeof chunk, pipe)) > 0) text.append(chunk, n);
  if (pipe != nullptr) pclose(pipe);
  return text;
}

// The newest ".dat" of the folder (the names count up); empty when none.
std::string NewestDataFile(const std::filesystem::path& folder) {
  std::string found;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(folder, error))
    if (entry.path().extension() == ".dat" && entry.path().string() > found) found = entry.path().string();
  return found;
}

// Per sweep of a ".pul" file (the last series' first when lastSeries), the
// DataKind of each of its traces.
std::vector<std::vector<uint16_t>> TreeSweeps(const std::string& pul, bool lastSeries = false) {
  std::vector<std::vector<uint16_t>> sweeps;
  const std::string dump = Walker("dump '" + pul + "'");
  std::istringstream lines(dump);
  for (std::string line; std::getline(lines, line);) {
    std::istringstream fields(line);
    std::string word;
    fields >> word;
    if (word == "error") ADD_FAILURE() << dump;
    if (word == "2" && lastSeries) sweeps.clear();
    if (word == "3") sweeps.emplace_back();
    long offset = 0, points = 0, format = 0, kind = 0;
    if (word == "trace" && fields >> offset >> points >> format >> kind && !sweeps.empty())
      sweeps.back().push_back(uint16_t(kind));
  }
  if (lastSeries && sweeps.size() > 1) sweeps.resize(1);
  return sweeps;
}

// Per sweep of the stored tree, the DataKind of each of its traces.
std::vector<std::vector<uint16_t>> StoredSweeps(const std::string& dat) {
  std::vector<std::vector<uint16_t>> sweeps;
  std::istringstream header(Walker("header '" + dat + "'"));
  long start = -1, length = 0;
  for (std::string line; std::getline(header, line);) {
    std::istringstream fields(line);
    std::string word, extension;
    long item = 0, s = 0, l = 0;
    if (fields >> word >> item >> s >> l >> extension && word == "item" && extension == ".pul") {
      start = s;
      length = l;
    }
  }
  if (start < 0 || length <= 0) {
    ADD_FAILURE() << "no tree in " << dat;
    return sweeps;
  }
  std::ifstream in(dat, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (long(bytes.size()) < start + length) {
    ADD_FAILURE() << "short " << dat;
    return sweeps;
  }
  const std::string pul = dat.substr(0, dat.size() - 4) + ".tree.pul";
  std::ofstream(pul, std::ios::binary) << bytes.substr(size_t(start), size_t(length));
  return TreeSweeps(pul);
}

// One trace line of the listing.
struct Listed {
  std::string kind;  // the data kind as the listing writes it
  bool over = false;
};

// Per sweep ("TRACE_g_s_w_t" lines of one g_s_w), its trace lines.
std::vector<std::vector<Listed>> ListedSweeps(const std::string& asc) {
  std::vector<std::vector<Listed>> sweeps;
  std::ifstream in(asc);
  std::string sweepId;
  for (std::string line; std::getline(in, line);) {
    // Columns stand right-aligned.
    line.erase(0, line.find_first_not_of(' '));
    if (line.rfind("TRACE_", 0) != 0) continue;
    const std::string id = line.substr(0, line.find_first_of(", \t"));
    const std::string sweep = id.substr(0, id.rfind('_'));
    if (sweeps.empty() || sweep != sweepId) sweeps.emplace_back();
    sweepId = sweep;
    const bool current = line.find("-Imon") != std::string::npos;
    const bool computed = line.find("Chirp_") != std::string::npos || line.find("LockIn_") != std::string::npos;
    sweeps.back().push_back({current ? "current" : computed ? "computed" : "other",
                             line.find("OVER") != std::string::npos});
  }
  return sweeps;
}

// A person's way to the listing of a sweep, one step at each look: the
// "Parameters" window from the Windows menu, the sweep chosen in the tree,
// the traces' data kind and amplifier flagged, "Target to File" answered with
// the path. TRUE once the file is there.
bool ListSweepToFile(SweepRecord* sweep, const std::string& path, int& stage) {
  switch (stage) {
    case 0:
      PostMenuChoice_UiEvents(MainMenu_MainMenus, world::MenuItemStarting(MainMenu_MainMenus, "Parameters"));
      stage = 1;
      return false;
    case 1: {
      if (!Dialog_ShowPulsed.isOpen || FrontWindow_UiWindows() != Dialog_ShowPulsed.macWindow) return false;
      NewSelection_TreeProcs(sweep, false);
      uint8_t* flags = FlagsPtr_ShowPulsedBase;
      flags[TraceTitle_ShowPulsedFill] = 1;
      flags[DataKindItem] = 1;
      flags[AmplifierItem] = 1;
      PushPath_UiResponder(path);  // the file asked for
      whole_program::ClickAt(&Dialog_ShowPulsed, ItemVector_ShowPulsedBase[TargetToFile_ShowPulsedFill]);
      stage = 2;
      return false;
    }
    default:
      return std::filesystem::exists(path);
  }
}

// Each sweep's results carry its current trace's flag, in the stored tree
// and in the listing; with the flag expected, somewhere at least once.
void ExpectResultsMarkedAsTheirParent(const std::vector<std::vector<uint16_t>>& stored,
                                      const std::vector<std::vector<Listed>>& listed, bool overloaded) {
  int32_t flagged = 0, results = 0;
  EXPECT_FALSE(stored.empty()) << "no sweep stored";
  for (const auto& sweep : stored) {
    bool parent = false;
    for (uint16_t kind : sweep)
      if ((kind & CurrentMonitor_Pulsed) != 0) parent = parent || (kind & Overloaded_Pulsed) != 0;
    flagged += parent ? 1 : 0;
    for (uint16_t kind : sweep) {
      if ((kind & ComputedTrace_Pulsed) == 0) continue;
      ++results;
      EXPECT_EQ((kind & Overloaded_Pulsed) != 0, parent) << "a stored result's flag, DataKind " << kind;
    }
  }
  EXPECT_GT(results, 0) << "no result stored";
  EXPECT_EQ(flagged > 0, overloaded) << "stored sweeps of a flagged current trace";
  int32_t over = 0, listedResults = 0;
  EXPECT_FALSE(listed.empty()) << "no sweep listed";
  for (const auto& sweep : listed) {
    bool parent = false;
    for (const Listed& t : sweep) parent = parent || (t.kind == "current" && t.over);
    over += parent ? 1 : 0;
    for (const Listed& t : sweep) {
      if (t.kind == "other") {
        EXPECT_FALSE(t.over) << "only the current and its results are marked";
      }
      if (t.kind != "computed") continue;
      ++listedResults;
      EXPECT_EQ(t.over, parent) << "a listed result's amplifier";
    }
  }
  EXPECT_GT(listedResults, 0) << "no result listed";
  EXPECT_EQ(over > 0, overloaded) << "listed sweeps of a flagged current trace";
}

using namespace echem_run;

// The delivered cell on a Zento 52's first board. The potentiostatic step at
// the protocol's start charges its double layer through the 100 Ohm with a
// peak of about 1 mA, beyond the 1 mA range for a moment: 2 mA fits.
const char* const Zento52World =
    "[tavi44]\nloopback = no\n[zento50]\ntavi44 = 1\nboards = 2\nletter = B\n"
    "cell1.rs = 100\ncell1.cdl = 20e-6\ncell1.rct = 10000\ncell1.eoc = 0.25\n";

// A 10 mV chirp sampled at 1 ms: on 1 mA its current stays within -35 and
// -15 uA, far inside the range.
void ChirpSweep() {
  Chirping& c = Setting();
  c = Chirping{};
  c.dt = 1e-3;
  c.points = 1024;
  c.chirps = 2;
  c.amplitude = 0.01;
  BuildChirpSequence();
}

// The README's worked example: a 256 ms lead, three chirps of 8192 points
// at 1 ms up to 250 Hz, 10 mV on E-initial's +/- 2 V. Above some 80 Hz the
// cell is its solution resistance, and the 100 uA of 10 mV on 100 Ohm on
// top of the cell's -25 uA clip on the 100 uA range: only each chirp's
// last part is beyond the range, and the sweep ends there, the cell back
// within it before anything is read after the sweep.
void ReadmeChirpSweep() {
  Chirping& c = Setting();
  c = Chirping{};
  c.dt = 1e-3;
  c.points = 8192;
  c.chirps = 3;
  c.lead = 256;
  c.amplitude = 0.01;
  c.eRange = 2;
  BuildChirpSequence();
}

double MarkShown() { return potdialog::OverloadShown1 ? 1.0 : 0.0; }

// After the run: the first sweep of its newest series listed by the
// "Parameters" window into a file.
int32_t Runs = 0;
std::string ListingPath;
int ListingStage = 0;
bool ListFirstSweep(int32_t stage) {
  if (stage == 0) {
    ListingStage = 0;
    ListingPath = HomeFolder() + "Listing" + std::to_string(Runs) + ".asc";
  }
  void* root = State_StimBase.Trees.DataRoot;
  void* group = Get_Tree(root, Entries_Tree(root));
  void* series = Get_Tree(group, Entries_Tree(group));
  return ListSweepToFile(static_cast<SweepRecord*>(Get_Tree(series, 1)), ListingPath, ListingStage);
}

// The tree file on disk beside the set still open once its series has
// ended: its last series' first sweep.
std::vector<std::vector<uint16_t>> OnDiskAfterTheSeries;
bool ReadTreeOnDisk(int32_t stage) {
  if (stage == 0) {
    const std::string dat = NewestDataFile(HomeFolder() + "Data");
    OnDiskAfterTheSeries = dat.empty() ? decltype(OnDiskAfterTheSeries){} : TreeSweeps(dat.substr(0, dat.size() - 4) + ".pul", true);
  }
  return true;
}

struct Case {
  const char* what;
  const char* world;       // empty: the delivered lab
  int32_t activeAmpl;      // 3 the Zento 70 USB, 1 the Zento 50
  int32_t range;           // the window's current-range entry
  void (*sweep)();         // the chirp sweep a person builds; nullptr: the impedance method
  const char* warning;     // the notebook's line when overloaded
  bool overloaded;
};

const Case Cases[] = {
    {"Zento 70 on 10 uA", "", 3, 8, ChirpSweep, "Chirp: trace 1 was recorded in overload, its impedance is not valid!",
     true},
    {"Zento 70 on 1 mA", "", 3, 6, ChirpSweep, "Chirp: trace 1 was recorded in overload", false},
    {"README's chirp on 100 uA", "", 3, 7, ReadmeChirpSweep,
     "Chirp: trace 1 was recorded in overload, its impedance is not valid!", true},
    {"README's chirp on 1 mA", "", 3, 6, ReadmeChirpSweep, "Chirp: trace 1 was recorded in overload", false},
    {"Zento 52 on 10 uA", Zento52World, 1, 10, nullptr,
     "LockIn: trace 1 was recorded in overload, its results are not valid!", true},
    {"Zento 52 on 2 mA", Zento52World, 1, 6, nullptr, "LockIn: trace 1 was recorded in overload", false},
};

TEST(OverloadOnScreen, TooSmallARangeFlagsTheTracesAndLightsTheMark) {
  for (const Case& c : Cases) {
    SCOPED_TRACE(c.what);
    ++Runs;
    Plan plan;
    plan.offline = ListFirstSweep;
    plan.world = c.world;
    plan.activeAmpl = c.activeAmpl;
    plan.rangeIndex = c.range;
    plan.probe = MarkShown;
    // The cell goes on at the range the instrument starts with before the
    // person chooses the fitting one: an overload that the window reports
    // then, and not one of the run.
    plan.settle = 0.5;
    if (c.sweep != nullptr) {
      plan.events = "Series  ( 0.000s): \"Chirp\",\"\",\"\"\n";
      plan.prepare = c.sweep;
    } else {
      plan.events =
          "Amplifier  ( 0.000s): Potentiostatic\n"
          "REPEAT  ( 0.000s): Owner=\"EIS\"\n"
          "EIS  ( 0.000s): StartFreq=100Hz, EndFreq=10Hz, Sine=0.01V, FreqPerDec=2, Cycles=3, Skip=1\n"
          "END_REPEAT\n";
    }
    RunOnce(plan);
    const Outcome& o = TheOutcome();
    ASSERT_TRUE(o.done);
    ASSERT_EQ(o.failure, "");
    int32_t currents = 0, computed = 0;
    for (const Outcome::Trace& t : o.traces) {
      const bool flagged = (t.dataKind & Overloaded_Pulsed) != 0;
      if ((t.dataKind & CurrentMonitor_Pulsed) != 0) {
        ++currents;
        EXPECT_EQ(flagged, c.overloaded) << t.label;
      } else if ((t.dataKind & ComputedTrace_Pulsed) != 0) {
        // The chirp's or lock-in's results, all computed from the current.
        ++computed;
        EXPECT_EQ(flagged, c.overloaded) << t.label;
      } else {
        EXPECT_FALSE(flagged) << t.label << ": only current traces and their results carry the flag";
      }
    }
    EXPECT_GE(currents, 1);
    EXPECT_GE(computed, 7);
    double shown = 0.0;
    for (const auto& [time, value] : o.probed) shown = std::max(shown, value);
    EXPECT_EQ(shown, c.overloaded ? 1.0 : 0.0) << "the overload mark";
    EXPECT_EQ(NotebookHas(c.warning), c.overloaded);
    ExpectResultsMarkedAsTheirParent(
        StoredSweeps(NewestDataFile(HomeFolder() + "Data")),
        ListedSweeps(ListingPath), c.overloaded);
  }
}

// The README's chirp sweep lasts seconds: it is stored chunk by chunk and
// goes to the tree files as it completes, before the instrument's overload
// is read. Once the series has ended, before any quit or close, the tree on
// disk holds the flags the program shows: a crash then keeps them.
TEST(OverloadOnScreen, AChunkWiseSweepsOverloadIsOnDiskBeforeTheSetIsClosed) {
  ++Runs;
  Plan plan;
  plan.offline = ReadTreeOnDisk;
  plan.activeAmpl = 3;
  plan.rangeIndex = 7;  // 100 uA
  plan.settle = 0.5;
  plan.events = "Series  ( 0.000s): \"Chirp\",\"\",\"\"\n";
  plan.prepare = ReadmeChirpSweep;
  OnDiskAfterTheSeries.clear();
  RunOnce(plan);
  const Outcome& o = TheOutcome();
  ASSERT_TRUE(o.done);
  ASSERT_EQ(o.failure, "");
  ASSERT_EQ(OnDiskAfterTheSeries.size(), 1u) << "the series' first sweep in the tree file on disk";
  const std::vector<uint16_t>& onDisk = OnDiskAfterTheSeries[0];
  ASSERT_EQ(onDisk.size(), o.traces.size());
  int32_t overloaded = 0;
  for (size_t t = 0; t < onDisk.size(); ++t) {
    EXPECT_EQ(onDisk[t], o.traces[t].dataKind) << o.traces[t].label << ": on disk as in the program";
    if ((o.traces[t].dataKind & CurrentMonitor_Pulsed) != 0 && (o.traces[t].dataKind & Overloaded_Pulsed) != 0)
      ++overloaded;
  }
  EXPECT_EQ(overloaded, 1) << "the current trace was recorded in overload";
}

}  // namespace
