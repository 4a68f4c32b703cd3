#include "export/DataFileV8.h"

#include <cstring>

#include "datafiles/DataFile.h"
#include "datafiles/Pulsed.h"
#include "datafiles/PulsedV8.h"
#include "display/Display.h"
#include "export/ExpBase.h"
#include "export/ExpVexaV8.h"
#include "platform/sys/SysServices.h"
#include "storage/IOBytes.h"
#include "storage/Setup.h"
#include "storage/Tree.h"

namespace {

void Message(const char* text, bool withFileError = false) {
  ErrorMessage_ExpVexaV8(ConstStringRef(text, int32_t(std::strlen(text))), withFileError, false);
}

TraceRecord* TraceWithCount(SweepRecord* sweep, int32_t count) {
  for (int32_t n = 1; n <= Entries_Tree(sweep); ++n) {
    auto* trace = static_cast<TraceRecord*>(Get_Tree(sweep, n));
    if (trace != nullptr && trace->TraceCount == count) return trace;
  }
  return nullptr;
}

bool IsLeak(const TraceRecord* trace) { return (trace->DataKind & LeakTrace_Pulsed) != 0; }

// The trace's samples at position of the ".dat" file in our byte order. The
// copy is made from a copy of the record: the copier notes the new order and
// layout in the record it gets, and the open set's trace must keep its own.
bool StoreTraceData(const TraceRecord* trace, int32_t position) {
  if (trace->DataFormat != 0) {
    Message("only int16 format can be converted");
    return false;
  }
  TraceRecord copy = *trace;
  if (!CopyTrace_DataFile(&copy, !IsLittleEndian(), position, GetCurrFileHandle_DataFile(trace),
                          IOHandle_ExpBase)) {
    Message("error copying data");
    return false;
  }
  return true;
}

}  // namespace

bool Open_DataFileV8(ConstStringRef name) {
  if (OpenTarget_ExpBase(name)) return true;
  ErrorMessage_ExpVexaV8("error opening file", true, true);
  return false;
}

bool StoreSweepData_DataFileV8(SweepRecord* sweep, SweepRecordV8* newSweep, bool secondAllowed) {
  TraceRecord* first = TraceWithCount(sweep, Settings_Setup.ExpTrace1);
  if (first == nullptr) {
    Message("could not get selected first trace");
    return false;
  }
  if (IsLeak(first)) {
    Message("selected first trace is leak, aborting");
    return false;
  }
  TraceRecord* second = nullptr;
  if (secondAllowed && Settings_Setup.ExpTrace2 != 0) {
    second = TraceWithCount(sweep, Settings_Setup.ExpTrace2);
    if (second != nullptr && IsLeak(second)) second = nullptr;
  }
  TraceRecord* leak = nullptr;
  if (!GetLeakTrace_Display(sweep, first, leak)) leak = nullptr;
  // Every block of a sweep has the first trace's length: a reader finds the
  // leak and second trace by it.
  if ((second != nullptr && second->DataPoints != first->DataPoints) ||
      (leak != nullptr && leak->DataPoints != first->DataPoints)) {
    Message("both traces must have the same nuber of data points");
    return false;
  }
  int32_t position = 0;
  if (!GetLength_IOBytes(IOHandle_ExpBase, position)) {
    Message("file error", true);
    return false;
  }
  const int32_t points = first->DataPoints;
  const int32_t block = 2 * points;
  newSweep->FileOffset = position;
  newSweep->OldDataPoints = points;
  if (!StoreTraceData(first, position)) return false;
  newSweep->HasLeak = leak != nullptr;
  if (leak != nullptr && !StoreTraceData(leak, position + block)) return false;
  newSweep->HasSecondTrace = second != nullptr;
  if (second != nullptr) {
    newSweep->DataFactor2 = second->DataScaler;
    if (!StoreTraceData(second, position + block * (leak != nullptr ? 2 : 1))) return false;
  }
  return true;
}

bool Close_DataFileV8(bool keep) { return CloseTarget_ExpBase(keep); }
