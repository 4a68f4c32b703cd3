// The editor's model of one protocol's event list: creation with defaults and
// companions, the nesting rules, delete, duplicate, move and skip.
#include <cstring>
#include <string>

#include "appenv/Alert.h"
#include "dialogs/ModDialog.h"
#include "proteditor/ProtProcs.h"
#include "proteditor/ProtProcsInternal.h"
#include "protocols/ProtASCII.h"
#include "protocols/ProtBase.h"
#include "protocols/ProtRun.h"
#include "runtime/Decode.h"
#include "runtime/TermIO.h"
#include "storage/Setup.h"
#include "storage/StimBase.h"

namespace {

// Returns a reference whose length comes from strlen, so the text must be NUL-terminated.
ConstStringRef Z(const char* s) { return ConstStringRef(s, int32_t(std::strlen(s))); }

// Looks up the 0-based index in the current protocol; callers here test the result for nullptr
// before using it.
ProtocolEventRecord* EventAt(int32_t index) { return GetEvent_ProtBase(Protocol_ProtBase, index); }

bool IsComment(const ProtocolEventRecord* e) { return e != nullptr && e->Type == CommentEvent_ProtTree; }

// While the selection mode is 1, every editing command in this file returns before changing
// anything.
bool Browsing() { return GetSelectionMode_ModDialog() == 1; }

// CurrentEvent_ProtBase and Event_ProtBase always change together here, so the index and the
// record it names never drift apart.
void SetCurrent(int32_t index) {
  CurrentEvent_ProtBase = index;
  Event_ProtBase = EventAt(index);
}

void Refresh() { Hook_UpdateEvents_ProtDialog(true); }

// Each deletion moves the following events down by one, so calling DeleteAt with the same index n
// times removes a run of n events.
void DeleteAt(int32_t index) {
  void* record = EventAt(index);
  if (record != nullptr) Delete_Tree(ProtocolTree_ProtBase, record);
}

// The level an event takes behind the one before it.
int16_t LevelAfter(const ProtocolEventRecord* before) {
  // With no event before it (position 0), an event starts at level 0. An IF or REPEAT at level 0
  // puts what follows at level 1. An END_IF at level 1 returns to 0. ELSIF and ELSE keep the level
  // of the body they stand in.
  if (before == nullptr) return 0;
  switch (before->Type) {
    case IfEvent_ProtTree:
    case RepeatEvent_ProtTree:
      return int16_t(before->Level + 1);
    case EndIfEvent_ProtTree:
    case EndRepeatEvent_ProtTree:
      return int16_t(before->Level - 1);
    default:
      return before->Level;
  }
}

// Any type but ELSE gives the ELSIF tail, so this is only called for those two branch types.
std::string Quoted(uint8_t type) { return type == ElseEvent_ProtTree ? " \"ELSE\"." : " \"ELSIF\"."; }

// Refusals of the structural rules are notebook lines, not questions.
bool Refuse(const std::string& text) {
  // Always FALSE, so callers can refuse with "return Refuse(...)" in one step.
  WriteAlertLine_TermIO(Z(text.c_str()));
  return false;
}

// The Series rule: no Series inside a loop that acquires each sweep.
bool SweepAround(uint8_t type, int32_t start, int32_t startAfter, int32_t level) {
  // Searches backward from start and forward from startAfter; the two differ by where the current
  // event sits relative to the insertion. Unlike Refuse, it returns TRUE when it refused.
  if (!PrecedingProtSweep_ProtProcs(start, level) && !FollowingProtSweep_ProtProcs(startAfter, level)) return false;
  Refuse(type == SeriesEvent_ProtTree ? "\"Acquire Series\" cannot be inside an \"Acquire Each Sweep\" loop."
                                      : "\"Acquire Each Sweep\" cannot be nested.");
  return true;
}

}  // namespace

