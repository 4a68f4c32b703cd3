/*
 * Drives printing through the print manager with one job record per program, kept in a block
 * buffer. NewJob_Printer prepares the session and page format, runs page setup once and then the
 * print dialog; StartPage_Printer opens the document and first page and builds a temporary program
 * window and graphics window over the printer's graphics context, which NewPage_Printer moves to
 * each new page and ClosePage_Printer tears down. CloseJob_Printer releases session and settings
 * but keeps the page format and its setup state. PrintRange_Printer lays text lines onto pages
 * inside the margins, and GetSettings_Printer runs the margins and font dialog.
 */
#include "appenv/Printer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "appenv/Alert.h"
#include "appenv/DialogUtils.h"
#include "appenv/GraphBase.h"
#include "appenv/ModWindow.h"
#include "appenv/Mouse.h"
#include "platform/gfx/GfxFonts.h"
#include "platform/print/PrintManager.h"
#include "platform/ui/UiMenus.h"
#include "platform/ui/UiResponder.h"
#include "runtime/BufferText.h"
#include "runtime/Decode.h"
#include "runtime/Encode.h"
#include "runtime/LongMath.h"

// Margins are fractions of the page's width or height; RepairSettings treats a size below 1 as
// never filled.
PrinterDefaults Defaults_Printer = {0.05, 0.05, 0.125, 0.05, 12, 22, true};
bool MarginsSet_Printer = false;

namespace {

GraphicsWindow* NoEditWindow() { return nullptr; }

}  // namespace

// Gives the window whose colour depth the page window takes; by default there is none.
EditWindowProc_Printer Hook_Window_EditState = NoEditWindow;

