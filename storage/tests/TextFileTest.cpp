/*
 * Tests a keyed text format in which each line holds a key and its value, written and read by the
 * same Process*_TextFile calls. InitVariables_TextFile starts a writing or reading pass on an open
 * ByteFile. Each call then either writes "Key value" or finds the key's line and parses it into
 * the variable. Passes share global state (ErrorNumber_TextFile, ErrorDescr_TextFile,
 * ID_NotFound_TextFile, IndexBase_TextFile, Line_TextFile), so tests read it right after a pass.
 * ProcessCRC_TextFile ends a pass with a checksum line, and OpenForWriting/FinishWriting replace a
 * whole file only when the pass succeeds.
 */
#include "storage/TextFile.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include "FileSizeLimit.h"
#include "IOTestFolder.h"
#include "NotebookLines.h"
#include "runtime/Buffer.h"
#include "runtime/BufferText.h"
#include "runtime/TermIO.h"
#include "storage/IOBytes.h"

namespace {

ConstStringRef Ref(const std::string& s) { return ConstStringRef(s.c_str(), int32_t(s.size())); }

// A notebook to look at, LF line ends, and a fresh folder for the files.
struct TextFile : ::testing::Test {
  IOTestFolder tmp;
  // The file starts closed (open is false), so TearDown closes only a file that a test left open.
  ByteFile file{-1, nullptr, 0, false};

  void SetUp() override {
    InitModule_Buffer();
    InitModule_TermIO();
    EchoToStdout_TermIO = false;
    // Every test starts with LF line ends; tests that change the mode rely on this reset.
    LineEndMode_IOBase = 2;
  }
  void TearDown() override {
    if (file.open) Close_IOBytes(file);
    Shutdown_Buffer();
  }

  std::vector<std::string> Notebook() {
    return NotebookLines();
  }

  void BeginWrite(const std::string& name) {
    // A failed ASSERT inside a helper returns only from the helper, so the test itself goes on
    // running.
    ASSERT_TRUE(Open_IOBytes(Ref(tmp / name), nullptr, WriteMode_TextFile, file));
    InitVariables_TextFile(file, true);
  }
  void BeginRead(const std::string& name) {
    ASSERT_TRUE(Open_IOBytes(Ref(tmp / name), nullptr, ModeRead_IOBase, file));
    InitVariables_TextFile(file, false);
  }
  void End() { Close_IOBytes(file); }
  // Starts a reading pass over a file holding text.
  void ReadText(const std::string& text) {
    // Each call overwrites in.txt and reopens it into the same ByteFile, so the previous pass must
    // be ended first.
    WriteFileText(tmp / "in.txt", text);
    BeginRead("in.txt");
  }
  // Copies the global description, so it stays readable after End.
  std::string Descr() { return ErrorDescr_TextFile; }
};

// One field of every member type, in one list for both directions.
struct Fields {
  bool flag = false;
  uint32_t count = 0;
  int32_t integer = 0;
  int32_t int32 = 0;
  int16_t int16 = 0;
  uint16_t set16 = 0;
  int8_t byte = 0;
  char ord = 0;
  char ch = 0;
  double real = 0.0;
  // Capacity 32, so the sample name fits.
  char name[32] = {};
  uint16_t rgb[3] = {};
  uint8_t block[5] = {};
  uint8_t array[3] = {};
  // The members from here on are processed with indexed keys.
  bool iflag = false;
  int32_t iint32 = 0;
  int16_t iint16 = 0;
  uint16_t iset16 = 0;
  int8_t ibyte = 0;
  double ireal = 0.0;
  char iname[16] = {};
  uint16_t irgb[3] = {};
};

// Reading and writing use this same list of keys in the same order; only InitVariables_TextFile
// decides the direction.
void ProcessFields(Fields& f) {
  ProcessBool_TextFile("Flag", f.flag);
  ProcessCard32_TextFile("Count", f.count);
  ProcessInt_TextFile("Int", f.integer);
  ProcessInt32_TextFile("Int32", f.int32);
  ProcessInt16_TextFile("Int16", f.int16);
  ProcessSet16_TextFile("Set16", f.set16);
  ProcessByte_TextFile("Byte", f.byte);
  ProcessOrdOfChar_TextFile("Ord", f.ord);
  ProcessChar_TextFile("Char", f.ch);
  ProcessLongReal_TextFile("Real", f.real);
  ProcessString_TextFile("Name", f.name);
  ProcessColor_TextFile("Color", f.rgb[0], f.rgb[1], f.rgb[2]);
  ProcessBinhex_TextFile("Block", f.block, 5);
  ProcessByteArray_TextFile("Array", f.array, 3);
  // The base is added to each index, so index 1 gives key "Flag_11" and index 8 gives "Color_18".
  // The global keeps the value 10 after the call.
  IndexBase_TextFile = 10;
  ProcessIndexedBool_TextFile("Flag_", f.iflag, 1);
  ProcessIndexedInt32_TextFile("Int32_", f.iint32, 2);
  ProcessIndexedInt16_TextFile("Int16_", f.iint16, 3);
  ProcessIndexedSet16_TextFile("Set16_", f.iset16, 4);
  ProcessIndexedByte_TextFile("Byte_", f.ibyte, 5);
  ProcessIndexedLongReal_TextFile("Real_", f.ireal, 6);
  ProcessIndexedString_TextFile("Name_", f.iname, 7);
  ProcessIndexedColor_TextFile("Color_", f.irgb[0], f.irgb[1], f.irgb[2], 8);
}

Fields Sample() {
  Fields f;
  f.flag = true;
  // Most values sit at the limits of their types.
  f.count = 4294967295u;
  f.integer = -5;
  f.int32 = INT32_MIN;
  f.int16 = -32768;
  // Written as the signed value -32767, as the expected text shows.
  f.set16 = 0x8001;
  f.byte = -128;
  // Written as 255.
  f.ord = char(0xFF);
  f.ch = 'x';
  // One third needs more than ten significant digits, so reading it back yields a nearby but
  // different double.
  f.real = 1.0 / 3.0;
  std::strcpy(f.name, "a \"quoted\" name");
  f.rgb[0] = 65535;
  f.rgb[1] = 0;
  f.rgb[2] = 1234;
  const uint8_t block[5] = {0x00, 0xFF, 0x12, 0xA5, 0x22};
  std::memcpy(f.block, block, 5);
  f.array[0] = 1;
  f.array[1] = 200;
  f.array[2] = 255;
  f.iflag = true;
  f.iint32 = 7;
  f.iint16 = 32767;
  f.iset16 = 0xFFFF;
  f.ibyte = 127;
  // Has only two significant digits, so the written form reads back as the same double.
  f.ireal = -2.5e-300;
  std::strcpy(f.iname, "x");
  f.irgb[0] = 1;
  f.irgb[1] = 2;
  f.irgb[2] = 3;
  return f;
}

}  // namespace

