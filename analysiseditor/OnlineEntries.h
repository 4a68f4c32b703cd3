#pragma once
#include "dialogs/ModDialogUt.h"

struct EntryRecord;

// The "Marker Properties" dialog: how one entry of an analysis graph is
// drawn (marker type and size, connecting lines, colour), edited on copies
// and written into the entry by "Done".

extern DialogRecord Dialog_OnlineEntries;

// Shows the dialog for the entry.
void SetEntryProperties_OnlineEntries(EntryRecord& entry);
// Builds the dialog once; TRUE when it is open.
bool InitDialog_OnlineEntries();
void Shutdown_OnlineEntries();
void InitModule_OnlineEntries();
