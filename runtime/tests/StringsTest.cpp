/*
 * Checks the string routines, which work on fixed-capacity char arrays: the capacity comes from
 * the array's size, and the text ends at a NUL or fills the whole array. Guarded places marker
 * bytes directly after the array, so any write past the capacity shows up. Several cases check
 * that text which does not fit is cut or dropped, never written beyond the array.
 */
#include "runtime/Strings.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// An array with guard bytes right behind it, so a write past the last slot shows.
template <std::size_t N> struct Guarded {
  char a[N];
  char guard[4];
  explicit Guarded(const char* init = "") {
    std::memset(a, '#', N);
    std::memset(guard, 'G', sizeof guard);
    // The NUL is copied only when the initial text fits, and the bytes not written stay '#'.
    std::memcpy(a, init, std::min(N, std::strlen(init) + 1));
  }
  // All N bytes of the array, NULs included.
  std::string Raw() const { return std::string(a, N); }
  // Measures the text within the first N − 1 bytes only.
  std::string Text() const { return std::string(a, std::size_t(Length_Strings(ConstStringRef(a, N - 1)))); }
  bool GuardIntact() const { return std::memcmp(guard, "GGGG", 4) == 0; }
};

// A four-byte array takes a four-character code without a NUL. Any other array keeps its last byte
// for the NUL: five bytes hold "ABCD", and eight bytes hold seven characters.
TEST(Strings, AssignKeepsFourCharCodesWholeAndNulElsewhere) {
  Guarded<4> four;
  Assign_Strings(four.a, "ABCDEFGHIJ");
  EXPECT_EQ(four.Raw(), std::string("ABCD", 4));
  Guarded<5> five;
  Assign_Strings(five.a, "ABCDEFGHIJ");
  EXPECT_EQ(five.Raw(), std::string("ABCD\0", 5));
  Guarded<8> eight;
  Assign_Strings(eight.a, "ABCDEFGHIJ");
  EXPECT_EQ(eight.Text(), "ABCDEFG");
  Guarded<11> eleven;
  Assign_Strings(eleven.a, "ABCDEFGHIJ");
  EXPECT_EQ(eleven.Raw(), std::string("ABCDEFGHIJ\0", 11));
  EXPECT_TRUE(four.GuardIntact() && five.GuardIntact() && eight.GuardIntact() && eleven.GuardIntact());

  // A code without NUL is read only up to its own array's end.
  char big[256];
  Assign_Strings(big, four.a);
  EXPECT_STREQ(big, "ABCD");
  EXPECT_EQ(Length_Strings(four.a), 4);
}

// Concatenating an array onto itself reads the whole source, so "ab" becomes "abab".
TEST(Strings, ConcatDropsWhatDoesNotFit) {
  Guarded<8> full("ABCDEFG");
  Concat_Strings(full.a, "XYZ");
  EXPECT_EQ(full.Raw(), std::string("ABCDEFG\0", 8));
  Guarded<8> dst("ABC");
  Concat_Strings(dst.a, "DEFGHIJ");
  EXPECT_EQ(dst.Raw(), std::string("ABCDEFG\0", 8));
  char self[16] = "ab";
  Concat_Strings(self, self);
  EXPECT_STREQ(self, "abab");
  EXPECT_TRUE(full.GuardIntact() && dst.GuardIntact());
}

// Inserting "xy" at 2 into "ABCDEFGH" with capacity 10 leaves room for nine characters, so the
// trailing H is dropped. Positions past the length, negative positions and an empty text change
// nothing; position 8 (the length) appends, but only the 'x' fits.
TEST(Strings, InsertCutsToCapacity) {
  Guarded<10> s("ABCDEFGH");
  Insert_Strings(s.a, "xy", 2);
  EXPECT_EQ(s.Raw(), std::string("ABxyCDEFG\0", 10));
  Guarded<10> t("ABCDEFGH");
  Insert_Strings(t.a, "xy", 9);
  Insert_Strings(t.a, "", 0);
  Insert_Strings(t.a, "xy", -1);
  EXPECT_EQ(t.Text(), "ABCDEFGH");
  Insert_Strings(t.a, "xy", 8);
  EXPECT_EQ(t.Text(), "ABCDEFGHx");
  Guarded<6> u("ab");
  Insert_Strings(u.a, "0123456789", 1);
  EXPECT_EQ(u.Raw(), std::string("a0123\0", 6));
  EXPECT_TRUE(s.GuardIntact() && t.GuardIntact() && u.GuardIntact());
}

