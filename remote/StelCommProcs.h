#pragma once
#include <cstdint>

#include "runtime/Strings.h"

// The remote commands on the sequence and protocol pools, the data tree's
// targets, labels and comments, the data file's markers and the imaging
// program's side of photometry. The interpreter calls each handler when it
// recognises the command word; a handler reads its own arguments from the
// current batch line and builds its own reply.

struct StimulationRecord;

// The data block of "SetSeqBlock " and of the imaging blocks.
constexpr int32_t TempBufferSize_StelCommProcs = 10240;
extern uint8_t TempBuffer_StelCommProcs[TempBufferSize_StelCommProcs];

// The menu state "DisableUserActions" saved and "EnableUserActions" restores.
extern bool MenuStateIsValid_StelCommProcs;
extern uint8_t OldMenuState_StelCommProcs;

void InitModule_StelCommProcs();

// Sequences, protocols and the stimulus.
void SelectSequence_StelCommProcs();
void ExecuteSequence_StelCommProcs();
void DeleteSequence_StelCommProcs();
void NewSequence_StelCommProcs();
void ExecuteProtocol_StelCommProcs();
void ListProtocols_StelCommProcs();
void ListSequences_StelCommProcs();
void GetSeqBlock_StelCommProcs();
void SetSeqBlock_StelCommProcs();
void CheckStimulus_StelCommProcs();
void SavePgfPool_StelCommProcs();
void HardwareAccess_StelCommProcs();
void DisableUserActions_StelCommProcs();
void EnableUserActions_StelCommProcs();
void GetVersion_StelCommProcs();

// Targets, labels, comments and markers of the open data file.
void GetTarget_StelCommProcs();
void SetTarget_StelCommProcs();
void GetChildren_StelCommProcs();
void GetLabel_StelCommProcs();
void SetLabel_StelCommProcs();
void GetComment_StelCommProcs();
void SetComment_StelCommProcs();
void GetMarker_StelCommProcs();
void SetMarkerGeneral_StelCommProcs();
void SetMarkerSolutionIndex_StelCommProcs();
void SetMarkerSolutionValue_StelCommProcs();
void ListEventsToNotebook_StelCommProcs();
void ListMarkerToNotebook_StelCommProcs();
// Tells the peers which target the data tree shows now ("TargetSelected  ").
void NotifyExternal_StelCommProcs();

// The imaging program's commands.
void ImagingGetVersion_StelCommProcs();
void ImagingReplyToGetVersion_StelCommProcs();
void ImagingSetSeriesROI_StelCommProcs();
void ImagingSetHisto_StelCommProcs();
void ImagingSetSeqROI_StelCommProcs();
void ImagingSetOverlapReadout_StelCommProcs();
void ImagingSetRange_StelCommProcs();
void ImagingPrimeSeq_StelCommProcs();
void ImagingGetParams_StelCommProcs();

// ---------------------------------------------------------------------------
// The markers of the data file (the marker module installs its own; markers
// are added through the protocols' Hook_AddMarker_MarkerDialog). The
// defaults know no marker tree: nothing is counted, listed or shown.
extern int32_t (*Hook_GetEntries_MarkerProcs)();
// index counts from 0; FALSE (empty text) when there is no such marker.
extern bool (*Hook_GetMarkerText_MarkerProcs)(int32_t index, StringRef text);
extern void (*Hook_ListToNotebook_MarkerProcs)(bool markersOnly);

// The imaging parameters of a sequence, as photometry keeps them.
struct ImagingParams_StelCommProcs {
  double DeadTime;
  double RestingWavelength;
  double Wavelength[3];
  double StartWaitTime;
  double ExposureTime[3];
  double ReadoutTime;
  double CycleTime;
  bool AdaptToMaxSweep;
  int32_t Cycles;
  int32_t RoiTraces;
};

// Photometry's side of the imaging program (photometry installs its own).
// The defaults are a program with imaging switched off: values and
// histograms are refused with "not active", a sequence gets no imaging
// channel, and the parameters read are the defaults of a sequence without
// one.
extern void (*Hook_ImagingGetVersion_Photometry)(int32_t& major, int32_t& minor);
extern void (*Hook_ImagingCheckVersion_Photometry)(int32_t major, int32_t minor);
extern bool (*Hook_ImagingSetSeriesROI_Photometry)(int32_t group, int32_t series, bool offline, int32_t rois,
                                                   int32_t offset, int32_t count, const float* values,
                                                   StringRef reason);
extern bool (*Hook_ImagingSetHisto_Photometry)(int32_t group, int32_t series, int32_t total, int32_t first,
                                               int32_t perSweep, int32_t count, int32_t binWidth, int32_t bins,
                                               double yRange, const int32_t* counts, StringRef reason);
extern bool (*Hook_ImagingSetSeqROI_Photometry)(StimulationRecord* sequence, int32_t rois);
extern void (*Hook_DoEnableOverlapReadout_PhotometryPgf)(bool on);
extern void (*Hook_ImagingSetRoiRange_Photometry)(double range);
extern bool (*Hook_GetImagingParameters_PhotometryPgf)(StimulationRecord* sequence,
                                                       ImagingParams_StelCommProcs& params);
extern bool (*Hook_SetImagingParameters_PhotometryPgf)(StimulationRecord* sequence,
                                                       const ImagingParams_StelCommProcs& params, bool alerts);
extern bool (*Hook_ExpandImaging_PhotometryPgf)(StimulationRecord* sequence, StringRef reason);
extern void (*Hook_RemoveImaging_PhotometryPgf)(StimulationRecord* sequence);
