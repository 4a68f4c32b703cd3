/*
 * Builds numbered test panels and a test menu for the macro tests. Each template argument N has
 * its own static Panel from PanelSlot<N>, so FillPanel<N>, PanelLists<N>, Acted<N>, Pressed<N> and
 * OpenPanel<N> all share one record, item array and set of counters without passing them around.
 * OpenPanel<N> resets that slot and initializes the record, handing FillPanel<N> and PanelLists<N>
 * to Initialize_ModDialog. Only after that does it bind each item's format, value pointer and
 * procedure. Menu() likewise keeps one static MacrosMenu, which MakeMacrosMenu rebuilds and whose
 * counters AlphaChosen and BetaChosen update.
 */
#pragma once
// Windows for the macro tests: a panel whose items hold a value of every
// value type a macro line writes (and a button, a list, a text and one item
// that is no macro item), opened through the dialog framework on the headless
// screen; and a menu "Macros" whose items count their choices and keep check
// marks.

#include <cstring>
#include <string>
#include <vector>

#include "appenv/MacEnv.h"
#include "appenv/ModMenus.h"
#include "dialogs/ModDialog.h"
#include "dialogs/ModDialogTools.h"
#include "dialogs/ModDialogUt.h"
#include "dialogs/tests/DialogWorld.h"
#include "platform/ui/UiMenus.h"
#include "remote/MacrosTools.h"

