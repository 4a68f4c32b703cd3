// The commands of the Replay window: the reset from the TreeHandle, the tree
// commands with the target update or replay they lead to, the repeating
// scroll buttons with the clicks kept during a replay, the level limits and
// the buttons.

#include <algorithm>
#include <cmath>

#include "browser/TreeDialog.h"
#include "browser/TreeDialogInternal.h"
#include "datafiles/Pulsed.h"
#include "datafiles/TreeProcs.h"
#include "datafiles/TreeTools.h"
#include "dialogs/DialogUt.h"
#include "dialogs/ModDialog.h"
#include "dialogs/ModDialogLoop.h"
#include "display/ControlDialog.h"
#include "display/OsciDialog.h"
#include "platform/sys/SysClock.h"
#include "platform/ui/UiEvents.h"
#include "runtime/RealTime.h"
#include "runtime/TermIO.h"
#include "storage/Setup.h"
#include "storage/Tree.h"

namespace treedialog {

namespace {

// Modifier bits of an event.
constexpr uint8_t ShiftBit = 1u << 1;
constexpr uint8_t OptionBit = 1u << 3;
constexpr uint8_t ControlBit = 1u << 4;
// Key codes of the tree window's clicks.
constexpr uint8_t MouseClickCode = 48;
constexpr uint8_t DoubleClickCode = 49;
// Bounds in GetTime_RealTime units that Rate() clamps the configured scroll repeat interval into.
constexpr double ShortestRate = 0.01;
constexpr double LongestRate = 1.0;
// How long the wait of a held scroll button sleeps between looks at the button.
constexpr double WaitSlice = 0.01;

// Shorthands for the window's dialog record and the configuration record, which the commands read
// and write in place.
DialogRecord* D() { return &Dialog_TreeDialog; }
ConfigurationRecord& C() { return Settings_Setup; }

// The event's modifier bits as the tree view's flags; showChildren is set only when Shift and
// Control are both held, e.g. bits 0x12 give mark, unmark and showChildren all TRUE.
struct Modifiers {
  bool mark, unmark, showChildren, fromLast;
};

Modifiers Decode(uint8_t modifiers) {
  Modifiers m{};
  m.mark = (modifiers & ShiftBit) != 0;
  m.unmark = (modifiers & ControlBit) != 0;
  m.showChildren = m.mark && m.unmark;
  m.fromLast = (modifiers & OptionBit) != 0;
  return m;
}

// The window counts as shown only when it is both open and shown.
bool Shown() { return D()->isOpen && D()->isShown; }

void* Selected() { return H().LastSelection; }

// Before every tree command: the selection taken again when asked for;
// whether the data tree has anything to select.
bool DoResetTree() {
  if (View() == nullptr) return false;
  TreeHandle& h = H();
  if (h.AnchorReset != 0) {
    h.AnchorReset = 0;
    if (FileOpen()) ResetSelection_TreeDialog();
  }
  return h.DataRoot != nullptr && Entries_Tree(h.DataRoot) >= 1;
}

// Runs one tree-view command on the handle's top and selected entries, stores them back and
// refreshes the handle's relatives and Level from the new selection. It returns FALSE for an empty
// tree or missing view, a NIL selection or a level above 4. Command 0 or no open file returns TRUE
// and leaves result untouched.
bool ProcessTreeSelection(uint8_t command, uint8_t modifiers, bool& result) {
  if (!DoResetTree()) return false;
  if (command == 0 || !FileOpen()) return true;
  const Modifiers m = Decode(modifiers);
  // Flag a goes on for up, down, right, first, last, page up and page down (3, 4, 6..10); click,
  // double click and left get it only with Shift and Control held together, e.g. command 4 with no
  // modifiers gives a = TRUE.
  const bool a = m.showChildren || command == 3 || command == 4 || (command >= 6 && command <= 10);
  TreeHandle& h = H();
  void* top = h.LastStart;
  void* selected = h.LastSelection;
  result = Process_TreeUtil(View(), top, selected, command, a, m.mark, m.unmark);
  h.LastStart = static_cast<TreeNodeHeader*>(top);
  h.LastSelection = static_cast<TreeNodeHeader*>(selected);
  // The redraw is requested even when the checks below then fail.
  MarkForRedraw();
  if (selected == nullptr) {
    WriteAlertLine_TermIO("error in Tree selection");
    return false;
  }
  GetRelatives_TreeTools(h, selected);
  if (h.Level > 4) {
    WriteAlertLine_TermIO("Strange Level in Pulsed Tree encountered");
    return false;
  }
  return true;
}

// Hands the selection to the statistics at the depth of its level, one more of group, series,
// sweep and trace per level; the sweep count goes along only from level 3. For another level the
// statistics are skipped but the parameters are still updated.
void UpdateTarget() {
  const TreeHandle& h = H();
  const int32_t sweeps = h.Series != nullptr ? Entries_Tree(h.Series) : 0;
  switch (h.Level) {
    case 1: UpdateStatistics_OsciDialog(h.Group, nullptr, nullptr, nullptr, 0); break;
    case 2: UpdateStatistics_OsciDialog(h.Group, h.Series, nullptr, nullptr, 0); break;
    case 3: UpdateStatistics_OsciDialog(h.Group, h.Series, h.Sweep, nullptr, sweeps); break;
    case 4: UpdateStatistics_OsciDialog(h.Group, h.Series, h.Sweep, h.Trace, sweeps); break;
    default: break;
  }
  UpdateParameters_TreeProcs();
}

// From a tree command to the program's target: refused during a replay or acquisition, then the
// view moves, then a replay or only a target update, and last the marking modifiers of a click.
bool InterpretEvent(uint8_t command, uint8_t modifiers) {
  if (command == 0) return true;
  if (Replaying_TreeProcs) {
    WriteAlertLine_TermIO("Cannot replay while replaying... ");
    return false;
  }
  if (State_StimBase.Acquiring) {
    WriteAlertLine_TermIO("Cannot replay while acquiring... ");
    return false;
  }
  bool result = false;
  if (!ProcessTreeSelection(command, modifiers, result)) return false;
  // A single click only updates the target; a double click replays.
  const bool replay = command == 2 || (C().AutoShow && H().Level >= C().Tracing);
  if (replay && (command == 2 || command == 4 || command == 6 || command == 11)) {
    if (!ShowAndAnalyze_TreeProcs(true, true)) return false;
  } else if (replay && command == 3) {
    if (!ShowAndAnalyze_TreeProcs(true, false)) return false;
  } else {
    UpdateTarget();
  }
  // For a click, Option marks from the last selection with the Shift and Control flags. Otherwise
  // Shift marks and Control unmarks all children of the new selection; with both held, marking
  // wins.
  if (command == 1) {
    const Modifiers m = Decode(modifiers);
    TreeHandle& h = H();
    if (m.fromLast) {
      SetMarkFromLast_TreeTools(h, true, m.mark, m.unmark);
    } else if (m.mark) {
      MarkAllChildren_TreeTools(h, h.LastSelection, true);
    } else if (m.unmark) {
      UnmarkAllChildren_TreeTools(h, h.LastSelection, true);
    }
  }
  return true;
}

// The tree command of a scroll button.
uint8_t ScrollCommand(int32_t item) {
  // Items other than the eight scroll buttons give 0, which HandleScrollEvent ignores.
  switch (item) {
    case ScrollLeft_TreeDialog: return 5;
    case ScrollRight_TreeDialog: return 6;
    case ScrollHome_TreeDialog: return 7;
    case ScrollPageUp_TreeDialog: return 9;
    case ScrollUp_TreeDialog: return 3;
    case ScrollDown_TreeDialog: return 4;
    case ScrollPageDown_TreeDialog: return 10;
    case ScrollEnd_TreeDialog: return 8;
    default: return 0;
  }
}

// Down, page down and end look for a later sister; the others look for an earlier one. The answer
// is only used to see whether a held button has anywhere left to go.
bool Forward(int32_t item) {
  return item == ScrollDown_TreeDialog || item == ScrollPageDown_TreeDialog || item == ScrollEnd_TreeDialog;
}

// A stored rate outside its limits would make the button race or stick.
double Rate() {
  const double rate = C().ScrollRate;
  // The negated test also catches NaN, which becomes the shortest rate; e.g. 0.005 gives 0.01 and
  // 2.5 gives 1.0.
  if (!(rate >= ShortestRate)) return ShortestRate;
  return std::min(rate, LongestRate);
}

// Runs one scroll command, and repeats up, down, page up and page down while the mouse button
// stays held, one step per Rate() interval. Asynchronous updates stay blocked for the whole loop,
// and the button is inverted during each step.
void HandleScrollEvent(int32_t item, uint8_t modifiers) {
  if (Replaying_TreeProcs || !FileOpen() || View() == nullptr) return;
  const uint8_t command = ScrollCommand(item);
  if (command == 0) return;
  const Modifiers m = Decode(modifiers);
  bool saved = false;
  BlockAsyncUpdates_DialogUt(saved);
  for (;;) {
    // The deadline only matters while the button is still down; once it is released the wait loop
    // below does not run.
    const double deadline = Button_UiEvents() ? GetTime_RealTime() + Rate() : 0.0;
    if (D()->isOpen) InvertItem_ModDialog(D(), item);
    const bool r = InterpretEvent(command, modifiers);
    TreeHandle& h = H();
    // The entry left behind takes the mark along.
    void* left = command == 3 ? NextSister_Tree(h.LastSelection) : command == 4 ? LastSister_Tree(h.LastSelection) : nullptr;
    // After a move up, the sister left behind is the selection's next one; after a move down, its
    // previous one. With Shift or Control that sister's children are marked or unmarked, so a held
    // move marks a range.
    if (left != nullptr && m.mark) MarkAllChildren_TreeTools(h, left, true);
    else if (left != nullptr && m.unmark) UnmarkAllChildren_TreeTools(h, left, true);
    bool repeat = false;
    const bool repeats = command == 3 || command == 4 || command == 9 || command == 10;
    // The wait ends without a repeat when the button is released or no sister lies further on.
    // Until the deadline it polls the dialog loop and sleeps; e.g. a rate of 0.2 allows about
    // twenty slices of 0.01 before the next step.
    if (repeats && r) {
      while (Button_UiEvents()) {
        void* further = Forward(item) ? NextSister_Tree(H().LastSelection) : LastSister_Tree(H().LastSelection);
        if (further == nullptr) break;
        if (GetTime_RealTime() >= deadline) {
          repeat = true;
          break;
        }
        Poll_ModDialogLoop();
        // The sleep is never negative and never longer than the time left.
        SleepFor_SysClock(std::min(WaitSlice, std::max(0.0, deadline - GetTime_RealTime())));
      }
    }
    if (D()->isOpen) InvertItem_ModDialog(D(), item);
    if (!repeat) break;
  }
  // Drawn again after the last inversion so the button's look is restored.
  RedrawItem(item);
  RestoreAsyncUpdates_DialogUt(saved);
}

// Clicks beyond EventStackSize_TreeDialog are dropped silently.
void Push(int32_t item) {
  if (EventStackIndex_TreeDialog < EventStackSize_TreeDialog)
    EventStack_TreeDialog[EventStackIndex_TreeDialog++] = item;
}

// The oldest kept click: they run in the order they were given.
int32_t Pop() {
  // The caller must check that the stack is not empty. E.g. [22, 26, 27] returns 22 and leaves
  // [26, 27] with the index at 2.
  const int32_t item = EventStack_TreeDialog[0];
  for (int32_t i = 1; i < EventStackIndex_TreeDialog; ++i) EventStack_TreeDialog[i - 1] = EventStack_TreeDialog[i];
  --EventStackIndex_TreeDialog;
  return item;
}

// Level steps of the selection: right while below the level, left while above.
void SetLevel(int32_t level) {
  // At most five steps, each a right (6) or left (5) command; the walk stops when the level
  // matches, a step fails or the view reports no movement.
  for (int32_t step = 0; step < 5; ++step) {
    const int32_t current = H().Level;
    if (current == level) return;
    bool result = false;
    if (!ProcessTreeSelection(current < level ? 6 : 5, 0, result) || !result) return;
  }
}

void SetChildren(bool show) {
  if (show)
    ShowChildren_TreeTools(H(), true);
  else
    HideChildren_TreeTools(H(), true);
}

}  // namespace

// Refreshes the relatives, then works only while the window is shown: it optionally clears the
// tree window and rebuilds the view when asked to or when there is none. A packed dialog leaves
// TreeViewReset at 1, so the view is rebuilt again at the next reset. With AnchorReset the start
// moves down to LowShow and the selection is taken again.
void DoResetTreeWindow(bool clear) {
  TreeHandle& h = H();
  GetRelatives_TreeTools(h, h.LastSelection);
  if (!Shown()) return;
  if (clear && FileOpen()) {
    if (GraphicsWindow* w = TreeWindow()) ClearWindow_Graphics(w);
  }
  if (h.TreeViewReset != 0 || View() == nullptr) {
    h.TreeViewReset = D()->isPacked ? 1 : 0;
    h.AnchorReset = 1;
    if (!InitTreeHandle()) return;
  }
  if (h.AnchorReset != 0 && h.LastStart != nullptr && h.LastSelection != nullptr) {
    h.AnchorReset = 0;
    if (FileOpen()) {
      // Start and selection follow first children, e.g. LowShow 2 from the root goes to group 1,
      // then its first series; the walk stops early at an entry without children.
      while (GetLevel_Tree(h.LastStart) < C().LowShow && Entries_Tree(h.LastStart) > 0)
        h.LastStart = h.LastSelection = static_cast<TreeNodeHeader*>(Get_Tree(h.LastStart, 1));
    }
    ResetSelection_TreeDialog();
  }
  // Again, because the reset may have moved the selection.
  GetRelatives_TreeTools(h, h.LastSelection);
}

void HandleTreeSelection() {
  // During macro playback the click becomes a redraw command (11) and the key is not read.
  // Otherwise only the click codes lead to a command (1 or 2), and other keys are ignored.
  if (Hook_PlaybackActive_MacrosTools()) {
    InterpretEvent(11, 0);
    return;
  }
  uint8_t code = 0, modifiers = 0;
  char character = 0;
  GetActiveKey_ModDialog(code, character, modifiers);
  if (code == MouseClickCode)
    InterpretEvent(1, modifiers);
  else if (code == DoubleClickCode)
    InterpretEvent(2, modifiers);
}

void DoScroll() {
  const int32_t item = GetActiveItem_ModDialog(D());
  if (Replaying_TreeProcs) {
    // Kept for after the replay; beyond the tenth they are dropped.
    Push(item);
    return;
  }
  uint8_t code = 0, modifiers = 0;
  char character = 0;
  GetActiveKey_ModDialog(code, character, modifiers);
  HandleScrollEvent(item, modifiers);
}

// Once the replay is over, runs the oldest kept click, without modifiers, only while the control
// status is none. A status at or beyond stop discards every kept click; other statuses keep them
// for a later event.
void ScrollNextEvent(uint8_t&, char&, uint8_t&) {
  if (EventStackIndex_TreeDialog == 0 || Replaying_TreeProcs) return;
  const uint8_t status = State_StimBase.ControlStatus;
  if (status >= StatusStop_StimBase) {
    EventStackIndex_TreeDialog = 0;
    return;
  }
  if (status != StatusNone_StimBase) return;
  HandleScrollEvent(Pop(), 0);
}

bool HelpProc(int32_t item) {
  const bool guarded = item == TreeSelect_TreeDialog || item == ShowIt_TreeDialog ||
                       (item >= ScrollLeft_TreeDialog && item <= ScrollEnd_TreeDialog);
  if (!guarded) return false;
  // Waiting always refuses; acquisition refuses unless macro playback is active.
  if (State_StimBase.ControlStatus == StatusWait_StimBase) {
    WriteAlertLine_TermIO("## Cannot start a new process while waiting... ## ");
    return true;
  }
  if (State_StimBase.Acquiring && !Hook_PlaybackActive_MacrosTools()) {
    WriteAlertLine_TermIO("## Cannot select while acquiring... ## ");
    return true;
  }
  return false;
}

// The value read before RestoreLastValue_ModDialog is the one chosen; the call puts back the
// previous value, so an unchanged choice or one above 4 leaves the old one. Raising LowShow above
// HighShow pushes HighShow up with it, e.g. LowShow 3 over HighShow 2 makes both 3. Selection mode
// 1 skips everything.
void SetLowShow() {
  if (GetSelectionMode_ModDialog() == 1) return;
  ConfigurationRecord& c = C();
  const uint8_t chosen = c.LowShow;
  RestoreLastValue_ModDialog(D());
  if (chosen == c.LowShow || chosen > 4) return;
  c.LowShow = chosen;
  if (c.HighShow < c.LowShow) {
    c.HighShow = c.LowShow;
    RedrawItem(HighShow_TreeDialog);
  }
  H().TreeViewReset = H().AnchorReset = 1;
  CheckTracing(true);
  DoResetTreeWindow(true);
}

// Mirror of SetLowShow: lowering HighShow below LowShow pulls LowShow down with it.
void SetHighShow() {
  if (GetSelectionMode_ModDialog() == 1) return;
  ConfigurationRecord& c = C();
  const uint8_t chosen = c.HighShow;
  RestoreLastValue_ModDialog(D());
  if (chosen == c.HighShow || chosen > 4) return;
  c.HighShow = chosen;
  if (c.LowShow > c.HighShow) {
    c.LowShow = c.HighShow;
    RedrawItem(LowShow_TreeDialog);
  }
  H().TreeViewReset = H().AnchorReset = 1;
  CheckTracing(true);
  DoResetTreeWindow(true);
}

void SetTracing() {
  if (GetSelectionMode_ModDialog() == 1) return;
  CheckTracing(false);
}

// Sets the children-shown flag of every group, series and sweep from ShowLevel: 2 opens groups, 3
// also series, 4 also sweeps. E.g. ShowLevel 3 shows series and sweeps but hides traces; the
// root's own flag is left alone.
void ApplyVisible() {
  const TreeHandle& h = H();
  const uint8_t level = C().ShowLevel;
  void* root = h.DataRoot;
  for (int32_t g = 1; g <= Entries_Tree(root); ++g) {
    void* group = Get_Tree(root, g);
    SetShowChildren_Tree(group, level >= 2);
    for (int32_t s = 1; s <= Entries_Tree(group); ++s) {
      void* series = Get_Tree(group, s);
      SetShowChildren_Tree(series, level >= 3);
      for (int32_t w = 1; w <= Entries_Tree(series); ++w) SetShowChildren_Tree(Get_Tree(series, w), level >= 4);
    }
  }
  UpdateTreeWindow_TreeProcs();
}

void ShowIt() { ShowTarget_TreeProcs(); }
// Act on the current selection and all its children.
void MarkIt() { MarkAllChildren_TreeTools(H(), Selected(), true); }
void UnmarkIt() { UnmarkAllChildren_TreeTools(H(), Selected(), true); }
void ShowChildren() { SetChildren(true); }
void HideChildren() { SetChildren(false); }

}  // namespace treedialog

