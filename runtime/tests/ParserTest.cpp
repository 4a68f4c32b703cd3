/*
 * Tests the expression evaluator StringToReal_Parser and its helper ExtractArgumentsString_Parser
 * against fixed inputs and expected results. Evaluate is the common path: it sets up the modules,
 * copies the text into a local array and seeds every output with a sentinel, so each test can see
 * what the parser wrote. Cases cover precedence, unit suffixes, functions, NaN and infinity,
 * integer saturation, errors with their positions, and the token limit. Recorder and
 * RecordingExtension log each extension callback, so later tests can check the order of the
 * scanning and applying calls and what each receives.
 */
#include "runtime/Parser.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "runtime/EncodeUt.h"
#include "runtime/LongMath.h"
#include "runtime/Random.h"

namespace {

// Everything one evaluation reports. Position is a zero-based character index into the text.
struct Outcome {
  bool Ok;
  double Value;
  std::string Error;
  int32_t Position;
};

// The modules are initialised again on every call, so each test works without a separate setup
// step. A missing extension defaults to the empty one.
Outcome Evaluate(const char* text, ExtensionProc extension = EmptyExtensionProc_Parser,
                 void* data = nullptr) {
  InitModule_EncodeUt();
  InitModule_LongMath();
  char buffer[256];
  // The text length is passed as the last index. The test at the foot of
  // TextWithoutNulRunsIntoStringOverflow shows that the NUL then sits at that index, as the parser
  // expects.
  Assign_Strings(buffer, ConstStringRef(text, int32_t(std::strlen(text))));
  char error[80];
  // The stale text must be replaced. Successful cases expect an empty error, so the parser has to
  // clear it rather than leave it alone.
  Assign_Strings(error, "stale");
  Outcome o{};
  // These sentinels expose outputs that are never written. Failing cases expect NaN in Value, and
  // each case checks a Position of its own.
  o.Value = 12345.0;
  o.Position = -7;
  o.Ok = StringToReal_Parser(buffer, o.Value, error, o.Position, extension, data);
  o.Error = error;
  return o;
}

// Copies only up to Length_Strings, not up to High, so any unused tail of a fixed buffer is left
// out.
std::string Text(ConstStringRef s) { return std::string(s.Chars, std::size_t(Length_Strings(s))); }

TEST(Parser, EvaluatesGrammarAndPrecedence) {
  struct Case {
    const char* Text;
    double Value;
  };
  // Worked readings of these results: adjacent operands are added, so "(2)(3)" gives 5. A minus is
  // taken into the operand that follows it before ^ is applied. So "2-3^2" reads 2 and (-3)^2 and
  // sums them to 11, and "10-2-3" sums 10, -2 and -3 to 5. Unit letters are case-sensitive ("2 M"
  // against "2 m"). A comma works as a decimal point, ";" ends the expression, and a dangling
  // operator is ignored.
  const Case cases[] = {
      {"2+3*4", 14},          {"10-2-3", 5},          {"-(2+3)*2", -10},
      {"2*3^2", 18},          {"-2^2*3", 12},         {"-3^2", 9},
      {"2-3^2", 11},          {"8/2/2", 2},           {"2^3^2", 64},
      {"2*(-3)", -6},         {"7%4", -1},            {"5%4", 1},
      {"6 NOR 3", 4},         {"-1 OR 0", 4294967295.0}, {"-1 & 255", 255},
      {"6 xor 3", 5},         {"5 Or 2", 7},          {"1 + 1 = 2 & 3 > 2", 1},
      {"2>1", 1},             {"2<1", 0},             {"2=2", 1},
      {"1<2=1", 1},           {"1;2", 1},             {"1.5k", 1500},
      {"2 M", 2000000},       {"2 m", 0.002},         {"3u", 3e-6},
      {"1,5", 1.5},           {"", 0},                {"   ", 0},
      {"2+", 2},              {"*3", 3},              {"(2)(3)", 5},
      {"2(3)", 5},            {"[{(1+2)}]*2", 6},     {"\t1 +\t2 ", 3},
      {"-", 0},               {"2+cos", 2},           {"1e10", 1e10},
      {"-(-(4))", 4},         {"2*[3+4]-{1}", 13},
  };
  for (const Case& c : cases) {
    const Outcome o = Evaluate(c.Text);
    EXPECT_TRUE(o.Ok) << c.Text << ": " << o.Error;
    EXPECT_DOUBLE_EQ(o.Value, c.Value) << c.Text;
    EXPECT_EQ(o.Error, "") << c.Text;
  }
}

// Whole numbers are read apart from the general number reader; what may
// follow them decides which reader takes them, and both give the same value.
TEST(Parser, WholeNumbersReadAsTheGeneralReaderReadsThem) {
  struct Case {
    const char* Text;
    double Value;
  };
  // Whole numbers keep going into a decimal point, comma, exponent or unit letter.
  // "9007199254740993" becomes the nearest double, 2^53.
  const Case cases[] = {
      {"2*[12]", 24},          {"{7}+007", 14},         {"12\t+1", 13},       {"3;9", 3},
      {"12 m", 0.012},         {"12m", 0.012},          {"12k", 12000},        {"12u", 12e-6},
      {"12,5", 12.5},          {"12.", 12},             {"12e1", 120},         {"12E-1", 1.2},
      {"123456789012345+0", 123456789012345.0},
      {"9007199254740993", 9007199254740992.0},  // beyond what a double holds: rounded as always
      {"1234567890123456789*1", 1234567890123456789.0},
      {"12 G", 12e9},          {"0", 0},                {"10-2", 8},             {"2^10", 1024},        {"5>4", 1},
  };
  for (const Case& c : cases) {
    const Outcome o = Evaluate(c.Text);
    EXPECT_TRUE(o.Ok) << c.Text << ": " << o.Error;
    EXPECT_EQ(o.Value, c.Value) << c.Text;
  }
  // A number run into a name still stops there for the name to be read.
  const Outcome o = Evaluate("12x");
  // The digits are read first, and the error points at index 2, where the name x starts.
  EXPECT_FALSE(o.Ok);
  EXPECT_EQ(o.Error, "Unknown token");
  EXPECT_EQ(o.Position, 2);
}

TEST(Parser, EvaluatesFunctionsAndConstants) {
  const double pi = 3.141592653589793;
  struct Case {
    const char* Text;
    double Value;
  };
  // Names and constants are matched whatever their case. round moves halves away from zero (2.5 to
  // 3, -2.5 to -3), and log is base 10.
  const Case cases[] = {
      {"sin(pi/2)", 1},     {"-SIN(PI/2)", -1},   {"abs(-2)*2", 4},     {"exp(0)", 1},
      {"ln(e)", 1},         {"log(1000)", 3},     {"sqrt(16)", 4},      {"floor(-1.5)", -2},
      {"ceil(-1.5)", -1},   {"round(2.5)", 3},    {"round(-2.5)", -3},  {"round(2.4)", 2},
      {"trunc(-2.7)", -2},  {"cos(0)", 1},        {"tan(0)", 0},        {"asin(1)", pi / 2},
      {"arcsin(1)", pi / 2}, {"acos(1)", 0},      {"ARCCOS(0)", pi / 2}, {"atan(1)", pi / 4},
      {"arctan(1)", pi / 4}, {"deg(pi)", 180},    {"rad(180)", pi},     {"E", 2.718281828459045},
      {"Pi", pi},           {"2*sqrt(sqrt(16))", 4}, {"1+sin(0)", 1},
  };
  for (const Case& c : cases) {
    const Outcome o = Evaluate(c.Text);
    EXPECT_TRUE(o.Ok) << c.Text << ": " << o.Error;
    EXPECT_NEAR(o.Value, c.Value, 1e-12) << c.Text;
  }
}

TEST(Parser, ArithmeticGivesInfinitiesAndNaNsWithoutError) {
  for (const char* text : {"ln(-1)", "sqrt(-1)", "0/0", "nan", "NAN+1"}) {
    const Outcome o = Evaluate(text);
    EXPECT_TRUE(o.Ok) << text;
    EXPECT_TRUE(std::isnan(o.Value)) << text;
  }
  for (const char* text : {"1/0", "inf", "2*INF"}) {
    const Outcome o = Evaluate(text);
    EXPECT_TRUE(o.Ok) << text;
    EXPECT_TRUE(std::isinf(o.Value) && o.Value > 0) << text;
  }
  // NaN compares unequal to itself, so "=" gives 0 without an error.
  EXPECT_EQ(Evaluate("nan=nan").Value, 0.0);
}

TEST(Parser, RandomDrawsAFreshValueAtEachOccurrence) {
  // Reseeds the generator so the draws that follow can be predicted.
  Init_Random(-1, Ran1Kind_Random);
  const Outcome first = Evaluate("RANDOM");
  ASSERT_TRUE(first.Ok);
  EXPECT_GE(first.Value, 0.0);
  EXPECT_LT(first.Value, 1.0);
  // Each occurrence draws a new value, so two draws in one expression compare unequal.
  EXPECT_EQ(Evaluate("random = random").Value, 0.0);

  // The same seed gives the same draws as the generator itself.
  Init_Random(-1, Ran1Kind_Random);
  const double a = Random_Random();
  const double b = Random_Random();
  Init_Random(-1, Ran1Kind_Random);
  // Draws are taken from left to right: the first "random" gets a and the second gets b.
  EXPECT_DOUBLE_EQ(Evaluate("random - 2*random").Value, a - 2 * b);
}

// Conversions to integers saturate: NaN gives 0 and values beyond the range its
// end, and bit results (unsigned) can be combined again.
TEST(Parser, IntegerConversionsSaturate) {
  struct Case {
    const char* Text;
    double Value;
  };
  // The bit operators give unsigned 32-bit results. NaN becomes 0 and +inf or 1e20 becomes
  // 4294967295 before the bits are combined. round and trunc clamp to the signed 64-bit range, and
  // NaN gives 0.
  const Case cases[] = {
      {"-1 OR 0 OR 0", 4294967295.0},
      {"4294967295 & 255", 255},
      {"nan OR 1", 1},
      {"inf & 3", 3},
      {"-inf OR 0", 2147483648.0},
      {"1e20 XOR 0", 4294967295.0},
      {"round(nan)", 0},
      {"trunc(nan)", 0},
      {"round(1e10+0.5)", 10000000001.0},
      {"trunc(-1e10-0.5)", -1e10},
      {"round(inf)", 9223372036854775807.0},
      {"trunc(-inf)", -9223372036854775808.0},
  };
  for (const Case& c : cases) {
    const Outcome o = Evaluate(c.Text);
    EXPECT_TRUE(o.Ok) << c.Text << ": " << o.Error;
    EXPECT_DOUBLE_EQ(o.Value, c.Value) << c.Text;
  }
}

TEST(Parser, ReportsErrorsWithTheirPositions) {
  struct Case {
    const char* Text;
    const char* Error;
    int32_t Position;
  };
  // A sign right after a binary operator is an error at the sign ("2*-3" at 2). A missing closing
  // bracket is reported at the end of the text, a stray one at its own index. A leading "." is
  // illegal, even though it is accepted after digits.
  const Case cases[] = {
      {"2 3", "Error parsing", 2},
      {"2^-1", "Error parsing", 2},
      {"2*-3", "Error parsing", 2},
      {"2 e", "Error parsing", 2},
      {"(2) pi", "Error parsing", 5},
      {"2 pi", "Unknown token", 3},  // "p" is pico, and "i" is left as a name
      {"2 sin(1)", "Error parsing", 4},
      {"(2+)", "Error parsing", 3},
      {"(sin)", "Error parsing", 4},
      {"2 OR OR 3", "Error parsing", 6},
      {"(2", "Error brackets", 2},
      {"2)", "Error brackets", 1},
      {")", "Error brackets", 0},
      {"((1)", "Error brackets", 4},
      {"(2]", "Error bracket mismatch", 2},
      {"[(2])", "Error bracket mismatch", 3},
      {"()", "Error empty bracket", 1},
      {"2+( )", "Error empty bracket", 4},
      {".5", "Illegal character", 0},
      {"1 | 2", "Illegal character", 2},
      {"1+@x", "Illegal character", 2},
      {"a_b+1", "Unknown token", 2},
      {"PI;1", "Unknown token", 3},
      {"x", "Unknown token", 0},
      {"1+foo.bar", "Unknown token", 8},
      {"5E", "Error encoding", 2},
  };
  for (const Case& c : cases) {
    const Outcome o = Evaluate(c.Text);
    EXPECT_FALSE(o.Ok) << c.Text;
    EXPECT_EQ(o.Error, c.Error) << c.Text;
    EXPECT_EQ(o.Position, c.Position) << c.Text;
    // Every failure also replaces the sentinel Value with NaN.
    EXPECT_TRUE(std::isnan(o.Value)) << c.Text;
  }
}

TEST(Parser, EveryOtherCharacterIsIllegal) {
  const std::string legal = ";\t 0123456789()[]{}+-*/%^&><=";
  // Tries every byte value from 1 to 255, skipping letters, digits and the listed operators,
  // brackets and whitespace. "." and "," are not skipped: on their own, inside brackets, they are
  // illegal too.
  for (int code = 1; code < 256; ++code) {
    const char c = char(code);
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || legal.find(c) != std::string::npos) {
      continue;
    }
    // Brackets are put around the character so that it is reported at index 1 and not read as a
    // start or end condition.
    const char text[] = {'(', c, ')', '\0'};
    const Outcome o = Evaluate(text);
    EXPECT_FALSE(o.Ok) << code;
    EXPECT_EQ(o.Error, "Illegal character") << code;
    EXPECT_EQ(o.Position, 1) << code;
  }
}

