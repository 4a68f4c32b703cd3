// The moves of the tree view's selection: row distances worked out from the
// flags and child counts without drawing, the step moves, the commands and
// the mouse.

#include <cmath>
#include <cstdlib>

#include "appenv/Mouse.h"
#include "browser/TreeUtil.h"
#include "browser/TreeUtilInternal.h"
#include "storage/Tree.h"

using namespace treeutil;

namespace {

// Internally the four moves.
enum Direction { LeftMove = 0, RightMove = 1, UpMove = 2, DownMove = 3 };

// What one step of SelectNew reports: outOfView when the target lies outside the shown rows or
// levels, unchanged while the selection has not moved, childrenHidden when a right step stopped at
// an entry whose children are hidden.
struct MoveResult {
  bool outOfView = false;
  bool unchanged = true;
  bool childrenHidden = false;
};

// The coordinate a move is tested against, when it is.
struct Test {
  // When false, the step is made without any check; when true, the step is skipped once the
  // selected box already reaches c, an x for left and right steps and a y for up and down.
  bool on = false;
  double c = 0.0;
};

// Set by Process_TreeUtil from its caller's entry for the length of one command and cleared after
// it; InitSelect_TreeUtil sets it without clearing it.
void* Selected = nullptr;  // the selected entry during one command

bool ChildrenHidden(void* entry) { return !GetShowChildren_Tree(entry); }

// An ancestor hides its children.
bool IsHidden(void* entry) {
  // Walks every ancestor up to the root, so an entry is hidden even when only a distant ancestor
  // has its children hidden.
  for (void* a = GetParent_Tree(entry); a != nullptr; a = GetParent_Tree(a))
    if (ChildrenHidden(a)) return true;
  return false;
}

// Returns nullptr when every ancestor is hidden or the entry has no parent.
void* NearestVisibleAncestor(void* entry) {
  void* a = GetParent_Tree(entry);
  while (a != nullptr && IsHidden(a)) a = GetParent_Tree(a);
  return a;
}

// The rows an entry at that level takes in the view.
int32_t Width(const TreeViewDescriptor& v, void* entry, int32_t level) {
  // A parent shares the row of its first child, so an entry's rows are the sum of its children's
  // rows; levels past the shown range add nothing.
  if (level > v.LastShownLevel) return 0;
  if (level == v.LastShownLevel || ChildrenHidden(entry) || IsHidden(entry)) return 1;
  const int32_t n = Entries_Tree(entry);
  // A leaf left of the shown levels takes no row of its own, because its column is not drawn.
  if (n == 0) return level >= v.FirstShownLevel ? 1 : 0;
  int32_t rows = 0;
  // Example: a shown entry with two leaf children at shown levels, one of which has its children
  // hidden, takes 1 + 1 = 2 rows.
  for (int32_t i = 1; i <= n; ++i) rows += Width(v, Get_Tree(entry, i), level + 1);
  return rows;
}

// The same level before the entry, over all entries; k: the rows between.
void* PreviousOnLevel(const TreeViewDescriptor& v, void* entry, int32_t level, int32_t& k) {
  // k only grows, so callers start it at zero; it ends as the rows between the entry's row and the
  // found entry's row, the found entry's own width included.
  int32_t l = level;
  void* node = entry;
  for (;;) {
    node = GetLastNode_Tree(node, l);
    if (node == nullptr) return nullptr;
    if (l == level) break;
    void* last = node;
    if (LastOnLevel_Tree(last, level)) {
      node = last;
      break;
    }
    k += Width(v, node, l);
  }
  // The found entry's own rows count, so the selected row minus k is the row of that entry.
  k += Width(v, node, level);
  return node;
}

// The same level after the entry, over all entries.
void* NextOnLevel(const TreeViewDescriptor& v, void* entry, int32_t level, int32_t& k) {
  int32_t l = level;
  void* node = entry;
  for (;;) {
    // The starting entry's rows come first: the next entry begins right below them.
    k += Width(v, node, l);
    node = GetNextNode_Tree(node, l);
    if (node == nullptr) return nullptr;
    if (l == level) return node;
    void* first = node;
    if (FirstOnLevel_Tree(first, level)) return first;
  }
}

// As PreviousOnLevel, but a hidden entry stands for its nearest visible
// ancestor, one row, and the walk goes on from there.
void* PreviousVisible(const TreeViewDescriptor& v, void* entry, int32_t level, int32_t& k) {
  int32_t l = level;
  void* node = entry;
  for (;;) {
    node = GetLastNode_Tree(node, l);
    if (node == nullptr) return nullptr;
    if (l != level) {
      void* last = node;
      if (!LastOnLevel_Tree(last, level)) {
        k += Width(v, node, l);
        continue;
      }
      node = last;
      l = level;
    }
    // A visible node ends the walk; a hidden one is replaced below by the ancestor that stands for
    // it.
    if (!IsHidden(node)) {
      k += Width(v, node, level);
      return node;
    }
    // The collapsed ancestor takes one row, and the walk goes on from its own level so that the
    // entries above it are reached.
    node = NearestVisibleAncestor(node);
    if (node == nullptr) return nullptr;
    l = GetLevel_Tree(node);
    k += 1;
  }
}

// The last child of an entry, or the entry itself without children.
void* LastChildOf(void* entry) {
  const int32_t n = Entries_Tree(entry);
  return n > 0 ? Get_Tree(entry, n) : entry;
}

void* NextVisible(const TreeViewDescriptor& v, void* entry, int32_t level, int32_t& k) {
  void* node = entry;
  int32_t l = level;
  // From a hidden entry, the walk starts at the last child of its parent so the siblings it shares
  // a row with are skipped.
  if (IsHidden(entry)) {
    node = LastChildOf(GetParent_Tree(entry));
    l = GetLevel_Tree(node);
  }
  for (;;) {
    k += Width(v, node, l);
    node = GetNextNode_Tree(node, l);
    if (node == nullptr) return nullptr;
    void* answer = nullptr;
    if (l == level) {
      answer = node;
    } else {
      void* first = node;
      if (!FirstOnLevel_Tree(first, level)) continue;
      answer = first;
    }
    if (!IsHidden(answer)) return answer;
    void* visible = NearestVisibleAncestor(answer);
    if (visible == nullptr) return nullptr;
    // Continuing from the last child of the visible ancestor steps past the whole collapsed
    // subtree in one go.
    node = LastChildOf(visible);
    l = GetLevel_Tree(node);
  }
}

// The step move of the selection; TRUE when there is nothing to move to.
bool SelectNew(TreeViewDescriptor& v, Direction direction, const Test& test, bool redisplay, MoveResult& r) {
  // Starts as unchanged; only a completed step clears it at the end.
  r = MoveResult{};
  void* entry = Selected;
  if (entry == nullptr) return true;
  void* target = nullptr;
  switch (direction) {
    case UpMove: {
      // World y grows upward: YCoor is a row's bottom edge, and adding BoxHeight gives its top.
      if (test.on && YCoor(v, v.SelectedRow) + v.BoxHeight >= test.c) return false;
      int32_t k = 0;
      target = PreviousVisible(v, entry, v.SelectedLevel, k);
      if (target == nullptr) return true;
      // Example: row 2 and k = 3 give -1, so the view is drawn again with the target on row 1.
      r.outOfView = v.SelectedRow - k <= 0;
      if (r.outOfView) {
        if (!redisplay) return false;
        DrawWholeView(v, target);
        v.NewRow = 1;
      } else {
        DrawEntry(v, entry, v.SelectedLevel, v.SelectedRow, false);
        v.NewRow = v.SelectedRow - k;
      }
      break;
    }
    case DownMove: {
      // Reached once the target y is at or above the selected row's bottom edge.
      if (test.on && test.c >= YCoor(v, v.SelectedRow)) return false;
      int32_t k = 0;
      target = NextVisible(v, entry, v.SelectedLevel, k);
      if (target == nullptr) return true;
      // The last row, only partly shown, counts as out of view.
      r.outOfView = v.SelectedRow + k >= v.RowCount;
      if (r.outOfView) {
        if (!redisplay) return false;
        DrawWholeView(v, target);
        v.NewRow = 1;
      } else {
        DrawEntry(v, entry, v.SelectedLevel, v.SelectedRow, false);
        v.NewRow = v.SelectedRow + k;
      }
      break;
    }
    case RightMove: {
      // The right edge of the selected column is XCoor plus LevelSpacing.
      if (test.on && XCoor(v, v.SelectedLevel) + v.LevelSpacing >= test.c) return false;
      // Returns without a target so MoveToMouse can step vertically and try again.
      if (ChildrenHidden(entry)) {
        r.childrenHidden = true;
        return false;
      }
      target = Get_Tree(entry, 1);
      // The first child shares its parent's row, so the row stays the same when it is in view.
      if (target == nullptr || v.SelectedLevel >= v.RightLevel) return true;
      ++v.SelectedLevel;
      r.outOfView = v.SelectedLevel > v.LastShownLevel;
      if (r.outOfView) {
        // Only a report: the level is put back and nothing is drawn, so the caller can decide
        // later.
        if (!redisplay) {
          --v.SelectedLevel;
          return false;
        }
        ++v.FirstShownLevel;
        ++v.LastShownLevel;
        DrawWholeView(v, target);
        v.NewRow = 1;
      } else {
        DrawEntry(v, entry, v.SelectedLevel - 1, v.SelectedRow, false);
        v.NewRow = v.SelectedRow;
      }
      break;
    }
    case LeftMove: {
      if (test.on && test.c >= XCoor(v, v.SelectedLevel)) return false;
      target = GetParent_Tree(entry);
      // The first child shares its parent's row, so the parent's row is the selected row minus the
      // rows of the siblings before the entry.
      if (target == nullptr || v.SelectedLevel <= v.LeftLevel) return true;
      --v.SelectedLevel;
      r.outOfView = v.SelectedLevel < v.FirstShownLevel;
      if (r.outOfView) {
        if (!redisplay) {
          ++v.SelectedLevel;
          return false;
        }
        --v.FirstShownLevel;
        --v.LastShownLevel;
        DrawWholeView(v, target);
        v.NewRow = 1;
      } else {
        DrawEntry(v, entry, v.SelectedLevel + 1, v.SelectedRow, false);
        int32_t k = 0;
        // Example: the entry is the third child, its two earlier siblings take 1 and 2 rows, and
        // it sits on row 5, so the parent is on row 5 − 3 = 2.
        for (int32_t i = 1; i < GetEntry_Tree(entry); ++i) k += Width(v, Get_Tree(target, i), v.SelectedLevel + 1);
        v.NewRow = v.SelectedRow - k;
        if (v.NewRow <= 0) {
          DrawWholeView(v, target);
          v.NewRow = 1;
        }
      }
      break;
    }
  }
  // Reached only by a finished step; the old box was already drawn unselected, or the whole view
  // was drawn again.
  Selected = target;
  v.SelectedRow = v.NewRow;
  r.unchanged = false;
  DrawEntry(v, Selected, v.SelectedLevel, v.SelectedRow, true);
  return false;
}

void DrawSelection(TreeViewDescriptor& v) {
  if (Selected != nullptr) DrawEntry(v, Selected, v.SelectedLevel, v.SelectedRow, true);
}

// After a flag changed: the picture again and the selection on it.
void Redraw(TreeViewDescriptor& v) {
  // Flags change how many rows entries take, so the whole picture is drawn again before the
  // selection box is put back on it.
  RedrawFromTop(v);
  DrawSelection(v);
}

void ExpandIfHidden(TreeViewDescriptor& v, void* entry) {
  if (entry == nullptr || !ChildrenHidden(entry)) return;
  SetShowChildren_Tree(entry, true);
  Redraw(v);
}

bool Move(TreeViewDescriptor& v, Direction direction) {
  MoveResult r;
  return SelectNew(v, direction, Test{}, true, r);
}

// Commands 7 and 8: to the first or last entry of the level, which lands on
// the top row.
void ToEnd(TreeViewDescriptor& v, bool last) {
  if (Selected == nullptr) return;
  void* entry = Selected;
  for (;;) {
    int32_t k = 0;
    // The k of each step is thrown away: the end entry is always drawn again on the top row.
    void* next = last ? NextOnLevel(v, entry, v.SelectedLevel, k) : PreviousOnLevel(v, entry, v.SelectedLevel, k);
    if (next == nullptr) break;
    entry = next;
  }
  DrawWholeView(v, entry);
  Selected = entry;
  v.SelectedRow = 1;
  DrawSelection(v);
}

// Commands 9 and 10: about a window's height of rows, over all entries.
void Page(TreeViewDescriptor& v, bool down) {
  if (Selected == nullptr) return;
  void* entry = Selected;
  // Downward, the count starts at the selected row so the page ends about one window below the
  // top; upward, it starts at 1.
  int32_t count = down ? v.SelectedRow : 1;
  while (count < v.RowCount) {
    int32_t k = 0;
    void* next = down ? NextOnLevel(v, entry, v.SelectedLevel, k) : PreviousOnLevel(v, entry, v.SelectedLevel, k);
    if (next == nullptr) break;
    entry = next;
    // k is added as an absolute value so that every step brings the count nearer to RowCount.
    count += std::abs(k);
  }
  DrawWholeView(v, entry);
  Selected = entry;
  v.SelectedRow = 1;
  DrawSelection(v);
}

// Up or down toward y until it gets there, the end or the view's edge.
void FollowVertically(TreeViewDescriptor& v, double y, Direction direction, bool redisplay, bool once) {
  for (;;) {
    const int32_t row = v.SelectedRow;
    MoveResult r;
    // One step at a time; stops when there is no target, when y is reached, when the view would
    // scroll, or after one step with once.
    if (SelectNew(v, direction, Test{true, y}, redisplay, r) || r.unchanged || r.outOfView || once) return;
    if (direction == UpMove && v.SelectedRow == 1) return;
    if (direction == DownMove && v.SelectedRow == row) return;
  }
}

void MoveToMouse(TreeViewDescriptor& v, double x, double y) {
  // Above the selected box's top the move goes up; otherwise it goes down.
  const Direction vertical = y > YCoor(v, v.SelectedRow) + v.BoxHeight ? UpMove : DownMove;
  if (x > XCoor(v, v.SelectedLevel) + v.LevelSpacing) {
    bool outOfView = false;
    for (;;) {
      MoveResult r;
      // Right steps only report, without drawing, until the vertical moves are done.
      if (SelectNew(v, RightMove, Test{true, x}, false, r)) break;
      outOfView = outOfView || r.outOfView;
      // When the children are hidden, one step toward y may reach a sibling with visible children;
      // when that step does not move, the search ends.
      if (r.childrenHidden) {
        void* before = Selected;
        const int32_t row = v.SelectedRow;
        FollowVertically(v, y, vertical, !outOfView, true);
        if (Selected == before && v.SelectedRow == row) break;
        continue;
      }
      if (r.unchanged) break;
    }
    FollowVertically(v, y, vertical, !outOfView, false);
    // The right step that left the shown levels is repeated with redisplay, so the columns shift
    // only once at the end.
    if (outOfView) {
      MoveResult r;
      SelectNew(v, RightMove, Test{}, true, r);
    }
  } else if (x < XCoor(v, v.SelectedLevel)) {
    for (;;) {
      MoveResult r;
      if (SelectNew(v, LeftMove, Test{true, x}, true, r) || r.unchanged) break;
      // The view was drawn again from the parent on row 1, so the mouse y no longer matches a row.
      if (r.outOfView) return;
    }
    FollowVertically(v, y, vertical, false, false);
  } else {
    FollowVertically(v, y, vertical, true, false);
  }
}

bool Click(TreeViewDescriptor& v, bool a, bool b, bool c) {
  double x = 0.0, y = 0.0;
  int32_t modifiers = 0;
  if (!ReadEvent_Mouse(v.Window, v.Window, x, y, modifiers)) return false;
  MoveToMouse(v, x, y);
  if (Selected == nullptr) return false;
  for (int32_t k = v.FirstShownLevel; k <= v.LastShownLevel; ++k) {
    // The knot is the point M before the left edge of the next column; a click within 0.8 M of it
    // in x counts.
    if (std::fabs(x - (XCoor(v, k + 1) - v.M)) > 0.8 * v.M) continue;
    // The knot's owner shares the row of its first child.
    if (v.SelectedLevel == k + 1 && GetEntry_Tree(Selected) == 1) {
      void* parent = GetParent_Tree(Selected);
      if (parent == nullptr) return false;
      DrawEntry(v, Selected, v.SelectedLevel, v.SelectedRow, false);
      Selected = parent;
      --v.SelectedLevel;
    }
    // Within half a box of the row's middle in y, the click toggles the knot and sets no mark,
    // since b and c are cleared.
    if (std::fabs(y - (YCoor(v, v.SelectedRow) + v.HalfBoxHeight)) < v.HalfBoxHeight) {
      b = c = false;
      if (Entries_Tree(Selected) > 0) {
        SetShowChildren_Tree(Selected, ChildrenHidden(Selected));
        Redraw(v);
      }
    }
    break;
  }
  // With a, the selection's children are toggled; when they end up shown, the selection steps onto
  // the first child.
  if (a) {
    SetShowChildren_Tree(Selected, ChildrenHidden(Selected));
    Redraw(v);
    if (!ChildrenHidden(Selected)) Move(v, RightMove);
  } else if (b || c) {
    // b marks and c alone unmarks, since the flag given is b.
    SetMark_Tree(Selected, b);
    DrawSelection(v);
  }
  return true;
}

bool Command(TreeViewDescriptor& v, TreeViewCommand command, bool a, bool b, bool c) {
  switch (command) {
    case Click_TreeUtil:
      return Click(v, a, b, c);
    case Up_TreeUtil:
    case Down_TreeUtil: {
      const bool down = command == Down_TreeUtil;
      // With a, the parent of the next entry on the level, found even when hidden, is expanded so
      // the step can land on that entry.
      if (a && Selected != nullptr) {
        int32_t k = 0;
        void* neighbour = down ? NextOnLevel(v, Selected, v.SelectedLevel, k)
                               : PreviousOnLevel(v, Selected, v.SelectedLevel, k);
        if (neighbour != nullptr) ExpandIfHidden(v, GetParent_Tree(neighbour));
      }
      Move(v, down ? DownMove : UpMove);
      return true;
    }
    case Left_TreeUtil:
      Move(v, LeftMove);
      // With a, the entry just reached by the left step has its children hidden.
      if (a && Selected != nullptr && !ChildrenHidden(Selected)) {
        SetShowChildren_Tree(Selected, false);
        Redraw(v);
      }
      return true;
    case Right_TreeUtil:
      if (a) ExpandIfHidden(v, Selected);
      Move(v, RightMove);
      return true;
    case First_TreeUtil:
    case Last_TreeUtil:
      ToEnd(v, command == Last_TreeUtil);
      return true;
    case PageUp_TreeUtil:
    case PageDown_TreeUtil:
      Page(v, command == PageDown_TreeUtil);
      return true;
    // Only the selection box is drawn again, not the rest of the picture.
    case Redraw_TreeUtil:
      DrawSelection(v);
      return true;
    default:
      return false;
  }
}

}  // namespace