using namespace treedialog;

// A NIL entry is ignored. Without keep, the columns move to the entry's level first and the reset
// does not clear the window; with keep, the window is cleared and the level walk follows the
// reset.
void NewSelection_TreeDialog(void* entry, bool keep) {
  if (entry == nullptr) return;
  const int32_t level = GetLevel_Tree(entry);
  if (!keep) SetLevel(level);
  TreeHandle& h = H();
  h.LastStart = h.LastSelection = static_cast<TreeNodeHeader*>(entry);
  h.AnchorReset = 1;
  DoResetTreeWindow(keep);
  if (keep) SetLevel(level);
}

void MoveRight_TreeDialog(int32_t level) {
  // One right step per level from the given level up to below Tracing, e.g. level 1 with Tracing 3
  // gives two steps; the first failed step ends the walk.
  for (int32_t n = level; n < C().Tracing; ++n) {
    bool result = false;
    if (!ProcessTreeSelection(6, 0, result)) return;
  }
}

void MoveLeft_TreeDialog(int32_t level) {
  // Same count as MoveRight_TreeDialog, but with left steps.
  for (int32_t n = level; n < C().Tracing; ++n) {
    bool result = false;
    if (!ProcessTreeSelection(5, 0, result)) return;
  }
}

void MoveSelection_TreeDialog(void* parent, void* entry, int32_t level, bool offline) {
  if (!offline) return;
  TreeHandle& h = H();
  // A level outside 1..4 picks the entry itself, so no move happens for it.
  void* current = level == 1 ? h.Group : level == 2 ? h.Series : level == 3 ? h.Sweep : level == 4 ? h.Trace : entry;
  // Only when the walk's entry differs from the handle's entry on the same level, within Tracing.
  // If the parent's children are shown the selection moves down one; otherwise it steps left until
  // an ancestor with shown children is reached. The selection always goes back right to the
  // tracing level.
  if (entry != current && h.Level == level && level <= C().Tracing) {
    bool result = false;
    if (GetShowChildren_Tree(parent)) {
      ProcessTreeSelection(4, 0, result);
    } else {
      // Up to the nearest ancestor whose children are shown.
      void* ancestor = parent;
      do {
        if (!ProcessTreeSelection(5, 0, result)) break;
        ancestor = GetParent_Tree(ancestor);
      } while (ancestor != nullptr && !GetShowChildren_Tree(ancestor));
    }
  }
  MoveRight_TreeDialog(h.Level);
}
