// The whole potentiostat program running a cyclic voltammogram as a person
// does: a Zento 70 USB on the Tavi 4+4 with a reversible one-electron couple
// on its disk electrode (the cell's solution resistance and double layer in
// front of it), the cell switched on in the potentiostat window, a new data
// file, and a protocol holding one CV event started from the control
// window's protocol button. The notebook's peaks must be the couple's: a
// separation near 59 mV around E0 and the Randles-Sevcik current.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "app/StelInitialize.h"
#include "app/Stellion.h"
#include "app/tests/WholeProgram.h"
#include "appenv/ModMenus.h"
#include "browser/tests/ScreenPlaces.h"
#include "daq/Brio.h"
#include "display/ControlDialog.h"
#include "dialogs/ModDialog.h"
#include "platform/sys/SysClock.h"
#include "platform/ui/UiEvents.h"
#include "potentiostat/ZentoTypes.h"
#include "potpanels/PotDialog.h"
#include "potpanels/PotDialogInternal.h"
#include "storage/Setup.h"
#include "storage/SetupProcs.h"
#include "storage/StimBase.h"
#include "storage/Tree.h"
#include "storage/tests/IOTestFolder.h"
#include "storage/tests/NotebookLines.h"

namespace {

// The couple and its cell.
constexpr double E0 = 0.2;
constexpr double Concentration = 1.0;  // mM, all reduced
constexpr double D = 1e-5;             // cm^2/s
constexpr double Area = 0.07;          // cm^2
constexpr double Cdl = 1.4e-6;
constexpr double Rs = 10.0;
constexpr double Celsius = 25.0;
constexpr double Rate = 0.1;  // V/s

std::string World() {
  char text[1024];
  std::snprintf(text, sizeof text,
                "[tavi44]\nloopback = no\n"
                "[echem]\nrs = %g\ncdl = %g\nn = 1\ne0 = %g\nk0 = 1\nalpha = 0.5\n"
                "d_o = %g\nd_r = %g\nc_o = 0\nc_r = %g\narea = %g\ntemperature = %g\n"
                "[zento70]\ntavi44 = 1\nletter = L\ndisk_cell = 1\n",
                Rs, Cdl, E0, D, D, Concentration, Area, Celsius);
  return text;
}

// The protocol: one CV between -0.1 and 0.5 V, its peaks searched on the
// rising ramp above -0.05 V and on the falling one below 0.45 V.
std::string Protocols() {
  char cv[512];
  std::snprintf(cv, sizeof cv,
                "CV  ( 0.000s): Start=-0.100V, Rev1=-0.100V, Rev2=0.500V, Rate=%gV, "
                "Amin=-0.050V, Amax=0.500V, Cmin=0.450V, Cmax=-0.100V\n",
                Rate);
  return std::string("PROTOCOL-FILE 9\n\nPROTOCOL  \"Voltammetry\"\nREPEAT  ( 0.000s): Owner=\"CV\"\n") + cv +
         "END_REPEAT\n";
}

// The window's current-range list: its entry for the 100 uA range (1e5 V/A),
// where the couple's ~19 uA peak is a fifth of full scale.
constexpr int32_t RangeIndex = 7;
constexpr double RangeGain = 1e5;

// Chooses an entry of the potentiostat window's current-range list as a
// click on it does.
void ChooseCurrentRange(int32_t index) {
  ItemValueRecord step{};
  Assign_Strings(step.dialogName, Dialog_PotBase.items[IRangeItem_PotDialog]->name);
  step.item = int16_t(IRangeItem_PotDialog);
  step.value.words.index = int16_t(index);
  PlaybackItem_ModDialog(&Dialog_PotBase, step, true);
}

struct Watched {
  int step = 0;
  double deadline = 0.0;
  bool sawRunning = false;
  size_t notebookMark = 0;
  std::vector<std::string> notebook;  // the lines the run wrote
  int32_t series = 0, sweeps = 0;     // in the data tree after the run
  double currentGain = 0.0;           // the program's volts per ampere during the run
};
Watched R;

constexpr int Done = 9;

void Finish() {
  R.step = Done;
  PostQuit_UiEvents();
}

void Person(int32_t, void*) {
  if (R.step < Done && Now_SysClock() > R.deadline) {
    ADD_FAILURE() << "step " << R.step << " not reached in time";
    Finish();
    return;
  }
  const ProgramState& s = State_StimBase;
  switch (R.step) {
    case 0:  // the windows up: the cell on, a new data file
      if (!Dialog_ControlDialog.isOpen || !Dialog_PotBase.isOpen || ItemVector_PotBase[CellItem_PotDialog] == nullptr)
        return;
      whole_program::ClickAt(&Dialog_PotBase, ItemVector_PotBase[CellItem_PotDialog]);
      ChooseCurrentRange(RangeIndex);
      PostMenuChoice_UiEvents(FileMenu_ModMenus, world::MenuItemStarting(FileMenu_ModMenus, "New..."));
      R.step = 1;
      return;
    case 1:  // the protocol from its button
      if (!s.Trees.DataFile.open) return;
      R.notebookMark = NotebookLines().size();
      whole_program::ClickAt(&Dialog_ControlDialog, ItemVector_ControlDialog[FirstPrItem_ControlDialog]);
      R.step = 2;
      return;
    case 2:
      if (s.ProtocolRunning || s.Acquiring) {
        R.sawRunning = true;
        R.currentGain = State_ZentoTypes.CurrentGain;
        return;
      }
      if (!R.sawRunning) return;
      {
        const std::vector<std::string> all = NotebookLines();
        for (size_t i = R.notebookMark; i < all.size(); ++i) R.notebook.push_back(all[i]);
      }
      {
        void* root = s.Trees.DataRoot;
        void* group = root != nullptr && Entries_Tree(root) > 0 ? Get_Tree(root, Entries_Tree(root)) : nullptr;
        R.series = group != nullptr ? Entries_Tree(group) : -1;
        void* series = R.series > 0 ? Get_Tree(group, R.series) : nullptr;
        R.sweeps = series != nullptr ? Entries_Tree(series) : -1;
      }
      Finish();
      return;
    default:
      return;
  }
}

void StartProgram() {
  ProgramKind_StimBase = KindPotentiostat_StimBase;
  AmplOnly_StimBase = false;
  InitAllModules_StelInitialize();
  Settings_Setup.ADBoard = Tavi44_Brio;
  Settings_Setup.ActiveAmpl = 3;
  Settings_Setup.AskForData = false;
  ASSERT_TRUE(StoreSettings_SetupProcs(false, false));
  R.deadline = Now_SysClock() + 900.0;
  const int32_t timer = InstallEventLoopTimer_UiEvents(0.05, 0.05, Person, nullptr);
  Run_Stellion(KindPotentiostat_StimBase, false);
  RemoveEventLoopTimer_UiEvents(timer);
}

// A number as the notebook writes it, "18.941u".
double EngineeringValue(const std::string& text) {
  size_t used = 0;
  const double value = std::stod(text, &used);
  const std::string rest = text.substr(used);
  // The notebook writes micro as the Mac's single-byte sign.
  const std::string prefixes = "fpn\xB5m kMG";
  const size_t at = rest.empty() ? std::string::npos : prefixes.find(rest[0] == 'u' ? '\xB5' : rest[0]);
  return at == std::string::npos ? value : value * std::pow(1000.0, double(at) - 5.0);
}

class VoltammetryOnScreen : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    static IOTestFolder tmp;
    R = Watched{};
    std::string home = tmp.Root();
    if (!home.empty() && home.back() == '/') home.pop_back();
    ::setenv("QUORIX_HOME", home.c_str(), 1);
    const std::string world = tmp / "couple.world";
    std::ofstream(world) << World();
    std::ofstream(tmp / "DefProtPot.pro") << Protocols();
    whole_program::Run({tmp / "Quorix.set", "-nologo"}, world, StartProgram);
  }
  void SetUp() override { ASSERT_EQ(R.step, Done); }
};

