/*
 * Scanners that read from a running position, so that consecutive calls can walk through one text.
 * Each is a thin wrapper that passes the caller's pos to an EncodeUt scanner. The signed kinds
 * share SignedNext and the unsigned kinds share UnsignedNext, differing only in the limit they
 * pass. The 16-bit kinds scan into a 32-bit temporary and then narrow it.
 */
#include "runtime/EncodeNext.h"

#include "runtime/EncodeUt.h"

namespace {

// Signed scan: on overflow the value is clamped to the type's limit of its sign.
bool SignedNext(ConstStringRef str, int32_t& pos, int32_t& value, int32_t max, int32_t min) {
  uint32_t v = 0;
  bool positive = true;
  bool overflow = false;
  if (NextNumber_EncodeUt(str, v, positive, overflow, pos, uint32_t(max), true)) {
    // A negative scan may reach max+1, so for INT16 the text '-32768' gives v = 32768, and
    // -int64_t(v) narrows to -32768 without overflowing.
    value = positive ? int32_t(v) : int32_t(-int64_t(v));
    return true;
  }
  value = overflow ? (positive ? max : min) : 0;
  return false;
}

bool UnsignedNext(ConstStringRef str, int32_t& pos, uint32_t& value, uint32_t max) {
  bool positive = true;
  bool overflow = false;
  // With allowNegative false, a leading '-' is reported as an overflow: the result is FALSE, value
  // stays 0, and pos lies just past the sign.
  return NextNumber_EncodeUt(str, value, positive, overflow, pos, max, false);
}

}  // namespace

bool Integer_EncodeNext(ConstStringRef str, int32_t& pos, int32_t& value) {
  return SignedNext(str, pos, value, INT32_MAX, INT32_MIN);
}

bool Int32_EncodeNext(ConstStringRef str, int32_t& pos, int32_t& value) {
  return SignedNext(str, pos, value, INT32_MAX, INT32_MIN);
}

bool Int16_EncodeNext(ConstStringRef str, int32_t& pos, int16_t& value) {
  int32_t v = 0;
  bool ok = SignedNext(str, pos, v, INT16_MAX, INT16_MIN);
  value = int16_t(v);
  return ok;
}

bool Cardinal_EncodeNext(ConstStringRef str, int32_t& pos, uint32_t& value) {
  return UnsignedNext(str, pos, value, UINT32_MAX);
}

bool Card32_EncodeNext(ConstStringRef str, int32_t& pos, uint32_t& value) {
  return UnsignedNext(str, pos, value, UINT32_MAX);
}

bool Card16_EncodeNext(ConstStringRef str, int32_t& pos, uint16_t& value) {
  uint32_t v = 0;
  bool ok = UnsignedNext(str, pos, v, UINT16_MAX);
  value = uint16_t(v);
  return ok;
}

bool Real_EncodeNext(ConstStringRef str, int32_t& pos, double& x) {
  int32_t length = 0;
  return NextReal_EncodeUt(str, pos, length, false, x);
}

bool Engineering_EncodeNext(ConstStringRef str, int32_t& pos, double& x) {
  int32_t length = 0;
  return NextReal_EncodeUt(str, pos, length, true, x);
}

bool Set16_EncodeNext(ConstStringRef str, int32_t& pos, uint16_t& set) {
  return NextSet16_EncodeUt(str, set, pos);
}

bool Set32_EncodeNext(ConstStringRef str, int32_t& pos, uint32_t& set) {
  return NextSet32_EncodeUt(str, set, pos);
}
