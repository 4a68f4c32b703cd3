#pragma once
#include <cstdint>

#include "runtime/Strings.h"

struct OnlineRootRecord;
struct TreeDescriptor;

// What the sources of OnlineDialog share: the pools' own operations and the
// handlers of the window's items.
namespace onlinedialog {

// The values of the items bound to the dialog's own storage.
extern uint16_t GraphWinSet[2];
extern uint16_t GraphsLabelSet;
extern uint8_t ControlValue;
extern uint8_t CursorSourceValue;
extern uint8_t XTraceAmplValue;
extern uint8_t XTraceScaleValue;

// Pools (OnlineDialog_Pools.cpp).
void InitializeOnlineControl();
void CheckMethodExists();
void EnableOnlineControlItems();
void ActivateAnalysis(int32_t position, bool force);
bool CopyWinNrToAssignedPool();
bool DeleteFirstUnassignedMethod(TreeDescriptor* pool, OnlineRootRecord* root);
void SetOnlineControl();
void UpdateOnlineControl();
void DoAssign();
void DoDuplicate();
void DoCopyToPool();
void SetGraphWin1();
void SetGraphWin2();
void SetGraphWin();
void UpdateGraphWin1();
void UpdateGraphWin2();
// The data file's own hooks, installed with the others.
void InstallPoolHooks();

// Storing a graph as a series (OnlineDialog_SaveGraph.cpp).
void DoSaveGraph();
// Gives back the place the sort of stored pairs keeps between stores.
void ReleaseSortPlace();

// Cursors, X-trace, name and equation (OnlineDialog_Cursors.cpp).
void SetCursor();
void SyncCursors();
void UpdateCursorSource();
void SetCursorSource();
void UpdateXTraceAmpl();
void SetXTraceAmpl();
void UpdateXTraceScale();
void SetXTraceScale();
void UpdateFName();
void SetFName();
void SetBaseline();
void EditParseText();
void CheckParserText();

}  // namespace onlinedialog
