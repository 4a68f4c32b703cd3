#pragma once
#include <cstdint>

#include "runtime/Strings.h"

// Reading a whole string as a number. Each operation answers -1 when the text was
// accepted, otherwise the index at which scanning stopped (0 for an empty text),
// so callers test for a negative result and can point at the offending character.

int32_t Integer_Encode(ConstStringRef str, int32_t& value);
int32_t Octal_Encode(ConstStringRef str, uint32_t& value);
int32_t Real_Encode(ConstStringRef str, double& x);
// Like Real_Encode, with SI magnitude letters ('5k', '5 m', '5u').
int32_t Engineering_Encode(ConstStringRef str, double& x);
int32_t Set16_Encode(ConstStringRef str, uint16_t& set);
