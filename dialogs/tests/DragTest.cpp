#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "InputScene.h"
#include "dialogs/ModDialog.h"
#include "dialogs/ModDialogTools.h"
#include "dialogs/ModDialogUt.h"
#include "platform/ui/UiEvents.h"

// Values dragged with the mouse and items moved in configuration mode, the
// pointer moved through the platform's event queue.

namespace {

struct Bound {
  double level = 1.0;
  double other = 0.0;
  bool flag = false;
};
Bound bound;
int32_t actions = 0;
int32_t loops = 0;
std::vector<int32_t> recorded;
bool guardAllows = true;

void Action() { ++actions; }
void Loop(int32_t) { ++loops; }
void Record(DialogRecord*, int32_t item) { recorded.push_back(item); }
bool Guard(int32_t) { return guardAllows; }

// 1 drag number, 2 drag boolean, 3 drag2 moving 4 (horizontal) and 1
// (vertical), 4 drag number, 5 a text inside 6, 6 a framed text.
void Fill() {
  DialogRecord* d = InputScene::Current;
  FillTextField_ModDialogUt(d, 1, Drag_ItemKind, Str("Level"), true, Str(""), 20, 40, 80, 20);
  FillTextField_ModDialogUt(d, 2, Drag_ItemKind, Str("Flag"), true, Str(""), 120, 40, 60, 20);
  FillTextField_ModDialogUt(d, 3, Drag2_ItemKind, Str("Both"), true, Str("+"), 200, 40, 30, 30);
  FillTextField_ModDialogUt(d, 4, Drag_ItemKind, Str("Other"), true, Str(""), 20, 80, 80, 20);
  FillTextField_ModDialogUt(d, 5, Text_ItemKind, Str("Inner"), false, Str("in"), 130, 125, 30, 15);
  FillTextField_ModDialogUt(d, 6, FramedText_ItemKind, Str("Outer"), false, Str(""), 120, 140, 60, 40);
}

class Dragging : public ::testing::Test {
 protected:
  InputScene scene;
  DialogRecord* d = nullptr;
  DialogContext context{};

  void SetUp() override {
    bound = Bound{};
    actions = 0;
    loops = 0;
    recorded.clear();
    guardAllows = true;
    ASSERT_TRUE(scene.Open("Drags", 6, 260, 160, Fill));
    d = &scene.dialog;
    FillDragField_ModDialogUt(d, 1, Str(""), 1, LongRealValue, 8, 2, 0.5, 0.0, 10.0, 1.0, false, 0);
    FillProcField_ModDialogUt(d, 1, &bound.level, Action, NoProc_ModDialogUt);
    scene.Item(1).loopProc = Loop;
    FillDragField_ModDialogUt(d, 2, Str(""), 1, BooleanValue, 8, 0, 1.0, 0.0, 1.0, 1.0, false, 0);
    FillProcField_ModDialogUt(d, 2, &bound.flag, Action, NoProc_ModDialogUt);
    FillProcField_ModDialogUt(d, 3, nullptr, NoProc_ModDialogUt, NoProc_ModDialogUt);
    scene.Item(3).specific.button.hItem = 4;
    scene.Item(3).specific.button.vItem = 1;
    FillDragField_ModDialogUt(d, 4, Str(""), 1, LongRealValue, 8, 2, 1.0, -50.0, 50.0, 1.0, false, 0);
    FillProcField_ModDialogUt(d, 4, &bound.other, Action, NoProc_ModDialogUt);
    d->executeGuard = Guard;
    RecordProc_ModDialogTools = Record;
    scene.Run();
  }
  void TearDown() override {
    RecordProc_ModDialogTools = NoRecordProc_ModDialogUt;
    ConfigMode_ModDialogTools = 2;
  }

  GfxPoint Global(int32_t h, int32_t v) { return scene.Global(h, v); }
  int16_t Middle(int32_t item) {
    const GfxRect& f = scene.Item(item).frame;
    return int16_t((f.top + f.bottom) / 2);
  }

