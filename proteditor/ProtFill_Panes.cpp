// The items of the event panes: place, kind, text and the event field each
// one shows. Rows stand 18 pixels apart from 173 down; labels start at 329.
#include <cstddef>

#include "potentiostat/ZentoTypes.h"
#include "proteditor/ProtFillInternal.h"
#include "storage/Setup.h"
#include "storage/StimBase.h"

namespace {

// Builds the event-field descriptor for field F of parameter struct T. The offset is the offset of
// member P inside ProtocolEventRecord plus the offset of F inside T, so every parameter struct
// used here is measured from the same base inside the record. The result is cast to int32_t. The
// size comes from ScalarSize_ProtFill instantiated on the declared type of T::F, so changing a
// field's type in its struct changes the size recorded here with no edit to the table. offsetof
// needs standard-layout types, so T and ProtocolEventRecord must stay standard-layout for this to
// compile.
#define AT(T, F)                                                                   \
  EventField_ProtFill(int32_t(offsetof(ProtocolEventRecord, P) + offsetof(T, F)), \
                      ScalarSize_ProtFill<decltype(T::F)>())

// Gives the top y of pane row n: 173 plus 18 pixels per row. Row(0) is 173, Row(1) is 191 and
// Row(7) is 173 + 126 = 299, the lowest row used in the table. Text labels use Row(n) + 1 with
// height 16, while controls use Row(n) with height 14. The int16_t cast matches the coordinate
// type and stays in range for the small row numbers used here.
constexpr int16_t Row(int32_t n) { return int16_t(173 + 18 * n); }

// Presence predicate for items shown whatever the program kind and settings. Most entries in the
// table use it.
bool Always() { return true; }
// True only when the running program kind equals KindPotentiostat_StimBase. It is read at each
// call, so an item's presence follows the current kind rather than the kind at startup.
bool Potentiostat() { return ProgramKind_StimBase == KindPotentiostat_StimBase; }
// Matches every program kind whose value orders at or below KindAnalysis_StimBase. This is an
// ordering test, not an equality test, so where new kinds fall in that enumeration decides whether
// they get the patch-clamp items.
bool PatchClamp() { return ProgramKind_StimBase <= KindAnalysis_StimBase; }
// Patch-clamp kinds whose amplifier kind in State_StimBase is at most 1. Only AmplAFilter in the
// patch-clamp amplifier pane uses it.
bool PatchClampFilter() { return PatchClamp() && State_StimBase.AmplKind <= 1; }
// Patch-clamp kinds where SecondAmplifier_ProtFillInternal reports a second amplifier. This uses
// the board-count branch of that function unless the kind is also the potentiostat kind. The
// amplifier selection and board lists in row 6 depend on it.
bool PatchClampSecond() { return PatchClamp() && SecondAmplifier_ProtFillInternal(); }
// Patch-clamp kinds with more than one probe in the setup. With Probes at 1 or 0, the probe
// selector and probe index lists in row 7 are left out.
bool PatchClampProbes() { return PatchClamp() && Settings_Setup.Probes > 1; }
// Gates the third row of trace boxes, which is bound to TracesHigh. It is true only when more than
// 16 traces are shown: 16 gives false, 17 gives true. So the low row, bound to TracesLow, covers
// the first sixteen.
bool ManyTraces() { return Settings_Setup.ShownTraces > 16; }
// The potentiostat kind with amplifier kind exactly 0. It gates the Auto Range Once box and the
// auto-filter list in the potentiostat amplifier pane.
bool PotentiostatKind0() { return Potentiostat() && State_StimBase.AmplKind == 0; }
// Builds on PotentiostatKind0, not on Potentiostat. A second amplifier is offered in the
// potentiostat pane only when the amplifier kind is also 0. The check uses the HasSecondAmpl
// branch of SecondAmplifier_ProtFillInternal.
bool PotentiostatSecond() { return PotentiostatKind0() && SecondAmplifier_ProtFillInternal(); }
// True when MultiChannels is 0 or 1. It gates the analysis pane's graph-position box and its three
// rows of graph boxes, so those items vanish once two or more channels are set.
bool OneChannel() { return Settings_Setup.MultiChannels < 2; }

// Field value for items bound to no event field: text labels, buttons and a few lists such as
// IfRSource, TBufSource and ChainList. These entries also carry 0 in the slot that follows.
constexpr int32_t None = NoField_ProtFill;
// Left column for labels and for check boxes that open a row. Text labels are 96 wide, so they end
// before the value column 100 pixels further right.
constexpr int16_t L = 329;   // labels
// Value column, 100 pixels right of L. Many value items here are 182 wide and end at 429 + 182 =
// 611, the right edge shared by most rows in the panes.
constexpr int16_t V = 429;   // values
// Width of full-width text fields. These start at x 325, so they end at 325 + 286 = 611, the same
// right edge as value items at V with width 182, and as PGFList at 503 + 108 and ChainList at 515
// + 96.
constexpr int16_t Wide = 286;

// Holds every item of every event pane, grouped by pane in table order. Each entry lists the item
// number, a name, its kind, a caption, left x, top y, width, height, a flag, the event field it
// reads and writes (or None), a number, and the predicate that decides whether the item is
// present. Edit and framed text entries carry 31, 63, 79 or 127 in that number slot, and the
// others carry 0. Item numbers 75, 76, 78, 81, 82, 83, 85 and 86 appear twice, once gated by
// patch-clamp predicates and once by potentiostat ones. Several entries share one field, such as
// Outputs, TracesLow, Graphs1, SourceIndex and Comparison, or share one place.
const PaneItem_ProtFillInternal Items[] = {
    // Acquire Series and Acquire Each Sweep.
    {49, "PGFEdit", Button_ItemKind, "Edit PGF Template", V, Row(1), 130, 14, false, None, 0, Always},
    // The sequence list shows its prompt "Select PGF-Template" whole beside
    // the name, which takes the width of the control window's sequence
    // buttons.
    {48, "PGFList", List_ItemKind, "", 503, Row(0), 108, 14, false, None, 0, Always},
    {47, "PGFNameH", Text_ItemKind, "Sequence", L, Row(0) + 1, 96, 16, false, None, 0, Always},
    {46, "PGFName", FramedText_ItemKind, "", V, Row(0), 70, 14, false, AT(ProtSeriesParams, Sequence), 31, Always},
    {54, "PGFLabelH", Text_ItemKind, "Label", L, Row(2) + 1, 96, 16, false, None, 0, Always},
    {53, "PGFLabel", EditText_ItemKind, "", V, Row(2), 182, 14, false, AT(ProtSeriesParams, Label), 31, Always},
    {56, "PGFCommentH", Text_ItemKind, "Comment", L, Row(3) + 1, 96, 16, false, None, 0, Always},
    {55, "PGFComment", EditText_ItemKind, "", V, Row(3), 182, 14, false, AT(ProtSeriesParams, Comment), 79, Always},
    {45, "PGFSetAvg", CheckBox_ItemKind, "Averages", L, Row(4), 96, 14, false, AT(ProtSeriesParams, AveragesSet), 0,
     Always},
    {44, "PGFAvg", Drag_ItemKind, "", V, Row(4), 60, 14, false, AT(ProtSeriesParams, Averages), 0, Always},
    {50, "PGFAdjust", CheckBox_ItemKind, "Auto Sample", L, Row(6), 120, 14, false, AT(ProtSeriesParams, AutoSample),
     0, Potentiostat},
    {52, "PGFBreakKeyH", Text_ItemKind, "Break Keys", L, Row(5) + 1, 96, 16, false, None, 0, Always},
    {51, "PGFBreakKey", EditText_ItemKind, "", V, Row(5), 182, 14, false, AT(ProtSeriesParams, BreakKeys), 79, Always},
    // Wait.
    {62, "WaitTypeH", Text_ItemKind, "Wait Type", L, Row(0) + 1, 96, 16, false, None, 0, Always},
    {61, "WaitType", List_ItemKind, "", V, Row(0), 120, 14, false, AT(ProtWaitParams, Kind), 0, Always},
    {59, "WaitKey", User_ItemKind, "", V, Row(1), 120, 14, false, AT(ProtWaitParams, Key), 0, Always},
    {60, "WaitAny", CheckBox_ItemKind, "Any Key", L, Row(1), 90, 14, false, AT(ProtWaitParams, AnyKey), 0, Always},
    {58, "WaitTextH", Text_ItemKind, "New Text", L, Row(1) + 1, 96, 16, false, None, 0, Always},
    {57, "WaitText", EditText_ItemKind, "", 325, Row(2), Wide, 14, false, AT(ProtWaitParams, AlertText), 79, Always},
    {64, "WaitDurH", Text_ItemKind, "Duration", L, Row(1) + 1, 96, 16, false, None, 0, Always},
    {63, "WaitDur", Drag_ItemKind, "", V, Row(1), 80, 14, false, AT(ProtWaitParams, Time), 0, Always},
    // Acquire Properties.
    {68, "ChangeRmemb", CheckBox_ItemKind, "Set It", L, Row(0), 60, 14, false, AT(ProtAcquireParams, UpdateGiven), 0,
     Always},
    {65, "SetRmemb", CheckBox_ItemKind, "Update R-membrane and I-pipette", 395, Row(0), 216, 14, false,
     AT(ProtAcquireParams, UpdateOn), 0, Always},
    {72, "ChangeWipe", CheckBox_ItemKind, "Set It", L, Row(1), 60, 14, false, AT(ProtAcquireParams, WipeGiven), 0,
     Always},
    {71, "WipeAtStart", CheckBox_ItemKind, "Wipe Display at Start", 395, Row(1), 216, 14, false,
     AT(ProtAcquireParams, WipeOn), 0, Always},
    {70, "ChangeWrite", CheckBox_ItemKind, "Set It", L, Row(2), 60, 14, false, AT(ProtAcquireParams, WriteGiven), 0,
     Always},
    {69, "EventsWrite", CheckBox_ItemKind, "Write Events to Notebook", 395, Row(2), 216, 14, false,
     AT(ProtAcquireParams, WriteOn), 0, Always},
    {67, "SetMinWait", CheckBox_ItemKind, "Set Min. Wait Time", L, Row(3), 140, 14, false,
     AT(ProtAcquireParams, MinWaitGiven), 0, Always},
    {66, "MinWaitTime", Drag_ItemKind, "", 475, Row(3), 80, 14, false, AT(ProtAcquireParams, MinWait), 0, Always},
    // Amplifier, patch clamp: the settings in rows, the amplifier and probe choices below.
    {84, "AmplTune", CheckBox_ItemKind, "Allow Tuning", L, Row(0), 120, 14, false, AT(ProtAmplifierParams, Tune), 0,
     PatchClamp},
    {85, "AmplDoMode", CheckBox_ItemKind, "Recording Mode", L, Row(1), 120, 14, false,
     AT(ProtAmplifierParams, ModeGiven), 0, PatchClamp},
    {86, "AmplMode", List_ItemKind, "", 459, Row(1), 110, 14, false, AT(ProtAmplifierParams, Mode), 0, PatchClamp},
    {81, "AmplDoVHold", CheckBox_ItemKind, "V-membrane", L, Row(2), 120, 14, false,
     AT(ProtAmplifierParams, HoldingGiven), 0, PatchClamp},
    {82, "AmplVHold", Drag_ItemKind, "", 459, Row(2), 80, 14, false, AT(ProtAmplifierParams, Holding), 0, PatchClamp},
    {78, "AmplCFast", CheckBox_ItemKind, "Auto C-fast", L, Row(3), 120, 14, false, AT(ProtAmplifierParams, CFast), 0,
     PatchClamp},
    {79, "AmplCSlow", CheckBox_ItemKind, "Auto C-slow", 459, Row(3), 120, 14, false, AT(ProtAmplifierParams, CSlow), 0,
     PatchClamp},
    {80, "AmplGLeak", CheckBox_ItemKind, "Preceding Auto Leak", L, Row(4), 160, 14, false,
     AT(ProtAmplifierParams, CSlowWithLeak), 0, PatchClamp},
    {83, "AmplAFilter", List_ItemKind, "", L, Row(5), 150, 14, false, AT(ProtAmplifierParams, AutoFilter), 0,
     PatchClampFilter},
    {76, "AmplDoAmpl", List_ItemKind, "", L, Row(6), 120, 14, false, AT(ProtAmplifierParams, Selection), 0,
     PatchClampSecond},
    {75, "AmplBoard", List_ItemKind, "", 459, Row(6), 110, 14, false, AT(ProtAmplifierParams, AmplIndex), 0,
     PatchClampSecond},
    {74, "AmplPPosSet", List_ItemKind, "", L, Row(7), 120, 14, false, AT(ProtAmplifierParams, ProbeSelector), 0,
     PatchClampProbes},
    {73, "AmplPPos", List_ItemKind, "", 459, Row(7), 60, 14, false, AT(ProtAmplifierParams, ProbeIndex), 0,
     PatchClampProbes},
    // Amplifier, potentiostat.
    {85, "AmplDoMode", CheckBox_ItemKind, "Set Amplifier Mode", L, Row(0), 130, 14, false,
     AT(ProtAmplifierParams, ModeGiven), 0, Potentiostat},
    {86, "AmplMode", List_ItemKind, "", 469, Row(0), 110, 14, false, AT(ProtAmplifierParams, Mode), 0, Potentiostat},
    {77, "AmplDoOCPSet", CheckBox_ItemKind, "OCP Set", L, Row(1), 120, 14, false, AT(ProtAmplifierParams, SetOcp), 0,
     Potentiostat},
    {81, "AmplDoVHold", CheckBox_ItemKind, "E-initial", L, Row(2), 120, 14, false,
     AT(ProtAmplifierParams, HoldingGiven), 0, Potentiostat},
    {82, "AmplVHold", Drag_ItemKind, "", 469, Row(2), 80, 14, false, AT(ProtAmplifierParams, Holding), 0, Potentiostat},
    {78, "AmplARange", CheckBox_ItemKind, "Auto Range Once", L, Row(3), 130, 14, false, AT(ProtAmplifierParams, CFast),
     0, PotentiostatKind0},
    {83, "AmplAFilter", List_ItemKind, "", L, Row(4), 150, 14, false, AT(ProtAmplifierParams, AutoFilter), 0,
     PotentiostatKind0},
    {76, "AmplDoAmpl", CheckBox_ItemKind, "Set Amplifier", L, Row(5), 120, 14, false,
     AT(ProtAmplifierParams, Selection), 0, PotentiostatSecond},
    {75, "AmplBoard", List_ItemKind, "", 469, Row(5), 110, 14, false, AT(ProtAmplifierParams, AmplIndex), 0,
     PotentiostatSecond},
    // Set DAC, Set Digital Bit, Set Digital Word.
    {97, "DACChannelH", Text_ItemKind, "Channel", L, Row(0) + 1, 96, 16, false, None, 0, Always},
    {96, "DACChannel", List_ItemKind, "", V, Row(0), 100, 14, false, AT(ProtSetDacParams, Channel), 0, Always},
    {99, "DACVoltH", Text_ItemKind, "Voltage", L, Row(1) + 1, 96, 16, false, None, 0, Always},
    {98, "DACVolt", Drag_ItemKind, "", V, Row(1), 80, 14, false, AT(ProtSetDacParams, Volts), 0, Always},
    {101, "DigChannelH", Text_ItemKind, "Channel", L, Row(0) + 1, 96, 16, false, None, 0, Always},
    {100, "DigChannel", List_ItemKind, "", V, Row(0), 80, 14, false, AT(ProtSetOneDigParams, Bit), 0, Always},
    {102, "DigOut", CheckBox_ItemKind, "low", V, Row(1), 80, 14, false, AT(ProtSetOneDigParams, High), 0, Always},
    {106, "SetDigWordH", Text_ItemKind, "Digital Word", L, Row(0) + 1, 96, 16, false, None, 0, Always},
    {105, "SetDigWord", Drag_ItemKind, "", V, Row(0), 60, 14, false, AT(ProtSetAllDigParams, Outputs), 0, Always},
    {107, "SetDigBitsH", Text_ItemKind, "Digital Bits", L, Row(1) + 1, 96, 16, false, None, 0, Always},
    // The sixteen bit boxes (11 pixels apart) start in the value column,
    // clear of their label.
    {104, "SetDigBitsL", MultiCheck_ItemKind, "", V, Row(2), 182, 14, false, AT(ProtSetAllDigParams, Outputs), 0,
     Always},
    {103, "SetDigBits", MultiCheck_ItemKind, "", V, Row(1), 182, 14, false, AT(ProtSetAllDigParams, Outputs), 0,
     Always},
    // Serial Output.
    {109, "SerialH", Text_ItemKind, "String", L, Row(0) + 1, 96, 16, false, None, 0, Always},
    {108, "Serial", EditText_ItemKind, "", 325, Row(1), Wide, 14, false, AT(ProtTextParams, Text), 79, Always},
    // GOTO_MARK, Annotation, GOTO.
    {118, "MarkH", Text_ItemKind, "Mark", L, Row(0) + 1, 96, 16, false, None, 0, Always},
    {117, "Mark", EditText_ItemKind, "", V, Row(0), 182, 14, false, AT(ProtTextParams, Text), 79, Always},
    {120, "NoteH", Text_ItemKind, "Annotation", L, Row(0) + 1, 96, 16, false, None, 0, Always},
    {119, "Note", EditText_ItemKind, "", 325, Row(1), Wide, 14, false, AT(ProtTextParams, Text), 79, Always},
    {122, "GotoH", Text_ItemKind, "Mark", L, Row(0) + 1, 96, 16, false, None, 0, Always},
    {121, "Goto", EditText_ItemKind, "", V, Row(0), 182, 14, false, AT(ProtTextParams, Text), 79, Always},
    // REPEAT.
    {125, "RepeatMode", List_ItemKind, "", V, Row(0), 130, 14, false, AT(ProtRepeatParams, Mode), 0, Always},
    {124, "RepeatNH", Text_ItemKind, "No. of Repeats", L, Row(1) + 1, 96, 16, false, None, 0, Always},
    {123, "RepeatN", Drag_ItemKind, "", V, Row(1), 60, 14, false, AT(ProtRepeatParams, Count), 0, Always},
    {127, "RepeatDurH", Text_ItemKind, "Duration", L, Row(2) + 1, 96, 16, false, None, 0, Always},
    {126, "RepeatDur", Drag_ItemKind, "", V, Row(2), 80, 14, false, AT(ProtRepeatParams, Period), 0, Always},
    {129, "RepeatDelH", Text_ItemKind, "Increment", L, Row(3) + 1, 96, 16, false, None, 0, Always},
    {128, "RepeatDel", Drag_ItemKind, "", V, Row(3), 80, 14, false, AT(ProtRepeatParams, Increment), 0, Always},
    // LockIn: the Y-ranges for the patch-clamp kinds, the notebook switch for all.
    {111, "LCMSet", CheckBox_ItemKind, "Set CM Y-range", L, Row(0), 120, 14, false, AT(ProtLockInParams, CmGiven), 0,
     PatchClamp},
    {110, "LCMRange", Drag_ItemKind, "", 459, Row(0), 80, 14, false, AT(ProtLockInParams, CmRange), 0, PatchClamp},
    {113, "LGMSet", CheckBox_ItemKind, "Set GM Y-range", L, Row(1), 120, 14, false, AT(ProtLockInParams, GmGiven), 0,
     PatchClamp},
    {112, "LGMRange", Drag_ItemKind, "", 459, Row(1), 80, 14, false, AT(ProtLockInParams, GmRange), 0, PatchClamp},
    {115, "LGSSet", CheckBox_ItemKind, "Set GS Y-range", L, Row(2), 120, 14, false, AT(ProtLockInParams, GsGiven), 0,
     PatchClamp},
    {114, "LGSRange", Drag_ItemKind, "", 459, Row(2), 80, 14, false, AT(ProtLockInParams, GsRange), 0, PatchClamp},
    {116, "LWrite", List_ItemKind, "", L, Row(3), 170, 14, false, AT(ProtLockInParams, Write), 0, Always},
    // Set Solutions and the solution changer.
    {133, "SolSetInt", CheckBox_ItemKind, "Set Internal", L, Row(0), 110, 14, false,
     AT(ProtSolutionsParams, InternalGiven), 0, Always},
    {134, "SolInt", Drag_ItemKind, "", 459, Row(0), 80, 14, false, AT(ProtSolutionsParams, Internal), 0, Always},
    {135, "SolSetExt", CheckBox_ItemKind, "Set External", L, Row(1), 110, 14, false,
     AT(ProtSolutionsParams, ExternalGiven), 0, Always},
    {136, "SolExt", Drag_ItemKind, "", 459, Row(1), 80, 14, false, AT(ProtSolutionsParams, External), 0, Always},
    {131, "SolSetMarker", CheckBox_ItemKind, "Set Marker", L, Row(2), 110, 14, false, AT(ProtSolutionsParams, SetGiven),
     0, Always},
    {132, "SolMarkerText", EditText_ItemKind, "", 325, Row(3), Wide, 14, false, AT(ProtSolutionsParams, SetText), 79,
     Always},
    {130, "SolAmpl", List_ItemKind, "", L, Row(4), 150, 14, false, AT(ProtSolutionsParams, AmplIndex), 0, Always},
    {137, "ChangerSolution", List_ItemKind, "", L, Row(0), 110, 14, false, AT(ProtSolChangerParams, Solution), 0,
     Always},
    {138, "ChangerSetMarker", CheckBox_ItemKind, "Set Marker", L, Row(1), 110, 14, false,
     AT(ProtSolChangerParams, MarkerGiven), 0, Always},
    {139, "ChangerMarkText", EditText_ItemKind, "", 325, Row(2), Wide, 14, false, AT(ProtSolChangerParams, Marker), 79,
     Always},
    // Switch Window.
    {150, "SwitchW", List_ItemKind, "", L, Row(0), 160, 14, false, AT(ProtSwitchParams, Target), 0, Always},
    // PGF Parameters: the operand is a number or, from operation 5 on, a value.
    {191, "PgfIndex1", List_ItemKind, "", L, Row(0), 130, 14, false, AT(ProtSetPgfParams, Param), 0, Always},
    {192, "PgfOperation", List_ItemKind, "", 465, Row(0), 110, 14, false, AT(ProtSetPgfParams, Operation), 0, Always},
    {190, "PgfValue", Drag_ItemKind, "", 465, Row(1), 100, 14, false, AT(ProtSetPgfParams, Constant), 0, Always},
    {193, "PgfIndex2", List_ItemKind, "", 465, Row(1), 130, 14, false, AT(ProtSetPgfParams, UserIndex), 0, Always},
    // Write Icon Value.
    {179, "WriteTitleH", Text_ItemKind, "Title", L, Row(0) + 1, 96, 16, false, None, 0, Always},
    {177, "WriteTitle", EditText_ItemKind, "", V, Row(0), 182, 14, false, AT(ProtWriteValueParams, Label), 63, Always},
    {178, "WriteValueH", Text_ItemKind, "Item ID", L, Row(1) + 1, 96, 16, false, None, 0, Always},
    {176, "WriteValue", EditText_ItemKind, "", V, Row(1), 182, 14, false, AT(ProtWriteValueParams, Address), 63,
     Always},
    {173, "WriteNote", CheckBox_ItemKind, "Notebook", L, Row(2), 90, 14, false, AT(ProtWriteValueParams, Note), 0,
     Always},
    {174, "WriteLF", CheckBox_ItemKind, "LF", 425, Row(2), 50, 14, false, AT(ProtWriteValueParams, LineFeed), 0, Always},
    {175, "WriteIconText", List_ItemKind, "", 490, Row(2), 100, 14, false, AT(ProtWriteValueParams, Text), 0, Always},
    {172, "WriteAlert", CheckBox_ItemKind, "Alertbox", L, Row(3), 90, 14, false, AT(ProtWriteValueParams, Alert), 0,
     Always},
    {180, "WriteAudit", CheckBox_ItemKind, "Audit File", 425, Row(3), 90, 14, false, AT(ProtWriteValueParams, Audit), 0,
     Always},
    {171, "WriteBatch", CheckBox_ItemKind, "Batch Communication", L, Row(4), 160, 14, false,
     AT(ProtWriteValueParams, Batch), 0, Always},
    // Display Properties: the trace boxes below their number row; the leak
    // items only where leaks are recorded.
    {235, "SetOWipeOsci", CheckBox_ItemKind, "Wipe Osci", L, Row(0), 100, 14, false, AT(ProtSetOsciParams, WipeOsci), 0,
     Always},
    {236, "SetOWipeOnln", CheckBox_ItemKind, "Wipe Analysis", 435, Row(0), 100, 14, false,
     AT(ProtSetOsciParams, WipeGraphs), 0, Always},
    {237, "SetOTimer", CheckBox_ItemKind, "Reset Timer", 535, Row(0), 80, 14, false, AT(ProtSetOsciParams, Timer), 0,
     Always},
    {243, "SetOvlSeries", List_ItemKind, "", L, Row(1), 140, 14, false, AT(ProtSetOsciParams, Series), 0, Always},
    {242, "SetOvlSweep", List_ItemKind, "", 472, Row(1), 140, 14, false, AT(ProtSetOsciParams, Sweeps), 0, Always},
    {245, "SetOSubLeak", List_ItemKind, "", L, Row(2), 140, 14, false, AT(ProtSetOsciParams, Leak), 0, PatchClamp},
    {244, "SetOSubZero", List_ItemKind, "", 472, Row(2), 140, 14, false, AT(ProtSetOsciParams, ZeroLine), 0, Always},
    {246, "SetOShowLeak", List_ItemKind, "", L, Row(3), 140, 14, false, AT(ProtSetOsciParams, LeakTraces), 0,
     PatchClamp},
    {247, "SetOInfo", List_ItemKind, "", 472, Row(3), 140, 14, false, AT(ProtSetOsciParams, Info), 0, PatchClamp},
    {238, "SetOSetTrace", CheckBox_ItemKind, "Show Traces", L, Row(4), 100, 14, false,
     AT(ProtSetOsciParams, ApplyTraces), 0, Always},
    {241, "SetOTracesH", MultiCheck_ItemKind, "", 376, Row(5), 16 * 14, 14, false, AT(ProtSetOsciParams, TracesLow), 0,
     Always},
    {239, "SetOTraces", MultiCheck_ItemKind, "", 376, Row(6), 16 * 14, 14, false, AT(ProtSetOsciParams, TracesLow), 0,
     Always},
    {240, "SetOTraces2", MultiCheck_ItemKind, "", 376, Row(7), 16 * 14, 14, false, AT(ProtSetOsciParams, TracesHigh), 0,
     ManyTraces},
    // File Operation.
    {254, "StoreData", List_ItemKind, "", L, Row(0), 130, 14, false, AT(ProtFileParams, Store), 0, Always},
    {255, "StoreBreak", List_ItemKind, "", 465, Row(0), 146, 14, false, AT(ProtFileParams, StoreOnBreak), 0, Always},
    {257, "FileClose", CheckBox_ItemKind, "Close File", L, Row(1), 110, 14, false, AT(ProtFileParams, Close), 0, Always},
    {250, "NewGroup", CheckBox_ItemKind, "New Group", L, Row(2), 110, 14, false, AT(ProtFileParams, NewGroup), 0,
     Always},
    {251, "NewExp", CheckBox_ItemKind, "New Experiment", 465, Row(2), 120, 14, false, AT(ProtFileParams, NewExperiment),
     0, Always},
    {253, "GroupLabelH", Text_ItemKind, "Label", L, Row(3) + 1, 96, 16, false, None, 0, Always},
    {252, "GroupLabel", EditText_ItemKind, "", V, Row(3), 182, 14, false, AT(ProtFileParams, Name), 79, Always},
    {259, "NewFile", CheckBox_ItemKind, "New File", L, Row(4), 110, 14, false, AT(ProtFileParams, NewFile), 0, Always},
    {256, "FileUpdate", CheckBox_ItemKind, "Update File", L, Row(5), 110, 14, false, AT(ProtFileParams, Update), 0,
     Always},
    {258, "FileStatus", CheckBox_ItemKind, "File Status", 465, Row(5), 110, 14, false, AT(ProtFileParams, Status), 0,
     Always},
    // Replay.
    {305, "ReplayTarget", List_ItemKind, "", L, Row(0), 120, 14, false, AT(ProtReplayParams, Level), 0, Always},
    {306, "ReplaySister", List_ItemKind, "", 465, Row(0), 130, 14, false, AT(ProtReplayParams, Mode), 0, Always},
    {304, "ReplayMarked", CheckBox_ItemKind, "Marked Only", L, Row(1), 110, 14, false, AT(ProtReplayParams, MarkedOnly),
     0, Always},
    {302, "ReplayWipeO", CheckBox_ItemKind, "Wipe Osci", L, Row(2), 110, 14, false, AT(ProtReplayParams, WipeOsci), 0,
     Always},
    {303, "ReplayWipeA", CheckBox_ItemKind, "Wipe Analysis", 465, Row(2), 120, 14, false,
     AT(ProtReplayParams, WipeAnalysis), 0, Always},
    // Set Value: the target, the operation, and the operand its group asks for.
    {142, "ValIndex", List_ItemKind, "", L, Row(0), 130, 14, false, AT(ProtValueParams, Target), 0, Always},
    {146, "ValOperation", List_ItemKind, "", 465, Row(0), 140, 14, false, AT(ProtValueParams, Operation), 0, Always},
    {140, "Value", Drag_ItemKind, "", 465, Row(1), 100, 14, false, AT(ProtValueParams, Constant), 0, Always},
    {143, "ValParam", List_ItemKind, "", 465, Row(1), 140, 14, false, AT(ProtValueParams, SourceIndex), 0, Always},
    {144, "ValValue", List_ItemKind, "", 465, Row(1), 140, 14, false, AT(ProtValueParams, SourceIndex), 0, Always},
    {145, "ValAnalysis", List_ItemKind, "", 465, Row(1), 140, 14, false, AT(ProtValueParams, SourceIndex), 0, Always},
    {148, "ValItemID1", EditText_ItemKind, "", 325, Row(2), Wide, 14, false, AT(ProtValueParams, Text), 63, Always},
    {141, "ValEdit", Button_ItemKind, "Edit Equation", 465, Row(3), 110, 14, false, None, 0, Always},
    {147, "ValTargetOp", List_ItemKind, "", L, Row(4), 130, 14, false, AT(ProtValueParams, CopyMode), 0, Always},
    {149, "ValItemID2", EditText_ItemKind, "", 325, Row(5), Wide, 14, false, AT(ProtValueParams, CopyTarget), 63,
     Always},
    // Sweep Label.
    {153, "SweepLabelH", Text_ItemKind, "Sweep Label", L, Row(0) + 1, 96, 16, false, None, 0, Always},
    {152, "SweepLabel", EditText_ItemKind, "", 325, Row(1), Wide, 14, false, AT(ProtTextParams, Text), 79, Always},
    {151, "SweepLblPosItem", List_ItemKind, "", V, Row(2), 160, 14, false, AT(ProtTextParams, Selected), 0, Always},
    // Chain Protocol.
    {158, "ChainH", Text_ItemKind, "Protocol Name", L, Row(0) + 1, 96, 16, false, None, 0, Always},
    {157, "Chain", FramedText_ItemKind, "", 325, Row(1), Wide, 14, false, AT(ProtChainParams, Name), 79, Always},
    {154, "ChainMode", CheckBox_ItemKind, "Return", L, Row(2), 90, 14, false, AT(ProtChainParams, Return), 0, Always},
    // The protocol list shows its prompt "Select Protocol:" whole.
    {156, "ChainEdit", Button_ItemKind, "Edit Protocol", V, Row(2), 80, 14, false, None, 0, Always},
    {155, "ChainList", List_ItemKind, "", 515, Row(2), 96, 14, false, None, 0, Always},
    // Launch.
    {160, "LaunchNameH", Text_ItemKind, "Application", L, Row(0) + 1, 96, 16, false, None, 0, Always},
    {159, "LaunchName", EditText_ItemKind, "", 325, Row(1), Wide, 14, false, AT(ProtLaunchParams, Application), 79,
     Always},
    {162, "LaunchArgsH", Text_ItemKind, "Arguments", L, Row(2) + 1, 96, 16, false, None, 0, Always},
    {161, "LaunchArgs", EditText_ItemKind, "", 325, Row(3), Wide, 14, false, AT(ProtLaunchParams, Document), 79,
     Always},
    // Export.
    {166, "ExportFileH", Text_ItemKind, "Filename", L, Row(0) + 1, 96, 16, false, None, 0, Always},
    {165, "ExportFile", EditText_ItemKind, "", 325, Row(1), Wide, 14, false, AT(ProtExportParams, Text1), 79, Always},
    {168, "ExportTargetH", Text_ItemKind, "Target", L, Row(2) + 1, 96, 16, false, None, 0, Always},
    {167, "ExportTarget", EditText_ItemKind, "", 325, Row(3), Wide, 14, false, AT(ProtExportParams, Text2), 79,
     Always},
    {163, "ExportOverw", CheckBox_ItemKind, "Overwrite", L, Row(4), 90, 14, false, AT(ProtExportParams, Overwrite), 0,
     Always},
    {164, "ExportFull", CheckBox_ItemKind, "Full Sweep", V, Row(4), 90, 14, false, AT(ProtExportParams, Full), 0,
     Always},
    // Macro Command.
    {170, "MacroTextH", Text_ItemKind, "Command", L, Row(0) + 1, 96, 16, false, None, 0, Always},
    {169, "MacroText", EditText_ItemKind, "", 325, Row(1), Wide, 14, false, AT(ProtTextParams, Text), 79, Always},
    // IF and ELSIF: the left source in the left column, the operator in the
    // middle, the right source on the right; items that share a place are
    // shown one at a time.
    {263, "IfLSourceH", Text_ItemKind, "Left Source", 315, Row(0) + 1, 110, 16, false, None, 0, Always},
    {262, "IfLSource", List_ItemKind, "", 315, Row(1), 110, 14, false, AT(ProtIfParams, LeftSource), 0, Always},
    {261, "IfLChannel", List_ItemKind, "", 315, Row(2), 110, 14, false, AT(ProtIfParams, LeftIndex), 0, Always},
    {275, "IfKeyH", Text_ItemKind, "Key", 435, Row(0) + 1, 55, 16, false, None, 0, Always},
    {274, "IfKey", User_ItemKind, "", 435, Row(1), 110, 14, false, AT(ProtIfParams, Key), 0, Always},
    {260, "IfOp", List_ItemKind, "", 435, Row(1), 55, 14, false, AT(ProtIfParams, Comparison), 0, Always},
    {272, "IfCOp", List_ItemKind, "", 435, Row(1), 55, 14, false, AT(ProtIfParams, Comparison), 0, Always},
    {273, "IfCText", EditText_ItemKind, "", 497, Row(1), 110, 14, false, AT(ProtIfParams, Text), 79, Always},
    {266, "IfRSourceH", Text_ItemKind, "Right Source", 497, Row(0) + 1, 110, 16, false, None, 0, Always},
    {265, "IfRSource", List_ItemKind, "", 497, Row(1), 110, 14, false, None, 0, Always},
    {264, "IfRChannel", List_ItemKind, "", 497, Row(2), 110, 14, false, AT(ProtIfParams, RightIndex), 0, Always},
    {267, "IfValue", Drag_ItemKind, "", 497, Row(2), 110, 14, false, AT(ProtIfParams, Constant), 0, Always},
    {269, "IfToleranceH", Text_ItemKind, "+/-", 435, Row(3) + 1, 55, 16, false, None, 0, Always},
    {268, "IfTolerance", Drag_ItemKind, "", 497, Row(3), 110, 14, false, AT(ProtIfParams, Tolerance), 0, Always},
    {271, "IfBreakH", Text_ItemKind, "Title", 315, Row(4) + 1, 110, 16, false, None, 0, Always},
    {270, "IfBreak", EditText_ItemKind, "", 315, Row(5), 296, 14, false, AT(ProtIfParams, Text), 79, Always},
    // Trace Buffer: the source is bound through its list position (see the handlers).
    {278, "TBufSource", List_ItemKind, "", L, Row(0), 130, 14, false, None, 0, Always},
    {280, "TBufOperation", List_ItemKind, "", 465, Row(0), 130, 14, false, AT(ProtTraceBufferParams, Operation), 0,
     Always},
    {279, "TBufTarget", List_ItemKind, "", 465, Row(1), 130, 14, false, AT(ProtTraceBufferParams, Buffer), 0, Always},
    {282, "TBufClear", CheckBox_ItemKind, "Clear Buffer", L, Row(1), 120, 14, false, AT(ProtTraceBufferParams, Clear), 0,
     Always},
    {281, "TBufReplace", List_ItemKind, "", L, Row(2), 130, 14, false, AT(ProtTraceBufferParams, Replace), 0, Always},
    {283, "TBufOUpdate", CheckBox_ItemKind, "Update Display", L, Row(3), 120, 14, false, AT(ProtTraceBufferParams, Show),
     0, Always},
    {284, "TBufAUpdate", CheckBox_ItemKind, "Update Analysis", 465, Row(3), 130, 14, false,
     AT(ProtTraceBufferParams, ToAnalysis), 0, Always},
    {285, "TBufScale", List_ItemKind, "", L, Row(4), 130, 14, false, AT(ProtTraceBufferParams, Mode), 0, Always},
    {286, "TBufSclTarget", List_ItemKind, "", 465, Row(4), 130, 14, false, AT(ProtTraceBufferParams, OfBuffer), 0,
     Always},
    {276, "TBufEquation", EditText_ItemKind, "", 325, Row(5), Wide, 14, false, AT(ProtTraceBufferParams, Equation),
     127, Always},
    {277, "TBufEdit", Button_ItemKind, "Edit", 535, Row(4), 70, 14, false, None, 0, Always},
    {289, "TBufFactorH", Text_ItemKind, "Factor", L, Row(5) + 1, 60, 16, false, None, 0, Always},
    {287, "TBufFactor", Drag_ItemKind, "", 395, Row(5), 90, 14, false, AT(ProtTraceBufferParams, Factor), 0, Always},
    {290, "TBufOffsetH", Text_ItemKind, "Offset", 490, Row(5) + 1, 45, 16, false, None, 0, Always},
    {288, "TBufOffset", Drag_ItemKind, "", 535, Row(5), 76, 14, false, AT(ProtTraceBufferParams, Offset), 0, Always},
    // Analysis: the method choice, the given method's name, the wipe, and the
    // graph boxes (one row of labels, the graphs of window 1, of window 2).
    {184, "AnalysisMode", List_ItemKind, "", L, Row(0), 240, 14, false, AT(ProtAnalysisParams, Mode), 0, Always},
    {183, "AnalysisNameH", Text_ItemKind, "Name", L, Row(1) + 1, 96, 16, false, None, 0, Always},
    {182, "AnalysisName", EditText_ItemKind, "", V, Row(1), 120, 14, false, AT(ProtAnalysisParams, Method), 79, Always},
    {181, "AnalysisEdit", Button_ItemKind, "Edit", 555, Row(1), 56, 14, false, None, 0, Always},
    {189, "AnalysisWipe", List_ItemKind, "", L, Row(2), 150, 14, false, AT(ProtAnalysisParams, Wipe), 0, Always},
    {185, "OnlineSetGraph", CheckBox_ItemKind, "Set Graph Pos.", L, Row(3), 120, 14, false,
     AT(ProtAnalysisParams, ApplyGraphs), 0, OneChannel},
    {188, "OnlineGraphPosH", MultiCheck_ItemKind, "", 376, Row(4), 16 * 14, 14, false, AT(ProtAnalysisParams, Graphs1),
     0, OneChannel},
    {186, "OnlineGraphPos1", MultiCheck_ItemKind, "", 376, Row(5), 16 * 14, 14, false,
     AT(ProtAnalysisParams, Graphs1), 0, OneChannel},
    {187, "OnlineGraphPos2", MultiCheck_ItemKind, "", 376, Row(6), 16 * 14, 14, false,
     AT(ProtAnalysisParams, Graphs2), 0, OneChannel},
    // Photometry: each "set" box with its value to the right.
    {88, "PhotoSetRVal", CheckBox_ItemKind, "New Resting Wavelength", L, Row(0), 170, 14, false,
     AT(ProtPhotometryParams, RestGiven), 0, Always},
    {87, "PhotoNewRVal", Drag_ItemKind, "", 505, Row(0), 90, 14, false, AT(ProtPhotometryParams, Rest), 0, Always},
    {89, "PhotoSetRest", CheckBox_ItemKind, "Set Resting Wavelength", L, Row(1), 170, 14, false,
     AT(ProtPhotometryParams, SetRest), 0, Always},
    {91, "PhotoSetWVal", CheckBox_ItemKind, "Set New Wavelength", L, Row(2), 170, 14, false,
     AT(ProtPhotometryParams, WavelengthGiven), 0, Always},
    {90, "PhotoNewWVal", Drag_ItemKind, "", 505, Row(2), 90, 14, false, AT(ProtPhotometryParams, Wavelength), 0,
     Always},
    {93, "PhotoSetSpeed", CheckBox_ItemKind, "Set New Speed", L, Row(3), 170, 14, false,
     AT(ProtPhotometryParams, SpeedGiven), 0, Always},
    {92, "PhotoNewSpeed", Drag_ItemKind, "", 505, Row(3), 90, 14, false, AT(ProtPhotometryParams, Speed), 0, Always},
    {94, "PhotoOpen", CheckBox_ItemKind, "Open Shutter", L, Row(4), 120, 14, false, AT(ProtPhotometryParams, Open), 0,
     Always},
    {95, "PhotoClose", CheckBox_ItemKind, "Close Shutter", 465, Row(4), 120, 14, false,
     AT(ProtPhotometryParams, Close), 0, Always},
    // Rastova: the positions of the probe scanner in metres, shown in micrometres;
    // the third position is the stage's Z, the fourth the piezo's.
    {296, "RelPos", List_ItemKind, "", L, Row(0), 140, 14, false, AT(ProtRastovaParams, Relative), 0, Always},
    {301, "Scan", List_ItemKind, "", 480, Row(0), 130, 14, false, AT(ProtRastovaParams, Scan), 0, Always},
    {297, "DoXPos", CheckBox_ItemKind, "Set X-Position", L, Row(1), 130, 14, false, AT(ProtRastovaParams, XGiven), 0,
     Always},
    {292, "Xpos", Drag_ItemKind, "", 480, Row(1), 110, 14, false, AT(ProtRastovaParams, X), 0, Always},
    {298, "DoYPos", CheckBox_ItemKind, "Set Y-Position", L, Row(2), 130, 14, false, AT(ProtRastovaParams, YGiven), 0,
     Always},
    {293, "Ypos", Drag_ItemKind, "", 480, Row(2), 110, 14, false, AT(ProtRastovaParams, Y), 0, Always},
    {299, "DoZPos", CheckBox_ItemKind, "Set Z-Position", L, Row(3), 130, 14, false, AT(ProtRastovaParams, ZZGiven), 0,
     Always},
    {294, "Zpos", Drag_ItemKind, "", 480, Row(3), 110, 14, false, AT(ProtRastovaParams, ZZ), 0, Always},
    {300, "DoPPos", CheckBox_ItemKind, "Set Piezo-Position", L, Row(4), 130, 14, false, AT(ProtRastovaParams, ZGiven),
     0, Always},
    {295, "Ppos", Drag_ItemKind, "", 480, Row(4), 110, 14, false, AT(ProtRastovaParams, Z), 0, Always},
    {291, "GoBack", CheckBox_ItemKind, "Go Back", L, Row(5), 110, 14, false, AT(ProtRastovaParams, Back), 0, Always},
    // BREAK.
    {249, "BreakTypeH", Text_ItemKind, "Type", L, Row(0) + 1, 96, 16, false, None, 0, Always},
    {248, "BreakType", List_ItemKind, "", V, Row(0), 120, 14, false, AT(ProtBreakParams, What), 0, Always},
};

#undef AT

}  // namespace

