// One analysis run per sweep: the three entry points, the choice of the method,
// and the evaluation of every function of the method in order, with the kinds
// that are computed from the sweep's records and from other functions' results.
#include "analysis/OnlineRun.h"

#include <cmath>
#include <cstring>
#include <limits>

#include "analysis/OnlineBase.h"
#include "analysis/OnlineFill.h"
#include "analysis/OnlineFit.h"
#include "analysis/OnlineGraphs.h"
#include "analysis/OnlineRunInternal.h"
#include "analysis/ParametricPlot.h"
#include "acquisition/StimRun.h"
#include "acquisition/TraceBuffer.h"
#include "datafiles/TreeProcs.h"
#include "datafiles/Pulsed.h"
#include "dialogs/DialogUt.h"
#include "protocols/ProtRunProcs.h"
#include "display/Display.h"
#include "runtime/Decode.h"
#include "runtime/LongMath.h"
#include "runtime/Parser.h"
#include "runtime/RealTime.h"
#include "runtime/Strings.h"
#include "runtime/TermIO.h"
#include "stimulus/Stim.h"
#include "stimulus/StimDecode.h"
#include "stimulus/StimGen.h"
#include "storage/SECMProcs.h"
#include "storage/Setup.h"
#include "storage/StimBase.h"
#include "storage/Tree.h"

// Set by each run to "first sweep and series start allowed". While it is TRUE, StimulusAbscissa
// copies the DAC unit, OperatorMode clears the unit and names an unnamed function, and
// GetOnlinePtr may choose a method. It starts TRUE.
bool NewSeries_OnlineRun = true;
// Starts TRUE and is set FALSE after each draw. While it is TRUE, the next run recomputes the
// active graphs, may reset the sweep count and time origin, and marks graphs for clearing, as it
// also does at a new series with WipeAtStart.
bool Cleared_OnlineRun = true;
// Counts runs since the last reset. DoAnalysis raises it before evaluating and lowers it again for
// an uncounted run. It is the abscissa of kind 52 and of any other kind reaching SweepAbscissa's
// default.
int32_t SweepNumber_OnlineRun = 0;
// The Time of the sweep at the last reset of the count, so abscissa kind 1 is 0.0 for that sweep.
double TimeStart_OnlineRun = 0.0;
bool Plotted1_OnlineRun = false;
bool Plotted2_OnlineRun = false;
// Holds the send flag only while OnlineAnalysis_OnlineRun or OfflineAnalysis_OnlineRun runs, and
// is 0 otherwise.
uint8_t SendAnalysiMode_OnlineRun = 0;

namespace {

// Without the Analysis dialog the method of that name (letter case ignored)
// becomes the working pool's current method.
bool SelectByName(ConstStringRef name) {
  // An empty name never matches. Letter case is ignored by EqualCap_Strings.
  if (OnlineRoot_OnlineBase == nullptr || name.Chars[0] == '\0') return false;
  for (int32_t n = 1; n <= Entries_Tree(OnlineRoot_OnlineBase); ++n) {
    auto* method = static_cast<MethodRecord*>(Get_Tree(OnlineRoot_OnlineBase, n));
    if (method == nullptr || !EqualCap_Strings(ConstStringRef(method->Name), name)) continue;
    OnlineMethod_OnlineBase = method;
    // The offset is lowered only when the method would lie above the visible list. Example: method
    // 3 with offset 5 gives offset 2 and active index 1. With offset 0, the active index is 3.
    if (n - MethodScrollOffset_OnlineBase < 1) MethodScrollOffset_OnlineBase = n - 1;
    ActiveMethodIndex_OnlineBase = n - MethodScrollOffset_OnlineBase;
    return true;
  }
  return false;
}
// Returning 0.0 makes the lock-in kind in StimulusAbscissa stay NaN.
double NoLockIn(StimChannelRecord*) { return 0.0; }

}  // namespace

// Defaults the hook pointers hold until something assigns other functions to them.
bool (*Hook_SelectAnalysis_OnlineDialog)(ConstStringRef) = SelectByName;
double (*Hook_GetLockInCycle_LockIn)(StimChannelRecord*) = NoLockIn;

// ---- Accessors of the current method ----

