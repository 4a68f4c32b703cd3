#pragma once
#include <cstdint>

// What the window's sources share: the values its own items edit and the
// steps of the item set-up.

namespace osci {

struct OsciValues {
  bool frozen = false;
  uint8_t traceIndex = 1;
  double filter = 0.0;
  double yScale = 1.0;
  double yOffset = 0.0;
  double xMin = 0.0;
  double xMax = 1.0;
};

extern OsciValues V;

void SetItemText(int32_t item, const char* text);
void AttachWindows_OsciDialog();
void SetYOffsetDrag_OsciDialog();
void DoConfigureTrace_OsciDialog();
void DoConfigureXWidth_OsciDialog();
void ShowCursorItems_OsciDialog();
void SetCursorsOff_OsciDialog();
void InstallProcs_OsciDialog();

}  // namespace osci
