#pragma once

// Text lines into the export file.

// Writes the line Work_ExpBase as one line of the export file while
// WritingOK_ExpBase holds; a failed write clears it, and later lines are not written.
void AddWork_ExpASCII();
