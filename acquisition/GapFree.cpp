#include "acquisition/GapFree.h"

#include "platform/sys/SysFiles.h"
#include "runtime/Strings.h"

bool Active_GapFree = false;
char TempPath_GapFree[256] = {};

void InitModule_GapFree() {
  Active_GapFree = false;
  Clear_Strings(TempPath_GapFree);
}

void Shutdown_GapFree() {
  if (TempPath_GapFree[0] != '\0') Delete_SysFiles(TempPath_GapFree);
  Clear_Strings(TempPath_GapFree);
  Active_GapFree = false;
}

// Gap-free data come only from a continuous acquisition; while none runs
// (Active_GapFree FALSE) there is nothing to move.
void PeriodicTask_GapFree() {}
