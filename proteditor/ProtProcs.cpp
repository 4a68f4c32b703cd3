/*
 * Keeps the editor's pool of protocols, a tree whose root holds protocol records that in turn hold
 * events, with the current protocol and its event window kept in ProtBase globals. Protocol
 * switching goes through ScrollProtocol_ProtProcs, which turns a button index plus scroll offset
 * into a protocol number n = i + o. SwitchProtocol_ProtProcs then stores the outgoing protocol's
 * event position, restores the incoming one's, and ReInitialize refreshes the editor, the control
 * window and the fill lists. Loading reads a file into a separate tree and swaps it in only when
 * the read succeeds, and saving writes the whole root as ASCII. InitModule_ProtProcs installs the
 * hooks through which other modules reach these functions.
 */
#include "proteditor/ProtProcs.h"
#include "proteditor/ProtProcsInternal.h"
#include "proteditor/ProtFill.h"

#include <bit>
#include <cstring>
#include <string>

#include "appenv/Alert.h"
#include "dialogs/DialogUt.h"
#include "dialogs/ModDialogUt.h"
#include "display/ControlDialog.h"
#include "pgfeditor/PgfProcs.h"
#include "potpanels/PotDialog.h"
#include "protocols/ProtASCII.h"
#include "protocols/ProtBase.h"
#include "protocols/ProtDecode.h"
#include "protocols/ProtFile.h"
#include "protocols/ProtRun.h"
#include "runtime/Buffer.h"
#include "runtime/Decode.h"
#include "runtime/TermIO.h"
#include "storage/FileSelect.h"
#include "storage/IOFiles.h"
#include "platform/sys/SysFiles.h"
#include "storage/Setup.h"
#include "storage/SetupProcs.h"
#include "storage/StimBase.h"
#include "terminal/ANSIBase.h"

// Key recorded by RecordLast_ProtProcs for IF conditions; a KeyCode above 1 marks it valid, and
// InvalidateLast_ProtProcs resets it to {0, 0}.
ProtocolKeyRecord LastKey_ProtProcs = {0, 0};