TEST_F(TextFile, WritesTheFormOfEveryMemberAndTheChecksumLine) {
  BeginWrite("out.txt");
  Fields f = Sample();
  ProcessFields(f);
  uint32_t stored = 0, computed = 0;
  // A writing pass appends the CRC line and reports the same value as both stored and computed.
  EXPECT_TRUE(ProcessCRC_TextFile(stored, computed));
  End();
  EXPECT_EQ(ErrorNumber_TextFile, 0);
  EXPECT_EQ(stored, computed);
  // Note the two blanks before TRUE, the blank before the positive real, and the quotes inside
  // Name written without escaping.
  const std::string expected =
      "Flag  TRUE\n"
      "Count 4294967295\n"
      "Int -5\n"
      "Int32 -2147483648\n"
      "Int16 -32768\n"
      "Set16 -32767\n"
      "Byte -128\n"
      "Ord 255\n"
      "Char x\n"
      "Real  3.333333333E-01\n"
      "Name \"a \"quoted\" name\"\n"
      "Color 65535, 0, 1234\n"
      "Block \"  //\"!%*\"\"\"\n"
      "Array 1,200,255\n"
      "Flag_11  TRUE\n"
      "Int32_12 7\n"
      "Int16_13 32767\n"
      "Set16_14 -1\n"
      "Byte_15 127\n"
      "Real_16 -2.500000000E-300\n"
      "Name_17 \"x\"\n"
      "Color_18 1, 2, 3\n"
      "CRC " + std::to_string(stored) + "\n";
  // The whole file is compared byte for byte.
  EXPECT_EQ(ReadFileText(tmp / "out.txt"), expected);
}

TEST_F(TextFile, EveryMemberReadsBackWhatWasWritten) {
  BeginWrite("out.txt");
  Fields written = Sample();
  ProcessFields(written);
  uint32_t stored = 0, computed = 0;
  ASSERT_TRUE(ProcessCRC_TextFile(stored, computed));
  End();

  BeginRead("out.txt");
  Fields read;
  // ProcessFields sets the index base again, so the indexed keys match those written.
  ProcessFields(read);
  uint32_t readStored = 0, readComputed = 0;
  EXPECT_TRUE(ProcessCRC_TextFile(readStored, readComputed));
  EXPECT_EQ(ErrorNumber_TextFile, 0) << Descr();
  // Zero means every key was found.
  EXPECT_EQ(ID_NotFound_TextFile, 0);
  EXPECT_EQ(readStored, stored);
  EXPECT_EQ(readComputed, stored);

  EXPECT_EQ(read.flag, written.flag);
  EXPECT_EQ(read.count, written.count);
  EXPECT_EQ(read.integer, written.integer);
  EXPECT_EQ(read.int32, written.int32);
  EXPECT_EQ(read.int16, written.int16);
  EXPECT_EQ(read.set16, written.set16);
  EXPECT_EQ(read.byte, written.byte);
  EXPECT_EQ(read.ord, written.ord);
  EXPECT_EQ(read.ch, written.ch);
  // Ten significant digits, not the exact double.
  EXPECT_NE(read.real, written.real);
  EXPECT_NEAR(read.real, written.real, 1e-10);
  EXPECT_STREQ(read.name, written.name);
  EXPECT_EQ(std::memcmp(read.rgb, written.rgb, sizeof read.rgb), 0);
  EXPECT_EQ(std::memcmp(read.block, written.block, sizeof read.block), 0);
  EXPECT_EQ(std::memcmp(read.array, written.array, sizeof read.array), 0);
  EXPECT_EQ(read.iflag, written.iflag);
  EXPECT_EQ(read.iint32, written.iint32);
  EXPECT_EQ(read.iint16, written.iint16);
  EXPECT_EQ(read.iset16, written.iset16);
  EXPECT_EQ(read.ibyte, written.ibyte);
  EXPECT_DOUBLE_EQ(read.ireal, written.ireal);
  EXPECT_STREQ(read.iname, written.iname);
  EXPECT_EQ(std::memcmp(read.irgb, written.irgb, sizeof read.irgb), 0);
}

