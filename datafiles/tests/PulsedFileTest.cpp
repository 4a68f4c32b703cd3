/*
 * Round-trips a pulsed data tree through Store_TreeFiles and Load_TreeFiles, and checks the stored
 * bytes against an outside Python walker script. Each test builds a five-level tree (root, group,
 * series, sweep, traces) with FillTree, whose byte patterns give every stored field a distinct
 * value. It stores the tree with Store and reads it into a second descriptor with Load, so the
 * written and loaded trees can be compared record by record as RamToFile_PulsedFile images. Other
 * tests patch bytes of the stored file to change its version, its check values or its length, then
 * look at the questions raised through UiResponder and the lines written to the notebook.
 */
#include "datafiles/PulsedFile.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "appenv/Alert.h"
#include "platform/ui/UiResponder.h"
#include "runtime/Buffer.h"
#include "runtime/TermIO.h"
#include "storage/Setup.h"
#include "storage/StimBase.h"
#include "storage/Tree.h"
#include "storage/TreeFiles.h"
#include "storage/tests/IOTestFolder.h"
#include "storage/tests/NotebookLines.h"
#include "platform/sys/tests/Restore.h"

namespace {

// Runs pul_walker.py from beside the test data folder with the given arguments and returns
// everything it printed, standard error included. It returns an empty string when the process
// cannot be started. The arguments are spliced into a shell command, so callers quote paths
// themselves.
std::string Walker(const std::string& arguments) {
  const std::string script = (std::filesystem::path(QUORIX_TEST_DATA) / "../pul_walker.py").lexically_normal().string();
  FILE* pipe = popen(("/usr/bin/python3 '" + script + "' " + arguments + " 2>&1").c_str(), "r");
  std::string text;
  char chunk[1024];
  size_t n;
  while (pipe != nullptr && (n = fread(chunk, 1, sizeof chunk, pipe)) > 0) text.append(chunk, n);
  if (pipe != nullptr) pclose(pipe);
  return text;
}

ConstStringRef Ref(const std::string& s) { return ConstStringRef(s.c_str(), int32_t(s.size()) - 1); }

// True when any notebook line contains the text as a substring, so a message can be matched by a
// fragment of it.
bool NotebookHas(const std::string& text) {
  for (const std::string& line : NotebookLines())
    if (line.find(text) != std::string::npos) return true;
  return false;
}

// Every record's file image in pre-order, as the file module writes it.
// The file images of every record, depth first.
void AddImages(void* record, std::vector<std::vector<uint8_t>>& images) {
  void* image = nullptr;
  // Each image's length is FileSizes_PulsedFile for the record's level, so two trees compare equal
  // only if every stored byte of every record matches.
  EXPECT_TRUE(RamToFile_PulsedFile(record, GetLevel_Tree(record), image));
  const auto* bytes = static_cast<const uint8_t*>(image);
  images.emplace_back(bytes, bytes + FileSizes_PulsedFile[GetLevel_Tree(record)]);
  // Children are numbered from 1 to Entries_Tree, which gives pre-order: a record, then each of
  // its subtrees in turn.
  for (int32_t i = 1; i <= Entries_Tree(record); ++i) AddImages(Get_Tree(record, i), images);
}

std::vector<std::vector<uint8_t>> Images(void* root) {
  std::vector<std::vector<uint8_t>> images;
  AddImages(root, images);
  return images;
}

// Fills the first n bytes of a record with a pattern of its own, so that each
// field holds a value no other field has (texts then fill their whole array).
void Pattern(void* record, size_t n, uint8_t seed) {
  auto* bytes = static_cast<uint8_t*>(record);
  // Bytes run from 0x21 to 0x7A: all printable and none zero, so a text field gets no terminator.
  // With seed 1 the first three bytes are 0x22, 0x29 and 0x30.
  for (size_t i = 0; i < n; ++i) bytes[i] = uint8_t(0x21 + (i * 7 + seed) % 90);
}

// Every test starts from freshly initialised modules and a zeroed Settings_Setup. The fixture owns
// tree and, once Load has run, loaded; TearDown shuts down both.
class PulsedFile : public ::testing::Test {
 protected:
  void SetUp() override {
    InitModule_Buffer();
    InitModule_TermIO();
    EchoToStdout_TermIO = false;
    InitModule_Alert();
    Reset_UiResponder();
    InitModule_StimBase();
    std::memset(&Settings_Setup, 0, sizeof Settings_Setup);
    // Trace settings 10 to 12 and 20 to 22, which a store copies into the root; the round-trip
    // test reads back TcEnumerator[2] and TcKind[1].
    Settings_Setup.ShownTraces = 3;
    for (int i = 0; i < 3; ++i) {
      Settings_Setup.TcEnumerator[i] = int16_t(10 + i);
      Settings_Setup.TcKind[i] = uint8_t(20 + i);
    }
    InitModule_Pulsed();
    InitModule_PulsedFile();
    tree = Define_PulsedFile("TestPulsed.VN");
    ASSERT_NE(tree, nullptr);
  }
  void TearDown() override {
    Shutdown_Tree(loaded);
    Shutdown_Tree(tree);
  }

