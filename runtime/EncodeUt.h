#pragma once
#include <cstdint>

#include "runtime/Strings.h"

// Scanning core of the text-to-number conversion: the SI magnitude letter table
// (y z a f p n micro m blank k M G T P E Z Y for 10^-24 .. 10^24), and the integer,
// real and bit-set scanners that Encode and EncodeNext build on. Everything a
// user types into a numeric field passes through here.

// Mac OS Roman code of the micro sign, the letter of 10^-6.
constexpr char MicroSign_EncodeUt = static_cast<char>(181);

// Letter of the exponent step q (-8..8, factor 10^(3q)); NUL for any other q.
char GetMagnitudeUnit_EncodeUt(int32_t q);
// Reads an unsigned integer at pos, with an optional sign and positive magnitude
// letters directly behind the digits; TRUE when digits were read. On overflow
// value = max and the result is FALSE.
bool NextNumber_EncodeUt(ConstStringRef str, uint32_t& value, bool& positive, bool& overflow,
                         int32_t& pos, uint32_t max, bool allowNegative);
// Reads a real number at pos ("NAN", "INF", a comma as decimal point, and SI
// letters when magnitudes is TRUE); length receives the length of str.
bool NextReal_EncodeUt(ConstStringRef str, int32_t& pos, int32_t& length, bool magnitudes, double& x);
// Reads a run of "0"/"1" digits, element 0 last; TRUE when digits were read and a
// NUL, blank, comma or the end of the array follows.
bool NextSet32_EncodeUt(ConstStringRef str, uint32_t& set, int32_t& pos);
bool NextSet16_EncodeUt(ConstStringRef str, uint16_t& set, int32_t& pos);
// Fills the letter table and permits the comma as decimal point.
void InitModule_EncodeUt();
