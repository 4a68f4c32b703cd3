#pragma once
#include <cstdint>

#include "protocols/ProtTree.h"
#include "runtime/Strings.h"

// The protocol editor's model of the pool: which protocol is current, the
// searches by level that the run controller relies on, the level tests, the
// protocol keys, creating and finding protocols, loading and saving the pool.
// Installed where the protocols folder and the control window call them.

// Start values; installs this module's operations in the seams of the
// protocols folder, the control window and the potentiostat window.
void InitModule_ProtProcs();
// Empty pool and selection: entry 1, offset 0, no tree, protocol or event.
void InitEvents_ProtProcs();

// Level tests of an event; never TRUE for a comment (or NIL).
bool IsLowerLevel_ProtProcs(const ProtocolEventRecord* event, int32_t level);
bool IsLowerOrEqualLevel_ProtProcs(const ProtocolEventRecord* event, int32_t level);
bool IsEqualLevel_ProtProcs(const ProtocolEventRecord* event, int32_t level);
bool IsNotEqualLevel_ProtProcs(const ProtocolEventRecord* event, int32_t level);

// Searches in the current protocol; index is 0-based and is left where the search ended.
ProtocolEventRecord* FindPreviousEvent_ProtProcs(int32_t& index, int32_t level, uint8_t type, bool includeSkipped,
                                                 bool anyLevel, bool acrossLower, bool& sweepSeen);
ProtocolEventRecord* FindNextEvent_ProtProcs(int32_t& index, int32_t level, uint8_t type, bool includeSkipped,
                                             bool anyLevel);

// The pool.
// Defines the tree on first use and appends an empty protocol, which becomes current.
bool AllocateProtocol_ProtProcs();
// No protocol but exclude (NIL: none) has exactly that name (32 characters).
bool NameIsUnique_ProtProcs(ConstStringRef name, const ProtocolRecord* exclude);
// The first protocol of exactly that name (1..); report 1 writes the failure
// as a notebook alert line, 2 shows it in an alert, other values stay silent.
bool FindProtocolByName_ProtProcs(ConstStringRef name, int32_t& protocol, int32_t report);
// Makes p current (NIL: none), keeping the editor position of the protocol left.
void SwitchProtocol_ProtProcs(ProtocolRecord* p);
// mode 0 page left, 1 page right, 2 beginning, 3 end, 4 new protocol,
// 5 entry (index, offset), 6 reselect.
void ScrollProtocol_ProtProcs(int32_t mode, int32_t index, int32_t offset);
bool SetProtocolByIndex_ProtProcs(int32_t index, int32_t offset);
// Makes protocol n (1..) current during a run; the executing flag stays as it was.
void ActivateProtocol_ProtProcs(int32_t number);
// LastEvent/MaxEvents of the current protocol; CurrentEvent clamped.
void GetMaxEvents_ProtProcs();
// CurrentEvent := n (no range check) and the event it names current.
void DoScroll_ProtProcs(int32_t n);
void DoEnd_ProtProcs();

// Keys.
bool ValidateKey_ProtProcs(const ProtocolKeyRecord& key);
void InvalidateKey_ProtProcs(ProtocolKeyRecord& key);
void InvalidateLast_ProtProcs();
// Takes the terminal's last key when it is a protocol key (and consumes it).
void RecordLast_ProtProcs();
bool IsLast_ProtProcs(const ProtocolKeyRecord& key, bool anyKey, bool show);
// The 8 break keys of a Series or Sweep event from its comma-separated text,
// which is then rewritten from the keys.
void BreakKeyNameToKeys_ProtProcs(ProtocolEventRecord& event);
// The key pressed last (code 0: none).
extern ProtocolKeyRecord LastKey_ProtProcs;

// ---------------------------------------------------------------------------
// Events: creation with their defaults and companions, the structural rules,
// delete, duplicate, move and skip. Indexes are 0-based list positions.

