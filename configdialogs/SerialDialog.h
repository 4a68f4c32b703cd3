#pragma once
#include <cstdint>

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
// Clears the record and installs this module's operations where storage calls them.
void InitModule_SerialDialog();
