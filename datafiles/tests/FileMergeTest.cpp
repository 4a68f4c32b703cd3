/*
 * Tests merging another recorded set into the set that is open, using a fixture that builds the
 * open set in memory with a raw data file on disk. The helpers write a second set of the current
 * generation, either as separate tree files or bundled inside its raw data file, and hooks fix the
 * method count at two and read marker times from byte 8 of each marker record. The tests check
 * where merged groups, sequences, method tags, samples and markers end up. They also check that
 * bad sets are refused before anything is copied, that damage found during the copy closes the
 * open set and leaves its old bytes under ".old", that held sets are not merged, and that the
 * merged set stays held until it is deleted or closed.
 */
#include "datafiles/FileMerge.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include "datafiles/DataFile.h"
#include "datafiles/TreeTools.h"
#include "datafiles/tests/V8World.h"
#include "storage/IOBytes.h"
#include "platform/sys/SysFiles.h"
#include "platform/sys/SysServices.h"
#include "platform/ui/UiResponder.h"
#include "storage/IOFiles.h"

using namespace v8;

namespace {

// The whole file is read as bytes; a missing file yields an empty vector.
std::vector<uint8_t> FileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

template <typename T>
T At(const std::vector<uint8_t>& bytes, int64_t offset) {
  T value{};
  if (offset >= 0 && size_t(offset) + sizeof value <= bytes.size()) std::memcpy(&value, bytes.data() + offset, sizeof value);
  return value;
}

// Stands in for the method store's entry count, which is what method-tag remapping compares
// against.
int32_t TwoMethods(BufferDescriptor*) { return 2; }
double TimeAt8(void* marker) {
  double t = 0.0;
  // The marker's time is a double stored 8 bytes into its record; AddMarker writes it at the same
  // offset.
  std::memcpy(&t, static_cast<uint8_t*>(marker) + 8, sizeof t);
  return t;
}

class FileMerge : public V8World {
 protected:
  void SetUp() override {
    V8World::SetUp();
    InitModule_TreeTools();
    InitModule_DataFile();
    Hook_GetEntries_MethodProcs = TwoMethods;
    Hook_MarkerTime_MarkerProcs = TimeAt8;
    State_StimBase.Interactive = true;
    // A 4096-byte scratch heap is set up before the trees are created.
    State_StimBase.ScratchHeap = Create_Buffer("ScratchHeap.VN", BufferOrganization::heap);
    State_StimBase.ScratchSize = 4096;
    Allocate_Buffer(State_StimBase.ScratchHeap, State_StimBase.ScratchSize, State_StimBase.ScratchVector);
    TreeHandle& h = State_StimBase.Trees;
    ClearTreeHandle_TreeTools(h);
    ASSERT_TRUE(CreateTrees_TreeTools(h));
    // The open set gets five sequences, so any merged sequence numbers must be shifted by five.
    for (const char* name : {"a", "b", "c", "d", "e"}) {
      auto* s = static_cast<StimulationRecord*>(Create_Tree(h.StimTree, h.StimRoot));
      FillDefaultStimulation_PgfPool(s, ConstStringRef(name, 1));
    }
    AddMarker(h.MarkerTree, h.MarkerRoot, 5.0);
    // The open raw data file: a header and 100 bytes of samples.
    openPath = folder / "Open.dat";
    std::snprintf(h.FilePath, sizeof h.FilePath, "%s", openPath.c_str());
    // The open raw data file is created readable and writable, because the merge appends samples
    // to it.
    ASSERT_TRUE(Open_IOBytes(Ref(openPath), nullptr, ModeRead_IOBase | ModeWrite_IOBase | ModeCreate_IOBase, h.DataFile));
    DataFileHeader header{};
    ASSERT_TRUE(WriteHeader_DataFile(header, h.DataFile, true, false));
    const std::vector<uint8_t> samples(100, 0x5A);
    int32_t count = 100;
    ASSERT_TRUE(Write_IOBytes(h.DataFile, count, samples.data()));
    // 356 is the end of the open samples: the trace below starts at 256 and its 50 two-byte
    // samples take 100 bytes.
    h.WritePosition = 356;
    h.ReadWrite = true;
    // One trace of the open set names those samples.
    void* series = Create_Tree(h.DataTree, Get_Tree(h.DataRoot, 1));
    auto* trace = static_cast<TraceRecord*>(Create_Tree(h.DataTree, Create_Tree(h.DataTree, series)));
    trace->FileOffset = 256;
    trace->DataPoints = 50;
    trace->DataScaler = 1.0;
    // The flag is set only on a little-endian host, so the open samples are marked as being in
    // host order.
    trace->DataKind = IsLittleEndian() ? LittleEndian_Pulsed : 0;
  }
  void TearDown() override {
    DeleteTrees_TreeTools(State_StimBase.Trees);
    Hook_GetEntries_MethodProcs = [](BufferDescriptor*) { return 0; };
  }

