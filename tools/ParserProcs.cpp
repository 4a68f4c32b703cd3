/*
 * Answers the names an equation uses while the evaluator works through it. The extension procedure
 * is called twice for a name. On the first call, as the name is met, it either gives the name's
 * value at once or marks it as taking a bracketed argument. On the second call it gets that
 * argument evaluated and turns it into a value. Values come from ParserExtensionArgs, from traces
 * and trace buffers through the args' traceCountToData procedure, from analysis results, amplifier
 * parameters, the setup's values and icon descriptors. A fast path serves the names a trace
 * equation asks for at every sample and leaves the rest to the general path. Two trace-count
 * procedures find sample data: one in memory and the trace buffers, one loading from the data
 * file.
 */
#include "tools/ParserProcs.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "acquisition/TraceBuffer.h"
#include "amplifier/Amplifier.h"
#include "analysis/OnlineRun.h"
#include "appenv/MacEnv.h"
#include "datafiles/DataFile.h"
#include "datafiles/Pulsed.h"
#include "datafiles/TempBuffer.h"
#include "dialogs/ModDialogUt.h"
#include "display/Display.h"
#include "display/OsciDialog.h"
#include "protocols/ProtMacros.h"
#include "runtime/LongMath.h"
#include "runtime/Parser.h"
#include "runtime/TermIO.h"
#include "stimulus/StimGen.h"
#include "storage/Setup.h"
#include "storage/StimBase.h"
#include "storage/Tree.h"

