// The whole program with a grating monochromator on the simulated board, as a
// person calibrates it: the "Photometry" window's calibration shown, "Scan"
// at the lamp's 380 nm line and at its 505 nm line (the band-pass in the
// light path swapped between the two), "Compute Factors", then a wavelength
// typed into the window reaches the light source.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>

#include "app/StelInitialize.h"
#include "app/Stellion.h"
#include "app/tests/WholeProgram.h"
#include "appenv/ModMenus.h"
#include "browser/tests/ScreenPlaces.h"
#include "daq/Brio.h"
#include "dialogs/ModDialog.h"
#include "photometry/Photometry.h"
#include "platform/sim/SimLight.h"
#include "platform/sys/SysClock.h"
#include "platform/ui/UiEvents.h"
#include "platform/ui/UiResponder.h"
#include "platform/ui/UiWindows.h"
#include "storage/Setup.h"
#include "storage/SetupProcs.h"
#include "storage/StimBase.h"
#include "storage/tests/IOTestFolder.h"

namespace {

// The grating the world hides from the program (its defaults are 1.82 and 0.0725).
constexpr double GratingOffset = 1.79;
constexpr double GratingSlope = 0.0738;

std::string World() {
  char text[512];
  std::snprintf(text, sizeof text,
                "[board]\nkind = brio3\nloopback = no\n"
                "[light]\nkind = monochromator\ndac = 1\ngrating_offset = %g\ngrating_slope = %g\n"
                "[fluorcell]\nemit1 = 1\ndark = 0.02\nreference = yes\nreference_band = 380\n",
                GratingOffset, GratingSlope);
  return text;
}

// What the person saw and did, filled in while the program runs.
constexpr int Done = 9;

struct Watched {
  int step = 0;
  double deadline = 0.0;
  double settled = 0.0;
  std::string failure;
  double volt1 = 0.0, volt2 = 0.0;     // what the two scans found
  double truth1 = 0.0, truth2 = 0.0;   // the world's voltages of the two lines
  double slope = 0.0, offset = 0.0;    // the factors computed
  double wavelength = 0.0;             // at the source after the typed 340 nm
  bool calibrationShown = false;
};
Watched R;
bool released = false;

using whole_program::ClickAt;
using world::MenuItemStarting;

DialogItem* Named(const char* name) {
  DialogRecord* d = &Dialog_Photometry;
  for (int32_t i = 1; d->items != nullptr && i <= d->lastItem; ++i)
    if (std::string(d->items[i]->name) == name) return d->items[i];
  return nullptr;
}

void Click(const char* name) {
  DialogItem* item = Named(name);
  if (item == nullptr || !item->isVisibleItem) {
    R.failure = std::string("no item ") + name + " to click";
    R.step = 99;
    PostQuit_UiEvents();
    return;
  }
  ClickAt(&Dialog_Photometry, item);
}

int16_t MenuNamed(const std::string& name) {
  for (int16_t m = 1; m <= MaxMenus_ModMenus; ++m) {
    char text[NameLength_ModMenus] = "";
    GetMenuName_ModMenus(m, text);
    if (name == text) return m;
  }
  return 0;
}

// The band-pass in front of the detector, swapped by the person.
void Band(double nm) {
  SimFluorCellConfig cell = Cell_SimLight();
  cell.reference_band = nm;
  SetCell_SimLight(cell);
}

void Person(int32_t, void*) {
  PhotometryParameters& p = *Params_Photometry;
  if (R.step < Done && Now_SysClock() > R.deadline) {
    R.failure = "step " + std::to_string(R.step) + " not reached in time";
    R.step = 99;
    PostQuit_UiEvents();
    return;
  }
  switch (R.step) {
    case 0: {  // the window is up, behind others: chosen in the Windows menu
      if (!Dialog_Photometry.isOpen || !Dialog_Photometry.isShown) return;
      const int16_t menu = MenuNamed("Windows");
      const int16_t item = menu > 0 ? MenuItemStarting(menu, "Photometry") : int16_t(0);
      if (item == 0) {
        R.failure = "no Photometry in the Windows menu";
        R.step = 99;
        PostQuit_UiEvents();
        return;
      }
      PostMenuChoice_UiEvents(menu, item);
      R.step = 1;
      return;
    }
    case 1:  // its calibration shown
      if (FrontWindow_UiWindows() != Dialog_Photometry.macWindow) return;
      Click("ShowCalib");
      R.step = 2;
      return;
    case 2:  // the line at 380 nm passes the filter: the first scan
      if (!Named("Scan1")->isVisibleItem || !Named("ScanWindow")->isVisibleItem) return;
      R.calibrationShown = true;
      Band(380.0);
      p.Volt1 = p.Volt2 = 0.0;
      Click("Scan1");
      R.step = 3;
      return;
    case 3:  // then the line at 505 nm: the second scan
      if (p.Volt1 == 0.0) return;
      R.volt1 = p.Volt1;
      Band(505.0);
      Click("Scan2");
      R.step = 4;
      return;
    case 4:
      if (p.Volt2 == 0.0) return;
      R.volt2 = p.Volt2;
      p.FSlope = 0.0;
      Click("ComputeFactors");
      R.step = 5;
      return;
    case 5: {  // a press on the wavelength field, a while after the last click
               // (not a double click), makes it the current one
      if (p.FSlope == 0.0) return;
      if (R.settled == 0.0) {
        R.slope = p.FSlope;
        R.offset = p.FOffset;
        R.settled = Now_SysClock() + 1.0;
      }
      if (Now_SysClock() < R.settled) return;
      int16_t h = 0, v = 0;
      whole_program::At(&Dialog_Photometry, Named("Wavelength"), 0.5, 0.5, h, v);
      PostMouseMove_UiEvents(h, v, 0);
      PostMouseDown_UiEvents(h, v, 0);
      R.step = 6;
      return;
    }
    case 6: {  // released; Enter opens it for typing, Return takes the typed value
      int16_t h = 0, v = 0;
      whole_program::At(&Dialog_Photometry, Named("Wavelength"), 0.5, 0.5, h, v);
      if (!released) {
        PostMouseUp_UiEvents(h, v, 0);
        released = true;
        return;
      }
      DialogItem* field = Named("Wavelength");
      if (Dialog_Photometry.currentItem < 1 || Dialog_Photometry.items[Dialog_Photometry.currentItem] != field) return;
      PostKey_UiEvents(KeyPadEnter_UiEvents, 3, 0);
      PostText_UiEvents("340");
      PostKey_UiEvents(KeyReturn_UiEvents, '\r', 0);
      R.step = 7;
      return;
    }
    case 7:  // once it is taken the source settles
      if (std::abs(p.WaveLength0 - 340.0) > 1e-9) return;
      R.settled = Now_SysClock() + 0.5;
      R.step = 8;
      return;
    case 8:
      if (Now_SysClock() < R.settled) return;
      R.wavelength = Wavelength_SimLight(Now_SysClock());
      R.truth1 = VoltsFor_SimLight(380.0);
      R.truth2 = VoltsFor_SimLight(505.0);
      R.step = Done;
      PostQuit_UiEvents();
      return;
    default:
      return;
  }
}

std::string SettingsPath;

void StartProgram() {
  ProgramKind_StimBase = KindPatchClamp_StimBase;
  AmplOnly_StimBase = false;
  InitAllModules_StelInitialize();
  ConfigurationRecord& s = Settings_Setup;
  s.ADBoard = Brio3_Brio;
  s.HoldOut = 0;
  s.CurrentIn = 0;
  s.AskForData = false;
  s.SolBaseOn = false;
  s.PhotoKind = 1;
  s.PhotoShow = true;
  // The TILL defaults: excitation on DAC 1, the emission on AD 1.
  InitParams_Photometry(*Params_Photometry, 1);
  ASSERT_TRUE(StoreSettings_SetupProcs(false, false));
  R.deadline = Now_SysClock() + 600.0;
  const int32_t timer = InstallEventLoopTimer_UiEvents(0.05, 0.05, Person, nullptr);
  Run_Stellion(KindPatchClamp_StimBase, false);
  RemoveEventLoopTimer_UiEvents(timer);
}

TEST(PhotometryOnScreen, ScanAndComputeFactorsFindTheGratingAndATypedWavelengthReachesTheSource) {
  IOTestFolder tmp;
  R = Watched{};
  released = false;
  const std::string world = tmp / "light.world";
  std::ofstream(world) << World();
  SettingsPath = tmp / "Quorix.set";
  whole_program::Run({SettingsPath, "-nologo"}, world, StartProgram);

  ASSERT_EQ(R.failure, "");
  ASSERT_EQ(R.step, Done);
  EXPECT_TRUE(R.calibrationShown);
  // Each scan finds its line within one step of the scan (20 V in 398 steps).
  const double step = 20.0 / 398.0;
  EXPECT_NEAR(R.volt1, R.truth1, step);
  EXPECT_NEAR(R.volt2, R.truth2, step);
  // The factors are the world's grating within what one step allows.
  EXPECT_NEAR(R.slope, GratingSlope, 0.02 * GratingSlope);
  EXPECT_NEAR(R.offset, GratingOffset, 0.02);
  EXPECT_NEAR(R.wavelength, 340.0, 1.0);
}

}  // namespace
