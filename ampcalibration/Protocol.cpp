/*
 * Writes the test report and reads the limits file that drives it. Report text goes straight to
 * the test output, or, while Buffering_Protocol is set, into a block of lines indexed by
 * OutputIndex_Protocol. Each block line carries its highlighted spans and a failed flag, and
 * FlushBlock writes the block to the screen and to any open file. Each compared value outside its
 * limits flags its line and raises TestErrors_Protocol. Reading goes line by line through InLine,
 * with InPosition_Protocol as the cursor that FindString_Protocol, GetMinMax_Protocol and
 * ExtractValue_Protocol advance. FileError_Protocol is shared by the output and the input file.
 */
#include "ampcalibration/Protocol.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "ampcalibration/TestIO.h"
#include "appenv/Alert.h"
#include "daq/ADMeasure.h"
#include "daq/Brio.h"
#include "runtime/Decode.h"
#include "runtime/RealTime.h"
#include "runtime/TermIO.h"
#include "storage/IOBytes.h"
#include "storage/Program.h"

bool Buffering_Protocol = false;
bool DoCompare_Protocol = true;
bool ShowLimits_Protocol = true;
bool ErrorsOnly_Protocol = false;
// One flag per block line, set when a value on that line fails its limits.
bool Failed_Protocol[LineHigh_Protocol + 1] = {};
int32_t OutputIndex_Protocol = 0;
// Count of failed values since InitModule_Protocol.
int32_t TestErrors_Protocol = 0;
char TesterName_Protocol[80] = {};
bool WriteToFile_Protocol = false;
bool WriteToPrinter_Protocol = false;
// Set by a failed open, read or write of either file. ReadLine_Protocol returns FALSE while it is
// set.
bool FileError_Protocol = false;
void (*WriteStateProc_Protocol)() = [] {};
ByteFile InHandle_Protocol = {-1, nullptr, 0, false};
// Cursor into InLine. It is -1 after FindString_Protocol runs off the end of the file, which makes
// every later SkipBlanks fail until a line is read.
int32_t InPosition_Protocol = 0;

