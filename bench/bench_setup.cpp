// Reading and writing a full configuration file: the program as delivered, with
// every settings block of the modules that keep one in the file; and reading
// one that lacks 100 of its keys.
#include <benchmark/benchmark.h>

#include "BenchGoal.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "amplifier/Amplifier.h"
#include "browser/ShowPulsed.h"
#include "configdialogs/SerialDialog.h"
#include "echem/Chirp.h"
#include "lockin/LockIn.h"
#include "photometry/Photometry.h"
#include "runtime/Buffer.h"
#include "runtime/TermIO.h"
#include "storage/IOBase.h"
#include "storage/IOBytes.h"
#include "storage/SetupFile.h"
#include "storage/SetupProcs.h"
#include "storage/StimBase.h"
#include "storage/TextFile.h"
#include "tools/SolChanger.h"

namespace {

constexpr int32_t MissingKeys = 100;

// A folder of its own, removed with the file when the program ends.
struct BenchFolder {
  std::string path;
  BenchFolder() {
    char pattern[] = "/tmp/quorix-bench-setup-XXXXXX";
    path = ::mkdtemp(pattern);
  }
  ~BenchFolder() { std::filesystem::remove_all(path); }
};

// One full configuration file, written once.
const std::string& SetFile() {
  static const BenchFolder folder;
  static const std::string path = [] {
    InitModule_Buffer();
    InitModule_TermIO();
    EchoToStdout_TermIO = false;
    ProgramKind_StimBase = KindPotentiostat_StimBase;
    AmplOnly_StimBase = true;
    InitModule_StimBase();
    Assign_Strings(ProgramName_StimBase, "Quorix");
    InitModule_ShowPulsed();
    InitModule_Photometry();
    InitModules_LockIn();
    InitModules_Chirp();
    InitModule_SolChanger();
    InitModules_Amplifier();
    InitModule_SerialDialog();
    InitSettings_SetupProcs(false);
    const std::string file = folder.path + "/Quorix.set";
    SaveFile_SetupFile(ConstStringRef(file.c_str(), int32_t(file.size())));
    return file;
  }();
  return path;
}

// Reads the file again and again; missing: the keys it lacks.
void ReadRepeatedly(benchmark::State& state, const std::string& path, int32_t missing) {
  const ConstStringRef name(path.c_str(), int32_t(path.size()));
  for (auto _ : state) {
    ByteFile file{-1, nullptr, 0, false};
    bool changed = false;
    if (!Open_IOBytes(name, nullptr, ModeRead_IOBase, file)) {
      state.SkipWithError("cannot open the configuration file");
      break;
    }
    const bool read = Read_SetupFile(name, file, changed);
    Close_IOBytes(file);
    if (!read || ID_NotFound_TextFile != missing) {
      state.SkipWithError("the configuration file was refused, or other keys were missing");
      break;
    }
    benchmark::DoNotOptimize(Settings_Setup.CRC);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(std::filesystem::file_size(path)));
}

void BM_ReadSetFile(benchmark::State& state) { ReadRepeatedly(state, SetFile(), 0); }
BENCHMARK(BM_ReadSetFile)->Unit(benchmark::kMicrosecond);

// The same file lacking 100 keys, as an older program's configuration does:
// each missing key is looked for and reported. The checksum line reads 0,
// which a program without GLP takes as no checksum.
const std::string& SetFileWithMissingKeys() {
  static const std::string path = [] {
    std::ifstream in(SetFile());
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    const size_t first = 20;
    const size_t step = (lines.size() - first - 1) / MissingKeys;
    std::string text;
    int32_t left = 0;
    for (size_t i = 0; i < lines.size(); ++i) {
      if (i >= first && (i - first) % step == 0 && left < MissingKeys && lines[i].rfind("CRC", 0) != 0) {
        ++left;
        continue;
      }
      text += lines[i].rfind("CRC", 0) == 0 ? std::string("CRC 0") : lines[i];
      text += "\n";
    }
    const std::string file = std::filesystem::path(SetFile()).parent_path() / "Missing.set";
    std::ofstream(file) << text;
    return file;
  }();
  return path;
}

void BM_ReadSetFileWith100MissingKeys(benchmark::State& state) {
  ReadRepeatedly(state, SetFileWithMissingKeys(), MissingKeys);
}
BENCHMARK(BM_ReadSetFileWith100MissingKeys)->Unit(benchmark::kMicrosecond);

void BM_SaveSetFile(benchmark::State& state) {
  const std::string& path = SetFile();
  const ConstStringRef name(path.c_str(), int32_t(path.size()));
  for (auto _ : state) {
    if (!SaveFile_SetupFile(name)) {
      state.SkipWithError("the configuration file could not be saved");
      break;
    }
  }
  state.SetBytesProcessed(int64_t(state.iterations()) *
                          int64_t(std::filesystem::file_size(path)));
}
BENCHMARK(BM_SaveSetFile)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  return bench::RunWithGoals(argc, argv, [](const bench::GoalReporter& r) {
    bench::ReportGoal(".set save", r.Counter("BM_SaveSetFile", "bytes_per_second") / 1048576.0, "MB/s", 50);
  });
}
