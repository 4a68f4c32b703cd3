// The protocol editor's window as laid out: the frame, the event list and its
// scroll column, the commands, and the event panes with the fields they bind.
#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string>

#include "dialogs/DialogUt.h"
#include "dialogs/ModDialog.h"
#include "dialogs/ModDialogTools.h"
#include "appenv/MacEnv.h"
#include "pgfeditor/PgfDialog.h"
#include "proteditor/ProtDialog.h"
#include "proteditor/ProtFill.h"
#include "proteditor/ProtFillInternal.h"
#include "protocols/ProtBase.h"
#include "protocols/ProtRun.h"
#include "runtime/Decode.h"
#include "stimulus/Stim.h"
#include "storage/Setup.h"
#include "storage/StimBase.h"

namespace {

constexpr uint8_t Plain = 0;
constexpr uint8_t Bold = Bold_TextStyle;

DialogRecord* D() { return &Dialog_ProtDialog; }

// Returns null when the item table is not allocated or the number lies outside 0..lastItem, so
// every caller tests the result and an item that was never laid out is skipped without error.
DialogItem* It(int32_t item) {
  DialogRecord* d = D();
  if (d->items == nullptr || item < 0 || item > d->lastItem) return nullptr;
  return d->items[item];
}

// Wraps a NUL-terminated C string with its strlen length, so the text must not be null.
ConstStringRef Ref(const char* text) { return ConstStringRef(text, int32_t(std::strlen(text))); }

// The kinds that get justification 1: TextField sets it after the fill and ItemField passes it to
// the fill; every other kind gets 0 from ItemField and keeps whatever the fill set in TextField.
bool Centred(ItemKind kind) {
  return kind == FramedText_ItemKind || kind == Drag_ItemKind || kind == EditText_ItemKind || kind == List_ItemKind;
}

// Justification is set after FillTextField_ModDialogUt, on the item the fill left in the table; if
// It finds no item, the fill stands unchanged.
void TextField(int32_t item, ItemKind kind, const char* name, const char* text, int32_t x, int32_t y, int32_t w,
               int32_t h, bool macro) {
  FillTextField_ModDialogUt(D(), item, kind, Ref(name), macro, Ref(text), x, y, w, h);
  if (Centred(kind))
    if (DialogItem* it = It(item)) it->justification = 1;
}

// Unlike TextField, ItemField passes an inset, a baseline, the dialog font size from the settings
// and a face, and it never marks the item for macros.
void ItemField(int32_t item, ItemKind kind, const char* name, const char* text, int32_t x, int32_t y, int32_t w,
               int32_t h, int32_t inset, int32_t baseline, uint8_t face) {
  FillItemField_ModDialogUt(D(), item, kind, Ref(name), false, Ref(text), x, y, w, h, inset, baseline,
                            Settings_Setup.DialogFontSize, face, Centred(kind) ? 1 : 0, false, 0, 0, 0);
}

// Both setters do nothing when the item is absent, so they can be called on items that exist only
// in some programs.
void SetFace(int32_t item, uint8_t face) {
  if (DialogItem* it = It(item)) it->textStyle = face;
}
void SetJustification(int32_t item, uint8_t justification) {
  if (DialogItem* it = It(item)) it->justification = justification;
}

// The frame, the list and the common event items.
void FillFrame() {
  // Decides whether the two "Blocking" frames are laid out; the other programs leave those items
  // unfilled.
  const bool patchClamp = ProgramKind_StimBase == KindPatchClamp_StimBase;
  TextField(ProtBegin_ProtFill, Button_ItemKind, "ProtBegin", "", 4, 19, 15, 14, true);
  TextField(ProtPageLeft_ProtFill, Button_ItemKind, "ProtPageLeft", "", 19, 19, 15, 14, true);
  // Six pool switches, each with a heading just left of it: k = 2 gives switch "Pr3" at x 53+170 =
  // 223 as item FirstPool+4 and heading "Pr3H" at x 205 as item FirstPool+5, labelled "3".
  for (int32_t k = 0; k < 6; ++k) {
    // The rest of both arrays is zero, so writing index 2 (and later 3 for 'H') still leaves a
    // terminated string.
    char name[8] = "Pr";
    char label[8] = "";
    name[2] = char('1' + k);
    label[0] = char('1' + k);
    TextField(FirstPool_ProtFill + 2 * k, Switch_ItemKind, name, "", 53 + 85 * k, 19, 67, 14, true);
    name[3] = 'H';
    ItemField(FirstPool_ProtFill + 2 * k + 1, Text_ItemKind, name, label, 35 + 85 * k, 20, 17, 16, 1, 12, Bold);
    // Justification 2 for the pool headings, as for the status headings in FillStatus.
    SetJustification(FirstPool_ProtFill + 2 * k + 1, 2);
  }
  TextField(ProtIndex_ProtFill, Drag_ItemKind, "ProtIndex", "", 548, 19, 35, 14, true);
  TextField(ProtPageRight_ProtFill, Button_ItemKind, "ProtPageRight", "", 585, 19, 15, 14, true);
  TextField(ProtEnd_ProtFill, Button_ItemKind, "ProtEnd", "", 600, 19, 15, 14, true);

  TextField(List_ProtFill, FramedText_ItemKind, "List", "", 4, 413, 279, 389, false);
  TextField(Frame_ProtFill, User_ItemKind, "Frame", "", 6, 0, 275, 1, false);

  TextField(ScrollFrame_ProtFill, User_ItemKind, "ScrollFrame", "", 288, 132, 15, 108, false);
  TextField(Home_ProtFill, Button_ItemKind, "Home", "", 288, 38, 15, 14, false);
  TextField(DownPage_ProtFill, Button_ItemKind, "DownPage", "", 288, 53, 15, 14, false);
  TextField(Down_ProtFill, User_ItemKind, "Down", "", 288, 68, 15, 14, false);
  TextField(Up_ProtFill, User_ItemKind, "Up", "", 288, 102, 15, 14, false);
  TextField(UpPage_ProtFill, Button_ItemKind, "UpPage", "", 288, 117, 15, 14, false);
  TextField(End_ProtFill, Button_ItemKind, "End", "", 288, 132, 15, 14, false);

  TextField(Load_ProtFill, Button_ItemKind, "Load", "LOAD", 309, 41, 55, 14, true);
  TextField(Save_ProtFill, Button_ItemKind, "Save", "SAVE", 367, 41, 55, 14, false);
  TextField(Name_ProtFill, EditText_ItemKind, "Name", "", 425, 41, 75, 14, true);
  TextField(New_ProtFill, Button_ItemKind, "New", "NEW", 504, 41, 55, 14, false);
  TextField(DeleteProt_ProtFill, Button_ItemKind, "Delete", "DELETE", 562, 41, 55, 14, false);
  TextField(Step_ProtFill, Button_ItemKind, "Step", "STEP", 309, 62, 55, 14, false);
  TextField(ToEnd_ProtFill, Button_ItemKind, "ToEnd", "TO END", 367, 62, 55, 14, false);
  TextField(WriteEvents_ProtFill, Switch_ItemKind, "WriteEvents", "Write", 425, 62, 75, 14, true);
  TextField(ListEvents_ProtFill, Button_ItemKind, "ListEvents", "LIST", 504, 62, 55, 14, true);
  TextField(MoveProt_ProtFill, Button_ItemKind, "MoveEvents", "MOVE", 562, 62, 55, 14, false);
  TextField(RecordMacro_ProtFill, Switch_ItemKind, "RecordMacro", "Record Macros", 309, 83, 108, 14, false);
  TextField(ToggleRelative_ProtFill, Switch_ItemKind, "ToggleRelative", "Relative Value", 425, 83, 88, 14, true);
  // Never visible: it carries the framework's relative-change flag for macros.
  TextField(Relative_ProtFill, Switch_ItemKind, "Relative", "Relative", -92, 83, 88, 14, true);
  // Laid out only in the patch-clamp program; the event pane's "Blocking" frame below follows the
  // same rule.
  if (patchClamp) TextField(BlockingProt_ProtFill, FramedText_ItemKind, "BlockingProt", "Blocking", 527, 82, 88, 12, false);

  ItemField(EventF_ProtFill, Text_ItemKind, "EventF", "Events", 309, 125, 310, 39, 4, 15, Bold);
  TextField(Event_ProtFill, FramedText_ItemKind, "Event", "", 359, 104, 58, 14, false);
  TextField(InsertBefore_ProtFill, List_ItemKind, "InsertBefore", "", 421, 104, 96, 14, false);
  TextField(InsertAfter_ProtFill, List_ItemKind, "InsertAfter", "", 519, 104, 96, 14, false);
  TextField(DuplEvent_ProtFill, Button_ItemKind, "DuplEvent", "Duplicate", 420, 122, 81, 14, false);
  TextField(DelEvent_ProtFill, Button_ItemKind, "DelEvent", "Delete", 504, 122, 55, 14, false);
  TextField(MoveEvent_ProtFill, Button_ItemKind, "MoveEvent", "Move", 562, 122, 55, 14, false);

  ItemField(Skip_ProtFill, CheckBox_ItemKind, "Skip", "Skip", 459, 153, 54, 14, 1, 11, Bold);
  ItemField(DelayH_ProtFill, Text_ItemKind, "DelayH", "Delay", 518, 154, 98, 16, 0, 0, Bold);
  TextField(Delay_ProtFill, Drag_ItemKind, "Delay", "", 559, 153, 53, 14, false);
  // RunBack and BackPane share one rectangle; PaneLabel_ProtFill later writes the event type's
  // name into BackPane's text.
  ItemField(RunBack_ProtFill, Text_ItemKind, "RunBack", "Running ...", 309, 377, 310, 249, 5, 11, Bold);
  ItemField(BackPane_ProtFill, Text_ItemKind, "BackPane", "", 309, 377, 310, 249, 5, 11, Bold);
  if (patchClamp)
    TextField(BlockingEvent_ProtFill, FramedText_ItemKind, "BlockingEvent", "Blocking", 527, 376, 88, 12, false);
}

void FillStatus() {
  ItemField(StatusH_ProtFill, Text_ItemKind, "StatusH", "Repeat Status", 309, 395, 84, 14, 4, 11, Plain);
  TextField(Status_ProtFill, FramedText_ItemKind, "Status", "", 394, 395, 223, 14, false);
  ItemField(IfResultH_ProtFill, Text_ItemKind, "IfResultH", "IF etc. Result", 309, 410, 84, 14, 4, 11, Plain);
  TextField(IfResult_ProtFill, FramedText_ItemKind, "IfResult", "", 394, 410, 223, 14, false);
  // WindowSwitch is the item that ResizeItems and FillDialog_ProtFill pass to
  // MoveHideIcon_DialogUt.
  TextField(WindowSwitch_ProtFill, List_ItemKind, "WindowSwitch", "", 310, 428, SwitchListWidth_DialogUt, 14, true);
  for (int32_t item : {StatusH_ProtFill, IfResultH_ProtFill}) SetJustification(item, 2);
}

// The filter grid: a check box named for its channel and the frequency to its
// right, four pairs a row, the four buffers on a row of their own. Beyond 16
// traces one channel chooser edits one entry at a time.
void FillFilterGrid() {
  // The chooser takes the item numbers of grid pair 0 (194, 195) and 196, which in the grid would
  // be pair 1's frequency field, so the two layouts never coexist.
  if (AlternateDigFilter_ProtFill()) {
    TextField(196, List_ItemKind, "FilterSelect", "", 312, 177, 120, 14, false);
    ItemField(195, CheckBox_ItemKind, "FilterSet", "", 440, 177, 18, 14, 1, 11, Plain);
    TextField(194, Drag_ItemKind, "Filter", "", 460, 177, 52, 14, false);
    return;
  }
  // y starts one row (18) above 177, because the first laid-out pair always opens a row and adds
  // 18.
  int32_t x = 312;
  int32_t y = 177 - 18;
  for (int32_t i = 0; i < 20; ++i) {
    // Skipped pairs advance neither x nor y. With ShownTraces 6, pairs 0..3 sit at x 312, 389,
    // 466, 543 on y 177, pairs 4..5 start y 195, pairs 6..15 are skipped, and pair 16 (i == 16)
    // opens y 213 for B1..B4.
    if (FilterEntry_ProtFillInternal(i) < 0) continue;
    if (i % 4 == 0 || i == 16) {
      x = 312;
      y += 18;
    } else {
      x += 77;
    }
    char n[8] = "";
    // Traces are named by their 1-based number ("FilterSet3", "Filter3" for pair 2), buffers by
    // "B1".."B4"; n's zeroed tail terminates the two-character buffer name.
    if (i < 16) {
      Integer_Decode(i + 1, n, 0);
    } else {
      n[0] = 'B';
      n[1] = char('1' + i - 16);
    }
    char name[24] = "FilterSet";
    Concat_Strings(name, n);
    // The check box, item 2i+195, shows the channel name as its label; the frequency field, item
    // 2i+194, sits 30 pixels to its right.
    ItemField(2 * i + 195, CheckBox_ItemKind, name, n, x, y, 28, 14, 1, 11, Plain);
    Assign_Strings(name, "Filter");
    Concat_Strings(name, n);
    TextField(2 * i + 194, Drag_ItemKind, name, "", x + 30, y, 42, 14, false);
  }
}

void FillPanes() {
  // The filter grid comes before the table items; the table's present() callbacks decide which of
  // its items exist in this program.
  FillFilterGrid();
  for (const PaneItem_ProtFillInternal& p : PaneItems_ProtFillInternal()) {
    if (!p.present()) continue;
    // Styling follows the kind: Text items are bold with no inset or baseline, check boxes are
    // plain with inset 1 and baseline 11, and everything else goes through TextField with the
    // entry's own macro flag.
    if (p.kind == Text_ItemKind) {
      ItemField(p.item, p.kind, p.name, p.text, p.x, p.y, p.w, p.h, 0, 0, Bold);
    } else if (p.kind == CheckBox_ItemKind) {
      ItemField(p.item, p.kind, p.name, p.text, p.x, p.y, p.w, p.h, 1, 11, Plain);
    } else {
      TextField(p.item, p.kind, p.name, p.text, p.x, p.y, p.w, p.h, p.macro);
    }
  }
  // The chart recorder runs no electrochemistry methods.
  if (ProgramKind_StimBase != KindChart_StimBase) FillMethodTextFields_ProtFill(D(), false, FirstMethodItem_ProtFill, 309, 153);
}

// Every item from 20 on moves with the right edge; the list and its bar stretch.
void ResizeItems(int32_t newWidth, int32_t newHeight, int32_t oldWidth, int32_t oldHeight) {
  // Items are laid out at the design size and moved only by the difference between the old and new
  // size, so an unchanged size must cost nothing.
  if (newWidth == oldWidth && newHeight == oldHeight) return;
  // Only the width moves items sideways; the height change stretches the list alone. For example,
  // a width going from design to design+60 passes dx = 60 to every item from Load on.
  const int32_t dx = newWidth - oldWidth;
  if (DialogItem* list = It(List_ProtFill)) {
    list->frame.right = int16_t(list->frame.right + dx);
    list->frame.bottom = int16_t(list->frame.bottom + newHeight - oldHeight);
  }
  if (DialogItem* bar = It(Frame_ProtFill)) bar->frame.right = int16_t(bar->frame.right + dx);
  DialogItem* hidden = It(WindowSwitch_ProtFill);
  // In configuration modes 1 and 3 the WindowSwitch icon is left alone; otherwise
  // MoveHideIcon_DialogUt is called with true before the items move and with false after.
  const bool configuring = ConfigMode_ModDialogTools == 1 || ConfigMode_ModDialogTools == 3;
  if (hidden != nullptr && !configuring) MoveHideIcon_DialogUt(*hidden, true);
  // Items with kind NotKnown_ItemKind, which were not laid out in this program, are not
  // repositioned.
  for (int32_t item = Load_ProtFill; item <= LastItem_ProtFill; ++item)
    if (DialogItem* it = It(item); it != nullptr && it->kind != NotKnown_ItemKind)
      RepositionItem_ModDialogUt(D(), item, dx, 0);
  if (hidden != nullptr && !configuring) MoveHideIcon_DialogUt(*hidden, false);
}

}  // namespace

