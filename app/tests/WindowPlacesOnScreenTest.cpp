// The whole program's windows moved by a person, as in a window: each one
// dragged by its title bar, then the program quits with its default answer
// ("Save and Exit"). At the next start every window is where it was left,
// and on a smaller screen every one of them is on it.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "analysiseditor/OnlineDialog.h"
#include "app/IconWindow.h"
#include "app/StelInitialize.h"
#include "app/Stellion.h"
#include "app/tests/WholeProgram.h"
#include "browser/ShowPulsed.h"
#include "browser/TreeDialog.h"
#include "configdialogs/SetupDialog.h"
#include "daq/Brio.h"
#include "display/ControlDialog.h"
#include "display/OsciDialog.h"
#include "echem/Chirp.h"
#include "lockin/LockIn.h"
#include "pgfeditor/PgfDialog.h"
#include "photometry/Photometry.h"
#include "platform/sys/SysClock.h"
#include "platform/ui/UiEvents.h"
#include "platform/ui/UiScreen.h"
#include "platform/ui/UiWindows.h"
#include "potentiostat/PotBase.h"
#include "proteditor/ProtDialog.h"
#include "storage/Setup.h"
#include "storage/SetupProcs.h"
#include "storage/StimBase.h"
#include "storage/tests/IOTestFolder.h"
#include "tools/Calculator.h"
#include "tools/IOControls.h"
#include "tools/MarkerDialog.h"
#include "tools/ParserDialog.h"
#include "tools/SolChanger.h"
#include "tools/SolFile.h"