// Reading C before A and B works because a lookup that reaches the end goes on from the top.
// Blanks and a tab before a key are skipped.
TEST_F(TextFile, FieldsAreFoundOutOfOrderAndAfterLeadingBlanks) {
  ReadText("B 2\n \t A 1\nC 3\n");
  int32_t a = 0, b = 0, c = 0;
  ProcessInt32_TextFile("C", c);
  ProcessInt32_TextFile("A", a);
  ProcessInt32_TextFile("B", b);
  EXPECT_EQ(ErrorNumber_TextFile, 0);
  EXPECT_EQ(ID_NotFound_TextFile, 0);
  EXPECT_EQ(a, 1);
  EXPECT_EQ(b, 2);
  EXPECT_EQ(c, 3);
}

TEST_F(TextFile, AMissingKeyKeepsTheValueAndIsReportedInTheNotebook) {
  ReadText("First 1\nLast 3\n");
  int32_t first = 0, middle = 42, last = 0;
  ProcessInt32_TextFile("First", first);
  ProcessInt32_TextFile("Middle", middle);
  ProcessInt32_TextFile("Last", last);
  EXPECT_EQ(ErrorNumber_TextFile, 0);
  // A missing key is counted and noted but is not an error, so the later key Last is still read.
  EXPECT_EQ(ID_NotFound_TextFile, 1);
  EXPECT_EQ(middle, 42);
  EXPECT_EQ(first, 1);
  EXPECT_EQ(last, 3);
  EXPECT_EQ(Descr(), "\"Middle\" not found.");
  const std::vector<std::string> notebook = Notebook();
  ASSERT_EQ(notebook.size(), 1u);
  EXPECT_EQ(notebook[0], "\"Middle\" not found.");
}

TEST_F(TextFile, AKeyMatchesOnlyTheWholeFirstWord) {
  struct Case {
    const char* text;
    int32_t value;     // what "Gain" reads; 99 when it is not found
    int32_t notFound;
  };
  // A key matches only a whole first word: "GainMode" and "MyGain" do not match, and neither does
  // Gain as a second word. Leading blanks and tabs are skipped.
  const Case cases[] = {
      {"GainMode 3\nGain 5\n", 5, 0},
      {"GainMode 3\n", 99, 1},
      {"MyGain 4\n", 99, 1},
      {"X Gain 6\n", 99, 1},
      {"\t  Gain 7\n", 7, 0},
  };
  for (const Case& c : cases) {
    ReadText(c.text);
    int32_t gain = 99;
    ProcessInt32_TextFile("Gain", gain);
    End();
    EXPECT_EQ(gain, c.value) << c.text;
    EXPECT_EQ(ID_NotFound_TextFile, c.notFound) << c.text;
    EXPECT_EQ(ErrorNumber_TextFile, 0) << c.text;
  }
}

TEST_F(TextFile, ValuesThatCannotBeReadEndThePassWithTheirMessage) {
  struct Case {
    const char* text;
    const char* message;
  };
  // Each bad value ends the pass with FormatError_TextFile and its own text. 32768 and -32769 lie
  // just outside int16. "yes" and "No" start with neither T nor F. An empty value is "number not
  // found", and a colour with two parts is an encoding error.
  const Case cases[] = {
      {"F yes\n", "\"F\": encoding error."},
      {"F No\n", "\"F\": encoding error."},
      {"F\n", "\"F\": number not found."},
      {"F   \n", "\"F\": number not found."},
      {"I x\n", "\"I\": encoding error."},
      {"I 32768\n", "\"I\": encoding error."},
      {"I -32769\n", "\"I\": encoding error."},
      {"S abc\"\n", "\"S\": starting quotes not found."},
      {"C 1, 2\n", "\"C\": encoding error."},
      {"B 3\n", "\"B\": starting quotes not found."},
      {"B \"\x1F/\"\n", "\"B\": encoding error."},
      {"B \"  /\"\n", "\"B\": encoding error."},  // two bytes expected, one given
      {"A 1,,3\n", "\"A\": encoding error."},
      {"A 1,2\n", "\"A\": encoding error."},
  };
  for (const Case& c : cases) {
    ReadText(c.text);
    bool flag = false;
    int16_t i16 = 0;
    char s[8] = "keep";
    uint16_t r = 0, g = 0, b = 0;
    uint8_t block[2] = {};
    uint8_t array[3] = {};
    // The first character of each text is the key, so it selects the call.
    switch (c.text[0]) {
      case 'F': ProcessBool_TextFile("F", flag); break;
      case 'I': ProcessInt16_TextFile("I", i16); break;
      case 'S': ProcessString_TextFile("S", s); break;
      case 'C': ProcessColor_TextFile("C", r, g, b); break;
      case 'B': ProcessBinhex_TextFile("B", block, 2); break;
      case 'A': ProcessByteArray_TextFile("A", array, 3); break;
    }
    uint32_t stored = 0, computed = 0;
    // After the failure, the checksum step does nothing and returns false.
    EXPECT_FALSE(ProcessCRC_TextFile(stored, computed)) << c.text;
    End();
    EXPECT_EQ(ErrorNumber_TextFile, FormatError_TextFile) << c.text;
    EXPECT_EQ(Descr(), c.message) << c.text;
    // Only the S case touches s, and a failed string read leaves it unchanged.
    EXPECT_STREQ(s, "keep");
  }
}