  // The button goes down at a point of the window; the program has read it.
  void PressAt(int32_t h, int32_t v) {
    const GfxPoint p = Global(h, v);
    PostMouseMove_UiEvents(p.h, p.v, 0);
    PostMouseDown_UiEvents(p.h, p.v, 0);
    EventRecord event;
    ASSERT_TRUE(GetNextEvent_UiEvents(MDownMask_UiEvents, event));
  }
  // Moves of the pointer by (dh, dv) from the point where the program parks
  // it. The release is not queued: headless, the button counts as released
  // once the program has taken up every movement.
  void MovesFrom(int32_t parkH, int32_t parkV, const std::vector<GfxPoint>& offsets) {
    for (const GfxPoint& o : offsets) {
      const GfxPoint p = Global(parkH + o.h, parkV + o.v);
      PostMouseMove_UiEvents(p.h, p.v, 0);
    }
  }
  void DragInContext(int32_t item, int32_t h, int32_t v) {
    ASSERT_TRUE(GetState_ModDialogTools(context, d));
    DragMenu_ModDialog(item, h, v);
    ResetState_ModDialogTools(context);
  }
};

TEST(IncrementItemValue, DefaultStepsAreTheResolution) {
  InputScene scene;
  bound = Bound{};
  ASSERT_TRUE(scene.Open("Steps", 6, 260, 160, Fill));
  DialogRecord* d = &scene.dialog;
  FillDragField_ModDialogUt(d, 1, Str(""), 1, LongRealValue, 8, 2, 0.05, 0.0, 10.5, 1.0, false, 0);
  FillProcField_ModDialogUt(d, 1, &bound.level, NoProc_ModDialogUt, NoProc_ModDialogUt);
  FillDragField_ModDialogUt(d, 2, Str(""), 1, BooleanValue, 8, 0, 1.0, 0.0, 1.0, 1.0, false, 0);
  FillProcField_ModDialogUt(d, 2, &bound.flag, NoProc_ModDialogUt, NoProc_ModDialogUt);
  DialogContext context;
  ASSERT_TRUE(GetState_ModDialogTools(context, d));

  int32_t accumulator = 0;
  bound.level = 1.0;
  IncrementItemValue_ModDialog(1, accumulator, 1);  // half a step: nothing yet
  EXPECT_EQ(bound.level, 1.0);
  IncrementItemValue_ModDialog(1, accumulator, 1);
  EXPECT_NEAR(bound.level, 1.05, 1e-12);
  IncrementItemValue_ModDialog(1, accumulator, -6);
  EXPECT_NEAR(bound.level, 0.9, 1e-12);

  bound.level = 9.97;  // rounded to the resolution, then held at the maximum
  IncrementItemValue_ModDialog(1, accumulator, 2);
  EXPECT_NEAR(bound.level, 10.0, 1e-12);
  IncrementItemValue_ModDialog(1, accumulator, 40);
  EXPECT_EQ(bound.level, 10.5);

  struct Case {
    int32_t delta;
    bool start;
    bool result;
  };
  const Case cases[] = {{2, false, false}, {4, false, true}, {-2, true, true}, {-4, true, false}};
  for (const Case& c : cases) {
    int32_t acc = 0;
    bound.flag = c.start;
    IncrementItemValue_ModDialog(2, acc, c.delta);
    EXPECT_EQ(bound.flag, c.result) << c.delta;
  }
  ResetState_ModDialogTools(context);
}

TEST(IncrementItemValue, AccelerationBecomesFinerOnEachReversal) {
  InputScene scene;
  bound = Bound{};
  ASSERT_TRUE(scene.Open("Accel", 6, 260, 160, Fill));
  DialogRecord* d = &scene.dialog;
  FillDragField_ModDialogUt(d, 1, Str(""), 1, LongRealValue, 8, 2, 1e-9, 0.0, 1e9, 1.0, true, 0);
  FillProcField_ModDialogUt(d, 1, &bound.level, NoProc_ModDialogUt, NoProc_ModDialogUt);
  DialogContext context;
  ASSERT_TRUE(GetState_ModDialogTools(context, d));
  const DragState_ModDialogUt& s = scene.Item(1).specific.drag;

  struct Case {
    int32_t delta;  // one step each
    double factor;
  };
  const Case cases[] = {{2, 0.1}, {-2, 0.025}, {2, 0.00625}};
  int32_t accumulator = 0;
  for (const Case& c : cases) {
    bound.level = 100.0;
    IncrementItemValue_ModDialog(1, accumulator, c.delta);
    EXPECT_NEAR(bound.level, 100.0 * (1.0 + (c.delta > 0 ? c.factor : -c.factor)), 1e-6) << c.factor;
  }
  // The finer factor outlives the drag (direction back to "started")...
  DialogItem& it = scene.Item(1);
  it.specific.drag.direction = 1;
  bound.level = 100.0;
  IncrementItemValue_ModDialog(1, accumulator, 2);
  EXPECT_NEAR(bound.level, 100.625, 1e-6);
  // ...until 50 more steps in one direction bring back the tenth.
  for (int i = 0; i < 50; ++i) IncrementItemValue_ModDialog(1, accumulator, 2);
  EXPECT_EQ(s.currentFactor, 0.1);
  bound.level = 100.0;
  IncrementItemValue_ModDialog(1, accumulator, 2);
  EXPECT_NEAR(bound.level, 110.0, 1e-6);
  ResetState_ModDialogTools(context);
}

TEST_F(Dragging, VerticalDragStepsTheValueAndRecordsOnce) {
  const GfxRect& f = scene.Item(1).frame;
  PressAt(f.left + 5, Middle(1));
  // Parked on the left edge (the click was left of the middle); upward and
  // horizontal moves, then downward.
  MovesFrom(f.left, Middle(1), {{-4, 0}, {0, 30}, {2, 0}});  // {v, h}
  DragInContext(1, 0, 1);
  EXPECT_EQ(bound.level, 1.5);  // +2 steps, horizontal ignored, -1 step
  EXPECT_EQ(actions, 3);        // each step, and once more at the end
  EXPECT_EQ(recorded, std::vector<int32_t>{1});
  EXPECT_GE(loops, 3);
  GfxPoint pointer;
  GetGlobalMouse_UiEvents(pointer);
  const GfxPoint start = Global(f.left + 5, Middle(1));
  EXPECT_EQ(pointer.h, start.h);
  EXPECT_EQ(pointer.v, start.v);
  EXPECT_EQ(scene.Item(1).specific.drag.direction, 1);
  EXPECT_EQ(ActiveSelectionMode_ModDialogTools, 0);  // the context was restored
}

TEST_F(Dragging, Drag2MovesTwoItemsOnePerAxis) {
  const GfxRect& f = scene.Item(3).frame;
  const int32_t h = (f.left + f.right) / 2;
  PressAt(h, Middle(3));
  MovesFrom(h, Middle(3), {{0, 4}, {6, 0}});  // {v, h}: right, then down
  DragInContext(3, 4, 1);
  EXPECT_EQ(bound.other, 2.0);
  EXPECT_EQ(bound.level, 0.0);  // three steps down from 1.0, held at the minimum
  EXPECT_EQ(recorded, (std::vector<int32_t>{4, 1}));
}

TEST_F(Dragging, RefusedFinalActionRestoresTheValueBeforeTheDrag) {
  guardAllows = false;
  const GfxRect& f = scene.Item(1).frame;
  PressAt(f.right - 5, Middle(1));
  MovesFrom(f.right, Middle(1), {{0, -8}});
  DragInContext(1, 0, 1);
  EXPECT_EQ(bound.level, 1.0);
  EXPECT_EQ(actions, 0);
  EXPECT_EQ(recorded, std::vector<int32_t>{1});
}

class Configuring : public Dragging {
 protected:
  // The button goes down with `modifiers` held; the pointer moves and the
  // button comes up with `moveModifiers` held.
  void Gesture(int32_t fromH, int32_t fromV, int32_t toH, int32_t toV, uint16_t modifiers, uint16_t moveModifiers) {
    const GfxPoint from = Global(fromH, fromV);
    const GfxPoint to = Global(toH, toV);
    PostMouseMove_UiEvents(from.h, from.v, modifiers);
    PostMouseDown_UiEvents(from.h, from.v, modifiers);
    PostMouseMove_UiEvents(to.h, to.v, moveModifiers);
    PostMouseUp_UiEvents(to.h, to.v, moveModifiers);
    scene.Run();
  }
  void SetUp() override {
    Dragging::SetUp();
    d->configurable = true;
  }
};

constexpr uint16_t Option = OptionKey_UiEvents | AlphaLock_UiEvents;

TEST_F(Configuring, OptionDragMovesAnItemWithinTheWindow) {
  const GfxRect old = scene.Item(4).frame;
  Gesture(old.left + 5, old.top + 5, old.left + 25, old.top + 15, Option, Option);
  const GfxRect& now = scene.Item(4).frame;
  EXPECT_EQ(now.left, old.left + 20);
  EXPECT_EQ(now.top, old.top + 10);
  EXPECT_EQ(now.right - now.left, old.right - old.left);
  EXPECT_EQ(actions, 0);

  // Far to the left: held at the window's edge.
  Gesture(now.left + 5, now.top + 5, now.left - 400, now.top + 5, Option, Option);
  EXPECT_EQ(scene.Item(4).frame.left, 0);
}

TEST_F(Configuring, CornerResizesAndReleasingOptionUndoes) {
  const GfxRect old = scene.Item(4).frame;
  Gesture(old.right - 2, old.bottom - 2, old.right + 10, old.bottom + 5, Option, Option);
  EXPECT_EQ(scene.Item(4).frame.right, old.right + 12);
  EXPECT_EQ(scene.Item(4).frame.bottom, old.bottom + 7);
  EXPECT_EQ(scene.Item(4).frame.left, old.left);

  const GfxRect resized = scene.Item(4).frame;
  Gesture(resized.left + 5, resized.top + 5, resized.left + 30, resized.top + 5, Option, AlphaLock_UiEvents);
  EXPECT_TRUE(EqualRect_Gfx(scene.Item(4).frame, resized));
}

TEST_F(Configuring, CommandOptionMovesTheItemsInside) {
  const GfxRect outer = scene.Item(6).frame;
  const GfxRect inner = scene.Item(5).frame;
  // Items are found from the last one down: the outer frame, not the text.
  Gesture(outer.left + 2, outer.top + 2, outer.left + 12, outer.top + 2,
          uint16_t(Option | CmdKey_UiEvents), uint16_t(Option | CmdKey_UiEvents));
  EXPECT_EQ(scene.Item(6).frame.left, outer.left + 10);
  EXPECT_EQ(scene.Item(5).frame.left, inner.left + 10);
  EXPECT_EQ(scene.Item(4).frame.left, 20);  // outside: stays
}

}  // namespace
