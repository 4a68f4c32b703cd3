#pragma once
#include <cstdint>

#include "dialogs/ModDialogUt.h"

// The storage of the potentiostat window that the potentiostat core and the
// panels share: its dialog record and item vector.

constexpr int32_t LastItem_PotBase = 265;

extern DialogRecord Dialog_PotBase;
extern DialogItemPtr ItemVector_PotBase[LastItem_PotBase + 1];
