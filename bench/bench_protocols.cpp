// Protocols: reading and writing a ".pro" file of 10,000 event lines of every
// type, blocks included (goal at least 1e5 lines per second each way).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <unistd.h>
#include <cstring>
#include <filesystem>
#include <string>

#include "appenv/MacEnv.h"
#include "protocols/ProtASCII.h"
#include "protocols/ProtBase.h"
#include "protocols/ProtDecode.h"
#include "protocols/ProtFile.h"
#include "protocols/tests/ProtRandom.h"
#include "runtime/Buffer.h"
#include "runtime/TermIO.h"
#include "storage/Setup.h"
#include "storage/StimBase.h"

namespace {

// ---------------------------------------------------------------------------
// Reading and writing the protocol file.

constexpr int32_t kFileEvents = 10000;

struct ProtocolFile {
  std::string folder;
  std::string path;
  TreeDescriptor* tree = nullptr;
  void* root = nullptr;
};

TreeDescriptor* DefineTree() {
  return Define_Tree(TreeName_ProtTree, Levels_ProtTree, RamSizes_ProtTree, FileSizes_ProtFile, FileToRam_ProtFile,
                     RamToFile_ProtFile, RecordInit_ProtFile);
}

// A pool of 10 protocols of 1,000 events each, every type in turn, with
// random parameters in lines a file can hold; written once to a file.
ProtocolFile& FileOfEveryType() {
  static ProtocolFile file = [] {
    ProtocolFile f;
    InitModule_Buffer();
    InitModule_TermIO();
    EchoToStdout_TermIO = false;  // the reader's "empty event." lines stay in the notebook
    InitModule_StimBase();
    ProgramKind_StimBase = KindPatchClamp_StimBase;
    Settings_Setup.Probes = 4;
    Settings_Setup.AmplBoards = 2;
    Settings_Setup.ShownTraces = 8;
    State_StimBase.TwoAmplifiers = true;
    CombinedNames_MacEnv = false;
    InitModule_ProtTree();
    InitModule_ProtFile();
    InitModule_ProtBase();
    char pattern[] = "/tmp/quorix-bench-XXXXXX";
    f.folder = ::mkdtemp(pattern);
    static const std::string made = f.folder;
    std::atexit([] { std::filesystem::remove_all(made); });
    f.path = f.folder + "/bench.pro";
    f.tree = DefineTree();
    f.root = Create_Tree(f.tree, nullptr);
    static_cast<ProtocolRootRecord*>(f.root)->Version = VersionNumber_ProtTree;
    Randomizer random(2026);
    ProtocolRecord* protocol = nullptr;
    int32_t level = 0;
    char line[512] = "";
    for (int32_t n = 0; n < kFileEvents; ++n) {
      if (n % 1000 == 0) {
        protocol = static_cast<ProtocolRecord*>(Create_Tree(f.tree, f.root));
        std::snprintf(protocol->Name, sizeof protocol->Name, "Bench %d", int(n / 1000 + 1));
      }
      // The types in their order within each protocol; the blocks close in
      // the order they opened (IF, ELSIF, ELSE, REPEAT ... END_REPEAT, END_IF),
      // and a protocol's last events (types 0..12) are outside any block.
      uint8_t type = uint8_t((n % 1000) % EventTypes_ProtTree);
      if (type == EndIfEvent_ProtTree) type = EndRepeatEvent_ProtTree;
      else if (type == EndRepeatEvent_ProtTree) type = EndIfEvent_ProtTree;
      auto* ev = static_cast<ProtocolEventRecord*>(Create_Tree(f.tree, protocol));
      do {
        random.Fill(*ev, type);
        ev->Level = int16_t(level);
        DecodeEvent_ProtDecode(ev, 0, level, line, true);
      } while (std::strlen(line) >= size_t(MaxLineLength_ProtDecode) || StrictTextFault_ProtDecode);
      if (type == IfEvent_ProtTree || type == RepeatEvent_ProtTree) ++level;
      if (type == EndIfEvent_ProtTree || type == EndRepeatEvent_ProtTree) --level;
    }
    if (!Save_ProtASCII(ConstStringRef(f.path.c_str(), int32_t(f.path.size())), f.root)) std::abort();
    return f;
  }();
  return file;
}

void BM_WriteProtocolFile(benchmark::State& state) {
  ProtocolFile& f = FileOfEveryType();
  const std::string out = f.folder + "/written.pro";
  for (auto _ : state) {
    if (!Save_ProtASCII(ConstStringRef(out.c_str(), int32_t(out.size())), f.root)) state.SkipWithError("save failed");
  }
  state.SetItemsProcessed(state.iterations() * kFileEvents);
  state.counters["lines/s"] = benchmark::Counter(double(state.iterations()) * kFileEvents, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_WriteProtocolFile)->Unit(benchmark::kMillisecond);

void BM_ReadProtocolFile(benchmark::State& state) {
  ProtocolFile& f = FileOfEveryType();
  for (auto _ : state) {
    TreeDescriptor* tree = DefineTree();
    void* root = nullptr;
    if (!Read_ProtASCII(ConstStringRef(f.path.c_str(), int32_t(f.path.size())), tree, root))
      state.SkipWithError("read failed");
    // Every line came back as one event: nothing repaired, split or refused.
    int32_t events = 0;
    for (int32_t p = 1; root != nullptr && p <= Entries_Tree(root); ++p) events += Entries_Tree(Get_Tree(root, p));
    if (events != kFileEvents) state.SkipWithError("the file did not read back as 10,000 events");
    Shutdown_Tree(tree);
  }
  state.SetItemsProcessed(state.iterations() * kFileEvents);
  state.counters["lines/s"] = benchmark::Counter(double(state.iterations()) * kFileEvents, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ReadProtocolFile)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
