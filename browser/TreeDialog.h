#pragma once
#include <cstdint>

#include "dialogs/ModDialogUt.h"

// The "Replay" window: the data tree of the open experiment drawn by the tree
// view, whose selection becomes the target of the whole program (the path to
// it and its level in the open file's TreeHandle), handed on as a plain
// target update or as a replay. The window marks and unmarks entries, shows
// and hides children, limits the levels shown and scrolls with repeating
// buttons. The data-tree operations (datafiles/TreeProcs) wrap its exported
// operations one to one; other modules call those wrappers.

// The items of the window.
constexpr int32_t TreeSelect_TreeDialog = 1;
constexpr int32_t ShowIt_TreeDialog = 2;
constexpr int32_t MarkIt_TreeDialog = 3;
constexpr int32_t UnmarkIt_TreeDialog = 4;
constexpr int32_t ShowChildren_TreeDialog = 5;
constexpr int32_t HideChildren_TreeDialog = 6;
constexpr int32_t NameString_TreeDialog = 7;
constexpr int32_t MarkByName_TreeDialog = 8;
constexpr int32_t Text_TreeDialog = 9;
constexpr int32_t Label_TreeDialog = 10;
constexpr int32_t LowShow_TreeDialog = 11;
constexpr int32_t HighShow_TreeDialog = 12;
constexpr int32_t Tracing_TreeDialog = 13;
constexpr int32_t Visible_TreeDialog = 14;
constexpr int32_t ApplyVisible_TreeDialog = 15;
constexpr int32_t Rate_TreeDialog = 16;
constexpr int32_t LowShowH_TreeDialog = 17;
constexpr int32_t RateH_TreeDialog = 21;
constexpr int32_t ScrollLeft_TreeDialog = 22;
constexpr int32_t ScrollRight_TreeDialog = 23;
constexpr int32_t ScrollHome_TreeDialog = 24;
constexpr int32_t ScrollPageUp_TreeDialog = 25;
constexpr int32_t ScrollUp_TreeDialog = 26;
constexpr int32_t ScrollDown_TreeDialog = 27;
constexpr int32_t ScrollPageDown_TreeDialog = 28;
constexpr int32_t ScrollEnd_TreeDialog = 29;
constexpr int32_t ResizeRectDown_TreeDialog = 30;
constexpr int32_t WindowSwitch_TreeDialog = 31;
constexpr int32_t LastItem_TreeDialog = 31;
// The window's byte of the configuration's "Switch to" array.
constexpr int32_t WindowSwitchEntry_TreeDialog = 82;
// Scroll clicks kept while a replay runs.
constexpr int32_t EventStackSize_TreeDialog = 10;

extern DialogRecord Dialog_TreeDialog;
extern DialogItemPtr ItemVector_TreeDialog[LastItem_TreeDialog + 1];
// The scroll clicks that came during a replay, oldest first.
extern int32_t EventStack_TreeDialog[EventStackSize_TreeDialog];
extern int32_t EventStackIndex_TreeDialog;

// Module start: the tree view's module, the record cleared, no scroll clicks
// kept; installs the window's operations into the data-tree module.
void InitModule_TreeDialog();
// The trees of an empty file set, the window and its tree view; FALSE when
// one of them cannot be made.
bool Initialize_TreeDialog();
void Shutdown_TreeDialog();
// The window's place from or into the configuration.
void ScaleDialogPos_TreeDialog(bool fromDialogs);
// Shows the window while a data file is open.
void ShowWindow_TreeDialog();
void BringToFront_TreeDialog();
// The scroll buttons follow whether a data file is open; closing it also
// closes the tree view, which the next redraw makes again.
void FileOpenedOrMerged_TreeDialog();
void FileClosed_TreeDialog();
// Draws the tree again from the selection of the TreeHandle.
void ResetTreeWindow_TreeDialog();
void ResetSelection_TreeDialog();
// The entry becomes the top and selected entry; keep: the columns are moved
// to its level after the reset rather than before.
void NewSelection_TreeDialog(void* entry, bool keep);
// Steps right (left) while the level is below the tracing level.
void MoveRight_TreeDialog(int32_t level);
void MoveLeft_TreeDialog(int32_t level);
// Lets the selection follow a walk over the tree during a replay.
void MoveSelection_TreeDialog(void* parent, void* entry, int32_t level, bool offline);
