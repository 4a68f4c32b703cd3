/*
 * Tests the loading of a self-test range file into the multiplexer transfer limits, the test
 * results and the HF results, and the naming of that file. Each case starts from the shipped range
 * file, sometimes edited by text replacement. The fixture resets the modules and a 'Y' board
 * state, then writes the text to a scratch file and hands it to ReadProtocol_K5Protocol. Alerts
 * are checked through the UI responder's record of questions, and notebook lines through a
 * NotebookCapture.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include <fstream>
#include <sstream>
#include <string>

#include "ampcalibration/K5MakeAuto.h"
#include "ampcalibration/K5Protocol.h"
#include "ampcalibration/K5Tester.h"
#include "ampcalibration/tests/NotebookCapture.h"
#include "daq/ADMeasure.h"
#include "patchclamp/K5Base.h"
#include "patchclamp/K5Types.h"
#include "patchclamp/Kova5Base.h"
#include "platform/ui/UiResponder.h"

namespace {

// The range file that ships with the program, in the folder above the tests.
const std::string Shipped = [] {
  // The test data path is cut at its last "/tests/data" and the ranges folder is appended. If that
  // part is absent, rfind gives npos and substr keeps the whole path.
  std::string folder = QUORIX_TEST_DATA;
  return folder.substr(0, folder.rfind("/tests/data")) + "/ranges/Selftest_9x8.KOVA";
}();

// An unopened file gives an empty string, which the first test asserts against.
std::string ReadAll(const std::string& path)
{
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Only the first occurrence is replaced. A text without it comes back unchanged, so a case whose
// marker is missing would read the unaltered file.
std::string Replace(std::string text, const std::string& from, const std::string& to)
{
  const size_t at = text.find(from);
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

class K5ProtocolTest : public ::testing::Test {
 protected:
  // The modules keep global state, so each case re-initialises them before setting the board
  // letter. Both State_K5Types and BoardVersion_K5Base get 'Y', because the reader and FillInfo
  // may look at either.
  void SetUp() override
  {
    Reset_UiResponder();
    InitModule_Kova5Base();
    InitModule_ADMeasure();
    InitAllModules_K5Tester();
    State_K5Types = {};
    State_K5Types.BoardVersion = 'Y';
    State_K5Types.HasCFastHigh = true;
    BoardVersion_K5Base = 'Y';
    HardwareVersion_K5Base = 0x100 | 0x200 | 0x4000;
    ADBoard_K5Base = 3;
    results_ = {};
    hf_ = {};
  }
  // The inner scope closes the stream, so the text is flushed to disk before the reader opens the
  // same path.
  bool Read(const std::string& text)
  {
    {
      std::ofstream out(file_, std::ios::binary);
      out << text;
    }
    return ReadProtocol_K5Protocol(ConstStringRef(file_.c_str(), int32_t(file_.size())), mux_, results_, hf_);
  }
  // Every Read overwrites this one file, and notebook messages name it.
  std::string file_ = std::string(std::getenv("QUORIX_HOME")) + "/ranges_test.KOVA";
  TransferResult mux_[4] = {};
  K5TestResults results_{};
  K5HFResults hf_{};
};

TEST_F(K5ProtocolTest, TheShippedRangeFileReadsCompletely)
{
  const std::string text = ReadAll(Shipped);
  ASSERT_FALSE(text.empty()) << Shipped;
  NotebookCapture notebook;
  // Set only for the read, so its effect does not carry into the later assertions.
  TestWriteMode_ADMeasure = 1;
  ASSERT_TRUE(Read(text)) << notebook.Text();
  TestWriteMode_ADMeasure = 0;
  EXPECT_TRUE(results_.RangesRead);
  EXPECT_TRUE(notebook.Has("Reading '" + file_ + "'... successful."));
  EXPECT_NEAR(mux_[3].Gain.Min, 0.8, 1e-12);
  EXPECT_NEAR(mux_[3].Offset.Max, 0.05, 1e-12);
  EXPECT_NEAR(Nominal_K5MakeAuto[1][1], 0.67e-12, 1e-24);
  EXPECT_NEAR(Nominal_K5MakeAuto[2][2], 2.4e-12, 1e-24);
  EXPECT_DOUBLE_EQ(hf_.Range[1].MaxDev, 0.05);
  EXPECT_DOUBLE_EQ(hf_.Range[2].MaxDev, 0.05);
  EXPECT_EQ(results_.DacTests[17].Value, 2048);
  EXPECT_FALSE(results_.DacTests[17].Missing);
  EXPECT_NEAR(results_.Noise100.Max, 2000e-15, 1e-20);
  EXPECT_NEAR(results_.ProbeOut[1].Min, 4.9, 1e-12);
  EXPECT_EQ(results_.CCTrackMax, 5);
  EXPECT_DOUBLE_EQ(results_.RefGainTrimDac[1].Max, 3900.0);
  EXPECT_DOUBLE_EQ(DacToAdcDelay_ADMeasure, -4.65e-6) << "the Tavi 4+4 section";
  // Boards with reference gain trim test Filter-1 settings 0 to 2 only.
  EXPECT_NEAR(results_.F1Response[2].Gain.Max, 1.2, 1e-12);
  // Filter setting 3 keeps the zero it got from SetUp.
  EXPECT_EQ(results_.F1Response[3].Gain.Max, 0.0);
  EXPECT_EQ(results_.OutputAmpFilter[3].Gain.Max, 0.0);
}

TEST_F(K5ProtocolTest, OlderBoardsReadAllFourFilterSettingsAndSkipTrueCC)
{
  State_K5Types.BoardVersion = 'S';
  BoardVersion_K5Base = 'S';
  HardwareVersion_K5Base = 0;
  // Preset to 3 with the file edited to 2, so the expectation shows which value wins.
  results_.CCTrackMax = 3;
  std::string text = ReadAll(Shipped);
  text = Replace(text, "  CCTrackMax 5", "  CCTrackMax 2");
  ASSERT_TRUE(Read(text));
  EXPECT_NEAR(results_.F1Response[3].Gain.Max, 1.2, 1e-12);
  EXPECT_NEAR(results_.OutputAmpFilter[3].Gain.Max, 1.2, 1e-12);
  EXPECT_EQ(results_.CCTrackMax, 3) << "without bit 256 the tracking count stays";
  EXPECT_EQ(results_.RefGainTrimDac[0].Max, 0.0) << "no trim limits without the trim DAC";
}

TEST_F(K5ProtocolTest, ATrackingCountAboveFiveIsTakenAsFive)
{
  // With the 'Y' board from SetUp, a count of 9 in the file is clamped to 5.
  std::string text = Replace(ReadAll(Shipped), "  CCTrackMax 5", "  CCTrackMax 9");
  ASSERT_TRUE(Read(text));
  EXPECT_EQ(results_.CCTrackMax, 5);
}

TEST_F(K5ProtocolTest, AVersionMismatchAsks)
{
  NotebookCapture notebook;
  // Only the version line changes, so every later section is still valid once the user accepts.
  const std::string other = Replace(ReadAll(Shipped), "Version 9.8", "Version 7.1");
  PushButton_UiResponder(1);  // No, the default
  EXPECT_FALSE(Read(other));
  ASSERT_FALSE(Asked_UiResponder().empty());
  EXPECT_EQ(Asked_UiResponder().back().message,
            "ERROR (5): Invalid Version in \"" + file_ + "\".\rLoad anyway?");
  EXPECT_TRUE(notebook.Has("ERROR (5): invalid range file version!"));
  EXPECT_TRUE(notebook.Has("   Tester Version 9.8"));
  // A declined load leaves the limits at their zeroed state.
  EXPECT_EQ(mux_[0].Gain.Max, 0.0) << "nothing read";

  // Clears the questions recorded by the first read, so back() is the new one.
  Reset_UiResponder();
  PushButton_UiResponder(2);  // Yes
  EXPECT_TRUE(Read(other));
  EXPECT_NEAR(mux_[0].Gain.Max, 1.2, 1e-12);
}

TEST_F(K5ProtocolTest, MissingSectionsAreNumbered)
{
  struct Case {
    std::string from, to;
    std::vector<std::string> alerts;
  };
  // Each case renames one section marker. A missing Modifications section raises two alerts in
  // order, error 6 and then error 4, because the end string is then not found either.
  const Case cases[] = {
      {"CFast Table:", "CFast Tabel", {"ERROR (1) reading range file."}},
      {"HFCal:", "HF Cal", {"ERROR (2) reading range file."}},
      {"Modifications:", "Modified",
       {"ERROR (6) reading range file: Modifications not found.",
        "ERROR (4) reading range file: end string not found!"}},
      {"END of SELFTEST", "END", {"ERROR (4) reading range file: end string not found!"}},
  };
  for (const Case& c : cases) {
    // Per-case reset, so the alert count covers only this read.
    Reset_UiResponder();
    results_ = {};
    EXPECT_FALSE(Read(Replace(ReadAll(Shipped), c.from, c.to))) << c.from;
    EXPECT_FALSE(results_.RangesRead);
    ASSERT_EQ(Asked_UiResponder().size(), c.alerts.size()) << c.from;
    for (size_t i = 0; i < c.alerts.size(); ++i) EXPECT_EQ(Asked_UiResponder()[i].message, c.alerts[i]);
  }
}

TEST_F(K5ProtocolTest, PlaceholdersAndMissingDacValues)
{
  std::string text = ReadAll(Shipped);
  // Empties the value after the IC7A label: slot 2 is flagged Missing with value 0, while slot 3
  // is still read.
  text = Replace(text, "DacTest-IC7A   2048", "DacTest-IC7A   ");
  text = Replace(text, "  med   0/0.05", "  med   ?/?");
  hf_.Range[1].MaxDev = 0.25;
  ASSERT_TRUE(Read(text));
  EXPECT_TRUE(results_.DacTests[2].Missing);
  EXPECT_EQ(results_.DacTests[2].Value, 0);
  EXPECT_FALSE(results_.DacTests[3].Missing);
}

TEST_F(K5ProtocolTest, IdentificationFromTheEngine)
{
  Assign_Strings(Title_K5Base, "Kova 6");
  Assign_Strings(SerialNumber_K5Base, "K6-1234");
  ActiveBoard_K5Base = 0;
  AmplKind_K5Base = 3;
  State_K5Types.SelectorPosition = 0;
  K5TestResults r{};
  FillInfo_K5Protocol(r);
  EXPECT_STREQ(r.Title, "Kova 6");
  EXPECT_STREQ(r.SerialNumber, "K6-1234");
  // BoardNumber is ActiveBoard_K5Base plus one: 0 gives 1.
  EXPECT_EQ(r.BoardNumber, 1);
  EXPECT_EQ(r.AmplKind, 3);
  // Taken from the board letter set in SetUp.
  EXPECT_EQ(r.BoardVersion, 'Y');
}

TEST(K5Tester, RangesName)
{
  InitModule_Kova5Base();
  Assign_Strings(SoftwareVersion_Kova5Base, "2.73");
  char name[64] = {};
  // The dot of "2.73" becomes 'x', giving "Selftest_2x73.KOVA". The shipped "Selftest_9x8.KOVA"
  // follows the same pattern for the file's "Version 9.8".
  MakeRangesName_K5Tester("Selftest_", name);
  EXPECT_STREQ(name, "Selftest_2x73.KOVA");
  // Re-initialised so the assigned software version does not leak into later tests.
  InitModule_Kova5Base();
}

}  // namespace
