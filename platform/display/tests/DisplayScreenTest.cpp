#include "platform/display/DisplayScreen.h"

#include <SDL2/SDL.h>
#include <cairo.h>
#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/display/DisplaySdl.h"
#include "platform/gfx/Gfx.h"
#include "platform/sys/SysClock.h"
#include "platform/sys/SysSpawn.h"
#include "platform/ui/UiClipboard.h"
#include "platform/ui/UiEvents.h"
#include "platform/ui/UiScreen.h"
#include "platform/ui/UiWindows.h"

namespace {

namespace fs = std::filesystem;

// Keeps a variable of the environment as the test found it.
class EnvGuard {
 public:
  explicit EnvGuard(const char* name) : name_(name) {
    if (const char* v = std::getenv(name)) {
      had_ = true;
      value_ = v;
    }
  }
  ~EnvGuard() {
    if (had_)
      setenv(name_, value_.c_str(), 1);
    else
      unsetenv(name_);
  }

 private:
  const char* name_;
  bool had_ = false;
  std::string value_;
};

std::string TempFolder() {
  char name[] = "/tmp/quorix-display-XXXXXX";
  return mkdtemp(name);
}

struct Image {
  int32_t width = 0, height = 0;
  std::vector<uint32_t> pixels;  // 0xAARRGGBB
};

Image LoadPng(const std::string& path) {
  Image image;
  cairo_surface_t* s = cairo_image_surface_create_from_png(path.c_str());
  if (cairo_surface_status(s) == CAIRO_STATUS_SUCCESS) {
    image.width = cairo_image_surface_get_width(s);
    image.height = cairo_image_surface_get_height(s);
    const int stride = cairo_image_surface_get_stride(s);
    const unsigned char* data = cairo_image_surface_get_data(s);
    for (int32_t y = 0; y < image.height; ++y)
      for (int32_t x = 0; x < image.width; ++x)
        image.pixels.push_back(reinterpret_cast<const uint32_t*>(data + y * stride)[x]);
  }
  cairo_surface_destroy(s);
  return image;
}

uint32_t PixelAt(const Image& image, int32_t h, int32_t v) {
  return image.pixels[size_t(v) * size_t(image.width) + size_t(h)] & 0x00FFFFFF;
}

void PaintIn(UiWindowRef window, const GfxRect& r, const RGBColor& color) {
  GfxPort* saved = GetPort_Gfx();
  SetPort_Gfx(GetWindowPort_UiWindows(window));
  RGBForeColor_Gfx(color);
  PaintRect_Gfx(r);
  SetPort_Gfx(saved);
}

constexpr RGBColor kRed{0xFFFF, 0, 0};
constexpr RGBColor kGreen{0, 0xFFFF, 0};
constexpr RGBColor kBlue{0, 0, 0xFFFF};
constexpr RGBColor kMagenta{0xFFFF, 0, 0xFFFF};

// Two windows with something of everything drawn into them.
void KnownScreen(UiWindowRef& first, UiWindowRef& second) {
  SetSize_UiScreen(480, 320);
  first = NewCWindow_UiWindows(GfxRect{60, 40, 200, 260}, "First", true, DocumentProc_UiWindows,
                               InFront_UiWindows, true, nullptr);
  second = NewCWindow_UiWindows(GfxRect{120, 200, 280, 440}, "Second", true, ZoomDocProc_UiWindows,
                                InFront_UiWindows, true, nullptr);
  ASSERT_NE(first, 0);
  ASSERT_NE(second, 0);
  PaintIn(first, GfxRect{10, 10, 60, 110}, kRed);
  PaintIn(second, GfxRect{20, 20, 100, 200}, kGreen);
  SetPort_Gfx(GetWindowPort_UiWindows(first));
  RGBForeColor_Gfx(kBlue);
  FrameOval_Gfx(GfxRect{70, 20, 130, 200});
  ForeColor_Gfx(BlackColor_Gfx);
  MoveTo_Gfx(120, 40);
  DrawString_Gfx("Quorix \xB5V");
  SetPort_Gfx(nullptr);
}

void DisposeAll() {
  while (UiWindowRef w = GetWindowList_UiWindows()) DisposeWindow_UiWindows(w);
}

// The SDL window shows exactly the screen image a headless screenshot writes.
void ExpectWindowShowsScreen(const std::string& folder, const char* what) {
  SCOPED_TRACE(what);
  const std::string png = folder + "/screen.png";
  ASSERT_EQ(SaveScreen_DisplayScreen(png.c_str()), 0);
  const Image screen = LoadPng(png);
  Image shown;
  ASSERT_TRUE(ReadPixels_DisplaySdl(shown.pixels, shown.width, shown.height));
  ASSERT_EQ(shown.width, screen.width);
  ASSERT_EQ(shown.height, screen.height);
  int32_t mismatches = 0;
  int32_t firstH = -1, firstV = -1;
  for (int32_t v = 0; v < screen.height; ++v)
    for (int32_t h = 0; h < screen.width; ++h)
      if (PixelAt(shown, h, v) != PixelAt(screen, h, v) && mismatches++ == 0) {
        firstH = h;
        firstV = v;
      }
  EXPECT_EQ(mismatches, 0) << "first at " << firstH << "," << firstV;
}

}  // namespace

