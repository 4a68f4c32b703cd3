// The whole program's notebook window zoomed with its zoom box, as a person
// does while a run writes to it: the lines that come show at once, below the
// text before them, in the screen's pixels; zoomed back it has its size
// again. A notebook zoomed at quit opens at its own size at the next start,
// and its zoom box zooms it and gives that size back.
#include <cairo.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "app/MainMenus.h"
#include "app/StelInitialize.h"
#include "app/Stellion.h"
#include "app/tests/WholeProgram.h"
#include "appenv/ModWindow.h"
#include "appenv/Shell.h"
#include "browser/tests/ScreenPlaces.h"
#include "daq/Brio.h"
#include "display/ControlDialog.h"
#include "platform/display/DisplayScreen.h"
#include "platform/sys/SysClock.h"
#include "platform/ui/UiEvents.h"
#include "platform/ui/UiWindows.h"
#include "runtime/BufferText.h"
#include "runtime/TermIO.h"
#include "storage/SetupProcs.h"
#include "storage/StimBase.h"
#include "storage/tests/IOTestFolder.h"
#include "terminal/ANSITerm.h"
#include "terminal/TermWindow.h"

namespace {

// What the person saw and did, filled in while the program runs.
struct Watched {
  std::string folder;
  int (*person)() = nullptr;  // one look; the step reached
  int step = 0;
  double deadline = 0.0;
  double lookAt = 0.0;
  GfxRect own{};     // the notebook's content before it was zoomed
  GfxRect zoomed{};  // and while zoomed
  GfxRect atStart{}, zoomedAgain{}, back{};
  std::vector<std::string> shown, text;  // each row as drawn: "ink" or "", and what the text says it holds
  std::vector<std::string> shownBack, textBack;
};
Watched R;

constexpr int Done = 99;

UiWindowRef Notebook() { return Window_TermWindow != nullptr ? GetMacWindow_ModWindow(Window_TermWindow) : 0; }

GfxRect Content() {
  GfxRect c{};
  GetWindowContentRect_UiWindows(Notebook(), c);
  return c;
}

void ToFront() {
  PostMenuChoice_UiEvents(MainMenu_MainMenus, world::MenuItemStarting(MainMenu_MainMenus, "Notebook"));
}

// A click on the zoom box of the notebook in front.
void ClickZoomBox() {
  const GfxRect c = Content();
  const GfxPoint box{int16_t(c.top - TitleBarHeight_UiWindows / 2), int16_t(c.right - 14)};
  UiWindowRef hit = 0;
  const int16_t part = FindWindow_UiWindows(box, hit);
  EXPECT_TRUE(hit == Notebook() && (part == InZoomOut_UiWindows || part == InZoomIn_UiWindows)) << part;
  PostClick_UiEvents(box.h, box.v, 0);
  // The pointer then rests on the menu bar, off the text it would cover.
  PostMouseMove_UiEvents(box.h, 5, 0);
}

// The notebook's text rows as the screen shows them, top to bottom: whether
// a row carries ink; and what the rows hold when the window shows the end of
// the text, its last line on the bottom row: whether that line has text.
void Look(std::vector<std::string>& shown, std::vector<std::string>& text) {
  const std::string file = R.folder + "/screen.png";
  ASSERT_EQ(SaveScreen_DisplayScreen(file.c_str()), 0);
  cairo_surface_t* png = cairo_image_surface_create_from_png(file.c_str());
  ASSERT_EQ(cairo_surface_status(png), CAIRO_STATUS_SUCCESS);
  const unsigned char* data = cairo_image_surface_get_data(png);
  const int32_t stride = cairo_image_surface_get_stride(png);
  const GfxRect c = Content();
  const TerminalRecord* t = Terminal_TermWindow;
  const int32_t lines = RecordCount_BufferText(List_Shell);
  shown.clear();
  text.clear();
  for (int32_t row = 0; row < t->rows; ++row) {
    bool ink = false;
    for (int32_t v = 0; v < t->lineHeight; ++v)
      for (int32_t h = t->textLeft; h < t->textRight; ++h) {
        uint32_t p = 0;
        std::memcpy(&p, data + (c.top + t->textTop + row * t->lineHeight + v) * stride + (c.left + h) * 4, 4);
        ink = ink || ((p >> 16) & 0xFF) < 0x80;
      }
    shown.push_back(ink ? "ink" : "");
    const int32_t line = lines - t->rows + 1 + row;
    char l[256] = "";
    if (line >= 1) Get_BufferText(List_Shell, line, l);
    text.push_back(std::strspn(l, " ") < std::strlen(l) ? "ink" : "");
  }
  cairo_surface_destroy(png);
}

void WriteLines(const char* what, int count) {
  for (int i = 1; i <= count; ++i) {
    const std::string line = std::string(what) + " " + std::to_string(i);
    WriteLine_TermIO(ConstStringRef(line.c_str(), int32_t(line.size())));
  }
}

// In front, the notebook gets a line, as a run's first block writes it; it
// is zoomed, and three more lines come.
int LinesWhileZoomed() {
  switch (R.step) {
    case 0:
      if (!Dialog_ControlDialog.isOpen || Notebook() == 0) return 0;
      ToFront();
      return 1;
    case 1:
      if (FrontWindow_UiWindows() != Notebook()) return 1;
      R.own = Content();
      WriteLines("block 1, line", 1);
      ClickZoomBox();
      return 2;
    case 2:
      if (!IsWindowInStandardState_UiWindows(Notebook())) return 2;
      R.zoomed = Content();
      WriteLines("block 2, line", 3);
      R.lookAt = Now_SysClock() + 0.5;
      return 3;
    case 3:
      if (Now_SysClock() < R.lookAt) return 3;
      Look(R.shown, R.text);
      ClickZoomBox();
      return 4;
    case 4:
      if (IsWindowInStandardState_UiWindows(Notebook())) return 4;
      R.back = Content();
      WriteLines("block 3, line", 2);
      R.lookAt = Now_SysClock() + 0.5;
      return 5;
    case 5:
      if (Now_SysClock() < R.lookAt) return 5;
      Look(R.shownBack, R.textBack);
      PostQuit_UiEvents();
      return Done;
    default:
      return R.step;
  }
}

// The notebook zoomed, then the program quits.
int ZoomedAtQuit() {
  switch (R.step) {
    case 0:
      if (!Dialog_ControlDialog.isOpen || Notebook() == 0) return 0;
      ToFront();
      return 1;
    case 1:
      if (FrontWindow_UiWindows() != Notebook()) return 1;
      R.own = Content();
      ClickZoomBox();
      return 2;
    case 2:
      if (!IsWindowInStandardState_UiWindows(Notebook())) return 2;
      R.zoomed = Content();
      PostQuit_UiEvents();
      return Done;
    default:
      return R.step;
  }
}

// At the next start: the notebook as it opens, zoomed by its zoom box and
// given back its size by it.
int NextStart() {
  switch (R.step) {
    case 0:
      if (!Dialog_ControlDialog.isOpen || Notebook() == 0) return 0;
      R.atStart = Content();
      ToFront();
      return 1;
    case 1:
      if (FrontWindow_UiWindows() != Notebook()) return 1;
      ClickZoomBox();
      R.lookAt = Now_SysClock() + 0.5;
      return 2;
    case 2:
      if (Now_SysClock() < R.lookAt) return 2;
      R.zoomedAgain = Content();
      ClickZoomBox();
      R.lookAt = Now_SysClock() + 0.5;
      return 3;
    case 3:
      if (Now_SysClock() < R.lookAt) return 3;
      R.back = Content();
      PostQuit_UiEvents();
      return Done;
    default:
      return R.step;
  }
}

void Person(int32_t, void*) {
  if (R.step == Done) return;
  if (Now_SysClock() > R.deadline) {
    ADD_FAILURE() << "step " << R.step << " not reached in time";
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
  Settings_Setup.ADBoard = Brio3_Brio;
  Settings_Setup.AskForData = false;
  Settings_Setup.TermWasVisible = true;
  // The run before left its configuration: the next start reads it.
  if (R.person != NextStart) {
    ASSERT_TRUE(StoreSettings_SetupProcs(false, false));
  }
  R.step = 0;
  R.deadline = Now_SysClock() + 600.0;
  const int32_t timer = InstallEventLoopTimer_UiEvents(0.05, 0.05, Person, nullptr);
  Run_Stellion(KindPatchClamp_StimBase, false);
  RemoveEventLoopTimer_UiEvents(timer);
}

bool Same(const GfxRect& a, const GfxRect& b) { return EqualRect_Gfx(a, b); }

TEST(NotebookZoomOnScreen, LinesThatComeWhileZoomedShowBelowTheTextBeforeThem) {
  IOTestFolder tmp;
  R = Watched{};
  R.folder = tmp.Root();
  R.person = LinesWhileZoomed;
  whole_program::Run(tmp / "Quorix.set", StartProgram);
  ASSERT_EQ(R.step, Done);
  ASSERT_FALSE(Same(R.zoomed, R.own));
  // The zoomed window shows the end of the text: the lines that came on
  // its bottom rows, each line before them on the row above.
  ASSERT_GT(R.shown.size(), 20u);
  EXPECT_EQ(R.shown, R.text);
  EXPECT_EQ(std::vector<std::string>(R.shown.end() - 4, R.shown.end()),
            std::vector<std::string>(4, "ink"));
  // Zoomed back, it has its own size and goes on showing its lines.
  EXPECT_TRUE(Same(R.back, R.own));
  EXPECT_EQ(R.shownBack, R.textBack);
}

TEST(NotebookZoomOnScreen, ZoomedAtQuitItOpensAtItsOwnSizeAndItsZoomBoxGivesItBack) {
  IOTestFolder tmp;
  R = Watched{};
  R.folder = tmp.Root();
  R.person = ZoomedAtQuit;
  whole_program::Run(tmp / "Quorix.set", StartProgram);
  ASSERT_EQ(R.step, Done);
  const GfxRect own = R.own, zoomed = R.zoomed;
  ASSERT_FALSE(Same(zoomed, own));

  R.person = NextStart;
  whole_program::Run(tmp / "Quorix.set", StartProgram);
  ASSERT_EQ(R.step, Done);
  EXPECT_TRUE(Same(R.atStart, own)) << R.atStart.top << " " << R.atStart.left << " " << R.atStart.bottom << " "
                                    << R.atStart.right;
  EXPECT_TRUE(Same(R.zoomedAgain, zoomed)) << "the zoom box zooms it";
  EXPECT_TRUE(Same(R.back, own)) << "and gives its size back";
}

}  // namespace
