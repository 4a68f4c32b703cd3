/*
 * Runs the calculator window: an edit field holding one expression, a framed result, an error
 * line, an equation name, a label list and Load, Save, Help and window-switch controls. Typing in
 * the expression field calls Evaluate_Calculator. It trims the text, parses it with the
 * ParserProcs extension, and stores the value and the stop position. ShowErrorMarks and
 * DrawExpression then recolour the field and invert the text from the error on. Names load and
 * store expressions through the ParserDialog equations, and the Edit menu copies the result or
 * pastes a new expression. InitModule_Calculator must run before Initialize_Calculator, which
 * builds the dialog and then binds every item's variable and procedure in FillProcs.
 */
#include "tools/Calculator.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "appenv/Alert.h"
#include "appenv/Graphics.h"
#include "appenv/ScrapUtil.h"
#include "dialogs/DialogUt.h"
#include "dialogs/ModDialog.h"
#include "dialogs/ModDialogTools.h"
#include "display/OsciProcs.h"
#include "platform/gfx/Gfx.h"
#include "platform/ui/UiEvents.h"
#include "potpanels/ShowAmplifier.h"
#include "runtime/Buffer.h"
#include "runtime/BufferText.h"
#include "runtime/Decode.h"
#include "runtime/Parser.h"
#include "runtime/TermIO.h"
#include "storage/Setup.h"
#include "storage/SetupProcs.h"
#include "tools/ParserDialog.h"
#include "tools/ParserProcs.h"

// The single dialog record of the window; everything in this file reaches it through D.
DialogRecord Dialog_Calculator;
// The expression item edits this buffer in place, so the text the parser reads is always what the
// field shows; one extra byte holds the terminator.
char ParserString_Calculator[ExpressionLength_Calculator + 1] = "";
// Filled by StringToReal_Parser on failure and shown by the error item, which FillProcs binds to
// it.
char ParserError_Calculator[ExpressionLength_Calculator + 1] = "";
// Holds 80 characters plus the terminator; FillProcs limits the name item to 80.
char EquationName_Calculator[81] = "";
int32_t ErrorIndex_Calculator = -1;
// Resize compares the new width with this one to find how far the items move, so it must always
// hold the last laid-out width.
int32_t WindowWidth_Calculator = 0;
int32_t WindowHeight_Calculator = 0;
double Result_Calculator = 0.0;
int16_t Digits_Calculator = 0;
bool Scientific_Calculator = false;

