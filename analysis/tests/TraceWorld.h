#pragma once
// A sweep of in-memory traces with the stimulus sequence that recorded it,
// for the trace measurements: one channel driving and recording, its
// segments of given durations and amplitudes, the analysed segment its
// relevant Y segment. No data file: the traces hold their samples.

#include <cstring>
#include <utility>
#include <vector>

#include "datafiles/Pulsed.h"
#include "runtime/Buffer.h"
#include "runtime/TermIO.h"
#include "stimulus/PgfPool.h"
#include "stimulus/Stim.h"
#include "stimulus/StimDecode.h"
#include "stimulus/StimFile.h"
#include "storage/Setup.h"
#include "storage/StimBase.h"
#include "storage/Tree.h"

class TraceWorld {
 public:
  // segments: (duration s, amplitude); relevant: the analysed segment.
  void Make(const std::vector<std::pair<double, double>>& segments, int32_t relevant, int32_t scratchReals = 400000) {
    InitModule_Buffer();
    InitModule_TermIO();
    EchoToStdout_TermIO = false;
    InitModule_StimBase();
    std::memset(&Settings_Setup, 0, sizeof Settings_Setup);
    InitModule_Stim();
    InitModule_StimDecode();
    InitModule_Pulsed();
    heap = Create_Buffer("ScratchHeap.VN", BufferOrganization::heap);
    State_StimBase.ScratchHeap = heap;
    State_StimBase.ScratchSize = scratchReals * 4;
    Allocate_Buffer(heap, State_StimBase.ScratchSize, State_StimBase.ScratchVector);
    stimTree = Define_StimFile("TraceWorldStim.VN");
    auto* stimRoot = static_cast<StimRootRecord*>(Create_Tree(stimTree, nullptr));
    FillDefaultRoot_PgfPool(stimRoot);
    stimulation = static_cast<StimulationRecord*>(Create_Tree(stimTree, stimRoot));
    FillDefaultStimulation_PgfPool(stimulation, "Measure");
    stimulation->DataStartSegment = 0;
    stimulation->NumberLeaks = 0;
    channel = static_cast<StimChannelRecord*>(Create_Tree(stimTree, stimulation));
    FillDefaultChannel_PgfPool(channel);
    channel->DacMode = ModeAnalog_Stim;
    channel->DacChannel = 0;
    channel->StimToDac = 0;
    channel->Holding = 0.0;
    channel->RelevantYSegment = relevant;
    channel->RelevantXSegment = relevant;
    Assign_Strings(channel->DacUnit, "V");
    for (auto [duration, amplitude] : segments) {
      auto* g = static_cast<StimSegmentRecord*>(Create_Tree(stimTree, channel));
      FillDefaultStimSegment_PgfPool(stimulation, g);
      g->Duration = duration;
      g->Voltage = amplitude;
      g->DurationIncMode = 0;
      g->VoltageIncMode = 0;
    }
    dataTree = Define_Tree("TraceWorldData.VN", Levels_Pulsed, RamSizes_Pulsed, RamSizes_Pulsed, nullptr, nullptr,
                           nullptr);
    void* root = Create_Tree(dataTree, nullptr);
    void* group = Create_Tree(dataTree, root);
    series = static_cast<SeriesRecord*>(Create_Tree(dataTree, group));
    sweep = static_cast<SweepRecord*>(Create_Tree(dataTree, series));
    sweep->SweepCount = 1;
    sweep->StimCount = 1;
  }
  void Free() {
    Shutdown_Tree(dataTree);
    Shutdown_Tree(stimTree);
    Delete_Buffer(heap);
    State_StimBase.ScratchHeap = nullptr;
    State_StimBase.ScratchVector = nullptr;
    State_StimBase.ScratchSize = 0;
  }

  // Trace count n (the sweep's n-th trace) holding samples at interval dt.
  TraceRecord* AddTrace(const std::vector<float>& values, double dt, const char* yUnit = "A") {
    auto* t = static_cast<TraceRecord*>(Create_Tree(dataTree, sweep));
    t->TraceCount = t->DisplayIndex = Entries_Tree(sweep);
    t->ADChannel = 1;
    t->DAChannel = 1;
    t->XInterval = dt;
    t->TraceAuxByte = 1;  // abscissa: time
    Assign_Strings(t->YUnit, ConstStringRef(yUnit, int32_t(std::strlen(yUnit)) - 1));
    Assign_Strings(t->XUnit, "s");
    // A buffer of its own in the scratch heap, as an acquired trace has.
    t->DataPoints = t->LoadedPoints = int32_t(values.size());
    t->BufferBytes = t->DataPoints * 4;
    void* buffer = nullptr;
    Allocate_Buffer(heap, t->BufferBytes, buffer);
    t->SampleBuffer = static_cast<float*>(buffer);
    t->SampleHeap = heap;
    if (t->SampleBuffer != nullptr) std::memcpy(t->SampleBuffer, values.data(), values.size() * 4);
    return t;
  }

  BufferDescriptor* heap = nullptr;
  TreeDescriptor* stimTree = nullptr;
  TreeDescriptor* dataTree = nullptr;
  StimulationRecord* stimulation = nullptr;
  StimChannelRecord* channel = nullptr;
  SeriesRecord* series = nullptr;
  SweepRecord* sweep = nullptr;
};