  // Root, one group, one series, one sweep, two traces: every stored field
  // distinct, memory-only fields set to show they are not stored.
  void FillTree() {
    root = Create_Tree(tree, nullptr);
    Pattern(root, sizeof(DataRootRecord), 1);
    auto* group = Create_Tree(tree, root);
    Pattern(group, sizeof(GroupRecord), 2);
    auto* series = static_cast<SeriesRecord*>(Create_Tree(tree, group));
    Pattern(series, sizeof(SeriesRecord), 3);
    auto* sweep = static_cast<SweepRecord*>(Create_Tree(tree, series));
    Pattern(sweep, sizeof(SweepRecord), 4);
    sweep->SweepCarryReal = 2.5;
    sweep->Acquiring = true;
    for (uint8_t n = 0; n < 2; ++n) {
      auto* trace = static_cast<TraceRecord*>(Create_Tree(tree, sweep));
      // The pattern stops at SampleBuffer, so the pointer and the fields behind it keep what
      // Create_Tree gave them.
      Pattern(trace, offsetof(TraceRecord, SampleBuffer), uint8_t(5 + n));
      trace->XStartUsed = true;
      trace->YRangeValid = true;
      // The scaler differs per trace, 3e-5 and 6e-5, and a load turns it into DataFactor.
      trace->DataScaler = 3.0e-5 * (n + 1);
      trace->LoadedPoints = 77;
      trace->DataOffset = 4.0;
      trace->InTempFile = true;
    }
  }

  std::string Store(const std::string& name) {
    const std::string path = folder / name;
    // Stores into the fixture's temporary folder. A nonzero result is reported with Error_Tree,
    // and the path is returned all the same.
    EXPECT_EQ(Store_TreeFiles(Ref(path), nullptr, tree, true), 0) << Error_Tree;
    return path;
  }

  // Loads path into a second tree; nullptr when refused.
  void* Load(const std::string& path) {
    // Each load uses a fresh descriptor: the earlier loaded tree is released, and the stored tree
    // stays untouched for comparison.
    Shutdown_Tree(loaded);
    loaded = Define_PulsedFile("TestLoaded.VN");
    int32_t levels = 0;
    int32_t sizes[8] = {};
    void* loadedRoot = nullptr;
    if (Load_TreeFiles(Ref(path), nullptr, loaded, levels, sizes, loadedRoot) != 0) return nullptr;
    return loadedRoot;
  }