namespace onlinerun {

// nullptr when GetFunction_OnlineFill reports no function n. AnalyzeSweep stops at the first such
// number.
FunctionRecord* Function(int32_t n) {
  FunctionRecord* function = nullptr;
  return GetFunction_OnlineFill(n, function) ? function : nullptr;
}

// nullptr without a current method or for g outside 0..Graphs_OnlineRun-1.
GraphRecord* Graph(int32_t g) {
  if (OnlineMethod_OnlineBase == nullptr || g < 0 || g >= Graphs_OnlineRun) return nullptr;
  return &OnlineMethod_OnlineBase->Graphs[g];
}

// The X or Y scaling record of graph g, with the same nullptr cases as Graph.
ScalingRecord* Scaling(int32_t g, bool isX) {
  GraphRecord* graph = Graph(g);
  if (graph == nullptr) return nullptr;
  return isX ? &graph->XScaling : &graph->YScaling;
}

}  // namespace onlinerun

namespace {

using onlinerun::Function;

// Every kind that cannot produce a value stores this NaN, which IsValidNumber_LongMath then
// rejects as an operand.
constexpr double NaN() { return std::numeric_limits<double>::quiet_NaN(); }


// Kinds that EvaluateFunction hands to EvaluateTrace_OnlineRun. None of them appears in the
// parameter lists tested after this one.
bool IsTraceMeasurement(uint8_t kind) {
  return (kind >= 7 && kind <= 16) || kind == 53 || kind == 66 || kind == 75 || kind == 76 || kind == 77 ||
         kind == 79 || (kind >= 84 && kind <= 95) || kind == 98 || kind == 99 || (kind >= 102 && kind <= 105);
}

// Kinds evaluated by OperatorMode.
bool IsOperator(uint8_t kind) {
  return (kind >= 29 && kind <= 38) || kind == 65 || kind == 73 || kind == 74;
}

// Among the operator kinds, only these read both operands. The rest use the right operand alone.
bool IsTwoOperand(uint8_t kind) { return (kind >= 29 && kind <= 32) || kind == 65; }

// The header name of a function's columns.
void Store(FunctionRecord& f, double value, bool isInteger = false) {
  // The value goes into the result matrix under the function's AutoName and Unit.
  PutInMatrix_OnlineRun(f, value, isInteger, ConstStringRef(f.AutoName), ConstStringRef(f.Unit));
}

// The result of a lower-numbered function of this sweep; NaN for the others,
// whose results are not known yet.
double ResultOf(int32_t n, int32_t current) { return n >= 1 && n < current ? GetLastResult_OnlineRun(n) : NaN(); }

// nullptr for a null sweep or when TraceCountToTrace_Display finds no trace for the count.
TraceRecord* TraceOf(SweepRecord* sweep, int32_t traceCount) {
  TraceRecord* trace = nullptr;
  if (sweep == nullptr || !TraceCountToTrace_Display(sweep, traceCount, trace)) return nullptr;
  return trace;
}

// ---- Sweep abscissae ----

double SweepAbscissa(uint8_t kind, SeriesRecord* series, SweepRecord* sweep) {
  // Kind 0 gives the sweep's count, 2 and 3 give seconds since midnight, and 24 gives seconds
  // since the series began. Kind 52 reaches the default and gets the run counter.
  switch (kind) {
    case 0:
      return sweep->SweepCount;
    case 1:
      // Full time stamps: a series that runs over midnight keeps counting up.
      return sweep->Time - TimeStart_OnlineRun;
    case 2:
      return SecSinceMidnight_RealTime(sweep->Timer);
    case 3:
      return SecSinceMidnight_RealTime(sweep->Time);
    case 24:
      return sweep->Time - series->Time;
    default:
      return SweepNumber_OnlineRun;
  }
}

// ---- Stimulus abscissae ----

void StimulusAbscissa(FunctionRecord& f, SweepRecord* sweep, StimulationRecord* stimulation) {
  TraceRecord* trace = nullptr;
  StimChannelRecord* driving = nullptr;
  StimChannelRecord* recording = nullptr;
  StimSegmentRecord* segment = nullptr;
  int32_t number = 0;
  double value = NaN();
  // GetPointers_OnlineRun fills the trace, channels, segment and segment number. They are used
  // only when it succeeds and a segment exists; otherwise the value stays NaN.
  const bool found = GetPointers_OnlineRun(f, sweep, stimulation, trace, driving, recording, segment, number);
  if (found && segment != nullptr) {
    // The sweep's count selects the sweep-dependent durations and sample positions of the
    // stimulus.
    const int32_t n = sweep->SweepCount;
    switch (f.Kind) {
      case 4:
        value = SegmentAmplitude_OnlineFit(sweep, trace, stimulation, segment);
        // The unit is taken from the driving channel only at a new series, so later sweeps keep
        // it.
        if (NewSeries_OnlineRun) Assign_Strings(StringRef(f.Unit), ConstStringRef(driving->DacUnit));
        break;
      case 5:
        value = SegmentDuration_StimDecode(n, stimulation, driving, segment);
        break;
      case 6: {
        StimSegmentRecord* before = number > 1 ? Segment_Stim(driving, number - 1) : nullptr;
        const double duration = SegmentDuration_StimDecode(n, stimulation, driving, segment);
        // A slope is produced only for segment class 1 with a previous segment and a nonzero
        // duration. Example: amplitudes -0.08 before and -0.02 now over 0.1 give (-0.02 + 0.08) /
        // 0.1 = 0.6.
        if (segment->SegmentClass == 1 && before != nullptr && duration != 0.0)
          value = (SegmentAmplitude_OnlineFit(sweep, trace, stimulation, segment) -
                   SegmentAmplitude_OnlineFit(sweep, trace, stimulation, before)) /
                  duration;
        break;
      }
      case 26: {
        int32_t start = 0;
        int32_t count = 0;
        SegmentSamples_StimDecode(n, stimulation, driving, number, start, count);
        // Absolute time of the segment's first sample. Example: TimeOffset 2, XStart 0, XInterval
        // 0.0001 and start 500 give 2.05.
        value = trace->TimeOffset + trace->XStart + trace->XInterval * start;
        break;
      }
      case 54: {
        int32_t start = 0;
        int32_t count = 0;
        SegmentPoints_StimDecode(n, stimulation, driving, trace->XInterval, number, start, count);
        // Unlike kind 26, this time counts from the trace start with no offsets added.
        value = trace->XInterval * start;
        break;
      }
      default: {
        // Kind 68 arrives here. It takes the reciprocal of the lock-in cycle, and a zero or
        // invalid cycle leaves NaN.
        const double cycle = Hook_GetLockInCycle_LockIn(driving);
        if (cycle != 0.0 && IsValidNumber_LongMath(cycle)) value = 1.0 / cycle;
        break;
      }
    }
  }
  // The header is AutoName with the segment number appended when pointers were found. For example,
  // "Seg" and segment 3 give "Seg3".
  char name[48] = "";
  Assign_Strings(StringRef(name), ConstStringRef(f.AutoName));
  if (found) {
    char digits[16] = "";
    Integer_Decode(number, StringRef(digits), 0);
    Concat_Strings(StringRef(name), ConstStringRef(digits));
  }
  PutInMatrix_OnlineRun(f, value, false, ConstStringRef(name), ConstStringRef(f.Unit));
}

// ---- Values stored with the trace, the sweep and the series ----

// The trace record keeps the lock-in results in its auxiliary reals (CM, GM,
// GS, phase) and the T-count in its third auxiliary integer.
double TraceParameter(const FunctionRecord& f, SweepRecord* sweep) {
  // NaN when the function's trace count names no trace of the sweep.
  TraceRecord* t = TraceOf(sweep, f.TraceCount);
  if (t == nullptr) return NaN();
  switch (f.Kind) {
    case 17:
      return t->CSlow;
    case 18:
      // For program kinds 0 and 1 the reciprocal of GSeries is returned, or 0.0 when GSeries is
      // not positive. Other programs get GSeries as stored.
      if (ProgramKind_StimBase == 0 || ProgramKind_StimBase == 1) return t->GSeries > 0.0 ? 1.0 / t->GSeries : 0.0;
      return t->GSeries;
    case 21:
      return t->TraceAuxReals[0];
    case 22:
      return t->TraceAuxReals[1];
    case 23:
      return t->TraceAuxReals[2];
    case 67:
      return t->TraceAuxReals[3];
    case 55:
      return t->CellPotential;
    case 56:
      return t->SealResistance;
    case 57:
      return t->RsValue;
    case 58:
      return t->GLeak;
    case 59:
      return t->MConductance;
    case 62:
      return t->InternalSolution;
    case 63:
      return t->ExternalSolution;
    case 71:
      return SolutionToValue_OnlineFit(t, true);
    case 72:
      return SolutionToValue_OnlineFit(t, false);
    case 80:
      return t->XPosition;
    case 81:
      return t->YPosition;
    case 82:
      return t->ZPosition;
    // Kind 83 is the only dispatched kind that reaches this default.
    default:
      return t->TraceAuxInt3;
  }
}

// Kind 64 is the only dispatched kind that reaches the default, DigitalIn.
double SweepParameter(uint8_t kind, SweepRecord* sweep) {
  switch (kind) {
    case 19:
      return sweep->User1;
    case 20:
      return sweep->User2;
    case 60:
      return sweep->Temperature;
    case 61:
      return sweep->PipettePressure;
    default:
      return sweep->DigitalIn;
  }
}

double ScanParameter(const FunctionRecord& f, int32_t n, SeriesRecord* series, SweepRecord* sweep) {
  // The series holds its scan record as the data file's reader converted it.
  SecmScanRecord scan{};
  // The raw bytes of the series' scan parameters are copied into a zeroed local record.
  std::memcpy(&scan, series->ScanParams, sizeof scan);
  const double column = scan.matrixXIndex;
  const double row = scan.matrixYIndex;
  // Kinds 96 and 97 need no group or trace: they return the column and row index directly.
  if (f.Kind == 96) return column;
  if (f.Kind == 97) return row;
  auto* group = static_cast<GroupRecord*>(GetParent_Tree(series));
  if (group == nullptr) return NaN();
  const double left = ResultOf(f.LeftOperand, n);
  // Kind 100 adds the left operand's result. Example: row 2, MatrixHeight 10, GraphdX 0.5 and left
  // 1 give 2·5 + 1 = 11.
  if (f.Kind == 100) return row * (group->MatrixHeight * Settings_Setup.GraphdX) + left;
  TraceRecord* t = TraceOf(sweep, f.TraceCount);
  // Kind 101 needs a trace and a nonzero MatrixWidth, since it divides by it.
  if (t == nullptr || group->MatrixWidth == 0.0) return NaN();
  // Example: YRange 2, height 10, width 5, GraphdY 1, row 3 and left 0 give 2·2·1·3 = 12.
  return t->YRange * (group->MatrixHeight / group->MatrixWidth) * Settings_Setup.GraphdY * row + left;
}

// ---- Constant, operators, equation ----

double ConstantValue(const FunctionRecord& f) { return GetConstantValue_OnlineRun(f.SourceValue, f.Constant); }

// Kinds 29–32 combine a and b, kind 65 reaches the default, and all others use only b. Division by
// zero and logarithms of non-positive values follow IEEE rules.
double Operate(uint8_t kind, double a, double b) {
  switch (kind) {
    case 29:
      return a + b;
    case 30:
      return a - b;
    case 31:
      return a * b;
    case 32:
      return a / b;
    case 33:
      return std::fabs(b);
    case 34:
      return std::log10(b);
    case 35:
      return std::sqrt(b);
    case 36:
      return 1.0 / b;
    case 37:
      return 1.0 / std::log10(b);
    case 38:
      return 1.0 / std::sqrt(b);
    case 73:
      return std::atan(b);
    case 74:
      return 1.0 / std::atan(b);
    default: {
      // "a in b": bit a (mod 32) of b as a 16-bit word.
      const double word = std::round(b);
      const double bit = std::fmod(std::round(a), 32.0);
      if (!std::isfinite(word) || !std::isfinite(bit)) return NaN();
      // The word is reduced into 0..65535, so negative values wrap. Example: b = -1 gives 65535,
      // every bit set.
      const auto w = uint32_t(uint16_t(int64_t(std::fmod(word, 65536.0) + 65536.0) & 0xFFFF));
      // A negative bit index wraps by 32. Indices 16..31 always give 0 for a 16-bit word. Example:
      // a = 2, b = 5 (binary 101) gives 1.
      const int32_t k = int32_t(bit < 0 ? bit + 32.0 : bit);
      return (w >> k) & 1u ? 1.0 : 0.0;
    }
  }
}

void OperatorMode(FunctionRecord& f, int32_t n) {
  FunctionRecord* left = Function(f.LeftOperand);
  FunctionRecord* right = Function(f.RightOperand);
  // The result inherits the trace count of the right operand unless that is missing or a constant
  // (kind 28). Only the binary kinds 29–32 fall back to the left operand.
  if (right != nullptr && right->Kind != 28)
    f.TraceCount = right->TraceCount;
  else if (f.Kind >= 29 && f.Kind <= 32 && left != nullptr && left->Kind != 28)
    f.TraceCount = left->TraceCount;
  // Operands must be lower-numbered functions of this sweep, otherwise they are NaN.
  const double a = ResultOf(f.LeftOperand, n);
  const double b = ResultOf(f.RightOperand, n);
  double value = NaN();
  // Binary kinds need both operands valid; the others need only b.
  if (IsTwoOperand(f.Kind)) {
    if (IsValidNumber_LongMath(a) && IsValidNumber_LongMath(b)) value = Operate(f.Kind, a, b);
  } else if (IsValidNumber_LongMath(b)) {
    value = Operate(f.Kind, a, b);
  }
  // At a new series the unit is emptied and an unnamed function gets a generated name before the
  // value is stored.
  if (NewSeries_OnlineRun) {
    f.Unit[0] = '\0';
    if (f.Name[0] == '\0') FunctionName_OnlineFill(f);
  }
  Store(f, value);
}

// Passed to the parser as its data pointer so EquationExtension knows which results are available.
struct EquationContext {
  int32_t current;  // the function being evaluated
  int32_t referred;  // the last function f[i] named
};

// f[i] is the result of function i of this sweep; every other name goes to the
// program's analysis extension.
bool EquationExtension(bool scanning, ConstStringRef name, ConstStringRef text, int32_t& position, double argument,
                       bool& isValue, double& value, StringRef errorText, void* data) {
  // Only the exact name "F" is handled, and only while scanning. Its bracketed argument is parsed
  // as a plain number, which must be finite and below 1e6 in magnitude, and then rounded.
  auto* context = static_cast<EquationContext*>(data);
  if (scanning && Equal_Strings(name, ConstStringRef("F"))) {
    int32_t at = position;
    char inner[32] = "";
    if (ExtractArgumentsString_Parser(text, at, StringRef(inner), errorText)) {
      double index = 0.0;
      int32_t errorPosition = 0;
      char ignored[81] = "";
      if (StringToReal_Parser(ConstStringRef(inner), index, StringRef(ignored), errorPosition,
                              EmptyExtensionProc_Parser, nullptr) &&
          std::isfinite(index) && std::fabs(index) < 1e6) {
        const int32_t i = int32_t(std::lround(index));
        position = at;
        isValue = true;
        // Example: while evaluating function 5, F[3] gives function 3's result, while F[5] or F[7]
        // gives NaN.
        value = ResultOf(i, context->current);
        context->referred = i;
        return true;
      }
    }
    // A bracket that cannot be extracted or parsed stops the parse with this error text.
    isValue = false;
    Assign_Strings(errorText, ConstStringRef("Illegal function index"));
    return false;
  }
  // All other names go to the program's extension, which receives no context data.
  return Hook_ParserExtension_ParserProcs(scanning, name, text, position, argument, isValue, value, errorText,
                                          nullptr);
}

void EquationMode(FunctionRecord& f, int32_t n) {
  EquationContext context{n, 0};
  double value = NaN();
  char error[128] = "";
  int32_t position = 0;
  // On failure the alert names the parser's position plus one. Example: position 4 is reported as
  // "at position 5". The value stays NaN.
  if (!StringToReal_Parser(ConstStringRef(f.Equation), value, StringRef(error), position, EquationExtension,
                           &context)) {
    value = NaN();
    char line[200] = "";
    Assign_Strings(StringRef(line), ConstStringRef(error));
    Concat_Strings(StringRef(line), ConstStringRef(" at position "));
    char digits[16] = "";
    Integer_Decode(position + 1, StringRef(digits), 0);
    Concat_Strings(StringRef(line), ConstStringRef(digits));
    WriteAlertLine_TermIO(ConstStringRef(line));
  }
  // The trace count comes from the last F[i] named, when that function exists and is not a
  // constant.
  FunctionRecord* referred = Function(context.referred);
  if (referred != nullptr && referred->Kind != 28) f.TraceCount = referred->TraceCount;
  Store(f, value);
}

}  // namespace

