#pragma once
// The dialog system on a headless screen, and one dialog with an item of each
// kind a layout or key file says something about, for the targets that read
// those files and for the seed writer that writes them.

#include <cstring>
#include <string>

#include "appenv/Graphics.h"
#include "appenv/MacEnv.h"
#include "appenv/ModMenus.h"
#include "dialogs/ModDialog.h"
#include "dialogs/ModDialogLoop.h"
#include "dialogs/ModDialogUt.h"
#include "platform/sys/SysClock.h"
#include "platform/ui/UiEvents.h"
#include "platform/ui/UiResponder.h"
#include "platform/ui/UiScreen.h"
#include "runtime/Buffer.h"
#include "runtime/TermIO.h"
#include "terminal/ANSITerm.h"
#include "terminal/EditState.h"
#include "terminal/EditUtility.h"

namespace fuzz {

inline void StartDialogs() {
  SetVirtual_SysClock(true, 1000.0);
  InitModule_Buffer();
  InitModule_TermIO();
  EchoToStdout_TermIO = false;
  Reset_UiResponder();
  SetSize_UiScreen(DefaultWidth_UiScreen, DefaultHeight_UiScreen);
  gInBackground_MacEnv = false;
  FontFactor_MacEnv = 1.0;
  ScreenFactor_MacEnv = 1.0;
  InstallBackend_UiEvents(InputBackend{nullptr});
  ResetInput_UiEvents();
  InitModule_Graphics();
  InitModule_ModMenus();
  CombinedNames_MacEnv = false;
  InitModule_EditState();
  InitModule_EditUtility();
  Initialize_ANSITerm();
  InitAllModules_ModDialogLoop();
}

inline DialogRecord Dialog;
inline DialogItemPtr DialogItems[8];
constexpr int32_t DialogLastItem = 7;

inline void FillDialog() {
  struct Spec {
    ItemKind kind;
    const char* name;
    int16_t x, y, width, height;
  };
  static const Spec specs[DialogLastItem] = {
      {Button_ItemKind, "Go", 10, 30, 60, 18},        {Drag_ItemKind, "Gain", 10, 60, 50, 16},
      {CheckBox_ItemKind, "Box", 10, 90, 90, 16},     {List_ItemKind, "Mode", 10, 120, 90, 16},
      {FramedNumber_ItemKind, "Num", 100, 30, 60, 16}, {Switch_ItemKind, "Sw", 100, 60, 60, 18},
      {EditText_ItemKind, "Text", 100, 90, 60, 16},
  };
  for (int32_t i = 0; i < DialogLastItem; ++i) {
    const Spec& s = specs[i];
    const ConstStringRef name(s.name, int32_t(std::strlen(s.name)));
    FillTextField_ModDialogUt(&Dialog, i + 1, s.kind, name, true, name, s.x, s.y, s.width, s.height);
  }
  SetCommandKey_ModDialogUt(&Dialog, 1, 2, 'g', 0, false, true);
  SetCommandKey_ModDialogUt(&Dialog, 4, 2, 'm', 1, false, true);
  Dialog.items[4]->specific.list.secondKeyCode = 2;
  Dialog.items[4]->specific.list.secondKeyChar = 'n';
}

// Prepared (heap and items, no window): storable, so its layout is read.
inline bool PrepareDialog() {
  if (Dialog.heap != nullptr) Delete_Buffer(Dialog.heap);
  ClearRecord_ModDialogUt(&Dialog);
  if (!InitializeRecord_ModDialogUt(&Dialog, DialogItems, true, true, ConstStringRef("Fuzz Window", 11),
                                    ConstStringRef("Fuzz", 4), 0, 10, DialogLastItem, 100, 300, 220, 160, 0))
    return false;
  FillDialog();
  return true;
}

// Prepared and opened, with the ID-name key files name it by.
inline bool OpenDialog() {
  ClearRecord_ModDialogUt(&Dialog);
  if (!InitializeRecord_ModDialogUt(&Dialog, DialogItems, true, false, ConstStringRef("Fuzz Window", 11),
                                    ConstStringRef("Fuzz", 4), 0, 10, DialogLastItem, 100, 300, 220, 160, 0))
    return false;
  return Initialize_ModDialog(&Dialog, 0, FillDialog, NoProc_ModDialogUt, false, true, true, true, false,
                              ConstStringRef("FuzzID", 6));
}

// The menu "Windows" with "Amplifier" and a second item, as key files and
// macro lines name them.
inline int16_t WindowsMenu(const char* second) {
  int16_t menu = 0;
  CreateMenu_ModMenus(menu, "Windows");
  AppendItem_ModMenus(menu, "Amplifier");
  AppendItem_ModMenus(menu, ConstStringRef(second, int32_t(std::strlen(second))));
  AppendMenu_ModMenus(menu);
  return menu;
}

}  // namespace fuzz