// A deletion that reaches past the end changes nothing. A substring beyond the source, or one with
// a negative start, is empty. A substring longer than the destination fills it without a NUL.
TEST(Strings, DeleteSubstringExtract) {
  char s[16] = "ABCDEFGH";
  DelString_Strings(s, 6, 3);
  EXPECT_STREQ(s, "ABCDEFGH");
  DelString_Strings(s, 6, 2);
  EXPECT_STREQ(s, "ABCDEF");
  DelString_Strings(s, 0, 1);
  EXPECT_STREQ(s, "BCDEF");

  char dst[4];
  Substring_Strings(dst, "ABCDEFGH", 5, 4);  // one beyond the source's end
  EXPECT_STREQ(dst, "");
  Substring_Strings(dst, "ABCDEFGH", 1, 10);  // more than dst holds: its first four
  EXPECT_EQ(std::string(dst, 4), "BCDE");
  Substring_Strings(dst, "ABCDEFGH", 2, 2);
  EXPECT_STREQ(dst, "CD");
  Substring_Strings(dst, "ABCDEFGH", -1, 2);
  EXPECT_STREQ(dst, "");

  // Extract_Strings moves the part out of the source. A count larger than the destination extracts
  // nothing and leaves the source whole.
  char src[16] = "ABCDEFGH";
  char part[4] = "zz";
  Extract_Strings(part, src, 1, 5);  // larger than part: no cutting
  EXPECT_STREQ(part, "");
  EXPECT_STREQ(src, "ABCDEFGH");
  Extract_Strings(part, src, 2, 3);
  EXPECT_STREQ(part, "CDE");
  EXPECT_STREQ(src, "ABFGH");
  Extract_Strings(part, src, 0, 4);
  EXPECT_EQ(std::string(part, 4), "ABFG");
  EXPECT_STREQ(src, "H");
}

// The result is the index of the first match at or after start, or −1. An empty pattern, a
// negative start, or a start with too few characters left for the pattern gives −1. The case-free
// search folds only ASCII letters.
TEST(Strings, Search) {
  struct Case {
    const char* s;
    const char* pattern;
    int32_t start;
    bool cap;
    int32_t expected;
  };
  const Case cases[] = {
      {"ABCBC", "BC", 2, false, 3},   {"ABCBC", "BC", 0, false, 1}, {"ABCBC", "", 0, false, -1},
      {"ABCBC", "BC", -1, false, -1}, {"ABCBC", "BC", 6, false, -1}, {"ABCBC", "BC", 4, false, -1},
      {"ABC", "ABCD", 0, false, -1},  {"xABC", "abc", 0, true, 1},   {"xABC", "abc", 0, false, -1},
      {"x\xC9t\xE9", "\xE9", 0, true, 3},  // accented letters keep their case
      {"\xE9", "\xC9", 0, true, -1},
  };
  for (const Case& c : cases) {
    ConstStringRef s(c.s, int32_t(std::strlen(c.s)));
    ConstStringRef p(c.pattern, int32_t(std::strlen(c.pattern)));
    EXPECT_EQ(c.cap ? SearchCap_Strings(s, p, c.start) : Search_Strings(s, p, c.start), c.expected)
        << c.s << " / " << c.pattern << " from " << c.start;
  }
}

// The two pairs of numbers are the start and end positions in each text: "set key" from 4 to 7 is
// "key". When one text ends first it sorts lower.
TEST(Strings, CompareAsUnsignedCodes) {
  EXPECT_EQ(Comp_Strings("ABC", "ABCD", 0, 0, 4, 5, false), -1);
  EXPECT_EQ(Comp_Strings("ABC", "ABCD", 0, 0, 3, 3, false), 0);
  EXPECT_EQ(Comp_Strings("ABCD", "ABC", 0, 0, 5, 4, false), 1);
  EXPECT_EQ(Compare_Strings("abc", "abd"), -1);
  EXPECT_EQ(Compare_Strings("\xE9", "z"), 1);  // code 233 sorts after 'z'
  EXPECT_EQ(Comp_Strings("set key", "KEY", 4, 0, 7, 4, true), 0);
  EXPECT_TRUE(EqualCap_Strings("file", "FILE"));
  EXPECT_FALSE(Equal_Strings("file", "FILE"));
  EXPECT_FALSE(EqualCap_Strings("\xE9", "\xC9"));
  // Strings of different capacities compare by text.
  char a[32] = "same";
  char b[5] = "same";
  EXPECT_TRUE(Equal_Strings(a, b));
  // Limits past an array's end are held to the array.
  char code[4] = {'A', 'B', 'C', 'D'};
  EXPECT_EQ(Comp_Strings(code, "ABCD", 0, 0, 100, 100, false), 0);
}