namespace {

// Tree name ReadPool uses when the live pool's heap already carries TreeName_ProtTree, so both
// trees exist side by side until the swap.
constexpr char LoadTreeName[] = "Protocol.VN2";

constexpr int32_t Buttons = 6;  // protocol buttons of the editor and the control window
constexpr int32_t ScrollStep = 5;

// Wraps a NUL-terminated string as a ConstStringRef whose length comes from strlen.
ConstStringRef Z(const char* s) { return ConstStringRef(s, int32_t(std::strlen(s))); }

// A null event counts as a comment, so every level test below returns false for both.
bool IsComment(const ProtocolEventRecord* e) { return e == nullptr || e->Type == CommentEvent_ProtTree; }

ProtocolEventRecord* EventAt(int32_t index) { return GetEvent_ProtBase(Protocol_ProtBase, index); }

// Protocols are numbered 1 to Count(); the count is 0 before any root exists.
int32_t Count() { return ProtocolRoot_ProtBase != nullptr ? Entries_Tree(ProtocolRoot_ProtBase) : 0; }

// The control window shows the same selection.
void ShareSelection() {
  ActiveProtIndex_ControlDialog = ActiveProtIndex_ProtBase;
  ProtScrollOffset_ControlDialog = ProtScrollOffset_ProtBase;
}

// The selection is copied to the control window first, so its pool update shows the same index and
// offset.
void ReInitialize(bool update) {
  ShareSelection();
  SetProtocolPool_ProtProcs(update);
  Hook_UpdateEvents_ProtDialog(update);
  UpdateProtocolPool_ControlDialog(update);
  UpdateProtocolList_ProtFill();
}

// Asks for a name nobody else in the pool has; FALSE on Cancel.
bool UniqueName(StringRef name, const ProtocolRecord* exclude, bool ask) {
  // Repeats until a non-empty unique name is entered or the user gives up.
  for (;;) {
    char copy[ProtNameSize_ProtTree] = "";
    Assign_Strings(copy, name);
    if (ask && !EditString_Alert("Name of new Protocol:", copy)) return false;
    // Forces termination even when the edited text fills the whole buffer.
    copy[ProtNameSize_ProtTree - 1] = 0;
    // An empty name is handled like a duplicate and leads to the same choice.
    if (copy[0] != 0 && NameIsUnique_ProtProcs(copy, exclude)) {
      Assign_Strings(name, copy);
      return true;
    }
    // Only button 2, "New Name", continues; every later pass asks, since the rejected name would
    // otherwise be checked again unchanged.
    if (Choice_Alert("Protocol name must be unique!", "Cancel", "New Name", "", 1) != 2) return false;
    ask = true;
  }
}

// "Setup_Protocols/Setup_" + the amplifier's name + ".pro" in the folder.
void DefaultSetupFile(StringRef path, ConstStringRef folder) {
  // ActiveAmpl values 0 to 6 index this table and larger ones fall to "Kova3"; ActiveAmpl 4 with
  // folder "/data" gives "/data/Setup_Protocols/Setup_Kova5.pro".
  static const char* const names[] = {"Pelo", "Kova6", "Kova6", "Kova6", "Kova5", "Kova4", "Kova4"};
  const int32_t amplifier = Settings_Setup.ActiveAmpl;
  Assign_Strings(path, folder);
  const int32_t length = Length_Strings(path);
  // A slash is added only after a non-empty folder that lacks one; an empty folder yields a
  // relative path.
  if (length > 0 && path.Chars[length - 1] != '/') Concat_Strings(path, "/");
  Concat_Strings(path, "Setup_Protocols/Setup_");
  Concat_Strings(path, Z(amplifier <= 6 ? names[amplifier] : "Kova3"));
  Concat_Strings(path, ".pro");
}

bool FileThere(ConstStringRef path) {
  int32_t length = 0;
  // An empty path is never looked up and counts as absent.
  return Length_Strings(path) > 0 && Lookup_IOFiles(path, length);
}

// Whether the user has a protocol file already: the configured one, or one
// under the kind's own name in the common folder, where the set-up file's
// pool is saved once it was loaded.
bool UsersFileThere() {
  ConfigurationRecord& s = Settings_Setup;
  if (FileThere(ConstStringRef(s.ProtocolFile))) return true;
  char kindFile[256];
  // The kind's file name is built into kindFile and checked the same way as the configured file.
  KindPoolFile_SetupProcs(DefProtName_SetupProcs, s.ProtocolFile, kindFile);
  return FileThere(ConstStringRef(kindFile));
}

// Builds "Prot-" followed by n as written by Integer_Decode; ScrollProtocol_ProtProcs passes the
// count plus one.
void NewName(char (&name)[ProtNameSize_ProtTree], int32_t n) {
  Assign_Strings(name, "Prot-");
  Integer_Decode(n, name, 0);
}

}  // namespace

// These wrappers expose the namespace helpers to the editor's other files.
bool UniqueName_ProtProcsInternal(StringRef name, const ProtocolRecord* exclude, bool ask) {
  return UniqueName(name, exclude, ask);
}
int32_t ProtocolCount_ProtProcsInternal() { return Count(); }
void ReInitialize_ProtProcsInternal(bool update) { ReInitialize(update); }

// Resets the current protocol and event window as for an empty pool without freeing any tree;
// ReadPool shuts the old tree down before calling this.
void InitEvents_ProtProcs() {
  MaxEvents_ProtBase = MinListEvents_ProtBase;
  ActiveProtIndex_ProtBase = 1;
  ProtScrollOffset_ProtBase = 0;
  ProtocolTree_ProtBase = nullptr;
  ProtocolRoot_ProtBase = nullptr;
  Protocol_ProtBase = nullptr;
  Event_ProtBase = nullptr;
  CurrentEvent_ProtBase = FirstEvent_ProtBase = LastEvent_ProtBase = 0;
  // EventsInList starts one beyond MaxEvents.
  EventsInList_ProtBase = MaxEvents_ProtBase + 1;
}

