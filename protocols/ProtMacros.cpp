/*
 * Carries out the value and macro parts of protocol events. ExecuteValueEvent_ProtMacros reads
 * target, operation and operand from fixed byte offsets of the event and changes a user parameter
 * or setup value. It may then build a line with PrepareCopyValue and run it through
 * ExecuteMacroText_ProtMacros. Items are read through GetItemValue_ProtMacros, which resolves an
 * address first as a menu entry, then as a dialog item. The Check functions walk the same paths
 * ahead of time to catch bad addresses and to clamp indices stored in the event.
 */
#include "protocols/ProtMacros.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "acquisition/StimRun.h"
#include "amplifier/Amplifier.h"
#include "appenv/Alert.h"
#include "appenv/HelpDialog.h"
#include "appenv/ModMenus.h"
#include "dialogs/ModDialog.h"
#include "dialogs/ModDialogUt.h"
#include "display/ControlDialog.h"
#include "protocols/ProtRun.h"
#include "protocols/ProtRunInternal.h"
#include "protocols/ProtRunProcs.h"
#include "runtime/Decode.h"
#include "runtime/Encode.h"
#include "runtime/LongMath.h"
#include "runtime/Parser.h"
#include "runtime/TermIO.h"
#include "stimulus/StimGen.h"
#include "storage/Setup.h"
#include "storage/StimBase.h"

using namespace protrun;

// Default hooks: executing a string fails, waiting reports completion, and no address names a menu
// entry, so with these defaults every address is looked up as a dialog item.
bool (*Hook_ExecuteString_MacrosTools)(ConstStringRef) = [](ConstStringRef) { return false; };
bool (*Hook_WaitForMacroCompletion_MacrosTools)() = [] { return true; };
bool (*Hook_GetMenuEntry_MacrosTools)(ConstStringRef, int16_t&, int16_t&) = [](ConstStringRef, int16_t&, int16_t&) {
  return false;
};

