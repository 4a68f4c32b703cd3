#include <gtest/gtest.h>

#include <cairo.h>

#include "dialogs/ModDialog.h"
#include "dialogs/ModDialogTools.h"
#include "dialogs/tests/DialogWorld.h"
#include "platform/ui/UiScreen.h"
#include "platform/ui/UiWindows.h"
#include "storage/Setup.h"
#include "tools/SolChanger.h"

namespace {

using SolChangerWindow = world::DialogWorld;

// The window exists once asked for, but comes forward only with the solution
// base on; otherwise the user is told what to switch on first.
TEST_F(SolChangerWindow, ComesForwardOnlyWithTheSolutionBaseOn) {
  InitModule_SolChanger();
  Settings_Setup.SolBaseOn = false;
  ToFront_SolChanger();
  ASSERT_TRUE(Dialog_SolChanger.isOpen);
  EXPECT_FALSE(Dialog_SolChanger.isShown);
  ASSERT_EQ(Asked_UiResponder().size(), 1u);
  EXPECT_NE(Asked_UiResponder()[0].message.find(
                "\"Solution Base\" must be activated in the Configuration Window previously!"),
            std::string::npos);

  Settings_Setup.SolBaseOn = true;
  ToFront_SolChanger();
  EXPECT_TRUE(Dialog_SolChanger.isShown);
  DialogRecord* front = nullptr;
  ASSERT_TRUE(FrontDialog_ModDialog(front));
  EXPECT_EQ(front, &Dialog_SolChanger);
  EXPECT_EQ(Asked_UiResponder().size(), 1u);

  Shutdown_SolChanger();
  EXPECT_FALSE(Dialog_SolChanger.isOpen);
  // Closed windows can be built again.
  EXPECT_TRUE(Initialize_SolChanger());
  Shutdown_SolChanger();
}

// Open at the last quit ("SolChangerShow"), the window is shown at the start
// again, where the solution base is on; otherwise it waits to be asked for.
TEST_F(SolChangerWindow, ShownAtTheStartAsItWasLeft) {
  struct Case {
    bool show, base, shown;
  };
  const Case cases[] = {{true, true, true}, {true, false, false}, {false, true, false}};
  for (const Case& c : cases) {
    InitModule_SolChanger();
    Settings_Setup.SolChangerShow = c.show;
    Settings_Setup.SolBaseOn = c.base;
    ASSERT_TRUE(Initialize_SolChanger());
    EXPECT_EQ(Dialog_SolChanger.isShown, c.shown) << c.show << c.base;
    Shutdown_SolChanger();
  }
  Settings_Setup.SolChangerShow = false;
}

// The dark pixels inside an item's frame, as the screen shows the window.
int32_t DarkPixels(DialogRecord* d, int32_t item) {
  FlushPortBuffer_UiWindows(d->macWindow);
  const GfxPort* screen = Image_UiScreen();
  cairo_surface_flush(screen->surface);
  const unsigned char* data = cairo_image_surface_get_data(screen->surface);
  const int32_t stride = cairo_image_surface_get_stride(screen->surface);
  const GfxRect& f = d->items[item]->frame;
  int32_t left = 0, top = 0, right = 0, bottom = 0;
  LocalToGlobal_ModDialogTools(d, f.left, f.top, left, top);
  LocalToGlobal_ModDialogTools(d, f.right, f.bottom, right, bottom);
  int32_t dark = 0;
  for (int32_t v = top; v < bottom; ++v) {
    for (int32_t h = left; h < right; ++h) {
      const uint32_t p = *reinterpret_cast<const uint32_t*>(data + v * stride + h * 4);
      if (((p >> 16) & 255) < 96 && ((p >> 8) & 255) < 96 && (p & 255) < 96) ++dark;
    }
  }
  return dark;
}

// Each pane shows its entries' items: the riders' pane is a line under them,
// never an area drawn over the items.
TEST_F(SolChangerWindow, ShowsTheItemsOfTheActivePane) {
  InitModule_SolChanger();
  Settings_Setup.SolBaseOn = true;
  ToFront_SolChanger();
  DialogRecord* d = &Dialog_SolChanger;
  Update_ModDialog(d);
  for (int32_t r = 0; r < ActiveCount_SolChanger; ++r) {
    EXPECT_GT(DarkPixels(d, SolutionHItem_SolChanger(r)), 10) << r;
    EXPECT_GT(DarkPixels(d, SetItem_SolChanger(r)), 10) << r;
    if (r > 0) { EXPECT_GT(DarkPixels(d, SolIndexItem_SolChanger(r)), 10) << r; }
  }
  SetActivePane_ModDialog(d, ConfigureItem_SolChanger);
  Update_ModDialog(d);
  for (int32_t r = 0; r < ActiveCount_SolChanger; ++r) {
    EXPECT_GT(DarkPixels(d, DacKindItem_SolChanger(r)), 10) << r;
    EXPECT_GT(DarkPixels(d, SolutionHItem_SolChanger(r)), 10) << r;
  }
  Shutdown_SolChanger();
}

// Set, an entry's button shows as chosen and the one chosen before shows as
// not chosen any more: exactly one "Set" is drawn chosen.
TEST_F(SolChangerWindow, OnlyTheEntrySetIsDrawnChosen) {
  InitModule_SolChanger();
  Settings_Setup.SolBaseOn = true;
  ToFront_SolChanger();
  DialogRecord* d = &Dialog_SolChanger;
  Update_ModDialog(d);
  const int32_t chosen = DarkPixels(d, SetItem_SolChanger(0));
  const int32_t notChosen = DarkPixels(d, SetItem_SolChanger(1));
  ASSERT_GT(chosen, notChosen);
  for (int32_t r : {1, 2, 0}) {
    // The button clicked: its value taken and its action run.
    ItemValueRecord click{};
    StoreItemValue_ModDialog(d, SetItem_SolChanger(r), click, false);
    click.value.boolean = true;
    PlaybackItem_ModDialog(d, click, true);
    for (int32_t k = 0; k < ActiveCount_SolChanger; ++k)
      EXPECT_EQ(DarkPixels(d, SetItem_SolChanger(k)), k == r ? chosen : notChosen) << "set " << r << ", entry " << k;
  }
  Shutdown_SolChanger();
}

}  // namespace
