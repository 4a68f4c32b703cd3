#include "display/CursorUt.h"

bool On_CursorUt[Cursors_CursorUt] = {};
double Position_CursorUt[Cursors_CursorUt] = {};

void InitModule_CursorUt() {
  for (int32_t c = 0; c < Cursors_CursorUt; ++c) {
    On_CursorUt[c] = false;
    Position_CursorUt[c] = 0.0;
  }
}

bool AnyOn_CursorUt() {
  for (bool on : On_CursorUt)
    if (on) return true;
  return false;
}
