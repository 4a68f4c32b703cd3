/*
 * Hands out numbered scratch areas of MaxSamplePoints times 4 bytes. They come from one heap
 * buffer that is made on first demand. Each area remembers which trace it last served, so a caller
 * can skip refilling it. The arrays are indexed 1..32, and slot 0 is never handed out.
 * Clear_TempBuffer only forgets the addresses; Shutdown_TempBuffer deletes the buffer.
 */
#include "datafiles/TempBuffer.h"

#include "datafiles/Pulsed.h"
#include "runtime/TermIO.h"
#include "storage/StimBase.h"

BufferDescriptor* Buffer_TempBuffer = nullptr;

namespace {

void* TempStart[Areas_TempBuffer + 1] = {};
const void* TempTrace[Areas_TempBuffer + 1] = {};

void ForgetAll() {
  for (int32_t n = 0; n <= Areas_TempBuffer; ++n) {
    TempStart[n] = nullptr;
    TempTrace[n] = nullptr;
  }
}

}  // namespace

void InitModule_TempBuffer() {
  Buffer_TempBuffer = nullptr;
  ForgetAll();
}

bool Get_TempBuffer(const void* trace, int32_t number, void*& area, int32_t& bytes, bool& hadIt) {
  area = nullptr;
  hadIt = false;
  const int32_t maxPoints = State_StimBase.MaxSamplePoints;
  // The area holds 4 bytes per point, so a trace longer than MaxSamplePoints would not fit.
  if (trace != nullptr && static_cast<const TraceRecord*>(trace)->DataPoints > maxPoints) {
    WriteAlertLine_TermIO("Number of data cannot be > Max. Sample Points!");
    return false;
  }
  if (number < 1 || number > Areas_TempBuffer) {
    number = 1;
    TempTrace[1] = nullptr;
  }
  // Example: 10000 maximum points give 40000 bytes, the size each area is allocated with.
  bytes = maxPoints * 4;
  if (Buffer_TempBuffer == nullptr) {
    Buffer_TempBuffer = Create_Buffer("TempDataBuffer", BufferOrganization::heap);
    if (Buffer_TempBuffer == nullptr) {
      WriteAlertLine_TermIO("Error: temp. data buffer could not be created.");
      return false;
    }
  }
  if (TempStart[number] == nullptr) {
    Allocate_Buffer(Buffer_TempBuffer, bytes, TempStart[number]);
    if (TempStart[number] == nullptr) {
      WriteAlertLine_TermIO("Error: temp. data buffer could not be allocated.");
      // A failed allocation drops the whole buffer and every area, so the next call starts from
      // scratch.
      Shutdown_TempBuffer();
      return false;
    }
  }
  // Only the same non-null trace counts as held. A null trace never sets hadIt.
  hadIt = trace != nullptr && TempTrace[number] == trace;
  TempTrace[number] = trace;
  area = TempStart[number];
  return true;
}

void Clear_TempBuffer() {
  if (Buffer_TempBuffer == nullptr) return;
  for (void*& start : TempStart) start = nullptr;
}

void Shutdown_TempBuffer() {
  if (Buffer_TempBuffer != nullptr) Delete_Buffer(Buffer_TempBuffer);
  Buffer_TempBuffer = nullptr;
  ForgetAll();
}