// The common fields and the event's text are set for every type, even one this function rejects.
bool FillDefaultEvent_ProtProcs(ProtocolEventRecord& e, uint8_t type, int16_t level) {
  e.Type = type;
  e.Level = level;
  e.Skip = false;
  e.Delay = 0.0;
  EventToString_ProtASCII(&e);
  // A type at or beyond EventTypes_ProtTree leaves the parameter block untouched and reports
  // FALSE.
  if (type >= EventTypes_ProtTree) return false;
  // The block is zeroed first, so each case below only sets its nonzero defaults.
  std::memset(e.P.Bytes, 0, sizeof e.P.Bytes);
  auto& p = e.P;
  switch (type) {
    case AcquireEvent_ProtTree:
      p.Acquire.MinWait = 0.1;
      p.Acquire.UpdateGiven = true;
      p.Acquire.UpdateOn = true;
      p.Acquire.WriteOn = Settings_Setup.WriteEvents;
      p.Acquire.WipeOn = true;
      break;
    case SeriesEvent_ProtTree:
    case SweepEvent_ProtTree:
      p.Series.Averages = 1;
      break;
    case SetOsciEvent_ProtTree:
      p.SetOsci.TracesLow = p.SetOsci.TracesHigh = 0xFFFF;
      break;
    case IfEvent_ProtTree:
    case ElsifEvent_ProtTree:
      p.If.RightSource = ConstantSource_ProtTree;
      break;
    case LockInEvent_ProtTree:
      p.LockIn.CmRange = 4e-11;
      p.LockIn.GmRange = 1e-9;
      p.LockIn.GsRange = 1e-5;
      break;
    case SetPgfEvent_ProtTree:
    case SetDacEvent_ProtTree:
    case ValueEvent_ProtTree:
    case ReplayEvent_ProtTree:
    case OcpEvent_ProtTree:
      // The first index byte of the value record: parameter 4, DA-3, Value-1, a series.
      p.Bytes[192 - 48] = 3;
      break;
    case RepeatEvent_ProtTree:
      p.Repeat.Count = 1;
      break;
    case WriteValueEvent_ProtTree:
      p.WriteValue.Text = p.WriteValue.LineFeed = p.WriteValue.Note = true;
      break;
    case TraceBufferEvent_ProtTree:
      p.TraceBuffer.Factor = 1.0;
      break;
    case SqrVoltammEvent_ProtTree: {
      auto& s = p.SqrVoltamm;
      s.From = -0.1;
      s.To = 0.1;
      s.Rate = 1.0;
      s.Amplitude = 0.01;
      s.Tau = 0.01;
      s.LeftLimit = 0.8;
      s.RightLimit = 1.0;
      s.Peak1From = -0.1;
      s.Peak1To = 0.1;
      s.Peak2From = 0.1;
      s.Peak2To = -0.1;
      s.Cycles = 1;
      s.IForw = s.IRev = s.IDiff = s.EMean = true;
      s.Peaks = 2;
      break;
    }
    case CvEvent_ProtTree: {
      auto& c = p.Cv;
      c.Rate = 0.05;
      c.Reversal1 = -0.1;
      c.Reversal2 = 0.9;
      c.AMin = -0.1;
      c.AMax = 0.9;
      c.CMin = 0.9;
      c.CMax = -0.1;
      c.Cycles = 1;
      break;
    }
    case EisEvent_ProtTree: {
      auto& s = p.Eis;
      s.StartFrequency = 25000.0;
      s.EndFrequency = 10.0;
      s.Amplitude = 0.01;
      s.PerDecade = 10;
      s.Cycles = 10;
      s.Skip = 1;
      // Theoretical starts on for every program kind except the potentiostat.
      s.Theoretical = ProgramKind_StimBase != KindPotentiostat_StimBase;
      s.Range = true;
      s.Table = true;
      break;
    }
    default:
      break;  // every other type starts all zero
  }
  return true;
}