namespace {

const char IllegalOperation[] = " ## Error: illegal operation ## ";


// Blanks are trimmed on both sides so the number can be concatenated straight into status and
// macro lines.
void Engineering(double x, int32_t digits, StringRef text) {
  Engineering_Decode(x, text, digits);
  TrimLeading_Strings(text, ' ');
  TrimTrailing_Strings(text, ' ');
}

// Kinds whose value may be read as a source; kind 6 is readable here but refused as a copy target
// in PrepareCopyValue.
bool ReadableKind(uint8_t kind) {
  switch (kind) {
    case 2: case 3: case 4: case 5: case 6: case 7: case 8: case 9: case 10: case 12: case 13: case 14: case 18:
      return true;
    default:
      return false;
  }
}

// Null for a missing dialog or an index outside 0..lastItem, so callers test before dereferencing.
DialogItem* ItemOf(DialogRecord* dialog, int32_t item) {
  if (dialog == nullptr || item < 0 || item > dialog->lastItem) return nullptr;
  return dialog->items[item];
}

// The number an item's variable holds, by value type (0..6).
double VariableValue(const DialogItem& it) {
  // Without a variable address the item's own value field serves. memcpy reads each width without
  // alignment needs; any type not listed is read as one unsigned byte.
  const void* p = it.valueAddress;
  if (p == nullptr) return it.value;
  switch (it.valueType) {
    case LongRealValue: { double v; std::memcpy(&v, p, sizeof v); return v; }
    case RealValue: { float v; std::memcpy(&v, p, sizeof v); return v; }
    case Int32Value: { int32_t v; std::memcpy(&v, p, sizeof v); return v; }
    case Int16Value: { int16_t v; std::memcpy(&v, p, sizeof v); return v; }
    case Set16Value: { uint16_t v; std::memcpy(&v, p, sizeof v); return v; }
    default: return *static_cast<const uint8_t*>(p);
  }
}

// A string variable is viewed up to 255 characters from its address; any other item gives its
// displayed text.
ConstStringRef VariableText(const DialogItem& it) {
  if (it.valueType == StringValue && it.valueAddress != nullptr) {
    const char* s = static_cast<const char*>(it.valueAddress);
    return ConstStringRef(s, 255);
  }
  return ConstStringRef(it.text);
}

// Applies operation op (0 :=, 1 +, 2 -, 3 x, 4 /) with the operand.
void Apply(int32_t op, double operand, double& target) {
  // Any op other than 0..3 divides, e.g. op 4 with operand 2 halves target.
  switch (op) {
    case 0: target = operand; break;
    case 1: target += operand; break;
    case 2: target -= operand; break;
    case 3: target *= operand; break;
    default: target /= operand; break;
  }
}

// The value the event's target addresses; nil for an invalid target.
double* TargetValue(uint8_t target) {
  // Targets 0 and 1 are the user parameters and 3..34 map to Value[0..31], e.g. target 5 is
  // Value[2]; target 2 and anything above 34 have no value.
  if (target == 0) return &Settings_Setup.UserParam1.value;
  if (target == 1) return &Settings_Setup.UserParam2.value;
  if (target >= 3 && target <= 34) return &Settings_Setup.Value[target - 3];
  return nullptr;
}

// It is reached only after TargetValue accepted the target, so target - 3 stays within ValueName's
// 0..31; names are read up to 31 characters.
void TargetName(uint8_t target, StringRef name) {
  if (target == 0) {
    Assign_Strings(name, "User Parameter 1");
  } else if (target == 1) {
    Assign_Strings(name, "User Parameter 2");
  } else {
    const char* n = Settings_Setup.ValueName[target - 3];
    Assign_Strings(name, ConstStringRef(n, 31));
  }
}

// Reads the item for operations 5 to 9; FALSE with the error text.
bool ExecuteGetValue(ConstStringRef address, int32_t operation, double& target, StringRef error) {
  double value = 0.0;
  bool isNumber = false;
  char text[256] = "";
  // With parseText on, a string item is parsed as a time or an engineering number; the item is
  // looked up before the operation is checked, so a missing item reports as not found.
  if (!GetItemValue_ProtMacros(address, false, true, value, isNumber, text, error)) return false;
  if (operation < 5 || operation > 9) {
    Assign_Strings(error, IllegalOperation);
    return false;
  }
  // Operation 5 assigns, 6 adds, 7 subtracts, 8 multiplies, 9 divides; e.g. operation 8 with
  // target 3 and value 2 gives 6.
  Apply(operation - 5, value, target);
  char status[80] = "";
  Assign_Strings(status, address);
  Concat_Strings(status, " = ");
  char number[32] = "";
  Engineering(target, 12, number);
  Concat_Strings(status, number);
  // The status line "address = number" is shown and also returned in error, where the caller takes
  // it for its event log.
  Assign_Strings(StatusText_ProtRun, status);
  Hook_SetItemText_ProtDialog(412, ConstStringRef(StatusText_ProtRun));
  Assign_Strings(error, status);
  return true;
}

// Builds the macro line that copies the value into the item at byte 128.
bool PrepareCopyValue(const ProtocolEventRecord* event, double value, StringRef line) {
  // The copy target is the text at byte 128; the mode at byte 195 is 1 copy, 2 add to, 3 multiply
  // the item's current value.
  const ConstStringRef address = Text(event, 128, 64);
  const uint8_t mode = Byte(event, 195);
  int16_t menu = 0;
  int16_t menuItem = 0;
  // A menu entry accepts only plain copy: a magnitude above 0.001 checks it, e.g. 0.5 gives
  // "checked", 0.0005 "unchecked".
  if (Hook_GetMenuEntry_MacrosTools(address, menu, menuItem)) {
    if (mode != 1) {
      Assign_Strings(line, IllegalOperation);
      return false;
    }
    Assign_Strings(line, address);
    Concat_Strings(line, ConstStringRef(std::fabs(value) > 0.001 ? " checked" : " unchecked", 10));
    return true;
  }
  DialogRecord* dialog = nullptr;
  int32_t item = 0;
  if (!Hook_GetDialogItem_MacrosTools(address, dialog, item) || ItemOf(dialog, item) == nullptr) {
    Assign_Strings(line, " ## Error: target item not found ## ");
    return false;
  }
  const DialogItem& it = *ItemOf(dialog, item);
  switch (it.kind) {
    case 2: case 3: case 4: case 5: case 7: case 8: case 9: case 10: case 12: case 13: case 14: case 18:
      break;
    default:
      Assign_Strings(line, " ## Error: illegal Item Kind ## ");
      return false;
  }
  // The item is updated before its variable is read for add or multiply.
  UpdateItem_ModDialog(dialog, item);
  double current = 0.0;
  // A string item allows only copy, as there is no number to combine; set and boolean items are
  // refused; other types supply the current number.
  switch (it.valueType) {
    case StringValue:
      if (mode != 1) {
        Assign_Strings(line, " ## Error: only \"copy to\" this item allowed (string type) ## ");
        return false;
      }
      break;
    case Set16Value:
    case BooleanValue:
      Assign_Strings(line, " ## Error: illegal Pointer Kind ## ");
      return false;
    default:
      current = VariableValue(it);
      break;
  }
  double result = value;
  switch (mode) {
    case 1: break;
    case 2: result = current + value; break;
    case 3: result = current * value; break;
    default:
      Assign_Strings(line, IllegalOperation);
      return false;
  }
  Assign_Strings(line, address);
  Concat_Strings(line, " ");
  char number[40] = "";
  // E.g. 2.5 becomes 3, 3e10 is clamped to 2147483647 and NaN becomes 0.
  if (it.valueType == Int32Value || it.valueType == Int16Value || it.valueType == IndexValue) {
    // An integer item takes the nearest integer its type can hold.
    const double rounded = std::isfinite(result) ? std::clamp(std::round(result), -2147483648.0, 2147483647.0) : 0.0;
    Integer_Decode(int32_t(rounded), number, 0);
  } else {
    // A real item with nonzero scale and number format 0 or 1 is written multiplied by scale, e.g.
    // 0.002 with scale 1000 writes 2.
    if ((it.valueType == LongRealValue || it.valueType == RealValue) && it.scale != 0.0 && it.numberFormat <= 1)
      result *= it.scale;
    Engineering(result, 12, number);
  }
  Concat_Strings(line, number);
  // The finished line "address number" is shown as status; the caller executes it as a macro.
  Assign_Strings(StatusText_ProtRun, line);
  Hook_SetItemText_ProtDialog(412, ConstStringRef(StatusText_ProtRun));
  return true;
}

// The user's answer for operation 26.
double AskInput(const ProtocolEventRecord* event, uint8_t target, double current) {
  const ConstStringRef text = Text(event, 64, 64);
  // A text starting with a digit 0..3 and "|" asks a choice: up to four "|"-separated fields, each
  // cut to 127 characters and empty when missing, go to Choice_Alert with the digit, and its
  // answer is returned.
  if (Length_Strings(text) >= 2 && text.Chars[0] >= '0' && text.Chars[0] <= '3' && text.Chars[1] == '|') {
    char fields[4][128] = {"", "", "", ""};
    int32_t position = 2;
    const int32_t length = Length_Strings(text);
    for (auto& field : fields) {
      int32_t n = 0;
      while (position < length && text.Chars[position] != '|') {
        if (n < 127) field[n++] = text.Chars[position];
        ++position;
      }
      field[n] = 0;
      if (position < length) ++position;
    }
    return Choice_Alert(fields[0], fields[1], fields[2], fields[3], text.Chars[0] - '0');
  }
  // Otherwise a number is asked: an empty text or "-- title --" gives the title "Enter <target
  // name>:", and current is passed along.
  char title[128] = "";
  if (Length_Strings(text) == 0 || EqualCap_Strings(text, "-- title --")) {
    char name[40] = "";
    TargetName(target, name);
    Assign_Strings(title, "Enter ");
    Concat_Strings(title, name);
    Concat_Strings(title, ":");
  } else {
    Assign_Strings(title, text);
  }
  return Real_Alert(title, current);
}

// The parser's error text and stop position are dropped; only success counts.
bool EquationValue(ConstStringRef equation, double& value) {
  char error[128] = "";
  int32_t position = 0;
  return StringToReal_Parser(equation, value, error, position, Hook_ParserExtension_ParserProcs, nullptr);
}

}  // namespace

