/*
 * Runs a dialog's popup-menu items. It tracks the menu, stores the chosen entry as a zero-based
 * byte index through the item's value address and toggles up to 16 mark bits for entries from
 * firstMark on. It then lets the action run, records the item and redraws it. While a menu is
 * open, tracking hooks keep one timer running the global filter with an empty event, and a handler
 * applies the entry under the pointer at once. MenuHookItem_ModDialogTools names the tracked item
 * only between TrackPopup's insertion and removal of the menu.
 */
#include "dialogs/ModDialogPopup.h"

#include "appenv/ModMenus.h"
#include "appenv/ModWindow.h"
#include "dialogs/ModDialog.h"
#include "dialogs/ModDialogIcons.h"
#include "dialogs/ModDialogInternal.h"
#include "dialogs/ModDialogTools.h"
#include "platform/ui/UiEvents.h"
#include "platform/ui/UiMenus.h"

namespace {

constexpr uint8_t kMouseDown = 48;
constexpr uint8_t kDoubleClick = 49;
constexpr int32_t kMarkBits = 16;
// The bound index is a byte: entries beyond this cannot be chosen as index.
constexpr int32_t kLastIndex = 255;
constexpr double kTimerFirstDelay = 0.1;
constexpr double kTimerInterval = 0.05;

// The one timer that keeps the periodic work going while menus are open
// (0: none), and how many menus are open now: a submenu opening while the
// timer runs must not add a second one.
int32_t gEventLoopTimer = 0;
int32_t OpenMenus = 0;
bool InTimerProc = false;

const char AtName[] = "@";

// The root dialog counts as none: the timer and the handler do nothing without an open current
// dialog.
bool HasCurrentDialog() {
  DialogRecord* d = DialogPtr_ModDialog;
  return d != nullptr && d != &RootDialog_ModDialogTools && d->isOpen;
}

// The macro tools hook decides under the name "@"; callers pass an item number or a menu entry
// number.
bool DoExecute(int32_t item) { return Hook_DoExecute_MacrosTools(ConstStringRef(AtName), item); }

// The value address points at one byte: the zero-based index of the chosen entry.
uint8_t& BoundIndex(DialogItem& it) { return *static_cast<uint8_t*>(it.valueAddress); }

int16_t Marks(const DialogItem& it) {
  return it.specific.list.markSet != nullptr ? *it.specific.list.markSet : int16_t(0);
}

void SetMarks(DialogItem& it, int16_t marks) {
  if (it.specific.list.markSet != nullptr) *it.specific.list.markSet = marks;
}

// A firstMark of zero or less means the item has no mark entries.
bool HasMarks(const DialogItem& it) { return it.specific.list.firstMark > 0; }

// Check marks on the entry of the current index and on the marked entries.
void MarkMenuItems(DialogItem& it, int32_t index, bool on) {
  const auto& list = it.specific.list;
  // With marks, only the index entries get the check: entry index + 1 must lie from firstCheckable
  // up to before firstMark. Example: firstCheckable 0 and firstMark 5 check entries 1 to 4 only.
  if (!HasMarks(it) || (index >= list.firstCheckable && index + 1 < list.firstMark))
    CheckMenuItem_UiMenus(list.menu, int16_t(index + 1), on);
  if (!HasMarks(it)) return;
  const int32_t count = CountMenuItems_UiMenus(list.menu);
  const uint16_t marks = uint16_t(Marks(it));
  // Entry firstMark + k shows bit k, for at most 16 bits and never past the last entry; with `on`
  // false every mark entry is cleared.
  for (int32_t k = 0; k < kMarkBits && list.firstMark + k <= count; ++k)
    CheckMenuItem_UiMenus(list.menu, int16_t(list.firstMark + k), on && (marks & (1u << k)) != 0);
}

void RemoveEventLoopTimer() {
  if (gEventLoopTimer == 0) return;
  RemoveEventLoopTimer_UiEvents(gEventLoopTimer);
  gEventLoopTimer = 0;
  // The guard is cleared too, so a removed timer cannot leave later timer passes blocked.
  InTimerProc = false;
}

void MyEventTimerProc(int32_t, void*) {
  // Skipped when reentered, while a menu procedure runs, or without an open current dialog; the
  // caller's port is put back afterwards.
  if (InTimerProc || ExecutingMenuProc_ModMenus() || !HasCurrentDialog()) return;
  DialogRecord* dialog = DialogPtr_ModDialog;
  GfxPort* saved = GetPort_Gfx();
  SavedPort port{nullptr};
  if (!SetPort_Graphics(dialog->window, port)) return;
  InTimerProc = true;
  ModDialogInternal::RunEmptyFilter(dialog);
  EndPort_Graphics(dialog->window, port);
  SetPort_Gfx(saved);
  InTimerProc = false;
}

void InstallPopupMenuEventTimer(UiMenuRef) {
  // Each opening is counted, but a timer is installed only when none exists: first after 0.1 s,
  // then every 0.05 s.
  ++OpenMenus;
  if (gEventLoopTimer == 0)
    gEventLoopTimer = InstallEventLoopTimer_UiEvents(kTimerFirstDelay, kTimerInterval, MyEventTimerProc, nullptr);
}

void RemovePopupMenuEventTimer(UiMenuRef) {
  // The count never goes below zero; the last close removes the timer.
  if (OpenMenus > 0) --OpenMenus;
  if (OpenMenus == 0) RemoveEventLoopTimer();
}

// The entry under the pointer is applied while the menu is still open.
void CallPopupLoopProc(DialogRecord* dialog, UiMenuRef menu, int16_t entry) {
  const int32_t item = MenuHookItem_ModDialogTools;
  DialogItem& it = *dialog->items[item];
  // Entries of another menu, such as a submenu, are ignored, and loopProc is not called for them.
  if (menu != it.specific.list.menu) return;
  SavedPort port{nullptr};
  if (SetPort_Graphics(dialog->window, port)) {
    const int32_t count = CountMenuItems_UiMenus(menu);
    if (entry >= 1 && entry <= count) {
      const std::string text = GetMenuItemText_UiMenus(menu, entry);
      Assign_Strings(it.text, ConstStringRef(text.c_str(), int32_t(text.size())));
      // Separators (text starting with '-'), disabled or empty entries and entries past index 255
      // only change the shown text. The others set the index, append the unit and may run the
      // action at once.
      if (IsMenuItemEnabled_UiMenus(menu, entry) && !text.empty() && text[0] != '-' && entry - 1 <= kLastIndex) {
        BoundIndex(it) = uint8_t(entry - 1);
        Concat_Strings(it.text, it.unit);
        if (DoExecute(entry)) SafeExecution_ModDialogTools(item, it.actionProc);
      }
    }
    EndPort_Graphics(dialog->window, port);
  }
  // loopProc runs even when the port could not be set.
  it.loopProc(item);
}

void PopupMenuEventHandler(UiMenuRef menu, int16_t entry) {
  if (ExecutingMenuProc_ModMenus() || !HasCurrentDialog() || MenuHookItem_ModDialogTools == 0) return;
  DialogRecord* dialog = DialogPtr_ModDialog;
  GfxPort* saved = GetPort_Gfx();
  const int32_t item = MenuHookItem_ModDialogTools;
  // Without a valid hooked item, nothing is applied, but the filter pass and the updates still
  // run.
  if (item <= dialog->lastItem && dialog->items[item]->specific.list.menu != 0)
    CallPopupLoopProc(dialog, menu, entry);
  ModDialogInternal::RunEmptyFilter(dialog);
  ForAllDo_ModDialogTools(ConditionalUpdate_ModDialogTools);
  SetPort_Gfx(saved);
}

void EraseFrame(DialogRecord* dialog, const DialogItem& it) {
  SavedPort port{nullptr};
  if (!SetPort_Graphics(dialog->window, port)) return;
  EraseRect_Gfx(it.frame);
  EndPort_Graphics(dialog->window, port);
}

// Tracks the popup and settles the choice; answers whether the action runs.
bool TrackPopup(DialogRecord* dialog, int32_t item) {
  DialogItem& it = *dialog->items[item];
  auto& list = it.specific.list;
  EraseFrame(dialog, it);
  InsertMenu_UiMenus(list.menu, InsertHierarchical_UiMenus);
  // The count is read from the inserted menu; the range checks after tracking use it.
  list.count = CountMenuItems_UiMenus(list.menu);
  MenuHookItem_ModDialogTools = item;
  const int32_t oldIndex = BoundIndex(it);
  const int16_t oldMarks = Marks(it);
  MarkMenuItems(it, oldIndex, true);
  int32_t left = 0;
  int32_t top = 0;
  LocalToGlobal_ModDialogTools(dialog, it.frame.left, it.frame.top + it.textV - 12, left, top);
  // The menu appears at the frame's left, 12 points above the text offset, with the current entry
  // (index + 1) under the pointer.
  const int32_t result = PopUpMenuSelect_UiMenus(list.menu, int16_t(top), int16_t(left), int16_t(oldIndex + 1));
  // The whole item number: a low byte would turn entry 257 into entry 1.
  const int32_t entry = int32_t(uint32_t(result) & 0xFFFFu);
  MarkMenuItems(it, oldIndex, false);
  RemoveEventLoopTimer();
  // The timer goes and the count resets here in any case, so no timer outlives the tracking.
  OpenMenus = 0;
  DeleteMenu_UiMenus(GetMenuID_UiMenus(list.menu));
  MenuHookItem_ModDialogTools = 0;

  // Example: firstMark 5 and entry 7 give bit 2.
  const int32_t markBit = entry - list.firstMark;
  const bool togglesMark = HasMarks(it) && markBit >= 0 && markBit < kMarkBits;
  bool changed = false;
  // Cancel (entry 0), an entry outside the menu, or an index past 255 sets mode 2 and restores the
  // old index and marks.
  if (entry < 1 || entry > list.count || (!togglesMark && entry - 1 > kLastIndex)) {
    ActiveSelectionMode_ModDialogTools = 2;
    BoundIndex(it) = uint8_t(oldIndex);
    if (HasMarks(it)) SetMarks(it, oldMarks);
  } else if (togglesMark) {
    ActiveSelectionMode_ModDialogTools = 3;
    // A mark entry flips its bit and keeps the index; it counts as a change only if the marks now
    // differ.
    SetMarks(it, int16_t(uint16_t(Marks(it)) ^ (1u << markBit)));
    BoundIndex(it) = uint8_t(oldIndex);
    changed = Marks(it) != oldMarks;
  } else {
    ActiveSelectionMode_ModDialogTools = 3;
    BoundIndex(it) = uint8_t(entry - 1);
    changed = entry - 1 != oldIndex;
  }
  GetPopupText_ModDialogIcons(item);
  // The action runs on a change, on every click when clickExecutes is set, or after a cancel (mode
  // 2).
  return changed || it.clickExecutes || ActiveSelectionMode_ModDialogTools == 2;
}

}  // namespace

