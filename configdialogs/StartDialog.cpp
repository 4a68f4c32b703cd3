#include "configdialogs/StartDialog.h"

#include <cstring>

#include "dialogs/ModDialog.h"
#include "platform/ui/UiResponder.h"
#include "display/ControlDialog.h"
#include "storage/Setup.h"
#include "storage/StimBase.h"

DialogRecord Dialog_StartDialog;

namespace {

constexpr int32_t PromptItem = 1;
constexpr int32_t DoneItem = 2;
DialogItemPtr Items[DoneItem + 1];

bool NothingToBuild(bool /*fromStartMenu*/) { return false; }

const char* Prompt() {
  switch (ProgramKind_StimBase) {
    case KindPatchClamp_StimBase: return "Select Amplifier and AD/DA-board to use:";
    case KindPotentiostat_StimBase: return "Select Potentiostat or AD/DA-board to use:";
    default: return "Select AD/DA-board to use:";
  }
}

void Fill() {
  DialogRecord* d = &Dialog_StartDialog;
  const char* prompt = Prompt();
  FillTextField_ModDialogUt(d, PromptItem, Text_ItemKind, "Prompt", false,
                            ConstStringRef(prompt, int32_t(std::strlen(prompt))), 20, 40, 320, 20);
  FillTextField_ModDialogUt(d, DoneItem, Button_ItemKind, "Done", true, "Done", 270, 90, 70, 20);
}

bool Build() {
  if (Dialog_StartDialog.isOpen) return true;
  constexpr int32_t left = 200, top = 200, width = 360, height = 110;
  if (!InitializeRecord_ModDialogUt(&Dialog_StartDialog, Items, false, false, "Hardware Selection", "StartDialog",
                                    Settings_Setup.DialogFont, Settings_Setup.DialogFontSize, DoneItem, left,
                                    top + height, width, height, 0))
    return false;
  if (!Initialize_ModDialog(&Dialog_StartDialog, 2, Fill, NoProc_ModDialogUt, false, false, false, false, false,
                            "StartDialog"))
    return false;
  FillProcField_ModDialogUt(&Dialog_StartDialog, DoneItem, nullptr, Done_StartDialog, NoProc_ModDialogUt);
  // Return acts as "Done" while the dialog is in front.
  SetCommandKey_ModDialogUt(&Dialog_StartDialog, DoneItem, 2, char(13), 0, true, true);
  return true;
}

}  // namespace

bool (*Hook_Initialize_StelInitialize)(bool) = NothingToBuild;

void StartMenu_StartDialog() {
  if (!Build()) return;
  // Without a person to see the menu (headless, or questions answered by
  // script) it is answered like every modal question: by its default button,
  // Done, so the program never waits for a click nobody can give.
  if (Scripted_UiResponder()) {
    Done_StartDialog();
    return;
  }
  BringToFront_ModDialog(&Dialog_StartDialog);
}

void Done_StartDialog() {
  Hide_ModDialog(&Dialog_StartDialog);
  if (!Hook_Initialize_StelInitialize(true)) SetStatus_ControlDialog(StatusQuit_StimBase);
}
