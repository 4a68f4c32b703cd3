/*
 * Tests the stored ".onl" form of an online-analysis tree and the naming helpers around it.
 * MakePool builds a root, a method and two functions. Most tests store them, overwrite bytes at
 * fixed positions with Patch, and load them back, checking which fields survive, how version
 * numbers lead to conversion, a question or refusal, how out-of-range bytes and dangling
 * references are bounded, and how trace references are remapped through the configuration's trace
 * list. The scripted UI responder records questions in place of showing them, and notebook lines
 * are searched for the expected notices. The last tests cover automatic function names and units,
 * and fetching functions of the current method by number.
 */
#include "analysis/OnlineFile.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include "analysis/tests/OnlineTrees.h"
#include "storage/tests/IOTestFolder.h"
#include "storage/tests/NotebookLines.h"

using namespace onl;

namespace {

// Positions in a stored file of one method and two functions: the tree-file
// header (magic, level count, three sizes), then each record followed by its
// child count.
constexpr int32_t RootAt = 20;
// The root record is 64 bytes and the method record 2640, so the method starts at 20 + 64 + 4 =
// 88, function 1 at 88 + 2640 + 4 = 2732, and function 2 at 2732 + 168 + 4 = 2904.
constexpr int32_t MethodAt = RootAt + 64 + 4;
constexpr int32_t Function1At = MethodAt + 2640 + 4;
constexpr int32_t Function2At = Function1At + 168 + 4;

// Gives the message of the most recent recorded question, or an empty string when nothing was
// asked.
std::string LastQuestion() {
  return Asked_UiResponder().empty() ? std::string() : Asked_UiResponder().back().message;
}

// Counts notebook lines containing the text, not occurrences: a line with it twice counts once.
int32_t NotebookCount(const std::string& text) {
  int32_t n = 0;
  for (const std::string& line : NotebookLines())
    if (line.find(text) != std::string::npos) ++n;
  return n;
}

bool NotebookHas(const std::string& text) { return NotebookCount(text) > 0; }

// Opening with in|out keeps the rest of the file. Only sizeof value bytes at the offset are
// overwritten, in the host's byte order.
template <typename T>
void Patch(const std::string& path, int32_t at, T value) {
  std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
  file.seekp(at);
  file.write(reinterpret_cast<const char*>(&value), sizeof value);
}

class OnlineFile : public ::testing::Test {
 protected:
  void SetUp() override {
    // The home variable is set before SetUpWorld, and the responder is scripted so a load's
    // questions are recorded in place of waiting for a user.
    setenv("QUORIX_HOME", folder.Root().c_str(), 1);
    SetUpWorld();
    SetScripted_UiResponder(true);
    MakePool(pool);
  }

  // Stores the pool and returns the file's path.
  std::string Stored() {
    // Every call writes the same path, so within a loop each case stores afresh over the previous
    // case's patched file.
    const std::string path = folder / "Test.onl";
    EXPECT_EQ(Store(pool.tree, path), 0) << Error_Tree;
    return path;
  }

