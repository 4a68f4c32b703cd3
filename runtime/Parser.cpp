#include "runtime/Parser.h"

#include <cmath>
#include <cstring>
#include <memory>

#include "runtime/BufferText.h"
#include "runtime/EncodeNext.h"
#include "runtime/LongMath.h"
#include "runtime/Random.h"

BufferDescriptor* EquationsHandle_Parser = nullptr;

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

bool Fail(StringRef errorText, const char* message) {
  Assign_Strings(errorText, ConstStringRef(message, int32_t(std::strlen(message))));
  return false;
}

// A formula field's text is evaluated again and again with only its names'
// values changing (a trace equation once per sample), so each evaluation that
// succeeds is kept as the straight line of value steps it performed, and the
// next evaluation of the same text runs those steps alone. The steps that call
// out (the extension's scanning and applying calls, RANDOM) are kept in their
// order, so the extension sees the same calls as it would from a fresh
// evaluation; a scanning call that answers differently (another position, or
// a function where there was an operand) ends the shortcut, and the evaluation
// goes on from that call as a fresh one would.
enum class StepKind : uint8_t { Scan, Apply, Random, Negate, Add, Subtract, Multiply, Divide, Binary, Unary };

struct Step {
  StepKind Kind;
  uint8_t Code;       // operator or function
  bool IsValue;       // scan: the name was an operand
  int16_t A, B, Out;  // value slots
  int32_t Position;   // scan: the name's last character
  int32_t After;      // scan: where the extension left the position
  char Name[NameHigh + 1];
};

constexpr int32_t MaxSlots = 512;
constexpr int32_t MaxSteps = 256;
constexpr int16_t ZeroSlot = 0;

struct Tape {
  double Values[MaxSlots];  // constants stay as written; each step writes its own slot
  bool Constant[MaxSlots];
  int32_t SlotCount;
  Step Steps[MaxSteps];
  int32_t StepCount;
  int16_t Result;
  int32_t EndPosition;
  bool Full;  // more steps than kept: the text is evaluated the long way

  void Clear() {
    Values[ZeroSlot] = 0.0;
    Constant[ZeroSlot] = true;
    SlotCount = 1;
    StepCount = 0;
    Result = ZeroSlot;
    EndPosition = 0;
    Full = false;
  }
  int16_t NewSlot(double value, bool constant) {
    if (SlotCount >= MaxSlots) {
      Full = true;
      return ZeroSlot;
    }
    Values[SlotCount] = value;
    Constant[SlotCount] = constant;
    return int16_t(SlotCount++);
  }
  Step* NewStep(StepKind kind, double value) {
    if (StepCount >= MaxSteps) {
      Full = true;
      return nullptr;
    }
    Step& s = Steps[StepCount++];
    s.Kind = kind;
    s.Code = 0;
    s.IsValue = false;
    s.A = s.B = ZeroSlot;
    s.Out = NewSlot(value, false);
    s.Position = s.After = 0;
    s.Name[0] = '\0';
    return &s;
  }
};

// What one calling step answered, handed to an evaluation that goes on from
// there instead of calling again.
struct CallAnswer {
  double Value;
  int32_t Position;
  bool IsValue;
};

struct Answers {
  const CallAnswer* List = nullptr;
  int32_t Count = 0;
  int32_t Used = 0;
  bool Next(CallAnswer& a) {
    if (Used >= Count) return false;
    a = List[Used++];
    return true;
  }
};

class Evaluation {
 public:
  Evaluation(ConstStringRef text, int32_t& position, StringRef errorText, ExtensionProc extension,
             void* extensionData)
      : text_(text.Chars), high_(text.High), position_(position), errorText_(errorText),
        extension_(extension), extensionData_(extensionData) {}

  // Records the value steps into tape (NIL: none).
  void Record(Tape* tape) { tape_ = tape; }
  // The first calling steps are answered from answers instead of calling.
  void Answer(Answers* answers) { answers_ = answers; }
  // resolve FALSE: the text is a stored equation's already.
  bool Run(double& result, bool resolve = true);

 private:
  bool Error(const char* message) { return Fail(errorText_, message); }
  void StartToken(int32_t k, int32_t level, int32_t priority);
  bool NewToken();
  void GiveValue(int32_t k);
  void OperandComplete();
  void Constant(int32_t k, double value);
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
  bool ExecuteOneOperandOperation(int32_t k);
  // The slot of a pure step's result: a constant when its operands are.
  void Computed(int32_t k, StepKind kind, uint8_t code, int16_t a, int16_t b);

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
  Tape* tape_ = nullptr;
  Answers* answers_ = nullptr;
  int16_t slots_[MaxTokens];  // while recording: the value slot of each token
  char equation_[RecordSize];
};