namespace {

// The two flags record which dialogs were accepted; documentOpen and pageOpen tell what must still
// be ended; port, pageWindow and programWindow exist only between StartPage_Printer and
// ClosePage_Printer.
struct PrintJob {
  bool pageSetupDone;
  bool jobConfirmed;
  GraphicsWindow* pageWindow;
  bool documentOpen;
  bool pageOpen;
  PrintSession* session;
  PrintPageFormat* pageFormat;
  PrintSettings* printSettings;
  GfxPort* port;
  BufferDescriptor* heap;
  ProgramWindow* programWindow;
  char name[32];
  BufferDescriptor* buffer;
};

PrintJob* MainJob = nullptr;

// A line beginning with this character ends the page.
constexpr char FormFeed = char(12);
constexpr int32_t MaxLine = 256;

// Beeps, then shows "Error (code) what".
void ErrorAlert(int16_t code, const char* what) {
  Beep_Alert();
  char text[128];
  char number[16] = "";
  Integer_Decode(code, number, 0);
  Assign_Strings(text, "Error (");
  Concat_Strings(text, number);
  Concat_Strings(text, ") ");
  Concat_Strings(text, ConstStringRef(what, int32_t(std::strlen(what))));
  OK_Alert(text);
}

// A size below 1 means the defaults were never filled, so all of them are reset; sizes 1 to 3 are
// raised to 4.
void RepairSettings() {
  if (Defaults_Printer.size < 1) {
    Defaults_Printer = PrinterDefaults{0.08, 0.08, 0.125, 0.1, 12, 22, true};
  } else if (Defaults_Printer.size <= 3) {
    Defaults_Printer.size = 4;
  }
}

// Creates the record once, in the first block buffer among PrintJob0 to PrintJob99 whose name is
// free; later calls reuse it. The record starts zeroed, so its pointers are null and its flags
// false.
bool MakeJobRecord() {
  if (MainJob != nullptr) return true;
  for (int32_t i = 0; i <= 99; ++i) {
    char name[32];
    char number[8] = "";
    Assign_Strings(name, "PrintJob");
    Integer_Decode(i, number, 0);
    Concat_Strings(name, number);
    if (Lookup_Buffer(name) != nullptr) continue;
    BufferDescriptor* buffer = Create_Buffer(name, BufferOrganization::block);
    if (buffer == nullptr) return false;
    void* address = nullptr;
    AllocateBlock_Buffer(buffer, int32_t(sizeof(PrintJob)), address);
    if (address == nullptr) {
      Delete_Buffer(buffer);
      return false;
    }
    std::memset(address, 0, sizeof(PrintJob));
    MainJob = static_cast<PrintJob*>(address);
    Assign_Strings(MainJob->name, name);
    MainJob->buffer = buffer;
    MainJob->heap = WorkspaceHandle_GraphBase();
    return true;
  }
  return false;
}

// Session and page format exist and the format is valid.
bool PrepareSession() {
  int16_t err;
  if (MainJob->session == nullptr) {
    err = NewSession_PrintManager(MainJob->session);
    if (err != NoErr_PrintManager) {
      MainJob->session = nullptr;
      ErrorAlert(err, "creating print session.");
      return false;
    }
  }
  if (MainJob->pageFormat == nullptr) {
    err = NewPageFormat_PrintManager(MainJob->pageFormat);
    if (err != NoErr_PrintManager) {
      MainJob->pageFormat = nullptr;
      ErrorAlert(err, "creating page format.");
      return false;
    }
    // A fresh format takes the session's defaults; on any failure it is released so the next call
    // builds it again.
    err = DefaultPageFormat_PrintManager(MainJob->session, MainJob->pageFormat);
    if (err != NoErr_PrintManager) {
      ReleasePageFormat_PrintManager(MainJob->pageFormat);
      MainJob->pageFormat = nullptr;
      ErrorAlert(err, "setting default page format.");
      return false;
    }
  }
  bool changed = false;
  err = ValidatePageFormat_PrintManager(MainJob->session, MainJob->pageFormat, changed);
  if (err != NoErr_PrintManager) {
    ReleasePageFormat_PrintManager(MainJob->pageFormat);
    MainJob->pageFormat = nullptr;
    ErrorAlert(err, "page format validation failed.");
    return false;
  }
  // A format changed by validation no longer matches what was accepted, so both dialogs must run
  // again.
  if (changed) {
    MainJob->pageSetupDone = false;
    MainJob->jobConfirmed = false;
  }
  return true;
}

bool RunPageSetup() {
  // The caller's cursor kind comes back after the dialog, so a wait cursor resumes.
  uint8_t cursor = GetCursorShape_Mouse();
  SetArrowCursor_Mouse();
  bool accepted = false;
  int16_t err = PageSetupDialog_PrintManager(MainJob->session, MainJob->pageFormat, accepted);
  SetCursorShape_Mouse(cursor);
  MainJob->pageSetupDone = accepted && err == NoErr_PrintManager;
  // Cancelling releases session and settings; the page format stays.
  if (!MainJob->pageSetupDone) CloseJob_Printer();
  return MainJob->pageSetupDone;
}

void FreePageWindows() {
  if (MainJob == nullptr) return;
  GraphicsWindow* w = MainJob->pageWindow;
  BufferDescriptor* heap = MainJob->heap;
  if (w != nullptr) {
    // Each piece goes back to the heap it came from, and tags are cleared so a stale pointer no
    // longer looks like a live window.
    if (w->ClipRegion != nullptr) DisposeRgn_Gfx(w->ClipRegion);
    w->ClipRegion = nullptr;
    for (PolylineSlot& slot : w->Polylines) {
      if (slot.Buffer != nullptr) {
        void* address = slot.Buffer;
        Deallocate_Buffer(heap, slot.BufferSize, address);
        slot.Buffer = nullptr;
        slot.BufferSize = 0;
      }
    }
    RemoveWindow_Graphics(w);
    w->Tag[0] = '\0';
    void* address = w;
    Deallocate_Buffer(heap, int32_t(sizeof(GraphicsWindow)), address);
    MainJob->pageWindow = nullptr;
  }
  if (MainJob->programWindow != nullptr) {
    MainJob->programWindow->tag[0] = '\0';
    void* address = MainJob->programWindow;
    Deallocate_Buffer(heap, int32_t(sizeof(ProgramWindow)), address);
    MainJob->programWindow = nullptr;
  }
}

// Page before document, as they nest; both flags are cleared even when nothing was open.
void EndPageAndDocument() {
  if (MainJob->pageOpen) EndPage_PrintManager(MainJob->session);
  MainJob->pageOpen = false;
  if (MainJob->documentOpen) EndDocument_PrintManager(MainJob->session);
  MainJob->documentOpen = false;
}

bool BeginPage() {
  // A session already in error opens no page; an open page is reused.
  if (SessionError_PrintManager(MainJob->session) != NoErr_PrintManager) return false;
  if (!MainJob->pageOpen) MainJob->pageOpen = BeginPage_PrintManager(MainJob->session) == NoErr_PrintManager;
  return MainJob->pageOpen;
}

// Each page has its own graphics context, so the page window is pointed at it and it becomes the
// current port.
bool TakePort() {
  GfxPort* port = nullptr;
  if (GraphicsContext_PrintManager(MainJob->session, port) != NoErr_PrintManager || port == nullptr) return false;
  MainJob->port = port;
  SetPort_Gfx(port);
  MainJob->pageWindow->Window = port;
  return true;
}

void InitPageWindow() {
  GraphicsWindow* w = MainJob->pageWindow;
  // The new port holds no window's drawing state yet, so no window is recorded as active and the
  // page window's state is reset.
  MainJob->programWindow->activeWindow = nullptr;
  SetDefaultState_Graphics(w);
  ResetWindow_Graphics(w);
  w->OutputDevice = Printer_Graphics;
}

// Asks for the highest resolution (square when the printer has one), caps it at 288 and returns it
// in multiples of 72: 600 becomes 288 and scale 4, 150 gives round(2.08) = 2. When resolutions
// cannot be reported the scale is 1 and the format is untouched; other errors give -1.
int16_t PageScale() {
  const PrintPrinter* printer = nullptr;
  int16_t err = CurrentPrinter_PrintManager(MainJob->session, printer);
  if (err != NoErr_PrintManager) return -1;
  uint32_t count = 0;
  err = ResolutionCount_PrintManager(printer, count);
  if (err == NotImplemented_PrintManager) return 1;
  if (err != NoErr_PrintManager) return -1;
  PrintResolution res{72.0, 72.0};
  err = PrinterResolution_PrintManager(printer, count == 1 ? MaxSquareResolution_PrintManager : MaxRange_PrintManager,
                                       res);
  if (err == NotImplemented_PrintManager) return 1;
  if (err != NoErr_PrintManager) return -1;
  res.hRes = std::min(res.hRes, 288.0);
  res.vRes = std::min(res.vRes, 288.0);
  SetResolution_PrintManager(MainJob->pageFormat, res);
  bool changed = false;
  ValidatePageFormat_PrintManager(MainJob->session, MainJob->pageFormat, changed);
  return int16_t(std::max(1, Round_LongMath(res.hRes / 72.0)));
}

struct PageText {
  BufferDescriptor* buffer;
  int32_t lines;
  int32_t lastLine;
  int32_t lastColumn;
  GfxRect area;
};

bool Fits(const char* text, int32_t n, int32_t width) {
  return TextWidth_Gfx(text, 0, int16_t(n)) <= width;
}

// Length of the next piece of a line too wide for the page.
int32_t PieceLength(const char* text, int32_t n, int32_t width) {
  if (n < 3) return n;
  for (int32_t k = n; k > 2; --k) {
    if (text[k - 1] == ' ' && Fits(text, k, width)) return k;
  }
  for (int32_t k = n; k > 2; --k) {
    if (Fits(text, k, width)) return k;
  }
  return 2;
}

// Prints one page from (line, column) on; false when printing ends.
bool PrintPage(const PageText& t, int32_t& line, int32_t& column, int32_t font, int32_t size) {
  GraphicsWindow* page = MainJob->pageWindow;
  SetFont_Graphics(page, font, size, 0);
  SavedPort saved{nullptr};
  if (!SetPort_Graphics(page, saved)) return false;
  GfxFontInfo info;
  GetFontInfo_Gfx(info);
  int32_t lineHeight = info.ascent + info.descent;
  int32_t linesPerPage = lineHeight > 0 ? (t.area.bottom - t.area.top) / lineHeight - 1 : 0;
  if (linesPerPage < 1 || t.lines < 1 || line > t.lines || line > t.lastLine || t.lastLine < 1) {
    EndPort_Graphics(page, saved);
    return false;
  }
  // Only the last line is cut, to lastColumn - 1 characters and at most MaxLine, so lastColumn is
  // the first column not printed.
  int32_t limit = std::clamp(t.lastColumn - 1, 0, MaxLine);
  if (line < 1) line = 1;
  if (column < 1) column = 1;
  const int32_t width = t.area.right - t.area.left;
  int32_t y = t.area.top;
  int32_t printed = 0;
  while (printed < linesPerPage && line <= t.lastLine) {
    char text[MaxLine + 1];
    Get_BufferText(t.buffer, line, StringRef(text, MaxLine - 1));
    int32_t n = Length_Strings(ConstStringRef(text, MaxLine - 1));
    if (line == t.lastLine && n > limit) n = limit;
    // column counts from 1 and skips what an earlier page already printed of this line.
    int32_t drop = std::min(column - 1, n);
    char* s = text + drop;
    n -= drop;
    // A form feed ends the page: alone on its line, the next page starts at the following line,
    // otherwise at the character after it.
    if (n > 0 && s[0] == FormFeed) {
      if (n == 1) {
        ++line;
        column = 1;
      } else {
        column += 1;
      }
      break;
    }
    // An empty line still takes a line of the page.
    if (n == 0) {
      y += lineHeight;
      ++printed;
      ++line;
      column = 1;
      continue;
    }
    if (!Defaults_Printer.wrap || Fits(s, n, width)) {
      y += lineHeight;
      MoveTo_Gfx(int16_t(t.area.left), int16_t(y));
      DrawText_Gfx(s, 0, int16_t(n));
      ++printed;
      ++line;
      column = 1;
      continue;
    }
    // consumed counts from the line's start so column can resume mid-line on the next page: 30
    // dropped and 80 drawn gives column 111.
    int32_t consumed = drop;
    while (n > 0 && printed < linesPerPage) {
      int32_t k = PieceLength(s, n, width);
      y += lineHeight;
      MoveTo_Gfx(int16_t(t.area.left), int16_t(y));
      DrawText_Gfx(s, 0, int16_t(k));
      ++printed;
      s += k;
      n -= k;
      consumed += k;
    }
    if (n > 0) {
      column = consumed + 1;
      break;
    }
    ++line;
    column = 1;
  }
  EndPort_Graphics(page, saved);
  return true;
}

}  // namespace

