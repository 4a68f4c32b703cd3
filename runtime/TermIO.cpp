#include "runtime/TermIO.h"

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/sys/SysServices.h"
#include "platform/sys/SysText.h"
#include "runtime/Buffer.h"
#include "runtime/BufferText.h"
#include "runtime/Decode.h"
#include "runtime/LongMath.h"
#include "runtime/RealTime.h"

namespace {

bool HasDisplay() {
  const char* x11 = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  return (x11 != nullptr && x11[0] != '\0') || (wayland != nullptr && wayland[0] != '\0');
}

void NoScreen() {}
void NoHighlight(bool) {}

// The typed writers format into a work string of this size.
constexpr int32_t WorkSize = 80;
using WorkString = char[WorkSize];

// The pending line (the text written since the last line end, cut at 255
// characters) and whether a new screen line is owed before the next output.
char BufferString[PendingCapacity_TermIO];
bool NewLine = true;

// The notebook's text buffer; made with its line cap when nobody made it yet.
BufferDescriptor* Notebook() {
  BufferDescriptor* list = Lookup_Buffer("/Shell/List");
  if (list != nullptr) return list->organization == BufferOrganization::text ? list : nullptr;
  if (Enter_Buffer("/Shell", BufferOrganization::directory) == nullptr) return nullptr;
  list = Enter_Buffer("/Shell/List", BufferOrganization::text);
  if (list != nullptr) SetMaxRecords_BufferText(list, NotebookMaxLines_TermIO);
  return list;
}

// One line into "List" (and onto standard output when headless).
void StoreLine(ConstStringRef text) {
  if (BufferDescriptor* list = Notebook()) Append_BufferText(list, text);
  if (EchoToStdout_TermIO) {
    std::string line = Utf8FromRoman_SysText(text.Chars, Length_Strings(text));
    line.push_back('\n');
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fflush(stdout);
  }
}

// The pending line becomes a line of "List" and ends on the terminal too.
void StorePending() {
  StoreLine(BufferString);
  BufferString[0] = '\0';
  if (Output_TermIO != nullptr) Output_TermIO(ConstStringRef(""), Highlight_TermIO, true);
}

void DoWriteString(ConstStringRef text) {
  if (NewLine) Hook_NewBottomLine_TermWindow();
  Concat_Strings(BufferString, text);
  if (Output_TermIO != nullptr) Output_TermIO(text, Highlight_TermIO, false);
  Written_TermIO = true;
  NewLine = false;
}

void WriteBlanks(int32_t count) {
  static const char blanks[] = "                                ";
  constexpr int32_t chunk = int32_t(sizeof blanks) - 1;
  while (count > 0) {
    const int32_t n = count < chunk ? count : chunk;
    DoWriteString(ConstStringRef(blanks, n - 1));
    count -= n;
  }
}

// The overflow marker of an integer field: asterisks filling the width, the
// first a blank when the field is wider than 2.
void WriteMarker(int32_t width) {
  WorkString work = {};
  const int32_t n = width < WorkSize - 1 ? width : WorkSize - 1;
  for (int32_t k = 0; k < n; ++k) work[k] = (k == 0 && width > 2) ? ' ' : '*';
  DoWriteString(work);
}

// A text right-aligned in a field; a text longer than the field stands as it is.
void WriteRightAligned(const char* text, int32_t width) {
  const int32_t length = int32_t(std::strlen(text));
  if (width > length) WriteBlanks(width - length);
  DoWriteString(ConstStringRef(text, length > 0 ? length - 1 : 0));
}

}  // namespace

TermIOOutputProc Output_TermIO = nullptr;
void (*Hook_NewBottomLine_TermWindow)() = NoScreen;
void (*Hook_EraseScreen_TermWindow)() = NoScreen;
void (*Hook_ForceUpdate_TermWindow)() = NoScreen;
void (*Hook_SetHighlight_TermWindow)(bool) = NoHighlight;

bool EchoToStdout_TermIO = !HasDisplay();
bool Written_TermIO = false;
bool Highlight_TermIO = false;
int32_t AlertLines_TermIO = 0;

void InitModule_TermIO() {
  BufferString[0] = '\0';
  NewLine = true;
  Written_TermIO = false;
  Highlight_TermIO = false;
  AlertLines_TermIO = 0;
}

void WriteString_TermIO(ConstStringRef text) { DoWriteString(text); }

