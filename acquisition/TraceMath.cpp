/*
 * Evaluates an equation over whole traces and writes the result into the target trace's samples.
 * Text that starts with a double quote goes through a hook to a per-point formula evaluator. Any
 * other text is first rewritten by a priority pass that brackets runs of * and /, then scanned
 * once with a stack of bracket levels. Each level holds either a scalar value or an operand code
 * and combines its operands point by point into its own buffer: codes from 1 up are trace numbers
 * and buffer numbers plus 32, and codes of 0 or below name a level's buffer. Operand samples come
 * through a resolver pointer that Compute_TraceMath sets for a single call and then restores. With
 * a null sweep only the syntax is checked.
 */
#include "acquisition/TraceMath.h"

#include <cmath>
#include <cstring>

#include "acquisition/StimRun.h"
#include "acquisition/TraceBuffer.h"
#include "datafiles/Pulsed.h"
#include "datafiles/TreeProcs.h"
#include "runtime/Buffer.h"
#include "runtime/Decode.h"
#include "runtime/EncodeNext.h"
#include "runtime/LongMath.h"
#include "runtime/Parser.h"
#include "runtime/VectorReal.h"
#include "storage/Setup.h"
#include "storage/StimBase.h"

// Level 0 works directly in the target's samples. Each "(" opens the next level, and that level's
// buffer is carved from TempStack_TraceMath.
MathLevel ParserStack_TraceMath[ParserLevels_TraceMath] = {};
int32_t ParserIndex_TraceMath = 0;
// Entry 0 is the target's samples and entry 1 the program's scratch vector. Entries from 2 up are
// heap blocks that are kept between calls. TempIndex_TraceMath is the entry that currently hands
// out space.
TempStackEntry TempStack_TraceMath[ParserLevels_TraceMath] = {};
int32_t TempIndex_TraceMath = 0;

