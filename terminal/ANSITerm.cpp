/*
 * Character terminals drawn into windows. Each TerminalRecord lives in a named heap buffer and is
 * listed in Living, and every public operation first checks a pointer against that list. Written
 * text collects in pending and is drawn at the cursor cell by Update_ANSITerm. Cursor moves,
 * drawing and queries call Update_ANSITerm first, so buffered text lands where it was written.
 * SetSize_ANSITerm measures the font and DECSTBM_ANSITerm derives the cell grid and textRect from
 * the window bounds. The cursor is an XOR inversion tracked by cursorDrawn, and messages borrow
 * textTop, row and column, which EndMessage_ANSITerm puts back.
 */
#include "terminal/ANSITerm.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "appenv/MacEnv.h"
#include "appenv/ModWindow.h"
#include "appenv/Shell.h"
#include "platform/display/DisplayScreen.h"
#include "platform/sys/SysServices.h"
#include "platform/ui/UiEvents.h"
#include "platform/ui/UiScrollBars.h"
#include "terminal/ANSIEvents.h"
#include "terminal/EditState.h"
#include "terminal/ScrollBars.h"

// ResetState restores these four start values on each InitModule_ANSITerm and Initialize_ANSITerm.
uint8_t CursorShape_ANSITerm = BlockCursor_ANSITerm;
bool EnableApplicationMode_ANSITerm = true;
bool ReportFrontClick_ANSITerm = true;
bool ProcessingKeyWindow_ANSITerm = false;