TEST(DisplayScreen, HeadlessWithoutADisplayOrWhenAskedFor) {
  EnvGuard display("DISPLAY"), wayland("WAYLAND_DISPLAY");
  unsetenv("DISPLAY");
  unsetenv("WAYLAND_DISPLAY");
  EXPECT_FALSE(DisplayPresent_DisplayScreen());
  EXPECT_EQ(Open_DisplayScreen(false, "Quorix"), DisplayBackend::headless);
  EXPECT_EQ(Backend_DisplayScreen(), DisplayBackend::headless);
  EXPECT_STREQ(WhyHeadless_DisplayScreen(), "");  // nothing to explain without a display
  Close_DisplayScreen();
  setenv("DISPLAY", ":9876", 1);
  EXPECT_EQ(Open_DisplayScreen(true, "Quorix"), DisplayBackend::headless);
  EXPECT_STREQ(WhyHeadless_DisplayScreen(), "");  // nor when headless was asked for
  Close_DisplayScreen();

  // A display that names no server leaves us headless too, and says why.
  EXPECT_TRUE(DisplayPresent_DisplayScreen());
  EXPECT_EQ(Open_DisplayScreen(false, "Quorix"), DisplayBackend::headless);
  EXPECT_FALSE(IsOpen_DisplaySdl());
  EXPECT_STRNE(WhyHeadless_DisplayScreen(), "");
  Close_DisplayScreen();
  unsetenv("DISPLAY");
  setenv("WAYLAND_DISPLAY", "wayland-9876", 1);
  EXPECT_TRUE(DisplayPresent_DisplayScreen());
  Close_DisplayScreen();
}

