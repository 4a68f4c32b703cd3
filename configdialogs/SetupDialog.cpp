#include "configdialogs/SetupDialog.h"

#include <cstring>

#include "dialogs/ModDialog.h"
#include "dialogs/PlainDialog.h"
#include "appenv/Alert.h"
#include "dialogs/ModDialogLoop.h"
#include "display/ControlDialog.h"
#include "runtime/TermIO.h"
#include "storage/IOFiles.h"
#include "storage/Setup.h"
#include "storage/SetupProcs.h"
#include "storage/StimBase.h"

DialogRecord Dialog_SetupDialog;
bool RestartMessage_SetupDialog = false;
void (*Hook_Terminate_MainMenus)() = [] {
  SetStatus_ControlDialog(StatusQuit_StimBase);
  Terminate_ModDialogLoop();
};

namespace {
DialogItemPtr Items[Items_PlainDialog];
constexpr int32_t Width = 520;
constexpr int32_t Height = 420;
// The name taken by the file error "duplicate filename".
constexpr int32_t DuplicateName = -48;

// Moves the file the next store replaces (the one this configuration was
// read from or last stored as) to the first free backup name, which it gives;
// an empty name when there was no file.
bool Backup(char (&backup)[260]) {
  backup[0] = '\0';
  char name[256];
  Assign_Strings(name, SettingsFile_StimBase);
  int32_t length = 0;
  if (!Lookup_IOFiles(name, length)) return true;
  int32_t dot = -1;
  for (int32_t i = 0; name[i] != '\0'; ++i) {
    if (name[i] == '.') dot = i;
    if (name[i] == '/') dot = -1;
  }
  for (int32_t n = 100; n <= 199; ++n) {
    Assign_Strings(backup, name);
    if (dot >= 0) backup[dot] = '\0';
    const char extension[5] = {'.', 's', char('0' + (n % 100) / 10), char('0' + n % 10), 0};
    Concat_Strings(backup, extension);
    if (Rename_IOFiles(name, backup)) return true;
    if (GetError_IOFiles() != DuplicateName) {
      backup[0] = '\0';
      IOError_Alert("renaming Configuration file");
      return false;
    }
  }
  backup[0] = '\0';
  OK_Alert("New Configuration not saved. Could not rename old Configuration file.");
  return false;
}

// A restart request: the question, then backup, store and quit. A store that
// failed (configuration locked, disk full) leaves the program running with
// the settings it has, and the configuration file where it was, rather than
// quitting without them.
void RestartRequest(const char* text, bool defaults, bool defaultWindows) {
  char question[256];
  Assign_Strings(question, ConstStringRef(text, int32_t(std::strlen(text))));
  Concat_Strings(question, ProgramName_StimBase);
  Concat_Strings(question, " now:");
  if (!YesNo_Alert(question, false)) return;
  char backup[260];
  if (!Backup(backup)) return;
  if (!StoreSettings_SetupProcs(defaults, defaultWindows)) {
    if (backup[0] != '\0') Rename_IOFiles(backup, SettingsFile_StimBase);
    WriteAlertLine_TermIO("New Configuration not saved: the program is not re-started.");
    return;
  }
  Hook_Terminate_MainMenus();
}

// Closing the window: a pending restart is asked for every time.
bool CloseWindow(int32_t) {
  if (RestartMessage_SetupDialog) ShowRestartMessage_SetupDialog();
  Hide_ModDialog(&Dialog_SetupDialog);
  return true;
}

}  // namespace

void SetRestartMessage_SetupDialog() { RestartMessage_SetupDialog = true; }

bool PrepareToStoreSettings_SetupDialog() {
  char backup[260];
  return Backup(backup);
}

void ShowRestartMessage_SetupDialog() {
  RestartRequest("To activate the new setting(s), you have to re-start ", false, false);
}

void DefWindowPos_SetupDialog() {
  RestartRequest("To reset the positions of all windows, you have to re-start ", false, true);
}

void DefaultSettings_SetupDialog() {
  RestartRequest("To set all settings back to their default value, you have to re-start ", true, false);
}

void GetBusTypes_SetupDialog(uint8_t board, uint8_t& boardNo, bool& pci, bool& usb) {
  pci = board <= 2;
  usb = board <= 1 || board == 3;
  if (pci && usb) {
    if (boardNo >= 6) boardNo = 3;
  } else if (pci) {
    if (boardNo >= 3) boardNo = 0;
  } else if (boardNo < 3 || boardNo > 5) {
    boardNo = 3;
  }
}

void BoardText_SetupDialog(StringRef text, uint8_t board, int32_t n, bool usb) {
  static constexpr const char* PciNames[] = {". PCI-2 board", ". PCI-3 board", ". PCI-900 board"};
  static constexpr const char* UsbNames[] = {". USB-2 Card", ". USB-3 Card"};
  const char* name = usb ? (board <= 1 ? UsbNames[board] : nullptr) : (board <= 2 ? PciNames[board] : nullptr);
  if (name == nullptr) {
    Assign_Strings(text, usb ? "USB" : "PCI");
    return;
  }
  const char number[2] = {char('1' + n % 3), 0};
  Assign_Strings(text, number);
  Concat_Strings(text, ConstStringRef(name, int32_t(std::strlen(name))));
}

bool Initialize_SetupDialog() {
  DialogRecord* d = &Dialog_SetupDialog;
  if (!Open_PlainDialog(*d, Items, "Configuration", "Configuration", Settings_Setup.SetupLeft, Settings_Setup.SetupTop,
                        Width, Height, false))
    return false;
  SetProcs_ModDialog(d, d->helpProc, d->resizeProc, d->activateProc, d->deactivateProc, d->beforeFilter,
                     d->refusedFilter, d->afterFilter, d->drawProc, CloseWindow, d->broadcastProc, d->executeGuard);
  return true;
}

void InitModule_SetupDialog() {
  ClearRecord_ModDialogUt(&Dialog_SetupDialog);
  RestartMessage_SetupDialog = false;
}

void Shutdown_SetupDialog() { Shutdown_ModDialog(&Dialog_SetupDialog); }
