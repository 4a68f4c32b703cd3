#include "browser/ShowPulsedBase.h"

#include "browser/ShowPulsed.h"

uint8_t* FlagsPtr_ShowPulsedBase = WriteFlags_ShowPulsed;
bool WriteToFile_ShowPulsedBase = false;
bool WriteToClip_ShowPulsedBase = false;
int32_t MinStringLength_ShowPulsedBase = 16;
bool QuoteString_ShowPulsedBase = true;
BufferDescriptor* PasteBuffer_ShowPulsedBase = nullptr;
int32_t TitleItemsList_ShowPulsedBase[TitleItems_ShowPulsedBase] = {};

void InitModule_ShowPulsedBase() {
  FlagsPtr_ShowPulsedBase = WriteFlags_ShowPulsed;
  WriteToFile_ShowPulsedBase = false;
  WriteToClip_ShowPulsedBase = false;
  MinStringLength_ShowPulsedBase = 16;
  QuoteString_ShowPulsedBase = true;
  PasteBuffer_ShowPulsedBase = nullptr;
  TitleItemsList_ShowPulsedBase[0] = 0;
}