// Returns a span over the whole static table, including entries whose predicate is false for the
// current kind. Callers that iterate it must check presence themselves. The array has static
// storage, so the span stays valid for the life of the program.
std::span<const PaneItem_ProtFillInternal> PaneItems_ProtFillInternal() { return Items; }

// An item laid out differently by program kind has one entry per kind: the one present is meant.
const PaneItem_ProtFillInternal* FindPaneItem_ProtFillInternal(int32_t item) {
  // Scans the table in order and stops at the first entry whose number matches and whose present()
  // is true. For the duplicated amplifier items, the patch-clamp entries come earlier in the
  // table. So if a patch-clamp predicate and a potentiostat predicate were both true at once, the
  // patch-clamp placement would be returned. Entries with a false predicate are skipped even when
  // the number matches.
  for (const PaneItem_ProtFillInternal& p : Items)
    if (p.item == item && p.present()) return &p;
  // Reached when no entry has this number, or when every entry with it is hidden by its predicate.
  // For example, item 240 gives nullptr when 16 or fewer traces are shown. Callers must handle the
  // null result.
  return nullptr;
}

// Called by the presence predicates above, which appear earlier in the file, so its declaration
// has to come from the included internal header. It reads live global state on every call, so
// nothing is cached.
bool SecondAmplifier_ProtFillInternal() {
  // The potentiostat kind takes the HasSecondAmpl flag from State_ZentoTypes. Every other kind
  // counts amplifier boards in the setup, so 2 or more boards gives true, and 1 or 0 gives false.
  return ProgramKind_StimBase == KindPotentiostat_StimBase ? State_ZentoTypes.HasSecondAmpl
                                                           : Settings_Setup.AmplBoards > 1;
}
