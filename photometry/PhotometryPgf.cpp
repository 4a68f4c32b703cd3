/*
 * Connects the photometry pulse-generator extension to the batch link and the pool tree. At
 * start-up it clears the extension's dialog record, sets its flags, and installs hooks that
 * translate between the link's imaging parameter record and the extension's imaging timing record.
 * Other hooks expand or remove a sequence's imaging in whichever pool tree is current. Shutdown
 * closes the extension's dialog.
 */
#include "photometry/PhotometryPgf.h"

#include "acquisition/Continuous.h"
#include "dialogs/ModDialog.h"
#include "pgfeditor/PgfBase.h"
#include "pgfeditor/PgfDialog.h"
#include "photometry/PhotometryPgfInternal.h"
#include "remote/StelCommProcs.h"
#include "stimulus/PgfPool.h"

void InstallDialog_PhotometryPgf();

// The tree the hook points at when the hook is set, otherwise the base pool tree; it is looked up
// on each call, so a hook set later takes effect.
TreeDescriptor* PoolTree_PhotometryPgf() {
  return Hook_PgfPoolTree_PgfBase != nullptr ? *Hook_PgfPoolTree_PgfBase : PgfPoolTree_PgfBase;
}

namespace {

TreeDescriptor* PoolTree() { return PoolTree_PhotometryPgf(); }

// The imaging program reads and writes a sequence's timing through the
// batch link's record of it.
bool GetParamsForLink(StimulationRecord* sequence, ImagingParams_StelCommProcs& p) {
  ImagingTiming_PhotometryPgf t;
  // The fields are copied even when the read fails; the caller gets that failure through the
  // return value.
  const bool ok = GetImagingParameters_PhotometryPgf(sequence, false, t);
  p.DeadTime = t.DeadTime;
  p.RestingWavelength = t.Resting;
  for (int32_t k = 0; k < 3; ++k) {
    p.Wavelength[k] = t.Wavelength[k];
    p.ExposureTime[k] = t.Exposure[k];
  }
  p.StartWaitTime = t.StartWait;
  p.ReadoutTime = t.Readout;
  p.CycleTime = t.CycleTime;
  p.AdaptToMaxSweep = t.Adapt;
  p.Cycles = t.Cycles;
  p.RoiTraces = t.RoiCount;
  return ok;
}

bool SetParamsFromLink(StimulationRecord* sequence, const ImagingParams_StelCommProcs& p, bool alerts) {
  // Value-initialized, so the fields the link record does not carry back, such as the dead time
  // and the resting wavelength, are passed on as zero.
  ImagingTiming_PhotometryPgf t{};
  for (int32_t k = 0; k < 3; ++k) {
    t.Wavelength[k] = p.Wavelength[k];
    t.Exposure[k] = p.ExposureTime[k];
  }
  t.StartWait = p.StartWaitTime;
  t.Readout = p.ReadoutTime;
  t.CycleTime = p.CycleTime;
  t.Adapt = p.AdaptToMaxSweep;
  t.Cycles = p.Cycles;
  t.RoiCount = p.RoiTraces;
  return SetImagingParameters_PhotometryPgf(PoolTree(), sequence, t, alerts);
}

bool ExpandForLink(StimulationRecord* sequence, StringRef reason) {
  return ExpandImaging_PhotometryPgf(PoolTree(), sequence, reason);
}

void RemoveForLink(StimulationRecord* sequence) { RemoveImaging_PhotometryPgf(PoolTree(), sequence); }


}  // namespace

void InitModule_PhotometryPgf() {
  ClearRecord_ModDialogUt(&Dialog_PhotometryPgf);
  InPgfExtension_PhotometryPgf = false;
  IsOverlapReadout_PhotometryPgf = true;
  Hook_GetImagingParameters_PhotometryPgf = GetParamsForLink;
  Hook_SetImagingParameters_PhotometryPgf = SetParamsFromLink;
  Hook_ExpandImaging_PhotometryPgf = ExpandForLink;
  Hook_RemoveImaging_PhotometryPgf = RemoveForLink;
  Hook_DoEnableOverlapReadout_PhotometryPgf = DoEnableOverlapReadout_PhotometryPgf;
  // Runs after the hooks are in place.
  InstallDialog_PhotometryPgf();
}

void Shutdown_PhotometryPgf() { Shutdown_ModDialog(&Dialog_PhotometryPgf); }
