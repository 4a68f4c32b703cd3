/*
 * Holds the catalogue of analysis function kinds as two parallel tables indexed by kind 0..105:
 * Catalogue for the dialog texts, group, program-kind mask and SECM flag, and Names for the
 * automatic names and units. Kind_OnlineFill resolves one catalogue row for the current program
 * kind and configuration, picking the second texts where they apply. FunctionName_OnlineFill
 * builds a function's unit and automatic name from its kind, equation and operands, and lets a
 * user-set Name win. The onlinefill helpers classify kinds and guard access to the dialog items
 * kept in OnlineBase. Results read ProgramKind_StimBase and Settings_Setup at call time, so they
 * follow changes of program kind or configuration.
 */
#include "analysis/OnlineFill.h"

#include <cstdio>
#include <cstring>

#include "analysis/OnlineFillInternal.h"
#include "dialogs/DialogUt.h"
#include "dialogs/ModDialog.h"
#include "runtime/Strings.h"
#include "storage/Setup.h"
#include "storage/StimBase.h"
#include "storage/Tree.h"

// The defaults are captureless lambdas, which convert to plain function pointers, so callers can
// invoke the hooks without a null check until the editor installs its own.
void (*Hook_UpdateFunctionPool_OnlineProcs)() = [] {};
void (*Hook_Expand_OnlineProcs)() = [] {};

