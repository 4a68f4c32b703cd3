/*
 * Keeps up to eight serial ports open on the SIO_ library, each under a slot number 1..8, plus one
 * error text shared by all of them. The library detects its ports at most once per module
 * initialisation: listing ports, checking a name or opening a port triggers it, and
 * InitModule_SerialPort resets the table and the detection flag. Open_SerialPort stores the
 * library's port index in a slot. Send, Read and ReadBytes look that index up through SlotIsOpen
 * and fail with the shared text when the slot is not open. Each failing call replaces
 * ErrorMessage_SerialPort, which GetErrorMessage_SerialPort copies out, so the text describes only
 * the latest failure.
 */
#include "daq/SerialPort.h"

#include <cstring>

#include "appenv/Alert.h"
#include "platform/sys/SysSerial.h"
#include "runtime/TermIO.h"

// Nine entries, so slots can be indexed 1..8 directly. Entry 0 exists, and Close_SerialPort and
// CloseAllPorts_SerialPort reset it, but Open_SerialPort and SlotIsOpen refuse slot 0, so it is
// never opened through this module.
SerialPortSlot Ports_SerialPort[MaxPorts_SerialPort + 1];
// Overwritten or extended by every failing call; its 128 characters bound how much library text
// survives.
char ErrorMessage_SerialPort[128];
bool Initialized_SerialPort = false;

namespace {

constexpr char NotOpenText[] = "-1: serial port not open.";

void Detect()
{
  // Detection runs once; only InitModule_SerialPort clears the flag and so causes a second
  // detection.
  if (Initialized_SerialPort) return;
  SIO_Init();
  Initialized_SerialPort = true;
}

bool SlotIsOpen(int32_t slot)
{
  // Slot 0 and slots above 8 count as closed whatever the table holds, so every caller gets the
  // same bounds check.
  return slot >= 1 && slot <= MaxPorts_SerialPort && Ports_SerialPort[slot].Open;
}

void SetError(ConstStringRef text) { Assign_Strings(ErrorMessage_SerialPort, text); }

// The library's text for a port (or its general one), as the module's error.
void TakeLibraryError(int32_t port)
{
  // The 1025-character buffer with a limit of 1024 leaves room for the terminator. The text is
  // appended, so each caller writes its own lead-in before calling, or clears the message first.
  char text[1025];
  SIO_GetError(port, text, 1024);
  Concat_Strings(ErrorMessage_SerialPort, text);
}

}  // namespace

void InitModule_SerialPort()
{
  Initialized_SerialPort = false;
  ErrorMessage_SerialPort[0] = '\0';
  // The loop also resets entry 0, so none of the nine entries is left open.
  for (SerialPortSlot& slot : Ports_SerialPort) slot = SerialPortSlot{0, false};
}

int32_t GetPortCount_SerialPort()
{
  Detect();
  int32_t count = SIO_PortCount();
  // The library may report more ports than there are slots; 12 detected ports give 8 here.
  return count > MaxPorts_SerialPort ? MaxPorts_SerialPort : count;
}

void GetPortName_SerialPort(int32_t n, StringRef name)
{
  Clear_Strings(name);
  // GetPortCount_SerialPort runs detection, so asking for a name can be the first thing that
  // detects ports.
  if (n < 1 || n > GetPortCount_SerialPort()) return;
  char text[1025];
  SIO_GetPortName(n, text, 1024);
  Assign_Strings(name, text);
}

void CheckDeviceName_SerialPort(StringRef name, int32_t& index)
{
  index = 0;
  // An empty name gives index 0 without any alert.
  if (Length_Strings(name) == 0) return;
  const int32_t count = GetPortCount_SerialPort();
  char portName[1025];
  // The first port whose name matches exactly wins; later duplicates are never reached.
  for (int32_t n = 1; n <= count; ++n) {
    GetPortName_SerialPort(n, portName);
    if (Equal_Strings(portName, name)) {
      index = n;
      return;
    }
  }
  // Reached only when no port matched: the user is told on the terminal and in a dialog, index
  // stays 0 and the caller's name is emptied.
  char message[300] = "Port \"";
  Concat_Strings(message, name);
  Concat_Strings(message, "\" not found. Port selection disabled!");
  WriteAlertLine_TermIO(message);
  OK_Alert(message);
  Clear_Strings(name);
}

