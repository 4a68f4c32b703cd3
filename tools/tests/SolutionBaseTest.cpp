#include "tools/tests/SolutionWorld.h"

namespace {

using solworld::BigEndianFile;
using solworld::Joined;
using solworld::Read;
using SolutionBase = solworld::SolutionBase;

// ---- The file ----

TEST_F(SolutionBase, AFileOfTwoSolutionsHasTheLayoutOfTheTreeFile) {
  DefaultBase();
  Add(2, 1);
  SolBaseRoot_SolutionDialog->Version = 0;
  const std::string path = At("two.sol");
  ASSERT_EQ(Store_TreeFiles(R(path), nullptr, SolBaseTree_SolutionDialog, true), 0) << Error_Tree;
  // Writing stores version 1, also in memory.
  EXPECT_EQ(SolBaseRoot_SolutionDialog->Version, 1);
  const std::string bytes = Read(path);
  ASSERT_EQ(bytes.size(), 20u + 88 + 4 + 2 * (160 + 4) + 5 * (40 + 4));
  const int32_t head[5] = {0x54726565, 3, 88, 160, 40};
  EXPECT_EQ(std::memcmp(bytes.data(), head, sizeof head), 0);
  EXPECT_EQ(bytes.substr(0, 4), "eerT");
  // pH sits unaligned at 118 of the solution image, as a single.
  const size_t solution = 20 + 88 + 4;
  float ph = 0.0f;
  std::memcpy(&ph, bytes.data() + solution + 118, 4);
  EXPECT_EQ(ph, 7.2f);

  UseFile(path);
  ShutdownSolBase_SolutionDialog();
  ASSERT_TRUE(Activate_SolFile());
  ASSERT_NE(SolBaseRoot_SolutionDialog, nullptr);
  EXPECT_EQ(Indexes(), (std::vector<int32_t>{1, 2}));
  SolutionRecord* s = nullptr;
  ASSERT_TRUE(GetBaseEntry_SolFile(1, s));
  // Widened from the single nearest to 7.2.
  EXPECT_EQ(s->PH, double(7.2f));
  EXPECT_NE(s->PH, 7.2);
  EXPECT_STREQ(s->Name, "Normal Frog Ringer");
  EXPECT_EQ(Entries_Tree(s), 4);
  EXPECT_STREQ(static_cast<ChemicalRecord*>(Get_Tree(s, 3))->Name, "CaCl2");
  EXPECT_EQ(LoadResult_SolutionFile, LoadedNative_SolutionFile);
  EXPECT_FALSE(State_StimBase.SolModified);
}

TEST_F(SolutionBase, ABaseOfTheOtherByteOrderLoadsSwapped) {
  BigEndianFile file;
  file.Root(1, "", 1);
  file.Solution(3, "Ringer", 0.002f, "Free Ca", 7.4f, "KOH", 0.29f, 2);
  file.Chemical(0.15f, "NaCl");
  file.Chemical(0.004f, "KCl");
  const std::string path = At("swapped.sol");
  file.Save(path);
  UseFile(path);
  ASSERT_TRUE(Activate_SolFile());
  EXPECT_EQ(LoadResult_SolutionFile, LoadedSwapped_SolutionFile);
  EXPECT_NE(Joined(world::NotebookLines()).find(" Solution Base swapped. "), std::string::npos);
  SolutionRecord* s = nullptr;
  ASSERT_TRUE(GetEntry_SolFile(1, s));
  EXPECT_EQ(s->Index, 3);
  EXPECT_STREQ(s->Name, "Ringer");
  EXPECT_EQ(s->Value, double(0.002f));
  EXPECT_STREQ(s->ValueName, "Free Ca");
  EXPECT_EQ(s->PH, double(7.4f));
  EXPECT_STREQ(s->PHCompound, "KOH");
  EXPECT_EQ(s->Osmolarity, double(0.29f));
  ASSERT_EQ(Entries_Tree(s), 2);
  EXPECT_EQ(static_cast<ChemicalRecord*>(Get_Tree(s, 2))->Concentration, double(0.004f));
  EXPECT_STREQ(static_cast<ChemicalRecord*>(Get_Tree(s, 2))->Name, "KCl");
}

TEST_F(SolutionBase, AnUnknownVersionAsksAndNoLeavesNoBase) {
  BigEndianFile file;
  file.Root(2, "", 1);
  file.Solution(1, "A", 0.0f, "", 7.0f, "", 0.0f, 1);
  file.Chemical(0.1f, "NaCl");
  const std::string path = At("v2.sol");
  file.Save(path);
  UseFile(path);
  PushButton_UiResponder(1);  // "No"
  PushButton_UiResponder(2);  // then "Cancel" of the base question
  EXPECT_TRUE(Activate_SolFile());
  EXPECT_FALSE(Settings_Setup.SolBaseOn);
  EXPECT_EQ(SolBaseTree_SolutionDialog, nullptr);
  EXPECT_EQ(LoadResult_SolutionFile, LoadFailed_SolutionFile);
  const auto& asked = Asked_UiResponder();
  ASSERT_GE(asked.size(), 2u);
  EXPECT_NE(asked[0].message.find("This is an unknown \"sol\"-file version (v2)."), std::string::npos);
  EXPECT_NE(asked[0].message.find("Load anyway?"), std::string::npos);
  EXPECT_EQ(asked[0].defaultButton, "No");
  EXPECT_NE(Joined(world::NotebookLines()).find("User cancelled loading wrong version !"), std::string::npos);

  // Yes loads it.
  Settings_Setup.SolBaseOn = true;
  PushButton_UiResponder(2);
  EXPECT_TRUE(Activate_SolFile());
  EXPECT_NE(SolBaseTree_SolutionDialog, nullptr);
}

// Texts of a file that fill their field without an end are cut, never read past.
TEST_F(SolutionBase, TextsOfAFileEndInsideTheirFields) {
  BigEndianFile file;
  file.Root(1, std::string(80, 'r'), 1);
  file.Solution(1, std::string(80, 'n'), 0.0f, std::string(30, 'v'), 7.0f, std::string(30, 'c'), 0.0f, 1);
  file.Chemical(0.1f, std::string(30, 'x'));
  const std::string path = At("long.sol");
  file.Save(path);
  UseFile(path);
  ASSERT_TRUE(Activate_SolFile());
  SolutionRecord* s = nullptr;
  ASSERT_TRUE(GetEntry_SolFile(1, s));
  EXPECT_EQ(std::string(s->Name), std::string(79, 'n'));
  EXPECT_EQ(std::string(s->ValueName), std::string(29, 'v'));
  EXPECT_EQ(std::string(s->PHCompound), std::string(29, 'c'));
  EXPECT_EQ(std::string(static_cast<ChemicalRecord*>(Get_Tree(s, 1))->Name), std::string(29, 'x'));
}

TEST_F(SolutionBase, CheckValuesAreWrittenInGlpModeAndVerified) {
  DefaultBase();
  State_StimBase.GLPMode = true;
  const std::string path = At("glp.sol");
  ASSERT_EQ(Store_TreeFiles(R(path), nullptr, SolBaseTree_SolutionDialog, true), 0);
  std::string bytes = Read(path);
  uint32_t check = 0;
  std::memcpy(&check, bytes.data() + 20 + 84, 4);
  EXPECT_NE(check, 0u);
  // One byte of the chemical "KCl" changed: its record is refused on asking.
  const size_t kcl = 20 + 92 + 164 + 44 + 4;
  ASSERT_EQ(bytes.substr(kcl, 3), "KCl");
  bytes[kcl] = 'X';
  std::ofstream(path, std::ios::binary) << bytes;
  UseFile(path);
  ShutdownSolBase_SolutionDialog();
  PushButton_UiResponder(2);  // "No" to "Load it anyway?"
  PushButton_UiResponder(2);  // "Cancel" of the base question
  Activate_SolFile();
  EXPECT_EQ(SolBaseTree_SolutionDialog, nullptr);
  const std::string notebook = Joined(world::NotebookLines());
  EXPECT_NE(notebook.find("CRC error in \"SolTree_1_1_2\". "), std::string::npos) << notebook;
  EXPECT_NE(notebook.find("Loading Solution Tree: CRC error !"), std::string::npos);
  State_StimBase.GLPMode = false;
}

// ---- Life cycle ----

TEST_F(SolutionBase, StartUpCreatesTheDefaultBaseOnCreateNew) {
  DefaultBase();
  const auto& asked = Asked_UiResponder();
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].message, "No Solution Base defined yet:");
  EXPECT_EQ(asked[0].buttons, (std::vector<std::string>{"Cancel", "Create New", "Find File"}));
  SolutionRecord* s = nullptr;
  ASSERT_TRUE(GetEntry_SolFile(1, s));
  EXPECT_EQ(s->Index, 1);
  EXPECT_STREQ(s->Name, "Normal Frog Ringer");
  EXPECT_EQ(s->Value, 0.0018);
  EXPECT_STREQ(s->ValueName, "Free Ca");
  EXPECT_EQ(s->PH, 7.2);
  EXPECT_STREQ(s->PHCompound, "NaOH");
  EXPECT_EQ(s->Osmolarity, 0.285);
  const char* names[] = {"NaCl", "KCl", "CaCl2", "Hepes"};
  const double concentrations[] = {0.14, 0.0025, 0.0018, 0.01};
  ASSERT_EQ(Entries_Tree(s), 4);
  for (int32_t i = 0; i < 4; ++i) {
    auto* c = static_cast<ChemicalRecord*>(Get_Tree(s, i + 1));
    EXPECT_STREQ(c->Name, names[i]);
    EXPECT_EQ(c->Concentration, concentrations[i]);
  }
  EXPECT_TRUE(State_StimBase.SolModified);
  EXPECT_FALSE(State_StimBase.SolReadOnly);
}

