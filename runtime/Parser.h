#pragma once
#include <cstdint>

#include "runtime/Buffer.h"
#include "runtime/Strings.h"

// The formula evaluator behind every formula field (equation editor, calculator,
// trace equations, DA scalings, protocol value events), and the user's named
// equations that a formula beginning with "@" refers to.

// The caller's procedure for names the evaluator does not know. Scanning call
// (scanning TRUE): make the name an operand (value cell written, isValue TRUE)
// or a function of the bracket behind it (isValue FALSE); position stands on the
// name's last character and may be moved onto the last character consumed.
// Applying call (scanning FALSE): the function's value for argument goes into
// the value cell. FALSE stops the evaluation with the text written to errorText.
using ExtensionProc = bool (*)(bool scanning, ConstStringRef name, ConstStringRef text,
                               int32_t& position, double argument, bool& isValue,
                               double& value, StringRef errorText, void* extensionData);

// One operand of the evaluator's token list, with the operator that joins it to
// the operand before it and the function pending on it.
struct ParserToken {
  double Value;             // 0.0 when the token is started
  ExtensionProc Extension;  // the caller's procedure, copied into every token
  void* ExtensionData;      // the caller's opaque argument for it
  int32_t Level;            // bracket depth at which the token was started
  int32_t Priority;         // 0..4, of the operator joining it to the token before
  char Name[26];            // last name read into the token, upper case
  uint8_t Operator;         // 1..13; 1 ("+") until an operator is written
  uint8_t Function;         // 1 none, else 14..31
  bool HasValue;
};

// The text buffer "ParserEquations": one record per equation ("@label text"),
// optionally followed by its parameter record ("#label parameters"); NIL while no
// equations are loaded.
extern BufferDescriptor* EquationsHandle_Parser;

// Evaluates text. TRUE: result holds the value and errorText is empty. FALSE:
// errorText holds the message, position the 0-based index at which scanning
// stopped, and result the value of NaN_LongMath.
bool StringToReal_Parser(ConstStringRef text, double& result, StringRef errorText,
                         int32_t& position, ExtensionProc extension, void* extensionData);
// For callers that add no names: every unknown name is "Unknown token".
bool EmptyExtensionProc_Parser(bool scanning, ConstStringRef name, ConstStringRef text,
                               int32_t& position, double argument, bool& isValue,
                               double& value, StringRef errorText, void* extensionData);
// For extensions that take their bracket's content as text: position stands on
// the name's last character; on TRUE argument holds what stands between the
// bracket behind the name and its closing bracket, on which position is left.
bool ExtractArgumentsString_Parser(ConstStringRef text, int32_t& position, StringRef argument,
                                   StringRef errorText);

void InitModule_Parser();
void Shutdown_Parser();
// Record number of the first equation record beginning with label (letter case
// ignored) and its text behind the label, or 0.
int32_t FindEquation_Parser(ConstStringRef label, StringRef text);
int32_t FindEquationAndParams_Parser(ConstStringRef label, StringRef text, StringRef parameters);
// The replaced equation record's number, or 0.
int32_t ReplaceEquation_Parser(ConstStringRef label, ConstStringRef text);
// The replaced or inserted parameter record's number, or 0.
int32_t ReplaceEquationAndParams_Parser(ConstStringRef label, ConstStringRef text,
                                        ConstStringRef parameters);
void AppendEquation_Parser(ConstStringRef label, ConstStringRef text);
void AppendEquationAndParams_Parser(ConstStringRef label, ConstStringRef text,
                                    ConstStringRef parameters);
