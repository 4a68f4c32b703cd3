#pragma once
#include <cstdint>

// The link to the companion fitting program. This program has no such link:
// every call answers as if the companion were absent, so the callers take their
// plain paths (no analysis tree, no fit windows, no fit menu).

// Window-switch entries: none are added, the running index stays.
void AddFitConfig_Curvane(int32_t& index);
void AddTraceFit_Curvane(int32_t& index);
void DeleteSweep_Curvane();
void DeleteSeries_Curvane();
void DeleteGroup_Curvane();
bool AddSeries_Curvane();
bool AddGroup_Curvane();
bool CreateAnalysisTree_Curvane();
bool OpenAnalFile_Curvane();
void Select_Curvane();
void StoreAnalysis_Curvane();
void UpdateMenu_Curvane();
bool InstallMenu_Curvane();
bool Initialize_Curvane();
void InitWindowsPos_Curvane();
void ScaleAllDialogPos_Curvane(bool fromDialogs);
void Shutdown_Curvane();
void PeriodicTask_Curvane();
bool ProcessSettings_Curvane(bool store);
void InitModule_Curvane();