// Lets an equation be tried against the results of functions below `function`, with the same F[i]
// rule as a run.
bool CheckEquation_OnlineRun(ConstStringRef equation, int32_t function, double& result, StringRef errorText,
                             int32_t& position) {
  EquationContext context{function, 0};
  position = 0;
  return StringToReal_Parser(equation, result, errorText, position, EquationExtension, &context);
}

namespace {

// An unknown kind writes no notebook line and stores NaN under the header "unknown".
void Unknown(FunctionRecord& f) {
  f.Notebook = false;
  PutInMatrix_OnlineRun(f, NaN(), false, ConstStringRef("unknown"), ConstStringRef(""));
}

// The tests run in order. Kinds 0 and 52 are stored as integers, and `k <= 3` catches only 1–3
// since 0 is taken first. Kind 68 joins the stimulus group and reaches its lock-in default.
void EvaluateFunction(FunctionRecord& f, int32_t n, SeriesRecord* series, SweepRecord* sweep,
                      StimulationRecord* stimulation) {
  const uint8_t k = f.Kind;
  if (k == 0 || k == 52) {
    Store(f, SweepAbscissa(k, series, sweep), true);
  } else if (k <= 3 || k == 24) {
    Store(f, SweepAbscissa(k, series, sweep));
  } else if (k == 4 || k == 5 || k == 6 || k == 26 || k == 54 || k == 68) {
    StimulusAbscissa(f, sweep, stimulation);
  } else if (IsTraceMeasurement(k)) {
    EvaluateTrace_OnlineRun(f, series, sweep, stimulation);
  } else if (k == 17 || k == 18 || (k >= 21 && k <= 23) || (k >= 55 && k <= 59) || k == 62 || k == 63 ||
             k == 67 || k == 71 || k == 72 || (k >= 80 && k <= 83)) {
    Store(f, TraceParameter(f, sweep));
  } else if (k == 19 || k == 20 || k == 60 || k == 61 || k == 64) {
    Store(f, SweepParameter(k, sweep));
  } else if (k == 96 || k == 97 || k == 100 || k == 101) {
    Store(f, ScanParameter(f, n, series, sweep));
  } else if (k == 28) {
    Store(f, ConstantValue(f));
  } else if (IsOperator(k)) {
    OperatorMode(f, n);
  } else if (k == 27) {
    EquationMode(f, n);
  } else {
    Unknown(f);
  }
}

// The matrix and texts are cleared and numbering restarts at 1. Functions 1, 2, ... are then
// evaluated in order until the first missing number, which is why each may use only earlier
// results. Notebook lines are written once if any function asked for them.
void AnalyzeSweep(SeriesRecord* series, SweepRecord* sweep, StimulationRecord* stimulation) {
  ClearResultMatrix_OnlineRun();
  ClearResultTexts_OnlineRun();
  ResultNumber_OnlineRun = 1;
  bool notebook = false;
  for (int32_t n = 1;; ++n) {
    FunctionRecord* f = Function(n);
    if (f == nullptr) break;
    f->ResultX = 0.0;
    EvaluateFunction(*f, n, series, sweep, stimulation);
    notebook = notebook || f->Notebook;
  }
  if (notebook) WriteNotebookLines_OnlineRun(sweep);
}

// ---- Method and series ----

void GetOnlinePtr(StimulationRecord* stimulation) {
  // A method is chosen only at a new series, with OnlineControl 1 or 2 and a stimulation naming an
  // analysis.
  const uint8_t mode = Settings_Setup.OnlineControl;
  if (!NewSeries_OnlineRun || (mode != 1 && mode != 2) || stimulation == nullptr) return;
  const ConstStringRef name(stimulation->AnalysisName);
  if (name.Chars[0] == '\0') return;
  if (Hook_SelectAnalysis_OnlineDialog(name)) return;
  // When the name is not in the working pool, a copy is fetched only in mode 2 and while
  // acquisition is not running; the name is then selected again.
  if (mode != 2 || AqRunning_StimRun) return;
  // Copied from the master pool, the method is there to be chosen.
  if (!Hook_CopyOnlinePlot_OnlineDialog(name)) {
    WriteAlertLine_TermIO("Allocation of Analysis-Plot failed");
    return;
  }
  Hook_SelectAnalysis_OnlineDialog(name);
}

// With MarkedOnly set, only marked sweeps count as listed.
bool Listed(void* sweep) { return !State_StimBase.MarkedOnly || GetMark_Tree(sweep); }

// Without MarkedOnly, the first sweep is entry 1. With it, the first is the one with no listed
// earlier sister.
bool IsFirstSweep(SweepRecord* sweep) {
  if (!State_StimBase.MarkedOnly) return GetEntry_Tree(sweep) == 1;
  for (void* s = LastSister_Tree(sweep); s != nullptr; s = LastSister_Tree(s))
    if (Listed(s)) return false;
  return true;
}

// The last sweep is the series' final entry, or with MarkedOnly the one with no listed later
// sister.
bool IsLastSweep(SeriesRecord* series, SweepRecord* sweep) {
  if (!State_StimBase.MarkedOnly) return GetEntry_Tree(sweep) == Entries_Tree(series);
  for (void* s = NextSister_Tree(sweep); s != nullptr; s = NextSister_Tree(s))
    if (Listed(s)) return false;
  return true;
}

// Results exist and an overlaid graph keeps them: no reset of the count and origin.
bool KeepsOverlay() {
  // Example: with results present, an active, overlaid graph not waiting to be cleared keeps the
  // count and time origin.
  if (ResultNumber_OnlineRun <= 0 || OnlineMethod_OnlineBase == nullptr) return false;
  for (int32_t g = 0; g < Graphs_OnlineRun; ++g)
    if (GraphDescr_OnlineGraphs[g].Active && OnlineMethod_OnlineBase->Graphs[g].Overlay &&
        !GraphDescr_OnlineGraphs[g].ClearPending)
      return true;
  return false;
}

// count keeps the run in SweepNumber_OnlineRun. plotOnly draws without evaluating and restores the
// ring indices. online sets IsOnlineAnalysis_OnlineBase for the run.
struct RunArgs {
  bool first;
  bool last;
  bool count;
  bool plotOnly;
  bool seriesStartAllowed;
  bool online;
};

// One run; FALSE when nothing was evaluated.
bool DoAnalysis(SeriesRecord* series, SweepRecord* sweep, StimulationRecord* stimulation, const RunArgs& a) {
  // Nothing runs without a working root, with OnlineControl 3, or for a null series or sweep.
  if (OnlineRoot_OnlineBase == nullptr || Settings_Setup.OnlineControl == 3 || series == nullptr ||
      sweep == nullptr)
    return false;
  bool saved = false;
  // Asynchronous updates stay blocked until one of the two restore calls below, and both return
  // paths pass through one of them.
  BlockAsyncUpdates_DialogUt(saved);
  IsOnlineAnalysis_OnlineBase = a.online;
  // A plot that forbids a series start never starts a new series.
  NewSeries_OnlineRun = a.first && a.seriesStartAllowed;
  GetOnlinePtr(stimulation);
  // Without a current method there is nothing to evaluate nor graphs to draw.
  if (OnlineMethod_OnlineBase == nullptr) {
    IsOnlineAnalysis_OnlineBase = false;
    RestoreAsyncUpdates_DialogUt(saved);
    return false;
  }
  if (Cleared_OnlineRun || (NewSeries_OnlineRun && Settings_Setup.WipeAtStart)) {
    bool used1 = false;
    bool used2 = false;
    SetActive_OnlineRun(used1, used2);
    if (!KeepsOverlay()) {
      TimeStart_OnlineRun = sweep->Time;
      SweepNumber_OnlineRun = 0;
    }
    // Every graph that is not both active and overlaid is marked to be cleared at its next draw.
    for (int32_t g = 0; g < Graphs_OnlineRun; ++g) {
      const bool overlay = OnlineMethod_OnlineBase->Graphs[g].Overlay;
      if (!(GraphDescr_OnlineGraphs[g].Active && overlay)) GraphDescr_OnlineGraphs[g].ClearPending = true;
    }
  }
  ++SweepNumber_OnlineRun;
  // The parametric points and offsets are gathered before the functions are evaluated.
  GetParametricPointsAndOffsets_OnlineRun(series, sweep, stimulation);
  const bool evaluated = !a.plotOnly;
  if (evaluated) AnalyzeSweep(series, sweep, stimulation);
  int32_t newest[Graphs_OnlineRun];
  int32_t lastIndex[Graphs_OnlineRun];
  // For plotOnly the ring indices are saved here and written back after DoDraw_OnlineRun, so each
  // graph's NewestIndex and LastIndex end up as before.
  if (a.plotOnly)
    for (int32_t g = 0; g < Graphs_OnlineRun; ++g) {
      newest[g] = GraphDescr_OnlineGraphs[g].NewestIndex;
      lastIndex[g] = GraphDescr_OnlineGraphs[g].LastIndex;
    }
  DoDraw_OnlineRun(series, nullptr, GetEntry_Tree(sweep), NewSeries_OnlineRun, false, a.last, a.plotOnly,
                   a.seriesStartAllowed, 1, 2);
  Cleared_OnlineRun = false;
  if (a.plotOnly)
    for (int32_t g = 0; g < Graphs_OnlineRun; ++g) {
      GraphDescr_OnlineGraphs[g].NewestIndex = newest[g];
      GraphDescr_OnlineGraphs[g].LastIndex = lastIndex[g];
    }
  // An uncounted run takes back its increment, so the next counted sweep gets the same number.
  if (!a.count && SweepNumber_OnlineRun > 0) --SweepNumber_OnlineRun;
  IsOnlineAnalysis_OnlineBase = false;
  RestoreAsyncUpdates_DialogUt(saved);
  // Always FALSE for plotOnly, which tells the callers to send no results.
  return evaluated;
}

}  // namespace