// ---------------------------------------------------------------------------

bool MacroRunning_ProtMacros() { return Hook_PlaybackActive_MacrosTools(); }

// Periodic processing is held during the macro and released on every path. If playback was not
// active beforehand, the call waits for completion and returns that outcome; inside a running
// playback it returns once the string is accepted. A rejected string is written to the terminal.
bool ExecuteMacroText_ProtMacros(ConstStringRef text) {
  State_StimBase.PeriodicHold = true;
  const bool wasActive = Hook_PlaybackActive_MacrosTools();
  char line[256] = "";
  Assign_Strings(line, text);
  bool result = true;
  if (!Hook_ExecuteString_MacrosTools(ConstStringRef(line))) {
    char alert[300] = " ## Error in Command text: ";
    Concat_Strings(alert, line);
    Concat_Strings(alert, " ## ");
    WriteAlertLine_TermIO(alert);
    result = false;
  } else if (!wasActive) {
    result = Hook_WaitForMacroCompletion_MacrosTools();
  }
  State_StimBase.PeriodicHold = false;
  return result;
}

// During playback every text passes. Otherwise only the first word (leading blanks skipped, at
// most 255 characters) must name a menu entry or a dialog item; the rest of the text is not
// inspected.
bool CheckMacroText_ProtMacros(ConstStringRef text) {
  if (Hook_PlaybackActive_MacrosTools()) return true;
  char address[256] = "";
  int32_t n = 0;
  const int32_t length = Length_Strings(text);
  int32_t i = 0;
  while (i < length && text.Chars[i] == ' ') ++i;
  while (i < length && text.Chars[i] != ' ' && n < 255) address[n++] = text.Chars[i++];
  address[n] = 0;
  int16_t menu = 0;
  int16_t menuItem = 0;
  if (Hook_GetMenuEntry_MacrosTools(ConstStringRef(address), menu, menuItem)) return true;
  DialogRecord* dialog = nullptr;
  int32_t item = 0;
  return Hook_GetDialogItem_MacrosTools(ConstStringRef(address), dialog, item);
}

