#pragma once
// The formula evaluator as it stood before evaluations were kept and
// replayed: every text scanned and computed from its first character. The
// tests hold the evaluator to it, result for result and call for call.
#include <cmath>
#include <cstring>

#include "runtime/EncodeNext.h"
#include "runtime/LongMath.h"
#include "runtime/Parser.h"
#include "runtime/Random.h"

namespace longway {
namespace {

// Trace equations are evaluated once per sample, so the whole working state of
// one evaluation lives in the caller's frame: a fixed token list and bracket
// stack, never initialised beyond the tokens actually started.
constexpr int32_t MaxTokens = 100;
constexpr int32_t MaxDepth = 100;
constexpr int32_t MaxNameLength = 24;
constexpr int32_t NameHigh = 25;
constexpr int32_t RecordSize = 1024;  // a stored record, at most 1023 characters
constexpr int32_t ScratchSize = 256;  // enough of a record to compare its label

enum Operator : uint8_t {
  OpPlus = 1, OpMinus, OpTimes, OpDivide, OpRemainder, OpAnd, OpNor, OpOr, OpXor,
  OpPower, OpGreater, OpLess, OpEqual
};

enum Function : uint8_t {
  FnNone = 1,
  FnExp = 14, FnLn, FnLog, FnSqrt, FnFloor, FnCeil, FnRound, FnTrunc, FnSin, FnCos, FnTan,
  FnAsin, FnAcos, FnAtan, FnDeg, FnRad, FnAbs, FnExtension
};

enum class NameKind : uint8_t { function, bitOperator, constant };
enum Constant : uint8_t { ConstPi, ConstE, ConstNaN, ConstInf, ConstRandom };

// Built-in names are at most 6 characters, so each is compared as one integer:
// names are looked up for every name of every evaluation.
constexpr int32_t MaxBuiltinLength = 6;

constexpr uint64_t NameKey(const char* name, int32_t length) {
  uint64_t key = 0;
  for (int32_t i = 0; i < length; ++i) key |= uint64_t(uint8_t(name[i])) << (8 * i);
  return key;
}

struct BuiltinName {
  uint64_t Key;
  NameKind Kind;
  uint8_t Code;
};

constexpr BuiltinName Builtin(const char* name, NameKind kind, uint8_t code) {
  int32_t length = 0;
  while (name[length] != '\0') ++length;
  return {NameKey(name, length), kind, code};
}

// Grouped by length, so that a name is compared only with those of its length.
constexpr BuiltinName Builtins[] = {
    Builtin("E", NameKind::constant, ConstE),
    Builtin("LN", NameKind::function, FnLn),
    Builtin("OR", NameKind::bitOperator, OpOr),
    Builtin("PI", NameKind::constant, ConstPi),
    Builtin("EXP", NameKind::function, FnExp),
    Builtin("LOG", NameKind::function, FnLog),
    Builtin("SIN", NameKind::function, FnSin),
    Builtin("COS", NameKind::function, FnCos),
    Builtin("TAN", NameKind::function, FnTan),
    Builtin("DEG", NameKind::function, FnDeg),
    Builtin("RAD", NameKind::function, FnRad),
    Builtin("ABS", NameKind::function, FnAbs),
    Builtin("NOR", NameKind::bitOperator, OpNor),
    Builtin("XOR", NameKind::bitOperator, OpXor),
    Builtin("NAN", NameKind::constant, ConstNaN),
    Builtin("INF", NameKind::constant, ConstInf),
    Builtin("SQRT", NameKind::function, FnSqrt),
    Builtin("CEIL", NameKind::function, FnCeil),
    Builtin("ASIN", NameKind::function, FnAsin),
    Builtin("ACOS", NameKind::function, FnAcos),
    Builtin("ATAN", NameKind::function, FnAtan),
    Builtin("FLOOR", NameKind::function, FnFloor),
    Builtin("ROUND", NameKind::function, FnRound),
    Builtin("TRUNC", NameKind::function, FnTrunc),
    Builtin("ARCSIN", NameKind::function, FnAsin),
    Builtin("ARCCOS", NameKind::function, FnAcos),
    Builtin("ARCTAN", NameKind::function, FnAtan),
    Builtin("RANDOM", NameKind::constant, ConstRandom),
};
// Builtins[FirstOfLength[n] .. FirstOfLength[n + 1]) are the names of length n.
constexpr int32_t FirstOfLength[MaxBuiltinLength + 2] = {0, 0, 1, 4, 16, 21, 24, 28};

constexpr bool GroupedByLength() {
  for (int32_t n = 0; n <= MaxBuiltinLength; ++n) {
    for (int32_t i = FirstOfLength[n]; i < FirstOfLength[n + 1]; ++i) {
      int32_t length = 0;
      while (length < 8 && ((Builtins[i].Key >> (8 * length)) & 0xFF) != 0) ++length;
      if (length != n) return false;
    }
  }
  return FirstOfLength[MaxBuiltinLength + 1] == int32_t(sizeof(Builtins) / sizeof(Builtins[0]));
}
static_assert(GroupedByLength(), "the built-in names must stand grouped by length");

const BuiltinName* FindBuiltin(const char* name, int32_t length) {
  if (length > MaxBuiltinLength) return nullptr;
  const uint64_t key = NameKey(name, length);
  for (int32_t i = FirstOfLength[length]; i < FirstOfLength[length + 1]; ++i) {
    if (Builtins[i].Key == key) return &Builtins[i];
  }
  return nullptr;
}

double ConstantValue(uint8_t code) {
  switch (code) {
    case ConstPi: return 3.141592653589793;
    case ConstE: return 2.718281828459045;
    case ConstNaN: return NaN_LongMath;
    case ConstInf: return Inf_LongMath;
    default: return Random_Random();
  }
}

// Characters that end a name; everything else (digits, '.', ',', ';', '_' ...)
// belongs to it.
bool EndsName(char c) {
  switch (c) {
    case '\0': case '\t': case ' ': case '%': case '&': case '(': case ')': case '*': case '+':
    case '-': case '/': case '<': case '=': case '>': case '[': case ']': case '^': case '{':
    case '}':
      return true;
    default:
      return false;
  }
}

// At most this many digits make a whole number that a double holds exactly.
constexpr int32_t MaxWholeDigits = 15;

// What may follow a whole number for the general number reader to end it
// there, unchanged: no fraction, exponent, blank or magnitude letter.
bool EndsWholeNumber(char c) {
  switch (c) {
    case '\0': case '\t': case ';': case '%': case '&': case '(': case ')': case '*': case '+':
    case '-': case '/': case '<': case '=': case '>': case '[': case ']': case '^': case '{':
    case '}':
      return true;
    default:
      return false;
  }
}

char ClosingBracketOf(char open) {
  switch (open) {
    case '(': return ')';
    case '[': return ']';
    case '{': return '}';
    default: return '\0';
  }
}

bool IsClosingBracket(char open, char close) { return ClosingBracketOf(open) == close; }

// The bit operators work on the 32-bit pattern of the nearest integer. Both
// readings of 32 bits are accepted, signed from -2^31 and unsigned up to 2^32 - 1,
// so that a bit result (always read as unsigned) can be combined again; NaN
// gives 0 and anything beyond saturates instead of being undefined.
uint32_t BitsOf(double x) {
  int64_t n = Round64_LongMath(x);
  if (n < INT32_MIN) n = INT32_MIN;
  if (n > int64_t(UINT32_MAX)) n = int64_t(UINT32_MAX);
  return static_cast<uint32_t>(n);
}

double TwoOperandValue(uint8_t op, double a, double b) {
  switch (op) {
    case OpPlus: return a + b;
    case OpMinus: return a - b;
    case OpTimes: return a * b;
    case OpDivide: return a / b;
    case OpRemainder: return std::remainder(a, b);
    case OpAnd: return double(BitsOf(a) & BitsOf(b));
    case OpNor: return double(BitsOf(a) & ~BitsOf(b));
    case OpOr: return double(BitsOf(a) | BitsOf(b));
    case OpXor: return double(BitsOf(a) ^ BitsOf(b));
    case OpPower: return power_LongMath(a, b);
    case OpGreater: return a > b ? 1.0 : 0.0;
    case OpLess: return a < b ? 1.0 : 0.0;
    case OpEqual: return a == b ? 1.0 : 0.0;
    default: return a;
  }
}

double OneOperandValue(uint8_t function, double x) {
  switch (function) {
    case FnExp: return std::exp(x);
    case FnLn: return std::log(x);
    case FnLog: return std::log10(x);
    case FnSqrt: return std::sqrt(x);
    case FnFloor: return std::floor(x);
    case FnCeil: return std::ceil(x);
    // Through the saturating conversion: NaN gives 0 and values beyond the
    // 64-bit range the range's end, where a bare conversion is undefined.
    case FnRound: return double(Round64_LongMath(x));
    case FnTrunc: return double(Trunc64_LongMath(x));
    case FnSin: return std::sin(x);
    case FnCos: return std::cos(x);
    case FnTan: return std::tan(x);
    case FnAsin: return std::asin(x);
    case FnAcos: return std::acos(x);
    case FnAtan: return std::atan(x);
    case FnDeg: return RadToDeg_LongMath(x);
    case FnRad: return DegToRad_LongMath(x);
    case FnAbs: return std::fabs(x);
    default: return x;
  }
}

void InitializeToken(ParserToken& t, int32_t level, int32_t priority, ExtensionProc extension,
                     void* extensionData) {
  t.Value = 0.0;
  t.Extension = extension;
  t.ExtensionData = extensionData;
  t.Level = level;
  t.Priority = priority;
  t.Name[0] = '\0';
  t.Operator = OpPlus;
  t.Function = FnNone;
  t.HasValue = false;
}

// The minus written in front of an operand belongs to the operand: it is applied
// as soon as the operand has its value, which makes '-3^2' 9.
void UnaryNegation(ParserToken& t) {
  if (t.Operator == OpMinus) {
    t.Value = -t.Value;
    t.Operator = OpPlus;
  }
}

void GiveValue(ParserToken& t) {
  t.HasValue = true;
  UnaryNegation(t);
}

bool Fail(StringRef errorText, const char* message) {
  Assign_Strings(errorText, ConstStringRef(message, int32_t(std::strlen(message))));
  return false;
}

class Evaluation {
 public:
  Evaluation(ConstStringRef text, int32_t& position, StringRef errorText, ExtensionProc extension,
             void* extensionData)
      : text_(text.Chars), high_(text.High), position_(position), errorText_(errorText),
        extension_(extension), extensionData_(extensionData) {}

