// Analysis files loaded, saved and merged from the Analysis window, and the
// expansion of the methods for several channels.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "analysiseditor/tests/EditorWorld.h"
#include "platform/sys/SysFiles.h"
#include "storage/tests/NotebookLines.h"

using namespace editor;

namespace {

// True when any notebook line contains text, including lines written earlier in the same test.
bool NotebookHas(const std::string& text) {
  for (const std::string& line : NotebookLines())
    if (line.find(text) != std::string::npos) return true;
  return false;
}

// Reads the whole file as raw bytes, so saved files can be compared byte for byte.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteFile(const std::string& path, const std::string& bytes) {
  // Writes the bytes in binary mode and replaces any earlier contents of the file.
  std::ofstream(path, std::ios::binary) << bytes;
}

// What the independent record reader finds in an analysis file.
std::vector<std::string> Summary(const std::string& path) {
  // The source tree by the test data folder's absolute path: the file name
  // the compiler was given may be relative to a build folder.
  const std::string walker =
      (std::filesystem::path(QUORIX_TEST_DATA) / "../../../analysis/tests/onl_walker.py").lexically_normal().string();
  // The script's output is read line by line, and trailing newlines and spaces are cut off. If
  // popen fails, the list comes back empty and no expected summary matches it.
  std::vector<std::string> lines;
  FILE* out = popen(("python3 '" + walker + "' --summary '" + path + "'").c_str(), "r");
  if (out == nullptr) return lines;
  char line[512];
  // Reads go through a 512-byte buffer, so a longer output line would arrive as several entries.
  while (std::fgets(line, sizeof line, out) != nullptr) {
    std::string l(line);
    while (!l.empty() && (l.back() == '\n' || l.back() == ' ')) l.pop_back();
    lines.push_back(l);
  }
  pclose(out);
  return lines;
}

class OnlineFilesTest : public EditorWorld {
 protected:
  std::string Path(const std::string& name) { return folder / name; }
  // The new function goes right after the last visible function, gets the defaults of the given
  // kind, and the method's Expanded flag is cleared.
  FunctionRecord* AddFunction(uint8_t kind) {
    auto* f = static_cast<FunctionRecord*>(
        Insert_Tree(OnlinePool_OnlineBase, OnlineMethod_OnlineBase,
                    GetVisibleFunctions_OnlineProcs(OnlineMethod_OnlineBase) + 1));
    FillDefaultFunction_OnlineProcs(f, kind);
    OnlineMethod_OnlineBase->Expanded = false;
    return f;
  }
  MethodRecord* AddMethod(const char* name) {
    // Appends a method under the root with default settings, the given name (cut to fit Name) and
    // one function of kind 7.
    auto* m = static_cast<MethodRecord*>(Create_Tree(OnlinePool_OnlineBase, OnlineRoot_OnlineBase));
    FillDefaultMethod_OnlineProcs(OnlineRoot_OnlineBase, m);
    std::snprintf(m->Name, sizeof m->Name, "%s", name);
    FillDefaultFunction_OnlineProcs(static_cast<FunctionRecord*>(Create_Tree(OnlinePool_OnlineBase, m)), 7);
    return m;
  }
  bool SaveAs(const std::string& name) {
    // The path is queued for the file chooser that Save opens. Save adds ".onl", so SaveAs("Pool")
    // writes Pool.onl.
    PushPath_UiResponder(Path(name));
    return Save_OnlineProcs();
  }
  bool LoadFrom(const std::string& name) {
    // Load(true) asks for the file through the queued path, so name must carry its ".onl". The
    // start's load, Load(false), asks nothing and uses the configured file.
    PushPath_UiResponder(Path(name));
    return Load_OnlineProcs(true);
  }
  std::vector<std::string> Names() {
    std::vector<std::string> names;
    // Methods are numbered from 1.
    for (int32_t n = 1; n <= Methods(); ++n) names.emplace_back(Method(n)->Name);
    return names;
  }
};