// A start where the configured base file is not there writes the default
// base into it and asks nothing: the base is loaded from the file and counts
// as unmodified, so quitting has nothing to ask about it. A file that is
// there is never replaced, even when it cannot be read.
TEST_F(SolutionBase, AStartWritesTheDefaultBaseWhereNoFileIs) {
  UseFile(At("DefSolutionBase.sol"));
  ASSERT_TRUE(Initialize_SolFile());
  EXPECT_TRUE(Asked_UiResponder().empty()) << Asked_UiResponder()[0].message;
  EXPECT_TRUE(Settings_Setup.SolBaseOn);
  EXPECT_FALSE(State_StimBase.SolModified);
  EXPECT_FALSE(State_StimBase.SolReadOnly);
  SolutionRecord* s = nullptr;
  ASSERT_TRUE(GetEntry_SolFile(1, s));
  EXPECT_STREQ(s->Name, "Normal Frog Ringer");
  EXPECT_EQ(Entries_Tree(s), 4);
  EXPECT_EQ(Read(At("DefSolutionBase.sol")).size(), 20u + 92 + 164 + 4 * 44);

  Shutdown_SolFile();
  const std::string damaged = "not a tree file";
  std::ofstream(At("DefSolutionBase.sol"), std::ios::binary) << damaged;
  PushButton_UiResponder(1);  // OK of the load's alert
  PushButton_UiResponder(2);  // "Cancel" of the base question
  PushButton_UiResponder(3);  // "Continue"
  ASSERT_TRUE(Initialize_SolFile());
  EXPECT_EQ(Read(At("DefSolutionBase.sol")), damaged);
  EXPECT_EQ(SolBaseTree_SolutionDialog, nullptr);
  EXPECT_FALSE(Settings_Setup.SolBaseOn);
}