void PopupMenu_ModDialogPopup(int32_t item) {
  DialogRecord* dialog = DialogPtr_ModDialog;
  if (dialog == nullptr || item < 1 || item > dialog->lastItem) return;
  DialogItem& it = *dialog->items[item];
  if (it.specific.list.menu == 0 || it.valueAddress == nullptr) return;
  // Mode 1 while choosing, 3 after a choice, 2 after a cancel.
  ActiveSelectionMode_ModDialogTools = 1;
  dialog->isInFront = IsInFront_ModWindow(dialog->window);
  const bool byMouse = ActiveKey_ModDialogTools == kMouseDown || ActiveKey_ModDialogTools == kDoubleClick;
  // Keys, or a click while the dialog is not in front, open no menu: the action is offered
  // directly in mode 3.
  if (!dialog->isInFront || !byMouse) {
    ActiveSelectionMode_ModDialogTools = 3;
    if (DoExecute(item)) SafeExecution_ModDialogTools(item, it.actionProc);
  } else if (TrackPopup(dialog, item) && DoExecute(item)) {
    SafeExecution_ModDialogTools(item, it.actionProc);
  }
  RecordProc_ModDialogTools(dialog, item);
  // The frame is erased and secondProc runs, then drawItemProc redraws, each in its own port
  // session.
  SavedPort port{nullptr};
  if (SetPort_Graphics(dialog->window, port)) {
    EraseRect_Gfx(it.frame);
    it.secondProc();
    EndPort_Graphics(dialog->window, port);
  }
  if (SetPort_Graphics(dialog->window, port)) {
    it.drawItemProc(item);
    EndPort_Graphics(dialog->window, port);
  }
}

void InitModule_ModDialogPopup() {
  RemoveEventLoopTimer();
  OpenMenus = 0;
  InTimerProc = false;
  // The hooks: count the opening and start the timer, apply each entry under the pointer, count
  // the close.
  SetTrackingHooks_UiMenus(MenuTrackingHooks{InstallPopupMenuEventTimer, PopupMenuEventHandler,
                                             RemovePopupMenuEventTimer});
}
