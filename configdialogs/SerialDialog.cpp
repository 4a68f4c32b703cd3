#include "configdialogs/SerialDialog.h"

#include <cstring>

#include "runtime/TermIO.h"
#include "dialogs/PlainDialog.h"
#include "dialogs/ModDialog.h"
#include "runtime/Strings.h"
#include "storage/SetupFile.h"
#include "storage/SetupProcs.h"
#include "storage/TextFile.h"

SerialParameters SerialParams_SerialDialog = {};

void ProcessSettings_SerialDialog() {
  SerialParameters& p = SerialParams_SerialDialog;
  ProcessString_TextFile("SerialVersion", p.Version);
  ProcessString_TextFile("SerialPortName", p.PortName);
  ProcessString_TextFile("SerialStartupString", p.StartupString);
  ProcessByteArray_TextFile("SerialPortSettings", p.PortSettings, int32_t(sizeof p.PortSettings));
}

void DefaultState_SerialDialog() {
  SerialParameters& p = SerialParams_SerialDialog;
  Assign_Strings(p.Version, Version_SerialDialog);
  Clear_Strings(p.PortName);
  Clear_Strings(p.StartupString);
  p.PortNumber = 0;
  std::memcpy(p.PortSettings, DefaultPortSettings_SerialDialog, sizeof p.PortSettings);
}

void InitModule_SerialDialog() {
  ClearRecord_ModDialogUt(&Dialog_SerialDialog);
  SerialParams_SerialDialog = SerialParameters{};
  Hook_ProcessSettings_SerialDialog = ProcessSettings_SerialDialog;
  Hook_DefaultState_SerialDialog = DefaultState_SerialDialog;
}

DialogRecord Dialog_SerialDialog;
bool PortOpen_SerialDialog = false;

namespace {
DialogItemPtr Items[Items_PlainDialog];
}

bool OpenPort_SerialDialog() {
  // Ports are reached through the serial layer of the platform, which comes
  // with this dialog's port handling; until then no port can be opened, and
  // the notebook says which one was asked for.
  PortOpen_SerialDialog = false;
  WriteString_TermIO("Serial port could not be opened: ");
  if (Length_Strings(SerialParams_SerialDialog.PortName) == 0)
    WriteString_TermIO("no port configured");
  else
    WriteString_TermIO(SerialParams_SerialDialog.PortName);
  WriteLn_TermIO();
  return false;
}

bool InitDialog_SerialDialog() {
  constexpr int32_t left = 130, top = 320, width = 218, height = 235;
  return Open_PlainDialog(Dialog_SerialDialog, Items, "Serial Port Configuration", "SerialPortConfig", left,
                          top, width, height, false);
}

void InitSerialPort_SerialDialog() { PortOpen_SerialDialog = false; }

void Shutdown_SerialDialog() {
  PortOpen_SerialDialog = false;
  Shutdown_ModDialog(&Dialog_SerialDialog);
}

void PeriodicTask_SerialDialog() {
  if (!PortOpen_SerialDialog) return;
}
