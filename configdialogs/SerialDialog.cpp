/*
 * Keeps the configuration record of the general-purpose serial port and drives the port through
 * the serial layer: reading and writing the record in the configuration file, converting texts
 * between escaped form and raw bytes, tracking the ports other modules reserved, opening,
 * switching and sending, and polling the open port for input. InitModule_SerialDialog clears the
 * state and installs the module's operations in the storage hooks. PortNumber is not read from the
 * file, so after loading, CheckDeviceName_SerialDialog must find it from PortName before opening,
 * sending or polling can use it. Sending, canonicalising and reading share one scratch buffer,
 * each filling and using it before it returns.
 */
#include "configdialogs/SerialDialog.h"

#include <algorithm>
#include <cstring>

#include "amplifier/Z8Ampl.h"
#include "appenv/Alert.h"
#include "daq/SerialPort.h"
#include "dialogs/ModDialog.h"
#include "protocols/ProtRunProcs.h"
#include "runtime/Strings.h"
#include "runtime/TermIO.h"
#include "storage/Setup.h"
#include "storage/SetupFile.h"
#include "storage/SetupProcs.h"
#include "storage/TextFile.h"

SerialParameters SerialParams_SerialDialog = {};
DialogRecord Dialog_SerialDialog;
// SendString empties it; PeriodicTask appends to it or replaces it.
char LastInput_SerialDialog[1025] = "";

namespace {

// Ports reserved by other modules, 1..8.
bool Reserved[MaxPorts_SerialPort + 1] = {};
// Unescaped text to send and bytes received.
char ScratchString[1025];
// At most 1023 raw bytes per poll, which fits the 1025-byte scratch buffer.
constexpr int32_t ReadLimit = 1023;
// Escaped input holds 1024 characters and a terminator; one byte can take four characters, so a
// long read is cut at the last escape that fits.
constexpr int32_t InputLimit = 1024;

// The last entry of each setting's list in the dialog: baud rate, stop bits,
// parity, data bits, XOn/XOff, RTS/CTS.
constexpr uint8_t LastEntries[6] = {13, 2, 2, 3, 1, 1};

bool IsOctal(char c) { return c >= '0' && c <= '7'; }

// Escapes n bytes (zero bytes too) into dst.
void EscapeBytes(const unsigned char* src, int32_t n, StringRef dst) {
  int32_t out = 0;
  // room is dst.High, the last index, so at most High characters are written and the terminator
  // still fits.
  const int32_t room = dst.High;  // characters before the terminating zero
  auto put = [&](const char* text) {
    const int32_t length = int32_t(std::strlen(text));
    // A piece is written whole or not at all, so an escape is never cut in half; the first piece
    // that does not fit ends the loop.
    if (out + length > room) return false;
    std::memcpy(dst.Chars + out, text, size_t(length));
    out += length;
    return true;
  };
  for (int32_t i = 0; i < n; ++i) {
    const unsigned char byte = src[i];
    // Any byte of 32 or above stands for itself unless it is a backslash; the branches below
    // replace the others.
    char piece[5] = {char(byte), 0};
    if (byte == 13) {
      std::strcpy(piece, "\\r");
    } else if (byte == 10) {
      std::strcpy(piece, "\\l");
    } else if (byte == '\\') {
      std::strcpy(piece, "\\\\");
    } else if (byte < 32) {
      // Three octal digits: 9 gives "\011" and 27 gives "\033"; a zero byte gives "\000", so zero
      // bytes survive escaping.
      piece[0] = '\\';
      piece[1] = char('0' + (byte >> 6));
      piece[2] = char('0' + ((byte >> 3) & 7));
      piece[3] = char('0' + (byte & 7));
      piece[4] = 0;
    }
    if (!put(piece)) break;
  }
  // A dst with High below zero has no room even for the terminator and is left untouched.
  if (room >= 0) dst.Chars[std::min(out, room)] = '\0';
}

// Where the next line end of an escaped text starts at or after `from`: "\r",
// and only when there is none, "\l"; -1 for none.
int32_t LineEndPos(const char* text, int32_t from) {
  // A "\r" anywhere wins over an earlier "\l": in "a\lb\r" the result is 4, not 1.
  const int32_t r = Search_Strings(ConstStringRef(text, int32_t(std::strlen(text))), "\\r", from);
  if (r >= 0) return r;
  return Search_Strings(ConstStringRef(text, int32_t(std::strlen(text))), "\\l", from);
}

// "Serial-Read: " and the input: whole in double quotes without a line end,
// else each piece up to and including a line end on a line of its own.
void WriteInput() {
  const char* input = LastInput_SerialDialog;
  WriteString_TermIO("Serial-Read: ");
  int32_t end = LineEndPos(input, 0);
  if (end < 0) {
    WriteString_TermIO("\"");
    WriteString_TermIO(ConstStringRef(input, int32_t(std::strlen(input))));
    WriteString_TermIO("\"");
    WriteLn_TermIO();
    return;
  }
  int32_t from = 0;
  bool first = true;
  while (end >= 0) {
    // Thirteen blanks, the width of "Serial-Read: ", align each following piece under the first.
    if (!first) WriteString_TermIO("             ");
    first = false;
    WriteString_TermIO("\"");
    WriteString_TermIO(ConstStringRef(input + from, end + 1 - from));  // up to the line end's last character
    WriteString_TermIO("\"");
    WriteLn_TermIO();
    // Moves past the two characters of the line end: for "ab\rcd\r" the pieces are "ab\r", then,
    // from index 4, "cd\r".
    from = end + 2;
    end = LineEndPos(input, from);
  }
}

void WriteSerialError() {
  char text[128];
  GetErrorMessage_SerialPort(text);
  WriteAlertLine_TermIO(text);
}

void LastInputInto(StringRef text) { Assign_Strings(text, LastInput_SerialDialog); }

}  // namespace