namespace {

// Bit n set means program kind n gets the row's radio button; Kind_OnlineFill tests bit
// (ProgramKind_StimBase & 3), e.g. Not2 = 0xB has bits 0, 1 and 3 set.
constexpr uint8_t All = 0xF;   // program kinds 0..3
constexpr uint8_t K01 = 0x3;   // patch clamp and analysis only
constexpr uint8_t Not2 = 0xB;  // not the potentiostat
constexpr uint8_t Not3 = 0x7;  // not the chart recorder

// One row of the catalogue. Where a second text is given it holds for the
// potentiostat program kind (for kind 66 also for the chart recorder).
struct Row {
  // The radio button name; the *2 fields hold the alternative texts, and nullptr there means the
  // first text serves every program kind.
  const char* item;
  const char* item2;
  const char* label;
  const char* label2;
  const char* type;
  const char* type2;
  // The "Function Type" heading the kind is listed under; NoGroup only for the empty row 69.
  KindGroup_OnlineFill group;
  // Program-kind bit mask (All, K01, Not2, Not3); zero means no program kind offers the row.
  uint8_t programs;
  // When set, the row is offered only while Settings_Setup.SECM is on, in addition to the mask
  // test.
  bool secm;
};

// Short aliases so each catalogue row fits on one line.
constexpr KindGroup_OnlineFill Tim = Timing_OnlineFill, Stim = StimProperties_OnlineFill,
                               Meas = Measurements_OnlineFill, TPar = TraceParam_OnlineFill,
                               SPar = SweepParam_OnlineFill, Lock = LockIn_OnlineFill, AP = APAnalysis_OnlineFill,
                               Mth = Math_OnlineFill, Trc = Trace_OnlineFill, Spec = Spectra_OnlineFill,
                               Hist = Histogram_OnlineFill, Ras = Rastova_OnlineFill;

// Indexed directly by kind number, so rows must stay in kind order (the trailing numbers give each
// index) and in step with Names. Row 69 is an empty placeholder with a zero mask, so it is never
// offered. Rows 19 and 20 have an empty type text because Kind_OnlineFill replaces it with the
// parameter channel's name.
constexpr Row Catalogue[Kinds_OnlineFill] = {
    {"SwpCount", nullptr, "Sweep Count", nullptr, "Sweep Count", nullptr, Tim, All, false},            // 0
    {"Time", nullptr, "Time", nullptr, "Time", nullptr, Tim, All, false},                              // 1
    {"Timer", nullptr, "Timer Time", nullptr, "Timer Time", nullptr, Tim, All, false},                 // 2
    {"RealTime", nullptr, "Real Time", nullptr, "RealTime", nullptr, Tim, All, false},                 // 3
    {"Amplitude", nullptr, "Amplitude", nullptr, "Amplitude", nullptr, Stim, All, false},              // 4
    {"Duration", nullptr, "Duration", nullptr, "Duration", nullptr, Stim, All, false},                 // 5
    {"ScanRate", nullptr, "Scan Rate", nullptr, "ScanRate", nullptr, Stim, All, false},                // 6
    {"Extremum", nullptr, "Extremum", nullptr, "Extremum", nullptr, Meas, All, false},                 // 7
    {"Maximum", nullptr, "Maximum", nullptr, "Maximum", nullptr, Meas, All, false},                    // 8
    {"Minimum", nullptr, "Minimum", nullptr, "Minimum", nullptr, Meas, All, false},                    // 9
    {"Mean", nullptr, "Mean", nullptr, "Mean", nullptr, Meas, All, false},                             // 10
    {"Integral", nullptr, "Integral", nullptr, "Integral", nullptr, Meas, All, false},                 // 11
    {"Variance", nullptr, "Variance", nullptr, "Variance", nullptr, Meas, All, false},                 // 12
    {"Slope", nullptr, "Slope", nullptr, "Slope", nullptr, Meas, All, false},                          // 13
    {"TimeToExtr", nullptr, "Time to Extremum", nullptr, "Peak_t", nullptr, Meas, All, false},         // 14
    {"Anodic", nullptr, "Anodic Q", nullptr, "AnodicQ", nullptr, Meas, All, false},                    // 15
    {"Cathodic", nullptr, "Cathodic Q", nullptr, "CathodicQ", nullptr, Meas, All, false},              // 16
    {"CSlow", nullptr, "C-slow", nullptr, "C-slow", "spare", TPar, K01, false},                        // 17
    {"RSeries", nullptr, "R-series", nullptr, "R-series", "spare", TPar, K01, false},                  // 18
    {"User_Param1", nullptr, "User_Param1", nullptr, "", nullptr, SPar, All, false},                   // 19
    {"User_Param2", nullptr, "User_Param2", nullptr, "", nullptr, SPar, All, false},                   // 20
    {"LockIn_CM", nullptr, "LockIn_CM", nullptr, "LockIn_CM", nullptr, Lock, K01, false},              // 21
    {"LockIn_GM", nullptr, "LockIn_GM", nullptr, "LockIn_GM", nullptr, Lock, K01, false},              // 22
    {"LockIn_GS", nullptr, "LockIn_GS", nullptr, "LockIn_GS", nullptr, Lock, K01, false},              // 23
    {"SeriesTime", nullptr, "Series Time", nullptr, "Series Time", nullptr, Tim, All, false},          // 24
    {"Stimulus", nullptr, "Stimulus", nullptr, "Stimulus", nullptr, Trc, All, false},                  // 25
    {"SegTimeAbs", nullptr, "Abs. Seg. Time", nullptr, "SegTime.Abs", nullptr, Stim, All, false},      // 26
    {"Equation", nullptr, "Equation", nullptr, "Math-Equation", nullptr, Mth, All, false},             // 27
    {"Const", nullptr, "Constant", nullptr, "Constant", nullptr, Mth, All, false},                     // 28
    {"Plus", nullptr, "a + b", nullptr, "a + b", nullptr, Mth, All, false},                            // 29
    {"Minus", nullptr, "a - b", nullptr, "a - b", nullptr, Mth, All, false},                           // 30
    {"Mult", nullptr, "a * b", nullptr, "a * b", nullptr, Mth, All, false},                            // 31
    {"Div", nullptr, "a / b", nullptr, "a / b", nullptr, Mth, All, false},                             // 32
    {"Abs", nullptr, "abs", nullptr, "abs", nullptr, Mth, All, false},                                 // 33
    {"Log", nullptr, "log", nullptr, "log", nullptr, Mth, All, false},                                 // 34
    {"Sqr", nullptr, "sqrt", nullptr, "sqr", nullptr, Mth, All, false},                                // 35
    {"Inv", nullptr, "1/a", nullptr, "1/a", nullptr, Mth, All, false},                                 // 36
    {"InvLog", nullptr, "1/log", nullptr, "1/log", nullptr, Mth, All, false},                          // 37
    {"InvSqr", nullptr, "1/sqrt", nullptr, "1/sqr", nullptr, Mth, All, false},                         // 38
    {"Trace", nullptr, "Trace", nullptr, "Trace", nullptr, Trc, All, false},                           // 39
    {"Q", nullptr, "Q = Integral", nullptr, "Q", nullptr, Trc, All, false},                            // 40
    {"InvTrace", nullptr, "1 / ( trace )", nullptr, "1 / trace", nullptr, Trc, All, false},            // 41
    {"InvQ", nullptr, "1 / ( Q )", nullptr, "1 / Q", nullptr, Trc, All, false},                        // 42
    {"LnTrace", nullptr, "ln ( trace )", nullptr, "ln (trace)", nullptr, Trc, All, false},             // 43
    {"LnQ", nullptr, "ln ( Q )", nullptr, "ln (Q)", nullptr, Trc, All, false},                         // 44
    {"LogTrace", nullptr, "log ( trace )", nullptr, "log (trace)", nullptr, Trc, All, false},          // 45
    {"LogQ", nullptr, "log ( Q )", nullptr, "log (Q)", nullptr, Trc, All, false},                      // 46
    {"TXaxis", nullptr, "Trace x-axis (time)", nullptr, "Trace X-axis", nullptr, Trc, All, false},     // 47
    {"Frequency", nullptr, "log( Frequency )", nullptr, "Freq", nullptr, Spec, All, false},            // 48
    {"Density", nullptr, "Density", nullptr, "Dens", nullptr, Spec, All, false},                       // 49
    {"HistoAmpl", nullptr, "Histogram Ampl", nullptr, "Histo Ampl", nullptr, Hist, All, false},        // 50
    {"HistoBins", nullptr, "Histogram Bins", nullptr, "Histo Bins", nullptr, Hist, All, false},        // 51
    {"AnalysisIndex", nullptr, "Analysis Index", nullptr, "Analysis Index", nullptr, Tim, All, false}, // 52
    {"ExtrAmpl", nullptr, "Extr. Amplitude", nullptr, "Extr. Amplitude", nullptr, Meas, All, false},   // 53
    {"SegTimeRel", nullptr, "Rel. Seg. Time", nullptr, "SegTime.Rel", nullptr, Stim, All, false},      // 54
    {"CellPot", "OCP", "Cell Potential", "OCP", "Cell Potential", "OCP", TPar, Not3, false},           // 55
    {"SealRes", "ElectrArea", "Seal Resistance", "Electrode Area", "Seal Resistance", "Electrode Area", TPar,
     Not3, false},                                                                                     // 56
    {"RsValue", nullptr, "Rs-value", nullptr, "Rs-value", "spare", TPar, K01, false},                  // 57
    {"LeakComp", nullptr, "Leak Comp.", nullptr, "Leak Comp.", "spare", TPar, K01, false},             // 58
    {"MConductance", nullptr, "M-conductance", nullptr, "M-conductance", "spare", TPar, K01, false},   // 59
    {"Temperature", nullptr, "Temperature", nullptr, "Temperature", nullptr, SPar, All, false},        // 60
    {"PipPressure", nullptr, "Pip. Pressure", nullptr, "Pip.Pressure", nullptr, SPar, K01, false},     // 61
    {"IntSolution", nullptr, "Int. Solution", nullptr, "Int.Solution", nullptr, TPar, Not2, false},    // 62
    {"ExtSolution", "Solution", "Ext. Solution", "Solution", "Ext.Solution", "Solution", TPar, All, false},  // 63
    {"DigitalIn", nullptr, "Digital-In", nullptr, "Digital-in", nullptr, SPar, All, false},            // 64
    {"BitIn", nullptr, "a in b", nullptr, "a in b", nullptr, Mth, All, false},                         // 65
    {"Reversal", nullptr, "Reversal", "Zero Crossing", "Reversal", "Zero Crossing", Meas, All, false}, // 66
    {"LockIn_Phase", nullptr, "LockIn_Phase", nullptr, "LockIn_Ph", nullptr, Lock, All, false},        // 67
    {"LockIn_Freq", nullptr, "LockIn_Freq", nullptr, "LockIn_Hz", nullptr, Lock, All, false},          // 68
    {"", nullptr, "", nullptr, "", nullptr, NoGroup_OnlineFill, 0, false},                             // 69
    {"Diff", nullptr, "dt = Differential", nullptr, "dt", nullptr, Trc, All, false},                   // 70
    {"IntSolVal", nullptr, "Int. Sol. Value", nullptr, "Int.Sol.Value", nullptr, TPar, Not2, false},   // 71
    {"ExtSolVal", "SolValue", "Ext. Sol. Value", "Solution Value", "Ext.Sol.Value", "Solution Value", TPar, All,
     false},                                                                                           // 72
    {"Atan", nullptr, "arctan", nullptr, "atan", nullptr, Mth, All, false},                            // 73
    {"InvAtan", nullptr, "1/arctan", nullptr, "1/atan", nullptr, Mth, All, false},                     // 74
    {"TimeToMin", nullptr, "Time to Minimum", nullptr, "Min_t", nullptr, Meas, All, false},            // 75
    {"TimeToMax", nullptr, "Time to Maximum", nullptr, "Max_t", nullptr, Meas, All, false},            // 76
    {"TimeToThresh", nullptr, "Time to Threshold", nullptr, "Thresh_t", nullptr, Meas, All, false},    // 77
    {"TraceEq", nullptr, "Equation", nullptr, "Trace-Equation", nullptr, Trc, All, false},             // 78
    {"ThresholdAmpl", nullptr, "Threshold Ampl.", nullptr, "Thresh_y", nullptr, Meas, All, false},     // 79
    {"XposMode", nullptr, "X-position", nullptr, "X-position", nullptr, Ras, All, true},               // 80
    {"YposMode", nullptr, "Y-position", nullptr, "Y-position", nullptr, Ras, All, true},               // 81
    {"ZposMode", nullptr, "Z-position", nullptr, "Z-position", nullptr, Ras, All, true},               // 82
    {"TraceCount", nullptr, "Trace Count", nullptr, "T-count", nullptr, TPar, All, false},             // 83
    {"APBaseline", nullptr, "Baseline", nullptr, "AP baseline", nullptr, AP, K01, false},              // 84
    {"APMaximumAmpl", nullptr, "AP Amplitude", nullptr, "AP Amplitude", nullptr, AP, K01, false},      // 85
    {"APMaximumTime", nullptr, "Time to AP Ampl", nullptr, "AP Time to Max", nullptr, AP, K01, false}, // 86
    {"APMinimumAmpl", nullptr, "Repol Ampl", nullptr, "AP Repol Ampl", nullptr, AP, K01, false},       // 87
    {"APMinimumTime", nullptr, "Time to Repol Ampl", nullptr, "AP Time to Min", nullptr, AP, K01, false},  // 88
    {"APRiseTime1Dur", nullptr, "Rise Time", nullptr, "AP Rise Time", nullptr, AP, K01, false},        // 89
    {"APRiseTime1Slope", nullptr, "Up Slope", nullptr, "AP Up Slope", nullptr, AP, K01, false},        // 90
    {"APRiseTime1Time", nullptr, "Rise Time Delay", nullptr, "AP Rise T Delay", nullptr, AP, K01, false},  // 91
    {"APRiseTime2Dur", nullptr, "Decay Time", nullptr, "AP Decay Time", nullptr, AP, K01, false},      // 92
    {"APRiseTime2Slope", nullptr, "Down Slope", nullptr, "AP Down Slope", nullptr, AP, K01, false},    // 93
    {"APRiseTime2Time", nullptr, "Decay Time Delay", nullptr, "AP Decay T Delay", nullptr, AP, K01, false},  // 94
    {"APTau", nullptr, "Decay Tau", nullptr, "AP Decay Tau", nullptr, AP, K01, false},                 // 95
    {"MatrixX", nullptr, "Matrix-X", nullptr, "Matrix-X", nullptr, Ras, All, true},                    // 96
    {"MatrixY", nullptr, "Matrix-Y", nullptr, "Matrix-Y", nullptr, Ras, All, true},                    // 97
    {"YatX", nullptr, "Y(x): y at pos = x", nullptr, "Y(x)", nullptr, Mth, All, false},                // 98
    {"ThreshCount", nullptr, "Thres. Crossings", nullptr, "Thresh_c", nullptr, Meas, All, false},      // 99
    {"3DxItem", nullptr, "3D_X", nullptr, "3D_X", nullptr, Ras, All, true},                            // 100
    {"3DyItem", nullptr, "3D_Y", nullptr, "3D_Y", nullptr, Ras, All, true},                            // 101
    {"Intercept", nullptr, "Intercept", nullptr, "Intercept", nullptr, Meas, All, false},              // 102
    {"MinAmpl", nullptr, "Min. Amplitude", nullptr, "Min. Amplitude", nullptr, Meas, All, false},      // 103
    {"MaxAmpl", nullptr, "Max. Amplitude", nullptr, "Max. Amplitude", nullptr, Meas, All, false},      // 104
    {"Tau", nullptr, "Tau", nullptr, "Tau", nullptr, Meas, All, false},                                // 105
};

// The automatic name and unit of each kind; kinds built by rule have none here.
struct NameRow {
  // nullptr exactly for the kinds whose name FunctionName_OnlineFill builds by rule (27, 78, the
  // operator kinds), so the table lookup never hands Put a null name.
  const char* name;
  // Never null in any row, because FunctionName_OnlineFill passes every unit to Put, which calls
  // strlen.
  const char* unit;
};

// "Ω" and "°" in Mac OS Roman.
constexpr char Ohm[] = "\xBD";
constexpr char Degree[] = "\xA1";

// Five kinds per row; the trailing number is the kind of the row's first entry. The order must
// match Catalogue, since both are indexed by the same kind number.
constexpr NameRow Names[Kinds_OnlineFill] = {
    {"SweepC", ""}, {"Time", "s"}, {"Timer", "s"}, {"R_time", "s"}, {"Ampl", "V"},                  // 0
    {"dt", "s"}, {"Rate", "V/s"}, {"Extr", ""}, {"Max", ""}, {"Min", ""},                           // 5
    {"Mean", ""}, {"Int", ""}, {"Var", ""}, {"Slope", ""}, {"Extr_t", ""},                          // 10
    {"Anod_Q", "C"}, {"Cath_Q", "C"}, {"C-slow", "F"}, {"R-series", Ohm}, {"Param1", ""},           // 15
    {"Param2", ""}, {"LI_CM", "F"}, {"LI_GM", "S"}, {"LI_GS", "S"}, {"SerTime", "s"},              // 20
    {"Stimulus", ""}, {"t_abs", "s"}, {nullptr, ""}, {"Constant", ""}, {nullptr, ""},              // 25
    {nullptr, ""}, {nullptr, ""}, {nullptr, ""}, {nullptr, ""}, {nullptr, ""},                      // 30
    {nullptr, ""}, {nullptr, ""}, {nullptr, ""}, {nullptr, ""}, {"Trace", ""},                      // 35
    {"Q", ""}, {"1/Trace", ""}, {"1/Q", ""}, {"ln(Trace)", ""}, {"ln(Q)", ""},                      // 40
    {"log(Trace)", ""}, {"log(Q)", ""}, {"TraceX", "s"}, {"Freq", ""}, {"Dens", ""},               // 45
    {"HistoAmpl", ""}, {"HistoBins", ""}, {"Online_i", ""}, {"Extr_x", "V"}, {"t_seg", "s"},       // 50
    {"Cell.Pot.", "V"}, {"Seal_Res.", Ohm}, {"Rs-value", Ohm}, {"Leak_Comp.", "S"}, {"M-cond.", "S"},  // 55
    {"Temp", "C"}, {"Pip.Pres", "cm2"}, {"Int-Sol", ""}, {"Ext-Sol", ""}, {"Dig-in", ""},          // 60
    {nullptr, ""}, {"Reversal", ""}, {"LI_Ph", Degree}, {"LI_Hz", "Hz"}, {"", ""},                  // 65
    {"dt", ""}, {"IntSolVal", "M"}, {"ExtSolVal", "M"}, {nullptr, ""}, {nullptr, ""},              // 70
    {"Min_t", ""}, {"Max_t", ""}, {"Thresh_t", ""}, {nullptr, ""}, {"Thresh_y", ""},                // 75
    {"X-pos", "m"}, {"Y-pos", "m"}, {"Z-pos", "m"}, {"T-count", ""}, {"baseline", ""},             // 80
    {"AP_ampl", ""}, {"time_to_max", ""}, {"repol_ampl", ""}, {"time_to_min", ""}, {"rise_time", ""},  // 85
    {"up_slope", ""}, {"rt_delay", ""}, {"decay_time", ""}, {"down_slope", ""}, {"dt_delay", ""},  // 90
    {"decay_tau", ""}, {"Matrix-X", ""}, {"Matrix-Y", ""}, {"Y(x)", ""}, {"Thresh_c", ""},         // 95
    {"3D_X", ""}, {"3D_Y", ""}, {"Intercept", ""}, {"Min_x", "V"}, {"Max_x", "V"},                 // 100
    {"Tau", ""},                                                                                    // 105
};

// Read on each call, so names and texts follow a change of program kind without being rebuilt.
bool Potentiostat() { return ProgramKind_StimBase == KindPotentiostat_StimBase; }

// The second texts of a row hold for the potentiostat; for kind 66 also for
// the chart recorder.
bool SecondText(int32_t kind) {
  // Kind 66 ("Reversal" / "Zero Crossing") is the only row whose second texts also hold for the
  // chart recorder.
  if (kind == 66) return Potentiostat() || ProgramKind_StimBase == KindChart_StimBase;
  return Potentiostat();
}

// The second text is chosen only when the row has one and SecondText allows it, e.g. kind 55 under
// the potentiostat yields "OCP"; otherwise the first text is kept.
const char* Pick(const char* first, const char* second, int32_t kind) {
  return second != nullptr && SecondText(kind) ? second : first;
}

// Put and Cat measure the text with strlen, so a text passed here must not be null.
void Put(StringRef dst, const char* text) { Assign_Strings(dst, ConstStringRef(text, int32_t(std::strlen(text)))); }
void Cat(StringRef dst, const char* text) { Concat_Strings(dst, ConstStringRef(text, int32_t(std::strlen(text)))); }
// 16 bytes hold any 32-bit value in decimal with its sign and terminator (at most 11 characters
// plus NUL).
void CatInt(StringRef dst, int32_t n) {
  char digits[16];
  std::snprintf(digits, sizeof digits, "%d", int(n));
  Cat(dst, digits);
}

}  // namespace

