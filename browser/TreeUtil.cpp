/*
 * Lays out the tree view for a graphics window and draws it. Initialize_TreeUtil takes a
 * descriptor from the shared heap when the caller has none, measures the window's font, derives
 * the box sizes, spacings and colours and finds how many level columns fit; drawing needs Valid
 * set. DrawWholeView clears the window and walks the tree from a start entry with
 * GetNextNode_Tree. DrawSubtree and DrawEntry draw each entry and advance the descriptor's
 * CurrentRow until RowCount rows are used, with XCoor and YCoor mapping levels and rows to world
 * coordinates. Close_TreeUtil gives a descriptor's block back to the heap.
 */
#include "browser/TreeUtil.h"

#include <cmath>
#include <new>

#include "appenv/MacEnv.h"
#include "browser/TreeUtilInternal.h"
#include "runtime/Decode.h"
#include "runtime/TermIO.h"
#include "storage/Tree.h"

// Shared by all views; made by the first Initialize_TreeUtil that needs it.
BufferDescriptor* TreeHeapBuffer = nullptr;

namespace treeutil {

namespace {

// The world rectangle every view draws in; y grows upwards.
constexpr double WorldLeft = 0.0;
constexpr double WorldBottom = 0.08;
constexpr double WorldRight = 1.0;
constexpr double WorldTop = 1.0;
// The name and number buffers hold 40 characters plus the terminator.
constexpr int32_t TextCapacity = 40;

const RGBColor Black{0, 0, 0};
const RGBColor White{0xFFFF, 0xFFFF, 0xFFFF};
const RGBColor Blue{0, 0, 0xFFFF};
const RGBColor Red{0xFFFF, 0, 0};

double Width(const TreeViewDescriptor& v, ConstStringRef text) { return TextWidth_Graphics(v.Window, text); }

void Line(TreeViewDescriptor& v, double x1, double y1, double x2, double y2) { Line_Graphics(v.Window, x1, y1, x2, y2); }

// The root, having no parent, is neither a first nor a last child; sisters are numbered from 1.
bool IsFirstChild(void* entry) { return GetParent_Tree(entry) != nullptr && GetEntry_Tree(entry) == 1; }

bool IsLastChild(void* entry) {
  void* parent = GetParent_Tree(entry);
  return parent != nullptr && GetEntry_Tree(entry) == Entries_Tree(parent);
}

// A filled knot in the background colour, then its triangle in the line
// colour: pointing down when the children are shown, right when hidden.
void DrawKnot(TreeViewDescriptor& v, double kx, double ky, bool shown) {
  SetRGBForeColor_Graphics(v.Window, v.BackgroundColor);
  FilledRectangle_Graphics(v.Window, kx - v.KnotHalfWidth, ky - v.KnotHalfHeight, kx + v.KnotHalfWidth,
                           ky + v.KnotHalfHeight);
  SetRGBForeColor_Graphics(v.Window, v.LineColor);
  const double pw = v.PixelWidth, ph = v.PixelHeight;
  // The down triangle reaches one pixel past each side of the knot; the right-pointing one starts
  // two pixels inside its left edge.
  if (shown) {
    const double top = ky + v.KnotHalfHeight - ph;
    const double left = kx - v.KnotHalfWidth - pw, right = kx + v.KnotHalfWidth + pw;
    const double apexY = ky - 2.0 * ph;
    Line(v, left, top, right, top);
    Line(v, left, top, kx, apexY);
    Line(v, right, top, kx, apexY);
  } else {
    const double x = kx - v.KnotHalfWidth + 2.0 * pw;
    const double apexX = kx + 2.0 * pw;
    Line(v, x, ky + v.KnotHalfHeight, x, ky - v.KnotHalfHeight);
    Line(v, x, ky + v.KnotHalfHeight, apexX, ky);
    Line(v, x, ky - v.KnotHalfHeight, apexX, ky);
  }
}

// The subtree of an entry, from the current row on; the children advance the
// row, an entry without shown children takes one row itself.
void DrawSubtree(TreeViewDescriptor& v, void* entry, int32_t level) {
  // Entries beyond the last shown column are neither drawn nor counted as rows.
  if (entry == nullptr || level > v.LastShownLevel) return;
  DrawEntry(v, entry, level, v.CurrentRow, false);
  const int32_t n = Entries_Tree(entry);
  const bool shown = GetShowChildren_Tree(entry);
  // The knot sits M to the left of the next column, level with the middle of the entry's box.
  const double kx = XCoor(v, level + 1) - v.M;
  const double ky = YCoor(v, v.CurrentRow) + v.HalfBoxHeight;
  // At the last shown column the children are not drawn. A knot appears only when the view may go
  // deeper, with a stub to the right when the children are shown.
  if (n >= 1 && level == v.LastShownLevel) {
    Line(v, kx - v.M, ky, kx, ky);
    if (level < v.RightLevel) {
      if (shown) Line(v, kx, ky, kx + v.M, ky);
      DrawKnot(v, kx, ky, shown);
    }
    ++v.CurrentRow;
    return;
  }
  if (n >= 1) {
    Line(v, kx - v.M, ky, kx, ky);
    DrawKnot(v, kx, ky, shown);
    if (!shown) {
      ++v.CurrentRow;
      return;
    }
    double previousY = ky;
    // Children are drawn while rows remain, and each after the first gets a vertical connector
    // from the previous child's middle; the recursion advances CurrentRow.
    for (int32_t i = 1; i <= n && v.CurrentRow <= v.RowCount; ++i) {
      const double yi = YCoor(v, v.CurrentRow) + v.HalfBoxHeight;
      if (i > 1) Line(v, kx, previousY, kx, yi);
      DrawSubtree(v, Get_Tree(entry, i), level + 1);
      // More children below the last row: the connector runs off the window.
      if (i < n && v.CurrentRow >= v.RowCount) Line(v, kx, yi, kx, 0.0);
      previousY = yi;
    }
    return;
  }
  ++v.CurrentRow;
}

}  // namespace

// E.g. FirstShownLevel 1 and level 3 give 2 LevelSpacing plus the inset; with FirstShownLevel 0
// there is no inset, so the root column starts at x = 0.
double XCoor(const TreeViewDescriptor& v, int32_t level) {
  double x = (level - v.FirstShownLevel) * v.LevelSpacing;
  if (v.FirstShownLevel != 0) x += v.FirstColumnInset;
  return x;
}

// Row 1 sits at TopRowY and each later row is RowSpacing lower.
double YCoor(const TreeViewDescriptor& v, int32_t row) { return v.TopRowY - (row - 1) * v.RowSpacing; }

void DrawEntry(TreeViewDescriptor& v, void* entry, int32_t level, int32_t row, bool selected) {
  if (entry == v.TrackedEntry) v.TrackedRow = row;
  const double x = XCoor(v, level);
  const double y = YCoor(v, row);
  char name[TextCapacity + 1] = "";
  char number[TextCapacity + 1] = "";
  bool highlight = false;
  v.TextProc(entry, level, v.UserData, StringRef(name, TextCapacity), StringRef(number, TextCapacity), highlight);
  // Level 0 shows no number. Other levels fill an empty number from the entry's place among its
  // sisters and get a connector from the left.
  if (level == 0) {
    number[0] = '\0';
  } else {
    if (number[0] == '\0') {
      Assign_Strings(number, " ");
      Integer_Decode(GetEntry_Tree(entry), number, 0);
    }
    Line(v, x - v.M, y + v.HalfBoxHeight, x, y + v.HalfBoxHeight);
  }
  // A name too long for its box is cut from the end, but one character stays.
  const double room = v.BoxWidth - Width(v, number) - v.HalfM;
  int32_t length = Length_Strings(name);
  while (length >= 2 && Width(v, ConstStringRef(name, length)) > room) name[--length] = '\0';
  const bool marked = GetMark_Tree(entry);
  if (marked) SetInvertedText_Graphics(v.Window, true);
  // Highlighted entries are blue when selected and red otherwise. Marked ones also get inverted
  // text, and the line and background colours are set back at the end.
  const RGBColor& fill = highlight ? (selected ? Blue : Red) : (selected ? v.SelectedColor : v.EntryColor);
  SetRGBForeColor_Graphics(v.Window, fill);
  const double bottom = y - 1.4 * v.PixelHeight;
  FilledRectangle_Graphics(v.Window, x, bottom, x + v.BoxWidth, y + v.BoxHeight);
  SetRGBForeColor_Graphics(v.Window, v.TextColor);
  SetRGBBackColor_Graphics(v.Window, White);
  if (v.Monochrome && !selected) Rectangle_Graphics(v.Window, x, bottom, x + v.BoxWidth, y + v.BoxHeight);
  Text_Graphics(v.Window, x + v.HalfM, y + v.TextOffset, name);
  Text_Graphics(v.Window, x + v.BoxWidth - v.HalfM - Width(v, number), y + v.TextOffset, number);
  if (marked) SetInvertedText_Graphics(v.Window, false);
  SetRGBForeColor_Graphics(v.Window, v.LineColor);
  SetRGBBackColor_Graphics(v.Window, v.BackgroundColor);
}

// Clears the window, then draws from the start entry. A start deeper than the last column is
// replaced by its ancestor on that column. The start then climbs while it is a first child above
// the first shown level, e.g. a first sweep under a first series goes up to its group. TopEntry
// keeps the result for RedrawFromTop.
void DrawWholeView(TreeViewDescriptor& v, void* start) {
  v.CurrentRow = 1;
  SetRGBForeColor_Graphics(v.Window, v.LineColor);
  SetRGBBackColor_Graphics(v.Window, v.BackgroundColor);
  ClearWindow_Graphics(v.Window);
  void* s = start;
  if (s == nullptr) return;
  int32_t level = GetLevel_Tree(s);
  if (level > v.LastShownLevel) {
    s = GetAncestor_Tree(s, level - v.LastShownLevel);
    level = v.LastShownLevel;
  }
  while (level > v.FirstShownLevel && IsFirstChild(s)) {
    s = GetParent_Tree(s);
    --level;
  }
  v.TopEntry = s;
  double cx = XCoor(v, level) - v.M;
  // Earlier sisters lie above the window: their connector comes from above it.
  double startY = IsFirstChild(s) ? YCoor(v, 1) + v.HalfBoxHeight : YCoor(v, 1) + v.RowSpacing;
  double previousY = startY;
  double ymid = startY;
  for (;;) {
    bool isLast = false;
    if (level >= v.FirstShownLevel) {
      ymid = YCoor(v, v.CurrentRow) + v.HalfBoxHeight;
      isLast = IsLastChild(s);
      if (!IsFirstChild(s)) {
        Line(v, cx, previousY, cx, ymid);
        previousY = ymid;
      } else if (level > 0) {
        Line(v, cx - v.HalfM, previousY, cx, previousY);
      }
      DrawSubtree(v, s, level);
    }
    const int32_t before = level;
    // GetNextNode_Tree may change level, which resets the column and connector start below; the
    // loop ends with no next node or when the rows are full.
    void* next = GetNextNode_Tree(s, level);
    if (v.CurrentRow > v.RowCount && next != nullptr && !isLast) Line(v, cx, ymid, cx, 0.0);
    if (next == nullptr || v.CurrentRow > v.RowCount) break;
    if (level != before) {
      cx = XCoor(v, level) - v.M;
      previousY = startY;
    }
    s = next;
    // A walk that climbed above the first column goes down to the first entry on it, and
    // connectors restart from the current row. If there is none, s stays above and is not drawn.
    if (level < v.FirstShownLevel) {
      void* descendant = s;
      if (FirstOnLevel_Tree(descendant, v.FirstShownLevel)) {
        s = descendant;
        level = v.FirstShownLevel;
        cx = XCoor(v, level) - v.M;
        startY = previousY = YCoor(v, v.CurrentRow) + v.HalfBoxHeight;
      }
    }
  }
}

// Needs a valid view that has drawn before; a top above the first column must have a descendant on
// it.
bool RedrawFromTop(TreeViewDescriptor& v) {
  if (!v.Valid || v.TopEntry == nullptr) return false;
  void* top = v.TopEntry;
  if (GetLevel_Tree(top) < v.FirstShownLevel && !FirstOnLevel_Tree(top, v.FirstShownLevel)) {
    WriteAlertLine_TermIO("No visible descendants");
    return false;
  }
  DrawWholeView(v, top);
  return true;
}

}  // namespace treeutil