// MainJob is only set to null; an earlier record is not freed.
void Initialize_Printer() {
  MainJob = nullptr;
  MarginsSet_Printer = false;
  Defaults_Printer = PrinterDefaults{0.05, 0.05, 0.125, 0.05, 12, Courier_Graphics, true};
}

// The session must exist before page setup, and page setup before the print settings and dialog.
// Page setup runs only while not yet accepted for the current format. Cancelling either dialog
// closes the job and returns false.
bool NewJob_Printer() {
  if (!MakeJobRecord()) return false;
  RepairSettings();
  if (!PrepareSession()) return false;
  if (!MainJob->pageSetupDone) {
    MainJob->jobConfirmed = false;
    if (!RunPageSetup()) return false;
  }
  int16_t err;
  if (MainJob->printSettings == nullptr) {
    err = NewPrintSettings_PrintManager(MainJob->printSettings);
    if (err != NoErr_PrintManager) {
      MainJob->printSettings = nullptr;
      ReleaseSession_PrintManager(MainJob->session);
      MainJob->session = nullptr;
      ErrorAlert(err, "creating print settings.");
      return false;
    }
  }
  // Settings return to their defaults before each print dialog.
  DefaultPrintSettings_PrintManager(MainJob->session, MainJob->printSettings);
  uint8_t cursor = GetCursorShape_Mouse();
  SetArrowCursor_Mouse();
  bool accepted = false;
  err = PrintDialog_PrintManager(MainJob->session, MainJob->printSettings, MainJob->pageFormat, accepted);
  SetCursorShape_Mouse(cursor);
  MainJob->jobConfirmed = accepted && err == NoErr_PrintManager;
  if (!MainJob->jobConfirmed) CloseJob_Printer();
  return MainJob->jobConfirmed;
}

