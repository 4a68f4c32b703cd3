#include "export/ExpASCII.h"

#include "appenv/Mouse.h"
#include "export/ExpBase.h"
#include "storage/IOBytes.h"

void AddWork_ExpASCII() {
  if (!WritingOK_ExpBase) return;
  SetWaitOrWatchCursor_Mouse();
  int32_t count = Length_Strings(Work_ExpBase);
  if (!WriteLine_IOBytes(IOHandle_ExpBase, count, Work_ExpBase)) WritingOK_ExpBase = false;
}

void ContinueWork_ExpASCII(int32_t room) {
  const int32_t count = Length_Strings(Work_ExpBase);
  if (count + room < WorkLength_ExpBase) return;
  if (WritingOK_ExpBase && count > 0) {
    int32_t written = count;
    if (!Write_IOBytes(IOHandle_ExpBase, written, Work_ExpBase) || written != count) WritingOK_ExpBase = false;
  }
  Work_ExpBase[0] = '\0';
}

void AddEmptyLine_ExpASCII() {
  Work_ExpBase[0] = '\0';
  AddWork_ExpASCII();
}

void ConcatNDigits_ExpASCII(StringRef line, ConstStringRef text, int32_t width, bool quoted) {
  if (quoted) width -= 2;
  const int32_t length = Length_Strings(text);
  char blank[2] = " ";
  for (int32_t i = length; i < width; ++i) Concat_Strings(line, blank);
  char quote[2] = "\"";
  if (quoted) Concat_Strings(line, quote);
  Concat_Strings(line, text);
  if (quoted) Concat_Strings(line, quote);
}

void CountWriteToNotebook_ExpASCII() { ++NotebookCount_ExpBase; }
