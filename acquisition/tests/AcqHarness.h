#pragma once
// The sweep cycle of a series run pass by pass as the run controller's sweep
// loop drives it, on the virtual clock, against the simulated boards looped
// back (output i to input i), storing into a fresh data file set. Tests build
// a pool sequence, run it, and compare what the walker reads back with what
// the DA journal of the simulated world says went out.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "acquisition/StimRun.h"
#include "amplifier/Amplifier.h"
#include "acquisition/Continuous.h"
#include "acquisition/TraceBuffer.h"
#include "acquisition/TraceMath.h"
#include "daq/Brio.h"
#include "daq/BrioBase.h"
#include "daq/BrioInternal.h"
#include "daq/VornBoards.h"
#include "datafiles/FileIO.h"
#include "datafiles/tests/StoredSet.h"
#include "Common/Tavi44/Driver/Tavi44DeviceManager.h"
#include "daq/Tavi44Interface.h"
#include "daq/Tavi44Tools.h"
#include "platform/sim/SimBrio.h"
#include "platform/sim/SimTavi44.h"
#include "platform/sim/SimWorld.h"
#include "platform/sys/SysClock.h"
#include "runtime/RealTime.h"
#include "stimulus/PgfPool.h"
#include "stimulus/StimFile.h"
#include "stimulus/StimGen.h"
#include "storage/Digitizer.h"
#include "storage/TreeFiles.h"

// The ideal loop-back: a DAC code of n comes back as n AD units, n / 3200 volts.
constexpr double UnitsPerVolt_AcqHarness = 3200.0;

class AcqHarness : public StoredSet {
 protected:
  static constexpr double UnitsPerVolt = UnitsPerVolt_AcqHarness;

  void SetUp() override {
    StoredSet::SetUp();
    ::setenv("QUORIX_HOME", folder.Root().c_str(), 1);
    SetVirtual_SysClock(true, 1000.0);
    ASSERT_TRUE(Attach_SimWorld(folder / "world"));
    InitModule_BrioBase();
    InitModule_VornBoards();
    InitModule_Brio();
    InitModule_StimFile();
    InitModule_StimGen();
    State_StimBase.MaxStimPoints = 100000;
    State_StimBase.MaxStimTraces = 2;
    State_StimBase.MaxSamplePoints = 20000;
    Settings_Setup.MinWaitTime = 0.1;
    Settings_Setup.SubtractLeak = true;
    Settings_Setup.CurrentIn = -1;
    Settings_Setup.VoltageIn = -1;
    for (int32_t k = 0; k < AdcChannels_Setup; ++k) {
      IO_Digitizer.adChannels[k].factor = 1.0;
      IO_Digitizer.adChannels[k].offset = 0.0;
      std::snprintf(IO_Digitizer.adChannels[k].name, sizeof IO_Digitizer.adChannels[k].name, "Adc-%d", int(k));
    }
    // The display's trace list as a new configuration has it: entry i shows trace i.
    Settings_Setup.ShownTraces = DisplaySlots_Setup - 1;
    for (int32_t slot = 0; slot < DisplaySlots_Setup; ++slot) {
      Settings_Setup.TcEnumerator[slot] = int16_t(slot - 1);
      Settings_Setup.TcKind[slot] = 0;
    }
    for (DigitizerChannel& c : IO_Digitizer.daChannels) {
      c.factor = 1.0;
      c.presentValue = 0.0;
    }
    InitModule_TraceMath();
    InitModule_TraceBuffer();
    InitModule_StimRun();
    InitAqDescr_StimRun();
    poolTree = Define_StimFile("AcqPool.VN");
    poolRoot = Create_Tree(poolTree, nullptr);
    FillDefaultRoot_PgfPool(static_cast<StimRootRecord*>(poolRoot));
  }
  void TearDown() override {
    Shutdown_StimRun();
    Shutdown_Brio();
    Shutdown_Tavi44Interface();
    DestroyAll_SimTavi44();
    Detach_SimWorld();
    SetVirtual_SysClock(false);
    Shutdown_Tree(poolTree);
    StoredSet::TearDown();
  }

