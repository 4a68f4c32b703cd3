/*
 * Ties the Edit menu's Copy and Paste to procedures a window sets, and draws dialogs as pictures.
 * SetCopyPasteProcs_CopyToClipboard stores the procedures and enables only Copy and Paste;
 * HandleCopy and HandlePaste hand the command to the line editor while a field is being edited. A
 * picture is drawn between SetOutput_CopyToClipboard and ResetOutput_CopyToClipboard: the first
 * blocks asynchronous updates and chooses the clipboard, or a PICT file when Shift is held, and
 * the second returns output to the screen and restores the updates. Path keeps the folder that
 * default file names start from.
 */
#include "app/CopyToClipboard.h"

#include "display/OsciProcs.h"

#include "appenv/Graphics.h"
#include "appenv/ModMenus.h"
#include "datafiles/FileIO.h"
#include "datafiles/TreeProcs.h"
#include "dialogs/DialogUt.h"
#include "dialogs/ModDialog.h"
#include "dialogs/ModDialogTools.h"
#include "potpanels/PotDialog.h"
#include "storage/IOBase.h"
#include "storage/StimBase.h"
#include "terminal/EditMenus.h"
#include "terminal/EditUndo.h"
#include "terminal/LineEditor.h"
#include "terminal/TermWindow.h"

namespace {

// Bits of the modifier state returned by KeyDown_ModDialog.
constexpr uint8_t ShiftKey = 1u << 1;
constexpr uint8_t OptionKey = 1u << 3;
// The file choice's mode for a file to write.
constexpr int32_t NewFileMode = 0;

// Never null: null procedures are replaced by NoProc_ModDialogUt.
NoProc_Type TheCopyProc = NoProc_ModDialogUt;
NoProc_Type ThePasteProc = NoProc_ModDialogUt;
// Filled from the open data file's folder while empty, then from each chosen PICT file.
char Path[256] = "";

// The dialog whose event, menu command or action is being handled; none
// while only the anchor of the dialog list is current.
DialogRecord* ProcessedDialog() {
  DialogRecord* dialog = DialogPtr_ModDialog;
  // The root of the dialog list and closed dialogs count as none.
  if (dialog == nullptr || dialog == &RootDialog_ModDialogTools || !dialog->isOpen) return nullptr;
  return dialog;
}

// A text field being edited keeps its own Copy and Paste, whatever the
// window's are.
void HandleCopy() {
  if (Editting_LineEditor) {
    DoCopy_LineEditor();
  } else {
    TheCopyProc();
  }
}

void HandlePaste() {
  if (Editting_LineEditor) {
    DoPaste_LineEditor();
  } else {
    ThePasteProc();
  }
}

// A picture of the whole dialog with a frame around its world.
void CopyDialog() {
  ClearUndo_EditUndo();
  DialogRecord* dialog = ProcessedDialog();
  if (dialog == nullptr) return;
  char name[256];
  // The file name is the default name's folder, then Dialog_ and the text of item 0 when the
  // dialog has one.
  DefaultName_CopyToClipboard(name);
  char folder[256];
  ExtractPath_IOBase(name, folder);
  Assign_Strings(name, folder);
  Concat_Strings(name, "Dialog_");
  if (dialog->items != nullptr && dialog->items[0] != nullptr) Concat_Strings(name, dialog->items[0]->text);
  GraphicsWindow* window = dialog->window;
  bool saved = false;
  // On a cancelled file choice SetOutput has already restored the updates, so returning is enough.
  if (!SetOutput_CopyToClipboard(window, saved, name)) return;
  // Drawn once into the picture device with a frame around the scaled area, then again on the
  // screen.
  Update_ModDialog(dialog);
  double left = 0.0;
  double bottom = 0.0;
  double right = 0.0;
  double top = 0.0;
  GetScaling_Graphics(window, left, bottom, right, top);
  Rectangle_Graphics(window, left, bottom, right, top);
  ResetOutput_CopyToClipboard(window, saved);
  Update_ModDialog(dialog);
}

}  // namespace

