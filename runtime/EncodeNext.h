#pragma once
#include <cstdint>

#include "runtime/Strings.h"

// Reading the next number from a running position inside a longer text. Each
// operation answers TRUE when a number was read and leaves pos where scanning
// stopped; integer scans stop at a separator ("," ";") without stepping over it.

bool Integer_EncodeNext(ConstStringRef str, int32_t& pos, int32_t& value);
bool Int32_EncodeNext(ConstStringRef str, int32_t& pos, int32_t& value);
bool Int16_EncodeNext(ConstStringRef str, int32_t& pos, int16_t& value);
bool Cardinal_EncodeNext(ConstStringRef str, int32_t& pos, uint32_t& value);
bool Card32_EncodeNext(ConstStringRef str, int32_t& pos, uint32_t& value);
bool Card16_EncodeNext(ConstStringRef str, int32_t& pos, uint16_t& value);
bool Real_EncodeNext(ConstStringRef str, int32_t& pos, double& x);
bool Engineering_EncodeNext(ConstStringRef str, int32_t& pos, double& x);
bool Set16_EncodeNext(ConstStringRef str, int32_t& pos, uint16_t& set);
bool Set32_EncodeNext(ConstStringRef str, int32_t& pos, uint32_t& set);
