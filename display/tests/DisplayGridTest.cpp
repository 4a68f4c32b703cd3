#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "appenv/Graphics.h"
#include "appenv/ScrapUtil.h"
#include "appenv/tests/GraphicsScene.h"
#include "display/Display.h"
#include "storage/Setup.h"
#include "storage/StimBase.h"
#include "platform/sys/tests/Restore.h"

namespace {

// A 200 x 100 pixel drawing area; the configuration cleared, so every colour
// is black on the white area.
class DisplayGrid : public ::testing::Test {
 protected:
  void SetUp() override {
    InitModule_StimBase();
    std::memset(&Settings_Setup, 0, sizeof Settings_Setup);
    window = CreateWindowInt_Graphics(scene.root, 0, 0, 200, 100);
    ASSERT_NE(window, nullptr);
  }
  // Dark pixels of column h (or row v) inside the area.
  int32_t Column(int16_t h) const { return scene.DarkCount(h, 20, int16_t(h + 1), 80); }
  // The pixel column of world X.
  int16_t At(double x) const {
    int32_t h = 0, v = 0;
    WindowToGlobal_Graphics(window, x, 0.0, h, v);
    return int16_t(h);
  }
  int32_t Row(int16_t v) const { return scene.DarkCount(0, v, 200, int16_t(v + 1)); }

  GraphicsScene scene{200, 100};
  GraphicsWindow* window = nullptr;
};

int32_t Markers = 0;
bool OneMarker(double from, double to, bool next, int32_t& index) {
  ++Markers;
  index = 4;
  return !next && from <= 10.6 && 10.6 <= to;
}
bool MarkerInfo(int32_t, double& time, int32_t& trace, int32_t& kind, char (&text)[81]) {
  time = 10.6;  // the sweep starts at 10 s
  trace = 2;
  kind = 0;
  std::strcpy(text, "wash");
  return true;
}

}  // namespace

TEST(DisplayGridStep, NiceStepsAndTheirLineCounts) {
  struct Case {
    double span;
    int32_t divisions;
    double step;
    int32_t lines;
  };
  const Case cases[] = {
      {9.3, 10, 1.0, 9},   // 0.93 -> 1
      {15.0, 10, 2.0, 7},  // 1.5 -> 2
      {2.0, 4, 0.5, 4},
      {0.0, 10, 0.0, 0},   // an empty span: no grid
  };
  for (const Case& c : cases) {
    double step = -1.0;
    int32_t lines = -1;
    GridStep_Display(c.span, c.divisions, step, lines);
    EXPECT_DOUBLE_EQ(step, c.step) << c.span;
    EXPECT_EQ(lines, c.lines) << c.span;
  }
}

TEST_F(DisplayGrid, FullGridPutsDottedLinesAtTheStepsAndRecordsThem) {
  SetScaling_Graphics(window, 0.0, -1.0, 9.3, 1.0);
  DrawLabels_Display(nullptr, window, "s", "A", 1, true, 1, Black_Graphics, Black_Graphics, Black_Graphics, false,
                     false);
  const GridDescr& g = Grid_Display;
  EXPECT_DOUBLE_EQ(g.GridXstep, 1.0);
  EXPECT_EQ(g.GridXlines, 9);
  EXPECT_DOUBLE_EQ(g.GridXfirst, 1.0);
  EXPECT_DOUBLE_EQ(g.GridYstep, 0.2);
  EXPECT_DOUBLE_EQ(g.GridYfraction, 0.1);
  EXPECT_DOUBLE_EQ(g.GridXmax, 9.3);
  // X = 3: dotted, so about half dark.
  const int32_t onLine = std::max({Column(At(3.0) - 1), Column(At(3.0)), Column(At(3.0) + 1)});
  EXPECT_GT(onLine, 10);
  EXPECT_LT(onLine, 60);
  // Between two lines only the horizontal grid lines cross the column.
  EXPECT_LT(Column(At(3.5)), onLine);

  // A later trace without a grid of its own: only its step label.
  const int32_t before = scene.DarkCount(0, 0, 200, 100);
  DrawLabels_Display(nullptr, window, "s", "V", 2, false, 1, Black_Graphics, Black_Graphics, Black_Graphics, false,
                     false);
  EXPECT_DOUBLE_EQ(g.GridXstep, 1.0);
  EXPECT_GE(scene.DarkCount(0, 0, 200, 100), before);
}

