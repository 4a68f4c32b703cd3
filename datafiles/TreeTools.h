#pragma once

#include "storage/StimBase.h"

// Utilities on the data tree of the open file set. The current root-to-trace
// path of the TreeHandle is derived from whichever record the user selected.
// Also the check values of tree-file records in GLP mode.

// Nothing while the Replay window has not built its tree view (TreeDisplay
// NIL). Otherwise Level := the node's level (0 for NIL); Root..Trace := the
// node, its ancestors and, below it, the first child of each in turn;
// Stimulation := the sweep's stimulation record, child StimCount of StimRoot
// (NIL without a sweep); then the relatives in the analysis tree, reporting
// " AGroup Wrong " or " ASeries Wrong " when they are missing. A level above
// the trace's gives the alert line " ## GetRelatives: illegal Tree Level ## "
// and changes nothing else.
void GetRelatives_TreeTools(TreeHandle& handle, void* node);

// The 32-bit check value of one tree-file record (an additive word sum taken
// with its check field zero, stored as 4 bytes at checkOffset). Writing: in
// GLP mode the sum, else 0; TRUE. Reading: a non-zero value is tested in GLP
// mode, summed in the file's byte order (swapped: the file's order differs
// from ours); a mismatch asks "Load it anyway?". Outside GLP mode a non-zero
// value refuses while the open set is writable. counters: the record's
// position on each level from the root, for the message.
bool ProcessCRC_TreeTools(ConstStringRef treeName, const int32_t* counters, int32_t level, int32_t checkOffset,
                          int32_t fileRecordSize, void* fileRecord, bool writing, bool swapped);
// The record sum as its writer computed it.
uint32_t RecordSum_TreeTools(const void* fileRecord, int32_t size, bool swapped);
// Installs the check value and the vector word operations for the stimulus
// modules below the data files.
void InitModule_TreeTools();

// ---- The file set's trees, new records, node texts, marks and the
// temporary-file questions.

struct SweepRecord;
struct TraceRecord;
struct StimulationRecord;

// Every byte 0, then Native, FileKind 2 and both reset flags 1.
void ClearTreeHandle_TreeTools(TreeHandle& handle);
// Defines and creates every tree of an empty file set: the data tree with its
// first group (the target), the stimulus tree, the analysis, marker and
// (when asked for) amplifier-state and solution trees, and the method store.
bool CreateTrees_TreeTools(TreeHandle& handle);
// Closes both files, frees the samples, shuts every tree down, closes the
// method store, deletes FileHeap and clears the handle.
void DeleteTrees_TreeTools(TreeHandle& handle);

// Append one record as the last child with its defaults; a count below 1
// numbers it on from its elder sisters. A group reuses the root's last group
// while that one holds no series.
bool AddGroup_TreeTools(TreeDescriptor* tree, void* root, void*& group, int32_t expNumber, int32_t count);
bool AddSeries_TreeTools(TreeDescriptor* tree, void* group, void*& series, int32_t count);
bool AddSweep_TreeTools(TreeDescriptor* tree, void* series, void*& sweep, int32_t count);
bool AddTrace_TreeTools(TreeDescriptor* tree, void* sweep, void*& trace, int32_t traceCount);
// The defaults of a created record.
void InitializeSweep_TreeTools(SweepRecord& sweep, int32_t sweepCount);
void InitializeTrace_TreeTools(TraceRecord& trace, int32_t traceCount);

// The 1-based entry of the stimulus channel that recorded trace; 0 when
// stimulation or trace is NIL.
int32_t GetSourceChannel_TreeTools(StimulationRecord* stimulation, const TraceRecord* trace);
// The text and number the Replay window shows for a node of that level, and
// whether it is highlighted (the reference series).
void IconPulse_TreeTools(void* node, int32_t level, const TreeHandle* handle, StringRef text, StringRef number,
                         bool& highlight);
// Appends the node's position label: "root", or its group, series, sweep
// and trace numbers joined by "_".
void AppendLabel_TreeTools(void* node, StringRef string);
// The show-children flag of the target and all its descendants.
void ShowChildren_TreeTools(TreeHandle& handle, bool redraw);
void HideChildren_TreeTools(TreeHandle& handle, bool redraw);
// Marks a node and its ancestors below the root; unmarking clears the marks
// of ancestors left without a marked descendant. level: the node's level.
bool SetMark_TreeTools(void* node, bool mark, int32_t level);
// SetMark on the node (at the handle's Level) and every descendant.
void MarkAllChildren_TreeTools(TreeHandle& handle, void* node, bool redraw);
void UnmarkAllChildren_TreeTools(TreeHandle& handle, void* node, bool redraw);
// The range marking of a shift-click: the elder sisters of the target back to
// the first already in the wanted state, then the target, with descendants.
void SetMarkFromLast_TreeTools(TreeHandle& handle, bool redraw, bool mark, bool unmark);
// The target or one of its descendants is marked.
bool TargetHasMarks_TreeTools(const TreeHandle& handle);
// A trace (a marked one) at or below the target lies in the temporary file.
bool AllTargetsAreInTempfile_TreeTools(const TreeHandle& handle);
bool AllMarkedTargetsAreInTempfile_TreeTools(const TreeHandle& handle);

// What the trees of a file set need of higher subsystems, installed by their
// owners. The defaults stand for a program without them: trees of the right
// depth and names with small empty records, nothing filled in.
using DefineTreeProc_TreeTools = TreeDescriptor* (*)(ConstStringRef bufferName);
using FillRootProc_TreeTools = void (*)(void* root);
extern DefineTreeProc_TreeTools Hook_DefineTree_OnlineProcs;   // "OnlinePlotBuf.VN", 3 levels
extern FillRootProc_TreeTools Hook_FillDefaultRoot_OnlineProcs;
extern DefineTreeProc_TreeTools Hook_DefineTree_MarkerProcs;   // "MarkerBuf.VN", 2 levels
extern FillRootProc_TreeTools Hook_FillDefaultRoot_MarkerProcs;
extern DefineTreeProc_TreeTools Hook_DefineSolTree_SolFile;
extern FillRootProc_TreeTools Hook_DefaultSolRoot_SolFile;
// The amplifier-state tree is kept only where the amplifier asks for it.
extern bool (*Hook_UseStateTree_Amplifier)();
// The method store "Methods.VN": FALSE with its error text.
extern bool (*Hook_Create_MethodProcs)(BufferDescriptor*& store, StringRef error);
extern void (*Hook_Shutdown_MethodProcs)(BufferDescriptor*& store);
// The lock-in parameters of a new series.
extern void (*Hook_InitSeriesParams_LockIn)(void* params);
// The companion fitting program's tree; it does not exist in this program.
extern bool (*Hook_CreateAnalysisTree_Curvane)();
extern bool (*Hook_AddGroup_Curvane)();
extern bool (*Hook_AddSeries_Curvane)();
