#include "proteditor/ProtDialog.h"

#include "appenv/Alert.h"
#include "dialogs/ModDialog.h"
#include "display/ControlDialog.h"
#include "protocols/ProtASCII.h"
#include "runtime/Decode.h"
#include "dialogs/PlainDialog.h"
#include "proteditor/ProtProcs.h"
#include "protocols/ProtBase.h"
#include "protocols/ProtFile.h"
#include "protocols/ProtTree.h"
#include "protocols/ProtRun.h"
#include "storage/Setup.h"
#include "storage/StimBase.h"

DialogRecord Dialog_ProtDialog;

namespace {
DialogItemPtr Items[Items_PlainDialog];
}

bool Initialize_ProtDialog() {
  const ConfigurationRecord& s = Settings_Setup;
  return Open_PlainDialog(Dialog_ProtDialog, Items, "Protocol Editor", "Protocol", s.ProtLeft,
                          s.ProtTop, s.ProtWidth, s.ProtHeight, false);
}

void InitModules_ProtDialog() {
  State_StimBase.ProtReadOnly = false;
  ClearRecord_ModDialogUt(&Dialog_ProtDialog);
  InitModule_ProtTree();
  InitModule_ProtFile();
  InitModule_ProtBase();
  InitModule_ProtProcs();
  InitEvents_ProtProcs();
  ItemVector_ProtBase = Items;
  InitModule_ProtRun();
  // The control window's macro import appends its lines as events.
  Hook_AppendEvent_ProtDialog = [](uint8_t kind, ConstStringRef text) {
    const uint8_t type = kind == BeepEvent_ControlDialog      ? BeepEvent_ProtTree
                         : kind == CommentEvent_ControlDialog ? CommentEvent_ProtTree
                                                              : CommandEvent_ProtTree;
    return AppendEvent_ProtDialog(type, text, true) ? CurrentEvent_ProtBase + 1 : int32_t(0);
  };
}

void Shutdown_ProtDialog() {
  // All protocols go with their tree; nothing may find them afterwards.
  Shutdown_Tree(ProtocolTree_ProtBase);
  InitEvents_ProtProcs();
  Shutdown_ModDialog(&Dialog_ProtDialog);
}

bool Load_ProtDialog(bool ask, bool useDefault) { return Load_ProtProcs(ask, useDefault); }

// Quitting asks only while the pool differs from its file; without a pool nothing is left unsaved.
bool Save_ProtDialog() { return ProtocolTree_ProtBase == nullptr || Save_ProtProcs(); }

bool AppendEvent_ProtDialog(uint8_t type, ConstStringRef text, bool forceNew) {
  if (type < CommentEvent_ProtTree || (type > BeepEvent_ProtTree && type != CommandEvent_ProtTree)) {
    OK_Alert("This event kind is not implemented.");
    return false;
  }
  if (type == CommandEvent_ProtTree && Length_Strings(text) == 0) return true;
  ProtocolEventRecord* event = nullptr;
  ProtocolEventRecord* current = GetEvent_ProtBase(Protocol_ProtBase, CurrentEvent_ProtBase);
  if (!forceNew && type == CommandEvent_ProtTree && current != nullptr && current->Type == CommandEvent_ProtTree &&
      current->P.Text.Text[0] == 0)
    event = current;
  if (event == nullptr) {
    if (Protocol_ProtBase == nullptr) {
      if (!AllocateProtocol_ProtProcs()) return false;
      char name[ProtNameSize_ProtTree] = "Prot-";
      Integer_Decode(Entries_Tree(ProtocolRoot_ProtBase), name, 0);
      Assign_Strings(Protocol_ProtBase->Name, name);
    }
    const int32_t count = EventCount_ProtBase(Protocol_ProtBase);
    const int32_t position = count == 0 ? 0 : CurrentEvent_ProtBase + 1;
    event = static_cast<ProtocolEventRecord*>(Insert_Tree(ProtocolTree_ProtBase, Protocol_ProtBase, position + 1));
    if (event == nullptr) return false;
    // The level follows the event before: inside a block it opens, outside one it closes.
    const ProtocolEventRecord* before = GetEvent_ProtBase(Protocol_ProtBase, position - 1);
    int32_t level = 0;
    if (before != nullptr) {
      level = before->Level;
      if (before->Type == IfEvent_ProtTree || before->Type == RepeatEvent_ProtTree) ++level;
      if (before->Type == EndIfEvent_ProtTree || before->Type == EndRepeatEvent_ProtTree) --level;
    }
    event->Type = type;
    event->Level = int16_t(type == CommentEvent_ProtTree || level < 0 ? 0 : level);
    event->Skip = type == CommentEvent_ProtTree;
    EventToString_ProtASCII(event);
    CurrentEvent_ProtBase = position;
    Event_ProtBase = event;
    GetMaxEvents_ProtProcs();
  }
  if (event->Type != type) return false;
  if (type != BeepEvent_ProtTree) {
    SetModified_ProtBase(true);
    Assign_Strings(StringRef(event->P.Text.Text, 79), text);
  }
  return true;
}
