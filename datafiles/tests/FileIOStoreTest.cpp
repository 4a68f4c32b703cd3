#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "datafiles/FileIO.h"
#include "datafiles/FileIOInternal.h"
#include "datafiles/PulsedFile.h"
#include "datafiles/tests/StoredSet.h"
#include "platform/sys/SysFiles.h"
#include "storage/TreeFiles.h"
#include "storage/tests/FileSizeLimit.h"
#include "platform/sys/tests/Restore.h"

namespace {

// A disk that is full while the reserve file exists beside the set: freeing
// the reserve is what makes room.
std::string gReserve;
std::atomic<int32_t> gRefusedWrites{0};
int16_t FullUntilReserveGoes(int16_t operation, const char* path) {
  // Whole stores write temporaries; the samples of the raw data file go through.
  if (std::string(path).find("/.quorix.") == std::string::npos) return 0;
  if (operation != WriteOp_SysFiles || gReserve.empty() || !std::filesystem::exists(gReserve)) return 0;
  ++gRefusedWrites;
  return DiskFull_SysFiles;
}

// Writes into files whose name ends with the extension fail as on a full disk.
std::string gFailing;
int16_t FailFilesEndingWith(int16_t operation, const char* path) {
  const std::string p = path;
  const bool match = p.size() >= gFailing.size() && p.compare(p.size() - gFailing.size(), gFailing.size(), gFailing) == 0;
  return operation == WriteOp_SysFiles && match ? DiskFull_SysFiles : 0;
}

struct FaultSeam {
  explicit FaultSeam(FaultProvider_SysFiles provider) { SetFaultProvider_SysFiles(provider); }
  ~FaultSeam() { SetFaultProvider_SysFiles(nullptr); }
};

std::vector<int32_t> gDeletedMethods;
void RecordMethodDeletion(int32_t tag) { gDeletedMethods.push_back(tag); }

}  // namespace


TEST_F(StoredSet, SweepsStoredAsAcquiredReadBackExactlySeparate) {
  Settings_Setup.UseBundle = false;
  CheckRecordedSet("kind DAT1", false);
}

TEST_F(StoredSet, SweepsStoredAsAcquiredReadBackExactlyBundled) { CheckRecordedSet("kind DAT2", true); }

TEST_F(StoredSet, ABundleNamesTheDataThePulsedPgfAndMarkerItemsOnly) {
  void* series = NewSeries();
  RecordSweep(series, 1, 100);
  CloseFiles_FileIO(true);
  const std::string listing = Walker("decode '" + path + "' '" + (folder / "s.f64") + "'");
  ASSERT_EQ(listing.rfind("kind DAT2", 0), 0u) << listing;
  ByteFile file{};
  ASSERT_TRUE(Open_IOBytes(ConstStringRef(path.c_str(), int32_t(path.size())), nullptr, ModeRead_IOBase, file));
  DataFileHeader header{};
  ASSERT_TRUE(ReadHeader_DataFile(header, file, false, true));
  Close_IOBytes(file);
  EXPECT_EQ(header.Items, 10);
  for (int32_t slot = 0; slot < BundleItems_DataFile; ++slot) {
    const bool used = slot == DatItem_DataFile || slot == PulItem_DataFile || slot == PgfItem_DataFile ||
                      slot == MrkItem_DataFile;
    EXPECT_EQ(header.Item[slot].Length > 0, used) << slot;
  }
  EXPECT_EQ(header.Item[DatItem_DataFile].Start, 256);
  EXPECT_EQ(header.Item[DatItem_DataFile].Length, 200);
  EXPECT_STREQ(header.Item[PulItem_DataFile].Extension, ".pul");

  // The bundled data tree is the one that was recorded.
  TreeDescriptor* tree = Define_PulsedFile("Reread.VN");
  ASSERT_NE(tree, nullptr);
  ASSERT_TRUE(Open_IOBytes(ConstStringRef(path.c_str(), int32_t(path.size())), nullptr, ModeRead_IOBase, file));
  int32_t levels = 0;
  int32_t sizes[8] = {};
  void* root = nullptr;
  EXPECT_EQ(LoadFromBundle_TreeFiles(file, header.Item[PulItem_DataFile].Start, tree, levels, sizes, root), 0);
  Close_IOBytes(file);
  void* trace = SearchFirst_Tree(root, 4);
  ASSERT_NE(trace, nullptr);
  EXPECT_EQ(static_cast<TraceRecord*>(trace)->FileOffset, 256);
  EXPECT_EQ(static_cast<TraceRecord*>(trace)->DataPoints, 100);
  Shutdown_Tree(tree);
}

