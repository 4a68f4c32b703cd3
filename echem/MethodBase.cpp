/*
 * Shared steps of the electrochemistry method modules. A sequence is built in three steps:
 * PrepareSequence finds or makes the pulse generator pool sequence and resets it, SizeSequence
 * fits its channels and segments, and FinishSequence refreshes the editor and validates it. An
 * analysis method is built in two: PrepareAnalysis fills a master pool method with functions, and
 * FinishAnalysis names and trims them. AddEntry records the event's text in the open file set's
 * method store. The other helpers read the protocol run or editor state and the protocol editor's
 * pane items.
 */
#include "echem/MethodBase.h"

#include <cstdio>
#include <cstring>

#include "amplifier/Amplifier.h"
#include "analysis/OnlineBase.h"
#include "analysis/OnlineFill.h"
#include "analysis/OnlineTree.h"
#include "analysiseditor/OnlineDialog.h"
#include "analysiseditor/OnlineProcs.h"
#include "appenv/Alert.h"
#include "dialogs/ModDialog.h"
#include "echem/MethodProcs.h"
#include "proteditor/ProtDialog.h"
#include "pgfeditor/PgfBase.h"
#include "pgfeditor/PgfDialog.h"
#include "pgfeditor/PgfProcs.h"
#include "protocols/ProtASCII.h"
#include "protocols/ProtBase.h"
#include "protocols/ProtRun.h"
#include "protocols/ProtTree.h"
#include "stimulus/CheckStim.h"
#include "stimulus/PgfPool.h"
#include "stimulus/Stim.h"
#include "storage/StimBase.h"
#include "storage/Tree.h"

namespace {

// Wraps a NUL-terminated string with its strlen length, so literals and char arrays can go where a
// ConstStringRef is expected.
ConstStringRef Text(const char* s) { return ConstStringRef(s, int32_t(std::strlen(s))); }

// Joins prefix and message into one OK alert, e.g. "Open Circuit Potential: " + "creating stimulus
// failed.".
void Alert(const char* prefix, const char* what) {
  char text[256];
  Assign_Strings(text, Text(prefix));
  Concat_Strings(text, Text(what));
  OK_Alert(ConstStringRef(text));
}

// Children beyond count go, the last first.
void DeleteSurplus(TreeDescriptor* tree, void* parent, int32_t count) {
  // Entries is read once. Each pass deletes child n, which is always the last because higher ones
  // are already gone. With 5 children and count 3, children 5 and then 4 go. A count of 0 empties
  // the parent.
  for (int32_t n = Entries_Tree(parent); n > count; --n) {
    void* child = Get_Tree(parent, n);
    Delete_Tree(tree, child);
  }
}

}  // namespace

// A sequence that already exists is reused, but the reset below wipes its former settings, so a
// method never inherits the user's edits.
StimulationRecord* PrepareSequence_MethodBase(const char* name, const char* prefix) {
  StimulationRecord* s = FindSequence_PgfProcs(Text(name));
  if (s == nullptr) {
    // Creation is tried only when both the pool tree and its root exist. Otherwise the alert below
    // fires.
    void* created = PgfPoolTree_PgfBase != nullptr && PgfPoolRoot_PgfBase != nullptr
                        ? Create_Tree(PgfPoolTree_PgfBase, PgfPoolRoot_PgfBase)
                        : nullptr;
    if (created == nullptr) {
      Alert(prefix, "creating stimulus failed.");
      return nullptr;
    }
    s = static_cast<StimulationRecord*>(created);
    // A method's sequence is rebuilt at every start: it belongs to the
    // method, not to the user's pool file.
    if (!DebugOn_Amplifier()) SetStore_Tree(s, false);
  }
  // Runs for found and new sequences alike, after the store flag is set.
  FillDefaultStimulation_PgfPool(s, Text(name));
  Assign_Strings(s->AnalysisName, Text(name));
  return s;
}

// Channels and segments are taken by 1-based index and created only where missing. Take 3 channels
// of 4 segments with channels=2 and segments=2: channels 1 and 2 are reset and each loses segments
// 4 and then 3, after which channel 3 is deleted with its segments. On a failed creation the
// sequence keeps whatever was already reused or made.
bool SizeSequence_MethodBase(StimulationRecord* s, int32_t channels, int32_t segments, const char* prefix,
                             bool plural) {
  TreeDescriptor* tree = PgfPoolTree_PgfBase;
  for (int32_t c = 1; c <= channels; ++c) {
    void* channel = Get_Tree(s, c);
    if (channel == nullptr) channel = Create_Tree(tree, s);
    if (channel == nullptr) {
      Alert(prefix, plural ? "creating channels failed." : "creating channel failed.");
      return false;
    }
    // The channel is reset before its segments are filled; segment defaults take the sequence as
    // well.
    FillDefaultChannel_PgfPool(static_cast<StimChannelRecord*>(channel));
    for (int32_t g = 1; g <= segments; ++g) {
      void* segment = Get_Tree(channel, g);
      if (segment == nullptr) segment = Create_Tree(tree, channel);
      if (segment == nullptr) {
        Alert(prefix, plural ? "creating segments failed." : "creating segment failed.");
        return false;
      }
      FillDefaultStimSegment_PgfPool(s, static_cast<StimSegmentRecord*>(segment));
    }
    DeleteSurplus(tree, channel, segments);
  }
  // Surplus channels go only after every wanted channel has been filled.
  DeleteSurplus(tree, s, channels);
  return true;
}