  IOTestFolder folder;
  Pool pool;
  Pool loaded;
};

// Expanded and NiceTicks are held in memory only, so they load back as zero while the rest of each
// graph matches byte for byte.
TEST_F(OnlineFile, StoredPoolComesBackFieldForField) {
  const std::string path = Stored();
  ASSERT_EQ(Load(loaded, path), 0);
  EXPECT_EQ(LoadResult_OnlineFile, LoadedNative_OnlineFile);
  EXPECT_STREQ(loaded.root->VersionText, "v1.2 test");
  EXPECT_EQ(0, std::memcmp(loaded.root->GraphWindow, pool.root->GraphWindow, GraphCount_OnlineBase));
  EXPECT_TRUE(loaded.root->GraphWindowSet);
  EXPECT_STREQ(loaded.method->Name, "IV curve");
  EXPECT_FALSE(loaded.method->Expanded);  // memory only
  for (int32_t g = 0; g < StoredGraphs_OnlineBase; ++g) {
    const GraphRecord& a = pool.method->Graphs[g];
    const GraphRecord& b = loaded.method->Graphs[g];
    EXPECT_STREQ(a.Header, b.Header);
    EXPECT_EQ(a.Wrap, b.Wrap);
    EXPECT_EQ(a.XScaling.FixedMax, b.XScaling.FixedMax);
    EXPECT_EQ(a.YScaling.ScaleMode, b.YScaling.ScaleMode);
    EXPECT_EQ(b.YScaling.NiceTicks, 0);  // memory only
    EXPECT_EQ(0, std::memcmp(a.Entries, b.Entries, sizeof a.Entries)) << g;
  }
  // The trace references go through the configuration's trace list.
  EXPECT_EQ(loaded.f1->TraceCount, 1);
  EXPECT_EQ(loaded.f1->RightOperand, 2);
  EXPECT_EQ(loaded.f2->TraceCount, 34);
  EXPECT_STREQ(loaded.f2->AutoName, "\"y*2.5+1\"");
  EXPECT_STREQ(loaded.f1->AutoName, "peak");
  EXPECT_EQ(loaded.f1->Baseline, 1);  // a version-11 file gets no conversion
  EXPECT_EQ(loaded.f1->SourceValue, 7);
  EXPECT_EQ(loaded.f1->TargetValue, 5);
}

// With kind 13, version 11 keeps RightOperand 2, while versions 10 and 9 clear it because that
// field held the baseline there. Versions 12 and 0 are unknown and prompt a question whose default
// is "No", and the scripted answer refuses the load. Version 5 is refused outright.
TEST_F(OnlineFile, VersionsOutsideTheCurrentOneAreAskedConvertedOrRefused) {
  // Kind 13 (slope) keeps an X trace from version 11 on; older files used
  // the operand for the baseline.
  pool.f1->Kind = 13;
  pool.f1->RightOperand = 2;
  const std::string path = Stored();
  struct Case {
    int32_t version;
    const char* question;  // "" none
    bool loads;
    int16_t rightOperand;  // function 1 after loading
    uint8_t baseline;
  };
  const Case cases[] = {
      {11, "", true, 2, 1},
      {10, "", true, 0, 1},
      {9, "", true, 0, 1},
      {12, "This is an unknown \"online\"-file version (v12).\rLoad anyway?", false, 0, 0},
      {0, "This is an unknown \"online\"-file version (v0).\rLoad anyway?", false, 0, 0},
      {5, "This is an older \"online\"-file version (v5).\rIt cannot be loaded.", false, 0, 0},
  };
  for (const Case& c : cases) {
    Reset_UiResponder();
    SetScripted_UiResponder(true);
    // The version is the first int32 of the root record, so patching at the root's start changes
    // only the version.
    Patch(path, RootAt, c.version);
    Pool back;
    const int32_t result = Load(back, path);
    EXPECT_EQ(result == 0, c.loads) << c.version;
    EXPECT_EQ(LastQuestion(), c.question) << c.version;
    if (c.version == 12) { EXPECT_EQ(Asked_UiResponder().back().defaultButton, "No"); }
    // A refused load sets LoadResult_OnlineFile to LoadFailed_OnlineFile and leaves nothing to
    // compare.
    if (!c.loads) {
      EXPECT_EQ(LoadResult_OnlineFile, LoadFailed_OnlineFile) << c.version;
      continue;
    }
    EXPECT_EQ(back.root->Version, c.version);
    EXPECT_EQ(back.f1->RightOperand, c.rightOperand) << c.version;
    EXPECT_EQ(back.f1->Baseline, c.baseline) << c.version;
  }
}

// Reading as version 10 converts each case as follows. Kinds 7 to 9 derive the baseline from the
// left operand minus one (1 gives 0, 3 gives 2, 2 gives 1). Kind 10 takes it from the right
// operand. Kind 28 moves its target value 6 into the source value and clears the target. Kinds 39
// and 50 get the whole trace (left bound 0), with kind 50 also dropping back to cursor source 0.
// 0.25 is the pool's left bound, kept unchanged.
TEST_F(OnlineFile, OlderLayoutsTakeBaselineSourceValueAndCurveBounds) {
  struct Case {
    uint8_t kind;
    int16_t left, right, target;
    uint8_t baseline;
    int16_t source, targetAfter;
    double leftBound;
    uint8_t cursorSource;
  };
  const Case cases[] = {
      {7, 1, 0, 4, 0, 0, 4, 0.25, 1},   // extremum: baseline from the average count
      {8, 3, 0, 4, 2, 0, 4, 0.25, 1},
      {9, 2, 0, 0, 1, 0, 0, 0.25, 1},
      {10, 1, 1, 0, 1, 0, 0, 0.25, 1},  // others: from the right operand
      {28, 1, 0, 6, 0, 6, 0, 0.25, 1},  // the constant reads what it once wrote
      {39, 1, 0, 0, 0, 0, 0, 0.0, 1},   // curves span the whole trace
      {50, 1, 0, 0, 0, 0, 0, 0.0, 0},
  };
  for (const Case& c : cases) {
    pool.f1->Kind = c.kind;
    pool.f1->LeftOperand = c.left;
    pool.f1->RightOperand = c.right;
    pool.f1->TargetValue = c.target;
    pool.f1->CursorSource = 1;
    const std::string path = Stored();
    // The file is written in the current layout and then labelled version 10, so the conversions
    // of an older layout run on known values.
    Patch(path, RootAt, int32_t(10));
    Pool back;
    ASSERT_EQ(Load(back, path), 0);
    EXPECT_EQ(back.f1->Baseline, c.baseline) << int(c.kind);
    EXPECT_EQ(back.f1->SourceValue, c.source) << int(c.kind);
    EXPECT_EQ(back.f1->TargetValue, c.targetAfter) << int(c.kind);
    EXPECT_EQ(back.f1->LeftBound, c.leftBound) << int(c.kind);
    EXPECT_EQ(back.f1->CursorSource, c.cursorSource) << int(c.kind);
  }
}

// All 16 graphs are filled and active, but only the first 12 are stored. The notebook names graphs
// 12 to 15, and after loading those graphs are inactive, with zero scaling and no window,
// including graph 13's window 2.
TEST_F(OnlineFile, GraphsTwelveToFifteenAreNotStoredAndStoringOneInUseSaysSo) {
  for (int32_t g = 0; g < GraphCount_OnlineBase; ++g) {
    FillGraph(pool.method->Graphs[g], g);
    pool.method->Graphs[g].Active = true;
  }
  pool.root->GraphWindow[13] = 2;
  const std::string path = Stored();
  EXPECT_TRUE(NotebookHas(" ## Method \"IV curve\": graphs 12, 13, 14, 15 not stored in the \".onl\"-file ## "));
  ASSERT_EQ(Load(loaded, path), 0);
  for (int32_t g = 0; g < GraphCount_OnlineBase; ++g) {
    const GraphRecord& graph = loaded.method->Graphs[g];
    EXPECT_EQ(graph.Active, g < StoredGraphs_OnlineBase) << g;
    if (g < StoredGraphs_OnlineBase) continue;
    EXPECT_EQ(graph.XScaling.Max, 0.0) << g;
    EXPECT_EQ(loaded.root->GraphWindow[g], 0) << g;
  }

  // Twelve graphs in use give no line.
  const int32_t lines = NotebookCount("not stored");
  for (int32_t g = StoredGraphs_OnlineBase; g < GraphCount_OnlineBase; ++g) {
    pool.method->Graphs[g].Active = false;
    pool.root->GraphWindow[g] = 0;
  }
  Stored();
  EXPECT_EQ(NotebookCount("not stored"), lines);
}

// The stored reference follows the configuration's enumerator rather than the raw count, so after
// the list entries at 3 and 4 swap, the same trace loads as count 4.
TEST_F(OnlineFile, TraceReferencesFollowTheConfigurationOrSayWhyNot) {
  // Function 1 on trace 3 (plain, enumerator 2), its second trace 2.
  pool.f1->TraceCount = 3;
  const std::string path = Stored();

  // The list reordered: the same trace now has count 4.
  std::swap(Settings_Setup.TcEnumerator[3], Settings_Setup.TcEnumerator[4]);
  ASSERT_EQ(Load(loaded, path), 0);
  EXPECT_EQ(loaded.f1->TraceCount, 4);
  EXPECT_FALSE(NotebookHas("assignment failed"));

  // Neither trace exists any more: the stored numbers are kept.
  Settings_Setup.TcKind[2] = 5;
  Settings_Setup.TcKind[3] = Settings_Setup.TcKind[4] = 7;
  Pool again;
  ASSERT_EQ(Load(again, path), 0);
  EXPECT_EQ(again.f1->TraceCount, 3);
  EXPECT_EQ(again.f1->RightOperand, 4);
  EXPECT_TRUE(NotebookHas(" ## Error loading function \"peak\": Trace\" assignment failed. ## "));
  EXPECT_TRUE(NotebookHas(" ## Error loading function \"peak\": RightOperand\" assignment failed. ## "));
}

// Setting the root byte at offset 41 to 0 marks the file as from a 16-trace configuration. Its
// trace 18 then loads as trace buffer 34.
TEST_F(OnlineFile, SixteenTraceFilesMoveTheirTraceBuffers) {
  // A trace buffer of a 16-trace configuration was trace 18.
  Settings_Setup.TcEnumerator[18] = 17;
  pool.f1->TraceCount = 18;
  const std::string path = Stored();
  Patch(path, RootAt + 41, uint8_t(0));
  ASSERT_EQ(Load(loaded, path), 0);
  EXPECT_EQ(loaded.f1->TraceCount, 34);
}

TEST_F(OnlineFile, RetiredKindsAndRealCountsAreRepaired) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    uint8_t kind;
    double constant;
    uint8_t kindAfter;
    int16_t leftOperand;
    uint8_t cursorSource;
    int32_t segmentOffset;
  };
  const Case cases[] = {
      {69, 0.0, 10, 3, 1, 0},      // no longer offered: a mean over the trace
      {51, 25.6, 51, 26, 0, 1},    // bins once stored as a real
      {66, -3.4, 66, -3, 0, 1},
      {51, nan, 51, 3, 0, 1},      // NaN counts as set, but gives no count
      {51, 1e9, 51, 3, 0, 1},      // nor does a count no int16 holds
      {7, 25.6, 7, 3, 0, 1},
  };
  for (const Case& c : cases) {
    pool.f1->Kind = c.kind;
    pool.f1->Constant = c.constant;
    pool.f1->LeftOperand = 3;
    pool.f1->CursorSource = 0;
    pool.f1->XSegmentOffset = pool.f1->YSegmentOffset = 1;
    const std::string path = Stored();
    Pool back;
    ASSERT_EQ(Load(back, path), 0);
    EXPECT_EQ(back.f1->Kind, c.kindAfter) << int(c.kind);
    EXPECT_EQ(back.f1->LeftOperand, c.leftOperand) << int(c.kind) << " " << c.constant;
    EXPECT_EQ(back.f1->CursorSource, c.cursorSource) << int(c.kind);
    EXPECT_EQ(back.f1->XSegmentOffset, c.segmentOffset) << int(c.kind);
    EXPECT_EQ(back.f1->YSegmentOffset, c.segmentOffset) << int(c.kind);
    if (c.kind == 51 || c.kind == 66) { EXPECT_EQ(back.f1->Constant, 0.0); }
  }
}

