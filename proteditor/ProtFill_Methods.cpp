// The panes of the electrochemistry methods, laid out for this window and,
// read-only, for the method viewer: one table of items with their places
// and the event fields they show.
#include <cstddef>
#include <cstring>
#include <string>

#include "amplifier/Amplifier.h"
#include "dialogs/ModDialogUt.h"
#include "proteditor/ProtFill.h"
#include "protocols/ProtTree.h"
#include "runtime/Decode.h"
#include "storage/StimBase.h"

// Until something assigns it, this hook returns 0 for every k, so each entry of the
// frequency-per-decade list is built from 0.
int32_t (*Hook_FreqPerDecade_to_Integer_EIS_Method)(int32_t) = [](int32_t) { return int32_t(0); };

namespace {

// Field offset as seen from the start of the event record: the offset of member P inside
// ProtocolEventRecord plus the offset of F inside the parameter struct T. Every method's
// parameters therefore start at the same base offset P, and the size comes from the declared type
// of T::F.
#define AT(T, F)                                                                   \
  EventField_ProtFill(int32_t(offsetof(ProtocolEventRecord, P) + offsetof(T, F)), \
                      ScalarSize_ProtFill<decltype(T::F)>())
// Marks items bound to no event field: headings, computed totals and a few fields such as 320, 321
// and 383. MethodField_ProtFill gives -1 for them and MethodFieldSize_ProtFill gives 0.
constexpr int32_t None = -1;

bool Potentiostat() { return ProgramKind_StimBase == KindPotentiostat_StimBase; }

// The impedance pane's optional rows.
bool Always() { return true; }
bool Debug() { return DebugOn_Amplifier(); }
bool EisRanges() { return EIS_GetCurrentRanges_Amplifier() > 0; }
// The calibration box needs both the debug state and at least one EIS current range; the
// calibration-table box needs AmplKind 0 as well as ranges.
bool DebugCalibration() { return Debug() && EisRanges(); }
bool Kind0() { return State_StimBase.AmplKind == 0; }
bool Kind0Table() { return Kind0() && EisRanges(); }

// Texts that name the potential in the potentiostat program, the membrane
// voltage elsewhere.
const char* ByKind(const char* potentiostat, const char* other) { return Potentiostat() ? potentiostat : other; }

// n is the item number in this table's own numbering, which Target maps onto a dialog's items. dx
// and dy are offsets from the pane origin and w is the width; every item is 14 pixels high.
struct MethodItem {
  int16_t n;
  const char* name;
  ItemKind kind;
  const char* text;
  const char* otherText;  // the text outside the potentiostat program; NIL: the same
  int16_t dx, dy, w;
  EventField_ProtFill field;
  bool (*present)();
  // The impedance rows below "Cycles to Skip" move up when rows above are absent.
  bool shifts;
};

// Each method's rows restart at small dy values, because all method panes share the one origin
// passed to FillMethodTextFields_ProtFill. Entries whose present() returns false are neither laid
// out nor given lists or drag settings later, since those steps test for the item first.
const MethodItem Items[] = {
    // Square-wave voltammetry.
    {337, "SqStartPotH", Text_ItemKind, "Start Potential", nullptr, 6, 20, 88, None, Always, false},
    {314, "SqStartPot", Drag_ItemKind, "", nullptr, 94, 20, 48, AT(ProtSqrVoltammParams, From), Always, false},
    {331, "SqRelToEinit", CheckBox_ItemKind, "Rel. to E-init", "Rel. to V-membr", 148, 20, 122,
     AT(ProtSqrVoltammParams, Relative), Always, false},
    {338, "SqEndPotH", Text_ItemKind, "End Potential", nullptr, 6, 38, 88, None, Always, false},
    {315, "SqEndPot", Drag_ItemKind, "", nullptr, 94, 38, 48, AT(ProtSqrVoltammParams, To), Always, false},
    {316, "SqKeep", CheckBox_ItemKind, "Keep at End", nullptr, 148, 38, 122, AT(ProtSqrVoltammParams, Keep), Always,
     false},
    {340, "SqPulseAmplH", Text_ItemKind, "Amplitude", nullptr, 6, 56, 88, None, Always, false},
    {318, "SqPulseAmpl", Drag_ItemKind, "", nullptr, 94, 56, 48, AT(ProtSqrVoltammParams, Amplitude), Always, false},
    {339, "SqScanRateH", Text_ItemKind, "Scan Rate", nullptr, 150, 56, 76, None, Always, false},
    {317, "SqScanRate", Drag_ItemKind, "", nullptr, 226, 56, 64, AT(ProtSqrVoltammParams, Rate), Always, false},
    {341, "SqTauH", Text_ItemKind, "Tau", nullptr, 6, 74, 88, None, Always, false},
    {319, "SqTau", Drag_ItemKind, "", nullptr, 94, 74, 48, AT(ProtSqrVoltammParams, Tau), Always, false},
    {342, "SqWaveFreqH", Text_ItemKind, "Frequency", nullptr, 150, 74, 76, None, Always, false},
    {320, "SqWaveFreq", Drag_ItemKind, "", nullptr, 226, 74, 64, None, Always, false},
    {343, "SqPotIncrH", Text_ItemKind, "Pot. Increment", nullptr, 150, 92, 76, None, Always, false},
    {321, "SqPotIncr", Drag_ItemKind, "", nullptr, 226, 92, 64, None, Always, false},
    {344, "SqSampleLeftH", Text_ItemKind, "I sampled from", nullptr, 6, 110, 88, None, Always, false},
    {322, "SqSampleLeft", Drag_ItemKind, "", nullptr, 94, 110, 48, AT(ProtSqrVoltammParams, LeftLimit), Always, false},
    {345, "SqSampleRightH", Text_ItemKind, "to", nullptr, 146, 110, 16, None, Always, false},
    {323, "SqSampleRight", Drag_ItemKind, "", nullptr, 162, 110, 48, AT(ProtSqrVoltammParams, RightLimit), Always,
     false},
    {346, "SqCreateH", Text_ItemKind, "Keep Traces", nullptr, 6, 128, 68, None, Always, false},
    {324, "SqCreateImon", CheckBox_ItemKind, "I-mon", nullptr, 74, 128, 54, AT(ProtSqrVoltammParams, IMon), Always,
     false},
    {327, "SqCreateIforw", CheckBox_ItemKind, "I-forward", nullptr, 130, 128, 64, AT(ProtSqrVoltammParams, IForw),
     Always, false},
    {329, "SqCreateIdiff", CheckBox_ItemKind, "I-diff", nullptr, 196, 128, 44, AT(ProtSqrVoltammParams, IDiff), Always,
     false},
    {325, "SqCreateEmon", CheckBox_ItemKind, "E-mon", "V-mon", 74, 143, 54, AT(ProtSqrVoltammParams, EMon), Always,
     false},
    {328, "SqCreateIreverse", CheckBox_ItemKind, "I-reverse", nullptr, 130, 143, 64, AT(ProtSqrVoltammParams, IRev),
     Always, false},
    {330, "SqCreateEmean", CheckBox_ItemKind, "E-mean", "V-mean", 196, 143, 64, AT(ProtSqrVoltammParams, EMean),
     Always, false},
    {334, "SqCyclesH", Text_ItemKind, "Number of Cycles", nullptr, 6, 161, 88, None, Always, false},
    {333, "SqCycles", Drag_ItemKind, "", nullptr, 94, 161, 48, AT(ProtSqrVoltammParams, Cycles), Always, false},
    {332, "SqAlternate", CheckBox_ItemKind, "Alternate Scan Direction", nullptr, 148, 161, 144,
     AT(ProtSqrVoltammParams, Alternate), Always, false},
    {313, "SqAnalysisKind", List_ItemKind, "", nullptr, 6, 179, 120, AT(ProtSqrVoltammParams, Peaks), Always, false},
    {312, "SqCursor1H", Text_ItemKind, "Cursor-1", nullptr, 132, 179, 48, None, Always, false},
    {310, "SqCursorLeft1", Drag_ItemKind, "", nullptr, 182, 179, 48, AT(ProtSqrVoltammParams, Peak1From), Always,
     false},
    {311, "SqCursorRight1", Drag_ItemKind, "", nullptr, 232, 179, 48, AT(ProtSqrVoltammParams, Peak1To), Always,
     false},
    {309, "SqCursor2H", Text_ItemKind, "Cursor-2", nullptr, 132, 197, 48, None, Always, false},
    {307, "SqCursorLeft2", Drag_ItemKind, "", nullptr, 182, 197, 48, AT(ProtSqrVoltammParams, Peak2From), Always,
     false},
    {308, "SqCursorRight2", Drag_ItemKind, "", nullptr, 232, 197, 48, AT(ProtSqrVoltammParams, Peak2To), Always,
     false},
    {336, "SqTotLengthH", Text_ItemKind, "Total Time", nullptr, 6, 217, 88, None, Always, false},
    {335, "SqTotLength", FramedNumber_ItemKind, "", nullptr, 94, 217, 48, None, Always, false},
    // Open circuit potential.
    {349, "OCPDurationH", Text_ItemKind, "Duration", nullptr, 24, 22, 56, None, Always, false},
    {348, "OCPDuration", Drag_ItemKind, "", nullptr, 80, 20, 64, AT(ProtOcpParams, Duration), Always, false},
    {347, "OCPSet", CheckBox_ItemKind, "Set OCP", nullptr, 156, 20, 122, AT(ProtOcpParams, SetOcp), Always, false},
    // Cyclic voltammetry.
    {369, "CVStartPotH", Text_ItemKind, "Start/End Potential", nullptr, 6, 20, 100, None, Always, false},
    {350, "CVStartPot", Drag_ItemKind, "", nullptr, 106, 20, 56, AT(ProtCvParams, Start), Always, false},
    {368, "CVUseEInit", CheckBox_ItemKind, "Use E-init", "Use V-membrane", 6, 38, 92, AT(ProtCvParams, UseInitial),
     Always, false},
    {362, "CVKeep", CheckBox_ItemKind, "Keep at End", nullptr, 104, 38, 92, AT(ProtCvParams, Keep), Always, false},
    {363, "CVAutoRanging", CheckBox_ItemKind, "Auto Ranging", nullptr, 202, 38, 96, AT(ProtCvParams, Range), Always,
     false},
    {371, "CVRevPot1H", Text_ItemKind, "Reversal Pot.1", nullptr, 6, 56, 100, None, Always, false},
    {352, "CVRevPot1", Drag_ItemKind, "", nullptr, 106, 56, 56, AT(ProtCvParams, Reversal1), Always, false},
    {374, "CVRevPotIncr1H", Text_ItemKind, "Increment", nullptr, 172, 56, 58, None, Always, false},
    {355, "CVRevPotIncr1", Drag_ItemKind, "", nullptr, 230, 56, 56, AT(ProtCvParams, Reversal1Increment), Always,
     false},
    {372, "CVRevPot2H", Text_ItemKind, "Reversal Pot.2", nullptr, 6, 74, 100, None, Always, false},
    {353, "CVRevPot2", Drag_ItemKind, "", nullptr, 106, 74, 56, AT(ProtCvParams, Reversal2), Always, false},
    {375, "CVRevPotIncr2H", Text_ItemKind, "Increment", nullptr, 172, 74, 58, None, Always, false},
    {356, "CVRevPotIncr2", Drag_ItemKind, "", nullptr, 230, 74, 56, AT(ProtCvParams, Reversal2Increment), Always,
     false},
    {370, "CVScanRateH", Text_ItemKind, "Scan Rate", nullptr, 6, 92, 100, None, Always, false},
    {351, "CVScanRate", Drag_ItemKind, "", nullptr, 106, 92, 56, AT(ProtCvParams, Rate), Always, false},
    {373, "CVScanIncrH", Text_ItemKind, "Increment", nullptr, 172, 92, 58, None, Always, false},
    {354, "CVScanIncrItem", Drag_ItemKind, "", nullptr, 230, 92, 56, AT(ProtCvParams, RateIncrement), Always, false},
    {380, "CVCyclesH", Text_ItemKind, "Number of Cycles", nullptr, 6, 110, 100, None, Always, false},
    {361, "CVCycles", Drag_ItemKind, "", nullptr, 106, 110, 56, AT(ProtCvParams, Cycles), Always, false},
    {365, "CVEndCycle", CheckBox_ItemKind, "+ 1 end cycle", nullptr, 171, 110, 96, AT(ProtCvParams, EndCycle), Always,
     false},
    {376, "CVCursorLeft1H", Text_ItemKind, "Anodic Peak:    between", nullptr, 6, 128, 126, None, Always, false},
    {357, "CVCursorLeft1", Drag_ItemKind, "", nullptr, 132, 128, 56, AT(ProtCvParams, AMin), Always, false},
    {377, "CVCursorRight1H", Text_ItemKind, "and", nullptr, 190, 128, 26, None, Always, false},
    {358, "CVCursorRight1", Drag_ItemKind, "", nullptr, 216, 128, 56, AT(ProtCvParams, AMax), Always, false},
    {378, "CVCursorLeft2H", Text_ItemKind, "Cathodic Peak: between", nullptr, 6, 146, 126, None, Always, false},
    {359, "CVCursorLeft2", Drag_ItemKind, "", nullptr, 132, 146, 56, AT(ProtCvParams, CMin), Always, false},
    {379, "CVCursorRight2H", Text_ItemKind, "and", nullptr, 190, 146, 26, None, Always, false},
    {360, "CVCursorRight2", Drag_ItemKind, "", nullptr, 216, 146, 56, AT(ProtCvParams, CMax), Always, false},
    {364, "CVBaseline", List_ItemKind, "", nullptr, 6, 164, 156, AT(ProtCvParams, BaselineCursors), Always, false},
    {367, "CVTotLength", FramedText_ItemKind, "", nullptr, 176, 164, 96, None, Always, false},
    {366, "CVDebug", CheckBox_ItemKind, "Debug", nullptr, 168, 184, 72, AT(ProtCvParams, Debug), Debug, false},
    // Impedance spectroscopy.
    {393, "EIS_StartFreqH", Text_ItemKind, "Start Frequency", nullptr, 6, 20, 92, None, Always, false},
    {381, "EIS_StartFreq", Drag_ItemKind, "", nullptr, 98, 20, 64, AT(ProtEisParams, StartFrequency), Always, false},
    {394, "EIS_EndFreqH", Text_ItemKind, "End Frequency", nullptr, 6, 38, 92, None, Always, false},
    {382, "EIS_EndFreq", Drag_ItemKind, "", nullptr, 98, 38, 64, AT(ProtEisParams, EndFrequency), Always, false},
    {395, "EIS_FreqPerDecH", Text_ItemKind, "Freq. per Decade", nullptr, 6, 56, 92, None, Always, false},
    {383, "EIS_FreqPerDec", List_ItemKind, "", nullptr, 98, 56, 64, None, Always, false},
    {396, "EIS_SineAmplH", Text_ItemKind, "Sine Amplitude", nullptr, 6, 74, 92, None, Always, false},
    {384, "EIS_SineAmpl", Drag_ItemKind, "", nullptr, 98, 74, 64, AT(ProtEisParams, Amplitude), Always, false},
    {397, "EIS_CycleCountH", Text_ItemKind, "Min. Cycle Count", nullptr, 6, 96, 92, None, Always, false},
    {385, "EIS_CycleCount", Drag_ItemKind, "", nullptr, 98, 96, 64, AT(ProtEisParams, Cycles), Always, false},
    {398, "EIS_SkipCyclesH", Text_ItemKind, "Cycles to Skip", nullptr, 6, 114, 92, None, Always, false},
    {386, "EIS_SkipCycles", Drag_ItemKind, "", nullptr, 98, 114, 64, AT(ProtEisParams, Skip), Always, false},
    {388, "EIS_Debug", CheckBox_ItemKind, "Debug", nullptr, 182, 114, 80, AT(ProtEisParams, Debug), Debug, false},
    {387, "EIS_UseTheoStim", List_ItemKind, "", nullptr, 8, 132, 154, AT(ProtEisParams, Theoretical), Debug, false},
    {390, "EIS_Calibration", CheckBox_ItemKind, "Calibration", nullptr, 182, 132, 80, AT(ProtEisParams, Calibration),
     DebugCalibration, false},
    {389, "EIS_AutoRanging", CheckBox_ItemKind, "Auto Ranging", nullptr, 6, 150, 96, AT(ProtEisParams, Range), Kind0,
     true},
    {391, "EIS_CalibTable", CheckBox_ItemKind, "Use Calib. Table", nullptr, 102, 150, 108, AT(ProtEisParams, Table),
     Kind0Table, true},
    {399, "EIS_TotLengthH", Text_ItemKind, "Total Length", nullptr, 6, 172, 92, None, Always, true},
    {392, "EIS_TotLength", FramedText_ItemKind, "", nullptr, 98, 172, 172, None, Always, true},
};

#undef AT

// Linear search that returns the first entry with that number, or null when the table has none.
const MethodItem* Find(int32_t n) {
  for (const MethodItem& m : Items)
    if (m.n == n) return &m;
  return nullptr;
}

// The rows an absent optional row above lets move up: the debug row for
// every shifting row, the auto-ranging row for the total length.
int32_t Shift(const MethodItem& m) {
  // Example: with debug off and AmplKind not 0, "Total Length" (399) at dy 172 moves up 36 to 136,
  // while "Auto Ranging" (389) is not present at all because it needs AmplKind 0. With debug on
  // and AmplKind 0, nothing moves.
  if (!m.shifts) return 0;
  int32_t shift = Debug() ? 0 : 18;
  if ((m.n == 399 || m.n == 392) && !Kind0()) shift += 18;
  return shift;
}

ConstStringRef Ref(const char* text) { return ConstStringRef(text, int32_t(std::strlen(text))); }

// Table number FirstMethodItem_ProtFill lands on base; this window passes FirstMethodItem_ProtFill
// as base, so the table numbers become its item numbers unchanged.
int32_t Target(int32_t base, int32_t n) { return base + (n - FirstMethodItem_ProtFill); }

DialogItem* ItemOf(DialogRecord* dialog, int32_t item) {
  if (dialog == nullptr || dialog->items == nullptr || item < 0 || item > dialog->lastItem) return nullptr;
  DialogItem* it = dialog->items[item];
  // Unlike the layout file's It, this also rejects items of kind NotKnown_ItemKind, which is how
  // rows absent in this program are told apart.
  return it != nullptr && it->kind != NotKnown_ItemKind ? it : nullptr;
}

}  // namespace