TEST_F(OnlineFilesTest, ASavedPoolLoadsBackAndAFailedLoadKeepsThePool) {
  std::snprintf(OnlineMethod_OnlineBase->Name, sizeof OnlineMethod_OnlineBase->Name, "IV");
  // A function of kind 10 with two traces and a second method give the round trip something to
  // keep. The modified flag is set so the save can be seen to clear it.
  AddFunction(10)->TraceCount = 2;
  AddMethod("Ramp");
  State_StimBase.OnlineModified = true;
  ASSERT_TRUE(SaveAs("Pool")) << Error_Tree;
  EXPECT_EQ(std::string(Settings_Setup.OnlineFile), Path("Pool.onl"));
  EXPECT_FALSE(State_StimBase.OnlineModified);
  // The title shows the file name without ".onl", after two spaces.
  EXPECT_EQ(GetWTitle_UiWindows(D()->macWindow), "Analysis:  Pool");
  const std::string stored = ReadFile(Path("Pool.onl"));

  // A file that is no analysis tree: the pool stays with its file, and says why.
  WriteFile(Path("Broken.onl"), "not a tree at all");
  // The failed load leaves the method names, the configured file and the title as they were. The
  // alert begins with "Error reading Analysis Tree: ", and the notebook names the quoted path.
  EXPECT_FALSE(LoadFrom("Broken.onl"));
  EXPECT_EQ(Names(), (std::vector<std::string>{"IV", "Ramp"}));
  EXPECT_EQ(std::string(Settings_Setup.OnlineFile), Path("Pool.onl"));
  EXPECT_EQ(GetWTitle_UiWindows(D()->macWindow), "Analysis:  Pool");
  EXPECT_EQ(Asked_UiResponder().back().message.rfind("Error reading Analysis Tree: ", 0), 0u);
  EXPECT_TRUE(NotebookHas("\"" + Path("Broken.onl") + "\". ## "));

  // A modified analysis is asked about first; Cancel keeps it.
  OnlineMethod_OnlineBase->Graphs[0].Active = true;
  State_StimBase.OnlineModified = true;
  PushPath_UiResponder(Path("Pool.onl"));
  PushButton_UiResponder(3);  // Cancel
  EXPECT_FALSE(Load_OnlineProcs(true));
  EXPECT_TRUE(OnlineMethod_OnlineBase->Graphs[0].Active);
  // Cleared so that the next load does not ask again.
  State_StimBase.OnlineModified = false;

  ASSERT_TRUE(LoadFrom("Pool.onl"));
  EXPECT_EQ(Names(), (std::vector<std::string>{"IV", "Ramp"}));
  EXPECT_EQ(OnlineMethod_OnlineBase, Method(1));
  // The loaded method holds the default function and the added one, with its two traces.
  ASSERT_EQ(Functions(), 2);
  EXPECT_EQ(Function(2)->TraceCount, 2);
  EXPECT_TRUE(OnlineRoot_OnlineBase->GraphWindowSet);
  // Stored again from what was loaded, it loads back the same.
  ASSERT_TRUE(SaveAs("Again"));
  ASSERT_TRUE(LoadFrom("Again.onl"));
  ASSERT_TRUE(SaveAs("Again2"));
  // A pool saved from a loaded file and loaded again writes the same bytes. Its size also matches
  // the first save.
  EXPECT_EQ(ReadFile(Path("Again2.onl")), ReadFile(Path("Again.onl")));
  EXPECT_EQ(ReadFile(Path("Again.onl")).size(), stored.size());

  // A locked configuration loads nothing, and the protocol goes on.
  State_StimBase.ConfigLocked = true;
  // Under a locked configuration Load still returns true but loads nothing, while Save returns
  // false; each writes its reason to the notebook.
  EXPECT_TRUE(Load_OnlineProcs(true));
  EXPECT_TRUE(NotebookHas("Cannot load new analysis: Configuration is locked."));
  EXPECT_FALSE(Save_OnlineProcs());
  EXPECT_TRUE(NotebookHas("Cannot save analysis: Configuration is locked."));
  State_StimBase.ConfigLocked = false;
}

// The start loads the configured analysis file unasked: none there yet is no
// fault and writes nothing, while a file that cannot be read is still named.
TEST_F(OnlineFilesTest, AStartWithoutAnAnalysisFileWritesNoErrorLine) {
  struct Case {
    const char* contents;  // nullptr: no file
    bool named;
  };
  const Case cases[] = {{nullptr, false}, {"not a tree at all", true}};
  // NeverStored is false here, so the first-start template does not come into play.
  Settings_Setup.NeverStored = false;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.contents != nullptr);
    const std::string path = Path("DefAnalPot.onl");
    std::filesystem::remove(path);
    if (c.contents != nullptr) WriteFile(path, c.contents);
    std::snprintf(Settings_Setup.OnlineFile, sizeof Settings_Setup.OnlineFile, "%s", path.c_str());
    // Only the notebook lines added by this load are searched for a line beginning with "## ". A
    // missing file writes none, and an unreadable one does.
    const size_t before = NotebookLines().size();
    EXPECT_FALSE(Load_OnlineProcs(false));
    const std::vector<std::string> lines = NotebookLines();
    bool named = false;
    for (size_t i = before; i < lines.size(); ++i) named = named || lines[i].rfind("## ", 0) == 0;
    EXPECT_EQ(named, c.named);
    EXPECT_NE(MasterRoot_OnlineBase, nullptr) << "a default pool serves";
    EXPECT_TRUE(Asked_UiResponder().empty());
  }
}

