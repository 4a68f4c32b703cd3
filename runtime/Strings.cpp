/*
 * Works on caller-owned char arrays passed together with their highest index. A text ends at its
 * first NUL or at the array's end, so each routine finds the length by scanning up to High and
 * never writes past High. Copies use memmove, so source and destination may overlap. A result that
 * does not fit is cut; a position or count out of range leaves the target unchanged or empty.
 * Searches and comparisons share Cap, and the Pascal routines convert to and from 256-byte
 * length-prefixed buffers.
 */
#include "runtime/Strings.h"

#include <algorithm>
#include <cstring>

namespace {

// Only ASCII letters change case: the accented Mac OS Roman letters keep their
// codes, so every case-insensitive comparison in the program agrees.
unsigned char Cap(char c) {
  auto u = static_cast<unsigned char>(c);
  return (u >= 'a' && u <= 'z') ? static_cast<unsigned char>(u - ('a' - 'A')) : u;
}

// Length of src limited to at most limit characters.
int32_t BoundedLength(ConstStringRef s, int32_t limit) {
  int32_t n = 0;
  // Scans at most limit characters: limit 255 on a 300-character text gives 255, and limit 0 gives
  // 0.
  int32_t last = std::min(s.High, limit - 1);
  while (n <= last && s.Chars[n] != '\0') ++n;
  return n;
}

// The caller guarantees at + lenP <= length of s, so no NUL or array end is crossed.
bool MatchAt(ConstStringRef s, ConstStringRef pattern, int32_t at, int32_t lenP, bool ignoreCase) {
  for (int32_t k = 0; k < lenP; ++k) {
    char x = s.Chars[at + k];
    char y = pattern.Chars[k];
    if (ignoreCase ? Cap(x) != Cap(y) : x != y) return false;
  }
  return true;
}

int32_t SearchWith(ConstStringRef s, ConstStringRef pattern, int32_t start, bool ignoreCase) {
  int32_t lenS = Length_Strings(s);
  int32_t lenP = Length_Strings(pattern);
  // An empty pattern, or one longer than what is left after start, finds nothing; start may equal
  // the length and still yields -1.
  if (start < 0 || start > lenS || lenP < 1 || lenS - start < lenP) return -1;
  for (int32_t i = start; i <= lenS - lenP; ++i) {
    if (MatchAt(s, pattern, i, lenP, ignoreCase)) return i;
  }
  return -1;
}

void FromPascalBytes(const unsigned char* lp, StringRef dst) {
  if (dst.High < 0) return;
  // Copy first: the length-prefixed text is a value, and may share memory with dst.
  unsigned char copy[256];
  std::memcpy(copy, lp, sizeof copy);
  // Example: a length byte of 10 into a 4-slot dst copies 4 characters and, with no room left, no
  // NUL.
  int32_t n = std::min<int32_t>(copy[0], dst.High + 1);
  std::memcpy(dst.Chars, copy + 1, static_cast<std::size_t>(n));
  if (n <= dst.High) dst.Chars[n] = '\0';
}

void ToPascalBytes(ConstStringRef src, unsigned char* lp) {
  int32_t n = BoundedLength(src, 255);
  std::memmove(lp + 1, src.Chars, static_cast<std::size_t>(n));
  lp[0] = static_cast<unsigned char>(n);
  // At n = 255 the text already reaches byte 255, the last slot, so no NUL is written.
  if (n < 255) lp[n + 1] = '\0';
}

}  // namespace

int32_t Length_Strings(ConstStringRef s) {
  int32_t n = 0;
  while (n <= s.High && s.Chars[n] != '\0') ++n;
  return n;
}

void Clear_Strings(StringRef s) {
  if (s.High >= 0) s.Chars[0] = '\0';
}

void Assign_Strings(StringRef dst, ConstStringRef src) {
  if (dst.High < 0) return;
  int32_t n = BoundedLength(src, dst.High + 1);
  std::memmove(dst.Chars, src.Chars, static_cast<std::size_t>(n));
  // Example: "abcdefgh" into char[6] gives n = 6, and the NUL at index 5 leaves "abcde".
  if (n == dst.High + 1) {
    // A four-character code must survive whole; everything else keeps its NUL.
    if (dst.High != 3) dst.Chars[dst.High] = '\0';
  } else {
    dst.Chars[n] = '\0';
  }
}