void ProcessSettings_SerialDialog() {
  SerialParameters& p = SerialParams_SerialDialog;
  ProcessString_TextFile("SerialVersion", p.Version);
  ProcessString_TextFile("SerialPortName", p.PortName);
  ProcessString_TextFile("SerialStartupString", p.StartupString);
  ProcessByteArray_TextFile("SerialPortSettings", p.PortSettings, int32_t(sizeof p.PortSettings));
  // Each setting chooses an entry of the dialog's lists: one beyond its list
  // takes the default.
  if (!ToDisk_TextFile) {
    // Applies only when reading: an entry past its list, such as baud-rate entry 14 where 13 is
    // the last, becomes the default 8, and values being written are left alone.
    for (int32_t i = 0; i < 6; ++i)
      if (p.PortSettings[i] > LastEntries[i]) p.PortSettings[i] = DefaultPortSettings_SerialDialog[i];
  }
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
  LastInput_SerialDialog[0] = '\0';
  // Reservations are cleared too, so a module's earlier ReservePort no longer holds after this.
  std::fill(std::begin(Reserved), std::end(Reserved), false);
  Hook_ProcessSettings_SerialDialog = ProcessSettings_SerialDialog;
  Hook_DefaultState_SerialDialog = DefaultState_SerialDialog;
  Hook_CheckDeviceName_SerialDialog = CheckDeviceName_SerialDialog;
  Hook_ReservePort_SerialDialog = ReservePort_SerialDialog;
  Hook_ReleasePort_SerialDialog = ReleasePort_SerialDialog;
  Hook_SendString_SerialDialog = SendString_SerialDialog;
  Hook_LastInput_SerialDialog = LastInputInto;
}

void MakeEscapedString_SerialDialog(const char* src, int32_t srcHigh, StringRef dst) {
  // Counts bytes up to the first zero but at most srcHigh - 1; a srcHigh of 1 or less gives an
  // empty dst.
  const int32_t limit = std::max(srcHigh - 1, int32_t(0));
  int32_t n = 0;
  while (n < limit && src[n] != '\0') ++n;
  EscapeBytes(reinterpret_cast<const unsigned char*>(src), n, dst);
}

int32_t RemoveEscapedChars_SerialDialog(ConstStringRef src, char* dst, int32_t dstLength) {
  // Without room even for the terminator, dst is not touched and the result is 0.
  if (dstLength <= 0) return 0;
  const char* s = src.Chars;
  // end is the length limit High + 1; a zero character before it also ends the text.
  const int32_t end = src.High + 1;
  int32_t in = 0;
  int32_t out = 0;
  // One place stays for the terminator, so the result is at most dstLength - 1 bytes and dst[out]
  // below always lies inside dst.
  const int32_t room = dstLength - 1;
  auto more = [&](int32_t at) { return at < end && s[at] != '\0'; };
  while (more(in) && out < room) {
    // A plain character, or a backslash that is the text's last character, is copied as it is.
    if (s[in] != '\\' || !more(in + 1)) {
      dst[out++] = s[in++];
      continue;
    }
    const char next = s[in + 1];
    // Any decimal digit starts a numeric escape over the next three characters: "\101" gives 65,
    // "\777" gives 511 & 0xFF = 255, and a non-octal character among the three, as in "\09x",
    // gives '?', with all four characters consumed either way.
    if (next >= '0' && next <= '9') {
      // Three characters after the backslash, read as an octal number.
      int32_t value = 0;
      bool octal = true;
      int32_t digits = 0;
      while (digits < 3 && more(in + 1 + digits)) {
        const char c = s[in + 1 + digits];
        octal = octal && IsOctal(c);
        value = value * 8 + (c - '0');
        ++digits;
      }
      dst[out++] = octal ? char(value & 0xFF) : '?';
      if (digits < 3) break;  // cut short by the end of the text
      in += 4;
    } else if (next == 'r' || next == 'R') {
      dst[out++] = 13;
      in += 2;
    } else if (next == 'l' || next == 'L') {
      dst[out++] = 10;
      in += 2;
    } else if (next == '\\') {
      dst[out++] = '\\';
      in += 2;
    } else {
      dst[out++] = s[in++];
    }
  }
  dst[out] = '\0';
  return out;
}

