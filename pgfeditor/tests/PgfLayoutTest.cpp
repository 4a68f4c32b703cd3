#include <gtest/gtest.h>

#include "pgfeditor/tests/PgfWorld.h"
#include "platform/ui/UiScreen.h"

using namespace pgfworld;

namespace {

class PgfLayout : public PgfWorld {};

TEST_F(PgfLayout, Screenshot) {
  ASSERT_EQ(SaveScreenshot_UiScreen("/tmp/pgf_full.png"), 0);
  ShowViewItems_PgfFill(false, true, false, true);
  ASSERT_EQ(SaveScreenshot_UiScreen("/tmp/pgf_condensed.png"), 0);
  ShowViewItems_PgfFill(false, false, true, true);
  ASSERT_EQ(SaveScreenshot_UiScreen("/tmp/pgf_cartoon.png"), 0);
  for (auto& l : Lines()) printf("%s\n", l.c_str());
}

}  // namespace
TEST_F(PgfLayout, Debug22) {
  for (int i : {22, 23, 24, 25, 26, 27}) {
    DialogItem* it = Item(i);
    printf("%d kind %d vis %d en %d exec %d frame %d %d %d %d text '%s' name '%s'\n", i, it->kind, it->isVisibleItem, it->isEnabled,
           it->isExecutable, it->frame.left, it->frame.top, it->frame.right, it->frame.bottom, it->text, it->name);
  }
}