  static void AddMarker(TreeDescriptor* tree, void* root, double time) {
    void* marker = Create_Tree(tree, root);
    std::memcpy(static_cast<uint8_t*>(marker) + 8, &time, sizeof time);
  }

  // A set of this generation: one group of four series whose method tags are
  // 1, 3, 0, 1, each with one sweep on sequence 2 and one trace of 50 int16
  // samples (big-endian: the other byte order than ours), two sequences, two
  // markers at 1 and 2 s. Separate files, or a bundle whose slots 9 and above
  // are empty. Returns the raw data file's path.
  std::string MakeCurrentSet(const std::string& base, bool bundle) {
    // Each trace's samples are written at a fixed position starting at HeaderSize_DataFile and 100
    // bytes apart, so the four traces fill 400 bytes; the bundle's first item records that length.
    const std::string dat = folder / (base + ".dat");
    ByteFile file{-1, nullptr, 0, false};
    EXPECT_TRUE(Open_IOBytes(Ref(dat), nullptr, ModeRead_IOBase | ModeWrite_IOBase | ModeCreate_IOBase, file));
    DataFileHeader header{};
    EXPECT_TRUE(WriteHeader_DataFile(header, file, true, false));  // the samples follow it
    TreeDescriptor* pul = Define_PulsedFile("MakePul.VN");
    void* root = Create_Tree(pul, nullptr);
    static_cast<DataRootRecord*>(root)->Version = 9;
    void* group = Create_Tree(pul, root);
    int32_t position = HeaderSize_DataFile;
    for (int32_t tag : {1, 3, 0, 1}) {
      auto* series = static_cast<SeriesRecord*>(Create_Tree(pul, group));
      series->MethodTag = tag;
      auto* sweep = static_cast<SweepRecord*>(Create_Tree(pul, series));
      sweep->StimCount = 2;
      auto* trace = static_cast<TraceRecord*>(Create_Tree(pul, sweep));
      trace->DataPoints = 50;
      trace->DataScaler = 1.0;
      trace->FileOffset = position;
      trace->DataKind = 0;  // big-endian samples
      uint8_t samples[100];
      for (int32_t k = 0; k < 50; ++k) {
        // Sample k of a series holds tag * 1000 + k, written high byte first; for example, tag 3
        // and k 7 gives 3007 as bytes 0x0B, 0xBF.
        const int16_t v = int16_t(tag * 1000 + k);
        samples[2 * k] = uint8_t(uint16_t(v) >> 8);
        samples[2 * k + 1] = uint8_t(v & 0xFF);
      }
      int32_t count = 100;
      EXPECT_TRUE(SetPosition_IOBytes(file, 0, position));
      EXPECT_TRUE(Write_IOBytes(file, count, samples));
      position += 100;
    }
    TreeDescriptor* pgf = Define_StimFile("MakePgf.VN");
    void* stimRoot = Create_Tree(pgf, nullptr);
    FillDefaultRoot_PgfPool(static_cast<StimRootRecord*>(stimRoot));
    for (const char* name : {"m1", "m2"}) {
      auto* s = static_cast<StimulationRecord*>(Create_Tree(pgf, stimRoot));
      FillDefaultStimulation_PgfPool(s, ConstStringRef(name, 2));
    }
    TreeDescriptor* mrk = Hook_DefineTree_MarkerProcs(ConstStringRef("MakeMrk.VN"));
    void* mrkRoot = Create_Tree(mrk, nullptr);
    AddMarker(mrk, mrkRoot, 1.0);
    AddMarker(mrk, mrkRoot, 2.0);
    if (bundle) {
      const std::pair<int32_t, TreeDescriptor*> items[] = {{PulItem_DataFile, pul}, {PgfItem_DataFile, pgf},
                                                           {MrkItem_DataFile, mrk}};
      // Each tree is stored right after the previous item, and its start and length are recorded
      // in its header slot, so the bundle items lie end to end after the samples.
      for (auto [slot, tree] : items) {
        int32_t length = 0;
        EXPECT_EQ(StoreToBundle_TreeFiles(file, position, tree, length), 0) << Error_Tree << " at " << position;
        header.Item[slot].Start = position;
        header.Item[slot].Length = length;
        position += length;
      }
      std::memcpy(header.Signature, "DAT2", 4);
      header.Items = BundleItems_DataFile;
      header.Item[0].Start = HeaderSize_DataFile;
      header.Item[0].Length = 400;
      // The header is rewritten once the slots are filled, since only then are the starts and
      // lengths known.
      EXPECT_TRUE(WriteHeader_DataFile(header, file, false, false));
    } else {
      EXPECT_TRUE(WriteHeader_DataFile(header, file, true, false));
      EXPECT_EQ(Store_TreeFiles(Ref(folder / (base + ".pul")), nullptr, pul, true), 0);
      EXPECT_EQ(Store_TreeFiles(Ref(folder / (base + ".pgf")), nullptr, pgf, true), 0);
      EXPECT_EQ(Store_TreeFiles(Ref(folder / (base + ".mrk")), nullptr, mrk, true), 0);
    }
    // The file is closed and the three trees are shut down, so the merge has to read everything
    // back from disk.
    Close_IOBytes(file);
    Shutdown_Tree(pul);
    Shutdown_Tree(pgf);
    Shutdown_Tree(mrk);
    return dat;
  }