namespace {

constexpr int32_t TraceListItem = 18;  // the oscilloscope's list of shown traces
// An index argument beyond this is no index of anything we have.
constexpr double LargestIndex = 1e6;

// A view over s's characters, usable only while s lives unchanged.
ConstStringRef Ref(const std::string& s) { return ConstStringRef(s.c_str(), int32_t(s.size())); }
// Copies Length_Strings(s) characters, so the copy ends where the string's own length says, not at
// High.
std::string Text(ConstStringRef s) { return std::string(s.Chars, std::size_t(Length_Strings(s))); }

// Equations are evaluated once per sample, and the extension is called for
// every name of every evaluation: the failures, which build their texts,
// stay out of the way of the answers.
[[gnu::noinline, gnu::cold]] bool Fail(StringRef errorText, const std::string& text) {
  Assign_Strings(errorText, Ref(text));
  return false;
}

[[gnu::noinline, gnu::cold]] bool Fail(StringRef errorText, const char* text) {
  Assign_Strings(errorText, ConstStringRef(text, int32_t(std::char_traits<char>::length(text))));
  return false;
}

// "<before><n><after>".
[[gnu::noinline, gnu::cold]] bool FailNumbered(StringRef errorText, const char* before, int32_t n,
                                               const char* after) {
  // E.g. before "Trace-", n 3 and after " not found" give "Trace-3 not found".
  return Fail(errorText, before + std::to_string(n) + after);
}

// Every index out of range, and every icon descriptor that yields no value, reports this one text.
bool BadIndex(StringRef errorText) { return Fail(errorText, "Incorrect function index"); }

// The bracket's argument as a whole number; FALSE for NaN and for numbers no
// index can be.
bool IndexOf(double argument, int32_t& n) {
  // Also rejects infinities and anything beyond a million, which keeps the int32_t cast below
  // defined.
  if (!(std::fabs(argument) <= LargestIndex)) return false;  // NaN fails the compare
  // An index is mostly written whole; that one is its own rounding.
  const int32_t whole = static_cast<int32_t>(argument);
  // E.g. 3.0 casts to 3 and is kept; 2.6 casts to 2, differs, and goes to Round_LongMath; -2.4
  // casts to -2 (truncation toward zero) and is rounded the same way.
  n = double(whole) == argument ? whole : Round_LongMath(argument);
  return true;
}

// The names the extension knows; the evaluator hands them in upper case.
enum class Name { Other, Ampl, X, Y, Q, Dt, I, Tr, Tb, F, P, V, Icon };

// Only ASCII a..z are raised; every other byte passes unchanged.
char Upper(char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; }

// Packs up to four characters with the first in the lowest byte and unused bytes zero, so
// Key('D','T') equals the key Classify builds from "dt".
constexpr uint32_t Key(char a, char b = '\0', char c = '\0', char d = '\0') {
  return uint32_t(uint8_t(a)) | uint32_t(uint8_t(b)) << 8 | uint32_t(uint8_t(c)) << 16 | uint32_t(uint8_t(d)) << 24;
}

// Every known name is told apart by its first four characters and whether
// more follow: "ICON" may be followed by anything, the others stand alone.
Name Classify(ConstStringRef name) {
  uint32_t key = 0;
  int32_t length = 0;
  // Counting stops at five, at High or at a NUL, so a length of 5 means five or more characters;
  // only the first four enter the key, upper-cased.
  while (length < 5 && length <= name.High && name.Chars[length] != '\0') {
    if (length < 4) key |= uint32_t(uint8_t(Upper(name.Chars[length]))) << (8 * length);
    ++length;
  }
  // E.g. "Dt" gives length 2 and key Key('D','T'), hence Dt; "amplx" gives length 5 and is Other;
  // "iconfoo" gives length 5 with key ICON, hence Icon.
  switch (length) {
    case 1:
      switch (key) {
        case Key('X'): return Name::X;
        case Key('Y'): return Name::Y;
        case Key('Q'): return Name::Q;
        case Key('I'): return Name::I;
        case Key('F'): return Name::F;
        case Key('P'): return Name::P;
        case Key('V'): return Name::V;
        default: return Name::Other;
      }
    case 2:
      switch (key) {
        case Key('D', 'T'): return Name::Dt;
        case Key('T', 'R'): return Name::Tr;
        case Key('T', 'B'): return Name::Tb;
        default: return Name::Other;
      }
    case 4:
      if (key == Key('A', 'M', 'P', 'L')) return Name::Ampl;
      return key == Key('I', 'C', 'O', 'N') ? Name::Icon : Name::Other;
    case 5:
      return key == Key('I', 'C', 'O', 'N') ? Name::Icon : Name::Other;
    default:
      return Name::Other;
  }
}

// The sample at the args' index of trace n of the args' sweep (0 without one).
bool TraceSample(const ParserExtensionArgs& args, int32_t n, double& value, StringRef errorText) {
  value = 0.0;
  // The trace count is checked against ShownTraces even when no sample is read, so a wrong count
  // is caught while the equation is only being checked.
  if (n < 1 || n > Settings_Setup.ShownTraces) return BadIndex(errorText);
  // Without a sample index, a context or a lookup procedure, the name is valid and reads as 0.
  if (args.index < 0 || args.traceContext == nullptr || args.traceCountToData == nullptr) return true;
  TraceRecord* trace = nullptr;
  float* data = nullptr;
  // Asks for just enough points to reach the index; the lookup procedure may change points, and
  // the check below then compares the index against what it returned.
  int32_t points = args.index + 1;
  if (!args.traceCountToData(n, args.traceContext, trace, data, points, errorText)) return false;
  if (data == nullptr) return FailNumbered(errorText, "Data of trace-", n, " not found");
  if (args.index >= points) return FailNumbered(errorText, "Overflow of data index of trace-", n, "");
  value = double(data[args.index]);
  return true;
}

bool BufferSample(const ParserExtensionArgs& args, int32_t n, double& value, StringRef errorText) {
  value = 0.0;
  // Buffers are numbered from 1 in equations and from 0 in the buffer arrays.
  if (n < 1 || n > Buffers_TraceBuffer) return BadIndex(errorText);
  // With no sample index the name is valid and reads as 0.
  if (args.index < 0) return true;
  // Buffer n - 1 holds data (Trace_TraceBuffer gives its trace) when it has
  // both memory and samples.
  const float* samples = static_cast<const float*>(BufferInstance_TraceBuffer[n - 1]);
  const int32_t points = Current_TraceBuffer[n - 1].points;
  if (samples == nullptr || points < 1) return FailNumbered(errorText, "Buffer-", n, " not found");
  if (args.index >= points)
    return FailNumbered(errorText, "Data index of buffer-", n, " overflow");
  value = double(samples[args.index]);
  return true;
}

// The position (1..ShownTraces) of a trace name in the oscilloscope's list, 0
// when it is not there.
int32_t TraceByName(const std::string& name) {
  DialogRecord* d = &Dialog_OsciDialog;
  // Without the open oscilloscope window and its list item there is nothing to search; 0 then
  // makes TraceSample report an incorrect index.
  if (!d->isOpen || d->items == nullptr || d->lastItem < TraceListItem || d->items[TraceListItem] == nullptr) return 0;
  // Entries beyond the shown traces are not searched, so any position found passes TraceSample's
  // range check.
  const int32_t shown = std::min<int32_t>(Settings_Setup.ShownTraces, d->items[TraceListItem]->specific.list.count);
  for (int32_t k = 1; k <= shown; ++k) {
    char entry[80] = "";
    GetListText_ModDialogUt(d, TraceListItem, k, entry);
    // EqualCap_Strings decides the match, and the first matching entry wins.
    if (EqualCap_Strings(entry, Ref(name))) return k;
  }
  return 0;
}

// What stands behind the name: the first character inside its bracket.
char FirstInBracket(ConstStringRef text, int32_t position) {
  // Starts one past position and skips blanks before the '[' and after it: "tr [ Vmon]" gives 'V',
  // "tr[3]" gives '3', and no bracket gives NUL.
  int32_t at = position + 1;
  while (at <= text.High && text.Chars[at] == ' ') ++at;
  if (at > text.High || text.Chars[at] != '[') return '\0';
  ++at;
  while (at <= text.High && text.Chars[at] == ' ') ++at;
  return at <= text.High ? text.Chars[at] : '\0';
}

// The program runs in the "C" locale, where the letters are these alone.
bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

[[gnu::noinline]] bool ByName(ConstStringRef text, int32_t& position, bool& isValue, double& value,
                              StringRef errorText, const ParserExtensionArgs& args) {
  char inner[IconDescriptor_ParserProcs + 1] = "";
  // A bracket that cannot be extracted fails with the text ExtractArgumentsString_Parser left.
  if (!ExtractArgumentsString_Parser(text, position, inner, errorText)) return false;
  std::string label = Text(inner);
  const std::size_t first = label.find_first_not_of(' ');
  // Strips blanks at both ends: "  Vmon " has first 2 and last 5, so a length of 4 gives "Vmon";
  // all blanks give an empty label.
  label = first == std::string::npos ? std::string() : label.substr(first, label.find_last_not_of(' ') - first + 1);
  isValue = true;
  // A label not in the list gives position 0, which TraceSample rejects as an incorrect index.
  return TraceSample(args, TraceByName(label), value, errorText);
}

[[gnu::noinline]] bool Icon(ConstStringRef text, int32_t& position, bool& isValue, double& value,
                            StringRef errorText) {
  char descriptor[IconDescriptor_ParserProcs + 1] = "";
  if (!ExtractArgumentsString_Parser(text, position, descriptor, errorText)) return false;
  bool isNumber = false;
  char itemText[256] = "";
  char error[128] = "";
  double itemValue = 0.0;
  // A failed lookup is reported as an incorrect index; the lookup's own error text and item text
  // are dropped, and isNumber is not consulted.
  if (!GetItemValue_ProtMacros(descriptor, false, false, itemValue, isNumber, itemText, error))
    return BadIndex(errorText);
  isValue = true;
  value = itemValue;
  return true;
}


// Every name, with or without args.
[[gnu::noinline]] bool General(bool scanning, ConstStringRef name, ConstStringRef text, int32_t& position,
                               double argument, bool& isValue, double& value, StringRef errorText,
                               void* extensionData) {
  ParserExtensionArgs none;
  if (extensionData == nullptr) InitExtensionArgs_ParserProcs(none);
  // Without extension data a default-initialised local copy answers; f[i]'s functionIndex then
  // goes to that copy and is lost.
  ParserExtensionArgs& args = extensionData != nullptr ? *static_cast<ParserExtensionArgs*>(extensionData) : none;
  const bool traceVars = args.traceVars;
  const Name known = Classify(name);
  // First call: isValue TRUE with value means the name is a number now; isValue FALSE means a
  // bracketed argument follows for the second call.
  if (scanning) {
    isValue = true;
    switch (known) {
      case Name::Ampl:
        if (args.amplGiven) return value = args.ampl, true;
        break;
      case Name::X:
        if (args.inRange) {
          // Inside a range expression X means the range's X, never the trace x, and it is an error
          // when the caller gave none.
          if (!args.rangeXGiven) return Fail(errorText, "X not allowed in range expression");
          return value = args.rangeX, true;
        }
        if (traceVars) return value = args.x, true;
        break;
      case Name::Y:
        if (traceVars) return value = args.y, true;
        break;
      case Name::Q:
        if (traceVars) return value = args.Q, true;
        break;
      case Name::Dt:
        if (traceVars) return value = args.dt, true;
        break;
      case Name::I:
        if (traceVars) return value = double(args.index), true;
        break;
      case Name::Tr:
        if (!traceVars) break;
        // tr with a letter first in its bracket names a trace by its oscilloscope label and is
        // answered now; tr[3] or tr[i+1] waits for its evaluated argument.
        if (IsLetter(FirstInBracket(text, position))) return ByName(text, position, isValue, value, errorText, args);
        return isValue = false, true;
      case Name::Tb:
        if (traceVars) return isValue = false, true;
        break;
      case Name::F:
      case Name::P:
      case Name::V:
        // f, p and v take an index whether or not trace variables are on, unlike tr and tb.
        return isValue = false, true;
      case Name::Icon:
        return Icon(text, position, isValue, value, errorText);
      // Names not known here, or not allowed in this context, fall through to the evaluator's
      // empty extension below.
      case Name::Other:
        break;
    }
  } else {
    isValue = true;
    int32_t n = 0;
    // Second call: the bracket is evaluated, and n is its whole value unless it is NaN or too
    // large.
    const bool indexed = IndexOf(argument, n);
    switch (known) {
      case Name::F:
        if (!indexed || n < 1 || n > Settings_Setup.OnlineResults) return BadIndex(errorText);
        value = GetLastResult_OnlineRun(n);
        // The index is also left in args.functionIndex for the caller.
        args.functionIndex = n;
        return true;
      case Name::P:
        // Parameters are numbered from 1 and read at n - 1, with n < Parameters_ParserProcs; a
        // parameter the amplifier does not give also counts as a bad index.
        if (!indexed || n < 1 || n >= Parameters_ParserProcs || !GetParamValue_Amplifier(n - 1, value))
          return BadIndex(errorText);
        return true;
      case Name::V:
        if (!indexed || n < 1 || n > Values_ParserProcs) return BadIndex(errorText);
        value = Settings_Setup.Value[n - 1];
        return true;
      case Name::Tb:
        // A NaN or huge argument counts as a bad index.
        if (traceVars) return indexed ? BufferSample(args, n, value, errorText) : BadIndex(errorText);
        break;
      case Name::Tr:
        if (traceVars) return indexed ? TraceSample(args, n, value, errorText) : BadIndex(errorText);
        break;
      default:
        break;
    }
  }
  // Unhandled names, and tb and tr when trace variables are off, go to the evaluator's empty
  // extension, which decides what such a name means.
  return EmptyExtensionProc_Parser(scanning, name, text, position, argument, isValue, value, errorText, nullptr);
}

// The names a trace equation asks for at every sample, as the evaluator hands
// them (upper case, in a buffer of 26 characters); Other for anything else.
Name Frequent(ConstStringRef name) {
  // Needs room for three characters, since a two-letter name's terminator at c[2] is read; shorter
  // buffers take the general way.
  if (name.High < 2) return Name::Other;
  const char* c = name.Chars;
  // Compares exact upper case, relying on the evaluator's case, where Classify raises it itself.
  if (c[1] == '\0') {
    switch (c[0]) {
      case 'X': return Name::X;
      case 'Y': return Name::Y;
      case 'Q': return Name::Q;
      case 'I': return Name::I;
      case 'V': return Name::V;
      default: return Name::Other;
    }
  }
  if (c[2] != '\0') return Name::Other;
  // E.g. "TB" with NUL at c[2] gives Tb; "TBX" fails at c[2] and is Other.
  if (c[0] == 'T') return c[1] == 'R' ? Name::Tr : c[1] == 'B' ? Name::Tb : Name::Other;
  return c[0] == 'D' && c[1] == 'T' ? Name::Dt : Name::Other;
}

// The answers a trace equation asks for at every sample, reading no more
// than they need. TRUE: answered, with result what the extension returns;
// FALSE: nothing written, General answers (all names alike, every failure
// but a trace's own).
inline bool Frequently(bool scanning, ConstStringRef name, ConstStringRef text, int32_t& position, double argument,
                       bool& isValue, double& value, StringRef errorText, const ParserExtensionArgs& args,
                       bool& result) {
  const Name known = Frequent(name);
  // result stays TRUE except when a trace sample overwrites it.
  result = true;
  if (scanning) {
    switch (known) {
      case Name::X:
        // The range's X needs General's checks.
        if (args.inRange) return false;
        isValue = true;
        value = args.x;
        return true;
      case Name::Y:
        isValue = true;
        value = args.y;
        return true;
      case Name::Q:
        isValue = true;
        value = args.Q;
        return true;
      case Name::Dt:
        isValue = true;
        value = args.dt;
        return true;
      case Name::I:
        isValue = true;
        value = double(args.index);
        return true;
      case Name::Tr:
        // A trace named by label goes to General, which reads it by name.
        if (IsLetter(FirstInBracket(text, position))) return false;
        isValue = false;
        return true;
      case Name::Tb:
      // tb and v take their index on the second call.
      case Name::V:
        isValue = false;
        return true;
      default:
        return false;
    }
  }
  int32_t n = 0;
  // An unusable argument is left to General, which reports it.
  if (!IndexOf(argument, n)) return false;
  switch (known) {
    case Name::Tr:
      isValue = true;
      // A trace's own failure is returned from here, with TraceSample's text.
      result = TraceSample(args, n, value, errorText);
      return true;
    case Name::Tb: {
      // Any doubt about a buffer goes to General, whose BufferSample writes the matching error, or
      // 0 when there is no sample index.
      if (n < 1 || n > Buffers_TraceBuffer || args.index < 0) return false;
      const float* samples = static_cast<const float*>(BufferInstance_TraceBuffer[n - 1]);
      if (samples == nullptr || args.index >= Current_TraceBuffer[n - 1].points) return false;
      isValue = true;
      value = double(samples[args.index]);
      return true;
    }
    case Name::V:
      if (n < 1 || n > Values_ParserProcs) return false;
      isValue = true;
      value = Settings_Setup.Value[n - 1];
      return true;
    default:
      return false;
  }
}

}  // namespace

