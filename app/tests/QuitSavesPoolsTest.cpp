// The whole patch-clamp program on the simulated lab, quit by a signal
// (SIGTERM, Ctrl-C) after one of its pools was changed: the quit's questions
// take their default answers ("Save"), and the pool must then be in its file,
// whether that file was there before or not, with the notebook naming where it
// went. Nobody is there to choose a file name, and a question about replacing
// the old file would be answered No.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "analysis/OnlineBase.h"
#include "app/MainMenus.h"
#include "app/Stellion.h"
#include "app/tests/WholeProgram.h"
#include "display/ControlDialog.h"
#include "pgfeditor/PgfProcs.h"
#include "protocols/ProtBase.h"
#include "protocols/ProtTree.h"
#include "runtime/TermIO.h"
#include "storage/Setup.h"
#include "storage/StimBase.h"
#include "storage/Tree.h"
#include "storage/tests/IOTestFolder.h"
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

const Pool PgfPool{"PGF-pool", [] { return Settings_Setup.PgfFile; }, CopyTestSequence};
const Pool Protocols{"Protocol", [] { return Settings_Setup.ProtocolFile; }, RenameFirstProtocol};
const Pool Analysis{"Analysis", [] { return Settings_Setup.OnlineFile; }, RenameFirstAnalysis};
const Pool Solutions{"Solution Base", [] { return Settings_Setup.SolBaseFile; }, RenameFirstSolution};

enum class File { Existing, Missing, Unnamed };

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

// The program started in a fresh user's folder, the pool changed as the case
// has its file, and quit by a signal: the file holds the change, and standard
// output (the notebook, headless) says where it went.
void QuitAfterChanging(const Pool& pool, std::initializer_list<File> files) {
  whole_program::ShipBesideTheProgram();
  for (File f : files) {
    SCOPED_TRACE(f == File::Existing  ? "its file there"
                 : f == File::Missing ? "its file not there"
                                      : "no file named");
    IOTestFolder home;
    ::setenv("QUORIX_HOME", home.Root().c_str(), 1);
    R = Watched{};
    R.pool = &pool;
    R.file = f;
    ::testing::internal::CaptureStdout();
    whole_program::Run(std::vector<std::string>{"-nologo"}, StartProgram);
    const std::string out = ::testing::internal::GetCapturedStdout();
    EchoToStdout_TermIO = false;
    SetScripted_UiResponder(false);
    QuitBySignal_MainMenus = false;
    EXPECT_TRUE(R.quitAsked);

    // A pool without a file name goes under its default name into the
    // user's folder.
    const std::string path = R.path.empty() ? Text(pool.file()) : R.path;
    if (f == File::Unnamed) {
      EXPECT_EQ(std::filesystem::path(path).lexically_normal().parent_path(),
                std::filesystem::path(home / "").lexically_normal().parent_path());
    }
    EXPECT_TRUE(Holds(path, Marker)) << path;
    EXPECT_NE(out.find("Answered \"Save\""), std::string::npos) << out;
    const std::string said = std::string(pool.name) + " saved to \"" + path + "\".";
    EXPECT_NE(out.find(said), std::string::npos) << out;
  }
}

TEST(QuitSavesPools, ThePgfPool) { QuitAfterChanging(PgfPool, {File::Existing, File::Missing, File::Unnamed}); }

TEST(QuitSavesPools, TheProtocols) { QuitAfterChanging(Protocols, {File::Existing, File::Missing}); }

TEST(QuitSavesPools, TheAnalysis) { QuitAfterChanging(Analysis, {File::Existing, File::Missing}); }

TEST(QuitSavesPools, TheSolutionBase) { QuitAfterChanging(Solutions, {File::Existing, File::Missing}); }

}  // namespace