// The notebook's results line under its header, split at the commas.
std::vector<std::string> ResultsRow() {
  for (size_t i = 0; i + 1 < R.notebook.size(); ++i) {
    if (R.notebook[i].find("I-Peak_a[A]") == std::string::npos) continue;
    std::vector<std::string> fields;
    std::string field;
    for (char c : R.notebook[i + 1] + ",") {
      if (c != ',') {
        if (c != ' ') field += c;
        continue;
      }
      fields.push_back(field);
      field.clear();
    }
    return fields;
  }
  return {};
}

// The voltammogram is one sweep of a few thousand samples, recorded on the
// continuous path: its series stays in the data file with that sweep.
TEST_F(VoltammetryOnScreen, TheSeriesKeepsItsSweep) {
  EXPECT_EQ(R.series, 1);
  EXPECT_EQ(R.sweeps, 1);
}

TEST_F(VoltammetryOnScreen, TheNotebookShowsTheCouplesPeaks) {
  EXPECT_DOUBLE_EQ(R.currentGain, RangeGain) << "the range chosen in the window";
  // Sweep, rate, I-Peak_a, E-Peak_a, I-Peak_c, E-Peak_c.
  const std::vector<std::string> row = ResultsRow();
  ASSERT_EQ(row.size(), 6u) << "the CV's peaks in the notebook";
  const double ipa = EngineeringValue(row[2]);
  const double epa = EngineeringValue(row[3]);
  const double ipc = EngineeringValue(row[4]);
  const double epc = EngineeringValue(row[5]);
  EXPECT_NEAR(EngineeringValue(row[1]), Rate, 1e-6);
  // A reversible one-electron couple: 57-59 mV between the peaks, E0 between them.
  EXPECT_GE(epa - epc, 0.056) << epa << " " << epc;
  EXPECT_LE(epa - epc, 0.061) << epa << " " << epc;
  EXPECT_NEAR(0.5 * (epa + epc), E0, 0.002);
  // The anodic peak less the double layer's charging current is Randles-Sevcik's.
  const double F = 96485.33212, Rgas = 8.314462618, T = Celsius + 273.15;
  const double randlesSevcik = 0.4463 * F * Area * Concentration * 1e-6 * std::sqrt(F * Rate * D / (Rgas * T));
  EXPECT_NEAR((ipa - Cdl * Rate) / randlesSevcik, 1.0, 0.02) << ipa;
  EXPECT_LT(ipc, 0.0);
}

}  // namespace
