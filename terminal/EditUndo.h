#pragma once
#include <cstdint>

#include "runtime/Buffer.h"
#include "runtime/Strings.h"

// One step of undo, with redo, for the text editor. Before a command changes
// the edit buffer it records what the change will destroy in the text buffer
// "Edit.Undo1"; Undo removes what the command inserted and puts that text
// back, keeping what it removed for the next Undo. Consecutive typing is one
// step, and so are consecutive deletions.

// Undo modes.
constexpr uint8_t None_EditUndo = 0;
constexpr uint8_t Typing_EditUndo = 1;
constexpr uint8_t Paste_EditUndo = 2;
constexpr uint8_t Copy_EditUndo = 3;
constexpr uint8_t Cut_EditUndo = 4;
constexpr uint8_t Clear_EditUndo = 5;
constexpr uint8_t CaseAtEnd_EditUndo = 6;         // cursor left at the end of the changed range
constexpr uint8_t CaseAtStart_EditUndo = 7;       // at its start
constexpr uint8_t CaseBeforeStart_EditUndo = 8;   // one character before its start
constexpr uint8_t Delete_EditUndo = 9;
constexpr uint8_t DeleteLeft_EditUndo = 10;       // arguments only; recorded as 9
constexpr uint8_t DeleteRight_EditUndo = 11;      // arguments only; recorded as 9
constexpr uint8_t Redo_EditUndo = 12;

extern uint8_t UndoMode_EditUndo;
extern BufferDescriptor* UndoOwner_EditUndo;  // Undo works only while it is the edit buffer
extern int32_t UndoStartLine_EditUndo;
extern int32_t UndoStartColumn_EditUndo;

// Mode 0, start (1, 1), no owner; the Edit menu is not touched.
void Initialize_EditUndo();
// Mode 0; the undo buffers stay but are no longer used.
void ClearUndo_EditUndo();
// Records the step of an editing command before it changes the buffer; an
// active selection is saved and deleted.
void Store_EditUndo(uint8_t mode);
// Records the text of a range: the text before a change of case (modes 6 to
// 8), or a deletion to the left (10) or right (11) of the cursor.
void StoreRange_EditUndo(uint8_t mode, int32_t firstLine, int32_t firstColumn, int32_t lastLine,
                         int32_t lastColumn);
// Records one deleted piece (modes 10 and 11): a new line of the undo text
// when separate, an empty line for a deleted line break, else joined to it.
void StoreString_EditUndo(uint8_t mode, ConstStringRef text, bool lineBreak, bool separate);
// Deletes the selection as an undoable step.
void DeleteSelection_EditUndo();
// Undoes or redoes the recorded step.
void DoUndo_EditUndo();