// Must run before other modules call through these hooks.
void InitModule_ProtProcs() {
  LastKey_ProtProcs = {0, 0};
  Hook_FindPreviousEvent_ProtProcs = FindPreviousEvent_ProtProcs;
  Hook_FindNextEvent_ProtProcs = FindNextEvent_ProtProcs;
  Hook_IsLowerLevel_ProtProcs = IsLowerLevel_ProtProcs;
  Hook_IsEqualLevel_ProtProcs = IsEqualLevel_ProtProcs;
  Hook_RecordLast_ProtProcs = RecordLast_ProtProcs;
  Hook_IsLast_ProtProcs = IsLast_ProtProcs;
  Hook_InvalidateLast_ProtProcs = InvalidateLast_ProtProcs;
  Hook_InvalidateKey_ProtProcs = InvalidateKey_ProtProcs;
  Hook_BreakKeyNameToKeys_ProtProcs = BreakKeyNameToKeys_ProtProcs;
  Hook_ActivateProtocol_ProtProcs = ActivateProtocol_ProtProcs;
  Hook_GetMaxEvents_ProtProcs = GetMaxEvents_ProtProcs;
  Hook_DoScroll_ProtProcs = DoScroll_ProtProcs;
  Hook_DoEnd_ProtProcs = DoEnd_ProtProcs;
  Hook_SetProtocolByIndex_ProtProcs = SetProtocolByIndex_ProtProcs;
  // False whenever no protocol is current, even if protocol number exists.
  Hook_IsCurrent_ProtProcs = [](int32_t number) {
    return Protocol_ProtBase != nullptr && GetProtocol_ProtBase(number) == Protocol_ProtBase;
  };
  // Yields the new protocol's tree entry, or 0 when allocation fails.
  Hook_AllocateProtocol_ProtProcs = [] {
    return AllocateProtocol_ProtProcs() ? GetEntry_Tree(Protocol_ProtBase) : int32_t(0);
  };
  Hook_FindProtocolByName_ProtProcs = FindProtocolByName_ProtProcs;
}

// All four tests return false for comments and null events, so a negated test is not the opposite
// test.
bool IsLowerLevel_ProtProcs(const ProtocolEventRecord* e, int32_t level) { return !IsComment(e) && e->Level < level; }
bool IsLowerOrEqualLevel_ProtProcs(const ProtocolEventRecord* e, int32_t level) {
  return !IsComment(e) && e->Level <= level;
}
bool IsEqualLevel_ProtProcs(const ProtocolEventRecord* e, int32_t level) { return !IsComment(e) && e->Level == level; }
bool IsNotEqualLevel_ProtProcs(const ProtocolEventRecord* e, int32_t level) {
  return !IsComment(e) && e->Level != level;
}

// Walks backwards from index, which is excluded, and leaves index at the match or where the walk
// stopped. IF and REPEAT are looked for one level up, so level 3 with RepeatEvent searches level
// 2. Comments and deeper events are passed over, and an event below the target ends the search
// unless anyLevel or acrossLower is set. sweepSeen reports a SWEEP at exactly level that was
// passed.
ProtocolEventRecord* FindPreviousEvent_ProtProcs(int32_t& index, int32_t level, uint8_t type, bool includeSkipped,
                                                 bool anyLevel, bool acrossLower, bool& sweepSeen) {
  sweepSeen = false;
  const int32_t target =
      level > 0 && (type == IfEvent_ProtTree || type == RepeatEvent_ProtTree) ? level - 1 : level;
  // Walking back over END-REPEAT, X, REPEAT raises inner to 1, skips X, then the REPEAT lowers it
  // to 0 and is skipped too, so nothing inside a closed block matches.
  int32_t inner = 0;  // closed REPEAT blocks being passed over
  while (index > 0) {
    --index;
    ProtocolEventRecord* e = EventAt(index);
    // A null event means the walk left the list.
    if (e == nullptr) return nullptr;
    if (e->Skip && !includeSkipped) continue;
    if (IsLowerLevel_ProtProcs(e, target) && !anyLevel && !acrossLower) return nullptr;
    if ((IsComment(e) || e->Level > target) && !anyLevel) {
      if (!IsComment(e) && e->Level == level && e->Type == SweepEvent_ProtTree) sweepSeen = true;
      continue;
    }
    if (acrossLower) {
      if (e->Type == EndRepeatEvent_ProtTree) {
        ++inner;
        continue;
      }
      if (inner > 0) {
        if (e->Type == RepeatEvent_ProtTree) --inner;
        continue;
      }
    }
    if (e->Type == type) return e;
  }
  return nullptr;
}

// Steps forward from index, which is excluded, until the end of the list or the first non-comment
// event below level; unlike the backward search it uses level itself for every type. With
// anyLevel, deeper events can match as well.
ProtocolEventRecord* FindNextEvent_ProtProcs(int32_t& index, int32_t level, uint8_t type, bool includeSkipped,
                                             bool anyLevel) {
  for (;;) {
    ++index;
    ProtocolEventRecord* e = EventAt(index);
    if (e == nullptr) return nullptr;
    if (e->Skip && !includeSkipped) continue;
    if (IsLowerLevel_ProtProcs(e, level)) return nullptr;
    // Without anyLevel only events at exactly level are compared; deeper ones and comments are
    // skipped.
    if (!IsEqualLevel_ProtProcs(e, level) && !anyLevel) continue;
    if (e->Type == type) return e;
  }
}

