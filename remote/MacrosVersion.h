#pragma once
#include <cstdint>

// The versions of the macro-language files (macro, key and help files): the
// files of separate item names, and those of combined item names.
constexpr int32_t SeparateNamesVersion_MacrosTools = 900;
constexpr int32_t CombinedNamesVersion_MacrosTools = 920;
