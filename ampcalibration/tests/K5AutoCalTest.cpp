/*
 * Tests the helpers K5AutoCal's calibration steps share, each on a simulated board that the
 * fixture opens or that the test opens itself. The DAC helpers clamp, round and write the value
 * back, and the stimulus scaler depends on the global forced extended reference. Faults keep only
 * their first text, and an abort key posted to the UI events stays in effect. Auto gain and the
 * integrator wait are traced against hidden board values.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "ampcalibration/K5AutoCal.h"
#include "ampcalibration/tests/KovaBoardFixture.h"
#include "ampcalibration/tests/NotebookCapture.h"
#include "runtime/RealTime.h"
#include "platform/ui/UiEvents.h"

namespace {

// SetUp clears queued UI input so a 'q' posted by one test cannot abort the next, and TearDown
// resets ForceVrefX2_K5Base because it is a global that outlives the test.
class K5AutoCalShared : public KovaBoardFixture {
 protected:
  void SetUp() override
  {
    KovaBoardFixture::SetUp();
    InitModule_K5AutoCal();
    ResetInput_UiEvents();
  }
  void TearDown() override
  {
    ForceVrefX2_K5Base = false;
    KovaBoardFixture::TearDown();
  }
};

TEST_F(K5AutoCalShared, DacValuesAreClampedThenRounded)
{
  struct Case {
    double in, dac12, dac8;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // 4095.7 clamps to 4095 for 12 bits but 255 for 8 bits; 127.5 rounds up to 128; NaN and negative
  // inputs give 0.
  const Case cases[] = {{4095.7, 4095, 255}, {-3.0, 0, 0}, {254.6, 255, 255}, {127.5, 128, 128},
                        {2.4, 2, 2},         {1e9, 4095, 255}, {nan, 0, 0}};
  for (const Case& c : cases) {
    // Two copies, because each call overwrites its argument with the clamped, rounded value.
    double x = c.in, y = c.in;
    EXPECT_EQ(Dac12Val_K5AutoCal(x), c.dac12) << c.in;
    EXPECT_EQ(x, c.dac12) << "written back";
    EXPECT_EQ(Dac8Val_K5AutoCal(y), c.dac8) << c.in;
    EXPECT_EQ(y, c.dac8);
  }
}

TEST_F(K5AutoCalShared, StimulusScalerFollowsTheForcedExtendedReference)
{
  ForceVrefX2_K5Base = false;
  EXPECT_EQ(StimScaler_K5AutoCal(), 1.0);
  ForceVrefX2_K5Base = true;
  EXPECT_DOUBLE_EQ(StimScaler_K5AutoCal(), 0.2);
}

TEST_F(K5AutoCalShared, TheFirstFaultKeepsItsTextAndTheAlertShowsIt)
{
  SetError_K5AutoCal("CFast1 gain is too low.");
  // The second fault must not replace the first one's text.
  SetError_K5AutoCal("CSlow gain is too low.");
  EXPECT_TRUE(Error_K5AutoCal);
  EXPECT_STREQ(ErrorText_TestIO, "CFast1 gain is too low.");
  ErrorAlert_K5AutoCal();
  ASSERT_FALSE(Asked_UiResponder().empty());
  EXPECT_EQ(Asked_UiResponder().back().message, "Calibration failed - CFast1 gain is too low.");
  EXPECT_EQ(Asked_UiResponder().back().buttons, std::vector<std::string>{"OK"});
}

TEST_F(K5AutoCalShared, TheOperatorsAbortIsAnAbortedRun)
{
  // With no key queued there is no abort and no error text.
  EXPECT_FALSE(DoAbort_K5AutoCal());
  EXPECT_STREQ(ErrorText_TestIO, "");
  PostKey_UiEvents(0, 'q', 0);
  EXPECT_TRUE(DoAbort_K5AutoCal());
  EXPECT_STREQ(ErrorText_TestIO, "Aborted");
  EXPECT_TRUE(DoAbort_K5AutoCal()) << "the request stays until the run ends";
}

// The stimulus reaches the reference (multiplexer channel 0) through a hidden
// gain; the amplitude follows the gain until the response is in 3..7 V, also
// where the first try clips at the interface's range, and the result is taken
// back through the multiplexer amplifier's gain as the scale has it.
TEST_F(K5AutoCalShared, AutoGainFindsTheGainOfThePath)
{
  struct Case {
    double hidden, expected, muxAmp;
  };
  // The expected value is only the first amplitude guess: it may be far off (0.1 for a gain of
  // 1.5) or of the wrong sign (−4.0), and the last case checks that the multiplexer amplifier gain
  // is divided out.
  const Case cases[] = {{0.3, 0.5, 1.0}, {2.0, 2.0, 1.0}, {1.5, 0.1, 1.0}, {-4.0, 0.5, 1.0}, {2.0, 2.0, 1.05}};
  for (const Case& c : cases) {
    SimKova6Config config;
    config.stim_gain = c.hidden;
    config.mux_amp_gain = c.muxAmp;
    Clear_SimKova6();
    OpenBoard(config);
    // The scale's gain is set equal to the board's, so dividing by it recovers the hidden path
    // gain.
    Scale_K5Scale.MuxAmpGain = c.muxAmp;
    SetMux_K5Panel(0);
    EXPECT_NEAR(AutoGain_K5AutoCal(c.expected), c.hidden, 0.005 * std::fabs(c.hidden)) << c.hidden;
    EXPECT_FALSE(Error_K5AutoCal);
  }
}

// The test integrator is waited for while it reads more than 2 V, 10 s at
// most; the multiplexer channel is given back.
TEST_F(K5AutoCalShared, TheTestIntegratorIsWaitedFor)
{
  struct Case {
    double start, tau;
    const char* text;
  };
  // At 6 V and tau 1 s the wait is ln(6/2)·1 ≈ 1.10 s; at 1.5 V nothing is printed; with tau 0 it
  // never settles.
  const Case cases[] = {{1.5, 1.0, ""},
                        {6.0, 1.0, "waiting for the test integrator to settle..done.\n"},
                        {6.0, 0.0, "waiting for the test integrator to settle....did not settle!\n"}};
  for (const Case& c : cases) {
    SimKova6Config config;
    config.integrator_volts = c.start;
    config.integrator_tau = c.tau;
    Clear_SimKova6();
    OpenBoard(config);
    TestWriteMode_ADMeasure = 1;
    NotebookCapture notebook;
    SetMux_K5Panel(5);
    const double start = GetTime_RealTime();
    WaitForIntegrator_K5AutoCal();
    const double waited = GetTime_RealTime() - start;
    TestWriteMode_ADMeasure = 0;
    EXPECT_EQ(notebook.Text(), c.text) << c.start << " " << c.tau;
    EXPECT_EQ(State_K5Types.MuxChannel, 5);
    if (c.tau == 0.0) {
      EXPECT_GE(waited, 10.0);
    } else if (c.start > 2.0) {
      EXPECT_NEAR(waited, std::log(c.start / 2.0) * c.tau, 0.2);
    }
  }
}

}  // namespace