void Evaluation::StartToken(int32_t k, int32_t level, int32_t priority) {
  InitializeToken(tokens_[k], level, priority, extension_, extensionData_);
  slots_[k] = ZeroSlot;
}

bool Evaluation::NewToken() {
  if (current_ + 1 >= MaxTokens) return Error("Too many tokens");
  ++current_;
  StartToken(current_, depth_, 2);
  return true;
}

void Evaluation::Computed(int32_t k, StepKind kind, uint8_t code, int16_t a, int16_t b) {
  if (tape_ == nullptr) return;
  if (tape_->Constant[a] && tape_->Constant[b]) {
    slots_[k] = tape_->NewSlot(tokens_[k].Value, true);
    return;
  }
  Step* s = tape_->NewStep(kind, 0.0);
  if (s == nullptr) return;
  s->Code = code;
  s->A = a;
  s->B = b;
  slots_[k] = s->Out;
}

void Evaluation::Constant(int32_t k, double value) {
  tokens_[k].Value = value;
  if (tape_ != nullptr) slots_[k] = tape_->NewSlot(value, true);
}

// The minus written in front of an operand belongs to the operand: it is applied
// as soon as the operand has its value, which makes '-3^2' 9.
void Evaluation::GiveValue(int32_t k) {
  ParserToken& t = tokens_[k];
  t.HasValue = true;
  if (t.Operator == OpMinus) {
    t.Value = -t.Value;
    t.Operator = OpPlus;
    Computed(k, StepKind::Negate, 0, slots_[k], slots_[k]);
  }
}

void Evaluation::OperandComplete() {
  GiveValue(current_);
}

bool Evaluation::Run(double& result, bool resolve) {
  position_ = 0;
  StartToken(0, 0, 0);

  // A text beginning with "@" (behind blanks) is the label of a stored
  // equation; the label is the whole text, blanks included.
  int32_t i = 0;
  while (resolve && i <= high_ && text_[i] == ' ') ++i;
  if (resolve && i <= high_ && text_[i] == '@') {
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
  double value = 0.0;
  if (!WholeNumber(value) && !Engineering_EncodeNext(ConstStringRef(text_, high_), position_, value)) {
    return Error("Error encoding");
  }
  Constant(current_, value);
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
        if (b->Code == ConstRandom) {
          CallAnswer answer;
          t.Value = answers_ != nullptr && answers_->Next(answer) ? answer.Value : Random_Random();
          if (tape_ != nullptr) {
            if (Step* s = tape_->NewStep(StepKind::Random, t.Value)) slots_[current_] = s->Out;
          }
        } else {
          Constant(current_, ConstantValue(b->Code));
        }
        OperandComplete();
        if (!NewToken()) return false;
        operatorAllowed_ = true;
        operandAllowed_ = false;
        return true;
    }
  }

  const int32_t nameEnd = position_;
  const int16_t before = slots_[current_];
  bool isValue = false;
  CallAnswer answer;
  if (answers_ != nullptr && answers_->Next(answer)) {
    position_ = answer.Position;
    isValue = answer.IsValue;
    t.Value = answer.Value;
  } else if (!extension_(true, ConstStringRef(t.Name, NameHigh), ConstStringRef(text_, high_), position_,
                         NaN_LongMath, isValue, t.Value, errorText_, extensionData_)) {
    return false;
  }
  if (tape_ != nullptr) {
    if (Step* s = tape_->NewStep(StepKind::Scan, t.Value)) {
      s->IsValue = isValue;
      s->A = before;
      s->Position = nameEnd;
      s->After = position_;
      std::memcpy(s->Name, t.Name, sizeof(s->Name));
      slots_[current_] = s->Out;
    }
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
  if (current_ != 0) {
    --current_;
    if (!CollapsLevel()) return false;
  }
  result = tokens_[0].Value;
  if (tape_ != nullptr) {
    tape_->Result = slots_[0];
    tape_->EndPosition = position_;
  }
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
    slots_[s - 1] = slots_[s];
    current_ = s - 1;
  } else {
    current_ = 0;
  }
  return ExecuteOneOperandOperation(current_);
}

