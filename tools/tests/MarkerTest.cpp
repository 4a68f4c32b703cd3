/*
 * Tests the marker list on its own: adding keeps time order, adding is refused without a writable
 * file, events are logged, time spans are searched, and markers are listed merged with series. It
 * also stores marker trees to disk and reads them back. Each test starts from an in-memory marker
 * tree under a data file that is only flagged open and writable. Stored files are checked against
 * a separate Python script run through popen. That script also rewrites a file in the other byte
 * order, so loading can be checked both ways. Other tests overwrite single bytes of a stored file
 * to exercise check values, the version prompt and an unterminated text.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "appenv/Alert.h"
#include "datafiles/Pulsed.h"
#include "datafiles/PulsedFile.h"
#include "datafiles/TreeTools.h"
#include "platform/ui/UiResponder.h"
#include "runtime/Buffer.h"
#include "runtime/BufferText.h"
#include "runtime/RealTime.h"
#include "runtime/TermIO.h"
#include "storage/Setup.h"
#include "storage/StimBase.h"
#include "storage/Tree.h"
#include "storage/TreeFiles.h"
#include "storage/tests/IOTestFolder.h"
#include "storage/tests/NotebookLines.h"
#include "tools/MarkerBase.h"
#include "tools/MarkerFile.h"
#include "tools/MarkerProcs.h"

namespace {

// The independent walker of the tools' tree files.
std::string Walker(const std::string& arguments) {
  // The script sits one folder above the test data directory, and the path is normalised. stderr
  // is merged into the output, so any error message shows up in the returned text.
  const std::string script = (std::filesystem::path(QUORIX_TEST_DATA) / "../tree_records.py").lexically_normal().string();
  FILE* pipe = popen(("/usr/bin/python3 '" + script + "' " + arguments + " 2>&1").c_str(), "r");
  std::string text;
  char chunk[1024];
  size_t n;
  while (pipe != nullptr && (n = fread(chunk, 1, sizeof chunk, pipe)) > 0) text.append(chunk, n);
  if (pipe != nullptr) pclose(pipe);
  return text;
}

// The notebook's lines after the first `from`.
std::string Hex(const std::string& text) {
  // Two lowercase hex digits per byte, high half first, so "A" (0x41) gives "41". Reading each
  // byte as unsigned char keeps bytes above 0x7F from turning negative.
  static const char digits[] = "0123456789abcdef";
  std::string hex;
  for (unsigned char c : text) {
    hex += digits[c >> 4];
    hex += digits[c & 15];
  }
  return hex;
}

// The file's root version := version, in the file's own (little-endian) order.
void SetVersion(const std::string& path, int32_t version) {
  // Opened for binary update so only these four bytes change. The ASSERT ends only this helper if
  // the file cannot be opened.
  std::FILE* f = std::fopen(path.c_str(), "r+b");
  ASSERT_NE(f, nullptr);
  std::fseek(f, 16, SEEK_SET);  // after the magic, the level count and two sizes
  // Low byte first; for example, 2 is written as 02 00 00 00.
  const uint8_t bytes[4] = {uint8_t(version), uint8_t(version >> 8), uint8_t(version >> 16), uint8_t(version >> 24)};
  std::fwrite(bytes, 1, 4, f);
  std::fclose(f);
}

// Returns the lines from index from onward. A count taken before a call thus gives the lines that
// call wrote.
std::vector<std::string> Since(size_t from) {
  const std::vector<std::string> all = NotebookLines();
  return std::vector<std::string>(all.begin() + long(from), all.end());
}

// Passes the string's data with its size as the length.
ConstStringRef Ref(const std::string& s) { return ConstStringRef(s.c_str(), int32_t(s.size())); }

// An open read-write data file with an empty marker tree (no raw file
// behind it: the markers live in memory until the set is stored).
class Markers : public ::testing::Test {
 protected:
  // Echo is off so notebook lines stay out of stdout, and the responder is reset so
  // Asked_UiResponder starts empty. WriteEvents is off so adding logs nothing unless a test turns
  // it on.
  void SetUp() override {
    InitModule_Buffer();
    InitModule_TermIO();
    EchoToStdout_TermIO = false;
    InitModule_Alert();
    Reset_UiResponder();
    InitModule_StimBase();
    InitModule_Pulsed();
    InitModule_PulsedFile();
    InitModule_MarkerBase();
    InitModule_MarkerFile();
    InitModule_MarkerProcs();
    Settings_Setup.WriteEvents = false;
    TreeHandle& t = State_StimBase.Trees;
    t.MarkerTree = Hook_DefineTree_MarkerProcs(ConstStringRef("MarkerBuf.VN"));
    ASSERT_NE(t.MarkerTree, nullptr);
    t.MarkerRoot = static_cast<TreeNodeHeader*>(Create_Tree(t.MarkerTree, nullptr));
    Hook_FillDefaultRoot_MarkerProcs(t.MarkerRoot);
    t.DataFile.open = true;
    t.ReadWrite = true;
  }
  // Releases the marker tree plus the trees Load and the listing test created. DataRoot is cleared
  // because the listing test points it into pul.
  void TearDown() override {
    TreeHandle& t = State_StimBase.Trees;
    t.DataFile.open = false;
    t.MarkerRoot = nullptr;
    Shutdown_Tree(t.MarkerTree);
    Shutdown_Tree(loaded);
    Shutdown_Tree(pul);
    t.DataRoot = nullptr;
  }

  // Returns where the marker was placed. If adding fails, -1 is returned and the error text is
  // shown with the failure.
  int32_t Add(double time, const std::string& text, int32_t kind = 0, int32_t number = 0) {
    int32_t index = -1;
    char error[128] = "";
    EXPECT_TRUE(AddMarker_MarkerProcs(kind, number, time, Ref(text), index, error)) << error;
    return index;
  }
  std::vector<double> Times() {
    std::vector<double> times;
    for (int32_t i = 0; i < GetEntries_MarkerProcs(); ++i) {
      double time = 0.0;
      int32_t number = 0, kind = 0;
      char text[80];
      EXPECT_TRUE(GetMarkerInfo_MarkerProcs(i, time, number, kind, text));
      times.push_back(time);
    }
    return times;
  }
  // Each load gets a fresh tree descriptor, and the previous one is released first. A nonzero
  // result from Load_TreeFiles gives nullptr; otherwise the loaded root is returned.
  void* Load(const std::string& path) {
    Shutdown_Tree(loaded);
    loaded = Hook_DefineTree_MarkerProcs(ConstStringRef("Loaded.VN"));
    int32_t levels = 0;
    int32_t sizes[8] = {};
    void* back = nullptr;
    if (Load_TreeFiles(Ref(path), nullptr, loaded, levels, sizes, back) != 0) return nullptr;
    return back;
  }

  // Disk folder the tests store their files in.
  IOTestFolder folder;
  TreeDescriptor* loaded = nullptr;
  TreeDescriptor* pul = nullptr;
};

// Worked order: a(10) goes to 0, b(5) goes before it at 0, c(10) goes after the earlier 10 at 2,
// and d(7) lands at 1.
TEST_F(Markers, AddKeepsTimeOrderAndEqualTimesInArrivalOrder) {
  EXPECT_EQ(Add(10, "a"), 0);
  EXPECT_EQ(Add(5, "b"), 0);
  EXPECT_EQ(Add(10, "c"), 2);
  EXPECT_EQ(Add(7, "d"), 1);
  EXPECT_EQ(Times(), (std::vector<double>{5, 7, 10, 10}));
  char text[160];
  ASSERT_TRUE(GetMarkerText_MarkerProcs(3, text));
  EXPECT_NE(std::string(text).find(" marker[0] c"), std::string::npos);  // the later 10 last
  // An index past the end gives false and an empty text.
  EXPECT_FALSE(GetMarkerText_MarkerProcs(4, text));
  EXPECT_STREQ(text, "");

  // A long text is cut to 79 characters.
  Add(11, std::string(100, 'x'));
  double time = 0.0;
  int32_t number = 0, kind = 0;
  // An 80-byte field holds 79 characters and the terminator.
  char shown[80];
  ASSERT_TRUE(GetMarkerInfo_MarkerProcs(4, time, number, kind, shown));
  EXPECT_EQ(std::string(shown), std::string(79, 'x'));

  // Changing keeps the place; deleting outside the list does nothing.
  ASSERT_TRUE(SetMarkerInfo_MarkerProcs(0, 99.0, 2, 1, "moved"));
  EXPECT_EQ(Times().front(), 99.0);
  EXPECT_FALSE(SetMarkerInfo_MarkerProcs(9, 1.0, 0, 0, "none"));
  // -1 and 5 (the count) both lie outside 0–4, so neither delete removes anything.
  DeleteMarker_MarkerProcs(-1);
  DeleteMarker_MarkerProcs(5);
  EXPECT_EQ(GetEntries_MarkerProcs(), 5);
  DeleteMarker_MarkerProcs(0);
  EXPECT_EQ(Times(), (std::vector<double>{7, 10, 10, 11}));
}

// Each case breaks one condition at a time. The index must stay -7, and the tree is restored
// before counting, so a refused add leaves the one marker.
TEST_F(Markers, AddingIsRefusedWithoutAWritableFileAndLeavesTheTree) {
  Add(1, "kept");
  struct Case {
    bool open, readWrite, tree;
    const char* error;
  };
  const Case cases[] = {
      {false, true, true, "Markers: adding failed, no file open"},
      {true, false, true, "Markers: adding failed, file is read-only"},
      {true, true, false, "Markers: tree is NIL"},
  };
  TreeHandle& t = State_StimBase.Trees;
  TreeDescriptor* tree = t.MarkerTree;
  for (const Case& c : cases) {
    t.DataFile.open = c.open;
    t.ReadWrite = c.readWrite;
    t.MarkerTree = c.tree ? tree : nullptr;
    int32_t index = -7;
    char error[128] = "";
    EXPECT_FALSE(AddMarker_MarkerProcs(0, 0, 2.0, "new", index, error));
    EXPECT_STREQ(error, c.error);
    EXPECT_EQ(index, -7);
    t.MarkerTree = tree;
    EXPECT_EQ(GetEntries_MarkerProcs(), 1);
  }
  // With no tree, the count is 0.
  t.MarkerTree = nullptr;
  EXPECT_EQ(GetEntries_MarkerProcs(), 0);
  t.MarkerTree = tree;
}

TEST_F(Markers, EventLogLineWhenEventsAreWritten) {
  Settings_Setup.WriteEvents = true;
  const double time = FromDate_RealTime("2024/03/05 10:11:12");
  Add(time, "wash in", 1, 3);
  ASSERT_FALSE(NotebookLines().empty());
  // The log line carries the number 3, the time to milliseconds and the text.
  EXPECT_EQ(NotebookLines().back(), "         mark-2 3 (2024/03/05 10:11:12.000): wash in");
}

// Markers at 1–10 s sit at indices 0–9. The first one inside 4.5–6.5 s is the 5 s marker at index
// 4, whatever the starting hint.
TEST_F(Markers, TimeSpanSearch) {
  for (int t = 1; t <= 10; ++t) Add(t, "m");
  for (int32_t hint : {-1, 0, 3, 4, 9, 10, 50}) {
    int32_t index = hint;
    EXPECT_TRUE(GetMarkerByTime_MarkerProcs(4.5, 6.5, false, false, index)) << hint;
    EXPECT_EQ(index, 4) << hint;
  }
  int32_t index = 4;
  // The true flag asks for the next match after index. From 4 that is 5 (6 s); from 5 there is
  // none, and index is left as it was.
  EXPECT_TRUE(GetMarkerByTime_MarkerProcs(4.5, 6.5, true, false, index));
  EXPECT_EQ(index, 5);
  EXPECT_FALSE(GetMarkerByTime_MarkerProcs(4.5, 6.5, true, false, index));
  EXPECT_EQ(index, 5);

  struct Case {
    double from, to;
    bool notFound;
    bool result;
    int32_t index;
  };
  // With the notFound flag set, an empty span yields the nearest marker before it. For 6.2–6.8 s
  // that is the 6 s marker at index 5. Nothing lies before -5–0 s, so that case fails. -99 means
  // the index is not checked.
  const Case cases[] = {
      {20, 30, true, true, 9},     // after every marker: the last one
      {20, 30, false, false, 9},
      {-5, 0, true, false, -99},   // before every marker
      {2, 2, false, true, 1},      // a span of one instant
      {6.2, 6.8, true, true, 5},   // between two markers: the one before
      {1, 10, false, true, 0},     // all of them: the first
  };
  for (const Case& c : cases) {
    for (int32_t hint : {-1, 2, 8}) {
      int32_t at = hint;
      EXPECT_EQ(GetMarkerByTime_MarkerProcs(c.from, c.to, false, c.notFound, at), c.result) << c.from << " " << hint;
      if (c.index != -99) {
        EXPECT_EQ(at, c.index) << c.from << " " << hint;
      }
    }
  }
  // Equal times: the first of them.
  Add(5, "again");
  Add(5, "and again");
  index = 9;
  ASSERT_TRUE(GetMarkerByTime_MarkerProcs(5, 5, false, false, index));
  EXPECT_EQ(index, 4);
}

// The series times are base+1 and base+3, and the marker time is base+3. At equal times the marker
// line comes before the series line. Series lines show the group and series counts, and a comment
// in quotes.
TEST_F(Markers, ListingPutsSeriesBeforeTheMarkersAfterThem) {
  pul = Define_PulsedFile("ListPul.VN");
  auto* root = Create_Tree(pul, nullptr);
  auto* group = static_cast<GroupRecord*>(Create_Tree(pul, root));
  group->GroupCount = 2;
  const double base = FromDate_RealTime("2024/01/02 03:04:05");
  for (int n = 1; n <= 2; ++n) {
    auto* series = static_cast<SeriesRecord*>(Create_Tree(pul, group));
    series->SeriesCount = n;
    series->Time = base + (n == 1 ? 1 : 3);
    if (n == 1) Assign_Strings(series->Label, "IV"); else Assign_Strings(series->Label, "Cap");
    if (n == 2) Assign_Strings(series->Comment, "late");
  }
  State_StimBase.Trees.DataRoot = static_cast<TreeNodeHeader*>(root);
  Add(base + 3, "wash", 0, 2);
  const size_t before = NotebookLines().size();
  ListToNotebook_MarkerProcs(nullptr, false);
  std::vector<std::string> lines = Since(before);
  EXPECT_EQ(lines, (std::vector<std::string>{"", "2024/01/02 03:04:06.000 series[2_1] IV",
                                             "2024/01/02 03:04:08.000 marker[2] wash",
                                             "2024/01/02 03:04:08.000 series[2_2] Cap, \"late\""}));

  // Markers only: their count first; to a buffer no heading.
  const size_t start = NotebookLines().size();
  ListToNotebook_MarkerProcs(nullptr, true);
  lines = Since(start);
  EXPECT_EQ(lines, (std::vector<std::string>{"", "Number of markers = 1", "2024/01/02 03:04:08.000 marker[2] wash"}));
  BufferDescriptor* buffer = Create_Buffer("MarkerList", BufferOrganization::text);
  ASSERT_NE(buffer, nullptr);
  ListToNotebook_MarkerProcs(buffer, false);
  EXPECT_EQ(RecordCount_BufferText(buffer), 3);
  DeleteMarker_MarkerProcs(0);
  ListToNotebook_MarkerProcs(buffer, true);
  EXPECT_EQ(RecordCount_BufferText(buffer), 3);
  Delete_Buffer(buffer);
  const size_t empty = NotebookLines().size();
  ListToNotebook_MarkerProcs(nullptr, true);
  lines = Since(empty);
  EXPECT_EQ(lines, (std::vector<std::string>{"", "There are no markers."}));
}

// Stores two markers in the native byte order and has the script check them. The script then
// rewrites the file in the other byte order, and both files must load back with the same values.
TEST_F(Markers, FileReadsBackInEitherByteOrder) {
  Add(-12.5, "first", 2, 7);
  Add(1.0e9 + 0.125, std::string("wash \xA5 out"), 1, 0);
  const std::string path = folder / "Set.mrk";
  ASSERT_EQ(Store_TreeFiles(Ref(path), nullptr, State_StimBase.Trees.MarkerTree, true), 0);
  // The file is 28 bytes plus 108 per marker; the first record starts at byte 28.
  EXPECT_EQ(std::filesystem::file_size(path), 28u + 108u * 2u);
  const std::string records = "  0 version=1 check=00000000\n  1 time=-12.5 text=" + Hex("first") +
                              " number=7 kind=2 check=00000000\n  1 time=1000000000.125 text=" +
                              Hex("wash \xA5 out") + " number=0 kind=1 check=00000000\n";
  // With GLP mode off, each check value is written as zero. The text bytes are compared as hex.
  EXPECT_EQ(Walker("'" + path + "'"), path + " little\n" + records);

  const std::string swapped = folder / "Swapped.mrk";
  ASSERT_EQ(Walker("--swap '" + path + "' '" + swapped + "'"), "");
  EXPECT_EQ(Walker("'" + swapped + "'"), swapped + " big\n" + records);
  for (const std::string& file : {path, swapped}) {
    void* back = Load(file);
    ASSERT_NE(back, nullptr) << file;
    // The test expects load result 1 for the native file and 2 for the swapped one.
    EXPECT_EQ(LoadResult_MarkerFile, file == path ? 1 : 2);
    ASSERT_EQ(Entries_Tree(back), 2);
    // Children are counted from 1 here: 1 is the first marker (number 7), and 2 is the second.
    const auto* m = static_cast<const MarkerRecord*>(Get_Tree(back, 2));
    EXPECT_EQ(m->time, 1.0e9 + 0.125);
    EXPECT_STREQ(m->text, "wash \xA5 out");
    EXPECT_EQ(m->kind, 1);
    m = static_cast<const MarkerRecord*>(Get_Tree(back, 1));
    EXPECT_EQ(m->number, 7);
    EXPECT_EQ(m->kind, 2);
  }
}

// With GLP mode on, the stored check values must be nonzero and must match in both byte orders. A
// single changed byte must make the load fail.
TEST_F(Markers, CheckValuesInGlpModeBothByteOrders) {
  State_StimBase.GLPMode = true;
  Add(3.0, "glp");
  const std::string path = folder / "Glp.mrk";
  ASSERT_EQ(Store_TreeFiles(Ref(path), nullptr, State_StimBase.Trees.MarkerTree, true), 0);
  // The walker refuses a wrong check value; a right one is not 0 here.
  const std::string walked = Walker("'" + path + "'");
  EXPECT_EQ(walked.find("error"), std::string::npos) << walked;
  EXPECT_EQ(walked.find("check=00000000"), std::string::npos) << walked;
  const std::string swapped = folder / "GlpSwapped.mrk";
  ASSERT_EQ(Walker("--swap '" + path + "' '" + swapped + "'"), "");
  EXPECT_EQ(Walker("'" + swapped + "'").find("error"), std::string::npos);
  EXPECT_NE(Load(swapped), nullptr);
  // A changed byte no longer matches its check value.
  {
    std::FILE* f = std::fopen(path.c_str(), "r+b");
    ASSERT_NE(f, nullptr);
    // Byte 28 + 8 is the first marker's text, just after its 8-byte time.
    std::fseek(f, 28 + 8, SEEK_SET);
    std::fputc('G', f);
    std::fclose(f);
  }
  // The check mismatch raises a question; with no preset answer the default is taken and the load
  // gives up.
  EXPECT_EQ(Load(path), nullptr);  // "No" is the default
  EXPECT_EQ(NotebookLines().back(), "Loading Marker Tree: CRC error !");
  // Reset by hand because GLPMode is global; the fixture does not reset it.
  State_StimBase.GLPMode = false;
}

TEST_F(Markers, OtherVersionIsAskedAboutAndNoRefusesIt) {
  Add(1.0, "v");
  const std::string path = folder / "V2.mrk";
  ASSERT_EQ(Store_TreeFiles(Ref(path), nullptr, State_StimBase.Trees.MarkerTree, true), 0);
  // Overwrites the version at byte 16 of the stored file.
  SetVersion(path, 2);
  EXPECT_EQ(Load(path), nullptr);  // No is the default
  ASSERT_FALSE(Asked_UiResponder().empty());
  EXPECT_EQ(Asked_UiResponder().back().message, "This is an unknown \"mrk\"-file version (v2).\rLoad anyway?");
  EXPECT_EQ(LoadResult_MarkerFile, 3);
  EXPECT_EQ(NotebookLines().back(), "User cancelled loading wrong version !");
  // Presets the answer to the next question, so the second load goes ahead.
  PushButton_UiResponder(2);  // Yes
  void* back = Load(path);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(Entries_Tree(back), 1);
}

// Fills the whole 80-byte text field with no terminator, then sets the low byte of the number that
// follows to 2. The file is native little-endian and the number was 0, so it reads back as 2.
TEST_F(Markers, TextWithoutAnEndInTheFileIsEndedWithinItsField) {
  Add(1.0, "short");
  const std::string path = folder / "Text.mrk";
  ASSERT_EQ(Store_TreeFiles(Ref(path), nullptr, State_StimBase.Trees.MarkerTree, true), 0);
  {
    std::FILE* f = std::fopen(path.c_str(), "r+b");
    ASSERT_NE(f, nullptr);
    std::fseek(f, 28 + 8, SEEK_SET);
    for (int i = 0; i < 80; ++i) std::fputc('T', f);
    std::fputc(2, f);  // the number's first byte
    std::fclose(f);
  }
  void* back = Load(path);
  ASSERT_NE(back, nullptr);
  const auto* m = static_cast<const MarkerRecord*>(Get_Tree(back, 1));
  // Loading cuts the text to 79 characters inside its own field, so it does not run into the
  // number.
  EXPECT_EQ(std::string(m->text), std::string(79, 'T'));
  EXPECT_EQ(m->number, 2);
}

}  // namespace
