#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "datafiles/tests/ReplaySet.h"
#include "display/Display.h"
#include "export/ExpBase.h"
#include "export/ExpPrinter.h"
#include "export/Export.h"
#include "export/MatFile.h"
#include "platform/sys/tests/Restore.h"
#include "runtime/TermIO.h"
#include "stimulus/Stim.h"
#include "storage/IOBase.h"

// An open data set as ReplaySet makes it, with the display's drawing and
// look-ups installed (headless: traces are loaded, nothing is drawn) and the
// export set up as the Replay menu calls it, without dialogs. The program's
// records and the writers' settings a case changes go back to what they were
// when it ends: the cases of the program share one process, and a GLP mode or
// a line end left behind would reach the writers' own cases.
class ExportSet : public ReplaySet {
 private:
  Restore<ConfigurationRecord> settings_{Settings_Setup};
  Restore<ProgramState> state_{State_StimBase};
  Restore<uint8_t> lineEnd_{LineEndMode_IOBase};
  Restore<bool> echo_{EchoToStdout_TermIO};
  Restore<bool> pageSetUp_{PropertiesSet_ExpPrinter};
  Restore<bool> matError_{Error_MatFile};

 protected:
  void SetUp() override {
    ReplaySet::SetUp();
    InstallLookups_Display();
    InitAllModules_Export();
    ConfigurationRecord& c = Settings_Setup;
    for (int32_t i = 0; i < DisplaySlots_Setup; ++i) c.DrawKind[i] = Show_Display;
    c.StartTime = 0.0;
    c.EndTime = 1.0;
    c.ExportSweep = true;
    c.ExportTarget = ASCII_Export;
    c.ASCIIHeaders = true;
    c.ASCIISeparator[0] = ',';
    c.ASCIISeparator[1] = ' ';
    c.OverlayTraces = true;
    LineEndMode_IOBase = 2;
    State_StimBase.Interactive = false;
    State_StimBase.DisplayPage = 1.0;
    AutoOverwrite_ExpBase = true;
    Assign_Strings(Trees().FileName, "Set");
  }
  void TearDown() override {
    InitModule_ExpBase();
    ReplaySet::TearDown();
  }

  // A sequence whose first channel steps from low (the first samples
  // samples at 1 ms) to high for the rest of the sweep.
  int32_t StepSequence(double low, double high, int32_t samples, double highDuration = 1.0) {
    const int32_t n = AddSequence(1, 3);
    auto* seq = Sequence_Stim(Trees().StimRoot, n);
    seq->SampleInterval = 1e-3;
    seq->DataStartSegment = 1;
    StimChannelRecord* channel = Channel_Stim(seq, 1);
    channel->DacMode = 1;
    StimSegmentRecord* first = Segment_Stim(channel, 1);
    first->SegmentClass = 0;
    first->StoreKind = Stored_Stim;
    first->Voltage = low;
    first->Duration = samples * 1e-3;
    first->DeltaTFactor = first->DeltaVFactor = 1.0;
    auto* second = static_cast<StimSegmentRecord*>(Create_Tree(Trees().StimTree, channel));
    second->SegmentClass = 0;
    second->StoreKind = Stored_Stim;
    second->Voltage = high;
    second->Duration = highDuration;
    second->DeltaTFactor = second->DeltaVFactor = 1.0;
    return n;
  }
  // A series shown 1 s (1000 samples) per page, named label.
  void* PagedSeries(void* group, int32_t stim, double pageWidth = 1.0) {
    void* series = Series(group, "", stim);
    static_cast<SeriesRecord*>(series)->PageWidth = pageWidth;
    return series;
  }
  TraceRecord* Named(TraceRecord* t, const char* label, const char* yUnit = "A") {
    Assign_Strings(t->Label, ConstStringRef(label, int32_t(std::strlen(label))));
    Assign_Strings(t->YUnit, ConstStringRef(yUnit, int32_t(std::strlen(yUnit))));
    Assign_Strings(t->XUnit, "s");
    return t;
  }
  // A trace stored as 2-byte integers with that scaler.
  TraceRecord* Int16Trace(void* sweep, int32_t displayIndex, std::vector<float> values, double scaler) {
    void* record = nullptr;
    EXPECT_TRUE(AddTrace_TreeTools(Trees().DataTree, sweep, record, 0));
    auto* t = static_cast<TraceRecord*>(record);
    t->DisplayIndex = displayIndex;
    t->DAChannel = 1;
    t->XInterval = 1e-3;
    t->DataFormat = 0;
    t->DataScaler = t->DataFactor = scaler;
    t->DataPoints = t->LoadedPoints = int32_t(values.size());
    t->SampleBuffer = values.data();
    EXPECT_TRUE(StoreTrace_DataFile(t, 0, false, true));
    t->SampleBuffer = nullptr;
    t->LoadedPoints = 0;
    return t;
  }
  // Exports node's target to path in the configured format.
  void Export(void* node, const std::string& target) {
    Select(node);
    Assign_Strings(FileName_ExpBase, ConstStringRef(target.c_str(), int32_t(target.size())));
    DoExport_Export();
  }
  static std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // Files in the folder whose name starts with "." (a whole-file save's temporaries).
  std::vector<std::string> Hidden() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder.Root()))
      if (entry.path().filename().string()[0] == '.') names.push_back(entry.path().filename().string());
    return names;
  }
};
