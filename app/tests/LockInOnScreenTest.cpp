// The whole program measuring the simulated RC cell with the software lock-in,
// as a person does it: a Brio-3 whose cell sits on DA 0 / AD 0 (no
// amplifier; the cell's monitor gives 1 V per nA), a sequence with a 1 kHz
// sine of 10 mV on -60 mV averaged over 10 cycles into CM, GM and GS, "Sine +
// DC", started from the control window's sequence button. Uncalibrated the
// notebook says so; "Perform Measured Calibration" with the model's 10 MOhm
// resistor in the cell's place finds the monitor chain's hidden lag; back on
// the cell the results are the cell's elements, and its 100 fF step shows
// (an analysis method's LockIn_CM gives the sweep's mean in the notebook);
// "Compute LockIn of Marked Targets" on the stored series gives the online
// traces again; "On Cell" gives Im(Y)/ω as CM.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "app/StelInitialize.h"
#include "app/Stellion.h"
#include "app/tests/WholeProgram.h"
#include "daq/Brio.h"
#include "datafiles/Pulsed.h"
#include "analysis/OnlineBase.h"
#include "analysis/OnlineFill.h"
#include "appenv/ModMenus.h"
#include "browser/tests/ScreenPlaces.h"
#include "datafiles/TreeProcs.h"
#include "datafiles/TreeTools.h"
#include "display/ControlDialog.h"
#include "display/Display.h"
#include "display/OsciDialog.h"
#include "lockin/LockIn.h"
#include "lockin/LockInCalc.h"
#include "lockin/LockInDialog.h"
#include "pgfeditor/PgfBase.h"
#include "pgfeditor/PgfDialog.h"
#include "dialogs/ModDialog.h"
#include "platform/display/DisplayScreen.h"
#include "platform/sim/SimWorld.h"
#include "platform/sys/SysClock.h"
#include "platform/ui/UiEvents.h"
#include "platform/ui/UiResponder.h"
#include "platform/ui/UiWindows.h"
#include "stimulus/Stim.h"
#include "storage/Digitizer.h"
#include "storage/Setup.h"
#include "storage/SetupProcs.h"
#include "storage/StimBase.h"
#include "storage/Tree.h"
#include "storage/tests/IOTestFolder.h"
#include "storage/tests/NotebookLines.h"

