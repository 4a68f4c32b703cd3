// The batch link as the main loop sees it: a controller writes blocks of
// 20,000 lines (near the 1 MiB region) into the in-file, and the receiver
// works them off pass by pass through the command interpreter. What counts is
// the longest single pass, since the program answers nothing else meanwhile.
// Goal: no pass over 50 ms; lines per second for the record.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

#include "remote/BatchComm.h"
#include "remote/StelComm.h"
#include "runtime/Buffer.h"
#include "runtime/TermIO.h"
#include "storage/IOBase.h"
#include "storage/Setup.h"
#include "storage/StimBase.h"

namespace {

constexpr int LinesPerBlock = 20000;

// The processor time of this thread: on a loaded machine a pass can wait for
// a core, which the wall clock counts and the program cannot help.
double ThreadSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) + 1e-9 * double(t.tv_nsec);
}

bool WriteAll(const std::string& path, const std::string& content) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (fd < 0) return false;
  const bool ok = write(fd, content.data(), content.size()) == ssize_t(content.size());
  close(fd);
  return ok;
}

// Lines alternate between the two texts, as a controller asks between its
// settings; the answers must fit half the region together.
std::string Block(int number, const char* line, const char* other) {
  char signature[16];
  std::snprintf(signature, sizeof signature, "+%08d\n", number);
  std::string block = signature;
  block.reserve(size_t(LinesPerBlock) * 60);
  for (int i = 0; i < LinesPerBlock; ++i) (block += i % 2 == 0 ? line : other) += '\n';
  return block;
}

void Run(benchmark::State& state, const char* line, const char* other, bool notebook = false) {
  InitModule_Buffer();
  InitModule_TermIO();
  EchoToStdout_TermIO = false;
  InitModules_StelComm();
  State_StimBase = ProgramState{};
  LineEndMode_IOBase = 2;
  // The link's traffic lines go to the notebook unless the controller says
  // "WriteToTermIO OFF", as a fast one does.
  WriteToTermIO_BatchComm = notebook;

  char templ[] = "/tmp/benchbatchXXXXXX";
  if (mkdtemp(templ) == nullptr) {
    state.SkipWithError("no temporary folder");
    return;
  }
  const std::string folder = std::string(templ) + "/";
  const std::string in = folder + "K5Batch.In", out = folder + "K5Batch.Out";
  Assign_Strings(InFile_BatchComm, ConstStringRef(in.c_str(), int32_t(in.size())));
  Assign_Strings(OutFile_BatchComm, ConstStringRef(out.c_str(), int32_t(out.size())));
  if (!WriteAll(in, "") || !Startup_BatchComm(false, false, 1, 0)) {
    state.SkipWithError("the link did not start");
    return;
  }

  // A controller that wants fast turns polls often.
  WriteAll(in, "+00000001\nSetSleep 0.0001\n");
  for (int guard = 0; guard < 1000000 && !Process_BatchComm(Process_StelCommands, nullptr, nullptr); ++guard) {
  }

  using Clock = std::chrono::steady_clock;
  double longest = 0.0, longestCpu = 0.0;
  int64_t passes = 0, lines = 0, over = 0;
  int number = 2;
  for (auto _ : state) {
    state.PauseTiming();
    const std::string block = Block(number++, line, other);
    WriteAll(in, block);
    state.ResumeTiming();
    // The poll interval is over at once: the link reads at its first pass.
    for (int guard = 0; guard < 1000000; ++guard) {
      const auto t0 = Clock::now();
      const double c0 = ThreadSeconds();
      const bool done = Process_BatchComm(Process_StelCommands, nullptr, nullptr);
      const double took = std::chrono::duration<double>(Clock::now() - t0).count();
      longest = std::max(longest, took);
      longestCpu = std::max(longestCpu, ThreadSeconds() - c0);
      over += took > 0.05;
      ++passes;
      if (done) break;
    }
    lines += LinesPerBlock;
  }
  // Every line of the last block has its answer, or the figures mean nothing.
  std::string answer;
  if (std::FILE* f = std::fopen(out.c_str(), "rb")) {
    for (int c; (c = std::fgetc(f)) != EOF;) answer += char(c);
    std::fclose(f);
  }
  const int answers = int(std::count(answer.begin(), answer.end(), '\n')) - 1;  // less the signature
  if (answers != LinesPerBlock) {
    const std::string last = answer.substr(answer.rfind('\n', answer.size() - 2) + 1);
    state.SkipWithError(("answers: " + std::to_string(answers) + ", the last: " + last).c_str());
  }
  Shutdown_BatchComm();
  std::system(("rm -rf '" + folder + "'").c_str());
  state.counters["longest_pass_ms"] = longest * 1e3;
  state.counters["longest_pass_cpu_ms"] = longestCpu * 1e3;
  state.counters["passes_over_50ms"] = double(over);
  state.counters["passes_per_block"] = double(passes) / double(state.iterations());
  state.SetItemsProcessed(lines);
}

void BM_BlocksOfQuery(benchmark::State& state) { Run(state, "Query", "Query"); }
void BM_BlocksOfQueryAndGetParameters(benchmark::State& state) {
  Run(state, "Query", "GetParameters Value-3, SweepTime");
}
void BM_BlocksOfQueryWithNotebook(benchmark::State& state) { Run(state, "Query", "Query", true); }

}  // namespace

BENCHMARK(BM_BlocksOfQuery)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BlocksOfQueryAndGetParameters)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BlocksOfQueryWithNotebook)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