void PageSetupDialog_Printer() {
  if (!MakeJobRecord()) return;
  RepairSettings();
  if (!PrepareSession()) return;
  if (RunPageSetup()) CloseJob_Printer();
}

bool StartPage_Printer(GraphicsWindow* window) {
  if (MainJob == nullptr || MainJob->session == nullptr || MainJob->pageFormat == nullptr ||
      MainJob->printSettings == nullptr) {
    return false;
  }
  // PageScale may change the format's resolution, so it runs before the document opens.
  int16_t scale = PageScale();
  bool ok = scale > 0;
  if (ok) {
    MainJob->documentOpen =
        BeginDocument_PrintManager(MainJob->session, MainJob->printSettings, MainJob->pageFormat) == NoErr_PrintManager;
    ok = MainJob->documentOpen && BeginPage();
  }
  if (ok) {
    // Both records come zeroed from the workspace heap; the page window takes the port's bounds
    // and the program window the port's colours.
    BufferDescriptor* heap = MainJob->heap = WorkspaceHandle_GraphBase();
    GfxRegion* region = NewRgn_Gfx();
    void* pw = nullptr;
    void* gw = nullptr;
    Allocate_Buffer(heap, int32_t(sizeof(ProgramWindow)), pw);
    Allocate_Buffer(heap, int32_t(sizeof(GraphicsWindow)), gw);
    // Records not yet linked into MainJob are freed here, as FreePageWindows frees only linked
    // ones.
    if (region == nullptr || pw == nullptr || gw == nullptr) {
      if (region != nullptr) DisposeRgn_Gfx(region);
      if (pw != nullptr) Deallocate_Buffer(heap, int32_t(sizeof(ProgramWindow)), pw);
      if (gw != nullptr) Deallocate_Buffer(heap, int32_t(sizeof(GraphicsWindow)), gw);
      ok = false;
    } else {
      std::memset(pw, 0, sizeof(ProgramWindow));
      std::memset(gw, 0, sizeof(GraphicsWindow));
      ProgramWindow* program = static_cast<ProgramWindow*>(pw);
      GraphicsWindow* page = static_cast<GraphicsWindow*>(gw);
      std::memcpy(program->tag, "WIND", 4);
      program->heap = heap;
      program->root = page;
      program->outputScale = scale;
      program->depth = GetColors_ModWindow(window);
      program->zoomable = true;
      std::memcpy(page->Tag, "GRAF", 4);
      page->ClipRegion = region;
      page->Owner = program;
      MainJob->programWindow = program;
      MainJob->pageWindow = page;
      ok = TakePort();
      if (ok) {
        GfxRect bounds;
        GetPortBounds_Gfx(MainJob->port, bounds);
        program->foreColor = MainJob->port->rgbFgColor;
        program->backColor = MainJob->port->rgbBkColor;
        page->Left = bounds.left;
        page->Top = bounds.top;
        page->Right = bounds.right;
        page->Bottom = bounds.bottom;
        InitPageWindow();
      }
    }
  }
  // Any failure leaves no page window and no open page or document.
  if (!ok) {
    FreePageWindows();
    EndPageAndDocument();
  }
  return ok;
}

