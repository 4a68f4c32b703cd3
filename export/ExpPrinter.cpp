#include "export/ExpPrinter.h"

#include "appenv/Printer.h"
#include "storage/Setup.h"

bool PropertiesSet_ExpPrinter = false;

bool PagePropertiesTraces_ExpPrinter() {
  PrinterParams& p = Settings_Setup.PrinterParams;
  bool frame = p.frame;
  bool comment = p.header;
  int32_t rows = p.layout[0];
  int32_t cols = p.layout[1];
  int32_t font = p.font;
  int32_t size = p.fontSize;
  // The margins are kept in the order of the text printing's settings.
  double top = p.margins[0], bottom = p.margins[1], left = p.margins[2], right = p.margins[3];
  double unused = 0.0;
  if (!GetSettings_Printer(true, false, "Print Frame", "Print Comment", frame, comment, rows, cols, font, size, left,
                           right, top, bottom, unused))
    return false;
  p.frame = frame;
  p.header = comment;
  p.layout[0] = int16_t(rows);
  p.layout[1] = int16_t(cols);
  p.font = int16_t(font);
  p.fontSize = int16_t(size);
  p.margins[0] = top;
  p.margins[1] = bottom;
  p.margins[2] = left;
  p.margins[3] = right;
  PropertiesSet_ExpPrinter = true;
  return true;
}

void InitModule_ExpPrinter() { PropertiesSet_ExpPrinter = false; }