namespace onlinefill {

// The text placed between the two operand numbers of the automatic name, e.g. kind 30 with
// operands 2 and 5 gives "a2-b5". nullptr marks every other kind, which IsTwoOperand relies on.
const char* BinaryOperator(uint8_t kind) {
  switch (kind) {
    case 29: return "+b";
    case 30: return "-b";
    case 31: return "*b";
    case 32: return "/b";
    case 65: return "_in_b";
    default: return nullptr;
  }
}

// The text placed before the right operand's number; FunctionName_OnlineFill adds the closing
// parenthesis except for kind 36, e.g. kind 34 with operand 3 gives "log(a3)" and kind 36 gives
// "1/a3".
const char* UnaryOperator(uint8_t kind) {
  switch (kind) {
    case 33: return "abs(a";
    case 34: return "log(a";
    case 35: return "sqr(a";
    case 36: return "1/a";
    case 37: return "1/log(a";
    case 38: return "1/sqr(a";
    case 73: return "atan(a";
    case 74: return "1/atan(a";
    default: return nullptr;
  }
}

// Membership is defined by the operator tables, so adding a kind there also changes these tests.
bool IsTwoOperand(uint8_t kind) { return BinaryOperator(kind) != nullptr; }
bool IsOneOperand(uint8_t kind) { return UnaryOperator(kind) != nullptr; }

// Every kind listed here is in the Measurements group of the catalogue.
bool IsExtremumKind(uint8_t kind) {
  switch (kind) {
    case 7: case 8: case 9: case 14: case 75: case 76: case 53: case 103: case 104: return true;
    default: return false;
  }
}

// The same set as the catalogue rows of the Trace group: 25, 39..47, 70 and 78; keep both in step
// when adding a trace kind.
bool IsTraceKind(uint8_t kind) { return kind == 25 || (kind >= 39 && kind <= 47) || kind == 70 || kind == 78; }

DialogRecord* Dialog() { return Dialog_OnlineBase; }

// Returns nullptr for numbers outside 1..LastItem_OnlineFill, or while the dialog or its item list
// is not built; otherwise ItemVector_OnlineBase is indexed by the item number itself.
DialogItem* Item(int32_t item) {
  if (item < 1 || item > LastItem_OnlineFill || Dialog_OnlineBase == nullptr || Dialog_OnlineBase->items == nullptr)
    return nullptr;
  return ItemVector_OnlineBase[item];
}

bool IsOpen() { return Dialog_OnlineBase != nullptr && Dialog_OnlineBase->isOpen; }

// Does nothing while the dialog is closed or when the item does not exist in the current layout,
// so callers may call it unconditionally.
void Redraw(int32_t item) {
  if (IsOpen() && ItemDefined_OnlineFill(item)) UpdateItem_ModDialog(Dialog_OnlineBase, item);
}

// Changes only the stored text and does nothing when the item is missing; a separate Redraw call
// is needed to show it.
void SetText(int32_t item, ConstStringRef text) {
  if (DialogItem* it = Item(item)) Assign_Strings(StringRef(it->text), text);
}

}  // namespace onlinefill