// ---- Entry points ----

void OnlineAnalysis_OnlineRun(SeriesRecord* series, SweepRecord* sweep, StimulationRecord* stimulation, bool first,
                              bool last) {
  // The send mode is set only for the duration of this call.
  SendAnalysiMode_OnlineRun = uint8_t(SendOnlineAnalysis_OnlineBase);
  // Replies carry the results of this sweep: nothing is sent when nothing was evaluated.
  if (DoAnalysis(series, sweep, stimulation, {first, last, true, false, true, true}))
    SendAnalysisResults_OnlineRun(ConstStringRef("GetOnlineAnalysis "), series, sweep);
  SendAnalysiMode_OnlineRun = 0;
}

// First comes from forceFirst or the MarkedOnly-aware sweep order; last is always computed from
// that order. The run is flagged as not online.
void OfflineAnalysis_OnlineRun(SeriesRecord* series, SweepRecord* sweep, StimulationRecord* stimulation,
                               bool forceFirst, bool countSweep) {
  if (series == nullptr || sweep == nullptr) return;
  SendAnalysiMode_OnlineRun = uint8_t(SendOfflineAnalysis_OnlineBase);
  const bool first = forceFirst || IsFirstSweep(sweep);
  const bool last = IsLastSweep(series, sweep);
  if (DoAnalysis(series, sweep, stimulation, {first, last, countSweep, false, true, false}))
    SendAnalysisResults_OnlineRun(ConstStringRef("GetOfflineAnalysis "), series, sweep);
  SendAnalysiMode_OnlineRun = 0;
}

