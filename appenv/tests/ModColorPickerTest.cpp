/*
 * Tests of the colour helpers: the dimmed form of a colour, the 16-entry palette lookup, and the
 * colour-picker question put to the UI responder.
 */
#include "appenv/ModColorPicker.h"

#include <gtest/gtest.h>

#include "platform/ui/UiResponder.h"

namespace {

// Compares only the three channels.
bool Same(const RGBColor& a, const RGBColor& b) {
  return a.red == b.red && a.green == b.green && a.blue == b.blue;
}

TEST(ModColorPicker, DimmingGoesHalfwayToWhiteWithoutOverflow) {
  RGBColor dimmed{};
  // The expected channels match (c + 65535) / 2 rounded down, worked out without the sum wrapping:
  // 0 gives 32767, 32768 gives 49151, and 65534 gives 65534.
  MakeDimmedRGB_ModColorPicker(RGBColor{0, 32768, 65535}, dimmed);
  EXPECT_TRUE(Same(dimmed, RGBColor{32767, 49151, 65535}));
  MakeDimmedRGB_ModColorPicker(RGBColor{1, 65534, 2}, dimmed);
  EXPECT_TRUE(Same(dimmed, RGBColor{32768, 65534, 32768}));
}

TEST(ModColorPicker, PaletteIndices) {
  struct Case {
    int32_t index;
    RGBColor color;
  };
  // Indices 1 to 15 map to fixed colours, while 0 and out-of-range indices such as 16 and -3 yield
  // black, overwriting the {1, 2, 3} starting value.
  const Case cases[] = {
      {1, {32768, 0, 0}},         {6, {0, 32768, 32768}}, {7, {32768, 32768, 32768}},
      {8, {49152, 49152, 49152}}, {11, {65535, 65535, 0}}, {15, {65535, 65535, 65535}},
      {0, {0, 0, 0}},             {16, {0, 0, 0}},         {-3, {0, 0, 0}},
  };
  for (const Case& c : cases) {
    RGBColor color{1, 2, 3};
    WIN32sIndexToColor_ModColorPicker(c.index, color);
    EXPECT_TRUE(Same(color, c.color)) << c.index;
  }
}

TEST(ModColorPicker, PickerOpensBesideThePointAndCancelKeepsTheColour) {
  Reset_UiResponder();
  RGBColor color{100, 200, 300};
  PushCancel_UiResponder();
  // A cancel leaves the colour as it was, and the question carries that colour as its starting
  // choice.
  GetColor_ModColorPicker(color, 0, 0);
  EXPECT_TRUE(Same(color, RGBColor{100, 200, 300}));
  const ModalQuestion& q = Asked_UiResponder().back().question;
  EXPECT_EQ(q.title, "Color Picker");
  EXPECT_EQ(q.v, 83);
  EXPECT_EQ(q.h, 180);
  EXPECT_TRUE(Same(q.color, RGBColor{100, 200, 300}));

  PushColor_UiResponder(RGBColor{65535, 0, 4096});
  GetColor_ModColorPicker(color, 50, 20);
  EXPECT_TRUE(Same(color, RGBColor{65535, 0, 4096}));
  EXPECT_EQ(Asked_UiResponder().back().question.h, 150);
  EXPECT_EQ(Asked_UiResponder().back().question.v, 23);
}

}  // namespace