namespace {

// This is the default resolver. A trace count that Target_TraceBuffer maps to a buffer gives that
// buffer's trace and block; otherwise the trace is looked up in the sweep. A requested points of
// 0, or more than available, becomes the available count: with 500 loaded, 0 gives 500 and 200
// stays 200.
bool SweepTraceData(int32_t traceCount, SweepRecord* sweep, TraceRecord*& trace, float*& data, int32_t& points,
                    StringRef message) {
  trace = nullptr;
  data = nullptr;
  int32_t available = 0;
  const int32_t buffer = Target_TraceBuffer(traceCount);
  if (buffer >= 0) {
    trace = Trace_TraceBuffer(buffer);
    if (trace != nullptr) {
      data = static_cast<float*>(BufferInstance_TraceBuffer[buffer]);
      available = Current_TraceBuffer[buffer].points;
    }
  } else if (sweep != nullptr) {
    trace = static_cast<TraceRecord*>(Hook_TraceCountToTrace_Display(sweep, traceCount));
    if (trace != nullptr) {
      data = trace->SampleBuffer;
      available = trace->LoadedPoints;
    }
  }
  if (trace == nullptr) {
    Assign_Strings(message, "Trace-");
    Integer_Decode(traceCount, message, 0);
    Concat_Strings(message, " not found");
    return false;
  }
  if (points == 0 || points > available) points = available;
  return true;
}


// This bounds the priority pass's output to 127 characters plus the terminator, and every index
// into the expansion text is checked against it.
constexpr int32_t ExpansionSize = 128;
// Trace operands are numbered 1 to 36.
constexpr int32_t TraceCounts = 36;
constexpr char Prefix[] = "Math. Error: ";

// Only ASCII letters are raised.
char Upper(char c) { return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c; }

bool Fail(StringRef message, const char* text) {
  Assign_Strings(message, Prefix);
  Concat_Strings(message, ConstStringRef(text, int32_t(std::strlen(text))));
  return false;
}

// ---- Priority pass ----

struct Expansion {
  ConstStringRef in{"", 0};
  int32_t i = 0;
  char out[ExpansionSize] = {};
  int32_t o = 0;
};

// Reading past High gives the end of the text.
char InputAt(const Expansion& e) { return e.i <= e.in.High ? e.in.Chars[e.i] : '\0'; }

// One bracket depth; ends at the text's end, ";" (terminator handed back) or
// after copying its ")". FALSE when the expansion overflows. Letters keep the
// case they were typed in: numbers are read as typed ("5m" is 5 milli), and
// the evaluator compares operand letters without regard to case.
bool ExpandDepth(Expansion& e, char& terminator) {
  // open tells whether a "(" has been placed at mark for a run of * and /. mark is the position of
  // the space written after the latest + or -.
  bool open = false;
  int32_t mark = -1;
  for (;;) {
    // This keeps room for up to two more characters plus the terminator.
    if (e.o + 2 >= ExpansionSize - 1) return false;
    const char c = InputAt(e);
    if (c == '\0' || c == ';') {
      if (open) e.out[e.o++] = ')';
      e.out[e.o] = '\0';
      terminator = c;
      return true;
    }
    // A nested bracket is copied by recursion. If it stopped at the text's end or ";" instead of
    // its ")", this depth closes too and passes that terminator up.
    if (c == '(') {
      e.out[e.o++] = '(';
      ++e.i;
      char inner = ')';
      if (!ExpandDepth(e, inner)) return false;
      if (inner != ')') {
        if (e.o + 1 >= ExpansionSize) return false;
        if (open) e.out[e.o++] = ')';
        e.out[e.o] = '\0';
        terminator = inner;
        return true;
      }
      continue;
    }
    if (c == ')') {
      e.out[e.o++] = ')';
      if (open) e.out[e.o++] = ')';
      e.out[e.o] = '\0';
      ++e.i;
      terminator = ')';
      return true;
    }
    // The first * or / after a sign turns the space written after that sign into "(". Trace of
    // "T1+T2*3": "T1+ " is written with mark 3, then "T2", then "*" sets out[3] to "(", and the
    // end adds ")", giving "T1+(T2*3)". A sign at the very start leaves mark at 1, so no bracket
    // opens there.
    if (c == '*' || c == '/') {
      if (!open && mark >= 2) {
        e.out[mark] = '(';
        open = true;
      }
      e.out[e.o++] = c;
      ++e.i;
      continue;
    }
    // A sign closes any open bracket and leaves a space as the placeholder for the next one.
    if (c == '+' || c == '-') {
      if (open) {
        e.out[e.o++] = ')';
        open = false;
      }
      e.out[e.o++] = c;
      e.out[e.o++] = ' ';
      mark = e.o - 1;
      ++e.i;
      // One space typed after the sign is skipped so it is not copied as well.
      if (InputAt(e) == ' ') ++e.i;
      continue;
    }
    e.out[e.o++] = c;
    ++e.i;
  }
}

// ---- Evaluation ----

struct Evaluation {
  const char* s;
  int32_t i;
  SweepRecord* sweep;
  bool first;
  int32_t target;
  int32_t points;
  StringRef message;
};

MathLevel& Level() { return ParserStack_TraceMath[ParserIndex_TraceMath]; }

// Positions outside the expansion read as the end of the text.
char At(const Evaluation& ev, int32_t k) { return (k >= 0 && k < ExpansionSize) ? ev.s[k] : '\0'; }

// The run of decimal digits after the letter at i (none = 0); i is left on
// the last digit. Overlong runs count as out of every range.
int32_t ReadIndex(Evaluation& ev) {
  int32_t n = 0;
  while (At(ev, ev.i + 1) >= '0' && At(ev, ev.i + 1) <= '9') {
    ++ev.i;
    // Capping n keeps the multiplication from overflowing. "T1234567" still gives a value above
    // 100000, which every range check rejects.
    if (n < 100000) n = n * 10 + (ev.s[ev.i] - '0');
  }
  return n;
}

// The samples of an operand code: a trace through the resolver, or a level's
// buffer. n may be lowered by the resolver.
bool Fetch(Evaluation& ev, int32_t code, const float*& data, int32_t& n) {
  // A level's code is the negated level index, so 0 is level 0, whose buffer is the target.
  if (code <= 0) {
    data = ParserStack_TraceMath[-code].Buffer;
    return data != nullptr || Fail(ev.message, "operand has no data.");
  }
  TraceRecord* trace = nullptr;
  float* found = nullptr;
  if (!OperandToTraceAdr_TraceMath(code, ev.sweep, trace, found, n, ev.message)) return false;
  if (found == nullptr || trace == nullptr) return Fail(ev.message, "trace index points to no trace.");
  data = found;
  return true;
}

// Any other operation divides.
double Apply(char op, double a, double b) {
  switch (op) {
    case '+': return a + b;
    case '-': return a - b;
    case '*': return a * b;
    default: return a / b;
  }
}

// result[i] := left op right over the level's points, where a shifted operand
// k contributes its sample i + k and points without a partner become NaN.
bool Combine(Evaluation& ev, MathLevel& level, double rightValue) {
  const bool leftScalar = level.Operand1 == ScalarOperand_TraceMath;
  const bool rightScalar = level.Operand2 == ScalarOperand_TraceMath;
  const int32_t kL = leftScalar ? 0 : level.Shift1;
  const int32_t kR = rightScalar ? 0 : level.Shift2;
  // The shifts are cleared so that the combined result, which is now the level's left operand, is
  // used unshifted.
  level.Shift1 = 0;
  level.Shift2 = 0;
  // Without a sweep only the syntax is checked.
  if (ev.sweep == nullptr) return true;
  float* dest = level.Buffer;
  int32_t n = level.Points;
  const float* L = nullptr;
  const float* R = nullptr;
  if (!leftScalar && !Fetch(ev, level.Operand1, L, n)) return false;
  if (!rightScalar && !Fetch(ev, level.Operand2, R, n)) return false;
  if (dest == nullptr) return Fail(ev.message, "target trace has no data.");
  // n is by now the smallest of the level's points and what the resolver found for each operand.
  if (n > level.Points) n = level.Points;
  // This is only an error when some shift is set. With n = 100, a shift of 100 or of -100 fails.
  if (std::abs(int64_t(kL)) >= n || std::abs(int64_t(kR)) >= n) {
    if (kL != 0 || kR != 0) return Fail(ev.message, "shift of at least the point count.");
  }
  // lo and hi bound the points where every operand has a partner. With n = 10, kL = 2 gives hi =
  // 8, so points 8 and 9 become NaN; kR = -3 gives lo = 3, so points 0 to 2 become NaN.
  int32_t lo = 0, hi = n;
  for (int32_t k : {kL, kR}) {
    if (k < 0 && -k > lo) lo = -k;
    if (k > 0 && n - k < hi) hi = n - k;
  }
  const float nan = float(NaN_LongMath);
  for (int32_t j = 0; j < lo && j < n; ++j) dest[j] = nan;
  for (int32_t j = hi < 0 ? 0 : hi; j < n; ++j) dest[j] = nan;
  const char op = level.Operation;
  const double leftValue = level.Value;
  // A level result combined into its own buffer with a shift towards the
  // start would read points it already wrote: go backwards then.
  const bool backwards = (L == dest && kL < 0) || (R == dest && kR < 0);
  auto point = [&](int32_t j) {
    const double a = leftScalar ? leftValue : double(L[j + kL]);
    const double b = rightScalar ? rightValue : double(R[j + kR]);
    // A trace divided by a scalar is multiplied by the reciprocal.
    if (!leftScalar && rightScalar && op == '/') return float(a * (1.0 / b));
    return float(Apply(op, a, b));
  };
  if (backwards) {
    for (int32_t j = hi - 1; j >= lo; --j) dest[j] = point(j);
  } else {
    for (int32_t j = lo; j < hi; ++j) dest[j] = point(j);
  }
  return true;
}

// A trace operand (trace, buffer, shifted trace or a level's result).
bool PushTrace(Evaluation& ev, int32_t code, int32_t shift) {
  MathLevel& level = Level();
  level.Operand2 = code;
  level.Shift2 = shift;
  // LevelState 0 means no operand yet, 1 means an operand, and 2 means an operation waits for its
  // right operand. Case 0 makes the trace the left operand. Case 2 combines into the level's
  // buffer, and that buffer becomes the left operand.
  switch (level.LevelState) {
    case 0:
      level.Operand1 = level.Operand2;
      level.Shift1 = level.Shift2;
      level.Shift2 = 0;
      break;
    case 2:
      if (!Combine(ev, level, 0.0)) return false;
      level.Operand1 = -ParserIndex_TraceMath;
      break;
    default:
      return Fail(ev.message, "missing operation symbol.");
  }
  level.LevelState = 1;
  level.Empty = false;
  return true;
}

// Scalar with scalar folds at once: "2*3" leaves Value 6 and touches no buffer.
bool PushValue(Evaluation& ev, double value) {
  MathLevel& level = Level();
  switch (level.LevelState) {
    case 0:
      level.Value = value;
      break;
    case 2:
      if (level.Operand1 == ScalarOperand_TraceMath) {
        level.Value = Apply(level.Operation, level.Value, value);
      } else {
        level.Operand2 = ScalarOperand_TraceMath;
        if (!Combine(ev, level, value)) return false;
        level.Operand1 = -ParserIndex_TraceMath;
      }
      break;
    default:
      return Fail(ev.message, "missing operation symbol.");
  }
  level.LevelState = 1;
  level.Empty = false;
  return true;
}

// A trace that is being written cannot also be read.
bool CheckTraceIndex(Evaluation& ev, int32_t n) {
  if (n < 1 || n > TraceCounts) return Fail(ev.message, "illegal trace index.");
  if (n == ev.target) return Fail(ev.message, "target trace cannot be used as operand.");
  return true;
}

// A temporary block of points REALs for a new level.
float* TakeTemp(int32_t points, bool& tooLong) {
  tooLong = false;
  TempStackEntry* entry = &TempStack_TraceMath[TempIndex_TraceMath];
  // The scan walks up the entries until one has room for points floats. Entries 0 and 1 are never
  // allocated here; only entries from 2 up take a heap block.
  while (entry->Buffer == nullptr || entry->Capacity - entry->Used < points) {
    if (TempIndex_TraceMath + 1 >= ParserLevels_TraceMath) return nullptr;
    entry = &TempStack_TraceMath[++TempIndex_TraceMath];
    if (entry->Buffer == nullptr && TempIndex_TraceMath >= 2) {
      BufferDescriptor* heap = State_StimBase.ScratchHeap;
      if (heap == nullptr) {
        // Without the program's scratch heap the blocks come from one of our own.
        heap = Enter_Buffer("TraceMath.VN", BufferOrganization::heap);
      }
      const int32_t capacity = State_StimBase.MaxSamplePoints;
      void* block = nullptr;
      // The block holds MaxSamplePoints floats, and Capacity counts floats.
      if (heap != nullptr && capacity > 0) Allocate_Buffer(heap, capacity * int32_t(sizeof(float)), block);
      if (block == nullptr) return nullptr;
      entry->Buffer = static_cast<float*>(block);
      entry->Capacity = capacity;
    }
    // Space handed out by an earlier evaluation is reused, because blocks are kept between calls.
    entry->Used = 0;
    // A level longer than a whole fresh block would run past it.
    if (TempIndex_TraceMath >= 2 && entry->Capacity < points) {
      tooLong = true;
      return nullptr;
    }
  }
  float* buffer = entry->Buffer + entry->Used;
  entry->Used += points;
  return buffer;
}

bool OpenLevel(Evaluation& ev) {
  if (ParserIndex_TraceMath >= ParserLevels_TraceMath - 1) return Fail(ev.message, "too many nested operations.");
  MathLevel& outer = Level();
  // An operand followed directly by "(" is taken as a multiplication, so "2(T1+T2)" is read as
  // 2*(T1+T2).
  if (outer.LevelState == 1) {
    outer.LevelState = 2;
    outer.Operation = '*';
  }
  bool tooLong = false;
  float* buffer = TakeTemp(ev.points, tooLong);
  if (buffer == nullptr) {
    return Fail(ev.message, tooLong ? "more points than a temporary buffer holds." : "memory allocation failed.");
  }
  ++ParserIndex_TraceMath;
  MathLevel& level = Level();
  // The new level starts empty and scalar, with "+" as the default operation and its buffer taken
  // from the temp stack.
  level = MathLevel{0.0, buffer, ev.points, ScalarOperand_TraceMath, ScalarOperand_TraceMath, 0, 0, 0, '+', true};
  if (ev.sweep != nullptr) Set_VectorReal(buffer, ev.points, 0.0f);
  return true;
}

// A level's temp space is never given back during the evaluation, so the inner buffer is still
// valid after the level index drops.
bool CloseLevel(Evaluation& ev) {
  if (ParserIndex_TraceMath == 0) return Fail(ev.message, "too many closing brackets.");
  // The inner level is copied before the index is lowered.
  const MathLevel inner = Level();
  if (inner.Empty) return Fail(ev.message, "there is no text inbetween brackets.");
  if (inner.LevelState == 2) return Fail(ev.message, "closing bracket not allowed after operation symbol.");
  --ParserIndex_TraceMath;
  MathLevel& outer = Level();
  if (outer.Empty) {
    // Into an empty outer level, a scalar result or an unshifted trace operand is handed over as
    // it stands. A result that lives in the inner buffer is copied into the outer buffer instead.
    if (inner.Operand1 == ScalarOperand_TraceMath || inner.Operand1 >= 1) {
      outer.Value = inner.Value;
      outer.Operand1 = inner.Operand1;
      outer.Operand2 = inner.Operand2;
      outer.Shift1 = inner.Shift1;
      outer.Shift2 = inner.Shift2;
      outer.Operation = inner.Operation;
    } else {
      if (ev.sweep != nullptr && outer.Buffer != nullptr && inner.Buffer != nullptr) {
        const int32_t n = outer.Points;
        const int32_t k = outer.Shift2;
        const float nan = float(NaN_LongMath);
        for (int32_t j = 0; j < n; ++j) {
          const int64_t from = int64_t(j) + k;
          outer.Buffer[j] = (from >= 0 && from < n) ? inner.Buffer[from] : nan;
        }
      }
      outer.Shift2 = 0;
      outer.Operand1 = -ParserIndex_TraceMath;
    }
    outer.LevelState = 1;
    outer.Empty = false;
    return true;
  }
  // Otherwise the inner result is used as the outer level's next operand.
  if (inner.Operand1 == ScalarOperand_TraceMath) return PushValue(ev, inner.Value);
  return PushTrace(ev, inner.Operand1, inner.Shift1);
}

// Reads a real at pos with the engineering reader, but only from the text up
// to the next "," or ")": a comma there separates arguments and is never a
// decimal comma.
bool ReadArgument(Evaluation& ev, int32_t& pos, double& value) {
  char field[ExpansionSize] = {};
  int32_t n = 0;
  while (pos + n < ExpansionSize && ev.s[pos + n] != '\0' && ev.s[pos + n] != ',' && ev.s[pos + n] != ')') {
    field[n] = ev.s[pos + n];
    ++n;
  }
  // p counts from the field's start, so it is added to pos.
  int32_t p = 0;
  if (!Engineering_EncodeNext(field, p, value)) return false;
  pos += p;
  return true;
}

// The integer is read from the whole expansion, starting at pos.
bool ReadInteger(Evaluation& ev, int32_t& pos, int32_t& value) {
  return Integer_EncodeNext(ConstStringRef(ev.s, ExpansionSize - 1), pos, value);
}

// The form is "M(t,offset,length)", with offset and length in x units, rounded to samples. With
// XInterval 0.0001, offset 0.01 and length 0.005, the mean covers samples 100 to 149 and needs at
// least 150 points.
bool Mean(Evaluation& ev) {
  if (At(ev, ev.i + 1) != '(') return Fail(ev.message, "opening \"(\" missing.");
  int32_t pos = ev.i + 2;
  int32_t t = 0;
  double offset = 0.0, length = 0.0;
  if (!ReadInteger(ev, pos, t)) return Fail(ev.message, "syntax error in trace index.");
  if (At(ev, pos) != ',') return Fail(ev.message, "1. comma missing.");
  ++pos;
  if (!ReadArgument(ev, pos, offset)) return Fail(ev.message, "error converting offset.");
  if (At(ev, pos) != ',') return Fail(ev.message, "2. comma missing.");
  ++pos;
  if (!ReadArgument(ev, pos, length)) return Fail(ev.message, "error converting Length.");
  if (At(ev, pos) != ')') return Fail(ev.message, "closing \")\" missing.");
  ev.i = pos;
  double value = 0.0;
  if (ev.sweep != nullptr) {
    TraceRecord* trace = nullptr;
    float* data = nullptr;
    int32_t n = ev.points;
    Clear_Strings(ev.message);
    if (t < 1 || t > TraceCounts || !OperandToTraceAdr_TraceMath(t, ev.sweep, trace, data, n, ev.message) ||
        trace == nullptr || data == nullptr)
      return Fail(ev.message, "trace index points to no trace.");
    if (n > ev.points) n = ev.points;
    const double dx = trace->XInterval;
    const double firstSample = dx > 0.0 ? std::round(offset / dx) : -1.0;
    const double samples = dx > 0.0 ? std::round(length / dx) : 0.0;
    // The negated comparisons also reject NaN, which comes from a zero or negative interval.
    if (!(firstSample >= 0.0) || !(samples >= 1.0) || !(firstSample + samples <= double(n)))
      return Fail(ev.message, "illegal mean parameters.");
    value = Mean_VectorReal(data + int32_t(firstSample), int32_t(samples), true);
  }
  return PushValue(ev, value);
}

// The form is "S(t,k)"; point j of the result reads trace t's point j + k.
bool Shifted(Evaluation& ev) {
  if (At(ev, ev.i + 1) != '(') return Fail(ev.message, "opening \"(\" missing.");
  int32_t pos = ev.i + 2;
  int32_t t = 0, k = 0;
  if (!ReadInteger(ev, pos, t)) return Fail(ev.message, "syntax error in trace index.");
  if (At(ev, pos) != ',') return Fail(ev.message, "1. comma missing.");
  ++pos;
  if (!ReadInteger(ev, pos, k)) return Fail(ev.message, "syntax error in shift points.");
  if (At(ev, pos) != ')') return Fail(ev.message, "closing \")\" missing.");
  ev.i = pos;
  if (!CheckTraceIndex(ev, t)) return false;
  return PushTrace(ev, t, k);
}

// Running trapezoid integrals and the differential of trace n into the level.
bool Integrate(Evaluation& ev, char kind) {
  const int32_t n = ReadIndex(ev);
  MathLevel& level = Level();
  // Only a fresh level accepts the operation, because it writes the level's buffer directly.
  if (level.LevelState != 0) {
    return Fail(ev.message,
                kind == 'D' ? "differantial only as first operation." : "integration only as first operation.");
  }
  if (!CheckTraceIndex(ev, n)) return false;
  if (ev.sweep != nullptr) {
    TraceRecord* trace = nullptr;
    float* source = nullptr;
    int32_t points = level.Points;
    Clear_Strings(ev.message);
    if (!OperandToTraceAdr_TraceMath(n, ev.sweep, trace, source, points, ev.message) || trace == nullptr)
      return Fail(ev.message, "trace index points to no trace.");
    float* dest = level.Buffer;
    if (points > level.Points) points = level.Points;
    if (source == nullptr || dest == nullptr || points <= 0) return true;
    const double dx = trace->XInterval;
    double accumulator = 0.0;
    int32_t j = 0;
    // The first chunk starts from 0. A later chunk at level 0 continues from the value stored just
    // before its start.
    if (ev.first) {
      dest[0] = 0.0f;
      j = 1;
    } else if (ParserIndex_TraceMath == 0) {
      // A later chunk goes on from the target's point before it; a bracket
      // level's temporary block has nothing before it to go on from.
      accumulator = dest[-1];
    } else {
      dest[0] = 0.0f;
      j = 1;
    }
    for (; j < points; ++j) {
      const double a = source[j - 1];
      const double b = source[j];
      if (kind == 'D') {
        dest[j] = float((b - a) / dx);
        continue;
      }
      // Each step is a trapezoid: samples 1 and 3 with dx 0.5 add 1.0. "A" sums only positive
      // steps, and the last branch, "C", sums the magnitudes of negative steps.
      const double v = (a + b) * dx / 2.0;
      if (kind == 'I') accumulator += v;
      else if (kind == 'A') { if (v > 0.0) accumulator += v; }
      else if (v < 0.0) accumulator -= v;
      dest[j] = float(accumulator);
    }
  }
  level.Operand1 = -ParserIndex_TraceMath;
  level.LevelState = 1;
  level.Empty = false;
  return true;
}

// At the end all brackets must be closed and no operation may be waiting. Level 0's result is then
// written into the target: a scalar fills every point, and a trace operand is copied with its
// shift. Operand 0 means the result is already in the target's buffer.
bool End(Evaluation& ev) {
  if (ParserIndex_TraceMath > 0) return Fail(ev.message, "closing bracket is missing.");
  MathLevel& level = Level();
  if (!level.Empty && level.LevelState == 2) return Fail(ev.message, "synthax error.");
  if (ev.sweep == nullptr || level.Empty || level.Buffer == nullptr) return true;
  if (level.Operand1 == ScalarOperand_TraceMath) {
    Set_VectorReal(level.Buffer, ev.points, float(level.Value));
  } else if (level.Operand1 != 0) {
    const float* data = nullptr;
    int32_t n = ev.points;
    if (!Fetch(ev, level.Operand1, data, n)) return false;
    if (n > ev.points) n = ev.points;
    const int32_t k = level.Shift1;
    if (k != 0 && std::abs(int64_t(k)) >= n) return Fail(ev.message, "shift of at least the point count.");
    const float nan = float(NaN_LongMath);
    for (int32_t j = 0; j < n; ++j) {
      const int64_t from = int64_t(j) + k;
      level.Buffer[j] = (from >= 0 && from < n) ? data[from] : nan;
    }
  }
  return true;
}

bool Evaluate(Evaluation& ev) {
  for (ev.i = 0;; ++ev.i) {
    // Letters are matched without regard to case.
    const char c = Upper(At(ev, ev.i));
    bool ok = true;
    switch (c) {
      case '\0':
      case ';':
        return End(ev);
      case ' ':
        break;
      case '(':
        ok = OpenLevel(ev);
        break;
      case ')':
        ok = CloseLevel(ev);
        break;
      case '+':
      case '-':
      case '*':
      case '/': {
        MathLevel& level = Level();
        if (level.LevelState != 1) return Fail(ev.message, "operation symbol misplaced.");
        level.LevelState = 2;
        level.Operation = c;
        level.Empty = false;
        break;
      }
      case 'T': {
        const int32_t n = ReadIndex(ev);
        ok = CheckTraceIndex(ev, n) && PushTrace(ev, n, 0);
        break;
      }
      case 'B': {
        const int32_t n = ReadIndex(ev);
        if (n < 1 || n > Buffers_TraceBuffer) return Fail(ev.message, "illegal buffer index.");
        ok = PushTrace(ev, n + 32, 0);
        break;
      }
      case 'V': {
        const int32_t n = ReadIndex(ev);
        if (n < 1 || n > 32) return Fail(ev.message, "illegal value index.");
        ok = PushValue(ev, Settings_Setup.Value[n - 1]);
        break;
      }
      case 'Z': {
        const int32_t n = ReadIndex(ev);
        if (n < 1 || n > TraceCounts) return Fail(ev.message, "illegal zero index.");
        double zero = 0.0;
        if (ev.sweep != nullptr) {
          TraceRecord* trace = nullptr;
          float* data = nullptr;
          int32_t points = ev.points;
          if (!OperandToTraceAdr_TraceMath(n, ev.sweep, trace, data, points, ev.message) || trace == nullptr)
            return Fail(ev.message, "trace index points to no trace.");
          zero = trace->ZeroOffset;
        }
        ok = PushValue(ev, zero);
        break;
      }
      case 'M':
        ok = Mean(ev);
        break;
      case 'S':
        ok = Shifted(ev);
        break;
      case 'A':
      case 'C':
      case 'D':
      case 'I':
        ok = Integrate(ev, c);
        break;
      default:
        if (c >= '0' && c <= '9') {
          int32_t pos = ev.i;
          double value = 0.0;
          if (!Engineering_EncodeNext(ConstStringRef(ev.s, ExpansionSize - 1), pos, value))
            return Fail(ev.message, "syntax error in factor.");
          // pos is one past the number, and the loop's increment moves onto it.
          ev.i = pos - 1;
          ok = PushValue(ev, value);
          break;
        }
        return Fail(ev.message, "illegal character.");
    }
    if (!ok) return false;
  }
}

bool EvaluateExpansion(const char* expansion, int32_t target, SweepRecord* sweep, bool first, StringRef message) {
  // Without a sweep, 16 points stand in as the length for the syntax check.
  Evaluation ev{expansion, 0, sweep, first, target, 16, message};
  TempIndex_TraceMath = 0;
  float* data = nullptr;
  if (sweep != nullptr) {
    TraceRecord* trace = nullptr;
    int32_t points = 0;
    if (!OperandToTraceAdr_TraceMath(target, sweep, trace, data, points, message)) return false;
    if (data == nullptr || points < 1) return Fail(message, "target trace has no data.");
    ev.points = points;
  }
  // Entry 0 is marked full, so no level is carved from the target.
  TempStack_TraceMath[0] = TempStackEntry{data, ev.points, ev.points};
  TempStackEntry& scratch = TempStack_TraceMath[1];
  scratch.Buffer = static_cast<float*>(State_StimBase.ScratchVector);
  // The scratch capacity is counted in floats.
  scratch.Capacity = scratch.Buffer != nullptr ? State_StimBase.ScratchSize / int32_t(sizeof(float)) : 0;
  scratch.Used = 0;
  ParserIndex_TraceMath = 0;
  ParserStack_TraceMath[0] =
      MathLevel{0.0, data, ev.points, ScalarOperand_TraceMath, ScalarOperand_TraceMath, 0, 0, 0, '+', true};
  return Evaluate(ev);
}

// Everything between the opening quote and the next quote is handed to the equation hook. A ";" or
// the end of the text before the closing quote is an error, and so is a text longer than the
// buffer.
bool Equation(ConstStringRef text, int32_t target, SweepRecord* sweep, StringRef message) {
  char equation[ExpansionSize] = {};
  int32_t n = 0;
  for (int32_t k = 1;; ++k) {
    const char c = (k <= text.High && k < 128) ? text.Chars[k] : '\0';
    if (c == '"') break;
    if (c == ';') return Fail(message, "matching double quote (\") not found before semicolon.");
    if (c == '\0') return Fail(message, "matching double quote (\") not found.");
    if (n >= ExpansionSize - 1) return Fail(message, "equation string overflow.");
    equation[n++] = c;
  }
  double xStart = 0.0, xInterval = 1.0;
  int32_t points = 1;
  float* data = nullptr;
  if (sweep != nullptr) {
    TraceRecord* trace = nullptr;
    points = 0;
    if (!OperandToTraceAdr_TraceMath(target, sweep, trace, data, points, message)) return false;
    if (trace == nullptr || data == nullptr) return Fail(message, "target trace has no data.");
    xStart = trace->XStart;
    xInterval = trace->XInterval;
  }
  Hook_ComputeTraceEquation_OnlineFit(sweep, xStart, xInterval, points, 0, data, ConstStringRef(equation),
                                      Hook_OnlinePulsed_TraceCountToDataAdr_ParserProcs, message);
  // The hook reports an error only through message, so an empty message means success.
  return message.Chars[0] == '\0';
}

// ---- The default equation evaluator ----

struct EquationPoint {
  double x, y, dt;
};

// While scanning, the names X, Y and DT give the point's x, its sample and the sample interval.
// Any other name, and every call that is not scanning, gives "Unknown token".
bool EquationNames(bool scanning, ConstStringRef name, ConstStringRef, int32_t&, double, bool& isValue,
                   double& value, StringRef errorText, void* data) {
  const auto* point = static_cast<const EquationPoint*>(data);
  if (scanning) {
    if (Equal_Strings(name, "X")) value = point->x;
    else if (Equal_Strings(name, "Y")) value = point->y;
    else if (Equal_Strings(name, "DT")) value = point->dt;
    else {
      isValue = false;
      Assign_Strings(errorText, "Unknown token");
      return false;
    }
    isValue = true;
    return true;
  }
  isValue = false;
  Assign_Strings(errorText, "Unknown token");
  return false;
}

// The formula is evaluated once per point with x = xStart + (first + j) * xInterval: xStart 0,
// interval 0.001, first 0 and j 5 give x = 0.005. Each result replaces the sample. Without data
// only a single point is allowed, and nothing is written.
void FormulaEquation(SweepRecord* sweep, double xStart, double xInterval, int32_t points, int32_t first,
                     float* data, ConstStringRef equation, OperandResolver_TraceMath, StringRef message) {
  Clear_Strings(message);
  if ((data == nullptr && (sweep != nullptr || points >= 2)) || points < 1) {
    Assign_Strings(message, "Equation: calling with illegal parameters");
    return;
  }
  EquationPoint point{xStart, 0.0, xInterval};
  char error[128] = {};
  for (int32_t j = 0; j < points; ++j) {
    point.x = xStart + double(first + j) * xInterval;
    point.y = data != nullptr ? double(data[j]) : 0.0;
    double value = 0.0;
    int32_t position = 0;
    if (!StringToReal_Parser(equation, value, error, position, EquationNames, &point)) {
      Assign_Strings(message, "Equation: ");
      Concat_Strings(message, error);
      return;
    }
    if (data != nullptr) data[j] = float(value);
  }
}

}  // namespace

