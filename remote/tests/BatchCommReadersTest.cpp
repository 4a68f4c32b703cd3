/*
 * Tests for the batch link's line readers. GetCommand_BatchComm takes a line, keeps its first word
 * and sets InIndex_BatchComm, a read position from 0. The GetNext* readers then take arguments
 * from that position onward, and the tests set the position by hand at times. The first failure is
 * kept in Error_BatchComm. Most tests call InitModule_BatchComm first, so no error or line is left
 * over from an earlier case.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "remote/BatchComm.h"

namespace {

// Builds the word from the stored buffer and its stored length, so a trailing blank counts and no
// NUL is needed.
std::string Word() { return std::string(Command_BatchComm, size_t(CommandLength_BatchComm)); }

// Leading blanks are skipped. The word keeps the single blank that ends it, but only when
// something follows the word.
TEST(BatchCommReaders, CommandWordKeepsTheBlankThatEndsIt) {
  struct Case {
    const char* line;
    const char* word;
  };
  const Case cases[] = {
      {"GetTime", "GetTime"},
      {"GetTime foo", "GetTime "},
      {"   SetSleep 0.5", "SetSleep "},
      {"Echo", "Echo"},
      {"GetParameters Value-3,AD-1", "GetParameters "},
  };
  for (const Case& c : cases) {
    InitModule_BatchComm();
    // The explicit length stops the reader at the end of the C string.
    ASSERT_TRUE(GetCommand_BatchComm(ConstStringRef(c.line, int32_t(std::strlen(c.line))))) << c.line;
    EXPECT_EQ(Word(), c.word) << c.line;
  }
  // A line of blanks holds no command word.
  EXPECT_FALSE(GetCommand_BatchComm("     "));
  ASSERT_TRUE(GetCommand_BatchComm("GetTime foo"));
  // The stored word is the 8 characters "GetTime ", so a 7-character "GetTime" is expected not to
  // match. The comparison covers the whole stored word, not just a prefix.
  EXPECT_FALSE(IsCommand_BatchComm(7, "GetTime"));
  EXPECT_TRUE(IsCommand_BatchComm(8, "GetTime "));
}

TEST(BatchCommReaders, ArgumentsSplitAtBlanksCommasQuotesAndEquals) {
  InitModule_BatchComm();
  // Traced: "TARGET=" ends at and keeps the '='. The quoted text keeps its comma and blank. Then
  // come "SOURCE=" and "a". The second comma of ",," gives an empty argument, which fails. "b"
  // follows, then "" reads as a length-0 argument. The unclosed quote fails, and then nothing is
  // left.
  ASSERT_TRUE(GetCommand_BatchComm("SetPGF TARGET=\"my seq, 2\" SOURCE=a,,b  \"\" \"open"));
  char arg[32];
  int32_t length = 0;
  const char* expected[] = {"TARGET=", "my seq, 2", "SOURCE=", "a"};
  for (const char* e : expected) {
    ASSERT_TRUE(GetNextString_BatchComm(arg, length));
    EXPECT_STREQ(arg, e);
    EXPECT_EQ(length, int32_t(std::strlen(e)));
  }
  EXPECT_FALSE(GetNextString_BatchComm(arg, length)) << "two commas: an empty argument";
  ASSERT_TRUE(GetNextString_BatchComm(arg, length));
  EXPECT_STREQ(arg, "b");
  ASSERT_TRUE(GetNextString_BatchComm(arg, length)) << "an empty pair of quotes is an argument";
  EXPECT_EQ(length, 0);
  EXPECT_FALSE(GetNextString_BatchComm(arg, length)) << "no closing quote";
  EXPECT_FALSE(GetNextString_BatchComm(arg, length)) << "nothing left";
}

TEST(BatchCommReaders, ArgumentStopsAtCapacity) {
  InitModule_BatchComm();
  // The first argument is 8 letters, but the 5-byte buffer holds only 4 and a NUL.
  ASSERT_TRUE(GetCommand_BatchComm("X abcdefgh \"abcdefgh\""));
  char small[5];
  int32_t length = 0;
  ASSERT_TRUE(GetNextString_BatchComm(small, length));
  EXPECT_STREQ(small, "abcd");
  // Counting from 0, the quote of the quoted argument stands at 11. This puts the next read right
  // on it.
  InIndex_BatchComm = 11;
  EXPECT_FALSE(GetNextString_BatchComm(small, length)) << "a quoted text that does not fit";
  // A failed quoted read leaves the buffer as it was.
  EXPECT_STREQ(small, "abcd");
}

TEST(BatchCommReaders, LongestLineReadsEveryArgumentAndLeavesNothingBehind) {
  InitModule_BatchComm();
  // "X " and 5118 arguments "a," and one "b": 10,239 characters.
  std::string line = "X ";
  for (int i = 0; i < 5118; ++i) line += "a,";
  line += "b";
  // The line is 2 + 5118 * 2 + 1 = 10239 characters, one short of LineChars_BatchComm.
  ASSERT_EQ(line.size(), size_t(LineChars_BatchComm - 1));
  ASSERT_TRUE(GetCommand_BatchComm(ConstStringRef(line.c_str(), int32_t(line.size()))));
  char arg[8];
  int32_t length = 0;
  int count = 0;
  while (GetNextString_BatchComm(arg, length)) ++count;
  // The count is the 5118 "a" arguments plus the final "b".
  EXPECT_EQ(count, 5119);
  EXPECT_STREQ(arg, "") << "the last read found the end";

  // A shorter line after it: the long line's characters are gone.
  ASSERT_TRUE(GetCommand_BatchComm("X \"open"));
  EXPECT_FALSE(GetNextString_BatchComm(arg, length)) << "no closing quote on this line";
  // "X \"open" has 7 characters. Reading from 100 finds nothing, so none of the earlier long
  // line's characters are still read.
  InIndex_BatchComm = 100;
  EXPECT_FALSE(GetNextString_BatchComm(arg, length)) << "nothing behind the line's end";
}

// Each case starts afresh, so Error_BatchComm shows only that line's own failure.
TEST(BatchCommReaders, NumbersReportTheFirstErrorOnly) {
  struct Case {
    const char* line;
    int32_t min, max;
    bool ok;
    int32_t value;
    uint8_t error;
  };
  const Case cases[] = {
      {"X 12", 0, 31, true, 12, 0},
      {"X -4", -10, 10, true, -4, 0},
      {"X word", -10, 10, true, 0, 0},  // a word that does not begin like a number reads 0
      {"X 32", 0, 31, false, 0, ErrorRange_BatchComm},
      {"X", 0, 31, false, 0, ErrorSyntax_BatchComm},
      {"X 99999999999", 0, 2147483647, false, 0, ErrorSyntax_BatchComm},
  };
  for (const Case& c : cases) {
    InitModule_BatchComm();
    ASSERT_TRUE(GetCommand_BatchComm(ConstStringRef(c.line, int32_t(std::strlen(c.line)))));
    int32_t v = -99;
    EXPECT_EQ(GetNextNumber_BatchComm(v, c.min, c.max), c.ok) << c.line;
    if (c.ok) {
      EXPECT_EQ(v, c.value) << c.line;
    }
    EXPECT_EQ(Error_BatchComm, c.error) << c.line;
  }
  InitModule_BatchComm();
  // 40 is outside 0..31, so the range error comes first. The real that follows is valid but still
  // fails, its output is set to 0, and the error stays the range error.
  ASSERT_TRUE(GetCommand_BatchComm("SetValue 40 1.0"));
  int32_t index = 0;
  double value = 7;
  EXPECT_FALSE(GetNextNumber_BatchComm(index, 0, 31));
  EXPECT_FALSE(GetNextReal_BatchComm(value)) << "a later reader fails quietly";
  EXPECT_EQ(value, 0.0);
  EXPECT_EQ(Error_BatchComm, ErrorRange_BatchComm);
}

TEST(BatchCommReaders, RealsTakeMagnitudeLetters) {
  InitModule_BatchComm();
  // "5m" reads as 5 * 0.001. Unlike the number reader, a word with no digits fails here.
  ASSERT_TRUE(GetCommand_BatchComm("SetSleep 5m 2.5 abc"));
  double v = 0;
  ASSERT_TRUE(GetNextReal_BatchComm(v));
  EXPECT_DOUBLE_EQ(v, 0.005);
  ASSERT_TRUE(GetNextReal_BatchComm(v));
  EXPECT_DOUBLE_EQ(v, 2.5);
  EXPECT_FALSE(GetNextReal_BatchComm(v));
  EXPECT_EQ(Error_BatchComm, ErrorSyntax_BatchComm);
}

TEST(BatchCommReaders, IndexedCommandAndIsNext) {
  InitModule_BatchComm();
  ASSERT_TRUE(GetCommand_BatchComm("GetKovaParams-7"));
  // Both arguments are 14 characters long, "GetKovaParams-" included. The number after the dash is
  // then read by GetNextNumber_BatchComm.
  EXPECT_FALSE(IsIndexedCommand_BatchComm(14, "GetKovaParamz-"));
  ASSERT_TRUE(IsIndexedCommand_BatchComm(14, "GetKovaParams-"));
  int32_t index = 0;
  ASSERT_TRUE(GetNextNumber_BatchComm(index, 0, 99));
  EXPECT_EQ(index, 7);

  ASSERT_TRUE(GetCommand_BatchComm("Set FORCE WAIT text"));
  // After "Set " the position is 4. A word that is not next fails and leaves the position at 4, so
  // words must be tested in the line's order.
  EXPECT_FALSE(IsNext_BatchComm(5, "WAIT "));
  EXPECT_EQ(InIndex_BatchComm, 4);
  EXPECT_TRUE(IsNext_BatchComm(6, "FORCE "));
  EXPECT_TRUE(IsNext_BatchComm(5, "WAIT "));
  char rest[8];
  int32_t length = 0;
  ASSERT_TRUE(GetNextBlock_BatchComm(rest, length));
  EXPECT_STREQ(rest, "text");
  // The rest of this line, " a b c d e f g h i", is longer than the 7 characters that fit, so the
  // block fails and leaves an empty string.
  ASSERT_TRUE(GetCommand_BatchComm("Set  a b c d e f g h i"));
  EXPECT_FALSE(GetNextBlock_BatchComm(rest, length)) << "a block that does not fit";
  EXPECT_STREQ(rest, "");
}

TEST(BatchCommReaders, BinhexRoundTrip) {
  const uint8_t bytes[] = {0, 15, 16, 255};
  char text[16] = "";
  // Each byte becomes two characters, so 4 bytes need 8 characters plus a NUL.
  ASSERT_TRUE(CharToBinhex_BatchComm(bytes, text, 4));
  EXPECT_EQ(std::string(text), std::string("  /  !//"));
  char small[8] = "";
  EXPECT_FALSE(CharToBinhex_BatchComm(bytes, small, 4)) << "8 characters and a NUL do not fit 8";
  EXPECT_STREQ(small, "");
  // The decoded bytes are written over the start of the same buffer. Positions 4 to 7 are expected
  // to come back as zero.
  BinhexToChar_BatchComm(text, 8);
  EXPECT_EQ(0, std::memcmp(text, bytes, 4));
  for (int i = 4; i < 8; ++i) EXPECT_EQ(text[i], 0);
}

TEST(BatchCommReaders, ReplyPrefixOnlyInPollingMode) {
  InitModule_BatchComm();
  StartReply_BatchComm("SweepInfo ");
  EXPECT_STREQ(OutputString_BatchComm, "SweepInfo ") << "no link running: bidirectional defaults";
}

}  // namespace