TEST_F(StoredSet, AnEmptySetLeavesNothingOnDisk) {
  // A series recorded but never to be stored counts as nothing.
  void* series = NewSeries();
  void* sweep = Sweep(series);
  Trace(sweep, 1, {1.0f, 2.0f});
  SetStore_Tree(series, false);
  CloseFiles_FileIO(true);
  EXPECT_EQ(folder.Listing(), "");
  // Fresh empty trees take the set's place.
  EXPECT_NE(Trees().DataRoot, nullptr);
  ASSERT_EQ(Entries_Tree(Trees().DataRoot), 1);
  EXPECT_EQ(Entries_Tree(Get_Tree(Trees().DataRoot, 1)), 0);
  EXPECT_FALSE(Trees().DataFile.open);
}

TEST_F(StoredSet, AFullDiskReleasesTheReserveOnceAndTheStoreSucceeds) {
  ASSERT_TRUE(Create_SafetyNet(ConstStringRef(path.c_str(), int32_t(path.size()))));
  gReserve = SafetyFile_SafetyNet;
  ASSERT_TRUE(Exists(gReserve));
  gRefusedWrites = 0;
  void* series = NewSeries();
  {
    FaultSeam seam(FullUntilReserveGoes);
    RecordSweep(series, 1, 50);  // the first sweep stores every tree whole
  }
  EXPECT_FALSE(Exists(gReserve));
  EXPECT_GT(gRefusedWrites.load(), 0);
  EXPECT_TRUE(NotebookHas("WARNING: \"SafetyNet\"-file had to be deleted!"));
  EXPECT_FALSE(NotebookHas("Error storing"));
  EXPECT_TRUE(IsStored_TreeFiles(series));
  EXPECT_TRUE(Exists(Beside(".pul")));

  // Without a reserve left the store fails, with the tree's file named.
  const std::string pulBefore = ReadFileText(Beside(".pul"));
  gFailing = ".pul";
  {
    FaultSeam seam(FailFilesEndingWith);
    RecordSweep(NewSeries(), 1, 50);  // the next series is appended
  }
  EXPECT_TRUE(NotebookHas("Tree.Store - write error (4)")) << NotebookLines().back();
  EXPECT_EQ(ReadFileText(Beside(".pul")), pulBefore);
}

TEST_F(StoredSet, ASeriesIsAppendedOnlyAfterItsSequenceIsStored) {
  void* first = NewSeries();
  RecordSweep(first, 1, 20);
  const std::string pulBefore = ReadFileText(Beside(".pul"));
  gFailing = ".pgf";
  {
    FaultSeam seam(FailFilesEndingWith);
    RecordSweep(NewSeries(), 1, 20);
  }
  // The sequence could not be stored, so the data tree names no second one.
  EXPECT_EQ(ReadFileText(Beside(".pul")), pulBefore);
  std::string listing;
  WalkedSamples(path, listing);
  EXPECT_NE(listing.find("tree .pul 1 1 1 1 1"), std::string::npos) << listing;
  EXPECT_NE(listing.find("tree .pgf 1 1 1 1"), std::string::npos) << listing;

  // The next sweep of that series is appended once the disk takes it again.
  RecordSweep(static_cast<void*>(Get_Tree(group, 2)), 1, 20);
  WalkedSamples(path, listing);
  EXPECT_NE(listing.find("tree .pul 1 1 2 3 3"), std::string::npos) << listing;
  EXPECT_NE(listing.find("tree .pgf 1 2 2 2"), std::string::npos) << listing;
}

TEST_F(StoredSet, RemovingASeriesRenumbersOnlyTheNumbersAboveIt) {
  gDeletedMethods.clear();
  Restore deletion(Hook_Delete_MethodProcs, RecordMethodDeletion);
  // Four series: sequences 1 to 4, method texts 1, 2, 1, 3 (the third shares the first's).
  const int32_t tags[] = {1, 2, 1, 3};
  std::vector<void*> series;
  for (int32_t tag : tags) {
    series.push_back(NewSeries());
    RecordSweep(series.back(), 1, 10);
    RecordSweep(series.back(), 1, 10);
    static_cast<SeriesRecord*>(series.back())->MethodTag = tag;
  }
  // A sweep of the last series that uses the first series' sequence.
  static_cast<SweepRecord*>(Get_Tree(series[3], 2))->StimCount = 1;

  ASSERT_TRUE(Remove_FileIO(series[1], true, false));  // sequence 2, method 2: named by no one else
  EXPECT_EQ(gDeletedMethods, std::vector<int32_t>{2});
  EXPECT_EQ(Entries_Tree(Trees().StimRoot), 3);
  auto stim = [&](int32_t s, int32_t w) { return static_cast<SweepRecord*>(Get_Tree(Get_Tree(group, s), w))->StimCount; };
  auto tag = [&](int32_t s) { return static_cast<SeriesRecord*>(Get_Tree(group, s))->MethodTag; };
  EXPECT_EQ(stim(1, 1), 1);
  EXPECT_EQ(stim(2, 1), 2);
  EXPECT_EQ(stim(3, 1), 3);
  EXPECT_EQ(stim(3, 2), 1);
  EXPECT_EQ(tag(1), 1);
  EXPECT_EQ(tag(2), 1);
  EXPECT_EQ(tag(3), 2);

  // The first series' sequence and method are named by the others: both stay.
  ASSERT_TRUE(Remove_FileIO(Get_Tree(group, 1), true, false));
  EXPECT_EQ(gDeletedMethods, std::vector<int32_t>{2});
  EXPECT_EQ(Entries_Tree(Trees().StimRoot), 3);
  EXPECT_EQ(stim(1, 1), 2);
  EXPECT_EQ(stim(2, 2), 1);
  EXPECT_EQ(tag(1), 1);
  EXPECT_EQ(tag(2), 2);
  // "FileFlush" 2 stores at once: the files follow.
  std::string listing;
  WalkedSamples(path, listing);
  EXPECT_NE(listing.find("tree .pul 1 1 2 4 4"), std::string::npos) << listing;
  EXPECT_NE(listing.find("tree .pgf 1 3 3 3"), std::string::npos) << listing;
}