  bool Merge(const std::string& path) {
    // Merge_FileMerge works on a character buffer, so the path is copied into the fixture's
    // buffer, and the test can afterwards check what the buffer holds.
    std::snprintf(name, sizeof name, "%s", path.c_str());
    return Merge_FileMerge(name);
  }

  TreeHandle& Open() { return State_StimBase.Trees; }
  void* Group(int32_t n) { return Get_Tree(Open().DataRoot, n); }
  SeriesRecord* Series(int32_t group, int32_t n) { return static_cast<SeriesRecord*>(Get_Tree(Group(group), n)); }
  TraceRecord* FirstTrace(SeriesRecord* series, int32_t sweep = 1, int32_t trace = 1) {
    return static_cast<TraceRecord*>(Get_Tree(Get_Tree(series, sweep), trace));
  }

  std::string openPath;
  char name[256] = "";
};

TEST_F(FileMerge, CurrentSetsSeparateAndBundled) {
  for (bool bundle : {false, true}) {
    SCOPED_TRACE(bundle ? "bundle" : "separate");
    // Tearing down and setting up again gives each layout a fresh open set, since the first merge
    // has already changed it.
    TearDown();
    SetUp();
    const std::string dat = MakeCurrentSet("Other", bundle);
    ASSERT_TRUE(Merge(dat)) << (Asked_UiResponder().empty() ? std::string("-") : Asked_UiResponder().back().message)
                            << (NotebookLines().empty() ? std::string("-") : NotebookLines().back());
    EXPECT_EQ(std::string(name), dat);
    // One group comes from the open set and one from the merged set.
    ASSERT_EQ(Entries_Tree(Open().DataRoot), 2);
    // Sweeps name the merged sequences behind the open set's five.
    ASSERT_EQ(Entries_Tree(Open().StimRoot), 7);
    EXPECT_STREQ(Sequence_Stim(Open().StimRoot, 6)->EntryName, "m1");
    EXPECT_EQ(static_cast<SweepRecord*>(Get_Tree(Series(2, 1), 1))->StimCount, 7);
    // With two method texts in the open store the tags 1, 3, 0, 1 become 1, 3, 0, 3.
    const int32_t tags[] = {1, 3, 0, 3};
    for (int32_t s = 1; s <= 4; ++s) EXPECT_EQ(Series(2, s)->MethodTag, tags[s - 1]) << s;
    // The samples now follow the open ones, in our byte order.
    EXPECT_EQ(Open().WritePosition, 356 + 400);
    const std::vector<uint8_t> bytes = FileBytes(openPath);
    for (int32_t s = 1; s <= 4; ++s) {
      TraceRecord* t = FirstTrace(Series(2, s));
      EXPECT_EQ(t->FileOffset, 356 + 100 * (s - 1));
      EXPECT_EQ(t->DataKind & LittleEndian_Pulsed, LittleEndian_Pulsed);
      const int32_t written[] = {1, 3, 0, 1};
      // Sample 7 must read as tag * 1000 + 7 in host order, which shows the big-endian bytes were
      // swapped while copying.
      EXPECT_EQ(At<int16_t>(bytes, t->FileOffset + 2 * 7), written[s - 1] * 1000 + 7);
    }
    // Byte 300 lies inside the open samples at 256 to 355, so it shows they were not overwritten.
    EXPECT_EQ(At<uint8_t>(bytes, 300), 0x5A);  // the open samples stay
    // Earlier markers go in front of the open set's, in their order.
    ASSERT_EQ(Entries_Tree(Open().MarkerRoot), 3);
    EXPECT_EQ(TimeAt8(Get_Tree(Open().MarkerRoot, 1)), 1.0);
    EXPECT_EQ(TimeAt8(Get_Tree(Open().MarkerRoot, 2)), 2.0);
    EXPECT_EQ(TimeAt8(Get_Tree(Open().MarkerRoot, 3)), 5.0);
    EXPECT_TRUE(NotebookHas("File merged: \"" + dat + "\". "));
    // The ".old" copy is gone; with no answer the merged file stays.
    EXPECT_EQ(folder.Listing().find("Open.old"), std::string::npos);
    int32_t length = 0;
    EXPECT_TRUE(Lookup_IOFiles(Ref(dat), length));
    // No button was queued for the delete question, so the merged raw file is still there.
    ASSERT_FALSE(Asked_UiResponder().empty());
    EXPECT_EQ(Asked_UiResponder().back().message, "Delete merged data file \"Other.dat\" ?");
  }
}

TEST_F(FileMerge, Generation8SetIsConvertedAndItsFilesStay) {
  const std::string base = MakeSet("Old");
  const std::vector<uint8_t> pul = FileBytes(base + ".pul");
  const std::vector<uint8_t> pgf = FileBytes(base + ".pgf");
  // The queued answer 3 is used for the delete question, so the merged ".dat" is removed below.
  PushButton_UiResponder(3);  // "Yes": delete the merged raw data file
  ASSERT_TRUE(Merge(base + ".dat"));
  ASSERT_EQ(Entries_Tree(Open().DataRoot), 2);
  ASSERT_EQ(Entries_Tree(Open().StimRoot), 8);
  EXPECT_STREQ(Sequence_Stim(Open().StimRoot, 7)->EntryName, "Photo");
  SeriesRecord* s = Series(2, 1);
  EXPECT_EQ(static_cast<SweepRecord*>(Get_Tree(s, 1))->StimCount, 7);
  // The samples of the first sweep (main then photometry) lie at the old end.
  TraceRecord* main = FirstTrace(s);
  TraceRecord* photo = FirstTrace(s, 1, 2);
  EXPECT_EQ(main->FileOffset, 356);
  // The main trace's samples take 2000 bytes, so the photometry samples start 2000 bytes after it.
  EXPECT_EQ(photo->FileOffset, 356 + 2000);
  const std::vector<uint8_t> bytes = FileBytes(openPath);
  EXPECT_EQ(At<int16_t>(bytes, main->FileOffset + 2 * 42), 142);
  EXPECT_EQ(At<float>(bytes, photo->FileOffset + 4 * 9), 4.5f);
  // Converted, not renamed or stored: the old pair is unchanged.
  EXPECT_EQ(FileBytes(base + ".pul"), pul);
  EXPECT_EQ(FileBytes(base + ".pgf"), pgf);
  EXPECT_EQ(folder.Listing().find("_v8"), std::string::npos);
  int32_t length = 0;
  EXPECT_FALSE(Lookup_IOFiles(Ref(base + ".dat"), length));
  EXPECT_TRUE(Lookup_IOFiles(Ref(base + ".pul"), length));
}

TEST_F(FileMerge, RefusedBeforeAnythingIsCopied) {
  struct Case {
    const char* what;
    void (*spoil)(const std::string& base);
    const char* message;
  };
  // Both spoilers act on the "Other" set: one adds an amplifier file, the other copies the
  // generation-8 ".pgf" from the "Other8" set over the current one.
  const Case cases[] = {
      {"amplifier records", [](const std::string& base) { WriteFileText(base + ".amp", "Tree"); },
       "Cannot merge: \r   it does NOT contain the required amplifier records !"},
      {"pair of two generations",
       [](const std::string& base) {
         std::filesystem::copy_file(base + "8.pgf", base + ".pgf", std::filesystem::copy_options::overwrite_existing);
       },
       "\"pul\"-file and \"pgf\"-file have different versions!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Reset_UiResponder();
    // No reset happens between cases; this relies on a refused merge leaving the open set with one
    // group, five sequences and its file open.
    const std::string dat = MakeCurrentSet("Other", false);
    MakeSet("Other8");
    c.spoil(folder / "Other");
    EXPECT_FALSE(Merge(dat));
    ASSERT_FALSE(Asked_UiResponder().empty());
    EXPECT_EQ(Asked_UiResponder().front().message, c.message);
    EXPECT_EQ(Entries_Tree(Open().DataRoot), 1);
    EXPECT_EQ(Entries_Tree(Open().StimRoot), 5);
    EXPECT_TRUE(Open().DataFile.open);
    EXPECT_EQ(folder.Listing().find("Open.old"), std::string::npos);
    // The extra amplifier file is removed so that the next case fails only for its own reason.
    std::filesystem::remove(folder / "Other.amp");
  }
}

TEST_F(FileMerge, DamagedSetsCloseTheOpenSetUnstored) {
  struct Case {
    const char* what;
    bool bundle;
    int32_t at;     // byte of the merged raw data file to overwrite
    int32_t value;  // with this INT32
    const char* message;
  };
  // The first bundle item's start (slot 1 at header byte 72), and the first
  // trace's FileOffset in the separate ".pul" (patched below).
  const Case cases[] = {
      {"bundle item past the end", true, 64 + 16 * PulItem_DataFile, 1 << 30,
       "Error reading Pulsed Tree: bundle item beyond the file's end"},
      {"trace past the end", false, -1, 1 << 20, "Compacting Data File failed."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();
    SetUp();
    const std::string dat = MakeCurrentSet("Bad", c.bundle);
    if (c.at >= 0) {
      std::vector<uint8_t> bytes = FileBytes(dat);
      std::memcpy(bytes.data() + c.at, &c.value, 4);
      std::ofstream(dat, std::ios::binary | std::ios::trunc)
          .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    } else {
      TreeDescriptor* pul = Define_PulsedFile("Patch.VN");
      int32_t levels = 0;
      int32_t sizes[8] = {};
      void* root = nullptr;
      ASSERT_EQ(Load_TreeFiles(Ref(folder / "Bad.pul"), nullptr, pul, levels, sizes, root), 0);
      // The path runs group 1, series 1, sweep 1, trace 1 below the loaded root.
      static_cast<TraceRecord*>(Get_Tree(Get_Tree(Get_Tree(Get_Tree(root, 1), 1), 1), 1))->FileOffset = c.value;
      ASSERT_EQ(Store_TreeFiles(Ref(folder / "Bad.pul"), nullptr, pul, true), 0);
      Shutdown_Tree(pul);
    }
    // The open raw file is captured before the merge so the ".old" copy can be compared with it
    // byte for byte.
    const std::vector<uint8_t> before = FileBytes(openPath);
    EXPECT_FALSE(Merge(dat));
    ASSERT_FALSE(Asked_UiResponder().empty());
    EXPECT_EQ(Asked_UiResponder().back().message, c.message);
    EXPECT_FALSE(Open().DataFile.open);
    // The raw data file as it was before the merge is kept under ".old".
    EXPECT_EQ(FileBytes(folder / "Open.old"), before);
  }
}

// A set another program records into, or the set open here, is not merged:
// "Delete merged data file" would delete it. The alert names the set, and
// nothing of either set changes.
TEST_F(FileMerge, ASetAWriterHoldsIsNotMerged) {
  struct Case {
    const char* what;
    bool ownSet;  // the set open here, else another program's
    const char* reason;
  };
  const Case cases[] = {
      {"another program's", false, "file already open with write permission by another program."},
      {"the set open here", true, "it is the set open here."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();
    SetUp();
    // Merging the open set's own raw file is one case; the other creates a separate set and has it
    // held by a writer.
    const std::string dat = c.ownSet ? openPath : MakeCurrentSet("Other", false);
    int16_t writer = -1;
    if (!c.ownSet) {
      ASSERT_EQ(Open_SysFiles(dat.c_str(), ReadWriteAccess_SysFiles, writer), 0);
      ASSERT_EQ(HoldForWrite_SysFiles(writer), 0);
    }
    const std::vector<uint8_t> merged = FileBytes(dat);
    // A queued "Yes" means any delete question would be answered, so unchanged bytes prove the
    // file was not deleted.
    PushButton_UiResponder(3);  // "Yes" to deleting it, were that asked
    EXPECT_FALSE(Merge(dat));
    // The queued answer was never used, so it is cleared before the asked questions are checked.
    ClearAnswers_UiResponder();
    const std::string alert = std::string("The set is not merged: ") + c.reason + "\rFile: \"" + dat + "\"";
    // Exactly one alert is expected, which shows no delete question was asked.
    ASSERT_EQ(Asked_UiResponder().size(), 1u);
    EXPECT_EQ(Asked_UiResponder().front().message, alert);
    EXPECT_TRUE(NotebookHas(std::string("The set is not merged: ") + c.reason));
    EXPECT_EQ(FileBytes(dat), merged);
    EXPECT_EQ(Entries_Tree(Open().DataRoot), 1);
    EXPECT_EQ(Entries_Tree(Open().StimRoot), 5);
    EXPECT_TRUE(Open().DataFile.open);
    EXPECT_EQ(folder.Listing().find("Open.old"), std::string::npos);
    // The writer is closed only in the case that opened it.
    if (writer >= 0) Close_SysFiles(writer);
  }
}

// The merged set is held from its open until it is deleted or closed: a
// program that would begin to record into it while "Delete merged data file"
// is asked is refused its hold, and gets it once the merge is over.
int16_t HoldAtTheQuestion = 0;
std::string MergedPath;
// Runs on every answered question but acts only on the one that begins "Delete merged data file",
// which it checks by finding that prefix at position 0.
void TryToHoldAtTheQuestion(const AskedQuestion& question) {
  if (question.message.rfind("Delete merged data file", 0) != 0) return;
  int16_t writer = -1;
  // The result of the open is kept, or, if the open succeeds, the result of asking for the write
  // hold; the handle is closed in either case.
  HoldAtTheQuestion = Open_SysFiles(MergedPath.c_str(), ReadWriteAccess_SysFiles, writer);
  if (HoldAtTheQuestion == 0) HoldAtTheQuestion = HoldForWrite_SysFiles(writer);
  Close_SysFiles(writer);
}

TEST_F(FileMerge, TheMergedSetIsHeldUntilItIsDeletedOrClosed) {
  struct Hooked {
    // The previous hook is saved and restored in the destructor, so it comes back even when an
    // ASSERT leaves the test early.
    decltype(Hook_Answered_UiResponder) answered = Hook_Answered_UiResponder;
    Hooked() { Hook_Answered_UiResponder = TryToHoldAtTheQuestion; }
    ~Hooked() { Hook_Answered_UiResponder = answered; }
  } hooked;
  for (const bool deleted : {false, true}) {
    SCOPED_TRACE(deleted ? "Yes" : "No");
    TearDown();
    SetUp();
    MergedPath = MakeCurrentSet("Other", false);
    // Setting 1 before each merge stops the previous round's result from being checked again if
    // the hook does not run.
    HoldAtTheQuestion = 1;
    // Button 3 answers "Yes" and button 2 answers "No" to the delete question.
    PushButton_UiResponder(deleted ? 3 : 2);
    ASSERT_TRUE(Merge(MergedPath));
    // While the question is open, the hold must be refused with OpenForWrite_SysFiles.
    EXPECT_EQ(HoldAtTheQuestion, OpenForWrite_SysFiles);
    EXPECT_EQ(std::filesystem::exists(MergedPath), !deleted);
    if (!deleted) {
      int16_t writer = -1;
      // When the file is kept, a program can open it and take the write hold once the merge has
      // returned.
      ASSERT_EQ(Open_SysFiles(MergedPath.c_str(), ReadWriteAccess_SysFiles, writer), 0);
      EXPECT_EQ(HoldForWrite_SysFiles(writer), 0);
      Close_SysFiles(writer);
    }
  }
}

}  // namespace
