#include "terminal/TermWindow.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "appenv/Alert.h"
#include "appenv/FontPicker.h"
#include "appenv/MacEnv.h"
#include "appenv/ModMenus.h"
#include "appenv/Mouse.h"
#include "appenv/Shell.h"
#include "platform/sys/SysText.h"
#include "runtime/BufferText.h"
#include "runtime/Decode.h"
#include "runtime/RealTime.h"
#include "runtime/TermIO.h"
#include "storage/FileSelect.h"
#include "storage/IOBytes.h"
#include "storage/Load.h"
#include "storage/SetupProcs.h"
#include "storage/Store.h"
#include "terminal/ANSITerm.h"
#include "terminal/EditDisplay.h"
#include "terminal/EditKeys.h"
#include "terminal/EditMenus.h"
#include "terminal/EditState.h"
#include "terminal/EditUtility.h"
#include "terminal/Editor.h"
#include "terminal/LineEditor.h"

GraphicsWindow* Window_TermWindow = nullptr;
TerminalRecord* Terminal_TermWindow = nullptr;
int16_t Menu_TermWindow = 0;
int16_t FormatMenu_TermWindow = 0;
int16_t iSave_TermWindow = 0;
int16_t iSaveAs_TermWindow = 0;
int16_t iMerge_TermWindow = 0;
int16_t iPrint_TermWindow = 0;
int16_t iClearEnable_TermWindow = 0;
int16_t iClear_TermWindow = 0;
int16_t iLength_TermWindow = 0;
int16_t iLineNumbers_TermWindow = 0;
int16_t iFont_TermWindow = 0;
int16_t iFormat_TermWindow = 0;
int16_t iZoomIn_TermWindow = 0;
int16_t iZoomOut_TermWindow = 0;
int16_t iOpen_TermWindow = 0;
char FileName_TermWindow[256] = "";
bool Visible_TermWindow = false;
bool ClearingEnabled_TermWindow = false;
bool InPollLoop_TermWindow = false;

namespace {

void NoGlobalFilter(TerminalRecord*, uint8_t&, char&, uint8_t&) {}

}  // namespace

void (*Hook_GlobalEventFilter_ModDialog)(TerminalRecord* terminal, uint8_t& code, char& character,
                                         uint8_t& modifiers) = NoGlobalFilter;

