/*
 * Drives the calculator dialog the way a person would and checks what it computes, shows, copies
 * and stores. The fixture starts the dialog world and the parser modules in order, then fills the
 * settings values with known numbers so that expressions using v[n] have predictable results.
 * Initialize_Calculator must succeed before the dialog is shown and brought to the front. Typed
 * text reaches the expression field through queued UI events that RunLoop delivers. The second
 * case checks how named equations are loaded from, and saved into, the equations file set in the
 * settings.
 */
#include "tools/Calculator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>

#include "app/tests/SettingsWindowsWorld.h"
#include "appenv/ScrapUtil.h"
#include "dialogs/ModDialog.h"
#include "platform/ui/UiEvents.h"
#include "platform/ui/UiResponder.h"
#include "runtime/Buffer.h"
#include "runtime/BufferText.h"
#include "runtime/Parser.h"
#include "storage/Setup.h"
#include "storage/SetupProcs.h"
#include "storage/tests/IOTestFolder.h"
#include "tools/ParserDialog.h"
#include "tools/ParserProcs.h"

namespace {

// Hands the std::string's characters and length to the string routines, which take a
// ConstStringRef rather than a std::string.
ConstStringRef PathRef(const std::string& p) { return ConstStringRef(p.c_str(), int32_t(p.size())); }

DialogRecord* const D = &Dialog_Calculator;
constexpr int32_t ExpressionItem = 1;
constexpr int32_t NameItem = 3;
constexpr int32_t SaveEquationItem = 5;

// Returns the first line of the "Edit.Paste" buffer, or "" when that buffer does not exist or
// holds no line; lines are numbered from 1.
std::string Clipboard() {
  BufferDescriptor* paste = Lookup_Buffer("Edit.Paste");
  if (paste == nullptr || RecordCount_BufferText(paste) < 1) return "";
  char line[1024] = "";
  Get_BufferText(paste, 1, line);
  return line;
}

// Reads the whole file in binary mode, so the written text, line ends included, is compared byte
// for byte.
std::string FileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class Calculator : public world::DialogWorld {
 protected:
  IOTestFolder tmp;
  // Order matters: the parser modules are set up before the calculator, and the dialog must be in
  // front before any typing is posted.
  void SetUp() override {
    world::DialogWorld::SetUp();
    world::InstallNotebook(false);
    InitSettings_SetupProcs(false);
    InitModule_Parser();
    InitModule_ParserProcs();
    InitModule_ParserDialog();
    InitModule_Calculator();
    Settings_Setup.NotebookDigits = 6;
    Settings_Setup.ScientUnits = false;
    // Value[k] becomes 10·(k+1), and v[n] reads Value[n-1]: v[1] is 10, v[2] is 20, and v[33] is
    // beyond the 32 values.
    for (int k = 0; k < 32; ++k) Settings_Setup.Value[k] = 10.0 * (k + 1);
    ASSERT_TRUE(Initialize_Calculator());
    // Without an equations file the list offers nothing.
    EXPECT_EQ(D->items[2]->specific.list.count, 2);
    EXPECT_FALSE(D->isShown);  // "CalculatorShow" is off
    Show_ModDialog(D);
    ASSERT_TRUE(BringToFront_ModDialog(D));
    settings::RunLoop();
  }
  // Shuts the modules down in the reverse order of SetUp.
  void TearDown() override {
    Shutdown_Calculator();
    Shutdown_ParserDialog();
    Shutdown_Parser();
    world::DialogWorld::TearDown();
  }
  // The expression typed key by key into its field, then Return.
  void Type(const std::string& text) {
    // Advances the simulated clock by one unit before this step's events are posted.
    Advance_SysClock(1.0);
    const GfxRect& f = D->items[ExpressionItem]->frame;
    int32_t h = 0, v = 0;
    // Clicks the middle of the expression field; the frame is in dialog coordinates and is turned
    // into screen coordinates first.
    LocalToGlobal_ModDialogTools(D, (f.left + f.right) / 2, (f.top + f.bottom) / 2, h, v);
    PostMouseMove_UiEvents(int16_t(h), int16_t(v), 0);
    PostClick_UiEvents(int16_t(h), int16_t(v), 0);
    PostText_UiEvents(text);
    PostKey_UiEvents(KeyReturn_UiEvents, '\r', 0);
    // Only here are the queued move, click, text and Return delivered.
    settings::RunLoop();
  }
};

TEST_F(Calculator, TypedExpressionsAreEvaluated) {
  Type("pi + 1.23*sqrt(4^2)");
  EXPECT_STREQ(ParserString_Calculator, "pi + 1.23*sqrt(4^2)");
  // pi + 1.23·4 = 3.14159265 + 4.92 = 8.06159265.
  EXPECT_NEAR(Result_Calculator, 8.06159265, 1e-8);
  EXPECT_EQ(ErrorIndex_Calculator, -1);
  // Item 6 stays hidden while there is no error; the error cases below expect it visible.
  EXPECT_FALSE(D->items[6]->isVisibleItem);

  Copy_Calculator();
  // Plain copy gives the result alone, with the six digits set in SetUp.
  EXPECT_EQ(Clipboard(), "8.06159");
  // The person holds the shift key.
  PostMouseMove_UiEvents(10, 10, ShiftKey_UiEvents);
  settings::RunLoop();
  Copy_Calculator();
  PostMouseMove_UiEvents(10, 10, 0);
  settings::RunLoop();
  // With shift held, copy gives the expression, " = " and the result.
  EXPECT_EQ(Clipboard(), "pi + 1.23*sqrt(4^2) = 8.06159");

  struct Case {
    const char* text;
    const char* error;
    double value;
  };
  const Case cases[] = {
      {"x", "Unknown token", 0.0},
      {"v[33]", "Incorrect function index", 0.0},
      {"2*(3", nullptr, 0.0},  // the evaluator's own error
      {"v[1] + 1", "", 11.0},
  };
  for (const Case& c : cases) {
    Assign_Strings(ParserString_Calculator, ConstStringRef(c.text, int32_t(std::strlen(c.text))));
    Evaluate_Calculator();
    // An empty error string marks a case that must succeed with the given value, e.g. v[1] + 1 =
    // 10 + 1 = 11.
    if (c.error != nullptr && c.error[0] == '\0') {
      EXPECT_EQ(ErrorIndex_Calculator, -1) << c.text;
      EXPECT_DOUBLE_EQ(Result_Calculator, c.value) << c.text;
      continue;
    }
    EXPECT_GE(ErrorIndex_Calculator, 0) << c.text;
    EXPECT_TRUE(D->items[6]->isVisibleItem) << c.text;
    if (c.error != nullptr) {
      EXPECT_STREQ(ParserError_Calculator, c.error) << c.text;
    }
    Copy_Calculator();
    // On an error, copy gives "Error in equation: " followed by the parser's message instead of a
    // number.
    EXPECT_EQ(Clipboard(), std::string("Error in equation: ") + ParserError_Calculator) << c.text;
  }

  // Paste takes the clipboard's first line as the expression.
  BufferDescriptor* paste = Create_Buffer("Edit.Paste", BufferOrganization::text);
  Append_BufferText(paste, "v[2]/4");
  Append_BufferText(paste, "ignored");
  PutPasteBuffer_ScrapUtil();
  Paste_Calculator();
  EXPECT_STREQ(ParserString_Calculator, "v[2]/4");
  // v[2]/4 = 20/4 = 5.
  EXPECT_DOUBLE_EQ(Result_Calculator, 5.0);
}

TEST_F(Calculator, NamedEquationsLiveInTheEquationsFile) {
  const std::string path = tmp / "Equations.txt";
  // Each equation line holds '@', a label, a space and the expression.
  std::ofstream(path) << "@lowpass 1/(1+v[1])\n@low 2*v[1]\n";
  Assign_Strings(Settings_Setup.EquationsFile, PathRef(path));
  ASSERT_TRUE(LoadEquations_SetupProcs());
  // Refreshes the dialog's equation list from the equations just loaded.
  Update_Calculator();
  // The label list: its title entry, then the labels in file order.
  char entry[81] = "";
  ASSERT_EQ(D->items[2]->specific.list.count, 3);
  GetListText_ModDialogUt(D, 2, 1, entry);
  EXPECT_STREQ(entry, "Select Equation");
  GetListText_ModDialogUt(D, 2, 3, entry);
  EXPECT_STREQ(entry, "low");
  EXPECT_TRUE(D->items[NameItem]->isEnabled);
  EXPECT_FALSE(D->items[SaveEquationItem]->isEnabled);  // no name yet

  Assign_Strings(EquationName_Calculator, "LOW");
  // "LOW" finds the label "low", so names are matched regardless of case.
  LoadNamed_Calculator();
  EXPECT_STREQ(ParserString_Calculator, "2*v[1]");
  EXPECT_DOUBLE_EQ(Result_Calculator, 20.0);

  // A name that is not there changes nothing, silently.
  Reset_UiResponder();
  Assign_Strings(EquationName_Calculator, "lo");
  // "lo" matches neither "low" nor "lowpass": a name must match whole, not as a prefix.
  LoadNamed_Calculator();
  EXPECT_STREQ(ParserString_Calculator, "2*v[1]");
  EXPECT_TRUE(Asked_UiResponder().empty());

  // Stored under a new name after the question, and the file written.
  Assign_Strings(EquationName_Calculator, "area");
  Assign_Strings(ParserString_Calculator, "  pi*v[1]^2");
  SaveNamed_Calculator();
  ASSERT_EQ(Asked_UiResponder().size(), 1u);
  EXPECT_EQ(Asked_UiResponder()[0].message, "Equation not found. Save as new entry?");
  // The new equation is appended at the end with its leading blanks removed.
  EXPECT_EQ(FileText(path), "@lowpass 1/(1+v[1])\n@low 2*v[1]\n@area pi*v[1]^2\n");
  // Stored again: the record is replaced, nothing asked.
  Assign_Strings(ParserString_Calculator, "v[2]");
  SaveNamed_Calculator();
  EXPECT_EQ(Asked_UiResponder().size(), 1u);
  // The "area" line is rewritten where it stands; the other lines keep their order.
  EXPECT_EQ(FileText(path), "@lowpass 1/(1+v[1])\n@low 2*v[1]\n@area v[2]\n");
}

}  // namespace
