#pragma once

// Drawing the last displayed data again: from the data file, or from memory.

// Reads the last displayed data again and draws them.
void ReloadLast_OsciProcs();
// Draws them again from memory.
void DrawLast_OsciProcs();
