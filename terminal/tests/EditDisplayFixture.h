#pragma once
#include <gtest/gtest.h>

#include <cairo.h>

#include <string>
#include <vector>

#include "TerminalFixture.h"
#include "runtime/BufferText.h"
#include "terminal/EditDisplay.h"
#include "terminal/EditState.h"
#include "terminal/EditUndo.h"
#include "terminal/EditUtility.h"
#include "terminal/LineEditor.h"

// An edit buffer shown on a console terminal of a known number of rows and
// columns (headless), and views of what the console shows.
struct EditDisplayFixture : TerminalFixture {
  BufferDescriptor* buffer = nullptr;

  void SetUp() override {
    TerminalFixture::SetUp();
    InitModule_LineEditor();
    Initialize_EditUndo();
    MakeConsole(10, 30, false);
    Drain();
    buffer = Create_Buffer("Test.Text", BufferOrganization::text);
    ASSERT_NE(buffer, nullptr);
    EditBuffer_EditState = buffer;
    CursorLine_EditState = CursorColumn_EditState = DesiredColumn_EditState = 1;
    FirstLine_EditState = 1;
    FirstColumn_EditState = 0;
    WindowBandSize_EditState = 1;
    SelectActive_EditState = false;
    MessageActive_EditState = false;
    ShowLineNumbers_EditState = false;
  }

  // A console of exactly rows x columns cells, with or without scroll bars,
  // in front of the terminals made before.
  void MakeConsole(int32_t rows, int32_t columns, bool scrollBars, int16_t size = 12) {
    // The cell size of the font first, from a terminal on a probe window.
    GraphicsWindow* probeWindow = nullptr;
    TerminalRecord* probe = nullptr;
    MakeTerminal(probeWindow, probe, 60, 60, 300, 400, scrollBars, size);
    const int32_t lineHeight = probe->lineHeight;
    const int32_t charWidth = probe->charWidth;
    const int32_t bars = scrollBars ? ScrollBarWidth_ANSITerm : 0;
    const int32_t height = 3 + rows * lineHeight + lineHeight / 2 + bars;
    const int32_t width = 5 + 2 + 1 + columns * charWidth + charWidth / 2 + bars;
    MakeTerminal(window, terminal, 60, 60, int16_t(60 + height), int16_t(60 + width), scrollBars, size);
    SetConsole_EditState(terminal, nullptr, window);
    SetSize_ANSITerm(terminal);
    ASSERT_EQ(WindowHeight_EditState, rows);
    ASSERT_EQ(WindowWidth_EditState, columns);
  }

  void SetLines(const std::vector<std::string>& lines) {
    Remove_BufferText(buffer, 1, RecordCount_BufferText(buffer));
    for (const std::string& l : lines) Append_BufferText(buffer, Ref(l));
  }
  // Lines "line 1" to "line n".
  void Numbered(int32_t n) {
    std::vector<std::string> lines;
    for (int32_t i = 1; i <= n; ++i) lines.push_back("line " + std::to_string(i));
    SetLines(lines);
  }
  std::vector<std::string> Lines() const { return LinesOf(buffer); }
  void SetCursor(int32_t line, int32_t column) {
    CursorLine_EditState = line;
    CursorColumn_EditState = column;
    DesiredColumn_EditState = column;
  }

  // The pixels of the terminal's rows (the text cursor taken off first).
  // The first pixel column of each cell is left out: an antialiased glyph
  // may reach one pixel into the next cell, which a line drawn in pieces
  // keeps or loses depending on the order of the pieces.
  std::vector<uint32_t> Snapshot() const {
    CursorHide_ANSITerm(terminal);
    Update_ANSITerm(terminal);
    cairo_surface_t* s = Surface_Gfx(GetWindowPort_UiWindows(terminal->macWindow));
    cairo_surface_flush(s);
    const unsigned char* data = cairo_image_surface_get_data(s);
    const int stride = cairo_image_surface_get_stride(s);
    std::vector<uint32_t> pixels;
    const int32_t top = terminal->textTop;
    const int32_t bottom = top + terminal->rows * terminal->lineHeight;
    for (int32_t v = top; v < bottom; ++v) {
      const uint32_t* row = reinterpret_cast<const uint32_t*>(data + v * stride);
      for (int32_t h = terminal->textLeft; h < terminal->textRight; ++h) {
        if ((h - terminal->textLeft) % terminal->charWidth != 0) pixels.push_back(row[h] & 0xFFFFFF);
      }
    }
    return pixels;
  }
  // The first row (from 1) whose pixels differ; 0 when none does.
  int32_t FirstDifferentRow(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) const {
    const size_t perRow = (a.size() / size_t(terminal->rows));
    for (size_t i = 0; i < a.size() && i < b.size(); ++i) {
      if (a[i] != b[i]) return int32_t(i / perRow) + 1;
    }
    return a.size() == b.size() ? 0 : -1;
  }

  // One row as a plain writer would show it: text from terminal column 1,
  // the columns [hiFrom, hiTo) highlighted (hiTo 0: to the end of the row).
  struct Row {
    std::string text;
    int32_t hiFrom = 0;
    int32_t hiTo = 0;
  };
  // What the rows show, written directly onto an erased terminal.
  std::vector<uint32_t> Expected(const std::vector<Row>& rows) {
    SGR_ANSITerm(terminal, Normal_ANSITerm);
    EDc_ANSITerm(terminal);
    for (size_t r = 0; r < rows.size(); ++r) {
      const Row& row = rows[r];
      const int32_t length = int32_t(row.text.size());
      CUP_ANSITerm(terminal, int32_t(r) + 1, 1);
      if (row.hiFrom == 0) {
        Write_ANSITerm(terminal, ConstStringRef(row.text.c_str(), length));
        continue;
      }
      const int32_t from = row.hiFrom - 1;
      const int32_t to = row.hiTo == 0 ? length : row.hiTo - 1;
      Write_ANSITerm(terminal, ConstStringRef(row.text.c_str(), from - 1));
      SGR_ANSITerm(terminal, Highlighted_ANSITerm);
      Write_ANSITerm(terminal, ConstStringRef(row.text.c_str() + from, to - from - 1));
      if (row.hiTo == 0) ELe_ANSITerm(terminal);
      SGR_ANSITerm(terminal, Normal_ANSITerm);
      Write_ANSITerm(terminal, ConstStringRef(row.text.c_str() + to, length - to - 1));
    }
    return Snapshot();
  }
  // The rows repaired step by step show what a full redraw of the same
  // state shows.
  void ExpectSameAsFullRedraw(const std::string& step) {
    const std::vector<uint32_t> repaired = Snapshot();
    NewDisplay_EditDisplay();
    EXPECT_EQ(FirstDifferentRow(repaired, Snapshot()), 0) << step;
  }
};