StepKind OperatorStep(uint8_t op) {
  switch (op) {
    case OpPlus: return StepKind::Add;
    case OpMinus: return StepKind::Subtract;
    case OpTimes: return StepKind::Multiply;
    case OpDivide: return StepKind::Divide;
    default: return StepKind::Binary;
  }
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
        Computed(i - 1, OperatorStep(tokens_[i].Operator), tokens_[i].Operator, slots_[i - 1], slots_[i]);
        // Removing token i: behind it only what the reduction still reads
        // needs to move, the run ends with this collapse.
        for (int32_t j = i; j < current_; ++j) {
          tokens_[j].Value = tokens_[j + 1].Value;
          tokens_[j].Priority = tokens_[j + 1].Priority;
          tokens_[j].Operator = tokens_[j + 1].Operator;
          slots_[j] = slots_[j + 1];
        }
        --current_;
        --t;
      } else {
        ++i;
      }
    }
  }
}

bool Evaluation::ExecuteOneOperandOperation(int32_t k) {
  ParserToken& t = tokens_[k];
  if (t.Function == FnExtension) {
    const int16_t argument = slots_[k];
    CallAnswer answer;
    if (answers_ != nullptr && answers_->Next(answer)) {
      t.Value = answer.Value;
    } else {
      int32_t scratch = 0;
      bool isValue = false;
      const char empty[1] = {'\0'};
      if (!t.Extension(false, ConstStringRef(t.Name, NameHigh), ConstStringRef(empty, 0), scratch,
                       t.Value, isValue, t.Value, errorText_, t.ExtensionData)) {
        return false;
      }
    }
    if (tape_ != nullptr) {
      if (Step* s = tape_->NewStep(StepKind::Apply, t.Value)) {
        s->A = argument;
        s->Position = position_;
        std::memcpy(s->Name, t.Name, sizeof(s->Name));
        slots_[k] = s->Out;
      }
    }
  } else if (t.Function != FnNone) {
    t.Value = OneOperandValue(t.Function, t.Value);
    Computed(k, StepKind::Unary, t.Function, slots_[k], slots_[k]);
  }
  t.Function = FnNone;
  GiveValue(k);
  return true;
}

enum class ReplayEnd { Done, Failed, Deviated };

// Runs a kept evaluation's steps. Deviated: scanning step `stopped` answered
// `answer`, unlike the kept evaluation.
ReplayEnd Replay(Tape& tape, ConstStringRef text, int32_t& position, StringRef errorText, ExtensionProc extension,
                 void* data, int32_t& stopped, CallAnswer& answer) {
  double* v = tape.Values;
  const char empty[1] = {'\0'};
  for (int32_t i = 0; i < tape.StepCount; ++i) {
    const Step& s = tape.Steps[i];
    switch (s.Kind) {
      case StepKind::Scan: {
        position = s.Position;
        bool isValue = false;
        double cell = v[s.A];
        if (!extension(true, ConstStringRef(s.Name, NameHigh), text, position, NaN_LongMath, isValue, cell,
                       errorText, data)) {
          return ReplayEnd::Failed;
        }
        if (position != s.After || isValue != s.IsValue) {
          stopped = i;
          answer = {cell, position, isValue};
          return ReplayEnd::Deviated;
        }
        v[s.Out] = cell;
        break;
      }
      case StepKind::Apply: {
        position = s.Position;
        int32_t scratch = 0;
        bool isValue = false;
        double cell = v[s.A];
        if (!extension(false, ConstStringRef(s.Name, NameHigh), ConstStringRef(empty, 0), scratch, cell, isValue,
                       cell, errorText, data)) {
          return ReplayEnd::Failed;
        }
        v[s.Out] = cell;
        break;
      }
      case StepKind::Random: v[s.Out] = Random_Random(); break;
      case StepKind::Negate: v[s.Out] = -v[s.A]; break;
      case StepKind::Add: v[s.Out] = v[s.A] + v[s.B]; break;
      case StepKind::Subtract: v[s.Out] = v[s.A] - v[s.B]; break;
      case StepKind::Multiply: v[s.Out] = v[s.A] * v[s.B]; break;
      case StepKind::Divide: v[s.Out] = v[s.A] / v[s.B]; break;
      case StepKind::Binary: v[s.Out] = TwoOperandValue(s.Code, v[s.A], v[s.B]); break;
      case StepKind::Unary: v[s.Out] = OneOperandValue(s.Code, v[s.A]); break;
    }
  }
  position = tape.EndPosition;
  return ReplayEnd::Done;
}

