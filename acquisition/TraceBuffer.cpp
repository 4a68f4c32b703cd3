#include "acquisition/TraceBuffer.h"

#include "appenv/ModMenus.h"

int32_t Target_TraceBuffer = -1;
int16_t BufferMenu_TraceBuffer = 0;

namespace {

// Items 1..4 select the target buffer.
void SelectBuffer() {
  const int16_t item = SelectedItem_ModMenus;
  if (item < 1 || item > Buffers_TraceBuffer) return;
  Target_TraceBuffer = item - 1;
  UpdateMenu_TraceBuffer();
}

}  // namespace

void InitModule_TraceBuffer() {
  Target_TraceBuffer = -1;
  BufferMenu_TraceBuffer = 0;
}

bool InstallMenu_TraceBuffer() {
  if (BufferMenu_TraceBuffer != 0) return true;
  CreateNamedMenu_ModMenus(BufferMenu_TraceBuffer, "Buffer", "Buffer");
  if (BufferMenu_TraceBuffer == 0) return false;
  for (int16_t item = 1; item <= Buffers_TraceBuffer; ++item) {
    char text[12] = "Buffer ";
    const char digit[2] = {char('0' + item), '\0'};
    Concat_Strings(text, digit);
    AppendItem_ModMenus(BufferMenu_TraceBuffer, text);
    SetItemProc_ModMenus(BufferMenu_TraceBuffer, item, SelectBuffer);
  }
  AppendMenu_ModMenus(BufferMenu_TraceBuffer);
  // The first use of the buffers makes buffer 1 the target.
  Target_TraceBuffer = 0;
  UpdateMenu_TraceBuffer();
  return true;
}

void UpdateMenu_TraceBuffer() {
  if (BufferMenu_TraceBuffer == 0) return;
  for (int16_t item = 1; item <= Buffers_TraceBuffer; ++item)
    CheckItem_ModMenus(BufferMenu_TraceBuffer, item, item - 1 == Target_TraceBuffer);
}
