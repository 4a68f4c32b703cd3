#pragma once
// Experiment sets written the way this program lays them out, for tests, the
// end-to-end fixture and the fuzz seeds: a data tree of one group, series and
// two sweeps of one trace each (four int16 samples after the header, shared by
// both traces) and a stimulus tree of one sequence; as separate files or as a
// bundle. The record modules (stimulus, data tree, raw data file) must be
// initialised first.

#include <cstring>
#include <string>

#include "datafiles/DataFile.h"
#include "datafiles/Pulsed.h"
#include "datafiles/PulsedFile.h"
#include "platform/sys/SysServices.h"
#include "stimulus/Stim.h"
#include "stimulus/StimFile.h"
#include "storage/IOBytes.h"
#include "storage/Tree.h"
#include "storage/TreeFiles.h"

namespace test_sets {

constexpr int16_t Samples[4] = {-3, 7, 12, 1};

inline ConstStringRef Ref(const std::string& s) { return ConstStringRef(s.c_str(), int32_t(s.size())); }

struct TestSet {
  TreeDescriptor* pul = nullptr;
  TreeDescriptor* stim = nullptr;
  SeriesRecord* series = nullptr;

  // Buffer names carry tag, so several sets can live side by side.
  explicit TestSet(const std::string& tag) {
    pul = Define_PulsedFile(Ref("TestSetPul" + tag + ".VN"));
    stim = Define_StimFile(Ref("TestSetStim" + tag + ".VN"));
    auto* root = static_cast<DataRootRecord*>(Create_Tree(pul, nullptr));
    root->Version = Version_Pulsed;
    root->RootFlags = AllRepairs_Pulsed;
    auto* group = static_cast<GroupRecord*>(Create_Tree(pul, root));
    Assign_Strings(group->Label, "E-1");
    series = static_cast<SeriesRecord*>(Create_Tree(pul, group));
    Assign_Strings(series->Label, "IV");
    for (int n = 1; n <= 2; ++n) {
      auto* sweep = static_cast<SweepRecord*>(Create_Tree(pul, series));
      sweep->StimCount = 1;
      sweep->SweepCount = n;
      auto* trace = static_cast<TraceRecord*>(Create_Tree(pul, sweep));
      trace->FileOffset = HeaderSize_DataFile;
      trace->DataPoints = 4;
      trace->DataFormat = 0;
      trace->DataKind = IsLittleEndian() ? LittleEndian_Pulsed : 0;
      trace->DataScaler = 1.0;
      trace->ADChannel = 1;
      trace->TraceCount = 1;
    }
    auto* stimRoot = static_cast<StimRootRecord*>(Create_Tree(stim, nullptr));
    stimRoot->Version = Version_StimFile;
    auto* sequence = static_cast<StimulationRecord*>(Create_Tree(stim, stimRoot));
    Assign_Strings(sequence->EntryName, "IV");
    sequence->SampleInterval = 1.0e-4;
  }
  ~TestSet() {
    Shutdown_Tree(pul);
    Shutdown_Tree(stim);
  }
  TestSet(const TestSet&) = delete;
  TestSet& operator=(const TestSet&) = delete;

  DataRootRecord* Root() const { return static_cast<DataRootRecord*>(GetRoot_Tree(pul)); }
  TraceRecord* Trace(int sweep) const { return static_cast<TraceRecord*>(Get_Tree(Get_Tree(series, sweep), 1)); }

  // A raw data file with a "DAT1" header and the samples; open for more.
  static bool CreateDat(const std::string& path, ByteFile& file) {
    file = ByteFile{-1, nullptr, 0, false};
    if (!Open_IOBytes(Ref(path), nullptr, 59, file)) return false;
    DataFileHeader header{};
    int32_t count = int32_t(sizeof Samples);
    return WriteHeader_DataFile(header, file, true, false) && SetPosition_IOBytes(file, 0, HeaderSize_DataFile) &&
           Write_IOBytes(file, count, Samples);
  }

  // base + ".dat" with ".pul" and ".pgf" beside it.
  bool WriteSeparate(const std::string& base) const {
    ByteFile file;
    const bool made = CreateDat(base + ".dat", file);
    Close_IOBytes(file);
    return made && Store_TreeFiles(Ref(base + ".pul"), nullptr, pul, true) == 0 &&
           Store_TreeFiles(Ref(base + ".pgf"), nullptr, stim, true) == 0;
  }

  // path: a "DAT2" raw data file holding both trees after its samples; the
  // header written is returned.
  DataFileHeader WriteBundle(const std::string& path) const {
    DataFileHeader header{};
    ByteFile file;
    if (!CreateDat(path, file)) return header;
    std::memcpy(header.Signature, "DAT2", 4);
    header.Items = BundleItems_DataFile;
    int32_t at = HeaderSize_DataFile + int32_t(sizeof Samples);
    header.Item[DatItem_DataFile] = {HeaderSize_DataFile, int32_t(sizeof Samples), ".dat"};
    int32_t length = 0;
    StoreToBundle_TreeFiles(file, at, pul, length);
    header.Item[PulItem_DataFile] = {at, length, ".pul"};
    at += length;
    StoreToBundle_TreeFiles(file, at, stim, length);
    header.Item[PgfItem_DataFile] = {at, length, ".pgf"};
    WriteHeader_DataFile(header, file, false, false);
    Close_IOBytes(file);
    return header;
  }
};

}  // namespace test_sets
