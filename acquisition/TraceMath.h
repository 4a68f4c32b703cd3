#pragma once
#include <cstdint>

#include "runtime/Strings.h"

// Computed traces: the arithmetic expression at the head of a channel's build
// instruction, evaluated sample by sample over whole arrays, and the keywords
// the same text carries for the trace, the series and the engine.

struct SweepRecord;
struct TraceRecord;
struct StimulationRecord;

// Finds the operand trace with that trace count: its record, the address of
// its samples and the number of points to use. points comes in with the count
// found so far (0: none yet) and may be lowered or replaced. FALSE with a text
// in message when there is no such trace.
using OperandResolver_TraceMath = bool (*)(int32_t traceCount, SweepRecord* sweep, TraceRecord*& trace,
                                           float*& data, int32_t& points, StringRef message);

// One evaluation level: level 0 is the whole expression, each bracket opens
// the next.
struct MathLevel {
  double Value;       // the level's scalar while it is one
  float* Buffer;      // Points samples; level 0's is the target's data
  int32_t Points;
  int32_t Operand1;   // the left operand or result: trace count, -level, or ScalarOperand_TraceMath
  int32_t Operand2;   // the operand just read
  int32_t Shift1;     // sample shifts of the two operands (0 none)
  int32_t Shift2;
  uint8_t LevelState; // 0 nothing yet, 1 an operand is there, 2 an operator waits
  char Operation;     // '+', '-', '*', '/'
  bool Empty;         // nothing read since the level was opened
};

// One block of temporary samples for the bracket levels.
struct TempStackEntry {
  float* Buffer;
  int32_t Capacity;   // REALs
  int32_t Used;
};

constexpr int32_t ParserLevels_TraceMath = 100;
constexpr int32_t ScalarOperand_TraceMath = -111111;
constexpr int32_t MessageSize_TraceMath = 128;

extern MathLevel ParserStack_TraceMath[ParserLevels_TraceMath];
extern int32_t ParserIndex_TraceMath;
extern TempStackEntry TempStack_TraceMath[ParserLevels_TraceMath];
extern int32_t TempIndex_TraceMath;
// The resolver in use; the default between evaluations.
extern OperandResolver_TraceMath OperandToTraceAdr_TraceMath;

// The equation evaluator of the online analysis, for an expression in double
// quotes: replaces each of points samples of data by the equation's value;
// without data and sweep it checks the equation once. Errors come back in
// message. The default, until the analysis installs its own, evaluates the
// equation with the formula evaluator (x the time, y the sample, dt the interval).
using TraceEquationProc_OnlineFit = void (*)(SweepRecord* sweep, double xStart, double xInterval, int32_t points,
                                             int32_t first, float* data, ConstStringRef equation,
                                             OperandResolver_TraceMath resolver, StringRef message);
extern TraceEquationProc_OnlineFit Hook_ComputeTraceEquation_OnlineFit;

// The default resolver, the calculator's service: the sweep's trace with that
// trace count (33..36: the trace buffers) and its samples in memory; FALSE
// with "Trace-" n " not found" when there is none. The default serves until
// the calculator installs its own.
extern OperandResolver_TraceMath Hook_OnlinePulsed_TraceCountToDataAdr_ParserProcs;

// Evaluates text into the trace with trace count target of the sweep. With
// sweep NIL only the syntax and the operand indexes are checked. first: an
// integral or differential starts at the sweep's first sample. FALSE with a
// "Math. Error: " text in message.
bool Compute_TraceMath(ConstStringRef text, OperandResolver_TraceMath resolver, int32_t target, SweepRecord* sweep,
                       bool first, StringRef message);

// Clears both stacks and installs the default resolver.
void InitModule_TraceMath();

// ---- Build keywords ----

// The number after "TCOUNT=" when found, well formed and not 0; else 0.
int32_t GetTraceID_TraceMath(ConstStringRef text, StringRef message);
// TCKIND(kind,index): the trace's kind code and index.
void GetTraceKind_TraceMath(TraceRecord* trace, ConstStringRef text, StringRef message);
// YRANGE=value: the trace's y range when value is not 0; trace NIL checks only.
void GetYRange_TraceMath(TraceRecord* trace, ConstStringRef text, StringRef message);
// YRANGE(count,factor): factor x the y range of the sweep's trace with that count.
void CopyYRange_TraceMath(TraceRecord* trace, ConstStringRef text, StringRef message);
// NAME="label": the trace's label.
void GetName_TraceMath(TraceRecord* trace, ConstStringRef text, StringRef message);
// XSTART=T/F and XTRACE=n.
void IsParametric_TraceMath(TraceRecord* trace, ConstStringRef text, StringRef message);
// NOCONT: trace math of the trace block-wise at the end of a continuous sweep.
void GetNoCont_TraceMath(TraceRecord* trace, ConstStringRef text);
// FLUSH: the sweep's traces that are not stored are deleted after the sweep.
bool GetFlush_TraceMath(ConstStringRef text);
// TRUE unless the text holds "NOLOCKIN".
bool AllowLockIn_TraceMath(TraceRecord* trace, ConstStringRef text);
// FALSE when the batch link is active and a channel's data come from it (SLAVE).
bool AllowContinuous_TraceMath(StimulationRecord* sequence);
// VC-SWITCH=segment / CC-SWITCH=segment: channel is the link of the channel
// carrying it; segment > 0 voltage clamp, < 0 current clamp, 0 no switch.
bool SwitchMode_TraceMath(StimulationRecord* sequence, int32_t& channel, int32_t& segment, StringRef message);