TEST_F(StoredSet, RemovingTheOnlySeriesLeavesAnEmptyGroupAndRewindsTheData) {
  void* series = NewSeries();
  RecordSweep(series, 2, 30);
  ASSERT_GT(Trees().WritePosition, 256);
  ASSERT_TRUE(Remove_FileIO(series, false, false));
  EXPECT_EQ(Entries_Tree(Trees().DataRoot), 1);
  EXPECT_EQ(Entries_Tree(group), 0);
  EXPECT_EQ(Trees().WritePosition, 256);
  EXPECT_EQ(Entries_Tree(Trees().StimRoot), 0);
  EXPECT_TRUE(PulsedTreeIsEmpty_FileIO());
  EXPECT_EQ(static_cast<void*>(Trees().LastStart), group);
}

TEST_F(StoredSet, MarkedOnlyRemovalTakesTheMarkedTracesAlone) {
  void* series = NewSeries();
  void* sweep = RecordSweep(series, 3, 10);
  SetMark_Tree(Get_Tree(sweep, 2), true);
  State_StimBase.MarkedOnly = true;
  ASSERT_TRUE(Remove_FileIO(sweep, true, false));
  ASSERT_EQ(Entries_Tree(series), 1);
  EXPECT_EQ(Entries_Tree(sweep), 2);
  EXPECT_FALSE(GetMark_Tree(Get_Tree(sweep, 1)));
  EXPECT_FALSE(GetMark_Tree(Get_Tree(sweep, 2)));
  State_StimBase.MarkedOnly = false;
}

TEST_F(StoredSet, NonStoredRecordsAtTheGroupsEndGo) {
  void* series = NewSeries();
  RecordSweep(series, 1, 10);
  void* sweep = RecordSweep(series, 2, 10);
  SetStore_Tree(Get_Tree(sweep, 2), false);
  bool changed = false;
  Trees().LastSelection = static_cast<TreeNodeHeader*>(Get_Tree(sweep, 2));
  RemoveNonStored_FileIO(group, changed, true);
  EXPECT_TRUE(changed);
  EXPECT_EQ(Entries_Tree(sweep), 1);
  EXPECT_EQ(Entries_Tree(series), 2);

  // A last series not to be stored goes whole, with its sequence.
  void* second = NewSeries();
  RecordSweep(second, 1, 10);
  SetStore_Tree(second, false);
  changed = false;
  RemoveNonStored_FileIO(group, changed, true);
  EXPECT_EQ(Entries_Tree(group), 1);
  EXPECT_EQ(Entries_Tree(Trees().StimRoot), 1);
}

TEST_F(StoredSet, WithFileFlushZeroARemovalWaitsForTheNextStore) {
  Settings_Setup.FileFlush = 0;
  void* series = NewSeries();
  RecordSweep(series, 1, 10);
  RecordSweep(series, 1, 10);
  const std::string before = ReadFileText(Beside(".pul"));
  ASSERT_TRUE(Remove_FileIO(Get_Tree(series, 2), true, true));
  EXPECT_EQ(ReadFileText(Beside(".pul")), before);
  // The append that follows finds the files forgotten and stores them whole.
  RecordSweep(series, 1, 10);
  std::string listing;
  WalkedSamples(path, listing);
  EXPECT_NE(listing.find("tree .pul 1 1 1 2 2"), std::string::npos) << listing;
}