TEST(DisplayScreen, HeadlessScreenshotsOfTheScreenAndOfAWindow) {
  EnvGuard display("DISPLAY");
  unsetenv("DISPLAY");
  const std::string folder = TempFolder();
  UiWindowRef first = 0, second = 0;
  KnownScreen(first, second);
  // The pointer (and the cursor drawn there) off both windows, wherever a
  // case before left it.
  PostMouseMove_UiEvents(470, 310, 0);
  ASSERT_EQ(Open_DisplayScreen(true, "Quorix"), DisplayBackend::headless);
  Pump_DisplayScreen();

  ASSERT_EQ(SaveScreen_DisplayScreen((folder + "/screen.png").c_str()), 0);
  const Image screen = LoadPng(folder + "/screen.png");
  ASSERT_EQ(screen.width, 480);
  ASSERT_EQ(screen.height, 320);
  GfxRect content{};
  GetWindowContentRect_UiWindows(first, content);
  // The red rectangle at (10, 10) of the first window's content.
  EXPECT_EQ(PixelAt(screen, content.left + 10, content.top + 10), 0xFF0000u);
  EXPECT_EQ(PixelAt(screen, content.left + 109, content.top + 59), 0xFF0000u);
  // The second window lies in front of the first where they overlap.
  GetWindowContentRect_UiWindows(second, content);
  EXPECT_EQ(PixelAt(screen, content.left + 20, content.top + 20), 0x00FF00u);

  // One window: its content as drawn, also where another window covers it.
  ASSERT_EQ(SaveWindow_DisplayScreen(first, (folder + "/first.png").c_str()), 0);
  const Image window = LoadPng(folder + "/first.png");
  EXPECT_EQ(window.width, 220);
  EXPECT_EQ(window.height, 140);
  EXPECT_EQ(PixelAt(window, 10, 10), 0xFF0000u);
  EXPECT_EQ(PixelAt(window, 200 - 40, 130 - 60), 0xFFFFFFu);  // white under the second window
  EXPECT_EQ(SaveWindow_DisplayScreen(987654, (folder + "/none.png").c_str()), ParamErr_Gfx);
  EXPECT_FALSE(fs::exists(folder + "/none.png"));

  // What is drawn later shows after the next pass.
  PaintIn(first, GfxRect{100, 10, 120, 30}, kMagenta);
  Pump_DisplayScreen();
  ASSERT_EQ(SaveScreen_DisplayScreen((folder + "/later.png").c_str()), 0);
  GetWindowContentRect_UiWindows(first, content);
  EXPECT_EQ(PixelAt(LoadPng(folder + "/later.png"), content.left + 15, content.top + 105), 0xFF00FFu);

  Close_DisplayScreen();
  DisposeAll();
  fs::remove_all(folder);
}