void Concat_Strings(StringRef dst, ConstStringRef src) {
  int32_t i = 0;
  while (i < dst.High && dst.Chars[i] != '\0') ++i;
  // The scan stops at High, so i = High means dst already holds High or more characters.
  if (i >= dst.High) return;  // no room even for a NUL behind new characters
  // Limiting to High - i keeps slot i + n within the array for the closing NUL.
  int32_t n = BoundedLength(src, dst.High - i);
  std::memmove(dst.Chars + i, src.Chars, static_cast<std::size_t>(n));
  dst.Chars[i + n] = '\0';
}

void Insert_Strings(StringRef dst, ConstStringRef src, int32_t pos) {
  if (dst.High < 0) return;
  int32_t lenS = Length_Strings(src);
  int32_t lenD = Length_Strings(dst);
  if (lenS == 0 || pos < 0 || pos > lenD) return;
  int32_t high = dst.High;
  // The tail moves first so the source lands on free slots; what would stand at
  // index High or beyond is dropped.
  int32_t tailAt = pos + lenS;
  if (tailAt < high) {
    int32_t tailKeep = std::min(lenD - pos, high - tailAt);
    std::memmove(dst.Chars + tailAt, dst.Chars + pos, static_cast<std::size_t>(tailKeep));
  }
  // Example: "XY" into "abcdef" in char[8] at 2 moves "cde" to 4..6, writes XY at 2 and puts the
  // NUL at 7; "abXYcde" drops the 'f'.
  int32_t srcKeep = std::max(0, std::min(lenS, high - pos));
  std::memmove(dst.Chars + pos, src.Chars, static_cast<std::size_t>(srcKeep));
  dst.Chars[std::min(lenD + lenS, high)] = '\0';
}

void DelString_Strings(StringRef s, int32_t pos, int32_t n) {
  int32_t len = Length_Strings(s);
  // The sum is taken in 64 bits so a huge n cannot wrap past the length test.
  if (pos < 0 || n <= 0 || int64_t(pos) + n > len) return;
  std::memmove(s.Chars + pos, s.Chars + pos + n, static_cast<std::size_t>(len - pos - n));
  // n > 0, so index len - n lies within the array even when the text filled it.
  s.Chars[len - n] = '\0';
}

void Substring_Strings(StringRef dst, ConstStringRef src, int32_t pos, int32_t n) {
  if (dst.High < 0) return;
  if (pos < 0 || n <= 0) {
    dst.Chars[0] = '\0';
    return;
  }
  // The count is cut to dst before the range test, so asking for more than dst
  // holds still gives its first High + 1 characters.
  int32_t count = std::min(n, dst.High + 1);
  if (int64_t(pos) + count > Length_Strings(src)) {
    dst.Chars[0] = '\0';
    return;
  }
  std::memmove(dst.Chars, src.Chars + pos, static_cast<std::size_t>(count));
  if (count <= dst.High) dst.Chars[count] = '\0';
}

void Extract_Strings(StringRef dst, StringRef src, int32_t pos, int32_t n) {
  // A piece that does not fit dst whole is refused rather than cut, so src is only shortened when
  // dst received everything.
  if (pos < 0 || n < 1 || n > dst.High + 1 || int64_t(pos) + n > Length_Strings(src)) {
    if (dst.High >= 0) dst.Chars[0] = '\0';
    return;
  }
  std::memmove(dst.Chars, src.Chars + pos, static_cast<std::size_t>(n));
  if (n <= dst.High) dst.Chars[n] = '\0';
  DelString_Strings(src, pos, n);
}

int32_t Search_Strings(ConstStringRef s, ConstStringRef pattern, int32_t start) {
  return SearchWith(s, pattern, start, false);
}

int32_t SearchCap_Strings(ConstStringRef s, ConstStringRef pattern, int32_t start) {
  return SearchWith(s, pattern, start, true);
}

