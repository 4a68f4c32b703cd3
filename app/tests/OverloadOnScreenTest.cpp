// The whole potentiostat program recording the delivered cell (-25 uA at
// 0 V) on a current range too small for it and on one that fits, on a
// Zento 70 (a chirp sweep) and on a Zento 52 (an impedance method, the
// lock-in): too small, the instrument reports overload, the window's
// overload mark lights while the run goes on, the current traces carry the
// overload flag and the chirp's or lock-in's computation says in the
// notebook that its results are not valid; on the fitting range none of it.
#include "app/tests/ChirpSequence.h"

#include "potpanels/PotDialogInternal.h"

namespace {

using namespace echem_run;

// The delivered cell on a Zento 52's first board.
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

double MarkShown() { return potdialog::OverloadShown1 ? 1.0 : 0.0; }

struct Case {
  const char* what;
  const char* world;       // empty: the delivered lab
  int32_t activeAmpl;      // 3 the Zento 70 USB, 1 the Zento 50
  int32_t range;           // the window's current-range entry
  bool chirp;              // the chirp sweep, else the impedance method
  const char* warning;     // the notebook's line when overloaded
  bool overloaded;
};

const Case Cases[] = {
    {"Zento 70 on 10 uA", "", 3, 8, true, "Chirp: trace 1 was recorded in overload, its impedance is not valid!", true},
    {"Zento 70 on 1 mA", "", 3, 6, true, "Chirp: trace 1 was recorded in overload", false},
    {"Zento 52 on 10 uA", Zento52World, 1, 10, false, "LockIn: trace 1 was recorded in overload, its results are not valid!",
     true},
    {"Zento 52 on 1 mA", Zento52World, 1, 7, false, "LockIn: trace 1 was recorded in overload", false},
};

TEST(OverloadOnScreen, TooSmallARangeFlagsTheTracesAndLightsTheMark) {
  for (const Case& c : Cases) {
    SCOPED_TRACE(c.what);
    Plan plan;
    plan.world = c.world;
    plan.activeAmpl = c.activeAmpl;
    plan.rangeIndex = c.range;
    plan.probe = MarkShown;
    if (c.chirp) {
      plan.events = "Series  ( 0.000s): \"Chirp\",\"\",\"\"\n";
      plan.prepare = ChirpSweep;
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
    int32_t currents = 0;
    for (const Outcome::Trace& t : o.traces) {
      const bool flagged = (t.dataKind & Overloaded_Pulsed) != 0;
      if ((t.dataKind & CurrentMonitor_Pulsed) != 0) {
        ++currents;
        EXPECT_EQ(flagged, c.overloaded) << t.label;
      } else {
        EXPECT_FALSE(flagged) << t.label << ": only current traces carry the flag";
      }
    }
    EXPECT_GE(currents, 1);
    double shown = 0.0;
    for (const auto& [time, value] : o.probed) shown = std::max(shown, value);
    EXPECT_EQ(shown, c.overloaded ? 1.0 : 0.0) << "the overload mark";
    EXPECT_EQ(NotebookHas(c.warning), c.overloaded);
  }
}

}  // namespace
