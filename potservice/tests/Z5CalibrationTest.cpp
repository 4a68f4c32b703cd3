#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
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
    ASSERT_EQ(InitializeAndCheckForLife_Z5Init(message, first, last, Tavi44_Brio, true), 0) << message;
    // Relative names are the user's folder's, as in the program.
    SetDirectory_IOBase("");
    TestWriteMode_ADMeasure = 0;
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
    for (const char* name : {"Selftest_1x0.ZN5", "Ranges_1x0.ZN5"})
      std::filesystem::copy_file(std::filesystem::path(QUORIX_TEST_DATA).parent_path().parent_path() / "data" / name, base_ + "/" + name);
  }
  std::string Read(const std::string& name) {
    std::ifstream in(base_ + "/" + name);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }

  static inline void (*adjust_)(SimZento5xConfig&) = nullptr;
  SimZento5xConfig config_;
  int32_t zento_ = -1;
};

// Within one code of the hidden null.
#define EXPECT_CODE(code, truth) EXPECT_NEAR(double(code), std::round(truth), 1.0) << #code
// Within half a percent.
#define EXPECT_FACTOR(factor, truth) EXPECT_NEAR(factor, truth, 0.005 * std::fabs(truth)) << #factor

void ExpectRecordOfBoard(const Z5ScaleRecord& r, const SimZento5xErrors& e, bool first) {
  EXPECT_FACTOR(r.MuxGain, 1.0 / e.mux_gain);
  EXPECT_NEAR(r.MuxOffset, -e.mux_offset, 0.3e-3);
  EXPECT_FACTOR(r.MuxX100Gain, 1.0 / e.x100_gain);
  EXPECT_NEAR(r.MuxX100Offset, -e.x100_offset, 3e-3);
  // The second board nulls its initial value at the working electrode, where
  // the stimulus filter's offset adds to it.
  const double initOffset = first ? e.init_offset : e.init_offset - e.init_factor * e.stim_filter_offset;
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
    const double gain = RealCurrentGain_Z5Panel(k) / ModelCellToOhm_Z5Panel(k <= 4 ? 1 : k <= 7 ? 2 : 3);
    EXPECT_NEAR(double(r.CurrentOffsetDac[k]), e.current_null[k] + e.current_offset[k] / 0.0025,
                1.0 + residual * gain / 0.0025)
        << k;
    EXPECT_FACTOR(r.CurrentOutFactor[k], e.current_factor[k]) << k;
  }
  for (int32_t g = 0; g < 4; ++g) {
    // The voltage subtraction takes the initial value off the monitor: its
    // residual shows through the voltage gain.
    const double residual = 1.0 / 3200.0 + (first ? 0.0 : std::fabs(e.stim_filter_offset) * e.init_factor);
    EXPECT_NEAR(double(r.VoltageOffsetDac[g]), e.voltage_null[g] - e.voltage_offset[g] / 0.0025,
                1.0 + residual / VoltOutAmplGainToFactor_Z5Panel(g) / 0.0025)
        << g;
    EXPECT_FACTOR(r.VoltageOutFactor[g], e.voltage_factor[g]) << g;
  }
  EXPECT_FACTOR(std::fabs(r.InitDacFactor[0]), e.init_factor);
  EXPECT_FACTOR(r.InitDacFactor[1], e.init_factor_gal);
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
  const bool calibrated = DoCalibrateZento50_PotDebugZento50(0);
  ASSERT_TRUE(calibrated) << ErrorText_TestIO;
  const Z5ScaleRecord first = Scale_Z5Scale;
  ExpectRecordOfBoard(first, config_.errors[0], true);
  EXPECT_STREQ(first.ID, "Z5SCALE");
  EXPECT_EQ(std::string(first.SerialNumber, 6), "523817");
  const bool second = DoCalibrateZento50_PotDebugZento50(1);
  ASSERT_TRUE(second) << ErrorText_TestIO;
  ExpectRecordOfBoard(Scale_Z5Scale, config_.errors[1], false);
}

}  // namespace
