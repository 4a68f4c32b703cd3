#pragma once
#include <cstdint>

#include "runtime/Strings.h"

// Several probes on one amplifier. This program drives one probe: the hooks
// answer so that the stimulus, acquisition and solution code keep their
// single-probe paths, and the multi-probe fields of an acquisition stay 0.

struct StimulationRecord;
struct StimChannelRecord;
struct StimSegmentRecord;
struct TreeNodeHeader;

// The voltage of a segment as the stimulus template generates it; installed by
// the stimulus decoder. The default knows no template and answers 0.
using SegmentTemplateVoltageProc = double (*)(int32_t sweep, StimulationRecord* sequence,
                                              StimChannelRecord* channel,
                                              StimSegmentRecord* segment, double holding,
                                              bool keepLastSegAmpl);
extern SegmentTemplateVoltageProc Hook_SegmentTemplateVoltage_StimDecode;

bool ProcessSolutionIndex_ProbeSelector(int32_t probe, int32_t index, bool internal,
                                        StringRef reason);
bool ProcessSolutionValue_ProbeSelector(int32_t probe, double value, bool internal,
                                        ConstStringRef name, StringRef reason);
double SegmentAmplitude_ProbeSelector(int32_t sweep, StimulationRecord* sequence,
                                      StimChannelRecord* channel, StimSegmentRecord* segment,
                                      double holding, bool keepLastSegAmpl);
// The requested holding of the DA channel a stimulus channel names (the
// channel's DacChannel); 0 for a number that is not one of the DA channels.
double PresentHolding_ProbeSelector(StimulationRecord* sequence, int32_t dacChannel);
bool SetDASourceHolding_ProbeSelector();
bool ValidHolding_ProbeSelector();
void FixupHolding_ProbeSelector(TreeNodeHeader* trace, StimulationRecord* stimulation,
                                StimChannelRecord* channel);
bool SetFirstActiveProbe_ProbeSelector(StimulationRecord* sequence, int32_t& probeFirst,
                                       int32_t& probeIndex, int32_t& probeCount,
                                       int32_t& probeSeries, int32_t& probeSeriesCount);
void GetTraceID_ProbeSelector(StimulationRecord* sequence, StimChannelRecord* channel,
                              int32_t& trace);
void GetTraceIDLeak_ProbeSelector(StimulationRecord* sequence, StimChannelRecord* channel,
                                  int32_t& trace);
void SetTraceSolution_ProbeSelector();
void SetSweepLabel_ProbeSelector(StimulationRecord* sequence, TreeNodeHeader* sweep,
                                 bool probeMode);
bool ExpandStim_ProbeSelector(StimulationRecord* sequence, bool probeMode);
void CollapseStimSeq_ProbeSelector(StimulationRecord* sequence, int32_t& count, bool atEnd);
bool DisableChannels_ProbeSelector(StimulationRecord* poolSequence,
                                   StimulationRecord* fileSequence, bool probeMode);
// The eleven values describe the ending series to a multi-probe selector; a
// single probe needs none of them.
bool EndOfSeries_ProbeSelector(int32_t value1, int32_t value2, int32_t value3, int32_t value4,
                               int32_t value5, int32_t value6, int32_t value7, int32_t value8,
                               int32_t value9, int32_t value10, int32_t value11, bool& repeat,
                               bool& reselect, bool probeMode);
bool Resume_ProbeSelector(int32_t value1, int32_t value2, int32_t value3, int32_t value4,
                          int32_t value5, int32_t value6, int32_t value7, int32_t value8,
                          bool& flag);
void AddWindowSelection_ProbeSelector(int32_t& index);
void Shutdown_ProbeSelector();
void InitModule_ProbeSelector();
