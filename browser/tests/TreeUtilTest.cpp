#include "browser/TreeUtil.h"

#include <gtest/gtest.h>

#include <string>

#include "appenv/tests/GraphicsScene.h"
#include "runtime/TermIO.h"
#include "storage/Tree.h"
#include "storage/tests/NotebookLines.h"

namespace {

const int32_t Sizes[5] = {16, 16, 16, 16, 16};
const char* const Words[5] = {"Root", "Group", "Series", "Sweep", "Trace"};

const RGBColor EntryRGB{0xC000, 0xC000, 0xC000};
const RGBColor SelectRGB{0x0000, 0xC000, 0x0000};
const RGBColor LineRGB{0x0000, 0x0000, 0x8000};
const RGBColor BackRGB{0xFFFF, 0xFFFF, 0xFFFF};

std::string LongName;  // given to every entry when not empty

void Words_Text(void* entry, int32_t level, void*, StringRef name, StringRef number, bool& highlight) {
  (void)entry;
  const std::string text = LongName.empty() ? std::string(Words[level]) : LongName;
  Assign_Strings(name, ConstStringRef(text.c_str(), int32_t(text.size())));
  Clear_Strings(number);
  highlight = false;
}

// A data-like tree: two groups, the first with three series of four sweeps,
// the second with two series of three sweeps, every sweep with two traces.
struct TreeUtilTest : ::testing::Test {
  TreeDescriptor* tree = nullptr;
  void* root = nullptr;
  TreeViewDescriptor* view = nullptr;