// A position past the list is clamped to the event count, which appends. Tree child numbers are
// 1-based, hence the + 1. Example: with events 0..4, position 7 becomes 5, the record is child 6,
// and its level follows event 4.
bool AllocateSingleEvent_ProtProcs(uint8_t type, int32_t position, int32_t& count) {
  if (type >= EventTypes_ProtTree || Protocol_ProtBase == nullptr || position < 0) return false;
  const int32_t events = EventCount_ProtBase(Protocol_ProtBase);
  if (position > events) position = events;
  auto* e = static_cast<ProtocolEventRecord*>(Insert_Tree(ProtocolTree_ProtBase, Protocol_ProtBase, position + 1));
  if (e == nullptr) return false;
  // On failure the fresh record is removed again, so the list is unchanged and count is only
  // raised on success.
  if (!FillDefaultEvent_ProtProcs(*e, type, LevelAfter(EventAt(position - 1)))) {
    void* record = e;
    Delete_Tree(ProtocolTree_ProtBase, record);
    return false;
  }
  ++count;
  return true;
}

bool AllocateEvent_ProtProcs(uint8_t type, int32_t position, int32_t& count) {
  count = 0;
  if (position < 0) return false;
  bool created = false;
  if (Protocol_ProtBase == nullptr) {
    if (!AllocateProtocol_ProtProcs()) return false;
    // The offered name is built from "Prot-" and the pool's protocol count by Integer_Decode.
    char name[ProtNameSize_ProtTree] = "Prot-";
    Integer_Decode(ProtocolCount_ProtProcsInternal(), name, 0);
    // The new protocol's own (empty) name never counts against the one it is offered.
    if (!UniqueName_ProtProcsInternal(name, Protocol_ProtBase, true)) {
      // A protocol nobody named is not left behind in the pool.
      void* record = Protocol_ProtBase;
      // The selection is cleared before the record goes, so nothing current still names it.
      SwitchProtocol_ProtProcs(nullptr);
      Delete_Tree(ProtocolTree_ProtBase, record);
      ReInitialize_ProtProcsInternal(true);
      return false;
    }
    Assign_Strings(Protocol_ProtBase->Name, name);
    created = true;
  }
  bool ok = AllocateSingleEvent_ProtProcs(type, position, count);
  // END_IF or END_REPEAT is placed right behind and takes its level from the opener. Example: an
  // IF at level 0 at position 3 gets its END_IF at 4 with level 1, the level
  // DeallocateEvent_ProtProcs looks for.
  if (ok && (type == IfEvent_ProtTree || type == RepeatEvent_ProtTree)) {
    ok = AllocateSingleEvent_ProtProcs(type == IfEvent_ProtTree ? EndIfEvent_ProtTree : EndRepeatEvent_ProtTree,
                                       position + 1, count);
  } else if (ok && type == SweepEvent_ProtTree) {
    ++EventAt(position)->Level;
    ok = AllocateSingleEvent_ProtProcs(RepeatEvent_ProtTree, position, count) &&
         AllocateSingleEvent_ProtProcs(EndRepeatEvent_ProtTree, position + 2, count);
    if (ok) EventAt(position)->P.Repeat.Mode = RepeatPerSweep_ProtTree;
  }
  // All events created here lie in position .. position + count - 1, so deleting at position count
  // times removes exactly them.
  if (!ok) {
    for (int32_t k = 0; k < count; ++k) DeleteAt(position);
    count = 0;
  }
  GetMaxEvents_ProtProcs();
  // The control window's buttons are refreshed only when this call made the protocol.
  if (created) ReInitialize_ProtProcsInternal(true);
  return ok;
}

void DeallocateEvent_ProtProcs(int32_t index, int32_t& count) {
  count = 0;
  const ProtocolEventRecord* e = EventAt(index);
  if (e == nullptr) return;
  int32_t end = index + 1;
  // Any other event deletes alone, giving count 1.
  if (e->Type == IfEvent_ProtTree || e->Type == RepeatEvent_ProtTree) {
    const uint8_t closing = e->Type == IfEvent_ProtTree ? EndIfEvent_ProtTree : EndRepeatEvent_ProtTree;
    const int32_t inner = e->Level + 1;
    // The block: its body, ELSIF, ELSE and nested blocks, up to its own END
    // event; what follows the END stays, comments behind it included.
    for (const ProtocolEventRecord* f = EventAt(end); f != nullptr && f->Type < EventTypes_ProtTree;
         f = EventAt(end)) {
      if (!IsComment(f) && f->Level < inner) break;
      ++end;
      if (f->Type == closing && f->Level == inner) break;
    }
  }
  // Always deletes at index, since each deletion moves the next event of the block into it.
  for (int32_t k = index; k < end; ++k) {
    DeleteAt(index);
    ++count;
  }
  GetMaxEvents_ProtProcs();
}

