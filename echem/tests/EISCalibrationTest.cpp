// The impedance calibration table: the ".EIS" file a calibration run writes,
// its load for the amplifier in use, and the row a frequency takes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "amplifier/Amplifier.h"
#include "appenv/Alert.h"
#include "echem/EIS_Method.h"
#include "lockin/LockIn.h"
#include "lockin/LockInCalc.h"
#include "platform/sys/tests/Restore.h"
#include "platform/ui/UiResponder.h"
#include "potentiostat/ZentoTypes.h"
#include "protocols/ProtTree.h"
#include "runtime/Buffer.h"
#include "runtime/BufferText.h"
#include "runtime/TermIO.h"
#include "storage/Setup.h"
#include "storage/SetupFile.h"
#include "storage/StimBase.h"
#include "storage/tests/IOTestFolder.h"
#include "storage/tests/NotebookLines.h"

namespace {

// One frequency for each calibration row, highest first.
const double Frequencies[] = {1000.0, 100.0, 10.0};

// Distinct values for each row and range. For example, Phase(0,0) = -0.5 and Phase(1,9) = -10;
// Attenuation(0,0) = 0.999 and Attenuation(1,9) = 1 - 0.002 - 0.09 = 0.908.
double Phase(int32_t row, int32_t range) { return -0.5 * (row + 1) * (range + 1); }
double Attenuation(int32_t row, int32_t range) { return 1.0 - 0.001 * (row + 1) - 0.01 * range; }

class EISCalibration : public ::testing::Test {
 protected:
  // The lock-in's block of the configuration file goes with the case.
  Restore<ProcessSettingsProc_SetupFile> lockInBlock_{Hook_ProcessSettings_LockIn};
  // Zeroes the settings and points the common path at the case's folder, so the table file is
  // written and read there. The amplifier name and serial set here make up the file name Path()
  // expects. Range index 2 and params.Table make corrections apply.
  void SetUp() override {
    InitModule_Buffer();
    InitModule_TermIO();
    EchoToStdout_TermIO = false;
    InitModule_Alert();
    Reset_UiResponder();
    InitModule_StimBase();
    std::memset(&Settings_Setup, 0, sizeof Settings_Setup);
    const std::string common = folder.Root() + "/";
    std::snprintf(Settings_Setup.CommonPath, sizeof Settings_Setup.CommonPath, "%s", common.c_str());
    Settings_Setup.ActiveAmpl = 1;
    State_ZentoTypes = ZentoState{};
    State_ZentoTypes.AmplKind = 7;
    State_ZentoTypes.Z5.RangeIndex = 2;
    std::snprintf(State_ZentoTypes.SerialNumber, sizeof State_ZentoTypes.SerialNumber, "%s", "123456");
    std::snprintf(State_StimBase.AmplifierName, sizeof State_StimBase.AmplifierName, "%s", "Zento52");
    InitModules_LockIn();
    Initialize_LockInCalc(false);
    InitModule_EIS_Method();
    params.Table = true;
  }
  void TearDown() override { Shutdown_LockIn(); }

  // A calibration run's lines: every range adds its pair to each frequency.
  void Calibrate(int32_t ranges) {
    // Builds a three-line text buffer, one line per row. For each range it adds every row's phase
    // and attenuation with counters 1 to 3, then stores the file.
    BufferDescriptor* b = Create_Buffer("EIS_Calibrate", BufferOrganization::text);
    ASSERT_NE(b, nullptr);
    ASSERT_TRUE(Insert_BufferText(b, 1, 3));
    for (int32_t k = 0; k < ranges; ++k)
      for (int32_t r = 0; r < 3; ++r)
        ASSERT_TRUE(AddCalibrationValues_EIS_Method(r + 1, Frequencies[r], Phase(r, k), Attenuation(r, k)));
    ASSERT_TRUE(StoreCalibration_EIS_Method());
  }
  std::string Path() const { return folder.Root() + "/Zento52_123456.EIS"; }
  std::vector<std::string> FileLines() const {
    std::ifstream in(Path(), std::ios::binary);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
      // Lines end in CR LF, so the sizes checked below exclude the CR.
      if (!line.empty() && line.back() == '\r') line.pop_back();
      lines.push_back(line);
    }
    return lines;
  }
  void WriteFile(const std::string& text) { std::ofstream(Path(), std::ios::binary) << text; }
  LockInParams& P() { return *LockInPtr_LockInCalc; }
  // Marks both manual values with 99, so a correction that does not apply leaves them at 99.
  void Correct(double f, int32_t k) {
    P().ManualPhaseShift = 99.0;
    P().ManualAttenuation = 99.0;
    GetCalibrationCorrection_EIS_Method(params, f, k);
  }

