#include "lockin/LockInCalc.h"

#include "dialogs/DialogUt.h"
#include "lockin/LockIn.h"

bool ExtendedFields_LockInCalc = false;

namespace {
bool ExtendedFields() { return ExtendedFields_LockInCalc; }
}  // namespace

uint8_t LockInMode_LockInCalc() { return LockInPtr_LockIn != nullptr ? LockInPtr_LockIn->LMode : 0; }

void InitModule_LockInCalc() {
  ExtendedFields_LockInCalc = false;
  Hook_ExtendedFields_LockInCalc = ExtendedFields;
  Hook_LockInMode_LockInCalc = LockInMode_LockInCalc;
}
