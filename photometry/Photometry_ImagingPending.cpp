// Weak definitions of the imaging link's state that photometry reads, so that
// photometry links and runs while the link is built beside it; the link's own
// definitions take their place at link time.
#include "photometry/Photometry.h"

#include "runtime/TermIO.h"
#include "storage/Setup.h"

__attribute__((weak)) uint8_t DebugMode_Photometry = 0;
__attribute__((weak)) uint8_t ImagingCommMode_Photometry = 0;
__attribute__((weak)) double ImagingReadTime_Photometry = 0.0;

__attribute__((weak)) bool ImagingStart_Photometry(bool) {
  if (Settings_Setup.ImagingKind == 0) return true;
  WriteAlertLine_TermIO(ConstStringRef("The imaging program could not be started."));
  return false;
}
