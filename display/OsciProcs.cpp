#include "display/OsciProcs.h"

#include "display/OsciDialog.h"

// The last displayed data are those the oscilloscope window shows; it is
// drawn again from what it holds.
void ReloadLast_OsciProcs() { Redraw_OsciDialog(); }
void DrawLast_OsciProcs() { Redraw_OsciDialog(); }
