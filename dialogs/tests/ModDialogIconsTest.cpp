/*
 * Draws the item kinds and icons of ModDialogIcons into a DrawingScene window and checks the
 * result pixel by pixel. SetUp opens the scene with ten items laid out by FillIcons and binds them
 * to this file's globals. It also gives item Error the error icon as its draw procedure and draws
 * everything once. Tests then change an item's frame, value or draw procedure, draw it again, and
 * inspect pixels through the scene's At, Dark and DarkBounds and through Snapshot. The last test
 * compares the whole window with a stored PNG.
 */
#include "dialogs/ModDialogIcons.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "dialogs/tests/DrawingScene.h"

// The shapes of the item kinds and the icons, checked through the pixels of
// a dialog window on the headless screen.

namespace {

// Colours use 16 bits per channel.
constexpr RGBColor white{0xFFFF, 0xFFFF, 0xFFFF};
constexpr RGBColor black{0, 0, 0};

// Item numbers 1 to 10 follow FillIcons' order, and Last is the item count passed to scene.Open.
enum : int32_t { Icon = 1, Box, Radio, Multi, RiderOn, RiderOff, Error, Button, Drag, Label, Last = Label };

void FillIcons() {
  DialogRecord* d = DrawingScene::Current;
  // Each item is declared with an empty text and no key, at x, y with size w by h.
  auto declare = [d](int32_t item, ItemKind kind, const char* name, int32_t x, int32_t y, int32_t w, int32_t h) {
    FillTextField_ModDialogUt(d, item, kind, Str(name), false, Str(""), x, y, w, h);
  };
  declare(Icon, User_ItemKind, "Icon", 10, 40, 40, 20);
  declare(Box, CheckBox_ItemKind, "Box", 60, 40, 20, 16);
  declare(Radio, RadioButton_ItemKind, "Radio", 90, 40, 20, 16);
  declare(Multi, MultiCheck_ItemKind, "Multi", 10, 70, 150, 16);
  declare(RiderOn, Pane_ItemKind, "RiderOn", 20, 100, 60, 20);
  declare(RiderOff, Pane_ItemKind, "RiderOff", 80, 100, 60, 20);
  declare(Error, User_ItemKind, "Error", 170, 40, 18, 18);
  declare(Button, Button_ItemKind, "Button", 120, 40, 40, 20);
  declare(Drag, Drag_ItemKind, "Drag", 170, 80, 40, 16);
  declare(Label, Text_ItemKind, "Label", 10, 150, 100, 16);
}

// Values that SetUp binds to items; riderOn starts at 1, so RiderOn is the active rider.
uint8_t boxValue, radioValue, errorValue, riderOn = 1, riderOff = 0;
int16_t multiValue;
double dragValue = 1.0;

struct Icons : ::testing::Test {
  DrawingScene scene;
  void SetUp() override {
    boxValue = radioValue = errorValue = 0;
    multiValue = 0;
    ASSERT_TRUE(scene.Open("Icons", Last, 240, 160, FillIcons));
    DialogRecord* d = &scene.dialog;
    FillProcField_ModDialogUt(d, Box, &boxValue, NoProc_ModDialogUt, NoProc_ModDialogUt);
    FillProcField_ModDialogUt(d, Radio, &radioValue, NoProc_ModDialogUt, NoProc_ModDialogUt);
    FillProcField_ModDialogUt(d, Multi, &multiValue, NoProc_ModDialogUt, NoProc_ModDialogUt);
    FillProcField_ModDialogUt(d, RiderOn, &riderOn, NoProc_ModDialogUt, NoProc_ModDialogUt);
    FillProcField_ModDialogUt(d, RiderOff, &riderOff, NoProc_ModDialogUt, NoProc_ModDialogUt);
    FillProcField_ModDialogUt(d, Error, &errorValue, NoProc_ModDialogUt, NoProc_ModDialogUt);
    FillProcField_ModDialogUt(d, Drag, &dragValue, NoProc_ModDialogUt, NoProc_ModDialogUt);
    scene.Item(Error).drawItemProc = ErrorIcon_ModDialogIcons;
    Update_ModDialog(d);
  }
  const GfxRect& Frame(int32_t item) { return scene.Item(item).frame; }
  // Draws an item afresh: erased in its colour, then its draw procedure.
  void Redraw(int32_t item) {
    ClearItem_ModDialog(&scene.dialog, item);
    UpdateItem_ModDialog(&scene.dialog, item);
  }
  // Packs each pixel as 0xRRGGBB from the high byte of each 16-bit channel, row by row from the
  // top; white gives 0xFFFFFF.
  std::vector<uint32_t> Snapshot(const GfxRect& r) {
    std::vector<uint32_t> pixels;
    for (int32_t v = r.top; v < r.bottom; ++v) {
      for (int32_t h = r.left; h < r.right; ++h) {
        RGBColor c = scene.At(h, v);
        pixels.push_back(uint32_t(c.red >> 8) << 16 | uint32_t(c.green >> 8) << 8 | uint32_t(c.blue >> 8));
      }
    }
    return pixels;
  }
};

TEST_F(Icons, ArrowsUseTheLargeSetOnlyWhenBothHalvesExceedEight) {
  struct Case {
    int16_t width, height;
    int16_t boundsWidth, boundsHeight;  // of the up arrow: 2a + 1 wide, a + c + 1 high
  };
  // The large set is used when width/2 and height/2 both exceed 8. For 40x20 the halves are 20 and
  // 10, so it is large; for 16x40 one half is 8, so it is small. For 17x17 integer halves are 8,
  // so it is small; for 18x18 they are 9, so it is large. Large arrows are 15 by 11, small ones 11
  // by 8.
  const Case cases[] = {{40, 20, 15, 11}, {16, 40, 11, 8}, {40, 16, 11, 8}, {17, 17, 11, 8}, {18, 18, 15, 11}};
  DialogItem& it = scene.Item(Icon);
  it.drawItemProc = ArrowUp_ModDialogIcons;
  for (const Case& c : cases) {
    HideItem_ModDialog(&scene.dialog, Icon);
    // The frame keeps its left and bottom edges and takes the case's size.
    it.frame.right = int16_t(it.frame.left + c.width);
    it.frame.top = int16_t(it.frame.bottom - c.height);
    Redraw(Icon);
    GfxRect b = scene.DarkBounds(Frame(Icon));
    EXPECT_EQ(b.right - b.left, c.boundsWidth) << c.width << "x" << c.height;
    EXPECT_EQ(b.bottom - b.top, c.boundsHeight) << c.width << "x" << c.height;
  }
}

TEST_F(Icons, OppositeArrowsAreMirrorImages) {
  struct Pair {
    ItemProc_Type one, other;
    bool horizontal;
  };
  const Pair pairs[] = {{ArrowLeft_ModDialogIcons, ArrowRight_ModDialogIcons, true},
                        {ArrowUp_ModDialogIcons, ArrowDown_ModDialogIcons, false}};
  DialogItem& it = scene.Item(Icon);
  // Rows and columns run from 10 to 30, so the centre pixel is at 20.
  it.frame = GfxRect{10, 10, 31, 31};  // odd size: the centre is a pixel
  for (const Pair& p : pairs) {
    it.drawItemProc = p.one;
    Redraw(Icon);
    GfxRect a = scene.DarkBounds(it.frame);
    std::vector<uint32_t> first = Snapshot(it.frame);
    it.drawItemProc = p.other;
    Redraw(Icon);
    GfxRect b = scene.DarkBounds(it.frame);
    std::vector<uint32_t> second = Snapshot(it.frame);
    ASSERT_GT(a.right, a.left);
    if (p.horizontal) {
      // The gap from one arrow's left edge to the centre must equal the gap from the centre to the
      // other arrow's right edge.
      EXPECT_EQ(a.left - 20, 20 - (b.right - 1));
      EXPECT_EQ(a.top, b.top);
    } else {
      EXPECT_EQ(a.top - 20, 20 - (b.bottom - 1));
      EXPECT_EQ(a.left, b.left);
    }
    EXPECT_NE(first, second);
  }
}

TEST_F(Icons, BoxesAndButtonsShowTheirValueAgainstTheOffValue) {
  struct Case {
    uint8_t value, off;
    bool marked;
  };
  // A box or button is marked whenever its value differs from offValue.
  const Case cases[] = {{1, 0, true}, {0, 0, false}, {0, 1, true}, {1, 1, false}};
  const GfxRect cross = Grown(scene.Item(Box).specific.check.box, -2);
  const GfxRect& r = Frame(Radio);
  int16_t mid = int16_t((r.top + r.bottom) / 2);
  // A 4 by 4 square inside the radio circle, whose 16 pixels are all dark when the button is
  // marked.
  const GfxRect dot{int16_t(mid - 2), int16_t(r.left + 6), int16_t(mid + 2), int16_t(r.left + 10)};
  for (const Case& c : cases) {
    boxValue = radioValue = c.value;
    scene.Item(Box).specific.check.offValue = c.off;
    scene.Item(Radio).specific.check.offValue = c.off;
    Redraw(Box);
    Redraw(Radio);
    EXPECT_EQ(scene.Dark(cross) > 0, c.marked) << int(c.value) << " off " << int(c.off);
    EXPECT_EQ(scene.Dark(dot), c.marked ? 16 : 0) << int(c.value) << " off " << int(c.off);
  }
  // The circle is 12 pixels across, 2 pixels in from the left edge.
  GfxRect circle = scene.DarkBounds(r);
  EXPECT_EQ(circle.left, r.left + 2);
  EXPECT_EQ(circle.right - circle.left, 12);
  EXPECT_EQ(circle.top, mid - 6);

  // On a dark item the box is drawn in white.
  scene.Item(Box).backColor = black;
  scene.Item(Box).isInverted = true;
  boxValue = 1;
  scene.Item(Box).specific.check.offValue = 0;
  Redraw(Box);
  const GfxRect& box = scene.Item(Box).specific.check.box;
  EXPECT_TRUE(DrawingScene::Same(scene.At(box.left, box.top), white));
  EXPECT_TRUE(DrawingScene::Same(scene.At(box.left + 1, box.top + 1), white));  // the cross
}

TEST_F(Icons, AMultiCheckDrawsTheBoxesItsFrameHoldsWithTheMarkedOnesRed) {
  DialogItem& m = scene.Item(Multi);
  const auto& check = m.specific.check;
  ASSERT_EQ(check.step, 14);
  // digits asks for 16 boxes, but the frame widened by nine steps holds only ten, so boxes 10 and
  // 11 must stay blank.
  m.digits = 16;
  m.markFirst = 3;
  m.markLast = 5;
  m.frame.right = int16_t(check.box.right + 9 * check.step);  // room for ten boxes
  // Bit k crosses box k, so 0x0201 sets bits 0 and 9.
  multiValue = int16_t(0x0201);                                // boxes 0 and 9 crossed
  Redraw(Multi);
  for (int32_t k = 0; k < 12; ++k) {
    GfxRect b = check.box;
    OffsetRect_Gfx(b, int16_t(k * check.step), 0);
    RGBColor edge = scene.At(b.left, b.top + 2);
    bool drawn = !DrawingScene::Same(edge, white);
    EXPECT_EQ(drawn, k < 10) << "box " << k;
    if (!drawn) continue;
    // Boxes markFirst to markLast, 3 to 5, get red edges.
    EXPECT_EQ(DrawingScene::IsRed(edge), k >= 3 && k <= 5) << "box " << k;
    EXPECT_EQ(scene.Dark(Grown(b, -2)) > 0, k == 0 || k == 9) << "box " << k;
  }
}

TEST_F(Icons, TheActiveRiderIsOpenTowardsItsPane) {
  for (int32_t item : {RiderOn, RiderOff}) {
    const GfxRect& f = Frame(item);
    int16_t mid = int16_t((f.left + f.right) / 2);
    // The active rider (value 1) is open at its bottom, and the inactive one is closed.
    EXPECT_EQ(DrawingScene::IsDark(scene.At(mid, f.bottom)), item == RiderOff) << item;
    EXPECT_TRUE(DrawingScene::IsDark(scene.At(mid, f.top))) << item;
    EXPECT_FALSE(DrawingScene::IsDark(scene.At(f.left, f.top))) << item;  // bevelled corner
    EXPECT_TRUE(DrawingScene::IsDark(scene.At(f.left, f.top + 5))) << item;
    EXPECT_TRUE(DrawingScene::IsDark(scene.At(f.right, f.bottom - 1))) << item;
  }
  // Without a pane area the line under the riders runs across the window
  // with a gap under the active rider.
  const GfxRect& on = Frame(RiderOn);
  // Item 0's frame is the window, so its right edge is the window width.
  int16_t width = int16_t(scene.Item(0).frame.right);
  EXPECT_TRUE(DrawingScene::IsDark(scene.At(0, on.bottom)));
  EXPECT_TRUE(DrawingScene::IsDark(scene.At(width - 1, on.bottom)));
  EXPECT_FALSE(DrawingScene::IsDark(scene.At(on.left + 3, on.bottom)));

  // With an area: erased in the rider's colour and outlined below the riders.
  scene.Item(RiderOn).backColor = RGBColor{0xC000, 0xC000, 0xC000};
  // Gives RiderOn a pane area, which drawing fills in the rider's colour and outlines.
  FillPaneRect_ModDialogUt(&scene.dialog, RiderOn, 10, 200, 20);
  const GfxRect& area = scene.Item(RiderOn).specific.pane.area;
  Update_ModDialog(&scene.dialog);
  EXPECT_TRUE(DrawingScene::Same(scene.At(area.left + 5, area.bottom - 5), RGBColor{0xC000, 0xC000, 0xC000}));
  EXPECT_TRUE(DrawingScene::IsDark(scene.At(area.left, area.bottom - 5)));
  EXPECT_TRUE(DrawingScene::IsDark(scene.At(area.right, area.bottom - 5)));
  EXPECT_TRUE(DrawingScene::IsDark(scene.At(area.left + 5, area.bottom)));
  EXPECT_TRUE(DrawingScene::IsDark(scene.At(on.right + 5, on.bottom)));
  EXPECT_FALSE(DrawingScene::IsDark(scene.At(on.left + 3, on.bottom)));
}

TEST_F(Icons, TheErrorIndicatorShowsItsStateAndIsGreyedWhenDisabled) {
  const GfxRect& f = Frame(Error);
  DialogItem& e = scene.Item(Error);
  // With justification 1 and a black high colour, the on state fills the frame black, as the
  // bottom-right pixel check below shows.
  e.justification = 1;
  e.specific.framed.highColor = black;
  // The pixels of the E: drawn in the foreground (black when off, white on
  // the high colour when on); the grey pattern sets the even ones (h + v) back.
  auto strokes = [&](bool even) {
    int32_t n = 0;
    for (int32_t v = f.top; v < f.bottom; ++v) {
      for (int32_t h = f.left; h < f.right; ++h) {
        // Counts pixels of the chosen (h + v) parity that are in the stroke colour, which is dark
        // when off and light when on.
        if (((h + v) % 2 == 0) == even && DrawingScene::IsDark(scene.At(h, v)) == (errorValue == 0)) ++n;
      }
    }
    return n;
  };
  for (uint8_t value : {uint8_t(0), uint8_t(1)}) {
    errorValue = value;
    e.isEnabled = true;
    UpdateItem_ModDialog(&scene.dialog, Error);
    EXPECT_TRUE(DrawingScene::Same(scene.At(f.right - 1, f.bottom - 1), value != 0 ? black : white));
    EXPECT_TRUE(DrawingScene::IsDark(scene.At(f.left - 1, f.top + 3)));  // its simple frame
    EXPECT_GT(strokes(true), 5) << int(value);
    e.isEnabled = false;
    UpdateItem_ModDialog(&scene.dialog, Error);
    // When disabled, no even-parity stroke pixel remains, while odd-parity ones still do.
    EXPECT_EQ(strokes(true), 0) << int(value);
    EXPECT_GT(strokes(false), 5) << int(value);
  }
  // The E's top bar: w = width - 6 from left + w + 2 leftwards.
  errorValue = 0;
  e.isEnabled = true;
  UpdateItem_ModDialog(&scene.dialog, Error);
  // The frame is 18 wide, so w = 12: the bar is dark at left + 2 and left + 14 and light at left +
  // 15.
  int32_t w = (f.right - f.left) - 6;
  EXPECT_TRUE(DrawingScene::IsDark(scene.At(f.left + 2, f.top + 2)));
  EXPECT_TRUE(DrawingScene::IsDark(scene.At(f.left + w + 2, f.top + 2)));
  EXPECT_FALSE(DrawingScene::IsDark(scene.At(f.left + w + 3, f.top + 2)));
}

TEST_F(Icons, TheDropShadowTurnsRedWhileTheListIsChosenFrom) {
  const GfxRect& f = Frame(Drag);
  auto shadow = [&] { return scene.At(f.right + 1, (f.top + f.bottom) / 2); };
  ASSERT_TRUE(DrawingScene::IsDark(shadow()));
  DialogContext context;
  // The tools' global state is saved here and restored at the end, because the test sets the
  // active item and selection mode directly.
  ASSERT_TRUE(GetState_ModDialogTools(context, &scene.dialog));
  ActiveItem_ModDialogTools = Drag;
  // Selection mode 1 on the active item turns the shadow and the frame's corner red, and mode 3
  // draws them dark again.
  ActiveSelectionMode_ModDialogTools = 1;
  DrawDropShadow_ModDialogIcons(Drag);
  EXPECT_TRUE(DrawingScene::IsRed(shadow()));
  EXPECT_TRUE(DrawingScene::IsRed(scene.At(f.left - 1, f.top)));
  ActiveSelectionMode_ModDialogTools = 3;
  DrawDropShadow_ModDialogIcons(Drag);
  EXPECT_TRUE(DrawingScene::IsDark(shadow()));
  ResetState_ModDialogTools(context);
}

TEST_F(Icons, CommandKeyLabelsAreDrawnOverTheItemAndTakenAwayAgain) {
  DialogItem& t = scene.Item(Label);
  const GfxRect window{0, 0, 160, 240};
  const std::vector<uint32_t> plain = Snapshot(window);
  // Without a key nothing is drawn.
  ShowCommandKey_ModDialogIcons(Label, true);
  EXPECT_EQ(Snapshot(window), plain);

  struct Case {
    uint8_t code;
    char character;
    uint8_t modifiers;
    bool narrow;  // a text of 15 pixels or less gets a 19-pixel label
  };
  // A plain 'x' key gives a 19-pixel label, and code 25 with modifiers 3 gives a wider one.
  const Case cases[] = {{2, 'x', 0, true}, {25, 0, 3, false}};
  for (const Case& c : cases) {
    SetCommandKey_ModDialogUt(&scene.dialog, Label, c.code, c.character, c.modifiers, false, true);
    DialogItem before;
    std::memcpy(&before, &t, sizeof before);
    ShowCommandKey_ModDialogIcons(Label, true);
    EXPECT_EQ(std::memcmp(&before, &t, sizeof before), 0);  // the item record is put back
    // The label (left + 3, top + 1, 11 high) in a simple frame one pixel outside.
    GfxRect label = scene.DarkBounds(t.frame);
    EXPECT_EQ(label.left, t.frame.left + 2);
    EXPECT_EQ(label.top, t.frame.top);
    // 11 label rows plus one frame pixel above and one below make 13.
    EXPECT_EQ(label.bottom - label.top, 13);
    if (c.narrow) {
      // A 19-pixel label plus one frame pixel on each side makes 21.
      EXPECT_EQ(label.right - label.left, 21);
    } else {
      EXPECT_GT(label.right - label.left, 21);
    }
    // Taking the label away restores every pixel of the window.
    ShowCommandKey_ModDialogIcons(Label, false);
    EXPECT_EQ(Snapshot(window), plain) << int(c.code);
  }

  // A list's second key gets a label of its own right after the first.
  t.kind = List_ItemKind;
  t.specific.list.secondKeyCode = 2;
  t.specific.list.secondKeyChar = 'y';
  SetCommandKey_ModDialogUt(&scene.dialog, Label, 2, 'x', 0, false, true);
  ShowCommandKey_ModDialogIcons(Label, true);
  GfxRect both = scene.DarkBounds(t.frame);
  EXPECT_EQ(both.left, t.frame.left + 2);
  // Two 19-pixel labels plus the two outer frame pixels give 19 + 19 + 2 = 40.
  EXPECT_EQ(both.right - both.left, 19 + 19 + 2);
}

TEST_F(Icons, ALabelAtTheWindowsRightEdgeIsMovedBackAndSpecialKeysShowArrows) {
  DialogItem& d = scene.Item(Drag);
  // Puts the item's last 10 columns against the window's right edge, where a 19-pixel label cannot
  // fit.
  d.frame.left = int16_t(scene.Item(0).frame.right - 10);
  d.frame.right = scene.Item(0).frame.right;
  SetCommandKey_ModDialogUt(&scene.dialog, Drag, 2, 'q', 0, false, true);
  ShowCommandKey_ModDialogIcons(Drag, true);
  int16_t right = scene.Item(0).frame.right;
  GfxRect label = scene.DarkBounds(GfxRect{d.frame.top, int16_t(right - 25), int16_t(d.frame.top + 13), right});
  EXPECT_EQ(label.left, right - 19 - 1);  // its frame is one pixel outside
  EXPECT_TRUE(DrawingScene::IsDark(scene.At(right - 1, d.frame.top)));

  // Key character 254 draws the left-right arrow instead of the text.
  d.frame.left = 100;
  d.frame.right = 180;
  Update_ModDialog(&scene.dialog);
  SetCommandKey_ModDialogUt(&scene.dialog, Drag, 2, char(254), 0, false, true);
  ShowCommandKey_ModDialogIcons(Drag, true);
  GfxRect arrow = scene.DarkBounds(GfxRect{int16_t(d.frame.top + 2), 104, int16_t(d.frame.top + 12), 122});
  EXPECT_GT(arrow.right - arrow.left, 8);
  // None of the top 130 rows is drawn red.
  EXPECT_EQ(scene.Red(GfxRect{0, 0, 130, 240}), 0);
}

// The shapes without text, against a small golden image (shapes are drawn
// without antialiasing, so the pixels are exact).
TEST_F(Icons, ShapesMatchTheGoldenImage) {
  // The drag item is hidden and the other items get fixed values, so the picture does not depend
  // on earlier tests' globals.
  scene.Item(Drag).isVisibleItem = false;
  boxValue = radioValue = errorValue = 1;
  // 0x15 crosses boxes 0, 2 and 4 of the six, and boxes 1 and 2 are marked red.
  multiValue = 0x15;
  DialogItem& m = scene.Item(Multi);
  m.digits = 6;
  m.markFirst = 1;
  m.markLast = 2;
  scene.Item(Error).justification = 1;
  scene.Item(Error).specific.framed.highColor = black;
  // Return is the button's key, and FrameDefaultButton_ModDialogIcons draws the button.
  SetCommandKey_ModDialogUt(&scene.dialog, Button, 2, '\r', 0, false, true);
  scene.Item(Button).drawItemProc = FrameDefaultButton_ModDialogIcons;
  DoUpdate_ModDialog(&scene.dialog, true);
  // The eight arrows and triangles stamped in a row by one item.
  const ItemProc_Type arrows[] = {ArrowLeft_ModDialogIcons,      ArrowRight_ModDialogIcons,
                                  ArrowUp_ModDialogIcons,        ArrowDown_ModDialogIcons,
                                  ArrowLeftRight_ModDialogIcons, ArrowUpDown_ModDialogIcons,
                                  ShowIcon_ModDialogIcons,       HideIcon_ModDialogIcons};
  DialogItem& it = scene.Item(Icon);
  for (int32_t k = 0; k < 8; ++k) {
    // Each shape gets a 24 by 22 frame in rows 104 to 126, stepped 28 columns right; for k = 1 the
    // frame spans columns 34 to 58.
    it.frame = GfxRect{104, int16_t(6 + k * 28), 126, int16_t(30 + k * 28)};
    it.drawItemProc = arrows[k];
    UpdateItem_ModDialog(&scene.dialog, Icon);
  }
  // The drawn picture is written to the working folder, so a mismatch can be inspected.
  ASSERT_EQ(SavePNG_Gfx(scene.Port(), "Icons.png"), 0);

  cairo_surface_t* golden = cairo_image_surface_create_from_png(QUORIX_TEST_DATA "/Icons.png");
  ASSERT_EQ(cairo_surface_status(golden), CAIRO_STATUS_SUCCESS);
  const int32_t width = cairo_image_surface_get_width(golden);
  const int32_t height = cairo_image_surface_get_height(golden);
  const int32_t stride = cairo_image_surface_get_stride(golden);
  const unsigned char* data = cairo_image_surface_get_data(golden);
  GfxRect bounds;
  GetPortBounds_Gfx(scene.Port(), bounds);
  EXPECT_EQ(width, bounds.right - bounds.left);
  EXPECT_EQ(height, bounds.bottom - bounds.top);
  int32_t differing = 0;
  for (int32_t v = 0; v < height; ++v) {
    for (int32_t h = 0; h < width; ++h) {
      uint32_t p;
      // Reads cairo's 32-bit pixel in native byte order, with red, green and blue at bits 16, 8
      // and 0.
      std::memcpy(&p, data + v * stride + h * 4, 4);
      // Multiplying by 257 widens 8 bits to 16, so 0xFF becomes 0xFFFF.
      RGBColor expected{uint16_t(((p >> 16) & 0xFF) * 257), uint16_t(((p >> 8) & 0xFF) * 257),
                        uint16_t((p & 0xFF) * 257)};
      if (!DrawingScene::Same(scene.At(h, v), expected)) ++differing;
    }
  }
  cairo_surface_destroy(golden);
  EXPECT_EQ(differing, 0) << "see Icons.png in the test's folder";
}

}  // namespace