void CheckEscapedChars_SerialDialog(StringRef text) {
  // Resolves, then re-escapes, through the shared scratch buffer, so "\R" comes back as "\r", a
  // raw tab as "\011" and a lone backslash doubled; the result is cut to what text holds.
  const int32_t n = RemoveEscapedChars_SerialDialog(text, ScratchString, int32_t(sizeof ScratchString));
  EscapeBytes(reinterpret_cast<const unsigned char*>(ScratchString), n, text);
}

bool PortReserved_SerialDialog(int32_t port) {
  // Ports outside 1..MaxPorts_SerialPort count as not reserved, and reserving or releasing them
  // does nothing.
  return port >= 1 && port <= MaxPorts_SerialPort && Reserved[port];
}

void ReservePort_SerialDialog(int32_t port) {
  if (port >= 1 && port <= MaxPorts_SerialPort) Reserved[port] = true;
}

void ReleasePort_SerialDialog(int32_t port) {
  if (port >= 1 && port <= MaxPorts_SerialPort) Reserved[port] = false;
}

int32_t GetPortCount_SerialDialog() { return GetPortCount_SerialPort(); }

void GetPortName_SerialDialog(int32_t n, StringRef name) { GetPortName_SerialPort(n, name); }

void CheckDeviceName_SerialDialog() {
  SerialParameters& p = SerialParams_SerialDialog;
  // A record of another version gets the defaults; the alert appears only when a serial port is
  // switched on in the settings.
  if (!Equal_Strings(p.Version, Version_SerialDialog)) {
    if (Settings_Setup.SerialOn != 0)
      WriteAlertLine_TermIO("old configuretion file: Serial parameters re-initialized.");
    DefaultState_SerialDialog();
  }
  int32_t port = 0;
  // PortNumber is not read from the file, so it is set here from the name.
  CheckDeviceName_SerialPort(p.PortName, port);
  p.PortNumber = uint8_t(port);
}

void LineSettings_SerialDialog(const uint8_t settings[6], uint8_t codes[6]) {
  // The serial layer knows 38400 baud, which the dialog does not offer.
  constexpr uint8_t FirstShifted = 10;  // "57600"
  // Dialog entries from 10 ("57600") on shift one up past the serial layer's 38400: entry 8 stays
  // 8, and entry 10 becomes 11.
  codes[0] = settings[0] < FirstShifted ? settings[0] : uint8_t(settings[0] + 1);
  // "Stop_1.0" one stop bit; 1.5 and 2 stop bits are the line's two.
  codes[1] = settings[1] == 0 ? 1 : 2;
  // "No Parity", "Even Parity", "Odd Parity".
  static constexpr uint8_t Parity[3] = {3, 1, 2};
  // Parity entries 0, 1 and 2 become 3, 1 and 2; anything past the list also gives 3, "No Parity".
  codes[2] = settings[2] < 3 ? Parity[settings[2]] : 3;
  codes[3] = settings[3];
  codes[4] = settings[4];
  codes[5] = settings[5];
}

bool PortIsOpen_SerialDialog() { return IsOpen_SerialPort(SerialParams_SerialDialog.PortNumber); }

