#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "acquisition/Continuous.h"
#include "display/tests/DisplayScene.h"

using namespace display_test;
using Display3D = DisplayScene;

namespace {

// Eight bits per component reach the screen.
bool Near(const RGBColor& a, const RGBColor& b) {
  return a.red >> 8 == b.red >> 8 && a.green >> 8 == b.green >> 8 && a.blue >> 8 == b.blue >> 8;
}

int32_t TraceOne() { return 1; }

// Colour coding shows only the trace selected in the oscilloscope: trace 1.
class ColourCoded : public DisplayScene {
 protected:
  void SetUp() override {
    DisplayScene::SetUp();
    saved = Hook_SelectedTrace_OsciDialog;
    Hook_SelectedTrace_OsciDialog = TraceOne;
  }
  void TearDown() override {
    Hook_SelectedTrace_OsciDialog = saved;
    DisplayScene::TearDown();
  }
  int32_t (*saved)() = nullptr;
};

}  // namespace

TEST(Display3DColour, TheScaleRunsFromBlackThroughBlueCyanGreenYellowToRed) {
  struct Case {
    double value;
    RGBColor colour;
  };
  const double scale = ColourScale_Display(-10.0, 10.0);  // 20 V over five steps of 65535
  const Case cases[] = {
      {-12.0, {0, 0, 0}},                 // below Ymin
      {-10.0, {0, 0, 0}},                 // at Ymin
      {-8.0, {0, 0, 32767}},              // v = 0.5 x 65535: half blue
      {-4.0, {0, 32767, 65535}},          // blue to cyan
      {0.0, {0, 65535, 32767}},           // the middle: green with half blue
      {4.0, {32767, 65535, 0}},           // green to yellow
      {8.0, {65535, 32767, 0}},           // yellow to red
      {10.0, {65535, 0, 0}},              // at Ymax
      {50.0, {65535, 0, 0}},              // above
  };
  for (const Case& c : cases) {
    const RGBColor got = CurrentToColor_Display(c.value, -10.0, scale);
    EXPECT_NEAR(got.red, c.colour.red, 1) << c.value;
    EXPECT_NEAR(got.green, c.colour.green, 1) << c.value;
    EXPECT_NEAR(got.blue, c.colour.blue, 1) << c.value;
  }
  // A range of no height divides by nothing: at or below it black, above it red.
  const double flat = ColourScale_Display(2.0, 2.0);
  EXPECT_TRUE(Same(CurrentToColor_Display(2.0, 2.0, flat), RGBColor{0, 0, 0}));
  EXPECT_TRUE(Same(CurrentToColor_Display(1.0, 2.0, flat), RGBColor{0, 0, 0}));
  EXPECT_TRUE(Same(CurrentToColor_Display(2.5, 2.0, flat), RGBColor{65535, 0, 0}));
  EXPECT_TRUE(Same(CurrentToColor_Display(std::nan(""), -10.0, scale), RGBColor{0, 0, 0}));
}

TEST_F(Display3D, OverlaidSweepsAreStackedObliquelyAndTheWindowWidened) {
  Settings_Setup.Graph3D = 1;
  Settings_Setup.GraphdX = 0.1;
  Settings_Setup.GraphdY = 0.05;
  Settings_Setup.OverlaySweeps = true;
  SeriesRecord* series = NewSeries();
  std::vector<SweepRecord*> sweeps;
  for (int32_t k = 0; k < 5; ++k) sweeps.push_back(NewSweep(series));
  for (SweepRecord* s : sweeps) Add(s, 1, 0.0f);
  ASSERT_TRUE(DoSweep_Display(group, series, sweeps[4], false, false, false, true));
  const DisplaySlot& slot = State_StimBase.Displays[1];
  EXPECT_DOUBLE_EQ(slot.Xend, 1.4);   // 40 % more X span for four steps
  EXPECT_DOUBLE_EQ(slot.Ymax, 14.0);  // and 20 % more Y span
  EXPECT_EQ(PositionOffset_Display(series, sweeps[4], static_cast<TraceRecord*>(Get_Tree(sweeps[4], 1))), 4);
  EXPECT_EQ(PositionOffset_Display(series, nullptr, static_cast<TraceRecord*>(Get_Tree(sweeps[4], 1))), 0);

  // Sweep 5's flat zero is drawn 0.4 page widths right and 4 x 0.05 x 24 = 4.8 higher.
  auto red = [&](double x, double y) {
    const int32_t h = int32_t(std::lround(x / 1.4 * 200.0));
    const int32_t v = int32_t(std::lround((14.0 - y) / 24.0 * 100.0));
    for (int32_t dv = -1; dv <= 1; ++dv)
      if (Same(Pixel(h, v + dv), Red)) return true;
    return false;
  };
  EXPECT_TRUE(red(1.3, 4.8));
  EXPECT_TRUE(red(0.5, 4.8));
  EXPECT_FALSE(red(0.3, 4.8));
  EXPECT_FALSE(red(0.5, 0.0));

  // Not overlaid: no stack at all.
  Settings_Setup.OverlaySweeps = false;
  Erase_Display(true, true);
  ASSERT_TRUE(DoSweep_Display(group, series, sweeps[4], false, false, false, true));
  EXPECT_DOUBLE_EQ(State_StimBase.Displays[1].Xend, 1.0);
  EXPECT_TRUE(ColourAt(0.0, Red));
}