bool InsertRepeatLoop_ProtProcs(int32_t index, ConstStringRef owner) {
  if (EventAt(index) == nullptr) return Refuse("Error finding target event.");
  int32_t count = 0;
  if (!AllocateSingleEvent_ProtProcs(RepeatEvent_ProtTree, index, count))
    return Refuse("Error allocating preceding REPEAT event.");
  // The new REPEAT took the level before the target; the target moved to index + 1 and is raised
  // into the loop's body. END_REPEAT at index + 2 then follows the target's new level.
  ProtocolEventRecord* repeat = EventAt(index);
  if (repeat == nullptr || repeat->Type != RepeatEvent_ProtTree) return Refuse("Error finding preceding REPEAT event.");
  ++EventAt(index + 1)->Level;
  if (!AllocateSingleEvent_ProtProcs(EndRepeatEvent_ProtTree, index + 2, count))
    return Refuse("Error allocating trailing END event.");
  const ProtocolEventRecord* end = EventAt(index + 2);
  if (end == nullptr || end->Type != EndRepeatEvent_ProtTree) return Refuse("Error finding trailing END event.");
  repeat = EventAt(index);
  repeat->P.Repeat.Count = 1;
  repeat->P.Repeat.Current = 1;
  repeat->P.Repeat.Mode = RepeatCount_ProtTree;
  repeat->P.Repeat.StartTime = 0.0;
  Assign_Strings(StringRef(repeat->P.Repeat.Owner, ProtNameSize_ProtTree - 1), owner);
  GetMaxEvents_ProtProcs();
  return true;
}

bool InsertItem_ProtProcs(uint8_t type, bool after, int32_t& position, bool& wasEmpty) {
  // The list counts as empty when it has no first event or only the Empty placeholder; the new
  // event then goes to 0.
  wasEmpty = true;
  const ProtocolEventRecord* first = EventAt(0);
  if (first != nullptr && first->Type != EmptyEvent_ProtTree) {
    wasEmpty = false;
    position = after ? CurrentEvent_ProtBase + 1 : CurrentEvent_ProtBase;
  } else {
    CurrentEvent_ProtBase = 0;
    LastEvent_ProtBase = 0;
    position = 0;
  }
  int32_t count = 0;
  if (!AllocateEvent_ProtProcs(type, position, count)) {
    WriteAlertLine_TermIO("Error creating new event.");
    SetCurrent(CurrentEvent_ProtBase);
    return false;
  }
  // Inserting after, the selection moves onto the new event. Inserting before, the new event took
  // the current index, so CurrentEvent_ProtBase already names it.
  if (after && !wasEmpty) ++CurrentEvent_ProtBase;
  // From here on, position is the 1-based tree child number the header promises.
  ++position;
  bool ok = true;
  // CV and EIS are wrapped in a REPEAT inserted in front of them, which moves them one place on.
  // Example: current 3, inserting after: CV lands at 4, the REPEAT pushes it to 5, and 5 becomes
  // current.
  if (type == CvEvent_ProtTree || type == EisEvent_ProtTree) {
    ok = InsertRepeatLoop_ProtProcs(CurrentEvent_ProtBase, Z(type == CvEvent_ProtTree ? "CV" : "EIS"));
    if (ok) ++CurrentEvent_ProtBase;
  }
  GetMaxEvents_ProtProcs();
  SetCurrent(CurrentEvent_ProtBase);
  return ok;
}

