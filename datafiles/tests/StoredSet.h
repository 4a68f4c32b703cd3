#pragma once
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "datafiles/AmplTree.h"
#include "datafiles/AmplTreeFile.h"
#include "datafiles/FileIO.h"
#include "datafiles/PulsedFile.h"
#include "stimulus/StimFile.h"
#include "datafiles/SafetyNet.h"
#include "datafiles/tests/ReplaySet.h"

// A new read-write set that records as acquisition does: sweep by sweep,
// samples stored as int16 and the trees appended after every sweep
// ("FileFlush" 2). What was stored is kept to compare with what the walker
// finds.
class StoredSet : public ReplaySet {
 protected:
  static constexpr double Scaler = 1.0 / 3200.0;

  void SetUp() override {
    // The trees' file layouts, before the set's trees are made with them.
    InitModule_Pulsed();
    InitModule_PulsedFile();
    InitModule_StimFile();
    InitModule_AmplTree();
    InitModule_AmplTreeFile();
    ReplaySet::SetUp();
    TreeHandle& h = Trees();
    h.FileKind = PlainKind_DataFile;
    h.Native = true;
    State_StimBase.StoreData = true;
    State_StimBase.Interactive = false;
    Settings_Setup.FileFlush = 2;
    Settings_Setup.UseBundle = true;
    group = Trees().Group;
  }
  void TearDown() override {
    Delete_SafetyNet(false);
    ReplaySet::TearDown();
  }

  // A fresh set named name in the folder, open read-write as a new set is.
  void OpenNewSet(const std::string& name) {
    TreeHandle& h = Trees();
    const std::string setPath = folder / name;
    Assign_Strings(h.FilePath, ConstStringRef(setPath.c_str(), int32_t(setPath.size())));
    ASSERT_TRUE(Open_IOBytes(h.FilePath, nullptr, ModeRead_IOBase | ModeWrite_IOBase | ModeCreate_IOBase, h.DataFile));
    DataFileHeader header{};
    ASSERT_TRUE(WriteHeader_DataFile(header, h.DataFile, true, false));
    h.WritePosition = HeaderSize_DataFile;
    h.ReadWrite = true;
    h.FileKind = PlainKind_DataFile;
    State_StimBase.StoreData = true;
    group = h.Group;
  }

  // A new series in the set's last group with its own stimulation record,
  // and its amplifier states when the set keeps them.
  void* NewSeries() {
    const int32_t stim = AddSequence(1, 1);
    void* series = Series(group, "", stim);
    TreeHandle& h = Trees();
    if (h.AmplTree != nullptr) {
      auto* states = static_cast<AmplSeriesRecord*>(Create_Tree(h.AmplTree, h.AmplRoot));
      states->SeriesNumber = Entries_Tree(h.AmplRoot);
      Create_Tree(h.AmplTree, states);
      static_cast<SeriesRecord*>(series)->AmplStateSeries = states->SeriesNumber;
    }
    return series;
  }

  // The samples of the trace numbered index (from 0, over the whole set):
  // values as acquired, stored as the int16 samples keep them. They run past
  // the int16 range at both ends, so the stored samples saturate.
  static void Values(int32_t index, int32_t points, std::vector<float>& values, std::vector<double>& stored) {
    values.assign(static_cast<size_t>(points), 0.0f);
    stored.assign(static_cast<size_t>(points), 0.0);
    for (int32_t i = 0; i < points; ++i) {
      const int32_t raw = (i * 977 + index * 7919) % 80000 - 40000;
      values[size_t(i)] = float(raw * Scaler);
      stored[size_t(i)] = std::clamp(raw, -32768, 32767) * Scaler;
    }
  }