namespace {

// Every window whose place the configuration keeps, as the patch-clamp
// program with the lock-in, the spectroscopy and photometry has them.
struct Kept {
  const char* name;
  DialogRecord* dialog;
};
const Kept Windows[] = {
    {"Amplifier", &Dialog_PotBase},
    {"Oscilloscope", &Dialog_OsciDialog},
    {"Control Window", &Dialog_ControlDialog},
    {"Replay", &Dialog_TreeDialog},
    {"Analysis", &Dialog_OnlineDialog},
    {"Analysis Window 1", &GraphDialog1_OnlineDialog},
    {"Analysis Window 2", &GraphDialog2_OnlineDialog},
    {"PGF-Editor", &Dialog_PgfDialog},
    {"Protocol Editor", &Dialog_ProtDialog},
    {"Parameters", &Dialog_ShowPulsed},
    {"I/O Control", &Dialog_IOControls},
    {"LockIn", &Dialog_LockIn},
    {"Spectroscopy", &Dialog_Chirp},
    {"Photometry", &Dialog_Photometry},
    {"Markers", &Dialog_MarkerDialog},
    {"Icon", &Dialog_IconWindow},
    {"Calculator", &Dialog_Calculator},
    {"Equation Editor", &Dialog_ParserDialog},
    {"Solution Changer", &Dialog_SolChanger},
    {"Solution", &Dialog_SolFile},
    // Last: while it is in front, the other windows stay behind it.
    {"Configuration", &Dialog_SetupDialog},
};
constexpr size_t Count = std::size(Windows);

// What the person did and saw, filled in while the program runs.
struct Watched {
  int (*person)() = nullptr;  // one look; the step reached
  int step = 0;
  size_t window = 0;          // the window being moved
  GfxRect target{};           // where it is dragged to
  double deadline = 0.0;
  std::vector<GfxRect> moved, atStart;  // content rectangles, one per window
  std::vector<bool> missing;            // a window the program did not make
};
Watched R;

constexpr int Done = 99;

UiWindowRef Of(const Kept& w) { return w.dialog->isOpen ? w.dialog->macWindow : 0; }

GfxRect Content(UiWindowRef window) {
  GfxRect c{};
  GetWindowContentRect_UiWindows(window, c);
  return c;
}

std::string Text(const GfxRect& r) {
  return std::to_string(r.left) + "," + std::to_string(r.top) + " - " + std::to_string(r.right) + "," +
         std::to_string(r.bottom);
}

// The equation editor is made when equations are first edited; the person
// has it made as that would.
void MakeTheEquationEditor() { InitDialog_ParserDialog(); }

// Each window in turn: brought to the front, pressed on its title bar,
// dragged to a place of its own and let go there; then the quit.
int MoveEveryWindow() {
  if (!Dialog_ControlDialog.isOpen) return 0;
  if (R.step == 0) MakeTheEquationEditor();
  if (R.window == Count) {
    PostQuit_UiEvents();
    return Done;
  }
  const Kept& w = Windows[R.window];
  const UiWindowRef window = Of(w);
  switch (R.step) {
    case 0:
    case 1:
      if (window == 0) {
        ADD_FAILURE() << w.name << ": the program has no such window";
        R.moved.push_back(GfxRect{});
        ++R.window;
        return 1;
      }
      BringToFront_ModDialog(w.dialog);
      return 2;
    case 2: {
      if (FrontWindow_UiWindows() != window) return 2;
      const GfxRect c = Content(window);
      GfxRect screen{};
      GetAvailableBounds_UiScreen(screen);
      // A place of its own for each, wholly on the screen, where it was not.
      const int32_t width = c.right - c.left, height = c.bottom - c.top;
      const int32_t left = std::min<int32_t>(23 + 61 * int32_t(R.window), screen.right - width - 2);
      const int32_t top = std::min<int32_t>(screen.top + TitleBarHeight_UiWindows + 9 + 37 * int32_t(R.window),
                                            screen.bottom - height - 2);
      R.target = GfxRect{int16_t(top), int16_t(left), int16_t(top + height), int16_t(left + width)};
      EXPECT_FALSE(EqualRect_Gfx(R.target, c)) << w.name << " is there already";
      const GfxPoint press{int16_t(c.top - TitleBarHeight_UiWindows / 2), int16_t(c.left + width / 2)};
      UiWindowRef hit = 0;
      EXPECT_EQ(FindWindow_UiWindows(press, hit), InDrag_UiWindows) << w.name;
      EXPECT_EQ(hit, window) << w.name;
      const int16_t dh = int16_t(left - c.left), dv = int16_t(top - c.top);
      PostMouseMove_UiEvents(press.h, press.v, 0);
      PostMouseDown_UiEvents(press.h, press.v, 0);
      PostMouseMove_UiEvents(int16_t(press.h + dh / 2), int16_t(press.v + dv / 2), 0);
      PostMouseMove_UiEvents(int16_t(press.h + dh), int16_t(press.v + dv), 0);
      PostMouseUp_UiEvents(int16_t(press.h + dh), int16_t(press.v + dv), 0);
      return 3;
    }
    case 3: {
      const GfxRect c = Content(window);
      if (!EqualRect_Gfx(c, R.target)) return 3;
      R.moved.push_back(c);
      ++R.window;
      return 1;
    }
    default:
      return R.step;
  }
}

// At the next start: where each window is, then the quit.
int LookAtTheWindows() {
  if (!Dialog_ControlDialog.isOpen) return 0;
  MakeTheEquationEditor();
  for (const Kept& w : Windows) {
    const UiWindowRef window = Of(w);
    R.missing.push_back(window == 0);
    R.atStart.push_back(window == 0 ? GfxRect{} : Content(window));
  }
  PostQuit_UiEvents();
  return Done;
}

void Person(int32_t, void*) {
  if (R.step == Done) return;
  if (Now_SysClock() > R.deadline) {
    ADD_FAILURE() << "step " << R.step << " not reached in time"
                  << (R.window < Count ? std::string(" with ") + Windows[R.window].name : std::string());
    R.step = Done;
    PostQuit_UiEvents();
    return;
  }
  R.step = R.person();
}

void StartProgram() {
  ProgramKind_StimBase = KindPatchClamp_StimBase;
  AmplOnly_StimBase = false;
  InitAllModules_StelInitialize();
  // The first start stores its configuration with the windows that are
  // made only for these options; the others read what the quit stored.
  if (R.person == MoveEveryWindow) {
    Settings_Setup.ADBoard = Brio3_Brio;
    Settings_Setup.AskForData = false;
    Settings_Setup.LockInOn = true;
    Settings_Setup.SpectroscopyOn = true;
    Settings_Setup.PhotoKind = 1;
    ASSERT_TRUE(StoreSettings_SetupProcs(false, false));
  }
  R.step = 0;
  R.deadline = Now_SysClock() + 600.0;
  const int32_t timer = InstallEventLoopTimer_UiEvents(0.05, 0.05, Person, nullptr);
  Run_Stellion(KindPatchClamp_StimBase, false);
  RemoveEventLoopTimer_UiEvents(timer);
}

// Moved on the screen, stored at the quit: each window opens at the next
// start where the person left it. On a screen too small for where some
// were left, each comes onto it, its title bar below the menu bar.
TEST(WindowPlacesOnScreen, MovedWindowsComeBackWhereTheyWereAndOntoASmallerScreen) {
  IOTestFolder tmp;
  R = Watched{};
  R.person = MoveEveryWindow;
  whole_program::Run(tmp / "Quorix.set", StartProgram);
  ASSERT_EQ(R.step, Done);
  ASSERT_EQ(R.moved.size(), Count);

  const std::vector<GfxRect> moved = R.moved;
  R = Watched{};
  R.person = LookAtTheWindows;
  whole_program::Run(tmp / "Quorix.set", StartProgram);
  ASSERT_EQ(R.step, Done);
  ASSERT_EQ(R.atStart.size(), Count);
  for (size_t i = 0; i < Count; ++i) {
    EXPECT_FALSE(R.missing[i]) << Windows[i].name;
    EXPECT_TRUE(EqualRect_Gfx(R.atStart[i], moved[i]))
        << Windows[i].name << " opens at " << Text(R.atStart[i]) << ", left at " << Text(moved[i]);
  }

  // Some were left where a screen of 800 x 600 does not reach.
  EXPECT_GT(std::count_if(moved.begin(), moved.end(), [](const GfxRect& r) { return r.right > 800 || r.bottom > 600; }),
            3);
  struct Screen {
    ~Screen() { SetSize_UiScreen(DefaultWidth_UiScreen, DefaultHeight_UiScreen); }
  } screen;
  SetSize_UiScreen(800, 600);
  R = Watched{};
  R.person = LookAtTheWindows;
  whole_program::Run(tmp / "Quorix.set", StartProgram);
  ASSERT_EQ(R.step, Done);
  ASSERT_EQ(R.atStart.size(), Count);
  GfxRect bounds{};
  GetAvailableBounds_UiScreen(bounds);
  for (size_t i = 0; i < Count; ++i) {
    const GfxRect& c = R.atStart[i];
    EXPECT_GE(c.top, bounds.top + TitleBarHeight_UiWindows) << Windows[i].name << " at " << Text(c);
    EXPECT_GE(c.left, bounds.left) << Windows[i].name << " at " << Text(c);
    // A window larger than the screen shows its top-left part.
    if (c.right - c.left <= bounds.right - bounds.left) {
      EXPECT_LE(c.right, bounds.right) << Windows[i].name << " at " << Text(c);
    }
    if (c.bottom - c.top + TitleBarHeight_UiWindows <= bounds.bottom - bounds.top) {
      EXPECT_LE(c.bottom, bounds.bottom) << Windows[i].name << " at " << Text(c);
    }
  }
}

}  // namespace
