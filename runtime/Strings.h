#pragma once
#include <cstddef>
#include <cstdint>

// Fixed-size strings: every text of the program lives in a char array owned by
// its caller. A text shorter than its array ends with NUL; a text that fills the
// array has none. No operation allocates or writes past an array's last slot.

// A writable string argument: the array's address and its highest index.
struct StringRef {
  char* Chars;
  int32_t High;
  template <std::size_t N> StringRef(char (&a)[N]) : Chars(a), High(int32_t(N) - 1) {}
  StringRef(char* chars, int32_t high) : Chars(chars), High(high) {}
};

// A read-only string argument: the array's address and its highest index.
struct ConstStringRef {
  const char* Chars;
  int32_t High;
  template <std::size_t N> ConstStringRef(const char (&a)[N]) : Chars(a), High(int32_t(N) - 1) {}
  template <std::size_t N> ConstStringRef(char (&a)[N]) : Chars(a), High(int32_t(N) - 1) {}
  ConstStringRef(StringRef s) : Chars(s.Chars), High(s.High) {}
  ConstStringRef(const char* chars, int32_t high) : Chars(chars), High(high) {}
};

// Number of characters before the first NUL, at most High + 1.
int32_t Length_Strings(ConstStringRef s);
void Clear_Strings(StringRef s);
// A 4-character destination keeps a four-character code whole (no NUL); any other
// destination holds at most High characters and a NUL.
void Assign_Strings(StringRef dst, ConstStringRef src);
void Concat_Strings(StringRef dst, ConstStringRef src);
// src must be another array than dst.
void Insert_Strings(StringRef dst, ConstStringRef src, int32_t pos);
void DelString_Strings(StringRef s, int32_t pos, int32_t n);
void Substring_Strings(StringRef dst, ConstStringRef src, int32_t pos, int32_t n);
void Extract_Strings(StringRef dst, StringRef src, int32_t pos, int32_t n);
// Index of the first occurrence of pattern at or after start, or -1.
int32_t Search_Strings(ConstStringRef s, ConstStringRef pattern, int32_t start);
int32_t SearchCap_Strings(ConstStringRef s, ConstStringRef pattern, int32_t start);
// -1, 0 or 1; the limits are exclusive indices into each array.
int32_t Comp_Strings(ConstStringRef a, ConstStringRef b, int32_t startA, int32_t startB,
                     int32_t limitA, int32_t limitB, bool ignoreCase);
int32_t Compare_Strings(ConstStringRef a, ConstStringRef b);
bool Equal_Strings(ConstStringRef a, ConstStringRef b);
bool EqualCap_Strings(ConstStringRef a, ConstStringRef b);
// Source first: copies src into dst with "a".."z" made upper case.
void Capitalize_Strings(ConstStringRef src, StringRef dst);
void Trim_Strings(StringRef s, char ch);
void TrimLeading_Strings(StringRef s, char ch);
void TrimTrailing_Strings(StringRef s, char ch);
// Length-prefixed form (byte 0 the length 0..255) taken by the system interfaces.
void ToPascal_Strings(ConstStringRef src, unsigned char (&lp)[256]);
void ToPascal_Strings(ConstStringRef src, char (&lp)[256]);
void FromPascal_Strings(const unsigned char (&lp)[256], StringRef dst);
void FromPascal_Strings(const char (&lp)[256], StringRef dst);
