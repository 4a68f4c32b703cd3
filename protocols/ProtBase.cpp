#include "protocols/ProtBase.h"

#include <cstring>

#include "amplifier/Amplifier.h"
#include "display/ControlDialog.h"
#include "protocols/ProtEncode.h"

TreeDescriptor* ProtocolTree_ProtBase = nullptr;
void* ProtocolRoot_ProtBase = nullptr;
ProtocolRecord* Protocol_ProtBase = nullptr;
ProtocolEventRecord* Event_ProtBase = nullptr;
int32_t CurrentEvent_ProtBase = 0;
int32_t FirstEvent_ProtBase = 0;
int32_t LastEvent_ProtBase = 0;
// InitModule_ProtBase assigns each of these start values again, so the two lists must be kept
// alike.
int32_t MaxEvents_ProtBase = MinListEvents_ProtBase;
int32_t EventsInList_ProtBase = StartEventsInList_ProtBase;
int32_t ActiveProtIndex_ProtBase = 1;
int32_t ProtScrollOffset_ProtBase = 0;
DialogItemPtr* ItemVector_ProtBase = nullptr;
bool ReplayNewSelection_ProtBase = false;

// Until the editor installs its own hook, no backward search finds an event, and sweepSeen is
// still cleared so a caller never reads a value left from before.
ProtocolEventRecord* (*Hook_FindPreviousEvent_ProtProcs)(int32_t&, int32_t, uint8_t, bool, bool, bool, bool&) =
    [](int32_t&, int32_t, uint8_t, bool, bool, bool, bool& sweepSeen) -> ProtocolEventRecord* {
  sweepSeen = false;
  return nullptr;
};
ProtocolEventRecord* (*Hook_FindNextEvent_ProtProcs)(int32_t&, int32_t, uint8_t, bool, bool) =
    [](int32_t&, int32_t, uint8_t, bool, bool) -> ProtocolEventRecord* { return nullptr; };
bool (*Hook_IsLowerLevel_ProtProcs)(const ProtocolEventRecord*, int32_t) = [](const ProtocolEventRecord*, int32_t) {
  return false;
};
bool (*Hook_IsEqualLevel_ProtProcs)(const ProtocolEventRecord*, int32_t) = [](const ProtocolEventRecord*, int32_t) {
  return false;
};
void (*Hook_RecordLast_ProtProcs)() = [] {};
bool (*Hook_IsLast_ProtProcs)(const ProtocolKeyRecord&, bool, bool) = [](const ProtocolKeyRecord&, bool, bool) {
  return false;
};
void (*Hook_InvalidateLast_ProtProcs)() = [] {};
// Even this default clears both key fields, so a key is forgotten without the editor.
void (*Hook_InvalidateKey_ProtProcs)(ProtocolKeyRecord&) = [](ProtocolKeyRecord& key) {
  key.KeyCode = 0;
  key.KeyChar = 0;
};
void (*Hook_BreakKeyNameToKeys_ProtProcs)(ProtocolEventRecord&) = [](ProtocolEventRecord&) {};
void (*Hook_ActivateProtocol_ProtProcs)(int32_t) = [](int32_t) {};
void (*Hook_GetMaxEvents_ProtProcs)() = [] {};