bool Open_SerialPort(int32_t slot, ConstStringRef name, const SerialPortConfig& config)
{
  // Both range checks come before detection, so a bad slot never starts the library.
  if (slot > MaxPorts_SerialPort) {
    SetError("Error opening serial port: illegal port specified.");
    return false;
  }
  if (slot <= 0) {
    SetError("Error opening serial port: \"no port\" cannot be opened.");
    return false;
  }
  Detect();
  // Reopening a slot first releases whatever port it held.
  Close_SerialPort(slot);
  // Cleared so that a successful open leaves no stale text behind.
  ErrorMessage_SerialPort[0] = '\0';
  char portName[1025];
  Assign_Strings(portName, name);
  int32_t values[ConfigLength_SysSerial];
  // The library takes the six configuration bytes as 32-bit values, in the field order of
  // SerialPortConfig.
  for (int32_t i = 0; i < ConfigLength_SysSerial; ++i) values[i] = config.Value[i];
  // A failure leaves its text with the port it concerns.
  const int32_t port = SIO_OpenPort(portName, values);
  // Port index 0 is the library's failure result; it also marks an empty slot in the table.
  if (port == 0) {
    SetError("Error while opening port \"");
    Concat_Strings(ErrorMessage_SerialPort, portName);
    Concat_Strings(ErrorMessage_SerialPort, "\": ");
    // No port answers to the name: the library has nothing to say about this
    // open, and an old detection message would only mislead.
    const int32_t named = SIO_PortLookup(portName);
    if (named != 0) TakeLibraryError(named);
    return false;
  }
  Ports_SerialPort[slot] = SerialPortSlot{port, true};
  // Discards whatever was pending on the port before the caller starts using it.
  SIO_Flush(port);
  return true;
}

void Close_SerialPort(int32_t slot)
{
  if (slot < 0 || slot > MaxPorts_SerialPort) return;
  // The library is called only for an open slot; the entry is reset in every case.
  if (Ports_SerialPort[slot].Open) SIO_ClosePort(Ports_SerialPort[slot].Port);
  Ports_SerialPort[slot] = SerialPortSlot{0, false};
}

void CloseAllPorts_SerialPort()
{
  for (int32_t slot = 0; slot <= MaxPorts_SerialPort; ++slot) Close_SerialPort(slot);
}

bool IsOpen_SerialPort(int32_t slot) { return SlotIsOpen(slot); }

bool Send_SerialPort(int32_t slot, const void* buffer, int32_t count)
{
  if (!SlotIsOpen(slot)) {
    SetError(NotOpenText);
    return false;
  }
  // A count of zero or less is a successful send with nothing written.
  if (count <= 0) return true;
  // A short write would lose the rest of a command: the library waits until
  // the device has taken every byte, and a failure is the caller's to report.
  const int32_t port = Ports_SerialPort[slot].Port;
  if (SIO_WriteBuffer(port, buffer, count) == count) return true;
  SetError("Error writing to serial port: ");
  TakeLibraryError(port);
  return false;
}

bool Read_SerialPort(int32_t slot, StringRef text)
{
  Clear_Strings(text);
  if (!SlotIsOpen(slot)) {
    SetError(NotOpenText);
    return false;
  }
  // Room is the text's capacity less 2: a text with High 255 takes up to 254 characters. A tiny
  // text is clamped to 0 rather than passing a negative count.
  int32_t count = text.High + 1 - 2;
  if (count < 0) count = 0;
  // The library's result is not examined: an open slot always reports success here.
  SIO_BusyReadString(Ports_SerialPort[slot].Port, text.Chars, count);
  return true;
}

bool ReadBytes_SerialPort(int32_t slot, void* buffer, int32_t capacity, int32_t& count)
{
  // Count is zeroed first, so a caller sees 0 even when the slot is closed.
  count = 0;
  if (!SlotIsOpen(slot)) {
    SetError(NotOpenText);
    return false;
  }
  const int32_t port = Ports_SerialPort[slot].Port;
  // Only -1 counts as failure; any other result, including a full buffer, is success.
  if (SIO_ReadBytes(port, buffer, capacity, count) != -1) return true;
  // Emptied so that the library's text opens the message.
  ErrorMessage_SerialPort[0] = '\0';
  TakeLibraryError(port);
  // The library's text ends its line; the program's words follow on it.
  const int32_t end = Length_Strings(ErrorMessage_SerialPort);
  if (end > 0 && ErrorMessage_SerialPort[end - 1] == '\n') ErrorMessage_SerialPort[end - 1] = '\0';
  Concat_Strings(ErrorMessage_SerialPort, ": Error while recieving.");
  return false;
}

bool Flush_SerialPort(int32_t slot)
{
  // Returns true even for a closed slot, where it does nothing.
  if (SlotIsOpen(slot)) SIO_Flush(Ports_SerialPort[slot].Port);
  return true;
}

void GetErrorMessage_SerialPort(StringRef text) { Assign_Strings(text, ErrorMessage_SerialPort); }

// The six bytes in SerialPortConfig order: speed code, stop bits, parity, character size, software
// handshake, hardware handshake.
void GetDefaults_SerialPort(SerialPortConfig& config) { config = SerialPortConfig{{8, 0, 0, 3, 1, 0}}; }
