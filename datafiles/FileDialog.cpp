/*
 * Builds the start-up "Get File" window: a bold heading and four rows, each a button with an
 * explanation to its left, whose texts and Create label depend on the program kind. Each button
 * first hides the window and brings the control window forward, then hands the choice to the
 * matching FileIO action. InitModule_FileDialog runs first, to clear the record and install the
 * hook that reports the question as open. Initialize_FileDialog builds the record through
 * InitDialog_FileDialog and shows the window. SetOpened_FileDialog hides it once any set opens.
 */
#include "datafiles/FileDialog.h"

#include <cstring>

#include "appenv/ModMenus.h"
#include "datafiles/FileIO.h"
#include "dialogs/ModDialog.h"
#include "dialogs/ModDialogIcons.h"
#include "platform/ui/UiResponder.h"
#include "storage/Setup.h"
#include "storage/StimBase.h"

DialogRecord Dialog_FileDialog;
int32_t DWidth_FileDialog = 246;
void (*Hook_BringControlToFront_ControlDialog)() = nullptr;

namespace {

// Each explanation is the item after its button (3, 5, 7, 9), so LastItem 9 is Create's
// explanation.
constexpr int32_t HeadingItem = 1;
constexpr int32_t QuitItem = 2;
constexpr int32_t ModifyItem = 4;
constexpr int32_t ReadItem = 6;
constexpr int32_t CreateItem = 8;
constexpr int32_t LastItem = 9;

// Sized so that item numbers 1 to LastItem index it directly.
DialogItemPtr Items[LastItem + 1];

constexpr char Return = char(13);
constexpr char Escape = char(27);

bool AnalysisOnly() { return ProgramKind_StimBase == KindAnalysis_StimBase; }

ConstStringRef Ref(const char* text) { return ConstStringRef(text, int32_t(std::strlen(text))); }

// One row: the explanation at the left, one pixel higher than its button.
void Row(DialogRecord* d, int32_t button, const char* name, const char* text, const char* explanation, int32_t y) {
  // The explanation's item name is the button's plus "H", e.g. "ModifyH".
  char explanationName[80] = "";
  Assign_Strings(explanationName, Ref(name));
  Concat_Strings(explanationName, "H");
  // On the window's own background: black there hid the explanation.
  const RGBColor back = d->items[0]->backColor;
  // With width 246 the explanation spans x 12 to 176 and the button 176 to 236, leaving a 10-pixel
  // margin.
  FillItemField_ModDialogUt(d, button + 1, Text_ItemKind, explanationName, false, Ref(explanation), 12, y - 1,
                            DWidth_FileDialog - 82, 18, 10, 0, 0, 0, 2, false, back.red, back.green, back.blue);
  FillTextField_ModDialogUt(d, button, Button_ItemKind, Ref(name), true, Ref(text), DWidth_FileDialog - 70, y, 60,
                            19);
}

void Fill() {
  DialogRecord* d = &Dialog_FileDialog;
  const bool analysis = AnalysisOnly();
  const RGBColor& back = Settings_Setup.WBackRGB;
  FillItemField_ModDialogUt(d, HeadingItem, Text_ItemKind, "GetFileH", false,
                            analysis ? Ref("Open Files") : Ref("Open Data File"), 12, 32, DWidth_FileDialog - 21,
                            16, 0, 0, 0, Bold_TextStyle, 1, false, back.red, back.green, back.blue);
  // Rows lie 34 pixels apart (y 68, 102, 136, 170); Create, the default button, comes last.
  Row(d, ModifyItem, "Modify", "Modify", analysis ? "Open data file allowing changes" : "Modify an existing file", 68);
  Row(d, ReadItem, "Read", "Read", analysis ? "Read data file preventing changes" : "Read and display old file",
      68 + 34);
  Row(d, QuitItem, "Quit", "Quit", "Quit without change", 68 + 2 * 34);
  Row(d, CreateItem, analysis ? "Analysis" : "Create", analysis ? "Analysis" : "Create",
      analysis ? "Create or modify analysis file only" : "Create a new file", 68 + 3 * 34);
}

// Every choice closes the window first; the control window comes to the front.
void CloseWindow() {
  Hide_ModDialog(&Dialog_FileDialog);
  if (Hook_BringControlToFront_ControlDialog != nullptr) Hook_BringControlToFront_ControlDialog();
}

// Quit only closes; no FileIO action follows.
void DoQuit() { CloseWindow(); }

void DoModify() {
  CloseWindow();
  DoOpenModify_FileIO();
}

void DoRead() {
  CloseWindow();
  DoOpenReadOnly_FileIO();
}

void DoCreate() {
  CloseWindow();
  DoNew_FileIO();
}

// Closing the window otherwise (Escape, a controller's "Close") answers the
// question as "Quit without change" does: a window left shown but behind the
// others would keep asking, and hold a controller's blocks, unseen.
bool CloseProc(int32_t) {
  Hide_ModDialog(&Dialog_FileDialog);
  return true;
}

// Return runs the default button, Escape only closes.
void NotProcessed(uint8_t&, char& character, uint8_t&) {
  // Return picks Create because Create is the button framed as the default.
  if (character == Return) {
    DoCreate();
  } else if (character == Escape) {
    DoQuit();
  }
}

}  // namespace