namespace {

// Compared four bytes long, both in a record's tag and in the heap mark, so no terminating zero
// takes part.
constexpr char TerminalTag[] = "ANSI";
// Enter_Buffer finds the same buffer again by this name on a later start.
constexpr char HeapName[] = "ANSITerm.Heap";
// Side insets of the text area, in pixels.
constexpr int32_t InsetLeft = 5;
constexpr int32_t InsetRight = 2;
constexpr int32_t InsetTop = 3;
// A window font up to this size leaves room for the message strip.
constexpr int32_t LargestStripFont = 14;

// Stays null until Initialize_ANSITerm finds or makes the heap; Create_ANSITerm makes no terminal
// while it is null.
BufferDescriptor* TerminalHeap = nullptr;
// Tick count at which the next blink inversion is due; one value is shared by all terminals.
uint32_t BlinkTime = 0;
// Every terminal alive, so that a window can be led to its terminal also when
// its reference value belongs to another owner.
std::vector<TerminalRecord*> Living;

// The terminals live in the heap: when the heap goes, so do they. Whether the
// heap found is the one they live in is told by the mark written into its tag
// when it was taken, never by its address, which a heap made anew may share.
// A buffer is made with a cleared tag, and every heap taken gets a number of
// its own.
struct HeapMark {
  char tag[4];
  // Matched against HeapGeneration, so a mark written under an earlier count fails CarriesMark.
  uint32_t generation;
};
uint32_t HeapGeneration = 0;

// Reads exactly sizeof mark bytes of the tag field, then requires both the tag and the current
// generation to match.
bool CarriesMark(BufferDescriptor* heap) {
  HeapMark mark{};
  GetTagField_Buffer(heap, &mark, int32_t(sizeof mark));
  return std::memcmp(mark.tag, TerminalTag, sizeof mark.tag) == 0 && mark.generation == HeapGeneration;
}

// The pre-increment gives each mark taken in this run a number of its own, and CarriesMark accepts
// only the latest.
void Mark(BufferDescriptor* heap) {
  HeapMark mark{};
  std::memcpy(mark.tag, TerminalTag, sizeof mark.tag);
  mark.generation = ++HeapGeneration;
  SetTagField_Buffer(heap, &mark, int32_t(sizeof mark));
}

// A linear search of Living, with null refused first; a stale or foreign pointer fails it, and its
// memory is never read.
bool IsLiving(const TerminalRecord* terminal) {
  return terminal != nullptr && std::find(Living.begin(), Living.end(), terminal) != Living.end();
}

// The terminal's window becomes the port; the previous one is given back.
GfxPort* EnterPort(const TerminalRecord* terminal) {
  // Each caller passes the returned port back to SetPort_Gfx before it returns.
  GfxPort* const saved = GetPort_Gfx();
  SetPortWindowPort_UiWindows(terminal->macWindow);
  return saved;
}

// The size is rounded half up: TextSize 10 with FontFactor_MacEnv 1.25 gives 12.5 + 0.5 = 13. Face
// 0 is plain text.
void ApplyFont(const TerminalRecord* terminal) {
  const GraphicsWindow* w = terminal->window;
  TextFont_Gfx(int16_t(w->Font));
  TextSize_Gfx(int16_t(w->TextSize * FontFactor_MacEnv + 0.5));
  TextFace_Gfx(0);
}

// A column equal to columns still counts, so the cursor just past the last cell of a full line is
// drawn. The row must lie above scrollBottom.
bool CursorInside(const TerminalRecord* t) {
  return t->column >= 0 && t->column <= t->columns && t->row >= 0 && t->row < t->scrollBottom;
}

// The cell is in pixels: textLeft 10, charWidth 7 and column 3 give left 31 and right 38. The
// fields go top, left, bottom, right.
GfxRect CellRect(const TerminalRecord* t) {
  const int32_t left = t->textLeft + t->charWidth * t->column;
  const int32_t top = t->textTop + t->lineHeight * t->row;
  return GfxRect{int16_t(top), int16_t(left), int16_t(top + t->lineHeight), int16_t(left + t->charWidth)};
}

// Both shapes invert pixels, so drawing the same cell twice restores it; cursorDrawn toggles on
// that. The bar sits one pixel left of the cell.
void DrawCursor(const TerminalRecord* t) {
  const GfxRect cell = CellRect(t);
  if (CursorShape_ANSITerm == BarCursor_ANSITerm) {
    GfxPenState pen;
    GetPenState_Gfx(pen);
    PenNormal_Gfx();
    PenMode_Gfx(PatXor_Gfx);
    MoveTo_Gfx(int16_t(cell.left - 1), cell.top);
    LineTo_Gfx(int16_t(cell.left - 1), int16_t(cell.bottom - 1));
    SetPenState_Gfx(pen);
  } else {
    InvertRect_Gfx(cell);
  }
}

// The rows top..bottom of the text area moved by n lines (down when n > 0).
void ScrollRows(TerminalRecord* t, int32_t fromRow, int32_t lines) {
  // Starts from textRect, so the scroll never passes the bottom of the scroll region. A start row
  // at or below that bottom does nothing.
  GfxRect r = t->textRect;
  r.top = int16_t(t->textTop + t->lineHeight * fromRow);
  if (r.top >= r.bottom) return;
  GfxPort* const saved = EnterPort(t);
  ScrollRect_Gfx(r, 0, int16_t(lines * t->lineHeight), nullptr);
  SetPort_Gfx(saved);
}

GfxRect PortRect(const TerminalRecord* t) {
  GfxRect r;
  GetWindowPortBounds_UiWindows(t->macWindow, r);
  return r;
}

// The message strip runs beside the horizontal scroll bar up to its left
// end; a bar that leaves the strip too little room is covered by it up to
// the vertical bar's column.
constexpr int32_t NarrowestStrip = 120;

// With a bar whose left end is 100 pixels from the port's left edge, 100 < 120 and the strip
// covers the bar.
bool StripCoversBar(const TerminalRecord* t) {
  if (!HasMessageStrip_ANSITerm(t) || t->horizontalScrollBar == nullptr) return false;
  GfxRect bar;
  GetControlBounds_UiScrollBars(t->horizontalScrollBar, bar);
  return bar.left - PortRect(t).left < NarrowestStrip;
}

// Without a bar, the strip ends one pixel past the vertical bar's column. When it covers the bar,
// it ends at that column. Otherwise it ends where the bar begins.
int32_t StripRight(const TerminalRecord* t) {
  const GfxRect port = PortRect(t);
  if (t->horizontalScrollBar == nullptr) return port.right - ScrollBarWidth_ANSITerm + 1;
  if (StripCoversBar(t)) return port.right - ScrollBarWidth_ANSITerm;
  GfxRect bar;
  GetControlBounds_UiScrollBars(t->horizontalScrollBar, bar);
  return bar.left;
}

// Only the console terminal publishes its width to the edit state.
void SetEditorWidth(const TerminalRecord* t, int32_t width) {
  if (t == Console_EditState) WindowWidth_EditState = width;
}

// What the application environment reads of a terminal: the key code of the
// next event. Without a display nobody can answer a wait, so an empty queue
// there gives "other key" at once.
uint8_t InputForEnvironment(TerminalRecord* terminal) {
  // A null terminal means the console.
  if (terminal == nullptr) terminal = Console_EditState;
  // A headless display with nothing to deliver would wait forever, so "other key" is answered at
  // once.
  if (terminal == nullptr || (Backend_DisplayScreen() == DisplayBackend::headless && !Poll_ANSITerm())) {
    return OtherKey_ANSIBase;
  }
  EventKeyCode code = NoEvent_ANSIBase;
  char character = 0;
  Input_ANSITerm(terminal, code, character);
  return code;
}

// The parameter is unused because the flush covers every terminal.
void FlushForEnvironment(TerminalRecord*) { Flush_ANSITerm(); }

// The terminal is checked against Living before its resizeProc is called.
void RunResizeProc(TerminalRecord* terminal) {
  if (IsLiving(terminal) && terminal->resizeProc != nullptr) terminal->resizeProc(terminal);
}

void ResetState() {
  CursorShape_ANSITerm = BlockCursor_ANSITerm;
  EnableApplicationMode_ANSITerm = true;
  ReportFrontClick_ANSITerm = true;
  ProcessingKeyWindow_ANSITerm = false;
  // Also clears the event module's re-delivery, dragging and window state.
  InitModule_ANSIEvents();
}

}  // namespace