void SetCopyPasteProcs_CopyToClipboard(bool copyAllowed, NoProc_Type copyProc, bool pasteAllowed,
                                       NoProc_Type pasteProc) {
  // Neither allowed: the Edit menus are disabled and the stored procedures stay as they were.
  if (!copyAllowed && !pasteAllowed) {
    EnableEditMenus_TermWindow(false);
    return;
  }
  TheCopyProc = copyProc != nullptr ? copyProc : NoProc_ModDialogUt;
  ThePasteProc = pasteProc != nullptr ? pasteProc : NoProc_ModDialogUt;
  SetItemProc_ModMenus(EditMenu_ModMenus, CopyItem_EditMenus, HandleCopy);
  SetItemProc_ModMenus(EditMenu_ModMenus, PasteItem_EditMenus, HandlePaste);
  const int16_t count = CountItems_ModMenus(EditMenu_ModMenus);
  // Every Edit item is disabled first, so only Copy and Paste can end up enabled.
  for (int16_t item = 1; item <= count; ++item) EnableItem_ModMenus(EditMenu_ModMenus, item, false);
  EnableItem_ModMenus(EditMenu_ModMenus, CopyItem_EditMenus, copyAllowed);
  EnableItem_ModMenus(EditMenu_ModMenus, PasteItem_EditMenus, pasteAllowed);
  AdjustMenus_ModMenus(true);
}

void DisableEditMenu_CopyToClipboard() {
  // Copy stays enabled as a picture of the dialog; Paste is disabled.
  SetCopyPasteProcs_CopyToClipboard(true, CopyDialog, false, NoProc_ModDialogUt);
}

bool OptionCopyDialog_CopyToClipboard() {
  ClearUndo_EditUndo();
  // Without the Option key nothing is copied and false is returned; the undo is cleared either
  // way.
  if ((KeyDown_ModDialog() & OptionKey) == 0) return false;
  CopyDialog();
  return true;
}

void DefaultName_CopyToClipboard(StringRef name) {
  const TreeHandle& trees = State_StimBase.Trees;
  const bool fileOpen = trees.DataFile.open;
  // Hidden data files and an already set Path leave Path unchanged.
  if (Path[0] == '\0' && fileOpen && !IsHidden_FileIO(trees.FilePath, true)) {
    ExtractPath_IOBase(trees.FilePath, Path);
  }
  Assign_Strings(name, Path);
  // Without an open file the name is NoName; the extension is stripped in both cases.
  Concat_Strings(name, fileOpen ? ConstStringRef(trees.FileName) : ConstStringRef("NoName"));
  StripExtension_IOBase(name);
}

bool SetOutput_CopyToClipboard(GraphicsWindow* window, bool& saved, StringRef name) {
  BlockAsyncUpdates_DialogUt(saved);
  if ((KeyDown_ModDialog() & ShiftKey) != 0) {
    Concat_Strings(name, ".Pict");
    // A cancelled choice restores the updates before returning false, so the caller must not call
    // ResetOutput.
    if (!SelectFile_FileIO(name, "PICT file", ".Pict", NewFileMode, 0)) {
      RestoreAsyncUpdates_DialogUt(saved);
      return false;
    }
    if (DialogRecord* dialog = ProcessedDialog()) Update_ModDialog(dialog);
    // The chosen file's folder becomes the start of later default names.
    ExtractPath_IOBase(name, Path);
    // NUL-terminated even when the chosen path fills the caller's array.
    char file[512];
    Assign_Strings(file, name);
    SetOutputDevice_Graphics(window, PictFile_Graphics, file);
  } else {
    SetOutputDevice_Graphics(window, ClipboardPicture_Graphics, nullptr);
  }
  return true;
}

void ResetOutput_CopyToClipboard(GraphicsWindow* window, bool saved) {
  // Undoes SetOutput_CopyToClipboard; saved must be the value it filled.
  SetOutputDevice_Graphics(window, Screen_Graphics, nullptr);
  RestoreAsyncUpdates_DialogUt(saved);
}

void InitModule_CopyToClipboard() {
  Hook_OptionCopyDialog_CopyToClipboard = OptionCopyDialog_CopyToClipboard;
  Hook_SetCopyPasteProcs_CopyToClipboard = SetCopyPasteProcs_CopyToClipboard;
  // The oscilloscope's copy of its picture.
  Hook_SetCopyPaste_CopyToClipboard = SetCopyPasteProcs_CopyToClipboard;
  Hook_DefaultName_CopyToClipboard = DefaultName_CopyToClipboard;
  Hook_SetOutput_CopyToClipboard = SetOutput_CopyToClipboard;
  Hook_ResetOutput_CopyToClipboard = ResetOutput_CopyToClipboard;
  // Clears the remembered folder and the procedures set by any window.
  Path[0] = '\0';
  TheCopyProc = NoProc_ModDialogUt;
  ThePasteProc = NoProc_ModDialogUt;
}
