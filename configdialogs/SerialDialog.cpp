#include "configdialogs/SerialDialog.h"

#include <cstring>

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
  SerialParams_SerialDialog = SerialParameters{};
  Hook_ProcessSettings_SerialDialog = ProcessSettings_SerialDialog;
  Hook_DefaultState_SerialDialog = DefaultState_SerialDialog;
}
