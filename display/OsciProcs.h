#pragma once
#include <cstdint>

#include "datafiles/Pulsed.h"

// The oscilloscope's commands: drawing the last data again, page moves,
// resetting and centring the scales, scaling a trace to its data, the
// overlay switches and the copy of the picture.

// Erases and draws the last data again.
void DrawLast_OsciProcs();
// The same after forgetting all loaded samples.
void ReloadLast_OsciProcs();

// Centres trace count's display on centre in the Y mode in use.
void SetTraceCenter_OsciProcs(TraceRecord* trace, double centre, int32_t count);