void InitModule_ProtBase() {
  ProtocolTree_ProtBase = nullptr;
  ProtocolRoot_ProtBase = nullptr;
  Protocol_ProtBase = nullptr;
  Event_ProtBase = nullptr;
  CurrentEvent_ProtBase = 0;
  FirstEvent_ProtBase = 0;
  LastEvent_ProtBase = 0;
  MaxEvents_ProtBase = MinListEvents_ProtBase;
  EventsInList_ProtBase = StartEventsInList_ProtBase;
  ActiveProtIndex_ProtBase = 1;
  ProtScrollOffset_ProtBase = 0;
  ItemVector_ProtBase = nullptr;
  ReplayNewSelection_ProtBase = false;
  Hook_FindProtocol_ProtBase = FindProtocol_ProtBase;
  // The amplifier's parameter names are matched by the protocol reader's own rule.
  Hook_DoesMatch_ProtEncode = [](ConstStringRef line, int32_t& position, ConstStringRef name) {
    // The lambda only reorders the hook's arguments (line, position, name) into
    // DoesMatch_ProtEncode's order (position, name, line).
    return DoesMatch_ProtEncode(position, name, line);
  };
  Hook_Exists_ProtBase = Exists_ProtBase;
  Hook_GetName_ProtBase = GetName_ProtBase;
  // Without a pool the count is 0, so a caller's loop over 1..Count runs no times.
  Hook_Count_ProtBase = [] { return ProtocolRoot_ProtBase != nullptr ? Entries_Tree(ProtocolRoot_ProtBase) : 0; };
  Hook_SetModified_ProtBase = [] { SetModified_ProtBase(true); };
  Hook_SetName_ProtBase = [](int32_t number, ConstStringRef name) {
    ProtocolRecord* protocol = GetProtocol_ProtBase(number);
    // The name is cut to ProtNameSize_ProtTree - 1 characters, which keeps one byte for the
    // terminator; an unknown number changes nothing.
    if (protocol != nullptr) Assign_Strings(StringRef(protocol->Name, ProtNameSize_ProtTree - 1), name);
  };
  Hook_GetPosition_ProtBase = [](int32_t number) {
    const ProtocolRecord* protocol = GetProtocol_ProtBase(number);
    return protocol != nullptr ? protocol->Position : 0;
  };
  Hook_SetPosition_ProtBase = [](int32_t number, int32_t position) {
    ProtocolRecord* protocol = GetProtocol_ProtBase(number);
    if (protocol != nullptr) protocol->Position = position;
  };
  Hook_EventCount_ProtBase = [](int32_t number) { return EventCount_ProtBase(GetProtocol_ProtBase(number)); };
  // The text of event n (1..) of the current protocol: a Command's macro text, a comment.
  Hook_GetEventText_ProtBase = [](int32_t event, StringRef text) {
    Clear_Strings(text);
    // Hook event numbers are 1-based and GetEvent_ProtBase takes 0-based indexes, so event 1 reads
    // index 0; event 0, an event past the count, or no current protocol leaves the text empty.
    const ProtocolEventRecord* e = GetEvent_ProtBase(Protocol_ProtBase, event - 1);
    if (e != nullptr) Assign_Strings(text, ConstStringRef(e->P.Text.Text, int32_t(sizeof e->P.Text.Text) - 1));
  };
  Hook_SetEventText_ProtBase = [](int32_t event, ConstStringRef text) {
    ProtocolEventRecord* e = GetEvent_ProtBase(Protocol_ProtBase, event - 1);
    if (e == nullptr) return;
    Assign_Strings(StringRef(e->P.Text.Text, int32_t(sizeof e->P.Text.Text) - 1), text);
    // Only a text that was actually written marks the pool modified.
    SetModified_ProtBase(true);
  };
  Hook_EventSkipped_ProtBase = [](int32_t number, int32_t event) {
    // Unlike the text hooks, this one addresses a protocol by number rather than the current one;
    // a missing protocol or event answers false.
    const ProtocolEventRecord* e = GetEvent_ProtBase(GetProtocol_ProtBase(number), event - 1);
    return e != nullptr && e->Skip;
  };
}

bool Exists_ProtBase(int32_t number) {
  // Numbers are 1-based: with 3 protocols, 1 to 3 exist, while 0 and 4 do not.
  return ProtocolRoot_ProtBase != nullptr && number >= 1 && number <= Entries_Tree(ProtocolRoot_ProtBase);
}

ProtocolRecord* GetProtocol_ProtBase(int32_t number) {
  if (!Exists_ProtBase(number)) return nullptr;
  return static_cast<ProtocolRecord*>(Get_Tree(ProtocolRoot_ProtBase, number));
}

ProtocolEventRecord* GetEvent_ProtBase(ProtocolRecord* protocol, int32_t index) {
  if (protocol == nullptr || index < 0 || index >= Entries_Tree(protocol)) return nullptr;
  // Index 0 is tree entry 1.
  return static_cast<ProtocolEventRecord*>(Get_Tree(protocol, index + 1));
}

int32_t EventCount_ProtBase(ProtocolRecord* protocol) { return protocol != nullptr ? Entries_Tree(protocol) : 0; }

void GetName_ProtBase(int32_t number, StringRef name) {
  Clear_Strings(name);
  const ProtocolRecord* protocol = GetProtocol_ProtBase(number);
  if (protocol != nullptr) Assign_Strings(name, ConstStringRef(protocol->Name, ProtNameSize_ProtTree - 1));
}

// Exact: "Init" and "INIT" are two protocols, and a Chain or a macro must
// reach the one it names.
bool FindProtocol_ProtBase(ConstStringRef name, int32_t& number) {
  if (ProtocolRoot_ProtBase == nullptr) return false;
  for (int32_t n = 1; n <= Entries_Tree(ProtocolRoot_ProtBase); ++n) {
    // The buffer holds one byte more than the name length for the terminator; the search runs in
    // pool order, so when two protocols share a name the lower number is found.
    char candidate[NameLength_ProtBase + 1] = "";
    GetName_ProtBase(n, candidate);
    if (Equal_Strings(candidate, name)) {
      number = n;
      return true;
    }
  }
  return false;
}

bool Modified_ProtBase() {
  // The flag lives in the root record, so with no pool the answer is false and
  // SetModified_ProtBase does nothing.
  return ProtocolRoot_ProtBase != nullptr && static_cast<const ProtocolRootRecord*>(ProtocolRoot_ProtBase)->Modified;
}

void SetModified_ProtBase(bool modified) {
  if (ProtocolRoot_ProtBase != nullptr) static_cast<ProtocolRootRecord*>(ProtocolRoot_ProtBase)->Modified = modified;
}