GraphicsWindow* PageWindow_Printer() {
  return MainJob == nullptr ? nullptr : MainJob->pageWindow;
}

bool NewPage_Printer() {
  if (MainJob == nullptr || MainJob->pageWindow == nullptr || !MainJob->documentOpen) return false;
  // The ended page's port is dropped before the next page's port is taken.
  if (MainJob->pageOpen) EndPage_PrintManager(MainJob->session);
  MainJob->pageOpen = false;
  MainJob->port = nullptr;
  if (!BeginPage() || !TakePort()) return false;
  InitPageWindow();
  return true;
}

void ClosePage_Printer() {
  if (MainJob == nullptr) return;
  EndPageAndDocument();
  MainJob->port = nullptr;
  FreePageWindows();
}

// The page format and pageSetupDone survive, so the next job skips page setup unless validation
// changes the format.
void CloseJob_Printer() {
  if (MainJob == nullptr) return;
  MainJob->jobConfirmed = false;
  if (MainJob->printSettings != nullptr) ReleasePrintSettings_PrintManager(MainJob->printSettings);
  MainJob->printSettings = nullptr;
  if (MainJob->session != nullptr) ReleaseSession_PrintManager(MainJob->session);
  MainJob->session = nullptr;
}

void PrintRange_Printer(BufferDescriptor* buffer, int32_t line, int32_t column, int32_t lastLine,
                        int32_t lastColumn, int32_t font, int32_t size) {
  if (MainJob == nullptr || !MainJob->jobConfirmed || buffer == nullptr) return;
  GfxPort* previous = GetPort_Gfx();
  // Only a text buffer has numbered lines to print.
  if (GetOrganization_Buffer(buffer) != BufferOrganization::text) {
    OK_Alert("Only text buffers can be printed.");
    return;
  }
  PageText t;
  t.buffer = buffer;
  t.lines = RecordCount_BufferText(buffer);
  // lastLine is clamped to the buffer; an empty range starts nothing.
  t.lastLine = std::min(lastLine, t.lines);
  t.lastColumn = lastColumn;
  if (t.lines < 1 || line > t.lastLine || t.lastLine < 1) return;
  if (!StartPage_Printer(Hook_Window_EditState())) return;
  if (MainJob->port == nullptr) {
    OK_Alert("Printer port is NIL!");
    ClosePage_Printer();
    CloseJob_Printer();
    SetPort_Gfx(previous);
    return;
  }
  GfxRect r;
  GetPortBounds_Gfx(MainJob->port, r);
  int32_t height = std::abs(r.bottom - r.top);
  int32_t width = std::abs(r.right - r.left);
  // Margins are truncated fractions of the port size: with height 792, a top of 0.125 gives 99 and
  // a bottom of 0.05 gives 39.
  t.area.top = int16_t(r.top + Trunc_LongMath(Defaults_Printer.top * height));
  t.area.bottom = int16_t(r.bottom - Trunc_LongMath(Defaults_Printer.bottom * height));
  t.area.left = int16_t(r.left + Trunc_LongMath(Defaults_Printer.left * width));
  t.area.right = int16_t(r.right - Trunc_LongMath(Defaults_Printer.right * width));
  bool first = true;
  bool printed = false;
  // Each pass prints one page; PrintPage advances line and column, and every page after the first
  // needs a new page.
  while (line <= t.lastLine) {
    if (!first && !NewPage_Printer()) break;
    first = false;
    if (!PrintPage(t, line, column, font, size)) break;
    printed = true;
  }
  if (printed) {
    ClosePage_Printer();
  } else {
    // Not even one line fits the page: the document is thrown away with the
    // session rather than printed as a blank page.
    FreePageWindows();
    MainJob->pageOpen = false;
    MainJob->documentOpen = false;
    MainJob->port = nullptr;
  }
  // Each range uses its own job: the session is released whatever happened, and the caller's port
  // is restored.
  CloseJob_Printer();
  SetPort_Gfx(previous);
}

