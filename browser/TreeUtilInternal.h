#pragma once
#include <cstdint>

#include "browser/TreeUtil.h"

// What the drawing and the moves of the tree view share.

namespace treeutil {

// The left edge of a column and the bottom edge of a row, in world units.
double XCoor(const TreeViewDescriptor& v, int32_t level);
double YCoor(const TreeViewDescriptor& v, int32_t row);
// One box with its texts at (level, row).
void DrawEntry(TreeViewDescriptor& v, void* entry, int32_t level, int32_t row, bool selected);
// Clears the window and draws from the entry down, as many rows as fit;
// sets the top entry.
void DrawWholeView(TreeViewDescriptor& v, void* start);
// Draws the whole view again from the top entry; FALSE when nothing was drawn.
bool RedrawFromTop(TreeViewDescriptor& v);

}  // namespace treeutil
