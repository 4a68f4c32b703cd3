// The electrochemistry methods in the whole program: the delivered
// potentiostat of a first run on the simulated lab, its cell given a redox
// couple, runs a protocol holding a cyclic voltammetry event. The method's
// sequence is acquired as a series that names its method entry, and the
// method's analysis finds the couple's peaks where theory puts them.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>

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
#include "proteditor/ProtProcs.h"
#include "protocols/ProtBase.h"
#include "protocols/ProtRun.h"
#include "protocols/ProtTree.h"
#include "storage/StimBase.h"
#include "storage/Tree.h"
#include "storage/tests/IOTestFolder.h"

namespace {

struct Watched {
  int step = 0;
  bool sawAcquiring = false;
  double deadline = 0.0;
  double result[10] = {};
  char method[32] = "";
  int32_t tag = -1;
  int32_t entries = 0;
  std::string entry;
};
Watched R;
constexpr int Done = 9;
constexpr double Rate = 0.1;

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
  c.c_r = 1.0;
  c.area = 0.07;
  c.temperature = 25.0;
  return c;
}

void Finish() {
  R.step = Done;
  State_StimBase.StopLoop = true;
}

void Person(int32_t, void*) {
  if (R.deadline == 0.0) R.deadline = Now_SysClock() + 900.0;
  if (R.step != Done && Now_SysClock() > R.deadline) {
    ADD_FAILURE() << "step " << R.step << " not reached in time";
    Finish();
    return;
  }
  const ProgramState& s = State_StimBase;
  switch (R.step) {
    case 0: {
      if (!Dialog_ControlDialog.isOpen || !Dialog_PotBase.isOpen || Cell_SimLab() < 0) return;
      SetConfig_SimEchemCell(Cell_SimLab(), Couple());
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
      ProtCvParams& p = Event_ProtBase->P.Cv;
      p.Start = -0.1;
      p.Reversal1 = -0.1;
      p.Reversal2 = 0.5;
      p.Rate = Rate;
      p.AMin = 0.0;
      p.AMax = 0.5;
      p.CMin = 0.5;
      p.CMax = -0.1;
      p.Cycles = 1;
      StartProtocol_ProtRun(0, LastEvent_ProtBase, false, false);
      R.step = 1;
      return;
    }
    case 1: {
      if (s.Acquiring) R.sawAcquiring = true;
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
  const int32_t timer = InstallEventLoopTimer_UiEvents(0.05, 0.05, Person, nullptr);
  Run_Stellion(KindPotentiostat_StimBase, true);
  RemoveEventLoopTimer_UiEvents(timer);
}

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
  whole_program::Run({"-nologo"}, StartProgram);
  ASSERT_EQ(R.step, Done);
  EXPECT_TRUE(R.sawAcquiring);
  EXPECT_STREQ(R.method, "CV");
  EXPECT_EQ(R.tag, 1);
  EXPECT_EQ(R.entries, 1);
  EXPECT_EQ(R.entry.rfind("CV", 0), 0u) << R.entry;
  const double ipa = R.result[4], epa = R.result[5], ipc = R.result[6], epc = R.result[7];
  EXPECT_GE(epa - epc, 0.056) << epa << " " << epc;
  EXPECT_LE(epa - epc, 0.061) << epa << " " << epc;
  EXPECT_NEAR(0.5 * (epa + epc), 0.2, 0.002);
  const SimEchemCellConfig c = Couple();
  const double f = 96485.33212 / (8.314462618 * 298.15);
  const double randlesSevcik = 0.4463 * 96485.33212 * c.area * c.c_r * 1e-6 * std::sqrt(f * Rate * c.d_r);
  EXPECT_NEAR((ipa - c.cdl * Rate) / randlesSevcik, 1.0, 0.02) << ipa << " A, " << ipc << " A";
}

}  // namespace