namespace {

constexpr int32_t LineSize = 256;
// Items of the "File Format" submenu, in menu order, and the line-end mode each sets.
constexpr uint8_t FormatModes[3] = {0, 2, 1};

int32_t ActiveLines = 0;
char MergeName[256] = "";
// Whether the window shows the editor's view of "List" as the editor last
// drew it: lines the writer scrolls in at the bottom row, and a notebook
// drawn from the bottom, are past that view.
bool ShowsView = false;
// Whether the notebook, not being the active window, shows the end of "List"
// with its last line on the bottom row, where the writer puts the next one.
// It stops when the notebook is activated: until the next line comes, the
// view the person left stays.
bool FollowsEnd = false;

int32_t LineCount() { return RecordCount_BufferText(List_Shell); }

// "List" drawn anew with its last line on the bottom row, where every new
// line is written: a notebook shorter than its window has its blank rows
// above the text, as it fills from the bottom. The editor shows a shorter
// text from the top row, so the window then shows another view than the
// editor's.
void DrawEnd() {
  UpdateBuffer_EditUtility(List_Shell, true);
  TerminalRecord* const terminal = Terminal_TermWindow;
  const int32_t blank = terminal->rows - LineCount();
  if (blank > 0) {
    CUP_ANSITerm(terminal, 1, 1);
    IL_ANSITerm(terminal, blank);
  }
  ShowsView = blank <= 0;
  FollowsEnd = true;
}

// "List" drawn as the editor shows it, from its view.
void DrawView() {
  UpdateBuffer_EditUtility(List_Shell, false);
  ShowsView = true;
}

// ---- The screen half of the notebook writer, on the notebook's terminal ----

void ShowText(ConstStringRef text, bool, bool lineEnd) {
  TerminalRecord* const terminal = ListConsole_EditState;
  if (lineEnd || !IsOpen_ANSITerm(terminal)) return;
  Write_ANSITerm(terminal, text);
  Update_ANSITerm(terminal);
}

void NewBottomLine() {
  TerminalRecord* const terminal = ListConsole_EditState;
  if (!IsOpen_ANSITerm(terminal)) return;
  // The line scrolls in below the end of the text, not below the rows of a
  // view the person left: a short notebook or one scrolled back is drawn from
  // its end first. Behind other windows that is once until the notebook is
  // activated; in front, once after each time the editor drew its view (a
  // long run writes its lines with no event between them that would draw the
  // view again, and a short notebook's text scrolled off its top rows). The
  // new line is not in "List" yet: the end drawn stands on the bottom row and
  // moves up a row for it.
  const bool drawn =
      terminal == Terminal_TermWindow && Visible_TermWindow && (InPollLoop_TermWindow ? ShowsView : !FollowsEnd);
  if (drawn) DrawEnd();
  CUP_ANSITerm(terminal, terminal->rows, 1);
  NEL_ANSITerm(terminal);
  ShowsView = false;
}

void EraseScreen() {
  EDc_ANSITerm(ListConsole_EditState);
  ShowsView = false;
}

void ForceUpdate() {
  if (IsOpen_ANSITerm(ListConsole_EditState)) ForceUpdate_Graphics(Window_EditState);
}

void SetHighlight(bool on) {
  SGR_ANSITerm(Console_EditState, on ? Highlighted_ANSITerm : Normal_ANSITerm);
}

// ---- Helpers ----

// "List" down to one empty line.
void EmptyNotebook() {
  Remove_BufferText(List_Shell, 1, LineCount());
  Append_BufferText(List_Shell, "");
}

// Every line of the source appended to "List".
void AppendLines(BufferDescriptor* source) {
  char line[LineSize];
  const int32_t count = RecordCount_BufferText(source);
  for (int32_t n = 1; n <= count; ++n) {
    Get_BufferText(source, n, line);
    line[LineSize - 1] = '\0';
    Append_BufferText(List_Shell, line);
  }
}

// "Notebook_" and today's date as dd-Mon-yyyy.
void MakeDefaultTitle() {
  char date[32];
  ToAltDate_RealTime(GetTime_RealTime(), date, false, false);
  Assign_Strings(ListTitle_Shell, "Notebook_");
  Concat_Strings(ListTitle_Shell, date);
}

void Activate() {
  if (!InPollLoop_TermWindow) EnableEditMenus_TermWindow(true);
  InPollLoop_TermWindow = true;
  Visible_TermWindow = true;
  FollowsEnd = false;
  // The editor works from what the window shows: that is its view again
  // before the person works in it.
  if (!ShowsView && IsOpen_ANSITerm(Terminal_TermWindow)) DrawView();
  if (GetLength_TermWindow() != ActiveLines) MoveToEnd_TermWindow();
  CursorOn_ANSITerm(Terminal_TermWindow);
}

// The notebook's window drawn for its update event. What it shows elsewhere
// stays, so the part drawn is drawn as the rest shows it: the view the
// person left, or the end of the text that lines scrolled into.
void Redraw(TerminalRecord*) {
  if ((InPollLoop_TermWindow || FollowsEnd) && Visible_TermWindow) {
    Update_TermWindow();
  } else {
    DrawView();
  }
}

// The buffer window's procedure for its resized or zoomed window.
void (*BufferResize)(TerminalRecord*) = nullptr;

// A resized or zoomed window is drawn anew by its buffer window, from the
// editor's view; the next line then scrolls in below the end of the text,
// not below the rows of that view, and a notebook behind other windows draws
// that end once first, as after its activation.
void Resize(TerminalRecord* terminal) {
  if (BufferResize != nullptr) BufferResize(terminal);
  ShowsView = true;
  FollowsEnd = false;
}

// The notebook's terminal redraws, and draws itself resized, through the
// notebook; its window's other procedures stay the buffer window's.
void TakeUpdates() {
  TerminalRecord* const terminal = Terminal_TermWindow;
  if (!IsOpen_ANSITerm(terminal)) return;
  if (terminal->resizeProc != Resize) BufferResize = terminal->resizeProc;
  SetEventProcs_ANSITerm(terminal, Redraw, Resize, terminal->owner);
}

// While the notebook prompts for a line, the program goes on working.
void NotebookFilter(uint8_t& code, char& character, uint8_t& modifiers) {
  Hook_GlobalEventFilter_ModDialog(Console_EditState, code, character, modifiers);
}

// A saved notebook is read by people and other programs: its lines are
// written as UTF-8. Text_Store's result.
int32_t StoreUtf8(ConstStringRef name) {
  BufferDescriptor* copy = Create_Buffer("NotebookSave", BufferOrganization::text);
  if (copy == nullptr) return -1;
  std::vector<char> line;
  const int32_t count = LineCount();
  for (int32_t n = 1; n <= count; ++n) {
    const int32_t length = RecordLength_BufferText(List_Shell, n);
    line.assign(size_t(length) + 1, '\0');
    Get_BufferText(List_Shell, n, StringRef(line.data(), length));
    const std::string utf8 = Utf8FromRoman_SysText(line.data(), length);
    Append_BufferText(copy, ConstStringRef(utf8.c_str(), int32_t(utf8.size())));
  }
  const int32_t result = Text_Store(copy, name, nullptr);
  Delete_Buffer(copy);
  return result;
}

bool Store(bool chooseName) {
  if (FileName_TermWindow[0] == '\0') {
    Assign_Strings(FileName_TermWindow, ListTitle_Shell);
    Concat_Strings(FileName_TermWindow, ".txt");
  }
  if (chooseName && !Select_FileSelect(FileName_TermWindow, "*.txt", ModeSave_FileSelect, "SAVE Notebook AS:")) {
    return false;
  }
  Flush_TermIO();
  char name[256];
  ExtractNameFromPath_IOBase(FileName_TermWindow, name);
  if (Search_Strings(name, ".", 0) < 0) Concat_Strings(FileName_TermWindow, ".txt");
  if (StoreUtf8(FileName_TermWindow) != 0) {
    // The notebook stays as it was: nothing of it is lost by a failed save.
    IOError_Alert("Saving Failed:");
    return false;
  }
  if (ClearingEnabled_TermWindow) ClearNotebook_TermWindow();
  return true;
}

// ---- Menu procedures ----

void SaveItem() { SaveNotebook_TermWindow(); }
void SaveAsItem() { SaveNotebookAs_TermWindow(); }

void MergeItem() {
  if (!Select_FileSelect(MergeName, "*.*", ModeOpen_FileSelect, "Merge to Notebook:")) return;
  if (!Revert_TermWindow(MergeName, true)) IOError_Alert("Merge failed");
}

void ClearEnableItem() { SetClearEnable_TermWindow(!ClearingEnabled_TermWindow); }

void LengthItem() {
  const int32_t current = GetMaxLength_TermWindow();
  const int32_t answer = Number_Alert("Maximal Lines in Notebook:", current);
  if (answer == current) return;
  SetMaxLength_TermWindow(std::clamp(answer, MinMaxLines_TermWindow, MaxMaxLines_TermWindow));
}

void LineNumbersItem() {
  ShowLineNumbers_EditState = !ShowLineNumbers_EditState;
  MessageActive_EditState = false;
  RestoreLastLine_EditDisplay();
  UpdateMenu_TermWindow();
}

void FontItem() {
  if (Window_TermWindow == nullptr) return;
  WindowParameters params{};
  GetWindowParameters_TermWindow(params);
  // Sizes outside the font picker's range make no usable terminal.
  params.size = int16_t(std::clamp<int32_t>(Number_Alert("Notebook Font Size:", params.size), MinSize_FontPicker,
                                            MaxSize_FontPicker));
  SetWindowParameters_ModWindow(Window_TermWindow, params);
  Update_TermWindow();
}

void FormatItem() {
  const int32_t item = SelectedItem_ModMenus;
  if (item < 1 || item > 3) return;
  LineEndMode_IOBase = FormatModes[item - 1];
  UpdateMenu_TermWindow();
}

// Appends an item bound to its procedure; its number.
int16_t AddItem(ConstStringRef text, ItemProc_ModMenus proc) {
  AppendItem_ModMenus(Menu_TermWindow, text);
  const int16_t item = CountItems_ModMenus(Menu_TermWindow);
  if (proc != nullptr) SetItemProc_ModMenus(Menu_TermWindow, item, proc);
  return item;
}

// ---- What the configuration asks of the notebook window ----

bool ClearingEnabled() { return ClearingEnabled_TermWindow; }
bool Visible() { return Visible_TermWindow; }

// The frame the configuration keeps: a zoomed notebook keeps the size it
// zooms back to, so that it opens at its own size and its zoom box zooms it
// and gives that size back (a frame filling the screen would leave its zoom
// box nothing to give back).
bool WindowDescriptor(WDescr& descriptor) {
  if (Window_TermWindow == nullptr) return false;
  WindowParameters params{};
  GetWindowParameters_TermWindow(params);
  const ProgramWindow* const owner = Window_TermWindow->Owner;
  if (owner != nullptr && owner->zoomable && owner->zoomedOut && !EmptyRect_Gfx(owner->userRect)) {
    params.top = owner->userRect.top;
    params.left = owner->userRect.left;
    params.bottom = owner->userRect.bottom;
    params.right = owner->userRect.right;
  }
  descriptor = {params.top, params.left, params.bottom, params.right, params.font, params.size};
  return true;
}

int16_t ToCoordinate(int32_t value) {
  const double scaled = std::round(double(value) * ScreenFactor_MacEnv);
  return int16_t(std::clamp(scaled, -32768.0, 32767.0));
}

}  // namespace

