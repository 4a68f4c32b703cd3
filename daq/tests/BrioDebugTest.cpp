// The interface's debug log: made at the initialisation when asked for,
// named by kind and time, fed by the pump's passes only while it writes.

#include <fstream>
#include <sstream>

#include "daq/ADTimerTask.h"
#include "daq/BrioDebug.h"
#include "daq/tests/BrioFixture.h"

namespace {

using BrioDebugLog = BrioFixture;

std::string Contents(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string FileName(const std::string& path) { return std::filesystem::path(path).filename().string(); }

TEST_F(BrioDebugLog, WithoutTheMarkerNothingIsMade) {
  Open(SimBoardKind::Brio3);
  EXPECT_EQ(DebugStatus_BrioDebug, 0);
  EXPECT_FALSE(DebugOn_BrioDebug);
  EXPECT_STREQ(DebugFile_BrioDebug, "");
}

TEST_F(BrioDebugLog, TheMarkerMakesAnEmptyFileNamedByKindAndTime) {
  Marker("BrioDebug.On", "");
  Open(SimBoardKind::Brio3);
  EXPECT_TRUE(DebugOn_BrioDebug);
  EXPECT_EQ(DebugStatus_BrioDebug, 4);
  const std::string name = FileName(DebugFile_BrioDebug);
  // Brio3_YYYY-MM-DD_hh-mm-ss.txt
  ASSERT_EQ(name.size(), std::string("Brio3_2026-01-05_14-03-59.txt").size()) << name;
  EXPECT_EQ(name.substr(0, 6), "Brio3_");
  EXPECT_EQ(name.substr(name.size() - 4), ".txt");
  EXPECT_EQ(name.find_first_of(" :/"), std::string::npos);
  const std::string path = DebugFile_BrioDebug;
  EXPECT_TRUE(std::filesystem::exists(path));
  EXPECT_EQ(std::filesystem::file_size(path), 0u);
  // A run without the pump trace leaves it empty.
  int16_t samples[100] = {};
  double interval = 1e-4;
  Sample_Brio(0, interval, samples, 100);
  Shutdown_Brio();
  EXPECT_EQ(DebugStatus_BrioDebug, 2);
  EXPECT_STREQ(DebugFile_BrioDebug, "");
  EXPECT_EQ(std::filesystem::file_size(path), 0u);
  std::filesystem::remove(path);
}

TEST_F(BrioDebugLog, WithThePumpTraceThePumpRunsAreLogged) {
  Marker("BrioDebug.On", "");
  Marker("ADTaskDebug.On", "");
  Open(SimBoardKind::Brio2);
  ASSERT_EQ(DebugStatus_BrioDebug, 3) << Error();
  const std::string path = DebugFile_BrioDebug;
  // 30000 samples on a Brio-2 of 16383: the pump carries the run.
  std::vector<int16_t> in(30000);
  int16_t* buffers[1] = {in.data()};
  const uint16_t list[1] = {0};
  double interval = 1e-5;
  const bool done =
      PolyStimAndSample_Brio(0, 1, 0, 30000, 0, list, list, interval, std::span<int16_t* const>(), buffers);
  ASSERT_TRUE(done) << Error();
  EXPECT_EQ(DebugStatus_BrioDebug, 4);
  const std::string log = Contents(path);
  SCOPED_TRACE(log.substr(0, 1500));
  EXPECT_NE(log.find("Start            "), std::string::npos);
  // Passes of the thread or of the polls read the samples.
  EXPECT_NE(log.find("ReadWrite "), std::string::npos);
  EXPECT_NE(log.find("Stop"), std::string::npos);
  // Between runs nothing is written.
  int16_t few[10] = {};
  EXPECT_TRUE(Sample_Brio(0, interval, few, 10));
  EXPECT_EQ(Contents(path), log);
  std::filesystem::remove(path);
}

}  // namespace
