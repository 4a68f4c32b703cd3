#include "analysis/OnlineFill.h"

#include <cstdio>
#include <cstring>

#include "runtime/Strings.h"
#include "storage/Setup.h"
#include "storage/StimBase.h"
#include "storage/Tree.h"

namespace {

constexpr uint8_t PotentiostatProgram = 2;
constexpr uint8_t ChartProgram = 3;

// The automatic short name of each kind (the kind's name where it has no
// shorter one). Kinds 19 and 20 take the configuration's parameter names.
constexpr const char* ShortNames[] = {
    "SweepC", "Time", "Timer", "R_time", "Ampl", "dt", "Rate", "Extr", "Max", "Min",                          // 0
    "Mean", "Int", "Var", "Slope", "Extr_t", "Anod_Q", "Cath_Q", "C-slow", "R-series", "Param1",             // 10
    "Param2", "LI_CM", "LI_GM", "LI_GS", "SerTime", "Stimulus", "t_abs", "Math-Eq", "Constant", "a + b",     // 20
    "a - b", "a * b", "a / b", "abs", "log", "sqr", "1/a", "1/log", "1/sqr", "Trace",                        // 30
    "Q", "1 / trace", "1 / Q", "ln (trace)", "ln (Q)", "log (trace)", "log (Q)", "TraceX", "Freq", "Dens",  // 40
    "HistoAmpl", "HistoBins", "Online_i", "Extr_x", "t_seg", "Cell.Pot.", "Seal_Res.", "Rs-value",          // 50
    "Leak_Comp.", "M-cond.",                                                                                 // 58
    "Temp", "Pip.Pres", "Int-Sol", "Ext-Sol", "Dig-in", "a in b", "Reversal", "LI_Ph", "LI_Hz", "unknown",  // 60
    "dt", "IntSolVal", "ExtSolVal", "atan", "1/atan", "Min_t", "Max_t", "Thresh_t", "Trace-Eq", "Thresh_y",  // 70
    "X-pos", "Y-pos", "Z-pos", "T-count", "baseline", "AP_ampl", "time_to_max", "repol_ampl", "time_to_min", // 80
    "rise_time",                                                                                             // 89
    "up_slope", "rt_delay", "decay_time", "down_slope", "dt_delay", "decay_tau", "Matrix-X", "Matrix-Y",    // 90
    "Y(x)", "Thresh_c",                                                                                      // 98
    "3D_X", "3D_Y", "Intercept", "Min_x", "Max_x", "Tau",                                                   // 100
};
static_assert(sizeof ShortNames / sizeof ShortNames[0] == 106);

void Put(char (&dst)[NameSize_OnlineBase], const char* text) {
  Assign_Strings(dst, ConstStringRef(text, int32_t(std::strlen(text))));
}
void Cat(char (&dst)[NameSize_OnlineBase], const char* text) {
  Concat_Strings(dst, ConstStringRef(text, int32_t(std::strlen(text))));
}
void CatInt(char (&dst)[NameSize_OnlineBase], int32_t n) {
  char digits[16];
  std::snprintf(digits, sizeof digits, "%d", n);
  Cat(dst, digits);
}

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

// Names that differ with the program kind.
const char* ProgramKindName(uint8_t kind) {
  const bool pot = ProgramKind_StimBase == PotentiostatProgram;
  switch (kind) {
    case 17: case 18: case 57: case 58: case 59: return pot ? "spare" : nullptr;
    case 55: return pot ? "OCP" : nullptr;
    case 56: return pot ? "Elect.Area" : nullptr;
    case 63: return pot ? "Solution" : nullptr;
    case 72: return pot ? "SolVal" : nullptr;
    case 66: return pot || ProgramKind_StimBase == ChartProgram ? "Zero_Crossing" : nullptr;
    default: return nullptr;
  }
}

// The units that no trace gives: times of the sweep and the potentiostat's
// cell values.
const char* FixedUnit(uint8_t kind) {
  switch (kind) {
    case 0: case 52: return "";
    case 1: case 2: case 3: case 24: return "s";
    case 55: return ProgramKind_StimBase == PotentiostatProgram ? "V" : nullptr;
    case 56: return ProgramKind_StimBase == PotentiostatProgram ? "cm2" : nullptr;
    default: return nullptr;
  }
}

}  // namespace

void FunctionName_OnlineFill(FunctionRecord& f) {
  if (const char* unit = FixedUnit(f.Kind)) {
    Assign_Strings(f.Unit, ConstStringRef(unit, int32_t(std::strlen(unit))));
  }
  if (Length_Strings(f.Name) > 0) {
    Assign_Strings(f.AutoName, ConstStringRef(f.Name));
    return;
  }
  const uint8_t kind = f.Kind;
  if (kind >= sizeof ShortNames / sizeof ShortNames[0]) {
    Put(f.AutoName, "unknown");
    return;
  }
  if ((kind == 27 || kind == 78) && Length_Strings(f.Equation) > 0) {
    Put(f.AutoName, "\"");
    Concat_Strings(f.AutoName, ConstStringRef(f.Equation));
    Cat(f.AutoName, "\"");
    return;
  }
  if (const char* op = BinaryOperator(kind)) {
    Put(f.AutoName, "a");
    CatInt(f.AutoName, f.LeftOperand);
    Cat(f.AutoName, op);
    CatInt(f.AutoName, f.RightOperand);
    return;
  }
  if (const char* op = UnaryOperator(kind)) {
    Put(f.AutoName, op);
    CatInt(f.AutoName, f.RightOperand);
    if (kind != 36) Cat(f.AutoName, ")");
    return;
  }
  if (kind == 19 || kind == 20) {
    const ParameterChannel& p = kind == 19 ? Settings_Setup.UserParam1 : Settings_Setup.UserParam2;
    if (Length_Strings(p.name) > 0) {
      Assign_Strings(f.AutoName, ConstStringRef(p.name));
      return;
    }
  }
  const char* variant = ProgramKindName(kind);
  Put(f.AutoName, variant != nullptr ? variant : ShortNames[kind]);
}

bool GetFunction_OnlineFill(int32_t index, FunctionRecord*& function) {
  function = nullptr;
  if (OnlineMethod_OnlineBase == nullptr || index < 1) return false;
  function = static_cast<FunctionRecord*>(Get_Tree(OnlineMethod_OnlineBase, index));
  return function != nullptr;
}
