#pragma once
#include <cstdint>

#include "runtime/Strings.h"

// Numeric input dialogs with one to four typed fields (DLOG 2010 to 2013).
// Each field is bound to a caller's variable by its address and a type byte;
// OK stores the fields only when every one reads whole, Cancel gives every
// variable back its value from before the dialog.

constexpr uint8_t Int16_InputDialog = 0;     // int16_t, -32768..32767
constexpr uint8_t Int32_InputDialog = 1;     // int32_t
constexpr uint8_t Real_InputDialog = 2;      // float, SI letters allowed
constexpr uint8_t LongReal_InputDialog = 3;  // double, SI letters allowed

// Forgets the four dialogs, which are made again on their next use.
void InitModule_InputDialog();

// text0 and labels 1 to 3 are the parameter texts ^0..^3, label 4 goes into
// item 11. TRUE when the user confirmed with every field valid; FALSE at once
// when a variable's address is NIL, a type is none of the four or the dialog
// cannot be made.
bool One_InputDialog(ConstStringRef text0, ConstStringRef label1, void* value1, uint8_t type1);
bool Two_InputDialog(ConstStringRef text0, ConstStringRef label1, void* value1, uint8_t type1,
                     ConstStringRef label2, void* value2, uint8_t type2);
bool Three_InputDialog(ConstStringRef text0, ConstStringRef label1, void* value1, uint8_t type1,
                       ConstStringRef label2, void* value2, uint8_t type2, ConstStringRef label3,
                       void* value3, uint8_t type3);
bool Four_InputDialog(ConstStringRef text0, ConstStringRef label1, void* value1, uint8_t type1,
                      ConstStringRef label2, void* value2, uint8_t type2, ConstStringRef label3,
                      void* value3, uint8_t type3, ConstStringRef label4, void* value4,
                      uint8_t type4);
