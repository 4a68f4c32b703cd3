#include "export/ExpBase.h"

char Work_ExpBase[WorkLength_ExpBase] = {};
bool WritingOK_ExpBase = true;
char FileName_ExpBase[256] = {};
ByteFile IOHandle_ExpBase{-1, nullptr, 0, false};

void InitModule_ExpBase() {
  Work_ExpBase[0] = '\0';
  WritingOK_ExpBase = true;
  FileName_ExpBase[0] = '\0';
  IOHandle_ExpBase = ByteFile{-1, nullptr, 0, false};
}
