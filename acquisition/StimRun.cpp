#include "acquisition/StimRun.h"

bool Running_StimRun = false;
bool Continuous_StimRun = false;
BufferDescriptor* Buffer_StimRun = nullptr;

void InitModule_StimRun() {
  Running_StimRun = false;
  Continuous_StimRun = false;
  Buffer_StimRun = nullptr;
}

void Shutdown_StimRun() {
  if (Buffer_StimRun != nullptr) Delete_Buffer(Buffer_StimRun);
  Buffer_StimRun = nullptr;
  Running_StimRun = false;
  Continuous_StimRun = false;
}