// Walks backward from start - 1. Comments and deeper events are passed over. The first Sweep at or
// below level answers TRUE; reaching the front or a missing event answers FALSE.
bool PrecedingProtSweep_ProtProcs(int32_t start, int32_t level) {
  int32_t i = start - 1;
  while (i >= 0) {
    const ProtocolEventRecord* e = EventAt(i);
    if (e == nullptr) return false;
    if (IsComment(e) || e->Level > level) {
      --i;
      continue;
    }
    if (e->Type == SweepEvent_ProtTree) return true;
    if (e->Type == EndRepeatEvent_ProtTree) {
      // A closed block wholly before the point: back to its REPEAT.
      const int32_t closing = e->Level;
      --i;
      while (i >= 0) {
        const ProtocolEventRecord* f = EventAt(i);
        if (f != nullptr && !IsComment(f) && f->Level < closing) break;
        --i;
      }
    }
    --i;
  }
  return false;
}

bool FollowingProtSweep_ProtProcs(int32_t start, int32_t level) {
  const ProtocolEventRecord* at = EventAt(start);
  // When start itself opens a block, the search runs one level deeper, so its body counts as the
  // surrounding level.
  if (at != nullptr && (at->Type == IfEvent_ProtTree || at->Type == RepeatEvent_ProtTree)) ++level;
  // The only exits are a Sweep at or below level (TRUE) and a missing event past the end (FALSE).
  for (int32_t i = start + 1;; ++i) {
    const ProtocolEventRecord* e = EventAt(i);
    if (e == nullptr) return false;
    if (IsComment(e) || e->Level > level) continue;
    if (e->Type == SweepEvent_ProtTree) return true;
    if (e->Type == RepeatEvent_ProtTree) {
      // A block wholly after the point: on behind its END_REPEAT.
      const int32_t opening = e->Level;
      while (const ProtocolEventRecord* f = EventAt(i + 1)) {
        if (!IsComment(f) && f->Level <= opening) break;
        ++i;
      }
    }
  }
}

bool InsertionAllowed_ProtProcs(uint8_t type, bool after) {
  if (Browsing()) return false;
  const int32_t c = CurrentEvent_ProtBase;
  const ProtocolEventRecord* current = EventAt(c);
  if (current == nullptr) {
    // An empty protocol takes every event but a branch: an ELSE or ELSIF
    // there would stand without its IF, a block nothing opens.
    if (type == ElsifEvent_ProtTree || type == ElseEvent_ProtTree)
      return Refuse("No \"IF\" found before" + Quoted(type));
    return true;
  }
  switch (type) {
    case EmptyEvent_ProtTree:
      // The Empty placeholder is never inserted next to an existing event.
      return false;
    case SeriesEvent_ProtTree:
    case SweepEvent_ProtTree:
      // Inserting after, the backward search starts at c + 1 and the forward one at c, so the
      // current event counts as before the new one. Inserting before, they start at c and c - 1,
      // so it counts as after.
      return !(after ? SweepAround(type, c + 1, c, current->Level) : SweepAround(type, c, c - 1, current->Level));
    case ElsifEvent_ProtTree:
    case ElseEvent_ProtTree: {
      // Behind a REPEAT the new event would stand in the loop's body: the
      // branch is tested there, so that no ELSE lands inside a loop.
      const bool opens = current->Type == IfEvent_ProtTree || (after && current->Type == RepeatEvent_ProtTree);
      const int32_t level = current->Level + (opens ? 1 : 0);
      // The same split of start points as for a Series or Sweep.
      const int32_t back = after ? c + 1 : c;
      const int32_t ahead = after ? c : c - 1;
      bool sweep = false;
      auto previous = [&](uint8_t t) {
        int32_t i = back;
        return FindPreviousEvent_ProtProcs(i, level, t, true, false, false, sweep) != nullptr;
      };
      auto next = [&](uint8_t t) {
        int32_t i = ahead;
        return FindNextEvent_ProtProcs(i, level, t, true, false) != nullptr;
      };
      const std::string tail = Quoted(type);
      // The checks run in order and only the first failing one writes its line. An ELSE may have
      // no ELSIF behind it, while an ELSIF may. Example: an ELSE with an ELSIF later at its level
      // reads "No "ELSIF" allowed after "ELSE".".
      if (!previous(IfEvent_ProtTree)) return Refuse("No \"IF\" found before" + tail);
      if (!next(EndIfEvent_ProtTree)) return Refuse("No \"END_IF\" found after" + tail);
      if (previous(EndIfEvent_ProtTree)) return Refuse("No \"END_IF\" allowed before" + tail);
      if (previous(ElseEvent_ProtTree)) return Refuse("No \"ELSE\" allowed before" + tail);
      if (next(ElseEvent_ProtTree)) return Refuse("No \"ELSE\" allowed after" + tail);
      if (type == ElseEvent_ProtTree && next(ElsifEvent_ProtTree)) return Refuse("No \"ELSIF\" allowed after" + tail);
      return true;
    }
    default:
      return true;
  }
}