TEST_F(DisplayGrid, NoLabelsStillDrawsZeroLineSeparatorsAndEventMarkers) {
  Settings_Setup.MultiChannels = 2;
  for (int32_t c : {1, 2}) {
    DisplaySlot& slot = State_StimBase.Displays[c];
    slot.Xstart = 0.0;
    slot.Xend = 1.0;
    slot.Ymin = -2.0;
    slot.Ymax = 2.0;
  }
  Restore byTime(Hook_GetMarkerByTime_MarkerProcs, OneMarker);
  Restore info(Hook_GetMarkerInfo_MarkerProcs, MarkerInfo);
  Markers = 0;
  SweepRecord sweep{};
  sweep.Time = 10.0;
  SetScaling_Graphics(window, 0.0, -2.0, 1.0, 2.0);
  DrawLabels_Display(&sweep, window, "s", "A", 1, true, 3, Black_Graphics, Black_Graphics, Black_Graphics, true,
                     true);
  // Zero line at Y = 0 and the separator at the top of viewport 2 (also 0
  // with two viewports of -2..2): the middle row.
  EXPECT_GT(Row(50), 190);
  EXPECT_EQ(Row(30), scene.DarkCount(0, 30, 200, 31));
  // The marker at 0.6 s into the sweep: a vertical line.
  EXPECT_GT(Column(At(0.6)), 55);
  EXPECT_EQ(Markers, 2);  // the first, then the search for the next
  EXPECT_EQ(State_StimBase.MarkerIndex, 4);
}

TEST_F(DisplayGrid, ViewportsStackFromTheTopDown) {
  Settings_Setup.MultiChannels = 3;
  State_StimBase.Displays[1].Ymin = State_StimBase.Displays[3].Ymin = -3.0;
  State_StimBase.Displays[1].Ymax = State_StimBase.Displays[3].Ymax = 3.0;
  double low = 0.0, high = 0.0;
  GetViewportRange_Display(1, low, high);
  EXPECT_DOUBLE_EQ(low, 1.0);
  EXPECT_DOUBLE_EQ(high, 3.0);
  GetViewportRange_Display(3, low, high);
  EXPECT_DOUBLE_EQ(low, -3.0);
  EXPECT_DOUBLE_EQ(high, -1.0);
}

namespace {

// The texts of a picture as recorded (the clipboard's form, which keeps them as texts).
std::vector<std::string> WalkPicture(const std::string& path) {
  std::string root = QUORIX_TEST_DATA;  // <source>/display/tests/data
  root = root.substr(0, root.rfind("/display/"));
  const std::string command =
      "/usr/bin/python3 '" + root + "/platform/gfx/tests/pict_walker.py' '" + path + "' --clipboard";
  std::vector<std::string> lines;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return lines;
  char buffer[4096];
  while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) {
    std::string line(buffer);
    if (!line.empty() && line.back() == '\n') line.pop_back();
    if (line.rfind("longText", 0) == 0 || line.rfind("dhText", 0) == 0 || line.rfind("dvText", 0) == 0 ||
        line.rfind("dhdvText", 0) == 0)
      lines.push_back(line.substr(line.find('"')));
  }
  pclose(pipe);
  return lines;
}

}  // namespace

TEST_F(DisplayGrid, ValueAndStepLabelTexts) {
  const std::string path = std::string(std::getenv("QUORIX_HOME")) + "/Labels.pict";
  SetOutputDevice_Graphics(window, ClipboardPicture_Graphics, nullptr);
  SetScaling_Graphics(window, 0.0, -1.0, 9.3, 1.0);
  Settings_Setup.GridXdigits = Settings_Setup.GridYdigits = 6;
  DrawLabels_Display(nullptr, window, "s", "A", 1, true, 2, Black_Graphics, Black_Graphics, Black_Graphics, false,
                     false);
  DrawLabels_Display(nullptr, window, "s", "A", 1, true, 1, Black_Graphics, Black_Graphics, Black_Graphics, false,
                     false);
  SetOutputDevice_Graphics(window, Screen_Graphics, nullptr);
  ASSERT_NE(PictureHandle_Graphics, nullptr);
  ASSERT_EQ(WriteFile_Gfx(path.c_str(), PictureHandle_Graphics->data), NoErr_Gfx);
  KillPicture_GfxPict(PictureHandle_Graphics);
  PictureHandle_Graphics = nullptr;
  ClearScrap_ScrapUtil();
  const std::vector<std::string> expected = {
      // Grid + Values: every Y step (at most 10) with zero as "0.0", the
      // blank before the magnitude letter and the unit...
      "\" -800. mA\"", "\" -600. mA\"", "\" -400. mA\"", "\" -200. mA\"", "\"   0.0 A\"", "\"  200. mA\"",
      "\"  400. mA\"", "\"  600. mA\"", "\"  800. mA\"", "\"  1.00 A\"",
      // ...and every second of the 9 X steps: one value more than 9 div 2.
      "\"  1.00 s\"", "\"  3.00 s\"", "\"  5.00 s\"", "\"  7.00 s\"", "\"  9.00 s\"",
      // Grid + Labels: the steps.
      "\" Y:  200. mA  \"", "\" X:  1.00 s  \""};
  EXPECT_EQ(WalkPicture(path), expected);
}