TEST_F(TextFile, BooleansReadTheirFirstLetter) {
  struct Case {
    const char* value;
    bool expected;
  };
  // Only the first letter counts, in either case.
  const Case cases[] = {{"TRUE", true}, {"t", true}, {"FALSE", false}, {"false", false}};
  for (const Case& c : cases) {
    ReadText(std::string("F  ") + c.value + "\n");
    // Starts from the opposite value, so a read that does nothing would fail the check.
    bool flag = !c.expected;
    ProcessBool_TextFile("F", flag);
    End();
    EXPECT_EQ(ErrorNumber_TextFile, 0);
    EXPECT_EQ(flag, c.expected) << c.value;
  }
}

TEST_F(TextFile, EdgeValuesOfSmallTypesRoundTrip) {
  BeginWrite("out.txt");
  int16_t low = -32768;
  uint16_t set = 0x8000;
  int8_t byte = -1;
  char blank = ' ', nul = 0, cr = '\r', lf = '\n', quote = '"', percent = '%';
  double inf = std::numeric_limits<double>::infinity();
  double nan = std::numeric_limits<double>::quiet_NaN();
  ProcessInt16_TextFile("Low", low);
  ProcessSet16_TextFile("Set", set);
  ProcessByte_TextFile("Byte", byte);
  ProcessChar_TextFile("Blank", blank);
  ProcessChar_TextFile("Nul", nul);
  ProcessChar_TextFile("CR", cr);
  ProcessChar_TextFile("LF", lf);
  ProcessChar_TextFile("Quote", quote);
  ProcessChar_TextFile("Percent", percent);
  double minusInf = -inf;
  ProcessLongReal_TextFile("Inf", inf);
  ProcessLongReal_TextFile("MinusInf", minusInf);
  ProcessLongReal_TextFile("NaN", nan);
  End();
  // A blank follows the key's separator. NUL is written as "". CR and LF switch to the %"..." form
  // with escaped codes, while a quote and a percent sign stay plain. Infinities and NaN are
  // right-aligned like the reals.
  EXPECT_EQ(ReadFileText(tmp / "out.txt"),
            "Low -32768\nSet -32768\nByte -1\nBlank  \nNul \"\"\nCR %\"%0D\"\nLF %\"%0A\"\n"
            "Quote \"\nPercent %\nInf              INF\nMinusInf             -INF\nNaN              NAN\n");

  BeginRead("out.txt");
  int16_t low2 = 0;
  uint16_t set2 = 0;
  int8_t byte2 = 0;
  char blank2 = 'x', nul2 = 'x', cr2 = 'x', lf2 = 'x', quote2 = 'x', percent2 = 'x';
  double inf2 = 0.0, minusInf2 = 0.0, nan2 = 0.0;
  ProcessInt16_TextFile("Low", low2);
  ProcessSet16_TextFile("Set", set2);
  ProcessByte_TextFile("Byte", byte2);
  ProcessChar_TextFile("Blank", blank2);
  ProcessChar_TextFile("Nul", nul2);
  ProcessChar_TextFile("CR", cr2);
  ProcessChar_TextFile("LF", lf2);
  ProcessChar_TextFile("Quote", quote2);
  ProcessChar_TextFile("Percent", percent2);
  ProcessLongReal_TextFile("Inf", inf2);
  ProcessLongReal_TextFile("MinusInf", minusInf2);
  ProcessLongReal_TextFile("NaN", nan2);
  EXPECT_EQ(ErrorNumber_TextFile, 0) << Descr();
  EXPECT_EQ(low2, -32768);
  EXPECT_EQ(set2, 0x8000);
  EXPECT_EQ(byte2, -1);
  EXPECT_EQ(blank2, ' ');
  EXPECT_EQ(nul2, 0);
  EXPECT_EQ(cr2, '\r');
  EXPECT_EQ(lf2, '\n');
  EXPECT_EQ(quote2, '"');
  EXPECT_EQ(percent2, '%');
  EXPECT_EQ(inf2, inf);
  EXPECT_EQ(minusInf2, -inf);  // the sign survives the file
  // NaN never equals itself, so it is checked with isnan.
  EXPECT_TRUE(std::isnan(nan2));
}

TEST_F(TextFile, ByteAndCharacterCodesKeepTheirLowEightBits) {
  // 383 is 0x17F and keeps 0x7F = 127. -1 keeps 0xFF = 255. The colour 65537 is 0x10001 and keeps
  // its low 16 bits, 1.
  ReadText("Byte 383\nOrd -1\nColor 65537, 2, 3\n");
  int8_t byte = 0;
  char ord = 0;
  uint16_t r = 0, g = 0, b = 0;
  ProcessByte_TextFile("Byte", byte);
  ProcessOrdOfChar_TextFile("Ord", ord);
  ProcessColor_TextFile("Color", r, g, b);
  EXPECT_EQ(ErrorNumber_TextFile, 0) << Descr();
  EXPECT_EQ(byte, 127);
  EXPECT_EQ(uint8_t(ord), 255);
  EXPECT_EQ(r, 1);
  EXPECT_EQ(g, 2);
  EXPECT_EQ(b, 3);
}