TEST_F(StoredSet, AByteSwappedCopyOpensReadOnlyAndReadsEqual) {
  struct Case {
    bool bundle;
  };
  for (const Case c : {Case{true}, Case{false}}) {
    SCOPED_TRACE(c.bundle ? "bundle" : "separate");
    const std::string name = c.bundle ? "Bundled" : "Separate";
    Settings_Setup.UseBundle = c.bundle;
    // A set of its own name per case, recorded and closed.
    CloseFiles_FileIO(false);
    const std::string setPath = folder / (name + ".dat");
    OpenNewSet(name + ".dat");
    expected.clear();
    void* series = NewSeries();
    RecordSweep(series, 2, 300);
    RecordSweep(series, 2, 301);
    CloseFiles_FileIO(true);

    const std::string swapped = folder / (name + "Swapped.dat");
    ASSERT_EQ(Walker("swap '" + setPath + "' '" + swapped + "'"), "written\n");
    std::string listing;
    EXPECT_EQ(WalkedSamples(swapped, listing), ExpectedSamples()) << listing;

    Assign_Strings(Settings_Setup.DataFile, ConstStringRef(swapped.c_str(), int32_t(swapped.size())));
    ASSERT_TRUE(OpenFiles_FileIO(true, false, ReadOnly_OpenKind, false));
    EXPECT_TRUE(NotebookHas(" \".pul\"-file swapped. "));
    std::vector<double> loaded;
    for (void* trace = SearchFirst_Tree(Trees().DataRoot, 4); trace != nullptr; trace = NextSister_Tree(trace)) {
      const std::vector<float> values = Samples(static_cast<TraceRecord*>(trace));
      loaded.insert(loaded.end(), values.begin(), values.end());
    }
    std::vector<double> wanted;
    for (double v : ExpectedSamples()) wanted.push_back(double(float(v)));
    EXPECT_EQ(loaded, wanted);
    CloseFiles_FileIO(false);
  }
}

TEST_F(StoredSet, AFailedBundleLeavesSeparateFilesAndSaysSo) {
  void* series = NewSeries();
  RecordSweep(series, 2, 100);
  State_StimBase.Interactive = true;
  gFailing = ".dat";
  {
    // The samples are all written; at close only the bundle's writes fail.
    FaultSeam seam(FailFilesEndingWith);
    CloseFiles_FileIO(true);
  }
  EXPECT_EQ(LastAlert(), "Data stored, but combining to bundle file failed !");
  EXPECT_TRUE(NotebookHas("Error storing \".pul\"-file: "));
  std::string listing;
  EXPECT_EQ(WalkedSamples(path, listing), ExpectedSamples());
  EXPECT_EQ(listing.rfind("kind DAT1", 0), 0u) << listing;
  EXPECT_TRUE(Exists(Beside(".pul")));
  EXPECT_TRUE(Exists(Beside(".pgf")));
}

TEST_F(StoredSet, ClosingASetWithLargeGapsCompactsItBeforeBundling) {
  // 140 traces of 80,000 bytes: a gap of 11.2 MB once their series goes.
  void* removed = NewSeries();
  RecordSweep(removed, 140, 40000);
  void* kept = NewSeries();
  RecordSweep(kept, 2, 100);
  ASSERT_TRUE(Remove_FileIO(removed, true, false));
  Trees().TracesDeleted = true;
  ASSERT_GT(Trees().WritePosition, 11200000);
  CloseFiles_FileIO(true);

  std::string listing;
  const std::vector<double> walked = WalkedSamples(path, listing);
  EXPECT_EQ(listing.rfind("kind DAT2", 0), 0u) << listing;
  std::vector<double> wanted;
  for (size_t t = 140; t < expected.size(); ++t) wanted.insert(wanted.end(), expected[t].begin(), expected[t].end());
  EXPECT_EQ(walked, wanted);
  EXPECT_LT(std::filesystem::file_size(path), 100000u);
}

namespace {
bool KeepStateTree() { return true; }
}  // namespace

TEST_F(StoredSet, AmplifierStatesAreStoredBeforeTheSeriesNamingThem) {
  Restore stateTree(Hook_UseStateTree_Amplifier, KeepStateTree);
  CloseFiles_FileIO(false);  // fresh trees, now with the amplifier-state tree
  OpenNewSet("Ampl.dat");
  const std::string setPath = folder / "Ampl.dat";
  const std::string amp = folder / "Ampl.amp";
  const std::string pul = folder / "Ampl.pul";
  ASSERT_NE(Trees().AmplTree, nullptr);
  RecordSweep(NewSeries(), 1, 30);
  std::string listing;
  WalkedSamples(setPath, listing);
  EXPECT_NE(listing.find("tree .amp 1 1 1"), std::string::npos) << listing;

  const std::string pulBefore = ReadFileText(pul);
  gFailing = ".amp";
  {
    FaultSeam seam(FailFilesEndingWith);
    RecordSweep(NewSeries(), 1, 30);
  }
  EXPECT_EQ(ReadFileText(pul), pulBefore);
  RecordSweep(static_cast<void*>(Get_Tree(group, 2)), 1, 30);
  CloseFiles_FileIO(true);
  EXPECT_EQ(WalkedSamples(setPath, listing), ExpectedSamples());
  EXPECT_NE(listing.find("tree .pul 1 1 2 3 3"), std::string::npos) << listing;
  EXPECT_NE(listing.find("tree .amp 1 2 2"), std::string::npos) << listing;
}

