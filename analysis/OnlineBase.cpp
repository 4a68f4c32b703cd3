#include "analysis/OnlineBase.h"

#include <algorithm>
#include <iterator>

#include "storage/Setup.h"
#include "storage/SetupProcs.h"

namespace {

// The configuration records the method list's position of a loaded pool;
// without one it keeps its own.
int16_t MethodIndex() {
  return MasterPool_OnlineBase != nullptr ? int16_t(ActiveMethodIndex_OnlineBase) : Settings_Setup.ActiveMethodIndex;
}
int16_t ScrollOffset() {
  return MasterPool_OnlineBase != nullptr ? int16_t(MethodScrollOffset_OnlineBase) : Settings_Setup.MethodScrollOffset;
}

}  // namespace

TreeDescriptor* OnlinePool_OnlineBase = nullptr;
OnlineRootRecord* OnlineRoot_OnlineBase = nullptr;
MethodRecord* OnlineMethod_OnlineBase = nullptr;
FunctionRecord* OnlineFunction_OnlineBase = nullptr;
TreeDescriptor* MasterPool_OnlineBase = nullptr;
OnlineRootRecord* MasterRoot_OnlineBase = nullptr;
int32_t MasterMethod_OnlineBase = 0;
int32_t ActiveMethodIndex_OnlineBase = 1;
int32_t MethodScrollOffset_OnlineBase = 0;
int32_t ActiveFunctionIndex_OnlineBase = 1;
int32_t FunctionScrollOffset_OnlineBase = 0;
int32_t ActiveGraphIndex_OnlineBase = 0;
int32_t GraphScrollOffset_OnlineBase = 0;
bool IsOnlineAnalysis_OnlineBase = false;
uint8_t SendOnlineAnalysis_OnlineBase = 0;
uint8_t SendOfflineAnalysis_OnlineBase = 0;
DialogItem* ItemVector_OnlineBase[ItemCount_OnlineBase + 1] = {};
int32_t LastEntrySelection_OnlineBase = 0;
int16_t XWaveCopy_OnlineBase[EntryCount_OnlineBase] = {};
int16_t XWaveDisp_OnlineBase[EntryCount_OnlineBase] = {};
int16_t YWaveCopy_OnlineBase[EntryCount_OnlineBase] = {};
int16_t YWaveDisp_OnlineBase[EntryCount_OnlineBase] = {};

void InitModule_OnlineBase() {
  OnlinePool_OnlineBase = nullptr;
  OnlineRoot_OnlineBase = nullptr;
  OnlineMethod_OnlineBase = nullptr;
  OnlineFunction_OnlineBase = nullptr;
  MasterPool_OnlineBase = nullptr;
  MasterRoot_OnlineBase = nullptr;
  MasterMethod_OnlineBase = 0;
  ActiveMethodIndex_OnlineBase = 1;
  MethodScrollOffset_OnlineBase = 0;
  ActiveFunctionIndex_OnlineBase = 1;
  FunctionScrollOffset_OnlineBase = 0;
  ActiveGraphIndex_OnlineBase = 0;
  GraphScrollOffset_OnlineBase = 0;
  IsOnlineAnalysis_OnlineBase = false;
  SendOnlineAnalysis_OnlineBase = 0;
  SendOfflineAnalysis_OnlineBase = 0;
  std::fill(std::begin(ItemVector_OnlineBase), std::end(ItemVector_OnlineBase), nullptr);
  LastEntrySelection_OnlineBase = 0;
  for (int16_t* menu : {XWaveCopy_OnlineBase, XWaveDisp_OnlineBase, YWaveCopy_OnlineBase, YWaveDisp_OnlineBase})
    std::fill(menu, menu + EntryCount_OnlineBase, int16_t(0));
  Hook_ActiveMethodIndex_OnlineBase = MethodIndex;
  Hook_MethodScrollOffset_OnlineBase = ScrollOffset;
}
