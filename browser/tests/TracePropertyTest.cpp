/*
 * Drives the Trace Properties window with clicks and menu choices, as a person would. It checks
 * the bits each row writes into Settings_Setup.DrawKind, the Extend buttons, Repaint, the ways of
 * closing the window and the alert for a window never built. The fixture shows four traces and
 * clears every DrawKind. It counts repaints through the menu hook, then builds and shows the
 * window before each test.
 */
#include "browser/TraceProperty.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "appenv/Alert.h"
#include "browser/tests/BrowserWorld.h"
#include "platform/ui/UiResponder.h"

// The Trace Properties window as a person drives it, and the display flags
// it leaves in the configuration.

namespace {

class TraceProperty : public world::BrowserWorld {
 protected:
  int32_t repaints = 0;
  // The repaint hook is a lambda without captures, so it reaches the running test's counter
  // through this pointer.
  static inline TraceProperty* Current = nullptr;

  // Four shown traces give the window four trace rows, which the height check counts at 18 pixels
  // each.
  void Configure() override { Settings_Setup.ShownTraces = 4; }
  void SetUp() override {
    world::BrowserWorld::SetUp();
    InitModule_Alert();
    InitModule_TraceProperty();
    Current = this;
    Hook_Repaint_MenuProcs = [](bool) { ++Current->repaints; };
    for (uint16_t& kind : Settings_Setup.DrawKind) kind = 0;
    ASSERT_TRUE(Initialize_TraceProperty());
    Show_TraceProperty();
    Run();
  }
  void TearDown() override {
    Shutdown_TraceProperty();
    world::BrowserWorld::TearDown();
  }
  // Item numbers are entry plus a column base: +8 Show, +44 Vector, +80 marker menu, +148 Center,
  // +180 buffer correction, +216 row label.
  static DialogItem& Item(int32_t item) { return *ItemVector_TraceProperty[item]; }
  static GfxPoint ItemPoint(int32_t item) {
    const GfxRect& f = Item(item).frame;
    // A point 4 pixels inside the item's left edge, halfway down, turned into global coordinates
    // for Click.
    return Global(&Dialog_TraceProperty, f.left + 4, (f.top + f.bottom) / 2);
  }
  static uint16_t Kind(int32_t e) { return Settings_Setup.DrawKind[e]; }
};

TEST_F(TraceProperty, RowsSetTheirEntrysBitsAndKeepTheOthers) {
  ASSERT_TRUE(Dialog_TraceProperty.isShown);
  // 18 pixels for each of the four rows plus 101 gives 173.
  EXPECT_EQ(world::Content(&Dialog_TraceProperty).bottom - world::Content(&Dialog_TraceProperty).top, 18 * 4 + 101);
  // Rows exist for traces 1..4 and the buffers 33..36 only.
  EXPECT_EQ(Item(4 + 216).kind, Text_ItemKind);
  EXPECT_EQ(Item(5 + 8).kind, NotKnown_ItemKind);
  EXPECT_STREQ(Item(33 + 216).text, "Buffer 1");
  // Bit 15 is set beforehand to prove that the Show click keeps bits it does not own.
  Settings_Setup.DrawKind[2] = uint16_t(1u << 15);  // a bit this window does not set
  Click(ItemPoint(2 + 8));  // Show2
  Run();
  EXPECT_EQ(Kind(2), uint16_t((1u << 15) | ShowBit_TraceProperty));
  EXPECT_TRUE(ParamsModified_TraceProperty);
  // "Marker Point", then "Marker Cross": only bit 8 of 4..9 stays.
  Choose(&Dialog_TraceProperty, 2 + 80, 2);
  Run();
  // Choice 2 sets bit 4 and choice 6 sets bit 8, each clearing the rest of bits 4..9.
  EXPECT_EQ(Kind(2) & 0x3F0, 1u << 4);
  Choose(&Dialog_TraceProperty, 2 + 80, 6);
  Run();
  EXPECT_EQ(Kind(2) & 0x3F0, 1u << 8);
  // "TBuffer3 Corr.": bits 11..13 hold 3, the decoder reads 3.
  Choose(&Dialog_TraceProperty, 2 + 180, 4);
  Run();
  EXPECT_EQ((Kind(2) >> 11) & 7, 3);
  EXPECT_EQ(TBufferCorrIndex_TraceProperty(2), 3);
  EXPECT_NE(Kind(2) & (1u << 15), 0);
  // A stored correction beyond the four buffers corrects nothing.
  Settings_Setup.DrawKind[3] = uint16_t(6u << 11);
  EXPECT_EQ(TBufferCorrIndex_TraceProperty(3), 0);
  EXPECT_EQ(TBufferCorrIndex_TraceProperty(99), 0);
}

TEST_F(TraceProperty, ExtendCopiesRowOneToItsColumnsEntries) {
  Click(ItemPoint(1 + 148));  // Center1
  Run();
  Click(ItemPoint(ExtendCenter_TraceProperty));
  Run();
  for (int32_t e = 1; e <= 4; ++e) EXPECT_NE(Kind(e) & CenterBit_TraceProperty, 0) << e;
  // Entries 5..36 keep no Center bit, so Extend Center reaches only the four trace rows, while
  // Extend Show below sets Show on all 36.
  for (int32_t e = 5; e <= 36; ++e) EXPECT_EQ(Kind(e) & CenterBit_TraceProperty, 0) << e;
  Click(ItemPoint(1 + 8));  // Show1
  Run();
  Click(ItemPoint(ExtendShow_TraceProperty));
  Run();
  for (int32_t e = 1; e <= 36; ++e) EXPECT_NE(Kind(e) & ShowBit_TraceProperty, 0) << e;
  EXPECT_NE(Item(34 + 8).kind, NotKnown_ItemKind);
}

// Repaint gives the Vector bit to a shown trace without a marker, takes the lowest shown trace as
// FirstShownTrace and copies trace 2's gain and offset to buffer 33 because TBufScale[0] is 2.
// TBufScale[1] names no trace, so it is set to 0 and buffer 34 keeps its gain.
TEST_F(TraceProperty, RepaintDrawsEveryShownTraceAndSyncsBufferScalings) {
  ConfigurationRecord& c = Settings_Setup;
  c.DrawKind[2] = ShowBit_TraceProperty;                                    // shown, nothing else
  c.DrawKind[3] = uint16_t(ShowBit_TraceProperty | (1u << 5));             // shown with a marker
  c.TBufScale[0] = 2;
  c.DispGain[2] = 7.0;
  c.AutoOffset[2] = -3.0;
  c.TBufScale[1] = 200;  // beyond the traces: no scaling taken
  c.DispGain[34] = 1.5;
  Show_TraceProperty();
  Run();
  Click(ItemPoint(Repaint_TraceProperty));
  Run();
  EXPECT_NE(c.DrawKind[2] & VectorBit_TraceProperty, 0);
  EXPECT_EQ(c.DrawKind[3] & VectorBit_TraceProperty, 0);
  EXPECT_EQ(State_StimBase.FirstShownTrace, 2);
  EXPECT_EQ(c.DispGain[33], 7.0);
  EXPECT_EQ(c.AutoOffset[33], -3.0);
  EXPECT_EQ(c.DispGain[34], 1.5);
  EXPECT_EQ(c.TBufScale[1], 0);
  EXPECT_EQ(repaints, 1);
  EXPECT_FALSE(ParamsModified_TraceProperty);
  for (uint16_t& kind : c.DrawKind) kind = 0;
  Click(ItemPoint(Repaint_TraceProperty));
  Run();
  // With no trace shown, FirstShownTrace falls back to 0.
  EXPECT_EQ(State_StimBase.FirstShownTrace, 0);
}

// Escape after a change hides the window and repaints once, while Done with nothing changed hides
// it without a repaint.
TEST_F(TraceProperty, DoneAndEscapeHideTheWindowAndRepaintWhenChanged) {
  Click(ItemPoint(1 + 44));  // Vector1
  Run();
  PostKey_UiEvents(KeyEscape_UiEvents, 27, 0);
  Run();
  EXPECT_FALSE(Dialog_TraceProperty.isShown);
  EXPECT_EQ(repaints, 1);
  Show_TraceProperty();
  Run();
  Click(ItemPoint(Done_TraceProperty));
  Run();
  EXPECT_FALSE(Dialog_TraceProperty.isShown);
  EXPECT_EQ(repaints, 1) << "nothing changed since it was shown";
}

TEST_F(TraceProperty, ShowingAWindowNeverBuiltSaysSo) {
  Shutdown_TraceProperty();
  // Clearing the responder's record leaves exactly the alert from Show to count.
  Reset_UiResponder();
  Show_TraceProperty();
  ASSERT_EQ(Asked_UiResponder().size(), 1u);
  EXPECT_EQ(Asked_UiResponder()[0].message, "Trace properties dialog not initialized!");
}

}  // namespace