void Install_TermWindow(WindowParameters& params, bool visible) {
  if (Menu_TermWindow != 0 || List_Shell == nullptr) return;
  if (RootWindow_Shell != nullptr) Hide_ModWindow(RootWindow_Shell);
  MakeDefaultTitle();
  FileName_TermWindow[0] = '\0';
  if (BufferWindowIsOpen_EditUtility(List_Shell)) {
    SetupBuffer_EditUtility(List_Shell, false, visible, visible);
    SetWindowParameters_ModWindow(Window_EditState, params);
  } else if (!CreateBufferWindow_EditUtility(List_Shell, params, BufferWindowKind_EditUtility, false, false,
                                             visible)) {
    return;
  }
  SetupBuffer_EditUtility(List_Shell, false, visible, visible);
  SetMaxRecords_BufferText(List_Shell, DefaultMaxLines_TermWindow);
  CursorOff_ANSITerm(ListConsole_EditState);
  ReportFrontClick_ANSITerm = true;
  Window_TermWindow = Window_EditState;
  Visible_TermWindow = visible;
  Terminal_TermWindow = ListConsole_EditState;
  FilterProc_LineEditor = NotebookFilter;
  Output_TermIO = ShowText;
  ShowsView = false;
  FollowsEnd = false;
  TakeUpdates();
  if (!visible) Hide_ModWindow(Window_EditState);
}