void FillMethodTextField(DialogRecord* dialog, bool display, int32_t base, int32_t n, uint8_t kind, const char* name,
                         const char* text, int32_t x, int32_t y, int32_t w, int32_t h) {
  // In display mode the editable kinds become framed, read-only kinds (edit text to framed text,
  // list to framed list, drag to framed number); all other kinds pass through unchanged.
  if (display) {
    if (kind == EditText_ItemKind) kind = FramedText_ItemKind;
    else if (kind == List_ItemKind) kind = FramedList_ItemKind;
    else if (kind == Drag_ItemKind) kind = FramedNumber_ItemKind;
  }
  const int32_t item = Target(base, n);
  FillTextField_ModDialogUt(dialog, item, kind, Ref(name), false, Ref(text), x, y, w, h);
  // Tested after the conversion, so the framed kinds of display mode get justification 1 as well.
  const bool centred = kind == FramedText_ItemKind || kind == FramedNumber_ItemKind || kind == Drag_ItemKind ||
                       kind == EditText_ItemKind || kind == List_ItemKind || kind == FramedList_ItemKind;
  if (DialogItem* it = ItemOf(dialog, item); it != nullptr && centred) it->justification = 1;
}

void FillMethodTextFields_ProtFill(DialogRecord* dialog, bool display, int32_t base, int32_t x0, int32_t y0) {
  for (const MethodItem& m : Items) {
    if (!m.present()) continue;
    // A null otherText keeps the same text in every program; otherwise the potentiostat program
    // shows text and the others show otherText.
    const char* text = m.otherText != nullptr ? ByKind(m.text, m.otherText) : m.text;
    FillMethodTextField(dialog, display, base, m.n, m.kind, m.name, text, x0 + m.dx, y0 + m.dy - Shift(m), m.w, 14);
  }
  // "Number of Cycles" runs 3 pixels past its 88 in the dialog font,
  // "Use V-membrane" 9 past its 92 and "Pot. Increment" reaches the frame of
  // its field; drawn condensed they show whole where the rows leave no room
  // to widen them.
  auto condense = [&](int32_t n) {
    // ORs the condensed bit into the existing style, so a bold heading stays bold.
    if (DialogItem* it = ItemOf(dialog, Target(base, n)); it != nullptr) it->textStyle |= Condense_TextStyle;
  };
  condense(334);
  condense(343);
  // "Use V-membrane" is shown only outside the potentiostat program, so only there does 368 need
  // condensing.
  if (!Potentiostat()) condense(368);
}