  IOTestFolder folder;
  ProtEisParams params{};
};

TEST_F(EISCalibration, TheFileHoldsEachRangesPairPerFrequency) {
  ASSERT_EQ(EIS_GetCurrentRanges_Amplifier(), 10);
  Calibrate(10);
  const std::vector<std::string> lines = FileLines();
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(NotebookLines().back(), "EIS Calibration file stored: \"" + Path() + "\".");
  for (size_t r = 0; r < lines.size(); ++r) {
    // 235 = 15 + 10·22: the counter and frequency take 15 characters, and each range's pair takes
    // 22.
    EXPECT_EQ(lines[r].size(), 235u) << lines[r];
    std::istringstream in(lines[r]);
    int counter = 0;
    double f = 0.0;
    in >> counter >> f;
    EXPECT_EQ(counter, int(r + 1));
    EXPECT_DOUBLE_EQ(f, Frequencies[r]);
    for (int32_t k = 0; k < 10; ++k) {
      double phase = 0.0, attenuation = 0.0;
      in >> phase >> attenuation;
      // The tolerance is relative, since the phase is written with a fixed number of digits.
      EXPECT_NEAR(phase, Phase(int32_t(r), k), 5e-4 * std::fabs(Phase(int32_t(r), k))) << r << " " << k;
      EXPECT_NEAR(attenuation, Attenuation(int32_t(r), k), 1e-3) << r << " " << k;
    }
  }
  // The counter is right-aligned in three characters, and the frequency is written in E notation.
  EXPECT_EQ(lines[0].substr(0, 15), "  1  1.000E+03 ");
}

TEST_F(EISCalibration, AFrequencyTakesTheNearestRowAtOrBelowIt) {
  Calibrate(10);
  LoadCalibration_EIS_Method(nullptr);
  ASSERT_TRUE(UseCalibrationTable_EIS_Method);
  struct Case {
    double f;
    int32_t k;
    int32_t row, range;
  };
  const Case cases[] = {
      {1000.0, 0, 0, 0}, {999.5, 0, 0, 0},  // within 0.1 % below: that row
      {998.0, 0, 1, 0},                      // 0.2 % below: the next lower one
      {5000.0, 3, 0, 3},                     // above the first row
      {500.0, 9, 1, 9},  {1.0, 2, 2, 2},     // below the last line
      {10.0, 12, 2, 9},                      // range indices above 9 use 9
  };
  for (const Case& c : cases) {
    Correct(c.f, c.k);
    // The shift applied is the table's phase negated.
    EXPECT_NEAR(P().ManualPhaseShift, -Phase(c.row, c.range), 1e-3) << c.f << " " << c.k;
    EXPECT_NEAR(P().ManualAttenuation, Attenuation(c.row, c.range), 1e-3) << c.f << " " << c.k;
  }
}

TEST_F(EISCalibration, NoCorrectionWithoutTheTable) {
  Correct(100.0, 0);  // nothing loaded yet
  EXPECT_EQ(P().ManualPhaseShift, 99.0);
  Calibrate(10);
  LoadCalibration_EIS_Method(nullptr);
  params.Table = false;
  Correct(100.0, 0);
  EXPECT_EQ(P().ManualPhaseShift, 99.0);
  params.Table = true;
  Correct(100.0, -1);  // an amplifier without a range index
  EXPECT_EQ(P().ManualPhaseShift, 99.0);
}