void PrintBuffer_Printer(BufferDescriptor* buffer, int32_t font, int32_t size) {
  // The largest int32 at both ends prints the whole buffer, the last line cut at MaxLine
  // characters.
  PrintRange_Printer(buffer, 1, 1, 2147483647, 2147483647, font, size);
}

namespace {

std::string RealText(double x) {
  char text[32] = "";
  Fixed_Decode(x, text, 6, 3);
  return std::string(text, size_t(Length_Strings(text)));
}

std::string IntText(int32_t x) {
  char text[32] = "";
  Integer_Decode(x, text, 0);
  return std::string(text, size_t(Length_Strings(text)));
}

// Working copy of every dialog value, so a refused or cancelled dialog can hand back what it was
// given.
struct SettingsValues {
  bool flag1, flag2;
  int32_t rows, cols, font, size;
  double left, right, top, bottom, extra;
};

void ShowFontName(ModalQuestion& q, int32_t font) {
  char name[256];
  GetFontName_GfxFonts(int16_t(font), name, 255);
  SetItemText_UiResponder(q.items, 10, name);
}

// A temporary hierarchical menu with id 32767 lists the fonts, checks the current one (or the
// first when none matches) and pops up at item 10's position; the low 16 bits of the result are
// the chosen item.
void FontMenu(ModalQuestion& q, int32_t& font) {
  UiMenuRef menu = NewMenu_UiMenus(32767, "Fonts");
  if (menu == 0) return;
  AppendFontNames_UiMenus(menu);
  int16_t n = CountMenuItems_UiMenus(menu);
  int16_t marked = 1;
  for (int16_t i = 1; i <= n; ++i) {
    if (GetFNum_GfxFonts(GetMenuItemText_UiMenus(menu, i).c_str()) == font) {
      marked = i;
      break;
    }
  }
  CheckMenuItem_UiMenus(menu, marked, true);
  InsertMenu_UiMenus(menu, InsertHierarchical_UiMenus);
  const ModalItem* item = q.items.size() >= 10 ? &q.items[9] : nullptr;
  int16_t top = item != nullptr ? int16_t(item->top - 1) : 0;
  int16_t left = item != nullptr ? item->left : 0;
  int32_t result = PopUpMenuSelect_UiMenus(menu, top, left, marked);
  int16_t chosen = int16_t(result & 0xFFFF);
  if (chosen >= 1 && chosen <= n) font = GetFNum_GfxFonts(GetMenuItemText_UiMenus(menu, chosen).c_str());
  DeleteMenu_UiMenus(32767);
  DisposeMenu_UiMenus(menu);
}

// Reads a field; an empty one keeps its value. False when the text is not a
// whole number in range.
// A refused field comes selected for mending.
bool ReadReal(ModalQuestion& q, int16_t item, double& value) {
  std::string s = ItemText_UiResponder(q.items, item);
  if (s.empty()) return true;
  double x = 0.0;
  // A non-negative result of Real_Encode is taken as refusal, as is a negative value or NaN.
  if (Real_Encode(ConstStringRef(s.c_str(), int32_t(s.size())), x) >= 0 || !(x >= 0.0)) {
    q.selectItem = item;
    return false;
  }
  value = x;
  return true;
}

bool ReadInt(ModalQuestion& q, int16_t item, int32_t& value) {
  std::string s = ItemText_UiResponder(q.items, item);
  if (s.empty()) return true;
  int32_t x = 0;
  // Zero and negative numbers are refused as well.
  if (Integer_Encode(ConstStringRef(s.c_str(), int32_t(s.size())), x) >= 0 || x <= 0) {
    q.selectItem = item;
    return false;
  }
  value = x;
  return true;
}

}  // namespace