bool InsertChosen_ProtProcs(uint8_t type, bool after) {
  // Type 0 is rejected here like types out of range.
  if (Browsing() || type < 1 || type >= EventTypes_ProtTree) return false;
  if (!InsertionAllowed_ProtProcs(type, after)) return false;
  int32_t position = 0;
  bool wasEmpty = false;
  if (!InsertItem_ProtProcs(type, after, position, wasEmpty)) return false;
  // The pool is marked modified only once the insertion succeeded.
  SetModified_ProtBase(true);
  Refresh();
  return true;
}

void EventToString_ProtProcs(int32_t index, bool full, StringRef text) {
  ProtocolEventRecord* e = EventAt(index);
  Clear_Strings(text);
  if (e == nullptr) {
    Assign_Strings(text, "Undefined");
    return;
  }
  // Numbers are shown 1-based. A failed decode at index 0 is the empty list's placeholder.
  if (!DecodeEvent_ProtASCII(e, index + 1, e->Level, text, full))
    Assign_Strings(text, Z(index == 0 ? "Empty" : "Event not available"));
}

void DoDeleteEvent_ProtProcs() {
  if (Browsing()) return;
  const ProtocolEventRecord* e = EventAt(CurrentEvent_ProtBase);
  if (e == nullptr) return;
  // A Sweep and the END events go with their block: deleting the opening REPEAT or IF takes them
  // along.
  if (e->Type == SweepEvent_ProtTree) {
    WriteAlertLine_TermIO("\"Acquire Each Sweep\" events cannot be deleted.");
    return;
  }
  if (e->Type == EndIfEvent_ProtTree || e->Type == EndRepeatEvent_ProtTree) {
    WriteAlertLine_TermIO("\"END\" events cannot be deleted.");
    return;
  }
  // The lone Empty placeholder of a list stays.
  if (e->Type == EmptyEvent_ProtTree && EventCount_ProtBase(Protocol_ProtBase) == 1) return;
  int32_t count = 0;
  DeallocateEvent_ProtProcs(CurrentEvent_ProtBase, count);
  // The index is unchanged, so the selection moves to the event that followed the deleted ones.
  SetCurrent(CurrentEvent_ProtBase);
  SetModified_ProtBase(true);
  Refresh();
}