void InstallMenu_TermWindow(bool withShowItem, bool withFormatMenu) {
  CreateMenu_ModMenus(Menu_TermWindow, "Notebook");
  if (Menu_TermWindow == 0) return;
  iSave_TermWindow = AddItem("Save", SaveItem);
  iSaveAs_TermWindow = AddItem("Save As...", SaveAsItem);
  iMerge_TermWindow = AddItem("Merge...", MergeItem);
  iPrint_TermWindow = AddItem("Print...", Print_TermWindow);
  AddItem("-", nullptr);
  iClearEnable_TermWindow = AddItem("Clear when Saved", ClearEnableItem);
  iClear_TermWindow = AddItem("Clear", ClearNotebook_TermWindow);
  iLength_TermWindow = AddItem("Set Length...", LengthItem);
  iLineNumbers_TermWindow = AddItem("Line Numbers", LineNumbersItem);
  AddItem("-", nullptr);
  iFont_TermWindow = AddItem("Font Size...", FontItem);
  if (withFormatMenu) {
    iFormat_TermWindow = AddItem("File Format", nullptr);
    CreateMenu_ModMenus(FormatMenu_TermWindow, "ASCIIForm");
    for (const char* text : {"MacOS_9 format (CR only)", "MacOS_X format (LF only)", "Windows format (CR + LF)"}) {
      AppendItem_ModMenus(FormatMenu_TermWindow, ConstStringRef(text, int32_t(std::char_traits<char>::length(text))));
      SetItemProc_ModMenus(FormatMenu_TermWindow, CountItems_ModMenus(FormatMenu_TermWindow), FormatItem);
    }
    AttachMenu_ModMenus(FormatMenu_TermWindow, Menu_TermWindow, iFormat_TermWindow);
  }
  AddItem("-", nullptr);
  iZoomIn_TermWindow = AddItem("Zoom In", ZoomIn_EditMenus);
  iZoomOut_TermWindow = AddItem("Zoom Out", ZoomOut_EditMenus);
  if (withShowItem) iOpen_TermWindow = AddItem("Show Notebook", DoOpen_TermWindow);
  AppendMenu_ModMenus(Menu_TermWindow);
  UpdateMenu_TermWindow();
  AdjustMenus_ModMenus(true);
}