TEST_F(StoredSet, ALastGroupWhoseOnlySeriesIsNotStoredStaysOutOfTheFiles) {
  RecordSweep(NewSeries(), 1, 20);
  group = Group();
  void* unstored = NewSeries();
  RecordSweep(unstored, 1, 20);
  SetStore_Tree(unstored, false);
  DoUpdate_FileIO();
  std::string listing;
  WalkedSamples(path, listing);
  EXPECT_NE(listing.find("tree .pul 1 1 1 1 1"), std::string::npos) << listing;
  // In memory the group and its series stay, and the group keeps its flag.
  EXPECT_EQ(Entries_Tree(Trees().DataRoot), 2);
  EXPECT_EQ(Entries_Tree(group), 1);
  EXPECT_TRUE(GetStore_Tree(group));
}

TEST_F(StoredSet, CheckAppendStoresTheTreesWholeWhenASeriesCannotBeAppended) {
  char message[128] = "";
  EXPECT_FALSE(CheckAppend_FileIO(group, nullptr, message));
  EXPECT_STREQ(message, "CheckAppend: target = nil");
  void* first = NewSeries();
  EXPECT_TRUE(CheckAppend_FileIO(group, first, message));  // stored whole with its first sweep

  Settings_Setup.FileFlush = 0;
  RecordSweep(first, 1, 20);
  RecordSweep(first, 1, 20);
  ASSERT_TRUE(Remove_FileIO(Get_Tree(first, 2), true, false));  // forgets the stored files
  void* next = NewSeries();
  EXPECT_TRUE(CheckAppend_FileIO(group, next, message)) << message;
  EXPECT_TRUE(GetStore_Tree(next));
  std::string listing;
  WalkedSamples(path, listing);
  EXPECT_NE(listing.find("tree .pul 1 1 1 1 1"), std::string::npos) << listing;
}

TEST_F(StoredSet, AReplacedTraceRecordIsRewrittenInPlace) {
  void* series = NewSeries();
  void* sweep = RecordSweep(series, 2, 40);
  RecordSweep(series, 1, 40);
  const auto before = std::filesystem::file_size(Beside(".pul"));
  auto* trace = static_cast<TraceRecord*>(Get_Tree(sweep, 2));
  trace->DataScaler *= 2.0;
  ReplaceTrace_FileIO(trace);
  for (double& v : expected[1]) v *= 2.0;
  std::string listing;
  EXPECT_EQ(WalkedSamples(path, listing), ExpectedSamples()) << listing;
  EXPECT_EQ(std::filesystem::file_size(Beside(".pul")), before);
}

namespace {
// The data tree's own file cannot be made (a locked or full place).
int16_t RefuseSetPul(int16_t operation, const char* path) {
  const std::string p = path;
  return operation == CreateTemporaryOp_SysFiles && p.size() >= 7 && p.compare(p.size() - 7, 7, "Set.pul") == 0
             ? WriteProtected_SysFiles
             : 0;
}
}  // namespace

TEST_F(StoredSet, AFailedTreeFileMayGoToANewPathOrBeAborted) {
  State_StimBase.Interactive = true;
  void* series = NewSeries();
  {
    FaultSeam seam(RefuseSetPul);
    PushButton_UiResponder(4);  // "New Path" (item 1 is the message)
    PushPath_UiResponder(folder / "Elsewhere.pul");
    RecordSweep(series, 1, 10);
  }
  ASSERT_FALSE(Asked_UiResponder().empty());
  EXPECT_EQ(Asked_UiResponder().front().message.rfind("Error storing \".pul\"-file: ", 0), 0u);
  EXPECT_EQ(Asked_UiResponder().front().defaultButton, "New Path");
  EXPECT_TRUE(Exists(folder / "Elsewhere.pul"));
  EXPECT_FALSE(Exists(Beside(".pul")));
  EXPECT_TRUE(Exists(Beside(".pgf")));  // the other trees keep their own path

  {
    FaultSeam seam(RefuseSetPul);
    PushButton_UiResponder(2);  // "Abort"
    EXPECT_FALSE(DoStoreTreeFiles(false));
  }
  EXPECT_FALSE(Exists(Beside(".pul")));
}

