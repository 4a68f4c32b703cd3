#pragma once
#include <cstdint>

#include "acquisition/TraceMath.h"
#include "runtime/Strings.h"

// The names every equation of the program may use beyond the evaluator's own:
// the present sample of the trace being computed (x, y, Q, dt, i), other
// traces of the sweep (tr[]) and the trace buffers (tb[]), analysis results
// (f[]), amplifier parameters (p[]), the 32 free values (v[]), any dialog
// item (icon[...]) and a stimulus amplitude (ampl). Callers describe what is
// available in a ParserExtensionArgs, passed as the evaluator's extension data
// (NIL: nothing but f[], p[], v[] and icon[]).

struct SweepRecord;

struct ParserExtensionArgs {
  bool inRange;      // an equation editor with ranges: "x" is its X input
  bool rangeXGiven;  // "x" may be used now (FALSE inside a range expression)
  double rangeX;
  int32_t functionIndex;  // the last n of f[n], written here
  bool traceVars;         // x, y, Q, dt, i, tr[], tb[] are available
  SweepRecord* traceContext;  // the sweep tr[] reads; NIL: tr[] gives 0
  OperandResolver_TraceMath traceCountToData;
  double x;
  double y;
  double Q;
  double dt;
  int32_t index;  // negative: no sample, tr[] and tb[] give 0
  bool amplGiven;
  double ampl;
};

constexpr int32_t Values_ParserProcs = 32;
constexpr int32_t Parameters_ParserProcs = 32;  // p[1]..p[31]
constexpr int32_t IconDescriptor_ParserProcs = 80;

// The evaluator's extension procedure; extensionData is a ParserExtensionArgs
// or NIL.
bool ParserExtension_ParserProcs(bool scanning, ConstStringRef name, ConstStringRef text, int32_t& position,
                                 double argument, bool& isValue, double& value, StringRef errorText,
                                 void* extensionData);
// Every field cleared; traceCountToData the replay's procedure.
void InitExtensionArgs_ParserProcs(ParserExtensionArgs& args);
// The traces of the sweep just acquired, with their samples in memory.
bool OnlinePulsed_TraceCountToDataAdr_ParserProcs(int32_t traceCount, SweepRecord* sweep, TraceRecord*& trace,
                                                  float*& data, int32_t& points, StringRef errorText);
// The traces of a stored sweep: the display's samples, else loaded into a
// temporary area.
bool Offline_TraceCountToDataAdr_ParserProcs(int32_t traceCount, SweepRecord* sweep, TraceRecord*& trace,
                                             float*& data, int32_t& points, StringRef errorText);
// The list of operations and names, to the notebook.
void WriteHelp_ParserProcs(ConstStringRef title, bool traceVars, bool ampl);
// Leading blanks, then leading TABs, then trailing blanks removed.
void Trim_ParserProcs(StringRef s);

void InitModule_ParserProcs();