  IOTestFolder folder;
  TreeDescriptor* tree = nullptr;
  TreeDescriptor* loaded = nullptr;
  void* root = nullptr;
};

TEST_F(PulsedFile, StoredTreeReadsBackEqualInEitherByteOrder) {
  // Runs in both GLP modes. With GLPMode set, a store writes check values, so the walker is told
  // the mode as well.
  for (bool glp : {false, true}) {
    State_StimBase.GLPMode = glp;
    // Redefining the tree on each pass drops the previous pass's records before FillTree builds
    // new ones.
    Shutdown_Tree(tree);
    tree = Define_PulsedFile("TestPulsed.VN");
    FillTree();
    const std::string path = Store("Data.pul");
    const std::string mode = glp ? " glp" : "";
    EXPECT_EQ(Walker("check '" + path + "'" + mode), "ok\n");
    // These images are taken before any load and serve as the reference for both the native file
    // and the swapped file.
    const auto written = Images(root);
    void* back = Load(path);
    ASSERT_NE(back, nullptr) << glp;
    EXPECT_EQ(LoadResult_PulsedFile, LoadedNative_PulsedFile);
    EXPECT_EQ(Images(back), written);
    // A current-version file raises no question.
    EXPECT_TRUE(Asked_UiResponder().empty());

    const std::string swapped = folder / "Swapped.pul";
    // The walker rewrites the file with every field in the other byte order. The load has to
    // detect this and report LoadedSwapped.
    ASSERT_EQ(Walker("swap '" + path + "' '" + swapped + "'" + mode), "written\n");
    back = Load(swapped);
    ASSERT_NE(back, nullptr) << glp;
    EXPECT_EQ(LoadResult_PulsedFile, LoadedSwapped_PulsedFile);
    EXPECT_EQ(Images(back), written);
    EXPECT_TRUE(Asked_UiResponder().empty());

    // What a store sets, and the memory-only fields a load starts from.
    const auto* r = static_cast<DataRootRecord*>(back);
    EXPECT_EQ(r->Version, 9);
    EXPECT_EQ(r->TcEnumerator[2], 12);
    EXPECT_EQ(r->TcKind[1], 21);
    EXPECT_EQ(r->TcKind[31], 0);  // the file keeps 31 entries
    void* series = Get_Tree(Get_Tree(back, 1), 1);
    // The store sets AmplStateOffset to 472; the pattern does not.
    EXPECT_EQ(static_cast<SeriesRecord*>(series)->AmplStateOffset, 472);
    const auto* sweep = static_cast<SweepRecord*>(Get_Tree(series, 1));
    // Fields kept only in memory come back zero, although FillTree set them.
    EXPECT_EQ(sweep->SweepCarryReal, 0.0);
    EXPECT_FALSE(sweep->Acquiring);
    for (int32_t n = 1; n <= 2; ++n) {
      const auto* trace = static_cast<TraceRecord*>(Get_Tree(const_cast<SweepRecord*>(sweep), n));
      // DataFactor comes from the stored DataScaler: 3e-5 for the first trace and 6e-5 for the
      // second. DataOffset, LoadedPoints and InTempFile start empty.
      EXPECT_EQ(trace->DataFactor, 3.0e-5 * n);
      EXPECT_EQ(trace->DataOffset, 0.0);
      EXPECT_EQ(trace->LoadedPoints, 0);
      EXPECT_FALSE(trace->InTempFile);
    }
  }
}

// The fields the samples are found by lie where an outside reader looks.
TEST_F(PulsedFile, TraceSampleFieldsLieAtTheirOffsets) {
  FillTree();
  // Root, first group, first series, first sweep; the second trace is the one that gets changed.
  auto* sweep = Get_Tree(Get_Tree(Get_Tree(root, 1), 1), 1);
  auto* trace = static_cast<TraceRecord*>(Get_Tree(sweep, 2));
  trace->FileOffset = 123456;
  trace->DataPoints = 1000;
  trace->DataFormat = 2;
  trace->DataKind = 0x21;
  trace->InterleaveSize = 4096;
  trace->InterleaveSkip = 8192;
  const std::string dump = Walker("dump '" + Store("Data.pul") + "'");
  // The walker prints fields in decimal, so DataKind 0x21 appears as 33.
  EXPECT_NE(dump.find("trace 123456 1000 2 33 4096 8192\n"), std::string::npos) << dump;
}

TEST_F(PulsedFile, OtherVersionsAreAskedAbout) {
  struct Case {
    int32_t version;
    const char* question;
    bool loads;  // by the default button
  };
  // Versions 8 and 1 count as older, and the default button loads them. Versions 10 and 0 are
  // unknown, and the default button refuses them.
  const Case cases[] = {
      {8, "This is an older \"pul\"-file version (v8).\rLoad anyway?", true},
      {1, "This is an older \"pul\"-file version (v1).\rLoad anyway?", true},
      {10, "This is an unknown \"pul\"-file version (v10).\rLoad anyway?", false},
      {0, "This is an unknown \"pul\"-file version (v0).\rLoad anyway?", false},
  };
  FillTree();
  const std::string path = Store("Data.pul");
  for (const Case& c : cases) {
    // Cleared for each case, so the newest question belongs to this load.
    Reset_UiResponder();
    {
      std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
      // The version is written as four bytes in this machine's order, which matches the native
      // store above.
      file.seekp(8 + 4 * 5);  // magic, level count, five sizes: the root's version
      file.write(reinterpret_cast<const char*>(&c.version), 4);
    }
    void* back = Load(path);
    EXPECT_EQ(back != nullptr, c.loads) << c.version;
    ASSERT_FALSE(Asked_UiResponder().empty());
    EXPECT_EQ(Asked_UiResponder().back().message, c.question);
    if (c.loads) {
      // The memory keeps the file's version until the next store.
      EXPECT_EQ(static_cast<DataRootRecord*>(back)->Version, c.version);
    } else {
      EXPECT_EQ(LoadResult_PulsedFile, LoadFailed_PulsedFile);
      EXPECT_TRUE(NotebookHas("User cancelled loading wrong version !"));
    }
  }
}

TEST_F(PulsedFile, OlderMarkersGoToTheTreeBeingLoaded) {
  FillTree();
  const std::string path = Store("Data.pul");
  const std::string marked = folder / "Marked.pul";
  ASSERT_EQ(Walker("markers '" + path + "' '" + marked + "'"), "written\n");
  ASSERT_NE(Load(marked), nullptr);
  // The walker's file carries three markers in the older form. The load collects them in
  // OldMarkers_PulsedFile in file order, with trace numbers and times as listed in wanted.
  ASSERT_EQ(OldMarkerCount_PulsedFile, 3);
  const struct {
    int32_t trace;
    double time;
    const char* text;
  } wanted[] = {{0, 0.25, "SweepMarker-1"}, {0, 0.75, "SweepMarker-3"}, {2, 1.5, "TraceMarker-2"}};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(OldMarkers_PulsedFile[i].kind, 0);
    EXPECT_EQ(OldMarkers_PulsedFile[i].trace, wanted[i].trace);
    EXPECT_EQ(OldMarkers_PulsedFile[i].time, wanted[i].time);
    EXPECT_STREQ(OldMarkers_PulsedFile[i].text, wanted[i].text);
  }
  // A marker layer that refuses one reports it; loading goes on.
  Restore refusing(Hook_AddMarker_MarkerProcs, [](int32_t, int32_t, double, ConstStringRef, char (&message)[256]) {
    std::snprintf(message, sizeof message, "no room for markers");
    return false;
  });
  // With the marker hook swapped by Restore for one that always refuses, the load still returns a
  // root and the hook's message reaches the notebook.
  EXPECT_NE(Load(marked), nullptr);
  EXPECT_TRUE(NotebookHas("no room for markers"));
}