  bool Run(double& result);

 private:
  bool Error(const char* message) { return Fail(errorText_, message); }
  bool NewToken();
  void OperandComplete();
  bool Number();
  bool WholeNumber(double& value);
  bool Name();
  bool OperatorSign(uint8_t code, int32_t priority);
  bool FunctionName(uint8_t code);
  bool OpeningBracket(char c);
  bool ClosingBracket(char c);
  bool End(double& result);
  bool CollapsLevel();
  void ExecuteTokenRange(int32_t s, int32_t t);
  bool ExecuteOneOperandOperation(ParserToken& t);

  const char* text_;
  int32_t high_;
  int32_t& position_;
  StringRef errorText_;
  ExtensionProc extension_;
  void* extensionData_;
  ParserToken tokens_[MaxTokens];
  int32_t current_ = 0;
  char brackets_[MaxDepth];
  int32_t depth_ = 0;
  bool operatorAllowed_ = true;
  bool operandAllowed_ = true;
  char equation_[RecordSize];
};

bool Evaluation::NewToken() {
  if (current_ + 1 >= MaxTokens) return Error("Too many tokens");
  ++current_;
  InitializeToken(tokens_[current_], depth_, 2, extension_, extensionData_);
  return true;
}

void Evaluation::OperandComplete() {
  GiveValue(tokens_[current_]);
}

bool Evaluation::Run(double& result) {
  position_ = 0;
  InitializeToken(tokens_[0], 0, 0, extension_, extensionData_);

  // A text beginning with "@" (behind blanks) is the label of a stored
  // equation; the label is the whole text, blanks included.
  int32_t i = 0;
  while (i <= high_ && text_[i] == ' ') ++i;
  if (i <= high_ && text_[i] == '@') {
    if (FindEquation_Parser(ConstStringRef(text_, high_), equation_) == 0) {
      position_ = i;
      return Error("Equation not found");
    }
    text_ = equation_;
    high_ = RecordSize - 1;
  }

  for (;;) {
    if (position_ > high_) return Error("String overflow");
    const char c = text_[position_];
    switch (c) {
      case '\0': case ';':
        return End(result);
      case '\t': case ' ':
        break;
      case '0': case '1': case '2': case '3': case '4': case '5': case '6': case '7': case '8':
      case '9':
        if (!Number()) return false;
        break;
      case '(': case '[': case '{':
        if (!OpeningBracket(c)) return false;
        break;
      case ')': case ']': case '}':
        if (!ClosingBracket(c)) return false;
        break;
      case '+': if (!OperatorSign(OpPlus, 2)) return false; break;
      case '-': if (!OperatorSign(OpMinus, 2)) return false; break;
      case '*': if (!OperatorSign(OpTimes, 3)) return false; break;
      case '/': if (!OperatorSign(OpDivide, 3)) return false; break;
      case '%': if (!OperatorSign(OpRemainder, 3)) return false; break;
      case '&': if (!OperatorSign(OpAnd, 0)) return false; break;
      case '^': if (!OperatorSign(OpPower, 4)) return false; break;
      case '>': if (!OperatorSign(OpGreater, 1)) return false; break;
      case '<': if (!OperatorSign(OpLess, 1)) return false; break;
      case '=': if (!OperatorSign(OpEqual, 1)) return false; break;
      default:
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) {
          if (!Name()) return false;
        } else {
          return Error("Illegal character");
        }
        break;
    }
    ++position_;
  }
}

bool Evaluation::Number() {
  if (!operandAllowed_) return Error("Error parsing");
  if (!WholeNumber(tokens_[current_].Value) &&
      !Engineering_EncodeNext(ConstStringRef(text_, high_), position_, tokens_[current_].Value)) {
    return Error("Error encoding");
  }
  OperandComplete();
  if (!NewToken()) return false;
  operatorAllowed_ = true;
  operandAllowed_ = false;
  --position_;  // the step's advance lands on the first character behind the number
  return true;
}

bool Evaluation::WholeNumber(double& value) {
  // Trace equations are evaluated once per sample, and most of their numbers
  // are plain whole numbers (indexes of traces, buffers and results, factors).
  // Those standing right before an operator, a bracket, a TAB, the comment or
  // the end are exact in a double and are read here; everything else (a
  // fraction, an exponent, a blank that a magnitude letter may follow) goes to
  // the general reader, which gives the same value for these.
  int64_t whole = 0;
  int32_t at = position_;
  while (at <= high_ && at - position_ < MaxWholeDigits && text_[at] >= '0' && text_[at] <= '9') {
    whole = whole * 10 + (text_[at] - '0');
    ++at;
  }
  if (at <= high_ && !EndsWholeNumber(text_[at])) return false;
  value = double(whole);
  position_ = at;
  return true;
}

bool Evaluation::OperatorSign(uint8_t code, int32_t priority) {
  if (!operatorAllowed_) return Error("Error parsing");
  ParserToken& t = tokens_[current_];
  t.Operator = code;
  t.Priority = priority;
  operatorAllowed_ = false;
  operandAllowed_ = true;
  return true;
}

bool Evaluation::FunctionName(uint8_t code) {
  if (!operandAllowed_) return Error("Error parsing");
  tokens_[current_].Function = code;
  operatorAllowed_ = false;
  operandAllowed_ = true;
  return true;
}

bool Evaluation::Name() {
  // ExtractIdentifier: the name goes into the current token in upper case and
  // the position is left on its last character.
  ParserToken& t = tokens_[current_];
  int32_t length = 0;
  for (;;) {
    if (position_ > high_) {
      t.Name[length] = '\0';
      return Error("String overflow");
    }
    const char c = text_[position_];
    if (EndsName(c)) break;
    if (length == MaxNameLength) {
      t.Name[length] = '\0';
      return Error("String overflow");
    }
    t.Name[length++] = (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c;
    ++position_;
  }
  t.Name[length] = '\0';
  --position_;

  if (const BuiltinName* b = FindBuiltin(t.Name, length)) {
    switch (b->Kind) {
      case NameKind::function:
        return FunctionName(b->Code);
      case NameKind::bitOperator:
        return OperatorSign(b->Code, 0);
      case NameKind::constant:
        if (!operandAllowed_) return Error("Error parsing");
        t.Value = ConstantValue(b->Code);
        OperandComplete();
        if (!NewToken()) return false;
        operatorAllowed_ = true;
        operandAllowed_ = false;
        return true;
    }
  }

  const int32_t nameEnd = position_;
  bool isValue = false;
  if (!extension_(true, ConstStringRef(t.Name, NameHigh), ConstStringRef(text_, high_), position_,
                  NaN_LongMath, isValue, t.Value, errorText_, extensionData_)) {
    return false;
  }
  // An extension may read on, never back: a position moved before the name
  // would read outside the text or scan the name forever.
  if (position_ < nameEnd) position_ = nameEnd;
  if (!isValue) return FunctionName(FnExtension);
  if (!operandAllowed_) return Error("Error parsing");
  OperandComplete();
  if (!NewToken()) return false;
  operatorAllowed_ = true;
  operandAllowed_ = false;
  return true;
}

bool Evaluation::OpeningBracket(char c) {
  // No test for an operand before it: '2(3)' joins the bracket to 2 by "+".
  if (depth_ >= MaxDepth) return Error("Too many tokens");
  brackets_[depth_++] = c;
  if (!NewToken()) return false;
  operatorAllowed_ = true;
  operandAllowed_ = true;
  return true;
}

bool Evaluation::ClosingBracket(char c) {
  if (depth_ == 0) return Error("Error brackets");
  if (!operatorAllowed_) return Error("Error parsing");
  if (!IsClosingBracket(brackets_[depth_ - 1], c)) return Error("Error bracket mismatch");
  if (!tokens_[current_ - 1].HasValue) return Error("Error empty bracket");
  --current_;
  if (!CollapsLevel()) return false;
  --depth_;
  if (!NewToken()) return false;
  operatorAllowed_ = true;
  operandAllowed_ = false;
  return true;
}

bool Evaluation::End(double& result) {
  if (depth_ > 0) return Error("Error brackets");
  // The last token started is still empty (an operator or function name at the
  // end is ignored); with none before it the text had no operand and is 0.
  if (current_ == 0) {
    result = tokens_[0].Value;
    return true;
  }
  --current_;
  if (!CollapsLevel()) return false;
  result = tokens_[0].Value;
  return true;
}

bool Evaluation::CollapsLevel() {
  const int32_t t = current_;
  const int32_t level = tokens_[t].Level;
  int32_t s = t;
  while (s > 0 && tokens_[s - 1].Level >= level) --s;
  ExecuteTokenRange(s, t);
  if (s > 0) {
    // The token in front of the bracket carries its operator and function.
    tokens_[s - 1].Value = tokens_[s].Value;
    current_ = s - 1;
  } else {
    current_ = 0;
  }
  return ExecuteOneOperandOperation(tokens_[current_]);
}

void Evaluation::ExecuteTokenRange(int32_t s, int32_t t) {
  // CollapsPriority for 4 down to 0: within one priority the operators are
  // left-associative, so '2^3^2' is 64. Once the higher priorities are done,
  // pass p meets only operators of priority p, so absent ones are skipped.
  uint32_t present = 0;
  for (int32_t i = s + 1; i <= t; ++i) present |= 1u << tokens_[i].Priority;
  for (int32_t p = 4; p >= 0; --p) {
    if ((present & (1u << p)) == 0) continue;
    int32_t i = s + 1;
    while (i <= t) {
      if (tokens_[i].Priority >= p) {
        ParserToken& a = tokens_[i - 1];
        a.Value = TwoOperandValue(tokens_[i].Operator, a.Value, tokens_[i].Value);
        a.HasValue = true;
        // Removing token i: behind it only what the reduction still reads
        // needs to move, the run ends with this collapse.
        for (int32_t j = i; j < current_; ++j) {
          tokens_[j].Value = tokens_[j + 1].Value;
          tokens_[j].Priority = tokens_[j + 1].Priority;
          tokens_[j].Operator = tokens_[j + 1].Operator;
        }
        --current_;
        --t;
      } else {
        ++i;
      }
    }
  }
}

bool Evaluation::ExecuteOneOperandOperation(ParserToken& t) {
  if (t.Function == FnExtension) {
    int32_t scratch = 0;
    bool isValue = false;
    const char empty[1] = {'\0'};
    if (!t.Extension(false, ConstStringRef(t.Name, NameHigh), ConstStringRef(empty, 0), scratch,
                     t.Value, isValue, t.Value, errorText_, t.ExtensionData)) {
      return false;
    }
  } else if (t.Function != FnNone) {
    t.Value = OneOperandValue(t.Function, t.Value);
  }
  t.Function = FnNone;
  GiveValue(t);
  return true;
}

inline bool StringToReal(ConstStringRef text, double& result, StringRef errorText, int32_t& position,
                         ExtensionProc extension, void* extensionData) {
  Clear_Strings(errorText);
  if (extension == nullptr) extension = EmptyExtensionProc_Parser;
  Evaluation evaluation(text, position, errorText, extension, extensionData);
  double value = 0.0;
  if (evaluation.Run(value)) {
    result = value;
    Clear_Strings(errorText);
    return true;
  }
  result = NaN_LongMath;
  return false;
}

}  // namespace
}  // namespace longway
