/*
 * Runs the equation editor. A caller's text is split at its braces into alternating equation and
 * range parts, and each part is evaluated in its own field. Combine joins the parts back into the
 * text that Done writes to the caller's string. Edit_ParserDialog sets the extension arguments and
 * builds the window for its layout, with ranges or a single equation; FillProcs then binds the
 * fields to the module's strings and results. A parse error is held as a part and a position,
 * drawn inverted, and disables Done until an edit clears it.
 */
#include "tools/ParserDialog.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "acquisition/TraceBuffer.h"
#include "appenv/Alert.h"
#include "appenv/ScrapUtil.h"
#include "datafiles/FileIO.h"
#include "dialogs/DialogUt.h"
#include "dialogs/ModDialog.h"
#include "dialogs/ModDialogTools.h"
#include "display/OsciProcs.h"
#include "platform/gfx/Gfx.h"
#include "potpanels/ShowAmplifier.h"
#include "runtime/Buffer.h"
#include "runtime/BufferText.h"
#include "runtime/LongMath.h"
#include "runtime/TermIO.h"
#include "storage/Setup.h"
#include "storage/SetupProcs.h"

DialogRecord Dialog_ParserDialog;
// Even parts are equations and odd parts are the ranges after them; Split fills them and Combine
// joins them.
char SubString_ParserDialog[Parts_ParserDialog][TextLength_ParserDialog + 1] = {};
double SubResult_ParserDialog[Parts_ParserDialog] = {};
// The combined text, which ends with CommentString_ParserDialog.
char TotString_ParserDialog[TextLength_ParserDialog + 1] = "";
double TotResult_ParserDialog = 0.0;
// The tail of the split text from its first ';' after the last brace, semicolon included.
char CommentString_ParserDialog[TextLength_ParserDialog + 1] = "";
char EquationName_ParserDialog[NameLength_ParserDialog + 1] = "";
// A non-empty error while ErrorPart is -1 means the text did not split, and EvaluateAll then
// refuses until ClearMarks runs.
char ParserError_ParserDialog[128] = "";
char EquationParams_ParserDialog[TextLength_ParserDialog + 1] = "";
char EditTitle_ParserDialog[128] = "";
bool IncludeRanges_ParserDialog = false;
ParserExtensionArgs ParseExtensionArgs_ParserDialog{};
ExtensionProc ParseExtensionProc_ParserDialog = EmptyExtensionProc_Parser;
NoProc_Type DoneProc_ParserDialog = NoProc_ModDialogUt;
// The caller's string and its capacity. After Reset it is nullptr, so Done writes nothing and
// Combine's limit falls back to TextLength_ParserDialog.
char* TargetStringPtr_ParserDialog = nullptr;
int32_t TargetStringLength_ParserDialog = 0;
int32_t DialogHeight_ParserDialog = 128;
// The done procedure sets this to keep the dialog open after Done, and Done clears it before each
// call.
bool KeepOpen_ParserDialog = false;