void DoDuplEvent_ProtProcs() {
  if (Browsing()) return;
  const ProtocolEventRecord* e = EventAt(CurrentEvent_ProtBase);
  if (e == nullptr) return;
  // Block events are refused because a lone copy would unbalance the nesting. CV and EIS are
  // refused because each is wrapped in its own REPEAT.
  switch (e->Type) {
    case EmptyEvent_ProtTree:
    case InvalidEvent_ProtTree:
      return;
    case SweepEvent_ProtTree:
      OK_Alert("\"Acquire Each Sweep\" event cannot be duplicated.");
      return;
    case IfEvent_ProtTree:
    case ElseEvent_ProtTree:
    case RepeatEvent_ProtTree:
    case EndIfEvent_ProtTree:
    case EndRepeatEvent_ProtTree:
      OK_Alert("These events cannot be duplicated: IF, ELSE, REPEAT, END.");
      return;
    case EisEvent_ProtTree:
      OK_Alert("\"Impedance Spectroscopy\" event cannot be duplicated.");
      return;
    case CvEvent_ProtTree:
      OK_Alert("\"Cyclic Voltammetry\" event cannot be duplicated.");
      return;
    default:
      break;
  }
  if (e->Type >= EventTypes_ProtTree) return;
  int32_t position = 0;
  bool wasEmpty = false;
  if (!InsertItem_ProtProcs(e->Type, true, position, wasEmpty)) return;
  // When the list counted as empty, the new event went to position 0 rather than behind the
  // source. No copy is made then, and it keeps its defaults.
  if (!wasEmpty) {
    ProtocolEventRecord* copy = EventAt(CurrentEvent_ProtBase);
    const ProtocolEventRecord* source = EventAt(CurrentEvent_ProtBase - 1);
    // Everything but the tree's own record word.
    const uint32_t mark = copy->Mark;
    std::memcpy(copy, source, sizeof *copy);
    copy->Mark = mark;
  }
  SetModified_ProtBase(true);
  Refresh();
}

void DoMoveEvent_ProtProcs() {
  if (Browsing()) return;
  ProtocolEventRecord* e = EventAt(CurrentEvent_ProtBase);
  if (e == nullptr) return;
  static const struct {
    uint8_t type;
    const char* text;
  } fixed[] = {{IfEvent_ProtTree, "\"If\"-events cannot be moved."},
               {ElsifEvent_ProtTree, "\"Elsif\"-events cannot be moved."},
               {ElseEvent_ProtTree, "\"Else\"-events cannot be moved."},
               {RepeatEvent_ProtTree, "\"Repeat\"-events cannot be moved."},
               {EndIfEvent_ProtTree, "\"IfEnd\"-events cannot be moved."},
               {EndRepeatEvent_ProtTree, "\"RepeatEnd\"-events cannot be moved."}};
  for (const auto& f : fixed)
    if (e->Type == f.type) {
      OK_Alert(Z(f.text));
      return;
    }
  const int32_t n = EventCount_ProtBase(Protocol_ProtBase);
  // p is the 1-based position, which is also the default offered in the question.
  const int32_t p = CurrentEvent_ProtBase + 1;
  int32_t target = Number_Alert("Position to which to move:", p);
  // Any target past the list means appending, as n + 1.
  if (target > n) target = n + 1;
  // Nothing moves for a target below 1, the same position, or the last event sent to the end.
  if (target < 1 || target == p || (p == n && target >= n)) return;
  if (e->Type == SweepEvent_ProtTree) {
    // Moving up passes the events at target .. p - 1; meeting a REPEAT shallower than the Sweep
    // means leaving its loop. Example: REPEAT(0) at 1, Sweep(1) at 2, END_REPEAT(1) at 3: moving
    // the Sweep to 4 meets that END_REPEAT below and is refused.
    if (target < p) {
      for (int32_t k = target; k < p; ++k) {
        const ProtocolEventRecord* f = EventAt(k - 1);
        if (f->Type == RepeatEvent_ProtTree && f->Level < e->Level) {
          OK_Alert("\"Sweep\"-events cannot be moved out of its REPEAT loop.");
          return;
        }
      }
    } else {
      for (int32_t k = p + 1; k <= target && k <= n; ++k) {
        const ProtocolEventRecord* f = EventAt(k - 1);
        if (f->Type == EndRepeatEvent_ProtTree && f->Level <= e->Level) {
          OK_Alert("\"Sweep\"-Event cannot be moved out of its REPEAT loop.");
          return;
        }
      }
    }
  }
  // e points into the tree and its record is deleted below, so the event is kept by value first.
  const ProtocolEventRecord saved = *e;
  const int32_t source = p - 1;
  // Child number of the copy: appended, or in front of the target; moving
  // down, one further, so that it ends at the target once the source goes.
  const int32_t child = target == n + 1 ? n + 1 : (target > p ? target + 1 : target);
  // Example: n = 5, p = 2, target 4 gives child 5 (index 4). Deleting the source at index 1 leaves
  // the copy at index 3, position 4. Moving up, the source shifts one on, hence source + 1.
  auto* copy = static_cast<ProtocolEventRecord*>(Insert_Tree(ProtocolTree_ProtBase, Protocol_ProtBase, child));
  if (copy == nullptr) {
    Refresh();
    return;
  }
  const uint32_t mark = copy->Mark;
  std::memcpy(copy, &saved, sizeof *copy);
  copy->Mark = mark;
  DeleteAt(target < p ? source + 1 : source);
  // The tree's 1-based entry of the copy, turned into a list index.
  const int32_t placed = GetEntry_Tree(copy) - 1;
  // The level follows the nearest earlier event that is neither a comment nor a GotoMark, or 0
  // when there is none. Only the moved event is releveled.
  auto relevel = [](int32_t index) {
    ProtocolEventRecord* moved = EventAt(index);
    const ProtocolEventRecord* before = nullptr;
    for (int32_t k = index - 1; k >= 0 && before == nullptr; --k) {
      const ProtocolEventRecord* f = EventAt(k);
      if (!IsComment(f) && f->Type != GotoMarkEvent_ProtTree) before = f;
    }
    moved->Level = LevelAfter(before);
  };
  relevel(placed);
  // The Series rule holds at the target as it does for an insertion there.
  if (saved.Type == SeriesEvent_ProtTree || saved.Type == SweepEvent_ProtTree) {
    const ProtocolEventRecord* moved = EventAt(placed);
    if (saved.Type == SeriesEvent_ProtTree && (PrecedingProtSweep_ProtProcs(placed, moved->Level) ||
                                               FollowingProtSweep_ProtProcs(placed, moved->Level))) {
      DeleteAt(placed);
      auto* back = static_cast<ProtocolEventRecord*>(Insert_Tree(ProtocolTree_ProtBase, Protocol_ProtBase, p));
      if (back != nullptr) {
        const uint32_t m = back->Mark;
        std::memcpy(back, &saved, sizeof *back);
        back->Mark = m;
      }
      GetMaxEvents_ProtProcs();
      SetCurrent(source);
      Refuse("\"Acquire Series\" cannot be inside an \"Acquire Each Sweep\" loop.");
      Refresh();
      return;
    }
  }
  GetMaxEvents_ProtProcs();
  SetCurrent(placed);
  SetModified_ProtBase(true);
  Refresh();
}

