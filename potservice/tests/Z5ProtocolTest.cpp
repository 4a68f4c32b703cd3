/*
 * Tests of the Zento 50 results record: reading range files into the limits of Results_Z5Protocol
 * and writing a report from it. Each test runs inside a dialog world with a notebook; the fixture
 * initialises the protocol modules and sets the version letter to 'B' first. Shipped finds the
 * range files kept beside the test data. Write stores edited text as a temporary range file. Read
 * hands a path to Read_Z5Protocol through a mutable buffer. Slurp returns a file's whole text, so
 * tests can edit lines of a shipped file or search a written report.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "ampcalibration/Protocol.h"
#include "dialogs/tests/DialogWorld.h"
#include "platform/ui/UiResponder.h"
#include "potservice/Z5Protocol.h"
#include "storage/tests/IOTestFolder.h"

// The Zento 50 results record and its files: the shipped range files read
// into the limits, the report written from the record.

namespace {

namespace fs = std::filesystem;

class Z5Files : public world::DialogWorld {
 protected:
  IOTestFolder folder;
  void SetUp() override {
    world::DialogWorld::SetUp();
    world::InstallNotebook(false);
    InitModule_Protocol();
    InitModule_Z5Protocol();
    Results_Z5Protocol.VersionLetter = 'B';
  }
  // Range files are looked up in the folder named data, two levels above the test-data folder.
  static std::string Shipped(const char* name) {
    return (fs::path(QUORIX_TEST_DATA).parent_path().parent_path() / "data" / name).string();
  }
  static bool Read(const std::string& path) {
    char name[256] = "";
    // The buffer is zero-filled and at most 255 bytes are copied, so even an over-long path stays
    // terminated.
    std::strncpy(name, path.c_str(), 255);
    return Read_Z5Protocol(name);
  }
  std::string Write(const std::string& text) {
    const std::string path = folder.Root() + "/ranges.ZN5";
    // Every Write replaces the same ranges.ZN5 in the test folder.
    std::ofstream(path) << text;
    return path;
  }
  static std::string Slurp(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
};

TEST_F(Z5Files, TheShippedRangeFilesGiveEveryLimit) {
  for (const char* prefix : {TestRangesPrefix_Z5Protocol, CalibRangesPrefix_Z5Protocol}) {
    char name[64] = "";
    RangeFileName_Z5Protocol(prefix, name);
    // The record is reinitialised for each file, so limits read from the first file cannot satisfy
    // the checks for the second.
    InitModule_Z5Protocol();
    Results_Z5Protocol.VersionLetter = 'B';
    ASSERT_TRUE(Read(Shipped(name))) << name;
    const Z5TestResults& r = Results_Z5Protocol;
    EXPECT_NEAR(r.TenVRef.Min, 9.7, 1e-9);
    EXPECT_NEAR(r.TenVRef.Max, 10.3, 1e-9);
    EXPECT_NEAR(r.MuxTransfer[3].Offset.Min, -0.5, 1e-12) << "offsets are given in millivolts";
    EXPECT_NEAR(r.InternalGround.Max, 0.005, 1e-12);
    EXPECT_DOUBLE_EQ(r.OCPOffsetDac.Max, 255.0);
    EXPECT_DOUBLE_EQ(r.CMR2.Max, 4095.0);
    EXPECT_DOUBLE_EQ(r.CurrentOffsetDac[11].Dac.Max, 2447.0);
    // "?/?" gives no limit.
    EXPECT_DOUBLE_EQ(r.StimFilterFoQ[0].Q.Max, NoLimit_Protocol);
    // Each mode's three subtraction factors, found on their feedback's line.
    EXPECT_NEAR(r.SubtrDacFactor[0][1].Min, 4500.0, 1e-9);
    EXPECT_NEAR(r.SubtrDacFactor[0][2].Max, 550000.0, 1e-6);
    EXPECT_NEAR(r.SubtrDacFactor[1][2].Max, 1.1, 1e-12);
    // Ranges 0 and 1 are no entries of the file.
    EXPECT_DOUBLE_EQ(r.CurrentOutFactor[1].Gain.Min, -NoLimit_Protocol);
  }
  // The test prefix yields the name of the shipped file that the other tests edit.
  char name[64] = "";
  RangeFileName_Z5Protocol(TestRangesPrefix_Z5Protocol, name);
  EXPECT_STREQ(name, "Ranges_1x0.ZN5");
}

TEST_F(Z5Files, ALineWithoutARangeAcceptsAnyValue) {
  std::string text = Slurp(Shipped("Ranges_1x0.ZN5"));
  const std::string line = "10VRef 10.0 # 3%";
  text.replace(text.find(line), line.size(), "10VRef");
  // TenVRef is preset to finite numbers, so the check shows that reading the bare line replaces
  // its limits with the open bounds.
  Results_Z5Protocol.TenVRef = {10.0, 1.0, 2.0};
  ASSERT_TRUE(Read(Write(text)));
  EXPECT_DOUBLE_EQ(Results_Z5Protocol.TenVRef.Min, -NoLimit_Protocol);
  EXPECT_DOUBLE_EQ(Results_Z5Protocol.TenVRef.Max, NoLimit_Protocol);
}

TEST_F(Z5Files, AFileWithoutTheVersionAsksFirst) {
  std::string text = Slurp(Shipped("Ranges_1x0.ZN5"));
  text.replace(text.find("Version 1.0"), 11, "Version 0.9");
  const std::string path = Write(text);
  struct Case {
    int16_t button;  // the answer to the question: 2 Yes, 3 No
    bool read;
  };
  // No comes first and Yes second. Each round starts from a fresh record and an empty answer
  // queue, so the one pushed button answers the version question.
  for (const Case c : {Case{3, false}, Case{2, true}}) {
    InitModule_Z5Protocol();
    Results_Z5Protocol.VersionLetter = 'B';
    ClearAnswers_UiResponder();
    PushButton_UiResponder(c.button);
    EXPECT_EQ(Read(path), c.read);
    // After No, TenVRef keeps the open lower bound that the module's initialisation leaves.
    EXPECT_NEAR(Results_Z5Protocol.TenVRef.Min, c.read ? 9.7 : -NoLimit_Protocol, 1e-9) << "no limit is read after No";
  }
  bool asked = false;
  for (const AskedQuestion& q : Asked_UiResponder())
    asked = asked || q.message == "ERROR (5): Invalid Range File Version!  Load anyway?";
  EXPECT_TRUE(asked);
}

TEST_F(Z5Files, TheReportMarksWhatFailsItsLimits) {
  Z5TestResults& r = Results_Z5Protocol;
  std::strcpy(r.AmplifierName, "Zento52");
  r.TenVRef = {10.2, 9.5, 10.0};
  r.CurrentOutFactor[0].Gain = {5.0, 0.0, 1.0};  // not an entry of a report
  r.CMR1 = {0.5, 0.0, 1.0};
  const std::string path = folder.Root() + "/Protocol.txt";
  char name[256] = "";
  std::strncpy(name, path.c_str(), 255);
  ASSERT_TRUE(Write_Z5Protocol(name, false, false, 0));
  // Only report entries count toward TestErrors_Protocol, so the range-0 output factor set above
  // cannot add to the single failure expected.
  EXPECT_EQ(TestErrors_Protocol, 1);
  const std::string text = Slurp(path);
  EXPECT_NE(text.find("Zento52 Serial # ............ - B"), std::string::npos);
  EXPECT_NE(text.find("FAILED"), std::string::npos);
  EXPECT_NE(text.find("Failed parameters: 1"), std::string::npos);
  // The section order matters: the results heading comes before the multiplexer rows, and the last
  // DAC row before the end marker.
  EXPECT_LT(text.find("Test Results:"), text.find("MuxTransfer"));
  EXPECT_LT(text.find("OCPOffsetDac"), text.find("END of SELFTEST"));
  // A report reads back as a range file of its own values' layout.
  ASSERT_TRUE(Read(path));
}

}  // namespace
