// Chirp spectroscopy on synthesized sweeps: the channel checks, the response
// of known cells to the periodic chirp (computed by circular convolution), and
// the result traces filled online or stored offline.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <functional>
#include <vector>

#include "datafiles/tests/ReplaySet.h"
#include "echem/Chirp.h"
#include "runtime/FFTReal.h"
#include "stimulus/CheckStim.h"

namespace {

using Complex = std::complex<double>;
using Admittance = std::function<Complex(double)>;

constexpr double Dt = 1e-5;
constexpr int32_t N = 1024;
constexpr double Amplitude = 0.01;
constexpr int32_t Lead = 256;  // the constant segment before the chirps

Admittance Resistor(double r) {
  return [r](double) { return Complex(1.0 / r, 0.0); };
}
// Rs in series with (Rct || Cdl).
Admittance Randles(double rs, double rct, double cdl) {
  return [=](double f) { return 1.0 / (rs + 1.0 / (1.0 / rct + Complex(0.0, 2.0 * M_PI * f * cdl))); };
}

// One period of the response of a cell to the chirp played periodically, as
// the converters record it: each sample shows the step the DAC held before,
// one sample after the template.
std::vector<float> Period(const Admittance& y) {
  std::span<const float> t = Create_FFT_Template(N);
  std::vector<float> re(t.begin(), t.end()), im(size_t(N), 0.0f);
  Forward_FFTReal(N, re, im);
  for (int32_t k = 0; k < N; ++k) {
    const int32_t signedK = k <= N / 2 ? k : k - N;
    Complex v = y(std::abs(signedK) / (N * Dt));
    if (signedK < 0) v = std::conj(v);
    const Complex z = Complex(re[size_t(k)], im[size_t(k)]) * v;
    re[size_t(k)] = float(z.real());
    im[size_t(k)] = float(z.imag());
  }
  Reverse_FFTReal(N, re, im);
  for (float& v : re) v = float(v / N * Amplitude);
  std::rotate(re.rbegin(), re.rbegin() + 1, re.rend());
  return re;
}

class ChirpCompute : public ReplaySet {
 protected:
  void SetUp() override {
    ReplaySet::SetUp();
    InitModules_Chirp();
    Settings_Setup.SpectroscopyOn = true;
  }
  void TearDown() override {
    Shutdown_Chirp();
    ReplaySet::TearDown();
  }

  // Channel 1 plays the chirps and records the cell, channel 2 records the
  // reference element, channels 3.. are result channels linked to channel 1.
  StimulationRecord* Sequence(int32_t chirps, std::vector<int32_t> kinds) {
    TreeHandle& h = Trees();
    auto* seq = static_cast<StimulationRecord*>(Create_Tree(h.StimTree, h.StimRoot));
    seq->NumberSweeps = 1;
    seq->SampleInterval = Dt;
    auto* d = static_cast<StimChannelRecord*>(Create_Tree(h.StimTree, seq));
    d->DacMode = ModeAnalog_Stim;
    d->StimToDac = Spectroscopy_Stim;
    d->ChirpKind = SpectroscopyKind_Chirp;
    d->ChirpMinPoints = 4.0;
    d->ChirpAmplitude = Amplitude;
    d->ChirpSkip = 1;
    d->AdcMode = ModeAnalog_Stim;
    d->StoreAdc = true;
    d->LinkChannel = 1;
    d->CompressionFactor = 1;
    Segment(d, Constant_Stim, Lead * Dt);
    for (int32_t i = 0; i < chirps; ++i) Segment(d, Chirp_Stim, N * Dt);
    auto* r = static_cast<StimChannelRecord*>(Create_Tree(h.StimTree, seq));
    r->AdcMode = ModeAnalog_Stim;
    r->StoreAdc = true;
    r->LinkChannel = 1;
    r->CompressionFactor = 1;
    for (int32_t kind : kinds) {
      auto* c = static_cast<StimChannelRecord*>(Create_Tree(h.StimTree, seq));
      c->AdcMode = ModeVirtual_Stim;
      c->AdcChannel = int16_t(kind);
      c->LinkChannel = 1;
      c->StoreAdc = true;
    }
    EXPECT_TRUE(CheckChannel_Chirp(seq, d, false));
    d->QuadraticChirp = true;  // as the stimulus checker marks a channel with chirp segments
    seq->HasQuadraticChirp = true;
    chirps_ = chirps;
    return seq;
  }
  StimSegmentRecord* Segment(StimChannelRecord* c, uint8_t segmentClass, double duration) {
    auto* g = static_cast<StimSegmentRecord*>(Create_Tree(Trees().StimTree, c));
    g->SegmentClass = segmentClass;
    g->StoreKind = Stored_Stim;
    g->Duration = duration;
    return g;
  }

