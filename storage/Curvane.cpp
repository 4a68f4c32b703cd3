/*
 * Answers every call about the companion fitting program without acting: no procedure changes
 * anything and the index arguments stay as they are. Five questions answer false, while
 * InstallMenu and ProcessSettings answer true.
 */
#include "storage/Curvane.h"

void AddFitConfig_Curvane(int32_t& /*index*/) {}
void AddTraceFit_Curvane(int32_t& /*index*/) {}
void DeleteSweep_Curvane() {}
void DeleteSeries_Curvane() {}
void DeleteGroup_Curvane() {}
bool AddSeries_Curvane() { return false; }
bool AddGroup_Curvane() { return false; }
bool CreateAnalysisTree_Curvane() { return false; }
bool OpenAnalFile_Curvane() { return false; }
void Select_Curvane() {}
void StoreAnalysis_Curvane() {}
void UpdateMenu_Curvane() {}
bool InstallMenu_Curvane() { return true; }
bool Initialize_Curvane() { return false; }
void InitWindowsPos_Curvane() {}
void ScaleAllDialogPos_Curvane(bool /*fromDialogs*/) {}
void Shutdown_Curvane() {}
void PeriodicTask_Curvane() {}
bool ProcessSettings_Curvane(bool /*store*/) { return true; }
void InitModule_Curvane() {}