// Only draws: it counts nothing, never marks a last sweep, and sends nothing. The first sweep is
// sweep count 1 of a run that may start a series.
void OnlinePlot_OnlineRun(SeriesRecord* series, SweepRecord* sweep, StimulationRecord* stimulation,
                          bool seriesStart) {
  if (sweep == nullptr) return;
  const bool first = seriesStart && sweep->SweepCount == 1;
  DoAnalysis(series, sweep, stimulation, {first, false, false, true, seriesStart, true});
}

// A graph is active when GraphActive_OnlineGraphs accepts it and at least one of its entries is
// active. Only active graphs mark windows 1 and 2 as used.
void SetActive_OnlineRun(bool& window1Used, bool& window2Used) {
  window1Used = false;
  window2Used = false;
  for (int32_t g = 0; g < Graphs_OnlineRun; ++g) {
    GraphDescriptor& d = GraphDescr_OnlineGraphs[g];
    d.Active = false;
    if (!GraphActive_OnlineGraphs(g)) continue;
    const GraphRecord& graph = OnlineMethod_OnlineBase->Graphs[g];
    for (const EntryRecord& e : graph.Entries) d.Active = d.Active || e.Active;
    if (!d.Active) continue;
    if (OnlineRoot_OnlineBase->GraphWindow[g] == 1) window1Used = true;
    if (OnlineRoot_OnlineBase->GraphWindow[g] == 2) window2Used = true;
  }
}