// The last few texts evaluated on this thread, each with its kept
// evaluation. An extension that evaluates a text of its own while one is
// running (an item's formula) takes the long way.
constexpr int32_t CachedTexts = 4;

struct CachedText {
  char Key[RecordSize];  // the text up to its NUL, with it when it stands within the text
  int32_t KeyLength;
  int32_t High;
  ExtensionProc Extension;
  bool Resolved;  // a stored equation's text, already looked up by its label
  bool Valid = false;
  Tape Kept;

  // The key holds the text's NUL unless the text fills its array, so equal
  // key bytes in an array of the same size are the same text.
  bool Holds(ConstStringRef text, ExtensionProc extension, bool resolved) const {
    return Valid && High == text.High && Extension == extension && Resolved == resolved &&
           std::memcmp(Key, text.Chars, std::size_t(KeyLength)) == 0;
  }
};

struct TextCache {
  CachedText Texts[CachedTexts];
  int32_t Last = 0;
  int32_t Oldest = 0;
  bool Busy = false;
};

thread_local std::unique_ptr<TextCache> Cache;

struct BusyCache {
  TextCache& cache;
  explicit BusyCache(TextCache& c) : cache(c) { cache.Busy = true; }
  ~BusyCache() { cache.Busy = false; }
};

// The long way: every character scanned.
[[gnu::noinline]] bool LongWay(ConstStringRef text, double& result, StringRef errorText, int32_t& position,
                               ExtensionProc extension, void* extensionData) {
  return Evaluation(text, position, errorText, extension, extensionData).Run(result);
}

// The long way, kept in entry. After a deviating replay (answers not NIL) the
// calls the replay made are answered from it, and the evaluation goes on from
// the deviating one.
[[gnu::noinline]] bool EvaluateAndKeep(CachedText& entry, const Answers* replayed, ConstStringRef source,
                                       bool resolved, int32_t keyLength, double& result, StringRef errorText,
                                       int32_t& position, ExtensionProc extension, void* extensionData) {
  Answers answers;
  CallAnswer list[MaxSteps];
  if (replayed != nullptr) {
    for (int32_t k = 0; k < replayed->Count; ++k) list[k] = replayed->List[k];
    answers.List = list;
    answers.Count = replayed->Count;
  }
  entry.Valid = false;
  entry.Kept.Clear();
  Evaluation evaluation(source, position, errorText, extension, extensionData);
  evaluation.Record(&entry.Kept);
  if (answers.Count > 0) evaluation.Answer(&answers);
  if (!evaluation.Run(result, !resolved)) return false;
  if (!entry.Kept.Full) {
    std::memcpy(entry.Key, source.Chars, std::size_t(keyLength));
    entry.KeyLength = keyLength;
    entry.High = source.High;
    entry.Extension = extension;
    entry.Resolved = resolved;
    entry.Valid = true;
  }
  return true;
}

// The answers of a replay that deviated at step `stopped`.
[[gnu::noinline]] bool GoOnFromDeviation(CachedText& entry, int32_t stopped, const CallAnswer& answer,
                                         ConstStringRef source, bool resolved, int32_t keyLength, double& result,
                                         StringRef errorText, int32_t& position, ExtensionProc extension,
                                         void* extensionData) {
  CallAnswer list[MaxSteps];
  Answers answers;
  for (int32_t k = 0; k < stopped; ++k) {
    const Step& s = entry.Kept.Steps[k];
    if (s.Kind == StepKind::Scan || s.Kind == StepKind::Apply || s.Kind == StepKind::Random)
      list[answers.Count++] = {entry.Kept.Values[s.Out], s.After, s.IsValue};
  }
  list[answers.Count++] = answer;
  answers.List = list;
  return EvaluateAndKeep(entry, &answers, source, resolved, keyLength, result, errorText, position, extension,
                         extensionData);
}

