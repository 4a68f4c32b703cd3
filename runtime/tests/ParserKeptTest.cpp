// The evaluator keeps what it did for a text and replays it on the next
// evaluation of that text. Held here against the evaluator that scans every
// text from its first character: the same results, errors, stop positions
// and calls to the extension, in the same order, while the extension's
// answers change from one evaluation to the next.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "runtime/Buffer.h"
#include "runtime/BufferText.h"
#include "runtime/EncodeUt.h"
#include "runtime/LongMath.h"
#include "runtime/Parser.h"
#include "runtime/Random.h"
#include "runtime/tests/ParserLongWay.h"

namespace {

// What the extension answers in one evaluation, and what it was asked.
struct World {
  double x = 0.0;
  double y = 0.0;
  bool sIsValue = true;  // "S" an operand, else a function
  bool wSkips = false;   // "W" reads one character more
  std::string log;
};

std::string Name(ConstStringRef s) { return std::string(s.Chars, std::size_t(Length_Strings(s))); }

bool Refuse(StringRef errorText, const char* text) {
  Assign_Strings(errorText, ConstStringRef(text, int32_t(std::strlen(text))));
  return false;
}

bool Names(bool scanning, ConstStringRef name, ConstStringRef text, int32_t& position, double argument,
           bool& isValue, double& value, StringRef errorText, void* data) {
  World& w = *static_cast<World*>(data);
  const std::string n = Name(name);
  w.log += (scanning ? "scan " : "apply ") + n + "@" + std::to_string(position) + "(" +
           (std::isnan(argument) ? std::string("nan") : std::to_string(argument)) + ") ";
  if (scanning) {
    if (n == "X" || n == "Y") {
      isValue = true;
      value = n == "X" ? w.x : w.y;
      return true;
    }
    if (n == "F") return isValue = false, true;
    if (n == "S") {
      isValue = w.sIsValue;
      if (isValue) value = w.y * 3.0;
      return true;
    }
    if (n == "N") {  // a function that writes its cell while scanning
      value = w.x + 100.0;
      return isValue = false, true;
    }
    if (n == "T") {  // takes its bracket as text
      char inner[40];
      if (!ExtractArgumentsString_Parser(text, position, inner, errorText)) return false;
      isValue = true;
      value = double(Length_Strings(inner)) * w.x;
      return true;
    }
    if (n == "W") {
      isValue = true;
      value = 7.0;
      if (w.wSkips) ++position;
      return true;
    }
    if (n == "G") {
      if (w.x < 0.0) {
        position += 1;
        return Refuse(errorText, "G refused");
      }
      isValue = true;
      value = -w.x;
      return true;
    }
    if (n == "Z") {  // accepted, with a text left behind
      Assign_Strings(errorText, "noise");
      isValue = true;
      value = 2.0;
      return true;
    }
    if (n == "R") {  // evaluates a text of its own meanwhile
      char inner[16] = "X*X+1";
      char error[80];
      int32_t at = 0;
      isValue = true;
      return StringToReal_Parser(inner, value, error, at, Names, data) || Refuse(errorText, error);
    }
    return Refuse(errorText, "Unknown token");
  }
  isValue = true;
  if (n == "F") {
    if (argument > 1000.0) return Refuse(errorText, "F out of range");
    value = argument * 2.0 + w.x;
    return true;
  }
  if (n == "S" || n == "N") {
    value = -argument;
    return true;
  }
  return Refuse(errorText, "Unknown token");
}

struct Outcome {
  bool Ok;
  double Value;
  std::string Error;
  int32_t Position;
  std::string Calls;
};

template <typename Evaluator>
Outcome Evaluated(Evaluator evaluate, ConstStringRef text, World& w) {
  Init_Random(-5, Ran1Kind_Random);
  w.log.clear();
  char error[80];
  Assign_Strings(error, "stale");
  Outcome o{};
  o.Value = 12345.0;
  o.Position = -7;
  o.Ok = evaluate(text, o.Value, StringRef(error), o.Position, Names, &w);
  o.Error = error;
  o.Calls = w.log;
  return o;
}

bool SameValue(double a, double b) { return (std::isnan(a) && std::isnan(b)) || std::memcmp(&a, &b, sizeof a) == 0; }

class ParserKept : public ::testing::Test {
 protected:
  void SetUp() override {
    InitModule_Buffer();
    InitModule_EncodeUt();
    InitModule_LongMath();
    InitModule_Parser();
    EquationsHandle_Parser = Create_Buffer("ParserEquations", BufferOrganization::text);
    ASSERT_NE(EquationsHandle_Parser, nullptr);
    for (const char* r : {"@lin X*3+1", "@fx F(X)-S", "@bad X+)"})
      Append_BufferText(EquationsHandle_Parser, ConstStringRef(r, int32_t(std::strlen(r))));
  }
  void TearDown() override {
    Shutdown_Parser();
    Shutdown_Buffer();
  }

