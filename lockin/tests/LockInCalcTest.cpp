// The lock-in computation on synthesized sweeps: the response of a known
// cell model to a sine or square stimulus, demodulated online into the
// sweep's result traces.
#include "lockin/LockInCalc.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "datafiles/DataFile.h"
#include "datafiles/DataTempFile.h"
#include "datafiles/tests/ReplaySet.h"
#include "lockin/LockIn.h"
#include "platform/sys/SysFiles.h"
#include "platform/ui/UiResponder.h"
#include "storage/Setup.h"
#include "storage/tests/NotebookLines.h"

namespace {

using Complex = std::complex<double>;

constexpr double Dt = 1e-5;       // 100 kHz
constexpr double Cycle = 1e-3;    // 1 kHz: 100 points per cycle
constexpr double Amplitude = 0.01;
constexpr double Hold = -0.06;
constexpr int32_t PerCycle = 100;

// Rs in series with (Rm || Cm).
struct Cell {
  double gs, gm, cm;
  Complex Y(double w) const { return 1.0 / (1.0 / gs + 1.0 / Complex(gm, w * cm)); }
  double G() const { return 1.0 / (1.0 / gs + 1.0 / gm); }
};

struct Segment {
  uint8_t segmentClass;
  int32_t cycles;
};

class LockInCalc : public ReplaySet {
 protected:
  void SetUp() override {
    ReplaySet::SetUp();
    ProgramKind_StimBase = KindPatchClamp_StimBase;
    InitModules_LockIn();
    LockInParams& p = *LockInPtr_LockInCalc;
    p.LMode = 1;
    p.Calibration = 2;  // manual: no calibration series needed
    p.ManualAttenuation = 1.0;
    p.ManualPhaseShift = 0.0;
    p.ParentTrace = 0;
    p.PhaseRange180 = false;
  }

  // Channel 1 drives the stimulus and records the parent (linked to itself),
  // channels 2.. are the result channels of kinds.
  StimulationRecord* Sequence(std::vector<Segment> segments, int32_t average, int32_t skip,
                              std::vector<int32_t> kinds, bool square = false) {
    TreeHandle& h = Trees();
    auto* seq = static_cast<StimulationRecord*>(Create_Tree(h.StimTree, h.StimRoot));
    seq->NumberSweeps = 1;
    seq->SampleInterval = Dt;
    seq->HasLockInWave = true;
    auto* d = static_cast<StimChannelRecord*>(Create_Tree(h.StimTree, seq));
    d->DacMode = ModeAnalog_Stim;
    d->StimToDac = LockInStim_Stim;
    d->Holding = Hold;
    if (square) {
      d->SquareKind = 2;
      d->LockInSquare = true;
      d->SquareCycle = Cycle;
      d->SquarePosAmplitude = Amplitude;
    } else {
      d->SineKind = 2;
      d->LockInSine = true;
      d->SineCycle = Cycle;
      d->SineAmplitude = Amplitude;
    }
    d->LockInAverage = average;
    d->LockInSkip = skip;
    for (const Segment& s : segments) {
      auto* g = static_cast<StimSegmentRecord*>(Create_Tree(h.StimTree, d));
      g->SegmentClass = s.segmentClass;
      g->StoreKind = Stored_Stim;
      g->Voltage = Hold;
      g->Duration = s.cycles * Cycle;
    }
    d->AdcMode = ModeAnalog_Stim;
    d->StoreAdc = true;
    d->LinkChannel = 1;
    d->CompressionFactor = 1;
    for (int32_t kind : kinds) {
      auto* r = static_cast<StimChannelRecord*>(Create_Tree(h.StimTree, seq));
      r->AdcMode = ModeVirtual_Stim;
      r->AdcChannel = int16_t(kind);
      r->LinkChannel = 1;
      r->StoreAdc = true;
    }
    segments_ = segments;
    return seq;
  }

  // The parent's samples: the holding current through the cell's DC
  // conductance, and in each cyclic segment the response to the stimulus.
  std::vector<float> Response(const Cell& cell, bool square = false, const Cell* subtracted = nullptr,
                              Complex chain = 1.0) {
    std::vector<float> data;
    const double w = 2.0 * M_PI / Cycle;
    Complex y = cell.Y(w);
    if (subtracted != nullptr) y -= subtracted->Y(w);
    y *= chain;  // the recording chain turns and scales the AC part only
    const double dc = subtracted != nullptr ? 0.0 : Hold * cell.G();
    for (const Segment& s : segments_)
      for (int32_t i = 0; i < s.cycles * PerCycle; ++i) {
        const int32_t k = i % PerCycle;
        double v = 0.0;
        if (s.segmentClass == Sine_Stim) {
          const double th = 2.0 * M_PI * k / PerCycle;
          v = Amplitude * (y.real() * std::sin(th) + y.imag() * std::cos(th));
        } else if (s.segmentClass == Square_Stim) {
          v = (k < PerCycle / 2 ? Amplitude : -Amplitude) * y.real();
        }
        data.push_back(float(dc + v));
      }
    (void)square;
    return data;
  }