// The trace compress command writes its samples behind the stored ones: into
// a raw data file cut short or replaced from a shell it writes nothing (the
// cut is not filled up with zeros to them), the alert names the file, and
// the trace keeps its samples.
TEST_F(StoredSet, CompressingATraceOfADataFileNoLongerOnDiskWritesNothing) {
  struct Case {
    const char* name;
    void (*change)(const std::string& dat);
    const char* message;
  };
  // Cut into the second sweep: the first one's samples are all there.
  constexpr int32_t Points = 40;
  constexpr int64_t Cut = HeaderSize_DataFile + 2 * Points + 10;
  const Case cases[] = {
      {"Cut", [](const std::string& dat) { std::filesystem::resize_file(dat, Cut); },
       "The data file was cut short on disk: nothing more is stored into it, and the set's trees are kept as "
       "separate files."},
      {"Replaced",
       [](const std::string& dat) {
         WriteFileText(dat + ".new", "another file");
         std::filesystem::rename(dat + ".new", dat);
       },
       "The data file is gone from its place on disk (removed, moved or replaced): nothing more is stored into "
       "it, and the set's trees are kept as separate files."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CloseFiles_FileIO(false);
    const std::string dat = folder / (std::string(c.name) + ".dat");
    OpenNewSet(std::string(c.name) + ".dat");
    void* series = NewSeries();
    auto* first = static_cast<TraceRecord*>(Get_Tree(RecordSweep(series, 1, Points), 1));
    RecordSweep(series, 1, Points);
    c.change(dat);
    const std::string changed = ReadFileText(dat);
    const TraceRecord before = *first;
    const size_t earlier = NotebookLines().size();

    EXPECT_FALSE(CompressTrace_DataFile(first, 2));
    EXPECT_EQ(ReadFileText(dat), changed);
    EXPECT_EQ(first->FileOffset, before.FileOffset);
    EXPECT_EQ(first->DataPoints, Points);
    EXPECT_TRUE(LostOnDisk_DataFile);
    EXPECT_FALSE(Storing_FileIO());
    const std::vector<std::string> lines = NotebookLines();
    int32_t said = 0;
    std::string notebook;
    for (size_t n = earlier; n < lines.size(); ++n) {
      notebook += lines[n] + "\n";
      // The file is named on the message's next line.
      if (lines[n].find(c.message) != std::string::npos && n + 1 < lines.size() &&
          lines[n + 1] == "File: \"" + dat + "\"")
        ++said;
    }
    EXPECT_EQ(said, 1) << notebook;
  }
}

TEST_F(StoredSet, TheWalkerReadsASetConvertedToBigEndian) {
  void* series = NewSeries();
  RecordSweep(series, 2, 250);
  RecordSweep(series, 2, 251);
  ASSERT_TRUE(ConvertToPPC_DataFile());
  for (void* t = SearchFirst_Tree(Trees().DataRoot, 4); t != nullptr; t = NextSister_Tree(t))
    EXPECT_EQ(static_cast<TraceRecord*>(t)->DataKind & LittleEndian_Pulsed, 0);
  CloseFiles_FileIO(true);
  std::string listing;
  EXPECT_EQ(WalkedSamples(path, listing), ExpectedSamples()) << listing;
}

namespace {

// A disk that takes the given number of writes more, then no byte.
std::atomic<int32_t> gWritesLeft{0};
int16_t FillsUp(int16_t operation, const char*) {
  if (operation != WriteOp_SysFiles) return 0;
  return gWritesLeft.fetch_sub(1) > 0 ? NoErr_SysFiles : DiskFull_SysFiles;
}

// Every file of the folder whose name begins with prefix, with its bytes.
std::map<std::string, std::string> FilesOf(const IOTestFolder& folder, const std::string& prefix) {
  std::map<std::string, std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(folder.Root())) {
    const std::string name = entry.path().filename().string();
    if (name.rfind(prefix, 0) == 0 || name.rfind(".quorix.", 0) == 0) files[name] = ReadFileText(entry.path().string());
  }
  return files;
}

}  // namespace