bool ParserExtension_ParserProcs(bool scanning, ConstStringRef name, ConstStringRef text, int32_t& position,
                                 double argument, bool& isValue, double& value, StringRef errorText,
                                 void* extensionData) {
  const auto* args = static_cast<const ParserExtensionArgs*>(extensionData);
  bool result = false;
  // The fast path is tried only with extension data and trace variables on; when it answers,
  // result is the whole answer.
  if (args != nullptr && args->traceVars &&
      Frequently(scanning, name, text, position, argument, isValue, value, errorText, *args, result)) {
    return result;
  }
  return General(scanning, name, text, position, argument, isValue, value, errorText, extensionData);
}

void InitExtensionArgs_ParserProcs(ParserExtensionArgs& args) {
  // All fields go back to their defaults, then the offline lookup is set, so TraceSample has a
  // procedure unless a caller installs another.
  args = ParserExtensionArgs{};
  args.traceCountToData = Offline_TraceCountToDataAdr_ParserProcs;
}

bool OnlinePulsed_TraceCountToDataAdr_ParserProcs(int32_t traceCount, SweepRecord* sweep, TraceRecord*& trace,
                                                  float*& data, int32_t& points, StringRef errorText) {
  trace = nullptr;
  data = nullptr;
  // Trace math also names the four trace buffers by their trace counts
  // 33..36; this procedure serves it as well as the equations.
  const int32_t buffer = Target_TraceBuffer(traceCount);
  // Counts that name a trace buffer are served from that buffer; all other counts come from the
  // sweep's trace.
  if (buffer >= 0) {
    trace = Trace_TraceBuffer(buffer);
    if (trace == nullptr) return FailNumbered(errorText, "Trace-", traceCount, " not found");
    data = static_cast<float*>(BufferInstance_TraceBuffer[buffer]);
    const int32_t available = Current_TraceBuffer[buffer].points;
    // points in: the points wanted, 0 meaning all; out: at most what the buffer holds, e.g. asking
    // 101 of 50 gives 50.
    if (points == 0 || points > available) points = available;
    return true;
  }
  if (sweep == nullptr || !TraceCountToTrace_Display(sweep, traceCount, trace) || trace == nullptr) {
    trace = nullptr;
    return FailNumbered(errorText, "Trace-", traceCount, " not found");
  }
  data = trace->SampleBuffer;
  // Never more than the samples in memory.
  const int32_t available = data != nullptr ? std::min(trace->DataPoints, trace->LoadedPoints) : 0;
  if (points == 0 || points > available) points = available;
  return true;
}