void InitModule_ANSITerm() {
  ResetState();
  // The heap of an earlier start goes with the memory it lived in: a terminal
  // is made only once Initialize_ANSITerm has found or made the heap again.
  TerminalHeap = nullptr;
  Living.clear();
  // These hooks are how the application environment reaches terminals without depending on this
  // module.
  Hook_Initialize_ANSITerm = Initialize_ANSITerm;
  Hook_Input_ANSITerm = InputForEnvironment;
  Hook_Flush_ANSITerm = FlushForEnvironment;
  Hook_SetSize_ANSITerm = SetSize_ANSITerm;
  Hook_EDc_ANSITerm = EDc_ANSITerm;
  Hook_ResizeProc_ANSITerm = RunResizeProc;
  Hook_InitModule_ScrollBars = InitModule_ScrollBars;
}

bool Initialize_ANSITerm() {
  ResetState();
  BufferDescriptor* const heap = Enter_Buffer(HeapName, BufferOrganization::heap);
  // A heap made anew holds none of the terminals known before.
  if (heap == nullptr || !CarriesMark(heap)) {
    Living.clear();
    // Only a heap that exists can be marked; a null heap makes Initialize_ANSITerm return false.
    if (heap != nullptr) Mark(heap);
  }
  TerminalHeap = heap;
  return TerminalHeap != nullptr;
}

TerminalRecord* TerminalOfWindow_ANSITerm(UiWindowRef window) {
  if (!IsValidWindow_UiWindows(window)) return nullptr;
  // Only a terminal made here and still open is looked into: the reference
  // value may belong to another owner or outlive the record.
  TerminalRecord* const record = static_cast<TerminalRecord*>(GetWRefCon_UiWindows(window));
  // IsLiving comes first, so the tag is read only from a record known to be allocated here.
  if (!IsLiving(record) || std::memcmp(record->tag, TerminalTag, 4) != 0) return nullptr;
  return record;
}

GraphicsWindow* GraphicsWindowOf_ANSITerm(UiWindowRef window) {
  // Compares macWindow rather than the window's reference value, so windows whose reference value
  // belongs to another owner are found too.
  if (window == 0) return nullptr;
  for (TerminalRecord* t : Living) {
    if (t->macWindow == window) return t->window;
  }
  return nullptr;
}

bool IsOpen_ANSITerm(const TerminalRecord* terminal) { return IsLiving(terminal); }

TerminalRecord* Create_ANSITerm(bool hasScrollBars, GraphicsWindow* window) {
  if (window == nullptr || TerminalHeap == nullptr) return nullptr;
  const UiWindowRef macWindow = GetMacWindow_ModWindow(window);
  if (macWindow == 0) return nullptr;
  void* address = nullptr;
  Allocate_Buffer(TerminalHeap, int32_t(sizeof(TerminalRecord)), address);
  if (address == nullptr) return nullptr;
  // The record is zeroed, and only the fields below get start values that differ from zero.
  std::memset(address, 0, sizeof(TerminalRecord));
  TerminalRecord* t = static_cast<TerminalRecord*>(address);
  std::memcpy(t->tag, TerminalTag, 4);
  t->macWindow = macWindow;
  t->window = window;
  // Mouse positions count from 1.
  t->mouseRow = 1;
  t->mouseColumn = 1;
  // -1 means no message is being written (EndMessage_ANSITerm tests it).
  t->savedTextTop = -1;
  t->cursorVisible = true;
  t->windowChanged = true;
  t->keypadApplicationMode = true;
  t->hasScrollBars = hasScrollBars;
  t->verticalScale = 1.0;
  // Listed before SGR_ANSITerm and SetSize_ANSITerm run, because both return at once for a
  // terminal not in Living.
  Living.push_back(t);
  // Sets the blink time to now, so the first blink is due at once.
  BlinkTime = Tick_Count();
  SGR_ANSITerm(t, Normal_ANSITerm);
  SetSize_ANSITerm(t);
  return t;
}