bool GetItemValue_ProtMacros(ConstStringRef address, bool asText, bool parseText, double& value, bool& isNumber,
                             StringRef text, StringRef error) {
  // value starts as NaN and text empty. A menu entry yields its text with asText, else 1 when it
  // is both enabled and checked and 0 otherwise.
  isNumber = true;
  Clear_Strings(text);
  value = NaN_LongMath;
  int16_t menu = 0;
  int16_t menuItem = 0;
  if (Hook_GetMenuEntry_MacrosTools(address, menu, menuItem)) {
    if (asText) {
      GetItemText_ModMenus(menu, menuItem, text);
      isNumber = false;
    } else {
      value = GetItemEnabled_ModMenus(menu, menuItem) && GetItemChecked_ModMenus(menu, menuItem) ? 1.0 : 0.0;
    }
    return true;
  }
  DialogRecord* dialog = nullptr;
  int32_t item = 0;
  if (!Hook_GetDialogItem_MacrosTools(address, dialog, item) || ItemOf(dialog, item) == nullptr) {
    Assign_Strings(error, " ## Error: source item not found ## ");
    return false;
  }
  const DialogItem& it = *ItemOf(dialog, item);
  if (!ReadableKind(it.kind)) {
    Assign_Strings(error, " ## Error: illegal Item Kind ## ");
    return false;
  }
  UpdateItem_ModDialog(dialog, item);
  // Switches and panes give their label, text items their variable, edit texts their variable only
  // when visible and "hidden" otherwise; other kinds give the variable for string types, else the
  // label.
  switch (it.kind) {
    case Switch_ItemKind:
    case Pane_ItemKind:
      Assign_Strings(text, ConstStringRef(it.text));
      break;
    case Text_ItemKind:
    case FramedText_ItemKind:
      Assign_Strings(text, VariableText(it));
      break;
    case EditText_ItemKind:
      Assign_Strings(text, it.isVisibleItem ? VariableText(it) : ConstStringRef("hidden"));
      break;
    default:
      if (it.valueType == StringValue) {
        Assign_Strings(text, VariableText(it));
      } else {
        Assign_Strings(text, ConstStringRef(it.text));
      }
      break;
  }
  // With asText only the text is wanted and value stays NaN.
  if (asText) return true;
  if (it.valueType != StringValue) {
    value = VariableValue(it);
    return true;
  }
  if (!parseText) {
    isNumber = false;
    return true;
  }
  // A string is tried first as "hh:mm:ss" at position 0, then trimmed and read in engineering
  // notation, where this code takes a negative return from Engineering_Encode as a number read.
  if (TimeToValue_ProtMacros(text, 0, value)) return true;
  double number = 0.0;
  char copy[256] = "";
  Assign_Strings(copy, text);
  TrimLeading_Strings(copy, ' ');
  TrimTrailing_Strings(copy, ' ');
  if (copy[0] != 0 && Engineering_Encode(copy, number) < 0) {
    value = number;
    return true;
  }
  // Unreadable text still succeeds, with value NaN and isNumber false, so callers can use the
  // text.
  value = NaN_LongMath;
  isNumber = false;
  return true;
}

