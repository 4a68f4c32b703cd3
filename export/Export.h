#pragma once
// Export and printing of the data tree's targets, as far as the Replay menu,
// start-up and shutdown use them.

// Exports the current or marked targets in the configured format
// (ExportTarget); needs an open data file.
void DoExport_Export();
// Prints the current or marked targets; needs an open data file.
void DoPrint_Export();
// The page properties not yet confirmed.
void InitAllModules_Export();
// Closes an export file still open.
void Shutdown_Export();