namespace {

DialogRecord* const D = &Dialog_Calculator;
// Slot 0 is the dialog's own item, whose background colour the expression falls back to; items 1
// to Items_Calculator follow.
DialogItemPtr Items[Items_Calculator + 1];

// These numbers are the item positions FillDialog fills; there are Items_Calculator of them.
enum : int32_t {
  ExpressionItem = 1,
  SelectItem = 2,
  NameItem = 3,
  NameTitleItem = 4,
  SaveEquationItem = 5,
  ErrorItem = 6,
  ResultItem = 7,
  LoadItem = 8,
  SaveItem = 9,
  HelpItem = 10,
  SwitchItem = 11,
};

constexpr int32_t DefaultLeft = 100;
constexpr int32_t DefaultTop = 80;
constexpr int32_t DefaultWidth = 512;
// The expression field gets what is left after the result and three margins. At width 512 it spans
// 8 to 362, and the result starts at 370.
constexpr int32_t ResultWidth = 134;
constexpr int32_t Margin = 8;
// Bound of the result field's drag range, taken both positive and negative.
constexpr double Largest = 3.402823466385288e38;
const RGBColor ErrorColor{0xFFFF, 0x0000, 0x0000};
const RGBColor ErrorTextColor{0xFFFF, 0xCCCC, 0xCCCC};

// Value of the label list, counted from 0. Position 0 never loads anything, and LabelChosen sets
// it back to 0 after each choice.
uint8_t SelectIndex = 0;
uint8_t SwitchIndex = 0;
bool Active = false;
// The expression item's own draw procedure, saved by FillProcs so that DrawExpression can call it
// before inverting.
ItemProc_Type DrawExpressionText = NoItem_ModDialogUt;

ConstStringRef Ref(const char* text) { return ConstStringRef(text, int32_t(std::strlen(text))); }
DialogItem& Item(int32_t item) { return *D->items[item]; }
// Both the open flag and the item array must be there before any item is touched, so every helper
// that reads items checks this first.
bool Open() { return D->isOpen && D->items != nullptr; }
bool ShowsError() { return ErrorIndex_Calculator >= 0; }

// The expression as drawn, with the part from the error on inverted while
// the window is active.
void DrawExpression(int32_t item) {
  // The text is drawn first; an inversion made before it would be painted over.
  DrawExpressionText(item);
  if (!ShowsError() || !Active) return;
  const DialogItem& it = Item(item);
  const int32_t length = Length_Strings(ParserString_Calculator);
  // An error position past the end still marks from the end. With a 5-character expression and
  // position 9, nothing is inverted beyond the text.
  const int32_t at = std::clamp<int32_t>(ErrorIndex_Calculator, 0, length);
  GfxRect r = it.frame;
  // The inverted part starts at the frame's left edge plus the text offset plus the width of the
  // first "at" characters. It is capped one pixel inside the right edge so the rectangle never
  // becomes empty or reversed.
  r.left = int16_t(std::min<int32_t>(r.right - 1, r.left + it.textH + TextWidth_Gfx(ParserString_Calculator, 0, int16_t(at))));
  // Keeps the inversion one pixel inside the frame at top and bottom.
  InsetRect_Gfx(r, 0, 1);
  InvertRect_Gfx(r);
}

void Redraw(int32_t item) {
  if (Open()) UpdateItem_ModDialog(D, item);
}

// The field width that gives "NotebookDigits" significant digits: the
// mantissa's sign and point and the magnitude letter, or the exponent.
int32_t ResultWidthOfDigits() {
  // Digits are held to 1..16. Six digits give a width of 12 in scientific notation and 9
  // otherwise.
  const int32_t digits = std::clamp<int32_t>(Digits_Calculator, 1, 16);
  return Scientific_Calculator ? digits + 6 : digits + 3;
}

// The error field and the expression's colour follow the last evaluation.
void ShowErrorMarks() {
  if (!Open()) return;
  DialogItem& expression = Item(ExpressionItem);
  DialogItem& error = Item(ErrorItem);
  // The expression turns ErrorTextColor while an error stands and otherwise takes the dialog's
  // background from item 0.
  expression.backColor = ShowsError() ? ErrorTextColor : D->items[0]->backColor;
  if (ShowsError()) {
    error.isVisibleItem = true;
    Redraw(ErrorItem);
  } else if (error.isVisibleItem) {
    HideItem_ModDialog(D, ErrorItem);
    error.isVisibleItem = false;
  }
  Redraw(ExpressionItem);
}

void EnableItems() {
  if (!Open()) return;
  // Name, title and label list are usable only once equations are loaded; Save Equation also needs
  // a non-empty name.
  const bool equations = EquationsHandle_Parser != nullptr;
  Item(NameItem).isEnabled = equations;
  Item(NameTitleItem).isEnabled = equations;
  Item(SelectItem).isEnabled = equations;
  Item(SaveEquationItem).isEnabled = equations && Length_Strings(EquationName_Calculator) > 0;
}

void NameTyped() {
  // Spaces are trimmed at both ends but tabs only at the start; the named equation is then loaded
  // and the window refreshed.
  TrimTrailing_Strings(EquationName_Calculator, ' ');
  TrimLeading_Strings(EquationName_Calculator, ' ');
  TrimLeading_Strings(EquationName_Calculator, '\t');
  LoadNamed_Calculator();
  Update_Calculator();
}

void LabelChosen() {
  // Nothing happens while the selection mode is 1, and SelectIndex keeps its value for a later
  // call.
  if (GetSelectionMode_ModDialog() == 1) return;
  if (SelectIndex > 0) {
    char label[81] = "";
    // List entries count from 1 and SelectIndex from 0, so index 2 reads entry 3. An "n.a." label
    // is ignored.
    GetListText_ModDialogUt(D, SelectItem, SelectIndex + 1, label);
    if (!Equal_Strings(label, "n.a.")) {
      Assign_Strings(EquationName_Calculator, label);
      LoadNamed_Calculator();
    }
  }
  SelectIndex = 0;
  Update_Calculator();
}

void LoadFile() {
  LoadEquationsFile_ParserDialog();
  Update_Calculator();
}

void SaveFile() {
  SaveEquationsFile_ParserDialog();
  Update_Calculator();
}

void Help() { WriteHelp_ParserProcs("Calculator", false, false); }

void SwitchToWindow() {
  // The chosen window is switched to only in selection mode 3.
  if (GetSelectionMode_ModDialog() != 3) return;
  Hook_ListSwitch_WindowSwitch(SwitchIndex);
}

void Activate() {
  Active = true;
  // While the window is active, the Edit menu's copy and paste go to Copy_Calculator and
  // Paste_Calculator.
  Hook_SetCopyPaste_CopyToClipboard(true, Copy_Calculator, true, Paste_Calculator);
  Redraw(ExpressionItem);
}

void Deactivate() {
  // The redraw removes the error inversion, which DrawExpression draws only while Active is set.
  Active = false;
  Redraw(ExpressionItem);
}

// Closing only hides the dialog; the record and its buffers stay for the next show.
bool Close(int32_t) {
  Hide_ModDialog(D);
  return true;
}

void RedrawAll() { ForceUpdate_ModDialog(D); }

bool Broadcast(int32_t message) {
  switch (message) {
    // Message 1 redraws the dialog.
    case 1: Update_ModDialog(D); break;
    case 2:
      SetColors_DialogUt(D, RedrawAll);
      // After SetColors_DialogUt the error item gets ErrorColor again, and the expression's colour
      // is recomputed from the last evaluation.
      Item(ErrorItem).backColor = ErrorColor;
      ShowErrorMarks();
      break;
    case 3: SetFont_DialogUt(D, RedrawAll); break;
    case 5: MoveHideIcon_DialogUt(Item(SwitchItem), false); break;
    case 6:
      MoveHideIcon_DialogUt(Item(SwitchItem), true);
      Update_ModDialog(D);
      break;
    default: break;
  }
  return true;
}

// The result field keeps its distance to the right edge; the expression and
// the error take what the window gains.
void Resize(int32_t) {
  int32_t top = 0, left = 0, height = 0, width = 0;
  GetWindowPos_ModDialog(D, top, left, height, width);
  // Going from 512 to 600 gives dx 88: the result moves 88 right, and the expression and error
  // widen by 88. When shrinking, neither gets narrower than 40.
  const int32_t dx = width - WindowWidth_Calculator;
  if (dx != 0) {
    RepositionItem_ModDialogUt(D, ResultItem, dx, 0);
    for (int32_t item : {int32_t(ExpressionItem), int32_t(ErrorItem)})
      Item(item).frame.right = int16_t(std::max<int32_t>(Item(item).frame.left + 40, Item(item).frame.right + dx));
  }
  // Stored even when dx is 0, so the next resize measures from this size.
  WindowWidth_Calculator = width;
  WindowHeight_Calculator = height;
  Update_ModDialog(D);
}

void Fill(int32_t item, ItemKind kind, const char* name, const char* text, int32_t x, int32_t y, int32_t width,
          int32_t height = 16) {
  FillTextField_ModDialogUt(D, item, kind, Ref(name), true, Ref(text), x, y, width, height);
}

// Lays the items out from WindowWidth_Calculator in rows at 42, 62, 84 and 104.
// Initialize_ModDialog calls it as the fill procedure.
void FillDialog() {
  const int32_t width = WindowWidth_Calculator;
  const RGBColor back = D->items[0]->backColor;
  Fill(ExpressionItem, EditText_ItemKind, "ParserString", "", Margin, 42, width - ResultWidth - 3 * Margin);
  Fill(ResultItem, FramedNumber_ItemKind, "Result", "", width - ResultWidth - Margin, 42, ResultWidth);
  // The error item is filled directly so that it can take ErrorColor and start invisible.
  FillItemField_ModDialogUt(D, ErrorItem, FramedText_ItemKind, "Error", false, "", Margin, 62, width - 2 * Margin, 16,
                            3, 0, 0, 0, 0, false, ErrorColor.red, ErrorColor.green, ErrorColor.blue);
  // The "Equation" title takes the dialog's background colour.
  FillItemField_ModDialogUt(D, NameTitleItem, Text_ItemKind, "EquationNameH", false, "Equation", Margin, 84, 58, 16, 0,
                            0, 0, 0, 0, false, back.red, back.green, back.blue);
  Fill(NameItem, EditText_ItemKind, "EquationName", "", 68, 84, 140);
  Fill(SelectItem, List_ItemKind, "Select", "", 214, 84, 140);
  Fill(SaveEquationItem, Button_ItemKind, "SaveEquation", "Save Equation", 360, 84, 110);
  Fill(SwitchItem, List_ItemKind, "WindowSwitch", "", Margin, 104, SwitchListWidth_DialogUt);
  // Help, Load and Save are placed right of the window-switch list, so their positions follow
  // SwitchListWidth_DialogUt.
  Fill(HelpItem, Button_ItemKind, "Help", "?", Margin + SwitchListWidth_DialogUt + 8, 104, 24);
  Fill(LoadItem, Button_ItemKind, "Load", "LOAD", Margin + SwitchListWidth_DialogUt + 40, 104, 60);
  Fill(SaveItem, Button_ItemKind, "Save", "SAVE", Margin + SwitchListWidth_DialogUt + 106, 104, 60);
}

void CreateLists() {
  // The label list comes from the loaded equations; Update_Calculator refills it later.
  FillLabelList_ParserDialog(D, SelectItem);
  Hook_CreateMenuList_WindowSwitch(D, SwitchItem);
}

// Must run after the items exist, since it reads the expression item's draw procedure. The
// expression item evaluates on each entry.
void FillProcs() {
  FillProcField_ModDialogUt(D, ExpressionItem, nullptr, Evaluate_Calculator, NoProc_ModDialogUt);
  FillEdittextField_ModDialogUt(D, ExpressionItem, ParserString_Calculator, ExpressionLength_Calculator);
  // The format codes 2 and 3 and the width must match what SetFormatting_Calculator writes later.
  FillDragField_ModDialogUt(D, ResultItem, "", Scientific_Calculator ? 2 : 3, LongRealValue, 24, ResultWidthOfDigits(),
                            0.0, -Largest, Largest, 1.0, false, 0);
  FillProcField_ModDialogUt(D, ResultItem, &Result_Calculator, NoProc_ModDialogUt, NoProc_ModDialogUt);
  FillProcField_ModDialogUt(D, ErrorItem, nullptr, NoProc_ModDialogUt, NoProc_ModDialogUt);
  FillEdittextField_ModDialogUt(D, ErrorItem, ParserError_Calculator, ExpressionLength_Calculator);
  FillProcField_ModDialogUt(D, NameItem, nullptr, NameTyped, NoProc_ModDialogUt);
  FillEdittextField_ModDialogUt(D, NameItem, EquationName_Calculator, 80);
  FillProcField_ModDialogUt(D, SelectItem, &SelectIndex, LabelChosen, NoProc_ModDialogUt);
  FillProcField_ModDialogUt(D, SaveEquationItem, nullptr, SaveNamed_Calculator, NoProc_ModDialogUt);
  FillProcField_ModDialogUt(D, HelpItem, nullptr, Help, NoProc_ModDialogUt);
  FillProcField_ModDialogUt(D, LoadItem, nullptr, LoadFile, NoProc_ModDialogUt);
  FillProcField_ModDialogUt(D, SaveItem, nullptr, SaveFile, NoProc_ModDialogUt);
  FillProcField_ModDialogUt(D, SwitchItem, &SwitchIndex, SwitchToWindow, NoProc_ModDialogUt);
  // The original procedure is saved before it is replaced; in the other order DrawExpression would
  // call itself.
  DrawExpressionText = Item(ExpressionItem).drawItemProc;
  Item(ExpressionItem).drawItemProc = DrawExpression;
  // The error item starts visible only when an error position is already stored.
  Item(ErrorItem).isVisibleItem = ShowsError();
  // Keeps the dialog's help, filter, draw and execute-guard procedures and replaces resize,
  // activation, close and broadcast.
  SetProcs_ModDialog(D, D->helpProc, Resize, Activate, Deactivate, D->beforeFilter, D->refusedFilter, D->afterFilter,
                     D->drawProc, Close, Broadcast, D->executeGuard);
}

// One line for the clipboard, through the text buffer the Edit menu uses.
void PutLine(const std::string& line) {
  // The text goes into a text buffer named "Edit.Paste". If it cannot be created, an alert line is
  // written and the clipboard is left unchanged.
  BufferDescriptor* buffer = Create_Buffer("Edit.Paste", BufferOrganization::text);
  if (buffer == nullptr) {
    WriteAlertLine_TermIO("Could not create paste buffer.");
    return;
  }
  Append_BufferText(buffer, ConstStringRef(line.c_str(), int32_t(line.size())));
  // Hands the filled buffer to the clipboard.
  PutPasteBuffer_ScrapUtil();
}

// The result in the result field's notation.
std::string ResultText() {
  // The widest field, 16 digits in scientific notation, is 22 characters, well under 64.
  char text[64] = "";
  if (Scientific_Calculator)
    Scientific_Decode(Result_Calculator, text, ResultWidthOfDigits());
  else
    Engineering_Decode(Result_Calculator, text, ResultWidthOfDigits());
  std::string s(text);
  // For an all-blank text, find_first_not_of gives npos and the string is emptied. The next
  // find_last_not_of then gives npos, and npos + 1 wraps to 0, so the second erase changes
  // nothing.
  s.erase(0, s.find_first_not_of(' '));
  s.erase(s.find_last_not_of(' ') + 1);
  return s;
}

}  // namespace