// exclude lets a protocol keep its own name on rename; a null exclude checks every protocol.
bool NameIsUnique_ProtProcs(ConstStringRef name, const ProtocolRecord* exclude) {
  char wanted[ProtNameSize_ProtTree] = "";
  Assign_Strings(wanted, name);
  for (int32_t n = 1; n <= Count(); ++n) {
    const ProtocolRecord* p = GetProtocol_ProtBase(n);
    if (p != exclude && std::strncmp(p->Name, wanted, ProtNameSize_ProtTree) == 0) return false;
  }
  return true;
}

// report 1 writes the message to the terminal, 2 shows an alert, and any other value stays silent;
// protocol changes only on success.
bool FindProtocolByName_ProtProcs(ConstStringRef name, int32_t& protocol, int32_t report) {
  std::string message;
  if (Length_Strings(name) == 0) {
    message = " ## Protocol name is empty ## ";
  } else {
    int32_t n = 0;
    if (FindProtocol_ProtBase(name, n)) {
      protocol = n;
      return true;
    }
    message = " ## Protocol not found: \"" + std::string(name.Chars, size_t(Length_Strings(name))) + "\" ## ";
  }
  if (report == 1) WriteAlertLine_TermIO(Z(message.c_str()));
  if (report == 2) OK_Alert(Z(message.c_str()));
  return false;
}

// Defines the tree and the root lazily, then appends a protocol with an empty name and event
// position 0 and makes it current. A tree or root made before a later failure stays in place.
bool AllocateProtocol_ProtProcs() {
  if (ProtocolTree_ProtBase == nullptr) {
    ProtocolTree_ProtBase = Define_Tree(TreeName_ProtTree, Levels_ProtTree, RamSizes_ProtTree, FileSizes_ProtFile,
                                        FileToRam_ProtFile, RamToFile_ProtFile, RecordInit_ProtFile);
    if (ProtocolTree_ProtBase == nullptr) return false;
  }
  if (ProtocolRoot_ProtBase == nullptr) {
    ProtocolRoot_ProtBase = Create_Tree(ProtocolTree_ProtBase, nullptr);
    if (ProtocolRoot_ProtBase == nullptr) return false;
    auto* root = static_cast<ProtocolRootRecord*>(ProtocolRoot_ProtBase);
    root->Version = VersionNumber_ProtTree;
    // The root records the format version and the machine's byte order, and is marked modified.
    root->LittleEndian = std::endian::native == std::endian::little;
    root->Modified = true;
  }
  auto* p = static_cast<ProtocolRecord*>(Create_Tree(ProtocolTree_ProtBase, ProtocolRoot_ProtBase));
  if (p == nullptr) return false;
  p->Name[0] = 0;
  p->FirstEvent = p->CurrentEvent = 0;
  p->Position = 0;
  SwitchProtocol_ProtProcs(p);
  return true;
}

// When p is already current nothing is stored or restored: only Event is cleared and the limits
// are recomputed. A null p leaves the position globals as they were.
void SwitchProtocol_ProtProcs(ProtocolRecord* p) {
  const bool was = Protocol_ProtBase == p;
  if (Protocol_ProtBase != nullptr && !was) {
    Protocol_ProtBase->FirstEvent = uint32_t(FirstEvent_ProtBase);
    Protocol_ProtBase->CurrentEvent = uint32_t(CurrentEvent_ProtBase);
  }
  Protocol_ProtBase = p;
  Event_ProtBase = nullptr;
  if (p != nullptr && !was) {
    FirstEvent_ProtBase = int32_t(p->FirstEvent);
    CurrentEvent_ProtBase = int32_t(p->CurrentEvent);
  }
  GetMaxEvents_ProtProcs();
}