TEST(Parser, TextWithoutNulRunsIntoStringOverflow) {
  InitModule_EncodeUt();
  const char full[3] = {'1', '+', '2'};
  const char name[2] = {'a', 'b'};
  double value = 0;
  char error[80];
  int32_t position = 0;
  // Without a NUL, reading stops at the end of the array and reports the array length as the
  // position (3 here, and 2 for the name below).
  EXPECT_FALSE(StringToReal_Parser(full, value, error, position, EmptyExtensionProc_Parser, nullptr));
  EXPECT_STREQ(error, "String overflow");
  EXPECT_EQ(position, 3);
  EXPECT_FALSE(StringToReal_Parser(name, value, error, position, EmptyExtensionProc_Parser, nullptr));
  EXPECT_STREQ(error, "String overflow");
  EXPECT_EQ(position, 2);
  // The NUL one index past HIGH, as texts of unknown size are passed.
  const char* known = "1+2";
  EXPECT_TRUE(StringToReal_Parser(ConstStringRef(known, 3), value, error, position,
                                  EmptyExtensionProc_Parser, nullptr));
  EXPECT_EQ(value, 3.0);
}

TEST(Parser, TokenListHoldsNinetyNineOperands) {
  std::string sum = "1";
  // Builds "1+1+...+1" with 99 operands, 197 characters in all.
  for (int i = 1; i < 99; ++i) sum += "+1";
  Outcome o = Evaluate(sum.c_str());
  EXPECT_TRUE(o.Ok) << o.Error;
  EXPECT_EQ(o.Value, 99.0);

  sum += "+1";
  o = Evaluate(sum.c_str());
  EXPECT_FALSE(o.Ok);
  EXPECT_EQ(o.Error, "Too many tokens");
  // 100 operands make a text of 199 characters. The limit is hit after the last number, at the end
  // of the text.
  EXPECT_EQ(o.Position, 199);  // behind the hundredth number

  // Every opening bracket starts a token too.
  const std::string nested = std::string(98, '(') + "1" + std::string(98, ')');
  o = Evaluate(nested.c_str());
  EXPECT_TRUE(o.Ok) << o.Error;
  EXPECT_EQ(o.Value, 1.0);
  const std::string deeper = std::string(99, '(') + "1" + std::string(99, ')');
  o = Evaluate(deeper.c_str());
  EXPECT_EQ(o.Error, "Too many tokens");
  EXPECT_EQ(o.Position, 100);
}

