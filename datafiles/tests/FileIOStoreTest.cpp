#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include "datafiles/FileIO.h"
#include "datafiles/PulsedFile.h"
#include "datafiles/tests/StoredSet.h"
#include "platform/sys/SysFiles.h"
#include "storage/TreeFiles.h"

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
  gReserve = folder / "SafetyNet";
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
  Hook_Delete_MethodProcs = RecordMethodDeletion;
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
