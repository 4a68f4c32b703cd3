// The imaging link with the imaging program's stand-in (imaging_peer.py),
// launched as the imaging program and driven over the batch link on the real
// clock: the version exchange, region values of the simulated camera's
// frames in both byte orders, and the end of the program.

#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "datafiles/tests/ReplaySet.h"
#include "photometry/Photometry.h"
#include "photometry/PhotometryPgf.h"
#include "platform/sim/SimCamera.h"
#include "platform/sim/SimLight.h"
#include "platform/sim/SimWorld.h"
#include "platform/sys/SysClock.h"
#include "platform/sys/SysFiles.h"
#include "platform/ui/UiResponder.h"
#include "remote/BatchComm.h"
#include "remote/StelComm.h"
#include "remote/StelCommIO.h"
#include "remote/StelCommProcs.h"
#include "runtime/RealTime.h"

namespace {

constexpr int32_t Sweeps = 3, Cycles = 10, Frames = 2, Rois = 2;
// How long a wait for the stand-in may take before the case fails. The
// stand-in is a program of its own on the real clock: on a loaded machine
// (other test programs side by side on two cores) its start and each answer
// can take seconds. A passing wait ends as soon as its condition holds.
constexpr double Patience = 120.0;

// Stand-ins launched by this process that have not ended yet: children of
// ours running imaging_peer.py (an ended one that is not yet reaped counts
// as ended).
int32_t PeersRunning() {
  int32_t running = 0;
  std::error_code ec;
  for (std::filesystem::directory_iterator it("/proc", ec), end; !ec && it != end; it.increment(ec)) {
    const std::string pid = it->path().filename().string();
    if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream stat(it->path() / "stat");
    std::string line;
    if (!std::getline(stat, line)) continue;
    // "pid (name) state ppid ...": the name may hold blanks and brackets.
    const size_t close = line.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream rest(line.substr(close + 1));
    char state = 0;
    long parent = 0;
    if (!(rest >> state >> parent) || parent != long(getpid()) || state == 'Z') continue;
    // A child caught in the middle of an exec (the interpreter's launcher
    // hands on to the interpreter) shows no command line for a moment.
    std::ifstream cmdline(it->path() / "cmdline");
    std::stringstream words;
    words << cmdline.rdbuf();
    running += words.str().empty() || words.str().find("imaging_peer.py") != std::string::npos;
  }
  return running;
}

class ImagingLink : public ReplaySet {
 protected:
  void SetUp() override {
    ReplaySet::SetUp();
    InitModule_BatchComm();
    InitModule_StelCommProcs();
    InitModule_Photometry();
    InitModule_PhotometryPgf();
    Settings_Setup.ImagingKind = 1;
    InitParams_Photometry(*Params_Photometry, 4);
    PhotometryParameters& p = *Params_Photometry;
    p.DeadTime = 0.001;
    p.CreateW1 = p.CreateW2 = p.CreateRatio = p.CreateCa = true;
    p.CreateW3 = false;
    State_StimBase.ScratchHeap = scratch;
    Assign_Strings(InFile_BatchComm, ConstStringRef((folder / "K5Batch.Out").c_str(), 255));
    Assign_Strings(OutFile_BatchComm, ConstStringRef((folder / "K5Batch.In").c_str(), 255));
    char user[256] = "";
    UserFolder_SysFiles(user, 255);
    marker = std::string(user) + "ImagingName.On";
    std::ofstream(marker) << (std::filesystem::path(QUORIX_TEST_DATA).parent_path() / "imaging_peer.py").string()
                         << "\n";
    setenv("QUORIX_IMAGING_BATCH", folder.Root().c_str(), 1);
    setenv("QUORIX_IMAGING_LOG", (folder / "peer.log").c_str(), 1);
    setenv("QUORIX_IMAGING_SCRIPT", (folder / "peer.script").c_str(), 1);
    setenv("QUORIX_IMAGING_STOP", (folder / "peer.stop").c_str(), 1);
  }
  void TearDown() override {
    if (Startup) Shutdown_BatchComm();
    if (virtualClock) SetVirtual_SysClock(false);
    // Every stand-in of the case ends before its folder goes: one still
    // running would write its answer into the folder while it is removed,
    // or look at the link during the next case. A silent one and one that
    // was just restarted hear no "Terminated", so each is told by a file.
    std::ofstream(folder / "peer.stop").flush();
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(Patience);
    while (PeersRunning() > 0 && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(PeersRunning(), 0) << "a stand-in of the case did not end";
    Clear_SimCamera();
    Clear_SimLight();
    if (IsAttached_SimWorld()) Detach_SimWorld();
    std::remove(marker.c_str());
    unsetenv("QUORIX_IMAGING_BATCH");
    unsetenv("QUORIX_IMAGING_LOG");
    unsetenv("QUORIX_IMAGING_SCRIPT");
    unsetenv("QUORIX_IMAGING_STOP");
    unsetenv("QUORIX_IMAGING_FRAMES");
    Settings_Setup.ImagingKind = 0;
    DeleteTempBuffer_Photometry();
    ReplaySet::TearDown();
  }

  // The stand-in ends with the case (see TearDown); its own limit only
  // guards against one left behind by a test program that was killed.
  void Script(const std::string& text) { std::ofstream(folder / "peer.script") << text << "maxtime 600\n"; }

  // Launches the stand-in through the imaging start and opens the link.
  void Launch() {
    ASSERT_TRUE(Startup_BatchComm(true, true, 1, 0));
    Startup = true;
    ASSERT_TRUE(ImagingStart_Photometry(true));
    EXPECT_EQ(ImagingCommMode_Photometry, 1);
    ASSERT_TRUE(Pump([] { return PeerLog().find("out: Started") != std::string::npos; }, Patience))
        << "the stand-in did not start";
  }

  static std::string PeerLog() {
    std::ifstream in(std::string(std::getenv("QUORIX_IMAGING_LOG")));
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

  // Runs the link on the real clock until done() or seconds pass.
  template <typename Done>
  static bool Pump(Done done, double seconds) {
    const double end = GetTime_RealTime() + seconds;
    while (GetTime_RealTime() < end) {
      Process_BatchComm(Process_StelCommands, Process_ShutdownProgram, Process_EndCommunication);
      if (done()) return true;
      Wait_RealTime(0.01);
    }
    return false;
  }

  // The stored series and its imaging sequence: two regions, two
  // wavelengths, cycles of 0.2 s.
  StimulationRecord* ImagingSeries() {
    TreeHandle& h = Trees();
    auto* seq = static_cast<StimulationRecord*>(Create_Tree(h.StimTree, h.StimRoot));
    Assign_Strings(seq->EntryName, "Fura");
    seq->SampleInterval = 1e-4;
    seq->NumberSweeps = Sweeps;
    auto* stim = static_cast<StimChannelRecord*>(Create_Tree(h.StimTree, seq));
    stim->DacMode = ModeAnalog_Stim;
    stim->AdcMode = ModeAnalog_Stim;
    static_cast<StimSegmentRecord*>(Create_Tree(h.StimTree, stim))->Duration = 2.0;
    ImagingTiming_PhotometryPgf t{};
    t.Wavelength[0] = 340.0;
    t.Wavelength[1] = 380.0;
    t.Exposure[0] = t.Exposure[1] = 0.02;
    t.Readout = 0.03;
    t.CycleTime = 0.2;
    t.Cycles = Cycles;
    t.RoiCount = Rois;
    EXPECT_TRUE(SetImagingParameters_PhotometryPgf(h.StimTree, seq, t, false));
    void* g = Group();
    static_cast<GroupRecord*>(g)->GroupCount = 1;
    series = Series(g, "Fura", Entries_Tree(h.StimRoot));
    for (int32_t s = 1; s <= Sweeps; ++s) Sweep(series, s);
    return seq;
  }

  // A world with a linear light source on DAC 1, a cell of two regions with
  // rising calcium, and a camera triggered by DAC 0.
  void World() {
    ASSERT_TRUE(Attach_SimWorld(folder / "world"));
    device = AddBoard_SimWorld(SimBoardConfig{});
    SimLightConfig light;
    light.kind = SimLightKind::Linear;
    light.device = device;
    light.dac = 1;
    light.lines.clear();
    light.line_heights.clear();
    ASSERT_TRUE(SetSource_SimLight(light));
    SimFluorCellConfig cell;
    cell.device = device;
    cell.regions = 2;
    cell.calcium.assign(MaxRegions_SimLight, {});
    cell.calcium[0] = {{0.0, 100e-9}, {10.0, 600e-9}};
    cell.calcium[1] = {{0.0, 800e-9}, {10.0, 200e-9}};
    ASSERT_TRUE(SetCell_SimLight(cell));
    SimCameraConfig camera;
    camera.device = device;
    camera.dac = 0;
    ASSERT_TRUE(SetCamera_SimCamera(camera));
    setenv("QUORIX_IMAGING_FRAMES", FramePath_SimCamera().c_str(), 1);
    double rmin = 0, rmax = 0, kdSf = 0;
    DyeTruth_SimLight(rmin, rmax, kdSf);
    Params_Photometry->Rmin = rmin;
    Params_Photometry->Rmax = rmax;
    Params_Photometry->Kd = kdSf;
  }

  static int16_t Code(double volts) { return int16_t(std::lround(volts * 3200.0)); }

  // The series' frames as the stimulus would trigger them: the wavelength
  // set, then a camera pulse 5 ms later; frame times kept.
  void Shoot() {
    double t = 1.0;
    for (int32_t s = 0; s < Sweeps; ++s)
      for (int32_t c = 0; c < Cycles; ++c)
        for (int32_t w = 0; w < Frames; ++w) {
          const double at = t + s * 3.0 + c * 0.2 + w * 0.05;
          WriteDac_SimWorld(device, 1, Code(VoltsFor_SimLight(w == 0 ? 340.0 : 380.0)), at);
          WriteDac_SimWorld(device, 0, Code(5.0), at + 0.005);
          WriteDac_SimWorld(device, 0, 0, at + 0.025);
          times.push_back(at + 0.005);
        }
  }

  TraceRecord* RoiTrace(int32_t sweep, int32_t kind) {
    auto* s = static_cast<SweepRecord*>(Get_Tree(series, sweep));
    for (int32_t n = 1; n <= Entries_Tree(s); ++n) {
      auto* t = static_cast<TraceRecord*>(Get_Tree(s, n));
      if (IsImagingTrace_Photometry(t) && t->SourceNumber == kind) return t;
    }
    return nullptr;
  }

  std::string marker;
  void* series = nullptr;
  int32_t device = -1;
  std::vector<double> times;
  bool Startup = false;
  bool virtualClock = false;
};

struct ByteOrder : ImagingLink, ::testing::WithParamInterface<bool> {};

TEST_P(ByteOrder, RegionValuesOfTheCameraFramesFollowEachRegion) {
  {
    const char* order = GetParam() ? "bigendian\n" : "";
    World();
    StimulationRecord* seq = ImagingSeries();
    Script(std::string("rois 2\n") + order);
    Launch();
    // The region traces exist once the series was recorded (here: an offline
    // transfer of zeros creates them).
    std::vector<float> zeros(Sweeps * Cycles * Frames * Rois, 0.0f);
    char text[128] = "";
    ASSERT_TRUE(ImagingSetSeriesROI_Photometry(1, 1, true, Rois, 0, int32_t(zeros.size()), zeros.data(), text))
        << text;

    ASSERT_TRUE(ImagingSendStartCommand_Photometry(seq));
    // The stand-in logs the start once it has counted the frames already in
    // the camera's file: only frames taken after that belong to the series.
    ASSERT_TRUE(Pump([] { return PeerLog().find("in: ImagingStartSeq \"Fura\", 60, 1, 2") != std::string::npos; },
                     Patience));
    // The stand-in answers the start of series 2 in group 1; this set's series is 1.
    Assign_Strings(static_cast<SeriesRecord*>(series)->Label, "Fura");
    static_cast<SeriesRecord*>(series)->SeriesCount = 2;
    Shoot();
    ASSERT_TRUE(Pump([] { return Roi_Photometry.TargetSeries == 2 && Roi_Photometry.ReceivedCount >= 120; }, Patience))
        << "received " << Roi_Photometry.ReceivedCount;
    EXPECT_EQ(Roi_Photometry.ProcessedCount, 120);

    for (int32_t r = 1; r <= Rois; ++r)
      for (int32_t s = 1; s <= Sweeps; ++s) {
        const std::vector<float> ratio = Samples(RoiTrace(s, 26 + 5 * r + 3));
        const std::vector<float> calcium = Samples(RoiTrace(s, 26 + 5 * r + 4));
        ASSERT_EQ(ratio.size(), size_t(Cycles));
        for (int32_t c = 0; c < Cycles; ++c) {
          const size_t first = size_t(((s - 1) * Cycles + c) * Frames);
          const double t = 0.5 * (times[first] + times[first + 1]);
          const double truth = Calcium_SimLight(r, t);
          EXPECT_NEAR(calcium[size_t(c)], truth, 0.01 * truth) << "region " << r << " sweep " << s << " cycle " << c;
          EXPECT_GT(ratio[size_t(c)], 0.0f);
        }
      }
    // Asked again for the stored series, it sends the values once more (offline),
    // and histograms of them on request.
    Roi_Photometry.Offline = false;
    WriteToOutFile_StelCommIO(ConstStringRef("ImagingRecompute \"Fura\", 60, 1, 2, \"\""), false, 0);
    ASSERT_TRUE(Pump([] { return Roi_Photometry.Offline && Roi_Photometry.ProcessedCount == 120; }, Patience));
    Reload_SeriesPtr_Photometry = series;
    WriteToOutFile_StelCommIO(ConstStringRef("ImagingComputeHisto \"Fura\", 60, 1, 2, \"\""), false, 0);
    ASSERT_TRUE(Pump([] { return Histo_SeriesPtr_Photometry != nullptr; }, Patience));
    EXPECT_STREQ(static_cast<SeriesRecord*>(Histo_SeriesPtr_Photometry)->Label, "Histo1_2");
    EXPECT_EQ(Roi_Photometry.PendingCount, 0);  // every histogram came
    Reload_SeriesPtr_Photometry = nullptr;
    Histo_SeriesPtr_Photometry = nullptr;
  }
}

INSTANTIATE_TEST_SUITE_P(ImagingLink, ByteOrder, ::testing::Bool());

TEST_F(ImagingLink, OldVersionSwitchesImagingOff) {
  Script("version 0 9\n");
  Launch();
  WriteToOutFile_StelCommIO(ConstStringRef("ImagingGetVersion"), true, 0);
  ASSERT_TRUE(Pump([] { return Settings_Setup.ImagingKind == 0; }, Patience));
  EXPECT_EQ(LastAlert(), "Version of imaging program 0x9 is too old. Required is at least 1x0.");
}

TEST_F(ImagingLink, TheEndOfTheProgramAsksWhatToDo) {
  Script("quit_after 3\n");
  ScriptedAnswer restart{};
  restart.item = 4;  // the third button, "Restart Imaging"
  PushAnswer_UiResponder(restart);
  Launch();
  ASSERT_TRUE(Pump([] { return !Asked_UiResponder().empty(); }, Patience));
  EXPECT_EQ(Asked_UiResponder().front().message, "Imaging program terminated. Do you want:");
  EXPECT_EQ(Settings_Setup.ImagingKind, 1);  // restarted, not stopped
}

// The stand-in falls silent once started. Nothing of it is needed after
// that, so the clock runs virtual: the link counts its unanswered polls, and
// once there are more than six the next check of the link writes one
// breakdown line; the checks every 10 s after it stay quiet while the
// silence lasts.
TEST_F(ImagingLink, SilenceGivesOneCommunicationBreakdown) {
  Script("silent_after 0\n");
  Launch();
  SetVirtual_SysClock(true, Now_SysClock());
  virtualClock = true;
  bool running = false;
  double brokenAt = 0.0;
  const double start = Now_SysClock();
  for (int32_t step = 0; step < 600; ++step) {
    Advance_SysClock(0.1);
    Process_BatchComm(Process_StelCommands, Process_ShutdownProgram, Process_EndCommunication);
    PeriodicTask_Photometry();
    running = running || ImagingCommMode_Photometry == 2;
    if (brokenAt == 0.0 && ImagingCommMode_Photometry == 3) brokenAt = Now_SysClock() - start;
  }
  EXPECT_TRUE(running);
  EXPECT_TRUE(GetTimeout_BatchComm());
  EXPECT_EQ(ImagingCommMode_Photometry, 3);
  // The version query goes out at the first check (10 s after the start at
  // the latest); seven polls without an answer take over 2 s more, and the
  // check after that finds the time-out.
  EXPECT_GT(brokenAt, 10.0);
  EXPECT_LT(brokenAt, 40.0);
  int32_t lines = 0;
  for (const std::string& line : NotebookLines())
    lines += line.find("Imaging: communication breakdown! ") != std::string::npos;
  EXPECT_EQ(lines, 1);
}

}  // namespace