bool EvaluateKept(TextCache& cache, ConstStringRef source, bool resolved, double& result, StringRef errorText,
                  int32_t& position, ExtensionProc extension, void* extensionData) {
  BusyCache busy(cache);
  CachedText* entry = nullptr;
  if (cache.Texts[cache.Last].Holds(source, extension, resolved)) {
    entry = &cache.Texts[cache.Last];
  } else {
    for (int32_t k = 0; k < CachedTexts; ++k) {
      if (cache.Texts[k].Holds(source, extension, resolved)) {
        cache.Last = k;
        entry = &cache.Texts[k];
        break;
      }
    }
  }
  if (entry == nullptr) {
    const int32_t length = Length_Strings(source);
    const int32_t keyLength = length <= source.High ? length + 1 : length;
    if (keyLength > RecordSize) return LongWay(source, result, errorText, position, extension, extensionData);
    cache.Last = cache.Oldest;
    cache.Oldest = (cache.Oldest + 1) % CachedTexts;
    return EvaluateAndKeep(cache.Texts[cache.Last], nullptr, source, resolved, keyLength, result, errorText,
                           position, extension, extensionData);
  }
  int32_t stopped = 0;
  CallAnswer answer{};
  switch (Replay(entry->Kept, source, position, errorText, extension, extensionData, stopped, answer)) {
    case ReplayEnd::Done:
      result = entry->Kept.Values[entry->Kept.Result];
      return true;
    case ReplayEnd::Failed:
      return false;
    case ReplayEnd::Deviated:
      break;
  }
  return GoOnFromDeviation(*entry, stopped, answer, source, resolved, entry->KeyLength, result, errorText, position,
                           extension, extensionData);
}

// A stored equation's text, looked up by its label at every evaluation.
[[gnu::noinline]] bool EvaluateStored(TextCache& cache, ConstStringRef text, double& result, StringRef errorText,
                                      int32_t& position, ExtensionProc extension, void* extensionData) {
  char equation[RecordSize];
  if (FindEquation_Parser(text, equation) == 0)
    return LongWay(text, result, errorText, position, extension, extensionData);
  return EvaluateKept(cache, ConstStringRef(equation, RecordSize - 1), true, result, errorText, position, extension,
                      extensionData);
}

bool Evaluate(ConstStringRef text, double& result, StringRef errorText, int32_t& position, ExtensionProc extension,
              void* extensionData) {
  if (!Cache) Cache = std::make_unique<TextCache>();
  TextCache& cache = *Cache;
  if (cache.Busy) return LongWay(text, result, errorText, position, extension, extensionData);
  int32_t i = 0;
  while (i <= text.High && text.Chars[i] == ' ') ++i;
  if (i <= text.High && text.Chars[i] == '@')
    return EvaluateStored(cache, text, result, errorText, position, extension, extensionData);
  return EvaluateKept(cache, text, false, result, errorText, position, extension, extensionData);
}

// The "#" label of an equation's parameter record.
void ParameterLabel(ConstStringRef label, StringRef hashLabel) {
  Assign_Strings(hashLabel, label);
  if (Length_Strings(hashLabel) > 0) hashLabel.Chars[0] = '#';
}

// What may follow a label in its record: a blank, a TAB, the comment or the end.
bool Separates(char c) { return c == '\0' || c == ' ' || c == '\t' || c == ';'; }
bool EndsLabel(ConstStringRef record, int32_t at) { return at > record.High || Separates(record.Chars[at]); }

// Label, one blank and text, cut at 1023 characters.
void BuildRecord(ConstStringRef label, ConstStringRef text, StringRef record) {
  Assign_Strings(record, label);
  Concat_Strings(record, " ");
  Concat_Strings(record, text);
}

}  // namespace

bool StringToReal_Parser(ConstStringRef text, double& result, StringRef errorText,
                         int32_t& position, ExtensionProc extension, void* extensionData) {
  Clear_Strings(errorText);
  if (extension == nullptr) extension = EmptyExtensionProc_Parser;
  double value = 0.0;
  if (Evaluate(text, value, errorText, position, extension, extensionData)) {
    result = value;
    // An extension may have written a text on a name it accepted.
    Clear_Strings(errorText);
    return true;
  }
  result = NaN_LongMath;
  return false;
}

bool EmptyExtensionProc_Parser(bool, ConstStringRef, ConstStringRef, int32_t&, double,
                               bool& isValue, double&, StringRef errorText, void*) {
  isValue = false;
  return Fail(errorText, "Unknown token");
}

