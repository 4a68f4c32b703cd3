/*
 * Holds the memory size of each protocol tree level and the version number written into protocol
 * text, and checks at build time that each parameter field sits at a fixed event byte.
 * InitModule_ProtTree puts the sizes back to 10, 48 and 304. It picks the version from
 * CombinedNames_MacEnv at the moment it is called, so it must be called again whenever that switch
 * changes. The checks fail the build as soon as a parameter struct's layout moves.
 */
#include "protocols/ProtTree.h"

#include "appenv/MacEnv.h"

// These start-up values equal the sizes the header asserts for the root, protocol and event
// records.
int32_t RamSizes_ProtTree[Levels_ProtTree] = {10, 48, 304};
// Stays at 9 until InitModule_ProtTree runs, even if combined names are already on.
uint32_t VersionNumber_ProtTree = SeparateNamesVersion_ProtTree;

void InitModule_ProtTree() {
  RamSizes_ProtTree[RootLevel_ProtTree] = 10;
  RamSizes_ProtTree[ProtocolLevel_ProtTree] = 48;
  RamSizes_ProtTree[EventLevel_ProtTree] = 304;
  // With CombinedNames_MacEnv true the version is 10, otherwise 9.
  VersionNumber_ProtTree = CombinedNames_MacEnv ? CombinedNamesVersion_ProtTree : SeparateNamesVersion_ProtTree;
}

namespace {

// The byte offsets other modules, the editor and the run controller rely on.
#define AT(params, field, byte) static_assert(48 + offsetof(params, field) == (byte), #params "." #field)
// Each check adds 48, the event byte where the parameter union begins, to the field's offset in
// its struct. For example, MinWaitGiven follows an 8-byte double and 8 pad bytes, so 48 + 16 = 64.
// A mismatch fails with "struct.field" as its message.
AT(ProtAcquireParams, MinWaitGiven, 64);
AT(ProtAcquireParams, WipeOn, 71);
AT(ProtSeriesParams, BreakKeys, 112);
AT(ProtSeriesParams, Averages, 272);
AT(ProtSeriesParams, Keys, 278);
// Eight 2-byte keys from byte 278 end at 294, still inside the 304-byte event.
static_assert(48 + offsetof(ProtSeriesParams, Keys) + sizeof(ProtSeriesParams::Keys) == 294);
AT(ProtAmplifierParams, Selection, 60);
AT(ProtAmplifierParams, ProbeSelector, 64);
AT(ProtAmplifierParams, Tune, 69);
AT(ProtTextParams, Selected, 208);
AT(ProtDigFilterParams, Set, 192);
AT(ProtSetOsciParams, ApplyTraces, 52);
AT(ProtSetOsciParams, Info, 61);
AT(ProtFileParams, NewGroup, 128);
AT(ProtFileParams, StoreOnBreak, 135);
AT(ProtIfParams, Text, 64);
AT(ProtIfParams, Key, 144);
AT(ProtIfParams, Comparison, 146);
AT(ProtIfParams, Result, 151);
AT(ProtLockInParams, CmGiven, 72);
AT(ProtLockInParams, Write, 75);
AT(ProtAnalysisParams, Graphs1, 128);
AT(ProtAnalysisParams, Wipe, 134);
AT(ProtSetPgfParams, Param, 192);
AT(ProtSetPgfParams, Operation, 194);
AT(ProtPhotometryParams, Speed, 64);
AT(ProtPhotometryParams, Close, 73);
AT(ProtRepeatParams, Count, 72);
AT(ProtRepeatParams, Owner, 80);
AT(ProtRepeatParams, Mode, 112);
AT(ProtSetDacParams, Channel, 192);
AT(ProtSetOneDigParams, Bit, 50);
AT(ProtSolutionsParams, InternalGiven, 56);
AT(ProtSolutionsParams, SetText, 60);
AT(ProtValueParams, Text, 64);
AT(ProtValueParams, CopyTarget, 128);
AT(ProtValueParams, CopyMode, 195);
AT(ProtWaitParams, AlertText, 56);
AT(ProtWaitParams, Kind, 136);
AT(ProtWaitParams, Key, 137);
AT(ProtWaitParams, AnyKey, 139);
AT(ProtWriteValueParams, Label, 112);
AT(ProtWriteValueParams, Alert, 181);
AT(ProtTraceBufferParams, Equation, 64);
AT(ProtTraceBufferParams, Trace, 192);
AT(ProtTraceBufferParams, ToAnalysis, 200);
AT(ProtChainParams, Return, 208);
AT(ProtReplayParams, Level, 192);
AT(ProtReplayParams, MarkedOnly, 196);
AT(ProtRastovaParams, Relative, 80);
AT(ProtRastovaParams, Scan, 86);
AT(ProtLaunchParams, Document, 128);
AT(ProtExportParams, Full, 208);
AT(ProtExportParams, Overwrite, 209);
AT(ProtSqrVoltammParams, Cycles, 136);
AT(ProtSqrVoltammParams, Peaks, 150);
AT(ProtOcpParams, SetOcp, 194);
AT(ProtCvParams, Duration, 136);
AT(ProtCvParams, Cycles, 160);
AT(ProtCvParams, BaselineCursors, 168);
AT(ProtCvParams, Debug, 169);
AT(ProtEisParams, PerDecade, 72);
AT(ProtEisParams, Table, 87);
AT(ProtEisParams, Debug, 88);
AT(ProtEisParams, LastFrequency, 96);
AT(ProtEisParams, RangeNumber, 116);
AT(ProtSolChangerParams, MarkerGiven, 49);
AT(ProtSolChangerParams, Marker, 50);
#undef AT
// Mark and Version take bytes 0 to 7 and LittleEndian byte 8, so Modified is byte 9 of the 10-byte
// packed root.
static_assert(offsetof(ProtocolRootRecord, Modified) == 9);

}  // namespace