TEST_F(TextFile, StringsWithLineBreaksReadBackWholeAndPlainOnesKeepTheirForm) {
  struct Case {
    const char* value;
    const char* line;  // as written
  };
  // Quotes inside a plain string are not escaped, because only the last quote on the line closes
  // it. A CR or LF switches to the %"..." form, in which % itself is escaped as well.
  const Case cases[] = {
      {"plain", "S \"plain\""},
      {"", "S \"\""},
      {"100% \"sure\"", "S \"100% \"sure\"\""},
      {"ends with \"", "S \"ends with \"\""},
      {"two\rlines", "S %\"two%0Dlines\""},
      {"a\nb%c\r\n", "S %\"a%0Ab%25c%0D%0A\""},
  };
  for (const Case& c : cases) {
    BeginWrite("s.txt");
    char value[32];
    std::strcpy(value, c.value);
    ProcessString_TextFile("S", value);
    End();
    EXPECT_EQ(ReadFileText(tmp / "s.txt"), std::string(c.line) + "\n");
    BeginRead("s.txt");
    char back[32] = "x";
    ProcessString_TextFile("S", back);
    End();
    EXPECT_EQ(ErrorNumber_TextFile, 0) << Descr();
    EXPECT_STREQ(back, c.value);
  }
}

TEST_F(TextFile, AStringIsCutToItsVariable) {
  struct Case {
    const char* line;
    const char* value;  // read into a variable of capacity 6
  };
  // With capacity 6, at most 5 characters are kept and then NUL-terminated. Only the last quote
  // closes the string, so inner quotes belong to the value. Without a closing quote, the value
  // runs to the end of the line.
  const Case cases[] = {
      {"S \"abcdefgh\"", "abcde"},  // too long: cut, NUL-terminated
      {"S \"abcde\"", "abcde"},     // exactly capacity - 1
      {"S \"abcd\"\"", "abcd\""},   // the quote belongs to the value
      {"S \"abc", "abc"},           // no closing quote
      {"S \"a\"b\"", "a\"b"},
  };
  for (const Case& c : cases) {
    ReadText(std::string(c.line) + "\n");
    char value[6];
    // Filled with 'z' so the check catches a missing terminator.
    std::memset(value, 'z', sizeof value);
    ProcessString_TextFile("S", value);
    End();
    EXPECT_EQ(ErrorNumber_TextFile, 0) << c.line;
    EXPECT_STREQ(value, c.value) << c.line;
  }
}

TEST_F(TextFile, ByteBlocksTakeNumberedLinesAndAMissingLineKeepsItsBytes) {
  uint8_t bytes[70];
  // The highest value is 69 × 3 = 207, so no byte wraps around.
  for (int i = 0; i < 70; ++i) bytes[i] = uint8_t(i * 3);
  BeginWrite("out.txt");
  ProcessByteArray_TextFile("Arr", bytes, 70);
  ProcessBinhex_TextFile("Hex", bytes, 70);
  End();
  const std::string text = ReadFileText(tmp / "out.txt");
  ASSERT_NE(text.find("\nArr3 192,195,198,201,204,207\n"), std::string::npos) << text;

  // Drop the middle line of each.
  std::string damaged;
  size_t at = 0;
  while (at < text.size()) {
    const size_t end = text.find('\n', at);
    const std::string line = text.substr(at, end - at);
    // rfind with position 0 tests for a prefix, so every line but those starting "Arr2 " or "Hex2
    // " is kept.
    if (line.rfind("Arr2 ", 0) != 0 && line.rfind("Hex2 ", 0) != 0) damaged += line + "\n";
    at = end + 1;
  }
  ReadText(damaged);
  uint8_t arr[70], hex[70];
  std::memset(arr, 0xEE, sizeof arr);
  std::memset(hex, 0xEE, sizeof hex);
  ProcessByteArray_TextFile("Arr", arr, 70);
  ProcessBinhex_TextFile("Hex", hex, 70);
  EXPECT_EQ(ErrorNumber_TextFile, 0) << Descr();
  // One missing line for each of the two keys. Bytes 32..63 keep 0xEE, and the bytes around them
  // are still read.
  EXPECT_EQ(ID_NotFound_TextFile, 2);
  for (int i = 0; i < 70; ++i) {
    const uint8_t expected = (i >= 32 && i < 64) ? 0xEE : uint8_t(i * 3);
    EXPECT_EQ(arr[i], expected) << i;
    EXPECT_EQ(hex[i], expected) << i;
  }
}