using namespace onlinefill;

// Exported wrappers so other files reach the operator tables without the onlinefill namespace.
const char* BinaryOperator_OnlineFill(uint8_t kind) { return BinaryOperator(kind); }
const char* UnaryOperator_OnlineFill(uint8_t kind) { return UnaryOperator(kind); }

// An out-of-range kind yields empty texts, NoGroup and Offered false.
FunctionKind_OnlineFill Kind_OnlineFill(int32_t kind) {
  FunctionKind_OnlineFill k{"", "", "", NoGroup_OnlineFill, false};
  if (kind < 0 || kind >= Kinds_OnlineFill) return k;
  const Row& r = Catalogue[kind];
  k.ItemName = Pick(r.item, r.item2, kind);
  k.Label = Pick(r.label, r.label2, kind);
  k.TypeLabel = Pick(r.type, r.type2, kind);
  k.Group = r.group;
  // Both conditions are needed: the mask only has bits 0..3, and the "<= 3" test stops higher
  // program kinds from matching through the "& 3" wrap. E.g. program kind 2 with Not2: (0xB >> 2)
  // & 1 = 0, so the row is not offered. SECM rows also need the setup switch.
  k.Offered = ((r.programs >> (ProgramKind_StimBase & 3)) & 1) != 0 && ProgramKind_StimBase <= 3 &&
              (!r.secm || Settings_Setup.SECM);
  // Only the type label is replaced; it points at the channel's name in Settings_Setup, so it
  // reflects the configuration at the moment of the call.
  if (kind == 19 || kind == 20) {
    const ParameterChannel& p = kind == 19 ? Settings_Setup.UserParam1 : Settings_Setup.UserParam2;
    k.TypeLabel = p.name;
  }
  return k;
}