// The default resolver and the default equation evaluator are this file's own. Compute_TraceMath
// falls back to the first pointer whenever no resolver is passed.
OperandResolver_TraceMath Hook_OnlinePulsed_TraceCountToDataAdr_ParserProcs = SweepTraceData;
OperandResolver_TraceMath OperandToTraceAdr_TraceMath = SweepTraceData;
TraceEquationProc_OnlineFit Hook_ComputeTraceEquation_OnlineFit = FormulaEquation;

// The chosen resolver is used only for this call; every path reaches the restore at the end.
bool Compute_TraceMath(ConstStringRef text, OperandResolver_TraceMath resolver, int32_t target, SweepRecord* sweep,
                       bool first, StringRef message) {
  Clear_Strings(message);
  OperandToTraceAdr_TraceMath = resolver != nullptr ? resolver : Hook_OnlinePulsed_TraceCountToDataAdr_ParserProcs;
  bool ok = false;
  if (target < 1) {
    ok = Fail(message, "target trace must be >= 1.");
  } else if (text.High >= 0 && text.Chars[0] == '"') {
    ok = Equation(text, target, sweep, message);
  } else {
    Expansion expansion;
    expansion.in = text;
    char terminator = '\0';
    if (!ExpandDepth(expansion, terminator)) ok = Fail(message, "string expansion overflow.");
    else ok = EvaluateExpansion(expansion.out, target, sweep, first, message);
  }
  OperandToTraceAdr_TraceMath = Hook_OnlinePulsed_TraceCountToDataAdr_ParserProcs;
  return ok;
}