// The raw data file removed, moved, replaced or cut short from a shell while
// the set is open: the next write notices it and writes nothing into it, the
// alert names it, storing stops, and the close keeps the trees as separate
// files (with every sweep stored before) rather than bundling them into a
// file nobody will find again and deleting them.
TEST_F(StoredSet, ADataFileGoneFromDiskKeepsTheTreesAsSeparateFiles) {
  struct Case {
    const char* name;
    void (*change)(const std::string& dat);
    const char* message;
  };
  constexpr char gone[] = "The data file is gone from its place on disk (removed, moved or replaced): nothing more is "
                          "stored into it, and the set's trees are kept as separate files.";
  constexpr char cut[] = "The data file was cut short on disk: nothing more is stored into it, and the set's trees "
                         "are kept as separate files.";
  const Case cases[] = {
      {"Removed", [](const std::string& dat) { std::filesystem::remove(dat); }, gone},
      {"Moved", [](const std::string& dat) { std::filesystem::rename(dat, dat + ".old"); }, gone},
      {"Replaced",
       [](const std::string& dat) {
         WriteFileText(dat + ".new", "another file");
         std::filesystem::rename(dat + ".new", dat);
       },
       gone},
      {"Cut", [](const std::string& dat) { std::filesystem::resize_file(dat, HeaderSize_DataFile); }, cut},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CloseFiles_FileIO(false);
    const std::string dat = folder / (std::string(c.name) + ".dat");
    const std::string base = dat.substr(0, dat.size() - 4);
    OpenNewSet(std::string(c.name) + ".dat");
    void* series = NewSeries();
    RecordSweep(series, 1, 40);  // stores the trees whole
    RecordSweep(series, 1, 40);  // appended
    c.change(dat);
    const std::string datAfterChange = std::filesystem::exists(dat) ? ReadFileText(dat) : "";

    // The next sweep's samples are refused, and so is everything after them.
    void* sweep = Sweep(series);
    TraceRecord* trace = Trace(sweep, 1);
    std::vector<float> values(40, 1.0f);
    trace->DataPoints = trace->LoadedPoints = 40;
    trace->SampleBuffer = values.data();
    EXPECT_FALSE(StoreTrace_DataFile(trace, 0, false, true));
    EXPECT_FALSE(StoreTrace_DataFile(trace, 0, false, true));
    trace->SampleBuffer = nullptr;
    EXPECT_TRUE(LostOnDisk_DataFile);
    EXPECT_FALSE(Storing_FileIO());
    std::string notebook;
    int32_t said = 0;
    const std::vector<std::string> lines = NotebookLines();
    for (size_t n = 0; n < lines.size(); ++n) {
      notebook += lines[n] + "\n";
      // The file is named on the message's next line.
      if (lines[n].find(c.message) != std::string::npos && n + 1 < lines.size() &&
          lines[n + 1] == "File: \"" + dat + "\"")
        ++said;
    }
    EXPECT_EQ(said, 1) << notebook;
    SetStore_Tree(sweep, false);

    CloseFiles_FileIO(true);
    for (const char* extension : {".pul", ".pgf", ".mrk"}) EXPECT_TRUE(Exists(base + extension)) << extension;
    // Nothing was written into or behind the file: a file cut short is not
    // filled up with zeros to where its samples were.
    EXPECT_EQ(std::filesystem::exists(dat) ? ReadFileText(dat) : "", datAfterChange);
    // The stored trees still name the two sweeps recorded before.
    TreeDescriptor* tree = Define_PulsedFile("Kept.VN");
    int32_t levels = 0;
    int32_t sizes[8] = {};
    void* root = nullptr;
    ASSERT_EQ(Load_TreeFiles(ConstStringRef((base + ".pul").c_str(), int32_t(base.size() + 4)), nullptr, tree, levels,
                             sizes, root),
              0);
    EXPECT_EQ(Entries_Tree(Get_Tree(Get_Tree(root, 1), 1)), 2);
    Shutdown_Tree(tree);
  }
}

// A quit at a disk that fills up at any write of its store leaves each file
// of the set as it was or as the store makes it, never half-written: the
// bundle that does not fit is cut off the raw data file again, and the
// separate files are replaced only whole. Without the bundle the quit stores
// the trees whole once more, the same bytes the appends left.
TEST_F(StoredSet, AQuitAtAFullDiskLeavesEveryFileOldOrNew) {
  for (const bool bundle : {true, false}) {
    SCOPED_TRACE(bundle ? "bundle" : "separate files");
    Settings_Setup.UseBundle = bundle;
    bool bundled = false;
    for (int32_t writes = 0; !bundled && writes < 100; ++writes) {
      SCOPED_TRACE(writes);
      CloseFiles_FileIO(false);
      const std::string name = (bundle ? "Bundle" : "Separate") + std::to_string(writes);
      const std::string dat = folder / (name + ".dat");
      OpenNewSet(name + ".dat");
      expected.clear();
      void* series = NewSeries();
      RecordSweep(series, 2, 60);
      RecordSweep(NewSeries(), 1, 60);
      const auto before = FilesOf(folder, name + ".");
      gWritesLeft = writes;
      {
        FaultSeam seam(FillsUp);
        Shutdown_FileIO();
      }
      const auto after = FilesOf(folder, name + ".");
      bundled = ReadFileText(dat).substr(0, 4) == "DAT2";
      if (bundled) {
        // New: the bundle holds every sweep, and the separate files are gone.
        std::string listing;
        EXPECT_EQ(WalkedSamples(dat, listing), ExpectedSamples()) << listing;
        EXPECT_EQ(after.size(), 1u) << ::testing::PrintToString(after);
      } else {
        // Old: every file as it was before the quit, nothing left beside them.
        EXPECT_EQ(after, before);
      }
    }
    EXPECT_EQ(bundled, bundle);
  }
}

