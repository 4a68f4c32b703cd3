/*
 * Checks the parser's equation store, a text buffer named "ParserEquations" whose records are
 * "@label text" equations, optionally followed by "#label parameters" records. Find, replace and
 * append work on it, and StringToReal_Parser evaluates a stored equation when the text starts with
 * "@". Each fixture test loads its own records through Load. With no store, every operation
 * returns 0 and changes nothing.
 */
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

namespace {

// A store "ParserEquations" made of the given records, as the configuration
// procedures load it from the equations file.
class ParserEquations : public ::testing::Test {
 protected:
  // No store is created here, so a test that never calls Load runs with EquationsHandle_Parser
  // null.
  void SetUp() override {
    InitModule_Buffer();
    InitModule_EncodeUt();
    InitModule_LongMath();
    InitModule_Parser();
  }
  // Shutdown_Parser deletes the store buffer, so it runs while the buffer module is still
  // initialised.
  void TearDown() override {
    Shutdown_Parser();
    Shutdown_Buffer();
  }
  // The handle is set directly, as the configuration load would do. Record n is records[n − 1].
  void Load(const std::vector<std::string>& records) {
    EquationsHandle_Parser = Create_Buffer("ParserEquations", BufferOrganization::text);
    ASSERT_NE(EquationsHandle_Parser, nullptr);
    for (const std::string& r : records) {
      Append_BufferText(EquationsHandle_Parser, ConstStringRef(r.c_str(), int32_t(r.size())));
    }
  }
  // The 1100-character line is longer than the 1023 characters a record may hold.
  std::vector<std::string> Records() const {
    std::vector<std::string> out;
    for (int32_t n = 1; n <= RecordCount_BufferText(EquationsHandle_Parser); ++n) {
      char line[1100];
      Get_BufferText(EquationsHandle_Parser, n, line);
      out.emplace_back(line);
    }
    return out;
  }
};

struct Evaluated {
  bool Ok;
  double Value;
  std::string Error;
  int32_t Position;
};

// The text is copied into a 256-character array first, and e{} starts Position at 0.
// EmptyExtensionProc_Parser is passed, so only built-in names and stored labels can resolve.
Evaluated Evaluate(const char* text) {
  char buffer[256];
  Assign_Strings(buffer, ConstStringRef(text, int32_t(std::strlen(text))));
  char error[80];
  Evaluated e{};
  e.Ok = StringToReal_Parser(buffer, e.Value, error, e.Position, EmptyExtensionProc_Parser, nullptr);
  e.Error = error;
  return e;
}

// Appending without a store must not create one; Shutdown_Parser then runs with no store, here and
// again in TearDown.
TEST_F(ParserEquations, WithoutStoreNothingIsFoundOrChanged) {
  char text[256];
  char parameters[256];
  EXPECT_EQ(FindEquation_Parser("@a", text), 0);
  EXPECT_EQ(FindEquationAndParams_Parser("@a", text, parameters), 0);
  EXPECT_EQ(ReplaceEquation_Parser("@a", "1"), 0);
  EXPECT_EQ(ReplaceEquationAndParams_Parser("@a", "1", "2"), 0);
  AppendEquation_Parser("@a", "1");
  AppendEquationAndParams_Parser("@a", "1", "2");
  EXPECT_EQ(EquationsHandle_Parser, nullptr);
  EXPECT_EQ(Lookup_Buffer("ParserEquations"), nullptr);
  Shutdown_Parser();

  // The failure is reported at position 0, where the '@' stands, and the value is NaN.
  const Evaluated e = Evaluate("@a");
  EXPECT_FALSE(e.Ok);
  EXPECT_EQ(e.Error, "Equation not found");
  EXPECT_EQ(e.Position, 0);
  EXPECT_TRUE(std::isnan(e.Value));
}

TEST_F(ParserEquations, FindMatchesTheWholeLabelIgnoringCase) {
  Load({"@Boltz 1/(1+exp(x))", "#Boltz 1.0 2.5", "@ab 3", "@a 2", "@two  2*x", "@tab\t\t 2*x",
        "@x", "@lowpass 1/(1+x)", "@hp;high 5"});
  struct Case {
    const char* Label;
    int32_t Record;
    const char* Text;
  };
  // A label must match a record's whole label, not a prefix. So "@low" finds nothing although
  // "@lowpass" exists, and "@a" skips "@ab" to reach record 4.
  const Case cases[] = {
      {"@BOLTZ", 1, "1/(1+exp(x))"},
      {"@boltz", 1, "1/(1+exp(x))"},
      {"@a", 4, "2"},  // "@ab" is another label
      {"@ab", 3, "3"},
      {"@low", 0, nullptr},
      {"@LOWPASS", 8, "1/(1+x)"},
      {"@lowpass ", 8, "1/(1+x)"},  // a parser text may end in the separator
      {"@hp", 9, ";high 5"},
      {"@two", 5, "2*x"},
      {"@TAB", 6, " 2*x"},  // blanks first, then TABs: a blank behind the TABs stays
      {"@x", 7, ""},
      {"#boltz", 2, "1.0 2.5"},
      {"@c", 0, nullptr},
      {"", 0, nullptr},
  };
  for (const Case& c : cases) {
    char text[256];
    EXPECT_EQ(FindEquation_Parser(ConstStringRef(c.Label, int32_t(std::strlen(c.Label))), text),
              c.Record)
        << c.Label;
    // A null Text marks a miss, and the text array is then not checked.
    if (c.Text != nullptr) {
      EXPECT_STREQ(text, c.Text) << c.Label;
    }
  }
  // A text array smaller than the record gets its start.
  char small[10];
  // The record number is returned even though only the start of the text fits.
  EXPECT_EQ(FindEquation_Parser("@boltz", small), 1);
  EXPECT_STREQ(small, "1/(");
}

TEST_F(ParserEquations, FindWithParametersGivesEmptyParametersWhenThereAreNone) {
  Load({"@Boltz 1/(1+exp(x))", "#Boltz 1.0 2.5", "@lin a*x"});
  char text[256];
  char parameters[256];
  EXPECT_EQ(FindEquationAndParams_Parser("@boltz", text, parameters), 1);
  EXPECT_STREQ(text, "1/(1+exp(x))");
  EXPECT_STREQ(parameters, "1.0 2.5");
  // Filling parameters with "stale" first shows that a label without a "#" record clears them
  // rather than leaving them as they were.
  Assign_Strings(parameters, "stale");
  EXPECT_EQ(FindEquationAndParams_Parser("@lin", text, parameters), 3);
  EXPECT_STREQ(text, "a*x");
  EXPECT_STREQ(parameters, "");
  EXPECT_EQ(FindEquationAndParams_Parser("@none", text, parameters), 0);
}

TEST_F(ParserEquations, ReplaceKeepsTheRecordNumber) {
  Load({"@a 1", "@b 2"});
  EXPECT_EQ(ReplaceEquation_Parser("@B", "x*2"), 2);
  EXPECT_EQ(ReplaceEquation_Parser("@c", "3"), 0);
  EXPECT_EQ(ReplaceEquation_Parser("", "3"), 0);
  // The replaced record takes the label as the caller spelled it ("@B"), at the same position.
  EXPECT_EQ(Records(), (std::vector<std::string>{"@a 1", "@B x*2"}));
}

TEST_F(ParserEquations, ReplaceWithParametersInsertsBehindTheEquation) {
  Load({"@a 1", "@b 2", "#b 7", "@c 3"});
  // No parameter record yet: one is inserted behind the equation.
  EXPECT_EQ(ReplaceEquationAndParams_Parser("@a", "x", "p q"), 2);
  EXPECT_EQ(Records(), (std::vector<std::string>{"@a x", "#a p q", "@b 2", "#b 7", "@c 3"}));
  // An existing parameter record is replaced where it stands.
  EXPECT_EQ(ReplaceEquationAndParams_Parser("@b", "y", "8"), 4);
  EXPECT_EQ(ReplaceEquationAndParams_Parser("@d", "z", "9"), 0);
  EXPECT_EQ(Records(), (std::vector<std::string>{"@a x", "#a p q", "@b y", "#b 8", "@c 3"}));
}

TEST_F(ParserEquations, AppendAddsRecordsWithoutLookingForTheLabel) {
  Load({"@a 1"});
  // A duplicate label is appended as a second record, not merged.
  AppendEquation_Parser("@a", "2");
  AppendEquationAndParams_Parser("@f", "a*x+b", "1 2");
  EXPECT_EQ(Records(), (std::vector<std::string>{"@a 1", "@a 2", "@f a*x+b", "#f 1 2"}));

  // A record is cut at 1023 characters.
  const std::string longText(2000, '1');
  AppendEquation_Parser("@long", ConstStringRef(longText.c_str(), int32_t(longText.size())));
  // Record 5 is "@long " followed by the digits, cut to 1023 characters.
  EXPECT_EQ(RecordLength_BufferText(EquationsHandle_Parser, 5), 1023);
}

TEST_F(ParserEquations, ShutdownDeletesTheStore) {
  Load({"@a 1"});
  Shutdown_Parser();
  EXPECT_EQ(EquationsHandle_Parser, nullptr);
  EXPECT_EQ(Lookup_Buffer("ParserEquations"), nullptr);
}

TEST_F(ParserEquations, EvaluatorEvaluatesAStoredEquation) {
  // The " @sp 5" record's label includes its leading blank, so " @sp" finds it while "  @half"
  // does not.
  Load({"@x 2*3", "@half 1/2", " @sp 5", "@bad 1+(2", "@chain @x", "@semi 4;@x"});
  struct Case {
    const char* Text;
    bool Ok;
    double Value;
    const char* Error;
    int32_t Position;
  };
  // Positions are counted in the evaluated text. For "@bad" that is the stored "1+(2", whose end
  // lies at 4; a '@' inside a stored or plain text is an illegal character at its own index.
  const Case cases[] = {
      {"@x", true, 6, "", 0},
      {"@X", true, 6, "", 0},
      {"  @half", false, 0, "Equation not found", 2},  // the blanks belong to the label
      {" @sp", true, 5, "", 0},
      {"@bad", false, 0, "Error brackets", 4},  // positions in the equation's text
      {"@chain", false, 0, "Illegal character", 0},  // no equation names another
      {"@semi", true, 4, "", 0},
      {"@y", false, 0, "Equation not found", 0},
      {"1+@x", false, 0, "Illegal character", 2},
  };
  for (const Case& c : cases) {
    const Evaluated e = Evaluate(c.Text);
    EXPECT_EQ(e.Ok, c.Ok) << c.Text;
    EXPECT_EQ(e.Error, c.Error) << c.Text;
    // Only successes have a value to compare, and only failures have a meaningful position.
    if (c.Ok) {
      EXPECT_EQ(e.Value, c.Value) << c.Text;
    } else {
      EXPECT_EQ(e.Position, c.Position) << c.Text;
    }
  }
}

}  // namespace