// Needs 8 characters from p; e.g. "01:02:03" gives 3600 + 120 + 3 = 3723 seconds. After a "." up
// to three digits add fractions, e.g. "00:00:01.25" gives 1.25.
bool TimeToValue_ProtMacros(ConstStringRef text, int32_t p, double& value) {
  const int32_t length = Length_Strings(text);
  if (p < 0 || p + 8 > length) return false;
  const char* s = text.Chars + p;
  auto digit = [](char c) { return c >= '0' && c <= '9'; };
  // Every digit position must hold a digit: a text from the batch link that
  // only looks like a time must not turn into a number of seconds.
  if (s[0] == ' ' || s[2] != ':' || s[5] != ':') return false;
  if (!digit(s[0]) || !digit(s[1]) || !digit(s[3]) || !digit(s[4]) || !digit(s[6]) || !digit(s[7])) return false;
  value = 36000.0 * (s[0] - '0') + 3600.0 * (s[1] - '0') + 600.0 * (s[3] - '0') + 60.0 * (s[4] - '0') +
          10.0 * (s[6] - '0') + (s[7] - '0');
  if (p + 9 < length && s[8] == '.') {
    double scale = 0.1;
    for (int32_t k = 9; k <= 11 && p + k < length && digit(s[k]); ++k) {
      value += scale * (s[k] - '0');
      scale /= 10.0;
    }
  }
  return true;
}