void InitModule_TraceMath() {
  // Clearing the temp entries forgets their blocks, so the next evaluations allocate fresh ones.
  for (MathLevel& level : ParserStack_TraceMath) level = MathLevel{};
  ParserIndex_TraceMath = 0;
  for (TempStackEntry& entry : TempStack_TraceMath) entry = TempStackEntry{};
  TempIndex_TraceMath = 0;
  // The blocks are forgotten with the entries; the heap keeps serving.
  OperandToTraceAdr_TraceMath = Hook_OnlinePulsed_TraceCountToDataAdr_ParserProcs;
  Hook_SwitchMode_TraceMath = SwitchMode_TraceMath;
  Hook_GetTraceID_TraceMath = GetTraceID_TraceMath;
  Hook_AllowContinuous_TraceMath = AllowContinuous_TraceMath;
  Hook_GetYRange_TraceMath = GetYRange_TraceMath;
  Hook_GetNoCont_TraceMath = GetNoCont_TraceMath;
  Hook_GetName_TraceMath = GetName_TraceMath;
  Hook_IsParametric_TraceMath = IsParametric_TraceMath;
  Hook_GetTraceKind_TraceMath = GetTraceKind_TraceMath;
  Hook_CopyYRange_TraceMath = CopyYRange_TraceMath;
  Hook_GetFlush_TraceMath = GetFlush_TraceMath;
}
