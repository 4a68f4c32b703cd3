#include "protocols/ProtTree.h"

#include "appenv/MacEnv.h"

int32_t RamSizes_ProtTree[Levels_ProtTree] = {10, 48, 304};
uint32_t VersionNumber_ProtTree = SeparateNamesVersion_ProtTree;

void InitModule_ProtTree() {
  RamSizes_ProtTree[RootLevel_ProtTree] = 10;
  RamSizes_ProtTree[ProtocolLevel_ProtTree] = 48;
  RamSizes_ProtTree[EventLevel_ProtTree] = 304;
  VersionNumber_ProtTree = CombinedNames_MacEnv ? CombinedNamesVersion_ProtTree : SeparateNamesVersion_ProtTree;
}

namespace {

// The byte offsets other modules, the editor and the run controller rely on.
#define AT(params, field, byte) static_assert(48 + offsetof(params, field) == (byte), #params "." #field)
AT(AcquireParams, MinWaitGiven, 64);
AT(AcquireParams, WipeOn, 71);
AT(SeriesParams, BreakKeys, 112);
AT(SeriesParams, Averages, 272);
AT(SeriesParams, Keys, 278);
static_assert(48 + offsetof(SeriesParams, Keys) + sizeof(SeriesParams::Keys) == 294);
AT(AmplifierParams, Selection, 60);
AT(AmplifierParams, ProbeSelector, 64);
AT(AmplifierParams, Tune, 69);
AT(TextParams, Selected, 208);
AT(DigFilterParams, Set, 192);
AT(SetOsciParams, ApplyTraces, 52);
AT(SetOsciParams, Info, 61);
AT(FileParams, NewGroup, 128);
AT(FileParams, StoreOnBreak, 135);
AT(IfParams, Text, 64);
AT(IfParams, Key, 144);
AT(IfParams, Comparison, 146);
AT(IfParams, Result, 151);
AT(LockInParams, CmGiven, 72);
AT(LockInParams, Write, 75);
AT(AnalysisParams, Graphs1, 128);
AT(AnalysisParams, Wipe, 134);
AT(SetPgfParams, Param, 192);
AT(SetPgfParams, Operation, 194);
AT(PhotometryParams, Speed, 64);
AT(PhotometryParams, Close, 73);
AT(RepeatParams, Count, 72);
AT(RepeatParams, Owner, 80);
AT(RepeatParams, Mode, 112);
AT(SetDacParams, Channel, 192);
AT(SetOneDigParams, Bit, 50);
AT(SolutionsParams, InternalGiven, 56);
AT(SolutionsParams, SetText, 60);
AT(ValueParams, Text, 64);
AT(ValueParams, CopyTarget, 128);
AT(ValueParams, CopyMode, 195);
AT(WaitParams, AlertText, 56);
AT(WaitParams, Kind, 136);
AT(WaitParams, Key, 137);
AT(WaitParams, AnyKey, 139);
AT(WriteValueParams, Label, 112);
AT(WriteValueParams, Alert, 181);
AT(TraceBufferParams, Equation, 64);
AT(TraceBufferParams, Trace, 192);
AT(TraceBufferParams, ToAnalysis, 200);
AT(ChainParams, Return, 208);
AT(ReplayParams, Level, 192);
AT(ReplayParams, MarkedOnly, 196);
AT(RastovaParams, Relative, 80);
AT(RastovaParams, Scan, 86);
AT(LaunchParams, Document, 128);
AT(ExportParams, Full, 208);
AT(ExportParams, Overwrite, 209);
AT(SqrVoltammParams, Cycles, 136);
AT(SqrVoltammParams, Peaks, 150);
AT(OcpParams, SetOcp, 194);
AT(CvParams, Duration, 136);
AT(CvParams, Cycles, 160);
AT(CvParams, BaselineCursors, 168);
AT(EisParams, PerDecade, 72);
AT(EisParams, Table, 87);
AT(SolChangerParams, MarkerGiven, 49);
AT(SolChangerParams, Marker, 50);
#undef AT
static_assert(offsetof(ProtocolRootRecord, Modified) == 9);

}  // namespace
