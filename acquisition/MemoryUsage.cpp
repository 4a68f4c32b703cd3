/*
 * Builds the insufficient-memory alert and the notebook's memory line, both from the figures of
 * the buffer module. InitModule_MemoryUsage installs the storage layer's alert and start-up hooks,
 * so that the storage layer's memory failures and start-up check also run through this module.
 */
#include "acquisition/MemoryUsage.h"

#include "appenv/Alert.h"
#include "runtime/Buffer.h"
#include "runtime/TermIO.h"
#include "storage/Hooks.h"
#include "storage/SetupProcs.h"

namespace {

// Drops the pressed button that ErrorAlert_MemoryUsage returns, because the storage hook it is
// installed in returns nothing.
void StorageMemoryAlert(ConstStringRef text) { ErrorAlert_MemoryUsage(text); }

}  // namespace

int32_t ErrorAlert_MemoryUsage(ConstStringRef text) {
  char message[256] = "";
  Assign_Strings(message, text);
  // Two line feeds put a blank line between the caller's text and the memory explanation.
  Concat_Strings(message, ConstStringRef(LF_Alert));
  Concat_Strings(message, ConstStringRef(LF_Alert));
  Concat_Strings(message, ConstStringRef("There seems to be insufficient memory on this computer "));
  Concat_Strings(message, ConstStringRef("for the present Configuration settings "));
  Concat_Strings(message, ConstStringRef("(memory = total available or \"virtual\")."));
  Beep_Alert();
  return Choice_Alert(message, ConstStringRef(""), ConstStringRef(""), ConstStringRef("OK"), 3);
}

void WriteAlloc_MemoryUsage() {
  int32_t total = 0;
  int32_t used = 0;
  int32_t free = 0;
  GetMemoryInfo_Buffer(total, used, free);
  WriteString_TermIO(ConstStringRef("Allocate Memory:"));
  // The cast to uint32_t before double prints a figure that went negative in int32_t as its
  // unsigned value; for example -1 prints as 4294967295.
  WriteEngineering_TermIO(double(uint32_t(total)), 7, 7);
  WriteString_TermIO(ConstStringRef("B  -  Free:"));
  WriteEngineering_TermIO(double(uint32_t(free)), 7, 7);
  WriteString_TermIO(ConstStringRef("B  "));
  WriteLn_TermIO();
}

// The three figures are fetched and then dropped; only the call to GetMemoryInfo_Buffer itself
// runs.
void CheckAtStart_MemoryUsage() {
  int32_t total = 0;
  int32_t used = 0;
  int32_t free = 0;
  GetMemoryInfo_Buffer(total, used, free);
}

void InitModule_MemoryUsage() {
  Hook_ErrorAlert_MemoryUsage = StorageMemoryAlert;
  Hook_CheckAtStart_MemoryUsage = CheckAtStart_MemoryUsage;
}