  // The sweep's samples: nothing before the chirps, then each chirp's
  // steady-state response.
  std::vector<float> Sweep(const Admittance& y) {
    std::vector<float> period = Period(y), data(size_t(Lead), 0.0f);
    for (int32_t i = 0; i < chirps_; ++i) data.insert(data.end(), period.begin(), period.end());
    return data;
  }

  void Record(StimulationRecord* seq, const Admittance& cell, const Admittance& reference) {
    cell_ = Sweep(cell);
    reference_ = Sweep(reference);
    series_ = static_cast<SeriesRecord*>(Series(Group()));
    sweep_ = static_cast<SweepRecord*>(ReplaySet::Sweep(series_));
    sweep_->SweepCount = 1;
    auto recorded = [&](int32_t n, std::vector<float>& samples) {
      TraceRecord* t = Trace(sweep_, n);
      t->SourceKind = ModeAnalog_Stim;
      t->ADChannel = n;
      t->DAChannel = 1;
      t->XInterval = Dt;
      t->AverageCount = 1;
      t->SampleBuffer = samples.data();
      t->LoadedPoints = t->DataPoints = int32_t(samples.size());
      return t;
    };
    parent_ = recorded(1, cell_);
    recorded(2, reference_);
    results_.assign(size_t(Entries_Tree(seq)) + 1, std::vector<float>(size_t(N), 99.0f));
    for (int32_t e = 3; e <= Entries_Tree(seq); ++e) {
      StimChannelRecord* c = Channel_Stim(seq, e);
      TraceRecord* t = Trace(sweep_, e);
      t->DataKind |= ComputedTrace_Pulsed;
      t->SourceKind = ModeVirtual_Stim;
      t->SourceNumber = c->AdcChannel;
      t->DAChannel = 1;
      t->ADChannel = 1;
      t->SampleBuffer = results_[size_t(e)].data();
      t->LoadedPoints = t->DataPoints = N;
      FillTraceFields_Chirp(sweep_, t, seq);
      byKind_[c->AdcChannel - Avg_Chirp] = t;
    }
  }

  TraceRecord* Result(int32_t kind) { return byKind_[kind - Avg_Chirp]; }
  std::vector<float> Points(int32_t kind) {
    TraceRecord* t = Result(kind);
    return std::vector<float>(t->SampleBuffer, t->SampleBuffer + t->DataPoints);
  }
  bool Compute(StimulationRecord* seq, bool offline = false) {
    return ComputeSweep_Chirp(series_, sweep_, seq, offline);
  }
  void CorrectBy10k() {
    ChirpSettings& cs = ChirpSettings_Chirp;
    cs.CorrectionMode = 2;
    cs.RefElementCorrection = true;
    cs.RefElementUseRes = true;
    cs.RefElementResistor = 10000.0;
  }