void CreateMenu_TermWindow() { CreateAndAppend_EditMenus(); }

void ProcessEvent_TermWindow(EventKeyCode code, char character, uint8_t modifiers) {
  if (code >= 28 && code <= F15_ANSIBase) return;  // F4 to F15 belong to the program
  if (code == CloseBox_ANSIBase) {
    Close_TermWindow();
    return;
  }
  // Lines written since the window was last drawn were drawn at its bottom
  // row, past the editor's view: the window is drawn anew from the text
  // before the editor moves its view, else it shifts rows that already show
  // those lines and draws them a second time. A flush forgets that lines were
  // written (an alert line flushes too), the window does not.
  const bool written = Written_TermIO || !ShowsView;
  if (code == Activated_ANSIBase || code == BackgroundClick_ANSIBase) Flush_TermIO();
  // The editor works on the text as it now stands.
  if (code != NoEvent_ANSIBase && code != Consumed_ANSIBase && written) Update_TermWindow();
  ProcessCommand_Editor(code, character, modifiers);
  if (code == Activated_ANSIBase || code == BackgroundClick_ANSIBase) {
    Activate();
  } else if (code == Deactivated_ANSIBase) {
    Flush_TermIO();
    Deactivate_TermWindow();
  }
}

void DoOpen_TermWindow() {
  if (List_Shell == nullptr) return;
  const bool made = OpenBufferWindow_EditUtility(List_Shell, true);
  SetupBuffer_EditUtility(List_Shell, made, true, true);
  Window_TermWindow = Window_EditState;
  Terminal_TermWindow = ListConsole_EditState;
  if (made) ShowsView = false;
  TakeUpdates();
  Activate();
  Update_TermWindow();
}

void Close_TermWindow() {
  if (Window_TermWindow != nullptr) Hide_ModWindow(Window_TermWindow);
  Visible_TermWindow = false;
}

void ToFront_TermWindow() {
  if (Window_TermWindow != nullptr) BringToFront_ModWindow(Window_TermWindow);
}

bool IsInFront_TermWindow() { return Window_TermWindow != nullptr && IsInFront_ModWindow(Window_TermWindow); }

void Update_TermWindow() {
  if (!IsOpen_ANSITerm(Terminal_TermWindow) || !Visible_TermWindow) return;
  Flush_TermIO();
  if (InPollLoop_TermWindow) {
    DrawView();
  } else {
    DrawEnd();
  }
  ForceUpdate_TermIO();
}

void Deactivate_TermWindow() {
  if (InPollLoop_TermWindow) {
    InPollLoop_TermWindow = false;
    CursorOff_ANSITerm(Terminal_TermWindow);
    // Whatever was drawn in front, the next line behind other windows draws
    // the end once first.
    FollowsEnd = false;
  }
  ActiveLines = GetLength_TermWindow();
}

void MoveToEnd_TermWindow() {
  if (Console_EditState == nullptr || Console_EditState != ListConsole_EditState) return;
  Reset_EditKeys();
  ActiveLines = GetLength_TermWindow();
  // The editor moves its view from what the window shows.
  if (!ShowsView && IsOpen_ANSITerm(Terminal_TermWindow)) {
    DrawView();
    FollowsEnd = false;
  }
  const int32_t last = std::max(1, ActiveLines);
  if (CursorLine_EditState != last || CursorColumn_EditState != 1) MoveCursor_EditDisplay(last, 1);
  if (!InPollLoop_TermWindow && IsOpen_ANSITerm(Terminal_TermWindow)) {
    CUP_ANSITerm(Terminal_TermWindow, Terminal_TermWindow->rows, 1);
  }
}