bool ExtractArgumentsString_Parser(ConstStringRef text, int32_t& position, StringRef argument,
                                   StringRef errorText) {
  ++position;
  if (position < 0) position = 0;
  for (;;) {
    if (position > text.High) return Fail(errorText, "String overflow");
    if (text.Chars[position] != ' ') break;
    ++position;
  }
  const char open = text.Chars[position];
  const char close = ClosingBracketOf(open);
  if (close == '\0') return Fail(errorText, "Error brackets");

  // Brackets of the same kind nest; other kinds are copied as plain characters.
  int32_t nesting = 0;
  int32_t count = 0;
  for (;;) {
    ++position;
    if (position > text.High) {
      argument.Chars[count] = '\0';
      return Fail(errorText, "String overflow");
    }
    const char c = text.Chars[position];
    if (c == '\0') {
      argument.Chars[count] = '\0';
      return Fail(errorText, "Error brackets");
    }
    if (c == close) {
      if (nesting == 0) break;
      --nesting;
    } else if (c == open) {
      ++nesting;
    }
    argument.Chars[count++] = c;
    if (count >= argument.High) {
      argument.Chars[count <= argument.High ? count : argument.High] = '\0';
      return Fail(errorText, "String overflow");
    }
  }
  argument.Chars[count] = '\0';
  if (count == 0) return Fail(errorText, "Error empty bracket");
  return true;
}

void InitModule_Parser() { EquationsHandle_Parser = nullptr; }

void Shutdown_Parser() {
  if (EquationsHandle_Parser != nullptr) Delete_Buffer(EquationsHandle_Parser);
}

int32_t FindEquation_Parser(ConstStringRef label, StringRef text) {
  if (EquationsHandle_Parser == nullptr) return 0;
  const int32_t labelLength = Length_Strings(label);
  if (labelLength == 0) return 0;
  const int32_t count = RecordCount_BufferText(EquationsHandle_Parser);
  for (int32_t n = 1; n <= count; ++n) {
    Get_BufferText(EquationsHandle_Parser, n, text);
    // The label must stand whole: "@low" is not the record of "@lowpass".
    if (labelLength <= text.High + 1 &&
        Comp_Strings(text, label, 0, 0, labelLength, labelLength, true) == 0 &&
        (Separates(label.Chars[labelLength - 1]) || EndsLabel(text, labelLength))) {
      DelString_Strings(text, 0, labelLength);
      TrimLeading_Strings(text, ' ');
      TrimLeading_Strings(text, '\t');
      return n;
    }
  }
  return 0;
}

int32_t FindEquationAndParams_Parser(ConstStringRef label, StringRef text, StringRef parameters) {
  Clear_Strings(parameters);
  const int32_t n = FindEquation_Parser(label, text);
  if (n == 0) return 0;
  char hashLabel[RecordSize];
  ParameterLabel(label, hashLabel);
  if (FindEquation_Parser(hashLabel, parameters) == 0) Clear_Strings(parameters);
  return n;
}

int32_t ReplaceEquation_Parser(ConstStringRef label, ConstStringRef text) {
  if (EquationsHandle_Parser == nullptr) return 0;
  char scratch[ScratchSize];
  const int32_t n = FindEquation_Parser(label, scratch);
  if (n == 0) return 0;
  char record[RecordSize];
  BuildRecord(label, text, record);
  if (!Replace_BufferText(EquationsHandle_Parser, n, record)) return 0;
  return n;
}

int32_t ReplaceEquationAndParams_Parser(ConstStringRef label, ConstStringRef text,
                                        ConstStringRef parameters) {
  const int32_t n = ReplaceEquation_Parser(label, text);
  if (n == 0) return 0;
  char hashLabel[RecordSize];
  ParameterLabel(label, hashLabel);
  char scratch[ScratchSize];
  int32_t m = FindEquation_Parser(hashLabel, scratch);
  if (m == 0) {
    // A new parameter record stands right behind its equation.
    m = n + 1;
    if (!Insert_BufferText(EquationsHandle_Parser, m, 1)) return 0;
  }
  char record[RecordSize];
  BuildRecord(hashLabel, parameters, record);
  if (!Replace_BufferText(EquationsHandle_Parser, m, record)) return 0;
  return m;
}

void AppendEquation_Parser(ConstStringRef label, ConstStringRef text) {
  if (EquationsHandle_Parser == nullptr) return;
  char record[RecordSize];
  BuildRecord(label, text, record);
  Append_BufferText(EquationsHandle_Parser, record);
}

void AppendEquationAndParams_Parser(ConstStringRef label, ConstStringRef text,
                                    ConstStringRef parameters) {
  if (EquationsHandle_Parser == nullptr) return;
  AppendEquation_Parser(label, text);
  char hashLabel[RecordSize];
  ParameterLabel(label, hashLabel);
  char record[RecordSize];
  BuildRecord(hashLabel, parameters, record);
  Append_BufferText(EquationsHandle_Parser, record);
}
