// Help files: the version line, the font line and the tip lines, sized for
// their window; the dialog framework is stood in for by a few items.
#include <cstring>

#include "FuzzInput.h"
#include "appenv/Graphics.h"
#include "appenv/HelpDialog.h"
#include "appenv/MacEnv.h"
#include "platform/ui/UiResponder.h"
#include "runtime/Buffer.h"
#include "runtime/TermIO.h"

namespace {

int Tag = 0;
DialogRecord* const Dialog = reinterpret_cast<DialogRecord*>(&Tag);

bool GetDialogItem(ConstStringRef descriptor, DialogRecord*& dialog, int32_t& item) {
  if (Length_Strings(descriptor) < 5 || std::strncmp(descriptor.Chars, "Dlg ", 4) != 0) return false;
  dialog = Dialog;
  item = 1 + (descriptor.Chars[4] & 3);
  return true;
}
void SetHelpIndex(DialogRecord*, int32_t, int32_t) {}
int32_t WindowRight(DialogRecord*) { return 300; }
bool Initialize(const TipWindowSetup&, DialogRecord*& dialog) {
  dialog = Dialog;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  InitModule_Buffer();
  InitModule_TermIO();
  EchoToStdout_TermIO = false;
  InitModule_Graphics();
  CombinedNames_MacEnv = false;
  Hook_GetDialogItem_MacrosTools = GetDialogItem;
  Hook_SetHelpIndex_ModDialog = SetHelpIndex;
  Hook_WindowRight_ModDialog = WindowRight;
  Hook_Initialize_ModDialog = Initialize;
  InitModule_HelpDialog();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = fuzz::AsFile(data, size, "Quorix.hlp");
  Reset_UiResponder();
  LoadFile_HelpDialog(fuzz::Ref(path));
  return 0;
}