namespace macrotest {

// Forwards to world::Ref so built names such as name + " Window" can be passed as references.
inline ConstStringRef Ref(const std::string& s) { return world::Ref(s); }

// Where a panel's items keep their values.
struct Values {
  double* level;
  float* rate;
  int32_t* count;
  int16_t* small;
  uint16_t* boxes;
  bool* flag;
  uint8_t* mode;
  char* label;  // 79 characters and the end
  double* rs;
};

// Items by number.
enum : int32_t { Go = 1, Level, Rate, Count, Small, Boxes, Flag, Mode, Label, Rs, Hidden, LastItem = Hidden };

struct Panel {
  DialogRecord record{};
  // Sized LastItem + 1 so that each item number from Go (1) to Hidden can index it directly.
  DialogItemPtr items[LastItem + 1] = {};
  Values values{};
  // Counts calls of Pressed<N>, which both Go and Hidden are bound to.
  int32_t presses = 0;
  // Counts calls of Acted<N>, which every value item is bound to.
  int32_t actions = 0;
  // The value Go's procedure field points at.
  bool pressed = false;
};

// A static local per N keeps panels with different numbers apart, while a second OpenPanel with
// the same N reuses and overwrites that slot.
template <int N> Panel& PanelSlot() {
  static Panel panel;
  return panel;
}

// Hidden is the only item given false as the fifth argument.
template <int N> void FillPanel() {
  DialogRecord* d = &PanelSlot<N>().record;
  FillTextField_ModDialogUt(d, Go, Button_ItemKind, world::Ref("Go"), true, world::Ref("Go"), 10, 20, 60, 18);
  FillTextField_ModDialogUt(d, Level, Drag_ItemKind, world::Ref("Level"), true, world::Ref(""), 10, 40, 90, 16);
  FillTextField_ModDialogUt(d, Rate, Drag_ItemKind, world::Ref("Rate"), true, world::Ref(""), 110, 40, 90, 16);
  FillTextField_ModDialogUt(d, Count, Drag_ItemKind, world::Ref("Count"), true, world::Ref(""), 10, 60, 90, 16);
  FillTextField_ModDialogUt(d, Small, Drag_ItemKind, world::Ref("Small"), true, world::Ref(""), 110, 60, 90, 16);
  FillTextField_ModDialogUt(d, Boxes, MultiCheck_ItemKind, world::Ref("Boxes"), true, world::Ref(""), 10, 80, 190,
                            16);
  FillTextField_ModDialogUt(d, Flag, CheckBox_ItemKind, world::Ref("Flag"), true, world::Ref("Flag"), 10, 100, 90,
                            16);
  FillTextField_ModDialogUt(d, Mode, List_ItemKind, world::Ref("Mode"), true, world::Ref(""), 110, 100, 90, 16);
  FillTextField_ModDialogUt(d, Label, EditText_ItemKind, world::Ref("Label"), true, world::Ref(""), 10, 120, 190,
                            16);
  FillTextField_ModDialogUt(d, Rs, Drag_ItemKind, world::Ref("Rs"), true, world::Ref(""), 10, 140, 90, 16);
  FillTextField_ModDialogUt(d, Hidden, Button_ItemKind, world::Ref("Hidden"), false, world::Ref("Hidden"), 110,
                            140, 90, 16);
}

// Mode's list is created empty, and its four entries are then appended in the order given.
template <int N> void PanelLists() {
  DialogRecord* d = &PanelSlot<N>().record;
  CreateMenuList_ModDialogUt(d, Mode, world::Ref(""));
  for (const char* entry : {"slow", "medium", "fast", "off"}) AddListItem_ModDialogUt(d, Mode, world::Ref(entry));
}

// OpenPanel zeroes both counters, so a test reads only calls made since that panel was opened.
template <int N> void Acted() { ++PanelSlot<N>().actions; }
template <int N> void Pressed() { ++PanelSlot<N>().presses; }

// Opens panel N named name (its ID-name idName) with its items bound to v.
template <int N> DialogRecord* OpenPanel(const std::string& name, const std::string& idName, const Values& v) {
  Panel& p = PanelSlot<N>();
  DialogRecord* d = &p.record;
  // The slot is cleared and its counters reset before initialization, so reopening panel N keeps
  // nothing from an earlier run.
  ClearRecord_ModDialogUt(d);
  p.values = v;
  p.presses = p.actions = 0;
  p.pressed = false;
  // The value after LastItem steps by 240 per panel number, for example 60 for N=0 and 300 for
  // N=1. If either initialization fails, nullptr is returned before any item is bound.
  if (!InitializeRecord_ModDialogUt(d, p.items, false, false, Ref(name + " Window"), Ref(name), 0, 10, LastItem,
                                    60 + 240 * N, 400, 220, 170, 0))
    return nullptr;
  if (!Initialize_ModDialog(d, 0, FillPanel<N>, PanelLists<N>, false, true, true, true, false, Ref(idName)))
    return nullptr;
  // Items are bound only after Initialize_ModDialog has received FillPanel<N>; each drag item gets
  // its format before its value pointer.
  FillProcField_ModDialogUt(d, Go, &p.pressed, Pressed<N>, NoProc_ModDialogUt);
  // Level is the only drag item whose scale is 1000.0 instead of 1.0.
  FillDragField_ModDialogUt(d, Level, world::Ref(" mV"), 1, LongRealValue, 12, 2, 0.01, -1e3, 1e3, 1000.0, false,
                            0);
  FillProcField_ModDialogUt(d, Level, v.level, Acted<N>, NoProc_ModDialogUt);
  FillDragField_ModDialogUt(d, Rate, world::Ref(" Hz"), 3, RealValue, 12, 6, 1.0, 0.0, 1e6, 1.0, false, 0);
  FillProcField_ModDialogUt(d, Rate, v.rate, Acted<N>, NoProc_ModDialogUt);
  FillDragField_ModDialogUt(d, Count, world::Ref(" ms"), 0, Int32Value, 11, 0, 1.0, -1e6, 1e6, 1.0, false, 0);
  FillProcField_ModDialogUt(d, Count, v.count, Acted<N>, NoProc_ModDialogUt);
  // The range is exactly that of int16_t, matching Int16Value.
  FillDragField_ModDialogUt(d, Small, world::Ref(""), 0, Int16Value, 6, 0, 1.0, -32768.0, 32767.0, 1.0, false, 0);
  FillProcField_ModDialogUt(d, Small, v.small, Acted<N>, NoProc_ModDialogUt);
  FillProcField_ModDialogUt(d, Boxes, v.boxes, Acted<N>, NoProc_ModDialogUt);
  d->items[Boxes]->digits = 8;
  FillProcField_ModDialogUt(d, Flag, v.flag, Acted<N>, NoProc_ModDialogUt);
  FillProcField_ModDialogUt(d, Mode, v.mode, Acted<N>, NoProc_ModDialogUt);
  // The caller's label buffer must hold 79 characters plus the terminator.
  FillEdittextField_ModDialogUt(d, Label, v.label, 79);
  FillProcField_ModDialogUt(d, Label, v.label, Acted<N>, NoProc_ModDialogUt);
  FillDragField_ModDialogUt(d, Rs, world::Ref(" M\xBD"), 1, LongRealValue, 12, 2, 0.01, 0.0, 1e3, 1.0, false, 0);
  FillProcField_ModDialogUt(d, Rs, v.rs, Acted<N>, NoProc_ModDialogUt);
  // Hidden has no value pointer, so it only counts presses.
  FillProcField_ModDialogUt(d, Hidden, nullptr, Pressed<N>, NoProc_ModDialogUt);
  return d;
}

// The menu "Macros": "Alpha" counts its choices, "Beta Gamma" toggles its
// check mark.
struct MacrosMenu {
  // Filled in by CreateMenu_ModMenus; BetaChosen uses it to reach item 2.
  int16_t menu = 0;
  int32_t alpha = 0;
  int32_t beta = 0;
};
inline MacrosMenu& Menu() {
  static MacrosMenu m;
  return m;
}
inline void AlphaChosen() { ++Menu().alpha; }
inline void BetaChosen() {
  MacrosMenu& m = Menu();
  ++m.beta;
  // Reads the current mark and sets its opposite, so two choices restore the starting state.
  CheckItem_ModMenus(m.menu, 2, !GetItemChecked_ModMenus(m.menu, 2));
}
inline int16_t MakeMacrosMenu() {
  // The bar and module are reset before the static record, so no menu or count from an earlier
  // call carries over.
  ClearMenuBar_UiMenus();
  InitModule_ModMenus();
  MacrosMenu& m = Menu();
  m = MacrosMenu{};
  CreateMenu_ModMenus(m.menu, "Macros");
  AppendItem_ModMenus(m.menu, "Alpha");
  AppendItem_ModMenus(m.menu, "Beta Gamma");
  AppendMenu_ModMenus(m.menu);
  // Procedures are set by position in the order the items were appended: 1 is Alpha and 2 is Beta
  // Gamma.
  SetItemProc_ModMenus(m.menu, 1, AlphaChosen);
  SetItemProc_ModMenus(m.menu, 2, BetaChosen);
  return m.menu;
}

}  // namespace macrotest
