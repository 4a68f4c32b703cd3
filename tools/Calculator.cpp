#include "tools/Calculator.h"

#include "dialogs/ModDialog.h"
#include "dialogs/PlainDialog.h"
#include "storage/Setup.h"
#include "storage/SetupProcs.h"

DialogRecord Dialog_Calculator;
int16_t Digits_Calculator = 0;
bool Scientific_Calculator = false;

namespace {
DialogItemPtr Items[Items_PlainDialog];
constexpr int32_t Height = 200;
}  // namespace

bool Initialize_Calculator() {
  const ConfigurationRecord& s = Settings_Setup;
  SetFormatting_Calculator();
  return Open_PlainDialog(Dialog_Calculator, Items, "Calculator", "Calculator", s.CalculatorLeft,
                          s.CalculatorTop, s.CalculatorWidth, Height, false);
}

void InitModule_Calculator() {
  ClearRecord_ModDialogUt(&Dialog_Calculator);
  Digits_Calculator = 0;
  Scientific_Calculator = false;
  Hook_Update_Calculator = Update_Calculator;
}

void Shutdown_Calculator() { Shutdown_ModDialog(&Dialog_Calculator); }

void SetFormatting_Calculator() {
  Digits_Calculator = Settings_Setup.NotebookDigits;
  Scientific_Calculator = Settings_Setup.ScientUnits;
}

void Update_Calculator() {
  if (Dialog_Calculator.isOpen) Update_ModDialog(&Dialog_Calculator);
}
