#pragma once
#include <cstdint>

#include "runtime/Strings.h"

// Marker files in the user's folder: service staff switch options on or off by
// placing files named "<option>.On" or "<option>.Off" in the user's folder
// (UserFolder_SysFiles), or hand a text or a number on their first line. Every
// marker found is noted in the notebook as a highlighted line.

// Characters of the text Number_TellTaleFile reads a number from.
constexpr int32_t NumberTextCapacity_TellTaleFile = 128;

// TRUE when the marker file exists in the user's folder.
bool Exists_TellTaleFile(ConstStringRef name);
// text := the marker's first line, cut to the text's capacity; FALSE (text
// empty) when the marker cannot be opened. An empty marker gives TRUE and "".
bool FirstLine_TellTaleFile(ConstStringRef name, StringRef text);
// The number on the marker's first line; 0.0 when there is no marker.
double Number_TellTaleFile(ConstStringRef name);
