// The whole program on the simulated board, started on a stimulus pool one of
// whose sequences is damaged (the shipped multi-sequence pool with 134,217,743
// sweeps in "IV"): the start-up names the sequence in the notebook and goes
// on without it, and each of the other sequences runs its series from its
// button in the control window (one start of the program per sequence).
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/StelInitialize.h"
#include "app/Stellion.h"
#include "app/tests/WholeProgram.h"
#include "daq/Brio.h"
#include "display/ControlDialog.h"
#include "pgfeditor/PgfBase.h"
#include "stimulus/Stim.h"
#include "storage/SetupProcs.h"
#include "storage/StimBase.h"
#include "storage/Tree.h"
#include "storage/tests/IOTestFolder.h"
#include "storage/tests/NotebookLines.h"

namespace {

std::string Name(const char* chars, size_t capacity) { return std::string(chars, strnlen(chars, capacity)); }

// What the person saw and did, filled in while the program runs.
struct Watched {
  std::string pool;
  int32_t row = 0;  // the sequence button to press
  int step = 0;
  bool named = false;                // the notebook named the damaged sequence
  std::vector<std::string> offered;  // the pool's sequences once the windows are up
  int32_t series = 0;                // the series of the data set before the button
  std::string ran;                   // the sequence of the series that ran
  double deadline = 0.0;
};
Watched R;

using whole_program::ClickAt;

bool NotebookHas(const std::string& text) {
  for (const std::string& line : NotebookLines())
    if (line.find(text) != std::string::npos) return true;
  return false;
}

// The person, looking at the screen every 50 ms of the program's time: the
// button of one sequence, its series, then quit.
void Person(int32_t, void*) {
  const ProgramState& s = State_StimBase;
  if (R.step < 3 && Now_SysClock() > R.deadline) {
    ADD_FAILURE() << "step " << R.step << " not reached in time";
    R.step = 3;
    PostQuit_UiEvents();
    return;
  }
  switch (R.step) {
    case 0:  // the windows are up: a click brings the control window to the front
      if (!Dialog_ControlDialog.isOpen) return;
      R.named = NotebookHas("Damaged sequence \"IV\" not loaded from \"" + R.pool +
                            "\": NumberSweeps 134217743 is outside 1..32767.");
      for (int32_t n = 1; n <= Entries_Tree(PgfPoolRoot_PgfBase); ++n)
        R.offered.push_back(Name(Sequence_Stim(PgfPoolRoot_PgfBase, n)->EntryName, EntryNameLength_Stim));
      ClickAt(&Dialog_ControlDialog, ItemVector_ControlDialog[StatusItem_ControlDialog]);
      R.step = 1;
      return;
    case 1:  // the sequence's button
      if (FrontWindow_UiWindows() != Dialog_ControlDialog.macWindow) return;
      R.series = Entries_Tree(s.Trees.StimRoot);
      ClickAt(&Dialog_ControlDialog, ItemVector_ControlDialog[FirstPGItem_ControlDialog + 2 * (R.row - 1)]);
      R.step = 2;
      return;
    case 2: {  // the series runs and ends; the data set keeps a copy of its sequence
      void* root = s.Trees.StimRoot;
      if (s.Acquiring || s.ProtocolRunning || Entries_Tree(root) <= R.series) return;
      R.ran = Name(Sequence_Stim(root, Entries_Tree(root))->EntryName, EntryNameLength_Stim);
      PostQuit_UiEvents();
      R.step = 3;
      return;
    }
    default:
      return;
  }
}

void StartProgram() {
  ProgramKind_StimBase = KindPatchClamp_StimBase;
  AmplOnly_StimBase = false;
  InitAllModules_StelInitialize();
  Settings_Setup.ADBoard = Brio3_Brio;
  Settings_Setup.HoldOut = 0;
  Settings_Setup.CurrentIn = 0;
  Settings_Setup.AskForData = false;
  Assign_Strings(Settings_Setup.PgfFile, ConstStringRef(R.pool.c_str(), int32_t(R.pool.size())));
  ASSERT_TRUE(StoreSettings_SetupProcs(false, false));
  R.deadline = Now_SysClock() + 600.0;
  const int32_t timer = InstallEventLoopTimer_UiEvents(0.05, 0.05, Person, nullptr);
  Run_Stellion(KindPatchClamp_StimBase, false);
  RemoveEventLoopTimer_UiEvents(timer);
}


// Starts the program on the pool and presses the button of row.
void RunPressing(const std::string& pool, int32_t row) {
  IOTestFolder tmp;
  R = Watched{};
  R.pool = pool;
  R.row = row;
  whole_program::Run(tmp / "Quorix.set", StartProgram);
}

TEST(DamagedPool, TheStartUpNamesTheDamagedSequenceAndTheOthersRun) {
  IOTestFolder tmp;
  const std::string pool = tmp / "Pool.pgf";
  std::filesystem::copy_file(DAMAGED_POOL, pool);
  const std::vector<std::string> others = {"Test", "Ramp"};
  for (int32_t row = 1; row <= int32_t(others.size()); ++row) {
    RunPressing(pool, row);
    EXPECT_EQ(R.step, 3) << row;
    EXPECT_TRUE(R.named) << "the notebook names the damaged sequence";
    EXPECT_EQ(R.offered, others);
    EXPECT_EQ(R.ran, others[size_t(row - 1)]) << "the sequence of button " << row << " ran its series";
  }
}

}  // namespace