// Returns true at once when the window is already open. Settings of 0 or below for left, top and
// width fall back to the defaults. On failure it beeps, alerts and returns false without
// registering the dialog.
bool Initialize_Calculator() {
  const ConfigurationRecord& s = Settings_Setup;
  if (Open()) return true;
  // Called before the dialog exists, this only stores the digits and notation that FillProcs then
  // uses.
  SetFormatting_Calculator();
  const int32_t left = s.CalculatorLeft >= 1 ? s.CalculatorLeft : DefaultLeft;
  const int32_t top = s.CalculatorTop >= 1 ? s.CalculatorTop : DefaultTop;
  WindowWidth_Calculator = s.CalculatorWidth >= 1 ? s.CalculatorWidth : DefaultWidth;
  WindowHeight_Calculator = Height_Calculator;
  if (!InitializeRecord_ModDialogUt(D, Items, true, true, "Calculator", "Calculator", s.DialogFont, s.DialogFontSize,
                                    Items_Calculator, left, top + Height_Calculator, WindowWidth_Calculator,
                                    Height_Calculator, 0) ||
      !Initialize_ModDialog(D, 0, FillDialog, CreateLists, false, true, false, false, false, "Calculator")) {
    Beep_Alert();
    OK_Alert("Calculator Dialog failed to initalize.");
    return false;
  }
  // Registers the dialog in the calculator's slot of the setup window table.
  WindowDialogs_SetupProcs[int32_t(SetupWindow::calculator)] = D;
  FillProcs();
  EnableItems();
  // Stores the dialog only when WriteAllDialogs_ModDialog is set.
  if (WriteAllDialogs_ModDialog) StoreAndAlert_ModDialog(D, "Calculator");
  if (s.CalculatorShow) {
    Show_ModDialog(D);
    Update_ModDialog(D);
  }
  return true;
}