void Close_ANSITerm(TerminalRecord*& terminal) {
  if (!IsLiving(terminal)) return;
  // The cursor is erased while the terminal is still living, because CursorHide_ANSITerm returns
  // for one that is not.
  CursorHide_ANSITerm(terminal);
  // Clearing the tag makes TerminalOfWindow_ANSITerm refuse the block even if its memory is read
  // later.
  terminal->tag[0] = 0;
  // A reference value left pointing at freed memory would pass for a
  // terminal again once the block is reused.
  if (IsValidWindow_UiWindows(terminal->macWindow) && GetWRefCon_UiWindows(terminal->macWindow) == terminal) {
    SetWRefCon_UiWindows(terminal->macWindow, nullptr);
  }
  // find cannot miss here, because IsLiving succeeded above.
  Living.erase(std::find(Living.begin(), Living.end(), terminal));
  void* address = terminal;
  Deallocate_Buffer(TerminalHeap, int32_t(sizeof(TerminalRecord)), address);
  // The caller's pointer is nulled through the reference parameter.
  terminal = nullptr;
}

void SetSize_ANSITerm(TerminalRecord* terminal) {
  if (!IsLiving(terminal)) return;
  // Pending text is drawn at the old metrics before they change.
  Update_ANSITerm(terminal);
  GfxPort* const saved = EnterPort(terminal);
  ApplyFont(terminal);
  GetFontInfo_Gfx(terminal->fontInfo);
  // Height and width are at least 1, so the divisions in DECSTBM_ANSITerm never divide by zero.
  terminal->lineHeight = std::max(1, terminal->fontInfo.ascent + terminal->fontInfo.descent);
  terminal->charWidth = std::max<int32_t>(1, CharWidth_Gfx('M'));
  SetPort_Gfx(saved);
  // A bottom of 32767 is cut down to the rows that fit, giving a region covering the whole window.
  DECSTBM_ANSITerm(terminal, 1, 32767);
  terminal->windowChanged = true;
  if (terminal == Console_EditState) {
    WindowWidth_EditState = terminal->columns;
    WindowHeight_EditState = terminal->rows;
    // The band is capped at a third of the rows: 40 rows allow at most 13.
    if (WindowBandSize_EditState > terminal->rows / 3) WindowBandSize_EditState = terminal->rows / 3;
  }
}

void DECSTBM_ANSITerm(TerminalRecord* terminal, int32_t top, int32_t bottom) {
  // Rows count from 1. A top of 0 or less, or a top not above the bottom, is ignored, so a one-row
  // region is refused.
  if (!IsLiving(terminal) || top <= 0 || top >= bottom) return;
  CursorHide_ANSITerm(terminal);
  terminal->scrollTop = top;
  terminal->scrollBottom = bottom;
  terminal->savedTextTop = -1;
  int32_t left, right, areaTop, areaBottom;
  // With scroll bars the area is the port minus the bars; without them it is the graphics window's
  // own bounds.
  if (terminal->hasScrollBars) {
    const GfxRect port = PortRect(terminal);
    left = port.left;
    right = port.right - ScrollBarWidth_ANSITerm;
    areaTop = port.top;
    areaBottom = port.bottom - ScrollBarWidth_ANSITerm;
  } else {
    const GraphicsWindow* w = terminal->window;
    left = w->Left;
    right = w->Right;
    areaTop = w->Top;
    areaBottom = w->Bottom;
  }
  terminal->textLeft = left + InsetLeft;
  terminal->textRight = right - InsetRight;
  // A region starting below row 1 moves textTop down by (top - 1) lines.
  terminal->textTop = areaTop + InsetTop + (top - 1) * terminal->lineHeight;
  terminal->textBottom = areaBottom;
  const int32_t height = std::max(0, terminal->textBottom - terminal->textTop);
  const int32_t width = std::max(0, terminal->textRight - terminal->textLeft);
  terminal->rows = height / terminal->lineHeight;
  // One pixel is kept back and the result is capped: a width of 500 at charWidth 7 gives 499 / 7 =
  // 71 columns.
  terminal->columns = std::min(MaxColumns_ANSITerm, std::max(0, width - 1) / terminal->charWidth);
  if (terminal->scrollBottom > terminal->rows) terminal->scrollBottom = terminal->rows;
  // The left edge is one pixel left of textLeft, so the bar cursor of column 0, drawn at cell.left
  // - 1, stays inside.
  terminal->textRect = GfxRect{int16_t(terminal->textTop), int16_t(terminal->textLeft - 1),
                               int16_t(terminal->textTop + terminal->lineHeight * terminal->scrollBottom),
                               int16_t(terminal->textRight)};
}

