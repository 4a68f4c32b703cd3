#pragma once
#include <cstdint>

#include "runtime/Strings.h"

// Text lines into the export file, and the column pieces they are made of.

// Writes the line Work_ExpBase as one line of the export file, ending in the
// configured line end, while WritingOK_ExpBase holds; a failed write clears
// it, and later lines are not written.
void AddWork_ExpASCII();
// When fewer than room characters are free in Work_ExpBase, writes it without
// a line end and empties it: a line longer than the buffer goes out whole, in
// pieces, and AddWork_ExpASCII ends it.
void ContinueWork_ExpASCII(int32_t room);
// Empties Work_ExpBase and writes it: one empty line.
void AddEmptyLine_ExpASCII();
// Appends text to line right-aligned in a field of width characters (blanks
// first); quoted, the text goes in double quotes that count in the width. A
// longer text is appended whole.
void ConcatNDigits_ExpASCII(StringRef line, ConstStringRef text, int32_t width, bool quoted);
// Counts one more analysis line written to the notebook.
void CountWriteToNotebook_ExpASCII();
