#include "ampcalibration/K5CalHF.h"

#include "runtime/Buffer.h"

int32_t DefNumCycles_K5CalHF = 8;

namespace {

BufferDescriptor* Heap = nullptr;

}  // namespace

void Shutdown_K5CalHF()
{
  BufferDescriptor* heap = Lookup_Buffer("K5CalHFHeap");
  if (heap != nullptr) Delete_Buffer(heap);
  Heap = nullptr;
}

void InitModule_K5CalHF()
{
  Heap = nullptr;
  DefNumCycles_K5CalHF = 8;
}