bool Offline_TraceCountToDataAdr_ParserProcs(int32_t traceCount, SweepRecord* sweep, TraceRecord*& trace,
                                             float*& data, int32_t& points, StringRef errorText) {
  trace = nullptr;
  data = nullptr;
  // The request is not used; points comes back as the trace's DataPoints.
  points = 0;
  if (sweep == nullptr || !TraceCountToTrace_Display(sweep, traceCount, trace) || trace == nullptr) {
    trace = nullptr;
    return FailNumbered(errorText, "Trace-", traceCount, " not found");
  }
  auto* series = static_cast<SeriesRecord*>(GetParent_Tree(sweep));
  // The display's copy of the samples is used when it has one.
  data = GetTraceData_Display(series, sweep, trace, false);
  if (data == nullptr) {
    void* area = nullptr;
    int32_t bytes = 0;
    bool hadIt = false;
    // Otherwise a temporary buffer for this trace count is used; when hadIt reports that it
    // existed already, it is used as it stands, without loading.
    if (!Get_TempBuffer(trace, traceCount, area, bytes, hadIt) || area == nullptr)
      return FailNumbered(errorText, "Out of memory while allocating buffer for trace-", traceCount, "");
    data = static_cast<float*>(area);
    if (!hadIt) {
      // The load is bounded by the largest sample count, the floats the area holds and the trace's
      // points: 1000 points, 4000 bytes and a maximum of 10000 load 1000.
      const int32_t most = std::min<int32_t>(State_StimBase.MaxSamplePoints, bytes / int32_t(sizeof(float)));
      // Never negative, even for a negative DataPoints.
      const int32_t count = std::max<int32_t>(0, std::min<int32_t>(trace->DataPoints, most));
      // The trace lends its buffer fields to the area for the load only.
      float* const buffer = trace->SampleBuffer;
      BufferDescriptor* const heap = trace->SampleHeap;
      const int32_t loaded = trace->LoadedPoints;
      // With SampleBuffer pointing at the area and SampleHeap cleared, LoadTrace_DataFile reads
      // into the area; all three fields, LoadedPoints too, are restored whether it succeeds or
      // not.
      trace->SampleBuffer = data;
      trace->SampleHeap = nullptr;
      const bool ok = LoadTrace_DataFile(sweep, trace, nullptr, count, 0, false, false);
      trace->SampleBuffer = buffer;
      trace->SampleHeap = heap;
      trace->LoadedPoints = loaded;
      if (!ok) {
        // No pointer into an area that failed to load is handed back.
        data = nullptr;
        return FailNumbered(errorText, "Trace-", traceCount, " failed to load");
      }
    }
  }
  points = trace->DataPoints;
  return true;
}