TEST_F(EISCalibration, RangesBeyondTheLastReadTakeItsPair) {
  Calibrate(3);
  const std::vector<std::string> lines = FileLines();
  // With three ranges a line holds 15 + 3·22 = 81 characters.
  ASSERT_EQ(lines[0].size(), 15u + 3u * 22u);
  // Without a potentiostat in use no range count is known: one pair is read
  // and every range index takes it.
  BufferDescriptor* b = Create_Buffer("EIS_Read", BufferOrganization::text);
  for (const std::string& l : lines) Append_BufferText(b, ConstStringRef(l.c_str(), int32_t(l.size())));
  // Without an active amplifier the range count is unknown, so only one pair is read per line.
  Settings_Setup.ActiveAmpl = 0;
  ASSERT_TRUE(ConvertTextToBinary_EIS_Method(b));
  for (int32_t k = 0; k < 10; ++k) {
    // Row 1 is the file's second line; columns 1 to 10 hold the phases and columns 11 to 20 the
    // attenuations.
    EXPECT_NEAR(CalibrationTable_EIS_Method[1][1 + k], Phase(1, 0), 1e-3) << k;
    EXPECT_NEAR(CalibrationTable_EIS_Method[1][11 + k], Attenuation(1, 0), 1e-3) << k;
  }
  // Rows after the last line copy it.
  EXPECT_EQ(CalibrationTable_EIS_Method[511][0], 10.0);
  Delete_Buffer(b);
}

TEST_F(EISCalibration, AMalformedFileLeavesTheTableOff) {
  Calibrate(10);
  std::vector<std::string> lines = FileLines();
  struct Case {
    const char* what;
    std::string text;
    const char* line;
  };
  // The cut line keeps 37 = 15 + 22 characters: the counter, the frequency and only the first
  // pair.
  const Case cases[] = {
      {"counter", lines[0] + "\r\n" + lines[0] + "\r\n", "Error loading EIS Calibration tabel: counter mismatch."},
      {"short", lines[0] + "\r\n" + lines[1].substr(0, 37) + "\r\n",
       "Error loading EIS Calibration table: phase encode error."},
      {"empty", "", "Error loading EIS Calibration table: the file holds no lines."},
      {"no counter", "abc\r\n", "Error loading EIS Calibration table: counter encode error."},
  };
  for (const Case& c : cases) {
    WriteFile(c.text);
    // Cleared so that each case reads the file again instead of keeping the last load.
    TableInitialized_EIS_Method = false;
    const size_t asked = Asked_UiResponder().size();
    LoadCalibration_EIS_Method(nullptr);
    EXPECT_FALSE(UseCalibrationTable_EIS_Method) << c.what;
    EXPECT_FALSE(TableInitialized_EIS_Method) << c.what;
    EXPECT_EQ(NotebookLines().back(), c.line) << c.what;
    EXPECT_EQ(Asked_UiResponder().size(), asked) << c.what;  // no dialog stops a run
    Correct(100.0, 0);
    EXPECT_EQ(P().ManualPhaseShift, 99.0) << c.what;
  }
}

TEST_F(EISCalibration, TheSameAmplifiersFileIsReadOnce) {
  Calibrate(10);
  LoadCalibration_EIS_Method(nullptr);
  ASSERT_TRUE(TableInitialized_EIS_Method);
  // The loaded file's body is remembered; a later load for the same amplifier does not read the
  // file, so removing it changes nothing.
  EXPECT_STREQ(CalibrationFilebody_EIS_Method, "Zento52_123456.EIS");
  std::remove(Path().c_str());
  LoadCalibration_EIS_Method(nullptr);
  EXPECT_TRUE(UseCalibrationTable_EIS_Method);
  // A new calibration makes the next load read the file again.
  Calibrate(10);
  // Storing a calibration clears the mark, so the next load reads the file, which is now missing,
  // and logs the error.
  EXPECT_FALSE(TableInitialized_EIS_Method);
  std::remove(Path().c_str());
  LoadCalibration_EIS_Method(nullptr);
  EXPECT_FALSE(UseCalibrationTable_EIS_Method);
  const std::string missing = "Error loading EIS Calibration file: \"" + Path() + "\".";
  bool said = false;
  for (const std::string& line : NotebookLines()) said = said || line == missing;
  EXPECT_TRUE(said);
}

}  // namespace
