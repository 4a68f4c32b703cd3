#pragma once
#include <cstdint>
#include <type_traits>

// The protocol editor's window as laid out: its items, their lists and number
// rules. Item numbers and ID-names are what macros and stored layouts address.

// The grouped event menu of the two insert lists, after their title entry:
// group headers have no indent, events three blanks; index 0 is the title.
constexpr int32_t InsertEntries_ProtFill = 53;
// The text of insert-list entry index (1..52); NIL for the title and beyond.
const char* InsertEntryText_ProtFill(int32_t index);

// The event type of a 0-based insert-list index; 47 (no event) for the title,
// the group headers and any other index.
uint8_t SelectionToEvent_ProtFill(int32_t selection);

// ---------------------------------------------------------------------------
// The window.

constexpr int32_t LastItem_ProtFill = 414;
constexpr int32_t DesignWidth_ProtFill = 620;
constexpr int32_t DesignHeight_ProtFill = 416;
// The configuration's window-switch element of the editor's "Switch to" list.
constexpr int32_t WindowSwitchEntry_ProtFill = 73;

constexpr int32_t List_ProtFill = 1;
constexpr int32_t Frame_ProtFill = 2;
constexpr int32_t ProtIndex_ProtFill = 3;
constexpr int32_t FirstPool_ProtFill = 4;  // pool button k (1..6): 2k + 2, its number label 2k + 3
constexpr int32_t ProtBegin_ProtFill = 16;
constexpr int32_t ProtPageLeft_ProtFill = 17;
constexpr int32_t ProtPageRight_ProtFill = 18;
constexpr int32_t ProtEnd_ProtFill = 19;
constexpr int32_t Load_ProtFill = 20;
constexpr int32_t Name_ProtFill = 21;
constexpr int32_t Save_ProtFill = 22;
constexpr int32_t MoveProt_ProtFill = 23;
constexpr int32_t DeleteProt_ProtFill = 24;
constexpr int32_t ListEvents_ProtFill = 25;
constexpr int32_t WriteEvents_ProtFill = 26;
constexpr int32_t New_ProtFill = 27;
constexpr int32_t Event_ProtFill = 28;
constexpr int32_t InsertAfter_ProtFill = 29;
constexpr int32_t InsertBefore_ProtFill = 30;
constexpr int32_t DuplEvent_ProtFill = 31;
constexpr int32_t DelEvent_ProtFill = 32;
constexpr int32_t MoveEvent_ProtFill = 33;
constexpr int32_t RecordMacro_ProtFill = 34;
constexpr int32_t Relative_ProtFill = 35;
constexpr int32_t ToggleRelative_ProtFill = 36;
constexpr int32_t BlockingProt_ProtFill = 37;
constexpr int32_t EventF_ProtFill = 38;
constexpr int32_t RunBack_ProtFill = 39;
constexpr int32_t BlockingEvent_ProtFill = 40;
constexpr int32_t Delay_ProtFill = 41;
constexpr int32_t DelayH_ProtFill = 42;
constexpr int32_t Skip_ProtFill = 43;
constexpr int32_t FirstPaneItem_ProtFill = 44;
constexpr int32_t LastPaneItem_ProtFill = 399;
constexpr int32_t BackPane_ProtFill = 400;
constexpr int32_t ToEnd_ProtFill = 401;
constexpr int32_t Step_ProtFill = 402;
constexpr int32_t Up_ProtFill = 403;
constexpr int32_t Down_ProtFill = 404;
constexpr int32_t UpPage_ProtFill = 405;
constexpr int32_t DownPage_ProtFill = 406;
constexpr int32_t Home_ProtFill = 407;
constexpr int32_t End_ProtFill = 408;
constexpr int32_t ScrollFrame_ProtFill = 409;
constexpr int32_t Status_ProtFill = 410;
constexpr int32_t StatusH_ProtFill = 411;
constexpr int32_t IfResult_ProtFill = 412;
constexpr int32_t IfResultH_ProtFill = 413;
constexpr int32_t WindowSwitch_ProtFill = 414;