// The editor is refreshed only while idle and only when its current sequence is this one and it is
// shown, so it does not keep displaying the pre-reset values.
bool FinishSequence_MethodBase(StimulationRecord* s) {
  const ProgramState& state = State_StimBase;
  if (!state.Acquiring && !state.ProtocolRunning && GetCurrentSequence_PgfDialog() == s &&
      Dialog_PgfDialog.isShown)
    UpdateEverything_PgfBase(false);
  bool report = false;
  // The report flag is a local the caller never sees. State_StimBase.Interactive is passed to the
  // check, and the check's result is the return value.
  return Check_CheckStim(PgfPoolTree_PgfBase, s, report, State_StimBase.Interactive, true);
}

// index is zeroed first, so a failing call leaves it 0.
bool AddEntry_MethodBase(ProtocolEventRecord* event, const char* prefix, int32_t& index) {
  index = 0;
  char text[MethodTextSize_MethodBase] = "";
  if (!DecodeEvent_ProtASCII(event, 0, 0, StringRef(text), true)) {
    Alert(prefix, "Error decoding event.");
    return false;
  }
  char error[256] = "";
  // The stored length includes the NUL terminator: a 40-character line is added as 41 bytes.
  const int32_t length = Length_Strings(ConstStringRef(text)) + 1;
  if (!AddMethod_MethodProcs(State_StimBase.Trees.MethodStore, text, length, index, StringRef(error))) {
    // The store's own message is shown as is, without the method prefix.
    OK_Alert(ConstStringRef(error));
    return false;
  }
  return true;
}

// The functions array must hold count pointers. Existing functions 1..count are reused and new
// ones appended, and each is reset with FillDefaultFunction. The method is reset and named only
// after all its functions exist. On failure, functions created so far stay in the method.
MethodRecord* PrepareAnalysis_MethodBase(const char* name, int32_t count, FunctionRecord** functions,
                                         const char* prefix, bool perFunction) {
  if (MasterPool_OnlineBase == nullptr || MasterRoot_OnlineBase == nullptr) {
    Alert(prefix, "Analysis pool has not been created.");
    return nullptr;
  }
  MethodRecord* method = nullptr;
  int32_t index = 0;
  // Only method is used; index is an output the lookup requires.
  NameToMethod_OnlineDialog(Text(name), MasterRoot_OnlineBase, method, index);
  if (method == nullptr) {
    method = static_cast<MethodRecord*>(Create_Tree(MasterPool_OnlineBase, MasterRoot_OnlineBase));
    if (method == nullptr) {
      Alert(prefix, "Error creating analysis method. ");
      return nullptr;
    }
  }
  for (int32_t n = 1; n <= count; ++n) {
    void* f = Get_Tree(method, n);
    if (f == nullptr) f = Create_Tree(MasterPool_OnlineBase, method);
    if (f == nullptr) {
      if (perFunction) {
        char what[64];
        std::snprintf(what, sizeof what, "Error creating analysis function %d. ", int(n));
        Alert(prefix, what);
      } else {
        Alert(prefix, "Error creating analysis functions. ");
      }
      return nullptr;
    }
    functions[n - 1] = static_cast<FunctionRecord*>(f);
    FillDefaultFunction_OnlineProcs(functions[n - 1], 0);
  }
  FillDefaultMethod_OnlineProcs(MasterRoot_OnlineBase, method);
  Assign_Strings(method->Name, Text(name));
  // For the online and the master root, a first graph window other than Window1 or Window2 is set
  // to Window1. Null roots are skipped.
  for (OnlineRootRecord* root : {OnlineRoot_OnlineBase, MasterRoot_OnlineBase}) {
    if (root != nullptr && root->GraphWindow[0] != Window1_OnlineBase && root->GraphWindow[0] != Window2_OnlineBase)
      root->GraphWindow[0] = Window1_OnlineBase;
  }
  return method;
}

// Functions 1..count get automatic names (null entries skipped). Entries beyond count are deleted.
// Then the editor's current function is dropped only if it was a child of this method that is no
// longer among its entries.
void FinishAnalysis_MethodBase(MethodRecord* method, int32_t count) {
  for (int32_t n = 1; n <= count; ++n) {
    auto* f = static_cast<FunctionRecord*>(Get_Tree(method, n));
    if (f != nullptr) FunctionName_OnlineFill(*f);
  }
  DeleteSurplus(MasterPool_OnlineBase, method, count);
  // A deleted function must not stay the editor's current one.
  if (OnlineFunction_OnlineBase != nullptr) {
    bool found = false;
    // Scans the remaining entries; after a match the || skips further comparisons.
    for (int32_t n = 1; n <= Entries_Tree(method); ++n) found = found || Get_Tree(method, n) == OnlineFunction_OnlineBase;
    if (!found && GetParent_Tree(OnlineFunction_OnlineBase) == method) OnlineFunction_OnlineBase = nullptr;
  }
}