TEST_F(TextFile, TheChecksumFollowsTheWorkedExampleInEveryLineEndMode) {
  for (uint8_t mode : {uint8_t(0), uint8_t(1), uint8_t(2)}) {
    LineEndMode_IOBase = mode;
    BeginWrite("crc.txt");
    Assign_Strings(Line_TextFile, "abc");
    WriteLine_TextFile();
    Assign_Strings(Line_TextFile, "abcd");
    WriteLine_TextFile();
    uint32_t stored = 0, computed = 0;
    EXPECT_TRUE(ProcessCRC_TextFile(stored, computed));
    End();
    // "abc" sums as 0x6261 + 0x63 = 25284 and "abcd" as 0x64636261 = 1684234849, giving
    // 1684260133. Line ends are not summed, so the value is the same in every mode.
    EXPECT_EQ(stored, 1684260133u);
    const char* end = mode == 0 ? "\r" : mode == 1 ? "\r\n" : "\n";
    EXPECT_EQ(ReadFileText(tmp / "crc.txt"),
              std::string("abc") + end + "abcd" + end + "CRC 1684260133" + end);
  }
  // Empty lines and lines beginning with "CRC" are not summed.
  ReadText("abc\n\nCRCX 9\nabcd\nCRC 1684260133\n");
  uint32_t stored = 0, computed = 0;
  EXPECT_TRUE(ProcessCRC_TextFile(stored, computed));
  EXPECT_EQ(stored, 1684260133u);
  EXPECT_EQ(computed, 1684260133u);
  End();
  // A line longer than the line buffer is summed in pieces of its length, the
  // stored files' checksums were made so: 2559 words "AAAA", a tail "AAA"
  // (0x4141 + 0x41), then the piece "BBBBB" (0x42424242 + 0x42), then "abc".
  ReadText(std::string(LineCapacity_TextFile - 1, 'A') + "BBBBB\r\nabc\r\n");
  // uint32_t arithmetic wraps modulo 2^32, just as the checksum does.
  const uint32_t pieces = 2559u * 0x41414141u + 0x4141u + 0x41u + 0x42424242u + 0x42u + 0x6261u + 0x63u;
  // Called directly on the freshly opened file, with no pass run first.
  EXPECT_EQ(ComputeCRC_TextFile(file), pieces);
}

TEST_F(TextFile, AChangedFileNoLongerMatchesItsChecksum) {
  BeginWrite("out.txt");
  int32_t gain = 10;
  ProcessInt32_TextFile("Gain", gain);
  uint32_t stored = 0, computed = 0;
  ASSERT_TRUE(ProcessCRC_TextFile(stored, computed));
  End();
  std::string text = ReadFileText(tmp / "out.txt");
  text.replace(text.find("10"), 2, "11");
  ReadText(text);
  ProcessInt32_TextFile("Gain", gain);
  uint32_t readStored = 0, readComputed = 0;
  EXPECT_TRUE(ProcessCRC_TextFile(readStored, readComputed));
  EXPECT_EQ(gain, 11);
  EXPECT_EQ(readStored, stored);
  // A mismatch does not stop the values from being read; the caller compares the two sums.
  EXPECT_NE(readComputed, readStored);
}

TEST_F(TextFile, AMissingChecksumLineIsReportedButNotCounted) {
  ReadText("Gain 5\n");
  int32_t gain = 0;
  ProcessInt32_TextFile("Gain", gain);
  uint32_t stored = 77, computed = 0;
  // Without a CRC line the call returns false and leaves stored unchanged. The absence is noted
  // but counted neither as an error nor as a missing key.
  EXPECT_FALSE(ProcessCRC_TextFile(stored, computed));
  EXPECT_EQ(ErrorNumber_TextFile, 0);
  EXPECT_EQ(ID_NotFound_TextFile, 0);
  EXPECT_EQ(stored, 77u);
  EXPECT_EQ(Notebook(), std::vector<std::string>{"\"CRC\" not found."});
}

TEST_F(TextFile, TheFixtureWithCarriageReturnLineEndsIsReadAndVerified) {
  // Written by another program: CR LF line ends, a tab before one key, a key
  // that begins with another, and a checksum computed independently.
  ASSERT_TRUE(Open_IOBytes(QUORIX_TEST_DATA "/TextFileSample.txt", nullptr, ModeRead_IOBase,
                           file));
  InitVariables_TextFile(file, false);
  int32_t version = 0, gain = 0;
  double range = 0.0;
  char name[64] = {};
  ProcessInt32_TextFile("Version", version);
  ProcessInt32_TextFile("Gain", gain);
  ProcessLongReal_TextFile("Range", range);
  ProcessString_TextFile("Name", name);
  uint32_t stored = 0, computed = 0;
  EXPECT_TRUE(ProcessCRC_TextFile(stored, computed));
  EXPECT_EQ(ErrorNumber_TextFile, 0) << Descr();
  EXPECT_EQ(version, 934);
  EXPECT_EQ(gain, 5);
  EXPECT_DOUBLE_EQ(range, 10.0);
  // The quotes inside the name survive the read.
  EXPECT_STREQ(name, "Lab \"B\"");
  EXPECT_EQ(stored, computed);
}

