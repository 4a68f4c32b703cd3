// The pool's commands: selecting, creating, renaming, deleting and moving
// protocols, listing and copying one, and handing it to the run controller.
#include <cstring>
#include <string>

#include "appenv/Alert.h"
#include "appenv/ScrapUtil.h"
#include "dialogs/ModDialog.h"
#include "potpanels/ShowAmplifier.h"
#include "proteditor/ProtProcs.h"
#include "proteditor/ProtProcsInternal.h"
#include "protocols/ProtBase.h"
#include "protocols/ProtRun.h"
#include "runtime/Buffer.h"
#include "runtime/BufferText.h"
#include "runtime/Decode.h"
#include "runtime/TermIO.h"
#include "storage/StimBase.h"

namespace {

constexpr int32_t Buttons = 6;

// The view points into s's own storage, so it must be used before s goes away, here always within
// the same full expression.
ConstStringRef Z(const std::string& s) { return ConstStringRef(s.c_str(), int32_t(s.size())); }

// The stored name may fill all ProtNameSize_ProtTree bytes with no terminator, so strnlen bounds
// the read.
std::string NameOf(const ProtocolRecord* p) { return std::string(p->Name, strnlen(p->Name, ProtNameSize_ProtTree)); }

// The protocol line of the ".pro" file.
std::string Header(const ProtocolRecord* p) {
  // A name IV with Position 3 gives PROTOCOL  "IV", Position=3; a Position of 0 or below adds
  // nothing, so the line matches the protocol line of the saved file.
  std::string line = "PROTOCOL  \"" + NameOf(p) + "\"";
  if (p->Position > 0) line += ", Position=" + std::to_string(p->Position);
  return line;
}

// Each event in the listing's full form, one line each.
template <typename Out>
void EventLines(Out out) {
  // One buffer is reused for every event, so out must use or copy each line before the next
  // iteration overwrites it.
  char line[512] = "";
  for (int32_t i = 0; i < EventCount_ProtBase(Protocol_ProtBase); ++i) {
    EventToString_ProtProcs(i, true, line);
    out(ConstStringRef(line, Length_Strings(line)));
  }
}

// Gives 0 when there is no protocol; the const_cast only serves GetEntry_Tree's signature.
int32_t EntryOf(const ProtocolRecord* p) { return p == nullptr ? 0 : GetEntry_Tree(const_cast<ProtocolRecord*>(p)); }

}  // namespace

// An existing entry is selected directly; an unknown one is reported and the view is rescrolled
// without changing the current protocol.
void SetProtIndex_ProtProcs(int32_t entry) {
  if (Exists_ProtBase(entry)) {
    ScrollProtocol_ProtProcs(5, entry, 0);
    return;
  }
  WriteAlertLine_TermIO(Z("Protocol[" + std::to_string(entry) + "] not found."));
  ScrollProtocol_ProtProcs(3, 0, 0);
}

bool CreateNew_ProtProcs(ConstStringRef name) {
  if (State_StimBase.ProtReadOnly) return false;
  int32_t other = 0;
  // Finding the name is only a conflict when it belongs to a different protocol; the current
  // protocol may keep its own name.
  if (FindProtocol_ProtBase(name, other) && GetProtocol_ProtBase(other) != Protocol_ProtBase) return false;
  // An existing protocol with no events is reused and renamed rather than adding another empty
  // one.
  if (Protocol_ProtBase == nullptr || EventCount_ProtBase(Protocol_ProtBase) > 0) {
    if (!AllocateProtocol_ProtProcs()) return false;
  }
  Assign_Strings(StringRef(Protocol_ProtBase->Name, ProtNameSize_ProtTree - 1), name);
  ScrollProtocol_ProtProcs(3, 0, 0);
  return true;
}

void DeleteProt_ProtProcs() {
  if (Protocol_ProtBase == nullptr) return;
  // The globals are cleared before Delete_Tree so nothing keeps pointing at the freed record.
  void* record = Protocol_ProtBase;
  Protocol_ProtBase = nullptr;
  Event_ProtBase = nullptr;
  Delete_Tree(ProtocolTree_ProtBase, record);
  SetModified_ProtBase(true);
  const int32_t entries = ProtocolCount_ProtProcsInternal();
  // With 8 entries and entry 8 selected (index 2, offset 6), 7 remain and 8 > 7, so the index
  // drops to 1 and entry 7 is selected; near the top the offset shrinks instead, or the view
  // resets.
  if (ActiveProtIndex_ProtBase + ProtScrollOffset_ProtBase > entries) {
    if (ActiveProtIndex_ProtBase >= 2) {
      --ActiveProtIndex_ProtBase;
    } else if (ProtScrollOffset_ProtBase < 2) {
      ActiveProtIndex_ProtBase = 1;
      ProtScrollOffset_ProtBase = 0;
    } else {
      --ProtScrollOffset_ProtBase;
    }
  }
  CurrentEvent_ProtBase = FirstEvent_ProtBase = 0;
  SwitchProtocol_ProtProcs(GetProtocol_ProtBase(ActiveProtIndex_ProtBase + ProtScrollOffset_ProtBase));
  ReInitialize_ProtProcsInternal(true);
}

void DoDelete_ProtProcs() {
  if (GetSelectionMode_ModDialog() == 1 || Protocol_ProtBase == nullptr) return;
  if (YesNo_Alert("Really delete this Protocol?", false)) DeleteProt_ProtProcs();
}

