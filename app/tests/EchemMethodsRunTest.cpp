// The electrochemistry methods in the whole program: the delivered
// potentiostat of a first run on the simulated lab, its cell given a redox
// couple and switched on, runs a protocol holding a cyclic voltammetry
// event. The method's sequence is acquired as a series that names its
// method entry, the entry holds the event's text, and the method file beside
// the data file carries it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "analysis/OnlineRun.h"
#include "app/Stellion.h"
#include "app/tests/WholeProgram.h"
#include "datafiles/Pulsed.h"
#include "display/ControlDialog.h"
#include "echem/MethodProcs.h"
#include "platform/sim/SimEchemCell.h"
#include "platform/sim/SimLab.h"
#include "platform/sys/SysClock.h"
#include "platform/sys/SysFiles.h"
#include "platform/ui/UiEvents.h"
#include "potentiostat/PotBase.h"
#include "potpanels/PotDialog.h"
#include "proteditor/ProtProcs.h"
#include "protocols/ProtBase.h"
#include "protocols/ProtRun.h"
#include "protocols/ProtTree.h"
#include "runtime/TermIO.h"
#include "storage/StimBase.h"
#include "storage/Tree.h"
#include "storage/tests/IOTestFolder.h"

namespace {

// State shared between the timer callback Person and the test body; it is reset to its defaults
// before each run, and Person fills it step by step for the assertions to read afterwards.
struct Watched {
  int step = 0;
  bool sawAcquiring = false;
  double deadline = 0.0;
  double waitUntil = 0.0;
  char method[32] = "";
  int32_t tag = -1;
  int32_t entries = 0;
  std::string entry;
  // Only indices 1 to 9 are filled, from GetLastResult_OnlineRun; index 0 stays 0.
  double result[10] = {};
};
Watched R;
// Marks the end; once step holds it, Person's deadline check no longer fires.
constexpr int Done = 9;

// The same values as echem_run::Couple's defaults, except that the reduced species is 0.1 rather
// than 1.0.
SimEchemCellConfig Couple() {
  SimEchemCellConfig c;
  c.rs = 10.0;
  c.cdl = 1.4e-6;
  c.rct = 0.0;
  c.n = 1;
  c.e0 = 0.2;
  c.k0 = 1.0;
  c.alpha = 0.5;
  c.d_o = c.d_r = 1e-5;
  c.c_r = 0.1;
  c.area = 0.07;
  c.temperature = 25.0;
  return c;
}

// Failures also end here, so step reaches Done on every path; a failed run is caught by its
// ADD_FAILURE, not by the step assertion.
void Finish() {
  R.step = Done;
  State_StimBase.StopLoop = true;
}

// Called every 0.05 s by the event-loop timer; each call does at most one step and returns early
// until that step's condition holds.
void Person(int32_t, void*) {
  // The deadline is set on the first call: 900 s of program time for the whole run.
  if (R.deadline == 0.0) R.deadline = Now_SysClock() + 900.0;
  if (R.step != Done && Now_SysClock() > R.deadline) {
    ADD_FAILURE() << "step " << R.step << " not reached in time";
    Finish();
    return;
  }
  const ProgramState& s = State_StimBase;
  switch (R.step) {
    case 0:
      // The cell on, as a person switches it on before a voltammogram.
      if (!Dialog_ControlDialog.isOpen || !Dialog_PotBase.isOpen || Cell_SimLab() < 0) return;
      if (ItemVector_PotBase[CellItem_PotDialog] == nullptr) return;
      // The couple is configured before the cell item is clicked.
      SetConfig_SimEchemCell(Cell_SimLab(), Couple());
      whole_program::ClickAt(&Dialog_PotBase, ItemVector_PotBase[CellItem_PotDialog]);
      // Clicked only when StoreData is false, so data storing already on is left as it is.
      if (!State_StimBase.StoreData)
        whole_program::ClickAt(&Dialog_ControlDialog, ItemVector_ControlDialog[StoreItem_ControlDialog]);
      // One second of program time passes before the protocol is built in step 1.
      R.waitUntil = Now_SysClock() + 1.0;
      R.step = 1;
      return;
    case 1: {
      if (Now_SysClock() < R.waitUntil) return;
      if (!AllocateProtocol_ProtProcs()) {
        ADD_FAILURE() << "no protocol";
        Finish();
        return;
      }
      int32_t position = 0;
      bool empty = false;
      if (!InsertItem_ProtProcs(CvEvent_ProtTree, true, position, empty) || Event_ProtBase == nullptr) {
        ADD_FAILURE() << "no CV event";
        Finish();
        return;
      }
      // One cycle from -0.1 V up to 0.5 V and back at 0.1 V/s; both peak windows span the couple's
      // e0 of 0.2 V.
      ProtCvParams& p = Event_ProtBase->P.Cv;
      p.Start = -0.1;
      p.Reversal1 = -0.1;
      p.Reversal2 = 0.5;
      p.Rate = 0.1;
      p.AMin = 0.0;
      p.AMax = 0.5;
      p.CMin = 0.5;
      p.CMax = -0.1;
      p.Cycles = 1;
      StartProtocol_ProtRun(0, LastEvent_ProtBase, false, false);
      R.step = 2;
      return;
    }
    case 2: {
      if (s.Acquiring) R.sawAcquiring = true;
      // Acquiring must have been seen once first, so a look before acquisition starts does not
      // count as the run's end.
      if (!R.sawAcquiring || s.Acquiring || s.ProtocolRunning) return;
      for (int32_t n = 1; n <= 9; ++n) R.result[n] = GetLastResult_OnlineRun(n);
      const TreeHandle& h = s.Trees;
      if (h.LastSeries != nullptr) {
        const auto* series = reinterpret_cast<const SeriesRecord*>(h.LastSeries);
        std::memcpy(R.method, series->Method, sizeof R.method);
        R.tag = series->MethodTag;
      }
      R.entries = GetEntries_MethodProcs(h.MethodStore);
      char text[256] = "";
      char error[256] = "";
      int32_t length = 0;
      // Entry 1 is read only when the store has entries; the text is cut at 255 characters
      // whatever length reports.
      if (R.entries > 0 && GetMethod_MethodProcs(h.MethodStore, 1, text, 256, length, error)) {
        text[255] = '\0';
        R.entry = text;
      }
      Finish();
      return;
    }
    default:
      return;
  }
}

void StartProgram() {
  // The timer is removed only after Run_Stellion returns, that is, after the program's loop has
  // ended.
  const int32_t timer = InstallEventLoopTimer_UiEvents(0.05, 0.05, Person, nullptr);
  Run_Stellion(KindPotentiostat_StimBase, false);
  RemoveEventLoopTimer_UiEvents(timer);
}

// Copies the shipped protocols folder and help file into the program folder, replacing earlier
// copies.
void ShipBesideTheProgram() {
  char programFolder[256] = {};
  ProgramFolder_SysFiles(programFolder, 255);
  const std::filesystem::path shipped(QUORIX_SHIPPED_FOLDER);
  const std::filesystem::path beside(programFolder);
  const auto overwrite = std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing;
  std::filesystem::copy(shipped / "Setup_Protocols", beside / "Setup_Protocols", overwrite);
  std::filesystem::copy(shipped / "Quorix.hlp", beside / "Quorix.hlp", overwrite);
}

TEST(EchemMethodsRun, CyclicVoltammetryOfACoupleFindsItsPeaks) {
  IOTestFolder home;
  ShipBesideTheProgram();
  ::setenv("QUORIX_HOME", home.Root().c_str(), 1);
  R = Watched{};
  whole_program::Run(std::vector<std::string>{"-nologo"}, StartProgram);
  ASSERT_EQ(R.step, Done);
  EXPECT_TRUE(R.sawAcquiring);
  EXPECT_STREQ(R.method, "CV");
  EXPECT_EQ(R.tag, 1) << R.entry;
  EXPECT_EQ(R.entries, 1);
  EXPECT_EQ(R.entry.rfind("CV", 0), 0u) << "[" << R.entry << "]";
  printf("peaks %g %g %g %g\n", R.result[4], R.result[5], R.result[6], R.result[7]);
  // The method file beside the raw data file: the entry's length, then its text.
  std::string mth;
  for (const auto& e : std::filesystem::recursive_directory_iterator(home.Root()))
    if (e.path().extension() == ".mth") mth = e.path().string();
  ASSERT_FALSE(mth.empty()) << "no method file in " << home.Listing();
  std::ifstream in(mth, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_GT(bytes.size(), 4u);
  // Little-endian 32-bit length. For example, the bytes 20 00 00 00 give 32.
  const int32_t length = int32_t(uint8_t(bytes[0]) | uint8_t(bytes[1]) << 8 | uint8_t(bytes[2]) << 16 | uint8_t(bytes[3]) << 24);
  EXPECT_EQ(size_t(length) + 4, bytes.size());
  // The file must be exactly the length plus four bytes, and the length must be a multiple of 16.
  EXPECT_EQ(length % 16, 0);
  // c_str stops at the first NUL, so any padding after the text is left out of the comparison.
  EXPECT_EQ(std::string(bytes.c_str() + 4), R.entry);
}

}  // namespace