int32_t Comp_Strings(ConstStringRef a, ConstStringRef b, int32_t startA, int32_t startB,
                     int32_t limitA, int32_t limitB, bool ignoreCase) {
  // Limits beyond an array and negative starts would read outside the caller's
  // arrays; they are held to the arrays instead.
  limitA = std::min(limitA, a.High + 1);
  limitB = std::min(limitB, b.High + 1);
  int32_t i = std::max(startA, 0);
  int32_t j = std::max(startB, 0);
  for (;;) {
    // A side ends at its limit or at a NUL, so a shorter text that matches so far sorts first:
    // "ab" before "abc".
    bool aDone = i >= limitA || a.Chars[i] == '\0';
    bool bDone = j >= limitB || b.Chars[j] == '\0';
    if (aDone) return bDone ? 0 : -1;
    if (bDone) return 1;
    // The characters are compared as unsigned bytes, so codes of 128 and above sort after ASCII.
    unsigned char x = ignoreCase ? Cap(a.Chars[i]) : static_cast<unsigned char>(a.Chars[i]);
    unsigned char y = ignoreCase ? Cap(b.Chars[j]) : static_cast<unsigned char>(b.Chars[j]);
    if (x > y) return 1;
    if (x < y) return -1;
    ++i;
    ++j;
  }
}

int32_t Compare_Strings(ConstStringRef a, ConstStringRef b) {
  return Comp_Strings(a, b, 0, 0, a.High + 1, b.High + 1, false);
}

bool Equal_Strings(ConstStringRef a, ConstStringRef b) {
  return Comp_Strings(a, b, 0, 0, a.High + 1, b.High + 1, false) == 0;
}

bool EqualCap_Strings(ConstStringRef a, ConstStringRef b) {
  return Comp_Strings(a, b, 0, 0, a.High + 1, b.High + 1, true) == 0;
}

void Capitalize_Strings(ConstStringRef src, StringRef dst) {
  int32_t i = 0;
  // The copy stops at the shorter array, so a src longer than dst fills dst without a NUL.
  while (i <= src.High && i <= dst.High && src.Chars[i] != '\0') {
    dst.Chars[i] = static_cast<char>(Cap(src.Chars[i]));
    ++i;
  }
  if (i <= dst.High) dst.Chars[i] = '\0';
}

void Trim_Strings(StringRef s, char ch) {
  int32_t len = Length_Strings(s);
  int32_t kept = 0;
  // Every occurrence is removed, not only those at the ends: "a b c" with a blank becomes "abc".
  for (int32_t i = 0; i < len; ++i) {
    if (s.Chars[i] != ch) s.Chars[kept++] = s.Chars[i];
  }
  if (kept <= s.High) s.Chars[kept] = '\0';
}

void TrimLeading_Strings(StringRef s, char ch) {
  int32_t len = Length_Strings(s);
  int32_t k = 0;
  while (k < len && s.Chars[k] == ch) ++k;
  // Since k > 0, the text shrinks and index len - k always has a slot for the NUL.
  if (k == 0) return;
  std::memmove(s.Chars, s.Chars + k, static_cast<std::size_t>(len - k));
  s.Chars[len - k] = '\0';
}

void TrimTrailing_Strings(StringRef s, char ch) {
  int32_t len = Length_Strings(s);
  if (len == 0) return;
  int32_t p = len;
  while (p > 0 && s.Chars[p - 1] == ch) --p;
  if (p < len) s.Chars[p] = '\0';
}

// Both overloads write the same bytes; they only accept a signed or unsigned 256-byte buffer.
void ToPascal_Strings(ConstStringRef src, unsigned char (&lp)[256]) {
  ToPascalBytes(src, lp);
}

void ToPascal_Strings(ConstStringRef src, char (&lp)[256]) {
  ToPascalBytes(src, reinterpret_cast<unsigned char*>(lp));
}

void FromPascal_Strings(const unsigned char (&lp)[256], StringRef dst) {
  FromPascalBytes(lp, dst);
}

void FromPascal_Strings(const char (&lp)[256], StringRef dst) {
  FromPascalBytes(reinterpret_cast<const unsigned char*>(lp), dst);
}
