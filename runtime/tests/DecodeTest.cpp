#include "runtime/Decode.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string>

#include "runtime/Encode.h"
#include "runtime/EncodeUt.h"
#include "runtime/LongMath.h"

namespace {

const std::string Micro(1, MicroSign_EncodeUt);

// Runs a conversion on a string of the given highest index that already holds
// prefix, inside a larger buffer so a write past HIGH shows. Returns all
// HIGH + 1 bytes of the string, NULs included.
std::string Decoded(const char* prefix, int32_t high, const std::function<void(StringRef)>& op) {
  char buf[80];
  std::memset(buf, '#', sizeof buf);
  std::memcpy(buf, prefix, std::min<size_t>(std::strlen(prefix) + 1, size_t(high) + 1));
  op(StringRef(buf, high));
  EXPECT_EQ(buf[high + 1], '#') << "written past the string's end";
  return std::string(buf, size_t(high) + 1);
}

// The text of a string of HIGH 63 holding prefix, after op.
std::string Text(const char* prefix, const std::function<void(StringRef)>& op) {
  std::string raw = Decoded(prefix, 63, op);
  return raw.substr(0, raw.find('\0'));
}

TEST(Decode, IntegerFields) {
  struct Case {
    int32_t value;
    int32_t width;
    const char* expected;
  };
  const Case cases[] = {
      {-5, 2, "x=-5"},         {-15, 2, "x=**"},         {12345, 4, "x= ***"},
      {7, 1, "x=7"},           {0, 3, "x=  0"},          {42, 1, "x=*"},
      {-2147483647 - 1, 0, "x=-2147483648"},             {-2147483647 - 1, 11, "x=-2147483648"},
      {2147483647, 12, "x=  2147483647"},                 {-7, 0, "x=-7"},
      {-1, 1, "x=*"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Text("x=", [&](StringRef s) { Integer_Decode(c.value, s, c.width); }), c.expected)
        << c.value << " in width " << c.width;
  }
}

TEST(Decode, IntegerFieldAtTheArrayEnd) {
  // A field that fills the array exactly gets no NUL; one that would run past it is not written.
  EXPECT_EQ(Decoded("ab", 5, [](StringRef s) { Integer_Decode(7, s, 4); }), "ab   7");
  EXPECT_EQ(Decoded("ab", 4, [](StringRef s) { Integer_Decode(7, s, 4); }), std::string("ab\0##", 5));
  // The overflow marker always keeps a NUL inside the array.
  EXPECT_EQ(Decoded("ab", 5, [](StringRef s) { Integer_Decode(12345, s, 4); }), std::string("ab **\0", 6));
  // Free format that does not fit: the rest becomes the marker, a negative value keeps its "-".
  EXPECT_EQ(Decoded("abc", 7, [](StringRef s) { Integer_Decode(1234567, s, 0); }), std::string("abc ***\0", 8));
  EXPECT_EQ(Decoded("ab", 7, [](StringRef s) { Integer_Decode(-1234567, s, 0); }), std::string("ab- ***\0", 8));
  EXPECT_EQ(Decoded("abc", 7, [](StringRef s) { Cardinal_Decode(1234, s, 0); }), std::string("abc1234\0", 8));
  // A full string takes nothing more.
  EXPECT_EQ(Decoded("abcd", 3, [](StringRef s) { Cardinal_Decode(1, s, 0); }), "abcd");
}

TEST(Decode, CardinalHexOctal) {
  EXPECT_EQ(Text("", [](StringRef s) { Cardinal_Decode(4294967295u, s, 0); }), "4294967295");
  EXPECT_EQ(Text("", [](StringRef s) { Cardinal_Decode(4294967295u, s, 9); }), " ********");
  EXPECT_EQ(Text("", [](StringRef s) { Hexadecimal_Decode(255, s, 4); }), "  FF");
  EXPECT_EQ(Text("h", [](StringRef s) { Hexadecimal_Decode(255, s, 0); }), "h");
  EXPECT_EQ(Text("", [](StringRef s) { Hexadecimal_Decode(0xDEADBEEFu, s, 8); }), "DEADBEEF");
  EXPECT_EQ(Text("", [](StringRef s) { Octal_Decode(8, s, 3); }), " 10");
  EXPECT_EQ(Text("", [](StringRef s) { Octal_Decode(4294967295u, s, 11); }), "37777777777");
  EXPECT_EQ(Text("o", [](StringRef s) { Octal_Decode(8, s, -1); }), "o");
}

TEST(Decode, Sets) {
  const uint16_t set03 = (1u << 0) | (1u << 3);
  EXPECT_EQ(Text("", [&](StringRef s) { Set16_Decode(set03, s, 8, 8); }), "00001001");
  EXPECT_EQ(Text("", [&](StringRef s) { Set16_Decode(set03, s, 10, 8); }), "  00001001");
  EXPECT_EQ(Text("", [&](StringRef s) { Set16_Decode(set03, s, 0, 8); }), "1001");
  EXPECT_EQ(Text("", [](StringRef s) { Set16_Decode(0, s, 0, 8); }), "0");
  EXPECT_EQ(Text("", [&](StringRef s) { Set16_Decode(set03, s, 4, 8); }), " ***");
  EXPECT_EQ(Text("", [&](StringRef s) { Set16_Decode(set03, s, 16, 0); }), "0000000000001001");
  EXPECT_EQ(Text("", [&](StringRef s) { Set16_Decode(set03, s, 16, 20); }), "0000000000001001");
  EXPECT_EQ(Text("", [](StringRef s) { Set32_Decode(0x80000001u, s, 0, 0); }),
            "10000000000000000000000000000001");
  EXPECT_EQ(Text("", [](StringRef s) { Set32_Decode(0x80000001u, s, 32, 40); }),
            "10000000000000000000000000000001");
  // A field past the array's end becomes the marker, cut to leave a NUL in the last slot.
  EXPECT_EQ(Decoded("ab", 5, [&](StringRef s) { Set16_Decode(set03, s, 8, 8); }), std::string("ab **\0", 6));
  // Ending exactly in the last slot: no NUL. Free digits that do not fit: nothing.
  EXPECT_EQ(Decoded("ab", 5, [&](StringRef s) { Set16_Decode(set03, s, 4, 4); }), "ab1001");
  EXPECT_EQ(Decoded("ab", 4, [&](StringRef s) { Set16_Decode(set03, s, 0, 4); }), std::string("ab\0##", 5));
}

TEST(Decode, ScientificAndFixed) {
  struct Case {
    std::function<void(StringRef)> op;
    const char* expected;
  };
  const Case cases[] = {
      {[](StringRef s) { Scientific_Decode(1234.5678, s, 12); }, " 1.23457E+03"},
      {[](StringRef s) { Scientific_Decode(1234.5678, s, 6); }, "   ***"},
      {[](StringRef s) { Scientific_Decode(-1.23456789e-5, s, 16); }, "-1.234567890E-05"},
      {[](StringRef s) { Scientific_Decode(1e5, s, 7); }, "  1E+05"},
      {[](StringRef s) { Scientific_Decode(1e-300, s, 10); }, "1.000E-300"},
      {[](StringRef s) { Scientific_Decode(0.0, s, 9); }, " 0.00E+00"},
      {[](StringRef s) { Fixed_Decode(2.5, s, 6, 3); }, " 2.500"},
      {[](StringRef s) { Fixed_Decode(2.5, s, 6, 5); }, "   ***"},
      {[](StringRef s) { Fixed_Decode(2.5, s, 6, -1); }, "   ***"},
      {[](StringRef s) { Fixed_Decode(-0.125, s, 6, 3); }, "-0.125"},
      {[](StringRef s) { Fixed_Decode(0.5, s, 4, 0); }, "   0"},  // the formatter rounds a tie to even
      {[](StringRef s) { Fixed_Decode(123456789.0, s, 8, 2); }, " 1.2E+08"},
      {[](StringRef s) { Fixed_Decode(123456789.0, s, 20, 15); }, " 1.23457E+08"},
      {[](StringRef s) { Fixed_Decode(2e32, s, 40, 2); }, "   2.0000000000000001073232440878694E+32"},
      {[](StringRef s) { Fixed_Decode(9e31, s, 40, 2); }, "     89999999999999992219467027316736.00"},
  };
  for (const Case& c : cases) EXPECT_EQ(Text("", c.op), c.expected);
}

TEST(Decode, Engineering) {
  struct Case {
    double x;
    int32_t width;
    std::string expected;
  };
  const Case cases[] = {
      {1234.56, 7, " 1.235k"},  {0.012345, 7, " 12.35m"},    {0.1, 7, " 100.0m"},
      {5.0, 7, " 5.000 "},      {1.0e30, 7, "1.000E+30"},    {1.0e-25, 8, "1.0000E-25"},
      {0.0, 8, " 0.0000 "},     {4.7e-6, 7, " 4.700" + Micro}, {-1234.56, 7, "-1.235k"},
      {999.96, 7, " 1.000k"},   {1.5e24, 7, " 1.500Y"},      {2.0e-24, 7, " 2.000y"},
      {123000.0, 6, " 123.k"},   {-0.5, 8, "-500.00m"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Text("", [&](StringRef s) { Engineering_Decode(c.x, s, c.width); }), c.expected)
        << c.x << " in width " << c.width;
  }
  EXPECT_EQ(Text("", [](StringRef s) { Engineering_Decode(5.0, s, 5); }), "  ***");
}

TEST(Decode, NonFiniteRealsAndWideTexts) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = NaN_LongMath;
  EXPECT_EQ(Text("", [&](StringRef s) { Scientific_Decode(inf, s, 8); }), "     INF");
  EXPECT_EQ(Text("", [&](StringRef s) { Fixed_Decode(-inf, s, 6, 2); }), "  -INF");
  EXPECT_EQ(Text("", [&](StringRef s) { Engineering_Decode(nan, s, 5); }), "  NAN");
  EXPECT_EQ(Text("", [&](StringRef s) { Fixed_Decode(nan, s, 2, 9); }), "NAN");
  // A text wider than its field widens it and is cut at the array's end.
  EXPECT_EQ(Decoded("ab", 7, [](StringRef s) { Scientific_Decode(1234.5678, s, 12); }),
            std::string("ab  1E+\0", 8));
  EXPECT_EQ(Text("v=", [](StringRef s) { Fixed_Decode(3.25, s, 1, 0); }), "v=***");
}

TEST(Decode, EngineeringTextReadsBack) {
  InitModule_EncodeUt();
  const double values[] = {1234.56, 0.012345, 4.7e-6, -3.3e9, 5.0, 1.0e-20, 7.5e17, 0.0};
  for (double v : values) {
    char s[32] = "";
    Engineering_Decode(v, s, 12);
    double back = -1.0;
    EXPECT_EQ(Engineering_Encode(s, back), -1) << s;
    EXPECT_NEAR(back, v, std::fabs(v) * 1e-8) << s;
  }
}

}  // namespace