namespace {

DialogRecord* const D = &Dialog_ParserDialog;
DialogItemPtr Items[Items_ParserDialog + 1];

enum : int32_t {
  DoneItem = 1,
  CancelItem = 2,
  SelectItem = 3,
  NameItem = 4,
  NameTitleItem = 5,
  SaveEquationItem = 6,
  LoadItem = 7,
  SaveItem = 8,
  HelpItem = 9,
  FirstStringItem = 10,  // part p: 10 + p
  FirstResultItem = 20,  // part p: 20 + p
  FirstRangeTitleItem = 30,  // range k (1..5): 29 + k
  ErrorItem = 35,
  XItem = 36,
  XTitleItem = 37,
  TotResultItem = 38,
  TotResultTitleItem = 39,
  ResultsTitleItem = 40,
};

constexpr int32_t HeightWithRanges = 306;
constexpr int32_t HeightWithoutRanges = 128;
constexpr int32_t DefaultLeft = 100;
constexpr int32_t DefaultTop = 80;
constexpr int32_t DefaultWidth = 560;
constexpr int32_t ResultWidth = 140;
constexpr int32_t Margin = 8;
constexpr double Largest = 3.402823466385288e38;
constexpr char TooManyRanges[] = "## Error in Parser: too many ranges! ## ";
const RGBColor ErrorColor{0xFFFF, 0x0000, 0x0000};
const RGBColor PartColor{0xFFFF, 0xE000, 0xE000};

// The window's present layout: with ranges or not (-1 not built).
int32_t BuiltWithRanges = -1;
int32_t WindowWidth = 0;
int32_t WindowHeight = 0;
// The marked error: the part (-1 none) and the position in it.
int32_t ErrorPart = -1;
int32_t ErrorPosition = 0;
uint8_t SelectIndex = 0;
// The part fields' own draw procedure, which DrawPart calls before inverting.
ItemProc_Type DrawPartText = NoItem_ModDialogUt;

ConstStringRef Ref(const std::string& s) { return ConstStringRef(s.c_str(), int32_t(s.size())); }
std::string Text(ConstStringRef s) { return std::string(s.Chars, std::size_t(Length_Strings(s))); }
DialogItem& Item(int32_t item) { return *D->items[item]; }
bool Open() { return D->isOpen && D->items != nullptr; }
bool EquationPart(int32_t part) { return part % 2 == 0; }
// Part 0 is always offered. With ranges, every part except the last is offered.
bool Offered(int32_t part) { return part == 0 || (IncludeRanges_ParserDialog && part < Parts_ParserDialog - 1); }

// Passes through a TextLength_ParserDialog buffer, so the result is also cut to that length.
std::string Trimmed(const std::string& s) {
  char text[TextLength_ParserDialog + 1] = "";
  Assign_Strings(text, Ref(s));
  Trim_ParserProcs(text);
  return text;
}

void Nothing() {}

void Redraw(int32_t item) {
  if (Open() && item <= D->lastItem) UpdateItem_ModDialog(D, item);
}

void EnableItems() {
  if (!Open()) return;
  // The name, the list and saving only work with an equations buffer.
  const bool equations = EquationsHandle_Parser != nullptr;
  Item(NameItem).isEnabled = equations;
  Item(NameTitleItem).isEnabled = equations;
  Item(SelectItem).isEnabled = equations;
  Item(SaveEquationItem).isEnabled = equations && Length_Strings(EquationName_ParserDialog) > 0;
  // Done needs no marked part and no error text, so a text that failed to split also disables it.
  Item(DoneItem).isEnabled = ErrorPart < 0 && ParserError_ParserDialog[0] == '\0';
}

void ShowMarks() {
  if (!Open()) return;
  for (int32_t part = 0; part < Parts_ParserDialog; ++part) Redraw(FirstStringItem + part);
  Redraw(ErrorItem);
  EnableItems();
  Redraw(DoneItem);
}

void ClearMarks() {
  ErrorPart = -1;
  ErrorPosition = 0;
  ParserError_ParserDialog[0] = '\0';
  ShowMarks();
}

// Always returns FALSE, so a check can return Mark(...) to report its failure; a negative position
// counts as 0.
bool Mark(int32_t part, int32_t position, const std::string& error) {
  ErrorPart = part;
  ErrorPosition = std::max<int32_t>(position, 0);
  Assign_Strings(ParserError_ParserDialog, Ref(error));
  ShowMarks();
  return false;
}

// A part as drawn, with the part from the error on inverted.
void DrawPart(int32_t item) {
  DrawPartText(item);
  const int32_t part = item - FirstStringItem;
  if (part != ErrorPart) return;
  const DialogItem& it = Item(item);
  const char* text = SubString_ParserDialog[part];
  // The position is clamped into the part's text. The inversion runs from the width of the text
  // before it, past the text inset, to the field's right edge, and keeps at least one pixel.
  const int32_t at = std::clamp<int32_t>(ErrorPosition, 0, Length_Strings(SubString_ParserDialog[part]));
  GfxRect r = it.frame;
  r.left = int16_t(std::min<int32_t>(r.right - 1, r.left + it.textH + TextWidth_Gfx(text, 0, int16_t(at))));
  InsetRect_Gfx(r, 0, 1);
  InvertRect_Gfx(r);
}

// One part with the caller's extension; x stands for X only in equations.
bool EvaluatePart(int32_t part) {
  ParserExtensionArgs& args = ParseExtensionArgs_ParserDialog;
  // Only equations may use X; range parts are evaluated with rangeXGiven false.
  args.rangeXGiven = EquationPart(part);
  char error[128] = "";
  int32_t position = 0;
  double value = 0.0;
  const bool ok = StringToReal_Parser(SubString_ParserDialog[part], value, error, position,
                                      ParseExtensionProc_ParserDialog, &args);
  // The value is stored and shown even on failure, before the error is marked.
  SubResult_ParserDialog[part] = value;
  Redraw(FirstResultItem + part);
  if (!ok) return Mark(part, position, error);
  return true;
}

// The label of the named equation.
std::string NameLabel() { return std::string(1, LabelMarker_ParserDialog) + EquationName_ParserDialog; }

// The equation's text as stored under its name: the combination without the
// comment that only names it.
std::string StoredText() {
  // A comment made only of "; ", the label marker and the name is cut off the end, ignoring case
  // and trailing blanks; any other comment stays in the stored text.
  std::string text = TotString_ParserDialog;
  const std::string comment = CommentString_ParserDialog;
  std::string naming = "; " + NameLabel();
  std::string lower = comment, wanted = naming;
  for (char& c : lower) c = char(std::tolower(static_cast<unsigned char>(c)));
  for (char& c : wanted) c = char(std::tolower(static_cast<unsigned char>(c)));
  while (!lower.empty() && lower.back() == ' ') lower.pop_back();
  // Erasing from the end relies on Combine having appended the comment last.
  if (!comment.empty() && lower == wanted && text.size() >= comment.size())
    text.erase(text.size() - comment.size());
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

// Takes the word after the first label marker, up to a blank, tab or ';', cut to
// NameLength_ParserDialog. A comment without the marker leaves the name as it was.
void NameFromComment() {
  const std::string comment = CommentString_ParserDialog;
  const std::size_t at = comment.find(LabelMarker_ParserDialog);
  if (at == std::string::npos) return;
  std::string name = comment.substr(at + 1);
  name = name.substr(0, name.find_first_of(" \t;"));
  Assign_Strings(EquationName_ParserDialog, Ref(name.substr(0, NameLength_ParserDialog)));
}

// Drops everything a caller lent: the done procedure, the extension, the target string and the
// extension arguments. Hide and Edit both call it.
void Reset() {
  DoneProc_ParserDialog = Nothing;
  ParseExtensionProc_ParserDialog = EmptyExtensionProc_Parser;
  TargetStringPtr_ParserDialog = nullptr;
  TargetStringLength_ParserDialog = 0;
  InitExtensionArgs_ParserProcs(ParseExtensionArgs_ParserDialog);
  KeepOpen_ParserDialog = false;
}

void Hide() {
  if (Open()) Hide_ModDialog(D);
  Reset();
}

// ---- item actions

void PartEdited() {
  // The active item must be a part field; other items are ignored.
  const int32_t part = GetActiveItem_ModDialog(D) - FirstStringItem;
  if (part < 0 || part >= Parts_ParserDialog) return;
  // The edited part is evaluated alone first so that its own error is marked; the whole
  // combination is evaluated only if it parses.
  ClearMarks();
  if (EvaluatePart(part)) EvaluateAll_ParserDialog();
}

void XChanged() {
  ClearMarks();
  EvaluateAll_ParserDialog();
}

void NameTyped() {
  Trim_ParserProcs(EquationName_ParserDialog);
  LoadNamed_ParserDialog();
  EnableItems();
}

void LabelChosen() {
  // Mode 1 returns without loading or resetting the list.
  if (GetSelectionMode_ModDialog() == 1) return;
  if (SelectIndex > 0) {
    char label[NameLength_ParserDialog + 1] = "";
    // SelectIndex 0 is the heading "Select Equation" and list texts count from 1, hence the +1.
    // The placeholder "n.a." loads nothing.
    GetListText_ModDialogUt(D, SelectItem, SelectIndex + 1, label);
    if (!Equal_Strings(label, "n.a.")) {
      Assign_Strings(EquationName_ParserDialog, label);
      LoadNamed_ParserDialog();
    }
  }
  SelectIndex = 0;
  Redraw(SelectItem);
  Redraw(NameItem);
  EnableItems();
}

void SaveEquation() {
  if (Length_Strings(EquationName_ParserDialog) == 0) return;
  int32_t part = -1;
  // Combine refreshes TotString_ParserDialog and refuses a broken combination, marking it.
  if (!Combine_ParserDialog(part)) return;
  const std::string text = StoredText();
  const bool params = EquationParams_ParserDialog[0] != '\0';
  if (StoreNamed_ParserDialog(EquationName_ParserDialog, Ref(text), params ? EquationParams_ParserDialog : nullptr))
    FillLabelList_ParserDialog(D, SelectItem);
}

void LoadFile() {
  LoadEquationsFile_ParserDialog();
  FillLabelList_ParserDialog(D, SelectItem);
  EnableItems();
}

void SaveFile() { SaveEquationsFile_ParserDialog(); }

void Help() {
  WriteHelp_ParserProcs(EditTitle_ParserDialog, ParseExtensionArgs_ParserDialog.traceVars,
                        ParseExtensionArgs_ParserDialog.amplGiven);
}

void Copy() {
  // When the copy hook handles the copy, nothing more happens. Otherwise the evaluated total
  // becomes the paste buffer's one line, with " => error" appended when an error is shown.
  if (Hook_OptionCopyDialog_CopyToClipboard()) return;
  EvaluateAll_ParserDialog();
  std::string line = TotString_ParserDialog;
  if (ParserError_ParserDialog[0] != '\0') line += std::string(" => ") + ParserError_ParserDialog;
  BufferDescriptor* buffer = Create_Buffer("Edit.Paste", BufferOrganization::text);
  if (buffer == nullptr) {
    WriteAlertLine_TermIO("Could not create paste buffer.");
    return;
  }
  Append_BufferText(buffer, Ref(line));
  PutPasteBuffer_ScrapUtil();
}

void Paste() {
  BufferDescriptor* buffer = GetPasteBuffer_ScrapUtil();
  // Only the first line of the paste buffer is taken, cut to TextLength_ParserDialog.
  if (buffer == nullptr || RecordCount_BufferText(buffer) < 1) return;
  char line[TextLength_ParserDialog + 1] = "";
  Get_BufferText(buffer, 1, line);
  ClearMarks();
  if (Split_ParserDialog(line)) EvaluateAll_ParserDialog();
  if (Open()) Update_ModDialog(D);
}

// Registers Copy and Paste as the copy and paste actions when the dialog is activated.
void Activate() { Hook_SetCopyPaste_CopyToClipboard(true, Copy, true, Paste); }

// Closing the window acts as Cancel, so the caller's string is not written.
bool Close(int32_t) {
  Cancel_ParserDialog();
  return true;
}

// Return is "Done", Escape "Cancel".
void NotProcessed(uint8_t& code, char& character, uint8_t&) {
  if (code != 2) return;
  if (character == 13)
    Done_ParserDialog();
  else if (character == 27)
    Cancel_ParserDialog();
}

void RedrawAll() { ForceUpdate_ModDialog(D); }

// Message 2 applies the colour settings and then sets the error and part colours again, and
// message 3 resets the font. Other messages are ignored, and the result is TRUE for every message.
bool Broadcast(int32_t message) {
  switch (message) {
    case 1: Update_ModDialog(D); break;
    case 2:
      SetColors_DialogUt(D, RedrawAll);
      Item(ErrorItem).backColor = ErrorColor;
      for (int32_t part = 0; part < Parts_ParserDialog; ++part) Item(FirstStringItem + part).backColor = PartColor;
      Update_ModDialog(D);
      break;
    case 3: SetFont_DialogUt(D, RedrawAll); break;
    default: break;
  }
  return true;
}

bool InResultColumn(int32_t item) {
  return (item >= FirstResultItem && item < FirstResultItem + Parts_ParserDialog) || item == ResultsTitleItem;
}
// Items up to HelpItem form the bottom rows, together with the error line above them.
bool InButtonRows(int32_t item) { return item <= HelpItem || item == ErrorItem; }

// The result column keeps its distance to the right edge, the button rows
// theirs to the bottom edge; the parts take the width.
void Resize(int32_t) {
  int32_t top = 0, left = 0, height = 0, width = 0;
  GetWindowPos_ModDialog(D, top, left, height, width);
  // Example: widening from 560 to 660 gives dx = 100. The results column and Done/Cancel move
  // right by 100 and the parts widen by 100; a part never ends up narrower than 40 pixels.
  const int32_t dx = width - WindowWidth;
  const int32_t dy = height - WindowHeight;
  for (int32_t item = 1; item <= D->lastItem; ++item) {
    if (InResultColumn(item)) RepositionItem_ModDialogUt(D, item, dx, 0);
    if (InButtonRows(item)) RepositionItem_ModDialogUt(D, item, item == DoneItem || item == CancelItem ? dx : 0, dy);
    if (item == ErrorItem || (item >= FirstStringItem && item < FirstStringItem + Parts_ParserDialog))
      Item(item).frame.right = int16_t(std::max<int32_t>(Item(item).frame.left + 40, Item(item).frame.right + dx));
  }
  // The new size becomes the base for the next resize's differences.
  WindowWidth = width;
  WindowHeight = height;
  Update_ModDialog(D);
}

// ---- building

void Fill(int32_t item, ItemKind kind, const std::string& name, const char* text, int32_t x, int32_t y, int32_t width,
          int32_t height = 16) {
  FillTextField_ModDialogUt(D, item, kind, Ref(name), true, ConstStringRef(text, int32_t(std::strlen(text))), x, y,
                            width, height);
}

void Coloured(int32_t item, ItemKind kind, const std::string& name, const char* text, int32_t x, int32_t y,
              int32_t width, const RGBColor& c, bool macro = true) {
  FillItemField_ModDialogUt(D, item, kind, Ref(name), macro, ConstStringRef(text, int32_t(std::strlen(text))), x, y,
                            width, 16, 3, 0, 0, 0, 0, false, c.red, c.green, c.blue);
}

// Out of view: parts the layout does not offer.
constexpr int32_t Away = -1000;

// Example at width 560: the results sit at x 412 and partWidth is 360, so an equation field from x
// 8 and a range field from x 52 both end at x 412. Rows are 21 apart.
void FillDialog() {
  const bool ranges = IncludeRanges_ParserDialog;
  const int32_t width = WindowWidth;
  const int32_t height = WindowHeight;
  const RGBColor back = D->items[0]->backColor;
  const int32_t resultLeft = width - ResultWidth - Margin;
  const int32_t partWidth = resultLeft - Margin - 44;
  // Without ranges, the X and total fields are placed out of view at Away, and FillProcs also
  // hides them.
  Coloured(XTitleItem, Text_ItemKind, "XH", "X:  ", ranges ? Margin : Away, 42, 26, back, false);
  Fill(XItem, Drag_ItemKind, "X", "", ranges ? Margin + 28 : Away, 42, 100);
  Coloured(TotResultTitleItem, Text_ItemKind, "TotResultH", "Total Result:  ", ranges ? 150 : Away, 42, 96, back,
           false);
  Fill(TotResultItem, FramedNumber_ItemKind, "TotResult", "", ranges ? 248 : Away, 42, ResultWidth);
  Coloured(ResultsTitleItem, Text_ItemKind, "Results", "Results:", resultLeft, ranges ? 42 : 38, ResultWidth, back,
           false);
  const int32_t firstRow = ranges ? 64 : 60;
  for (int32_t part = 0; part < Parts_ParserDialog; ++part) {
    const bool shown = Offered(part);
    const int32_t y = shown ? firstRow + 21 * part : Away;
    const int32_t x = EquationPart(part) ? Margin : Margin + 44;
    const std::string number = std::to_string(part);
    Coloured(FirstStringItem + part, EditText_ItemKind, "String" + number, "", shown ? x : Away, y,
             partWidth + 44 - (x - Margin), PartColor);
    Fill(FirstResultItem + part, FramedNumber_ItemKind, "Result" + number, "", shown ? resultLeft : Away, y,
         ResultWidth);
    if (!EquationPart(part)) {
      // Range part p uses title k = (p+1)/2, so part 3 uses item 31.
      const int32_t k = (part + 1) / 2;
      Coloured(FirstRangeTitleItem + k - 1, Text_ItemKind, "RangeH" + std::to_string(k), "   <=", shown ? Margin : Away,
               y, 40, back, false);
    }
  }
  // The bottom rows are placed from the window height, so Resize only has to move them by dy.
  Coloured(ErrorItem, FramedText_ItemKind, "Error", "", Margin, height - 52, width - 2 * Margin, ErrorColor, false);
  Coloured(NameTitleItem, Text_ItemKind, "EquationNameH", "Equation", Margin, height - 30, 58, back, false);
  Fill(NameItem, EditText_ItemKind, "EquationName", "", 68, height - 30, 150);
  Fill(SelectItem, List_ItemKind, "Select", "", 224, height - 30, 150);
  Fill(SaveEquationItem, Button_ItemKind, "SaveEquation", "Save Equation", 380, height - 30, 110);
  Fill(HelpItem, Button_ItemKind, "Help", "?", Margin, height - 8, 24);
  Fill(LoadItem, Button_ItemKind, "Load", "LOAD", 40, height - 8, 60);
  Fill(SaveItem, Button_ItemKind, "Save", "SAVE", 106, height - 8, 60);
  Fill(CancelItem, Button_ItemKind, "Cancel", "Cancel", width - 168, height - 8, 66);
  Fill(DoneItem, Button_ItemKind, "Done", "Done", width - 94, height - 8, 66);
}

void CreateLists() { FillLabelList_ParserDialog(D, SelectItem); }

void FillProcs() {
  const bool ranges = IncludeRanges_ParserDialog;
  FillProcField_ModDialogUt(D, DoneItem, nullptr, Done_ParserDialog, NoProc_ModDialogUt);
  FillProcField_ModDialogUt(D, CancelItem, nullptr, Cancel_ParserDialog, NoProc_ModDialogUt);
  FillProcField_ModDialogUt(D, SelectItem, &SelectIndex, LabelChosen, NoProc_ModDialogUt);
  FillProcField_ModDialogUt(D, NameItem, nullptr, NameTyped, NoProc_ModDialogUt);
  FillEdittextField_ModDialogUt(D, NameItem, EquationName_ParserDialog, NameLength_ParserDialog);
  FillProcField_ModDialogUt(D, SaveEquationItem, nullptr, SaveEquation, NoProc_ModDialogUt);
  FillProcField_ModDialogUt(D, LoadItem, nullptr, LoadFile, NoProc_ModDialogUt);
  FillProcField_ModDialogUt(D, SaveItem, nullptr, SaveFile, NoProc_ModDialogUt);
  FillProcField_ModDialogUt(D, HelpItem, nullptr, Help, NoProc_ModDialogUt);
  FillDragField_ModDialogUt(D, XItem, "", 1, LongRealValue, 12, 4, 0.001, -Largest, Largest, 1.0, true, 0);
  FillProcField_ModDialogUt(D, XItem, &ParseExtensionArgs_ParserDialog.rangeX, XChanged, NoProc_ModDialogUt);
  FillDragField_ModDialogUt(D, TotResultItem, "", 1, LongRealValue, 16, 8, 0.0, -Largest, Largest, 1.0, false, 0);
  FillProcField_ModDialogUt(D, TotResultItem, &TotResult_ParserDialog, NoProc_ModDialogUt, NoProc_ModDialogUt);
  for (int32_t part = 0; part < Parts_ParserDialog; ++part) {
    const int32_t item = FirstStringItem + part;
    FillProcField_ModDialogUt(D, item, nullptr, PartEdited, NoProc_ModDialogUt);
    FillEdittextField_ModDialogUt(D, item, SubString_ParserDialog[part], TextLength_ParserDialog);
    FillDragField_ModDialogUt(D, FirstResultItem + part, "", 1, LongRealValue, 16, 8, 0.0, -Largest, Largest, 1.0,
                              false, 0);
    FillProcField_ModDialogUt(D, FirstResultItem + part, &SubResult_ParserDialog[part], NoProc_ModDialogUt,
                              NoProc_ModDialogUt);
    // Each part's draw procedure is saved before DrawPart replaces it. All parts share the one
    // saved procedure, the one taken last.
    DrawPartText = Item(item).drawItemProc;
    Item(item).drawItemProc = DrawPart;
    if (!Offered(part)) {
      Item(item).isVisibleItem = false;
      Item(FirstResultItem + part).isVisibleItem = false;
    }
  }
  for (int32_t k = 1; k <= 5; ++k)
    if (!ranges || k == 5) Item(FirstRangeTitleItem + k - 1).isVisibleItem = false;
  for (int32_t item : {int32_t(XItem), int32_t(XTitleItem), int32_t(TotResultItem), int32_t(TotResultTitleItem)})
    Item(item).isVisibleItem = ranges;
  FillProcField_ModDialogUt(D, ErrorItem, nullptr, NoProc_ModDialogUt, NoProc_ModDialogUt);
  // The error line edits ParserError_ParserDialog directly: 127 characters plus the terminator.
  FillEdittextField_ModDialogUt(D, ErrorItem, ParserError_ParserDialog, 127);
  // Unhandled keys go to NotProcessed, which handles Return and Escape.
  D->refusedFilter = NotProcessed;
  SetProcs_ModDialog(D, D->helpProc, Resize, Activate, D->deactivateProc, D->beforeFilter, NotProcessed,
                     D->afterFilter, D->drawProc, Close, Broadcast, D->executeGuard);
}

// The combination's parts from the start: its ranges and equations trimmed.
struct Pair {
  std::string equation, range;
};

void InstallHooks();

}  // namespace

// Example: a record of the marker followed by "Gain x*2" stops at the blank and yields "Gain", cut
// to NameLength_ParserDialog characters. A record that does not start with the marker gives FALSE
// and an empty label.
bool RecordLabel_ParserDialog(ConstStringRef record, StringRef label) {
  Clear_Strings(label);
  const int32_t length = Length_Strings(record);
  if (length < 1 || record.Chars[0] != LabelMarker_ParserDialog) return false;
  int32_t end = 1;
  while (end < length && end <= NameLength_ParserDialog) {
    const char c = record.Chars[end];
    if (c == ' ' || c == '\t' || c == ';') break;
    ++end;
  }
  Substring_Strings(label, record, 1, end - 1);
  return true;
}

// Rebuilds the menu: the heading first, then up to Labels_ParserDialog non-empty labels in buffer
// order. When no label is found it adds "n.a.", which LabelChosen skips.
void FillLabelList_ParserDialog(DialogRecord* dialog, int32_t item) {
  if (dialog == nullptr || dialog->items == nullptr || item > dialog->lastItem) return;
  CreateMenuList_ModDialogUt(dialog, item, "");
  AddListItem_ModDialogUt(dialog, item, "Select Equation");
  int32_t added = 0;
  if (EquationsHandle_Parser != nullptr) {
    const int32_t count = RecordCount_BufferText(EquationsHandle_Parser);
    for (int32_t n = 1; n <= count && added < Labels_ParserDialog; ++n) {
      char record[TextLength_ParserDialog + 1] = "";
      char label[NameLength_ParserDialog + 1] = "";
      Get_BufferText(EquationsHandle_Parser, n, record);
      if (!RecordLabel_ParserDialog(record, label) || label[0] == '\0') continue;
      AddListItem_ModDialogUt(dialog, item, label);
      ++added;
    }
  }
  if (added == 0) AddListItem_ModDialogUt(dialog, item, "n.a.");
}

// A cancelled file choice keeps the old path. Otherwise the path is stored in the settings before
// the file is loaded.
void LoadEquationsFile_ParserDialog() {
  char path[256] = "";
  Assign_Strings(path, ConstStringRef(Settings_Setup.EquationsFile));
  if (!SelectFile_FileIO(path, "Equations file", ".txt", 3, 0)) return;
  Assign_Strings(Settings_Setup.EquationsFile, path);
  LoadEquations_SetupProcs();
}

void SaveEquationsFile_ParserDialog() {
  char path[256] = "";
  Assign_Strings(path, ConstStringRef(Settings_Setup.EquationsFile));
  if (!SelectFile_FileIO(path, "Equations file", ".txt", 0, 0)) return;
  // A missing buffer is created, so an empty list can still be saved.
  if (EquationsHandle_Parser == nullptr) {
    EquationsHandle_Parser = Create_Buffer("ParserEquations", BufferOrganization::text);
    if (EquationsHandle_Parser == nullptr) {
      OK_Alert("Save Equations: buffer allocation error.");
      return;
    }
  }
  Assign_Strings(Settings_Setup.EquationsFile, path);
  SaveEquations_SetupProcs();
  Hook_Update_Calculator();
}

void Label_ParserDialog(ConstStringRef name, StringRef label) {
  Assign_Strings(label, "@");
  Concat_Strings(label, name);
}

// Replaces the labelled record, together with its parameters when params is given. When nothing
// was replaced, the user may append the equation instead. A missing buffer, an empty name or a
// refused append gives FALSE; otherwise the file is saved and the calculator updated.
bool StoreNamed_ParserDialog(ConstStringRef name, ConstStringRef text, const char* params) {
  if (EquationsHandle_Parser == nullptr || Length_Strings(name) == 0) return false;
  char label[NameLength_ParserDialog + 2] = "";
  Label_ParserDialog(name, label);
  const int32_t n = params != nullptr
                        ? ReplaceEquationAndParams_Parser(label, text, ConstStringRef(params, int32_t(std::strlen(params))))
                        : ReplaceEquation_Parser(label, text);
  if (n == 0) {
    if (!YesNo_Alert("Equation not found. Save as new entry?", true)) return false;
    if (params != nullptr)
      AppendEquationAndParams_Parser(label, text, ConstStringRef(params, int32_t(std::strlen(params))));
    else
      AppendEquation_Parser(label, text);
  }
  SaveEquations_SetupProcs();
  Hook_Update_Calculator();
  return true;
}

// Example: "a {r1} b {r2} c ; note" gives the parts a, r1, b, r2, c and the comment "; note".
// Equation parts end at '{' and range parts at '}', and only the text after the last delimiter is
// searched for ';'. A delimiter found while the last part is being filled gives the
// too-many-ranges error, with ErrorPart left at -1.
bool Split_ParserDialog(ConstStringRef text) {
  for (auto& part : SubString_ParserDialog) part[0] = '\0';
  CommentString_ParserDialog[0] = '\0';
  const std::string s = Text(text);
  int32_t part = 0;
  std::size_t at = 0;
  for (;;) {
    const std::size_t delimiter = s.find(EquationPart(part) ? '{' : '}', at);
    if (delimiter == std::string::npos) break;
    if (part == Parts_ParserDialog - 1) {
      Assign_Strings(ParserError_ParserDialog, TooManyRanges);
      return false;
    }
    Assign_Strings(SubString_ParserDialog[part], Ref(Trimmed(s.substr(at, delimiter - at))));
    ++part;
    at = delimiter + 1;
  }
  const std::string rest = s.substr(at);
  const std::size_t semicolon = rest.find(';');
  if (semicolon != std::string::npos) Assign_Strings(CommentString_ParserDialog, Ref(rest.substr(semicolon)));
  Assign_Strings(SubString_ParserDialog[part], Ref(Trimmed(rest.substr(0, semicolon))));
  return true;
}

// Example: the parts "x*2", "1", "x", "" give "x*2 {1} x". The running length 3, then 3+1+4 = 8,
// then 9 is checked against the limit at each step; the comment is added last and the whole text
// is checked again.
bool Combine_ParserDialog(int32_t& errorPart) {
  errorPart = -1;
  const int32_t limit = TargetStringPtr_ParserDialog != nullptr ? TargetStringLength_ParserDialog : TextLength_ParserDialog;
  std::string total;
  bool openEquation = false;  // an equation without a range came before
  int32_t running = 0;
  auto fail = [&](int32_t part, const char* error) {
    errorPart = part;
    Mark(part, 0, error);
    return false;
  };
  for (int32_t j = 0; j < Parts_ParserDialog / 2; ++j) {
    const std::string equation = Trimmed(SubString_ParserDialog[2 * j]);
    const std::string range = Trimmed(SubString_ParserDialog[2 * j + 1]);
    if (equation.empty() && range.empty()) continue;
    // Only the last used pair may lack a range. Any later non-empty pair fails and is marked on
    // its equation or, if it has none, on its range.
    if (openEquation)
      return equation.empty() ? fail(2 * j + 1, "An empty range string precedes range string")
                              : fail(2 * j, "An empty range string precedes equation string");
    if (equation.empty()) return fail(2 * j + 1, "A range string must have a valid equation string");
    running += int32_t(equation.size());
    if (running > limit) return fail(2 * j, "Input string too long");
    total += equation;
    if (range.empty()) {
      openEquation = true;
      continue;
    }
    running += int32_t(range.size()) + 4;
    if (running > limit) return fail(2 * j + 1, "Input string too long");
    total += " {" + range + "} ";
  }
  total += CommentString_ParserDialog;
  if (int32_t(total.size()) > limit) return fail(0, "Input string too long");
  Assign_Strings(TotString_ParserDialog, Ref(total));
  return true;
}

bool EvaluateAll_ParserDialog() {
  if (ParserError_ParserDialog[0] != '\0' && ErrorPart < 0) return false;  // a text that did not split
  int32_t errorPart = -1;
  if (!Combine_ParserDialog(errorPart)) return false;
  ParserExtensionArgs& args = ParseExtensionArgs_ParserDialog;
  int32_t chosen = -1;
  // The first range whose value is at least X picks the equation before it, and an empty range
  // picks its own equation if none was picked yet. For example, X = 3 with ranges 2 and 5 picks
  // part 2. If all four ranges are below X, part 8 is used.
  for (int32_t k = 1; k <= 4; ++k) {
    const int32_t part = 2 * k - 1;
    if (SubString_ParserDialog[part][0] != '\0') {
      if (!EvaluatePart(part)) return false;
      if (chosen < 0 && SubResult_ParserDialog[part] >= args.rangeX) chosen = part - 1;
    } else {
      SubResult_ParserDialog[part] = 0.0;
      Redraw(FirstResultItem + part);
      if (chosen < 0) chosen = part - 1;
    }
  }
  if (chosen < 0) chosen = 8;
  // Every equation part is evaluated before the chosen result becomes the total; a failing
  // equation stops the evaluation with FALSE.
  for (int32_t part = 0; part < Parts_ParserDialog; part += 2)
    if (!EvaluatePart(part)) return false;
  TotResult_ParserDialog = SubResult_ParserDialog[chosen];
  Redraw(TotResultItem);
  return true;
}

void LoadNamed_ParserDialog() {
  const std::string label = NameLabel();
  const auto notFound = [&] { OK_Alert(Ref("Equation not found: \"" + label + "\"")); };
  if (EquationName_ParserDialog[0] == '\0') return;
  // The file is read again before each search. A missing buffer or a failed read reports the
  // equation as not found.
  if (EquationsHandle_Parser == nullptr || !LoadEquations_SetupProcs() || EquationsHandle_Parser == nullptr)
    return notFound();
  char text[TextLength_ParserDialog + 1] = "";
  char params[TextLength_ParserDialog + 1] = "";
  // The stored parameters replace the dialog's only when the caller gave some.
  const bool withParams = EquationParams_ParserDialog[0] != '\0';
  const int32_t n = withParams ? FindEquationAndParams_Parser(Ref(label), text, params)
                               : FindEquation_Parser(Ref(label), text);
  if (n == 0) return notFound();
  TotResult_ParserDialog = NaN_LongMath;
  if (withParams) Assign_Strings(EquationParams_ParserDialog, params);
  // The label is appended as a comment so that Split keeps it in CommentString_ParserDialog and
  // StoredText can strip it again.
  const std::string equation = std::string(text) + "; " + label;
  ClearMarks();
  if (!Split_ParserDialog(Ref(equation))) {
    WriteAlertLine_TermIO(ParserError_ParserDialog);
    ShowMarks();
    return;
  }
  EvaluateAll_ParserDialog();
  if (Open()) Update_ModDialog(D);
}

void Done_ParserDialog() {
  if (!EvaluateAll_ParserDialog()) return;
  // Writes the total into the caller's string, at most its stored length.
  if (TargetStringPtr_ParserDialog != nullptr)
    Assign_Strings(StringRef(TargetStringPtr_ParserDialog, TargetStringLength_ParserDialog),
                   ConstStringRef(TotString_ParserDialog));
  // The done procedure may set KeepOpen_ParserDialog. Otherwise Hide closes the dialog and Reset
  // drops the caller's target and procedures.
  KeepOpen_ParserDialog = false;
  DoneProc_ParserDialog();
  if (!KeepOpen_ParserDialog) Hide();
}

void Cancel_ParserDialog() { Hide(); }

void Edit_ParserDialog(ConstStringRef title, StringRef equation, ConstStringRef params, double rangeX,
                       bool traceVars, double x, double y, double Q, double dt, int32_t index, bool amplGiven,
                       double ampl, double* /*result*/, ExtensionProc extension, NoProc_Type done,
                       bool includeRanges) {
  Assign_Strings(EditTitle_ParserDialog, title);
  // A window built for the other layout is shut down, so InitDialog_ParserDialog builds it again
  // with the new height and fields.
  if (Open() && BuiltWithRanges != int32_t(includeRanges)) Shutdown_ParserDialog();
  Reset();
  ParserExtensionArgs& args = ParseExtensionArgs_ParserDialog;
  args.inRange = includeRanges;
  args.rangeXGiven = false;
  args.rangeX = rangeX;
  args.traceVars = traceVars;
  args.x = x;
  args.y = y;
  args.Q = Q;
  args.dt = dt;
  args.index = index;
  args.amplGiven = amplGiven;
  args.ampl = ampl;
  Assign_Strings(EquationParams_ParserDialog, params);
  IncludeRanges_ParserDialog = includeRanges;
  // DialogHeight must be set before InitDialog, which copies it into WindowHeight.
  DialogHeight_ParserDialog = includeRanges ? HeightWithRanges : HeightWithoutRanges;
  if (!InitDialog_ParserDialog()) {
    OK_Alert("ParserDialog: setup failed");
    return;
  }
  SetTitle_ModDialog(D, EditTitle_ParserDialog);
  ClearMarks();
  // The caller's procedures and target are set after Reset so that it does not clear them.
  DoneProc_ParserDialog = done != nullptr ? done : Nothing;
  ParseExtensionProc_ParserDialog = extension != nullptr ? extension : EmptyExtensionProc_Parser;
  TargetStringPtr_ParserDialog = equation.Chars;
  TargetStringLength_ParserDialog = std::clamp<int32_t>(equation.High, 0, TextLength_ParserDialog);
  TotResult_ParserDialog = NaN_LongMath;
  EquationName_ParserDialog[0] = '\0';
  // A text starting with the label marker names a stored equation: up to NameLength_ParserDialog
  // characters after the marker become the name, and that equation is loaded. Any other text is
  // split and evaluated, and a naming comment then sets the name.
  if (equation.High >= 0 && equation.Chars[0] == LabelMarker_ParserDialog) {
    Assign_Strings(EquationName_ParserDialog, Ref(Text(equation).substr(1, NameLength_ParserDialog)));
    Trim_ParserProcs(EquationName_ParserDialog);
    LoadNamed_ParserDialog();
  } else {
    if (Split_ParserDialog(equation))
      EvaluateAll_ParserDialog();
    else
      ShowMarks();
    NameFromComment();
  }
  FillLabelList_ParserDialog(D, SelectItem);
  EnableItems();
  Show_ModDialog(D);
  if (!BringToFront_ModDialog(D)) OK_Alert("ParserDialog: BringToFront failed");
  Update_ModDialog(D);
}

bool InitDialog_ParserDialog() {
  // An open dialog is reused as built. A stored position or width below 1 falls back to the
  // defaults.
  if (Open()) return true;
  const ConfigurationRecord& s = Settings_Setup;
  const int32_t left = s.ParserLeft >= 1 ? s.ParserLeft : DefaultLeft;
  const int32_t top = s.ParserTop >= 1 ? s.ParserTop : DefaultTop;
  WindowWidth = s.ParserWidth >= 1 ? s.ParserWidth : DefaultWidth;
  WindowHeight = DialogHeight_ParserDialog;
  if (!InitializeRecord_ModDialogUt(D, Items, true, true, "Equation Editor", "Equation", s.DialogFont,
                                    s.DialogFontSize, Items_ParserDialog, left, top + WindowHeight, WindowWidth,
                                    WindowHeight, 0) ||
      !Initialize_ModDialog(D, 0, FillDialog, CreateLists, false, true, false, false, false, "Equation"))
    return false;
  WindowDialogs_SetupProcs[int32_t(SetupWindow::equations)] = D;
  // Records the layout so Edit can tell when a rebuild is needed.
  BuiltWithRanges = int32_t(IncludeRanges_ParserDialog);
  FillProcs();
  EnableItems();
  if (WriteAllDialogs_ModDialog) StoreAndAlert_ModDialog(D, "Equation");
  return true;
}

// Empties every shared string and result, marks the layout as not built and installs the edit
// hook.
void InitModule_ParserDialog() {
  ClearRecord_ModDialogUt(D);
  for (auto& part : SubString_ParserDialog) part[0] = '\0';
  for (double& r : SubResult_ParserDialog) r = 0.0;
  TotString_ParserDialog[0] = '\0';
  TotResult_ParserDialog = 0.0;
  CommentString_ParserDialog[0] = '\0';
  EquationName_ParserDialog[0] = '\0';
  ParserError_ParserDialog[0] = '\0';
  EquationParams_ParserDialog[0] = '\0';
  EditTitle_ParserDialog[0] = '\0';
  IncludeRanges_ParserDialog = false;
  DialogHeight_ParserDialog = HeightWithoutRanges;
  BuiltWithRanges = -1;
  ErrorPart = -1;
  ErrorPosition = 0;
  SelectIndex = 0;
  Reset();
  InstallHooks();
}

// BuiltWithRanges -1 marks the window as not built.
void Shutdown_ParserDialog() {
  Shutdown_ModDialog(D);
  BuiltWithRanges = -1;
}

namespace {

// The callers below this folder give a prompt, their equation and their done
// procedure; their equations are single ones and may use every name, which
// each checks again where it evaluates the equation.
void EditForCaller(ConstStringRef prompt, StringRef equation, void (*done)()) {
  // Single equations without ranges, with traceVars and amplGiven on, index -1 and the remaining
  // values 0.
  Edit_ParserDialog(prompt, equation, "", 0.0, true, 0.0, 0.0, 0.0, 0.0, -1, true, 0.0, nullptr,
                    ParserExtension_ParserProcs, done, false);
}

void InstallHooks() { Hook_Edit_ParserDialog = EditForCaller; }

}  // namespace
