#pragma once
#include <cstdint>

#include "dialogs/ModDialogUt.h"
#include "runtime/Strings.h"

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
// The text last received, in escaped form (at most 1024 characters); cleared
// by every send. Protocols test their serial-input conditions against it.
extern char LastInput_SerialDialog[1025];

// Escaped form: CR as "\r", LF as "\l", a backslash doubled, any other byte
// below 32 as a backslash and three octal digits. Escapes the bytes of src up
// to its terminating zero, at most srcHigh - 1 of them; what does not fit dst
// is dropped.
void MakeEscapedString_SerialDialog(const char* src, int32_t srcHigh, StringRef dst);
// Resolves the escapes of src into dst (at most dstLength - 1 bytes and a
// terminating zero); the number of bytes of the result, zero bytes that a
// backslash and 000 gave included.
int32_t RemoveEscapedChars_SerialDialog(ConstStringRef src, char* dst, int32_t dstLength);
// Brings a text into canonical escaped form ("\R" becomes "\r", a raw tab
// "\011", a lone backslash two).
void CheckEscapedChars_SerialDialog(StringRef text);

// Port reservations of the modules that drive a serial device of their own
// (the Zento 80): a reserved port is neither offered nor opened here. Only
// ports 1 to 8 can be reserved.
bool PortReserved_SerialDialog(int32_t port);
void ReservePort_SerialDialog(int32_t port);
void ReleasePort_SerialDialog(int32_t port);

int32_t GetPortCount_SerialDialog();
void GetPortName_SerialDialog(int32_t n, StringRef name);
// After loading the configuration: a record of another version gets the
// defaults; the port name is found again among the ports (else reported and
// cleared).
void CheckDeviceName_SerialDialog();
// The serial layer's line settings for the dialog's entries: its speed codes
// run one further from "57600" on, "No Parity" and "Stop_1.0" have codes of
// their own; data bits, XOn/XOff and RTS/CTS are the same.
void LineSettings_SerialDialog(const uint8_t settings[6], uint8_t codes[6]);

bool PortIsOpen_SerialDialog();
// Opens the chosen port with its line settings and sends the start-up string;
// FALSE without a port name, for a reserved port ("This Serial Port is
// already reserved!") and when it cannot be opened (the serial layer's text).
bool OpenPort_SerialDialog();
// Takes over the port the Configuration window chose in SerialOn: refused
// for a reserved port (SerialOn becomes 0); a change while another free port
// is open offers to close them all. TRUE when a port is chosen.
bool SwitchPort_SerialDialog();
// Sends a text in escaped form; "Serial Port not open." when the port is closed.
void SendString_SerialDialog(ConstStringRef text);
// Items of the "Serial Port Configuration" dialog.
constexpr int32_t DoneItem_SerialDialog = 1;
constexpr int32_t CancelItem_SerialDialog = 2;
constexpr int32_t UndoItem_SerialDialog = 3;
constexpr int32_t ToNotebookItem_SerialDialog = 4;
constexpr int32_t OpenItem_SerialDialog = 5;
constexpr int32_t EditStartItem_SerialDialog = 6;
constexpr int32_t DefaultsItem_SerialDialog = 7;
constexpr int32_t PortItem_SerialDialog = 8;     // then the six line settings, 9..14
constexpr int32_t FirstLabelItem_SerialDialog = 15;  // the popups' labels, 15..21
constexpr int32_t LastItem_SerialDialog = 21;
extern DialogItemPtr ItemVector_SerialDialog[LastItem_SerialDialog + 1];

// Builds the dialog once (hidden) and binds its procedures; FALSE (with the
// alert "Could not initialize Serial Dialog") when it cannot be built.
bool InitDialog_SerialDialog();
// Shows the dialog on the record as it stands, which Undo and Cancel give back.
void Configure_SerialDialog();
// The I/O control window's refresh of its serial items after Done (the port
// name, or the section built or removed); the tools install it.
extern void (*Hook_RecreateSerial_IOControls)();
// The serial layer: no port open, no error text.
void InitSerialPort_SerialDialog();
// Closes every serial port and the dialog.
void Shutdown_SerialDialog();
// The polled reader: collects what the open port received into
// LastInput_SerialDialog; returns at once while the port is closed.
void PeriodicTask_SerialDialog();
