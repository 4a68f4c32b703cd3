#include "runtime/Decode.h"

#include <cstring>

#include "platform/sys/SysServices.h"
#include "runtime/EncodeUt.h"
#include "runtime/LongMath.h"

namespace {

// Scratch for the number text of the real fields.
constexpr int32_t ScratchHigh = 79;
// The converters deliver at most 40 characters; beyond this many significant
// digits a scientific text (sign, point and a three-digit exponent included)
// would no longer fit and would lose its exponent.
constexpr int32_t MaxDigits = 32;

// Overflow marker of a field of width w starting at start: a blank and
// asterisks (only asterisks for w of 1 or 2), always followed by a NUL inside
// the array, so it is cut short where the field would reach the last slot.
void WriteMarker(StringRef str, int32_t start, int32_t w) {
  if (start > str.High) return;
  int32_t count = w < str.High - start ? w : str.High - start;
  for (int32_t k = 0; k < count; ++k) str.Chars[start + k] = (k == 0 && w > 2) ? ' ' : '*';
  str.Chars[start + (count > 0 ? count : 0)] = '\0';
}

// Right-aligned digits of magnitude in the given base, with "-" when negative.
void WriteField(StringRef str, uint32_t magnitude, bool negative, uint32_t base, int32_t width) {
  static constexpr char DigitChars[] = "0123456789ABCDEF";
  const int32_t len = Length_Strings(str);
  if (len > str.High) return;
  if (width >= 1) {
    const int64_t end = int64_t(len) + width;
    if (end > int64_t(str.High) + 1) return;
    if (end <= str.High) str.Chars[end] = '\0';
    int32_t i = int32_t(end);
    do {
      str.Chars[--i] = DigitChars[magnitude % base];
      magnitude /= base;
    } while (magnitude != 0 && i > len);
    if (magnitude != 0 || (negative && i == len)) {
      WriteMarker(str, len, width);
      return;
    }
    if (negative) str.Chars[--i] = '-';
    while (i > len) str.Chars[--i] = ' ';
    return;
  }
  // Free format, decimal only.
  char digits[10];
  int32_t n = 0;
  do {
    digits[n++] = DigitChars[magnitude % 10];
    magnitude /= 10;
  } while (magnitude != 0);
  int32_t at = len;
  if (negative && at < str.High) str.Chars[at++] = '-';
  if (at + n > str.High) {
    WriteMarker(str, at, str.High + 1 - at);
    return;
  }
  for (int32_t k = 0; k < n; ++k) str.Chars[at + k] = digits[n - 1 - k];
  str.Chars[at + n] = '\0';
}

// Appends text right-aligned in a field of w columns; a longer text widens the
// field, and the whole is cut at the array's end.
void AppendRealText(StringRef str, const char* text, int32_t w) {
  int32_t len = Length_Strings(str);
  if (len > str.High) return;
  const int32_t textLen = int32_t(std::strlen(text));
  int32_t i = len;
  for (int32_t k = 0; k < w - textLen && i <= str.High - 1; ++k) str.Chars[i++] = ' ';
  str.Chars[i] = '\0';
  Concat_Strings(str, ConstStringRef(text, textLen));
}

// Scientific text with the given significant digits and an exponent of at least
// two digits, never a three-digit one with a leading zero.
void FormatFloat(double x, int32_t digits, char (&text)[ScratchHigh + 1]) {
  if (digits > MaxDigits) digits = MaxDigits;
  RealToFloat(x, digits, text, ScratchHigh);
  char* e = std::strchr(text, 'E');
  if (e == nullptr) return;
  char* d = e + 1;
  if (*d == '+' || *d == '-') ++d;
  size_t n = std::strlen(d);
  if (n == 1) {
    d[2] = '\0';
    d[1] = d[0];
    d[0] = '0';
  } else if (n == 3 && d[0] == '0') {
    std::memmove(d, d + 1, 3);
  }
}

// "INF", "-INF" for minus infinity (so that the sign survives a settings file
// and reads back through the scanners), "NAN" for any other non-finite value.
bool AppendNonFinite(double x, StringRef str, int32_t w) {
  if (IsValidNumber_LongMath(x)) return false;
  AppendRealText(str, IsInf_LongMath(x) ? (x < 0.0 ? "-INF" : "INF") : "NAN", w);
  return true;
}

int32_t RealWidth(StringRef str, int32_t width) { return width < str.High ? width : str.High; }

void ScientificIn(double x, StringRef str, int32_t w) {
  if (w <= 6) {
    AppendRealText(str, "***", w);
    return;
  }
  char text[ScratchHigh + 1];
  FormatFloat(x, w - 6, text);
  AppendRealText(str, text, w);
}

void SetField(uint32_t set, StringRef str, int32_t width, int32_t bits) {
  const int32_t len = Length_Strings(str);
  if (len > str.High) return;
  if (width >= 1) {
    if (bits > width || int64_t(len) + width > int64_t(str.High) + 1) {
      WriteMarker(str, len, width);
      return;
    }
    const int32_t end = len + width;
    for (int32_t i = len; i < end - bits; ++i) str.Chars[i] = ' ';
    for (int32_t k = 0; k < bits; ++k) str.Chars[end - 1 - k] = ((set >> k) & 1u) ? '1' : '0';
    if (end <= str.High) str.Chars[end] = '\0';
    return;
  }
  int32_t highest = 0;
  for (int32_t k = 31; k > 0; --k) {
    if ((set >> k) & 1u) {
      highest = k;
      break;
    }
  }
  const int32_t n = highest + 1;
  if (len + n > str.High + 1) return;
  for (int32_t k = 0; k < n; ++k) str.Chars[len + n - 1 - k] = ((set >> k) & 1u) ? '1' : '0';
  if (len + n <= str.High) str.Chars[len + n] = '\0';
}

}  // namespace