int32_t FilterEntry_ProtFillInternal(int32_t pair) {
  // Pairs 0..15 are traces and 16..19 the buffers, so pair 17 gives entry 33. A trace pair at or
  // beyond ShownTraces gives -1: pair 10 with 8 traces shown is not laid out.
  if (pair < 0 || pair >= 20) return -1;
  if (pair >= 16) return 32 + pair - 16;
  return pair < Settings_Setup.ShownTraces ? pair : -1;
}

int32_t FilterSelectionEntry_ProtFillInternal(int32_t position) {
  // The list holds the shown traces, then a separator at position "shown", then the four buffers.
  // With shown = 8, positions 0..7 give 0..7, 8 gives -1, 9..12 give 32..35 and 13 gives -1. The
  // clamp keeps trace entries below 32.
  const int32_t shown = std::clamp<int32_t>(Settings_Setup.ShownTraces, 0, 32);
  if (position >= 0 && position < shown) return position;
  if (position > shown && position <= shown + 4) return 32 + position - shown - 1;
  return -1;
}

int32_t TraceSourceOfPosition_ProtFillInternal(int32_t position) {
  // Uses the same list layout as the filter chooser: with shown = 8, position 9 gives 9-8+31 = 32,
  // the first buffer.
  const int32_t shown = std::clamp<int32_t>(Settings_Setup.ShownTraces, 0, 32);
  if (position >= 0 && position < shown) return position;
  if (position > shown && position <= shown + 4) return position - shown + 31;
  return -1;
}