void WriteHelp_ParserProcs(ConstStringRef title, bool traceVars, bool ampl) {
  const auto line = [](const char* text) { WriteLine_TermIO(ConstStringRef(text, int32_t(std::char_traits<char>::length(text)))); };
  line("");
  // The title and " - " end up on one line, since the title is written without a line end.
  WriteString_TermIO(title);
  line(" - ");
  line("Operations:");
  line("   +, -, *, /, ^ (power), % (remainder)");
  line("   & (and), nor, or, xor (bit operations)");
  line("   >, <, = (boolean operations: true=1, false=0)");
  line("   abs, rad, deg, round, trunc, ceil, floor");
  line("   exp, sqrt, ln, log");
  line("   sin, cos, tan, asin, acos, atan");
  line("   random");
  line("   f[i] (i = analysis function index, 1..n)");
  line("   p[i] (i = amplifier parameter index, 1..n)");
  line("   v[i] (i = value index, 1..n)");
  // The icon example follows the environment's way of combining names.
  line(CombinedNames_MacEnv ? "   icon[icon descriptor], e.g. icon[E VHold]"
                            : "   icon[icon descriptor], e.g. icon[Amplifier_VHold]");
  if (ampl) line("   ampl = the given amplitude");
  if (traceVars) {
    line("   x = trace x-value, i.e. 'x-axis value = x-start + index * x-increment'");
    line("   y = trace y-value, i.e. 'amplitude'");
    line("   Q = integral up to the respective index,");
    line("        i.e. SUM ( y[i] + y[i-1] ) / 2 * dx");
    line("   dt = differential between present and preceding y-value,");
    line("        i.e. ( y[i] - y[i-1] ) / dx");
    line("   i = the given x-axis index");
    line("   tr[i] = the y-value of trace with trace-count i, or given trace-ID");
    line("   tb[i] = the y-value of i'th buffer");
  }
  line("Constants:");
  line("   e, pi");
  line("Standard operation priorities and bracketing");
  line("Example:");
  line("   pi + 1.23*sqrt(4^2)");
  line("Special case:");
  line("   @ as the first character will replace the given label");
  line("   by the formula in the equation file with that label.");
}

void Trim_ParserProcs(StringRef s) {
  // Spaces are cut before tabs, so " \tx" loses both; at the end only spaces are cut.
  TrimLeading_Strings(s, ' ');
  TrimLeading_Strings(s, '\t');
  TrimTrailing_Strings(s, ' ');
}

void InitModule_ParserProcs() {
  // Until this runs, the hooks do not reach these procedures; trace math then uses the online
  // lookup for its operands, trace buffers included.
  Hook_ParserExtension_ParserProcs = ParserExtension_ParserProcs;
  Hook_OnlinePulsed_TraceCountToDataAdr_ParserProcs = OnlinePulsed_TraceCountToDataAdr_ParserProcs;
  OperandToTraceAdr_TraceMath = OnlinePulsed_TraceCountToDataAdr_ParserProcs;
}
