#pragma once
#include <cstdint>

#include "runtime/Strings.h"

struct DialogRecord;
struct DialogItem;
struct ConfigurationRecord;
struct ProgramState;
struct OnlineRootRecord;
struct MethodRecord;
struct FunctionRecord;
struct GraphRecord;
struct ScalingRecord;
struct TreeDescriptor;

// What the sources of the analysis editor (OnlineProcs, OnlineDialog) share.
namespace onlineedit {

// The row switches of the method and function lists (TRUE for the current
// row) and the trace list's value.
extern bool MethodRowOn[4];
extern bool FunctionRowOn[4];
extern uint8_t TraceSelection;

ConfigurationRecord& C();
ProgramState& S();
// The Analysis dialog and its items; Item is NIL for an item this layout
// does not define.
DialogRecord* D();
DialogItem* Item(int32_t item);
bool IsOpen();
void Redraw(int32_t item);
void SetItemText(int32_t item, ConstStringRef text);
// The user is still moving through an open list or dragging a value.
bool Operating();

// Methods of a root and functions of a method, from 1; NIL when missing.
MethodRecord* MethodOf(OnlineRootRecord* root, int32_t n);
FunctionRecord* FunctionOf(MethodRecord* method, int32_t n);
int32_t MethodCount();
int32_t FunctionCount(MethodRecord* method);
// The current method's graph `ActiveGraphIndex_OnlineBase`; NIL when either
// is not valid.
GraphRecord* ActiveGraph();
void InitScalingRecord(ScalingRecord& scaling);

// The working pool.
bool AllocateOnline();
void InitAnalyses();
void SwitchMethod(MethodRecord* method);
bool UniqueName(StringRef name, OnlineRootRecord* root, MethodRecord* self, bool ask);
void ReInitialize(bool redraw);
void RenameInStimTree(ConstStringRef oldName, ConstStringRef newName);
void RemoveRefrencesInStimTree(ConstStringRef name);
bool CreateOnline();
bool DoAllocateFunction();
// A function number after function p0 moved to q (q 0: p0 was deleted, its
// references become 0).
int32_t FixupEntryIndex(int32_t reference, int32_t p0, int32_t q);
// Every "tag[m]" of the text whose m is an integer becomes "tag[map(m)]"
// (all occurrences, or only the first).
void RenumberTag(StringRef text, const char* tag, int32_t (*map)(int32_t m, const void* data), const void* data,
                 bool all);
void SetTitle(bool loaded);
// Rebinds an item to an address, keeping its action and update procedures.
void FillAdrField(int32_t item, void* address);

// Lists and graphs (OnlineProcs_Graphs.cpp).
void ScrollOnline(int32_t direction);
void ScrollFunction(int32_t direction);
void ScrollGraph(int32_t direction);
void UpdateSharedX();
void CheckWrap(bool verbose);
void GetGraphEntries();
// The entry list's choice: disp the list's value, copy the function number.
void SetGraphEntry(int32_t entry, int32_t item, int16_t& disp, int16_t& copy);
// The graph-side handlers and bindings the dialog's FillProcs installs.
void BindGraphHandlers();

}  // namespace onlineedit
