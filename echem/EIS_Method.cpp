/*
 * Resets the impedance method's module state and wires up its calls. The saved ranging flags and
 * the calibration table are cleared, and each method function is assigned to its matching Hook_
 * pointer. The table stays off until a calibration file is loaded into it.
 */
#include "echem/EIS_Method.h"

#include "acquisition/StimRun.h"
#include "lockin/LockInDialog.h"
#include "display/ControlDialog.h"
#include "echem/MethodDialog.h"
#include "potpanels/PotMenus.h"
#include "proteditor/ProtDialog.h"
#include "proteditor/ProtFill.h"
#include "protocols/ProtRunProcs.h"

// Each saved value has its own Defined flag, so a saved false can be told apart from a value that
// was never saved.
bool OldAutoRanging_EIS_Method = false;
bool OldAutoRangingDefined_EIS_Method = false;
bool OldStimRanging_EIS_Method = false;
bool OldStimRangingDefined_EIS_Method = false;

void InitModule_EIS_Method() {
  OldAutoRanging_EIS_Method = false;
  OldAutoRangingDefined_EIS_Method = false;
  OldStimRanging_EIS_Method = false;
  OldStimRangingDefined_EIS_Method = false;
  // Zeroes all 512 rows of 21 columns so no earlier file's values remain. TableLines 0 and
  // TableInitialized false then mark the table as holding no file.
  for (auto& row : CalibrationTable_EIS_Method)
    for (double& v : row) v = 0.0;
  TableLines_EIS_Method = 0;
  TableInitialized_EIS_Method = false;
  UseCalibrationTable_EIS_Method = false;
  CalibrationFilebody_EIS_Method[0] = '\0';
  Hook_LoadManualCalib_EIS_Method = LoadManualCalib_EIS_Method;
  Hook_AfterSweepAcquisition_EIS_Method = AfterSweepAcquisition_EIS_Method;
  Hook_EndRepeat_EIS_Method = EndRepeat_EIS_Method;
  Hook_Calibrate_EIS_Method = Calibrate_EIS_Method;
  StartTime_EIS_Method = 0.0;
  Hook_StartSequence_EIS_Method = StartSequence_EIS_Method;
  Hook_AfterSeriesAcquisition_EIS_Method = AfterSeriesAcquisition_EIS_Method;
  Hook_AfterBreak_EIS_Method = AfterBreak_EIS_Method;
  Hook_CreateAnalysis_EIS_Method = CreateAnalysis_EIS_Method;
  Hook_UpdateTimeTic_EIS_Method = UpdateTimeTic_EIS_Method;
  Hook_CheckInput_EIS_Method = CheckInput_EIS_Method;
  Hook_SetFreqPerDecade_EIS_Method = SetFreqPerDecade_EIS_Method;
  Hook_UpdateFreqPerDecade_EIS_Method = UpdateFreqPerDecade_EIS_Method;
  Hook_UpdateTotLength_EIS_Method = UpdateTotLength_EIS_Method;
  Hook_FreqPerDecade_to_Integer_EIS_Method = FreqPerDecade_to_Integer_EIS_Method;
}