// Nobody answers: the base question is given up after its second asking and
// the start-up goes on with the base switched off. A base file that cannot be
// written is asked for.
TEST_F(SolutionBase, HeadlessStartUpWithoutAnswersSwitchesTheBaseOff) {
  Settings_Setup.ADBoard = 1;
  UseFile(At("gone/missing.sol"));
  EXPECT_TRUE(Initialize_SolFile());
  EXPECT_FALSE(Settings_Setup.SolBaseOn);
  EXPECT_EQ(SolBaseTree_SolutionDialog, nullptr);
  bool initQuestion = false;
  for (const AskedQuestion& q : Asked_UiResponder()) {
    if (q.message == "Solution Base cound not be initialized:") {
      initQuestion = true;
      EXPECT_EQ(q.buttons, (std::vector<std::string>{"Abort", "Continue"}));
    }
  }
  EXPECT_TRUE(initQuestion);
  EXPECT_NE(Asked_UiResponder()[0].message.find("Cannot find Solution Base:"), std::string::npos);
}

TEST_F(SolutionBase, WithoutABoardTheBaseIsOff) {
  Settings_Setup.ADBoard = 4;
  EXPECT_TRUE(Initialize_SolFile());
  EXPECT_FALSE(Settings_Setup.SolBaseOn);
  EXPECT_TRUE(Asked_UiResponder().empty());
}

// A root without solutions is refused and no base stays loaded, also from a
// file that ends with its root; a root claiming a solution the file is too
// short to hold is refused by the tree loader already.
TEST_F(SolutionBase, ABaseWithoutSolutionsIsRefused) {
  struct Case {
    int32_t solutions;
    size_t padding;
    const char* alert;
  };
  const Case cases[] = {{0, 200, "LoadTree: Solution Base has no entries!"},
                        {0, 0, "LoadTree: Solution Base has no entries!"},
                        {1, 0, "Cannot load Solution Base '"}};
  for (const Case& c : cases) {
    BigEndianFile file;
    file.Root(1, "", c.solutions);
    std::string path = At("empty.sol");
    file.Save(path);
    std::ofstream(path, std::ios::binary | std::ios::app) << std::string(c.padding, '\0');
    UseFile(path);
    Settings_Setup.SolBaseOn = true;
    const size_t before = Asked_UiResponder().size();
    PushButton_UiResponder(1);  // OK of the alert
    PushButton_UiResponder(2);  // "Cancel"
    Activate_SolFile();
    EXPECT_EQ(SolBaseTree_SolutionDialog, nullptr);
    EXPECT_FALSE(Settings_Setup.SolBaseOn);
    ASSERT_GT(Asked_UiResponder().size(), before);
    EXPECT_EQ(Asked_UiResponder()[before].message.rfind(c.alert, 0), 0u) << Asked_UiResponder()[before].message;
  }
}