// Empties the buffers, marks "no error" with -1 and installs Hook_Update_Calculator. It must
// precede Initialize_Calculator.
void InitModule_Calculator() {
  ClearRecord_ModDialogUt(D);
  ParserString_Calculator[0] = '\0';
  ParserError_Calculator[0] = '\0';
  EquationName_Calculator[0] = '\0';
  ErrorIndex_Calculator = -1;
  Result_Calculator = 0.0;
  SelectIndex = 0;
  SwitchIndex = 0;
  Active = false;
  Digits_Calculator = 0;
  Scientific_Calculator = false;
  Hook_Update_Calculator = Update_Calculator;
}

void Shutdown_Calculator() { Shutdown_ModDialog(D); }

void SetFormatting_Calculator() {
  Digits_Calculator = Settings_Setup.NotebookDigits;
  Scientific_Calculator = Settings_Setup.ScientUnits;
  // The settings are always taken, but written into the result item only when the window is open.
  if (!Open()) return;
  DialogItem& result = Item(ResultItem);
  result.numberFormat = Scientific_Calculator ? 2 : 3;
  result.digits = int16_t(ResultWidthOfDigits());
}

void Update_Calculator() {
  // A hidden or closed window is not refilled.
  if (!Open() || !D->isShown) return;
  FillLabelList_ParserDialog(D, SelectItem);
  EnableItems();
  Update_ModDialog(D);
}

