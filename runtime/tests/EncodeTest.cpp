/*
 * Checks the text readers. The *_Encode functions read a whole text and return -1 when it is a
 * valid number, or else the position where reading stopped. The *_EncodeNext functions read one
 * item from a running position, move the position past it on success, and return whether the item
 * was read. Integer readers clamp an overflowing value to the type's limit, and the engineering
 * readers scale by the magnitude letters GetMagnitudeUnit_EncodeUt gives, one step of a thousand
 * each. InitModule_EncodeUt is called before that letter table is read.
 */
#include "runtime/Encode.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "runtime/EncodeNext.h"
#include "runtime/EncodeUt.h"

namespace {

ConstStringRef Ref(const std::string& s) { return ConstStringRef(s.c_str(), int32_t(s.size())); }

TEST(EncodeUt, MagnitudeLetters) {
  InitModule_EncodeUt();
  // Index q+8 holds the letter for 1000^q: q = -8 gives 'y', q = 0 gives the blank, and q = 3
  // gives 'G'.
  const std::string letters = std::string("yzafpn") + MicroSign_EncodeUt + "m kMGTPEZY";
  for (int32_t q = -8; q <= 8; ++q) EXPECT_EQ(GetMagnitudeUnit_EncodeUt(q), letters[size_t(q + 8)]) << q;
  EXPECT_EQ(GetMagnitudeUnit_EncodeUt(9), '\0');
  EXPECT_EQ(GetMagnitudeUnit_EncodeUt(-9), '\0');
}

TEST(Encode, EngineeringTexts) {
  struct Case {
    std::string text;
    double expected;
  };
  // A comma also serves as the decimal point, and a blank may sit between the number and its
  // letter. "E" after a blank means 1e18, while "e" directly after digits starts an exponent.
  const Case cases[] = {
      {"5k", 5000.0},   {"5 k", 5000.0},        {"5 m", 0.005},  {"5u", 5e-6},
      {"5 ", 5.0},      {"-1.5e-3", -0.0015},   {"5 E", 5e18},   {"2M", 2e6},
      {"3 Y", 3e24},    {"1,5 k", 1500.0},      {"5  ", 5.0},    {"  +7.25 n  ", 7.25e-9},
      {std::string("4.7") + MicroSign_EncodeUt, 4.7e-6},
  };
  for (const Case& c : cases) {
    double x = 0.0;
    EXPECT_EQ(Engineering_Encode(Ref(c.text), x), -1) << "'" << c.text << "'";
    EXPECT_NEAR(x, c.expected, std::fabs(c.expected) * 1e-12) << "'" << c.text << "'";
  }
  // Letters scale by repeated steps of a thousand.
  double x = 0.0;
  ASSERT_EQ(Engineering_Encode("3p", x), -1);
  // Exact equality with four multiplications by 0.001 shows the letter scales in repeated steps,
  // not through one power of ten.
  EXPECT_EQ(x, 3.0 * 0.001 * 0.001 * 0.001 * 0.001);

  // "E" directly behind digits starts an exponent, so '5.000E' is refused.
  EXPECT_GE(Engineering_Encode("5.000E", x), 0);
  // An unknown letter fails at its own position, here 2.
  EXPECT_EQ(Engineering_Encode("5 x", x), 2);
  // Real_Encode takes no letters and stops at the 'k'.
  EXPECT_EQ(Real_Encode("5k", x), 1);  // no letters for plain reals
}

TEST(Encode, RealTexts) {
  struct Case {
    std::string text;
    int32_t result;
    double expected;
  };
  // A missing mantissa before E counts as 1, so "E3" is 1000. A sign may stand apart from its
  // digits, and 1e400 overflows to HUGE_VAL, failing at the text's end. An exponent letter with no
  // digits fails behind it, and a second point fails at that point.
  const Case cases[] = {
      {"1,5", -1, 1.5}, {".5", -1, 0.5},  {"E3", -1, 1000.0}, {"12abc", 2, 12.0},
      {"", 0, 0.0},     {"   ", 3, 0.0},  {"007.50", -1, 7.5}, {"- 2", -1, -2.0},
      {"1e400", 5, HUGE_VAL},             {".", 1, 0.0},     {"-", 1, 0.0},
      {"5E", 2, 5.0},   {"1.5.2", 3, 1.5},
  };
  for (const Case& c : cases) {
    // The sentinel shows that the value is written even when reading fails.
    double x = -99.0;
    EXPECT_EQ(Real_Encode(Ref(c.text), x), c.result) << "'" << c.text << "'";
    EXPECT_EQ(x, c.expected) << "'" << c.text << "'";
  }
}

TEST(Encode, NanAndInfinity) {
  double x = 0.0;
  EXPECT_EQ(Real_Encode("nan", x), -1);
  EXPECT_TRUE(std::isnan(x));
  EXPECT_EQ(Real_Encode("INF", x), -1);
  EXPECT_EQ(x, HUGE_VAL);
  EXPECT_EQ(Engineering_Encode(" +inf", x), -1);
  EXPECT_EQ(x, HUGE_VAL);
  // The sign of a typed infinity is kept.
  EXPECT_EQ(Real_Encode("-INF", x), -1);
  EXPECT_EQ(x, -HUGE_VAL);
  // Unlike a number, a NaN word followed by a blank fails at the blank, position 3, and a partial
  // word fails at 0.
  EXPECT_EQ(Real_Encode("NAN ", x), 3);
  EXPECT_EQ(Real_Encode("NA", x), 0);
}

TEST(EncodeUt, OverlongRealTextsAreRefusedNotMisread) {
  double x = 0.0;
  // 100 integer digits: keeping only the first 79 would give 1e78.
  EXPECT_GE(Real_Encode(Ref("1" + std::string(99, '0')), x), 0);
  // A value far below the first 79 characters.
  EXPECT_GE(Real_Encode(Ref("0." + std::string(80, '0') + "5"), x), 0);
  // An exponent behind a long fraction would be lost.
  EXPECT_GE(Real_Encode(Ref("1." + std::string(90, '1') + "E5"), x), 0);
  // Fraction digits beyond what a double resolves are harmless.
  const std::string pi =
      "3.14159265358979323846264338327950288419716939937510582097494459230781640628620899862803482534211706";
  EXPECT_EQ(Real_Encode(Ref(pi), x), -1);
  EXPECT_DOUBLE_EQ(x, M_PI);
  EXPECT_EQ(Real_Encode(Ref(std::string(200, '0') + "42.5"), x), -1);  // leading zeros are not copied
  EXPECT_EQ(x, 42.5);
}

TEST(Encode, IntegerTexts) {
  struct Case {
    std::string text;
    int32_t result;
    int32_t expected;
  };
  // An overflow fails at the digit that overflows and clamps the value: "2147483648" and
  // "5000000000" both fail at 9. "12k" scales to 12000, but "12 k" does not, and "12m" and "12abc"
  // read as 12. "3G" is 3e9, beyond int32_t, so it clamps and fails at 2.
  const Case cases[] = {
      {"2147483647", -1, 2147483647},  {"2147483648", 9, 2147483647},
      {"-2147483648", -1, INT32_MIN},  {"-2147483649", 10, INT32_MIN},   {"5000000000", 9, 2147483647},
      {"12 k", -1, 12},                {"12k", -1, 12000},
      {"3G", 2, 2147483647},           {"12abc", -1, 12},
      {"12.5", -1, 12},                {"12m", -1, 12},
      {"", 0, 0},                      {" - 7", -1, -7},
      {"+7", -1, 7},                   {"x", 0, 0},
      {"-", 1, 0},                     {"-2M", -1, -2000000},
  };
  for (const Case& c : cases) {
    int32_t v = 99;
    EXPECT_EQ(Integer_Encode(Ref(c.text), v), c.result) << "'" << c.text << "'";
    EXPECT_EQ(v, c.expected) << "'" << c.text << "'";
  }
}

TEST(Encode, OctalOverflowsAtTheOctalLimit) {
  struct Case {
    std::string text;
    int32_t result;
    uint32_t expected;
  };
  // A non-octal digit stops reading, so "18" gives 1 and fails at 1. An empty text counts as valid
  // and gives 0.
  const Case cases[] = {
      {"17", -1, 15},  {"18", 1, 1},   {"17 ", 2, 15}, {"", -1, 0},  {"  7", -1, 7},
      {"37777777777", -1, 4294967295u},  // the largest 32-bit value
      {"32000000000", -1, 3489660928u},  // 436207616 before the last digit: above 429496729
      {"40000000000", 10, 4294967295u},
  };
  for (const Case& c : cases) {
    uint32_t v = 99;
    EXPECT_EQ(Octal_Encode(Ref(c.text), v), c.result) << "'" << c.text << "'";
    EXPECT_EQ(v, c.expected) << "'" << c.text << "'";
  }
  // A four-character array without NUL ends at its last slot.
  const char code[4] = {'7', '7', '7', '7'};
  uint32_t v = 0;
  // 7777 in octal is 7*512 + 7*64 + 7*8 + 7 = 4095.
  EXPECT_EQ(Octal_Encode(code, v), -1);
  EXPECT_EQ(v, 4095u);
}

TEST(Encode, Sets) {
  uint16_t s16 = 0;
  // The leftmost digit is the highest bit: "1001" sets bits 3 and 0.
  EXPECT_EQ(Set16_Encode("1001", s16), -1);
  EXPECT_EQ(s16, (1u << 0) | (1u << 3));
  EXPECT_EQ(Set16_Encode("1001x", s16), 4);
  EXPECT_EQ(Set16_Encode("", s16), 0);
  EXPECT_EQ(Set16_Encode("  11 ", s16), -1);
  EXPECT_EQ(s16, 3u);
  // Digits beyond the first 16 are consumed and ignored.
  EXPECT_EQ(Set16_Encode("1000000000000001111", s16), -1);
  EXPECT_EQ(s16, 0x8001u);

  int32_t pos = 0;
  uint32_t s32 = 0;
  // "101" gives 5 and stops at the comma, position 3. Then 32 digits give bit 31, and "2" is not a
  // set digit.
  const std::string list = "101,1" + std::string(31, '0') + " 2";
  EXPECT_TRUE(Set32_EncodeNext(Ref(list), pos, s32));
  EXPECT_EQ(s32, 5u);
  EXPECT_EQ(pos, 3);
  // The comma is skipped by hand; the reader does not move past it.
  pos = 4;
  EXPECT_TRUE(Set32_EncodeNext(Ref(list), pos, s32));
  EXPECT_EQ(s32, 0x80000000u);
  EXPECT_FALSE(Set32_EncodeNext(Ref(list), pos, s32));
  pos = 0;
  EXPECT_FALSE(Set16_EncodeNext("10;", pos, s16));
}

TEST(EncodeNext, RunningPositionIntegers) {
  const char list[] = "10,20";
  int32_t pos = 0;
  int32_t v = 0;
  // Reading stops at the comma with pos 2. A call that starts on the comma fails and leaves pos
  // there, so the caller steps over it.
  EXPECT_TRUE(Integer_EncodeNext(list, pos, v));
  EXPECT_EQ(v, 10);
  EXPECT_EQ(pos, 2);
  EXPECT_FALSE(Int32_EncodeNext(list, pos, v));
  EXPECT_EQ(pos, 2);
  ++pos;
  EXPECT_TRUE(Int32_EncodeNext(list, pos, v));
  EXPECT_EQ(v, 20);

  int16_t i16 = 0;
  pos = 0;
  EXPECT_FALSE(Int16_EncodeNext("40000", pos, i16));
  // An out-of-range value clamps to the int16_t limit on its side.
  EXPECT_EQ(i16, 32767);
  pos = 0;
  EXPECT_FALSE(Int16_EncodeNext("-40000", pos, i16));
  EXPECT_EQ(i16, -32768);
  pos = 0;
  // The most negative value reads back as the value Integer_Decode writes for it.
  EXPECT_TRUE(Int16_EncodeNext(" -32768", pos, i16));
  EXPECT_EQ(i16, -32768);
  pos = 0;
  EXPECT_FALSE(Int16_EncodeNext("-32769", pos, i16));
  EXPECT_EQ(i16, -32768);

  uint16_t c16 = 7;
  pos = 0;
  // A negative cardinal fails after the sign, at position 1, with value 0.
  EXPECT_FALSE(Card16_EncodeNext("-1", pos, c16));
  EXPECT_EQ(c16, 0);
  EXPECT_EQ(pos, 1);
  pos = 0;
  // 65k is 65000 and fits 16 bits, while 66k clamps to 65535.
  EXPECT_TRUE(Card16_EncodeNext("65k", pos, c16));
  EXPECT_EQ(c16, 65000);
  pos = 0;
  EXPECT_FALSE(Card16_EncodeNext("66k", pos, c16));
  EXPECT_EQ(c16, 65535);

  uint32_t c32 = 0;
  pos = 0;
  EXPECT_TRUE(Cardinal_EncodeNext("4294967295;", pos, c32));
  EXPECT_EQ(c32, 4294967295u);
  EXPECT_EQ(pos, 10);
  pos = 0;
  EXPECT_FALSE(Card32_EncodeNext("4294967296", pos, c32));
  EXPECT_EQ(c32, 4294967295u);
  pos = 0;
  EXPECT_TRUE(Card32_EncodeNext("4G", pos, c32));
  EXPECT_EQ(c32, 4000000000u);
}

TEST(EncodeNext, RunningPositionReals) {
  const char line[] = "1.5  2,5 3k x";
  int32_t pos = 0;
  double x = 0.0;
  EXPECT_TRUE(Real_EncodeNext(line, pos, x));
  EXPECT_EQ(x, 1.5);
  // The blanks after the number are consumed too, so pos lands on the '2' at 5.
  EXPECT_EQ(pos, 5);
  EXPECT_TRUE(Real_EncodeNext(line, pos, x));
  EXPECT_EQ(x, 2.5);
  EXPECT_TRUE(Engineering_EncodeNext(line, pos, x));
  EXPECT_EQ(x, 3000.0);
  // After "3k" and its blank, pos rests on the 'x' at 12, and the next read fails there with x set
  // to 0.
  EXPECT_EQ(pos, 12);
  EXPECT_FALSE(Engineering_EncodeNext(line, pos, x));
  EXPECT_EQ(x, 0.0);
}

}  // namespace