void Update_ANSITerm(TerminalRecord* terminal) {
  if (!IsLiving(terminal)) return;
  GfxPort* const saved = EnterPort(terminal);
  const int32_t baseline = terminal->textTop + terminal->lineHeight * terminal->row + terminal->fontInfo.ascent;
  int32_t x = terminal->textLeft;
  int32_t skip = 0;
  // A negative column hides that many leading characters: at column -3 with 5 pending, 2 are drawn
  // at textLeft and the column becomes 2.
  if (terminal->column > 0) {
    x += terminal->charWidth * terminal->column;
  } else {
    skip = -terminal->column;
  }
  if (terminal->pendingCount > skip) {
    // A drawn cursor is inverted off first, so the text does not mix with its XOR pixels.
    // cursorDrawn turns false, and the cursor is shown again by CursorShow_ANSITerm.
    if (terminal->cursorDrawn) InvertCursor_ANSITerm(terminal);
    ApplyFont(terminal);
    // textMode 4, set by SGR_ANSITerm for Inverse_ANSITerm, draws the text inverted.
    TextMode_Gfx(int16_t(terminal->textMode == 4 ? NotSrcCopy_Gfx : SrcCopy_Gfx));
    MoveTo_Gfx(int16_t(x), int16_t(baseline));
    DrawText_Gfx(terminal->pending, int16_t(skip), int16_t(terminal->pendingCount - skip));
  }
  terminal->column += terminal->pendingCount;
  terminal->pendingCount = 0;
  SetPort_Gfx(saved);
}

void Write_ANSITerm(TerminalRecord* terminal, ConstStringRef text) {
  if (!IsLiving(terminal)) return;
  // Stops at High or at the first zero character, whichever comes first.
  for (int32_t i = 0; i <= text.High && text.Chars[i] != 0; ++i) {
    // A full buffer of 256 is drawn before the next character is added.
    if (terminal->pendingCount == PendingSize_ANSITerm) Update_ANSITerm(terminal);
    char c = text.Chars[i];
    // Tab is shown as '_', and every other control character becomes character 8.
    if (uint8_t(c) < 32) c = c == '\t' ? '_' : char(8);
    terminal->pending[terminal->pendingCount++] = c;
  }
}

void SGR_ANSITerm(TerminalRecord* terminal, int32_t rendition) {
  if (!IsLiving(terminal)) return;
  // Text written before keeps the rendition it was written in.
  Update_ANSITerm(terminal);
  CursorHide_ANSITerm(terminal);
  GfxPort* const saved = EnterPort(terminal);
  RGBColor back = terminal->window->BackColor;
  // Highlighting changes only the background color. Inverse switches textMode and the back
  // pattern. The foreground is white over a dark background and black otherwise.
  if (rendition == Highlighted_ANSITerm) back = HiliteColor_Graphics;
  terminal->textMode = rendition == Inverse_ANSITerm ? 4 : 0;
  BackPat_Gfx(rendition == Inverse_ANSITerm ? BlackPattern_Gfx : WhitePattern_Gfx);
  RGBBackColor_Gfx(back);
  RGBForeColor_Gfx(ColorLessThanThreshold_Graphics(back) ? White_Graphics : Black_Graphics);
  SetPort_Gfx(saved);
}

void IL_ANSITerm(TerminalRecord* terminal, int32_t n) {
  // Works only with the cursor row inside the scroll region. Lines are opened by scrolling from
  // that row down; the column is kept.
  if (!IsLiving(terminal) || n <= 0 || terminal->row >= terminal->scrollBottom) return;
  Update_ANSITerm(terminal);
  CursorHide_ANSITerm(terminal);
  ScrollRows(terminal, terminal->row, n);
}

void DL_ANSITerm(TerminalRecord* terminal, int32_t n) {
  if (!IsLiving(terminal) || n <= 0 || terminal->row >= terminal->scrollBottom) return;
  Update_ANSITerm(terminal);
  CursorHide_ANSITerm(terminal);
  ScrollRows(terminal, terminal->row, -n);
  // Unlike IL_ANSITerm, this also moves the cursor to column 0.
  terminal->column = 0;
}

void CUF_ANSITerm(TerminalRecord* terminal, int32_t n) {
  if (!IsLiving(terminal)) return;
  Update_ANSITerm(terminal);
  CursorHide_ANSITerm(terminal);
  // No upper bound is applied; CursorInside then just stops the cursor from being drawn.
  terminal->column += n;
}