void DoSkip_ProtProcs() {
  ProtocolEventRecord* e = EventAt(CurrentEvent_ProtBase);
  if (e == nullptr) return;
  // A Sweep is never skipped; its flag is reset at once.
  if (e->Type == SweepEvent_ProtTree) {
    e->Skip = false;
    return;
  }
  int32_t bound = 0;
  const bool branch = e->Type == ElsifEvent_ProtTree || e->Type == ElseEvent_ProtTree;
  // For any other plain event only its own flag, already set by the check box, changes, and the
  // pool is not marked modified.
  if (e->Type == IfEvent_ProtTree || e->Type == RepeatEvent_ProtTree)
    bound = e->Level;
  else if (branch)
    bound = e->Level - 1;
  else
    return;
  // An IF or REPEAT passes its flag to its whole block, END included, since END sits one level
  // above it. A branch passes it only to its own body, up to the next ELSIF, ELSE or END_IF at its
  // level. Comments keep their flag. Example: IF(0) A(1) ELSE(1) B(1) END_IF(1): ELSE sets B; IF
  // sets A, ELSE, B and END_IF.
  for (int32_t i = CurrentEvent_ProtBase + 1;; ++i) {
    ProtocolEventRecord* f = EventAt(i);
    if (f == nullptr) break;
    if (IsComment(f)) continue;
    if (f->Level <= bound) break;
    if (branch && f->Level == e->Level &&
        (f->Type == ElsifEvent_ProtTree || f->Type == ElseEvent_ProtTree || f->Type == EndIfEvent_ProtTree))
      break;
    f->Skip = e->Skip;
  }
  SetModified_ProtBase(true);
}
