#pragma once
#include <cstdint>

#include "browser/TreeDialog.h"
#include "browser/TreeUtil.h"
#include "storage/StimBase.h"

// What the window source and the command source of the Replay window share.

namespace treedialog {

TreeHandle& H();
TreeViewDescriptor*& View();
bool FileOpen();
// The tree window's graphics window; NIL before the window exists.
GraphicsWindow* TreeWindow();
// The tree item and the dialog are drawn anew at the next flush.
void MarkForRedraw();
void RedrawItem(int32_t item);
// The tree view laid out for the tree window with the level limits; FALSE
// (with the view's alert) when it does not fit.
bool InitTreeHandle();
// Shows the scroll items while a data file is open.
void ShowScrollItems();
// The reset of the window from the TreeHandle's selection.
void DoResetTreeWindow(bool clear);
// The actions of the items, in the command source.
void HandleTreeSelection();
void DoScroll();
void SetLowShow();
void SetHighShow();
void SetTracing();
void ApplyVisible();
void ShowIt();
void MarkIt();
void UnmarkIt();
void ShowChildren();
void HideChildren();
// Asked before items 1, 2 and the scroll buttons act; TRUE refuses.
bool HelpProc(int32_t item);
// The before-event filter: a scroll click kept during a replay.
void ScrollNextEvent(uint8_t& code, char& character, uint8_t& modifiers);
// Tracing kept between the two level limits; the item redrawn when asked.
void CheckTracing(bool redraw);

}  // namespace treedialog