  // A sweep with the parent trace and one result trace per result channel.
  void Record(StimulationRecord* seq, std::vector<float>& samples, int32_t points, double cslow = 0.0,
              double gseries = 0.0) {
    series_ = static_cast<SeriesRecord*>(Series(Group()));
    sweep_ = static_cast<SweepRecord*>(Sweep(series_));
    sweep_->SweepCount = 1;
    parent_ = Trace(sweep_, 1);
    parent_->SourceKind = ModeAnalog_Stim;
    parent_->DAChannel = 1;
    parent_->ADChannel = 1;
    parent_->XInterval = Dt;
    parent_->CSlow = cslow;
    parent_->GSeries = gseries;
    parent_->SampleBuffer = samples.data();
    parent_->LoadedPoints = parent_->DataPoints = int32_t(samples.size());
    results_.assign(size_t(Entries_Tree(seq)) + 1, std::vector<float>(size_t(points), 99.0f));
    for (int32_t e = 2; e <= Entries_Tree(seq); ++e) {
      StimChannelRecord* c = Channel_Stim(seq, e);
      TraceRecord* t = Trace(sweep_, e);
      t->DataKind |= ComputedTrace_Pulsed;
      t->SourceKind = ModeVirtual_Stim;
      t->SourceNumber = c->AdcChannel;
      t->DAChannel = 1;
      t->ADChannel = e;
      t->TraceAuxInt2 = e;
      t->SampleBuffer = results_[size_t(e)].data();
      t->LoadedPoints = t->DataPoints = points;
      FillTraceFields_LockIn(t, c);  // as the acquisition labels a new result trace
      byKind_[c->AdcChannel] = t;
    }
  }

  std::vector<float> Points(int32_t kind) {
    TraceRecord* t = byKind_[kind];
    return std::vector<float>(t->SampleBuffer, t->SampleBuffer + t->LoadedPoints);
  }

  bool Compute(StimulationRecord* seq) { return ComputeSweep_LockIn(series_, sweep_, seq, false, false); }

