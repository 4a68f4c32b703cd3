#include "echem/Chirp.h"

#include "runtime/Strings.h"
#include "storage/SetupFile.h"
#include "storage/TextFile.h"

ChirpSettings ChirpSettings_Chirp = {};

bool ProcessSettings_Chirp(bool toDisk) {
  ChirpSettings& c = ChirpSettings_Chirp;
  if (toDisk) Assign_Strings(c.ID, SettingsID_Chirp);
  int8_t inputSource = int8_t(c.InputSource);
  ProcessString_TextFile("Chirp_ID", c.ID);
  ProcessInt32_TextFile("Chirp_CorrectionMode", c.CorrectionMode);
  ProcessByte_TextFile("Chirp_InputSource", inputSource);
  c.InputSource = uint8_t(inputSource);
  ProcessLongReal_TextFile("Chirp_YRangeAdmitY", c.YRangeAdmitY);
  ProcessLongReal_TextFile("Chirp_YRangePhase", c.YRangePhase);
  ProcessLongReal_TextFile("Chirp_YRangeRealY", c.YRangeRealY);
  ProcessLongReal_TextFile("Chirp_YRangeImagY", c.YRangeImagY);
  ProcessLongReal_TextFile("Chirp_YRangeRealZ", c.YRangeRealZ);
  ProcessLongReal_TextFile("Chirp_YRangeImagZ", c.YRangeImagZ);
  ProcessLongReal_TextFile("Chirp_YRangeImpZ", c.YRangeImpZ);
  ProcessBool_TextFile("Chirp_CreateAvg", c.CreateAvg);
  ProcessBool_TextFile("Chirp_CreateAdmitY", c.CreateAdmitY);
  ProcessBool_TextFile("Chirp_CreatePhase", c.CreatePhase);
  ProcessBool_TextFile("Chirp_CreateRealY", c.CreateRealY);
  ProcessBool_TextFile("Chirp_CreateImagY", c.CreateImagY);
  ProcessBool_TextFile("Chirp_CreateRealZ", c.CreateRealZ);
  ProcessBool_TextFile("Chirp_CreateImagZ", c.CreateImagZ);
  ProcessBool_TextFile("Chirp_CreateImpZ", c.CreateImpZ);
  ProcessLongReal_TextFile("Chirp_RefElementResistor", c.RefElementResistor);
  ProcessBool_TextFile("Chirp_RefElementCorrection", c.RefElementCorrection);
  ProcessBool_TextFile("Chirp_RefElementUseRes", c.RefElementUseRes);
  ProcessBool_TextFile("Chirp_LogCompression", c.LogCompression);
  ProcessLongReal_TextFile("Chirp_LogCompFactor", c.LogCompFactor);
  ProcessInt32_TextFile("Chirp_ParentTrace", c.ParentTrace);
  return ErrorNumber_TextFile == 0;
}

void InitModules_Chirp() {
  ChirpSettings& c = ChirpSettings_Chirp;
  c = ChirpSettings{};
  Assign_Strings(c.ID, SettingsID_Chirp);
  c.RefElementResistor = 10000.0;
  c.YRangeAdmitY = 1.0;
  c.YRangePhase = 180.0;
  c.YRangeRealY = 1.0;
  c.YRangeImagY = 1.0;
  c.YRangeRealZ = 1.0;
  c.YRangeImagZ = 1.0;
  c.YRangeImpZ = 1.0;
  c.LogCompFactor = 1.4;
  Hook_ProcessSettings_Chirp = ProcessSettings_Chirp;
}