// Unit and automatic name are cleared first, so a kind of Kinds_OnlineFill or above ends with both
// empty unless the user gave a Name. The steps run in a fixed order: the kind's text and unit,
// then the potentiostat overrides, then the user's Name, which therefore always wins.
void FunctionName_OnlineFill(FunctionRecord& f) {
  StringRef shown(f.AutoName);
  Clear_Strings(StringRef(f.Unit));
  Clear_Strings(shown);
  const uint8_t kind = f.Kind;
  if (kind < Kinds_OnlineFill) {
    // Set before the name branches, so every kind below Kinds_OnlineFill gets its table unit,
    // including the rule-built ones.
    Put(StringRef(f.Unit), Names[kind].unit);
    // Equation kinds show the equation in double quotes, e.g. a1+a2 becomes "a1+a2" in quotes; an
    // empty equation falls back to a generic name per kind.
    if (kind == 27 || kind == 78) {
      if (Length_Strings(f.Equation) > 0) {
        Put(shown, "\"");
        Concat_Strings(shown, ConstStringRef(f.Equation));
        Cat(shown, "\"");
      } else {
        Put(shown, kind == 27 ? "Math-Eq" : "Trace-Eq");
      }
    } else if (const char* op = BinaryOperator(kind)) {
      // The left operand is prefixed with "a" and the operator text carries "b", e.g. kind 31 with
      // operands 1 and 4 gives "a1*b4".
      Put(shown, "a");
      CatInt(shown, f.LeftOperand);
      Cat(shown, op);
      CatInt(shown, f.RightOperand);
    } else if (const char* unary = UnaryOperator(kind)) {
      // One-operand kinds use only RightOperand; LeftOperand is ignored.
      Put(shown, unary);
      CatInt(shown, f.RightOperand);
      // Kind 36's text "1/a" opens no parenthesis, so none is closed.
      if (kind != 36) Cat(shown, ")");
    } else if (kind == 63) {
      // Kinds 63, 66 and 72 switch their names with the program kind, like their catalogue texts.
      Put(shown, Potentiostat() ? "Solution" : "Ext-Sol");
    } else if (kind == 66) {
      Put(shown, SecondText(66) ? "Zero_Crossing" : "Reversal");
    } else if (kind == 72) {
      Put(shown, Potentiostat() ? "SolVal" : "ExtSolVal");
    } else {
      Put(shown, Names[kind].name);
    }
  }
  // Runs after the table lookup and overwrites it: kinds 17, 18, 57, 58 and 59 become "spare" with
  // their table unit kept, while 55 and 56 also get a new unit.
  if (Potentiostat()) {
    switch (kind) {
      case 17: case 18: case 57: case 58: case 59: Put(shown, "spare"); break;
      case 55: Put(shown, "OCP"), Put(StringRef(f.Unit), "V"); break;
      case 56: Put(shown, "Elect.Area"), Put(StringRef(f.Unit), "cm2"); break;
      default: break;
    }
  }
  // A non-empty user Name replaces only the shown name; the unit computed above stays.
  if (Length_Strings(f.Name) > 0) Assign_Strings(shown, ConstStringRef(f.Name));
}

// The output is nulled first, so the caller sees nullptr on every false return.
bool GetFunction_OnlineFill(int32_t index, FunctionRecord*& function) {
  function = nullptr;
  // The index is 1-based; 0 and negatives are refused before the tree is asked, as is any call
  // while no method is current.
  if (OnlineMethod_OnlineBase == nullptr || index < 1) return false;
  // Any other index that Get_Tree cannot resolve shows up as nullptr and makes the result false.
  function = static_cast<FunctionRecord*>(Get_Tree(OnlineMethod_OnlineBase, index));
  return function != nullptr;
}
