#include "display/ControlDialog.h"

#include <cmath>

#include "datafiles/TreeProcs.h"
#include "dialogs/ModDialog.h"
#include "dialogs/PlainDialog.h"
#include "platform/sys/SysClock.h"
#include "potpanels/PotDialog.h"
#include "runtime/TermIO.h"
#include "storage/FileSelect.h"
#include "storage/Setup.h"
#include "storage/StimBase.h"

DialogRecord Dialog_ControlDialog;
double TimerStart_ControlDialog = 0.0;

bool (*Hook_FindProtocol_ProtBase)(ConstStringRef, int32_t&) = [](ConstStringRef, int32_t&) { return false; };
bool (*Hook_Exists_ProtBase)(int32_t) = [](int32_t) { return false; };
void (*Hook_StartProtocol_ProtRun)(int32_t) = [](int32_t) {};

namespace {

DialogItemPtr ItemVector[Items_PlainDialog] = {};

constexpr int32_t DefaultWidth = 620;
constexpr int32_t DefaultHeight = 78;
constexpr double SyncInterval = 60.0;  // s
constexpr double SyncTolerance = 10.0;  // s

// The wall clock when the timer was started, and the last comparison.
double WallStart = 0.0;
double LastSync = 0.0;

// The refusals of starting a protocol now; TRUE with the text in message.
bool Refused(StringRef message, ConstStringRef action) {
  const ProgramState& s = State_StimBase;
  if (!s.Acquiring && !s.ProtocolRunning) return false;
  Assign_Strings(message, "Cannot ");
  Concat_Strings(message, action);
  Concat_Strings(message, s.Acquiring ? ConstStringRef(" while acquiring!") : ConstStringRef(" while executing one!"));
  return true;
}

void AppendQuoted(StringRef message, ConstStringRef prefix, ConstStringRef text, ConstStringRef name) {
  Assign_Strings(message, prefix);
  Concat_Strings(message, text);
  Concat_Strings(message, "\"");
  Concat_Strings(message, name);
  Concat_Strings(message, "\".");
}

}  // namespace

void InitModule_ControlDialog() {
  ClearRecord_ModDialogUt(&Dialog_ControlDialog);
  ResetTimer_ControlDialog();
  Hook_SetStatus_ControlDialog = SetStatus_ControlDialog;
  Hook_ExecuteNonblockingProtocol_ControlDialog = ExecuteNonblockingProtocol_ControlDialog;
}

bool Initialize_ControlDialog() {
  ConfigurationRecord& s = Settings_Setup;
  if (s.CtrlHeight <= 0) s.CtrlHeight = DefaultHeight;
  return Open_PlainDialog(Dialog_ControlDialog, ItemVector, "Control Window", "ControlWindow", s.CtrlLeft, s.CtrlTop,
                          s.CtrlWidth > 0 ? s.CtrlWidth : DefaultWidth, s.CtrlHeight,
                          s.CtrlShow && !AmplOnly_StimBase);
}

void Shutdown_ControlDialog() { Shutdown_ModDialog(&Dialog_ControlDialog); }

void SetStatus_ControlDialog(uint8_t status) {
  State_StimBase.ControlStatus = status;
  if (status >= StatusQuit_StimBase) State_StimBase.StopLoop = true;
}

void ResetTimer_ControlDialog() {
  TimerStart_ControlDialog = Now_SysClock();
  WallStart = WallNow_SysClock();
  LastSync = TimerStart_ControlDialog;
}

void TimerTick_ControlDialog() {
  const double now = Now_SysClock();
  if (State_StimBase.Acquiring || now - LastSync < SyncInterval) return;
  LastSync = now;
  const double wallElapsed = WallNow_SysClock() - WallStart;
  if (std::fabs((now - TimerStart_ControlDialog) - wallElapsed) >= SyncTolerance) {
    TimerStart_ControlDialog = now - wallElapsed;
  }
}

bool ExecProtocol_ControlDialog(int32_t n, StringRef message) {
  if (AmplOnly_StimBase) {
    Assign_Strings(message, "Executing protocols not supported.");
    return false;
  }
  if (Refused(message, "execute a new protocol")) return false;
  if (!Hook_Exists_ProtBase(n)) {
    Assign_Strings(message, "Protocol not found.");
    return false;
  }
  Hook_StartProtocol_ProtRun(n);
  return true;
}

bool ExecuteNonblockingProtocol_ControlDialog(ConstStringRef name, ConstStringRef prefix, bool, StringRef message) {
  if (Length_Strings(name) == 0) return true;
  int32_t number = 0;
  if (!Hook_FindProtocol_ProtBase(name, number)) {
    AppendQuoted(message, prefix, "Protocol not found: ", name);
    return false;
  }
  Hook_StartProtocol_ProtRun(number);
  return true;
}

void AppendMacros_ControlDialog() {
  if (State_StimBase.ProtReadOnly) {
    WriteAlertLine_TermIO("Protocols file is read-only.");
    return;
  }
  char message[80] = "";
  if (Refused(message, "create a new protocol")) {
    WriteAlertLine_TermIO(message);
    return;
  }
  // The macros of the chosen file become protocols of the pool, which the
  // protocol editor holds and fills.
  char path[256] = "";
  Select_FileSelect(path, "*.mac", ModeOpen_FileSelect, "Macros File to append:");
}