// An X server of the test's own on a display number it picks itself and
// reports once it listens (-displayfd), so two copies of the test starting at
// once never share a display (as with xvfb-run -a, which picks the number
// before either server holds it). Ended with the object.
class OwnXvfb {
 public:
  OwnXvfb() {
    int fds[2];
    if (::pipe(fds) != 0) return;
    const std::string fd = std::to_string(fds[1]);
    // -noreset: a client that connects and leaves again (SDL probes the
    // display before it opens it) must not send the server into a reset
    // that refuses the next connection.
    const char* argv[] = {"/usr/bin/Xvfb", "-displayfd", fd.c_str(), "-nolisten", "tcp", "-noreset",
                          "-screen",       "0",          "1024x768x24", nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    if (posix_spawn(&pid_, argv[0], &actions, nullptr, const_cast<char* const*>(argv), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    // The number and a newline, or the end of the pipe when the server fails.
    std::string number;
    pollfd wait{fds[0], POLLIN, 0};
    while (pid_ > 0 && number.find('\n') == std::string::npos && ::poll(&wait, 1, 60000) == 1) {
      char chunk[16];
      const ssize_t got = ::read(fds[0], chunk, sizeof chunk);
      if (got <= 0) break;
      number.append(chunk, size_t(got));
    }
    ::close(fds[0]);
    if (number.find('\n') != std::string::npos) display_ = ":" + number.substr(0, number.find('\n'));
  }
  ~OwnXvfb() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    int status = 0;
    ::waitpid(pid_, &status, 0);
  }
  const std::string& Display() const { return display_; }

 private:
  pid_t pid_ = -1;
  std::string display_;
};

// Runs the test below in an X server of its own.
TEST(DisplayScreen, ShowsTheScreenInAnSdlWindowUnderXvfb) {
  if (!fs::exists("/usr/bin/Xvfb")) GTEST_SKIP() << "no Xvfb";
  const std::string folder = TempFolder();
  const std::string marker = folder + "/passed";
  EnvGuard markerVar("QUORIX_XVFB_MARKER");
  setenv("QUORIX_XVFB_MARKER", marker.c_str(), 1);
  OwnXvfb server;
  ASSERT_FALSE(server.Display().empty()) << "Xvfb named no display";
  EnvGuard displayVar("DISPLAY");
  setenv("DISPLAY", server.Display().c_str(), 1);
  const std::string self = fs::read_symlink("/proc/self/exe").string();
  const int32_t child = Start_SysSpawn(self, {"--gtest_filter=DisplayScreenUnderXvfb.*"});
  ASSERT_GT(child, 0);
  EXPECT_EQ(Wait_SysSpawn(child), 0);
  // The inner test leaves its mark only when it ran to the end with an SDL window.
  EXPECT_TRUE(fs::exists(marker));
  fs::remove_all(folder);
}

TEST(DisplayScreenUnderXvfb, WindowPixelsEqualTheHeadlessScreenshot) {
  const char* marker = std::getenv("QUORIX_XVFB_MARKER");
  if (!marker || !std::getenv("DISPLAY")) GTEST_SKIP() << "runs on the outer test's Xvfb only";
  const std::string folder = TempFolder();
  UiWindowRef first = 0, second = 0;
  KnownScreen(first, second);
  ASSERT_EQ(Open_DisplayScreen(false, "Quorix \xB5 test"), DisplayBackend::sdl);
  ASSERT_TRUE(IsOpen_DisplaySdl());
  int32_t w = 0, h = 0;
  GetSize_DisplaySdl(w, h);
  EXPECT_EQ(w, 480);
  EXPECT_EQ(h, 320);
  Pump_DisplayScreen();
  ExpectWindowShowsScreen(folder, "first picture");

  // Only the changed part goes into the texture; the window must still agree.
  PaintIn(second, GfxRect{30, 30, 50, 90}, kMagenta);
  Pump_DisplayScreen();
  ExpectWindowShowsScreen(folder, "after a change");
  MoveWindow_UiWindows(first, 20, 40, false);
  Pump_DisplayScreen();
  ExpectWindowShowsScreen(folder, "after a move");

  // A new screen size gives the window the new size.
  SetSize_UiScreen(400, 300);
  Pump_DisplayScreen();
  GetSize_DisplaySdl(w, h);
  EXPECT_EQ(w, 400);
  EXPECT_EQ(h, 300);
  ExpectWindowShowsScreen(folder, "after a new size");

  // The clipboard's text is the system's, as UTF-8.
  ASSERT_EQ(PutText_UiClipboard("10 \xB5V"), NoErr_UiClipboard);
  char* text = SDL_GetClipboardText();
  ASSERT_NE(text, nullptr);
  EXPECT_STREQ(text, "10 \xC2\xB5V");
  SDL_free(text);
  SDL_SetClipboardText("from elsewhere \xCE\xA9");
  std::string got;
  ASSERT_TRUE(GetText_UiClipboard(got));
  EXPECT_EQ(got, "from elsewhere \xBD");

  // Input given to the window arrives in the event queue.
  ResetInput_UiEvents();
  FlushEvents_UiEvents(EveryEvent_UiEvents, 0);
  SDL_Event click{};
  click.type = SDL_MOUSEBUTTONDOWN;
  click.button.button = SDL_BUTTON_LEFT;
  click.button.x = 100;
  click.button.y = 70;
  SDL_PushEvent(&click);
  Pump_DisplayScreen();
  EventRecord event{};
  ASSERT_TRUE(GetNextEvent_UiEvents(MDownMask_UiEvents, event));
  EXPECT_EQ(event.where.h, 100);
  EXPECT_EQ(event.where.v, 70);

  Close_DisplayScreen();
  EXPECT_FALSE(IsOpen_DisplaySdl());
  EXPECT_EQ(Backend_DisplayScreen(), DisplayBackend::headless);
  DisposeAll();
  fs::remove_all(folder);
  if (!::testing::Test::HasFailure()) std::ofstream(marker) << "passed\n";
}