  // One sweep of traces int16 samples each, stored and appended as
  // acquisition does after every sweep (append), or left for a later write
  // of several sweeps at once.
  void* RecordSweep(void* series, int32_t traces, int32_t points, bool append = true) {
    void* sweep = Sweep(series);
    for (int32_t t = 0; t < traces; ++t) {
      void* record = nullptr;
      EXPECT_TRUE(AddTrace_TreeTools(Trees().DataTree, sweep, record, 0));
      auto* trace = static_cast<TraceRecord*>(record);
      std::vector<float> values;
      std::vector<double> stored;
      Values(int32_t(expected.size()), points, values, stored);
      trace->DataFormat = 0;
      trace->DataScaler = trace->DataFactor = Scaler;
      trace->DataPoints = trace->LoadedPoints = points;
      trace->SampleBuffer = values.data();
      EXPECT_TRUE(StoreTrace_DataFile(trace, 0, false, true));
      trace->SampleBuffer = nullptr;
      trace->LoadedPoints = 0;
      expected.push_back(stored);
    }
    if (append) AppendSweep_FileIO(group, series, sweep, false);
    return sweep;
  }

  // dat_walker.py with its arguments; its printed lines.
  static std::string Walker(const std::string& arguments) {
    const std::string script =
        (std::filesystem::path(QUORIX_TEST_DATA) / "../dat_walker.py").lexically_normal().string();
    FILE* pipe = popen(("/usr/bin/python3 '" + script + "' " + arguments + " 2>&1").c_str(), "r");
    std::string text;
    char chunk[1024];
    size_t n;
    while (pipe != nullptr && (n = fread(chunk, 1, sizeof chunk, pipe)) > 0) text.append(chunk, n);
    if (pipe != nullptr) pclose(pipe);
    return text;
  }

  // The samples the walker decoded from the set at setPath, trace after trace.
  std::vector<double> WalkedSamples(const std::string& setPath, std::string& listing) {
    const std::string out = folder / "samples.f64";
    listing = Walker("decode '" + setPath + "' '" + out + "'");
    std::ifstream in(out, std::ios::binary);
    std::vector<double> samples;
    double value;
    while (in.read(reinterpret_cast<char*>(&value), sizeof value)) samples.push_back(value);
    return samples;
  }

  std::vector<double> ExpectedSamples() const {
    std::vector<double> all;
    for (const auto& trace : expected) all.insert(all.end(), trace.begin(), trace.end());
    return all;
  }

  // Two series of three sweeps, two traces each, recorded and closed; the
  // walker finds the set of that kind with exactly the samples stored.
  void CheckRecordedSet(const std::string& kind, bool bundle) {
    for (int32_t s = 0; s < 2; ++s) {
      void* series = NewSeries();
      for (int32_t w = 0; w < 3; ++w) RecordSweep(series, 2, 500 + 100 * s + w);
    }
    CloseFiles_FileIO(true);
    std::string listing;
    const std::vector<double> samples = WalkedSamples(path, listing);
    EXPECT_EQ(listing.rfind(kind, 0), 0u) << listing;
    size_t traces = 0;
    for (size_t at = 0; (at = listing.find("\ntrace ", at)) != std::string::npos; ++at) ++traces;
    EXPECT_EQ(traces, 12u) << listing;
    // A root, one group, two series, six sweeps, twelve traces; two sequences.
    EXPECT_NE(listing.find("tree .pul 1 1 2 6 12"), std::string::npos) << listing;
    EXPECT_NE(listing.find("tree .pgf 1 2 2 2"), std::string::npos) << listing;
    EXPECT_EQ(samples, ExpectedSamples());
    // A bundle holds the trees; separate files stay only without it.
    EXPECT_EQ(Exists(Beside(".pul")), !bundle);
    EXPECT_EQ(Exists(Beside(".pgf")), !bundle);
    EXPECT_EQ(Exists(Beside(".mrk")), !bundle);
    EXPECT_FALSE(Exists(Beside(".onl")));  // an analysis tree without methods is never stored
  }

  static bool Exists(const std::string& name) { return std::filesystem::exists(name); }
  std::string Beside(const char* extension) const {
    return path.substr(0, path.size() - 4) + extension;
  }

  void* group = nullptr;
  std::vector<std::vector<double>> expected;
};
