#pragma once
#include <cstdint>

#include "dialogs/ModDialogUt.h"

// The program's general-purpose serial port, as far as the configuration needs
// it now: which port, its line settings and the string sent when it opens,
// kept in the configuration file right after "SerialString".

struct SerialParameters {
  char Version[8];              // "2.12"
  char PortName[32];            // as the serial layer lists it; empty: no port
  char StartupString[1025];     // sent when the port opens, in escaped form
  uint8_t PortSettings[6];      // baud rate, stop bits, parity, data bits, XOn/XOff, RTS/CTS
  uint8_t PortNumber;           // 1..8, 0 none; not stored, found again from PortName
};

constexpr char Version_SerialDialog[] = "2.12";
// The serial layer's default line settings: "9600", "Stop_1.0", "No Parity",
// "Data_8", XOn/XOff "On", RTS/CTS "Off".
constexpr uint8_t DefaultPortSettings_SerialDialog[6] = {8, 0, 0, 3, 1, 0};

extern SerialParameters SerialParams_SerialDialog;

// Reads or writes "SerialVersion", "SerialPortName", "SerialStartupString" and
// "SerialPortSettings", in the direction of the configuration file's pass.
void ProcessSettings_SerialDialog();
// Version "2.12", no port name, no start-up string, port 0, the default settings.
void DefaultState_SerialDialog();
// Clears the record and the dialog's record, and installs this module's
// operations where storage calls them.
void InitModule_SerialDialog();

// The "Serial Port Configuration" dialog and the port itself.
extern DialogRecord Dialog_SerialDialog;
// TRUE while the configured port is open.
extern bool PortOpen_SerialDialog;

// Opens the configured port; FALSE (with a notebook line naming the port)
// when no port is configured or it cannot be opened.
bool OpenPort_SerialDialog();
// Builds the dialog (hidden); TRUE when it exists.
bool InitDialog_SerialDialog();
// The serial driver: no port open, nothing pending.
void InitSerialPort_SerialDialog();
// Closes the port and the dialog.
void Shutdown_SerialDialog();
// Polls the open port; returns at once while no port is open.
void PeriodicTask_SerialDialog();