TEST_F(OnlineFile, ValuesOutsideTheirRangeAreBoundedWhenRead) {
  struct Case {
    int32_t at;
    uint8_t value;
    const char* what;
  };
  const int32_t graph0 = MethodAt + 40;
  const Case cases[] = {
      {RootAt + 48, 9, "window map"},    {graph0 + 2, 7, "wrap"},
      {graph0 + 4, 3, "normalize"},      {graph0 + 8 + 29, 5, "level"},
      {graph0 + 8 + 30, 9, "axis type"}, {graph0 + 48 + 31, 3, "scale mode"},
      {graph0 + 88 + 12, 6, "marker"},   {Function1At + 82, 200, "kind"},
      {Function1At + 88, 4, "cursor source"}, {Function1At + 160, 3, "baseline"},
      {Function1At + 161, 9, "search"},
  };
  // Each case patches one byte into a freshly stored file. Every bounded field is checked in every
  // case, which also shows that one out-of-range byte disturbs no other field.
  for (const Case& c : cases) {
    const std::string path = Stored();
    Patch(path, c.at, c.value);
    Pool back;
    ASSERT_EQ(Load(back, path), 0) << c.what;
    const GraphRecord& g = back.method->Graphs[0];
    EXPECT_LE(back.root->GraphWindow[0], 2) << c.what;
    EXPECT_LE(g.Wrap, 2) << c.what;
    EXPECT_LE(g.Normalize, 2) << c.what;
    EXPECT_LE(g.XScaling.Level, 2) << c.what;
    EXPECT_LE(g.XScaling.AxisType, 4) << c.what;
    // The check is that the scale mode is never 3 after reading, rather than that it is below a
    // maximum.
    EXPECT_NE(g.YScaling.ScaleMode, 3) << c.what;
    EXPECT_LE(g.Entries[0].MarkerKind, 5) << c.what;
    EXPECT_LE(back.f1->Kind, 105) << c.what;
    EXPECT_LE(back.f1->CursorSource, 1) << c.what;
    EXPECT_LE(back.f1->Baseline, 2) << c.what;
    EXPECT_LE(back.f1->SearchDir, 2) << c.what;
  }

  // A trace reference the list lacks and no trace count can be.
  const std::string path = Stored();
  // A reference of 900 is not in the trace list and cannot be a trace count, so it falls back to
  // 1.
  Patch(path, Function1At + 80, int16_t(900));
  Pool back;
  ASSERT_EQ(Load(back, path), 0);
  EXPECT_EQ(back.f1->TraceCount, 1);

  // A name that fills its array has no NUL: the automatic name built from it
  // stays within its own array and does not run on into the unit.
  const std::string full = Stored();
  // All 32 bytes of the name are filled with no terminating NUL, and the automatic name built from
  // it stops at 31 characters.
  for (int32_t i = 0; i < 32; ++i) Patch(full, Function1At + 4 + i, 'N');
  Pool named;
  ASSERT_EQ(Load(named, full), 0);
  EXPECT_EQ(std::string(named.f1->AutoName), std::string(31, 'N'));
}