void CreateMethodList(DialogRecord* dialog, int32_t base, int32_t n, const char* title) {
  // Lists are created only for items that exist, so the debug-only list 387 is skipped when debug
  // is off.
  if (ItemOf(dialog, Target(base, n)) != nullptr) CreateMenuList_ModDialogUt(dialog, Target(base, n), Ref(title));
}

void AddMethodList(DialogRecord* dialog, int32_t base, int32_t n, const char* text) {
  if (ItemOf(dialog, Target(base, n)) != nullptr) AddListItem_ModDialogUt(dialog, Target(base, n), Ref(text));
}

void CreateMethodLists_ProtFill(DialogRecord* dialog, int32_t base) {
  CreateMethodList(dialog, base, 313, "");
  for (const char* entry : {"Compute No Peak", "1 Peak, Auto Bounds", "1 Peak, Given Bounds", "2 Peaks, Given Bounds"})
    AddMethodList(dialog, base, 313, entry);
  CreateMethodList(dialog, base, 383, "");
  // Seven entries, k = 0..6, each "Max. " followed by the number the hook returns for k.
  for (int32_t k = 0; k <= 6; ++k) {
    char text[32] = "Max. ";
    Integer_Decode(Hook_FreqPerDecade_to_Integer_EIS_Method(k), text, 0);
    AddMethodList(dialog, base, 383, text);
  }
  CreateMethodList(dialog, base, 387, "");
  AddMethodList(dialog, base, 387, ByKind("Use E-mon Trace", "Use V-mon Trace"));
  AddMethodList(dialog, base, 387, "Use Theoretical Stimulus");
  CreateMethodList(dialog, base, 364, "");
  AddMethodList(dialog, base, 364, "Baseline: Zero");
  AddMethodList(dialog, base, 364, "Baseline: Cursor Intersections");
}