void ReplaceLastLine_TermWindow(ConstStringRef text) {
  TerminalRecord* const terminal = Terminal_TermWindow;
  if (IsOpen_ANSITerm(terminal)) {
    int32_t row = 0;
    int32_t column = 0;
    GetCUP_ANSITerm(terminal, row, column);
    CUP_ANSITerm(terminal, row, 1);
    Write_ANSITerm(terminal, text);
    ELe_ANSITerm(terminal);
  }
  const int32_t count = LineCount();
  if (count > 0) {
    Replace_BufferText(List_Shell, count, text);
  } else {
    Append_BufferText(List_Shell, text);
  }
}

void ClearNotebook_TermWindow() {
  if (List_Shell == nullptr) return;
  SelectActive_EditState = false;
  Flush_TermIO();
  EmptyNotebook();
  if (IsOpen_ANSITerm(Terminal_TermWindow)) UpdateBuffer_EditUtility(List_Shell, true);
  char stamp[32];
  ToAltDate_RealTime(GetTime_RealTime(), stamp, true, false);
  Replace_BufferText(List_Shell, 1, stamp);
  Append_BufferText(List_Shell, "");
  Update_TermWindow();
}

bool SaveNotebook_TermWindow() { return Store(false); }

bool SaveNotebookAs_TermWindow() { return Store(true); }

bool StoreRange_TermWindow(ByteFile& file, int32_t first, int32_t last) {
  first = std::max(first, 1);
  last = std::min(last, LineCount());
  std::vector<char> line;
  for (int32_t n = first; n <= last; ++n) {
    int32_t count = RecordLength_BufferText(List_Shell, n);
    line.assign(size_t(count) + 1, '\0');
    Get_BufferText(List_Shell, n, StringRef(line.data(), count));
    const std::string utf8 = Utf8FromRoman_SysText(line.data(), count);
    count = int32_t(utf8.size());
    if (!WriteLine_IOBytes(file, count, utf8.c_str())) return false;
  }
  return true;
}

bool AppendNotebook_TermWindow(ByteFile& file, int32_t position, int32_t& count) {
  count = 0;
  BufferDescriptor* block = nullptr;
  void* address = nullptr;
  int32_t size = 0;
  if (!TextToBlock_Store(List_Shell, 1, block, address, size)) {
    OK_Alert("Appending notebook to file failed");
    return false;
  }
  int32_t written = size;
  const bool ok = SetPosition_IOBytes(file, 0, position) && Write_IOBytes(file, written, address);
  Delete_Buffer(block);
  if (!ok) {
    IOError_Alert("Saving notebook failed:");
    return false;
  }
  count = size;
  return true;
}

bool LoadNotebook_TermWindow(ByteFile& file, int32_t position, int32_t count) {
  Flush_TermIO();
  if (count <= 0 || List_Shell == nullptr) return false;
  // The text is read and split aside, so that a failure leaves the notebook as it was.
  BufferDescriptor* block = Create_Buffer("Load.tmp", BufferOrganization::block);
  void* address = nullptr;
  if (block != nullptr) AllocateBlock_Buffer(block, count, address);
  if (address == nullptr) {
    Delete_Buffer(block);
    OK_Alert("Loading notebook from file failed");
    return false;
  }
  int32_t read = count;
  if (!SetPosition_IOBytes(file, 0, position) || !Read_IOBytes(file, read, address)) {
    Delete_Buffer(block);
    IOError_Alert("Loading notebook failed:");
    return false;
  }
  BufferDescriptor* lines = Create_Buffer("Load.lines", BufferOrganization::text);
  const bool split = lines != nullptr && BlockToText_Load(address, count, lines, LineSize, false);
  Delete_Buffer(block);
  if (!split) {
    Delete_Buffer(lines);
    OK_Alert("Loading notebook from file failed");
    return false;
  }
  EmptyNotebook();
  AppendLines(lines);
  Delete_Buffer(lines);
  Update_TermWindow();
  return true;
}

