// The items of the event panes: place, kind, text and the event field each
// one shows. Rows stand 18 pixels apart from 173 down; labels start at 329.
#include <cstddef>

#include "proteditor/ProtFillInternal.h"
#include "storage/StimBase.h"

namespace {

#define AT(...) int32_t(offsetof(ProtocolEventRecord, P) + offsetof(__VA_ARGS__))

constexpr int16_t Row(int32_t n) { return int16_t(173 + 18 * n); }

bool Always() { return true; }
bool Potentiostat() { return ProgramKind_StimBase == KindPotentiostat_StimBase; }

constexpr int32_t None = NoField_ProtFill;
constexpr int16_t L = 329;   // labels
constexpr int16_t V = 429;   // values
constexpr int16_t Wide = 286;

const PaneItem_ProtFillInternal Items[] = {
    // Acquire Series and Acquire Each Sweep.
    {49, "PGFEdit", Button_ItemKind, "Edit PGF Template", V, Row(1), 130, 14, false, None, 0, Always},
    {48, "PGFList", List_ItemKind, "", 535, Row(0), 76, 14, false, None, 0, Always},
    {47, "PGFNameH", Text_ItemKind, "Sequence", L, Row(0) + 1, 96, 16, false, None, 0, Always},
    {46, "PGFName", FramedText_ItemKind, "", V, Row(0), 100, 14, false, AT(ProtSeriesParams, Sequence), 31, Always},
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
    // Sweep Label.
    {153, "SweepLabelH", Text_ItemKind, "Sweep Label", L, Row(0) + 1, 96, 16, false, None, 0, Always},
    {152, "SweepLabel", EditText_ItemKind, "", 325, Row(1), Wide, 14, false, AT(ProtTextParams, Text), 79, Always},
    {151, "SweepLblPosItem", List_ItemKind, "", V, Row(2), 160, 14, false, AT(ProtTextParams, Selected), 0, Always},
    // Chain Protocol.
    {158, "ChainH", Text_ItemKind, "Protocol Name", L, Row(0) + 1, 96, 16, false, None, 0, Always},
    {157, "Chain", FramedText_ItemKind, "", 325, Row(1), Wide, 14, false, AT(ProtChainParams, Name), 79, Always},
    {154, "ChainMode", CheckBox_ItemKind, "Return", L, Row(2), 90, 14, false, AT(ProtChainParams, Return), 0, Always},
    {156, "ChainEdit", Button_ItemKind, "Edit Protocol", V, Row(2), 100, 14, false, None, 0, Always},
    {155, "ChainList", List_ItemKind, "", 535, Row(2), 76, 14, false, None, 0, Always},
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
    // BREAK.
    {249, "BreakTypeH", Text_ItemKind, "Type", L, Row(0) + 1, 96, 16, false, None, 0, Always},
    {248, "BreakType", List_ItemKind, "", V, Row(0), 120, 14, false, AT(ProtBreakParams, What), 0, Always},
};

#undef AT

}  // namespace

std::span<const PaneItem_ProtFillInternal> PaneItems_ProtFillInternal() { return Items; }

const PaneItem_ProtFillInternal* FindPaneItem_ProtFillInternal(int32_t item) {
  for (const PaneItem_ProtFillInternal& p : Items)
    if (p.item == item) return &p;
  return nullptr;
}