void CUB_ANSITerm(TerminalRecord* terminal, int32_t n) {
  if (!IsLiving(terminal)) return;
  Update_ANSITerm(terminal);
  CursorHide_ANSITerm(terminal);
  terminal->column = std::max(0, terminal->column - n);
}

void CUP_ANSITerm(TerminalRecord* terminal, int32_t row, int32_t column) {
  if (!IsLiving(terminal)) return;
  Update_ANSITerm(terminal);
  CursorHide_ANSITerm(terminal);
  // Both coordinates are clamped into the region: row 0 gives row 0, and row 99 with scrollBottom
  // 24 gives row 23.
  terminal->row = std::clamp(row, 1, std::max(1, terminal->scrollBottom)) - 1;
  terminal->column = std::clamp(column, 1, std::max(1, terminal->columns)) - 1;
}

void GetCUP_ANSITerm(TerminalRecord* terminal, int32_t& row, int32_t& column) {
  if (!IsLiving(terminal)) return;
  // Pending text is drawn first, so the column reported includes it.
  Update_ANSITerm(terminal);
  row = terminal->row + 1;
  column = terminal->column + 1;
}

void GetMouseCUP_ANSITerm(TerminalRecord* terminal, int32_t& row, int32_t& column) {
  if (!IsLiving(terminal)) return;
  row = terminal->mouseRow;
  column = terminal->mouseColumn;
}

void IND_ANSITerm(TerminalRecord* terminal) {
  if (!IsLiving(terminal)) return;
  Update_ANSITerm(terminal);
  CursorHide_ANSITerm(terminal);
  if (terminal->row + 1 < terminal->scrollBottom) {
    ++terminal->row;
  } else {
    // At the last region row, everything from row 0 scrolls up one line and the row stays.
    ScrollRows(terminal, 0, -1);
  }
}

void NEL_ANSITerm(TerminalRecord* terminal) {
  if (!IsLiving(terminal)) return;
  IND_ANSITerm(terminal);
  terminal->column = 0;
}

void ELe_ANSITerm(TerminalRecord* terminal) {
  if (!IsLiving(terminal)) return;
  Update_ANSITerm(terminal);
  // Spans from the cursor cell to the right edge of textRect.
  GfxRect r = CellRect(terminal);
  r.right = terminal->textRect.right;
  GfxPort* const saved = EnterPort(terminal);
  EraseRect_Gfx(r);
  SetPort_Gfx(saved);
  // The erase removed any drawn cursor, so the flag is cleared without inverting again.
  terminal->cursorDrawn = false;
}

void EDc_ANSITerm(TerminalRecord* terminal) {
  if (!IsLiving(terminal)) return;
  Update_ANSITerm(terminal);
  CursorHide_ANSITerm(terminal);
  bool whole = false;
  if (terminal->windowChanged) {
    // Validating the whole port removes the pending update, so the window is not drawn a second
    // time.
    ValidWindowRect_UiWindows(terminal->macWindow, PortRect(terminal));
    SetSize_ANSITerm(terminal);
    if (terminal->hasScrollBars) {
      GfxPort* const saved = EnterPort(terminal);
      RGBColor back;
      GetBackColor_Gfx(back);
      RGBBackColor_Gfx(White_Graphics);
      ClipRect_Gfx(PortRect(terminal));
      // The whole port is erased in white before the controls are drawn again, then clipping goes
      // back to textRect.
      EraseRect_Gfx(PortRect(terminal));
      RGBBackColor_Gfx(back);
      DrawControls_UiScrollBars(terminal->macWindow);
      ClipRect_Gfx(terminal->textRect);
      SetPort_Gfx(saved);
      whole = true;
    }
  }
  // The text area is erased again unless the whole port was just whitened and the rendition is
  // normal; inverse text needs its back pattern.
  if (!whole || terminal->textMode != 0) {
    GfxPort* const saved = EnterPort(terminal);
    EraseRect_Gfx(terminal->textRect);
    SetPort_Gfx(saved);
  }
  terminal->row = 0;
  terminal->column = 0;
  terminal->cursorDrawn = false;
  terminal->windowChanged = false;
}

void DECKPAM_ANSITerm(TerminalRecord* terminal) {
  if (IsLiving(terminal)) terminal->keypadApplicationMode = true;
}

void DECKPNM_ANSITerm(TerminalRecord* terminal) {
  if (IsLiving(terminal)) terminal->keypadApplicationMode = false;
}