namespace {

// Per series of a ".pul" file as the program wrote it (host order): the
// sweep count its record names and the sweeps its tree there holds.
std::vector<std::pair<int32_t, int32_t>> NamedAndHeld(const std::string& pul) {
  const std::string data = ReadFileText(pul);
  auto word = [&](size_t at) {
    int32_t v = 0;
    if (at + 4 <= data.size()) std::memcpy(&v, data.data() + at, 4);
    return v;
  };
  const int32_t levels = word(4);
  std::vector<int32_t> sizes;
  for (int32_t i = 0; i < levels; ++i) sizes.push_back(word(8 + 4 * size_t(i)));
  std::vector<std::pair<int32_t, int32_t>> series;
  size_t at = 8 + 4 * size_t(levels);
  std::function<void(int32_t)> walk = [&](int32_t level) {
    const size_t image = at;
    at += size_t(sizes[size_t(level)]);
    const int32_t children = word(at);
    at += 4;
    if (level == 2) series.emplace_back(word(image + 120), children);
    for (int32_t i = 0; i < children && at < data.size(); ++i) walk(level + 1);
  };
  if (levels == 5) walk(0);
  return series;
}

}  // namespace

// The series record on disk names the sweeps the tree there holds, whatever
// the series shows in memory (a running series its sequence's count), through
// every way the sweeps reach the file: appended one by one and several at
// once, a failed append, the series rewritten, a sweep removed, the trees
// stored whole and appended to after.
TEST_F(StoredSet, TheSeriesOnDiskNamesTheSweepsItsTreeHolds) {
  using Counts = std::vector<std::pair<int32_t, int32_t>>;
  const std::string pul = Beside(".pul");
  void* series = NewSeries();
  auto* record = static_cast<SeriesRecord*>(series);
  // The sweeps of the running series are written as recording writes them.
  auto write = [&](int32_t sweeps) {
    for (int32_t n = 0; n < sweeps; ++n) RecordSweep(series, 1, 20, false);
    record->NumberSweeps = 1000;
    AppendRecorded_FileIO(group, series);
  };
  for (int32_t n = 1; n <= 3; ++n) {
    write(1);
    EXPECT_EQ(NamedAndHeld(pul), (Counts{{n, n}})) << "sweep " << n;
    EXPECT_EQ(record->NumberSweeps, 1000);
  }

  // Two sweeps written at once, on a disk with room for only one of them:
  // the file stays as it was; once there is room, both go.
  const std::string before = ReadFileText(pul);
  {
    // A sweep with one trace takes a sweep and a trace record, each with its count.
    const rlim_t oneSweep = (288 + 4) + (512 + 4);
    FileSizeLimit limit(before.size() + oneSweep + 100);
    write(2);
  }
  EXPECT_TRUE(NotebookHas("Tree.Store - write error (4)")) << NotebookLines().back();
  EXPECT_EQ(ReadFileText(pul), before);
  write(0);
  EXPECT_EQ(NamedAndHeld(pul), (Counts{{5, 5}}));

  // The series rewritten with its newest sweep and one sweep left out.
  void* newest = RecordSweep(series, 1, 20, false);
  SetStore_Tree(Get_Tree(series, 2), false);
  record->NumberSweeps = 1000;
  AppendSweep_FileIO(group, series, newest, true);
  EXPECT_EQ(NamedAndHeld(pul), (Counts{{5, 5}}));
  SetStore_Tree(Get_Tree(series, 2), true);

  // A sweep removed: the trees are stored whole, and appended to after.
  ASSERT_TRUE(Remove_FileIO(Get_Tree(series, 3), true, false));
  EXPECT_EQ(NamedAndHeld(pul), (Counts{{5, 5}}));
  write(1);
  EXPECT_EQ(NamedAndHeld(pul), (Counts{{6, 6}}));

  // Stored whole, then a sweep appended and a second series begun.
  DoUpdate_FileIO();
  EXPECT_EQ(NamedAndHeld(pul), (Counts{{6, 6}}));
  write(1);
  EXPECT_EQ(NamedAndHeld(pul), (Counts{{7, 7}}));
  series = NewSeries();
  record = static_cast<SeriesRecord*>(series);
  write(1);
  write(1);
  EXPECT_EQ(NamedAndHeld(pul), (Counts{{7, 7}, {2, 2}}));
  EXPECT_EQ(record->NumberSweeps, 1000);
}