// An extension that records its calls; names X (variable) and F (function,
// twice its argument), and TR[...] that takes its bracket as text.
struct Recorder {
  // X is the value the name X returns. MovePositionTo is what BACK writes into position.
  // WriteNoise makes every call write into errorText, even when it succeeds.
  double X = 3.0;
  struct Call {
    bool Scanning;
    std::string Name;
    std::string Text;
    // TextHigh is kept apart from Text to show whether the applying call gets an empty text with
    // High 0.
    int32_t TextHigh;
    int32_t Position;
    double Argument;
  };
  std::vector<Call> Calls;
  std::string Argument;
  int32_t MovePositionTo = 0;
  bool WriteNoise = false;
};

// The callback protocol as these tests use it. In a scanning call a name either becomes a value
// (isValue true) or is declared a function (isValue false). A function is later called again with
// scanning false and its evaluated argument. Returning false reports errorText at the current
// position.
bool RecordingExtension(bool scanning, ConstStringRef name, ConstStringRef text, int32_t& position,
                        double argument, bool& isValue, double& value, StringRef errorText,
                        void* data) {
  Recorder& r = *static_cast<Recorder*>(data);
  // Names come in a buffer whose last index is 25, so at most 24 letters fit.
  EXPECT_EQ(name.High, 25);
  const std::string n = Text(name);
  // Records the arguments as they arrive, before anything is changed, so tests can check what the
  // parser passed in.
  r.Calls.push_back({scanning, n, Text(text), text.High, position, argument});
  if (r.WriteNoise) Assign_Strings(errorText, "noise");
  // Only F can be applied. G passes scanning but fails here, which tests an error raised at the
  // apply stage.
  if (!scanning) {
    if (n == "F") {
      value = 2 * argument;
      return true;
    }
    Assign_Strings(errorText, "Cannot apply");
    return false;
  }
  if (n == "X") {
    value = r.X;
    isValue = true;
    return true;
  }
  if (n == "F" || n == "G") {
    isValue = false;
    return true;
  }
  if (n == "TR") {
    char argumentText[32];
    // Takes the bracket that follows the name as raw text. On success position is left on the
    // closing bracket.
    if (!ExtractArgumentsString_Parser(text, position, argumentText, errorText)) return false;
    r.Argument = argumentText;
    value = 10;
    isValue = true;
    return true;
  }
  if (n == "BACK") {
    // Sets position to any value, which tests how the parser guards against a position that moves
    // backwards.
    position = r.MovePositionTo;
    value = 1;
    isValue = true;
    return true;
  }
  // Any 24-letter name is accepted, to test the longest name that fits.
  if (n.size() == 24) {
    value = 24;
    isValue = true;
    return true;
  }
  Assign_Strings(errorText, "No such name");
  return false;
}