void CursorOn_ANSITerm(TerminalRecord* terminal) {
  if (!IsLiving(terminal)) return;
  terminal->cursorVisible = true;
  CursorShow_ANSITerm(terminal);
}

void CursorOff_ANSITerm(TerminalRecord* terminal) {
  if (!IsLiving(terminal)) return;
  CursorHide_ANSITerm(terminal);
  terminal->cursorVisible = false;
}

void CursorShow_ANSITerm(TerminalRecord* terminal) {
  if (IsLiving(terminal) && terminal->cursorVisible && !terminal->cursorDrawn) InvertCursor_ANSITerm(terminal);
}

void CursorHide_ANSITerm(TerminalRecord* terminal) {
  if (IsLiving(terminal) && terminal->cursorDrawn) InvertCursor_ANSITerm(terminal);
}

void InvertCursor_ANSITerm(TerminalRecord* terminal) {
  // Nothing is drawn outside the region. In the background the cursor may only be taken away,
  // never drawn.
  if (!IsLiving(terminal) || !CursorInside(terminal)) return;
  if (gInBackground_MacEnv && !terminal->cursorDrawn) return;
  GfxPort* const saved = EnterPort(terminal);
  DrawCursor(terminal);
  SetPort_Gfx(saved);
  terminal->cursorDrawn = !terminal->cursorDrawn;
  // Any inversion restarts the blink, so the next blink comes CaretTime ticks later.
  BlinkTime = Tick_Count() + CaretTime_UiEvents();
}

void DoBlinkCursor_ANSITerm(TerminalRecord* terminal) {
  if (!IsLiving(terminal) || Tick_Count() < BlinkTime) return;
  // A cursor switched off but still drawn is removed here; a visible one keeps blinking.
  if (terminal->cursorVisible || terminal->cursorDrawn) InvertCursor_ANSITerm(terminal);
}

bool HasMessageStrip_ANSITerm(const TerminalRecord* terminal) {
  // Needs scroll bars and a window font of at most 14.
  return IsLiving(terminal) && terminal->hasScrollBars && terminal->window->TextSize <= LargestStripFont;
}

void StartMessage_ANSITerm(TerminalRecord* terminal) {
  if (!IsLiving(terminal)) return;
  Update_ANSITerm(terminal);
  CursorHide_ANSITerm(terminal);
  // These are saved for EndMessage_ANSITerm, and savedTextTop other than -1 marks a message in
  // progress.
  terminal->savedRow = terminal->row;
  terminal->savedColumn = terminal->column;
  terminal->savedTextTop = terminal->textTop;
  if (HasMessageStrip_ANSITerm(terminal)) {
    const GfxRect port = PortRect(terminal);
    const int32_t right = StripRight(terminal);
    const GfxRect strip = {int16_t(port.bottom - MessageStripHeight_ANSITerm), port.left, port.bottom,
                           int16_t(right)};
    // textTop moves so that row 0 falls inside the strip.
    terminal->textTop = strip.bottom - ScrollBarWidth_ANSITerm + 3;
    // The editor width is the strip's cells less one: a strip 200 pixels wide at charWidth 7 gives
    // 28 - 1 = 27.
    SetEditorWidth(terminal, (strip.right - strip.left) / terminal->charWidth - 1);
    GfxPort* const saved = EnterPort(terminal);
    // The clip stays on the strip until EndMessage_ANSITerm restores it.
    ClipRect_Gfx(strip);
    EraseRect_Gfx(strip);
    SetPort_Gfx(saved);
    terminal->row = 0;
    terminal->column = 0;
  } else {
    // Without a strip, the message overwrites the last text row after erasing it.
    terminal->row = std::max(0, terminal->rows - 1);
    terminal->column = 0;
    ELe_ANSITerm(terminal);
  }
}

void EndMessage_ANSITerm(TerminalRecord* terminal) {
  if (!IsLiving(terminal)) return;
  // The normal rendition is set even when no message is in progress.
  SGR_ANSITerm(terminal, Normal_ANSITerm);
  if (terminal->savedTextTop == -1) return;
  Update_ANSITerm(terminal);
  CursorHide_ANSITerm(terminal);
  // Only the strip case moved textTop, and only then was the clip changed.
  if (terminal->textTop != terminal->savedTextTop) {
    GfxPort* const saved = EnterPort(terminal);
    ClipRect_Gfx(terminal->textRect);
    SetPort_Gfx(saved);
  }
  SetEditorWidth(terminal, terminal->columns);
  terminal->textTop = terminal->savedTextTop;
  terminal->savedTextTop = -1;
  terminal->row = terminal->savedRow;
  terminal->column = terminal->savedColumn;
}

