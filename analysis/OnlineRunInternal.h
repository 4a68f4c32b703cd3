#pragma once
#include <cstdint>

#include "analysis/OnlineRun.h"

// What the OnlineRun sources share beyond the module's header: the seams into
// the folders above the analysis and the small accessors of the current method.

struct GraphRecord;
struct ScalingRecord;

// (The formula evaluator's analysis extension is the stimulus folder's
// Hook_ParserExtension_ParserProcs; kind 27 adds f[i] in front of it.)

// Clears the matrix (all NaN) at the start of an evaluation.
void ClearResultMatrix_OnlineRun();

// Makes the graph's buffer hold points (plus those it has with append),
// keeping what fits; FALSE after an alert.
bool AllocateValues_OnlineRun(int32_t graph, int32_t points, bool append);

// Puts the run into the seams through which the acquisition, the replay and
// the display call it.
void InstallHooks_OnlineRun();

namespace onlinerun {

// The current method's function n (1-based); NIL when there is none.
FunctionRecord* Function(int32_t n);
// The current method's graph g; NIL without method or for g outside 0..15.
GraphRecord* Graph(int32_t g);
// Scaling of one axis of graph g; NIL as Graph.
ScalingRecord* Scaling(int32_t g, bool isX);

}  // namespace onlinerun