int32_t PositionOfTraceSource_ProtFillInternal(int32_t source) {
  // Inverse of the mapping above: with shown = 8, source 33 gives position 8+33-31 = 10. Any
  // source outside the shown traces and 32..35 falls back to position 0 rather than -1.
  const int32_t shown = std::clamp<int32_t>(Settings_Setup.ShownTraces, 0, 32);
  if (source >= 0 && source < shown) return source;
  if (source >= 32 && source <= 35) return shown + source - 31;
  return 0;
}

void FillDialog_ProtFill() {
  // Frame, panes and status must all be filled before the faces, the list font and the resize
  // below touch their items.
  FillFrame();
  FillPanes();
  FillStatus();
  for (int32_t item : {Load_ProtFill, Name_ProtFill, Save_ProtFill, MoveProt_ProtFill, DeleteProt_ProtFill,
                       ListEvents_ProtFill, New_ProtFill, Event_ProtFill, InsertAfter_ProtFill, InsertBefore_ProtFill,
                       DuplEvent_ProtFill, DelEvent_ProtFill, MoveEvent_ProtFill, RecordMacro_ProtFill,
                       DelayH_ProtFill, ToEnd_ProtFill, Step_ProtFill})
    SetFace(item, Bold);
  if (DialogItem* list = It(List_ProtFill)) {
    // A list font size of 0 or less in the settings means 9. The line spacing is 130% in integer
    // arithmetic: size 9 gives 117/10 = 11 with textV 11, and size 12 gives 15 with textV 14.
    const int32_t size = Settings_Setup.ProtListFontSize > 0 ? Settings_Setup.ProtListFontSize : 9;
    list->justification = 0;
    list->font = Settings_Setup.ProtListFont;
    list->fontSize = int16_t(size);
    list->lineSpacing = int16_t(size * 13 / 10);
    list->textH = 4;
    list->textV = int16_t(size + 2);
  }
  // A saved width or height of 0 or less means the design size, and in that case ResizeItems
  // returns at once.
  ResizeItems(Settings_Setup.ProtWidth > 0 ? Settings_Setup.ProtWidth : DesignWidth_ProtFill,
              Settings_Setup.ProtHeight > 0 ? Settings_Setup.ProtHeight : DesignHeight_ProtFill, DesignWidth_ProtFill,
              DesignHeight_ProtFill);
  // Unlike the calls in ResizeItems, this final call with false is made whatever the configuration
  // mode.
  if (DialogItem* it = It(WindowSwitch_ProtFill)) MoveHideIcon_DialogUt(*it, false);
  SetColors_DialogUt(D(), CustomColors_ProtFill);
}

