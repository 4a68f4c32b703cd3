#pragma once
#include <cstdint>

#include "runtime/Strings.h"

// The cyclic voltammetry method: the sequence "CV" that ramps the cell from
// the start potential to two reversal potentials and back, cycle after
// cycle, recording current and potential; the analysis method "CV" with its
// nine functions (I-mon, E-mon, Rate, the anodic and cathodic peak currents
// and potentials, CV-max and CV-min); and, under an owning "CV" REPEAT with
// automatic ranging, the repetition of the voltammogram until the current
// range fits.

struct ProtocolEventRecord;
struct StimulationRecord;

extern bool OldAutoRanging_CV_Method;
extern bool OldAutoRangingDefined_CV_Method;
extern bool OldStimRanging_CV_Method;
extern bool OldStimRangingDefined_CV_Method;
// Range changes of the automatic ranging loop so far; the loop gives up
// once there were as many as the potentiostat has ranges.
extern int32_t RangePasses_CV_Method;

// The largest and smallest current seen, kept in the event's parameters.
double& Largest_CV_Method(ProtocolEventRecord* event);
double& Smallest_CV_Method(ProtocolEventRecord* event);

StimulationRecord* StartSequence_CV_Method(const ProtocolEventRecord* event, int32_t& entry);
// Orders and limits the parameters; with create builds the sequence (with
// atStart also the run's ranging settings and the conditional break).
StimulationRecord* CheckParameters_CV_Method(ProtocolEventRecord* event, bool create, bool atStart);
bool CreateAnalysis_CV_Method(const ProtocolEventRecord* event);
void AfterSweepAcquisition_CV_Method();
void AfterSeriesAcquisition_CV_Method();
void AfterBreak_CV_Method();
// The total duration as "hh:mm:ss" (with milliseconds below a minute), or
// "--:--:--" when the sequence was refused.
void GetTotLength_CV_Method(const ProtocolEventRecord* event, StringRef text);
// The handlers of the editor's cyclic-voltammetry pane: the check of an
// edited value, the enabling of the items the parameters rule out, and the
// total-duration text.
void CheckInput_CV_Method();
void EnableItems_CV_Method();
void UpdateTotLength_CV_Method();
// Nothing saved; installs the hooks of acquisition and the run controller.
void InitModule_CV_Method();