  // Every state in turn, each evaluated twice, both ways.
  void Compare(ConstStringRef text, const std::string& label) {
    const World states[] = {
        {0.5, 2.0, true, false, ""},   {-1.25, 3.0, true, false, ""}, {2.0, -4.0, false, false, ""},
        {3.0, 1.0, false, true, ""},   {-2.0, 0.0, true, true, ""},   {600.0, 1e-3, true, false, ""},
        {NAN, 1.0, true, false, ""},   {0.0, INFINITY, false, false, ""},
    };
    for (int32_t round = 0; round < 2; ++round) {
      for (const World& state : states) {
        World a = state, b = state;
        const Outcome expected = Evaluated(longway::StringToReal, text, a);
        const Outcome got = Evaluated(StringToReal_Parser, text, b);
        const std::string where = label + " x=" + std::to_string(state.x) + " S " +
                                  (state.sIsValue ? "value" : "function") + (state.wSkips ? " W skips" : "");
        EXPECT_EQ(got.Ok, expected.Ok) << where;
        EXPECT_TRUE(SameValue(got.Value, expected.Value)) << where << ": " << got.Value << " vs " << expected.Value;
        EXPECT_EQ(got.Error, expected.Error) << where;
        EXPECT_EQ(got.Position, expected.Position) << where;
        EXPECT_EQ(got.Calls, expected.Calls) << where;
      }
    }
  }
};

TEST_F(ParserKept, ReplaysAsAFreshEvaluationWouldRun) {
  std::string many;
  for (int32_t i = 0; i < 120; ++i) many += "(X+1)*";
  many += "1";
  const std::string texts[] = {
      "X*2.5+1", "(X-0.25)*1.5e-3/(1+EXP(-X/0.02))+SIN(X)", "-X^2", "2-X^2*-Y", "F(X)+F(2)", "F(F(X))*F(300)",
      "T[ab c]*2+X", "T[]", "S(3)+1", "S", "2*S+S(1)", "2+W3", "W+1", "G+1", "1+G*X", "Z*2", "N F(2)", "N 5",
      "R*2+X", "X+", "(X", "X)", "X Y", "(X]", "()", "F()", "F(X", "random*X", "2+random+X", "SIN X+1",
      "2+SIN X", "X;comment", "", "  ", "3.5k*X", "X%3", "X&7", "X OR 8", "X>Y", "X=Y", "X<Y",
      "[X+{Y*(2)}]", "1 2", "-(-X)", "Q+1", "X*(((((1)))))", "abs(x)-ROUND(y)+trunc(x)", "pi*X+e",
      "nan+X", "inf*X", "1/X", "X^Y", "@lin", "  @lin", "@fx", "@missing", "@bad", "12x", "X$", many,
  };
  for (const std::string& t : texts) {
    char buffer[1024];
    Assign_Strings(buffer, ConstStringRef(t.c_str(), int32_t(t.size())));
    Compare(buffer, t);
  }
}

TEST_F(ParserKept, TheSameCharactersInAnotherArrayOrWithoutTheirEndAreAnotherText) {
  // Without a NUL the text ends at the array's end: "String overflow" there,
  // where the same characters in a longer array end at its NUL.
  char exact[7] = {'X', '*', '2', '.', '5', '+', '1'};
  char longer[32] = "X*2.5+1";
  char name[2] = {'X', 'Y'};
  for (int32_t round = 0; round < 3; ++round) {
    Compare(longer, "longer");
    Compare(exact, "exact");
    Compare(name, "name without end");
  }
}

TEST_F(ParserKept, AStoredEquationIsLookedUpAtEveryEvaluation) {
  World w{1.5, 2.0, true, false, ""};
  char text[] = "@lin";
  double first = 0.0, second = 0.0;
  char error[80];
  int32_t position = 0;
  ASSERT_TRUE(StringToReal_Parser(text, first, error, position, Names, &w));
  EXPECT_EQ(first, 5.5);
  ASSERT_EQ(ReplaceEquation_Parser("@lin", "X*4+1"), 1);
  ASSERT_TRUE(StringToReal_Parser(text, second, error, position, Names, &w));
  EXPECT_EQ(second, 7.0);
  Compare(text, "@lin replaced");
}

}  // namespace
