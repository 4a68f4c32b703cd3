#pragma once
#include <cstdint>

#include "runtime/Strings.h"

// The program's serial ports: eight slots (1..8) over the serial library of
// platform/sys, with the program's error texts. Slot 0 stands for "no port".
// Reads never block; callers poll from their periodic tasks.

// Speed code, stop bits, parity, character size, software handshake
// (XOn/XOff), hardware handshake.
struct SerialPortConfig {
  uint8_t Value[6];
};

constexpr int32_t MaxPorts_SerialPort = 8;

struct SerialPortSlot {
  int32_t Port;  // the library's port index, 0 = none
  bool Open;
};

extern SerialPortSlot Ports_SerialPort[MaxPorts_SerialPort + 1];
extern char ErrorMessage_SerialPort[128];
extern bool Initialized_SerialPort;

void InitModule_SerialPort();
// The ports detected, at most 8; the list is built at the first call.
int32_t GetPortCount_SerialPort();
// Empty for n outside 1..count.
void GetPortName_SerialPort(int32_t n, StringRef name);
// index := the port named exactly name (1..count); an unknown name is
// reported and cleared; an empty name gives 0.
void CheckDeviceName_SerialPort(StringRef name, int32_t& index);
bool Open_SerialPort(int32_t slot, ConstStringRef name, const SerialPortConfig& config);
void Close_SerialPort(int32_t slot);
void CloseAllPorts_SerialPort();
bool IsOpen_SerialPort(int32_t slot);
// Writes all count bytes; FALSE with the reason in the error text when the
// port does not take them.
bool Send_SerialPort(int32_t slot, const void* buffer, int32_t count);
// The characters 1..127 received so far, at most the text's capacity less 2.
bool Read_SerialPort(int32_t slot, StringRef text);
// The bytes received so far, zero bytes too, at most capacity; count := their
// number. A full buffer is no error; FALSE with the error text when the port
// is not open ("-1: serial port not open.") or reading fails (the library's
// text and ": Error while recieving.").
bool ReadBytes_SerialPort(int32_t slot, void* buffer, int32_t capacity, int32_t& count);
bool Flush_SerialPort(int32_t slot);
void GetErrorMessage_SerialPort(StringRef text);
// 9600 baud, two stop bits, even parity, eight bits, no hardware handshake.
void GetDefaults_SerialPort(SerialPortConfig& config);