bool ExecuteValueEvent_ProtMacros(ProtocolEventRecord* event) {
  // Event layout used here: byte 192 target, 193 index, 194 operation, 195 copy mode, a double at
  // 48 as constant, text at 64 as source address or equation, text at 128 as copy target.
  const uint8_t target = Byte(event, 192);
  double* targetValue = TargetValue(target);
  if (targetValue == nullptr) {
    WriteAlertLine_TermIO("Failed - SET Value: illegal target index.");
    return false;
  }
  bool result = true;
  const uint8_t operation = Byte(event, 194);
  const double c = Get<double>(event, 48);
  const int32_t i = Byte(event, 193);
  double& t = *targetValue;
  // 0..3 set, add, multiply or take the remainder by the constant; 4 leaves t; 5..9 use an item,
  // 10..14 amplifier parameter i, 15..19 Value[i], 20..24 online result i + 1, each group of five
  // applying :=, +, -, x, / in order; 25 evaluates an equation, 26 asks the user, 27 takes the
  // StelCommIO hook's value.
  switch (operation) {
    case 0: t = c; break;
    case 1: t += c; break;
    case 2: t *= c; break;
    case 3: {
      int64_t divisor = 0;
      int64_t remainder = 0;
      // If IntegerRemainder returns false, t becomes 0.
      t = IntegerRemainder(t, c, divisor, remainder) ? double(remainder) : 0.0;
      break;
    }
    case 4: break;
    case 5: case 6: case 7: case 8: case 9: {
      const ConstStringRef address = Text(event, 64, 64);
      // An empty source address leaves t unchanged and counts as success.
      if (Length_Strings(address) == 0) break;
      char text[256] = "";
      if (!ExecuteGetValue(address, operation, t, text)) {
        WriteAlertLine_TermIO(text);
        return false;
      }
      if (Settings_Setup.WriteEvents) {
        char line[320] = "       GET Value: ";
        Concat_Strings(line, text);
        WriteEvent_ProtRunProcs(line);
      }
      break;
    }
    case 10: case 11: case 12: case 13: case 14: {
      double value = 0.0;
      // A parameter that cannot be read leaves t unchanged; likewise an index above 31 for 15..19
      // and a failed equation for 25.
      if (GetParam_Amplifier(i, value)) Apply(operation - 10, value, t);
      break;
    }
    case 15: case 16: case 17: case 18: case 19:
      if (i <= 31) Apply(operation - 15, Settings_Setup.Value[i], t);
      break;
    case 20: case 21: case 22: case 23: case 24:
      // The index is passed one higher, e.g. i 0 requests result 1.
      Apply(operation - 20, Hook_GetLastResult_OnlineRun(i + 1), t);
      break;
    case 25: {
      double value = 0.0;
      if (EquationValue(Text(event, 64, 64), value)) {
        t = value;
        Engineering(value, 9, StatusText_ProtRun);
        Hook_SetItemText_ProtDialog(412, ConstStringRef(StatusText_ProtRun));
      }
      break;
    }
    case 26:
      t = AskInput(event, target, t);
      break;
    case 27:
      t = Hook_LastValue_StelCommIO();
      break;
    default:
      break;
  }
  // The target is published after every operation, even 4: a user parameter also copies value into
  // storedValue; a setup value is refreshed by index target - 3.
  if (target <= 1) {
    ParameterChannel& p = target == 0 ? Settings_Setup.UserParam1 : Settings_Setup.UserParam2;
    p.storedValue = p.value;
    Hook_UpdateUsers_IOControls();
  } else {
    Hook_UpdateValue_IOControls(target - 3);
  }
  // With a copy mode and a copy address, the new value is written to an item as a macro; a failure
  // is written to the terminal, makes the event fail, and is logged like a success when event
  // writing is on.
  if (result && Byte(event, 195) != 0 && Length_Strings(Text(event, 128, 64)) > 0) {
    char line[256] = "";
    char logged[300] = "";
    if (!PrepareCopyValue(event, t, line)) {
      WriteAlertLine_TermIO(line);
      result = false;
      Assign_Strings(logged, line);
    } else if (ExecuteMacroText_ProtMacros(ConstStringRef(line))) {
      Assign_Strings(logged, "       SET Value: ");
      Concat_Strings(logged, line);
    } else {
      Assign_Strings(logged, "Failed - SET Value: ");
      Concat_Strings(logged, line);
      result = false;
    }
    if (Settings_Setup.WriteEvents) WriteEvent_ProtRunProcs(logged);
  }
  return result;
}