  // The interface opened on a looped-back board of that kind (NoBoard_Brio: none).
  int32_t OpenBoard(uint8_t kind) {
    Settings_Setup.ADBoard = kind;
    if (kind == NoBoard_Brio) return -1;
    if (kind == Tavi44_Brio) {
      // One unit behind the USB driver, its converters without hidden errors,
      // so that its calibration leaves 3200 units per volt.
      std::snprintf(VolumePrefixes_Tavi44DeviceManager[1], sizeof VolumePrefixes_Tavi44DeviceManager[1], "%s",
                    (folder / "VORN Tavi44").c_str());
      InitModule_Tavi44Interface();
      InitModule_Tavi44Tools();
      const std::string root = folder.Root();
      SimTavi44Config unitConfig = DeviceUnit_SimTavi44(root.substr(0, root.size() - 1), 1, 0, 1);
      unitConfig.fresh_eeprom = true;
      unitConfig.default_errors = false;
      SimTavi44Unit* unit = Create_SimTavi44(unitConfig);
      EXPECT_NE(unit, nullptr);
      if (unit == nullptr) return -1;
      device = WorldDevice_SimTavi44(unit);
      taviUnit = unit;
      LoopBack_SimWorld(device);
      EXPECT_TRUE(InitInterface_Brio(kind)) << ErrorText_BrioBase;
      return device;
    }
    SimBoardConfig config;
    config.kind = SimBoardKind(kind);
    device = AddBoard_SimWorld(config);
    EXPECT_GE(device, 0);
    LoopBack_SimWorld(device);
    EXPECT_TRUE(InitInterface_Brio(kind)) << ErrorText_BrioBase;
    if (kind == Tavi900_Brio) {
      for (int32_t k = 0; k < NumberDacChannels_BrioBase; ++k)
        Wire_SimWorld(device, k, device, AdcMappings_Brio[8 * (k / 4) + k % 4]);
    }
    return device;
  }

  // A pool sequence of one channel per (DA, AD) pair with the segments
  // (duration, volts) on each; stored, uncompressed, no leaks.
  StimulationRecord* Sequence(const std::vector<std::pair<double, double>>& segments, double interval,
                              std::vector<std::pair<int16_t, int16_t>> channels = {{0, 0}}) {
    auto* s = static_cast<StimulationRecord*>(Create_Tree(poolTree, poolRoot));
    FillDefaultStimulation_PgfPool(s, ConstStringRef("Test", 3));
    s->SampleInterval = interval;
    s->NumberSweeps = 1;
    s->NumberLeaks = 0;
    s->SweepInterval = 0.0;
    s->TriggerMode = 0;
    s->Valid = true;
    for (auto [dac, adc] : channels) {
      auto* c = static_cast<StimChannelRecord*>(Create_Tree(poolTree, s));
      FillDefaultChannel_PgfPool(c);
      c->StimToDac = 0;
      c->DacChannel = dac < 0 ? 0 : dac;
      c->DacMode = dac < 0 ? ModeOff_Stim : ModeAnalog_Stim;
      c->AdcChannel = adc;
      c->AdcMode = adc < 0 ? ModeOff_Stim : ModeAnalog_Stim;
      c->StoreAdc = true;
      c->CompressionFactor = 1;
      c->CompressionSkip = 0;
      c->CompressionOffset = 0;
      c->ZeroOffsetSegment = 0;
      c->LeakStoreMode = 0;
      for (auto [duration, volts] : segments) {
        auto* g = static_cast<StimSegmentRecord*>(Create_Tree(poolTree, c));
        FillDefaultStimSegment_PgfPool(s, g);
        g->Duration = duration;
        g->Voltage = volts;
        g->DurationIncMode = 0;
      }
    }
    return s;
  }
  static StimChannelRecord* ChannelOf(StimulationRecord* s, int32_t entry) {
    return static_cast<StimChannelRecord*>(Get_Tree(s, entry));
  }

  // One main-loop pass: time moves on; between sweeps of a slow series the
  // monitor reads the inputs' present values, as the main loop's periodic task does.
  void Pass() {
    Advance_SysClock(passTime);
    if (AqDescr_StimRun.Slow && Status_Brio() == Idle_Brio)
      ReadAll_Brio(std::span<double>(State_StimBase.AdcValues, AdcChannels_StimBase),
                   std::span<uint16_t>(State_StimBase.DigitalWords, 2), 1e-5);
  }