TEST_F(TextFile, AfterAnErrorNothingMoreIsReadOrWritten) {
  ReadText("A x\nB 2\nCRC 0\n");
  int32_t a = 1, b = 1;
  ProcessInt32_TextFile("A", a);
  ProcessInt32_TextFile("B", b);
  uint32_t stored = 0, computed = 0;
  EXPECT_FALSE(ProcessCRC_TextFile(stored, computed));
  // The error at A stops the pass, so B is not read even though its line exists.
  EXPECT_EQ(a, 1);
  EXPECT_EQ(b, 1);
  EXPECT_EQ(Descr(), "\"A\": encoding error.");
  End();

  // A string too long for any line: an output overflow, and no later line.
  BeginWrite("out.txt");
  // 11999 'h' characters plus a NUL. The reference covers only the characters, which are more than
  // one line can hold.
  std::vector<char> huge(12000, 'h');
  huge.back() = 0;
  int32_t first = 1, last = 2;
  ProcessInt32_TextFile("First", first);
  ProcessString_TextFile("Huge", StringRef(huge.data(), int32_t(huge.size()) - 1));
  ProcessInt32_TextFile("Last", last);
  EXPECT_FALSE(ProcessCRC_TextFile(stored, computed));
  End();
  EXPECT_EQ(ErrorNumber_TextFile, FormatError_TextFile);
  EXPECT_EQ(Descr(), "\"Huge\": output buffer overflow.");
  // Neither Last nor the CRC line reaches the file.
  EXPECT_EQ(ReadFileText(tmp / "out.txt"), "First 1\n");
}

TEST_F(TextFile, TheRestOfAnOverlongLineIsNoLineOfItsOwn) {
  // The part beyond the line buffer begins like a line of key "Gain".
  std::string junk = "Junk " + std::string(LineCapacity_TextFile - 1 - 5, 'x');
  ReadText(junk + "Gain 9\nOther 1\n");
  int32_t gain = 3, other = 0;
  ProcessInt32_TextFile("Gain", gain);
  ProcessInt32_TextFile("Other", other);
  EXPECT_EQ(ErrorNumber_TextFile, 0);
  EXPECT_EQ(gain, 3);
  EXPECT_EQ(other, 1);
  EXPECT_EQ(ID_NotFound_TextFile, 1);
}

// Keys in a file far longer than one read of it, in and out of order, with every
// line end, wherever the lines fall; each pass reads its own file.
TEST_F(TextFile, KeysAreFoundThroughoutALongFileInEveryLineEndMode) {
  // These are the line ends of the input text, not LineEndMode_IOBase values. The value i*7+mode
  // differs in each pass, so a stale file would be caught.
  const char* const ends[] = {"\n", "\r", "\r\n"};
  for (int32_t mode = 0; mode < 3; ++mode) {
    std::string text;
    for (int32_t i = 0; i < 20000; ++i)
      text += "Key" + std::to_string(i) + " " + std::to_string(i * 7 + mode) + ends[mode];
    ReadText(text);
    // Jumps forward, backward and past the end, so lookups must wrap to the top.
    for (int32_t i : {19999, 0, 9000, 9001, 12345, 4, 19998, 3}) {
      int32_t value = -1;
      ProcessInt32_TextFile(Ref("Key" + std::to_string(i)), value);
      EXPECT_EQ(value, i * 7 + mode) << ends[mode][0] << " " << i;
    }
    int32_t missing = 5;
    ProcessInt32_TextFile("Key20000", missing);
    EXPECT_EQ(missing, 5);
    EXPECT_EQ(ID_NotFound_TextFile, 1);
    EXPECT_EQ(ErrorNumber_TextFile, 0);
    End();
  }
}

// The bytes this process has read from files so far (Linux: /proc/self/io).
int64_t BytesRead() {
  // Returns -1 when no rchar line is found. rchar counts bytes the process read, including this
  // read of /proc itself.
  std::ifstream io("/proc/self/io");
  std::string name;
  int64_t value = 0;
  while (io >> name >> value)
    if (name == "rchar:") return value;
  return -1;
}

// A file lacking many of the keys a pass asks for (an older or foreign
// configuration) is read once for the pass, not once for every missing key.
TEST_F(TextFile, MissingKeysCostNoReadOfTheWholeFile) {
  std::string text;
  for (int32_t i = 0; i < 20000; ++i) text += "Key" + std::to_string(i) + " " + std::to_string(i) + "\n";
  ReadText(text);
  const int64_t before = BytesRead();
  ASSERT_GE(before, 0);
  for (int32_t i = 0; i < 200; ++i) {
    int32_t value = -1;
    ProcessInt32_TextFile(Ref("Missing" + std::to_string(i)), value);
    EXPECT_EQ(value, -1);
    ProcessInt32_TextFile(Ref("Key" + std::to_string(i * 97)), value);
    EXPECT_EQ(value, i * 97);
  }
  EXPECT_EQ(ID_NotFound_TextFile, 200);
  EXPECT_EQ(ErrorNumber_TextFile, 0);
  // Reading the file once per missing key would cost about 200 times its size; the limit allows
  // under three.
  EXPECT_LT(BytesRead() - before, 3 * int64_t(text.size()));
}

// Where the lookups find a key: from the line after the last one found,
// round to the top once; a pass placed inside a line first meets that line's
// rest; a key with a blank is the line's first words.
TEST_F(TextFile, LookupsGoOnFromTheLastLineFound) {
  ReadText("A 1\nB 2\nA 3\nB 4\nC D 5\nC 6\n");
  std::vector<int32_t> values;
  for (const char* key : {"A", "A", "B", "A", "C D", "C", "A"}) {
    int32_t value = 0;
    ProcessInt32_TextFile(Ref(key), value);
    values.push_back(value);
  }
  EXPECT_EQ(values, (std::vector<int32_t>{1, 3, 4, 1, 5, 6, 1}));
  End();

  ReadText("XKey 1\nKey 2\n");
  // Moves the file into the first line, so the first lookup sees its rest, "Key 1". Once the
  // search wraps, "XKey 1" is read whole and does not match, so the third lookup gives 2 again.
  ASSERT_TRUE(SetPosition_IOBytes(file, 0, 1));
  values.clear();
  for (int32_t i = 0; i < 3; ++i) {
    int32_t value = 0;
    ProcessInt32_TextFile("Key", value);
    values.push_back(value);
  }
  EXPECT_EQ(values, (std::vector<int32_t>{1, 2, 2}));
  EXPECT_EQ(ID_NotFound_TextFile, 0);
}

