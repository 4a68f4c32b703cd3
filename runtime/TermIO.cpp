#include "runtime/TermIO.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/sys/SysServices.h"
#include "platform/sys/SysText.h"
#include "runtime/Buffer.h"
#include "runtime/BufferText.h"
#include "runtime/Decode.h"

namespace {

bool HasDisplay() {
  const char* x11 = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  return (x11 != nullptr && x11[0] != '\0') || (wayland != nullptr && wayland[0] != '\0');
}

char Pending[PendingCapacity_TermIO];
int32_t PendingLength = 0;

// The notebook's text buffer; made with its line cap when nobody made it yet.
BufferDescriptor* Notebook() {
  BufferDescriptor* list = Lookup_Buffer("/Shell/List");
  if (list != nullptr) return list->organization == BufferOrganization::text ? list : nullptr;
  if (Enter_Buffer("/Shell", BufferOrganization::directory) == nullptr) return nullptr;
  list = Enter_Buffer("/Shell/List", BufferOrganization::text);
  if (list != nullptr) SetMaxRecords_BufferText(list, NotebookMaxLines_TermIO);
  return list;
}

void Show(const char* text, int32_t length, bool lineEnd) {
  if (Output_TermIO != nullptr) {
    Output_TermIO(ConstStringRef(text, length > 0 ? length - 1 : 0), Highlight_TermIO, lineEnd);
  }
}

void EndLine() {
  BufferDescriptor* list = Notebook();
  if (list != nullptr) {
    AppendChars_BufferText(list, ConstStringRef(Pending, PendingCapacity_TermIO - 1), PendingLength);
  }
  if (EchoToStdout_TermIO) {
    std::string line = Utf8FromRoman_SysText(Pending, PendingLength);
    line.push_back('\n');
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fflush(stdout);
  }
  PendingLength = 0;
  Show("", 0, true);
  NotebookWritten_TermIO = true;
}

// Text of the given length (no NUL needed) onto the pending line; a line that
// reaches the pending line's capacity is ended there and the rest goes on in
// the next, so nothing written is lost.
void Add(const char* text, int32_t length) {
  while (length > 0) {
    int32_t room = PendingCapacity_TermIO - PendingLength;
    if (room == 0) {
      EndLine();
      continue;
    }
    int32_t take = length < room ? length : room;
    std::memcpy(Pending + PendingLength, text, std::size_t(take));
    PendingLength += take;
    Show(text, take, false);
    text += take;
    length -= take;
  }
}

void AddBlanks(int32_t count) {
  static const char blanks[] = "                                ";
  constexpr int32_t chunk = int32_t(sizeof blanks) - 1;
  while (count > 0) {
    int32_t n = count < chunk ? count : chunk;
    Add(blanks, n);
    count -= n;
  }
}

// Digits made in free format, then blanks in front up to the width: a number
// wider than its field widens it rather than turning into asterisks.
void AddNumber(const char (&digits)[24], int32_t width) {
  int32_t length = Length_Strings(digits);
  if (width > length) AddBlanks(width - length);
  Add(digits, length);
}

}  // namespace

TermIOOutputProc Output_TermIO = nullptr;
bool EchoToStdout_TermIO = !HasDisplay();
bool NotebookWritten_TermIO = false;
bool Highlight_TermIO = false;
int32_t AlertLines_TermIO = 0;

void InitModule_TermIO() {
  PendingLength = 0;
  Highlight_TermIO = false;
  AlertLines_TermIO = 0;
  NotebookWritten_TermIO = false;
}

void WriteString_TermIO(ConstStringRef text) { Add(text.Chars, Length_Strings(text)); }

void WriteLine_TermIO(ConstStringRef text) {
  WriteString_TermIO(text);
  WriteLn_TermIO();
}

void WriteLn_TermIO() { EndLine(); }

void WriteAlertLine_TermIO(ConstStringRef text) {
  // What is pending was shown unhighlighted as it was written; only the alert
  // text itself is highlighted, on the same line.
  Highlight_TermIO = true;
  WriteString_TermIO(text);
  WriteLn_TermIO();
  Highlight_TermIO = false;
  ++AlertLines_TermIO;
  Sys_Beep(1);
}

void WriteInt_TermIO(int32_t value, int32_t width) {
  char digits[24] = {};
  Integer_Decode(value, digits, 0);
  AddNumber(digits, width);
}

void WriteCard_TermIO(uint32_t value, int32_t width) {
  char digits[24] = {};
  Cardinal_Decode(value, digits, 0);
  AddNumber(digits, width);
}
