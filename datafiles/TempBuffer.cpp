#include "datafiles/TempBuffer.h"

BufferDescriptor* Buffer_TempBuffer = nullptr;

void InitModule_TempBuffer() { Buffer_TempBuffer = nullptr; }

bool Create_TempBuffer() {
  if (Buffer_TempBuffer == nullptr) Buffer_TempBuffer = Create_Buffer("TempBuffer.VN", BufferOrganization::heap);
  return Buffer_TempBuffer != nullptr;
}

void Shutdown_TempBuffer() {
  if (Buffer_TempBuffer != nullptr) Delete_Buffer(Buffer_TempBuffer);
  Buffer_TempBuffer = nullptr;
}
