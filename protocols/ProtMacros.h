#pragma once
#include <cstdint>

#include "runtime/Strings.h"

// Protocols reach the user interface through the macro language: the Command
// event plays one macro line; dialog items and menu entries addressed by
// their macro identifiers are read for IF conditions, WriteValue and the
// series comment; the Value event computes a user value and may copy it into
// an item through a generated macro line; times of day are parsed into seconds.

struct ProtocolEventRecord;

// A macro is being played back.
bool MacroRunning_ProtMacros();
// Plays one macro line (holding the periodic tasks meanwhile).
bool ExecuteMacroText_ProtMacros(ConstStringRef text);
// TRUE while a macro plays back, or when the text addresses an existing item or menu entry.
bool CheckMacroText_ProtMacros(ConstStringRef text);
// Reads the item or menu entry at the address.
bool GetItemValue_ProtMacros(ConstStringRef address, bool asText, bool parseText, double& value, bool& isNumber,
                             StringRef text, StringRef error);
// "hh:mm:ss[.fff]" from position; FALSE unless digits stand at the digit positions.
bool TimeToValue_ProtMacros(ConstStringRef text, int32_t position, double& value);
bool ExecuteValueEvent_ProtMacros(ProtocolEventRecord* event);
bool CheckGetValue_ProtMacros(ProtocolEventRecord* event, StringRef error);
bool CheckCopyValue_ProtMacros(const ProtocolEventRecord* event, StringRef error);
// The series comment with its first "[ICON" reference expanded.
void InterpretAndAssignComment_ProtMacros(ConstStringRef comment, StringRef result);

void InitModule_ProtMacros();

// Calls into the macro tools, installed by their owner. Without them no line
// plays and no menu entry is found.
extern bool (*Hook_ExecuteString_MacrosTools)(ConstStringRef text);
extern bool (*Hook_WaitForMacroCompletion_MacrosTools)();
// The menu entry an address names (item name "@").
extern bool (*Hook_GetMenuEntry_MacrosTools)(ConstStringRef address, int16_t& menu, int16_t& item);