  const std::vector<int32_t> allKinds = {Avg_Chirp,   Phase_Chirp, AdmitY_Chirp, RealY_Chirp,
                                         ImagY_Chirp, RealZ_Chirp, ImagZ_Chirp,  ImpZ_Chirp};
  int32_t chirps_ = 0;
  std::vector<float> cell_, reference_;
  SeriesRecord* series_ = nullptr;
  SweepRecord* sweep_ = nullptr;
  TraceRecord* parent_ = nullptr;
  std::vector<std::vector<float>> results_;
  TraceRecord* byKind_[8] = {};
};

TEST_F(ChirpCompute, RandlesCellCorrectedByTheReferenceElement) {
  StimulationRecord* seq = Sequence(3, allKinds);
  StimChannelRecord* d = Channel_Stim(seq, 1);
  EXPECT_NEAR(d->ChirpStartFreq, 97.65625, 1e-9);
  EXPECT_NEAR(d->ChirpEndFreq, 25000.0, 1e-9);
  CorrectBy10k();
  const Admittance cell = Randles(100.0, 1000.0, 10e-6);
  Record(seq, cell, Resistor(10000.0));
  ASSERT_TRUE(Compute(seq));
  EXPECT_EQ(ResultPoints_Chirp(), 255);
  const std::vector<float> admit = Points(AdmitY_Chirp), phase = Points(Phase_Chirp), impz = Points(ImpZ_Chirp);
  const std::vector<float> realZ = Points(RealZ_Chirp), imagZ = Points(ImagZ_Chirp);
  ASSERT_EQ(admit.size(), 255u);
  int32_t checked = 0;
  for (int32_t i = 0; i < 255; ++i) {
    const double f = (i + 1) * d->ChirpStartFreq;
    if (f >= 5000.0) break;
    const Complex y = cell(f);
    EXPECT_NEAR(admit[size_t(i)] / std::abs(y), 1.0, 0.02) << f;
    EXPECT_NEAR(phase[size_t(i)], std::arg(y) * 180.0 / M_PI, 2.0) << f;
    EXPECT_NEAR(impz[size_t(i)] * std::abs(y), 1.0, 0.02) << f;
    const Complex z = 1.0 / y;
    EXPECT_NEAR(realZ[size_t(i)], z.real(), 0.02 * std::abs(z)) << f;
    EXPECT_NEAR(imagZ[size_t(i)], -z.imag(), 0.02 * std::abs(z)) << f;  // "-Imag(Z)"
    ++checked;
  }
  EXPECT_EQ(checked, 51);
  TraceRecord* t = Result(AdmitY_Chirp);
  EXPECT_EQ(t->DataPoints, 255);
  EXPECT_NEAR(t->XStart, 97.65625, 1e-9);
  EXPECT_NEAR(t->XInterval, 97.65625, 1e-9);
  EXPECT_STREQ(t->XUnit, "Hz");
  EXPECT_STREQ(t->Label, "Admit(Y)");
  EXPECT_STREQ(Result(Phase_Chirp)->YUnit, "\xA1");
  EXPECT_STREQ(Result(ImpZ_Chirp)->YUnit, "\xBD");
  EXPECT_EQ(Result(Phase_Chirp)->YRange, 180.0);
  // The average: "Chirps to Skip" counts chirps, so the first of the three
  // is skipped behind the constant segment and two are averaged.
  EXPECT_EQ(Result(Avg_Chirp)->DataPoints, N);
  EXPECT_EQ(Result(Avg_Chirp)->AverageCount, 2);
  EXPECT_DOUBLE_EQ(Result(Avg_Chirp)->XInterval, Dt);
  EXPECT_FLOAT_EQ(Points(Avg_Chirp)[100], cell_[size_t(Lead + N + 100)]);
}

TEST_F(ChirpCompute, PhasesBeyondNinetyDegreesKeepTheirQuadrant) {
  // A cell that answers with the opposite sign: 180 degrees from the reference.
  StimulationRecord* seq = Sequence(2, allKinds);
  CorrectBy10k();
  Record(seq, Resistor(-10000.0), Resistor(10000.0));
  ASSERT_TRUE(Compute(seq));
  const std::vector<float> realY = Points(RealY_Chirp), imagY = Points(ImagY_Chirp), realZ = Points(RealZ_Chirp);
  for (size_t i = 0; i < 100; ++i) {
    EXPECT_NEAR(realY[i], -1e-4, 1e-6) << i;
    EXPECT_NEAR(imagY[i], 0.0, 1e-6) << i;
    EXPECT_NEAR(realZ[i], -10000.0, 100.0) << i;
  }
}

TEST_F(ChirpCompute, LogCompressionAveragesThePointsOfEachInterval) {
  StimulationRecord* seq = Sequence(2, allKinds);
  CorrectBy10k();
  Record(seq, Randles(100.0, 1000.0, 10e-6), Resistor(10000.0));
  ASSERT_TRUE(Compute(seq));
  const std::vector<float> plain = Points(AdmitY_Chirp);
  ASSERT_EQ(plain.size(), 255u);
  ChirpSettings_Chirp.LogCompression = true;
  ASSERT_TRUE(Compute(seq));
  TraceRecord* t = Result(AdmitY_Chirp);
  const int32_t P = t->DataPoints;
  ASSERT_GT(P, 2);
  ASSERT_LT(P, 255);
  EXPECT_STREQ(t->XUnit, "log(Hz)");
  EXPECT_NEAR(t->XStart, std::log10(97.65625), 1e-12);
  EXPECT_NEAR(t->XStart + (P - 1) * t->XInterval, std::log10(25000.0), 1e-9);
  const std::vector<float> compressed = Points(AdmitY_Chirp);
  int32_t empty = 0, filled = 0;
  for (int32_t b = 0; b < P; ++b) {
    const double x = t->XStart + b * t->XInterval;
    double sum = 0.0;
    int32_t count = 0;
    for (int32_t i = 0; i < 255; ++i) {
      const double xi = std::log10((i + 1) * 97.65625);
      if (xi >= x - t->XInterval / 2 && xi < x + t->XInterval / 2) {
        sum += plain[size_t(i)];
        ++count;
      }
    }
    if (count == 0) {
      EXPECT_TRUE(std::isnan(compressed[size_t(b)])) << b;
      ++empty;
    } else {
      EXPECT_NEAR(compressed[size_t(b)], sum / count, 1e-6 * std::fabs(sum / count)) << b;
      ++filled;
    }
  }
  EXPECT_GT(empty, 0);  // the lowest decade holds fewer points than bins
  EXPECT_GT(filled, P / 2);
}

TEST_F(ChirpCompute, AMissingCorrectionTraceStopsTheSweep) {
  StimulationRecord* seq = Sequence(2, allKinds);
  CorrectBy10k();
  ChirpSettings_Chirp.CorrectionMode = 17;
  Record(seq, Resistor(1000.0), Resistor(10000.0));
  EXPECT_FALSE(Compute(seq));
  EXPECT_TRUE(NotebookHas("Chirp: correction trace 17 not found."));
}

TEST_F(ChirpCompute, NothingWithoutTheSpectroscopyOptionOrWithoutChirps) {
  StimulationRecord* seq = Sequence(2, allKinds);
  Record(seq, Resistor(1000.0), Resistor(10000.0));
  Settings_Setup.SpectroscopyOn = false;
  EXPECT_TRUE(Compute(seq));
  EXPECT_EQ(Points(AdmitY_Chirp)[0], 99.0f);
  Settings_Setup.SpectroscopyOn = true;
  Channel_Stim(seq, 1)->ChirpSkip = 5;  // every chirp skipped: nothing averaged
  EXPECT_TRUE(Compute(seq));
  EXPECT_EQ(Points(AdmitY_Chirp)[0], 99.0f);
}

TEST_F(ChirpCompute, OfflineStoresTheKindsAskedForAndReplacesExistingOnes) {
  StimulationRecord* seq = Sequence(2, {AdmitY_Chirp});
  ChirpSettings& cs = ChirpSettings_Chirp;
  cs.CreateImpZ = true;  // AdmitY exists: replaced although its flag is off
  Record(seq, Resistor(1000.0), Resistor(10000.0));
  parent_->AmplIndex = 2;
  const int32_t before = Entries_Tree(sweep_);
  ASSERT_TRUE(Compute(seq, true));
  EXPECT_EQ(Entries_Tree(sweep_), before + 1);
  auto* created = static_cast<TraceRecord*>(Get_Tree(sweep_, Entries_Tree(sweep_)));
  EXPECT_EQ(created->SourceNumber, ImpZ_Chirp);
  EXPECT_STREQ(created->Label, "Imp|Z|_2");
  EXPECT_EQ(created->DataPoints, 255);
  EXPECT_STREQ(Result(AdmitY_Chirp)->Label, "Admit(Y)_2");
  const std::vector<float> stored = Samples(created);
  ASSERT_EQ(stored.size(), 255u);
  // Uncorrected, a resistor reads itself.
  EXPECT_NEAR(stored[0], 1000.0, 1.0);
}

// A spectrum of a trace recorded in overload is flagged as the trace is,
// online and offline (where a trace is also made anew); computed again from
// the trace without the flag, it loses it.
TEST_F(ChirpCompute, TheResultsCarryTheOverloadFlagOfTheirTrace) {
  for (const bool offline : {false, true}) {
    SCOPED_TRACE(offline ? "offline" : "online");
    StimulationRecord* seq = Sequence(2, {AdmitY_Chirp, RealZ_Chirp, ImagZ_Chirp});
    ChirpSettings_Chirp.CreateImpZ = offline;
    Record(seq, Resistor(1000.0), Resistor(10000.0));
    for (const bool overloaded : {true, false}) {
      parent_->DataKind = uint16_t(CurrentMonitor_Pulsed | (overloaded ? Overloaded_Pulsed : 0));
      ASSERT_TRUE(Compute(seq, offline));
      int32_t results = 0;
      for (int32_t n = 3; n <= Entries_Tree(sweep_); ++n) {
        const auto* t = static_cast<const TraceRecord*>(Get_Tree(sweep_, n));
        ++results;
        EXPECT_EQ((t->DataKind & Overloaded_Pulsed) != 0, overloaded) << t->Label;
        EXPECT_NE(t->DataKind & ComputedTrace_Pulsed, 0) << t->Label;
      }
      EXPECT_EQ(results, offline ? 4 : 3);
    }
  }
}

// Without a correction trace the response is divided by the chirp as the
// DAC played it, the template smoothed at its start, and lined up with it
// one sample earlier: a resistor reads itself without a phase at every
// frequency up to the top of the chirp, whatever the sampling interval (the
// smoothing alone moves the lowest frequencies by 4 % and 4 degrees from an
// ideal chirp, a half sample's lag reads -45 degrees at the top).
TEST_F(ChirpCompute, UncorrectedAResistorReadsItselfAtEveryFrequency) {
  StimulationRecord* seq = Sequence(2, allKinds);
  ChirpSettings_Chirp.CorrectionMode = 0;
  Record(seq, Resistor(1100.0), Resistor(10000.0));
  ASSERT_TRUE(Compute(seq));
  const std::vector<float> realZ = Points(RealZ_Chirp), imagZ = Points(ImagZ_Chirp), phase = Points(Phase_Chirp);
  ASSERT_EQ(realZ.size(), 255u);
  for (size_t i = 0; i < realZ.size(); ++i) {
    EXPECT_NEAR(realZ[i], 1100.0, 1.1) << i;
    EXPECT_NEAR(imagZ[i], 0.0, 1.1) << i;
    EXPECT_NEAR(phase[i], 0.0, 0.06) << i;
  }
}

// One period of a periodic response, lined up with its stimulus: what the
// shift moves past one end comes back at the other, never a 0 in its place.
TEST(ChirpLatency, TheAlignedCopyWrapsAroundThePeriod) {
  const std::vector<float> source = {1, 2, 3, 4, 5};
  struct Case {
    int32_t lag;
    std::vector<float> expected;
  };
  const Case cases[] = {{0, {1, 2, 3, 4, 5}}, {1, {2, 3, 4, 5, 1}}, {-2, {4, 5, 1, 2, 3}}, {6, {2, 3, 4, 5, 1}},
                        {-11, {5, 1, 2, 3, 4}}};
  for (const Case& c : cases) {
    std::vector<float> destination(7, 42.0f);
    CopyAndCorrectLatency_Chirp(source, std::span<float>(destination.data(), 5), c.lag);
    EXPECT_EQ(std::vector<float>(destination.begin(), destination.begin() + 5), c.expected) << c.lag;
    EXPECT_EQ(destination[5], 42.0f) << c.lag;  // nothing past the vector
  }
}

}  // namespace
