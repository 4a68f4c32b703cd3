#pragma once
#include <cstdint>

#include "runtime/Buffer.h"

// The output state of the parameter listings: which flag group is active,
// where the text goes (the ASCII export file, the clipboard buffer or, when
// neither, the notebook), the column width and the quoting of texts.

// The active flag group: 1024 bytes of WriteFlags_ShowPulsed.
extern uint8_t* FlagsPtr_ShowPulsedBase;
extern bool WriteToFile_ShowPulsedBase;
extern bool WriteToClip_ShowPulsedBase;
// The column width: 16 for output started in the window, 3 for info output.
extern int32_t MinStringLength_ShowPulsedBase;
// Text values and titles are written between double quotes.
extern bool QuoteString_ShowPulsedBase;
// The text buffer "Edit.Paste" during clipboard output.
extern BufferDescriptor* PasteBuffer_ShowPulsedBase;

constexpr int32_t TitleItems_ShowPulsedBase = 911;
// The value items in the order the window defined them, ended by an entry below 1.
extern int32_t TitleItemsList_ShowPulsedBase[TitleItems_ShowPulsedBase];

// Group 1 active, notebook output, column width 16, texts quoted.
void InitModule_ShowPulsedBase();
