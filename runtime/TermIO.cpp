#include "runtime/TermIO.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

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

// A piece of one line: no line break in it.
void WritePiece(ConstStringRef text) {
  if (NewLine) Hook_NewBottomLine_TermWindow();
  Concat_Strings(BufferString, text);
  if (Output_TermIO != nullptr) Output_TermIO(text, Highlight_TermIO, false);
  Written_TermIO = true;
  NewLine = false;
}

bool IsLineBreak(char c) { return c == '\r' || c == '\n'; }

// The paragraphs of a text: its pieces between line breaks.
std::vector<std::string> Paragraphs(ConstStringRef text) {
  const int32_t length = Length_Strings(text);
  std::vector<std::string> paragraphs(1);
  for (int32_t k = 0; k < length; ++k) {
    const char c = text.Chars[k];
    if (!IsLineBreak(c)) {
      paragraphs.back().push_back(c);
      continue;
    }
    if (c == '\r' && k + 1 < length && text.Chars[k + 1] == '\n') ++k;
    paragraphs.emplace_back();
  }
  return paragraphs;
}

// A line break inside a text (CR, LF or CR LF, as the alerts' texts carry
// them) ends the notebook line there: kept in a line, it would show as a
// box and stand in the saved text as a line end of its own kind.
void DoWriteString(ConstStringRef text) {
  const int32_t length = Length_Strings(text);
  if (std::find_if(text.Chars, text.Chars + length, IsLineBreak) == text.Chars + length) {
    WritePiece(text);
    return;
  }
  const std::vector<std::string> paragraphs = Paragraphs(text);
  for (size_t p = 0; p < paragraphs.size(); ++p) {
    if (p > 0) WriteLn_TermIO();
    const std::string& piece = paragraphs[p];
    if (!piece.empty()) WritePiece(ConstStringRef(piece.c_str(), int32_t(piece.size())));
  }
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

// The words of a paragraph, each with the blanks in front of it. A quoted
// text is one word with what clings to it ("(\"Solution\","), so that a
// name is never parted from its quotes; a quote that is never closed is
// taken as a plain character.
struct Word {
  std::string blanks;
  std::string text;
};

std::vector<Word> Words(const std::string& paragraph, size_t from) {
  std::vector<Word> words;
  size_t k = from;
  while (k < paragraph.size()) {
    Word word;
    while (k < paragraph.size() && paragraph[k] == ' ') word.blanks.push_back(paragraph[k++]);
    bool quoted = false;
    while (k < paragraph.size() && (quoted || paragraph[k] != ' ')) {
      const char c = paragraph[k];
      if (c == '"' && (quoted || paragraph.find('"', k + 1) != std::string::npos)) quoted = !quoted;
      word.text.push_back(c);
      ++k;
    }
    words.push_back(word);
  }
  return words;
}

// A word longer than a whole line goes in pieces: each cut after the last
// '/' that fits (a path parts at its folders), else where the line ends.
std::vector<std::string> Pieces(const std::string& word, size_t room) {
  std::vector<std::string> pieces;
  size_t start = 0;
  while (word.size() - start > room) {
    size_t cut = word.rfind('/', start + room - 1);
    cut = (cut == std::string::npos || cut < start) ? start + room : cut + 1;
    pieces.push_back(word.substr(start, cut - start));
    start = cut;
  }
  pieces.push_back(word.substr(start));
  return pieces;
}

// One paragraph in lines of at most width characters: broken at blanks,
// the lines after the first indented two blanks more than the paragraph.
void BreakParagraph(const std::string& paragraph, size_t width, std::vector<std::string>& lines) {
  if (paragraph.size() <= width) {
    lines.push_back(paragraph);
    return;
  }
  const size_t lead = std::min(paragraph.find_first_not_of(' '), width / 2);
  const std::string indent(lead + 2, ' ');
  std::string line(lead, ' ');
  bool empty = true;  // nothing but the indent on the line yet
  for (const Word& word : Words(paragraph, lead)) {
    if (!empty && line.size() + word.blanks.size() + word.text.size() <= width) {
      line += word.blanks + word.text;
      continue;
    }
    if (word.text.empty()) {
      // Blanks at the paragraph's end stay where they fit.
      if (line.size() + word.blanks.size() <= width) line += word.blanks;
      continue;
    }
    if (!empty) {
      lines.push_back(line);
      line = indent;
    }
    const std::vector<std::string> pieces = Pieces(word.text, width - line.size());
    for (size_t p = 0; p + 1 < pieces.size(); ++p) {
      lines.push_back(line + pieces[p]);
      line = indent;
    }
    line += pieces.back();
    empty = false;
  }
  lines.push_back(line);
}

// The lines a message is written in.
std::vector<std::string> MessageLines(ConstStringRef text) {
  std::vector<std::string> lines;
  for (const std::string& paragraph : Paragraphs(text))
    BreakParagraph(paragraph, size_t(MessageWidth_TermIO), lines);
  return lines;
}

// Alert lines kept back while held, each alert's lines together.
int32_t AlertHolds = 0;
std::vector<std::vector<std::string>> HeldAlerts;

void WriteAlert(const std::vector<std::string>& lines) {
  if (AlertHolds > 0) {
    HeldAlerts.push_back(lines);
    return;
  }
  Flush_TermIO();
  SetHighlight_TermIO(true);
  for (const std::string& line : lines) WriteLine_TermIO(ConstStringRef(line.c_str(), int32_t(line.size())));
  SetHighlight_TermIO(false);
  ++AlertLines_TermIO;
  Sys_Beep(1);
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
  AlertHolds = 0;
  HeldAlerts.clear();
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

void WriteAlertLine_TermIO(ConstStringRef text) { WriteAlert(Paragraphs(text)); }

void WriteMessage_TermIO(ConstStringRef text) {
  for (const std::string& line : MessageLines(text))
    WriteLine_TermIO(ConstStringRef(line.c_str(), int32_t(line.size())));
}

void WriteAlertMessage_TermIO(ConstStringRef text) { WriteAlert(MessageLines(text)); }

void HoldAlerts_TermIO(bool hold) {
  if (hold) {
    ++AlertHolds;
    return;
  }
  if (AlertHolds == 0 || --AlertHolds > 0) return;
  std::vector<std::vector<std::string>> held;
  held.swap(HeldAlerts);
  for (const std::vector<std::string>& lines : held) WriteAlert(lines);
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
