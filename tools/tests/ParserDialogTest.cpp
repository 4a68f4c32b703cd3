/*
 * Tests the equation dialog that edits a caller-owned string through Edit_ParserDialog, with the
 * ParserProcs extension resolving names and CountDone as the completion callback. Each test opens
 * the dialog on the fixture's buffer. It then drives the dialog through direct calls, posted keys
 * or item clicks, and checks the split parts, the evaluated totals, the error marking, named
 * equations read from an equations file, saving back to that file, and label extraction. SetUp
 * initialises settings and the parser modules before the dialog module and zeroes the callback
 * counter. TearDown shuts the dialog down before the parser.
 */
#include "tools/ParserDialog.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "app/tests/SettingsWindowsWorld.h"
#include "dialogs/ModDialog.h"
#include "platform/ui/UiEvents.h"
#include "platform/ui/UiResponder.h"
#include "runtime/Parser.h"
#include "storage/Setup.h"
#include "storage/SetupProcs.h"
#include "storage/tests/IOTestFolder.h"
#include "tools/ParserProcs.h"

namespace {

ConstStringRef PathRef(const std::string& p) { return ConstStringRef(p.c_str(), int32_t(p.size())); }

DialogRecord* const D = &Dialog_ParserDialog;
constexpr int32_t DoneItem = 1;
// A global, because the callback is a plain function pointer with no context; SetUp resets it so
// that each test counts from zero.
int DoneCalls = 0;
void CountDone() { ++DoneCalls; }

std::string FileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class ParserDialog : public world::DialogWorld {
 protected:
  IOTestFolder tmp;
  // The caller's buffer. Tests compare it after Done or Cancel to see whether the dialog wrote its
  // text back.
  char equation[64] = "";
  void SetUp() override {
    world::DialogWorld::SetUp();
    world::InstallNotebook(false);
    InitSettings_SetupProcs(false);
    InitModule_Parser();
    InitModule_ParserProcs();
    InitModule_ParserDialog();
    DoneCalls = 0;
  }
  void TearDown() override {
    Shutdown_ParserDialog();
    Shutdown_Parser();
    world::DialogWorld::TearDown();
  }
  // ranges is passed as the last argument and params as the parameter text; the other literal
  // arguments are the same for every test.
  void Open(const char* text, bool ranges = true, const char* params = "") {
    Assign_Strings(equation, ConstStringRef(text, int32_t(std::strlen(text))));
    Edit_ParserDialog("Analysis Operation Equation:", equation, ConstStringRef(params, int32_t(std::strlen(params))),
                      0.0, false, 0, 0, 0, 0, -1, false, 0, nullptr, ParserExtension_ParserProcs, CountDone, ranges);
  }
  void EquationsFile(const std::string& text) {
    const std::string path = tmp / "Equations.txt";
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before LoadEquations_SetupProcs reads it.
    std::ofstream(path) << text;
    Assign_Strings(Settings_Setup.EquationsFile, PathRef(path));
    // An ASSERT in a helper returns only from the helper, so the calling test goes on after a
    // failed load.
    ASSERT_TRUE(LoadEquations_SetupProcs());
  }
};

TEST_F(ParserDialog, RangesChooseTheEquationByX) {
  // Braces split the text into parts that alternate equations and range bounds. x picks the
  // equation: 0.5 and 1.0 use "0", so a bound equal to x belongs to the part before it. 3 and 10
  // use x*2, giving 6 and 20, and 11 uses "5".
  Open("0 {1} x*2 {10} 5");
  ASSERT_TRUE(D->isShown);
  EXPECT_STREQ(SubString_ParserDialog[0], "0");
  EXPECT_STREQ(SubString_ParserDialog[1], "1");
  EXPECT_STREQ(SubString_ParserDialog[2], "x*2");
  EXPECT_STREQ(SubString_ParserDialog[3], "10");
  EXPECT_STREQ(SubString_ParserDialog[4], "5");
  const double xs[] = {0.5, 1.0, 3.0, 10.0, 11.0};
  const double totals[] = {0.0, 0.0, 6.0, 20.0, 5.0};
  for (int k = 0; k < 5; ++k) {
    ParseExtensionArgs_ParserDialog.rangeX = xs[k];
    ASSERT_TRUE(EvaluateAll_ParserDialog()) << ParserError_ParserDialog;
    EXPECT_DOUBLE_EQ(TotResult_ParserDialog, totals[k]) << xs[k];
  }
  // Every part shows its own value.
  EXPECT_DOUBLE_EQ(SubResult_ParserDialog[2], 22.0);
  EXPECT_DOUBLE_EQ(SubResult_ParserDialog[3], 10.0);

  // Done on valid text writes the unchanged string back, calls the callback once and closes the
  // dialog.
  Done_ParserDialog();
  EXPECT_STREQ(equation, "0 {1} x*2 {10} 5");
  EXPECT_EQ(DoneCalls, 1);
  EXPECT_FALSE(D->isShown);
}

TEST_F(ParserDialog, FaultyTextsAreMarkedAndNeverReachTheCaller) {
  struct Case {
    const char* text;
    const char* error;
    int32_t part;  // -1: the text did not split
  };
  // A null error only requires that some message is set.
  const Case cases[] = {
      {"0 {} 5", "An empty range string precedes equation string", 2},
      {"{1} 5", "A range string must have a valid equation string", 1},
      {"1{2}3{4}5{6}7{8}9{10}", "## Error in Parser: too many ranges! ## ", -1},
      {"x {x} 1", "X not allowed in range expression", 1},
      {"1 + (2", nullptr, 0},
      {"v[1]{2}v[2]{3}v[3]{4}v[4]{5}1+2+3+4+5+6+7+8+9+10+11+12+13+14", "Input string too long", 8},
  };
  for (const Case& c : cases) {
    Open(c.text);
    EXPECT_FALSE(EvaluateAll_ParserDialog()) << c.text;
    if (c.error != nullptr) {
      EXPECT_STREQ(ParserError_ParserDialog, c.error) << c.text;
    }
    EXPECT_NE(ParserError_ParserDialog[0], '\0') << c.text;
    // While an error is shown, the Done item stays disabled.
    EXPECT_FALSE(D->items[DoneItem]->isEnabled) << c.text;
    // Done is refused here: the dialog stays open, the caller's string is untouched and the
    // callback is not called; only Cancel closes it.
    Done_ParserDialog();
    EXPECT_TRUE(D->isShown) << c.text;
    EXPECT_STREQ(equation, c.text) << c.text;
    EXPECT_EQ(DoneCalls, 0) << c.text;
    Cancel_ParserDialog();
    EXPECT_FALSE(D->isShown);
  }
}

TEST_F(ParserDialog, CancelLeavesTheCallersString) {
  // Ranges are off here, and editing part 0 alone makes the combined string "v[2]".
  Open("v[1]*2", false);
  Assign_Strings(SubString_ParserDialog[0], "v[2]");
  ASSERT_TRUE(EvaluateAll_ParserDialog());
  EXPECT_STREQ(TotString_ParserDialog, "v[2]");
  // Escape is Cancel, as the close box is.
  PostKey_UiEvents(KeyEscape_UiEvents, char(27), 0);
  // The key is only queued; running the loop delivers it to the dialog.
  settings::RunLoop();
  EXPECT_FALSE(D->isShown);
  EXPECT_STREQ(equation, "v[1]*2");
  EXPECT_EQ(DoneCalls, 0);

  // Return is Done.
  Open("v[1]*2; the first", false);
  // Text from the semicolon on is kept apart as the comment, together with its "; ".
  EXPECT_STREQ(CommentString_ParserDialog, "; the first");
  PostKey_UiEvents(KeyReturn_UiEvents, '\r', 0);
  settings::RunLoop();
  EXPECT_FALSE(D->isShown);
  EXPECT_STREQ(equation, "v[1]*2; the first");
  EXPECT_EQ(DoneCalls, 1);
}

TEST_F(ParserDialog, NamedEquationsMatchTheirWholeLabel) {
  EquationsFile("@LowPass 1/(1+x)\n#LowPass 3 4\n@low 5\n");
  // The lookup ignores case but needs the whole label: "@lowpass" finds "@LowPass", not "@low".
  Open("@lowpass");
  EXPECT_STREQ(EquationName_ParserDialog, "lowpass");
  EXPECT_STREQ(SubString_ParserDialog[0], "1/(1+x)");
  Done_ParserDialog();
  // Done writes the resolved equation followed by the name as a comment.
  EXPECT_STREQ(equation, "1/(1+x); @lowpass");

  Open("@low", true, "p");
  EXPECT_STREQ(SubString_ParserDialog[0], "5");
  EXPECT_STREQ(EquationParams_ParserDialog, "");  // "@low" has no parameter line
  Open("@LOWPASS", true, "p");
  // With the parameter text "p", the "#LowPass" line supplies "3 4".
  EXPECT_STREQ(EquationParams_ParserDialog, "3 4");

  Reset_UiResponder();
  Open("@lo");
  // "@lo" is only a prefix, so no record matches and the user is told once.
  ASSERT_EQ(Asked_UiResponder().size(), 1u);
  EXPECT_EQ(Asked_UiResponder()[0].message, "Equation not found: \"@lo\"");
  Cancel_ParserDialog();

  // The name in a comment names the equation.
  Open("x*3; from @low");
  EXPECT_STREQ(EquationName_ParserDialog, "low");
}

TEST_F(ParserDialog, SavedEquationsReplaceTheirRecordWithTheirParameters) {
  EquationsFile("@a 1\n@b 2\n#b 7\n");
  const std::string path = Settings_Setup.EquationsFile;
  Open("x*2 {3} 4; @a", true, "q r");
  int32_t part = -1;
  // The parts are combined before saving.
  ASSERT_TRUE(Combine_ParserDialog(part));
  Assign_Strings(EquationName_ParserDialog, "a");
  Reset_UiResponder();
  // "Save Equation" through its button.
  settings::Click(D, 6);
  EXPECT_TRUE(Asked_UiResponder().empty());
  // Item 6 replaces the "@a" record with the equation without its comment and adds the "#a"
  // parameter line; the other records stay in order.
  EXPECT_EQ(FileText(path), "@a x*2 {3} 4\n#a q r\n@b 2\n#b 7\n");

  Assign_Strings(EquationName_ParserDialog, "c");
  settings::Click(D, 6);
  ASSERT_EQ(Asked_UiResponder().size(), 1u);
  EXPECT_EQ(Asked_UiResponder()[0].message, "Equation not found. Save as new entry?");
  // The new name is appended together with its comment and its parameter line.
  EXPECT_EQ(FileText(path), "@a x*2 {3} 4\n#a q r\n@b 2\n#b 7\n@c x*2 {3} 4; @a\n#c q r\n");
}

TEST_F(ParserDialog, LabelsOfTheList) {
  struct Case {
    const char* record;
    bool label;
    const char* text;
  };
  const Case cases[] = {
      {"@low 1", true, "low"},        {"@low;c", true, "low"},  {"@low\t2", true, "low"},
      {"#low 3", false, ""},          {"low 4", false, ""},     {"@", true, ""},
  };
  for (const Case& c : cases) {
    char label[81] = "";
    EXPECT_EQ(RecordLabel_ParserDialog(ConstStringRef(c.record, int32_t(std::strlen(c.record))), label), c.label);
    EXPECT_STREQ(label, c.text);
  }
  const std::string longName = "@" + std::string(120, 'n') + " 1";
  char label[81] = "";
  ASSERT_TRUE(RecordLabel_ParserDialog(ConstStringRef(longName.c_str(), int32_t(longName.size())), label));
  // The 120-character name is cut to 80 characters to fit the 81-byte buffer.
  EXPECT_EQ(std::string(label), std::string(80, 'n'));
}

}  // namespace
