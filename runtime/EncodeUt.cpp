#include "runtime/EncodeUt.h"

#include "platform/sys/SysServices.h"
#include "runtime/LongMath.h"

namespace {

constexpr char MagnitudeLetters[17] = {'y', 'z', 'a', 'f', 'p', 'n', MicroSign_EncodeUt, 'm', ' ',
                                       'k', 'M', 'G', 'T', 'P', 'E', 'Z', 'Y'};

// The table starts out filled so that a conversion made before start-up has
// finished already knows its letters; InitModule_EncodeUt fills it again.
char Magnitudes[17] = {'y', 'z', 'a', 'f', 'p', 'n', MicroSign_EncodeUt, 'm', ' ',
                       'k', 'M', 'G', 'T', 'P', 'E', 'Z', 'Y'};
bool PermitComma = true;

// Longest number text handed to the converter, NUL not counted.
constexpr int32_t MaxNumberText = 79;
// Significant digits beyond which further fraction digits can no longer change a
// double (DBL_DECIMAL_DIG).
constexpr int32_t DoubleDigits = 17;

// Character at index i, with everything outside 0..last reading as NUL.
char At(ConstStringRef str, int32_t i, int32_t last) {
  return (i >= 0 && i <= last) ? str.Chars[i] : '\0';
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

char Cap(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - ('a' - 'A')) : c; }

bool EndsNumber(char c) { return c == '\0' || c == ',' || c == '.' || c == ';'; }

// Exponent step of a magnitude letter, restricted to firstQ..8; false when the
// character is no such letter. "u" stands for the micro sign, which is hard to type.
bool FindMagnitude(char c, int32_t firstQ, int32_t& q) {
  if (c == 'u') c = MicroSign_EncodeUt;
  for (int32_t k = firstQ; k <= 8; ++k) {
    if (Magnitudes[k + 8] == c) {
      q = k;
      return true;
    }
  }
  return false;
}

// The number text built by the real scanner. Characters beyond its capacity are
// consumed but not kept; Lost records whether any of them could have changed the
// value (integer digits, the exponent, or fraction digits before the text holds
// enough significant digits to fix a double).
struct NumberText {
  char Text[MaxNumberText + 1] = {};
  int32_t Len = 0;
  int32_t Significant = 0;
  bool Lost = false;

  void Put(char c, bool harmlessIfDropped = false) {
    if (Len < MaxNumberText) {
      Text[Len++] = c;
      if (IsDigit(c) && (c != '0' || Significant > 0)) ++Significant;
    } else if (!harmlessIfDropped) {
      Lost = true;
    }
  }
};

bool NextSet(ConstStringRef str, uint32_t& set, int32_t& pos, int32_t n) {
  const int32_t last = str.High;
  set = 0;
  while (At(str, pos, last) == ' ') ++pos;
  const int32_t start = pos;
  while (At(str, pos, last) == '0' || At(str, pos, last) == '1') ++pos;
  if (pos == start) return false;
  const int32_t used = (pos - start < n) ? pos - start : n;
  for (int32_t k = 0; k < used; ++k) {
    if (str.Chars[start + k] == '1') set |= uint32_t(1) << (used - 1 - k);
  }
  const char next = At(str, pos, last);
  return next == '\0' || next == ' ' || next == ',';
}

}  // namespace

char GetMagnitudeUnit_EncodeUt(int32_t q) {
  if (q < -8 || q > 8) return '\0';
  return Magnitudes[q + 8];
}

bool NextNumber_EncodeUt(ConstStringRef str, uint32_t& value, bool& positive, bool& overflow,
                         int32_t& pos, uint32_t max, bool allowNegative) {
  const int32_t last = str.High;
  value = 0;
  positive = true;
  overflow = false;
  while (At(str, pos, last) == ' ') ++pos;
  if (At(str, pos, last) == '+') {
    ++pos;
  } else if (At(str, pos, last) == '-') {
    ++pos;
    positive = false;
    if (!allowNegative) {
      overflow = true;
      return false;
    }
  }
  while (At(str, pos, last) == ' ') ++pos;
  // A negative number may reach one more than max, so that the most negative
  // value of a signed type (written by Integer_Decode as "-2147483648", or
  // "-32768" for INT16) reads back instead of being an overflow.
  const uint64_t limit = positive ? uint64_t(max) : uint64_t(max) + 1;

  bool digits = false;
  uint64_t v = 0;
  char c = At(str, pos, last);
  while (IsDigit(c)) {
    v = v * 10 + uint64_t(c - '0');
    if (v > limit) {
      overflow = true;
      value = max;
      return false;
    }
    digits = true;
    ++pos;
    c = At(str, pos, last);
  }
  if (EndsNumber(c) || !digits) {
    value = uint32_t(v);
    return digits;
  }
  // Only multiplying letters directly behind the digits count: '12k' is 12000,
  // while a blank ends the number and is left for the caller.
  int32_t q = 0;
  if (FindMagnitude(c, 0, q)) {
    if (c != ' ') ++pos;
    for (int32_t k = 0; k < q; ++k) {
      v *= 1000;
      if (v > limit) {
        overflow = true;
        value = max;
        return false;
      }
    }
  }
  value = uint32_t(v);
  return true;
}

