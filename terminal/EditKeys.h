#pragma once
#include <cstdint>

#include "runtime/Buffer.h"
#include "terminal/ANSIBase.h"

// The editor's commands on the edit buffer: what each key of the editing
// keypad, the control characters and the function keys does. The command
// interpreter (module Editor) reads the keys and calls these with the repeat
// count typed after GOLD.

// ---- Command interpreter ----
// The interpreter itself (GOLD, repeat counts, key macros, the mouse, and
// the copy-line key F3) is module Editor; it adds no command here.

// ---- Movement, selection, insertion and deletion ----
// Every command works on the edit buffer at the cursor and repairs the
// display itself; n is the repeat count (1 unless one was typed).

// Moves by characters; stop at (1, 1) and at the end of the last line.
void ArrowLeft_EditKeys(int32_t n);
void ArrowRight_EditKeys(int32_t n);
// An active selection first ends at its start (left) or end (right), which
// counts as one step.
void MoveLeft_EditKeys(int32_t n);
void MoveRight_EditKeys(int32_t n);
// Lines up or down keeping the desired column.
void ArrowUp_EditKeys(int32_t n);
void ArrowDown_EditKeys(int32_t n);
// The same after removing an active selection.
void MoveUp_EditKeys(int32_t n);
void MoveDown_EditKeys(int32_t n);
void MoveToBOL_EditKeys();
// Direction-dependent moves: line starts, line ends, characters, words and
// sections (a window less the scroll margin).
void ToNextLine_EditKeys(int32_t n);
void EOL_EditKeys(int32_t n);
void Char_EditKeys(int32_t n);
void Word_EditKeys(int32_t n);
void Section_EditKeys(int32_t n);
void Top_EditKeys();
void Bottom_EditKeys();
void SetForward_EditKeys();
void SetBackwards_EditKeys();
// Places the cursor at a terminal cell of the mouse (row 0 or less above the
// text, beyond the height below it): the view scrolls by one line there.
void Position_EditKeys(int32_t row, int32_t column);
// Starts a selection at the cursor; a message when one is active.
void Select_EditKeys();
// Ends an active selection and redraws its range.
void Reset_EditKeys();
// Typing.
void InsertCharacter_EditKeys(char character, int32_t n);
void Return_EditKeys(int32_t n);
// Return, then the cursor back before the new line breaks.
void OpenLine_EditKeys(int32_t n);
void HorizontalTab_EditKeys(int32_t n);
// Inserts the character whose code is the count modulo 256 (0 is refused).
void SpecialInsert_EditKeys(int32_t code);
// Deletions; each keeps the last deleted unit for the undelete commands.
void DeleteChar_EditKeys(int32_t n);
void Rubout_EditKeys(int32_t n);
void DeleteWord_EditKeys(int32_t n);
void DeletePrevWord_EditKeys(int32_t n);
void DeleteLine_EditKeys(int32_t n);
void DeleteEOL_EditKeys(int32_t n);
void DeleteBOL_EditKeys(int32_t n);
// Insert the kept character, word or line n times.
void UndeleteChar_EditKeys(int32_t n);
void UndeleteWord_EditKeys(int32_t n);
void UndeleteLine_EditKeys(int32_t n);
// Inverts the case of the selection, the search string at the cursor, or n
// characters in the current direction, as the range's first letter decides.
void ChangeCase_EditKeys(int32_t n);
// Before n lines are added to a bounded edit buffer (the notebook): removes
// its first n lines when it would reach its maximum, moving the cursor up
// with them; answers how many went. The caller redraws the window.
int32_t DropOldestLines_EditKeys(int32_t n);

// ---- Paste buffer, search, buffer transfer and help ----
// The paste buffer "Edit.Paste" mirrors the system clipboard: it is read
// from the clipboard before every paste and written to it after every change.

constexpr char PasteBufferName_EditKeys[] = "Edit.Paste";

// The selection to the paste buffer after emptying it, deleted (keypad 6).
void Cut_EditKeys();
// The selection appended to the paste buffer, deleted (keypad 9).
void Append_EditKeys();
// Cut and copy of the Edit menu: the paste buffer holds just the selection.
void CutToPaste_EditKeys();
void CopyToPaste_EditKeys();
// Pastes n times, replacing an active selection.
void CutThenPaste_EditKeys(int32_t n);
void Paste_EditKeys(int32_t n);
// Deletes the paste buffer and clears the clipboard.
void Clear_EditKeys();
// The selection, or n occurrences of the search string at the cursor,
// replaced by the paste buffer.
void Replace_EditKeys(int32_t n);
// Replaces the search string at the cursor and finds the next one, n times.
void Substitute_EditKeys(int32_t n);
// Prompts for the search string, then finds it n times.
void Find_EditKeys(int32_t n);
// Finds the search string n times (or goes to the line it names).
void FindNext_EditKeys(int32_t n);
// Searches for the selection's text on its first line.
void FindSelection_EditKeys(int32_t n);
// Inserts a named buffer's text n times.
void Read_EditKeys(int32_t n);
// Appends the selection n times to a named buffer (made when missing); the
// program's own buffers are refused.
void Write_EditKeys(int32_t n);
void Rewrite_EditKeys();
void Undo_EditKeys();
// The key assignment window, until a key or a click.
void Help_EditKeys();