namespace {

// A text file into lines as Text_Load splits them: a file in UTF-8, as the
// notebook is saved, comes in as Mac OS Roman; any other (a notebook saved
// by an earlier version) as its bytes stand.
bool LoadText(ConstStringRef fileName, BufferDescriptor* lines) {
  BufferDescriptor* block = Create_Buffer("Load.tmp", BufferOrganization::block);
  if (block == nullptr) return false;
  int32_t length = 0;
  bool ok = BlockRead_Load(fileName, nullptr, block, length) == 0;
  if (ok && length > 0) {
    BufferOrganization organization = BufferOrganization::block;
    void* data = nullptr;
    int32_t size = 0;
    GetHeader_Buffer(block, organization, data, size);
    const char* bytes = static_cast<const char*>(data);
    if (IsUtf8_SysText(bytes, length)) {
      std::vector<char> roman(size_t(length) + 1, '\0');
      RomanFromUtf8_SysText(bytes, length, roman.data(), length);
      ok = BlockToText_Load(roman.data(), int32_t(strnlen(roman.data(), size_t(length))), lines, LineSize, true);
    } else {
      ok = BlockToText_Load(bytes, length, lines, LineSize, true);
    }
  }
  Delete_Buffer(block);
  return ok;
}

}  // namespace

bool Revert_TermWindow(ConstStringRef fileName, bool merge) {
  if (List_Shell == nullptr) return false;
  const uint8_t shape = GetCursorShape_Mouse();
  BufferDescriptor* merged = Create_Buffer("NotebookMerge", BufferOrganization::text);
  if (merged == nullptr) {
    OK_Alert("Unable to create temporary buffer.");
    return false;
  }
  SetWaitCursor_Mouse();
  if (!LoadText(fileName, merged)) {
    Delete_Buffer(merged);
    SetCursorShape_Mouse(shape);
    return false;
  }
  if (merge) {
    char line[LineSize] = "Merged file: ";
    Concat_Strings(line, fileName);
    Append_BufferText(List_Shell, "");
    Append_BufferText(List_Shell, line);
  } else {
    EmptyNotebook();
  }
  AppendLines(merged);
  Delete_Buffer(merged);
  Update_TermWindow();
  SetCursorShape_Mouse(shape);
  return true;
}

void SetClearEnable_TermWindow(bool enable) {
  ClearingEnabled_TermWindow = enable;
  UpdateMenu_TermWindow();
}

int32_t GetLength_TermWindow() { return LineCount(); }

int32_t GetMaxLength_TermWindow() { return GetMaxRecords_BufferText(List_Shell); }

void SetMaxLength_TermWindow(int32_t lines) {
  SetMaxRecords_BufferText(List_Shell, lines);
  UpdateMenu_TermWindow();
}

void SetTitle_TermWindow(ConstStringRef title) {
  Assign_Strings(ListTitle_Shell, title);
  if (Window_TermWindow != nullptr) SetTitle_ModWindow(Window_TermWindow, ListTitle_Shell);
}

void SetDefaultTitle_TermWindow() {
  if (Window_TermWindow == nullptr) return;
  MakeDefaultTitle();
  SetTitle_ModWindow(Window_TermWindow, ListTitle_Shell);
}

// The notebook window when it is installed, else the start-up window that shows "List".
void SetWindowPos_TermWindow(int32_t top, int32_t left, int32_t height, int32_t width) {
  GraphicsWindow* const window = Window_TermWindow != nullptr ? Window_TermWindow : RootWindow_Shell;
  if (window == nullptr) return;
  WindowParameters params{};
  GetWindowParameters_ModWindow(window, params);
  if (top > 0) {
    const int32_t h = params.bottom - params.top;
    params.top = ToCoordinate(top);
    params.bottom = int16_t(std::clamp(params.top + h, -32768, 32767));
  }
  if (left > 0) {
    const int32_t w = params.right - params.left;
    params.left = ToCoordinate(left);
    params.right = int16_t(std::clamp(params.left + w, -32768, 32767));
  }
  if (height > 0) params.bottom = int16_t(std::clamp(params.top + ToCoordinate(height), -32768, 32767));
  if (width > 0) params.right = int16_t(std::clamp(params.left + ToCoordinate(width), -32768, 32767));
  SetWindowParameters_ModWindow(window, params);
}