void Evaluate_Calculator() {
  // Trimming first makes the error position count in the same text that DrawExpression measures.
  Trim_ParserProcs(ParserString_Calculator);
  ParserExtensionArgs args;
  InitExtensionArgs_ParserProcs(args);
  int32_t position = 0;
  double value = 0.0;
  if (StringToReal_Parser(ParserString_Calculator, value, ParserError_Calculator, position,
                          ParserExtension_ParserProcs, &args)) {
    ErrorIndex_Calculator = -1;
  } else {
    // A failure with a negative position still marks from the start.
    ErrorIndex_Calculator = std::max<int32_t>(position, 0);
  }
  // The result takes the parser's value whether or not parsing succeeded.
  Result_Calculator = value;
  ShowErrorMarks();
  Redraw(ResultItem);
}

void LoadNamed_Calculator() {
  // Nothing happens without a name or loaded equations, or when LoadEquations_SetupProcs fails.
  if (Length_Strings(EquationName_Calculator) == 0 || EquationsHandle_Parser == nullptr) return;
  if (!LoadEquations_SetupProcs()) return;
  char label[NameLength_ParserDialog + 2] = "";
  Label_ParserDialog(EquationName_Calculator, label);
  char text[ExpressionLength_Calculator + 1] = "";
  // A return of 0 means no equation has that label, and the expression is left as it was.
  if (FindEquation_Parser(label, text) == 0) return;
  Assign_Strings(ParserString_Calculator, text);
  // The new text is drawn before evaluation so that the error marks apply to it.
  Redraw(ExpressionItem);
  Evaluate_Calculator();
}