bool DoName_ProtProcs(StringRef text, ConstStringRef previous) {
  if (Protocol_ProtBase == nullptr) return false;
  std::string name(text.Chars, size_t(Length_Strings(text)));
  const size_t first = name.find_first_not_of(' ');
  // Leading and trailing blanks go: "  Fresh " becomes "Fresh", and all blanks becomes empty.
  name = first == std::string::npos ? std::string() : name.substr(first, name.find_last_not_of(' ') - first + 1);
  if (name.empty()) {
    Assign_Strings(text, previous);
    return false;
  }
  char chosen[ProtNameSize_ProtTree] = "";
  Assign_Strings(chosen, Z(name));
  if (!NameIsUnique_ProtProcs(chosen, Protocol_ProtBase)) {
    // Another protocol has it: the previous name comes back, asked for only
    // when it is taken as well.
    Assign_Strings(chosen, previous);
    if (!UniqueName_ProtProcsInternal(chosen, Protocol_ProtBase, false)) {
      Assign_Strings(text, previous);
      return false;
    }
  }
  Assign_Strings(Protocol_ProtBase->Name, ConstStringRef(chosen, Length_Strings(chosen)));
  // The text field is rewritten so it shows the trimmed name that was actually stored.
  Assign_Strings(text, ConstStringRef(chosen, Length_Strings(chosen)));
  SetModified_ProtBase(true);
  ReInitialize_ProtProcsInternal(true);
  return true;
}

void DoMove_ProtProcs() {
  if (GetSelectionMode_ModDialog() == 1 || Protocol_ProtBase == nullptr) return;
  const int32_t n = ProtocolCount_ProtProcsInternal();
  const int32_t p = EntryOf(Protocol_ProtBase);
  int32_t target = Number_Alert("Position to which to move:", p);
  if (target == p) return;
  if (target < 1) target = 1;
  // Copy_Tree inserts before an entry that is still counted with the source in place, so a move
  // down needs one more: p=2 and input 5 of 5 give 6, the end.
  if (target > p) ++target;
  if (target > n + 1) target = n + 1;
  // Clamping can land back on p, as with an input of 0 for entry 1.
  if (target == p) return;
  void* source = Protocol_ProtBase;
  // The current protocol is detached first so nothing refers to the source once it is deleted.
  SwitchProtocol_ProtProcs(nullptr);
  if (!Copy_Tree(ProtocolTree_ProtBase, source, ProtocolRoot_ProtBase, target)) {
    OK_Alert("Moving of protocol failed !");
    SwitchProtocol_ProtProcs(static_cast<ProtocolRecord*>(source));
    return;
  }
  Delete_Tree(ProtocolTree_ProtBase, source);
  SetModified_ProtBase(true);
  Protocol_ProtBase = nullptr;
  ProtScrollOffset_ProtBase = 0;
  // Removing the source shifts later entries up by one, so a downward target selects target-1 (6
  // becomes 5).
  ActiveProtIndex_ProtBase = target > p ? target - 1 : target;
  ScrollProtocol_ProtProcs(6, 0, 0);
}

void DoListEvents_ProtProcs() {
  WriteLn_TermIO();
  if (Protocol_ProtBase == nullptr) {
    WriteLine_TermIO("There is no protocol to list.");
    return;
  }
  if (EventCount_ProtBase(Protocol_ProtBase) == 0) {
    WriteLine_TermIO("Protocol is empty.");
    return;
  }
  WriteLine_TermIO(Z(Header(Protocol_ProtBase)));
  EventLines([](ConstStringRef line) { WriteLine_TermIO(line); });
  WriteLn_TermIO();
}

void ToClipboard_ProtProcs() {
  // When the hook reports that it handled the copy, the buffer path is skipped.
  if (Hook_OptionCopyDialog_CopyToClipboard()) return;
  BufferDescriptor* buffer = Create_Buffer("Edit.Paste", BufferOrganization::text);
  if (buffer == nullptr) {
    WriteAlertLine_TermIO("Could not create paste buffer.");
    return;
  }
  // Without a protocol, the buffer receives only the final empty line before being handed to the
  // clipboard.
  if (Protocol_ProtBase != nullptr) EventLines([buffer](ConstStringRef line) { Append_BufferText(buffer, line); });
  Append_BufferText(buffer, "");
  PutPasteBuffer_ScrapUtil();
}

void DoStep_ProtProcs() {
  if (GetSelectionMode_ModDialog() == 1) return;
  // Start and end are the same event, so only the current event runs.
  StartProtocol_ProtRun(CurrentEvent_ProtBase, CurrentEvent_ProtBase, true, true);
}

void DoToEnd_ProtProcs() {
  if (GetSelectionMode_ModDialog() == 1) return;
  StartProtocol_ProtRun(CurrentEvent_ProtBase, LastEvent_ProtBase, false, true);
}

bool DoLoad_ProtProcs() {
  if (Modified_ProtBase() && !State_StimBase.ProtReadOnly) {
    // Only Save that succeeds and Don't Save go on to the load; a failed save, Cancel or any other
    // answer return false.
    switch (Choice_Alert("The Protocol was modified:", "Save", "Don't Save", "Cancel", 1)) {
      case 1:
        if (!Save_ProtProcs()) return false;
        break;
      case 2:
        break;
      default:
        return false;
    }
  }
  return Load_ProtProcs(true, false);
}