void GetWindowParameters_TermWindow(WindowParameters& params) {
  if (Window_TermWindow != nullptr) GetWindowParameters_ModWindow(Window_TermWindow, params);
}

void EnableEditMenus_TermWindow(bool enable) {
  if (enable && EditMenu_ModMenus != 0) {
    const int16_t count = CountItems_ModMenus(EditMenu_ModMenus);
    for (int16_t item = 1; item <= count; ++item) EnableItem_ModMenus(EditMenu_ModMenus, item, true);
    SetItemProc_ModMenus(EditMenu_ModMenus, CopyItem_EditMenus, DoCopy_EditMenus);
    SetItemProc_ModMenus(EditMenu_ModMenus, PasteItem_EditMenus, DoPaste_EditMenus);
  }
  AdjustMenus_ModMenus(true);
}

void UpdateMenu_TermWindow() {
  if (Menu_TermWindow == 0) return;
  CheckItem_ModMenus(Menu_TermWindow, iClearEnable_TermWindow, ClearingEnabled_TermWindow);
  CheckItem_ModMenus(Menu_TermWindow, iLineNumbers_TermWindow, ShowLineNumbers_EditState);
  char text[64] = "Set Length... (";
  Integer_Decode(GetMaxLength_TermWindow(), text, 0);
  Concat_Strings(text, ")");
  SetItemText_ModMenus(Menu_TermWindow, iLength_TermWindow, text);
  if (FormatMenu_TermWindow != 0) {
    // Any mode but CR LF and LF writes CR, so the CR item names it.
    const int16_t marked = LineEndMode_IOBase == 2 ? 2 : LineEndMode_IOBase == 1 ? 3 : 1;
    for (int16_t item = 1; item <= 3; ++item) CheckItem_ModMenus(FormatMenu_TermWindow, item, item == marked);
  }
}

void Print_TermWindow() { DoPrint_EditMenus(); }

void InitModule_TermWindow() {
  Window_TermWindow = nullptr;
  Terminal_TermWindow = nullptr;
  Menu_TermWindow = 0;
  FormatMenu_TermWindow = 0;
  for (int16_t* item : {&iSave_TermWindow, &iSaveAs_TermWindow, &iMerge_TermWindow, &iPrint_TermWindow,
                        &iClearEnable_TermWindow, &iClear_TermWindow, &iLength_TermWindow,
                        &iLineNumbers_TermWindow, &iFont_TermWindow, &iFormat_TermWindow, &iZoomIn_TermWindow,
                        &iZoomOut_TermWindow, &iOpen_TermWindow}) {
    *item = 0;
  }
  Visible_TermWindow = false;
  InPollLoop_TermWindow = false;
  ActiveLines = 0;
  MergeName[0] = '\0';
  ShowsView = false;
  FollowsEnd = false;
  Hook_NewBottomLine_TermWindow = NewBottomLine;
  Hook_EraseScreen_TermWindow = EraseScreen;
  Hook_ForceUpdate_TermWindow = ForceUpdate;
  Hook_SetHighlight_TermWindow = SetHighlight;
  Hook_SetClearEnable_TermWindow = SetClearEnable_TermWindow;
  Hook_ClearingEnabled_TermWindow = ClearingEnabled;
  Hook_Visible_TermWindow = Visible;
  Hook_SetMaxLength_TermWindow = SetMaxLength_TermWindow;
  Hook_GetMaxLength_TermWindow = GetMaxLength_TermWindow;
  Hook_UpdateMenu_TermWindow = UpdateMenu_TermWindow;
  Hook_GetWindowParameters_TermWindow = WindowDescriptor;
}

// The window's records go with the buffer heap at the end: the notebook's
// lines must no longer be drawn into them.
void Shutdown_TermWindow() {
  if (Output_TermIO == ShowText) Output_TermIO = nullptr;
  // The window goes with the program: nothing of it may outlive the shutdown.
  if (Window_TermWindow != nullptr && List_Shell != nullptr) CloseBufferWindow_EditUtility(List_Shell);
  Terminal_TermWindow = nullptr;
  Window_TermWindow = nullptr;
}
