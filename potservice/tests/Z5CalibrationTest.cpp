/*
 * Tests the Zento 52 calibration against a simulated two-board unit on a Tavi 4+4 whose hidden
 * errors are known, so each number the run derives can be checked against its truth. The fixture
 * starts the modules in the program's order, initialises the amplifier with its scale read, and
 * copies the shipped limit files into the user's folder. Calibration tests compare each board's
 * record with the reciprocal or negation of its simulated errors, then hand the EEPROM images to
 * an external Python reader. The paused-run tests swap in a scripted continue procedure and
 * capture terminal output. Other tests tighten limits, script dialog buttons or jam the EEPROM to
 * check the reports and the discard and keep choices.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>
#include <fstream>
#include <sstream>
#include <string>

#include "ampcalibration/Protocol.h"
#include "ampcalibration/TestBase.h"
#include "ampcalibration/TestIO.h"
#include "daq/ADMeasure.h"
#include "daq/Brio.h"
#include "daq/BrioBase.h"
#include "daq/VornBoards.h"
#include "daq/tests/Tavi44Fixture.h"
#include "dialogs/ModDialog.h"
#include "platform/sim/SimZento5x.h"
#include "platform/ui/UiResponder.h"
#include "potentiostat/PotBase.h"
#include "potentiostat/Z5Init.h"
#include "potentiostat/Z5Panel.h"
#include "potentiostat/Z5Scale.h"
#include "potentiostat/ZentoTypes.h"
#include "potservice/PotDebugZento50.h"
#include "potservice/Z5Measure.h"
#include "potservice/Z5Protocol.h"
#include "runtime/TermIO.h"
#include "appenv/MacEnv.h"
#include "storage/IOBase.h"
#include "storage/Setup.h"

namespace {

// A Zento 52 on a Tavi 4+4 unit whose boards carry every error a calibration
// has to find, started as the program starts it.
class Z5Calibration : public Tavi44Fixture {
 protected:
  void SetUp() override {
    Tavi44Fixture::SetUp();
    InitModule_BrioBase();
    InitModule_VornBoards();
    InitModule_Brio();
    Reset_UiResponder();
    // A paused run polls the window's events.
    InitModule_ModDialog();
    SimTavi44Unit* unit = AddUnit(3);
    ASSERT_NE(unit, nullptr);
    SimZento5xConfig c;
    c.device = WorldDevice_SimTavi44(unit);
    c.boards = 2;
    c.letter = 'B';
    c.serial = "523817";
    c.mux_adc = 8;
    c.eeprom_do_bit = 12;
    c.test_dac = 4;
    c.errors[0] = ServiceErrors_SimZento5x(0);
    c.errors[1] = ServiceErrors_SimZento5x(1);
    // The hook runs after both boards' service errors are set and before the config is stored and
    // added, so a derived fixture can change any error before the simulated unit is built from it.
    if (adjust_ != nullptr) adjust_(c);
    config_ = c;
    zento_ = Add_SimZento5x(c);
    ASSERT_GE(zento_, 0);
    Settings_Setup.ADBoard = Tavi44_Brio;
    Settings_Setup.BatchCommKind = 0;
    InitModule_ZentoTypes();
    InitModule_Z5Measure();
    InitAllModules_Z5Panel();
    InitModule_Z5Protocol();
    InitModule_TestBase();
    InitModule_PotDebugZento50();
    char message[256] = {};
    uint8_t first = 0, last = 0;
    // Every test starts from an identified, initialised Zento with its scale read; a failure here
    // stops the test, and the message says why.
    ASSERT_EQ(InitializeAndCheckForLife_Z5Init(message, first, last, Tavi44_Brio, true), 0) << message;
    // Relative names are the user's folder's, as in the program.
    SetDirectory_IOBase("");
    TestWriteMode_ADMeasure = 0;
    // With its default options, std::filesystem::copy_file throws if the target already exists, so
    // this needs a folder that does not already hold these two files.
    CopyShippedRanges();
  }
  void TearDown() override {
    Clear_SimZento5x();
    Shutdown_Brio();
    Reset_UiResponder();
    Tavi44Fixture::TearDown();
  }
  // The shipped limits into the user's folder, where the runs look for them.
  void CopyShippedRanges() {
    // The shipped files lie in a "data" folder two levels above QUORIX_TEST_DATA.
    for (const char* name : {"Selftest_1x0.ZN5", "Ranges_1x0.ZN5"})
      std::filesystem::copy_file(std::filesystem::path(QUORIX_TEST_DATA).parent_path().parent_path() / "data" / name, base_ + "/" + name);
  }
  // Returns the whole file as one string; a file that cannot be opened yields an empty string, so
  // a find on the result then fails.
  std::string Read(const std::string& name) {
    std::ifstream in(base_ + "/" + name);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

  // Static so that a derived SetUp can set it before calling this SetUp, which reads it; the
  // derived TearDown must reset it, or it would carry over into later tests.
  static inline void (*adjust_)(SimZento5xConfig&) = nullptr;
  SimZento5xConfig config_;
  int32_t zento_ = -1;
};

// Within one code of the hidden null.
#define EXPECT_CODE(code, truth) EXPECT_NEAR(double(code), std::round(truth), 1.0) << #code
// Within half a percent.
#define EXPECT_FACTOR(factor, truth) EXPECT_NEAR(factor, truth, 0.005 * std::fabs(truth)) << #factor

// Checks a board's calibrated record against its simulated errors: gains are expected as
// reciprocals of the error gains, offsets as their negation, and DAC nulls to within one code. The
// flag first selects the fields that only board 1 calibrates (co-amplifier, IR compensation) or
// only board 2 (CMR, measured voltage, OCP).
void ExpectRecordOfBoard(const Z5ScaleRecord& r, const SimZento5xErrors& e, bool first) {
  EXPECT_FACTOR(r.MuxGain, 1.0 / e.mux_gain);
  EXPECT_NEAR(r.MuxOffset, -e.mux_offset, 0.3e-3);
  EXPECT_FACTOR(r.MuxX100Gain, 1.0 / e.x100_gain);
  EXPECT_NEAR(r.MuxX100Offset, -e.x100_offset, 3e-3);
  // The second board nulls its initial value at the working electrode, where
  // the stimulus filter's offset is seen against it.
  const double initOffset = first ? e.init_offset : e.init_offset + e.init_factor * e.stim_filter_offset;
  // The tolerance of 1/3200 is one code of the initial-value DAC, the same unit as the residual
  // below.
  EXPECT_NEAR(r.InitDacOffset, initOffset, 1.0 / 3200.0);
  EXPECT_NEAR(r.SubtrDacOffset, e.subtr_offset, 1.0 / 3200.0);
  for (int32_t s = 0; s < 4; ++s) {
    EXPECT_FACTOR(r.StimScaleFactor[s], 1.0 / e.stim_scale_gain[s]);
  }
  EXPECT_FACTOR(r.StimFilterFactor, 1.0 / e.stim_filter_gain[0]);
  EXPECT_NEAR(r.StimFilterOffset, -e.stim_filter_offset, 0.3e-3);
  for (int32_t f = 0; f < 3; ++f) EXPECT_CODE(r.WorkElectrOffsetDac[f], e.we_null[f]);
  for (int32_t k = 2; k <= 11; ++k) {
    // What is left of the cell's potential (the initial-value DAC's last code,
    // on the second board also the stimulus filter's offset) shows through the
    // range's gain: a code of that DAC is 31 codes of the current offset DAC in
    // the most sensitive range.
    const double residual = 1.0 / 3200.0 + (first ? 0.0 : std::fabs(e.stim_filter_offset) * e.init_factor);
    // The model cell is 1 for ranges 2 to 4, 2 for 5 to 7 and 3 for 8 to 11; for example, range 5
    // divides its real current gain by model cell 2's resistance.
    const double gain = RealCurrentGain_Z5Panel(k) / ModelCellToOhm_Z5Panel(k <= 4 ? 1 : k <= 7 ? 2 : 3);
    // The offset is turned into codes at 0.0025 per code, so an offset of 0.005 adds 2 codes to
    // the null. The tolerance is one code plus the residual seen through the range gain, also in
    // codes.
    EXPECT_NEAR(double(r.CurrentOffsetDac[k]), e.current_null[k] + e.current_offset[k] / 0.0025,
                1.0 + residual * gain / 0.0025)
        << k;
    EXPECT_FACTOR(r.CurrentOutFactor[k], e.current_factor[k]) << k;
  }
  for (int32_t g = 0; g < 4; ++g) {
    // The voltage subtraction takes the initial value off the monitor: its
    // residual shows through the voltage gain.
    const double residual = 1.0 / 3200.0 + (first ? 0.0 : std::fabs(e.stim_filter_offset) * e.init_factor);
    // Unlike the current offset DAC, the voltage offset's codes are subtracted from the null.
    EXPECT_NEAR(double(r.VoltageOffsetDac[g]), e.voltage_null[g] - e.voltage_offset[g] / 0.0025,
                1.0 + residual / VoltOutAmplGainToFactor_Z5Panel(g) / 0.0025)
        << g;
    EXPECT_FACTOR(r.VoltageOutFactor[g], e.voltage_factor[g]) << g;
  }
  // The ring's initial-value DAC drives its potential the opposite way.
  EXPECT_FACTOR(r.InitDacFactor[0], first ? e.init_factor : -e.init_factor);
  EXPECT_FACTOR(r.InitDacFactor[1], e.init_factor_gal);
  for (int32_t f = 0; f < 3; ++f) {
    EXPECT_FACTOR(r.SubtrDacFactor[0][f], e.subtr_factor[f]) << f;
    EXPECT_FACTOR(r.SubtrDacFactor[1][f], e.subtr_factor_gal) << f;
  }
  // The calibration sets neither clamp offset term for either board, so both stay exactly zero.
  EXPECT_EQ(r.ClampOffsetPerUnit, 0.0);
  EXPECT_EQ(r.ClampOffsetIntercept, 0.0);
  if (first) {
    for (int32_t m = 0; m < 2; ++m)
      for (int32_t f = 0; f < 3; ++f) EXPECT_CODE(r.CoAmpOffsetDac[m][f], e.coamp_null[m][f]) << m << f;
    EXPECT_FACTOR(r.CoAmpOffsetPerUnit, e.coamp_per_unit);
    EXPECT_FACTOR(r.ClampGainPerUnit, e.clamp_per_unit);
    EXPECT_FACTOR(r.IRCompGainSlope, e.ir_slope);
    EXPECT_NEAR(r.IRCompGainOffset, e.ir_offset, 1e-3);
    EXPECT_CODE(r.IRCompFixOffset, e.ir_fix_null);
  } else {
    EXPECT_CODE(r.CMR1, e.cmr_null[0]);
    EXPECT_CODE(r.CMR2, e.cmr_null[1]);
    EXPECT_CODE(r.MeasuredVoltOffDac, e.measured_volt_null);
    EXPECT_CODE(r.OCPOffsetDac, e.ocp_null);
  }
}

TEST_F(Z5Calibration, EachAmplifiersRecordHoldsItsBoardsTruths) {
  // Board 0 is calibrated first. Its record is copied out of Scale_Z5Scale before calibrating
  // board 1 overwrites it.
  const bool calibrated = DoCalibrateZento50_PotDebugZento50(0);
  ASSERT_TRUE(calibrated) << ErrorText_TestIO;
  const Z5ScaleRecord first = Scale_Z5Scale;
  ExpectRecordOfBoard(first, config_.errors[0], true);
  EXPECT_STREQ(first.ID, "Z5SCALE");
  EXPECT_EQ(std::string(first.SerialNumber, 6), "523817");
  const bool second = DoCalibrateZento50_PotDebugZento50(1);
  ASSERT_TRUE(second) << ErrorText_TestIO;
  ExpectRecordOfBoard(Scale_Z5Scale, config_.errors[1], false);
  // The independent reader of the records takes what each board's EEPROM now holds.
  const std::filesystem::path walker = std::filesystem::path(QUORIX_TEST_DATA).parent_path().parent_path().parent_path() /
                                       "potentiostat" / "tests" / "zn5_records.py";
  // The simulated EEPROMs are numbered 1 and 2, while the calibration calls above number the
  // boards 0 and 1.
  for (int32_t board = 1; board <= 2; ++board) {
    const std::vector<uint8_t> image = EEPROMContents_SimWorld(EEPROM_SimZento5x(zento_, board));
    // At least 2048 bytes are needed so that both slices written below, the scale record at 1024
    // to 2047 and the version at 0 to 255, lie inside the image.
    ASSERT_GE(image.size(), 2048u);
    const std::string scale = base_ + "/scale" + std::to_string(board), version = base_ + "/version" + std::to_string(board);
    std::ofstream(scale, std::ios::binary).write(reinterpret_cast<const char*>(image.data()) + 1024, 1024);
    std::ofstream(version, std::ios::binary).write(reinterpret_cast<const char*>(image.data()), 256);
    // The reader's output and errors go to walker.txt, so that a nonzero exit status reports what
    // the reader printed.
    const std::string command = "/usr/bin/python3 " + walker.string() + " --scale " + scale + " --version " + version +
                                " > " + base_ + "/walker.txt 2>&1";
    EXPECT_EQ(std::system(command.c_str()), 0) << Read("walker.txt");
  }
}

// The operator's presses during a paused run, one list entry per pass of
// the step loop's question whether the run may go on.
struct Presses {
  // A press is taken from the entry at the current pass. A null entry, or a pass past the end of
  // the script, presses nothing. The pass counter rises on every call, and the real continue check
  // still decides the answer.
  static inline std::vector<void (*)()> script;
  static inline size_t pass = 0;
  static bool Continue() {
    if (pass < script.size() && script[pass] != nullptr) script[pass]();
    ++pass;
    return DoContinue_PotDebugZento50();
  }
};

// Collects all terminal output of a run. A line-end call adds only a newline and ignores its text.
std::string Notebook;
void Capture(ConstStringRef text, bool, bool lineEnd) {
  if (lineEnd)
    Notebook += '\n';
  else
    Notebook.append(text.Chars, size_t(Length_Strings(text)));
}

// Counts occurrences of mark in the notebook. Each search resumes one character past the last hit,
// so overlapping occurrences count too.
int32_t Marks(const std::string& mark) {
  int32_t n = 0;
  for (size_t at = 0; (at = Notebook.find(mark, at)) != std::string::npos; ++at) ++n;
  return n;
}

class Z5PausedRun : public Z5Calibration {
 protected:
  void SetUp() override {
    Z5Calibration::SetUp();
    ASSERT_TRUE(PrepareForTest_PotDebugZento50());
    // The step loop now asks Presses whether to go on, which lets each test script the operator's
    // presses.
    DoContinueProc_Z5Measure = Presses::Continue;
    Presses::pass = 0;
    Pausing_TestBase = true;
    TestWriteMode_ADMeasure = 1;
    Notebook.clear();
    // The previous output procedure is kept so that TearDown can restore it for the tests that
    // follow.
    previous_ = Output_TermIO;
    Output_TermIO = Capture;
  }
  void TearDown() override {
    Output_TermIO = previous_;
    // Reset because a test sets it to simulate a request to quit, and it must not end later runs.
    Terminated_MacEnv = false;
    Z5Calibration::TearDown();
  }
  TermIOOutputProc previous_ = nullptr;
};

// Traced: pass 0 presses Repeat, so step 0 is measured a second time; pass 1 presses Continue, so
// step 1 runs; pass 2 presses nothing and step 1 waits; pass 3 aborts before step 2. That gives
// four passes.
TEST_F(Z5PausedRun, RepeatMeasuresTheStepAgainStepGoesOnAbortEndsTheTest) {
  Presses::script = {[] { Repeat_TestBase = true; }, [] { Continue_TestBase = true; }, nullptr,
                     [] { Aborted_TestBase = true; }};
  MuxTransfer_Z5Measure();
  EXPECT_EQ(Marks("  --0-- "), 2) << Notebook;
  EXPECT_EQ(Marks("  --1-- "), 1) << "a paused step waits: measured once";
  EXPECT_EQ(Marks("  --2-- "), 0) << "aborted before step 2";
  EXPECT_FALSE(Repeat_TestBase) << "Step clears Repeat";
  EXPECT_EQ(Presses::pass, 4u);
}

// The quit comes on the third pass, after step 0 was measured once. No later pass happens, and the
// chain's remaining tests, such as StimScale, write nothing.
TEST_F(Z5PausedRun, AProgramAskedToQuitEndsThePausedRunAndTheChain) {
  Presses::script = {nullptr, nullptr, [] { Terminated_MacEnv = true; }};
  DoTestAll_PotDebugZento50(true);
  EXPECT_TRUE(Aborted_TestBase);
  EXPECT_EQ(Presses::pass, 3u) << "no test after the quit asks to go on";
  EXPECT_EQ(Marks("  --0-- "), 1);
  EXPECT_EQ(Notebook.find("StimScale\n"), std::string::npos) << "the chain's later tests returned at once";
}

// The calibration's limits made tight enough that no board meets them.
void Tighten(const std::string& path) {
  // Every "Gain 1.0 # 3%" is replaced by "Gain 1.0 # 0.01%", and 13 is the length of the text
  // searched for. The search resumes at the same position, which ends because the replacement does
  // not contain the pattern.
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  std::string text = s.str();
  for (size_t at = 0; (at = text.find("Gain 1.0 # 3%", at)) != std::string::npos;)
    text.replace(at, 13, "Gain 1.0 # 0.01%");
  std::ofstream(path) << text;
}

// Looks for the first recorded question with exactly this message. When buttons is given, that
// question's buttons are copied into it.
bool Asked(const std::string& message, std::vector<std::string>* buttons = nullptr) {
  for (const AskedQuestion& q : Asked_UiResponder())
    if (q.message == message) {
      if (buttons != nullptr) *buttons = q.buttons;
      return true;
    }
  return false;
}

// No button press is scripted here. The test expects the EEPROM bytes to equal the snapshot and
// MuxGain to stay at its default of 1.0.
TEST_F(Z5Calibration, ViolatedLimitsWriteTheReportAndDiscardLeavesTheEEPROM) {
  Tighten(base_ + "/Selftest_1x0.ZN5");
  const std::vector<uint8_t> before = EEPROMContents_SimWorld(EEPROM_SimZento5x(zento_, 1));
  EXPECT_FALSE(DoCalibrateZento50_PotDebugZento50(0));
  std::vector<std::string> buttons;
  EXPECT_TRUE(Asked("Zento52_USB failed to calibrate."));
  ASSERT_TRUE(Asked("Calibration failed! Test Report is written to disk.\rDiscard calibration data?", &buttons));
  EXPECT_EQ(buttons, (std::vector<std::string>{"Discard", "Keep"}));
  const std::string report = Read("Protocol_523817-1.txt");
  EXPECT_NE(report.find(" GAIN "), std::string::npos) << "the failed gains are marked";
  EXPECT_NE(report.find("FAILED"), std::string::npos);
  EXPECT_EQ(EEPROMContents_SimWorld(EEPROM_SimZento5x(zento_, 1)), before);
  EXPECT_EQ(Scale_Z5Scale.MuxGain, 1.0) << "the record stays at the defaults the run started from";
}

TEST_F(Z5Calibration, AKeptRecordIsStoredWhileTheAmplifierCountsAsNotCalibrated) {
  Tighten(base_ + "/Selftest_1x0.ZN5");
  const std::vector<uint8_t> before = EEPROMContents_SimWorld(EEPROM_SimZento5x(zento_, 1));
  // Scripted presses are queued in the order the questions are asked: the first answers the
  // failure notice, the second the discard question.
  PushButton_UiResponder(1);  // "... failed to calibrate."
  PushButton_UiResponder(3);  // "Keep", the choice's second button
  EXPECT_FALSE(DoCalibrateZento50_PotDebugZento50(0));
  EXPECT_TRUE(Asked("Scale successfully written to EEPROM."));
  EXPECT_NE(EEPROMContents_SimWorld(EEPROM_SimZento5x(zento_, 1)), before);
  EXPECT_NEAR(Scale_Z5Scale.MuxGain, 1.0 / config_.errors[0].mux_gain, 1e-3);
}

TEST_F(Z5Calibration, AFailingEEPROMWriteIsReported) {
  // A write that never finishes must fail the calibration. The message is matched only by its
  // prefix, since rfind at position 0 tests for a start.
  SetEEPROMStuckBusy_SimWorld(EEPROM_SimZento5x(zento_, 1), true);
  EXPECT_FALSE(DoCalibrateZento50_PotDebugZento50(0));
  bool reported = false;
  for (const AskedQuestion& q : Asked_UiResponder())
    reported = reported || q.message.rfind("Writing scale to EEPROM failed: ", 0) == 0;
  EXPECT_TRUE(reported);
}

// A board whose current output amplifier answers nothing, and whose working
// electrode offset for the 5 kOhm feedback lies beyond its DAC's reach.
class Z5FaultyBoard : public Z5Calibration {
 protected:
  // Set before the base SetUp, which applies the hook while it builds the config.
  void SetUp() override {
    adjust_ = [](SimZento5xConfig& c) {
      c.errors[0].dead_current_path = true;
      c.errors[0].we_null[1] = 6000;
    };
    Z5Calibration::SetUp();
  }
  void TearDown() override {
    adjust_ = nullptr;
    Z5Calibration::TearDown();
  }
};

// The dead current path leaves NaN gains and default factors of 1.0 in every range from 2 to 11.
// The unreachable null fails only feedback index 1, which keeps its default of 2047, while index 0
// still finds its null.
TEST_F(Z5FaultyBoard, ADeadPathAndANullNeverCrossedFailTheirStepsAndKeepTheDefaults) {
  PushButton_UiResponder(1);
  PushButton_UiResponder(3);  // "Keep", the choice's second button, to look at the record
  EXPECT_FALSE(DoCalibrateZento50_PotDebugZento50(0));
  const Z5TestResults& r = Results_Z5Protocol;
  EXPECT_TRUE(std::isnan(r.CurrentOutputAmplifier[0].Gain.Value)) << "a zero gain is no result";
  EXPECT_EQ(r.WorkingElectrodeOffsetDac[1].Flag, 0);
  EXPECT_EQ(r.WorkingElectrodeOffsetDac[0].Flag, 1);
  EXPECT_EQ(Scale_Z5Scale.WorkElectrOffsetDac[1], 2047) << "the default stays";
  EXPECT_NEAR(Scale_Z5Scale.WorkElectrOffsetDac[0], config_.errors[0].we_null[0], 1.0);
  for (int32_t k = 2; k <= 11; ++k) {
    EXPECT_EQ(Scale_Z5Scale.CurrentOutFactor[k], 1.0) << "no factor from a dead path " << k;
  }
  EXPECT_NE(Read("Protocol_523817-1.txt").find("NAN"), std::string::npos);
}

}  // namespace