TEST(Parser, ExtensionVariablesTakeTheLeadingMinus) {
  Recorder r;
  struct Case {
    const char* Text;
    double Value;
  };
  // With X = 3, "-x^2" gives 9: the minus goes with the variable before squaring, just as it does
  // with a number.
  const Case cases[] = {{"x*2+1", 7}, {"-x^2", 9}, {"2-X^2", 11}, {"(x)(x)", 6}, {"x+x*x", 12}};
  for (const Case& c : cases) {
    const Outcome o = Evaluate(c.Text, RecordingExtension, &r);
    EXPECT_TRUE(o.Ok) << c.Text << ": " << o.Error;
    EXPECT_EQ(o.Value, c.Value) << c.Text;
  }
  const Outcome o = Evaluate("x", RecordingExtension, &r);
  ASSERT_FALSE(r.Calls.empty());
  const Recorder::Call& call = r.Calls.back();
  // The scanning call gets the name in upper case, the text as written, position 0 at the start of
  // the name, and a NaN argument.
  EXPECT_TRUE(call.Scanning);
  EXPECT_EQ(call.Name, "X");
  EXPECT_EQ(call.Text, "x");
  EXPECT_EQ(call.Position, 0);
  EXPECT_TRUE(std::isnan(call.Argument));
  EXPECT_EQ(o.Value, 3.0);

  const Outcome late = Evaluate("2 x", RecordingExtension, &r);
  EXPECT_EQ(late.Error, "Error parsing");
  EXPECT_EQ(late.Position, 2);
}