using namespace treeutil;

// Forgets the heap without deleting it.
void InitModule_TreeUtil() { TreeHeapBuffer = nullptr; }

void Shutdown_TreeUtil() {
  if (TreeHeapBuffer != nullptr) Delete_Buffer(TreeHeapBuffer);
  TreeHeapBuffer = nullptr;
}

// An existing view is reused and only laid out again. Valid stays FALSE until the end, so a NIL
// window or text procedure leaves an allocated but invalid view.
bool Initialize_TreeUtil(TreeViewDescriptor*& view, int32_t leftLevel, int32_t rightLevel, GraphicsWindow* window,
                         TreeViewTextProc textProc, void* userData, const RGBColor& entryColor,
                         const RGBColor& selectedColor, const RGBColor& lineColor, const RGBColor& backgroundColor) {
  if (view == nullptr) {
    if (TreeHeapBuffer == nullptr) TreeHeapBuffer = Enter_Buffer("TreeHeapName", BufferOrganization::heap);
    if (TreeHeapBuffer == nullptr) return false;
    void* block = nullptr;
    Allocate_Buffer(TreeHeapBuffer, int32_t(sizeof(TreeViewDescriptor)), block);
    if (block == nullptr) return false;
    view = new (block) TreeViewDescriptor{};
  }
  TreeViewDescriptor& v = *view;
  v.Valid = false;
  if (window == nullptr || textProc == nullptr) return false;
  SetScaling_Graphics(window, WorldLeft, WorldBottom, WorldRight, WorldTop);
  GetResolution_Graphics(window, v.PixelWidth, v.PixelHeight);
  v.SelectedRow = v.NewRow = v.TrackedRow = 1;
  v.TrackedEntry = v.TopEntry = nullptr;
  v.Window = window;
  v.TextProc = textProc;
  v.UserData = userData;
  // A negative left level is taken as 0.
  v.LeftLevel = leftLevel < 0 ? 0 : leftLevel;
  v.RightLevel = rightLevel;
  v.FirstShownLevel = v.LeftLevel;
  v.SelectedLevel = 0;
  // Measured in the window's own font.
  const double screen = ScreenFactor_MacEnv;
  const double lineHeight = TextHeight_Graphics(window);
  // The label and number widths are scaled by the screen factor; M is not.
  v.LabelWidth = Width(v, "Sweep  ") * screen;
  v.NumberWidth = Width(v, "999") * screen;
  v.M = Width(v, "m");
  v.HalfM = 0.5 * v.M;
  v.TextOffset = 0.29 * lineHeight;
  // At most one bitplane counts as monochrome: the given colours are ignored for white boxes, a
  // black selection and black lines on white.
  v.Monochrome = GetBitplanes_Graphics(window) <= 1;
  v.BoxWidth = v.LabelWidth + v.NumberWidth + v.M + v.HalfM;
  v.TextColor = Black;
  if (v.Monochrome) {
    v.EntryColor = White;
    v.SelectedColor = Black;
    v.LineColor = Black;
    v.BackgroundColor = White;
  } else {
    v.EntryColor = entryColor;
    v.SelectedColor = selectedColor;
    v.LineColor = lineColor;
    v.BackgroundColor = backgroundColor;
  }
  int32_t columns = 0;
  // The most columns n, counting down from the level span, with n(BoxWidth + M) ≤ 0.5 BoxWidth + 1
  // − M. E.g. BoxWidth 0.2, M 0.02 and span 5 give a limit of 1.08, so 5 needs 1.1 and fails while
  // 4 needs 0.88 and fits.
  for (int32_t n = v.RightLevel - v.LeftLevel + 1; n >= 1; --n) {
    if (n * (v.BoxWidth + v.M) <= 0.5 * v.BoxWidth + 1.0 - v.M) {
      columns = n;
      break;
    }
  }
  if (columns == 0) {
    WriteAlertLine_TermIO("Window too small !!!");
    return false;
  }
  v.LastShownLevel = v.LeftLevel + columns - 1;
  v.BoxHeight = 1.39 * lineHeight;
  v.HalfBoxHeight = 0.5 * v.BoxHeight;
  v.FirstColumnInset = v.HalfM + v.M;
  v.TopRowY = 1.0 - 1.28 * 0.95 * v.BoxHeight;
  v.KnotHalfWidth = 0.9 * v.HalfM;
  v.KnotHalfHeight = 0.3 * v.BoxHeight;
  v.LevelSpacing = v.BoxWidth + 2.0 * v.M;
  v.RowSpacing = 1.28 * v.BoxHeight;
  // The rows within 0.95 of the height plus one partly shown, e.g. RowSpacing 0.1 gives trunc(9.5)
  // + 1 = 10.
  v.RowCount = v.RowSpacing > 0.0 ? int32_t(std::trunc((1.0 - 0.05) / v.RowSpacing)) + 1 : 1;
  v.Valid = true;
  return true;
}

void Close_TreeUtil(TreeViewDescriptor*& view) {
  if (view == nullptr) return;
  void* block = view;
  // The variable becomes NIL even when there is no heap to return the block to.
  if (TreeHeapBuffer != nullptr) Deallocate_Buffer(TreeHeapBuffer, int32_t(sizeof(TreeViewDescriptor)), block);
  view = nullptr;
}

int32_t GetLeftLevel_TreeUtil(const TreeViewDescriptor* view) { return view == nullptr ? -1 : view->LeftLevel; }

int32_t GetRightLevel_TreeUtil(const TreeViewDescriptor* view) { return view == nullptr ? -1 : view->RightLevel; }
