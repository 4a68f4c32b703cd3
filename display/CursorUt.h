#pragma once
#include <cstdint>

// The oscilloscope's measurement cursors: which are on and where.

constexpr int32_t Cursors_CursorUt = 4;

extern bool On_CursorUt[Cursors_CursorUt];
extern double Position_CursorUt[Cursors_CursorUt];

// Every cursor off, at 0.
void InitModule_CursorUt();
// Any cursor is on.
bool AnyOn_CursorUt();