TEST_F(PulsedFile, BadInputIsRefused) {
  FillTree();
  const std::string path = Store("Data.pul");
  // A record changed outside GLP mode fails its check value test only when
  // one was written; a stored check value that does not match is asked about.
  State_StimBase.GLPMode = true;
  // Stored in GLP mode so that this file carries check values, which the patched byte below then
  // fails.
  const std::string glp = Store("Glp.pul");
  {
    std::fstream file(glp, std::ios::in | std::ios::out | std::ios::binary);
    // 28 header bytes as in the version test, then the root image and its four-byte child count,
    // then 50 bytes into the group record.
    file.seekp(28 + 640 + 4 + 50);  // inside the group's text
    file.put('!');
  }
  EXPECT_EQ(Load(glp), nullptr);
  EXPECT_TRUE(NotebookHas("Loading Pulsed Tree: CRC error !"));

  // A file cut inside a record loads nothing.
  std::filesystem::resize_file(path, std::filesystem::file_size(path) - 100);
  // Cutting 100 bytes leaves the last record incomplete.
  EXPECT_EQ(Load(path), nullptr);

  // The hooks refuse levels outside the tree.
  uint8_t record[1408] = {};
  // The record buffer is zeroed and sized for any level's image.
  void* image = nullptr;
  // Level 5 lies past the five levels 0 to 4; level -1 below them.
  EXPECT_FALSE(FileToRam_PulsedFile(record, 5, 0, false));
  EXPECT_EQ(LoadResult_PulsedFile, LoadFailed_PulsedFile);
  EXPECT_FALSE(RamToFile_PulsedFile(record, -1, image));
  EXPECT_TRUE(NotebookHas("Fatal error: Illegal Pulsed.Tree level!"));
}

}  // namespace
