// The whole program on the simulated board, as a person uses it: a series
// started with a sequence button of the control window shows its traces in
// the oscilloscope, and the oscilloscope's Copy with shift held writes a
// picture file that the PICT walker decodes.
#include <cairo.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "app/ExecStellion.h"
#include "app/StelInitialize.h"
#include "app/Stellion.h"
#include "appenv/Graphics.h"
#include "appenv/MacEnv.h"
#include "appenv/ModMenus.h"
#include "daq/Brio.h"
#include "datafiles/Pulsed.h"
#include "dialogs/ModDialog.h"
#include "dialogs/ModDialogTools.h"
#include "display/ControlDialog.h"
#include "display/Display.h"
#include "display/OsciDialog.h"
#include "platform/display/DisplayScreen.h"
#include "platform/sys/SysClock.h"
#include "platform/sim/SimWorld.h"
#include "platform/ui/UiEvents.h"
#include "platform/ui/UiResponder.h"
#include "platform/ui/UiWindows.h"
#include "runtime/TermIO.h"
#include "storage/SetupProcs.h"
#include "storage/StimBase.h"
#include "storage/tests/IOTestFolder.h"
#include "app/tests/ProgramOnSim.h"
#include "terminal/EditMenus.h"
#include "platform/gfx/tests/PictWalker.h"

