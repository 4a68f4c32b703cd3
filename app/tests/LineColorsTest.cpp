/*
 * Tests of the line-colours settings window in a simulated settings world. Each test opens the
 * window in SetUp, then picks colours by queueing a colour for the picker and clicking an item. It
 * then checks the items' back colours and the stored configuration. Picks stay in the window until
 * Done, Return or closing stores them with a single broadcast, and Undo shows the stored
 * configuration again without changing it.
 */
#include "app/LineColors.h"

#include <gtest/gtest.h>

#include <string>

#include "SettingsWindowsWorld.h"
#include "appenv/ModColorPicker.h"

using namespace settings;

namespace {

constexpr RGBColor Picked{4000, 30000, 50000};
constexpr RGBColor Other{50000, 100, 100};

// Computes the expected companion colour with the same picker routine the window uses, so tests
// need no fixed dimmed values.
RGBColor Dimmed(const RGBColor& colour) {
  RGBColor dimmed{};
  MakeDimmedRGB_ModColorPicker(colour, dimmed);
  return dimmed;
}

class LineColors : public SettingsWindowsWorld {
 protected:
  void SetUp() override {
    SettingsWindowsWorld::SetUp();
    InitModule_LineColors();
    Select_LineColors();
    RunLoop();
    d = Find("LineColors");
    ASSERT_NE(d, nullptr);
    // Cleared after opening, so entries made while the window opened do not count in a test's
    // checks.
    world::Log().clear();
  }
  // The colour is queued before the click, so the picker the click opens returns it; the item then
  // shows it.
  void Pick(int32_t item, const RGBColor& colour) {
    PushColor_UiResponder(colour);
    Click(d, item);
  }
  DialogRecord* d = nullptr;
};

TEST_F(LineColors, ItemsStandInThreeColumnsWithTheirDimmedCompanions) {
  struct Case {
    const char* text;
    int16_t left;
    int16_t bottom;  // in the window, the bottom edge as declared
    const char* dimmed;  // the item beside it; empty: not shown
  };
  const Case cases[] = {
      {"Trace_1", 20, 23, "Trace_1 dimmed"},     {"Trace_16", 20, 308, "Trace_16 dimmed"},
      {"Trace_17", 280, 23, "Trace_17 dimmed"},  {"Trace_32", 280, 308, "Trace_32 dimmed"},
      {"Buffer_1", 540, 23, ""},                 {"Buffer_4", 540, 80, ""},
      {"Grid and Labels", 540, 118, ""},         {"Fits", 540, 137, ""},
  };
  for (const Case& c : cases) {
    const int32_t item = ItemOf(d, c.text);
    ASSERT_NE(item, 0) << c.text;
    const GfxRect& f = d->items[item]->frame;
    EXPECT_EQ(f.left, c.left) << c.text;
    EXPECT_EQ(f.bottom, c.bottom) << c.text;
    EXPECT_EQ(f.right - f.left, 120) << c.text;
    // An empty companion name marks items with no dimmed neighbour, such as buffers and grid, so
    // the pair checks are skipped.
    if (*c.dimmed == '\0') continue;
    EXPECT_EQ(ItemOf(d, c.dimmed), item + 1) << c.text;
    // The companion is the next item, 130 to the right: Trace_1 at 20 has its dimmed item at 150,
    // beyond the 120-wide frame.
    EXPECT_EQ(d->items[item + 1]->frame.left, c.left + 130) << c.text;
  }
  // Items 5 and the buffers' dimmed colours are not shown.
  for (int32_t item : {5, 71, 73, 75, 77}) EXPECT_FALSE(IsVisible_ModDialog(d, item)) << item;
}

TEST_F(LineColors, APickedColourDimsItsCompanionAndDoneStoresBoth) {
  struct Case {
    const char* text;
    int32_t slot;
  };
  // Trace_n uses slot n and Buffer_k slot 32+k, so Buffer_1 is 33 and Buffer_4 is 36.
  const Case cases[] = {{"Trace_1", 1}, {"Trace_17", 17}, {"Buffer_1", 33}, {"Buffer_4", 36}};
  for (const Case& c : cases) {
    const int32_t item = ItemOf(d, c.text);
    ASSERT_NE(item, 0) << c.text;
    Pick(item, Picked);
    EXPECT_EQ(d->items[item]->backColor, Picked) << c.text;
    EXPECT_EQ(d->items[item + 1]->backColor, Dimmed(Picked)) << c.text;
    // Until Done, the configuration still holds the old colour.
    EXPECT_NE(Settings_Setup.TraceRGB[c.slot], Picked) << c.text;
  }
  PressReturn();
  for (const Case& c : cases) {
    EXPECT_EQ(Settings_Setup.TraceRGB[c.slot], Picked) << c.text;
    EXPECT_EQ(Settings_Setup.DimmedTraceRGB[c.slot], Dimmed(Picked)) << c.text;
  }
  EXPECT_EQ(Broadcasts(), std::vector<int>{1});
}

TEST_F(LineColors, DimmedGridAndFitColoursArePickedOnTheirOwn) {
  const int32_t dimmed = ItemOf(d, "Trace_2 dimmed");
  const RGBColor main = d->items[dimmed - 1]->backColor;
  Pick(dimmed, Other);
  Pick(ItemOf(d, "Grid and Labels"), Picked);
  Pick(ItemOf(d, "Fits"), Other);
  // Picking a dimmed item directly leaves its main item's colour as it was.
  EXPECT_EQ(d->items[dimmed - 1]->backColor, main);
  Click(d, ItemOf(d, "Done"));
  EXPECT_EQ(Settings_Setup.DimmedTraceRGB[2], Other);
  EXPECT_EQ(Settings_Setup.TraceRGB[2], main);
  EXPECT_EQ(Settings_Setup.GridRGB, Picked);
  EXPECT_EQ(Settings_Setup.FitRGB, Other);
}

TEST_F(LineColors, UndoShowsTheConfigurationAgainWithoutChangingIt) {
  const ConfigurationRecord before = Settings_Setup;
  const int32_t item = ItemOf(d, "Trace_5");
  Pick(item, Picked);
  Click(d, ItemOf(d, "Undo"));
  // Undo restores both the main and the dimmed colour from the unchanged configuration.
  EXPECT_EQ(d->items[item]->backColor, before.TraceRGB[5]);
  EXPECT_EQ(d->items[item + 1]->backColor, before.DimmedTraceRGB[5]);
  EXPECT_EQ(Settings_Setup.TraceRGB[5], before.TraceRGB[5]);
  EXPECT_TRUE(Broadcasts().empty());
}

TEST_F(LineColors, ClosingAppliesTheColoursAsDoneDoes) {
  Pick(ItemOf(d, "Trace_9"), Picked);
  ASSERT_TRUE(Close_ModDialog(d));
  EXPECT_EQ(Settings_Setup.TraceRGB[9], Picked);
  EXPECT_EQ(Settings_Setup.DimmedTraceRGB[9], Dimmed(Picked));
  EXPECT_FALSE(d->isShown);
  EXPECT_EQ(Broadcasts(), std::vector<int>{1});
}

}  // namespace