TEST(Parser, ExtensionFunctionIsCalledToScanAndToApply) {
  for (const char* text : {"F[2]", "f[1+1]", "f (2)"}) {
    Recorder r;
    const Outcome o = Evaluate(text, RecordingExtension, &r);
    EXPECT_TRUE(o.Ok) << text << ": " << o.Error;
    EXPECT_EQ(o.Value, 4.0) << text;
    // Exactly two calls are made: one to scan and one to apply. The second call gets the argument
    // 2 but an empty text and position 0.
    ASSERT_EQ(r.Calls.size(), 2u) << text;
    EXPECT_TRUE(r.Calls[0].Scanning);
    EXPECT_TRUE(std::isnan(r.Calls[0].Argument));
    EXPECT_FALSE(r.Calls[1].Scanning);
    EXPECT_EQ(r.Calls[1].Name, "F");
    EXPECT_EQ(r.Calls[1].Argument, 2.0);
    EXPECT_EQ(r.Calls[1].Text, "");
    EXPECT_EQ(r.Calls[1].TextHigh, 0);
    EXPECT_EQ(r.Calls[1].Position, 0);
  }
  Recorder r;
  // This is -(2*3)*2. Nested calls are applied from the inside out: 1 + 2*(2*1) = 5.
  EXPECT_EQ(Evaluate("-F(x)*2", RecordingExtension, &r).Value, -12.0);
  EXPECT_EQ(Evaluate("1+f(f(1))", RecordingExtension, &r).Value, 5.0);

  const Outcome fails = Evaluate("1+G(2)", RecordingExtension, &r);
  EXPECT_FALSE(fails.Ok);
  EXPECT_EQ(fails.Error, "Cannot apply");
  // An error from applying is reported at index 5, the closing bracket of G(2).
  EXPECT_EQ(fails.Position, 5);
  EXPECT_TRUE(std::isnan(fails.Value));

  const Outcome late = Evaluate("2 F(1)", RecordingExtension, &r);
  EXPECT_EQ(late.Error, "Error parsing");
  EXPECT_EQ(late.Position, 2);
}

