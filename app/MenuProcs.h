#pragma once
#include <cstdint>

// The procedures behind menu items that are more than one call, and those the
// menus share: replay of the current target, the reference series, the redraw
// after a display option changed, the notebook's zoom items, page set-up,
// saving the stimulus pool and the solution base, the trace counts of the
// generation-8 export, the ASCII export format and reading the function-key
// file. Procedures shared by several items read the chosen one from
// SelectedItem_ModMenus.

// Replay "Copy PGF to PGF-Pool": the stimulation of the replayed series into
// the stimulus pool.
void CopyToPool_MenuProcs();
// Reference series "Set" (the series of the current target; FALSE when there
// is none) and "Off".
bool SetRefSeries_MenuProcs();
void RefSeriesOff_MenuProcs();
// Replay "Show" and "  Show Target" (marked targets and their children).
void ShowTarget_MenuProcs();
void ShowMarked_MenuProcs();
// After a display option changed: menus updated, then the last data drawn
// again, read anew when reload is TRUE; while the test pulse runs only the
// valid-display flag is cleared.
void Repaint_MenuProcs(bool reload);
// The notebook menu's zoom items.
void ZoomIn_MenuProcs();
void ZoomOut_MenuProcs();
// File "Page Setup...", "Page Properties Notebook..." (1 when confirmed, 0
// when cancelled), "Page Properties Traces...".
void PageSetup_MenuProcs();
int32_t PageMargins_MenuProcs();
bool PagePropertiesTraces_MenuProcs();
// The quit's saves of the stimulus pool and the solution base: each to its own
// file, without asking for a name (at a quit by a signal nobody could give
// one, and a question whether to replace the file would be answered No).
bool SavePgfPool_MenuProcs();
bool SaveSolFile_MenuProcs();
// The generation-8 export's two trace counts, asked until valid.
bool SetPulseTraces_MenuProcs();
// The "ASCIIForm" submenu: separator, headers and line ends.
bool SetASCIIFormat_MenuProcs();
// Reads the function-key file into the key table, relabels the Windows menu's
// switch items and tells every open dialog (broadcast 4).
bool LoadKeyFile_MenuProcs();
