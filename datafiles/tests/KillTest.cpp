#include <gtest/gtest.h>

#include <csignal>
#include <random>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "datafiles/FileIO.h"
#include "datafiles/tests/StoredSet.h"
#include "platform/sys/SysFiles.h"

// A recording killed with SIGKILL at random moments, also in the middle of
// writing its tree files: every sweep whose append had completed is in the
// reopened set, with its samples intact.

namespace {

constexpr int32_t SweepsPerSeries = 3;
constexpr int32_t TracesPerSweep = 2;
constexpr int32_t Points = 400;
constexpr int32_t MaxSweeps = 12;

int gProgress = -1;  // the child's end of the pipe

// The child tells the parent when it starts writing a tree file ('T') and
// lingers there a little, so that the parent can kill it inside the write.
int16_t AnnounceTreeWrites(int16_t operation, const char* path) {
  const std::string p = path;
  const bool tree = p.find(".pul") != std::string::npos || p.find(".pgf") != std::string::npos ||
                    p.find("/.quorix.") != std::string::npos;
  if (operation == WriteOp_SysFiles && tree) {
    const char mark = 'T';
    if (::write(gProgress, &mark, 1) != 1) _exit(3);
    ::usleep(300);
  }
  return 0;
}

}  // namespace

class KilledRecording : public StoredSet {
 protected:
  // Records up to MaxSweeps sweeps into the open set, reporting 'S' after
  // each completed append; never returns.
  [[noreturn]] void RecordInChild(int pipe) {
    gProgress = pipe;
    SetFaultProvider_SysFiles(AnnounceTreeWrites);
    void* series = nullptr;
    for (int32_t s = 0; s < MaxSweeps; ++s) {
      if (s % SweepsPerSeries == 0) series = NewSeries();
      RecordSweep(series, TracesPerSweep, Points);
      const char mark = 'S';
      if (::write(pipe, &mark, 1) != 1) _exit(3);
    }
    ::pause();
    _exit(0);
  }
};

TEST_F(KilledRecording, EverySweepBeforeTheOneInFlightSurvives) {
  CloseFiles_FileIO(false);
  std::mt19937 random(20261212);
  int32_t insideTreeWrites = 0;
  for (int32_t run = 0; run < 30; ++run) {
    SCOPED_TRACE("run " + std::to_string(run));
    const std::string name = "Kill" + std::to_string(run) + ".dat";
    OpenNewSet(name);
    int pipes[2];
    ASSERT_EQ(::pipe(pipes), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ::close(pipes[0]);
      RecordInChild(pipes[1]);
    }
    ::close(pipes[1]);
    // The parent lets go of the set without touching its files.
    CloseFiles_FileIO(false);

    // Kill after a number of completed sweeps: at once, after a short pause,
    // or as it next starts writing a tree file.
    const int32_t afterSweeps = int32_t(random() % 7);
    const int32_t mode = int32_t(random() % 3);
    int32_t completed = 0;
    bool killedInTreeWrite = false;
    char mark;
    while (completed < afterSweeps && ::read(pipes[0], &mark, 1) == 1)
      if (mark == 'S') ++completed;
    if (mode == 1) ::usleep(useconds_t(random() % 3000));
    if (mode == 2) {
      while (::read(pipes[0], &mark, 1) == 1 && mark != 'T')
        if (mark == 'S') ++completed;
      killedInTreeWrite = mark == 'T';
    }
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    // Appends the child completed before the signal landed count too.
    while (::read(pipes[0], &mark, 1) == 1)
      if (mark == 'S') ++completed;
    ::close(pipes[0]);
    if (killedInTreeWrite) ++insideTreeWrites;

    const std::string setPath = folder / name;
    Assign_Strings(Settings_Setup.DataFile, ConstStringRef(setPath.c_str(), int32_t(setPath.size())));
    if (completed == 0 && !std::filesystem::exists(folder / ("Kill" + std::to_string(run) + ".pul"))) continue;
    ASSERT_TRUE(OpenFiles_FileIO(true, false, ReadOnly_OpenKind, false)) << NotebookLines().back();
    int32_t sweeps = 0;
    for (void* s = SearchFirst_Tree(Trees().DataRoot, 3); s != nullptr; s = NextSister_Tree(s)) ++sweeps;
    EXPECT_GE(sweeps, completed);
    EXPECT_LE(sweeps, completed + 1);
    CloseFiles_FileIO(false);

    std::string listing;
    const std::vector<double> walked = WalkedSamples(setPath, listing);
    std::vector<double> wanted;
    for (int32_t trace = 0; trace < sweeps * TracesPerSweep; ++trace) {
      std::vector<float> values;
      std::vector<double> stored;
      Values(trace, Points, values, stored);
      wanted.insert(wanted.end(), stored.begin(), stored.end());
    }
    EXPECT_EQ(walked, wanted) << listing;
  }
  // The random moments include kills inside tree-file writes.
  EXPECT_GT(insideTreeWrites, 3);
}
