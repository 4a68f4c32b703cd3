/*
 * Whole-text conversions for Integer, Octal, Real, Engineering and Set16, each scanning from index
 * 0 and answering -1 on acceptance or the stop index otherwise; all but Octal pass the scan to the
 * EncodeUt scanners.
 */
#include "runtime/Encode.h"

#include "runtime/EncodeUt.h"

namespace {

int32_t WholeReal(ConstStringRef str, double& x, bool magnitudes) {
  int32_t pos = 0;
  int32_t length = 0;
  // The text is accepted only when the scan succeeds and also reaches the text's length; the
  // scanner skips trailing blanks, so '1.5  ' passes while '1.5x' answers 3.
  if (NextReal_EncodeUt(str, pos, length, magnitudes, x) && pos >= length) return -1;
  return pos;
}

}  // namespace

int32_t Integer_Encode(ConstStringRef str, int32_t& value) {
  int32_t pos = 0;
  uint32_t v = 0;
  bool positive = true;
  bool overflow = false;
  if (NextNumber_EncodeUt(str, v, positive, overflow, pos, 2147483647u, true)) {
    value = positive ? int32_t(v) : int32_t(-int64_t(v));
    return -1;
  }
  if (overflow) {
    // On overflow the value saturates to the limit of its sign, and the index where the scan
    // stopped is still returned.
    value = positive ? INT32_MAX : INT32_MIN;
  } else {
    value = 0;
  }
  return pos;
}

int32_t Octal_Encode(ConstStringRef str, uint32_t& value) {
  value = 0;
  int32_t pos = 0;
  while (pos <= str.High && str.Chars[pos] == ' ') ++pos;
  for (;; ++pos) {
    if (pos > str.High || str.Chars[pos] == '\0') return -1;
    const char c = str.Chars[pos];
    if (c < '0' || c > '7') return pos;
    // 0x1FFFFFFF is the largest value that still takes another octal digit.
    if (value > 0x1FFFFFFFu) {
      value = 0xFFFFFFFFu;
      return pos;
    }
    value = value * 8 + uint32_t(c - '0');
  }
}

int32_t Real_Encode(ConstStringRef str, double& x) { return WholeReal(str, x, false); }

int32_t Engineering_Encode(ConstStringRef str, double& x) { return WholeReal(str, x, true); }

int32_t Set16_Encode(ConstStringRef str, uint16_t& set) {
  int32_t pos = 0;
  if (NextSet16_EncodeUt(str, set, pos)) return -1;
  return pos;
}
