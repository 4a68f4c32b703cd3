// Traces read from a slave program: this program as the polling sender of
// the batch link, the Python slave (slave_peer.py) as its receiver with a
// data file of its own, and a sweep whose channel says SLAVE=1.

#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <bit>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "acquisition/StimRun.h"
#include "browser/tests/BrowserWorld.h"
#include "remote/BatchComm.h"
#include "remote/StelComm.h"
#include "remote/StelCommIO.h"
#include "remote/StelCommProcs.h"
#include "runtime/TermIO.h"
#include "platform/sys/SysClock.h"
#include "stimulus/StimFile.h"

extern char** environ;

namespace {

std::vector<std::string> notebook;
std::string pendingLine;
void Capture(ConstStringRef text, bool, bool lineEnd) {
  if (lineEnd)
    notebook.push_back(std::exchange(pendingLine, std::string()));
  else
    pendingLine.append(text.Chars, size_t(Length_Strings(text)));
}
bool Noted(const std::string& text) {
  for (const std::string& line : notebook)
    if (line.find(text) != std::string::npos) return true;
  return false;
}

constexpr int32_t Points = 100;
// Seconds after which a slave that has neither started nor ended is taken
// for hung: no start, however slow, takes that long.
constexpr double HungStart = 600.0;
constexpr int32_t Offset = 64;

class SlaveTracesTest : public world::BrowserWorld {
 protected:
  std::string batch;
  std::string slaveFile;
  pid_t slave = 0;
  TermIOOutputProc passed = nullptr;
  TreeDescriptor* stimTree = nullptr;
  StimulationRecord* sequence = nullptr;
  SeriesRecord* series = nullptr;
  SweepRecord* sweep = nullptr;
  TraceRecord* trace = nullptr;
  std::vector<float> samples = std::vector<float>(Points, -1.0f);

  void SetUp() override {
    world::BrowserWorld::SetUp();
    // The slave is another process: the link and its waits run on real time.
    SetVirtual_SysClock(false);
    notebook.clear();
    passed = Output_TermIO;
    Output_TermIO = Capture;
    InitModule_StimFile();
    InitModules_StelComm();
    batch = folder / "batch";
    ASSERT_EQ(::mkdir(batch.c_str(), 0700), 0);
    Settings_Setup.BatchCommKind = 2;
    Settings_Setup.BatchCommPolling = true;
    Settings_Setup.BatchCommAddresses = 0;
    const std::string path = batch + "/";
    Assign_Strings(Settings_Setup.BatchCommPath, ConstStringRef(path.c_str(), int32_t(path.size())));
    // The slave's data file: a header, then float32 samples 0.5, 1.5, ...
    slaveFile = folder / "slave.dat";
    WriteSamples(true);
    // A sequence whose first channel takes trace 1 of the slave, and a sweep
    // of one trace recorded on it.
    stimTree = Define_StimFile("SlaveStim.VN");
    void* root = Create_Tree(stimTree, nullptr);
    sequence = static_cast<StimulationRecord*>(Create_Tree(stimTree, root));
    auto* channel = static_cast<StimChannelRecord*>(Create_Tree(stimTree, sequence));
    Assign_Strings(channel->BuildInstruction, "x=1; Slave=1");
    Build({{1}}, 1);
    series = static_cast<SeriesRecord*>(Get_Tree(Get_Tree(Trees().DataRoot, 1), 1));
    sweep = static_cast<SweepRecord*>(Get_Tree(series, 1));
    trace = static_cast<TraceRecord*>(Get_Tree(sweep, 1));
    trace->ADChannel = 1;
    trace->DataFormat = 2;
    trace->DataPoints = Points;
    trace->SampleBuffer = samples.data();
    trace->BufferBytes = Points * 4;
  }
  void TearDown() override {
    Close_StelComm();
    Close_StelCommIO();
    StopSlave();
    Shutdown_Tree(stimTree);
    Output_TermIO = passed;
    world::BrowserWorld::TearDown();
  }

