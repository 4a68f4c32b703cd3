#pragma once
#include "dialogs/ModDialogUt.h"

// The "Scale Properties" dialog: the axis details of the current graph that
// the Analysis dialog does not show, edited on copies and written back into
// the graph it was opened for by "Done".

extern DialogRecord Dialog_OnlineScale;

// Opens the dialog for the current graph of the current method.
void SetScaleProperties_OnlineScale();
// Builds the dialog once; TRUE when it is open.
bool InitDialog_OnlineScale();
void Shutdown_OnlineScale();
void InitModule_OnlineScale();
