/*
 * Lists the current method, one line per function, either on the terminal or into the paste
 * buffer. Functions are numbered from 1 until GetFunction_OnlineFill fails. WriteFunction writes a
 * function's text by its kind, and for arithmetic kinds WriteOperands and WriteOperand expand each
 * operand function in place, depth first, inside brackets. Chain holds the functions being
 * expanded so that a self-referring operand gives an error text rather than endless recursion.
 * Each line builds in one fixed buffer through Concat_Strings.
 */
#include <cstring>

#include "analysis/OnlineFill.h"
#include "analysis/OnlineFillInternal.h"
#include "appenv/ScrapUtil.h"
#include "datafiles/TreeProcs.h"
#include "runtime/Buffer.h"
#include "runtime/BufferText.h"
#include "runtime/Decode.h"
#include "runtime/TermIO.h"
#include "storage/Setup.h"

// The listing of the current method: one line per function with the
// functions its operands name written out in brackets.

using namespace onlinefill;

namespace {

// A whole listing line, nested expansions included, builds in one buffer of this size.
constexpr int32_t LineSize = 257;
using Line = char[LineSize];

void Cat(Line& line, const char* text) { Concat_Strings(StringRef(line), ConstStringRef(text, int32_t(std::strlen(text)))); }
void Cat(Line& line, ConstStringRef text) { Concat_Strings(StringRef(line), text); }
void CatInt(Line& line, int32_t n) {
  char digits[16] = "";
  Integer_Decode(n, StringRef(digits), 0);
  Cat(line, ConstStringRef(digits));
}

// The functions whose expansion is being written; an operand among them
// would repeat the expansion without end.
struct Chain {
  // A number is pushed when a function's expansion starts and popped when it ends. When all 256
  // places are taken, WriteFunction writes nothing for a deeper operand.
  int32_t numbers[256];
  int32_t depth = 0;
  bool Holds(int32_t n) const {
    for (int32_t i = 0; i < depth; ++i)
      if (numbers[i] == n) return true;
    return false;
  }
};

// Declared ahead because WriteOperand and WriteFunction call each other.
void WriteFunction(int32_t n, bool nested, Line& line, Chain& chain);

void WriteFunctionName(const FunctionRecord& f, Line& line) {
  // The user's name wins whenever it is not empty; otherwise the automatic name is written.
  Cat(line, Length_Strings(f.Name) > 0 ? ConstStringRef(f.Name) : ConstStringRef(f.AutoName));
}

void WriteValueName(int32_t value, Line& line) {
  char name[32] = "";
  // Values are numbered from 1, so value 1 reads ValueName[0]; callers pass only numbers
  // ValueNumber accepts.
  Assign_Strings(StringRef(name), ConstStringRef(Settings_Setup.ValueName[value - 1]));
  Cat(line, ConstStringRef(name));
}

void WriteEngineering(double x, Line& line) {
  char text[40] = "";
  Engineering_Decode(x, StringRef(text), 8);
  Cat(line, ConstStringRef(text));
}

void WriteFixed(double x, Line& line) {
  char text[40] = "";
  Fixed_Decode(x, StringRef(text), 6, 1);
  Cat(line, ConstStringRef(text));
}

// The operand function `operand` written out, or why it is not.
void WriteOperand(int32_t operand, int32_t n, bool left, Line& line, Chain& chain) {
  // An operand equal to n is caught by the second test, since n is already in the chain. For
  // function 3, an operand of 5 gives the first error and an operand of 3 gives the second.
  if (operand > n) {
    Cat(line, left ? " ERROR: left argument > function index! " : " ERROR: right argument > function index! ");
  } else if (chain.Holds(operand)) {
    Cat(line, left ? " ERROR: left argument refers to itself! " : " ERROR: right argument refers to itself! ");
  } else {
    WriteFunction(operand, true, line, chain);
  }
}

void WriteOperands(const FunctionRecord& f, int32_t n, bool withLeft, const char* middle, const char* closing,
                   bool nested, Line& line, Chain& chain) {
  if (nested) Cat(line, " [ ");
  WriteFunctionName(f, line);
  Cat(line, " = ");
  if (withLeft) WriteOperand(f.LeftOperand, n, true, line, chain);
  Cat(line, middle);
  WriteOperand(f.RightOperand, n, false, line, chain);
  Cat(line, closing);
  if (nested) Cat(line, " ]");
}

// Gives the text between the name and the operands. WriteOperands closes one-operand kinds with "
// )", except kind 36, whose "1 / " opens no bracket. For example, Sum of kind 29 with plain
// operands A and B is written "Sum = A + B".
const char* MiddleText(uint8_t kind) {
  switch (kind) {
    case 29: return " + ";
    case 30: return " - ";
    case 31: return " * ";
    case 32: return " / ";
    case 65: return " in ";
    case 33: return "abs( ";
    case 34: return "log( ";
    case 35: return "sqr( ";
    case 73: return "atan( ";
    case 36: return "1 / ";
    case 37: return "1 / log( ";
    case 38: return "1 / sqr( ";
    case 74: return "1 / atan( ";
    default: return "";
  }
}

// Only 1 to 32 name a value; any other number makes the listing show the constant instead.
bool ValueNumber(int16_t value) { return value >= 1 && value <= 32; }

void WriteFunction(int32_t n, bool nested, Line& line, Chain& chain) {
  FunctionRecord* f = nullptr;
  if (!GetFunction_OnlineFill(n, f)) return;
  if (chain.depth >= int32_t(sizeof chain.numbers / sizeof chain.numbers[0])) return;
  chain.numbers[chain.depth++] = n;
  const uint8_t k = f->Kind;
  // These kinds write only their name, with no brackets even when nested.
  if (k <= 3 || k == 24 || k == 51 || k == 52 || (k >= 60 && k <= 64)) {
    WriteFunctionName(*f, line);
  } else if (k == 27) {
    if (nested) Cat(line, " [ ");
    WriteFunctionName(*f, line);
    if (nested) Cat(line, " ]");
    Cat(line, " \"");
    Cat(line, ConstStringRef(f->Equation));
    Cat(line, "\"");
  } else if (k == 28) {
    if (nested) Cat(line, " [ ");
    WriteFunctionName(*f, line);
    if (ValueNumber(f->SourceValue)) {
      Cat(line, " = ");
      WriteValueName(f->SourceValue, line);
    } else {
      Cat(line, " = ");
      WriteEngineering(f->Constant, line);
    }
    if (nested) Cat(line, " ]");
  } else if (IsTwoOperand(k)) {
    WriteOperands(*f, n, true, MiddleText(k), "", nested, line, chain);
  } else if (IsOneOperand(k)) {
    WriteOperands(*f, n, false, MiddleText(k), k == 36 ? "" : " )", nested, line, chain);
  } else if (k >= 89 && k <= 95) {
    WriteFunctionName(*f, line);
    Cat(line, " :");
    WriteFixed(100.0 * f->Constant, line);
    Cat(line, " % ->");
    WriteFixed(100.0 * (1.0 - f->Constant), line);
    Cat(line, " %");
  } else if (k == 98) {
    if (nested) Cat(line, " [ ");
    Cat(line, "Y(");
    if (ValueNumber(f->SourceValue)) {
      WriteValueName(f->SourceValue, line);
    } else {
      Cat(line, " ");
      WriteEngineering(f->Constant, line);
    }
    Cat(line, ")");
    if (nested) Cat(line, " ]");
  } else if (k == 100 || k == 101) {
    WriteFunctionName(*f, line);
    Cat(line, "( ");
    if (f->LeftOperand > n) {
      Cat(line, " ERROR: left argument > function index! ");
    } else if (chain.Holds(f->LeftOperand)) {
      Cat(line, " ERROR: left argument refers to itself! ");
    } else {
      WriteFunction(f->LeftOperand, false, line, chain);
    }
    Cat(line, " )");
  } else {
    WriteFunctionName(*f, line);
    if (f->TraceCount <= MaxTraces_OnlineBase) {
      Cat(line, "_");
      CatInt(line, f->TraceCount);
    } else {
      Cat(line, "_B");
      CatInt(line, f->TraceCount - MaxTraces_OnlineBase);
    }
  }
  // Popping here lets the left and right operands name the same function without its being taken
  // as a self reference.
  --chain.depth;
}

void DoListFunction(bool toClipboard) {
  Hook_Expand_OnlineProcs();
  BufferDescriptor* paste = nullptr;
  if (toClipboard) {
    // If the paste buffer cannot be created, an alert is written and nothing is listed.
    paste = Create_Buffer("Edit.Paste", BufferOrganization::text);
    if (paste == nullptr) {
      WriteAlertLine_TermIO("Could not create paste buffer.");
      return;
    }
  } else {
    WriteLn_TermIO();
  }
  FunctionRecord* f = nullptr;
  for (int32_t n = 1; GetFunction_OnlineFill(n, f); ++n) {
    // FunctionName_OnlineFill is called on each function before its line is written.
    FunctionName_OnlineFill(*f);
    Line line = "";
    Integer_Decode(n, StringRef(line), 3);
    Cat(line, ": ");
    // Each line starts with an empty chain, so functions listed earlier do not count as self
    // references.
    Chain chain;
    WriteFunction(n, false, line, chain);
    if (toClipboard) {
      Append_BufferText(paste, ConstStringRef(line));
    } else {
      WriteLine_TermIO(ConstStringRef(line));
    }
  }
  if (toClipboard) {
    // An empty line ends the buffer before it is handed on as the paste.
    Append_BufferText(paste, "");
    PutPasteBuffer_ScrapUtil();
  }
}

}  // namespace

void ListFunction_OnlineFill() { DoListFunction(false); }

void ToClipboard_OnlineFill() {
  // When the hook returns true, the listing is not written to the clipboard.
  if (Hook_OptionCopyDialog_CopyToClipboard()) return;
  DoListFunction(true);
}
