/*
 * Tests the terminal's output, cursor, region, rendition, message-line and lifetime behaviour,
 * plus the hooks the environment calls. Drawing is checked by reading pixels from the terminal's
 * window port: a cell counts as drawn when any of its pixels is not pure white. Text given to
 * Write_ANSITerm waits in the pending buffer until Update_ANSITerm or further output draws it, so
 * tests update before looking at pixels. SamePoolTest swaps the buffer module's allocation hooks
 * so a restarted terminal heap lands at the same address.
 */
#include "terminal/ANSITerm.h"

#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "TerminalFixture.h"
#include "platform/sys/tests/Restore.h"

namespace {

using TermTest = TerminalFixture;

// Switches to the terminal's window port to read one pixel, then restores the caller's port so the
// code under test sees the same current port.
RGBColor PixelAt(const TerminalRecord* t, int32_t h, int32_t v) {
  GfxPort* const saved = GetPort_Gfx();
  SetPortWindowPort_UiWindows(t->macWindow);
  RGBColor c;
  GetCPixel_Gfx(int16_t(h), int16_t(v), c);
  SetPort_Gfx(saved);
  return c;
}

// Only pure white counts as background, so any antialiased grey counts as ink.
bool IsWhite(const RGBColor& c) { return c.red == 0xFFFF && c.green == 0xFFFF && c.blue == 0xFFFF; }

// Pixels of a cell that are not white.
int32_t InkInCell(const TerminalRecord* t, int32_t row, int32_t column) {
  // Counts pixels over one lineHeight by charWidth block starting at (textLeft + column *
  // charWidth, textTop + row * lineHeight). Row and column here are zero-based, unlike the CUP
  // arguments.
  int32_t ink = 0;
  for (int32_t v = 0; v < t->lineHeight; ++v) {
    for (int32_t h = 0; h < t->charWidth; ++h) {
      ink += IsWhite(PixelAt(t, t->textLeft + column * t->charWidth + h, t->textTop + row * t->lineHeight + v)) ? 0 : 1;
    }
  }
  return ink;
}

// The grid is derived from the window. Text starts 5 pixels right of and 3 below the window's
// corner, and rows are whole lines between textTop and the bottom. Columns leave 3 pixels at the
// right. For example, with Right - textLeft = 395 and charWidth 7, columns = 392 / 7 = 56.
TEST_F(TermTest, CreationMeasuresTheGridFromTheWindowFont) {
  EXPECT_STREQ(terminal->tag, "ANSI");
  EXPECT_GT(terminal->lineHeight, 0);
  EXPECT_GT(terminal->charWidth, 0);
  EXPECT_EQ(terminal->textLeft, window->Left + 5);
  EXPECT_EQ(terminal->textTop, window->Top + 3);
  EXPECT_EQ(terminal->rows, (window->Bottom - terminal->textTop) / terminal->lineHeight);
  EXPECT_EQ(terminal->columns, (window->Right - 2 - terminal->textLeft - 1) / terminal->charWidth);
  EXPECT_EQ(terminal->scrollBottom, terminal->rows);
  EXPECT_TRUE(terminal->cursorVisible);
  EXPECT_TRUE(terminal->keypadApplicationMode);
  EXPECT_EQ(Create_ANSITerm(false, nullptr), nullptr);
}

TEST_F(TermTest, ControlCharactersAreShownAsStandIns) {
  Write_ANSITerm(terminal, "a\tb\x01");
  ASSERT_EQ(terminal->pendingCount, 4);
  EXPECT_EQ(std::string(terminal->pending, 4), std::string("a_b\x08"));
  Update_ANSITerm(terminal);
  EXPECT_EQ(terminal->pendingCount, 0);
  EXPECT_EQ(terminal->column, 4);
  EXPECT_GT(InkInCell(terminal, 0, 0), 0);
  EXPECT_GT(InkInCell(terminal, 0, 1), 0);
  EXPECT_EQ(InkInCell(terminal, 0, 5), 0);
}

TEST_F(TermTest, TheFullPendingBufferIsDrawnWhenMoreArrives) {
  const std::string text(300, 'x');
  // ConstStringRef takes the index of the last character, so size() - 1 passes all 300. The
  // pending buffer holds 256; it is drawn when more arrives, which leaves column 256 and 44
  // characters pending.
  Write_ANSITerm(terminal, ConstStringRef(text.c_str(), int32_t(text.size()) - 1));
  EXPECT_EQ(terminal->column, 256);
  EXPECT_EQ(terminal->pendingCount, 44);
}

TEST_F(TermTest, CursorMovesStayInsideTheRegion) {
  struct Case {
    int32_t row, column;  // CUP arguments
    int32_t wantRow, wantColumn;
  };
  const int32_t rows = terminal->scrollBottom;
  const int32_t columns = terminal->columns;
  // Rows clamp to scrollBottom and columns to the column count, and arguments below 1 become 1.
  // CUP (2, 7) reads back unchanged, so GetCUP_ANSITerm reports 1-based positions.
  const Case cases[] = {{1000, 1000, rows, columns}, {0, -3, 1, 1}, {2, 7, 2, 7}};
  for (const Case& c : cases) {
    CUP_ANSITerm(terminal, c.row, c.column);
    int32_t row = 0, column = 0;
    GetCUP_ANSITerm(terminal, row, column);
    EXPECT_EQ(row, c.wantRow);
    EXPECT_EQ(column, c.wantColumn);
  }
  CUP_ANSITerm(terminal, 1, 4);
  // From zero-based column 3, CUB 5 stops at the left edge, 0. CUF 3 then moves by the full count.
  CUB_ANSITerm(terminal, 5);
  EXPECT_EQ(terminal->column, 0);
  CUF_ANSITerm(terminal, 3);
  EXPECT_EQ(terminal->column, 3);
}

TEST_F(TermTest, ScrollRegionNeedsTopAboveBottom) {
  // A byte copy of the whole record proves that the invalid calls change nothing, because a top
  // equal to the bottom, or a top of 0, is rejected.
  const TerminalRecord before = *terminal;
  DECSTBM_ANSITerm(terminal, 3, 3);
  DECSTBM_ANSITerm(terminal, 0, 5);
  EXPECT_EQ(std::memcmp(&before, terminal, sizeof before), 0);
  // A valid region 1..4 sets scrollBottom to 4 and shrinks textRect to four lines below textTop.
  DECSTBM_ANSITerm(terminal, 1, 4);
  EXPECT_EQ(terminal->scrollBottom, 4);
  EXPECT_EQ(terminal->textRect.bottom, terminal->textTop + 4 * terminal->lineHeight);
}

TEST_F(TermTest, NextLineAtTheBottomScrollsTheTextUp) {
  CUP_ANSITerm(terminal, terminal->rows, 1);
  Write_ANSITerm(terminal, "W");
  Update_ANSITerm(terminal);
  const int32_t last = terminal->rows - 1;
  ASSERT_GT(InkInCell(terminal, last, 0), 0);
  // NEL on the last row scrolls the region up. The 'W' moves to the row above, and the cursor
  // stays on the last row at column 0.
  NEL_ANSITerm(terminal);
  EXPECT_EQ(terminal->row, last);
  EXPECT_EQ(terminal->column, 0);
  EXPECT_EQ(InkInCell(terminal, last, 0), 0);
  EXPECT_GT(InkInCell(terminal, last - 1, 0), 0);
  // Inserting a line above pushes it down again; deleting pulls it back.
  CUP_ANSITerm(terminal, last, 1);
  IL_ANSITerm(terminal, 1);
  EXPECT_GT(InkInCell(terminal, last, 0), 0);
  DL_ANSITerm(terminal, 1);
  EXPECT_GT(InkInCell(terminal, last - 1, 0), 0);
  // ELe clears the cursor's row, and with it the 'W'.
  ELe_ANSITerm(terminal);
  EXPECT_EQ(InkInCell(terminal, last - 1, 0), 0);
}

TEST_F(TermTest, RenditionsPaintTheCellBackground) {
  // Three blank cells are written in highlighted, inverse and normal rendition. One pixel inside
  // each shows its background: the highlight colour (only the high byte of each channel is
  // compared), a zero red channel for inverse, and white for normal.
  SGR_ANSITerm(terminal, Highlighted_ANSITerm);
  Write_ANSITerm(terminal, " ");
  SGR_ANSITerm(terminal, Inverse_ANSITerm);
  Write_ANSITerm(terminal, " ");
  SGR_ANSITerm(terminal, Normal_ANSITerm);
  Write_ANSITerm(terminal, " ");
  Update_ANSITerm(terminal);
  const int32_t v = terminal->textTop + 2;
  const RGBColor hilite = PixelAt(terminal, terminal->textLeft + 1, v);
  EXPECT_EQ(hilite.blue >> 8, HiliteColor_Graphics.blue >> 8);
  EXPECT_EQ(hilite.red >> 8, HiliteColor_Graphics.red >> 8);
  const RGBColor inverse = PixelAt(terminal, terminal->textLeft + terminal->charWidth + 1, v);
  EXPECT_EQ(inverse.red, 0);
  EXPECT_TRUE(IsWhite(PixelAt(terminal, terminal->textLeft + 2 * terminal->charWidth + 1, v)));
}

TEST_F(TermTest, TheCursorInvertsItsCellAndBlinks) {
  // CursorShow inverts every pixel of the cursor cell, and CursorHide restores them.
  CursorShow_ANSITerm(terminal);
  EXPECT_TRUE(terminal->cursorDrawn);
  EXPECT_EQ(InkInCell(terminal, 0, 0), terminal->lineHeight * terminal->charWidth);
  CursorHide_ANSITerm(terminal);
  EXPECT_EQ(InkInCell(terminal, 0, 0), 0);
  CursorOn_ANSITerm(terminal);
  // One simulated second after CursorOn, a blink leaves the cursor undrawn, and a second call with
  // no time passing changes nothing. After CursorOff, a due blink does not draw it either.
  Advance_SysClock(1.0);
  DoBlinkCursor_ANSITerm(terminal);
  EXPECT_FALSE(terminal->cursorDrawn);
  DoBlinkCursor_ANSITerm(terminal);  // not yet due again
  EXPECT_FALSE(terminal->cursorDrawn);
  CursorOff_ANSITerm(terminal);
  Advance_SysClock(1.0);
  DoBlinkCursor_ANSITerm(terminal);
  EXPECT_FALSE(terminal->cursorDrawn);
}

TEST_F(TermTest, EraseClearsTheAreaAndHomesTheCursor) {
  CUP_ANSITerm(terminal, 3, 3);
  Write_ANSITerm(terminal, "Q");
  Update_ANSITerm(terminal);
  ASSERT_GT(InkInCell(terminal, 2, 2), 0);
  // EDc erases the text, homes the cursor to zero-based (0, 0) and leaves windowChanged clear.
  EDc_ANSITerm(terminal);
  EXPECT_EQ(InkInCell(terminal, 2, 2), 0);
  EXPECT_EQ(terminal->row, 0);
  EXPECT_EQ(terminal->column, 0);
  EXPECT_FALSE(terminal->windowChanged);
}

TEST_F(TermTest, MessagesGoToTheStripOrTheLastRow) {
  struct Case {
    int16_t size;
    bool strip;
  };
  // At size 10 the message goes to a strip just under the text, 3 pixels below the top of the
  // scroll-bar band, with the cursor on its row 0. At size 18 there is no room for a strip, and
  // the message uses the last text row. Either way, EndMessage restores textTop, sets savedTextTop
  // to -1 and returns the cursor to where CUP (2, 5) put it, zero-based (1, 4).
  for (const Case c : {Case{10, true}, Case{18, false}}) {
    GraphicsWindow* w = nullptr;
    TerminalRecord* t = nullptr;
    MakeTerminal(w, t, 200, 200, 500, 600, true, c.size);
    CUP_ANSITerm(t, 2, 5);
    const int32_t textTop = t->textTop;
    StartMessage_ANSITerm(t);
    if (c.strip) {
      GfxRect port;
      GetWindowPortBounds_UiWindows(t->macWindow, port);
      EXPECT_EQ(t->textTop, port.bottom - ScrollBarWidth_ANSITerm + 3) << c.size;
      EXPECT_EQ(t->row, 0);
    } else {
      EXPECT_EQ(t->textTop, textTop) << c.size;
      EXPECT_EQ(t->row, t->rows - 1) << c.size;
    }
    Write_ANSITerm(t, "note");
    EndMessage_ANSITerm(t);
    EXPECT_EQ(t->textTop, textTop);
    EXPECT_EQ(t->savedTextTop, -1);
    EXPECT_EQ(t->row, 1);
    EXPECT_EQ(t->column, 4);
  }
}

TEST_F(TermTest, ClosedTerminalsAreIgnored) {
  TerminalRecord* t = terminal;
  const UiWindowRef macWindow = t->macWindow;
  // Close_ANSITerm clears the pointer passed to it. Through the old pointer the terminal is no
  // longer open and its window maps to no terminal. Writing and moving the cursor return without a
  // terminal to act on, and reading events gives false.
  Close_ANSITerm(made.front().terminal);
  terminal = nullptr;
  EXPECT_EQ(made.front().terminal, nullptr);
  EXPECT_FALSE(IsOpen_ANSITerm(t));
  EXPECT_EQ(TerminalOfWindow_ANSITerm(macWindow), nullptr);
  Write_ANSITerm(t, "ignored");
  CUP_ANSITerm(t, 2, 2);
  EventKeyCode code = 9;
  char character = 0;
  uint8_t modifiers = 0;
  EXPECT_FALSE(NextEvent_ANSITerm(t, code, character, modifiers));
}

// The pool's memory handed out from one block kept for the whole test, so
// that a pool taken again lies where the one before did, as it may in any
// process that starts the environment a second time.
std::vector<std::max_align_t> KeptBlock;
// Set while the one block is handed out. A second request while it is in use, or a request larger
// than the block, gets null.
bool KeptBlockInUse = false;
void* TakeKeptBlock(std::size_t size) {
  if (KeptBlockInUse || size > KeptBlock.size() * sizeof(std::max_align_t)) return nullptr;
  KeptBlockInUse = true;
  return KeptBlock.data();
}
// Takes any pointer, because only the one block is ever handed out.
void ReturnKeptBlock(void*) { KeptBlockInUse = false; }

// Replaces the buffer module's allocation hooks with the kept block before the fixture starts, so
// each start of the terminal layer gets its heap at the same address. Teardown resets the module
// and then puts the saved hooks back.
class SamePoolTest : public TerminalFixture {
 protected:
  void SetUp() override {
    InitModule_Buffer();  // the pool of the test before goes back where it came from
    systemNew = NewPtr_Buffer;
    systemDispose = DisposePtr_Buffer;
    // The block holds DefBufferHeap_Buffer times 1024 bytes, rounded down to whole max_align_t
    // units.
    KeptBlock.resize(std::size_t(DefBufferHeap_Buffer) * 1024 / sizeof(std::max_align_t));
    NewPtr_Buffer = TakeKeptBlock;
    DisposePtr_Buffer = ReturnKeptBlock;
    TerminalFixture::SetUp();
  }
  void TearDown() override {
    TerminalFixture::TearDown();
    // The reset runs before the hooks are restored, so the kept block is released through
    // ReturnKeptBlock.
    InitModule_Buffer();
    NewPtr_Buffer = systemNew;
    DisposePtr_Buffer = systemDispose;
  }
  BufferNewPtrProc systemNew = nullptr;
  BufferDisposePtrProc systemDispose = nullptr;
};

// Clearing `made` and restarting the layer drops the first heap, and the new descriptor is found
// at the same address. The terminal from the old heap must still read as closed, with its window
// unknown to both lookups.
TEST_F(SamePoolTest, TerminalsOfAHeapThatWentAreForgottenThoughTheNewHeapLiesWhereItDid) {
  BufferDescriptor* const firstHeap = Lookup_Buffer("ANSITerm.Heap");
  TerminalRecord* const stale = terminal;
  const UiWindowRef staleWindow = stale->macWindow;
  made.clear();
  StartTerminalLayer();  // the heap went with its terminals and windows
  ASSERT_EQ(Lookup_Buffer("ANSITerm.Heap"), firstHeap);
  EXPECT_FALSE(IsOpen_ANSITerm(stale));
  EXPECT_EQ(TerminalOfWindow_ANSITerm(staleWindow), nullptr);
  EXPECT_EQ(GraphicsWindowOf_ANSITerm(staleWindow), nullptr);
  // The old window is disposed here, since the fixture no longer tracks it.
  DisposeWindow_UiWindows(staleWindow);

  // Started again on the same heap, the terminal layer keeps its terminals.
  MakeTerminal(window, terminal, 100, 100, 400, 500, false);
  // A terminal made on the current heap is still known after Initialize_ANSITerm runs again.
  ASSERT_TRUE(Initialize_ANSITerm());
  EXPECT_TRUE(IsOpen_ANSITerm(terminal));
  EXPECT_EQ(TerminalOfWindow_ANSITerm(terminal->macWindow), terminal);
}

TEST_F(TermTest, TheEnvironmentReadsThroughTheTerminal) {
  PostKeyDown_UiEvents(KeyF6_UiEvents, 16, 0);
  // Hook_Input_ANSITerm returns the key's terminal event code.
  EXPECT_EQ(Hook_Input_ANSITerm(terminal), 30);
  // Nobody can answer without a display: an empty queue is "other key".
  EXPECT_EQ(Hook_Input_ANSITerm(terminal), OtherKey_ANSIBase);
  // Hook_SetSize sets windowChanged, and Hook_EDc clears it again.
  Hook_SetSize_ANSITerm(terminal);
  EXPECT_TRUE(terminal->windowChanged);
  Hook_EDc_ANSITerm(terminal);
  EXPECT_FALSE(terminal->windowChanged);
}

TEST_F(TermTest, AWaitForInputEndsWhenTheProgramQuits) {
  // A quit request read while waiting (the About window, a key prompt) runs
  // the quit; nothing the wait is for comes after it, so the wait ends.
  Restore quit(QuitProc_MacEnv, Terminate_MacEnv);
  Restore terminated(Terminated_MacEnv, false);
  PostQuit_UiEvents();
  EventKeyCode code = OtherKey_ANSIBase;
  char character = 'x';
  Input_ANSITerm(terminal, code, character);
  EXPECT_TRUE(Terminated_MacEnv);
  EXPECT_EQ(code, NoEvent_ANSIBase);
}

}  // namespace