  void SetUp() override {
    { GraphicsScene started(1, 1); }  // the buffers and graphics, once per program
    InitModule_TermIO();
    EchoToStdout_TermIO = false;
    InitModule_TreeUtil();
    LongName.clear();
    tree = Define_Tree("TestTree", 5, Sizes, Sizes, nullptr, nullptr, nullptr);
    ASSERT_NE(tree, nullptr);
    root = Create_Tree(tree, nullptr);
    const int32_t series[] = {3, 2};
    const int32_t sweeps[] = {4, 3};
    for (int32_t g = 0; g < 2; ++g) {
      void* group = Create_Tree(tree, root);
      for (int32_t s = 0; s < series[g]; ++s) {
        void* sr = Create_Tree(tree, group);
        for (int32_t w = 0; w < sweeps[g]; ++w) {
          void* sw = Create_Tree(tree, sr);
          Create_Tree(tree, sw);
          Create_Tree(tree, sw);
        }
      }
    }
  }
  void TearDown() override {
    Close_TreeUtil(view);
    Shutdown_TreeUtil();
    Shutdown_Tree(tree);
  }
  void* At(std::initializer_list<int32_t> path) {
    void* node = root;
    for (int32_t n : path) node = Get_Tree(node, n);
    return node;
  }
  bool Init(GraphicsScene& scene, int32_t left = 0, int32_t right = 4) {
    return Initialize_TreeUtil(view, left, right, scene.root, Words_Text, nullptr, EntryRGB, SelectRGB, LineRGB,
                               BackRGB);
  }
  bool Do(void*& top, void*& selected, TreeViewCommand command, bool a = false) {
    return Process_TreeUtil(view, top, selected, command, a, false, false);
  }
  // The pixel of a world point of the view's window.
  static void Pixel(GraphicsScene& scene, double x, double y, int32_t& h, int32_t& v) {
    WorldToPixel_Graphics(scene.root->WorldScaling, x, y, h, v);
  }
  static RGBColor Colour(GraphicsScene& scene, int32_t h, int32_t v) {
    GfxPort* previous = GetPort_Gfx();
    SetPort_Gfx(scene.port);
    RGBColor c;
    GetCPixel_Gfx(int16_t(h), int16_t(v), c);
    SetPort_Gfx(previous);
    return c;
  }
  static bool Same(const RGBColor& a, const RGBColor& b) {
    return a.red >> 8 == b.red >> 8 && a.green >> 8 == b.green >> 8 && a.blue >> 8 == b.blue >> 8;
  }
  // The top-left pixel region of a box at (level, row).
  RGBColor BoxCorner(GraphicsScene& scene, int32_t level, int32_t row) {
    const double x = (level - view->FirstShownLevel) * view->LevelSpacing +
                     (view->FirstShownLevel != 0 ? view->FirstColumnInset : 0.0);
    const double y = view->TopRowY - (row - 1) * view->RowSpacing + view->BoxHeight;
    int32_t h = 0, v = 0;
    Pixel(scene, x, y, h, v);
    return Colour(scene, h + 2, v + 2);
  }
};

TEST_F(TreeUtilTest, ColumnsThatFitAreShownAndANarrowWindowIsRefused) {
  GraphicsScene wide(440, 300);
  ASSERT_TRUE(Init(wide));
  const TreeViewDescriptor& v = *view;
  int32_t fits = 0;
  for (int32_t n = 5; n >= 1 && fits == 0; --n)
    if (n * (v.BoxWidth + v.M) <= 0.5 * v.BoxWidth + 1.0 - v.M) fits = n;
  ASSERT_GE(fits, 3);
  EXPECT_EQ(v.FirstShownLevel, 0);
  EXPECT_EQ(v.LastShownLevel, fits - 1);
  EXPECT_EQ(v.RowCount, int32_t((1.0 - 0.05) / v.RowSpacing) + 1);
  EXPECT_NEAR(v.RowSpacing, 1.28 * v.BoxHeight, 1e-12);
  EXPECT_NEAR(v.LevelSpacing, v.BoxWidth + 2 * v.M, 1e-12);
  EXPECT_EQ(GetLeftLevel_TreeUtil(view), 0);
  EXPECT_EQ(GetRightLevel_TreeUtil(view), 4);
  EXPECT_EQ(GetLeftLevel_TreeUtil(nullptr), -1);

  // Not one column fits: the view stays, refused until laid out again.
  GraphicsScene narrow(30, 300);
  EXPECT_FALSE(Init(narrow));
  ASSERT_NE(view, nullptr);
  EXPECT_FALSE(view->Valid);
  EXPECT_EQ(NotebookLines().back().find("Window too small !!!") != std::string::npos, true);
  void* top = root;
  void* selected = At({1});
  EXPECT_FALSE(InitSelect_TreeUtil(view, top, selected));
  EXPECT_FALSE(Do(top, selected, Down_TreeUtil));
  EXPECT_EQ(selected, At({1}));
  EXPECT_TRUE(Init(wide));
  EXPECT_TRUE(InitSelect_TreeUtil(view, top, selected));
}

TEST_F(TreeUtilTest, StepsFollowTheRowsAndScrollWhenTheLastRowIsReached) {
  GraphicsScene scene(440, 300);
  ASSERT_TRUE(Init(scene, 0, 4));
  void* top = root;
  void* selected = root;
  ASSERT_TRUE(InitSelect_TreeUtil(view, top, selected));
  EXPECT_EQ(view->SelectedRow, 1);
  // Right to the first trace: every first child shares its parent's row.
  for (int32_t level = 1; level <= view->LastShownLevel; ++level) {
    ASSERT_TRUE(Do(top, selected, Right_TreeUtil));
    EXPECT_EQ(view->SelectedLevel, level);
    EXPECT_EQ(view->SelectedRow, 1);
  }
  const int32_t level = view->SelectedLevel;
  ASSERT_EQ(level, 4) << "all five columns fit 440 pixels";
  // Down over the traces, one row each, until the last row scrolls.
  int32_t steps = 0;
  while (view->SelectedRow + 1 < view->RowCount) {
    const int32_t row = view->SelectedRow;
    ASSERT_TRUE(Do(top, selected, Down_TreeUtil));
    ASSERT_EQ(view->SelectedRow, row + 1);
    ++steps;
  }
  void* before = selected;
  ASSERT_TRUE(Do(top, selected, Down_TreeUtil));
  EXPECT_NE(selected, before);
  EXPECT_EQ(view->SelectedRow, 1);
  // The new entry heads the picture: the top entry is it or the ancestor
  // whose first-child line leads to it.
  void* headed = selected;
  while (headed != top && GetEntry_Tree(headed) == 1) headed = GetParent_Tree(headed);
  EXPECT_EQ(headed, top);
  // Up again from row 1 scrolls back with the previous entry on top.
  ASSERT_TRUE(Do(top, selected, Up_TreeUtil));
  EXPECT_EQ(selected, before);
  EXPECT_EQ(view->SelectedRow, 1);
  EXPECT_GT(steps, 5);
}

TEST_F(TreeUtilTest, HiddenChildrenTakeOneRowAndStopTheRightMoveUnlessExpanded) {
  GraphicsScene scene(440, 300);
  ASSERT_TRUE(Init(scene));
  SetShowChildren_Tree(At({1, 1, 2}), false);  // the second sweep of the first series
  void* top = root;
  void* selected = At({1, 1, 1, 2});           // its elder sister's second trace, row 2
  ASSERT_TRUE(InitSelect_TreeUtil(view, top, selected));
  EXPECT_EQ(view->SelectedRow, 2);
  ASSERT_TRUE(Do(top, selected, Down_TreeUtil));
  // Over the collapsed sweep (one row) to the third sweep's first trace.
  EXPECT_EQ(selected, At({1, 1, 3, 1}));
  EXPECT_EQ(view->SelectedRow, 4);
  ASSERT_TRUE(Do(top, selected, Up_TreeUtil));
  EXPECT_EQ(selected, At({1, 1, 1, 2}));
  EXPECT_EQ(view->SelectedRow, 2);

  // The collapsed sweep itself: right reports its hidden children and stays.
  selected = At({1, 1, 2});
  ASSERT_TRUE(InitSelect_TreeUtil(view, top, selected));
  EXPECT_EQ(view->SelectedRow, 3);
  ASSERT_TRUE(Do(top, selected, Right_TreeUtil));
  EXPECT_EQ(selected, At({1, 1, 2}));
  // With a, the command expands it first.
  ASSERT_TRUE(Do(top, selected, Right_TreeUtil, true));
  EXPECT_EQ(selected, At({1, 1, 2, 1}));
  EXPECT_TRUE(GetShowChildren_Tree(At({1, 1, 2})));
  EXPECT_EQ(view->SelectedRow, 3);
}

TEST_F(TreeUtilTest, ColumnsShiftAtTheEdgesButNeverPassTheLevelLimits) {
  GraphicsScene scene(260, 300);
  ASSERT_TRUE(Init(scene, 1, 4));
  const int32_t columns = view->LastShownLevel - view->FirstShownLevel + 1;
  ASSERT_LT(columns, 4);
  ASSERT_EQ(view->FirstShownLevel, 1);
  void* top = At({1});
  void* selected = At({1});
  ASSERT_TRUE(InitSelect_TreeUtil(view, top, selected));
  while (view->SelectedLevel < 4) {
    const int32_t first = view->FirstShownLevel;
    const bool edge = view->SelectedLevel == view->LastShownLevel;
    ASSERT_TRUE(Do(top, selected, Right_TreeUtil));
    EXPECT_EQ(view->FirstShownLevel, edge ? first + 1 : first);
    EXPECT_EQ(view->LastShownLevel - view->FirstShownLevel + 1, columns);
    EXPECT_EQ(view->SelectedRow, 1);
  }
  ASSERT_TRUE(Do(top, selected, Right_TreeUtil));  // a trace has no children
  EXPECT_EQ(view->SelectedLevel, 4);
  while (view->SelectedLevel > 1) {
    const int32_t first = view->FirstShownLevel;
    const bool edge = view->SelectedLevel == view->FirstShownLevel;
    ASSERT_TRUE(Do(top, selected, Left_TreeUtil));
    EXPECT_EQ(view->FirstShownLevel, edge ? first - 1 : first);
  }
  // The left level is never passed, though the group has a parent.
  ASSERT_TRUE(Do(top, selected, Left_TreeUtil));
  EXPECT_EQ(selected, At({1}));
  EXPECT_EQ(view->FirstShownLevel, 1);
}

TEST_F(TreeUtilTest, FirstLastAndPagesLandOnTheTopRow) {
  GraphicsScene scene(440, 300);
  ASSERT_TRUE(Init(scene));
  void* top = root;
  void* selected = At({1, 1, 1});
  ASSERT_TRUE(InitSelect_TreeUtil(view, top, selected));
  ASSERT_TRUE(Do(top, selected, Last_TreeUtil));
  EXPECT_EQ(selected, At({2, 2, 3}));
  EXPECT_EQ(view->SelectedRow, 1);
  ASSERT_TRUE(Do(top, selected, PageDown_TreeUtil));  // nothing below: it stays
  EXPECT_EQ(selected, At({2, 2, 3}));
  EXPECT_EQ(view->SelectedRow, 1);
  ASSERT_TRUE(Do(top, selected, First_TreeUtil));
  EXPECT_EQ(selected, At({1, 1, 1}));
  EXPECT_EQ(top, root);
  // Page down from row 1 passes a window's height of rows: sweeps of two
  // traces each, so about half the row count in sweeps.
  ASSERT_TRUE(Do(top, selected, PageDown_TreeUtil));
  EXPECT_EQ(view->SelectedRow, 1);
  int32_t passed = 0;
  for (void* s = At({1, 1, 1}); s != selected; s = NextSister_Tree(s)) passed += 2;
  EXPECT_GE(passed, view->RowCount - 1);
  EXPECT_LT(passed, view->RowCount + 2);
  ASSERT_TRUE(Do(top, selected, PageUp_TreeUtil));
  EXPECT_EQ(selected, At({1, 1, 1}));
  EXPECT_FALSE(Do(top, selected, 2));
  EXPECT_FALSE(Do(top, selected, 12));
}

TEST_F(TreeUtilTest, BoxesShowSelectionMarksKnotsAndConnectors) {
  GraphicsScene scene(440, 300);
  ASSERT_TRUE(Init(scene));
  SetMark_Tree(At({1, 1, 1}), true);
  SetShowChildren_Tree(At({1, 2}), false);
  void* top = root;
  void* selected = At({1, 1});
  ASSERT_TRUE(InitSelect_TreeUtil(view, top, selected));
  const TreeViewDescriptor& v = *view;
  EXPECT_TRUE(Same(BoxCorner(scene, 2, 1), SelectRGB));   // the selected series
  EXPECT_TRUE(Same(BoxCorner(scene, 1, 1), EntryRGB));    // its group
  EXPECT_TRUE(Same(BoxCorner(scene, 0, 1), EntryRGB));
  // The marked sweep's text is drawn inverted: a dark band in its box.
  auto darkInBox = [&](int32_t level, int32_t row) {
    int32_t h1 = 0, v1 = 0, h2 = 0, v2 = 0;
    const double x = level * v.LevelSpacing;
    const double y = v.TopRowY - (row - 1) * v.RowSpacing;
    Pixel(scene, x, y + v.BoxHeight, h1, v1);
    Pixel(scene, x + v.BoxWidth, y, h2, v2);
    return scene.DarkCount(int16_t(h1), int16_t(v1), int16_t(h2), int16_t(v2));
  };
  const int32_t marked = darkInBox(3, 1);
  const int32_t plain = darkInBox(3, 3);
  EXPECT_GT(marked, 3 * plain) << marked << " vs " << plain;
  // The knot right of the second series (collapsed) and the first (open).
  auto knotLit = [&](int32_t level, int32_t row) {
    const double kx = (level + 1) * v.LevelSpacing - v.M;
    const double ky = v.TopRowY - (row - 1) * v.RowSpacing + v.HalfBoxHeight;
    int32_t h1 = 0, v1 = 0, h2 = 0, v2 = 0;
    Pixel(scene, kx - v.KnotHalfWidth, ky + v.KnotHalfHeight, h1, v1);
    Pixel(scene, kx + v.KnotHalfWidth, ky - v.KnotHalfHeight, h2, v2);
    return scene.DarkCount(int16_t(h1), int16_t(v1), int16_t(h2 + 1), int16_t(v2 + 1));
  };
  EXPECT_GT(knotLit(2, 1), 2);
  const int32_t secondSeriesRow = 4 * 2 + 1;  // below four sweeps of two traces
  EXPECT_GT(knotLit(2, secondSeriesRow), 2);
  // The group's connector passes the rows of the first series down to the
  // second one, and the sweeps' connector runs between their rows.
  int32_t h = 0, vv = 0;
  Pixel(scene, 2 * v.LevelSpacing - v.M, v.TopRowY - 3 * v.RowSpacing + v.HalfBoxHeight, h, vv);
  EXPECT_TRUE(scene.Dark(int16_t(h), int16_t(vv)) || scene.Dark(int16_t(h - 1), int16_t(vv)) ||
              scene.Dark(int16_t(h + 1), int16_t(vv)));
  // A root shows no number, deeper entries their index after a blank.
  EXPECT_EQ(darkInBox(0, 1) > 0, true);
}

TEST_F(TreeUtilTest, ALongNameIsCutToItsBox) {
  LongName = std::string(40, 'W');
  GraphicsScene scene(440, 300);
  ASSERT_TRUE(Init(scene));
  void* top = root;
  void* selected = At({2});
  ASSERT_TRUE(InitSelect_TreeUtil(view, top, selected));
  const TreeViewDescriptor& v = *view;
  // Nothing of the traces' names beyond their boxes' right edges.
  int32_t h1 = 0, v1 = 0, h2 = 0, v2 = 0;
  Pixel(scene, 4 * v.LevelSpacing + v.BoxWidth, 1.0, h1, v1);
  Pixel(scene, 1.0, 0.08, h2, v2);
  EXPECT_EQ(scene.DarkCount(int16_t(h1 + 1), int16_t(v1), int16_t(h2), int16_t(v2)), 0);
}

}  // namespace