bool NextReal_EncodeUt(ConstStringRef str, int32_t& pos, int32_t& length, bool magnitudes, double& x) {
  length = Length_Strings(str);
  const int32_t last = length - 1;
  NumberText num;

  while (At(str, pos, last) == ' ') ++pos;
  bool negative = false;
  if (At(str, pos, last) == '+' || At(str, pos, last) == '-') {
    negative = At(str, pos, last) == '-';
    num.Put(str.Chars[pos]);
    ++pos;
  }
  while (At(str, pos, last) == ' ') ++pos;
  const int32_t start = pos;

  bool digits = false;       // any digit read, exponent included
  bool mantissa = false;     // a digit stands before the current position
  if (At(str, pos, last) == '0') {
    num.Put('0');
    while (At(str, pos, last) == '0') ++pos;
    digits = mantissa = true;
  }
  while (IsDigit(At(str, pos, last))) {
    num.Put(str.Chars[pos++]);
    digits = mantissa = true;
  }
  const char point = At(str, pos, last);
  if (point == '.' || (point == ',' && PermitComma)) {
    if (!mantissa) num.Put('0');
    num.Put('.');
    ++pos;
    while (IsDigit(At(str, pos, last))) {
      // Fraction digits past what a double resolves may be dropped; earlier ones
      // (think 0.000...0005) carry the value itself.
      num.Put(str.Chars[pos++], num.Significant >= DoubleDigits);
      digits = mantissa = true;
    }
  }
  if (At(str, pos, last) == 'E' || At(str, pos, last) == 'e') {
    if (!mantissa) num.Put('1');
    num.Put('E');
    ++pos;
    if (At(str, pos, last) == '+' || At(str, pos, last) == '-') num.Put(str.Chars[pos++]);
    while (IsDigit(At(str, pos, last))) {
      num.Put(str.Chars[pos++]);
      digits = true;
    }
  }

  if (!digits && pos == start) {
    char t[3] = {Cap(At(str, pos, last)), Cap(At(str, pos + 1, last)), Cap(At(str, pos + 2, last))};
    if (t[0] == 'N' && t[1] == 'A' && t[2] == 'N') {
      pos += 3;
      x = NaN_LongMath;
      return true;
    }
    if (t[0] == 'I' && t[1] == 'N' && t[2] == 'F') {
      pos += 3;
      x = negative ? -Inf_LongMath : Inf_LongMath;
      return true;
    }
  }

  int32_t q = 0;
  if (magnitudes) {
    if (At(str, pos, last) == ' ') ++pos;
    const char c = At(str, pos, last);
    if (!EndsNumber(c) && FindMagnitude(c, -8, q)) ++pos;
  }
  if (!digits) {
    x = 0.0;
    return false;
  }
  while (At(str, pos, last) == ' ') ++pos;
  if (num.Lost) {
    // A number text that cannot be copied whole would be read with the wrong
    // magnitude; refuse it rather than return a plausible wrong value.
    x = 0.0;
    return false;
  }
  int32_t code = 0;
  StrToReal(num.Text, x, code);
  if (code != 0) return false;
  // Repeated steps of a thousand rather than one power of ten, so stored values
  // come out bit for bit as the program has always computed them.
  for (int32_t k = 0; k < q; ++k) x *= 1000.0;
  for (int32_t k = 0; k > q; --k) x *= 0.001;
  return true;
}

bool NextSet32_EncodeUt(ConstStringRef str, uint32_t& set, int32_t& pos) {
  return NextSet(str, set, pos, 32);
}

bool NextSet16_EncodeUt(ConstStringRef str, uint16_t& set, int32_t& pos) {
  uint32_t s = 0;
  bool ok = NextSet(str, s, pos, 16);
  set = uint16_t(s);
  return ok;
}

void InitModule_EncodeUt() {
  for (int32_t k = 0; k < 17; ++k) Magnitudes[k] = MagnitudeLetters[k];
  PermitComma = true;
}