// The layout procedure: every item of the window.
void FillDialog_ProtFill();
// Every list of the window with its entries.
void CreateMenuLists_ProtFill();
// The optional entries of the two insert lists enabled and titled by the configuration.
void UpdateEventLists_ProtFill();
// The number rules of the numeric items.
void FillDragFields_ProtFill();
// The custom colours, and their reapplication to the open window.
void CustomColors_ProtFill();
void ResetColors_ProtFill();
// 0: the window was resized; 1: the list font changed.
void ResizeProc_ProtFill(int32_t reason);
// "Protocol Editor" or "Protocol Editor:  " + the protocol file's name.
void SetTitle_ProtFill(bool withFile);
// The current event's pane label into item 400.
void PaneLabel_ProtFill();
// The sequence list (48) and the protocol list (155) from their pools.
void UpdatePgfList_ProtFill();
void UpdateProtocolList_ProtFill();
// The highest channel index of the IF channel lists.
int32_t MaxIfChanM1_ProtFill();
// The digital-line list (100) and the bit boxes (103, 104) sized to the digital lines.
void CheckMaxDigBits_ProtFill();
// More than 16 traces: the filters are edited through one channel chooser.
bool AlternateDigFilter_ProtFill();

// ---------------------------------------------------------------------------
// The panes of the electrochemistry methods (square-wave voltammetry, open
// circuit potential, cyclic voltammetry, impedance spectroscopy). The items
// are numbered 307..399 as in this window; item n is made as item
// base + (n - 307) of the dialog given, so the method viewer shows the same
// panes. In display mode the editable kinds become framed display kinds.

constexpr int32_t FirstMethodItem_ProtFill = 307;
constexpr int32_t LastMethodItem_ProtFill = 399;
struct DialogRecord;

// Every method item, placed from the origin (x0, y0): an item at (dx, dy, w)
// has its left edge at x0 + dx, its bottom at y0 + dy, height 14.
void FillMethodTextFields_ProtFill(DialogRecord* dialog, bool display, int32_t base, int32_t x0, int32_t y0);
void FillMethodTextField(DialogRecord* dialog, bool display, int32_t base, int32_t n, uint8_t kind, const char* name,
                         const char* text, int32_t x, int32_t y, int32_t w, int32_t h);
// The four lists: peak mode (313), frequencies per decade (383), lock-in
// reference (387), peak baseline (364).
void CreateMethodLists_ProtFill(DialogRecord* dialog, int32_t base);
void CreateMethodList(DialogRecord* dialog, int32_t base, int32_t n, const char* title);
void AddMethodList(DialogRecord* dialog, int32_t base, int32_t n, const char* text);
// The numeric rules of the method items.
void FillMethodDragFields_ProtFill(DialogRecord* dialog, bool display, int32_t base);
void FillMethodDragField(DialogRecord* dialog, int32_t base, int32_t n, const char* unit, uint8_t format,
                         uint8_t type, int32_t width, int32_t digits, double increment, double minimum,
                         double maximum, double factor, bool step, uint8_t zero);
// Where an item's value lives in the event record: bytes from its start, and
// the size of the field there when it is a number, flag or enumeration (0 for
// texts and records, which their items handle by their own procedures).
struct EventField_ProtFill {
  int32_t offset;
  int32_t size;
  constexpr EventField_ProtFill(int32_t offset_, int32_t size_ = 0) : offset(offset_), size(size_) {}
};
template <typename F> constexpr int32_t ScalarSize_ProtFill() {
  return std::is_arithmetic_v<F> || std::is_enum_v<F> ? int32_t(sizeof(F)) : 0;
}

// The byte offset in the event record of the field method item n shows;
// -1 for labels and for the values the methods derive (320, 321, 335, 367,
// 383, 392).
int32_t MethodField_ProtFill(int32_t n);
// The size of that field in bytes; 0 where there is none.
int32_t MethodFieldSize_ProtFill(int32_t n);

// The frequencies-per-decade count of list index k (the impedance method's
// mapping, installed by it); the default knows no counts and answers 0.
extern int32_t (*Hook_FreqPerDecade_to_Integer_EIS_Method)(int32_t index);
