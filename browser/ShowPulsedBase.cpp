/*
 * Defines the state the Parameters window's modules share, and resets its listing output to flag
 * group 1, notebook output, column width 16 and quoted texts.
 */
#include "browser/ShowPulsedBase.h"

#include <cstring>

uint8_t WriteFlags_ShowPulsedBase[WriteFlagBytes_ShowPulsedBase] = {};
DialogItemPtr ItemVector_ShowPulsedBase[LastItem_ShowPulsedBase + 1] = {};
uint8_t* FlagsPtr_ShowPulsedBase = WriteFlags_ShowPulsedBase;
bool WriteToFile_ShowPulsedBase = false;
bool WriteToClip_ShowPulsedBase = false;
int32_t MinStringLength_ShowPulsedBase = 16;
bool QuoteString_ShowPulsedBase = true;
BufferDescriptor* PasteBuffer_ShowPulsedBase = nullptr;
int32_t TitleItemsList_ShowPulsedBase[TitleItems_ShowPulsedBase] = {};

void InitModule_ShowPulsedBase() {
  FlagsPtr_ShowPulsedBase = WriteFlags_ShowPulsedBase;
  WriteToFile_ShowPulsedBase = false;
  WriteToClip_ShowPulsedBase = false;
  MinStringLength_ShowPulsedBase = 16;
  QuoteString_ShowPulsedBase = true;
  PasteBuffer_ShowPulsedBase = nullptr;
  // The write flags are left as they are; an all-zero title list reads as empty.
  std::memset(TitleItemsList_ShowPulsedBase, 0, sizeof TitleItemsList_ShowPulsedBase);
}