// Modes 0 to 3 scroll through DoScroll_PgfProcs, 5 jumps to the given index and offset, 4 makes a
// new protocol, 6 re-applies the current selection, and any other mode does nothing. Nothing
// switches while a protocol runs.
void ScrollProtocol_ProtProcs(int32_t mode, int32_t index, int32_t offset) {
  if (State_StimBase.ProtocolRunning) {
    WriteAlertLine_TermIO("Cannot switch to a new protocol while executing one!");
    return;
  }
  const int32_t oldIndex = ActiveProtIndex_ProtBase;
  const int32_t oldOffset = ProtScrollOffset_ProtBase;
  int32_t i = oldIndex;
  int32_t o = oldOffset;
  const int32_t entries = Count();
  if (mode >= 0 && mode <= 3) {
    DoScroll_PgfProcs(i, o, entries, Buttons, ScrollStep, true, mode);
  } else if (mode == 5) {
    i = index;
    o = offset;
  } else if (mode == 4) {
    // An empty current protocol is renamed instead, unless the pool is read-only.
    if (Protocol_ProtBase != nullptr && EventCount_ProtBase(Protocol_ProtBase) == 0) {
      // An empty current protocol is renamed rather than a second one made.
      if (State_StimBase.ProtReadOnly) return;
      char name[ProtNameSize_ProtTree] = "";
      Assign_Strings(name, ConstStringRef(Protocol_ProtBase->Name, ProtNameSize_ProtTree - 1));
      if (!UniqueName(name, nullptr, true)) return;
      Assign_Strings(Protocol_ProtBase->Name, name);
      ReInitialize(true);
      return;
    }
    o = 0;
    // Puts n past the last protocol so control reaches the new-protocol path below.
    i = entries + Buttons + 1;
  } else if (mode != 6) {
    return;
  }
  const int32_t n = i + o;
  // With 6 buttons, i = 14 and o = 0 give n = 14, then i = 13 % 6 + 1 = 2 and o = 12.
  if (n >= 1 && n <= entries) {
    if (i > Buttons) {
      i = (n - 1) % Buttons + 1;
      o = n - i;
    }
    DoScroll_PgfProcs(i, o, entries, Buttons, ScrollStep, true, 5);
    ActiveProtIndex_ProtBase = i;
    ProtScrollOffset_ProtBase = o;
    SwitchProtocol_ProtProcs(GetProtocol_ProtBase(n));
    ReInitialize(true);
    // The event list jumps to event 0 only when the selection moved.
    if (i != oldIndex || o != oldOffset) DoScroll_ProtProcs(0);
    return;
  }
  // A read-only pool cannot gain a protocol, so an out-of-range number falls back to a mode 0
  // scroll.
  if (State_StimBase.ProtReadOnly) {
    ScrollProtocol_ProtProcs(0, 0, 0);
    return;
  }
  char name[ProtNameSize_ProtTree] = "";
  NewName(name, entries + 1);
  if (UniqueName(name, nullptr, true)) {
    if (AllocateProtocol_ProtProcs()) {
      Assign_Strings(Protocol_ProtBase->Name, name);
      // Re-enters with mode 3 so scrolling and the refresh run over the enlarged pool.
      ScrollProtocol_ProtProcs(3, 0, 0);
      return;
    }
    OK_Alert("New Protocol could not be allocated");
  }
  // Cancel or failed allocation restores the previous selection.
  ActiveProtIndex_ProtBase = oldIndex;
  ProtScrollOffset_ProtBase = oldOffset;
  ReInitialize(true);
}

// True only when the protocol at index + offset became current; false if it does not exist or the
// switch was refused, for example during a run.
bool SetProtocolByIndex_ProtProcs(int32_t index, int32_t offset) {
  Hook_StopMacroRecordMode_ProtDialog();
  if (!Exists_ProtBase(index + offset)) return false;
  ScrollProtocol_ProtProcs(5, index, offset);
  return Protocol_ProtBase == GetProtocol_ProtBase(index + offset);
}

// ProtocolRunning is cleared around the switch so ScrollProtocol_ProtProcs does not refuse it,
// then restored.
void ActivateProtocol_ProtProcs(int32_t number) {
  const bool executing = State_StimBase.ProtocolRunning;
  State_StimBase.ProtocolRunning = false;
  if (Exists_ProtBase(number)) ScrollProtocol_ProtProcs(5, number, 0);
  State_StimBase.ProtocolRunning = executing;
}

void GetMaxEvents_ProtProcs() {
  const int32_t events = EventCount_ProtBase(Protocol_ProtBase);
  LastEvent_ProtBase = events > 0 ? events - 1 : 0;
  // MaxEvents is the larger of the event count and MinListEvents: were MinListEvents 10, 25 events
  // give LastEvent 24 and MaxEvents 25, while 3 events give 10.
  MaxEvents_ProtBase = LastEvent_ProtBase > MinListEvents_ProtBase - 1 ? LastEvent_ProtBase + 1 : MinListEvents_ProtBase;
  // Keeps the current event inside a list that may have shrunk.
  if (CurrentEvent_ProtBase > LastEvent_ProtBase) CurrentEvent_ProtBase = LastEvent_ProtBase;
}

