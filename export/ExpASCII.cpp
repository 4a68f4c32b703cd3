#include "export/ExpASCII.h"

#include "export/ExpBase.h"
#include "runtime/Strings.h"
#include "storage/IOBytes.h"

void AddWork_ExpASCII() {
  if (!WritingOK_ExpBase) return;
  int32_t count = Length_Strings(Work_ExpBase);
  if (!WriteLine_IOBytes(IOHandle_ExpBase, count, Work_ExpBase)) WritingOK_ExpBase = false;
}
