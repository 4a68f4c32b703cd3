// The whole patch-clamp program on the simulated lab, quit by a signal
// (SIGTERM, Ctrl-C) after one of its pools was changed: the quit's questions
// take their default answers ("Save"), and the pool must then be in its file,
// whether that file was there before or not, with the notebook naming where it
// went. Nobody is there to choose a file name, and a question about replacing
// the old file would be answered No. A file made read-only meanwhile, or one
// that could not be loaded, keeps its bytes: the notebook and standard error
// say why, and the program's exit status will say that a pool was not saved.
// Pools the user saved are loaded by a start without a configuration, and
// left as they are by its quit.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "analysis/OnlineBase.h"
#include "analysiseditor/OnlineProcs.h"
#include "app/MainMenus.h"
#include "app/Stellion.h"
#include "app/tests/WholeProgram.h"
#include "display/ControlDialog.h"
#include "pgfeditor/PgfBase.h"
#include "pgfeditor/PgfProcs.h"
#include "protocols/ProtBase.h"
#include "protocols/ProtTree.h"
#include "proteditor/ProtProcs.h"
#include "runtime/TermIO.h"
#include "storage/Setup.h"
#include "stimulus/PgfPool.h"
#include "storage/StimBase.h"
#include "storage/Tree.h"
#include "storage/tests/IOTestFolder.h"
#include "tools/SolFile.h"
#include "tools/Solution.h"
#include "tools/SolutionDialog.h"

