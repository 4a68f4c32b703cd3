#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "ampcalibration/K5AutoCal.h"
#include "ampcalibration/K5CalHF.h"
#include "ampcalibration/K5CalibMenu.h"
#include "ampcalibration/K5MakeAuto.h"
#include "ampcalibration/tests/KovaBoardFixture.h"
#include "ampcalibration/tests/NotebookCapture.h"
#include "patchclamp/K5Auto.h"
#include "patchclamp/K5Error.h"
#include "patchclamp/K5Select.h"
#include "storage/GLP.h"

namespace {

using Probe = SimKova6Config::Probe;

// The operator at the prompts: shields the probe, or sets the model circuit
// to 10 MOhm when asked to, then Continue; refuses the 10 MOhm position when
// told to; presses OK on every alert. Every question's text is kept.
struct Operator {
  static inline int32_t board = -1;
  static inline bool refuse10MOhm = false;
  static inline std::vector<std::string> texts;
  static ModalAnswer Answer(ModalQuestion& q)
  {
    std::string text;
    bool choice = false;
    for (const ModalItem& item : q.items) {
      if (!item.visible) continue;
      text += item.text + "\r";
      if (item.text == "Continue") choice = true;
    }
    texts.push_back(text);
    ModalAnswer a{};
    a.confirmed = true;
    a.item = 1;
    if (choice) {
      const bool model = text.find("10 MOhm") != std::string::npos || text.find("Please connect") != std::string::npos;
      if (model && refuse10MOhm) {
        a.item = 2;  // Abort
        return a;
      }
      SetProbe_SimKova6(board, model ? Probe::model : Probe::shielded);
      a.item = 4;  // Continue
    }
    return a;
  }
  static bool Saw(const std::string& part)
  {
    for (const std::string& t : texts)
      if (t.find(part) != std::string::npos) return true;
    return false;
  }
};

SimKova6Config Truths()
{
  SimKova6Config c;
  c.probe = Probe::shielded;
  c.ref_gain_trim = true;
  c.vmon_adc = 5;
  c.current_noise = 1.5e-12;
  return c;
}

class K5CalibMenuTest : public KovaBoardFixture {
 protected:
  void SetUp() override
  {
    KovaBoardFixture::SetUp();
    InitModule_K5AutoCal();
    InitModule_K5CalHF();
    InitModule_K5MakeAuto();
    InitTesterModules_K5CalibMenu();
    glp_ = Check_GLP;
    Check_GLP = false;
    Operator::texts.clear();
    Operator::refuse10MOhm = false;
    // The scale files beside the user's folder of this case.
    const std::string scale = std::string(std::getenv("QUORIX_HOME")) + "/SCALE";
    Assign_Strings(ScaleFileName_K5Init, ConstStringRef(scale.c_str(), int32_t(scale.size())));
    CFastFileName_K5Init[0] = 0;
    ScaleFromDisk_K5Base = false;
    // The range file that ships, as the user's own copy.
    std::string data = QUORIX_TEST_DATA;
    const std::string shipped = data.substr(0, data.rfind("/tests/data")) + "/ranges/Selftest_9x8.KOVA";
    std::ifstream in(shipped, std::ios::binary);
    const std::string copy = std::string(std::getenv("QUORIX_HOME")) + "/Selftest_9x8.KOVA";
    std::ofstream(copy, std::ios::binary) << in.rdbuf();
    Assign_Strings(RangesName_K5CalibMenu, ConstStringRef(copy.c_str(), int32_t(copy.size())));
  }
  void TearDown() override
  {
    Install_UiResponder(ModalResponder{nullptr});
    ShutdownTesterModules_K5CalibMenu();
    Check_GLP = glp_;
    TestWriteMode_ADMeasure = 0;
    KovaBoardFixture::TearDown();
  }
  void Operate()
  {
    Operator::board = board_;
    Install_UiResponder(ModalResponder{Operator::Answer});
  }
  bool glp_ = false;
};

// A scale folder nobody can write to stops the calibration before any
// command word reaches the board, with the path in the alert.
TEST_F(K5CalibMenuTest, AnUnwritableScaleFolderStopsBeforeAnyCommand)
{
  OpenBoard(Truths());
  const std::string home = std::getenv("QUORIX_HOME");
  std::ofstream(home + "/notafolder") << "a file where the folder should be";
  const std::string scale = home + "/notafolder/SCALE";
  Assign_Strings(ScaleFileName_K5Init, ConstStringRef(scale.c_str(), int32_t(scale.size())));
  ScaleFromDisk_K5Base = true;
  const int64_t words = Words_SimKova6(board_);
  Operate();
  Zento58Calibration_K5CalibMenu();
  EXPECT_EQ(Words_SimKova6(board_), words);
  ASSERT_EQ(Operator::texts.size(), 1u);
  EXPECT_NE(Operator::texts[0].find("Error creating scale file,\rwrite access failed:\r\r" + home + "/notafolder/"),
            std::string::npos)
      << Operator::texts[0];
  EXPECT_NE(Operator::texts[0].find("Cancel"), std::string::npos);
}

// The whole service run on a 'Y' board: calibration, C-fast table, pipette
// offsets, the stored scale, the gain trim, and "Calibration successful.".
TEST_F(K5CalibMenuTest, TheWholeRunEndsSuccessfully)
{
  const SimKova6Config t = Truths();
  OpenBoard(t);
  Operate();
  NotebookCapture notebook;
  Zento58Calibration_K5CalibMenu();
  const std::string text = notebook.Text();
  ASSERT_FALSE(Operator::texts.empty()) << text;
  EXPECT_NE(Operator::texts.back().find("Calibration successful."), std::string::npos)
      << Operator::texts.back() << "\n" << text;
  EXPECT_TRUE(Operator::Saw("Please remove anything from the probe and shield the probe input."));
  for (const char* line : {": Calibrating ...           ", ": Calibration successful!   ",
                           ": Calibrating VpOffset successful.", "Scale record saved.", "CFast Table saved."})
    EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
  EXPECT_NEAR(Scale_K5Scale.InjCap[2], t.inj_cap[0], 0.01 * t.inj_cap[0]);
  // The temporary scale files are gone.
  for (const auto& entry : std::filesystem::directory_iterator(std::getenv("QUORIX_HOME")))
    EXPECT_EQ(entry.path().filename().string().find("_temp"), std::string::npos) << entry.path();
}

// The table the run generated is the one automatic C-fast then looks up:
// on a pipette of the board's world (sealed, so only its capacitance
// answers) it finds the capacitance within two DAC steps. (Before the
// injection capacitors went to their own places in the scale, it found ten
// times the pipette.)
TEST_F(K5CalibMenuTest, TheNewCFastTableFindsThePipetteCapacitance)
{
  SimKova6Config t = Truths();
  t.pipette_r = 1e10;
  t.pipette_offset = 0.0;
  OpenBoard(t);
  Operate();
  Zento58Calibration_K5CalibMenu();
  ASSERT_NE(Operator::texts.back().find("Calibration successful."), std::string::npos) << Operator::texts.back();
  Install_UiResponder(ModalResponder{nullptr});
  SetProbe_SimKova6(board_, Probe::pipette);
  for (const double pipette : {1.5e-12, 4e-12, 7.2e-12}) {
    SetPipetteCapacitance_SimKova6(board_, pipette);
    GetDefaultState_K5Panel();
    LoadTheState_K5Panel();
    CFastFileLoaded_K5Init = true;
    ComputedCFast_K5Base = false;
    const K5State& s = State_K5Types;
    ASSERT_TRUE(CFast_K5Auto()) << pipette << " error " << int(Error_K5Error);
    EXPECT_EQ(s.CFastComputedState, 1) << pipette;
    // Within one DAC step of the calibrated scale: the two C-fast DACs
    // round on their own, and a lookup that let both roundings add up
    // missed 4 pF by 1.2 steps.
    const double step = Scale_K5Scale.InjCap[2] / Scale_K5Scale.kCFastAmp;
    EXPECT_NEAR(s.CFast1 + s.CFast2, pipette, step) << pipette;
  }
  CFastFileLoaded_K5Init = false;
}

// An older board ('R': no reference gain trim, without bit 0x4000, the
// older filter 2 of lower Q) goes through the same run: it succeeds, the
// gain trim is not calibrated, and the scale holds the board's truths.
TEST_F(K5CalibMenuTest, AnOlderBoardIsCalibratedToo)
{
  SimKova6Config t = Truths();
  t.ref_gain_trim = false;
  t.f2_old = true;
  t.cslow_k = 10300.0;
  t.inj_cap[0] = 0.98e-12;
  OpenBoard(t, 'R');
  ASSERT_EQ(HardwareVersion_K5Base & 0x4000, 0);
  Operate();
  NotebookCapture notebook;
  Zento58Calibration_K5CalibMenu();
  const std::string text = notebook.Text();
  ASSERT_FALSE(Operator::texts.empty()) << text;
  EXPECT_NE(Operator::texts.back().find("Calibration successful."), std::string::npos)
      << Operator::texts.back() << "\n" << text;
  EXPECT_NE(text.find("Scale record saved."), std::string::npos) << text;
  EXPECT_EQ(text.find("RefGainTrimDac"), std::string::npos) << text;
  EXPECT_NEAR(Scale_K5Scale.kCSlow, t.cslow_k, 0.005 * t.cslow_k);
  EXPECT_NEAR(Scale_K5Scale.InjCap[2], t.inj_cap[0], 0.01 * t.inj_cap[0]);
  EXPECT_NEAR(Scale_K5Scale.InjCap[3], t.inj_cap[1], 0.01 * t.inj_cap[1]);
}

// A C-fast table generated with a fault (a noise-free board reads
// suspiciously low) is not stored: the stored table stays, the new scale
// is stored, and the run reports errors.
TEST_F(K5CalibMenuTest, AFaultyCFastTableIsNotStored)
{
  SimKova6Config t = Truths();
  t.current_noise = 0.0;
  OpenBoard(t);
  Operate();
  NotebookCapture notebook;
  Zento58Calibration_K5CalibMenu();
  const std::string text = notebook.Text();
  ASSERT_FALSE(Operator::texts.empty());
  EXPECT_NE(Operator::texts.back().find("Some errors occurred during the calibration!"), std::string::npos);
  EXPECT_NE(text.find("Noise suspiciously low while generating C-fast table."), std::string::npos) << text;
  EXPECT_NE(text.find("Scale record saved."), std::string::npos);
  EXPECT_EQ(text.find("CFast Table saved."), std::string::npos);
}

// Refusing the 10 MOhm position: nothing is stored, the gain trim is not
// asked for, and the run says "Calibration aborted.".
TEST_F(K5CalibMenuTest, RefusingThe10MOhmPositionStoresNothing)
{
  OpenBoard(Truths());
  Operator::refuse10MOhm = true;
  Operate();
  NotebookCapture notebook;
  Zento58Calibration_K5CalibMenu();
  const std::string text = notebook.Text();
  ASSERT_FALSE(Operator::texts.empty());
  EXPECT_NE(Operator::texts.back().find("Calibration aborted."), std::string::npos) << Operator::texts.back();
  EXPECT_NE(text.find("Calibrating VpOffset aborted!"), std::string::npos) << text;
  EXPECT_EQ(text.find("Scale record saved."), std::string::npos);
  EXPECT_EQ(text.find("CFast Table saved."), std::string::npos);
  EXPECT_EQ(text.find("RefGainTrimDac"), std::string::npos);
}

// With "KovaTest.Off" nothing is measured: the stored scale is kept (the
// question's default) and the run is not called successful.
TEST_F(K5CalibMenuTest, KovaTestOffKeepsTheStoredScale)
{
  OpenBoard(Truths());
  std::ofstream(std::string(std::getenv("QUORIX_HOME")) + "/KovaTest.Off") << "";
  Operate();
  NotebookCapture notebook;
  Zento58Calibration_K5CalibMenu();
  ASSERT_FALSE(Operator::texts.empty());
  EXPECT_TRUE(Operator::Saw("Replace the scale by the default values?"));
  EXPECT_NE(Operator::texts.back().find("Nothing was measured (\"KovaTest.Off\")."), std::string::npos)
      << Operator::texts.back();
  EXPECT_FALSE(Operator::Saw("Calibration successful."));
  EXPECT_EQ(notebook.Text().find("Scale record saved."), std::string::npos) << notebook.Text();
}

}  // namespace
