// What a slave program tells the sender of the batch link about its last
// sweep, and the data file it names: the input's first line is the slave's
// answer to "SweepInfoExt" (behind its command word), the rest is the slave's
// data file. This program reads two slave channels of a sweep from them, as
// the acquisition does after each sweep, over the real link files; a slave
// beside it on the program's clock answers "GetParameters DataFile" with that
// file's name and "SweepInfoExt" with the input's line.
#include <sys/stat.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "FuzzInput.h"
#include "datafiles/Pulsed.h"
#include "datafiles/PulsedFile.h"
#include "platform/sys/SysClock.h"
#include "platform/sys/SysThreads.h"
#include "platform/ui/UiResponder.h"
#include "remote/BatchComm.h"
#include "remote/StelComm.h"
#include "remote/StelCommIO.h"
#include "runtime/Buffer.h"
#include "runtime/TermIO.h"
#include "stimulus/Stim.h"
#include "stimulus/StimFile.h"
#include "storage/Setup.h"
#include "storage/StimBase.h"
#include "storage/Tree.h"

namespace {

constexpr int32_t Points = 1024;
constexpr int32_t Traces = 2;

std::string Batch;
std::string DataPath;
std::string Answer;  // the input's line, read by the slave's thread while the sender sleeps

TreeDescriptor* StimTree = nullptr;
StimulationRecord* Sequence = nullptr;
TreeDescriptor* DataTree = nullptr;
SeriesRecord* Series = nullptr;
SweepRecord* Sweep = nullptr;
std::vector<float> Samples(size_t(Traces) * Points);

// The slave: a task of the program's clock that looks at the sender's block
// once a poll interval and answers each new one under its number, as a
// polling receiver does.
void Slave(void*) {
  int64_t last = -1;
  while (SleepUntil_SysThreads(Now_SysClock() + 0.1)) {
    std::ifstream in(Batch + "K5Batch.In", std::ios::binary);
    const std::string block((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<std::string> lines;
    std::string line;
    for (char c : block) {
      if (c == '\r' || c == '\n' || c == '\0') {
        if (line.empty() && !lines.empty()) break;
        lines.push_back(line);
        line.clear();
        if (c == '\0') break;
      } else {
        line += c;
      }
    }
    if (lines.empty() || lines[0].size() != 9 || lines[0][0] != '+') continue;
    const int64_t number = std::stoll(lines[0].substr(1));
    if (number == last) continue;
    last = number;
    std::string reply = lines[0] + "\n";
    for (size_t i = 1; i < lines.size(); ++i) {
      if (lines[i] == "Started") reply += "acknowledged\n";
      if (lines[i] == "GetParameters DataFile") reply += "Reply_GetParameters \"" + DataPath + "\"\n";
      if (lines[i] == "SweepInfoExt") reply += "Reply_SweepInfoExt " + Answer + "\n";
    }
    std::ofstream(Batch + "K5Batch.Out", std::ios::binary | std::ios::trunc) << reply;
  }
}

// A sequence whose first two channels take traces 1 and 2 of the slave, and
// a sweep of two 4-byte real traces recorded on them.
void MakeTrees() {
  StimTree = Define_StimFile("FuzzSlaveStim.VN");
  void* stimRoot = Create_Tree(StimTree, nullptr);
  Sequence = static_cast<StimulationRecord*>(Create_Tree(StimTree, stimRoot));
  DataTree = Define_PulsedFile("FuzzSlaveData.VN");
  void* root = Create_Tree(DataTree, nullptr);
  Series = static_cast<SeriesRecord*>(Create_Tree(DataTree, Create_Tree(DataTree, root)));
  Sweep = static_cast<SweepRecord*>(Create_Tree(DataTree, Series));
  for (int32_t n = 1; n <= Traces; ++n) {
    auto* channel = static_cast<StimChannelRecord*>(Create_Tree(StimTree, Sequence));
    const std::string text = "Slave=" + std::to_string(n);
    Assign_Strings(channel->BuildInstruction, fuzz::Ref(text));
    Create_Tree(DataTree, Sweep);
  }
}

void ResetTraces() {
  for (int32_t n = 1; n <= Traces; ++n) {
    auto* trace = static_cast<TraceRecord*>(Get_Tree(Sweep, n));
    trace->ADChannel = int16_t(n);
    trace->DisplayIndex = int16_t(n);
    trace->DataFormat = 2;
    trace->DataPoints = Points;
    trace->SampleBuffer = Samples.data() + size_t(n - 1) * Points;
    trace->BufferBytes = Points * 4;
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  InitModule_Buffer();
  InitModule_TermIO();
  EchoToStdout_TermIO = false;
  Reset_UiResponder();
  InitModule_StimBase();
  InitModule_Pulsed();
  InitModule_PulsedFile();
  InitModule_Stim();
  InitModule_StimFile();
  InitModules_StelComm();
  State_StimBase.MaxSamplePoints = Points;
  SetVirtual_SysClock(true, 100.0);
  Batch = fuzz::Folder() + "/batch/";
  ::mkdir(Batch.c_str(), 0700);
  DataPath = fuzz::Folder() + "/slave.dat";
  ConfigurationRecord& s = Settings_Setup;
  s.BatchCommKind = 2;
  s.BatchCommPolling = true;
  s.BatchCommAddresses = 0;
  Assign_Strings(s.BatchCommPath, fuzz::Ref(Batch));
  MakeTrees();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 200000) return 0;
  const std::string input(reinterpret_cast<const char*>(data), size);
  const size_t end = input.find('\n');
  const std::string line = input.substr(0, end);
  // The link carries one line: it ends at the first line end or NUL.
  if (line.find_first_of(std::string("\r\0", 2)) != std::string::npos || line.size() > 1000) return 0;
  Answer = line;
  std::ofstream(DataPath, std::ios::binary | std::ios::trunc)
      << (end == std::string::npos ? std::string() : input.substr(end + 1));
  Reset_UiResponder();
  InitModule_TermIO();
  ResetTraces();
  Activate_StelComm();
  if (State_StimBase.BatchActive) {
    const Thread_SysThreads slave = Start_SysThreads(Slave, nullptr);
    ReadExternalTraces_StelCommIO(Series, Sweep, Sequence, false);
    Stop_SysThreads(slave);
  }
  Close_StelComm();
  Close_StelCommIO();
  return 0;
}