namespace {

constexpr char Marker[] = "KeptAtQuit";

// The change a person makes to one pool, and the configured file that pool
// belongs in.
struct Pool {
  const char* name;
  char* (*file)();
  void (*change)();
  void (*load)();  // loads the pool from its file, as the user does, whose name the questions get
};

void CopyTestSequence() {
  // COPY in the pulse generator: the current sequence under a new name.
  PushText_UiResponder(Marker);
  DoCopy_PgfProcs();
}

void RenameFirstProtocol() {
  ProtocolRecord* protocol = GetProtocol_ProtBase(1);
  ASSERT_NE(protocol, nullptr) << "the default protocol pool";
  Assign_Strings(protocol->Name, Marker);
  SetModified_ProtBase(true);
}

void RenameFirstAnalysis() {
  ASSERT_NE(MasterRoot_OnlineBase, nullptr);
  auto* method = static_cast<MethodRecord*>(Get_Tree(MasterRoot_OnlineBase, 1));
  ASSERT_NE(method, nullptr) << "the default analysis";
  Assign_Strings(method->Name, Marker);
  State_StimBase.OnlineModified = true;
}

void RenameFirstSolution() {
  ASSERT_NE(SolBaseRoot_SolutionDialog, nullptr);
  auto* solution = static_cast<SolutionRecord*>(Get_Tree(SolBaseRoot_SolutionDialog, 1));
  ASSERT_NE(solution, nullptr) << "the default solution base";
  Assign_Strings(solution->Name, Marker);
  State_StimBase.SolModified = true;
}

// Each load is the one its editor or the start-up uses; the name of the file
// goes to the file question.
void LoadPgfPool() { Load_PgfPool(); }

void LoadProtocols() {
  PushPath_UiResponder(Settings_Setup.ProtocolFile);
  Load_ProtProcs(true, false);
}

void LoadAnalysis() {
  PushPath_UiResponder(Settings_Setup.OnlineFile);
  Load_OnlineProcs(true);
}

void LoadSolutions() {
  // A base that does not load leaves none: "Create New" makes the one that
  // stands in for it.
  PushPath_UiResponder(Settings_Setup.SolBaseFile);
  PushButton_UiResponder(1);  // OK to "Cannot load Solution Base"
  PushButton_UiResponder(3);  // "Create New"
  ChangeFile_SolFile();
}

const Pool PgfPool{"PGF-pool", [] { return Settings_Setup.PgfFile; }, CopyTestSequence, LoadPgfPool};
const Pool Protocols{"Protocol", [] { return Settings_Setup.ProtocolFile; }, RenameFirstProtocol, LoadProtocols};
const Pool Analysis{"Analysis", [] { return Settings_Setup.OnlineFile; }, RenameFirstAnalysis, LoadAnalysis};
const Pool Solutions{"Solution Base", [] { return Settings_Setup.SolBaseFile; }, RenameFirstSolution,
                     LoadSolutions};

// Existing, Missing, Unnamed: the pool is saved. ReadOnly: the file is made
// 0444 before the quit; NotLoaded: the file is damaged and loaded before the
// change. Neither is replaced.
enum class File { Existing, Missing, Unnamed, ReadOnly, NotLoaded };
constexpr char Kept[] = "kept as it was";

struct Watched {
  const Pool* pool = nullptr;
  File file = File::Existing;
  std::string path;  // where the pool belongs
  bool quitAsked = false;
  double deadline = 0.0;
};
Watched R;

std::string Text(const char* chars) { return std::string(chars); }

// Once the windows are up: the pool's file as the case has it, the change,
// then the quit signal, as the program's own signal handler turns it into
// a quit request.
void Person(int32_t, void*) {
  if (R.quitAsked) return;
  if (R.deadline == 0.0) R.deadline = Now_SysClock() + 600.0;
  if (!Dialog_ControlDialog.isOpen) {
    if (Now_SysClock() > R.deadline) {
      ADD_FAILURE() << "the windows did not come up";
      R.quitAsked = true;
      PostQuit_UiEvents();
    }
    return;
  }
  char* file = R.pool->file();
  switch (R.file) {
    case File::Existing:
      // An older file the quit has to replace.
      if (!std::filesystem::exists(file)) WriteFileText(file, "old");
      R.path = file;
      break;
    case File::Missing:
      std::filesystem::remove(file);
      R.path = file;
      break;
    case File::Unnamed:
      std::filesystem::remove(file);
      R.path.clear();
      file[0] = '\0';
      break;
    case File::ReadOnly:
      WriteFileText(file, Kept);
      std::filesystem::permissions(file, std::filesystem::perms(0444));
      R.path = file;
      break;
    case File::NotLoaded:
      WriteFileText(file, Kept);
      R.path = file;
      R.pool->load();
      break;
  }
  R.pool->change();
  SetScripted_UiResponder(true);
  QuitBySignal_MainMenus = true;
  PostQuit_UiEvents();
  R.quitAsked = true;
}

void StartProgram() {
  // The notebook on standard output, as headless.
  EchoToStdout_TermIO = true;
  const int32_t timer = InstallEventLoopTimer_UiEvents(0.05, 0.05, Person, nullptr);
  Run_Stellion(KindPatchClamp_StimBase, false);
  RemoveEventLoopTimer_UiEvents(timer);
}

bool Holds(const std::string& path, const std::string& text) {
  return ReadFileText(path).find(text) != std::string::npos;
}

const char* CaseName(File f) {
  switch (f) {
    case File::Existing: return "its file there";
    case File::Missing: return "its file not there";
    case File::Unnamed: return "no file named";
    case File::ReadOnly: return "its file made read-only";
    case File::NotLoaded: return "its file not loaded";
  }
  return "";
}

// The program started in a fresh user's folder, the pool changed as the case
// has its file, and quit by a signal: the file holds the change, and standard
// output (the notebook, headless) says where it went; or, for a file that
// must be kept, the file is as it was, the notebook and standard error say
// why, and the quit is marked for exit status 1.
void QuitAfterChanging(const Pool& pool, std::initializer_list<File> files) {
  whole_program::ShipBesideTheProgram();
  for (File f : files) {
    SCOPED_TRACE(CaseName(f));
    IOTestFolder home;
    ::setenv("QUORIX_HOME", home.Root().c_str(), 1);
    R = Watched{};
    R.pool = &pool;
    R.file = f;
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    whole_program::Run(std::vector<std::string>{"-nologo"}, StartProgram);
    const std::string err = ::testing::internal::GetCapturedStderr();
    const std::string out = ::testing::internal::GetCapturedStdout();
    EchoToStdout_TermIO = false;
    SetScripted_UiResponder(false);
    QuitBySignal_MainMenus = false;
    EXPECT_TRUE(R.quitAsked);
    EXPECT_NE(out.find("Answered \"Save\""), std::string::npos) << out;
    if (f == File::ReadOnly || f == File::NotLoaded) {
      EXPECT_EQ(ReadFileText(R.path), Kept);
      std::string said = std::string(pool.name) + " not saved to \"" + R.path + "\"";
      if (f == File::ReadOnly) {
        said += ": write permissions error";
      } else {
        const std::string asked = "The " + std::string(pool.name) + " file \"" + R.path + "\" could not be loaded.";
        EXPECT_NE(out.find(asked), std::string::npos) << out;
        EXPECT_NE(err.find("quorix: " + asked), std::string::npos) << err;
      }
      said += ".";
      EXPECT_NE(out.find(said), std::string::npos) << out;
      EXPECT_NE(err.find("quorix: " + said), std::string::npos) << err;
      EXPECT_TRUE(NotSavedAtQuit_MainMenus);
      continue;
    }
    EXPECT_FALSE(NotSavedAtQuit_MainMenus);

    // A pool without a file name goes under its default name into the
    // user's folder.
    const std::string path = R.path.empty() ? Text(pool.file()) : R.path;
    if (f == File::Unnamed) {
      EXPECT_EQ(std::filesystem::path(path).lexically_normal().parent_path(),
                std::filesystem::path(home / "").lexically_normal().parent_path());
    }
    EXPECT_TRUE(Holds(path, Marker)) << path;
    const std::string said = std::string(pool.name) + " saved to \"" + path + "\".";
    EXPECT_NE(out.find(said), std::string::npos) << out;
  }
}

TEST(QuitSavesPools, ThePgfPool) { QuitAfterChanging(PgfPool, {File::Existing, File::Missing, File::Unnamed}); }

TEST(QuitSavesPools, TheProtocols) { QuitAfterChanging(Protocols, {File::Existing, File::Missing}); }

TEST(QuitSavesPools, TheAnalysis) { QuitAfterChanging(Analysis, {File::Existing, File::Missing}); }

TEST(QuitSavesPools, TheSolutionBase) { QuitAfterChanging(Solutions, {File::Existing, File::Missing}); }

TEST(QuitSavesPools, NeverOverAFileThatMustBeKept) {
  for (const Pool* pool : {&PgfPool, &Protocols, &Analysis, &Solutions}) {
    SCOPED_TRACE(pool->name);
    QuitAfterChanging(*pool, {File::ReadOnly, File::NotLoaded});
  }
}

// The pools a start has loaded that hold an entry named Marker.
std::vector<std::string> PoolsHoldingTheMarker() {
  std::vector<std::string> names;
  const auto named = [](const char* name) { return std::string(name) == Marker; };
  if (FindSequence_PgfPool(PgfPoolRoot_PgfBase, Marker) != nullptr) names.push_back(PgfPool.name);
  for (int32_t n = 1; ProtocolRecord* protocol = GetProtocol_ProtBase(n); ++n)
    if (named(protocol->Name)) names.push_back(Protocols.name);
  for (int32_t n = 1; MasterRoot_OnlineBase != nullptr && n <= Entries_Tree(MasterRoot_OnlineBase); ++n)
    if (named(static_cast<MethodRecord*>(Get_Tree(MasterRoot_OnlineBase, n))->Name)) names.push_back(Analysis.name);
  for (int32_t n = 1; SolBaseRoot_SolutionDialog != nullptr && n <= Entries_Tree(SolBaseRoot_SolutionDialog); ++n)
    if (named(static_cast<SolutionRecord*>(Get_Tree(SolBaseRoot_SolutionDialog, n))->Name))
      names.push_back(Solutions.name);
  return names;
}

// Two starts in one user's folder, each a first start: the first changes
// every pool (the quit saves them, the user's own files from then on), the
// second only looks at what it loaded.
struct FirstStarts {
  bool change = false;
  bool quitAsked = false;
  double deadline = 0.0;
  std::vector<std::string> holding;  // the pools loaded with the user's entry
};
FirstStarts F;

void FirstStartPerson(int32_t, void*) {
  if (F.quitAsked) return;
  if (F.deadline == 0.0) F.deadline = Now_SysClock() + 600.0;
  if (!Dialog_ControlDialog.isOpen) {
    if (Now_SysClock() > F.deadline) {
      ADD_FAILURE() << "the windows did not come up";
      F.quitAsked = true;
      PostQuit_UiEvents();
    }
    return;
  }
  if (F.change) {
    for (const Pool* pool : {&PgfPool, &Protocols, &Analysis, &Solutions}) pool->change();
  } else {
    F.holding = PoolsHoldingTheMarker();
  }
  SetScripted_UiResponder(true);
  QuitBySignal_MainMenus = true;
  PostQuit_UiEvents();
  F.quitAsked = true;
}

void StartFirstStart() {
  EchoToStdout_TermIO = true;
  const int32_t timer = InstallEventLoopTimer_UiEvents(0.05, 0.05, FirstStartPerson, nullptr);
  Run_Stellion(KindPatchClamp_StimBase, false);
  RemoveEventLoopTimer_UiEvents(timer);
}

// The notebook of one run in the folder QUORIX_HOME names.
std::string RunFirstStart(bool change) {
  F = FirstStarts{};
  F.change = change;
  ::testing::internal::CaptureStdout();
  ::testing::internal::CaptureStderr();
  whole_program::Run(std::vector<std::string>{"-nologo"}, StartFirstStart);
  ::testing::internal::GetCapturedStderr();
  const std::string out = ::testing::internal::GetCapturedStdout();
  EchoToStdout_TermIO = false;
  SetScripted_UiResponder(false);
  QuitBySignal_MainMenus = false;
  EXPECT_TRUE(F.quitAsked);
  return out;
}

// A user's folder with pools of the user's own and no configuration (a
// first start, or the configuration removed): the start loads the user's
// pools, not the defaults shipped beside the program, and the quit leaves
// their files as they are, asking nothing about them.
TEST(QuitSavesPools, AFirstStartLoadsTheUsersOwnPools) {
  whole_program::ShipBesideTheProgram();
  IOTestFolder home;
  ::setenv("QUORIX_HOME", home.Root().c_str(), 1);
  RunFirstStart(true);
  struct Saved {
    const Pool* pool;
    std::string path;
    std::string bytes;
  };
  std::vector<Saved> saved;
  for (const Pool* pool : {&PgfPool, &Protocols, &Analysis, &Solutions}) {
    const std::string path = pool->file();
    ASSERT_TRUE(Holds(path, Marker)) << pool->name << " in " << path;
    saved.push_back({pool, path, ReadFileText(path)});
  }
  ASSERT_TRUE(std::filesystem::remove(home / "Quorix.set"));

  const std::string out = RunFirstStart(false);
  EXPECT_EQ(F.holding, (std::vector<std::string>{PgfPool.name, Protocols.name, Analysis.name, Solutions.name}));
  for (const Saved& s : saved) {
    SCOPED_TRACE(s.pool->name);
    EXPECT_EQ(ReadFileText(s.path), s.bytes) << s.path;
    EXPECT_EQ(Text(s.pool->file()), s.path);
    EXPECT_EQ(out.find(std::string("The ") + s.pool->name + " was modified"), std::string::npos) << out;
  }
}

}  // namespace
