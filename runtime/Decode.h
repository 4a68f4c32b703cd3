#pragma once
#include <cstdint>

#include "runtime/Strings.h"

// Number-to-text conversion: each operation appends a number as a field of the
// given width to the text already in str, so lines are built by alternating
// string appends and number fields. Fields that do not fit show the overflow
// marker (integers, sets) or "***" (reals); non-finite reals show "INF"/"NAN".

// Integer fields with width < 1 are in free format (Integer and Cardinal only;
// Hexadecimal and Octal write nothing then).
void Integer_Decode(int32_t value, StringRef str, int32_t width);
void Cardinal_Decode(uint32_t value, StringRef str, int32_t width);
void Hexadecimal_Decode(uint32_t value, StringRef str, int32_t width);
void Octal_Decode(uint32_t value, StringRef str, int32_t width);
// One digit per element, element 0 rightmost; bits outside 1..32 (1..16) mean all.
void Set32_Decode(uint32_t set, StringRef str, int32_t width, int32_t bits);
void Set16_Decode(uint16_t set, StringRef str, int32_t width, int32_t bits);
// Mantissa and exponent with width - 6 significant digits, such as '1.2346E+03'.
void Scientific_Decode(double x, StringRef str, int32_t width);
// Fixed decimals, such as '12.500'; falls back to the scientific form.
void Fixed_Decode(double x, StringRef str, int32_t width, int32_t decimals);
// Mantissa with an SI magnitude letter and width - 3 significant digits, such as '12.35k'.
void Engineering_Decode(double x, StringRef str, int32_t width);
