#pragma once
#include <cstdint>

// The open-circuit potential method: one sweep that records the cell's
// potential without stimulating it, its analysis method "OCP" and, when the
// event asks, the measured potential handed to the potentiostat as its OCP
// value. Stimulus ranging is switched off for the series and restored after.

struct ProtocolEventRecord;
struct StimulationRecord;

extern bool OldStimRanging_OCP_Method;
extern bool OldStimRangingDefined_OCP_Method;

// The sequence "OCP" to acquire for the event, or NIL when the method cannot
// start; entry := the event's new entry in the method store.
StimulationRecord* StartSequence_OCP_Method(const ProtocolEventRecord* event, int32_t& entry);
// Checks the event's duration and, with create, builds the sequence.
StimulationRecord* CheckParameters_OCP_Method(ProtocolEventRecord* event, bool create);
bool CreateAnalysis_OCP_Method(const ProtocolEventRecord* event);
// The handler of the editor's "Duration" item.
void CheckInput_OCP_Method();
void AfterSweepAcquisition_OCP_Method();
void AfterSeriesAcquisition_OCP_Method();
void AfterBreak_OCP_Method();
// Nothing saved; installs the hooks of acquisition and the run controller.
void InitModule_OCP_Method();