// Capitalizing works in place and leaves 0xE9 as it is. A three-byte destination receives "ABC"
// without a NUL.
TEST(Strings, CapitalizeAndTrim) {
  char s[8];
  Capitalize_Strings("ab\xE9z1", s);
  EXPECT_STREQ(s, "AB\xE9Z1");
  Capitalize_Strings(s, s);
  EXPECT_STREQ(s, "AB\xE9Z1");
  char small[3];
  Capitalize_Strings("abcdef", small);
  EXPECT_EQ(std::string(small, 3), "ABC");

  struct Case {
    const char* in;
    int kind;  // 0 Trim, 1 TrimLeading, 2 TrimTrailing
    const char* expected;
  };
  // Trim_Strings drops every blank, including inner ones, while TrimLeading_Strings and
  // TrimTrailing_Strings work at one end only.
  const Case cases[] = {
      {"   ", 2, ""},      {"  A B", 1, "A B"}, {" A B ", 0, "AB"},    {"", 2, ""},
      {"AB  C ", 2, "AB  C"}, {"AB", 1, "AB"},  {"   ", 1, ""},       {"xx", 0, "xx"},
  };
  for (const Case& c : cases) {
    char t[16];
    std::strcpy(t, c.in);
    if (c.kind == 0) Trim_Strings(t, ' ');
    if (c.kind == 1) TrimLeading_Strings(t, ' ');
    if (c.kind == 2) TrimTrailing_Strings(t, ' ');
    EXPECT_STREQ(t, c.expected) << "'" << c.in << "' kind " << c.kind;
  }
  // A full array that loses nothing gets no NUL.
  char full[2] = {'a', 'b'};
  Trim_Strings(full, ' ');
  EXPECT_EQ(std::string(full, 2), "ab");
}

// A text over 255 characters is cut to 255 behind the length byte. For "abc" the NUL is copied
// after the text.
TEST(Strings, PascalForm) {
  char text[301];
  std::memset(text, 'x', 300);
  text[300] = '\0';
  unsigned char lp[256];
  std::memset(lp, '#', sizeof lp);
  ToPascal_Strings(text, lp);
  EXPECT_EQ(lp[0], 255);
  EXPECT_EQ(lp[255], 'x');

  ToPascal_Strings("abc", lp);
  EXPECT_EQ(lp[0], 3);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(lp + 1), 4), std::string("abc\0", 4));

  unsigned char p200[256];
  p200[0] = 200;
  std::memset(p200 + 1, 'y', 255);
  // A length of 200 yields 200 characters and a NUL. A 100-byte array instead takes the first 100
  // characters with no NUL.
  char big[256];
  FromPascal_Strings(p200, big);
  EXPECT_EQ(Length_Strings(big), 200);
  EXPECT_EQ(big[200], '\0');
  Guarded<100> small;
  FromPascal_Strings(p200, small.a);
  EXPECT_EQ(small.Raw(), std::string(100, 'y'));
  EXPECT_TRUE(small.GuardIntact());

  // A length byte above 127 is an unsigned length.
  char title[256];
  ToPascal_Strings(text, title);
  FromPascal_Strings(title, big);
  EXPECT_EQ(std::string(big, 255), std::string(255, 'x'));
}

// A StringRef with capacity −1 makes every writer leave the bytes alone, and its length is 0.
TEST(Strings, ZeroCapacityIsLeftAlone) {
  char buf[4] = {'#', '#', '#', '#'};
  StringRef none(buf, -1);
  Assign_Strings(none, "abc");
  Concat_Strings(none, "abc");
  Insert_Strings(none, "abc", 0);
  Clear_Strings(none);
  Substring_Strings(none, "abc", 0, 1);
  EXPECT_EQ(std::string(buf, 4), "####");
  EXPECT_EQ(Length_Strings(none), 0);
}

}  // namespace
