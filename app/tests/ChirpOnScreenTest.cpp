// The whole potentiostat program measuring impedance spectra in one sweep of
// chirps on a Zento 70: a sequence "Chirp" plays a constant lead and then
// spectroscopy chirps (four points a cycle at the top, the first chirp
// skipped), records the current and the potential, and its result channels
// hold the admittance and impedance per frequency. The protocol runs the
// sequence from the control window; afterwards the series is marked and
// computed again in the "Spectroscopy Configuration" window with the other
// correction mode, as a person checks a result.
#include "app/tests/ChirpSequence.h"

#include <complex>

#include "acquisition/TraceBuffer.h"
#include "echem/Chirp.h"
#include "echem/ChirpDialog.h"
#include "echem/MethodBase.h"
#include "pgfeditor/PgfBase.h"
#include "platform/sim/SimLab.h"
#include "platform/ui/UiWindows.h"
#include "stimulus/CheckStim.h"
#include "stimulus/Stim.h"

namespace {

using namespace echem_run;
using Complex = std::complex<double>;

// The README's sequence as a person builds it in the pulse generator editor
// at 1 ms, then moves to 10 ms and runs without another change. Channel 1
// plays the chirps of 8192 points and records the current; "Done" checks it.
// Channels 2 and 3 are added after it as the editor adds a channel: a copy of
// the one before, its chirp fields (the spectroscopy kind, 1 ms's band up to
// 250 Hz) too, without a DA and without "Spectroscopy"; they hold Real(Z)
// and -Imag(Z). Then Sample Interval 10 ms and chirps of 10.24 s.
void BuildAt1msThenMoveTo10ms() {
  const Chirping& c = Setting();
  StimulationRecord* s = StartChirpSequence(c);
  ASSERT_NE(s, nullptr);
  s->SampleInterval = 1e-3;
  ASSERT_TRUE(SizeSequence_MethodBase(s, 1, 1 + c.chirps, "Chirp: ", false));
  StimChannelRecord* first = Channel_Stim(s, 1);
  for (int32_t k = 1; k <= 1 + c.chirps; ++k) {
    StimSegmentRecord* g = Segment_Stim(first, k);
    g->SegmentClass = k == 1 ? Constant_Stim : Chirp_Stim;
    g->Voltage = 0.0;
    g->Duration = k == 1 ? 0.256 : 8.192;
  }
  PlayChirpsAndRecordCurrent(first, c);
  first->CompressionFactor = 1;
  first->StoreAdc = true;
  ASSERT_TRUE(FinishSequence_MethodBase(s));
  ASSERT_DOUBLE_EQ(first->ChirpEndFreq, 250.0);
  const int32_t results[2] = {RealZ_Chirp, ImagZ_Chirp};
  for (int32_t n = 2; n <= 3; ++n) {
    ASSERT_TRUE(Copy_Tree(PgfPoolTree_PgfBase, Channel_Stim(s, n - 1), s, n));
    StimChannelRecord* copy = Channel_Stim(s, n);
    copy->DacMode = ModeOff_Stim;
    copy->StimToDac = 0;
    copy->AdcMode = ModeVirtual_Stim;
    copy->AdcChannel = int16_t(results[n - 2]);
    copy->LinkChannel = 1;
    ASSERT_TRUE(FinishSequence_MethodBase(s));
  }
  ASSERT_EQ(Channel_Stim(s, 3)->ChirpKind, SpectroscopyKind_Chirp);
  ASSERT_DOUBLE_EQ(Channel_Stim(s, 3)->ChirpEndFreq, 250.0);
  // Moved, and checked as the editor checks a change: with its alerts,
  // adapting nothing.
  s->SampleInterval = c.dt;
  for (int32_t n = 1; n <= 3; ++n)
    for (int32_t k = 1; k <= 1 + c.chirps; ++k)
      Segment_Stim(Channel_Stim(s, n), k)->Duration = (k == 1 ? c.lead : c.points) * c.dt;
  bool report = false;
  EXPECT_TRUE(Check_CheckStim(PgfPoolTree_PgfBase, s, report, true, false)) << ErrorMessage_CheckStim;
}

// The "Spectroscopy Configuration" window's items that a person uses here.
constexpr int32_t ComputeItem = 2, ModeItem = 5;

// After the run: the window up, its correction mode chosen, "Compute
// Spectroscopy of Marked Targets" clicked.
bool ComputeOffline(int32_t stage) {
  if (stage == 0) {
    Configure_Chirp();
    return false;
  }
  if (!Dialog_Chirp.isOpen || FrontWindow_UiWindows() != Dialog_Chirp.macWindow) return false;
  const int32_t mode = Setting().offline;
  ItemValueRecord step{};
  Assign_Strings(step.dialogName, Dialog_Chirp.items[ModeItem]->name);
  step.item = int16_t(ModeItem);
  // "None", "-", then the traces.
  step.value.words.index = int16_t(mode <= 0 ? 0 : TraceCountToTraceSelection_TraceBuffer(mode) + 2);
  PlaybackItem_ModDialog(&Dialog_Chirp, step, true);
  if (ChirpSettings_Chirp.CorrectionMode != mode)
    ADD_FAILURE() << "the window chose the correction mode " << ChirpSettings_Chirp.CorrectionMode;
  whole_program::ClickAt(&Dialog_Chirp, ItemVector_ChirpDialog[ComputeItem]);
  return true;
}

void RunChirps(const std::string& world, const Chirping& chirping) {
  Setting() = chirping;
  Plan plan;
  plan.world = world;
  plan.events = "Series  ( 0.000s): \"Chirp\",\"\",\"\"\n";
  plan.rangeIndex = chirping.range;
  plan.prepare = BuildChirpSequence;
  if (chirping.offline >= 0) plan.offline = ComputeOffline;
  RunOnce(plan);
}

const Outcome::Trace* TraceNamed(const std::vector<Outcome::Trace>& traces, const std::string& label) {
  for (const Outcome::Trace& t : traces)
    if (t.label == label) return &t;
  return nullptr;
}
const Outcome::Trace* TraceNamed(const std::string& label) { return TraceNamed(TheOutcome().traces, label); }

// The cell of a world: solution resistance, then the double layer in
// parallel with the charge transfer.
struct Cell {
  double rs = 0.0, cdl = 0.0, rct = 0.0;
  Complex Z(double f) const { return rs + rct / (1.0 + Complex(0.0, 2.0 * M_PI * f * rct * cdl)); }
};

// The cell as the monitors show it: the command holds each value for a
// sample interval and both monitors average over each interval, so what a
// chirp finds at f is the cell's admittance at f and at each of its aliases
// f + k / dt, weighted by sinc^2 of the two holds (the weights add up to 1).
// Where the cell is flat beyond half the sampling rate, this is the cell
// itself; a double layer that charges within a sample interval is not seen
// as the model has it, by this program or any other.
Complex Sampled(const Cell& cell, double f, double dt) {
  const Complex yInfinite = 1.0 / cell.rs;
  Complex y = yInfinite;
  for (int32_t k = -4000; k <= 4000; ++k) {
    const double fk = f + k / dt;
    const double x = M_PI * fk * dt;
    const double weight = x == 0.0 ? 1.0 : std::pow(std::sin(x) / x, 2);
    Complex yk = 1.0 / cell.Z(std::fabs(fk));
    if (fk < 0.0) yk = std::conj(yk);
    y += weight * (yk - yInfinite);
  }
  return 1.0 / y;
}

// Real(Z) and -Imag(Z) of the traces against an impedance from the chirp's
// lowest frequency to the highest given: each within 5 % of itself or 3 %
// of |Z|, whichever is more (a resistor's imaginary part is 0, and a 10 mV
// chirp on the 1 mA range resolves a 10 kOhm cell's current of 1 uA in
// steps of 31 nA, so its lowest frequencies scatter by 1 to 2 % of |Z|).
// Answers the number of frequencies compared.
template <typename Impedance>
int32_t Compare(const std::vector<Outcome::Trace>& traces, Impedance z, double highest, const char* what) {
  const Outcome::Trace* real = TraceNamed(traces, "Real(Z)");
  const Outcome::Trace* imag = TraceNamed(traces, "-Imag(Z)");
  if (real == nullptr || imag == nullptr) {
    ADD_FAILURE() << what << ": no impedance traces";
    return 0;
  }
  const Chirping& c = Setting();
  EXPECT_EQ(real->points.size(), size_t(c.points / 4 - 1)) << what;
  EXPECT_EQ(imag->points.size(), real->points.size()) << what;
  const double f0 = 1.0 / (c.points * c.dt);
  EXPECT_NEAR(real->interval, f0, 1e-9 * f0) << what;
  int32_t compared = 0;
  for (size_t i = 0; i < real->points.size() && i < imag->points.size(); ++i) {
    const double f = double(i + 1) * f0;
    if (f > highest) break;
    const Complex model = z(f);
    auto tolerance = [&](double part) { return std::max(0.05 * std::fabs(part), 0.03 * std::abs(model)); };
    EXPECT_NEAR(real->points[i], model.real(), tolerance(model.real())) << what << ", Real(Z) at " << f << " Hz";
    EXPECT_NEAR(imag->points[i], -model.imag(), tolerance(model.imag())) << what << ", -Imag(Z) at " << f << " Hz";
    ++compared;
  }
  return compared;
}

// The cell as the monitors show it, up to a fifth of the sampling rate.
int32_t CompareWithTheCell(const std::vector<Outcome::Trace>& traces, const Cell& cell, const char* what) {
  const double dt = Setting().dt;
  return Compare(traces, [&](double f) { return Sampled(cell, f, dt); }, 0.2 / dt, what);
}

// ---- 10 us: the admittance's magnitude and phase, corrected by the potential

class ChirpOnScreen : public OneRunTest {
 protected:
  static void SetUpTestSuite() {
    Chirping c;
    c.online = PotentialTrace;
    RunChirps(Zento70World("rs = 100\ncdl = 10e-6\nrct = 1000\neoc = 0\n"), c);
  }
};

// 255 frequencies from 97.66 Hz; below 5 kHz (20 samples a cycle and
// more) the admittance is the cell's within 2 % and 2 degrees, the same
// figures as with a reference element. The potential, a 50 mV chirp, is
// recorded finely enough for the division (a 10 mV one would be resolved in
// 3 % steps by the interface).
TEST_F(ChirpOnScreen, TheAdmittanceOfTheCellAtEveryFrequency) {
  constexpr double Rs = 100.0, Rct = 1000.0, Cdl = 10e-6;
  const Outcome::Trace* gain = TraceNamed("Admit(Y)");
  const Outcome::Trace* phase = TraceNamed("Phase");
  ASSERT_NE(gain, nullptr);
  ASSERT_NE(phase, nullptr);
  // 1024 / 4 - 1 frequencies, from 1 / (1024 x 10 us) on.
  ASSERT_EQ(gain->points.size(), 255u);
  EXPECT_NEAR(gain->interval, 97.65625, 1e-6);
  for (size_t i = 0; i < gain->points.size(); ++i) {
    const double f = (i + 1) * 97.65625;
    if (f > 5000.0) break;
    const std::complex<double> y = 1.0 / (Rs + Rct / (1.0 + std::complex<double>(0.0, 2.0 * M_PI * f * Rct * Cdl)));
    EXPECT_NEAR(gain->points[i] / std::abs(y), 1.0, 0.02) << f << " Hz";
    EXPECT_NEAR(phase->points[i], std::arg(y) * 180.0 / M_PI, 2.0) << f << " Hz";
  }
}

// ---- 1 ms and 10 ms: the impedance of a resistor and of the delivered cell

// A resistor of 1100 Ohm: the solution's 100 Ohm and a charge transfer of
// 1 kOhm without a double layer.
const Cell Resistor{100.0, 0.0, 1000.0};
const char* const ResistorWorld = "rs = 100\ncdl = 0\nrct = 1000\neoc = 0\n";

Cell DeliveredCell() {
  const SimEchemCellConfig c = RandlesCell_SimLab();
  return Cell{c.rs, c.cdl, c.rct};
}

// A person's settings: 10 mV, the first of three chirps skipped.
Chirping Slow(double dt, int32_t points, int32_t online, int32_t offline) {
  Chirping c;
  c.dt = dt;
  c.points = points;
  c.chirps = 3;
  c.lead = 256;
  c.amplitude = 0.01;
  c.online = online;
  c.offline = offline;
  c.range = 6;   // 1 mA
  c.eRange = 2;  // +/- 2 V: the DAC and the potential monitor resolve 10 mV five times finer
  return c;
}

struct ResistorAt1ms : OneRunTest {
  static void SetUpTestSuite() { RunChirps(Zento70World(ResistorWorld), Slow(1e-3, 1024, 0, PotentialTrace)); }
};
struct ResistorAt10ms : OneRunTest {
  static void SetUpTestSuite() { RunChirps(Zento70World(ResistorWorld), Slow(10e-3, 1024, PotentialTrace, 0)); }
};
// The delivered lab (the world follows the configuration): the README's
// worked example, 8192 points from 0.12 Hz.
struct DeliveredCellAt1ms : OneRunTest {
  static void SetUpTestSuite() { RunChirps("", Slow(1e-3, 8192, PotentialTrace, 0)); }
};
// What the person tried: 1024 points at 10 ms from 0.098 Hz.
struct DeliveredCellAt10ms : OneRunTest {
  static void SetUpTestSuite() { RunChirps("", Slow(10e-3, 1024, 0, PotentialTrace)); }
};

// The README's example built at 1 ms and moved to 10 ms runs: its result
// channels play nothing, so 1 ms's chirp band they carry from channel 1 is
// not checked against 10 ms's.
struct ReadmeExampleMovedTo10ms : OneRunTest {
  static void SetUpTestSuite() {
    Setting() = Slow(10e-3, 1024, 0, -1);
    Plan plan;
    plan.events = "Series  ( 0.000s): \"Chirp\",\"\",\"\"\n";
    plan.rangeIndex = Setting().range;
    plan.prepare = BuildAt1msThenMoveTo10ms;
    RunOnce(plan);
  }
};

// Online without correction, offline corrected by the potential: a
// resistor has no phase at any frequency.
TEST_F(ResistorAt1ms, TheResistorOnlineAndOffline) {
  EXPECT_EQ(CompareWithTheCell(TheOutcome().traces, Resistor, "online, none"), 204);
  EXPECT_EQ(CompareWithTheCell(TheOutcome().offlineTraces, Resistor, "offline, by the potential"), 204);
}

TEST_F(ResistorAt10ms, TheResistorOnlineAndOffline) {
  EXPECT_EQ(CompareWithTheCell(TheOutcome().traces, Resistor, "online, by the potential"), 204);
  EXPECT_EQ(CompareWithTheCell(TheOutcome().offlineTraces, Resistor, "offline, none"), 204);
}

// From 0.12 Hz to 200 Hz: the semicircle of the charge transfer and the
// double layer down to the solution's resistance. Up to 100 Hz the sampled
// cell is the model within 3.5 %: what a scientist reads there is the
// cell's own impedance.
TEST_F(DeliveredCellAt1ms, TheRandlesCellOnlineAndOffline) {
  const Cell cell = DeliveredCell();
  EXPECT_EQ(CompareWithTheCell(TheOutcome().traces, cell, "online, by the potential"), 1638);
  EXPECT_EQ(CompareWithTheCell(TheOutcome().offlineTraces, cell, "offline, none"), 1638);
  EXPECT_EQ(Compare(TheOutcome().traces, [&](double f) { return cell.Z(f); }, 100.0, "the model, online"), 819);
}

TEST_F(ReadmeExampleMovedTo10ms, RunsAndGivesTheCellsImpedance) {
  EXPECT_FALSE(NotebookHas("Chirp: ")) << ::testing::PrintToString(TheOutcome().notebook);
  EXPECT_EQ(CompareWithTheCell(TheOutcome().traces, DeliveredCell(), "online, none"), 204);
}

// From 0.098 Hz to 20 Hz. The double layer charges through the solution
// resistance within 2 ms, so at 10 ms the sampled cell is the model only at
// the lowest frequencies (within 2 % up to 1 Hz); at 20 Hz its Real(Z) is
// more than twice the model's, and no computation can take that back.
TEST_F(DeliveredCellAt10ms, TheRandlesCellOnlineAndOffline) {
  const Cell cell = DeliveredCell();
  EXPECT_EQ(CompareWithTheCell(TheOutcome().traces, cell, "online, none"), 204);
  EXPECT_EQ(CompareWithTheCell(TheOutcome().offlineTraces, cell, "offline, by the potential"), 204);
  EXPECT_EQ(Compare(TheOutcome().traces, [&](double f) { return cell.Z(f); }, 1.0, "the model, online"), 10);
}

}  // namespace
