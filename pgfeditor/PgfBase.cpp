#include "pgfeditor/PgfBase.h"

#include "stimulus/PgfPool.h"
#include "stimulus/PgfTempPool.h"

TreeDescriptor* PgfPoolTree_PgfBase = nullptr;
void* PgfPoolRoot_PgfBase = nullptr;
int32_t ActiveSeqIndex_PgfBase = 1;
int32_t SeqScrollOffset_PgfBase = 0;
int32_t ActiveChnIndex_PgfBase = 1;
int32_t ChnScrollOffset_PgfBase = 0;
bool CheckingEnabled_PgfBase = true;
TreeDescriptor* TempPoolTree_PgfBase = nullptr;
void* TempPoolRoot_PgfBase = nullptr;
StimulationRecord* TempPoolStored_PgfBase = nullptr;

void InitModule_PgfBase() {
  PgfPoolTree_PgfBase = nullptr;
  PgfPoolRoot_PgfBase = nullptr;
  ActiveSeqIndex_PgfBase = 1;
  SeqScrollOffset_PgfBase = 0;
  ActiveChnIndex_PgfBase = 1;
  ChnScrollOffset_PgfBase = 0;
  CheckingEnabled_PgfBase = true;
  Hook_PgfPoolTree_PgfBase = &PgfPoolTree_PgfBase;
  Hook_PgfPoolRoot_PgfBase = &PgfPoolRoot_PgfBase;
  Hook_ActiveSeqIndex_PgfBase = &ActiveSeqIndex_PgfBase;
  Hook_SeqScrollOffset_PgfBase = &SeqScrollOffset_PgfBase;
  Hook_CheckingEnabled_PgfBase = &CheckingEnabled_PgfBase;
  Hook_TempPoolTree_PgfBase = &TempPoolTree_PgfBase;
  Hook_TempPoolRoot_PgfBase = &TempPoolRoot_PgfBase;
  Hook_TempPoolStored_PgfBase = &TempPoolStored_PgfBase;
}
