#pragma once
#include <cstdint>

#include "dialogs/ModDialogUt.h"
#include "runtime/Buffer.h"

// What the modules of the Parameters window share: its item vector, the write
// flags (which parameters and levels are written, in four flag groups) and
// the output state of the listings: which flag group is active, where the
// text goes (the ASCII export file, the clipboard buffer or, when neither,
// the notebook), the column width and the quoting of texts.

constexpr int32_t FlagGroups_ShowPulsedBase = 4;
constexpr int32_t FlagGroupBytes_ShowPulsedBase = 1024;
constexpr int32_t WriteFlagBytes_ShowPulsedBase = FlagGroups_ShowPulsedBase * FlagGroupBytes_ShowPulsedBase;
constexpr int32_t LastItem_ShowPulsedBase = 910;

// Bytes of group 1 that hold the window's own settings.
constexpr int32_t DefaultsSet_ShowPulsedBase = 0;  // 1 once the default flags were set
constexpr int32_t Collapsed_ShowPulsedBase = 2;    // the collapsed view is shown
constexpr int32_t FirstGroupByte_ShowPulsedBase = 3;  // 3..6: which group is active
constexpr int32_t InfoGroup_ShowPulsedBase = 7;    // the flag group of the info output, 0..3

// Group g (1..4) occupies bytes 1024 * (g - 1) .. 1024 * g - 1; a flag is set
// when its byte is not 0. Byte n of a group belongs to item n of the window.
extern uint8_t WriteFlags_ShowPulsedBase[WriteFlagBytes_ShowPulsedBase];

// The items of the Parameters window, 0..910.
extern DialogItemPtr ItemVector_ShowPulsedBase[LastItem_ShowPulsedBase + 1];

// The active flag group: 1024 bytes of WriteFlags_ShowPulsedBase.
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