void CustomColors_ProtFill() {
  const ConfigurationRecord& c = Settings_Setup;
  if (DialogItem* it = It(List_ProtFill)) it->backColor = RGBColor{65535, 65535, 59391};
  for (int32_t item : {Up_ProtFill, Down_ProtFill})
    if (DialogItem* it = It(item)) it->backColor = c.ButtonRGB;
  // Each item in this fixed list gets the settings' background colour; numbers that are not laid
  // out are skipped by It.
  for (int32_t item : {38, 39, 42, 400, 47, 54, 56, 124, 127, 129})
    if (DialogItem* it = It(item)) it->backColor = c.BackRGB;
}

void ResetColors_ProtFill() {
  // Does nothing while the window is closed; otherwise it reapplies the colours and updates the
  // dialog so they show.
  if (!D()->isOpen) return;
  SetColors_DialogUt(D(), CustomColors_ProtFill);
  Update_ModDialog(D());
}

void ResizeProc_ProtFill(int32_t reason) {
  DialogRecord* d = D();
  // A closed or packed window has no frame to follow.
  if (!d->isOpen || d->isPacked) return;
  DialogItem* list = It(List_ProtFill);
  DialogItem* window = It(0);
  if (list == nullptr || window == nullptr) return;
  // Reason 1 only stretches the list down to 3 pixels above the window's bottom, and only if that
  // leaves more than two lines. For example, 200 pixels available with fontSize 9 and ScreenFactor
  // 1 is more than 2*15 = 30, so the bottom becomes top+200.
  if (reason == 1) {
    const int32_t available = window->frame.bottom - list->frame.top - 3;
    const int32_t least = 2 * int32_t(ScreenFactor_MacEnv * (list->fontSize + 6));
    if (available > least) list->frame.bottom = int16_t(list->frame.top + available);
  } else {
    const int32_t width = window->frame.right - window->frame.left;
    const int32_t height = window->frame.bottom - window->frame.top;
    ConfigurationRecord& c = Settings_Setup;
    // The stored size is the old size here and is overwritten only afterwards, so the next resize
    // moves items from this one's result; swapping the order would move nothing.
    ResizeItems(width, height, c.ProtWidth > 0 ? c.ProtWidth : DesignWidth_ProtFill,
                c.ProtHeight > 0 ? c.ProtHeight : DesignHeight_ProtFill);
    c.ProtWidth = int16_t(width);
    c.ProtHeight = int16_t(height);
  }
  // Runs after either kind of resize, so the event list follows the new list frame.
  Hook_UpdateEventList_ProtDialog();
}

