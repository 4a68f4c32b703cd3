#pragma once
#include <cstdint>

#include "appenv/Graphics.h"
#include "runtime/Buffer.h"
#include "runtime/Strings.h"

// Printing: one print job for the whole run (the page format is chosen once,
// the print settings per job), pages opened as graphics windows with the
// printer as output device so any view prints with its screen drawing calls,
// text buffers printed with margins, font, wrapping and form-feed page
// breaks, and the page-settings dialog of text and trace printing.

// The settings of text printing: margins as fractions of the page height
// (top, bottom) and width (left, right), size in points, font number.
struct PrinterDefaults {
  double top;
  double bottom;
  double left;
  double right;
  int32_t size;
  int32_t font;
  bool wrap;
};

extern PrinterDefaults Defaults_Printer;
// TRUE once SetMargins_Printer ended with OK.
extern bool MarginsSet_Printer;

// The root graphics window of the edit window that has the focus (nullptr
// when none), which lends a printed page its colours and depth; installed by
// the editor.
using EditWindowProc_Printer = GraphicsWindow* (*)();
extern EditWindowProc_Printer Hook_Window_EditState;

void Initialize_Printer();
bool NewJob_Printer();
void PageSetupDialog_Printer();
bool StartPage_Printer(GraphicsWindow* window);
GraphicsWindow* PageWindow_Printer();
bool NewPage_Printer();
void ClosePage_Printer();
void CloseJob_Printer();
// Lines and columns count from 1.
void PrintRange_Printer(BufferDescriptor* buffer, int32_t line, int32_t column, int32_t lastLine,
                        int32_t lastColumn, int32_t font, int32_t size);
void PrintBuffer_Printer(BufferDescriptor* buffer, int32_t font, int32_t size);
bool SetMargins_Printer();
bool GetSettings_Printer(bool withRowsCols, bool withExtra, ConstStringRef title1, ConstStringRef title2,
                         bool& flag1, bool& flag2, int32_t& rows, int32_t& cols, int32_t& font, int32_t& size,
                         double& left, double& right, double& top, double& bottom, double& extra);
