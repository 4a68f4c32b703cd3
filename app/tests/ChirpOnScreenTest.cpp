// The whole potentiostat program measuring the impedance spectrum of a
// Randles cell (Rs 100 Ohm, Rct 1 kOhm, Cdl 10 uF) in one sweep of chirps on
// a Zento 70: a sequence "Chirp" plays four spectroscopy chirps of 1024
// points at 10 us, four points a cycle at the top, records the current and
// the potential, and its result channels hold the admittance per frequency,
// corrected by the recorded potential so that the path both signals share
// drops out. The protocol runs the sequence from the control window.
#include "app/tests/EchemOnScreen.h"

#include <complex>

#include "dialogs/DialogUt.h"
#include "echem/Chirp.h"
#include "echem/MethodBase.h"
#include "stimulus/Stim.h"

namespace {

using namespace echem_run;

constexpr double Rs = 100.0, Rct = 1000.0, Cdl = 10e-6;
constexpr double Dt = 1e-5;
constexpr int32_t Points = 1024, Chirps = 4, Lead = 256;

// The sequence a person builds in the pulse generator editor: channel 1
// plays the chirps on the stimulus DAC and records the current, channel 2
// the potential, channels 3 to 9 the chirp results linked to channel 1.
void BuildChirpSequence() {
  Settings_Setup.SpectroscopyOn = true;
  ChirpSettings& cs = ChirpSettings_Chirp;
  cs.CorrectionMode = AmplTrace_to_TraceID_DialogUt(1, false);
  cs.RefElementCorrection = false;
  cs.LogCompression = false;
  StimulationRecord* s = PrepareSequence_MethodBase("Chirp", "Chirp: ");
  ASSERT_NE(s, nullptr);
  Assign_Strings(s->AnalysisName, "");  // no analysis method of its own
  s->SampleInterval = Dt;
  s->NumberSweeps = 1;
  s->NumberLeaks = 0;
  const int32_t kinds[7] = {Phase_Chirp, AdmitY_Chirp, RealY_Chirp, ImagY_Chirp, RealZ_Chirp, ImagZ_Chirp, ImpZ_Chirp};
  ASSERT_TRUE(SizeSequence_MethodBase(s, 9, 1 + Chirps, "Chirp: ", false));
  for (int32_t n = 1; n <= 9; ++n) {
    StimChannelRecord* c = Channel_Stim(s, n);
    c->CompressionFactor = 1;
    c->LinkChannel = 1;
    c->StoreAdc = true;
    for (int32_t k = 1; k <= 1 + Chirps; ++k) {
      StimSegmentRecord* g = Segment_Stim(c, k);
      g->SegmentClass = k == 1 ? Constant_Stim : Chirp_Stim;
      g->Voltage = 0.0;
      g->Duration = (k == 1 ? Lead : Points) * Dt;
    }
    c->DacMode = n == 1 ? ModeAnalog_Stim : ModeOff_Stim;
    if (n == 1) {
      c->DacChannel = Settings_Setup.HoldOut;
      c->StimToDac = UseStimScale_Stim | Spectroscopy_Stim;
      c->ChirpKind = SpectroscopyKind_Chirp;
      c->ChirpMinPoints = 4.0;
      c->ChirpAmplitude = 0.05;  // 0.5 mA through Rs at the top: half the range
      c->ChirpSkip = 1;
      c->AdcMode = ModeAnalog_Stim;
      c->AdcChannel = Settings_Setup.CurrentIn;
    } else if (n == 2) {
      c->StimToDac = 0;
      c->AdcMode = ModeAnalog_Stim;
      c->AdcChannel = Settings_Setup.VoltageIn;
    } else {
      c->StimToDac = 0;
      c->AdcMode = ModeVirtual_Stim;
      c->AdcChannel = int16_t(kinds[n - 3]);
    }
  }
  ASSERT_TRUE(FinishSequence_MethodBase(s));
}

class ChirpOnScreen : public OneRunTest {
 protected:
  static void SetUpTestSuite() {
    Plan plan;
    plan.world = Zento70World("rs = 100\ncdl = 10e-6\nrct = 1000\neoc = 0\n");
    plan.events = "Series  ( 0.000s): \"Chirp\",\"\",\"\"\n";
    plan.rangeIndex = 6;  // 1 mA
    plan.prepare = BuildChirpSequence;
    RunOnce(plan);
  }
};

const Outcome::Trace* TraceNamed(const std::string& label) {
  for (const Outcome::Trace& t : TheOutcome().traces)
    if (t.label == label) return &t;
  return nullptr;
}

// 255 frequencies from 97.66 Hz; below 5 kHz (20 samples a cycle and
// more) the admittance is the cell's within 2 % and 2 degrees, the same
// figures as with a reference element. The potential, a 50 mV chirp, is
// recorded finely enough for the division (a 10 mV one would be resolved in
// 3 % steps by the interface).
TEST_F(ChirpOnScreen, TheAdmittanceOfTheCellAtEveryFrequency) {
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

}  // namespace