TEST_F(ColourCoded, ColourCodedLinesTakeTheColourOfTheirFirstSampleAndSkipNonFiniteOnes) {
  Settings_Setup.Graph3D = 3;
  SeriesRecord* series = NewSeries();
  SweepRecord* sweep = NewSweep(series);
  Add(sweep, 1, 10.0f);
  std::vector<float>& y = samples.back();
  for (size_t i = 50; i < 100; ++i) y[i] = 0.0f;
  for (size_t i = 60; i < 70; ++i) y[i] = std::numeric_limits<float>::quiet_NaN();
  ASSERT_TRUE(DoSweep_Display(group, series, sweep, false, false, false, true));
  auto at = [&](double x, double value) {
    int32_t h = 0, v = 0;
    WindowToGlobal_Graphics(twin, x, value, h, v);
    return Pixel(h, v);
  };
  EXPECT_TRUE(Near(at(0.25, 10.0), RGBColor{65535, 0, 0}));
  EXPECT_TRUE(Near(at(0.55, 0.0), RGBColor{0, 65535, 32767}));
  EXPECT_TRUE(Same(at(0.65, 0.0), White));  // no line into or out of the gap
  EXPECT_TRUE(Near(at(0.85, 0.0), RGBColor{0, 65535, 32767}));
}

TEST_F(ColourCoded, TheImageModeFillsOneBandPerSweepWithTheSelectedTraceOnly) {
  Settings_Setup.Graph3D = 2;
  Settings_Setup.OverlaySweeps = true;
  Settings_Setup.GridMode = 1;
  SeriesRecord* series = NewSeries();
  series->NumberSweeps = 3;  // the bands are laid out for the whole series from its first sweep
  for (int32_t c = 33; c <= 36; ++c) Settings_Setup.DrawKind[c] = 0;  // no trace buffer takes a band
  const float values[] = {-10.0f, 0.0f, 10.0f};  // Ymin, the middle, Ymax
  for (float value : values) {
    SweepRecord* s = NewSweep(series);
    Add(s, 1, value);
    Add(s, 2, 3.0f);  // not the selected trace: not shown
    ASSERT_TRUE(DoSweep_Display(group, series, s, false, false, false, true));
  }
  // Bands of 20 / 3 from -10 up, sweep 1 at the bottom; every column filled.
  const RGBColor expected[] = {{0, 0, 0}, {0, 65535, 32767}, {65535, 0, 0}};
  for (int32_t k = 0; k < 3; ++k) {
    const int32_t v = int32_t(std::lround(100.0 - (k + 0.5) * 100.0 / 3.0));
    for (int32_t h : {1, 50, 100, 198}) EXPECT_TRUE(Near(Pixel(h, v), expected[k])) << "band " << k << " at " << h;
  }
  // Cells end where the next begins: nothing of the background is left
  // inside the frame of the outermost pixel rows and columns.
  int32_t background = 0;
  for (int32_t v = 1; v < 99; ++v)
    for (int32_t h = 1; h < 199; ++h) background += Same(Pixel(h, v), White) ? 1 : 0;
  EXPECT_EQ(background, 0);
}