// Reads run with operation 5 on a scratch value, so no target changes; an empty address passes.
// Out-of-range indices are rewritten in the event, and an equation must parse, its value then
// being shown.
bool CheckGetValue_ProtMacros(ProtocolEventRecord* event, StringRef error) {
  Clear_Strings(error);
  const uint8_t operation = Byte(event, 194);
  const int32_t i = Byte(event, 193);
  if (operation >= 5 && operation <= 9) {
    const ConstStringRef address = Text(event, 64, 64);
    if (Length_Strings(address) == 0) return true;
    double scratch = 0.0;
    return ExecuteGetValue(address, 5, scratch, error);
  }
  if (operation >= 10 && operation <= 14) {
    // E.g. index 40 for operations 15..19 is reset to 0, and index 20 for 20..24 is set to 15.
    if (i > MaxParamsM1_Amplifier()) Put<uint8_t>(event, 193, 0);
  } else if (operation >= 15 && operation <= 19) {
    if (i >= 32) Put<uint8_t>(event, 193, 0);
  } else if (operation >= 20 && operation <= 24) {
    if (i >= 16) Put<uint8_t>(event, 193, 15);
  } else if (operation == 25) {
    double value = 0.0;
    if (!EquationValue(Text(event, 64, 64), value)) return false;
    Engineering(value, 9, StatusText_ProtRun);
    Hook_SetItemText_ProtDialog(412, ConstStringRef(StatusText_ProtRun));
  }
  return true;
}

// Builds the copy line with value 0 to check the target item, its kind and the mode; error then
// holds the failure message, or on success the built line.
bool CheckCopyValue_ProtMacros(const ProtocolEventRecord* event, StringRef error) {
  Clear_Strings(error);
  if (Byte(event, 195) == 0 || Length_Strings(Text(event, 128, 64)) == 0) return true;
  return PrepareCopyValue(event, 0.0, error);
}

// Replaces the first "[ICON<address>]" with the addressed item's text, e.g. "a [ICONx] b" becomes
// "a " + text of x + " b". An empty comment leaves result untouched; without the marker the
// comment is copied; a missing "]" takes the address to the end; an unreadable item raises an
// alert and copies the comment unchanged.
void InterpretAndAssignComment_ProtMacros(ConstStringRef comment, StringRef result) {
  if (Length_Strings(comment) == 0) return;
  const int32_t p = SearchCap_Strings(comment, "[ICON", 0);
  if (p < 0) {
    Assign_Strings(result, comment);
    return;
  }
  const int32_t length = Length_Strings(comment);
  int32_t close = p + 5;
  while (close < length && comment.Chars[close] != ']') ++close;
  char address[256] = "";
  Substring_Strings(address, comment, p + 5, close - (p + 5));
  double value = 0.0;
  bool isNumber = false;
  char text[256] = "";
  char error[128] = "";
  if (!GetItemValue_ProtMacros(address, true, false, value, isNumber, text, error)) {
    WriteAlertLine_TermIO(error);
    Assign_Strings(result, comment);
    return;
  }
  char expanded[512] = "";
  Substring_Strings(expanded, comment, 0, p);
  Concat_Strings(expanded, text);
  if (close < length) {
    char rest[256] = "";
    Substring_Strings(rest, comment, close + 1, length - close - 1);
    Concat_Strings(expanded, rest);
  }
  Assign_Strings(result, expanded);
}

// Installs comment expansion and macro-text checking into hooks used by other modules.
void InitModule_ProtMacros() {
  Hook_InterpretAndAssignComment_ProtMacros = InterpretAndAssignComment_ProtMacros;
  Hook_CheckMacroText_ProtMacros = CheckMacroText_ProtMacros;
}