void ClearMessage_ANSITerm(TerminalRecord* terminal) {
  if (!IsLiving(terminal)) return;
  SGR_ANSITerm(terminal, Normal_ANSITerm);
  // Start and end together erase the strip or the last row, then put the cursor back.
  StartMessage_ANSITerm(terminal);
  EndMessage_ANSITerm(terminal);
  if (!StripCoversBar(terminal)) return;
  // The message covered the horizontal bar: it is drawn again.
  GfxPort* const saved = EnterPort(terminal);
  ClipRect_Gfx(PortRect(terminal));
  // Hiding and showing the bar makes it draw again over the erased strip.
  HideControl_UiScrollBars(terminal->horizontalScrollBar);
  ShowControl_UiScrollBars(terminal->horizontalScrollBar);
  ClipRect_Gfx(terminal->textRect);
  SetPort_Gfx(saved);
}

void SetEventProcs_ANSITerm(TerminalRecord* terminal, TerminalProc_ANSITerm updateProc,
                            TerminalProc_ANSITerm resizeProc, void* owner) {
  if (!IsLiving(terminal)) return;
  terminal->updateProc = updateProc;
  terminal->resizeProc = resizeProc;
  terminal->owner = owner;
}

bool NextEvent_ANSITerm(TerminalRecord* terminal, EventKeyCode& code, char& character, uint8_t& modifiers) {
  if (!IsLiving(terminal)) return false;
  return NextEvent_ANSIEvents(terminal, code, character, modifiers);
}

void Input_ANSITerm(TerminalRecord* terminal, EventKeyCode& code, char& character) {
  // Cleared before the check, so a terminal not in Living gets 0 and 0.
  code = NoEvent_ANSIBase;
  character = 0;
  if (!IsLiving(terminal)) return;
  Update_ANSITerm(terminal);
  // No cursor is drawn while an event waits to be delivered again.
  if (!Again_ANSIEvents && terminal->cursorVisible) CursorShow_ANSITerm(terminal);
  uint8_t modifiers = 0;
  // A quit request read meanwhile (the About window's wait, a key prompt)
  // ends the wait: the loops above see the flag and close.
  while (!NextEvent_ANSIEvents(terminal, code, character, modifiers)) {
    if (Terminated_MacEnv) return;
  }
}

void UpdateWindow_ANSITerm(UiWindowRef window) {
  TerminalRecord* const terminal = TerminalOfWindow_ANSITerm(window);
  GfxPort* const saved = GetPort_Gfx();
  // Begin and end are always called, so the update event of a foreign window is also taken off the
  // queue.
  BeginUpdate_UiWindows(window);
  SetPortWindowPort_UiWindows(window);
  if (terminal != nullptr && terminal->updateProc != nullptr) terminal->updateProc(terminal);
  EndUpdate_UiWindows(window);
  FlushPortBuffer_UiWindows(window);
  SetPort_Gfx(saved);
}

bool Poll_ANSITerm() { return Again_ANSIEvents || ProcessingKeyWindow_ANSITerm || EventAvailable_ANSIEvents(); }

// Repeats the last event read, with its modifiers.
void ReadAgain_ANSITerm() {
  Again_ANSIEvents = true;
  AgainKey_ANSIEvents = LastKeyCode_ANSIBase;
  AgainCharacter_ANSIEvents = LastCharacter_ANSIBase;
  AgainModifiers_ANSIEvents = LastModifiers_ANSIBase;
}

void Flush_ANSITerm() {
  // After an update event the re-delivery state is kept. The platform queue is flushed in every
  // case.
  if (LastKeyCode_ANSIBase != Update_ANSIBase) {
    Again_ANSIEvents = false;
    ProcessingKeyWindow_ANSITerm = false;
    FoundWindow_ANSIEvents = 0;
    LastKeyCode_ANSIBase = NoEvent_ANSIBase;
    LastCharacter_ANSIBase = 0;
  }
  FlushEvents_UiEvents(EveryEvent_UiEvents, 0);
}

UiWindowRef ActiveWindow_ANSITerm() {
  const EventKeyCode code = LastKeyCode_ANSIBase;
  // Codes from MouseDown_ANSIBase to WindowResized_ANSIBase, and CloseBox_ANSIBase, are the ones
  // that record a window.
  if ((code >= MouseDown_ANSIBase && code <= WindowResized_ANSIBase) || code == CloseBox_ANSIBase) {
    return FoundWindow_ANSIEvents;
  }
  return 0;
}

uint8_t KeyDown_ANSITerm() { return KeyDown_ANSIEvents(); }