namespace {

struct Rgb {
  int r, g, b;
  bool operator==(const Rgb&) const = default;
};

// What the person saw and did, filled in while the program runs.
struct Watched {
  std::string folder;
  int step = 0;
  bool sawAcquiring = false;
  bool drew = false;
  int32_t traceColumns = 0;   // columns of the page holding a pixel of the trace's colour
  int32_t pageColumns = 0;
  int32_t samplesOnTheirRow = 0;  // samples checked whose row shows the trace's colour
  int32_t samplesChecked = 0;
  double deadline = 0.0;
};
Watched R;

// The point at the given fractions of an item, in global coordinates.
void At(DialogRecord* dialog, DialogItem* item, double fx, double fy, int16_t& h, int16_t& v) {
  const GfxRect& f = item->frame;
  int32_t gh = 0, gv = 0;
  LocalToGlobal_ModDialogTools(dialog, int32_t(f.left + fx * (f.right - f.left)),
                               int32_t(f.top + fy * (f.bottom - f.top)), gh, gv);
  h = int16_t(gh);
  v = int16_t(gv);
}
void ClickAt(DialogRecord* dialog, DialogItem* item) {
  int16_t h = 0, v = 0;
  At(dialog, item, 0.5, 0.5, h, v);
  PostMouseMove_UiEvents(h, v, 0);
  PostClick_UiEvents(h, v, 0);
}

Rgb PixelOf(cairo_surface_t* png, int32_t h, int32_t v) {
  if (h < 0 || v < 0 || h >= cairo_image_surface_get_width(png) || v >= cairo_image_surface_get_height(png))
    return {-1, -1, -1};
  const unsigned char* data = cairo_image_surface_get_data(png);
  uint32_t p = 0;
  std::memcpy(&p, data + v * cairo_image_surface_get_stride(png) + h * 4, 4);
  return {int((p >> 16) & 0xFF), int((p >> 8) & 0xFF), int(p & 0xFF)};
}

// The saved screen read back: the trace's pixels along the page, and at the
// rows its slot's Y range gives for its samples.
void LookAtTheScreen() {
  const std::string file = R.folder + "/screen.png";
  ASSERT_EQ(SaveScreen_DisplayScreen(file.c_str()), 0);
  cairo_surface_t* png = cairo_image_surface_create_from_png(file.c_str());
  ASSERT_EQ(cairo_surface_status(png), CAIRO_STATUS_SUCCESS);
  const RGBColor& c = Settings_Setup.TraceRGB[1];
  const Rgb colour{c.red >> 8, c.green >> 8, c.blue >> 8};
  GraphicsWindow* w = GetOnScreenWindow_Display();
  const DisplaySlot& s = State_StimBase.Displays[1];
  auto* trace = reinterpret_cast<TraceRecord*>(s.SlotTrace);
  if (w == nullptr || trace == nullptr || s.SlotBuffer == nullptr || !(s.Xend > s.Xstart) || !(s.Ymax > s.Ymin)) {
    cairo_surface_destroy(png);
    return;
  }
  SetScaling_Graphics(w, s.Xstart, s.Ymin, s.Xend, s.Ymax);
  int32_t left = 0, right = 0, top = 0, bottom = 0;
  WindowToGlobal_Graphics(w, s.Xstart, s.Ymax, left, top);
  WindowToGlobal_Graphics(w, s.Xend, s.Ymin, right, bottom);
  for (int32_t h = left + 1; h < right - 1; ++h) {
    ++R.pageColumns;
    for (int32_t v = top; v <= bottom; ++v)
      if (PixelOf(png, h, v) == colour) {
        ++R.traceColumns;
        break;
      }
  }
  const auto* samples = static_cast<const float*>(s.SlotBuffer);
  const int32_t points = trace->LoadedPoints;
  for (int32_t k = 1; k <= 9 && points > 10; ++k) {
    const int32_t i = points * k / 10;
    const double x = trace->TimeOffset + (trace->FirstLoaded + i) * trace->XInterval;
    const double y = samples[i];
    if (x <= s.Xstart || x >= s.Xend || y <= s.Ymin || y >= s.Ymax) continue;
    int32_t h = 0, v = 0;
    WindowToGlobal_Graphics(w, x, y, h, v);
    ++R.samplesChecked;
    bool seen = false;
    for (int32_t dh = -1; dh <= 1; ++dh)
      for (int32_t dv = -1; dv <= 1; ++dv) seen = seen || PixelOf(png, h + dh, v + dv) == colour;
    R.samplesOnTheirRow += seen ? 1 : 0;
  }
  cairo_surface_destroy(png);
}

// The person, looking at the screen every 50 ms of the program's time.
void Person(int32_t, void*) {
  const ProgramState& s = State_StimBase;
  if (R.step < 5 && Now_SysClock() > R.deadline) {
    ADD_FAILURE() << "step " << R.step << " not reached in time";
    R.step = 5;
    PostQuit_UiEvents();
    return;
  }
  switch (R.step) {
    case 0:  // the windows are up: a click brings the control window to the front
      if (!Dialog_ControlDialog.isOpen || !Dialog_OsciDialog.isOpen) return;
      // A colour nothing else on the screen has (the first trace's is black).
      Settings_Setup.TraceRGB[1] = RGBColor{0xFFFF, 0, 0xFFFF};
      ClickAt(&Dialog_ControlDialog, ItemVector_ControlDialog[StatusItem_ControlDialog]);
      R.step = 1;
      return;
    case 1:  // then presses its first sequence button
      if (FrontWindow_UiWindows() != Dialog_ControlDialog.macWindow) return;
      ClickAt(&Dialog_ControlDialog, ItemVector_ControlDialog[FirstPGItem_ControlDialog]);
      R.step = 2;
      return;
    case 2:  // the series runs, then ends
      if (s.Acquiring) R.sawAcquiring = true;
      if (!R.sawAcquiring || s.Acquiring || s.ProtocolRunning) return;
      R.drew = s.Trees.LastValid;
      LookAtTheScreen();
      // The oscilloscope to the front by a click on its statistics line.
      ClickAt(&Dialog_OsciDialog, ItemVector_OsciBase[Statistics_OsciDialog]);
      R.step = 3;
      return;
    case 3:  // Copy with shift held, the picture file named in the question
      if (FrontWindow_UiWindows() != Dialog_OsciDialog.macWindow) return;
      PushPath_UiResponder(R.folder + "/Scope.Pict");
      PostKeyDown_UiEvents(KeyShift_UiEvents, 0, ShiftKey_UiEvents);
      PostMenuChoice_UiEvents(EditMenu_ModMenus, CopyItem_EditMenus);
      R.step = 4;
      return;
    case 4:
      if (!std::filesystem::exists(R.folder + "/Scope.Pict")) return;
      PostKeyUp_UiEvents(KeyShift_UiEvents, 0, 0);
      PostQuit_UiEvents();
      R.step = 5;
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
  Settings_Setup.ADBoard = Brio3_Brio;
  // The amplifier's stimulus output and current input on the board's first
  // channels, as a configured set-up has them.
  Settings_Setup.HoldOut = 0;
  Settings_Setup.CurrentIn = 0;
  Settings_Setup.AskForData = false;
  ASSERT_TRUE(StoreSettings_SetupProcs(false, false));
  R.deadline = Now_SysClock() + 600.0;
  const int32_t timer = InstallEventLoopTimer_UiEvents(0.05, 0.05, Person, nullptr);
  Run_Stellion(KindPatchClamp_StimBase, false);
  RemoveEventLoopTimer_UiEvents(timer);
}

bool Has(const std::vector<std::string>& lines, const std::string& text) {
  for (const std::string& line : lines)
    if (line.find(text) != std::string::npos) return true;
  return false;
}

TEST(SeriesOnScreen, ASeriesFromTheControlWindowIsDrawnInTheOscilloscopeAndCopiedAsAPicture) {
  IOTestFolder tmp;
  R = Watched{};
  R.folder = tmp.Root();
  if (!R.folder.empty() && R.folder.back() == '/') R.folder.pop_back();
  SettingsPath = tmp / "Quorix.set";
  // The program's time is virtual: its waits take no real time.
  std::string message;
  ASSERT_TRUE(world::RunProgramOnSim(SettingsPath, StartProgram, message)) << message;

  EXPECT_EQ(R.step, 5);
  EXPECT_TRUE(R.sawAcquiring) << "the sequence button started a series";
  EXPECT_TRUE(R.drew) << "the display drew the series";
  // The trace runs across the page, and its samples sit at their rows.
  EXPECT_GT(R.pageColumns, 200);
  EXPECT_GT(R.traceColumns, R.pageColumns * 9 / 10);
  EXPECT_GE(R.samplesChecked, 5);
  EXPECT_EQ(R.samplesOnTheirRow, R.samplesChecked);

  const std::vector<std::string> lines = WalkPicture_PictWalker(R.folder + "/Scope.Pict");
  ASSERT_FALSE(lines.empty());
  EXPECT_FALSE(Has(lines, "walker failed"));
  const RGBColor& c = Settings_Setup.TraceRGB[1];
  char colour[64];
  std::snprintf(colour, sizeof colour, "rgbFg %04x %04x %04x", c.red, c.green, c.blue);
  EXPECT_TRUE(Has(lines, colour)) << "the trace's colour " << colour;
  EXPECT_TRUE(Has(lines, "shortComment 140")) << "the polyline's group";
}

}  // namespace