  std::vector<Segment> segments_;
  SeriesRecord* series_ = nullptr;
  SweepRecord* sweep_ = nullptr;
  TraceRecord* parent_ = nullptr;
  std::vector<std::vector<float>> results_;
  TraceRecord* byKind_[Kinds_LockIn + 1] = {};
};

// The folder of a colleague's set: this user may not make files in it.
std::string ColleaguesFolder;
int16_t NoPermission(int16_t operation, const char* path) {
  const bool creating = operation == CreateOp_SysFiles || operation == OpenForWriteOp_SysFiles;
  return creating && std::string(path).rfind(ColleaguesFolder, 0) == 0 ? Permission_SysFiles : NoErr_SysFiles;
}

void ExpectRelative(double value, double expected, double tolerance, const char* what) {
  EXPECT_NEAR(value / expected, 1.0, tolerance) << what << " " << value << " vs " << expected;
}

TEST_F(LockInCalc, SineAndDcGivesTheThreeElementCell) {
  const Cell cell{1e-7, 2e-9, 2e-11};
  StimulationRecord* seq = Sequence({{Constant_Stim, 10}, {Sine_Stim, 100}}, 10, 0, {CM_LockIn, GM_LockIn, GS_LockIn});
  std::vector<float> samples = Response(cell);
  Record(seq, samples, 11);
  ASSERT_TRUE(Compute(seq));
  const std::vector<float> cm = Points(CM_LockIn), gm = Points(GM_LockIn), gs = Points(GS_LockIn);
  // The constant segment gives its period as NaN; the sine segment 10 points.
  EXPECT_TRUE(std::isnan(cm[0]) && std::isnan(gm[0]) && std::isnan(gs[0]));
  for (size_t i = 1; i < cm.size(); ++i) {
    ExpectRelative(cm[i], cell.cm, 1e-6, "CM");
    ExpectRelative(gm[i], cell.gm, 1e-6, "GM");
    ExpectRelative(gs[i], cell.gs, 1e-6, "GS");
  }
  // The parent carries the means where the analysis reads them.
  ExpectRelative(parent_->TraceAuxReals[0], cell.cm, 1e-6, "mean CM");
  ExpectRelative(parent_->TraceAuxReals[1], cell.gm, 1e-6, "mean GM");
  ExpectRelative(parent_->TraceAuxReals[2], cell.gs, 1e-6, "mean GS");
  // One point per averaging period of 10 cycles, in its middle.
  EXPECT_DOUBLE_EQ(byKind_[CM_LockIn]->XInterval, 10 * Cycle);
  EXPECT_DOUBLE_EQ(byKind_[CM_LockIn]->TimeOffset, 5 * Cycle);
  EXPECT_STREQ(byKind_[CM_LockIn]->Label, "CM");
  EXPECT_STREQ(byKind_[CM_LockIn]->YUnit, "F");
  EXPECT_DOUBLE_EQ(byKind_[GS_LockIn]->YRange, LockInPtr_LockInCalc->YRange_GS);
}

// CM, GM and GS of a trace recorded in overload are flagged as the trace is,
// online and offline (where a trace is also made anew); computed again from
// the trace without the flag, they lose it.
TEST_F(LockInCalc, TheResultsCarryTheOverloadFlagOfTheirTrace) {
  const Cell cell{1e-7, 2e-9, 2e-11};
  for (const bool offline : {false, true}) {
    SCOPED_TRACE(offline ? "offline" : "online");
    StimulationRecord* seq = Sequence({{Sine_Stim, 20}}, 10, 0, {CM_LockIn, GM_LockIn});
    LockInPtr_LockInCalc->CreateGS = offline;
    std::vector<float> samples = Response(cell);
    Record(seq, samples, 2);
    for (const bool overloaded : {true, false}) {
      parent_->DataKind = uint16_t(CurrentMonitor_Pulsed | (overloaded ? Overloaded_Pulsed : 0));
      ASSERT_TRUE(ComputeSweep_LockIn(series_, sweep_, seq, offline, false));
      int32_t results = 0;
      for (int32_t n = 2; n <= Entries_Tree(sweep_); ++n) {
        const auto* t = static_cast<const TraceRecord*>(Get_Tree(sweep_, n));
        ++results;
        EXPECT_EQ((t->DataKind & Overloaded_Pulsed) != 0, overloaded) << t->Label;
      }
      EXPECT_EQ(results, offline ? 3 : 2) << "CM, GM and, offline, GS";
    }
  }
}

// Offline results of a set opened read-only whose folder this user may not
// write (a colleague's) go to a temporary file in the user's data folder and
// read back from there as computed; nothing is made beside the set.
TEST_F(LockInCalc, OfflineResultsOfAColleaguesSetGoToTheUsersDataFolder) {
  const Cell cell{1e-7, 2e-9, 2e-11};
  StimulationRecord* seq = Sequence({{Sine_Stim, 20}}, 10, 0, {CM_LockIn, GM_LockIn});
  std::vector<float> samples = Response(cell);
  Record(seq, samples, 2);
  Trees().ReadWrite = false;
  IOTestFolder home;
  ::setenv("QUORIX_HOME", home.Root().c_str(), 1);
  ColleaguesFolder = folder.Root();
  SetFaultProvider_SysFiles(NoPermission);
  const bool computed = ComputeSweep_LockIn(series_, sweep_, seq, true, false);
  SetFaultProvider_SysFiles(nullptr);
  ASSERT_TRUE(computed) << ::testing::PrintToString(NotebookLines());
  EXPECT_EQ(std::string(Trees().TempFilePath), home / ("Data/" + ProcessFileName_SysFiles("Set.", ".tmp")));
  for (const int32_t kind : {CM_LockIn, GM_LockIn}) {
    SCOPED_TRACE(kind);
    TraceRecord* t = byKind_[kind];
    EXPECT_TRUE(t->InTempFile);
    const std::vector<float> stored = Samples(t);
    ASSERT_EQ(stored.size(), 2u);
    for (float v : stored) ExpectRelative(v, kind == CM_LockIn ? cell.cm : cell.gm, 1e-5, t->Label);
  }
  EXPECT_EQ(folder.Listing(), "Set.dat;");
  CloseAndDelete_DataTempFile();
  EXPECT_FALSE(std::filesystem::exists(home / ("Data/" + ProcessFileName_SysFiles("Set.", ".tmp")))) << "deleted with the set";
}

TEST_F(LockInCalc, SineAndDcAddsTheCompensatedCSlowBranchBack) {
  // The amplifier's C-slow compensation took the branch C-slow in series
  // with 1/G-series out of the measured current; the computation adds it back.
  const Cell cell{1e-7, 2e-9, 2e-11};
  const Cell branch{1e-7, 0.0, 1.5e-11};
  StimulationRecord* seq = Sequence({{Sine_Stim, 50}}, 10, 0, {CM_LockIn, GM_LockIn, GS_LockIn});
  std::vector<float> samples = Response(cell);
  std::vector<float> removed = Response(branch, false, nullptr);
  const double dcBranch = Hold * branch.G();
  for (size_t i = 0; i < samples.size(); ++i) samples[i] = float(samples[i] - (removed[i] - dcBranch));
  Record(seq, samples, 5, branch.cm, branch.gs);
  ASSERT_TRUE(Compute(seq));
  for (float v : Points(CM_LockIn)) ExpectRelative(v, cell.cm, 1e-5, "CM");
  for (float v : Points(GM_LockIn)) ExpectRelative(v, cell.gm, 1e-5, "GM");
  for (float v : Points(GS_LockIn)) ExpectRelative(v, cell.gs, 1e-5, "GS");
}

TEST_F(LockInCalc, OnCellAndSpectroscopyModes) {
  const Cell cell{1e-7, 2e-9, 2e-11};
  const double w = 2.0 * M_PI / Cycle;
  const Complex y = cell.Y(w);
  struct Case {
    uint8_t mode;
    double cm, gm;  // NaN: no value in this mode
  };
  const Case cases[] = {{3, y.imag() / w, y.real()}, {4, NAN, NAN}};
  for (const Case& c : cases) {
    LockInPtr_LockInCalc->LMode = c.mode;
    StimulationRecord* seq =
        Sequence({{Sine_Stim, 20}}, 10, 0, {CM_LockIn, GM_LockIn, GS_LockIn, RealY_LockIn, ImagY_LockIn, Phase_LockIn});
    std::vector<float> samples = Response(cell);
    Record(seq, samples, 2);
    ASSERT_TRUE(Compute(seq));
    for (size_t i = 0; i < 2; ++i) {
      if (std::isnan(c.cm)) {
        EXPECT_TRUE(std::isnan(Points(CM_LockIn)[i]));
      } else {
        ExpectRelative(Points(CM_LockIn)[i], c.cm, 1e-6, "CM");
        ExpectRelative(Points(GM_LockIn)[i], c.gm, 1e-6, "GM");
      }
      EXPECT_TRUE(std::isnan(Points(GS_LockIn)[i])) << int(c.mode);
      ExpectRelative(Points(RealY_LockIn)[i], y.real(), 1e-6, "Real(Y)");
      ExpectRelative(Points(ImagY_LockIn)[i], y.imag(), 1e-6, "Imag(Y)");
      ExpectRelative(Points(Phase_LockIn)[i], std::arg(y) * 180.0 / M_PI, 1e-6, "Phase");
    }
  }
}

TEST_F(LockInCalc, PiecewiseLinearShowsACapacitanceStep) {
  // The cell is compensated (C-slow = Cm, G-series = Gs); a step of Cm shows in
  // dCM alone once the reference is turned by the PL phase, which a manual
  // calibration leaves out, so a neutral measured one is in force.
  LockInPtr_LockInCalc->LMode = 2;
  LockInPtr_LockInCalc->Calibration = 0;
  CriticalParams_LockInCalc.Attenuation = 1.0;
  PLPhaseComp_LockInCalc = 2;
  const Cell base{1e-7, 0.0, 2e-11};
  const Cell stepped{1e-7, 0.0, 2e-11 + 1e-13};
  StimulationRecord* seq = Sequence({{Sine_Stim, 20}}, 10, 0, {CM_LockIn, GM_LockIn, GS_LockIn});
  std::vector<float> samples = Response(stepped, false, &base);
  Record(seq, samples, 2, base.cm, base.gs);
  parent_->DataKind |= CurrentMonitor_Pulsed;
  ASSERT_TRUE(Compute(seq));
  const double x = 2.0 * M_PI / Cycle * base.cm / base.gs;
  EXPECT_NEAR(Settings_Setup.LockInExtPhase.value, 360.0 - 2.0 * std::atan(x) * 180.0 / M_PI, 1e-9);
  for (size_t i = 0; i < 2; ++i) {
    ExpectRelative(Points(CM_LockIn)[i], 1e-13, 0.01, "dCM");
    EXPECT_NEAR(Points(GM_LockIn)[i], 0.0, 1e-13 * 2.0 * M_PI / Cycle * 0.02);
  }
  EXPECT_TRUE(CriticalParams_LockInCalc.PLValid);
}

TEST_F(LockInCalc, SkippedCyclesLeaveTheirPointsEmpty) {
  const Cell cell{1e-7, 2e-9, 2e-11};
  // 3 cycles to skip with 2 per average: 2 periods of each sine segment.
  StimulationRecord* seq = Sequence({{Sine_Stim, 10}, {Sine_Stim, 10}}, 2, 3, {CM_LockIn});
  std::vector<float> samples = Response(cell);
  Record(seq, samples, 10);
  ASSERT_TRUE(Compute(seq));
  const std::vector<float> cm = Points(CM_LockIn);
  for (size_t i : {0u, 1u, 5u, 6u}) EXPECT_TRUE(std::isnan(cm[i])) << i;
  for (size_t i : {2u, 3u, 4u, 7u, 8u, 9u}) ExpectRelative(cm[i], cell.cm, 1e-6, "CM");
}

// A walk that would demodulate no averaging period is refused before
// anything is computed: the notebook names the segment and what to change,
// the result traces keep what they held, and no NaN reaches the notebook.
TEST_F(LockInCalc, NoPeriodToComputeIsRefusedWithTheSegmentAndWhatToChange) {
  struct Case {
    std::vector<Segment> segments;
    int32_t average, skip;
    const char* refusal;  // nullptr: computed
  };
  const Case cases[] = {
      {{{Constant_Stim, 1}, {Sine_Stim, 1}, {Constant_Stim, 1}}, 1, 1,
       "LockIn: segment 2 of \"Test\" holds 1 sine cycle and \"Cycles to Skip\" is 1: nothing to compute. Use a "
       "longer sine or \"Cycles to Skip\" 0."},
      {{{Constant_Stim, 1}, {Sine_Stim, 1}, {Constant_Stim, 1}}, 1, 0, nullptr},
      {{{Sine_Stim, 5}}, 2, 5,
       "LockIn: segment 1 of \"Test\" holds 5 sine cycles and \"Cycles to Skip\" is 5, with \"Cycles to "
       "Average\" 2: nothing to compute. Use a longer sine or \"Cycles to Skip\" 0."},
      {{{Sine_Stim, 3}}, 4, 0,
       "LockIn: segment 1 of \"Test\" is shorter than 4 sine cycles, 4 ms: nothing to compute. Use a longer sine or "
       "fewer \"Cycles to Average\"."},
      {{{Constant_Stim, 1}, {Sine_Stim, 4}}, 2, 0,
       "LockIn: segment 1 of \"Test\" (1 ms) is shorter than 2 sine cycles, 2 ms, which ends the LockIn before the "
       "sine: nothing to compute. Make it a multiple of 2 ms."},
      {{{Constant_Stim, 4}}, 1, 0, "LockIn: \"Test\" has no stored sine segment for its LockIn: nothing to compute."},
  };
  LockInPtr_LockInCalc->WriteFlag = true;
  const Cell cell{1e-7, 2e-9, 2e-11};
  for (const Case& k : cases) {
    StimulationRecord* seq = Sequence(k.segments, k.average, k.skip, {CM_LockIn});
    std::snprintf(seq->EntryName, sizeof seq->EntryName, "Test");
    std::vector<float> samples = Response(cell);
    Record(seq, samples, 3);
    const size_t before = NotebookLines().size();
    const bool computed = Compute(seq);
    const std::vector<std::string> all = NotebookLines();
    const std::vector<std::string> lines(all.begin() + long(before), all.end());
    if (k.refusal == nullptr) {
      EXPECT_TRUE(computed);
      EXPECT_TRUE(std::isfinite(Points(CM_LockIn)[1]));
      continue;
    }
    EXPECT_FALSE(computed) << k.refusal;
    ASSERT_EQ(lines.size(), 1u) << k.refusal;
    EXPECT_EQ(lines[0], k.refusal);
    for (float v : Points(CM_LockIn)) EXPECT_EQ(v, 99.0f) << "left as it was";
  }
}

// The report's "RM: (hold=0)" is about the sine's voltage, not about the
// segment after it.
TEST_F(LockInCalc, TheReportsHoldZeroIsTheSines) {
  struct Case {
    double sine, after;
    bool holdZero;
  };
  LockInPtr_LockInCalc->WriteFlag = true;
  const Cell cell{1e-7, 2e-9, 2e-11};
  for (const Case& k : {Case{Hold, 0.0, false}, Case{0.0, Hold, true}}) {
    StimulationRecord* seq = Sequence({{Sine_Stim, 20}, {Constant_Stim, 10}}, 10, 0, {CM_LockIn});
    Segment_Stim(Channel_Stim(seq, 1), 1)->Voltage = k.sine;
    Segment_Stim(Channel_Stim(seq, 1), 2)->Voltage = k.after;
    std::vector<float> samples = Response(cell);
    Record(seq, samples, 3);
    const size_t before = NotebookLines().size();
    ASSERT_TRUE(Compute(seq));
    std::string report;
    const std::vector<std::string> all = NotebookLines();
    for (size_t i = before; i < all.size(); ++i)
      if (all[i].find("  RS:") != std::string::npos) report = all[i];
    EXPECT_NE(report.find("  RM:"), std::string::npos) << report;
    EXPECT_EQ(report.find("  RM: (hold=0)") != std::string::npos, k.holdZero) << report;
  }
}

// "Calculated" gets nothing from this amplifier: what a measured calibration
// left in the calibration state (perhaps at another frequency) is not passed
// off as calculated; the results are uncalibrated, the notebook says why,
// and choosing it said so before.
TEST_F(LockInCalc, CalculatedCalibratesNothingAndSaysSo) {
  LockInParams& p = *LockInPtr_LockInCalc;
  p.Calibration = 1;
  InternalCalibration_LockInCalc();
  ASSERT_FALSE(Asked_UiResponder().empty());
  EXPECT_EQ(Asked_UiResponder().back().message, CalculatedUncalibrated_LockInCalc);
  CriticalParams_LockInCalc.Attenuation = 0.5;
  CriticalParams_LockInCalc.Phase = 30.0;
  const Cell cell{1e-7, 2e-9, 2e-11};
  StimulationRecord* seq = Sequence({{Sine_Stim, 20}}, 10, 0, {CM_LockIn});
  std::vector<float> samples = Response(cell);
  Record(seq, samples, 2);
  parent_->DataKind |= CurrentMonitor_Pulsed;
  ASSERT_TRUE(Compute(seq));
  ExpectRelative(Points(CM_LockIn)[1], cell.cm, 1e-6, "CM");
  EXPECT_TRUE(NotebookHas("LockIn: \"Calculated\" calibration computes no values for this amplifier, attenuation 1 "
                          "and phase 0 used! Calibrate with \"Perform Measured Calibration\"."));
  EXPECT_FALSE(NotebookHas("no calibration values"));
}

TEST_F(LockInCalc, SquareWaveUsesItsPhaseAndFactor) {
  // Through a resistor the square wave's fundamental is in phase: all real.
  LockInPtr_LockInCalc->LMode = 3;
  const double g = 1e-7;
  StimulationRecord* seq = Sequence({{Square_Stim, 20}}, 10, 0, {CM_LockIn, GM_LockIn}, true);
  segments_ = {{Square_Stim, 20}};
  std::vector<float> samples = Response(Cell{g, 1e30, 0.0});
  Record(seq, samples, 2);
  ASSERT_TRUE(Compute(seq));
  for (size_t i = 0; i < 2; ++i) {
    ExpectRelative(Points(GM_LockIn)[i], g, 1e-6, "GM");
    EXPECT_NEAR(Points(CM_LockIn)[i], 0.0, 1e-18);
  }
}

TEST_F(LockInCalc, MissingCalibrationCountsAsNeutralAndIsReportedOncePerSeries) {
  LockInPtr_LockInCalc->Calibration = 0;  // measured, never calibrated
  const Cell cell{1e-7, 2e-9, 2e-11};
  StimulationRecord* seq = Sequence({{Sine_Stim, 20}}, 10, 0, {CM_LockIn});
  std::vector<float> samples = Response(cell);
  Record(seq, samples, 2);
  parent_->DataKind |= CurrentMonitor_Pulsed;  // the parent in measured mode
  auto alerts = [] {
    int32_t n = 0;
    for (const std::string& line : NotebookLines())
      if (line.find("no calibration values") != std::string::npos) ++n;
    return n;
  };
  series_->SeriesCount = 1;
  series_->Time = 1000.0;
  ASSERT_TRUE(Compute(seq));
  ASSERT_TRUE(Compute(seq));
  ExpectRelative(Points(CM_LockIn)[1], cell.cm, 1e-6, "CM");
  EXPECT_EQ(alerts(), 1);
  // A new series made where the old one lay (the tree reuses a freed
  // record's place) is a series of its own: told again.
  series_->SeriesCount = 2;
  series_->Time = 1060.0;
  ASSERT_TRUE(Compute(seq));
  EXPECT_EQ(alerts(), 2);
  // The module started afresh (with the same settings) has told no series yet.
  const LockInParams settings = *LockInPtr_LockInCalc;
  InitModules_LockIn();
  *LockInPtr_LockInCalc = settings;
  ASSERT_TRUE(Compute(seq));
  EXPECT_EQ(alerts(), 3);
}

TEST_F(LockInCalc, ZeroAmplitudeGivesNaNNotAnUnscaledResult) {
  const Cell cell{1e-7, 2e-9, 2e-11};
  StimulationRecord* seq = Sequence({{Sine_Stim, 20}}, 10, 0, {RealY_LockIn});
  Channel_Stim(seq, 1)->SineAmplitude = 0.0;
  std::vector<float> samples = Response(cell);
  Record(seq, samples, 2);
  ASSERT_TRUE(Compute(seq));
  EXPECT_TRUE(std::isnan(Points(RealY_LockIn)[0]));
  EXPECT_TRUE(NotebookHas("stimulus amplitude is zero"));
}

TEST_F(LockInCalc, ExternalCalibrationFindsTheChainAndTheCellIsMeasuredThroughIt) {
  const std::complex<double> chain = std::polar(0.8, -20.0 * M_PI / 180.0);
  LockInParams& p = *LockInPtr_LockInCalc;
  p.Calibration = 0;
  p.WriteFlag = true;
  // Through the 10 MOhm resistor: the chain's own gain and phase.
  const Cell resistor{1e-7, 1e30, 0.0};
  {
    StimulationRecord* seq = Sequence({{Sine_Stim, 20}}, 10, 0, {CM_LockIn});
    std::vector<float> samples = Response(resistor, false, nullptr, chain);
    Record(seq, samples, 2);
    parent_->DataKind |= CurrentMonitor_Pulsed;
    CalibrationFlag_LockInCalc = true;
    ExecutionMode_LockInCalc = 1;
    ASSERT_TRUE(Compute(seq));
    CheckCalibration_LockInCalc();
  }
  EXPECT_FALSE(CalibrationFlag_LockInCalc);
  EXPECT_TRUE(CriticalParams_LockInCalc.CalibValid);
  EXPECT_NEAR(p.IntAttenuation, 0.8, 1e-6);
  EXPECT_NEAR(p.IntPhase, 340.0, 1e-4);
  EXPECT_EQ(CriticalParams_LockInCalc.Attenuation, p.IntAttenuation);
  EXPECT_TRUE(NotebookHas("External Calibration successful!"));
  EXPECT_TRUE(NotebookHas("  Int. Phase: 340.0\xA1   Att.: 0.800"));

  const Cell cell{1e-7, 2e-9, 2e-11};
  StimulationRecord* seq = Sequence({{Sine_Stim, 20}}, 10, 0, {CM_LockIn, GM_LockIn, GS_LockIn});
  std::vector<float> samples = Response(cell, false, nullptr, chain);
  Record(seq, samples, 2);
  parent_->DataKind |= CurrentMonitor_Pulsed;
  ASSERT_TRUE(Compute(seq));
  ExpectRelative(Points(CM_LockIn)[1], cell.cm, 1e-5, "CM");
  ExpectRelative(Points(GM_LockIn)[1], cell.gm, 1e-5, "GM");
  ExpectRelative(Points(GS_LockIn)[1], cell.gs, 1e-5, "GS");
  EXPECT_FALSE(NotebookHas("no calibration values"));
}

// A calibration whose sine leaves no cycle to measure (all skipped) is
// refused: no NaN becomes the calibration, and the end of its series does
// not take the values it had for this calibration's.
TEST_F(LockInCalc, ACalibrationThatMeasuredNothingIsNotTakenForOne) {
  LockInParams& p = *LockInPtr_LockInCalc;
  p.Calibration = 0;
  p.IntAttenuation = 0.9;
  p.IntPhase = 10.0;
  CriticalParams_LockInCalc.CalibValid = false;
  StimulationRecord* seq = Sequence({{Sine_Stim, 1}}, 1, 1, {CM_LockIn});
  std::vector<float> samples = Response(Cell{1e-7, 1e30, 0.0});
  Record(seq, samples, 1);
  parent_->DataKind |= CurrentMonitor_Pulsed;
  CalibrationFlag_LockInCalc = true;
  ExecutionMode_LockInCalc = 1;
  EXPECT_FALSE(Compute(seq));
  CheckCalibration_LockInCalc();
  EXPECT_FALSE(CriticalParams_LockInCalc.CalibValid);
  EXPECT_EQ(p.IntAttenuation, 0.9);
  EXPECT_EQ(p.IntPhase, 10.0);
  EXPECT_FALSE(NotebookHas("External Calibration successful!"));
}

TEST_F(LockInCalc, SeriesAgainstTheCalibration) {
  LockInParams& p = *LockInPtr_LockInCalc;
  StimulationRecord* seq = Sequence({{Sine_Stim, 20}}, 10, 0, {CM_LockIn});
  StimChannelRecord* d = Channel_Stim(seq, 1);
  // Calibrated at 1 kHz; a series at 2 kHz turns the measured calibration
  // into the calculated one, with its alert, and goes on.
  p.Calibration = 0;
  p.Cycle = 1e-3;
  d->SineCycle = 0.5e-3;
  EXPECT_TRUE(ValidSeries_LockInCalc(seq, d, d, nullptr, false, false, 1));
  EXPECT_EQ(p.Calibration, 1);
  EXPECT_NE(LastAlert().find("LockIn ERROR in Sine Frequency."), std::string::npos) << LastAlert();
  EXPECT_NE(LastAlert().find("Calculated Calibration is used!"), std::string::npos) << LastAlert();
  // A measured stimulus needs points per cycle in fours.
  p.Calibration = 2;
  d->LockInVChannel = 2;
  d->SineCycle = 50 * Dt;
  EXPECT_FALSE(ValidSeries_LockInCalc(seq, d, d, nullptr, false, false, 1));
  EXPECT_EQ(LastAlert(), "\"Stimulus trace\" requires that points-per-cycle is a multiple of 4.");
  d->SineCycle = 48 * Dt;
  EXPECT_TRUE(ValidSeries_LockInCalc(seq, d, d, nullptr, false, false, 1));
}

TEST_F(LockInCalc, CalibrationSequenceStartsWithAStoredSine) {
  StimulationRecord* ramp = Sequence({{Ramp_Stim, 10}, {Sine_Stim, 20}}, 1, 0, {CM_LockIn});
  EXPECT_FALSE(ValidCalibrationSequence_LockInCalc(ramp, true));
  EXPECT_EQ(LastAlert(), "There has to be at least one stored Sine Segment in the 1. Channel for a calibration!");
  // The notebook keeps what a calibration sequence needs.
  std::snprintf(ramp->EntryName, sizeof ramp->EntryName, "Ramp");
  const size_t before = NotebookLines().size();
  EXPECT_FALSE(ValidCalibrationSequence_LockInCalc(ramp, true));
  const std::vector<std::string> all = NotebookLines();
  const std::vector<std::string> lines(all.begin() + std::ptrdiff_t(before), all.end());
  // After the alert (nobody answers it here, so it is in the notebook too).
  const std::vector<std::string> expected = {
      "There has to be at least one stored Sine Segment in the 1. Channel for a calibration!",
                                             "\"Ramp\" is not a valid calibration sequence!",
                                             "- 1. Channel must have \"Use for LockIn\" on",
                                             "- 1. Segment must be a Sine Segment",
                                             "- 1. Segment must be stored",
                                             "- Start Segment must be zero",
                                             "- \"No wait before 1. Sweep\" must be active",
                                             "- Number of Sweeps = 1"};
  EXPECT_EQ(lines, expected);
  // Asked quietly, it says nothing.
  EXPECT_FALSE(ValidCalibrationSequence_LockInCalc(ramp, false));
  EXPECT_EQ(NotebookLines().size(), all.size());
  StimulationRecord* sine = Sequence({{Sine_Stim, 20}}, 1, 0, {CM_LockIn});
  EXPECT_TRUE(ValidCalibrationSequence_LockInCalc(sine, true));
}

TEST_F(LockInCalc, CvAndGpRecomputedFromTheStoredRealAndImagTraces) {
  const Cell cell{1e-7, 2e-9, 2e-11};
  StimulationRecord* seq = Sequence({{Sine_Stim, 20}}, 10, 0, {RealY_LockIn, ImagY_LockIn, CV_LockIn, GP_LockIn});
  std::vector<float> samples = Response(cell);
  Record(seq, samples, 2);
  ASSERT_TRUE(Compute(seq));
  const std::vector<float> cv = Points(CV_LockIn), gp = Points(GP_LockIn);
  // Stored as the acquisition stores them; CV and GP then spoilt in memory.
  for (int32_t kind : {RealY_LockIn, ImagY_LockIn, CV_LockIn, GP_LockIn})
    ASSERT_TRUE(StoreTrace_DataFile(byKind_[kind], 0, false, true));
  std::fill(byKind_[CV_LockIn]->SampleBuffer, byKind_[CV_LockIn]->SampleBuffer + 2, 0.0f);
  std::fill(byKind_[GP_LockIn]->SampleBuffer, byKind_[GP_LockIn]->SampleBuffer + 2, 0.0f);
  ASSERT_TRUE(ComputeSweep_LockIn(series_, sweep_, seq, true, true));
  const std::vector<float> cvStored = Samples(byKind_[CV_LockIn]), gpStored = Samples(byKind_[GP_LockIn]);
  ASSERT_EQ(cvStored.size(), 2u);
  for (size_t i = 0; i < 2; ++i) {
    EXPECT_FLOAT_EQ(cvStored[i], cv[i]);
    EXPECT_FLOAT_EQ(gpStored[i], gp[i]);
  }
  // Without its Imag(Y) trace a CV trace is left as it is, and the notebook says so.
  byKind_[ImagY_LockIn]->SourceNumber = DC_LockIn;
  std::vector<float> kept(2, 7.0f);
  byKind_[CV_LockIn]->SampleBuffer = kept.data();
  byKind_[GP_LockIn]->SampleBuffer = nullptr;
  ASSERT_TRUE(ComputeSweep_LockIn(series_, sweep_, seq, true, true));
  EXPECT_EQ(kept, std::vector<float>(2, 7.0f));
  EXPECT_TRUE(NotebookHas("LockIn Imaginary Trace not found for: "));
  EXPECT_FALSE(NotebookHas("LockIn Real Trace not found for: "));
}

TEST_F(LockInCalc, ChunksNotAlignedToPeriodsGiveTheOnlineResults) {
  const Cell cell{1e-7, 2e-9, 2e-11};
  const std::vector<int32_t> kinds = {CM_LockIn, GM_LockIn, GS_LockIn, RealY_LockIn, Phase_LockIn, DC_LockIn};
  StimulationRecord* seq = Sequence({{Constant_Stim, 10}, {Sine_Stim, 100}}, 10, 3, kinds);
  std::vector<float> samples = Response(cell);
  Record(seq, samples, 11);
  ASSERT_TRUE(Compute(seq));
  std::vector<std::vector<float>> online;
  for (int32_t kind : kinds) online.push_back(Points(kind));

  for (int32_t kind : kinds) std::fill(byKind_[kind]->SampleBuffer, byKind_[kind]->SampleBuffer + 11, 0.0f);
  int32_t nonStored[8] = {};
  ASSERT_TRUE(SetupContinuous_LockInCalc(seq, nonStored));
  ASSERT_TRUE(InitContinuousSweep_LockInCalc(seq, sweep_, series_));
  // Parts of 137 samples, cut where a segment ends, as the continuous
  // module hands them over.
  const int32_t ends[] = {1000, 11000};
  int32_t done = 0;
  for (int32_t segment = 1; segment <= 2; ++segment)
    while (done < ends[segment - 1]) {
      const int32_t part = std::min(137, ends[segment - 1] - done);
      ComputeChunk_LockInCalc(seq, segment, done, part, parent_);
      done += part;
    }
  ComputeResults_LockInCalc();
  FinishContinuous_LockInCalc();
  for (size_t k = 0; k < kinds.size(); ++k) {
    const std::vector<float> chunked = Points(kinds[k]);
    for (size_t i = 0; i < chunked.size(); ++i) {
      if (std::isnan(online[k][i])) {
        EXPECT_TRUE(std::isnan(chunked[i])) << kinds[k] << " " << i;
      } else {
        EXPECT_FLOAT_EQ(chunked[i], online[k][i]) << kinds[k] << " " << i;
      }
    }
  }
  ExpectRelative(parent_->TraceAuxReals[0], cell.cm, 1e-6, "mean CM");
}

TEST_F(LockInCalc, AContinuousSweepsParentTakesTheAmplifierFieldsAsTheyAreNow) {
  const Cell cell{1e-7, 2e-9, 2e-11};
  StimulationRecord* seq = Sequence({{Sine_Stim, 100}}, 10, 0, {CM_LockIn});
  std::vector<float> samples = Response(cell);
  Record(seq, samples, 10);
  // The current input's filter and the cell potential changed since the
  // parent trace was made.
  Settings_Setup.CurrentIn = Channel_Stim(seq, 1)->AdcChannel;
  Settings_Setup.Bandwidth.value = 2900.0;
  Settings_Setup.CellPotential.value = -0.045;
  parent_->Bandwidth = 10000.0;
  parent_->CellPotential = 0.0;
  ASSERT_TRUE(SetupContinuous_LockInCalc(seq, nullptr));
  ASSERT_TRUE(InitContinuousSweep_LockInCalc(seq, sweep_, series_));
  EXPECT_EQ(parent_->Bandwidth, 2900.0);
  EXPECT_EQ(parent_->CellPotential, -0.045);
  FinishContinuous_LockInCalc();
}

TEST_F(LockInCalc, ContinuousPointsStopAtTheResultTracesCapacity) {
  const Cell cell{1e-7, 2e-9, 2e-11};
  StimulationRecord* seq = Sequence({{Sine_Stim, 100}}, 10, 0, {CM_LockIn});
  std::vector<float> samples = Response(cell);
  Record(seq, samples, 12);
  TraceRecord* cm = byKind_[CM_LockIn];
  cm->LoadedPoints = 0;
  cm->BufferBytes = 4 * int32_t(sizeof(float));  // room for 4 points
  ASSERT_TRUE(SetupContinuous_LockInCalc(seq, nullptr));
  ASSERT_TRUE(InitContinuousSweep_LockInCalc(seq, sweep_, series_));
  for (int32_t done = 0; done < 10000; done += 1000) ComputeChunk_LockInCalc(seq, 1, done, 1000, parent_);
  ComputeResults_LockInCalc();
  FinishContinuous_LockInCalc();
  const std::vector<float>& buffer = results_[2];
  for (size_t i = 0; i < 4; ++i) ExpectRelative(buffer[i], cell.cm, 1e-6, "CM");
  for (size_t i = 4; i < buffer.size(); ++i) EXPECT_EQ(buffer[i], 99.0f) << i;
}

}  // namespace

