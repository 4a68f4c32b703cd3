#pragma once
#include <cstdint>
#include <functional>
#include <string>

// The serial library under the program's serial ports: it lists the system's
// serial devices once (/dev/ttyS*, /dev/ttyUSB*, /dev/ttyACM* and the links
// of a folder of pseudo-terminals), keeps one record per device and opens,
// configures, reads, writes, flushes and closes them with termios. Port
// indices run 1..SIO_PortCount() in detection order; 0 means none.

// Where detection looks: the device folder ("/dev") and a folder whose
// entries are links to pseudo-terminals (the simulated instruments put theirs
// there; from $QUORIX_SERIAL_LINKS at start, empty for none). Takes effect at
// the next SIO_Init.
void SetFolders_SysSerial(const char* deviceFolder, const char* linkFolder);
// The folder of pseudo-terminal links alone, and what it is now.
void SetLinkFolder_SysSerial(const std::string& linkFolder);
std::string LinkFolder_SysSerial();

// Configuration: speed code, stop bits, parity, character size, software
// handshake (XOn/XOff both ways), hardware handshake.
constexpr int32_t ConfigLength_SysSerial = 6;

// Frees any previous records and detects the ports again.
void SIO_Init();
int32_t SIO_PortCount();
// The port's name, at most length characters (and 1024), NUL-terminated;
// buffer holds length + 1 characters. Names and error texts are the
// program's Mac OS Roman; a device whose name it cannot spell is not listed.
void SIO_GetPortName(int32_t port, char* buffer, int32_t length);
// The port whose name equals name; else the first, in detection order, whose
// name begins with it; 0 when none.
int32_t SIO_PortLookup(const char* name);
// Opens and configures the port found for name: its index, or 0 (the reason
// in the port's or the general error text).
int32_t SIO_OpenPort(const char* name, const int32_t config[ConfigLength_SysSerial]);
void SIO_ClosePort(int32_t port);
// Writes all length bytes, waiting while the device's queue is full: the
// count written, or -1 with the reason in the error text.
int32_t SIO_WriteBuffer(int32_t port, const void* buffer, int32_t length);
// Takes the bytes 1..127 received so far, at most count characters, and ends
// the text with NUL (buffer holds count + 1); count := the characters taken.
// 0, or -2 when the limit was reached before the input was empty.
int32_t SIO_BusyReadString(int32_t port, char* buffer, int32_t& count);
// Takes every byte received so far (zero bytes too), at most capacity: 0, -2
// when the capacity was reached before the input was empty, -1 when the line
// failed or the device hung up (the reason in the port's error text); count :=
// the bytes taken.
int32_t SIO_ReadBytes(int32_t port, void* buffer, int32_t capacity, int32_t& count);
// Discards pending input and output.
void SIO_Flush(int32_t port);
// Copies (at most length characters and 1024) and clears the port's pending
// error text, or the general one for an unknown port.
void SIO_GetError(int32_t port, char* buffer, int32_t length);
// The speed in baud of a configuration's speed code.
int32_t Baud_SysSerial(int32_t speedCode);

// A device model behind a port (a simulated instrument on the far side of a
// pseudo-terminal) takes part in the transfers of the port opened on its
// path: written(n) is called after n bytes went out, reading() before the
// port is read. The model answers inside the call and its bytes are ready
// to read when the call returns, so that only the program's time base says
// when an answer came, never the kernel's scheduling.
struct SysSerialService {
  std::function<void(int32_t count)> written;
  std::function<void()> reading;
};
void SetService_SysSerial(const std::string& path, SysSerialService service);
void RemoveService_SysSerial(const std::string& path);