  void WriteSamples(bool little) {
    std::vector<uint8_t> bytes(size_t(Offset) + size_t(Points) * 4, 0xEE);
    for (int32_t i = 0; i < Points; ++i) {
      const float v = float(i) + 0.5f;
      uint8_t b[4];
      std::memcpy(b, &v, 4);
      if (little != (std::endian::native == std::endian::little)) std::reverse(b, b + 4);
      std::memcpy(&bytes[size_t(Offset) + size_t(i) * 4], b, 4);
    }
    std::ofstream(slaveFile, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  }

  void StartSlave(const std::vector<std::string>& options) {
    // The peer lies beside the tests' data folder.
    std::string script = QUORIX_TEST_DATA;
    script = script.substr(0, script.rfind('/')) + "/slave_peer.py";
    std::vector<std::string> args = {"python3", script, batch, slaveFile};
    args.insert(args.end(), options.begin(), options.end());
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    ASSERT_EQ(::posix_spawnp(&slave, "python3", nullptr, nullptr, argv.data(), environ), 0);
    Activate_StelComm();
    ASSERT_TRUE(State_StimBase.BatchActive);
    // The slave has started once its "Started" block is complete; the link
    // has seen it after one more poll. A loaded machine may take long to
    // start python: the wait ends when the block is there or the slave has
    // ended without it, and only a start that never comes at all (a hang)
    // meets the bound.
    const auto ready = [this] {
      std::ifstream out(batch + "/K5Batch.Out");
      std::string head, line;
      return std::getline(out, head) && head == "+00000000" && std::getline(out, line) && line == "Started";
    };
    const double hung = WallNow_SysClock() + HungStart;
    while (!ready()) {
      int status = 0;
      if (::waitpid(slave, &status, WNOHANG) == slave) {
        slave = 0;
        FAIL() << "the slave ended before it started, status " << status;
      }
      ASSERT_LT(WallNow_SysClock(), hung) << "the slave neither started nor ended";
      Process_StelComm();
      SleepFor_SysClock(0.01);
    }
    for (int i = 0; i < 30; ++i) {
      Process_StelComm();
      SleepFor_SysClock(0.01);
    }
  }
  void StopSlave() {
    if (slave <= 0) return;
    ::kill(slave, SIGTERM);
    int status = 0;
    ::waitpid(slave, &status, 0);
    slave = 0;
  }
};

TEST_F(SlaveTracesTest, ChannelsWithoutAValidSlaveTextAskNothing) {
  Settings_Setup.BatchCommKind = 2;
  State_StimBase.BatchActive = true;
  struct Case {
    const char* text;
    const char* alert;
  };
  const Case cases[] = {
      {"", nullptr},
      {"LeakSub", nullptr},
      {"SLAVE2", "Equal sign after \"Slave\" is missing"},
      {"slave=x", "Error decoding number after \"Slave=\""},
  };
  for (const Case& c : cases) {
    notebook.clear();
    Assign_Strings(Channel_Stim(sequence, 1)->BuildInstruction, ConstStringRef(c.text, int32_t(std::strlen(c.text))));
    EXPECT_TRUE(ReadExternalTraces_StelCommIO(series, sweep, sequence, false)) << c.text;
    if (c.alert != nullptr) {
      EXPECT_TRUE(Noted(c.alert)) << c.text;
    }
    EXPECT_FALSE(ExtFileHandle_StelCommIO[0].open) << c.text;
    EXPECT_EQ(samples[0], -1.0f) << c.text;
  }
  Assign_Strings(Channel_Stim(sequence, 1)->BuildInstruction, "LeakSub");
  EXPECT_FALSE(HasExternalTraces_StelCommIO(sequence));
  Assign_Strings(Channel_Stim(sequence, 1)->BuildInstruction, "sLaVe3=1");
  EXPECT_TRUE(HasExternalTraces_StelCommIO(sequence));
}

TEST_F(SlaveTracesTest, ASlaveChannelGetsTheSlavesSamples) {
  StartSlave({"--traces", "60:" + std::to_string(Offset), "--acquiring", "2"});
  // As the acquisition calls it after the sweep.
  ASSERT_TRUE(Hook_ReadExternalTraces_StelCommIO(series, sweep, sequence, false)) << ::testing::PrintToString(notebook);
  EXPECT_EQ(trace->DataPoints, 60);
  for (int32_t i = 0; i < 60; ++i) ASSERT_EQ(samples[size_t(i)], float(i) + 0.5f) << i;
  EXPECT_EQ(samples[60], -1.0f);
  EXPECT_EQ(trace->SampleBuffer, samples.data());
  // The slave's file is open for reading only, and stays open for the next sweep.
  EXPECT_TRUE(ExtFileHandle_StelCommIO[0].open);
  EXPECT_EQ(ExtFileHandle_StelCommIO[0].mode & ModeWrite_IOBase, 0);
  Close_StelCommIO();
  EXPECT_FALSE(ExtFileHandle_StelCommIO[0].open);
}

// Python started on a loaded machine can take longer than any sweep: the
// slave is waited for as long as it is starting. Its start here outlasts the
// two seconds the link waits for an answer, so that a slave handed to the
// link before its "Started" block would fail with "Communication error:
// timeout"; QUORIX_SLOW_SLAVE_SECONDS makes it slower still, as slow as a
// loaded machine (25 s outlasts the 20 s these cases once waited at most).
TEST_F(SlaveTracesTest, ASlaveThatStartsSlowlyIsWaitedFor) {
  std::string delay = "3";
  if (const char* seconds = std::getenv("QUORIX_SLOW_SLAVE_SECONDS"); seconds != nullptr && *seconds != '\0')
    delay = seconds;
  StartSlave({"--start-delay", delay, "--traces", "60:" + std::to_string(Offset)});
  ASSERT_TRUE(ReadExternalTraces_StelCommIO(series, sweep, sequence, false)) << ::testing::PrintToString(notebook);
  EXPECT_EQ(trace->DataPoints, 60);
  EXPECT_EQ(samples[59], 59.5f);
}

TEST_F(SlaveTracesTest, BigEndianSamplesAreSwapped) {
  WriteSamples(false);
  StartSlave({"--traces", std::to_string(Points) + ":" + std::to_string(Offset) + ":2:0"});
  ASSERT_TRUE(ReadExternalTraces_StelCommIO(series, sweep, sequence, false)) << ::testing::PrintToString(notebook);
  for (int32_t i = 0; i < Points; ++i) ASSERT_EQ(samples[size_t(i)], float(i) + 0.5f) << i;
}

TEST_F(SlaveTracesTest, WhatTheSlaveSaysIsCheckedBeforeAByteIsRead) {
  struct Case {
    std::vector<std::string> options;
    const char* alert;
  };
  const std::string offset = std::to_string(Offset);
  const Case cases[] = {
      {{"--traces", "101:" + offset}, "source trace is longer than target trace"},
      {{"--traces", "50:" + offset + ":0"}, "target trace must be of type 4-byte real"},
      {{"--traces", "50:" + offset, "--trace-number", "33"}, "Communication error: decoding error"},
      {{"--status", "error_nil"}, "source trace missing"},
      // The samples would run past the end of the slave's file.
      {{"--traces", "50:" + std::to_string(Offset + 60 * 4)}, "Error reading data"},
  };
  for (const Case& c : cases) {
    notebook.clear();
    StartSlave(c.options);
    EXPECT_FALSE(ReadExternalTraces_StelCommIO(series, sweep, sequence, false)) << c.alert;
    EXPECT_TRUE(Noted(c.alert)) << c.alert << ::testing::PrintToString(notebook);
    EXPECT_EQ(samples[0], -1.0f) << c.alert;
    EXPECT_EQ(trace->DataPoints, Points) << c.alert;
    Close_StelComm();
    Close_StelCommIO();
    StopSlave();
  }
}

// The counts, the position and the format of a trace are whole numbers in
// their field's range, never cut to fit: a format of 258 is no 4-byte real,
// 1E10 points no count. One slave answers each request with the next trace.
TEST_F(SlaveTracesTest, NumbersOfTheAnswerAreWholeAndInTheirRange) {
  const std::string offset = std::to_string(Offset);
  const std::vector<std::string> bad = {
      "50:" + offset + ":258", "50:" + offset + ":464", "50:" + offset + ":2.5", "1E10:" + offset,
      "1=-50:" + offset,       "50:4294967360",         "1=50:-64",           "1.5=50:" + offset,
      "0=50:" + offset,
  };
  std::vector<std::string> options = {"--each"};
  options.insert(options.end(), bad.begin(), bad.end());
  // The sound answer after them is read.
  options.push_back("60:" + offset);
  StartSlave(options);
  for (const std::string& spec : bad) {
    notebook.clear();
    EXPECT_FALSE(ReadExternalTraces_StelCommIO(series, sweep, sequence, false)) << spec;
    EXPECT_TRUE(Noted(" ## Communication error: decoding error ## ")) << spec << ::testing::PrintToString(notebook);
    EXPECT_EQ(samples[0], -1.0f) << spec;
    EXPECT_EQ(trace->DataPoints, Points) << spec;
  }
  ASSERT_TRUE(ReadExternalTraces_StelCommIO(series, sweep, sequence, false)) << ::testing::PrintToString(notebook);
  EXPECT_EQ(trace->DataPoints, 60);
  EXPECT_EQ(samples[59], 59.5f);
}

}  // namespace