bool InitSelect_TreeUtil(TreeViewDescriptor* view, void*& topEntry, void*& selectedEntry) {
  if (view == nullptr || !view->Valid || topEntry == nullptr || selectedEntry == nullptr) return false;
  TreeViewDescriptor& v = *view;
  // TrackedRow stays 0 when the drawing does not reach the tracked entry; the code reads that as
  // the entry being off the picture.
  v.TrackedEntry = selectedEntry;
  v.TrackedRow = 0;
  DrawWholeView(v, topEntry);
  if (v.TrackedRow == 0) {
    // Not on the picture: the picture starts from it instead.
    DrawWholeView(v, selectedEntry);
    v.SelectedRow = v.TrackedRow > 0 ? v.TrackedRow : 1;
  } else {
    v.SelectedRow = v.TrackedRow;
  }
  v.TrackedEntry = nullptr;
  v.SelectedLevel = GetLevel_Tree(selectedEntry);
  // The selection is set even though Process_TreeUtil later replaces it with its own argument.
  Selected = selectedEntry;
  DrawSelection(v);
  topEntry = v.TopEntry;
  return true;
}

bool Process_TreeUtil(TreeViewDescriptor* view, void*& topEntry, void*& selectedEntry, TreeViewCommand command,
                      bool a, bool b, bool c) {
  if (view == nullptr || !view->Valid) return false;
  TreeViewDescriptor& v = *view;
  topEntry = v.TopEntry;
  // The selection lives in the caller's variable between calls: it is loaded here, written back
  // after the command, and cleared so no stale pointer is left in Selected.
  Selected = selectedEntry;
  const bool result = Command(v, command, a, b, c);
  selectedEntry = Selected;
  topEntry = v.TopEntry;
  Selected = nullptr;
  return result;
}