// A configuration never stored (a first start, or one removed) starts from
// the default template only while the user has no analysis file: one under
// the configured name or under the kind's own name is the user's, and no
// template pool replaces it or is marked to.
TEST_F(OnlineFilesTest, AFirstStartTakesTheTemplateOnlyWhereTheUserHasNoFile) {
  std::snprintf(OnlineMethod_OnlineBase->Name, sizeof OnlineMethod_OnlineBase->Name, "Template");
  std::filesystem::create_directories(Path("Setup_Protocols"));
  ASSERT_TRUE(SaveAs("Setup_Protocols/DefAnal_Single"));
  std::snprintf(OnlineMethod_OnlineBase->Name, sizeof OnlineMethod_OnlineBase->Name, "Mine");
  ASSERT_TRUE(SaveAs("Mine"));
  // CommonPath is set to the test folder's root, the place where Setup_Protocols was made above.
  std::snprintf(Settings_Setup.CommonPath, sizeof Settings_Setup.CommonPath, "%s", folder.Root().c_str());
  const std::string kindFile = Path("DefAnal.onl");
  struct Case {
    const char* what;
    const char* saved;       // where the user's file lies, if anywhere
    std::string configured;  // "OnlineFile"
    const char* method;      // the first method after the start's load; nullptr: the one before
    std::string fileAfter;   // "OnlineFile" after it
  };
  const Case cases[] = {
      {"nothing saved: the template, stored as the kind's file", nullptr, Path("Data/DefAnal.onl"), "Template",
       kindFile},
      {"saved under the kind's name", "DefAnal.onl", kindFile, "Mine", kindFile},
      // The configured file is missing: the pool stays as it was.
      {"the kind's file saved, another name configured", "DefAnal.onl", Path("Other.onl"), nullptr,
       Path("Other.onl")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The kind's file is removed before each case, so earlier copies do not carry over and
    // copy_file, which fails on an existing target, can write it again.
    std::filesystem::remove(kindFile);
    if (c.saved != nullptr) std::filesystem::copy_file(Path("Mine.onl"), Path(c.saved));
    // The user's bytes are kept to show that the start's load never rewrites that file.
    const std::string bytes = c.saved == nullptr ? "" : ReadFile(Path(c.saved));
    std::snprintf(Settings_Setup.OnlineFile, sizeof Settings_Setup.OnlineFile, "%s", c.configured.c_str());
    Settings_Setup.NeverStored = true;
    State_StimBase.OnlineModified = false;
    // The first method's name before the load. A case with no method expects this name to stay.
    const std::string before = static_cast<MethodRecord*>(Get_Tree(MasterRoot_OnlineBase, 1))->Name;
    Load_OnlineProcs(false);
    ASSERT_NE(MasterRoot_OnlineBase, nullptr);
    const std::string first = static_cast<MethodRecord*>(Get_Tree(MasterRoot_OnlineBase, 1))->Name;
    EXPECT_EQ(first, c.method != nullptr ? c.method : before);
    EXPECT_FALSE(State_StimBase.OnlineModified);
    EXPECT_EQ(std::string(Settings_Setup.OnlineFile), c.fileAfter);
    if (c.saved != nullptr) {
      EXPECT_EQ(ReadFile(Path(c.saved)), bytes);
    }
  }
  // Reset so the later tests do not start as a first start.
  Settings_Setup.NeverStored = false;
}

TEST_F(OnlineFilesTest, AFailedSaveKeepsTheAnalysisFileAndTheModifiedFlag) {
  const std::string before = Settings_Setup.OnlineFile;
  State_StimBase.OnlineModified = true;
  // Only write operations fail, with a full disk, so the save itself fails. The provider is
  // removed before the checks so later file work runs normally.
  SetFaultProvider_SysFiles([](int16_t operation, const char*) -> int16_t {
    return operation == WriteOp_SysFiles ? DiskFull_SysFiles : NoErr_SysFiles;
  });
  EXPECT_FALSE(SaveAs("Full"));
  SetFaultProvider_SysFiles(nullptr);
  EXPECT_EQ(std::string(Settings_Setup.OnlineFile), before);
  EXPECT_TRUE(State_StimBase.OnlineModified);
  // The failed save keeps the configured file and the modified flag, and its alert begins with
  // "Error: ".
  EXPECT_EQ(Asked_UiResponder().back().message.rfind("Error: ", 0), 0u);
  State_StimBase.OnlineReadOnly = true;
  EXPECT_FALSE(Save_OnlineProcs());
  EXPECT_TRUE(NotebookHas("Cannot save analysis: Analysis is read-only."));
  State_StimBase.OnlineReadOnly = false;
}

TEST_F(OnlineFilesTest, AVersionNineGraphTakesItsWindowFromItsOnSwitch) {
  OnlineMethod_OnlineBase->Graphs[3].Active = true;
  ASSERT_TRUE(SaveAs("Old"));
  std::string bytes = ReadFile(Path("Old.onl"));
  // The records follow the tree header (magic, levels, three sizes); the
  // root's version first, the method's graph 3 on switch at 40 + 152 x 3.
  const size_t root = 20;
  // The method's record starts at 20 + 64 + 4 = 88.
  const size_t method = root + 64 + 4;
  // A first byte of 'e' is taken as little-endian. The version's low byte is then at offset 0 of
  // the field, and otherwise at offset 3.
  const bool little = bytes[0] == 'e';
  bytes[root + (little ? 0 : 3)] = 9;
  // Graph 3's on switch lies at 88 + 40 + 456 = 584 and is set to 2. After the load, that value
  // becomes graph 3's window and the graph stays on.
  bytes[method + 40 + 152 * 3] = 2;
  bytes[root + 48 + 3] = 0;
  WriteFile(Path("Old.onl"), bytes);
  ASSERT_TRUE(LoadFrom("Old.onl"));
  EXPECT_EQ(OnlineRoot_OnlineBase->GraphWindow[3], 2);
  EXPECT_TRUE(OnlineMethod_OnlineBase->Graphs[3].Active);
  EXPECT_TRUE(NotebookHas(" \".onl\"-file converted. "));
}

TEST_F(OnlineFilesTest, AMergeAppendsTheMethodsAndAClashAnsweredCancelSkipsOne) {
  std::snprintf(OnlineMethod_OnlineBase->Name, sizeof OnlineMethod_OnlineBase->Name, "IV");
  AddMethod("Other");
  ASSERT_TRUE(SaveAs("Merge"));
  // The pool is renamed after the save, so the file's "IV" clashes with "iv". The clash is found
  // regardless of case, while "Other" has no clash and is appended.
  std::snprintf(Method(1)->Name, sizeof Method(1)->Name, "iv");
  std::snprintf(Method(2)->Name, sizeof Method(2)->Name, "Kept");
  PushPath_UiResponder(Path("Merge.onl"));
  PushButton_UiResponder(3);  // "Cancel" for the clash of "IV"
  Click(Merge_OnlineFill);
  EXPECT_EQ(Names(), (std::vector<std::string>{"iv", "Kept", "Other"}));
  EXPECT_TRUE(State_StimBase.OnlineModified);
  EXPECT_EQ(std::string(MergeName_OnlineProcs), Path("Merge.onl"));
  // "New Name" asks for one.
  PushPath_UiResponder(Path("Merge.onl"));
  // Now both methods clash ("IV" with "iv", "Other" with "Other"). Each clash is answered with
  // button 4 and then a new name, and the renamed methods are appended in file order.
  PushButton_UiResponder(4);
  PushText_UiResponder("IV-2");
  PushButton_UiResponder(4);
  PushText_UiResponder("Other-2");
  Click(Merge_OnlineFill);
  EXPECT_EQ(Names(), (std::vector<std::string>{"iv", "Kept", "Other", "IV-2", "Other-2"}));
}

TEST_F(OnlineFilesTest, WhileTheDataFilesPoolIsWorkedOnALoadReplacesOnlyTheMasterPool) {
  AddMethod("Ramp");
  ASSERT_TRUE(SaveAs("Master"));
  State_StimBase.Trees.DataFile.open = true;
  ResetOnlineControl_OnlineDialog();
  SwitchOnlineControl_OnlineDialog(2);
  // After the switch the current root is the data file's plot root; the ASSERT proves it.
  OnlineRootRecord* assigned = OnlineRoot_OnlineBase;
  ASSERT_EQ(assigned, static_cast<void*>(State_StimBase.Trees.OnlinePlotRoot));
  ASSERT_TRUE(Load_OnlineProcs(false));
  EXPECT_EQ(OnlineRoot_OnlineBase, assigned);
  EXPECT_NE(MasterRoot_OnlineBase, assigned);
  // The start's load replaces only the master pool, which then holds the saved two methods, the
  // default one and Ramp.
  EXPECT_EQ(Entries_Tree(MasterRoot_OnlineBase), 2);
  State_StimBase.Trees.DataFile.open = false;
}

class ThreeChannels : public OnlineFilesTest {
 public:
  // The channel count is set in the constructor, which gtest runs before SetUp, so the world is
  // built with three channels.
  ThreeChannels() { channels = 3; }
};

TEST_F(ThreeChannels, TheCopiesOfEachChannelAreDerivedAndOnlyTheSourcesStored) {
  // The sources are function 1 (kind 7), 2 (kind 8), 3 (sum of 1 and 2) and 4 (the equation): four
  // visible functions, which become 12 after expansion with three channels.
  AddFunction(8);
  FunctionRecord* sum = AddFunction(29);
  sum->LeftOperand = 1;
  sum->RightOperand = 2;
  FunctionRecord* equation = AddFunction(78);
  std::snprintf(equation->Equation, sizeof equation->Equation, "TR[1]*2+F[2]-v[1]+F[3]");
  MethodRecord* m = OnlineMethod_OnlineBase;
  m->Graphs[0].Active = true;
  m->Graphs[1].Active = true;
  m->Graphs[0].Entries[0].YFunction = 2;
  m->Graphs[9].Active = true;
  Expand_OnlineProcs();
  ASSERT_EQ(Functions(), 12);
  EXPECT_EQ(GetVisibleFunctions_OnlineProcs(m), 4);
  // Function 11 is the third channel's copy of function 3 (4 × 2 + 3). Its operands 1 and 2 move
  // up by 8 to 9 and 10, and it is not stored.
  EXPECT_EQ(Function(11)->Kind, 29);
  EXPECT_EQ(Function(11)->TraceCount, 3);
  EXPECT_EQ(Function(11)->LeftOperand, 9);
  EXPECT_EQ(Function(11)->RightOperand, 10);
  EXPECT_FALSE(GetStore_Tree(Function(11)));
  // Function 8 is the second channel's copy of function 4. TR[1] becomes TR[2], v[1] becomes v[2],
  // and F[2] and F[3] move up by 4 to F[6] and F[7].
  EXPECT_STREQ(Function(8)->Equation, "TR[2]*2+F[6]-v[2]+F[7]");
  // Graphs 0 and 1 are copied to graphs 2 and 3, and 4 and 5. Entry 0's YFunction 2 becomes 10 in
  // graph 4. Graph 9 was switched on but ends off, like every graph from 6 on.
  EXPECT_EQ(m->Graphs[4].Entries[0].YFunction, 10);
  EXPECT_TRUE(m->Graphs[5].Active);
  for (int32_t g = 6; g < 16; ++g) EXPECT_FALSE(m->Graphs[g].Active) << g;
  for (int32_t g = 0; g < 16; ++g) EXPECT_EQ(OnlineRoot_OnlineBase->GraphWindow[g], g < 6 ? 1 : 0) << g;

  ASSERT_TRUE(SaveAs("Channels"));
  EXPECT_EQ(Functions(), 12);  // shown again after the save
  // The file holds only the four source functions and graphs 0 and 1 on, while the copies are
  // derived again after the save.
  const std::vector<std::string> expected = {
      "root version 11 windows 1 1 1 1 1 1 0 0 0 0 0 0",
      "method Def-1 functions 4 graphs-on 0 1",
      "function kind 7 equation",
      "function kind 8 equation",
      "function kind 29 equation",
      "function kind 78 equation TR[1]*2+F[2]-v[1]+F[3]",
  };
  EXPECT_EQ(Summary(Path("Channels.onl")), expected);

  // Loading derives the twelve functions again, and saving them once more writes the same summary.
  ASSERT_TRUE(LoadFrom("Channels.onl"));
  ASSERT_EQ(Functions(), 12);
  EXPECT_EQ(Function(11)->LeftOperand, 9);
  ASSERT_TRUE(SaveAs("ChannelsAgain"));
  EXPECT_EQ(Summary(Path("ChannelsAgain.onl")), expected);

  // One source function fewer: the copies follow.
  ActiveFunctionIndex_OnlineBase = 2;
  FunctionScrollOffset_OnlineBase = 0;
  UpdateFunctionPool_OnlineProcs();
  Click(Ana1_OnlineFill + 2);
  Click(DelFunction_OnlineFill);
  Expand_OnlineProcs();
  EXPECT_EQ(Functions(), 9);
  EXPECT_EQ(Function(9)->Kind, 78);
  EXPECT_EQ(Function(9)->TraceCount, 3);
}

}  // namespace
