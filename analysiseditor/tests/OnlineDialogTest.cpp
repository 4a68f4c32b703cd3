#include "analysiseditor/OnlineDialog.h"

#include <gtest/gtest.h>

#include "analysiseditor/tests/EditorWorld.h"
#include "platform/ui/UiScreen.h"
#include "storage/tests/NotebookLines.h"

using namespace editor;

namespace {

class OnlineDialogTest : public EditorWorld {};

TEST_F(OnlineDialogTest, TheWindowIsBuiltWithAFreshPool) {
  EXPECT_TRUE(D()->isOpen);
  ASSERT_NE(OnlineMethod_OnlineBase, nullptr);
  EXPECT_STREQ(OnlineMethod_OnlineBase->Name, "Def-1");
  EXPECT_EQ(Functions(), 1);
  SaveScreenshot_UiScreen("/tmp/analysis_window.png");
}

}  // namespace