// The stored method has two functions: an active entry that names a third
// (or the 99th) is off once read; one that names the second stays on.
TEST_F(OnlineFile, AnEntryNamingAFunctionTheMethodLacksIsSwitchedOffWhenRead) {
  struct Case {
    int32_t offset;  // within the entry: 0 its X function, 2 its Y function
    int16_t function;
    bool active;
  };
  const Case cases[] = {{2, 99, false}, {2, 3, false}, {0, 3, false}, {0, 2, true}, {2, 2, true}, {2, 0, true}};
  const int32_t entry0 = MethodAt + 40 + 88;
  ASSERT_TRUE(pool.method->Graphs[0].Entries[0].Active);
  ASSERT_TRUE(pool.method->Graphs[1].Entries[1].Active);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.offset) + " " + std::to_string(c.function));
    const std::string path = Stored();
    Patch(path, entry0 + c.offset, c.function);
    Pool back;
    ASSERT_EQ(Load(back, path), 0) << Error_Tree;
    const EntryRecord& e = back.method->Graphs[0].Entries[0];
    EXPECT_EQ(e.Active, c.active);
    EXPECT_EQ(c.offset == 0 ? e.XFunction : e.YFunction, c.function);  // the number itself is kept
    // The other entries keep their switches.
    for (int32_t g = 0; g < StoredGraphs_OnlineBase; ++g)
      for (int32_t n = 0; n < EntryCount_OnlineBase; ++n)
        if (g != 0 || n != 0) {
          EXPECT_EQ(back.method->Graphs[g].Entries[n].Active, pool.method->Graphs[g].Entries[n].Active);
        }
  }
}

