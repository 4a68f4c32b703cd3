#include "analysiseditor/OnlineProcs.h"

#include "storage/StimBase.h"

// The analysis pool lives in the analysis tree, which comes with the analysis
// editor's pool commands; until then no pool can have been modified, and a
// modified one cannot be written.
bool Save_OnlineProcs() { return !State_StimBase.OnlineModified; }