void DoScroll_ProtProcs(int32_t n) {
  // No clipping happens here; the current index is stored as given.
  CurrentEvent_ProtBase = n;
  Event_ProtBase = GetEvent_ProtBase(Protocol_ProtBase, n);
  // The panes clip the index to the list and scroll it into view.
  Hook_UpdateEvents_ProtDialog(true);
  UpdateProtocolPool_ControlDialog(true);
}

void DoEnd_ProtProcs() { DoScroll_ProtProcs(LastEvent_ProtBase); }

// Both 0, the invalidated value, and 1, what RecordLast_ProtProcs leaves in the terminal globals,
// count as no key.
bool ValidateKey_ProtProcs(const ProtocolKeyRecord& key) { return key.KeyCode > 1; }

void InvalidateKey_ProtProcs(ProtocolKeyRecord& key) {
  key.KeyCode = 0;
  key.KeyChar = 0;
}

void InvalidateLast_ProtProcs() { InvalidateKey_ProtProcs(LastKey_ProtProcs); }

// The terminal's key is consumed: after copying, the ANSIBase globals are reset so the same press
// is not recorded twice.
void RecordLast_ProtProcs() {
  if (!ValidKey_ProtDecode(LastKeyCode_ANSIBase)) return;
  LastKey_ProtProcs = {LastKeyCode_ANSIBase, LastCharacter_ANSIBase};
  LastKeyCode_ANSIBase = 1;
  LastCharacter_ANSIBase = 0;
}

// anyKey accepts any valid recorded key; otherwise key must itself be valid and equal the recorded
// one in both code and character.
bool IsLast_ProtProcs(const ProtocolKeyRecord& key, bool anyKey, bool show) {
  // The key goes into the status text the IF condition then completes and shows.
  if (show) {
    char name[64] = "";
    Assign_Strings(StatusText_ProtRun, "Key = ");
    if (ValidateKey_ProtProcs(LastKey_ProtProcs) &&
        KeyToString_ModDialogUt(LastKey_ProtProcs.KeyCode, LastKey_ProtProcs.KeyChar, 0, name) && name[0] != 0)
      Concat_Strings(StatusText_ProtRun, name);
    else
      Concat_Strings(StatusText_ProtRun, "none");
  }
  if (!anyKey && !ValidateKey_ProtProcs(key)) return false;
  return ValidateKey_ProtProcs(LastKey_ProtProcs) &&
         (anyKey || (LastKey_ProtProcs.KeyCode == key.KeyCode && LastKey_ProtProcs.KeyChar == key.KeyChar));
}

// Parses the comma-separated BreakKeys text into at most BreakKeys_ProtTree keys, then rewrites
// the text from those keys, so pieces that decode to no key disappear from it.
void BreakKeyNameToKeys_ProtProcs(ProtocolEventRecord& event) {
  ProtSeriesParams& p = event.P.Series;
  // Every slot is invalidated first, so slots past the parsed count hold no key.
  for (ProtocolKeyRecord& k : p.Keys) InvalidateKey_ProtProcs(k);
  const std::string text(p.BreakKeys, strnlen(p.BreakKeys, sizeof p.BreakKeys));
  int32_t keys = 0;
  size_t pos = 0;
  // Scanning stops once a piece would start beyond offset 78.
  while (keys < BreakKeys_ProtTree && pos < text.size() && pos <= 78) {
    size_t comma = text.find(',', pos);
    if (comma == std::string::npos) comma = text.size();
    std::string piece = text.substr(pos, comma - pos);
    pos = comma + 1;
    const size_t first = piece.find_first_not_of(' ');
    // Blank pieces, such as the middle one in "a,,b", are skipped.
    if (first == std::string::npos) continue;
    piece = piece.substr(first, piece.find_last_not_of(' ') - first + 1);
    uint8_t code = 0, modifiers = 0;
    char character = 0;
    bool any = false, front = true, assigned = false;
    Hook_DecodeKey_MacrosTools(Z(piece.c_str()), 0, code, character, modifiers, any, front, assigned);
    // A single character that does not decode becomes a plain character key carrying that
    // character.
    if (!ValidKey_ProtDecode(code) && piece.size() == 1) {
      code = Character_ANSIBase;
      character = piece[0];
    }
    if (ValidKey_ProtDecode(code)) p.Keys[keys++] = {code, character};
  }
  char rebuilt[80] = "";
  for (int32_t k = 0; k < keys; ++k) {
    char name[64] = "";
    // A key without a printable name stays in Keys but is left out of the rebuilt text.
    if (!KeyToString_ModDialogUt(p.Keys[k].KeyCode, p.Keys[k].KeyChar, 0, name)) continue;
    if (rebuilt[0] != 0) Concat_Strings(rebuilt, ",");
    Concat_Strings(rebuilt, name);
  }
  Assign_Strings(p.BreakKeys, rebuilt);
}