void FillMethodDragField(DialogRecord* dialog, int32_t base, int32_t n, const char* unit, uint8_t format,
                         uint8_t type, int32_t width, int32_t digits, double increment, double minimum,
                         double maximum, double factor, bool step, uint8_t zero) {
  // Skips items not laid out, matching the list helpers above.
  if (ItemOf(dialog, Target(base, n)) == nullptr) return;
  FillDragField_ModDialogUt(dialog, Target(base, n), Ref(unit), format, type, width, digits, increment, minimum,
                            maximum, factor, step, zero);
}

// The display flag changes nothing: in display mode the limits do not act.
void FillMethodDragFields_ProtFill(DialogRecord* dialog, bool, int32_t base) {
  // Format codes passed to FillDragField_ModDialogUt; Largest is the largest finite float, so
  // fields with ±Largest are effectively unbounded.
  constexpr uint8_t Integer = 0, Fixed = 1, Engineering = 3;
  constexpr double Largest = 3.402823466E38;
  // Potentials: 3 decimals in steps of 0.001, limited to -10.24..10.24 V.
  for (int32_t n : {307, 308, 310, 311, 314, 315, 318, 321, 350, 352, 353, 355, 356, 357, 358, 359, 360})
    FillMethodDragField(dialog, base, n, " V", Fixed, LongRealValue, 9, 3, 0.001, -10.24, 10.24, 1, true, 0);
  for (int32_t n : {317, 351, 354})
    FillMethodDragField(dialog, base, n, " V/s", Engineering, LongRealValue, 7, 6, 0, -Largest, Largest, 1, true, 0);
  FillMethodDragField(dialog, base, 319, " s", Engineering, LongRealValue, 7, 6, 0.001, 0.001, 3600, 1, true, 0);
  FillMethodDragField(dialog, base, 320, " Hz", Engineering, LongRealValue, 7, 6, 0, 0.001, Largest, 1, true, 2);
  // The sample limits are fractions with factor 100 and the unit " %": the left one runs 0..0.98
  // and the right one 0.02..1.0.
  FillMethodDragField(dialog, base, 322, " %", Integer, LongRealValue, 6, 0, 0.01, 0, 0.98, 100, false, 0);
  FillMethodDragField(dialog, base, 323, " %", Integer, LongRealValue, 6, 0, 0.01, 0.02, 1.0, 100, false, 0);
  FillMethodDragField(dialog, base, 335, " s", Engineering, LongRealValue, 7, 6, 0, -Largest, Largest, 1, true, 0);
  FillMethodDragField(dialog, base, 348, " s", Engineering, LongRealValue, 7, 6, 0.001, -Largest, Largest, 1, true, 0);
  // Cycle counts are Int32Value fields from 1 to 32000 in steps of 1.
  for (int32_t n : {333, 361, 385, 386})
    FillMethodDragField(dialog, base, n, "", Integer, Int32Value, 9, 0, 1, 1, 32000, 1, false, 0);
  // Impedance frequencies run 0.001..25000 Hz, and the sine amplitude 0.001..0.02 V.
  for (int32_t n : {381, 382})
    FillMethodDragField(dialog, base, n, " Hz", Engineering, LongRealValue, 7, 6, 0.001, 0.001, 25000, 1, true, 0);
  FillMethodDragField(dialog, base, 384, " V", Fixed, LongRealValue, 9, 3, 0.001, 0.001, 0.02, 1, false, 0);
}

int32_t MethodField_ProtFill(int32_t n) {
  // Gives the field's byte offset in ProtocolEventRecord, or -1 both for an unbound item and for a
  // number the table lacks.
  const MethodItem* m = Find(n);
  return m != nullptr ? m->field.offset : -1;
}

int32_t MethodFieldSize_ProtFill(int32_t n) {
  const MethodItem* m = Find(n);
  // Gives 0 both for unbound items and for unknown numbers, so a caller can use the size alone to
  // skip items.
  return m != nullptr && m->field.offset >= 0 ? m->field.size : 0;
}