// Looks up the run's current index in the current protocol. Null both when no protocol runs and
// when the executing event is of a different type.
ProtocolEventRecord* RunningEvent_MethodBase(uint8_t type) {
  if (!State_StimBase.ProtocolRunning || Protocol_ProtBase == nullptr) return nullptr;
  ProtocolEventRecord* event = GetEvent_ProtBase(Protocol_ProtBase, Run_ProtRun.Index);
  return event != nullptr && event->Type == type ? event : nullptr;
}

int32_t CurrentIndex_MethodBase() {
  return State_StimBase.ProtocolRunning ? Run_ProtRun.Index : CurrentEvent_ProtBase;
}

// Searches backwards from index at the event's own Level for a REPEAT. The REPEAT is returned only
// when its Owner text equals owner exactly (e.g. "CV"). A REPEAT owned by another method gives
// null rather than a continued search.
ProtocolEventRecord* OwningRepeat_MethodBase(int32_t index, const ProtocolEventRecord* event, const char* owner) {
  if (event == nullptr || Protocol_ProtBase == nullptr) return nullptr;
  bool sweep = false;
  ProtocolEventRecord* repeat = Hook_FindPreviousEvent_ProtProcs(index, event->Level, RepeatEvent_ProtTree, false,
                                                                 false, false, sweep);
  if (repeat == nullptr) return nullptr;
  return Equal_Strings(ConstStringRef(repeat->P.Repeat.Owner), Text(owner)) ? repeat : nullptr;
}

bool Busy_MethodBase() {
  const ProgramState& s = State_StimBase;
  // A held macro counts as busy just like acquisition or a running protocol.
  return s.Acquiring || s.ProtocolRunning || s.MacroHold;
}

ProtocolEventRecord* PaneEvent_MethodBase(uint8_t type) {
  ProtocolEventRecord* event = Event_ProtBase;
  return event != nullptr && event->Type == type ? event : nullptr;
}

// Needs the protocol editor open and shown, n within 0..lastItem, the item laid out (kind known)
// and visible.
DialogItem* ShownItem_MethodBase(int32_t n) {
  DialogRecord& d = Dialog_ProtDialog;
  if (!d.isOpen || !d.isShown || d.items == nullptr || n < 0 || n > d.lastItem) return nullptr;
  DialogItem* it = d.items[n];
  return it != nullptr && it->kind != NotKnown_ItemKind && it->isVisibleItem ? it : nullptr;
}

// Reads the bound value by its stored type. IndexValue is a list position held in one byte.
// Booleans give 1.0 or 0.0, and unknown types or unbound items give 0.0.
double ItemValue_MethodBase(const DialogItem* item) {
  if (item == nullptr || item->valueAddress == nullptr) return 0.0;
  const void* a = item->valueAddress;
  switch (item->valueType) {
    case LongRealValue: return *static_cast<const double*>(a);
    case RealValue: return *static_cast<const float*>(a);
    case Int32Value: return *static_cast<const int32_t*>(a);
    case Int16Value: return *static_cast<const int16_t*>(a);
    case BooleanValue: return *static_cast<const bool*>(a) ? 1.0 : 0.0;
    case IndexValue: return *static_cast<const uint8_t*>(a);
    default: return 0.0;
  }
}

// Converts to the bound type. Integer casts truncate toward zero (2.7 becomes 2), and any nonzero
// value sets a boolean. Unbound items and unknown types are left untouched.
void SetItemValue_MethodBase(DialogItem* item, double value) {
  if (item == nullptr || item->valueAddress == nullptr) return;
  void* a = item->valueAddress;
  switch (item->valueType) {
    case LongRealValue: *static_cast<double*>(a) = value; break;
    case RealValue: *static_cast<float*>(a) = float(value); break;
    case Int32Value: *static_cast<int32_t*>(a) = int32_t(value); break;
    case Int16Value: *static_cast<int16_t*>(a) = int16_t(value); break;
    case BooleanValue: *static_cast<bool*>(a) = value != 0.0; break;
    case IndexValue: *static_cast<uint8_t*>(a) = uint8_t(value); break;
    default: break;
  }
}

// Selection mode 3 asks the check to build the sequence as well; any mode other than 1 and 3
// checks without building. The pane is refreshed only after a check has run.
bool CheckPane_MethodBase(uint8_t type, void (*check)(ProtocolEventRecord* event, bool create)) {
  const uint8_t mode = GetSelectionMode_ModDialog();
  ProtocolEventRecord* event = PaneEvent_MethodBase(type);
  if (mode == 1 || event == nullptr) return false;
  check(event, mode == 3);
  UpdateEvents_ProtDialog(true);
  return true;
}
