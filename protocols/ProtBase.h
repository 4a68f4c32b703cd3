#pragma once
#include <cstdint>

#include "dialogs/ModDialogUt.h"
#include "protocols/ProtTree.h"
#include "runtime/Strings.h"
#include "storage/Tree.h"

// The protocol pool and the state through which the editor, the run
// controller, the control window, the batch link and the methods address the
// current protocol and event.

constexpr int32_t NameOffset_ProtBase = 4;
constexpr int32_t NameLength_ProtBase = ProtNameSize_ProtTree;
constexpr int32_t ModifiedOffset_ProtBase = 9;
constexpr int32_t MinListEvents_ProtBase = 20;
constexpr int32_t StartEventsInList_ProtBase = 21;

// NIL while there is no pool.
extern TreeDescriptor* ProtocolTree_ProtBase;
extern void* ProtocolRoot_ProtBase;
// The current protocol and event (NIL when none).
extern ProtocolRecord* Protocol_ProtBase;
extern ProtocolEventRecord* Event_ProtBase;
// Index of the current event, 0-based.
extern int32_t CurrentEvent_ProtBase;
// First event line shown in the editor's list.
extern int32_t FirstEvent_ProtBase;
// Index of the current protocol's last event (count - 1, at least 0).
extern int32_t LastEvent_ProtBase;
// Event lines of the editor's list: LastEvent + 1, at least 20.
extern int32_t MaxEvents_ProtBase;
// Event lines visible in the editor's list.
extern int32_t EventsInList_ProtBase;
// Active protocol button, 1-based, counted from the scroll offset.
extern int32_t ActiveProtIndex_ProtBase;
extern int32_t ProtScrollOffset_ProtBase;
// The protocol editor's dialog items (status texts are written into them); NIL without the editor.
extern DialogItemPtr* ItemVector_ProtBase;
// The last Replay event selected a node.
extern bool ReplayNewSelection_ProtBase;

// No pool, state at its start values; installs the pool's lookups where the control window asks for them.
void InitModule_ProtBase();
// The number (1..) of the protocol of exactly that name; FALSE when none.
bool FindProtocol_ProtBase(ConstStringRef name, int32_t& number);
// Protocol n exists in the pool.
bool Exists_ProtBase(int32_t number);
// Protocol n's record; NIL when there is none.
ProtocolRecord* GetProtocol_ProtBase(int32_t number);
// Event index (0-based) of the protocol; NIL when there is none.
ProtocolEventRecord* GetEvent_ProtBase(ProtocolRecord* protocol, int32_t index);
// Events of the protocol (0 for NIL).
int32_t EventCount_ProtBase(ProtocolRecord* protocol);
// Protocol n's name; empty when there is no such protocol.
void GetName_ProtBase(int32_t number, StringRef name);
// The pool exists and its root's modified flag is set.
bool Modified_ProtBase();
// Sets or clears the pool's modified flag (nothing without a pool).
void SetModified_ProtBase(bool modified);

// ---------------------------------------------------------------------------
// The protocol editor's model operations that this folder and the run
// controller use; proteditor/ProtProcs installs them at its start. Without the
// editor no search finds anything and no key is ever the last one.

// Backwards from index (0-based) for an event of the type; index is left where
// the search ended. sweepSeen: an unskipped Sweep at exactly level was passed.
extern ProtocolEventRecord* (*Hook_FindPreviousEvent_ProtProcs)(int32_t& index, int32_t level, uint8_t type,
                                                                 bool includeSkipped, bool anyLevel,
                                                                 bool acrossLower, bool& sweepSeen);
// Forwards from index at the level, stopping at a lower level.
extern ProtocolEventRecord* (*Hook_FindNextEvent_ProtProcs)(int32_t& index, int32_t level, uint8_t type,
                                                             bool includeSkipped, bool anyLevel);
// Level tests; never TRUE for a comment event.
extern bool (*Hook_IsLowerLevel_ProtProcs)(const ProtocolEventRecord* event, int32_t level);
extern bool (*Hook_IsEqualLevel_ProtProcs)(const ProtocolEventRecord* event, int32_t level);
// The key pressed last: recorded from the terminal, tested, forgotten.
extern void (*Hook_RecordLast_ProtProcs)();
extern bool (*Hook_IsLast_ProtProcs)(const ProtocolKeyRecord& key, bool anyKey, bool show);
extern void (*Hook_InvalidateLast_ProtProcs)();
extern void (*Hook_InvalidateKey_ProtProcs)(ProtocolKeyRecord& key);
// Fills the 8 key records of a Series or Sweep event from its break-key text
// and rewrites that text from the keys.
extern void (*Hook_BreakKeyNameToKeys_ProtProcs)(ProtocolEventRecord& event);
// Makes protocol n (1..) current, leaving the run's executing flag as it was.
extern void (*Hook_ActivateProtocol_ProtProcs)(int32_t number);
// Recounts LastEvent/MaxEvents of the current protocol and clamps CurrentEvent.
extern void (*Hook_GetMaxEvents_ProtProcs)();
