#include "export/ExpBase.h"

#include "appenv/Alert.h"
#include "runtime/TermIO.h"
#include "storage/IOFiles.h"

char Work_ExpBase[WorkLength_ExpBase] = {};
bool WritingOK_ExpBase = true;
char FileName_ExpBase[256] = {};
ByteFile IOHandle_ExpBase{-1, nullptr, 0, false};
char FileBody_ExpBase[FileBodyCapacity_ExpBase] = {};
int32_t FileBodyLength_ExpBase = 0;
char Username_ExpBase[80] = {};
int32_t NotebookCount_ExpBase = 0;
int32_t WindowCounter_ExpBase = 0;
char Error_ExpBase[1024] = {};

void ErrorMessage_ExpBase(ConstStringRef message, bool withFileError, bool withAlert) {
  Assign_Strings(Error_ExpBase, message);
  if (withFileError) {
    char text[81];
    text[0] = '\0';
    Message_IOFiles(GetError_IOFiles(), text);
    Concat_Strings(Error_ExpBase, ": ");
    Concat_Strings(Error_ExpBase, text);
  }
  WriteAlertLine_TermIO(Error_ExpBase);
  if (withAlert) OK_Alert(Error_ExpBase);
}

void InitModule_ExpBase() {
  Work_ExpBase[0] = '\0';
  WritingOK_ExpBase = true;
  FileName_ExpBase[0] = '\0';
  IOHandle_ExpBase = ByteFile{-1, nullptr, 0, false};
  FileBody_ExpBase[0] = '\0';
  FileBodyLength_ExpBase = 0;
  Username_ExpBase[0] = '\0';
  NotebookCount_ExpBase = 0;
  WindowCounter_ExpBase = 0;
  Error_ExpBase[0] = '\0';
}