bool IsParametric_OnlineRun(int32_t graph) {
  GraphRecord* g = onlinerun::Graph(graph);
  // FALSE when the graph number is out of range, there is no method, or the graph is not active.
  return g != nullptr && GraphActive_OnlineGraphs(graph) && IsParametric_ParametricPlot(*g);
}

bool HasParametric_OnlineRun() {
  for (int32_t g = 0; g < Graphs_OnlineRun; ++g)
    if (IsParametric_OnlineRun(g)) return true;
  return false;
}

// FALSE for the stimulus abscissa kinds except 68.
bool UseYSegment_OnlineRun(const FunctionRecord& function) {
  const uint8_t k = function.Kind;
  return !(k == 4 || k == 5 || k == 6 || k == 26 || k == 54);
}

// ---- Seams of the folders below ----

namespace {

// The replay and the acquisition name the sweep's count; the first sweep of a
// series starts it.
void OnlineFromBelow(void* series, void* sweep, void* stimulation, int32_t sweepCount, bool last) {
  // The run starts a series exactly when the sweep count is 1.
  OnlineAnalysis_OnlineRun(static_cast<SeriesRecord*>(series), static_cast<SweepRecord*>(sweep),
                           static_cast<StimulationRecord*>(stimulation), sweepCount == 1, last);
}

void OfflineFromBelow(void* series, void* sweep, void* stimulation, bool firstOfSeries, bool countSweep) {
  OfflineAnalysis_OnlineRun(static_cast<SeriesRecord*>(series), static_cast<SweepRecord*>(sweep),
                            static_cast<StimulationRecord*>(stimulation), firstOfSeries, countSweep);
}

}  // namespace

void InstallHooks_OnlineRun() {
  // Installs the entry points for the acquisition and replay code and for the protocols.
  Hook_OnlineAnalysis_OnlineRun = OnlineFromBelow;
  Hook_OfflineAnalysis_OnlineRun = OfflineFromBelow;
  Hook_HasParametric_OnlineRun = HasParametric_OnlineRun;
  Hook_OnlinePlot_OnlineRun = OnlinePlot_OnlineRun;
  Hook_ClearGraphs_OnlineRun = ClearGraphs_OnlineRun;
  // The protocols' IF and Value events read the last results.
  Hook_GetLastResult_OnlineRun = GetLastResult_OnlineRun;
}
