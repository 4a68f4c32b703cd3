/*
 * Checks the cursor table and the global cursor state. Each ID the program uses must resolve to a
 * 16-row image whose hot spot lies inside 0..15. Each eight-frame animation must change from frame
 * to frame, and the dark drag cursors must be derived bit for bit from the light ones. Hiding and
 * showing must nest as a level. The current cursor and level are shared state, so the last case
 * starts with InitCursor.
 */
#include "platform/ui/UiCursors.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

bool SameImage(const Cursor& a, const Cursor& b) {
  return std::memcmp(a.data, b.data, sizeof a.data) == 0 && std::memcmp(a.mask, b.mask, sizeof a.mask) == 0;
}

// Counts the set bits across sixteen 16-bit rows, so the result lies in 0..256.
int Pixels(const uint16_t (&rows)[16]) {
  int n = 0;
  for (uint16_t r : rows)
    n += __builtin_popcount(r);
  return n;
}

}  // namespace

TEST(UiCursors, EveryCursorTheProgramNamesExists) {
  std::vector<int16_t> ids = {IBeamCursor_UiCursors, CrossCursor_UiCursors, PlusCursor_UiCursors,
                              WatchCursor_UiCursors, EditCursor_UiCursors, HelpCursor_UiCursors};
  for (int16_t id = 3000; id <= 3007; ++id)
    ids.push_back(id);
  for (int16_t id = 4000; id <= 4007; ++id)
    ids.push_back(id);
  for (int16_t id = 4998; id <= 5001; ++id)
    ids.push_back(id);
  for (int16_t id = FirstCrossCursor_UiCursors; id <= LastCrossCursor_UiCursors; ++id)
    ids.push_back(id);
  for (int16_t id : ids) {
    const Cursor* c = GetCursor_UiCursors(id);
    ASSERT_NE(c, nullptr) << id;
    // More than ten set bits in data and mask together rules out a blank entry.
    EXPECT_GT(Pixels(c->data) + Pixels(c->mask), 10) << id;
    EXPECT_GE(c->hotSpot.h, 0) << id;
    EXPECT_LT(c->hotSpot.h, 16) << id;
    EXPECT_GE(c->hotSpot.v, 0) << id;
    EXPECT_LT(c->hotSpot.v, 16) << id;
  }
  // The animation of the crosshairs ends where the table does.
  EXPECT_EQ(GetCursor_UiCursors(LastCrossCursor_UiCursors + 1), nullptr);
  // 3008 is one past the first animation's eight frames, and 0 is no cursor at all.
  EXPECT_EQ(GetCursor_UiCursors(3008), nullptr);
  EXPECT_EQ(GetCursor_UiCursors(0), nullptr);
}

TEST(UiCursors, AnimationFramesDifferAndTheDarkDragCursorsAreTheLightOnesInverted) {
  for (int16_t first : {int16_t(3000), int16_t(4000)})
    for (int16_t i = 0; i < 8; ++i)
      EXPECT_FALSE(SameImage(*GetCursor_UiCursors(first + i), *GetCursor_UiCursors(first + (i + 1) % 8)))
          << first + i;
  for (int16_t id : {int16_t(5000), int16_t(5001)}) {
    const Cursor& light = *GetCursor_UiCursors(id);
    // 4998 and 4999 are the dark forms of 5000 and 5001.
    const Cursor& dark = *GetCursor_UiCursors(int16_t(id - 2));
    for (int v = 0; v < 16; ++v) {
      EXPECT_EQ(dark.mask[v], light.mask[v]);
      // Dark data is the light mask with the light data cleared. For example, mask 0x0FF0 and
      // light data 0x0810 give 0x07E0.
      EXPECT_EQ(dark.data[v], uint16_t(light.mask[v] & ~light.data[v]));
    }
  }
  // The edit cursor is the I-beam; the help cursor is an arrow with more.
  EXPECT_TRUE(SameImage(*GetCursor_UiCursors(EditCursor_UiCursors), *GetCursor_UiCursors(IBeamCursor_UiCursors)));
  EXPECT_GT(Pixels(GetCursor_UiCursors(HelpCursor_UiCursors)->mask), Pixels(Arrow_UiCursors.mask));
  EXPECT_EQ(Arrow_UiCursors.hotSpot.h, 1);
  EXPECT_EQ(Arrow_UiCursors.hotSpot.v, 1);
}

TEST(UiCursors, HidingNestsAndInitShowsTheArrow) {
  InitCursor_UiCursors();
  EXPECT_TRUE(SameImage(CurrentCursor_UiCursors(), Arrow_UiCursors));
  SetCursor_UiCursors(*GetCursor_UiCursors(4003));
  EXPECT_TRUE(SameImage(CurrentCursor_UiCursors(), *GetCursor_UiCursors(4003)));
  HideCursor_UiCursors();
  HideCursor_UiCursors();
  // Each Hide lowers the level by one and each Show raises it. InitCursor puts it back to 0
  // whatever it was, and shows the arrow.
  EXPECT_EQ(CursorLevel_UiCursors(), -2);
  ShowCursor_UiCursors();
  EXPECT_EQ(CursorLevel_UiCursors(), -1);
  InitCursor_UiCursors();
  EXPECT_EQ(CursorLevel_UiCursors(), 0);
  EXPECT_TRUE(SameImage(CurrentCursor_UiCursors(), Arrow_UiCursors));
}