namespace {

// The cell, its hidden monitor chain (a gain error and a first-order lag)
// and the output filter that smooths the converter's steps (a cell fed bare
// steps answers each edge at once, which a lock-in reads as ~1 % more
// capacitance at 200 samples per cycle); the capacitance steps by 100 fF in
// the second half of every 0.8 s, 40 result points without it, 40 with it.
constexpr double Rs = 10e6;
constexpr double Rm = 500e6;
constexpr double Cm = 20e-12;
constexpr double CmStep = 100e-15;
constexpr double CmStepPeriod = 0.8;
constexpr double MonitorGainError = 0.998;
constexpr double MonitorTau = 5e-6;
constexpr double CommandTau = 20e-6;

// The sequence.
constexpr double Interval = 5e-6;
constexpr double Cycle = 1e-3;
constexpr double Amplitude = 0.01;
constexpr double Holding = -0.06;
constexpr int32_t Averaged = 10;
constexpr double SineDuration = 1.6;  // 160 result points
constexpr char SequenceName[] = "LockIn";

// Items of the LockIn window.
constexpr int32_t ModeItem = 3;
constexpr int32_t ExternalItem = 18;
constexpr int32_t WriteItem = 19;
constexpr int32_t ComputeItem = 69;

std::string World() {
  char text[512];
  std::snprintf(text, sizeof text,
                "[board]\nkind = brio3\nloopback = no\n"
                "[cell]\nboard = 1\ncommand = 0\nmonitor = 0\n"
                "rs = %g\nrm = %g\ncm = %g\ngain = 1e9\ncm_step = %g\ncm_step_period = %g\n"
                "monitor_gain_error = %g\nmonitor_tau = %g\ncommand_tau = %g\n",
                Rs, Rm, Cm, CmStep, CmStepPeriod, MonitorGainError, MonitorTau, CommandTau);
  return text;
}

// The means and points of one series' lock-in results.
struct Results {
  bool found = false;
  double meanCM = 0.0, meanGM = 0.0, meanGS = 0.0;
  std::vector<float> cm, gm, gs;
};

// What the person saw and did, filled in while the program runs.
struct Watched {
  int step = 0;
  double deadline = 0.0;
  bool sawAcquiring = false;
  std::string failure;
  uint8_t mode = 0;                               // the lock-in mode after "Sine + DC" was chosen
  uint8_t calibration = 0;                        // the calibration mode then
  std::string calibrationSequence;
  size_t notebookMark = 0;
  std::vector<std::string> uncalibratedNotebook;  // the notebook lines of each run
  std::vector<std::string> calibrationNotebook;
  std::vector<std::string> measuredNotebook;
  std::vector<std::string> offlineNotebook;
  double attenuation = 0.0, phase = 0.0;          // found by the calibration
  double truthAttenuation = 0.0, truthPhase = 0.0;
  bool truthKnown = false;
  bool askedToContinue = false;                   // before the calibration's series
  SeriesRecord* measured = nullptr;
  uint8_t onCellMode = 0;
  Results uncalibrated, calibrated, offline, onCell;
  std::string folder;
  int32_t shownPixels[5] = {-1, -1, -1, -1, -1};  // of trace counts 1..4 in the oscilloscope
  double imonSpan = 0.0, imonSpanAuto = 0.0;      // I-mon's Y span before and after "Auto Swp"
  double clicked = 0.0;
};
Watched R;

using whole_program::ClickAt;

SeriesRecord* NewestSeries() {
  TreeNodeHeader* root = State_StimBase.Trees.Root;
  if (root == nullptr || Entries_Tree(root) < 1) return nullptr;
  void* group = Get_Tree(root, Entries_Tree(root));
  return Entries_Tree(group) < 1 ? nullptr : static_cast<SeriesRecord*>(Get_Tree(group, Entries_Tree(group)));
}

std::vector<std::string> NewNotebookLines() {
  const std::vector<std::string> all = NotebookLines();
  std::vector<std::string> lines;
  for (size_t i = R.notebookMark; i < all.size(); ++i) lines.push_back(all[i]);
  R.notebookMark = all.size();
  return lines;
}

// A series' result traces as stored, and the means its parent trace carries.
Results ReadResults(SeriesRecord* series) {
  Results r;
  if (series == nullptr || Entries_Tree(series) < 1) return r;
  auto* sweep = static_cast<SweepRecord*>(Get_Tree(series, 1));
  int32_t count = 0;
  TraceRecord* trace = nullptr;
  while (NextTraceByTraceCount_Display(sweep, count, trace)) {
    if (IsLockInTrace_LockIn(trace)) {
      const float* data = GetTraceData_Display(series, sweep, trace, true);
      if (data == nullptr) continue;
      std::vector<float> points(data, data + trace->LoadedPoints);
      if (trace->SourceNumber == CM_LockIn) r.cm = points;
      if (trace->SourceNumber == GM_LockIn) r.gm = points;
      if (trace->SourceNumber == GS_LockIn) r.gs = points;
    } else if ((trace->DataKind & CurrentMonitor_Pulsed) != 0) {
      r.found = true;
      r.meanCM = trace->TraceAuxReals[0];
      r.meanGM = trace->TraceAuxReals[1];
      r.meanGS = trace->TraceAuxReals[2];
    }
  }
  return r;
}

// The pool's first sequence made the lock-in measurement: its first channel
// (the stimulus output on DA 0, the current recorded on AD 0) gets one stored
// sine segment on the holding potential; CM, GM and GS are its result channels.
void MakeLockInSequence() {
  TreeDescriptor* tree = PgfPoolTree_PgfBase;
  StimulationRecord* seq = GetIndexedSequence_PgfDialog(1);
  ASSERT_NE(seq, nullptr);
  std::snprintf(seq->EntryName, sizeof seq->EntryName, "%s", SequenceName);
  seq->SampleInterval = Interval;
  seq->NumberSweeps = 1;
  seq->NumberLeaks = 0;
  seq->Averages = 1;
  seq->DataStartSegment = 0;
  seq->DataStartTime = 0.0;
  seq->HasLockInWave = true;
  while (Entries_Tree(seq) > 1) {
    void* last = Get_Tree(seq, Entries_Tree(seq));
    Delete_Tree(tree, last);
  }
  StimChannelRecord* d = Channel_Stim(seq, 1);
  ASSERT_NE(d, nullptr);
  while (Entries_Tree(d) > 0) {
    void* last = Get_Tree(d, Entries_Tree(d));
    Delete_Tree(tree, last);
  }
  d->DacMode = ModeAnalog_Stim;
  d->DacChannel = 0;
  d->StimToDac |= LockInStim_Stim;
  d->Holding = Holding;
  d->LeakOn = false;
  d->SineKind = 2;
  d->LockInSine = true;
  d->LockInSquare = false;
  d->SineCycle = Cycle;
  d->SineAmplitude = Amplitude;
  d->LockInAverage = Averaged;
  d->LockInSkip = 0;
  d->LockInVRev = 0.0;
  d->LockInVChannel = 0;
  d->AdcMode = ModeAnalog_Stim;
  d->AdcChannel = 0;
  d->StoreAdc = true;
  d->LinkChannel = 1;
  d->CompressionFactor = 1;
  auto* g = static_cast<StimSegmentRecord*>(Create_Tree(tree, d));
  g->SegmentClass = Sine_Stim;
  g->StoreKind = Stored_Stim;
  g->Voltage = Holding;
  g->Duration = SineDuration;
  g->DeltaVFactor = 1.0;
  g->DeltaTFactor = 1.0;
  for (int32_t kind : {CM_LockIn, GM_LockIn, GS_LockIn}) {
    auto* r = static_cast<StimChannelRecord*>(Create_Tree(tree, seq));
    *r = *d;  // as the editor adds a channel: a copy of the first, then changed
    r->DacMode = ModeOff_Stim;
    r->StimToDac = 0;
    r->LockInSine = false;
    r->SineKind = 0;
    r->AdcMode = ModeVirtual_Stim;
    r->AdcChannel = int16_t(kind);
    r->LinkChannel = 1;
    r->StoreAdc = true;
    r->CompressionFactor = 1;
    // Every channel has its segments; a result channel's follow the first
    // channel's timing.
    auto* own = static_cast<StimSegmentRecord*>(Create_Tree(tree, r));
    *own = *g;
    own->SegmentClass = Constant_Stim;
  }
  UpdatePGFPool_ControlDialog();
}

// The sequence's analysis method gains LockIn_CM, written to the notebook.
void AddLockInFunction() {
  MethodRecord* method = OnlineMethod_OnlineBase;
  ASSERT_NE(method, nullptr);
  auto* f = static_cast<FunctionRecord*>(Create_Tree(OnlinePool_OnlineBase, method));
  ASSERT_NE(f, nullptr);
  f->Kind = 21;
  f->LeftOperand = f->RightOperand = 1;
  f->RightBound = 1.0;
  f->TraceCount = 1;
  f->Notebook = true;
  f->NoFit = true;
  FunctionName_OnlineFill(*f);
}

void Fail(const std::string& what) {
  R.failure = what;
  R.step = 99;
  PostQuit_UiEvents();
}

// A series started from a button runs, then ends, as the acquisition's flags
// tell (the calibration's series is started by the LockIn window, not by a
// sequence button).
bool SeriesOver() {
  const ProgramState& s = State_StimBase;
  if (s.Acquiring) R.sawAcquiring = true;
  if (!R.sawAcquiring || s.Acquiring || s.ProtocolRunning) return false;
  R.sawAcquiring = false;
  return true;
}

// Plays an item of the LockIn window as a recorded macro line does.
void Play(int32_t item, int32_t value) {
  DialogRecord* d = &Dialog_LockIn;
  ItemValueRecord step{};
  Assign_Strings(step.dialogName, d->items[item]->name);
  step.item = int16_t(item);
  if (d->items[item]->kind == List_ItemKind)
    step.value.words.index = int16_t(value);
  else
    step.value.boolean = value != 0;
  PlaybackItem_ModDialog(d, step, true);
}

bool Front(DialogRecord& d) { return FrontWindow_UiWindows() == d.macWindow; }

double ImonSpan() { return State_StimBase.Displays[1].Ymax - State_StimBase.Displays[1].Ymin; }

// The pixels of each trace count's colour in the oscilloscope's drawing area
// above its labels' line, on the screen as it shows now.
void CountShownTraces() {
  const std::string file = R.folder + "after-series.png";
  if (SaveScreen_DisplayScreen(file.c_str()) != 0) return;
  GfxRect area = world::ItemOnScreen(&Dialog_OsciDialog, Window_OsciDialog);
  area.bottom = int16_t(area.bottom - 20);
  for (int32_t c = 1; c <= 4; ++c)
    R.shownPixels[c] = world::PixelsOfColour(file, area, world::Rgb24(Settings_Setup.TraceRGB[c]));
}

void Person(int32_t, void*) {
  if (R.step < 99 && Now_SysClock() > R.deadline) {
    Fail("step " + std::to_string(R.step) + " not reached in time");
    return;
  }
  switch (R.step) {
    case 0:  // the windows are up: a new data file
      if (!Dialog_ControlDialog.isOpen) return;
      PostMenuChoice_UiEvents(FileMenu_ModMenus, world::MenuItemStarting(FileMenu_ModMenus, "New..."));
      R.step = 1;
      return;
    case 1:  // the sequence made, the LockIn window opened
      if (!State_StimBase.Trees.DataFile.open) return;
      MakeLockInSequence();
      AddLockInFunction();
      // The current input's scale as the configuration window's scaling row
      // sets it: the cell's monitor gives 1 V per nA.
      Settings_Setup.AdcTheo[0].value = Settings_Setup.AdcTheo[0].storedValue = 1e-9;
      IO_Digitizer.adChannels[0].factor = 1e-9;
      Configure_LockIn();
      R.step = 2;
      return;
    case 2:  // "Sine + DC", Write to Notebook on; the control window to the front
      if (!Front(Dialog_LockIn)) return;
      Play(ModeItem, 1);
      R.mode = LockInPtr_LockInCalc->LMode;
      R.calibration = LockInPtr_LockInCalc->Calibration;
      R.calibrationSequence = LockInPtr_LockInCalc->CalibSequence;
      if (!LockInPtr_LockInCalc->WriteFlag) ClickAt(&Dialog_LockIn, ItemVector_LockInDialog[WriteItem]);
      ClickAt(&Dialog_ControlDialog, ItemVector_ControlDialog[StatusItem_ControlDialog]);
      R.step = 3;
      return;
    case 3:  // the uncalibrated series from the sequence button
      if (!Front(Dialog_ControlDialog)) return;
      NewNotebookLines();
      ClickAt(&Dialog_ControlDialog, ItemVector_ControlDialog[FirstPGItem_ControlDialog]);
      R.step = 4;
      return;
    case 4:  // over: the oscilloscope to the front
      if (!SeriesOver()) return;
      R.uncalibratedNotebook = NewNotebookLines();
      R.uncalibrated = ReadResults(NewestSeries());
      SelectWindow_UiWindows(Dialog_OsciDialog.macWindow);
      R.step = 20;
      return;
    case 20:  // what it shows; "Auto Swp" on I-mon, the selected trace
      if (!Front(Dialog_OsciDialog)) return;
      CountShownTraces();
      R.imonSpan = ImonSpan();
      ClickAt(&Dialog_OsciDialog, ItemVector_OsciBase[AutoSweep_OsciDialog]);
      R.clicked = Now_SysClock();
      R.step = 21;
      return;
    case 21:  // the model's resistor in the cell's place, the LockIn window up
      if (ImonSpan() == R.imonSpan && Now_SysClock() < R.clicked + 2.0) return;
      R.imonSpanAuto = ImonSpan();
      SetCellModel_SimWorld(0, ResistorModel_SimWorld);
      Configure_LockIn();
      R.step = 5;
      return;
    case 5:  // "Perform Measured Calibration"
      if (!Front(Dialog_LockIn)) return;
      ClickAt(&Dialog_LockIn, ItemVector_LockInDialog[ExternalItem]);
      R.step = 6;
      return;
    case 6:  // the calibration over: back on the cell, the series again
      if (!SeriesOver()) return;
      R.calibrationNotebook = NewNotebookLines();
      for (const AskedQuestion& q : Asked_UiResponder())
        R.askedToContinue |= q.message == "A new external calibration will be performed. Do you want to continue?";
      R.attenuation = LockInPtr_LockInCalc->IntAttenuation;
      R.phase = LockInPtr_LockInCalc->IntPhase;
      R.truthKnown = CellMonitorTruth_SimWorld(0, 1.0 / Cycle, Interval, R.truthAttenuation, R.truthPhase);
      SetCellModel_SimWorld(0, CellModel_SimWorld);
      ClickAt(&Dialog_ControlDialog, ItemVector_ControlDialog[StatusItem_ControlDialog]);
      R.step = 7;
      return;
    case 7:
      if (!Front(Dialog_ControlDialog)) return;
      ClickAt(&Dialog_ControlDialog, ItemVector_ControlDialog[FirstPGItem_ControlDialog]);
      R.step = 8;
      return;
    case 8: {  // the measured series marked and chosen in the tree, the LockIn window up
      if (!SeriesOver()) return;
      R.measuredNotebook = NewNotebookLines();
      SeriesRecord* series = NewestSeries();
      R.calibrated = ReadResults(series);
      // Chosen in the tree and marked with its sweeps and traces, as the
      // tree window's Mark does.
      NewSelection_TreeProcs(series, false);
      MarkAllChildren_TreeTools(State_StimBase.Trees, series, true);
      R.measured = series;
      Configure_LockIn();
      R.step = 9;
      return;
    }
    case 9:  // "Compute LockIn of Marked Targets"
      if (!Front(Dialog_LockIn)) return;
      ClickAt(&Dialog_LockIn, ItemVector_LockInDialog[ComputeItem]);
      R.step = 10;
      return;
    case 10:  // computed; then "On Cell" and the series once more
      if (State_StimBase.ControlRunning) return;
      R.offlineNotebook = NewNotebookLines();
      R.offline = ReadResults(R.measured);
      Play(ModeItem, 3);
      R.onCellMode = LockInPtr_LockInCalc->LMode;
      ClickAt(&Dialog_ControlDialog, ItemVector_ControlDialog[StatusItem_ControlDialog]);
      R.step = 11;
      return;
    case 11:
      if (!Front(Dialog_ControlDialog)) return;
      ClickAt(&Dialog_ControlDialog, ItemVector_ControlDialog[FirstPGItem_ControlDialog]);
      R.step = 12;
      return;
    case 12:
      if (!SeriesOver()) return;
      R.onCell = ReadResults(NewestSeries());
      R.step = 13;
      PostQuit_UiEvents();
      return;
    default:
      return;
  }
}

std::string SettingsPath;

void StartProgram() {
  ProgramKind_StimBase = KindPatchClamp_StimBase;
  AmplOnly_StimBase = false;
  InitAllModules_StelInitialize();
  ConfigurationRecord& s = Settings_Setup;
  s.ADBoard = Brio3_Brio;
  s.HoldOut = 0;
  s.CurrentIn = 0;
  s.AskForData = false;
  s.LockInOn = true;
  ASSERT_TRUE(StoreSettings_SetupProcs(false, false));
  R.deadline = Now_SysClock() + 900.0;
  const int32_t timer = InstallEventLoopTimer_UiEvents(0.05, 0.05, Person, nullptr);
  Run_Stellion(KindPatchClamp_StimBase, false);
  RemoveEventLoopTimer_UiEvents(timer);
}

int32_t Count(const std::vector<std::string>& lines, const std::string& text) {
  int32_t n = 0;
  for (const std::string& line : lines) n += line.find(text) != std::string::npos ? 1 : 0;
  return n;
}

// A number as the notebook writes it, "19.983p".
double EngineeringValue(const std::string& text) {
  size_t used = 0;
  const double value = std::stod(text, &used);
  const std::string rest = text.substr(used);
  const std::string prefixes = "fpnum kMG";
  const size_t at = rest.empty() ? std::string::npos : prefixes.find(rest[0]);
  return at == std::string::npos ? value : value * std::pow(1000.0, double(at) - 5.0);
}

double Mean(const std::vector<float>& points, size_t from, size_t to) {
  double sum = 0.0;
  for (size_t i = from; i < to; ++i) sum += points[i];
  return sum / double(to - from);
}

// The means of 20 points in the middle of each run of points on one side of
// the step's half-way mark (runs cut by the sweep's ends or shorter than 22
// points left out), for the points below and above it.
void StepMeans(const std::vector<float>& cm, std::vector<double>& below, std::vector<double>& above) {
  const double mark = Cm + CmStep / 2.0;
  size_t start = 0;
  for (size_t i = 1; i <= cm.size(); ++i) {
    if (i < cm.size() && (cm[i] >= mark) == (cm[start] >= mark)) continue;
    const bool whole = start > 0 && i < cm.size();
    if (whole && i - start >= 22) {
      const size_t from = start + (i - start - 20) / 2;
      (cm[start] >= mark ? above : below).push_back(Mean(cm, from, from + 20));
    }
    start = i;
  }
}

class LockInOnScreen : public ::testing::Test {
 protected:
  // One run of the program serves every check.
  static void SetUpTestSuite() {
    static IOTestFolder tmp;
    R = Watched{};
    R.folder = tmp.Root();
    const std::string world = tmp / "cell.world";
    std::ofstream(world) << World();
    SettingsPath = tmp / "Quorix.set";
    whole_program::Run({SettingsPath, "-nologo"}, world, StartProgram);
  }
  void SetUp() override {
    ASSERT_EQ(R.failure, "");
    ASSERT_EQ(R.step, 13);
  }
};

TEST_F(LockInOnScreen, UncalibratedTheNotebookSaysSoAndTheChainsLagSpoilsTheResults) {
  EXPECT_EQ(R.mode, 1) << "\"Sine + DC\"";
  EXPECT_EQ(R.calibration, 0) << "measured";
  // Opened without one, the window takes the sequence in use as the calibration's.
  EXPECT_EQ(R.calibrationSequence, SequenceName);
  EXPECT_EQ(Count(R.uncalibratedNotebook, "LockIn: no calibration values, attenuation 1 and phase 0 used!"), 1);
  // Not calibrated, the lag of the chain's two filters reads as tens of
  // percent more capacitance.
  ASSERT_TRUE(R.uncalibrated.found);
  EXPECT_GT(R.uncalibrated.meanCM, 1.1 * Cm);
}

// The sweep of 1.6 s is recorded and drawn page by page: the oscilloscope
// shows the current and the three results as they come, and "Auto Swp"
// scales the current to what it shows.
TEST_F(LockInOnScreen, TheOscilloscopeShowsTheCurrentAndTheResultsAndAutoSweepScalesThem) {
  EXPECT_GT(R.shownPixels[1], 3000) << "I-mon, a band of 1 kHz cycles";
  for (int32_t c = 2; c <= 4; ++c) EXPECT_GT(R.shownPixels[c], 300) << "a line across the sweep, trace " << c;
  ASSERT_GT(R.imonSpan, 0.0);
  EXPECT_LT(R.imonSpanAuto, 0.5 * R.imonSpan);
  EXPECT_GT(R.imonSpanAuto, 2.0 * 2.0 * M_PI * 1e3 * Cm * Amplitude) << "at least the sine's peak to peak";
}

TEST_F(LockInOnScreen, TheMeasuredCalibrationThroughTheModelResistorFindsTheChain) {
  EXPECT_TRUE(R.askedToContinue);
  EXPECT_EQ(Count(R.calibrationNotebook, "External Calibration successful!"), 1);
  EXPECT_EQ(Count(R.calibrationNotebook, "LockIn External Calibration:"), 1);
  ASSERT_TRUE(R.truthKnown);
  // Something to find: the chain turns the 1 kHz sine by degrees.
  ASSERT_LT(R.truthPhase, -5.0);
  EXPECT_NEAR(R.attenuation / R.truthAttenuation, 1.0, 0.005);
  double difference = std::fmod(R.phase - R.truthPhase + 540.0, 360.0) - 180.0;
  EXPECT_NEAR(difference, 0.0, 0.2) << R.phase << " vs " << R.truthPhase;
}

TEST_F(LockInOnScreen, OnTheCellTheResultsAreItsElementsAndItsCapacitanceStepShows) {
  const Results& r = R.calibrated;
  ASSERT_TRUE(r.found);
  EXPECT_EQ(Count(R.measuredNotebook, "no calibration values"), 0);
  EXPECT_EQ(Count(R.measuredNotebook, "  RS:"), 1) << "the results in the notebook";
  ASSERT_EQ(r.cm.size(), size_t(SineDuration / (Averaged * Cycle) + 0.5));
  ASSERT_EQ(r.gm.size(), r.cm.size());
  ASSERT_EQ(r.gs.size(), r.cm.size());
  // The parent's means are the means over the sweep's points.
  EXPECT_NEAR(r.meanCM / Mean(r.cm, 0, r.cm.size()), 1.0, 1e-5);
  EXPECT_NEAR(r.meanGM / Mean(r.gm, 0, r.gm.size()), 1.0, 1e-5);
  EXPECT_NEAR(r.meanGS / Mean(r.gs, 0, r.gs.size()), 1.0, 1e-5);
  // The analysis method's LockIn_CM reads the sweep's mean.
  size_t header = R.measuredNotebook.size();
  for (size_t i = 0; i < R.measuredNotebook.size(); ++i)
    if (R.measuredNotebook[i].find("LI_CM[F]") != std::string::npos) header = i;
  ASSERT_LT(header + 1, R.measuredNotebook.size()) << "the analysis line";
  const std::string& line = R.measuredNotebook[header + 1];
  EXPECT_NEAR(EngineeringValue(line.substr(line.rfind(',') + 1)) / r.meanCM, 1.0, 1e-4) << line;
  EXPECT_NEAR(r.meanGM * Rm, 1.0, 0.02) << "GM " << r.meanGM;
  EXPECT_NEAR(r.meanGS * Rs, 1.0, 0.02) << "GS " << r.meanGS;
  // The capacitance steps by 100 fF in the second half of every 0.8 s: the
  // points without it give Cm, the step shows between 20-point means.
  std::vector<double> below, above;
  StepMeans(r.cm, below, above);
  ASSERT_FALSE(below.empty());
  ASSERT_FALSE(above.empty());
  for (double b : below) EXPECT_NEAR(b / Cm, 1.0, 0.01) << "CM " << b;
  EXPECT_NEAR((above.front() - below.front()) / CmStep, 1.0, 0.05);
  EXPECT_NEAR((above.back() - below.back()) / CmStep, 1.0, 0.05);
}

TEST_F(LockInOnScreen, ComputeOfTheMarkedSeriesGivesTheOnlineTraces) {
  // The computation ran on the marked parent: its report, the online one's.
  const auto report = [](const std::vector<std::string>& lines) {
    for (const std::string& l : lines)
      if (l.find("  RS:") != std::string::npos) return l;
    return std::string();
  };
  ASSERT_FALSE(report(R.offlineNotebook).empty());
  EXPECT_EQ(report(R.offlineNotebook), report(R.measuredNotebook));
  const Results& online = R.calibrated;
  const Results& offline = R.offline;
  ASSERT_EQ(offline.cm.size(), online.cm.size());
  ASSERT_EQ(offline.gm.size(), online.gm.size());
  ASSERT_EQ(offline.gs.size(), online.gs.size());
  // The series' own calibration block serves the offline computation.
  for (size_t i = 0; i < online.cm.size(); ++i) {
    EXPECT_FLOAT_EQ(offline.cm[i], online.cm[i]) << i;
    EXPECT_FLOAT_EQ(offline.gm[i], online.gm[i]) << i;
    EXPECT_FLOAT_EQ(offline.gs[i], online.gs[i]) << i;
  }
  EXPECT_DOUBLE_EQ(offline.meanCM, online.meanCM);
}

// "On Cell" takes the admittance's imaginary part as the capacitance: CM =
// Im(Y)/ω of the whole cell, series resistance and all.
TEST_F(LockInOnScreen, OnCellGivesTheImaginaryAdmittanceOverOmega) {
  EXPECT_EQ(R.onCellMode, 3);
  ASSERT_FALSE(R.onCell.cm.empty());
  const double w = 2.0 * M_PI / Cycle;
  const auto imagOverOmega = [&](double cm) {
    const std::complex<double> y = 1.0 / (Rs + 1.0 / std::complex<double>(1.0 / Rm, w * cm));
    return y.imag() / w;
  };
  // Between the cell's values without and with its step.
  const double low = std::min(imagOverOmega(Cm), imagOverOmega(Cm + CmStep));
  const double high = std::max(imagOverOmega(Cm), imagOverOmega(Cm + CmStep));
  const double mean = Mean(R.onCell.cm, 0, R.onCell.cm.size());
  EXPECT_GT(mean, 0.99 * low);
  EXPECT_LT(mean, 1.01 * high);
  EXPECT_LT(high, 0.5 * Cm) << "far from the membrane's own capacitance";
}

}  // namespace
