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

// Loading and saving the pool's file (the configuration's ProtocolFile).
bool Load_ProtProcs(bool ask, bool useDefault);
bool Save_ProtProcs();