namespace {

// One report line and the parts of it that are highlighted on the notebook
// (a failed value's name, the "FAILED" mark).
struct BlockLine {
  std::string text;
  // Start offset and length, in text, of each highlighted span, in the order written.
  std::vector<std::pair<size_t, size_t>> marks;
};

BlockLine Block[LineHigh_Protocol + 1];
ByteFile OutHandle = {-1, nullptr, 0, false};
char InLine[LineLength_Protocol + 1] = {};

std::string Str(ConstStringRef s) { return std::string(s.Chars, size_t(Length_Strings(s))); }

void Append(BlockLine& line, const std::string& text, bool highlighted)
{
  // Text beyond LineLength_Protocol characters is dropped, and a highlight is marked only for the
  // part that fits.
  const size_t room = size_t(LineLength_Protocol) - std::min(line.text.size(), size_t(LineLength_Protocol));
  const std::string part = text.substr(0, room);
  if (part.empty()) return;
  if (highlighted) line.marks.emplace_back(line.text.size(), part.size());
  line.text += part;
}

// Report text, highlighted or not: into the current block line, or straight
// to the test output when not buffering.
void Put(const std::string& text, bool highlighted)
{
  if (Buffering_Protocol) {
    Append(Block[OutputIndex_Protocol], text, highlighted);
    return;
  }
  if (highlighted) SetHighlight_TermIO(true);
  WriteString_TestIO(ConstStringRef(text.c_str(), int32_t(text.size())));
  if (highlighted) SetHighlight_TermIO(false);
}

void EmptyBlock()
{
  // Discards every buffered line unwritten and clears all failed flags.
  for (BlockLine& l : Block) {
    l.text.clear();
    l.marks.clear();
  }
  for (bool& f : Failed_Protocol) f = false;
  OutputIndex_Protocol = 0;
}

void WriteBlockLine(const BlockLine& line)
{
  size_t at = 0;
  auto write = [](const std::string& part) { WriteString_TestIO(ConstStringRef(part.c_str(), int32_t(part.size()))); };
  // Append records spans in increasing order, so plain stretches and highlighted spans alternate
  // here.
  for (const auto& [start, length] : line.marks) {
    if (start > at) write(line.text.substr(at, start - at));
    SetHighlight_TermIO(true);
    write(line.text.substr(start, length));
    SetHighlight_TermIO(false);
    at = start + length;
  }
  const std::string rest = line.text.substr(std::min(at, line.text.size()));
  WriteLine_TestIO(ConstStringRef(rest.c_str(), int32_t(rest.size())));
  // The file gets the plain text without highlighting. A failed write stops all further file
  // output.
  if (WriteToFile_Protocol) {
    int32_t count = int32_t(line.text.size());
    if (!WriteLine_IOBytes(OutHandle, count, line.text.c_str())) {
      FileError_Protocol = true;
      WriteToFile_Protocol = false;
    }
  }
}

void FlushBlock(bool errorsOnly)
{
  if (!Buffering_Protocol) return;
  const int32_t last = OutputIndex_Protocol;
  bool anyFailed = false;
  for (int32_t i = 1; i <= last; ++i) anyFailed = anyFailed || Failed_Protocol[i];
  if (!errorsOnly || anyFailed) {
    for (int32_t i = 1; i <= last; ++i) {
      // In errors-only mode the first two lines are kept along with every failed line, and nothing
      // at all is written when no line failed.
      if (errorsOnly && i > 2 && !Failed_Protocol[i]) continue;
      WriteBlockLine(Block[i]);
    }
  }
  // The block is emptied even when nothing was written.
  EmptyBlock();
}

// The number as the report writes it: fixed-point for decimals >= 0, else
// scientific with |decimals| + 1 significant digits in |decimals| + 7
// characters, right-aligned in the width.
std::string Number(double value, int32_t width, int32_t decimals, bool trim)
{
  char work[160] = {};
  if (decimals >= 0) {
    Fixed_Decode(value, work, std::min(width, 150), decimals);
  } else {
    const int32_t field = std::min(-decimals + 7, 150);
    Scientific_Decode(value, work, field);
    std::string s(work);
    if (int32_t(s.size()) < width) s.insert(0, size_t(width - int32_t(s.size())), ' ');
    std::snprintf(work, sizeof work, "%s", s.c_str());
  }
  std::string s(work);
  // Only leading blanks are removed; an all-blank result becomes empty.
  if (trim) s.erase(0, s.find_first_not_of(' ') == std::string::npos ? s.size() : s.find_first_not_of(' '));
  return s;
}

std::string Upper(std::string s)
{
  for (char& c : s) c = char(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// ----------------------------------------------------------------------------
// Reading.

int32_t LineEnd()
{
  // Length of the input line: up to the first NUL, at most LineLength_Protocol.
  int32_t n = 0;
  while (n < LineLength_Protocol && InLine[n] != 0) ++n;
  return n;
}

// Gives '\0' for any index outside the line, so callers can look one past the end.
char At(int32_t i) { return i >= 0 && i < LineEnd() ? InLine[i] : '\0'; }

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// Skips blanks from the position; FALSE when the line ends first.
bool SkipBlanks()
{
  if (InPosition_Protocol < 0) return false;
  while (InPosition_Protocol < LineEnd() && IsBlank(InLine[InPosition_Protocol])) ++InPosition_Protocol;
  return InPosition_Protocol < LineEnd();
}

int32_t Find(const std::string& text, int32_t from)
{
  if (from < 0) return -1;
  const std::string line(InLine, size_t(LineEnd()));
  // A start past the line end finds nothing.
  if (size_t(from) > line.size()) return -1;
  const size_t at = line.find(text, size_t(from));
  return at == std::string::npos ? -1 : int32_t(at);
}

void ClearLimits(LimitedValue& v)
{
  // With open limits a value passes any compare while it lies within ±NoLimit_Protocol.
  v.Min = -NoLimit_Protocol;
  v.Max = NoLimit_Protocol;
}

bool Labels(std::initializer_list<std::pair<const char*, std::pair<LimitedValue*, double>>> labels)
{
  // Reads one new line and fills each target in order. Each label is searched from where the
  // previous value ended, so the labels must appear in this order, and the first missing one stops
  // the rest.
  if (!ReadLine_Protocol()) return false;
  for (const auto& [label, target] : labels)
    if (!GetMinMax_Protocol(ConstStringRef(label, int32_t(std::char_traits<char>::length(label))), *target.first,
                            target.second))
      return false;
  return true;
}

}  // namespace

void InitModule_Protocol()
{
  Buffering_Protocol = false;
  DoCompare_Protocol = true;
  ShowLimits_Protocol = true;
  ErrorsOnly_Protocol = false;
  TestErrors_Protocol = 0;
  WriteToFile_Protocol = false;
  WriteToPrinter_Protocol = false;
  FileError_Protocol = false;
  WriteStateProc_Protocol = [] {};
  // Both files count as closed; an open one is not closed here.
  OutHandle = {-1, nullptr, 0, false};
  InHandle_Protocol = {-1, nullptr, 0, false};
  InPosition_Protocol = 0;
  InLine[0] = 0;
  Clear_Strings(TesterName_Protocol);
  EmptyBlock();
}

void WriteString_Protocol(ConstStringRef text) { Put(Str(text), false); }

void WriteLn_Protocol()
{
  if (Buffering_Protocol) {
    // When the block is full, the last line is cleared and reused, so its earlier text is lost.
    if (OutputIndex_Protocol < LineHigh_Protocol) ++OutputIndex_Protocol;
    Block[OutputIndex_Protocol].text.clear();
    Block[OutputIndex_Protocol].marks.clear();
  } else {
    WriteLn_TestIO();
  }
  // The flag of the now-current line is cleared whether buffering or not, so later compares start
  // fresh.
  Failed_Protocol[OutputIndex_Protocol] = false;
}

void WriteLine_Protocol(ConstStringRef text)
{
  WriteLn_Protocol();
  WriteString_Protocol(text);
}

void Save_Protocol(int32_t n, ConstStringRef text)
{
  // Appends to the current block line even when not buffering, so nothing is shown until a flush.
  Append(Block[OutputIndex_Protocol], Str(text), false);
  for (int32_t i = 0; i < n; ++i) WriteLn_Protocol();
}

void Flush_Protocol() { FlushBlock(ErrorsOnly_Protocol); }

void PutText_Protocol(ConstStringRef text)
{
  // Pending block lines are flushed before the new text starts a line of its own.
  Flush_Protocol();
  WriteLine_Protocol(text);
}

void PutString_Protocol(ConstStringRef text)
{
  Flush_Protocol();
  // This extra line end leaves a blank line before the text.
  WriteLn_Protocol();
  WriteLine_Protocol(text);
}

void OpenOutFile_Protocol(ConstStringRef name)
{
  if (OutHandle.open) Close_IOBytes(OutHandle);
  // Buffered lines of the previous report are discarded, not written.
  EmptyBlock();
  OutHandle = {-1, nullptr, 0, false};
  const bool ok =
      Open_IOBytes(name, nullptr, ModeWrite_IOBase | ModeCreate_IOBase | ModeTruncate_IOBase, OutHandle);
  // File output is on only after a successful open. A failed open sets FileError_Protocol, which
  // also makes ReadLine_Protocol fail.
  WriteToFile_Protocol = ok;
  FileError_Protocol = !ok;
}

void CloseOutFile_Protocol()
{
  if (OutHandle.open) {
    WriteLn_Protocol();
    // The current line is ended, then all buffered lines are written regardless of errors-only
    // mode.
    FlushBlock(false);
    Close_IOBytes(OutHandle);
  }
  WriteToFile_Protocol = false;
  EmptyBlock();
}

void WriteHeader_Protocol(bool created, ConstStringRef title1, ConstStringRef title2, ConstStringRef name)
{
  // The header is written only for a file or printer report.
  if (!WriteToFile_Protocol && !WriteToPrinter_Protocol) return;
  WriteLn_Protocol();
  if (Length_Strings(title1) > 0) WriteLine_Protocol(title1);
  if (Length_Strings(title2) > 0) WriteLine_Protocol(title2);
  WriteLine_Protocol("Test Protocol - ");
  WriteString_Protocol(name);
  char date[64] = {};
  // The date shown adds GetTimeDiff_RealTime to the clock time.
  ToDate_RealTime(GetTime_RealTime() + GetTimeDiff_RealTime(), date, true, true);
  WriteLine_Protocol("Date - ");
  WriteString_Protocol(date);
  if (Length_Strings(TesterName_Protocol) > 0) {
    WriteLine_Protocol("Tested by: ");
    WriteString_Protocol(TesterName_Protocol);
  }
  // A report created by the program names its version; any other report gets the legend of units.
  if (created) {
    WriteLine_Protocol("Created by ");
    WriteString_Protocol(Version_Program);
  } else {
    static const char* const Legend[] = {
        "Units:    Gain    : dimensionless ratio",
        "          Offset  : mV",
        "          Noise   : mV rms",
        "          Max     : maximum range in mV",
        "          Min     : minimum range in mV",
        "          Offset  : offset from zero in mV at mid-range",
        "          Noise   : mV rms",
        "          Fo      : Hz",
        "          Q       : dimensionless",
        "          Tau     : micro-seconds",
        "          Amp     : ",
        "          Base    : ",
    };
    WriteLn_Protocol();
    for (const char* line : Legend) WriteLine_Protocol(ConstStringRef(line, int32_t(std::char_traits<char>::length(line))));
  }
  WriteLn_Protocol();
  // The header is flushed whole, even in errors-only mode.
  FlushBlock(false);
}

void WriteReal_Protocol(double value, int32_t width, int32_t decimals, bool trim)
{
  Put(Number(value, width, decimals, trim), false);
}

void PutAndCompare_Protocol(ConstStringRef prefix, ConstStringRef name, const LimitedValue& value, double factor,
                            int32_t width, int32_t decimals)
{
  // In errors-only mode a value of exactly zero writes nothing, not even its prefix, and is not
  // compared.
  if (ErrorsOnly_Protocol && value.Value == 0.0) return;
  Put(Str(prefix), false);
  // A value equal to a limit passes; one that is not a number fails.
  const bool failed =
      DoCompare_Protocol && (!(value.Value >= value.Min) || !(value.Value <= value.Max));
  if (failed) {
    Failed_Protocol[OutputIndex_Protocol] = true;
    ++TestErrors_Protocol;
    // A failed name is upper-cased and highlighted.
    Put(Upper(Str(name)), true);
  } else {
    Put(Str(name), false);
  }
  // The compare uses the stored value; only the printed number is scaled by factor.
  WriteReal_Protocol(value.Value * factor, width, decimals, false);
}

void WriteLimits_Protocol(ConstStringRef prefix, const LimitedValue& value, double factor, int32_t width,
                          int32_t decimals, ConstStringRef suffix)
{
  Put(Str(prefix), false);
  // Limits are scaled like the value and trimmed of leading blanks. For example, Min -0.002 and
  // Max 0.002 at factor 1000 with 2 decimals print as -2.00/2.00.
  WriteReal_Protocol(value.Min * factor, width, decimals, true);
  Put("/", false);
  WriteReal_Protocol(value.Max * factor, width, decimals, true);
  Put(Str(suffix), false);
}

void WriteFailed_Protocol()
{
  // The mark is left out in errors-only mode.
  if (ErrorsOnly_Protocol) return;
  Put("  ", false);
  Put("FAILED", true);
}

void WriteRealScaled_Protocol(ConstStringRef name, const LimitedValue& value, double factor, int32_t width,
                              int32_t decimals)
{
  PutAndCompare_Protocol(name, "", value, factor, width, decimals);
  // The flag belongs to the whole line, so an earlier failed value on it also brings out these
  // limits.
  if (Failed_Protocol[OutputIndex_Protocol]) {
    if (ShowLimits_Protocol) WriteLimits_Protocol(" (", value, factor, width, decimals, ") ");
    WriteFailed_Protocol();
  }
}

// Decimals of -3 select scientific form with 4 significant digits in 10 characters, right-aligned
// in 12.
void WriteRealValue_Protocol(const LimitedValue& value) { WriteRealScaled_Protocol("", value, 1.0, 12, -3); }

namespace {

// One value of a result line: its label and display scaling, and the label and format of its
// limits on the limits line.
struct Column {
  const char* prefix;
  const LimitedValue* value;
  double factor;
  int32_t width, decimals;
  const char* limitPrefix;
  int32_t limitWidth, limitDecimals;
};

ConstStringRef Ref(const char* s) { return ConstStringRef(s, int32_t(std::char_traits<char>::length(s))); }

void ResultLine(std::initializer_list<Column> columns)
{
  WriteLn_Protocol();
  // Each column's text is blanks and a name: the name alone is capitalised
  // when its value fails.
  for (const Column& c : columns) {
    const std::string text = c.prefix;
    const size_t name = text.find_first_not_of(' ');
    const std::string blanks = text.substr(0, name), word = text.substr(name);
    PutAndCompare_Protocol(ConstStringRef(blanks.c_str(), int32_t(blanks.size())),
                           ConstStringRef(word.c_str(), int32_t(word.size())), *c.value, c.factor, c.width, c.decimals);
  }
  // Without a failure the line holds just the values. With one, the FAILED mark follows and, if
  // limits are shown, a second line lists the limits of every column.
  if (!Failed_Protocol[OutputIndex_Protocol]) return;
  WriteFailed_Protocol();
  if (!ShowLimits_Protocol) return;
  WriteLn_Protocol();
  for (const Column& c : columns)
    WriteLimits_Protocol(Ref(c.limitPrefix), *c.value, c.factor, c.limitWidth, c.limitDecimals, "");
  // The limits line is flagged failed too, so an errors-only flush keeps it with its values.
  Failed_Protocol[OutputIndex_Protocol] = true;
}

}  // namespace

void WriteTransfer_Protocol(const TransferResult& r)
{
  // Offset and noise print at 1000 times their stored value, the inverse of the 0.001 factor that
  // ReadTransfer_Protocol applies.
  ResultLine({{" Gain", &r.Gain, 1, 9, 3, " Gain ", 9, 3},
              {"    Offset", &r.Offset, 1000, 9, 2, "  Offset ", 9, 2},
              {"    Noise", &r.Noise, 1000, 7, 2, "  Noise ", 9, 2}});
}

void WriteOffsetDac_Protocol(const OffsetDacResult& r)
{
  ResultLine({{" Dac", &r.Dac, 1, 9, 2, " Dac ", 9, 3},
              {"    Offset", &r.Offset, 1000, 9, 2, "  Offset ", 9, 2},
              {"    Noise", &r.Noise, 1000, 7, 2, "  Noise ", 7, 2}});
}

void WriteFQ_Protocol(const FoQResult& r)
{
  // Fo prints in scientific form with 4 significant digits.
  ResultLine({{" Fo", &r.Fo, 1, 11, -3, " Fo ", 11, -3}, {"     Q", &r.Q, 1, 7, 2, "    Q ", 7, 2}});
}

void WriteExponential_Protocol(const ExponentialResult& r)
{
  // Tau prints at 10^6 times its stored value, the inverse of the factor that
  // ReadExponential_Protocol applies.
  ResultLine({{" Tau", &r.Tau, 1e6, 9, 2, " Tau ", 9, 2},
              {"   Amp", &r.Amp, 1, 9, 2, "  Amp ", 9, 2},
              {"   Base", &r.Base, 1, 9, 2, "  Base ", 9, 2}});
}

void WriteErrorNumber_Protocol()
{
  // Nothing is written when comparing is off.
  if (!DoCompare_Protocol) return;
  if (TestErrors_Protocol >= 1) {
    const std::string text = "Failed parameters: " + std::to_string(TestErrors_Protocol);
    PutString_Protocol(ConstStringRef(text.c_str(), int32_t(text.size())));
  } else {
    PutString_Protocol("No error conditions found.");
  }
}

void GetLine_Protocol(int32_t index, StringRef text)
{
  Clear_Strings(text);
  // An index outside the block gives an empty text.
  if (index < 0 || index > LineHigh_Protocol) return;
  const std::string& s = Block[index].text;
  Assign_Strings(text, ConstStringRef(s.c_str(), int32_t(s.size())));
}

// ----------------------------------------------------------------------------

void OpenInFile_Protocol(ConstStringRef name)
{
  InLine[0] = 0;
  InPosition_Protocol = 0;
  if (InHandle_Protocol.open) Close_IOBytes(InHandle_Protocol);
  InHandle_Protocol = {-1, nullptr, 0, false};
  // A successful open clears FileError_Protocol and a failed one sets it. No result is returned
  // otherwise.
  FileError_Protocol = !Open_IOBytes(name, nullptr, ModeRead_IOBase, InHandle_Protocol);
}

void CloseInFile_Protocol()
{
  if (InHandle_Protocol.open) Close_IOBytes(InHandle_Protocol);
}

bool ReadLine_Protocol()
{
  // The cursor always restarts at column 0.
  InPosition_Protocol = 0;
  if (!InHandle_Protocol.open) {
    InLine[0] = 0;
    FileError_Protocol = true;
    return false;
  }
  int32_t count = LineLength_Protocol;
  // Even on a failed read the line is ended at the clamped count, and the error flag stays set.
  if (!ReadLine_IOBytes(InHandle_Protocol, count, InLine)) {
    InLine[std::clamp(count, 0, LineLength_Protocol)] = 0;
    FileError_Protocol = true;
  }
  InLine[std::clamp(count, 0, LineLength_Protocol)] = 0;
  // FALSE while FileError_Protocol is set, even when the error came earlier from the output file.
  return InHandle_Protocol.open && !FileError_Protocol;
}

bool FindString_Protocol(ConstStringRef text)
{
  const std::string wanted = Str(text);
  // The search starts at column 0 of the current line, not at the cursor, and then reads on line
  // by line.
  int32_t at = Find(wanted, 0);
  while (at < 0) {
    if (!ReadLine_Protocol()) {
      InPosition_Protocol = -1;
      return false;
    }
    at = Find(wanted, 0);
  }
  // The cursor lands just past the match: "Gain" found at column 3 leaves it at 7.
  InPosition_Protocol = at + int32_t(wanted.size());
  return true;
}

bool FindBeginning_Protocol(ConstStringRef text, ConstStringRef message)
{
  if (FindString_Protocol(text)) return true;
  // On failure the operator is alerted with message and the input file is closed.
  FileError_Protocol = true;
  Beep_Alert();
  OK_Alert(message);
  WriteString_TermIO(message);
  CloseInFile_Protocol();
  return false;
}

bool ExtractValue_Protocol(double& value, double factor)
{
  // Collects the number's characters and converts them with strtod. A '-' before the exponent is
  // set aside and applied after factor, so "-2.5e-3" with factor 1000 gives -2.5.
  if (!SkipBlanks()) return false;
  std::string collected;
  bool negative = false, exponent = false;
  int32_t& i = InPosition_Protocol;
  const int32_t end = LineEnd();
  while (i < end) {
    const char c = InLine[i];
    if (std::isdigit(static_cast<unsigned char>(c)) || c == '+' || c == '.') {
      collected += c;
    } else if (c == 'E' || c == 'e') {
      collected += 'E';
      exponent = true;
    } else if (c == '-') {
      if (exponent)
        collected += c;
      else
        negative = true;
    } else if (c == '?') {
      // A placeholder: the value keeps its default.
      while (i < end && InLine[i] == '?') ++i;
      // A '?' ends the value even after digits, so "12?" also leaves it unchanged. The cursor
      // moves past the question marks.
      return true;
    } else {
      break;
    }
    ++i;
  }
  if (collected.empty()) return false;
  char* stop = nullptr;
  const double number = std::strtod(collected.c_str(), &stop);
  // Text that strtod cannot read whole, such as "1.2.3", or an infinite result fails without
  // changing value.
  if (stop == collected.c_str() || *stop != 0 || !std::isfinite(number)) return false;
  value = number * factor;
  if (negative) value = -value;
  return true;
}

bool NextMinMax_Protocol(LimitedValue& v, double factor)
{
  if (!SkipBlanks()) return false;
  const char first = InLine[InPosition_Protocol];
  auto startsNumber = [](char c) {
    return c == '+' || c == '-' || c == '.' || c == '?' || c == 'E' || c == 'e' ||
           std::isdigit(static_cast<unsigned char>(c));
  };
  // A leading number is the nominal and goes first into Min. It must be followed by a separator:
  // '#' or one of two further separator bytes, for nominal and tolerance, or '/', for min and max.
  if (startsNumber(first)) {
    if (!ExtractValue_Protocol(v.Min, factor)) return false;
    const double nominal = v.Min;
    SkipBlanks();
    // A number with nothing after it fails, although Min already holds it.
    if (InPosition_Protocol >= LineLength_Protocol - 1 || InPosition_Protocol >= LineEnd()) return false;
    const unsigned char separator = static_cast<unsigned char>(InLine[InPosition_Protocol++]);
    if (separator == '#' || separator == 0xB1 || separator == 0xF1) {
      double tolerance = 0.0;
      const int32_t before = InPosition_Protocol;
      if (!ExtractValue_Protocol(tolerance, 1.0)) return false;
      // A '?' tolerance is a placeholder: no characters but question marks.
      bool placeholder = false;
      for (int32_t k = before; k < InPosition_Protocol; ++k) placeholder = placeholder || InLine[k] == '?';
      if (At(InPosition_Protocol) == '%') {
        ++InPosition_Protocol;
        // With a '?' tolerance, Min stays at the nominal and Max keeps its value.
        if (!placeholder) {
          // A percent tolerance is relative to the nominal, so "10 # 5%" gives 9.5 to 10.5.
          // Without '%' the tolerance is scaled by factor, so "10 # 2" at factor 0.001 gives 0.008
          // to 0.012.
          v.Max = nominal * (1.0 + tolerance / 100.0);
          v.Min = nominal * (1.0 - tolerance / 100.0);
        }
      } else if (!placeholder) {
        v.Max = nominal + tolerance * factor;
        v.Min = nominal - tolerance * factor;
      }
    } else if (separator == '/') {
      if (!ExtractValue_Protocol(v.Max, factor)) return false;
    } else {
      return false;
    }
    // Swapping keeps Min <= Max, for example for a negative nominal with a percent tolerance.
    if (v.Min > v.Max) std::swap(v.Min, v.Max);
    return true;
  }
  if (first == '<') {
    ++InPosition_Protocol;
    // '<' gives limits symmetric about zero. A '?' bound keeps the magnitude of the current Max.
    double bound = v.Max;
    if (!ExtractValue_Protocol(bound, factor)) return false;
    v.Max = std::fabs(bound);
    v.Min = -v.Max;
    return true;
  }
  if (first == '>') {
    ++InPosition_Protocol;
    // '>' sets only the lower limit; Max keeps its value.
    return ExtractValue_Protocol(v.Min, factor);
  }
  return false;
}

bool GetMinMax_Protocol(ConstStringRef label, LimitedValue& value, double factor)
{
  const std::string wanted = Str(label);
  // The label is searched only from the cursor onward, within the current line.
  const int32_t at = Find(wanted, InPosition_Protocol);
  if (at < 0) return false;
  InPosition_Protocol = at + int32_t(wanted.size());
  return NextMinMax_Protocol(value, factor);
}

bool ReadRealValue_Protocol(LimitedValue& value, double factor)
{
  // The limits start open and stay open if parsing fails.
  ClearLimits(value);
  return NextMinMax_Protocol(value, factor);
}

bool ReadGain_Protocol(LimitedValue& value, bool nextLine)
{
  ClearLimits(value);
  // With nextLine a new line is read first; otherwise "Gain" must follow the cursor on the current
  // line.
  if (nextLine && !ReadLine_Protocol()) return false;
  return GetMinMax_Protocol("Gain", value, 1.0);
}

bool ReadTransfer_Protocol(TransferResult& r)
{
  ClearLimits(r.Gain);
  ClearLimits(r.Offset);
  ClearLimits(r.Noise);
  return Labels({{"Gain", {&r.Gain, 1.0}}, {"Offset", {&r.Offset, 0.001}}, {"Noise", {&r.Noise, 0.001}}});
}

bool ReadOffsetDac_Protocol(OffsetDacResult& r)
{
  ClearLimits(r.Dac);
  ClearLimits(r.Offset);
  ClearLimits(r.Noise);
  // Flag is cleared, since the file gives no value for it.
  r.Flag = 0;
  return Labels({{"Dac", {&r.Dac, 1.0}}, {"Offset", {&r.Offset, 0.001}}, {"Noise", {&r.Noise, 0.001}}});
}

bool ReadSpan_Protocol(SpanResult& r)
{
  ClearLimits(r.Max);
  ClearLimits(r.Min);
  ClearLimits(r.Offset);
  ClearLimits(r.Noise);
  return Labels({{"Min", {&r.Min, 0.001}},
                 {"Max", {&r.Max, 0.001}},
                 {"Offset", {&r.Offset, 0.001}},
                 {"Noise", {&r.Noise, 0.001}}});
}

bool ReadFQ_Protocol(FoQResult& r)
{
  ClearLimits(r.Fo);
  ClearLimits(r.Q);
  // The labels "Q " and "y1 " to "y3 " include a blank, so each matches only where a blank
  // follows.
  return Labels({{"Fo", {&r.Fo, 1.0}}, {"Q ", {&r.Q, 1.0}}});
}

bool ReadRisetime_Protocol(RisetimeResult& r)
{
  ClearLimits(r.Amp);
  ClearLimits(r.y1);
  ClearLimits(r.y2);
  ClearLimits(r.y3);
  return Labels({{"Amp", {&r.Amp, 1.0}}, {"y1 ", {&r.y1, 1.0}}, {"y2 ", {&r.y2, 1.0}}, {"y3 ", {&r.y3, 1.0}}});
}

bool ReadExponential_Protocol(ExponentialResult& r)
{
  ClearLimits(r.Tau);
  ClearLimits(r.Amp);
  ClearLimits(r.Base);
  return Labels({{"Tau", {&r.Tau, 1e-6}}, {"Amp", {&r.Amp, 1.0}}, {"Base", {&r.Base, 1.0}}});
}

void ReadCalibFactors_Protocol()
{
  int32_t position = 0;
  // The file position and error flag are saved so that the search for calibration factors leaves
  // the reader where it was.
  const bool havePosition = InHandle_Protocol.open && GetPosition_IOBytes(InHandle_Protocol, position);
  const bool error = FileError_Protocol;
  static const char* const Sections[] = {"Brio2-Calib", "Brio3-Calib", "Tavi900-Calib", "Tavi44-Calib"};
  const uint8_t kind = GetBoardType_Brio();
  // Board types beyond the four sections read nothing. The section search starts at column 0 of
  // the current line.
  if (kind < 4 && FindString_Protocol(Ref(Sections[kind]))) {
    double* const targets[] = {&DacToAdcDelay_ADMeasure, &InputFilterTau_ADMeasure, &OutputFilterTau_ADMeasure,
                               &SampleCorrection_ADMeasure};
    static const char* const Keys[] = {"DA-AD_Delay", "InFilterTau", "OutFilterTau", "SampleCorr"};
    for (int32_t k = 0; k < 4; ++k) {
      // Keys are searched in this order. The first missing key or unreadable value ends the
      // reading, keeping the values already read and the defaults of the rest.
      if (!FindString_Protocol(Ref(Keys[k]))) break;
      double value = *targets[k];
      if (!ExtractValue_Protocol(value, 1.0)) break;
      *targets[k] = value;
    }
  }
  // If the position cannot be restored, FileError_Protocol is set; otherwise its earlier value
  // returns, undoing any error from the search.
  if (!havePosition || !SetPosition_IOBytes(InHandle_Protocol, 0, position))
    FileError_Protocol = true;
  else
    FileError_Protocol = error;
}

void GetInLine_Protocol(StringRef text) { Assign_Strings(text, ConstStringRef(InLine, LineLength_Protocol)); }