// Infinity and NaN are both replaced on reading by the full range 0 to 1.
TEST_F(OnlineFile, NonFiniteCursorBoundsFallBackToTheWholeRange) {
  pool.f1->LeftBound = std::numeric_limits<double>::infinity();
  pool.f1->RightBound = std::numeric_limits<double>::quiet_NaN();
  ASSERT_EQ(Load(loaded, Stored()), 0);
  EXPECT_EQ(loaded.f1->LeftBound, 0.0);
  EXPECT_EQ(loaded.f1->RightBound, 1.0);
}

// In GLP mode a check value is stored with each record. Changing one byte of function 2's equation
// then fails the load with a CRC notice. GLPMode is global, so it is cleared again at the end.
TEST_F(OnlineFile, CheckValuesAreWrittenInGlpModeAndAWrongOneRefusesTheRecord) {
  State_StimBase.GLPMode = true;
  const std::string path = Stored();
  ASSERT_EQ(Load(loaded, path), 0);
  Patch(path, Function2At + 100, 'Y');  // inside the equation
  Pool back;
  EXPECT_NE(Load(back, path), 0);
  EXPECT_TRUE(NotebookHas("Loading Analysis Tree: CRC error !"));
  State_StimBase.GLPMode = false;
}

// Level 3 is refused when converting a record to its file form, and level -1 when reading one.
// Both report the same fatal notebook line and mark the load as failed.
TEST_F(OnlineFile, IllegalLevelsAreRefusedBothWays) {
  alignas(8) uint8_t record[256] = {};
  void* image = nullptr;
  EXPECT_FALSE(RamToFile_OnlineFile(record, 3, image));
  EXPECT_FALSE(FileToRam_OnlineFile(record, -1, 0, false));
  EXPECT_EQ(LoadResult_OnlineFile, LoadFailed_OnlineFile);
  EXPECT_TRUE(NotebookHas("Fatal error: Illegal OnlineTree.Tree level!"));
}

