// The window beside the pulse generator editor that edits the cycles of a
// wavelength or camera channel: "Photometry Parameters" or "Imaging Parameters".

#include "dialogs/ModDialog.h"
#include "pgfeditor/PgfDialog.h"
#include "photometry/PhotometryPgfInternal.h"

using namespace photopgf;

DialogRecord Dialog_PhotometryPgf;
bool InPgfExtension_PhotometryPgf = false;

namespace {

struct OldPhotoParams {
  int32_t Cycles, SegmentsPerCycle, RoiCount;
  uint8_t Adapt;
};

StimulationRecord* TheSequence = nullptr;
StimChannelRecord* TheDASource = nullptr;
OldPhotoParams Saved{};

bool InExtension() { return InPgfExtension_PhotometryPgf; }
void ClearInExtension() { InPgfExtension_PhotometryPgf = false; }

}  // namespace

void DoCancel_PhotometryPgf() {
  if (InPgfExtension_PhotometryPgf && TheDASource != nullptr) {
    TheDASource->PhotoCyclesPerSweep = Saved.Cycles;
    TheDASource->PhotoCycleSegments = Saved.SegmentsPerCycle;
    TheDASource->PhotoRoiCount = Saved.RoiCount;
    TheDASource->PhotoAdaptLength = Saved.Adapt;
  }
  InPgfExtension_PhotometryPgf = false;
  if (Dialog_PhotometryPgf.isOpen) Hide_ModDialog(&Dialog_PhotometryPgf);
}

void InstallDialog_PhotometryPgf() {
  TheSequence = nullptr;
  TheDASource = nullptr;
  Hook_InPgfExtension_PhotometryPgf = InExtension;
  Hook_ClearInPgfExtension_PhotometryPgf = ClearInExtension;
  Hook_DoCancel_PhotometryPgf = DoCancel_PhotometryPgf;
  Hook_Show_PhotometryPgf = Show_PhotometryPgf;
}