void Write_TermIO(char character) {
  const char text[2] = {character, '\0'};
  DoWriteString(text);
}

void WriteLn_TermIO() {
  // Nothing was written on this line: the empty line gets its own screen row,
  // made before the line is stored as every line's row is.
  if (NewLine) Hook_NewBottomLine_TermWindow();
  StorePending();
  Written_TermIO = true;
  NewLine = true;
}

void WriteLine_TermIO(ConstStringRef text) {
  DoWriteString(text);
  WriteLn_TermIO();
}

void WriteAlertLine_TermIO(ConstStringRef text) {
  Flush_TermIO();
  SetHighlight_TermIO(true);
  WriteLine_TermIO(text);
  SetHighlight_TermIO(false);
  ++AlertLines_TermIO;
  Sys_Beep(1);
}

void WriteBoolean_TermIO(bool value) { DoWriteString(value ? ConstStringRef(" TRUE") : ConstStringRef("FALSE")); }

void WriteInt_TermIO(int32_t value, int32_t width) {
  WorkString work = {};
  Integer_Decode(value, work, width);
  DoWriteString(work);
}

void WriteCard_TermIO(uint32_t value, int32_t width) {
  WorkString work = {};
  Cardinal_Decode(value, work, width);
  DoWriteString(work);
}

// Addresses are wider than the 32-bit fields of the number routines; the field
// rule is the same.
void WriteAddress_TermIO(const void* address, int32_t width) {
  WorkString work = {};
  std::snprintf(work, sizeof work, "%" PRIuPTR, reinterpret_cast<uintptr_t>(address));
  if (width >= 1 && int32_t(std::strlen(work)) > width) {
    WriteMarker(width);
  } else {
    WriteRightAligned(work, width);
  }
}

void WriteReal_TermIO(double value, int32_t width, int32_t digits) {
  if (width > WorkSize - 1) width = WorkSize - 1;
  if (digits < 0) digits = 0;
  if (digits + 7 > width) {
    WorkString stars = {};
    std::memset(stars, '*', size_t(width > 0 ? width : 0));
    DoWriteString(stars);
    return;
  }
  WorkString work = {};
  if (IsValidNumber_LongMath(value)) {
    std::snprintf(work, sizeof work, "%.*E", int(digits), value);
  } else {
    std::snprintf(work, sizeof work, "%s", IsInf_LongMath(value) ? "INF" : "NAN");
  }
  WriteRightAligned(work, width);
}

void WriteRealFixed_TermIO(double value, int32_t width, int32_t decimals) {
  WorkString work = {};
  Fixed_Decode(value, work, width, decimals);
  DoWriteString(work);
}

void WriteEngineering_TermIO(double value, int32_t width, int32_t digits) {
  if (width > digits) WriteBlanks(width - digits);
  WorkString work = {};
  Engineering_Decode(value, work, digits);
  DoWriteString(work);
}

void WriteSet16_TermIO(uint16_t set, int32_t width) {
  // A set bit that the field does not show overflows the field, as a number does.
  if (width >= 1 && width < 16 && (set >> width) != 0) {
    WriteMarker(width);
    return;
  }
  WorkString work = {};
  Set16_Decode(set, work, width, width);
  DoWriteString(work);
}

void WriteTime_TermIO(double time) {
  WorkString work = {};
  if (IsValidNumber_LongMath(time)) {
    ToTime_RealTime(time, work, true);
  } else {
    Assign_Strings(work, "n.a.");
  }
  DoWriteString(work);
}

void WriteDate_TermIO(double time) {
  WorkString work = {};
  if (IsValidNumber_LongMath(time)) {
    ToDate_RealTime(time, work, true, true);
  } else {
    Assign_Strings(work, "n.a.");
  }
  DoWriteString(work);
}

void SetHighlight_TermIO(bool on) {
  Highlight_TermIO = on;
  Hook_SetHighlight_TermWindow(on);
}

void Flush_TermIO() {
  if (BufferString[0] != '\0') StorePending();
  Written_TermIO = false;
  NewLine = true;
}

void ForceUpdate_TermIO() { Hook_ForceUpdate_TermWindow(); }

void ClearScreen_TermIO() {
  StorePending();
  StoreLine(Separator_TermIO);
  Hook_EraseScreen_TermWindow();
  Written_TermIO = true;
  NewLine = true;
}
