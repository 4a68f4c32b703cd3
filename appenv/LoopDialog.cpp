/*
 * Keeps one dialog record with its waiting flag, invert time and text buffer. Start-up clears the
 * record through a hook that by default sets it to null, and shutdown hands it to the shutdown
 * hook.
 */
#include "appenv/LoopDialog.h"

#include "appenv/HelpDialog.h"
#include "runtime/Strings.h"

namespace {

void NoRecord(DialogRecord*& dialog) { dialog = nullptr; }

DialogRecord* Dialog = nullptr;
bool WaitingForEvent = false;
double InvertTime = 0.0;
char Text1Buffer[256] = "";

}  // namespace

void (*Hook_ClearRecord_ModDialogUt)(DialogRecord*&) = NoRecord;

void InitModule_LoopDialog() {
  Hook_ClearRecord_ModDialogUt(Dialog);
  WaitingForEvent = false;
  InvertTime = 0.0;
  Clear_Strings(Text1Buffer);
}

void Shutdown_LoopDialog() { Hook_Shutdown_ModDialog(Dialog); }