bool OpenPort_SerialDialog() {
  const SerialParameters& p = SerialParams_SerialDialog;
  // Without a port name nothing is tried and no alert is written.
  if (Length_Strings(p.PortName) == 0) return false;
  if (PortReserved_SerialDialog(p.PortNumber)) {
    WriteAlertLine_TermIO("This Serial Port is already reserved!");
    return false;
  }
  SerialPortConfig config{};
  LineSettings_SerialDialog(p.PortSettings, config.Value);
  if (!Open_SerialPort(p.PortNumber, p.PortName, config)) {
    WriteSerialError();
    return false;
  }
  // The start-up string goes out right after opening; like every send, it also clears
  // LastInput_SerialDialog.
  if (Length_Strings(p.StartupString) > 0) SendString_SerialDialog(p.StartupString);
  // Success is the port's state after the send, not the result of Open alone.
  return PortIsOpen_SerialDialog();
}

bool SwitchPort_SerialDialog() {
  SerialParameters& p = SerialParams_SerialDialog;
  // A reference, so each refusal below writes 0 back into the setting the Configuration window
  // chose.
  uint8_t& chosen = Settings_Setup.SerialOn;
  if (PortReserved_SerialDialog(chosen)) {
    WriteAlertLine_TermIO("This Serial Port is already reserved!");
    chosen = 0;
    return false;
  }
  // Choosing the port already in use changes nothing.
  if (chosen != 0 && chosen == p.PortNumber) return true;
  bool freeOpen = false;
  for (int32_t port = 1; port <= MaxPorts_SerialPort; ++port)
    freeOpen = freeOpen || (IsOpen_SerialPort(port) && !PortReserved_SerialDialog(port));
  // Return keeps the ports open; either way the switch goes on.
  if (freeOpen && Choice_Alert("A serial port is open:", "Close All", "Cancel", "", 2) == 1) {
    for (int32_t port = 1; port <= MaxPorts_SerialPort; ++port)
      if (!PortReserved_SerialDialog(port)) Close_SerialPort(port);
  }
  // An empty name for the chosen number clears both the choice and PortNumber.
  GetPortName_SerialPort(chosen, p.PortName);
  if (Length_Strings(p.PortName) == 0) {
    p.PortNumber = 0;
    chosen = 0;
    return false;
  }
  p.PortNumber = chosen;
  return true;
}

void SendString_SerialDialog(ConstStringRef text) {
  // Cleared on every call, a closed port included, so the next input starts empty.
  LastInput_SerialDialog[0] = '\0';
  if (!PortIsOpen_SerialDialog()) {
    WriteAlertLine_TermIO("Serial Port not open.");
    return;
  }
  const int32_t n = RemoveEscapedChars_SerialDialog(text, ScratchString, int32_t(sizeof ScratchString));
  // The echo shows the resolved bytes escaped again, in canonical form, not the text as given.
  if (Settings_Setup.SerialWrite) {
    char shown[1025];
    EscapeBytes(reinterpret_cast<const unsigned char*>(ScratchString), n, shown);
    WriteString_TermIO("Serial-Send: \"");
    WriteString_TermIO(shown);
    WriteString_TermIO("\"");
    WriteLn_TermIO();
  }
  // Nothing goes out when the result is empty or starts with a zero byte; a zero byte later on is
  // sent with the rest, since n counts it.
  if (n == 0 || ScratchString[0] == '\0') return;
  if (!Send_SerialPort(SerialParams_SerialDialog.PortNumber, ScratchString, n)) WriteSerialError();
}

void InitSerialPort_SerialDialog() { InitModule_SerialPort(); }

void Shutdown_SerialDialog() {
  CloseAllPorts_SerialPort();
  Shutdown_ModDialog(&Dialog_SerialDialog);
}

void PeriodicTask_SerialDialog() {
  const int32_t port = SerialParams_SerialDialog.PortNumber;
  // A port that is not open ends the poll at once.
  if (!IsOpen_SerialPort(port)) return;
  int32_t n = 0;
  bool news = false;
  // A failed read replaces the input with "--error--", which protocols then test as input, and
  // writes the serial layer's error text.
  if (!ReadBytes_SerialPort(port, ScratchString, ReadLimit, n)) {
    Assign_Strings(LastInput_SerialDialog, "--error--");
    WriteSerialError();
    news = true;
  } else if (n > 0) {
    char escaped[InputLimit + 1];
    EscapeBytes(reinterpret_cast<const unsigned char*>(ScratchString), n, escaped);
    // A text that ended its line is done: what comes now starts the next.
    if (LineEndPos(LastInput_SerialDialog, 0) < 0)
      Concat_Strings(LastInput_SerialDialog, escaped);
    else
      Assign_Strings(LastInput_SerialDialog, escaped);
    news = true;
  }
  // Writes the whole collected input, not only the new bytes, and only after something arrived or
  // a read failed.
  if (news && Settings_Setup.SerialWrite) WriteInput();
}