  // The series as the sweep loop runs it. FALSE when a step failed; the
  // series is ended in every case. With breakAfter > 0 the run status turns
  // to Break after that many passes of a pulse.
  bool RunSeries(StimulationRecord* pool, bool demo = false, int32_t breakAfter = 0, bool interactive = false) {
    const int32_t sweeps = pool->NumberSweeps;
    bool ok = true;
    // The slot counts, as the pulse generator's check leaves them in a pool sequence.
    double shortest = 0.0;
    GetChannelInfo_StimGen(pool, true, shortest);
    State_StimBase.ControlStatus = StatusNone_StimBase;
    for (int32_t n = 1; n <= sweeps && ok; ++n) {
      char label[32] = "";
      if (!SetupSweep_StimRun(label, pool, n == 1, n, interactive, false, demo)) {
        ok = false;
        break;
      }
      double start = 0.0;
      const double earliest = n == 1 ? 0.0 : AqDescr_StimRun.NextSweepTime;
      State_StimBase.Acquiring = true;
      if (!StartSweep_StimRun(n == 1, start, earliest)) {
        ok = false;
        break;
      }
      int32_t passes = 0;
      for (;;) {
        if (beforePass) beforePass(n, passes);
        if (passes > maxPasses) {
          ADD_FAILURE() << "sweep " << n << " never completed";
          State_StimBase.ControlStatus = StatusBreak_StimBase;
        }
        Pass();
        if (++passes == breakAfter) State_StimBase.ControlStatus = StatusBreak_StimBase;
        double clock = 0.0;
        double now = 0.0;
        bool running = true;
        if (StillAcquiring_StimRun(clock, now, running)) continue;
        const bool pressed = State_StimBase.ControlStatus == StatusBreak_StimBase;
        bool busy = false;
        if (!ResumeMainOrLeak_StimRun(now, busy, pressed, n == sweeps)) {
          ok = false;
          break;
        }
        if (busy && !pressed) continue;
        break;
      }
      if (!ok) break;
      if (AqDescr_StimRun.Sweep != nullptr && AqDescr_StimRun.Sweep->Acquiring) {
        DisplaySweep_StimRun(n == sweeps);
        AqDescr_StimRun.Sweep->Acquiring = false;
      }
      if (State_StimBase.ControlStatus == StatusBreak_StimBase) break;
    }
    bool repeat = false;
    EndOfSeries_StimRun(repeat, State_StimBase.ControlStatus == StatusBreak_StimBase);
    State_StimBase.Acquiring = false;
    return ok;
  }

  // The runs of one output in the DA journal: stretches of codes whose
  // conversions follow each other at the interval.
  std::vector<std::vector<int16_t>> JournalRuns(int32_t channel, double interval) const {
    std::vector<std::vector<int16_t>> runs;
    double last = -1.0;
    for (const SimDacSample& s : DacJournal_SimWorld()) {
      if (s.device != device || s.channel != channel) continue;
      if (runs.empty() || std::abs(s.time - last - interval) > interval * 0.01) runs.emplace_back();
      runs.back().push_back(s.code);
      last = s.time;
    }
    return runs;
  }

  // The alerts asked and the notebook's last lines, for failure messages.
  static std::string Messages() {
    std::string text;
    for (const AskedQuestion& q : Asked_UiResponder()) text += "alert: " + q.message + "\n";
    const std::vector<std::string> lines = NotebookLines();
    for (size_t i = lines.size() > 5 ? lines.size() - 5 : 0; i < lines.size(); ++i) text += "line: " + lines[i] + "\n";
    return text;
  }

  // What the data files' walker decodes from the closed set, sample after sample.
  std::vector<double> Stored(std::string& listing) {
    CloseFiles_FileIO(true);
    const std::string script =
        (std::filesystem::path(QUORIX_TEST_DATA) / "../../../datafiles/tests/dat_walker.py").lexically_normal().string();
    const std::string out = folder / "samples.f64";
    std::filesystem::remove(out);
    FILE* pipe = popen(("/usr/bin/python3 '" + script + "' decode '" + path + "' '" + out + "' 2>&1").c_str(), "r");
    listing.clear();
    char chunk[1024];
    size_t n;
    while (pipe != nullptr && (n = fread(chunk, 1, sizeof chunk, pipe)) > 0) listing.append(chunk, n);
    if (pipe != nullptr) pclose(pipe);
    std::ifstream in(out, std::ios::binary);
    std::vector<double> samples;
    double value;
    while (in.read(reinterpret_cast<char*>(&value), sizeof value)) samples.push_back(value);
    return samples;
  }

  // A fresh set for the next case of a table: the trees emptied, a new raw data file.
  void ReopenSet() {
    DeleteTrees_TreeTools(Trees());
    TreeHandle& h = Trees();
    ASSERT_TRUE(CreateTrees_TreeTools(h));
    h.TreeDisplay = &h;
    h.FileKind = PlainKind_DataFile;
    h.Native = true;
    static int32_t sets = 0;
    OpenNewSet("Set" + std::to_string(++sets) + ".dat");
    path = folder / ("Set" + std::to_string(sets) + ".dat");
    InitAqDescr_StimRun();
  }