TEST(Parser, ExtensionErrorsAndNameLength) {
  Recorder r;
  Outcome o = Evaluate("1+nothing", RecordingExtension, &r);
  EXPECT_FALSE(o.Ok);
  EXPECT_EQ(o.Error, "No such name");
  // An error returned by the extension while scanning is reported at index 8, the last letter of
  // "nothing".
  EXPECT_EQ(o.Position, 8);
  EXPECT_TRUE(std::isnan(o.Value));

  o = Evaluate("abcdefghijklmnopqrstuvwx+1", RecordingExtension, &r);
  EXPECT_TRUE(o.Ok) << o.Error;
  // The 24-letter name gives 24, and the +1 makes 25.
  EXPECT_EQ(o.Value, 25.0);
  EXPECT_EQ(r.Calls.back().Name, "ABCDEFGHIJKLMNOPQRSTUVWX");

  r.Calls.clear();
  o = Evaluate("abcdefghijklmnopqrstuvwxy+1", RecordingExtension, &r);
  EXPECT_FALSE(o.Ok);
  EXPECT_EQ(o.Error, "String overflow");
  // A 25-letter name overflows at index 24, before the extension is called.
  EXPECT_EQ(o.Position, 24);
  EXPECT_TRUE(r.Calls.empty());

  // A text written by an accepting extension does not survive a success.
  r.WriteNoise = true;
  o = Evaluate("x", RecordingExtension, &r);
  EXPECT_TRUE(o.Ok);
  EXPECT_EQ(o.Error, "");
}

TEST(Parser, ExtensionMayReadItsBracketAsText) {
  Recorder r;
  const Outcome o = Evaluate("tr[a[1]] + 1", RecordingExtension, &r);
  EXPECT_TRUE(o.Ok) << o.Error;
  EXPECT_EQ(o.Value, 11.0);
  // The bracket content reaches the extension unparsed, and 10 + 1 gives 11.
  EXPECT_EQ(r.Argument, "a[1]");

  const Outcome missing = Evaluate("2*tr x", RecordingExtension, &r);
  EXPECT_EQ(missing.Error, "Error brackets");
  // The missing bracket is reported at the x, the first character after the spaces.
  EXPECT_EQ(missing.Position, 5);
}