void InitModule_FileDialog() {
  // This is only a starting value; InitDialog_FileDialog sets the width again for the program
  // kind.
  DWidth_FileDialog = 246;
  ClearRecord_ModDialogUt(&Dialog_FileDialog);
  // Shown, the window asks the person which file to work on, and a remote
  // controller's commands wait for the answer as under any other question.
  Hook_QuestionOpen_FileDialog = [] { return Dialog_FileDialog.isOpen && Dialog_FileDialog.isShown; };
}

bool InitDialog_FileDialog() {
  DialogRecord* d = &Dialog_FileDialog;
  // A record that already carries the "DIAL" tag was built before, so nothing is rebuilt and the
  // width set then stays.
  if (std::strncmp(d->tag, "DIAL", 4) == 0) return true;
  // The width is chosen before the record is built, because Fill and Row lay out items from it.
  DWidth_FileDialog = AnalysisOnly() ? 286 : 246;
  if (!InitializeRecord_ModDialogUt(d, Items, false, false, "Get File", "GetFile", Settings_Setup.DialogFont,
                                    Settings_Setup.DialogFontSize, LastItem, 130, 282, DWidth_FileDialog, 182, 0))
    return false;
  if (!Initialize_ModDialog(d, 2, Fill, NoProc_ModDialogUt, false, false, false, false, false, "GetFile"))
    return false;
  d->closeProc = CloseProc;
  FillProcField_ModDialogUt(d, QuitItem, nullptr, DoQuit, NoProc_ModDialogUt);
  FillProcField_ModDialogUt(d, ModifyItem, nullptr, DoModify, NoProc_ModDialogUt);
  FillProcField_ModDialogUt(d, ReadItem, nullptr, DoRead, NoProc_ModDialogUt);
  FillProcField_ModDialogUt(d, CreateItem, nullptr, DoCreate, NoProc_ModDialogUt);
  SetCommandKey_ModDialogUt(d, QuitItem, 0, 'Q', 0, true, true);
  SetCommandKey_ModDialogUt(d, ModifyItem, 0, 'M', 0, true, true);
  SetCommandKey_ModDialogUt(d, ReadItem, 0, 'R', 0, true, true);
  // The command letter follows the button's label: 'A' for Analysis, else 'C'.
  SetCommandKey_ModDialogUt(d, CreateItem, 0, AnalysisOnly() ? 'A' : 'C', 0, true, true);
  d->refusedFilter = NotProcessed;
  StoreAndAlert_ModDialog(d, "");
  return true;
}

bool Initialize_FileDialog() {
  // In amplifier-only mode the record is never built and nothing shows.
  if (AmplOnly_StimBase) return false;
  if (!InitDialog_FileDialog()) return false;
  DialogRecord* d = &Dialog_FileDialog;
  Items[CreateItem]->drawItemProc = FrameDefaultButton_ModDialogIcons;
  Items[ReadItem]->drawItemProc = FrameButton_ModDialogIcons;
  // Modify is enabled again on each call, since the GLP branch below may have disabled it earlier.
  Items[ModifyItem]->isEnabled = true;
  if (State_StimBase.GLPMode) {
    Items[ModifyItem]->isEnabled = false;
    const MenuInfo& file = Info_ModMenus[FileMenu_ModMenus];
    // Create and Read take their access levels from entries 1 and 2 of the File menu's info.
    Items[CreateItem]->accessLevel = file.accessLevel[1];
    Items[ReadItem]->accessLevel = file.accessLevel[2];
  }
  // Marked shown before it comes to the front, so the question hook already reports the question
  // as open.
  d->isShown = true;
  return BringToFront_ModDialog(d);
}

void SetOpened_FileDialog() {
  // Does nothing while the window is closed or hidden, so every way of opening a set may call
  // this.
  if (Dialog_FileDialog.isOpen && Dialog_FileDialog.isShown) Hide_ModDialog(&Dialog_FileDialog);
}

void Shutdown_FileDialog() { Shutdown_ModDialog(&Dialog_FileDialog); }