  // The sweeps of the last series in the set's ".pul" on disk as it stands,
  // walked from the file as a program opening the set reads it: -1 while
  // there is no such file, -2 when it is no whole tree. named: the sweep
  // count its series record gives.
  int32_t SweepsOnDisk(int32_t* named = nullptr) const {
    std::ifstream in(path.substr(0, path.size() - 4) + ".pul", std::ios::binary | std::ios::ate);
    if (!in) return -1;
    std::vector<char> bytes(size_t(std::max<std::streamoff>(in.tellg(), 0)));
    in.seekg(0);
    if (!in.read(bytes.data(), std::streamsize(bytes.size()))) return -2;
    auto word = [&](size_t at, int32_t& value) {
      if (at + 4 > bytes.size()) return false;
      std::memcpy(&value, &bytes[at], 4);
      return true;
    };
    int32_t magic = 0;
    int32_t levels = 0;
    if (!word(0, magic) || magic != Magic_TreeFiles || !word(4, levels) || levels < 4 || levels > MaxLevels_Tree)
      return -2;
    std::vector<int32_t> sizes(size_t(levels), 0);
    for (int32_t l = 0; l < levels; ++l)
      if (!word(size_t(8 + 4 * l), sizes[size_t(l)]) || sizes[size_t(l)] < 0) return -2;
    size_t at = size_t(8 + 4 * levels);
    int32_t sweeps = 0;
    std::vector<std::pair<int32_t, int32_t>> pending{{0, 1}};  // a level and the records of it still to come
    while (!pending.empty()) {
      auto [level, left] = pending.back();
      pending.pop_back();
      if (left == 0) continue;
      pending.emplace_back(level, left - 1);
      if (level >= levels) return -2;
      int32_t count = 0;
      if (level == 2 && named != nullptr && sizes[2] >= 124 && word(at + 120, count)) *named = count;  // NumberSweeps
      at += size_t(sizes[size_t(level)]);
      int32_t children = 0;
      if (!word(at, children) || children < 0) return -2;
      at += 4;
      if (level == 2) sweeps = children;
      if (children > 0) pending.emplace_back(level + 1, children);
    }
    return at == bytes.size() ? sweeps : -2;
  }

  // How closely the tree files on disk followed a series, looked at before
  // every pass: the most sweeps complete for longer than the lag that they
  // did not name, how often they grew, whether they were ever there, the
  // looks at which the series record named other than the sweeps the tree
  // held and those at which a sweep was complete with no tree file there,
  // and what they hold at the end of the series and its record says it holds.
  struct Followed {
    int32_t missed = 0;
    int32_t grew = 0;
    bool everOnDisk = false;
    bool whole = true;
    int32_t miscounted = 0;
    int32_t unopenable = 0;
    int32_t atEnd = -1;
    int32_t namedAtEnd = -1;
  };
  Followed FollowOnDisk(StimulationRecord* pool, double lag,
                        const std::function<void(int32_t sweep, int32_t pass)>& alsoEachPass = nullptr) {
    Followed f;
    std::vector<double> ended;  // when each sweep was complete and stored
    int32_t last = -1;
    beforePass = [&](int32_t sweep, int32_t pass) {
      const double now = GetTime_RealTime();
      if (pass == 0 && sweep > 1) ended.push_back(now);
      int32_t named = -1;
      const int32_t onDisk = SweepsOnDisk(&named);
      f.whole = f.whole && onDisk != -2;
      f.everOnDisk = f.everOnDisk || onDisk >= 0;
      if (onDisk >= 0 && named != onDisk) ++f.miscounted;
      if (onDisk < 0 && !ended.empty()) ++f.unopenable;
      if (onDisk != last && onDisk >= 0) ++f.grew;
      last = onDisk;
      const int32_t due = int32_t(std::count_if(ended.begin(), ended.end(), [&](double t) { return t <= now - lag; }));
      f.missed = std::max(f.missed, due - std::max(onDisk, 0));
      if (alsoEachPass) alsoEachPass(sweep, pass);
    };
    EXPECT_TRUE(RunSeries(pool)) << ErrorText_BrioBase << Messages();
    beforePass = nullptr;
    f.atEnd = SweepsOnDisk(&f.namedAtEnd);
    return f;
  }

  // Called before every pass of a pulse with the sweep and the passes so far
  // (a test injects its faults here).
  std::function<void(int32_t sweep, int32_t pass)> beforePass;

  TreeDescriptor* poolTree = nullptr;
  void* poolRoot = nullptr;
  int32_t device = -1;
  SimTavi44Unit* taviUnit = nullptr;  // the unit a Tavi 4+4 interface was opened on
  double passTime = 0.01;
  int32_t maxPasses = 100000;
};