// An extension that moves the position back before its name must neither read
// outside the text nor scan the name for ever.
TEST(Parser, ExtensionCannotMoveThePositionBack) {
  Recorder r;
  for (int32_t target : {-1000, -1, 0, 2}) {
    r.MovePositionTo = target;
    r.Calls.clear();
    const Outcome o = Evaluate("1+back", RecordingExtension, &r);
    // For every target, including negative ones, the result is 1+1 and the extension is called
    // exactly once.
    EXPECT_TRUE(o.Ok) << target << ": " << o.Error;
    EXPECT_EQ(o.Value, 2.0);
    EXPECT_EQ(r.Calls.size(), 1u);
  }
}

TEST(Parser, EmptyExtensionKnowsNoName) {
  bool isValue = true;
  double value = 5;
  int32_t position = 3;
  char error[80] = "";
  EXPECT_FALSE(EmptyExtensionProc_Parser(true, "ABC", "abc", position, 0.0, isValue, value, error,
                                         nullptr));
  EXPECT_FALSE(isValue);
  EXPECT_STREQ(error, "Unknown token");
  // A missing extension is taken as the empty one.
  const Outcome o = Evaluate("abc", nullptr);
  EXPECT_EQ(o.Error, "Unknown token");
}

TEST(Parser, ExtractArgumentsString) {
  struct Case {
    const char* Text;
    int32_t Start;
    bool Ok;
    const char* Argument;
    const char* Error;
    int32_t Position;
  };
  // Start is the last letter of the name. Spaces before the bracket are skipped, but spaces inside
  // it are kept. Only brackets of the outer kind count for nesting, so "tr(a[1)" yields "a[1". On
  // success position ends on the closing bracket. An empty bracket fails at its closing bracket.
  // An unclosed one fails at the end of the text.
  const Case cases[] = {
      {"tr[a[1]]", 1, true, "a[1]", "", 7},
      {"tr x", 1, false, "", "Error brackets", 3},
      {"tr  ( a )+1", 1, true, " a ", "", 8},
      {"tr(a[1)", 1, true, "a[1", "", 6},
      {"tr{{x}{y}}", 1, true, "{x}{y}", "", 9},
      {"tr(ab", 1, false, "", "Error brackets", 5},
      {"tr()", 1, false, "", "Error empty bracket", 3},
      {"tr", 1, false, "", "Error brackets", 2},
      {"tr(abcdef)", 1, true, "abcdef", "", 9},  // HIGH - 1 characters fit
      {"tr(abcdefg)", 1, false, "", "String overflow", 9},
  };
  for (const Case& c : cases) {
    // An array of 8 has last index 7, so it holds at most 6 characters plus the NUL.
    char argument[8];
    char error[80] = "";
    int32_t position = c.Start;
    const bool ok = ExtractArgumentsString_Parser(ConstStringRef(c.Text, int32_t(std::strlen(c.Text))),
                                                  position, argument, error);
    EXPECT_EQ(ok, c.Ok) << c.Text;
    if (c.Ok) {
      EXPECT_STREQ(argument, c.Argument) << c.Text;
    }
    EXPECT_STREQ(error, c.Error) << c.Text;
    EXPECT_EQ(position, c.Position) << c.Text;
  }
  // The end of an array without NUL.
  const char full[4] = {'t', 'r', '(', 'a'};
  char argument[8];
  char error[80] = "";
  int32_t position = 1;
  // Without a NUL, scanning stops at the array end and reports position 4, the array length.
  EXPECT_FALSE(ExtractArgumentsString_Parser(full, position, argument, error));
  EXPECT_STREQ(error, "String overflow");
  EXPECT_EQ(position, 4);
}

TEST(Parser, ErrorTextIsCutToItsArray) {
  InitModule_EncodeUt();
  char error[6];
  double value = 0;
  int32_t position = 0;
  // "Error parsing" is cut down to the five characters that fit in front of the NUL.
  EXPECT_FALSE(StringToReal_Parser("2 3", value, error, position, EmptyExtensionProc_Parser, nullptr));
  EXPECT_STREQ(error, "Error");
}

}  // namespace
