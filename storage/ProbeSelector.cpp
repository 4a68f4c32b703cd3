/*
 * Answers the multi-probe hooks for a single probe: solution checks pass, the probe counters are
 * set to 0, a series ends without repeat or reselection, and most other calls do nothing.
 * SegmentAmplitude_ProbeSelector forwards to Hook_SegmentTemplateVoltage_StimDecode, which starts
 * as NoTemplate, and PresentHolding_ProbeSelector reads a DA channel's holding value from
 * IO_Digitizer.
 */
#include "storage/ProbeSelector.h"

#include "storage/Digitizer.h"

namespace {

// The default template voltage: every segment gives 0 until another procedure is installed in the
// hook.
double NoTemplate(int32_t /*sweep*/, StimulationRecord* /*sequence*/,
                  StimChannelRecord* /*channel*/, StimSegmentRecord* /*segment*/,
                  double /*holding*/, bool /*keepLastSegAmpl*/) {
  return 0.0;
}

}  // namespace

// Initialised statically, so the hook already holds NoTemplate before any module initialises.
SegmentTemplateVoltageProc Hook_SegmentTemplateVoltage_StimDecode = NoTemplate;

bool ProcessSolutionIndex_ProbeSelector(int32_t /*probe*/, int32_t /*index*/, bool /*internal*/,
                                        StringRef /*reason*/) {
  return true;
}

bool ProcessSolutionValue_ProbeSelector(int32_t /*probe*/, double /*value*/, bool /*internal*/,
                                        ConstStringRef /*name*/, StringRef /*reason*/) {
  return true;
}

// Whatever procedure is installed decides the amplitude; with the default, every segment gives 0.
double SegmentAmplitude_ProbeSelector(int32_t sweep, StimulationRecord* sequence,
                                      StimChannelRecord* channel, StimSegmentRecord* segment,
                                      double holding, bool keepLastSegAmpl) {
  return Hook_SegmentTemplateVoltage_StimDecode(sweep, sequence, channel, segment, holding,
                                                keepLastSegAmpl);
}

double PresentHolding_ProbeSelector(StimulationRecord* /*sequence*/, int32_t dacChannel) {
  // Stimulus channels also name digital ports and the special DA numbers,
  // which have no entry in the table.
  if (dacChannel < 0 || dacChannel >= DacChannels_Setup) return 0.0;
  // Example: with dacChannel 1 and DacChannels_Setup greater than 1, the result is
  // daChannels[1].holdingValue; a dacChannel equal to DacChannels_Setup is already out of range
  // and gives 0.
  return IO_Digitizer.daChannels[dacChannel].holdingValue;
}

bool SetDASourceHolding_ProbeSelector() { return false; }
bool ValidHolding_ProbeSelector() { return true; }
void FixupHolding_ProbeSelector(TreeNodeHeader* /*trace*/, StimulationRecord* /*stimulation*/,
                                StimChannelRecord* /*channel*/) {}

// All five counters are zeroed, so the multi-probe fields stay 0 and the call still succeeds.
bool SetFirstActiveProbe_ProbeSelector(StimulationRecord* /*sequence*/, int32_t& probeFirst,
                                       int32_t& probeIndex, int32_t& probeCount,
                                       int32_t& probeSeries, int32_t& probeSeriesCount) {
  probeFirst = 0;
  probeIndex = 0;
  probeCount = 0;
  probeSeries = 0;
  probeSeriesCount = 0;
  return true;
}

// Leaves trace untouched, so the caller's own trace number stands.
void GetTraceID_ProbeSelector(StimulationRecord* /*sequence*/, StimChannelRecord* /*channel*/,
                              int32_t& /*trace*/) {}
void GetTraceIDLeak_ProbeSelector(StimulationRecord* /*sequence*/,
                                  StimChannelRecord* /*channel*/, int32_t& /*trace*/) {}
void SetTraceSolution_ProbeSelector() {}
void SetSweepLabel_ProbeSelector(StimulationRecord* /*sequence*/, TreeNodeHeader* /*sweep*/,
                                 bool /*probeMode*/) {}
bool ExpandStim_ProbeSelector(StimulationRecord* /*sequence*/, bool /*probeMode*/) {
  return true;
}
void CollapseStimSeq_ProbeSelector(StimulationRecord* /*sequence*/, int32_t& /*count*/,
                                   bool /*atEnd*/) {}
bool DisableChannels_ProbeSelector(StimulationRecord* /*poolSequence*/,
                                   StimulationRecord* /*fileSequence*/, bool /*probeMode*/) {
  return false;
}

// No repeat and no reselection: the series ends as a single-probe series does, and the eleven
// values are ignored.
bool EndOfSeries_ProbeSelector(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t,
                               int32_t, int32_t, int32_t, int32_t, bool& repeat, bool& reselect,
                               bool /*probeMode*/) {
  repeat = false;
  reselect = false;
  return true;
}

// flag is always cleared and the call succeeds, whatever the eight values are.
bool Resume_ProbeSelector(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t,
                          bool& flag) {
  flag = false;
  return true;
}

void AddWindowSelection_ProbeSelector(int32_t& /*index*/) {}
void Shutdown_ProbeSelector() {}
void InitModule_ProbeSelector() {}