bool GetSettings_Printer(bool withRowsCols, bool withExtra, ConstStringRef title1, ConstStringRef title2,
                         bool& flag1, bool& flag2, int32_t& rows, int32_t& cols, int32_t& font, int32_t& size,
                         double& left, double& right, double& top, double& bottom, double& extra) {
  // Dialog 2003 by default, 2005 with rows and columns, one more with the extra field; that field
  // is item 24 after rows and columns, else 20.
  int16_t id = int16_t((withRowsCols ? 2005 : 2003) + (withExtra ? 1 : 0));
  const int16_t extraItem = withRowsCols ? 24 : 20;
  ModalQuestion q;
  if (!NewDialog_UiResponder(id, QuestionKind::dialog, q)) return false;
  const SettingsValues saved{flag1, flag2, rows, cols, font, size, left, right, top, bottom, extra};
  SettingsValues v = saved;
  std::string t1(title1.Chars, size_t(Length_Strings(title1)));
  std::string t2(title2.Chars, size_t(Length_Strings(title2)));
  // An empty title hides its checkbox.
  ShowItem_UiResponder(q.items, 4, !t1.empty());
  ShowItem_UiResponder(q.items, 5, !t2.empty());
  SetItemText_UiResponder(q.items, 4, t1);
  SetItemText_UiResponder(q.items, 5, t2);
  SetItemValue_UiResponder(q.items, 4, v.flag1 ? 1 : 0);
  SetItemValue_UiResponder(q.items, 5, v.flag2 ? 1 : 0);
  SetItemText_UiResponder(q.items, 7, IntText(v.size));
  ShowFontName(q, v.font);
  SetItemText_UiResponder(q.items, 12, RealText(v.left));
  SetItemText_UiResponder(q.items, 14, RealText(v.right));
  SetItemText_UiResponder(q.items, 16, RealText(v.top));
  SetItemText_UiResponder(q.items, 18, RealText(v.bottom));
  if (withRowsCols) {
    SetItemText_UiResponder(q.items, 20, IntText(v.rows));
    SetItemText_UiResponder(q.items, 22, IntText(v.cols));
  }
  if (withExtra) SetItemText_UiResponder(q.items, extraItem, RealText(v.extra));
  SetItemProc_DialogUtils(q, 1, OutlineButtonUPP_DialogUtils);
  uint8_t cursor = GetCursorShape_Mouse();
  SetArrowCursor_Mouse();
  bool result = false;
  // Returning true ends the dialog. Item 1 accepts only when every field reads and the margins
  // leave room; item 2 cancels; items 4 and 5 toggle their checkboxes; item 9 picks the font.
  q.itemHit = [&](int16_t item, ModalQuestion& state) -> bool {
    switch (item) {
      case 1: {
        SettingsValues n = v;
        bool good = ReadInt(state, 7, n.size) && ReadReal(state, 12, n.left) && ReadReal(state, 14, n.right) &&
                    ReadReal(state, 16, n.top) && ReadReal(state, 18, n.bottom);
        if (good && withRowsCols) good = ReadInt(state, 20, n.rows) && ReadInt(state, 22, n.cols);
        if (good && withExtra) good = ReadReal(state, extraItem, n.extra);
        if (!good) {
          Beep_Alert();
          return false;
        }
        n.flag1 = ItemValue_UiResponder(state.items, 4) != 0;
        n.flag2 = ItemValue_UiResponder(state.items, 5) != 0;
        // Margins plus 1% must fit the page: 0.5 and 0.5 give 1.01 and are refused; 0.45 and 0.5
        // give 0.96 and pass.
        if (1.01 * (n.left + n.right) > 1.0) {
          Beep_Alert();
          OK_Alert("Horizontal page dimension is too small !");
          return false;
        }
        if (1.01 * (n.top + n.bottom) > 1.0) {
          Beep_Alert();
          OK_Alert("Vertical page dimension is too small !");
          return false;
        }
        v = n;
        result = true;
        return true;
      }
      case 2:
        v = saved;
        result = false;
        return true;
      case 4:
        SetItemValue_UiResponder(state.items, 4, ItemValue_UiResponder(state.items, 4) != 0 ? 0 : 1);
        return false;
      case 5:
        SetItemValue_UiResponder(state.items, 5, ItemValue_UiResponder(state.items, 5) != 0 ? 0 : 1);
        return false;
      case 9:
        FontMenu(state, v.font);
        ShowFontName(state, v.font);
        return false;
      default:
        return false;
    }
  };
  ModalAnswer answer = Ask_UiResponder(q);
  // An answer of item 0 counts as cancelled; the outputs then get back their given values.
  if (answer.item == 0) result = false;
  if (!result) v = saved;
  SetCursorShape_Mouse(cursor);
  flag1 = v.flag1;
  flag2 = v.flag2;
  rows = v.rows;
  cols = v.cols;
  font = v.font;
  size = v.size;
  left = v.left;
  right = v.right;
  top = v.top;
  bottom = v.bottom;
  extra = v.extra;
  return result;
}

bool SetMargins_Printer() {
  RepairSettings();
  // Only the first checkbox, text wrapping, is shown; rows, columns and the extra field are not in
  // this dialog.
  bool flag1 = Defaults_Printer.wrap;
  bool flag2 = false;
  int32_t rows = 0, cols = 0;
  int32_t font = Defaults_Printer.font;
  int32_t size = Defaults_Printer.size;
  double left = Defaults_Printer.left, right = Defaults_Printer.right;
  double top = Defaults_Printer.top, bottom = Defaults_Printer.bottom;
  double extra = 0.0;
  bool ok = GetSettings_Printer(false, false, "Text Wrapping", "", flag1, flag2, rows, cols, font, size, left,
                                right, top, bottom, extra);
  if (ok) {
    Defaults_Printer.wrap = flag1;
    Defaults_Printer.font = font;
    Defaults_Printer.size = size;
    Defaults_Printer.left = left;
    Defaults_Printer.right = right;
    Defaults_Printer.top = top;
    Defaults_Printer.bottom = bottom;
    MarginsSet_Printer = true;
  }
  // Repairs again, since the dialog accepts sizes from 1 to 3.
  RepairSettings();
  return ok;
}