// The configured base file changes only when the base was stored there.
TEST_F(SolutionBase, SavingChangesTheBaseFileOnlyOnSuccess) {
  DefaultBase();
  UseFile(At("old.sol"));
  // A folder that takes no new file, whoever asks.
  PushPath_UiResponder("/proc/quorix-solutions.sol");
  EXPECT_FALSE(Save_SolFile());
  EXPECT_EQ(std::string(Settings_Setup.SolBaseFile), At("old.sol"));
  EXPECT_TRUE(State_StimBase.SolModified);
  EXPECT_NE(Asked_UiResponder().back().message.find("Error storing Solution Base '"), std::string::npos);

  PushPath_UiResponder(At("new.sol"));
  EXPECT_TRUE(Save_SolFile());
  EXPECT_EQ(std::string(Settings_Setup.SolBaseFile), At("new.sol"));
  EXPECT_FALSE(State_StimBase.SolModified);
  EXPECT_EQ(Read(At("new.sol")).size(), 20u + 92 + 164 + 4 * 44);

  PushCancel_UiResponder();
  EXPECT_FALSE(Save_SolFile());
  State_StimBase.SolReadOnly = true;
  EXPECT_FALSE(Save_SolFile());
}

// ---- Per-sweep entries ----

TEST_F(SolutionBase, EachSolutionIsCopiedIntoTheDataFileOnce) {
  DefaultBase();
  Add(2, 2);
  TreeHandle& set = State_StimBase.Trees;
  ASSERT_TRUE(DefineSolTree_SolFile(set.SolTree));
  set.SolRoot = static_cast<TreeNodeHeader*>(Create_Tree(set.SolTree, nullptr));
  DefaultSolRoot_SolFile(set.SolRoot);
  auto dataIndexes = [&] {
    std::vector<int32_t> v;
    for (int32_t i = 1; i <= Entries_Tree(set.SolRoot); ++i)
      v.push_back(static_cast<SolutionRecord*>(Get_Tree(set.SolRoot, i))->Index);
    return v;
  };
  struct Case {
    uint8_t kind;
    int32_t internal, external;
    bool result;
    std::vector<int32_t> after;
  };
  const Case cases[] = {
      {KindPatchClamp_StimBase, 0, 0, true, {}},
      {KindPatchClamp_StimBase, 0, 2, true, {2}},
      {KindPatchClamp_StimBase, 1, 2, true, {2, 1}},
      {KindPatchClamp_StimBase, 1, 2, true, {2, 1}},
      {KindPatchClamp_StimBase, 1, 7, false, {2, 1}},
      // The potentiostat records the bath only, even a missing internal one.
      {KindPotentiostat_StimBase, 9, 2, true, {2, 1}},
  };
  for (const Case& c : cases) {
    ProgramKind_StimBase = c.kind;
    EXPECT_EQ(AddSolution_SolFile(c.internal, c.external, true), c.result) << c.internal << " " << c.external;
    EXPECT_EQ(dataIndexes(), c.after) << c.internal << " " << c.external;
  }
  EXPECT_NE(Joined(world::NotebookLines()).find(" # Failed to locate the solution with index: 7 # "),
            std::string::npos);
  auto* copy = static_cast<SolutionRecord*>(Get_Tree(set.SolRoot, 1));
  EXPECT_STREQ(copy->Name, "Solution 2");
  ASSERT_EQ(Entries_Tree(copy), 2);
  EXPECT_STREQ(static_cast<ChemicalRecord*>(Get_Tree(copy, 2))->Name, "C2");
  EXPECT_EQ(std::string(static_cast<SolutionRootRecord*>(static_cast<void*>(set.SolRoot))->BaseFile), "");

  // Switched off, nothing is copied.
  Settings_Setup.SolBaseOn = false;
  EXPECT_TRUE(AddSolution_SolFile(0, 7, true));
  Shutdown_Tree(set.SolTree);
  set.SolRoot = nullptr;
}

}  // namespace
