#include "app/IconWindow.h"

#include "app/CopyToClipboard.h"
#include "app/MainMenus.h"
#include "appenv/MacEnv.h"
#include "dialogs/ModDialog.h"
#include "display/ControlDialog.h"
#include "dialogs/ModDialogTools.h"
#include "storage/Login.h"
#include "storage/Setup.h"
#include "storage/SetupProcs.h"
#include "storage/StimBase.h"
#include "terminal/ANSIBase.h"
#include "terminal/TermWindow.h"

DialogRecord Dialog_IconWindow;
bool WindowsHidden_IconWindow = false;

namespace {

// Document window without grow box.
constexpr uint8_t WindowStyle = 1;
constexpr int32_t LastItem = 1;

DialogItemPtr Items[LastItem + 1];
// The window in front when the windows were hidden: the notebook, a dialog,
// or neither.
bool FrontWasNotebook = false;
DialogRecord* FrontDialog = nullptr;
bool NotebookWasVisible = false;

// Events that bring the windows back: a click, a click into the window while
// it is not in front, moving, resizing or zooming, the close box, and
// suspend or resume.
bool RestoresWindows(uint8_t code) {
  switch (code) {
    case MouseDown_ANSIBase:
    case BackgroundClick_ANSIBase:
    case WindowMoved_ANSIBase:
    case WindowChanged_ANSIBase:
    case WindowResized_ANSIBase:
    case CloseBox_ANSIBase:
    case SuspendResume_ANSIBase:
      return true;
    default:
      return false;
  }
}

void BeforeFilter(uint8_t& code, char&, uint8_t&) {
  if (!RestoresWindows(code)) return;
  if (State_StimBase.InputLocked || IsLocked_Login() || gInBackground_MacEnv) return;
  code = Consumed_ANSIBase;
  RestoreAll_IconWindow();
}

bool Close(int32_t) {
  RestoreAll_IconWindow();
  return true;
}

}  // namespace

bool Initialize_IconWindow() {
  const ConfigurationRecord& s = Settings_Setup;
  if (!InitializeRecord_ModDialogUt(&Dialog_IconWindow, Items, false, false, ProgramName_StimBase, "IconWindow",
                                    s.DialogFont, s.DialogFontSize, LastItem, s.IconLeft, s.IconTop + s.IconHeight,
                                    s.IconWidth, s.IconHeight, 0))
    return false;
  if (!Initialize_ModDialog(&Dialog_IconWindow, WindowStyle, NoProc_ModDialogUt, NoProc_ModDialogUt, false, true,
                            false, false, false, ConstStringRef("")))
    return false;
  DialogRecord* d = &Dialog_IconWindow;
  WindowDialogs_SetupProcs[int32_t(SetupWindow::icon)] = d;
  SetProcs_ModDialog(d, d->helpProc, d->resizeProc, DisableEditMenu_CopyToClipboard, d->deactivateProc,
                     BeforeFilter, d->refusedFilter, d->afterFilter, d->drawProc, Close, d->broadcastProc,
                     d->executeGuard);
  StoreAndAlert_ModDialog(d, d->name);
  return true;
}

void HideAll_IconWindow() {
  // Hiding again before the windows came back must not forget what the first
  // hiding remembered: the windows it hid are no longer shown, and the icon
  // window is in front. What was shown since is hidden as well, and comes
  // back with the rest.
  const bool again = WindowsHidden_IconWindow;
  if (!again) {
    FrontWasNotebook = IsInFront_TermWindow();
    FrontDialog = nullptr;
    DialogRecord* front = nullptr;
    if (!FrontWasNotebook && FrontDialog_ModDialog(front)) FrontDialog = front;
  }
  WindowsHidden_IconWindow = true;
  NotebookWasVisible = (again && NotebookWasVisible) || Visible_TermWindow;
  BringToFront_ModDialog(&Dialog_IconWindow);
  Close_TermWindow();
  for (DialogRecord* d = RootDialog_ModDialogTools.next; d != nullptr; d = d->next) {
    if (d == &Dialog_IconWindow) continue;
    const bool shown = d->isOpen && d->isShown;
    d->hiddenByHideAll = (again && d->hiddenByHideAll) || shown;
    if (shown) Hide_ModDialog(d);
  }
  Update_MainMenus();
}

void RestoreAll_IconWindow() {
  if (!WindowsHidden_IconWindow) return;
  WindowsHidden_IconWindow = false;
  if (NotebookWasVisible) {
    DoOpen_TermWindow();
    NotebookWasVisible = false;
  }
  for (DialogRecord* d = RootDialog_ModDialogTools.next; d != nullptr; d = d->next) {
    if (d == &Dialog_IconWindow || !d->isOpen || !d->hiddenByHideAll) continue;
    Show_ModDialog(d);
    d->hiddenByHideAll = false;
  }
  Hide_ModDialog(&Dialog_IconWindow);
  Update_MainMenus();
  if (FrontWasNotebook)
    ToFront_TermWindow();
  else if (FrontDialog != nullptr && FrontDialog->isOpen)
    BringToFront_ModDialog(FrontDialog);
}

void Shutdown_IconWindow() { Shutdown_ModDialog(&Dialog_IconWindow); }

void InitModule_IconWindow() {
  FrontWasNotebook = false;
  FrontDialog = nullptr;
  WindowsHidden_IconWindow = false;
  NotebookWasVisible = false;
  ClearRecord_ModDialogUt(&Dialog_IconWindow);
  // The control window's bullet button hides all windows, or shows them again.
  Hook_HideAll_IconWindow = [] {
    if (WindowsHidden_IconWindow) {
      RestoreAll_IconWindow();
    } else {
      HideAll_IconWindow();
    }
  };
}