// A sweep long enough to be computed chunk by chunk: the calibration's sine
// is followed by a segment back on a holding of zero, which the calibration
// does not measure and must not fail on.
TEST_F(LockInCalc, AContinuousCalibrationIsNotFailedByAZeroSegmentAfterItsSine) {
  const std::complex<double> chain = std::polar(0.8, -20.0 * M_PI / 180.0);
  LockInParams& p = *LockInPtr_LockInCalc;
  p.Calibration = 0;
  p.WriteFlag = true;
  const Cell resistor{1e-7, 1e30, 0.0};
  StimulationRecord* seq = Sequence({{Sine_Stim, 20}, {Constant_Stim, 5}}, 10, 0, {CM_LockIn});
  Segment_Stim(Channel_Stim(seq, 1), 2)->Voltage = 0.0;
  std::vector<float> samples = Response(resistor, false, nullptr, chain);
  Record(seq, samples, 3);
  parent_->DataKind |= CurrentMonitor_Pulsed;
  CalibrationFlag_LockInCalc = true;
  ExecutionMode_LockInCalc = 1;
  ASSERT_TRUE(SetupContinuous_LockInCalc(seq, nullptr));
  ASSERT_TRUE(InitContinuousSweep_LockInCalc(seq, sweep_, series_));
  const int32_t ends[] = {20 * PerCycle, 25 * PerCycle};
  int32_t done = 0;
  for (int32_t segment = 1; segment <= 2; ++segment)
    for (; done < ends[segment - 1]; done += PerCycle)
      ComputeChunk_LockInCalc(seq, segment, done, PerCycle, parent_);
  ComputeResults_LockInCalc();
  FinishContinuous_LockInCalc();
  CheckCalibration_LockInCalc();
  EXPECT_FALSE(NotebookHas("External Calibration not successful!"));
  EXPECT_TRUE(NotebookHas("External Calibration successful!"));
  EXPECT_NEAR(p.IntAttenuation, 0.8, 1e-6);
  EXPECT_NEAR(p.IntPhase, 340.0, 1e-4);
}