void SetTitle_ProtFill(bool withFile) {
  DialogRecord* d = D();
  if (!d->isOpen) return;
  char title[80] = "Protocol Editor";
  // Keeps only the text after the last '/' and before the last '.': "a/b/run.pro" gives "Protocol
  // Editor:  run", and a name without a dot is kept whole.
  if (withFile) {
    const char* path = Settings_Setup.ProtocolFile;
    const char* slash = std::strrchr(path, '/');
    const char* name = slash != nullptr ? slash + 1 : path;
    const char* dot = std::strrchr(name, '.');
    const std::string base(name, dot != nullptr ? size_t(dot - name) : std::strlen(name));
    Concat_Strings(title, ":  ");
    Concat_Strings(title, ConstStringRef(base.c_str(), int32_t(base.size())));
  }
  // Item 0 is the window; its text is written with a 79-character limit before the window title is
  // set from the same string.
  if (DialogItem* w = It(0)) Assign_Strings(StringRef(w->text, 79), ConstStringRef(title, Length_Strings(title)));
  SetTitle_ModDialog(d, ConstStringRef(title, Length_Strings(title)));
}

void PaneLabel_ProtFill() {
  static const char* const Labels[EventTypes_ProtTree] = {
      "",                  "Acquire Properties", "Acquire Series",     "Acquire Each Sweep",
      "Amplifier",         "Annotation",         "Beep",               "BREAK",
      "Clear Key",         "Digital Filters",    "Display Properties", "File Operation",
      "GOTO",              "GOTO_MARK",          "IF ... THEN",        "ELSIF ... THEN",
      "ELSE",              "LockIn",             "Macro Command",      "Analysis",
      "PGF Parameters",    "",                   "REPEAT",             "Serial Output",
      "Set DAC",           "Set Digital Bit",    "Set Digital Word",   "Solutions",
      "Sweep Label",       "Set Value",          "Switch Window",      "Test Pulse",
      "Wait",              "Write Icon Value",   "IF_END",             "REPEAT_END",
      "Trace Buffer",      "Chain Protocol",     "Replay",             "",
      "Launch",            "Export",             "Square Wave Voltammetry",
      "Open Circuit Potential", "Cyclic Voltammetry", "Impedance Spectroscopy", "Solution Changer"};
  DialogItem* pane = It(BackPane_ProtFill);
  // Nothing is written when the pane is not laid out or no event is selected.
  if (pane == nullptr || Event_ProtBase == nullptr) return;
  const uint8_t type = Event_ProtBase->Type;
  // Types at or beyond EventTypes_ProtTree get an empty label instead of reading past the table.
  const char* label = type < EventTypes_ProtTree ? Labels[type] : "";
  // The photometry event's label comes from the settings rather than the table: imaging takes
  // precedence over photometry, and with neither set the label says the event is disabled.
  if (type == PhotometryEvent_ProtTree) {
    label = Settings_Setup.ImagingKind != 0  ? "Imaging"
            : Settings_Setup.PhotoKind != 0 ? "Photometry"
                                             : "Photometry (disabled)";
  }
  Assign_Strings(StringRef(pane->text, 79), Ref(label));
}