namespace {

// Reads file into a tree of its own, which becomes the pool when the file
// reads whole. A file that does not read leaves the pool loaded before, with
// loadedFrom, the file it came from, as the configured one; the read-only
// state is that pool's still.
bool ReadPool(ConstStringRef file, bool useDefaultFile, bool ask, ConstStringRef loadedFrom) {
  ConfigurationRecord& s = Settings_Setup;
  // Heaps are named buffers, and a second heap of the pool's name would take
  // the pool's memory: the new tree gets the other one.
  const bool poolHasName = ProtocolTree_ProtBase != nullptr &&
                           ProtocolTree_ProtBase->Heap == Lookup_Buffer(ConstStringRef(TreeName_ProtTree));
  TreeDescriptor* tree = Define_Tree(poolHasName ? ConstStringRef(LoadTreeName) : ConstStringRef(TreeName_ProtTree), Levels_ProtTree, RamSizes_ProtTree, FileSizes_ProtFile,
                                     FileToRam_ProtFile, RamToFile_ProtFile, RecordInit_ProtFile);
  if (tree == nullptr) {
    WriteAlertLine_TermIO("Error defining Protocol Tree. ");
    if (State_StimBase.Interactive) OK_Alert("Error defining Protocol Tree. ");
    // Failing to define the tree keeps the old pool and restores the configured file to
    // loadedFrom.
    Assign_Strings(s.ProtocolFile, loadedFrom);
    return false;
  }
  void* root = nullptr;
  // root is filled in only by a successful read.
  const bool ok = Read_ProtASCII(file, tree, root);
  // A protocol file that is there but was not read is kept from the pool
  // that stands in for it.
  if (ok)
    Loaded_IOFiles(file);
  else
    NotLoaded_IOFiles(file);
  if (!ok) {
    // Only the new tree is discarded; the live pool is untouched.
    Shutdown_Tree(tree);
    Assign_Strings(s.ProtocolFile, loadedFrom);
    // The title flag is true only when a pool exists and the configured file name is non-empty.
    SetTitle_ProtFill(ProtocolTree_ProtBase != nullptr && s.ProtocolFile[0] != 0);
    ReInitialize(ask);
    return false;
  }
  // The old tree is shut down and the globals reset before the new tree and root are adopted.
  Shutdown_Tree(ProtocolTree_ProtBase);
  InitEvents_ProtProcs();
  ProtocolTree_ProtBase = tree;
  ProtocolRoot_ProtBase = root;
  // A pool started from the set-up file is renamed to the default protocol file and saved there,
  // unless locked, read-only, already present or failing to save; then it is only marked modified.
  if (useDefaultFile && !AmplOnly_StimBase && !State_StimBase.GLPMode) {
    DefProtName_SetupProcs(s.ProtocolFile);
    int32_t length = 0;
    if (State_StimBase.ConfigLocked || State_StimBase.ProtReadOnly || Lookup_IOFiles(s.ProtocolFile, length) ||
        !Save_ProtASCII(s.ProtocolFile, root))
      SetModified_ProtBase(true);
  }
  // Read-only follows the configuration lock for the new pool.
  State_StimBase.ProtReadOnly = State_StimBase.ConfigLocked;
  SwitchProtocol_ProtProcs(GetProtocol_ProtBase(1));
  SetTitle_ProtFill(s.ProtocolFile[0] != 0);
  // The start-up's load comes after the window was first drawn with the
  // empty pool: a shown window is drawn again with what was loaded.
  ReInitialize(ask || Hook_EditorShown_ProtDialog());
  // The control window's buttons show the loaded protocols at once, the
  // start-up's load (no asking) included.
  UpdateProtocolPool_ControlDialog(true);
  return true;
}

}  // namespace

