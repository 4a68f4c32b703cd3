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
    Plan plan;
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