void SaveNamed_Calculator() {
  // Without a name nothing is stored. Leading spaces and tabs are removed from the expression
  // before it is saved.
  if (Length_Strings(EquationName_Calculator) == 0) return;
  TrimLeading_Strings(ParserString_Calculator, ' ');
  TrimLeading_Strings(ParserString_Calculator, '\t');
  StoreNamed_ParserDialog(EquationName_Calculator, ParserString_Calculator, nullptr);
  // The error marks are cleared without evaluating the stored text again.
  ErrorIndex_Calculator = -1;
  ShowErrorMarks();
  Update_Calculator();
}

void Copy_Calculator() {
  // When the copy hook handles the copy, nothing more is done. Otherwise an error is copied, or
  // with Shift "expression = result", or else the result alone.
  if (Hook_OptionCopyDialog_CopyToClipboard()) return;
  if (ShowsError()) {
    PutLine(std::string("Error in equation: ") + ParserError_Calculator);
  } else if ((KeyModifiers_UiEvents() & ShiftKey_UiEvents) != 0) {
    PutLine(std::string(ParserString_Calculator) + " = " + ResultText());
  } else {
    PutLine(ResultText());
  }
}

void Paste_Calculator() {
  BufferDescriptor* buffer = GetPasteBuffer_ScrapUtil();
  // Nothing happens without a paste buffer or with an empty one; otherwise the first record
  // replaces the expression.
  if (buffer == nullptr || RecordCount_BufferText(buffer) < 1) return;
  Get_BufferText(buffer, 1, ParserString_Calculator);
  // The field shows the pasted text before evaluation marks any error in it.
  if (Open()) Update_ModDialog(D);
  Evaluate_Calculator();
}