// Returns true when there was nothing to load or the configuration is locked, false when file
// selection is cancelled or reading fails.
bool Load_ProtProcs(bool ask, bool useDefault) {
  ConfigurationRecord& s = Settings_Setup;
  char loadedFrom[256] = "";
  Assign_Strings(loadedFrom, s.ProtocolFile);
  char defaultFile[256] = "";
  // A configuration that was never stored (a first start, or one removed)
  // starts from the set-up file only while the user has no protocol file: a
  // file of the user's is loaded, never replaced by the set-up file's pool.
  bool useDefaultFile = useDefault && (AmplOnly_StimBase || (s.NeverStored && !UsersFileThere())) &&
                        ProgramKind_StimBase == KindPatchClamp_StimBase && s.ADBoard != 4;
  if (useDefaultFile) {
    // The set-up file of the common folder, else the one shipped beside the program.
    DefaultSetupFile(defaultFile, ConstStringRef(s.CommonPath));
    int32_t length = 0;
    if (!Lookup_IOFiles(defaultFile, length)) {
      char folder[256] = "";
      ProgramFolder_SysFiles(folder, 255);
      DefaultSetupFile(defaultFile, ConstStringRef(folder));
    }
    // Without the set-up file there is nothing to start from.
    useDefaultFile = Lookup_IOFiles(defaultFile, length);
  }
  if (ask) {
    if (State_StimBase.ConfigLocked) {
      WriteAlertLine_TermIO("Cannot load new protocol: Configuration is locked.");
      return true;
    }
    char path[256] = "";
    Assign_Strings(path, s.ProtocolFile);
    if (!Select_FileSelect(path, "*.pro", ModeOpen_FileSelect, "Protocol file")) return false;
    Assign_Strings(s.ProtocolFile, path);
    // A file the user picked always replaces the set-up file.
    useDefaultFile = false;
  } else if (!useDefaultFile) {
    int32_t length = 0;
    // A configuration whose protocol file was never written starts with an empty pool.
    if (s.ProtocolFile[0] == 0 || !Lookup_IOFiles(s.ProtocolFile, length)) return true;
  }
  return ReadPool(useDefaultFile ? ConstStringRef(defaultFile) : ConstStringRef(s.ProtocolFile), useDefaultFile, ask,
                  ConstStringRef(loadedFrom));
}

// Rereads the configured file without asking or using the set-up file; on failure the configured
// name reverts to loadedFrom.
bool LoadNew_ProtProcs(ConstStringRef loadedFrom) {
  return ReadPool(ConstStringRef(Settings_Setup.ProtocolFile), false, false, loadedFrom);
}

namespace {

// Whether the pool may be saved now; says why not.
bool MaySave() {
  if (Protocol_ProtBase == nullptr) {
    OK_Alert("Empty Protocols cannot be saved.");
    return false;
  }
  // The checks run in this order, so only the first reason found is reported.
  if (State_StimBase.ConfigLocked) {
    WriteAlertLine_TermIO("Cannot save protocol: Configuration is locked.");
    return false;
  }
  if (State_StimBase.ProtReadOnly) {
    WriteAlertLine_TermIO("Cannot save protocol: protocol is read-only.");
    return false;
  }
  return true;
}

// The pool to the file named, which then is the pool's file.
bool SaveTo(const char (&path)[256]) {
  // Stops when replacing an existing file is refused.
  if (!MayReplace_IOFiles(path, "Protocol")) return false;
  // Stores the current protocol's scroll position and current event so a reload restores them.
  Protocol_ProtBase->FirstEvent = uint32_t(FirstEvent_ProtBase);
  Protocol_ProtBase->CurrentEvent = uint32_t(CurrentEvent_ProtBase);
  if (!Save_ProtASCII(path, ProtocolRoot_ProtBase)) return false;
  // The configured file changes only after the save succeeded.
  Assign_Strings(Settings_Setup.ProtocolFile, path);
  SetTitle_ProtFill(true);
  return true;
}

}  // namespace

// Lets the user choose the path, starting from the configured file.
bool Save_ProtProcs() {
  if (!MaySave()) return false;
  char path[256] = "";
  Assign_Strings(path, Settings_Setup.ProtocolFile);
  if (!Select_FileSelect(path, "*.pro", ModeSave_FileSelect, "Protocol file")) return false;
  return SaveTo(path);
}

// Saves to the configured file without a dialog.
bool SaveToFile_ProtProcs() {
  if (!MaySave()) return false;
  char path[256] = "";
  Assign_Strings(path, Settings_Setup.ProtocolFile);
  return SaveTo(path);
}
