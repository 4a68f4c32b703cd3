/*
 * Checks that a plain dialog opens with the font and font size set in the settings, at the
 * position it is given and with its default size. It also checks that an open that fails leaves no
 * heap, item list, buffer, window or dialog link behind, so the same record can be opened
 * afterwards.
 */
#include "dialogs/PlainDialog.h"

#include <gtest/gtest.h>

#include <vector>

#include "DialogWorld.h"
#include "storage/Setup.h"
#include "storage/SetupProcs.h"

using namespace world;

namespace {

using PlainDialogTest = DialogWorld;

TEST_F(PlainDialogTest, OpensInTheConfiguredDialogFont) {
  Settings_Setup.DialogFont = HelveticaFont_SetupProcs;
  Settings_Setup.DialogFontSize = 13;
  DialogRecord dialog;
  DialogItemPtr items[Items_PlainDialog];
  ClearRecord_ModDialogUt(&dialog);
  ASSERT_TRUE(Open_PlainDialog(dialog, items, "Plain Window", "Plain", 100, 120, 0, 0, true));
  EXPECT_EQ(dialog.items[0]->font, HelveticaFont_SetupProcs);
  EXPECT_EQ(dialog.items[0]->fontSize, 13);
  EXPECT_EQ(dialog.frame.font, HelveticaFont_SetupProcs);
  const GfxRect r = Content(&dialog);
  EXPECT_EQ(r.left, 100);
  EXPECT_EQ(r.top, 120);
  // Passing 0 for width and height gives the default content size, measured from the content
  // rectangle whose top-left corner is the 100,120 passed in.
  EXPECT_EQ(r.right - r.left, DefaultWidth_PlainDialog);
  EXPECT_EQ(r.bottom - r.top, DefaultHeight_PlainDialog);
  Shutdown_ModDialog(&dialog);
}

// A window that cannot be opened gives its heap back: building it again later
// in the session is not refused.
TEST_F(PlainDialogTest, AFailedOpeningCanBeTriedAgain) {
  DialogRecord dialog;
  DialogItemPtr items[Items_PlainDialog];
  ClearRecord_ModDialogUt(&dialog);
  const std::vector<UiWindowRef> before = Windows();
  // Wider than any window can be.
  EXPECT_FALSE(Open_PlainDialog(dialog, items, "Plain Window", "Plain", 10, 100, 20000, 100, true));
  EXPECT_FALSE(dialog.isOpen);
  EXPECT_EQ(dialog.heap, nullptr);
  EXPECT_EQ(dialog.items, nullptr);
  EXPECT_EQ(Lookup_Buffer("PlainDialBuffer"), nullptr);
  EXPECT_EQ(Windows(), before);
  EXPECT_EQ(RootDialog_ModDialogTools.next, nullptr);

  // The same record and item array are reused after the failure; this open must succeed, link the
  // record right after the root dialog, and ask the user nothing.
  ASSERT_TRUE(Open_PlainDialog(dialog, items, "Plain Window", "Plain", 10, 100, 200, 100, true));
  EXPECT_TRUE(dialog.isOpen);
  EXPECT_EQ(RootDialog_ModDialogTools.next, &dialog);
  EXPECT_TRUE(Asked_UiResponder().empty());
  Shutdown_ModDialog(&dialog);
}

}  // namespace