// Cases cover operand-based names (a1+b2, 1/a2), an equation in quotes, and "Math-Eq" when the
// equation is empty. A user-given name wins over the automatic one. The program kind changes both
// name and unit (66 is Reversal or Zero_Crossing), and kinds 200 and 69 get an empty name and
// unit. A 30-character equation plus its opening quote fills the 31 characters, leaving no closing
// quote.
TEST(OnlineFill, AutomaticNames) {
  SetUpWorld();
  std::snprintf(Settings_Setup.UserParam1.name, sizeof Settings_Setup.UserParam1.name, "Temp.");
  struct Case {
    uint8_t program;
    uint8_t kind;
    int16_t left, right;
    const char* name;
    const char* equation;
    const char* autoName;
    const char* unit;
  };
  const Case cases[] = {
      {0, 7, 1, 1, "", "", "Extr", ""},
      {0, 29, 1, 2, "", "", "a1+b2", ""},
      {0, 65, 3, 4, "", "", "a3_in_b4", ""},
      {0, 33, 1, 3, "", "", "abs(a3)", ""},
      {0, 36, 1, 2, "", "", "1/a2", ""},
      {0, 74, 1, 5, "", "", "1/atan(a5)", ""},
      {0, 27, 1, 1, "", "x*2", "\"x*2\"", ""},
      {0, 27, 1, 1, "", "", "Math-Eq", ""},
      {0, 7, 1, 1, "mine", "", "mine", ""},
      {0, 19, 1, 1, "", "", "Param1", ""},  // the parameter's name labels only the kind
      {0, 20, 1, 1, "", "", "Param2", ""},
      {0, 1, 1, 1, "", "", "Time", "s"},
      {0, 66, 1, 1, "", "", "Reversal", ""},
      {3, 66, 1, 1, "", "", "Zero_Crossing", ""},
      {2, 17, 1, 1, "", "", "spare", "F"},
      {2, 55, 1, 1, "", "", "OCP", "V"},
      {2, 56, 1, 1, "", "", "Elect.Area", "cm2"},
      {0, 104, 1, 1, "", "", "Max_x", "V"},
      {0, 200, 1, 1, "", "", "", ""},
      {0, 69, 1, 1, "", "", "", ""},
      {0, 18, 1, 1, "", "", "R-series", "\xBD"},
      {2, 63, 1, 1, "", "", "Solution", ""},
      {0, 27, 1, 1, "", "123456789012345678901234567890", "\"123456789012345678901234567890", ""},
  };
  for (const Case& c : cases) {
    ProgramKind_StimBase = c.program;
    FunctionRecord f{};
    f.Kind = c.kind;
    f.LeftOperand = c.left;
    f.RightOperand = c.right;
    std::snprintf(f.Name, sizeof f.Name, "%s", c.name);
    std::snprintf(f.Equation, sizeof f.Equation, "%s", c.equation);
    FunctionName_OnlineFill(f);
    EXPECT_STREQ(f.AutoName, c.autoName) << int(c.kind);
    EXPECT_STREQ(f.Unit, c.unit) << int(c.kind);
  }
  // ProgramKind_StimBase is global and changed by the cases, so it is reset for later tests.
  ProgramKind_StimBase = 0;
}

// Functions are numbered from 1 within the current method. With no method, with 0, or with a
// number beyond the method's two functions, the lookup fails, and a failed lookup sets the pointer
// to null.
TEST(OnlineFill, FunctionsOfTheCurrentMethodByIndex) {
  SetUpWorld();
  Pool pool;
  MakePool(pool);
  FunctionRecord* f = nullptr;
  EXPECT_FALSE(GetFunction_OnlineFill(1, f));  // no current method
  OnlineMethod_OnlineBase = pool.method;
  EXPECT_TRUE(GetFunction_OnlineFill(2, f));
  EXPECT_EQ(f, pool.f2);
  EXPECT_FALSE(GetFunction_OnlineFill(3, f));
  EXPECT_EQ(f, nullptr);
  EXPECT_FALSE(GetFunction_OnlineFill(0, f));
  InitModule_OnlineBase();
}

}  // namespace
