// A configuration stored with an older solution base names an external
// solution that the base of this start lacks. Every sweep would be refused
// for it, so the start says so at once, where to change it, and keeps the
// number; the person then chooses a solution of the base in the I/O Control
// window, and the next series records.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/StelInitialize.h"
#include "app/Stellion.h"
#include "app/tests/WholeProgram.h"
#include "daq/Brio.h"
#include "display/ControlDialog.h"
#include "platform/sys/SysClock.h"
#include "platform/ui/UiEvents.h"
#include "storage/Setup.h"
#include "storage/SetupProcs.h"
#include "storage/StimBase.h"
#include "storage/Tree.h"
#include "storage/tests/IOTestFolder.h"
#include "storage/tests/NotebookLines.h"
#include "tools/IOControls.h"

namespace {

constexpr int32_t Missing = 5;  // the default base holds solution 1 only

struct Watched {
  int step = 0;
  double deadline = 0.0;
  std::vector<std::string> atStart;  // the notebook once the windows are up
  int32_t keptAtStart = -1;          // the external solution then
  int32_t series = 0;                // the data set's series before the click
  int32_t sweeps = -1;               // recorded by the series after the change
};
Watched R;

int32_t Sweeps() {
  void* root = State_StimBase.Trees.DataRoot;
  int32_t sweeps = 0;
  for (int32_t g = 1; root != nullptr && g <= Entries_Tree(root); ++g)
    for (int32_t s = 1; s <= Entries_Tree(Get_Tree(root, g)); ++s) sweeps += Entries_Tree(Get_Tree(Get_Tree(root, g), s));
  return sweeps;
}

void Person(int32_t, void*) {
  const ProgramState& s = State_StimBase;
  if (R.step < 9 && Now_SysClock() > R.deadline) {
    ADD_FAILURE() << "step " << R.step << " not reached in time";
    R.step = 9;
    PostQuit_UiEvents();
    return;
  }
  switch (R.step) {
    case 0:  // the windows up: solution 1 typed into "External Solution"
      if (!Dialog_ControlDialog.isOpen || !Dialog_IOControls.isOpen) return;
      R.atStart = NotebookLines();
      R.keptAtStart = Settings_Setup.ExtSols[0];
      whole_program::Type(&Dialog_IOControls, ExtSolItem_IOControls, 1);
      R.series = Entries_Tree(s.Trees.StimRoot);
      whole_program::ClickAt(&Dialog_ControlDialog, ItemVector_ControlDialog[FirstPGItem_ControlDialog]);
      R.step = 1;
      return;
    case 1:  // the series runs and ends
      if (s.Acquiring || s.ProtocolRunning || Entries_Tree(s.Trees.StimRoot) <= R.series) return;
      R.sweeps = Sweeps();
      R.step = 9;
      PostQuit_UiEvents();
      return;
    default:
      return;
  }
}

void StartProgram() {
  ProgramKind_StimBase = KindPatchClamp_StimBase;
  AmplOnly_StimBase = false;
  InitAllModules_StelInitialize();
  ConfigurationRecord& c = Settings_Setup;
  c.ADBoard = Brio3_Brio;
  c.HoldOut = 0;
  c.CurrentIn = 0;
  c.AskForData = false;
  c.SolBaseOn = true;
  c.ShowSol = 1;
  c.IntSols[0] = 1;
  c.ExtSols[0] = Missing;
  ASSERT_TRUE(StoreSettings_SetupProcs(false, false));
  R.deadline = Now_SysClock() + 600.0;
  const int32_t timer = InstallEventLoopTimer_UiEvents(0.05, 0.05, Person, nullptr);
  Run_Stellion(KindPatchClamp_StimBase, false);
  RemoveEventLoopTimer_UiEvents(timer);
}

TEST(StoredSolution, AStartSaysOnceThatTheBaseLacksTheConfiguredSolution) {
  IOTestFolder tmp;
  ::setenv("QUORIX_HOME", tmp.Root().c_str(), 1);
  R = Watched{};
  whole_program::Run(tmp / "Quorix.set", StartProgram);
  ASSERT_EQ(R.step, 9);
  const std::vector<std::string> said = {
      "The configuration's external solution 5",
      "  is not in the Solution Base: sweeps are",
      "  refused until another is chosen in the",
      "  \"I/O Control\" window (\"External Solution\")",
      "  or in the \"Solution Changer\".",
  };
  size_t found = 0;
  size_t at = 0;
  for (size_t i = 0; i < R.atStart.size(); ++i) {
    if (R.atStart[i] != said[0]) continue;
    ++found;
    at = i;
  }
  ASSERT_EQ(found, 1u) << "said once";
  ASSERT_LE(at + said.size(), R.atStart.size());
  EXPECT_EQ(std::vector<std::string>(R.atStart.begin() + long(at), R.atStart.begin() + long(at + said.size())), said);
  // The internal solution is in the base: nothing said of it.
  for (const std::string& line : R.atStart) EXPECT_EQ(line.find("internal solution"), std::string::npos) << line;
  EXPECT_EQ(R.keptAtStart, Missing) << "the stored number is kept";
  EXPECT_GT(R.sweeps, 0) << "with a solution of the base chosen, the series records";
}

}  // namespace