// The defaults of the type (common fields only, and FALSE, for 47 and above).
bool FillDefaultEvent_ProtProcs(ProtocolEventRecord& event, uint8_t type, int16_t level);
// Exactly one event at position, its level from the event before; count + 1.
bool AllocateSingleEvent_ProtProcs(uint8_t type, int32_t position, int32_t& count);
// The event with its companions (END_IF, END_REPEAT, a Sweep's loop); count:
// events created. Without a current protocol one is made and named first.
bool AllocateEvent_ProtProcs(uint8_t type, int32_t position, int32_t& count);
// Deletes the event at index with the block it opens; count: events deleted.
void DeallocateEvent_ProtProcs(int32_t index, int32_t& count);
// Inserts a new event after (or before) the current one and makes it current;
// position: its tree child number; wasEmpty: the list had no real event.
bool InsertItem_ProtProcs(uint8_t type, bool after, int32_t& position, bool& wasEmpty);
// The structural rules for an insertion next to the current event; a refusal
// is a notebook alert line.
bool InsertionAllowed_ProtProcs(uint8_t type, bool after);
// Wraps the event at index in a REPEAT (count 1, owner) ... END_REPEAT pair.
bool InsertRepeatLoop_ProtProcs(int32_t index, ConstStringRef owner);
// A Sweep of an enclosing loop at or above level before (after) the position.
bool PrecedingProtSweep_ProtProcs(int32_t start, int32_t level);
bool FollowingProtSweep_ProtProcs(int32_t start, int32_t level);
// The list line of event index (full: the listing's form).
void EventToString_ProtProcs(int32_t index, bool full, StringRef text);

// The editor's event commands on the current event.
void DoDeleteEvent_ProtProcs();
void DoDuplEvent_ProtProcs();
void DoMoveEvent_ProtProcs();
// After the "Skip" check box changed the current event's flag.
void DoSkip_ProtProcs();
// Inserts the event type chosen in an insert list (after or before).
bool InsertChosen_ProtProcs(uint8_t type, bool after);

// ---------------------------------------------------------------------------
// The pool's commands.

// Entry n (1..) current, else the alert line "Protocol[n] not found." and the end.
void SetProtIndex_ProtProcs(int32_t entry);
// A protocol of that name at the end of the pool (the current one when it is empty).
bool CreateNew_ProtProcs(ConstStringRef name);
// Deletes the current protocol with its events and selects its neighbour.
void DeleteProt_ProtProcs();
// "Really delete this Protocol?", then DeleteProt.
void DoDelete_ProtProcs();
// Renames the current protocol to text (trimmed, kept unique); text is given
// back as the name taken; FALSE when nothing changed.
bool DoName_ProtProcs(StringRef text, ConstStringRef previous);
// Moves the current protocol to the position asked for.
void DoMove_ProtProcs();
// The current protocol to the notebook.
void DoListEvents_ProtProcs();
// The current protocol's lines as text onto the clipboard.
void ToClipboard_ProtProcs();
// STEP and TO END: the current event, or from it to the last, to the run controller.
void DoStep_ProtProcs();
void DoToEnd_ProtProcs();

// The six pool buttons from the selection (update: redrawn, with the "Name"
// field, "ProtIndex" and the control window's pool).
void SetProtocolPool_ProtProcs(bool update);
// "BlockingProt" reads "blocking" or "non-blocking" for the current protocol.
void UpdateBlocking_ProtProcs();

// The event list's buttons and clicks: 403 the next event, 404 the previous,
// 405/406 a page on/back, 407 the first; DoEnd_ProtProcs the last.
void DoUp_ProtProcs();
void DoDown_ProtProcs();
void DoUpPage_ProtProcs();
void DoDownPage_ProtProcs();
void DoHome_ProtProcs();
void MouseInEventList_ProtProcs();

// Loading and saving the pool's file (the configuration's ProtocolFile). A
// file that does not load leaves the pool loaded before, its configured file
// and its read-only state.
bool Load_ProtProcs(bool ask, bool useDefault);
// The batch link's load of the configured ProtocolFile, which named
// loadedFrom before; a missing file does not load either. TRUE when loaded.
bool LoadNew_ProtProcs(ConstStringRef loadedFrom);
// LOAD: a modified pool asks "The Protocol was modified:" first.
bool DoLoad_ProtProcs();
// Saves the pool under a name asked for, or to its own file without asking.
bool Save_ProtProcs();
bool SaveToFile_ProtProcs();