void Integer_Decode(int32_t value, StringRef str, int32_t width) {
  const bool negative = value < 0;
  const uint32_t magnitude = negative ? 0u - uint32_t(value) : uint32_t(value);
  WriteField(str, magnitude, negative, 10, width);
}

void Cardinal_Decode(uint32_t value, StringRef str, int32_t width) {
  WriteField(str, value, false, 10, width);
}

void Hexadecimal_Decode(uint32_t value, StringRef str, int32_t width) {
  if (width >= 1) WriteField(str, value, false, 16, width);
}

void Octal_Decode(uint32_t value, StringRef str, int32_t width) {
  if (width >= 1) WriteField(str, value, false, 8, width);
}

void Set32_Decode(uint32_t set, StringRef str, int32_t width, int32_t bits) {
  if (bits < 1 || bits > 32) bits = 32;
  SetField(set, str, width, bits);
}

void Set16_Decode(uint16_t set, StringRef str, int32_t width, int32_t bits) {
  if (bits < 1 || bits > 16) bits = 16;
  Set32_Decode(set, str, width, bits);
}

void Scientific_Decode(double x, StringRef str, int32_t width) {
  const int32_t w = RealWidth(str, width);
  if (AppendNonFinite(x, str, w)) return;
  ScientificIn(x, str, w);
}

void Fixed_Decode(double x, StringRef str, int32_t width, int32_t decimals) {
  const int32_t w = RealWidth(str, width);
  if (AppendNonFinite(x, str, w)) return;
  if (decimals < 0 || int64_t(decimals) + 2 > w) {
    AppendRealText(str, "***", w);
    return;
  }
  if (x > 9.999999999999995e31 || x < -9.999999999999995e31) {
    ScientificIn(x, str, w);
    return;
  }
  char text[ScratchHigh + 1];
  RealToFixed(x, decimals, text, ScratchHigh);
  if (int32_t(std::strlen(text)) <= w) {
    AppendRealText(str, text, w);
  } else {
    // A wide field that cannot take the fixed text shows at most six significant digits.
    ScientificIn(x, str, w < 12 ? w : 12);
  }
}

void Engineering_Decode(double x, StringRef str, int32_t width) {
  const int32_t w = RealWidth(str, width);
  if (AppendNonFinite(x, str, w)) return;
  if (w <= 5) {
    AppendRealText(str, "***", w);
    return;
  }
  char text[ScratchHigh + 1];
  FormatFloat(x, w - 3, text);
  char* e = std::strchr(text, 'E');
  if (e == nullptr) {
    AppendRealText(str, text, w);
    return;
  }
  int32_t exponent = 0;
  const char* d = e + 1;
  const bool negativeExponent = *d == '-';
  if (*d == '+' || *d == '-') ++d;
  for (; *d >= '0' && *d <= '9'; ++d) exponent = exponent * 10 + (*d - '0');
  if (negativeExponent) exponent = -exponent;
  const int32_t q = exponent >= 0 ? exponent / 3 : -((-exponent + 2) / 3);
  const int32_t r = exponent - 3 * q;
  if (q < -8 || q > 8) {
    AppendRealText(str, text, w);
    return;
  }
  // Move the decimal point r places to the right over the digits behind it.
  char* point = std::strchr(text, '.');
  if (point != nullptr) {
    for (int32_t k = 0; k < r && point + 1 < e; ++k, ++point) {
      point[0] = point[1];
      point[1] = '.';
    }
  }
  e[0] = GetMagnitudeUnit_EncodeUt(q);
  e[1] = '\0';
  AppendRealText(str, text, w);
}