TEST_F(TextFile, TheFormatErrorTexts) {
  struct Case {
    void (*raise)(ConstStringRef);
    const char* text;
  };
  const Case cases[] = {
      {NumberNotFound_TextFile, "\"Key\": number not found."},
      {QuoteNotFound_TextFile, "\"Key\": starting quotes not found."},
      {OutputOverflow_TextFile, "\"Key\": output buffer overflow."},
      {InputOverflow_TextFile, "\"Key\": input buffer overflow."},
      {EncodingError_TextFile, "\"Key\": encoding error."},
  };
  for (const Case& c : cases) {
    // Reset so that each call is seen to set the error itself.
    ErrorNumber_TextFile = 0;
    c.raise(ConstStringRef("Key"));
    EXPECT_EQ(ErrorNumber_TextFile, -1);
    EXPECT_EQ(Descr(), c.text);
  }
  // Cut to the description's capacity.
  std::string longKey(300, 'k');
  EncodingError_TextFile(Ref(longKey));
  // A 300-character key is cut so the text fills DescrCapacity_TextFile - 1 characters.
  EXPECT_EQ(Descr().size(), size_t(DescrCapacity_TextFile - 1));
}

TEST_F(TextFile, AWholeFileIsReplacedOnlyWhenThePassSucceeds) {
  const std::string target = tmp / "setup.set";
  WriteFileText(target, "old\n");
  struct Case {
    bool keep;
    bool fail;
    bool replaced;
  };
  // Only keep together with a successful pass replaces the file. A failed pass or keep = false
  // leaves the old content, and in each case no scratch file stays behind.
  const Case cases[] = {{true, false, true}, {true, true, false}, {false, false, false}};
  for (const Case& c : cases) {
    WriteFileText(target, "old\n");
    ASSERT_TRUE(OpenForWriting_TextFile(Ref(target), file));
    InitVariables_TextFile(file, true);
    int32_t gain = 5;
    ProcessInt32_TextFile("Gain", gain);
    if (c.fail) EncodingError_TextFile("Gain");
    uint32_t stored = 0, computed = 0;
    EXPECT_EQ(ProcessCRC_TextFile(stored, computed), !c.fail);
    // Until the pass is finished, the old file is untouched.
    EXPECT_EQ(ReadFileText(target), "old\n");
    EXPECT_EQ(FinishWriting_TextFile(file, c.keep), c.replaced);
    // FinishWriting_TextFile closes the file whatever the result.
    EXPECT_FALSE(file.open);
    EXPECT_EQ(ReadFileText(target),
              c.replaced ? "Gain 5\nCRC " + std::to_string(stored) + "\n" : "old\n");
    EXPECT_EQ(tmp.Listing(), "setup.set;");
  }
  // An unfinished pass is abandoned by the next open; a new file is made too.
  ByteFile abandoned{-1, nullptr, 0, false};
  // This pass is never finished; the next open abandons it, and other.set does not appear in the
  // listing.
  ASSERT_TRUE(OpenForWriting_TextFile(Ref(tmp / "other.set"), abandoned));
  ASSERT_TRUE(OpenForWriting_TextFile(Ref(tmp / "new.set"), file));
  InitVariables_TextFile(file, true);
  int32_t gain = 6;
  ProcessInt32_TextFile("Gain", gain);
  EXPECT_TRUE(FinishWriting_TextFile(file, true));
  // No CRC line was processed, so none is written.
  EXPECT_EQ(ReadFileText(tmp / "new.set"), "Gain 6\n");
  const std::string listing = tmp.Listing();  // in no particular order
  EXPECT_TRUE(listing == "new.set;setup.set;" || listing == "setup.set;new.set;") << listing;
}

TEST_F(TextFile, AFullDiskEndsThePassAndKeepsTheOldFile) {
  const std::string target = tmp / "setup.set";
  WriteFileText(target, "old\n");
  ASSERT_TRUE(OpenForWriting_TextFile(Ref(target), file));
  InitVariables_TextFile(file, true);
  {
    // The limit holds only within this block, so the checks below run without it.
    FileSizeLimit limit(20);
    for (int32_t i = 0; i < 10; ++i) ProcessIndexedInt32_TextFile("Value", i, i);
  }
  EXPECT_LT(ErrorNumber_TextFile, 0);
  // A failed write gives a negative error distinct from the format error.
  EXPECT_NE(ErrorNumber_TextFile, FormatError_TextFile);
  uint32_t stored = 0, computed = 0;
  EXPECT_FALSE(ProcessCRC_TextFile(stored, computed));
  EXPECT_FALSE(FinishWriting_TextFile(file, true));
  EXPECT_EQ(ReadFileText(target), "old\n");
  EXPECT_EQ(tmp.Listing(), "setup.set;");
}
