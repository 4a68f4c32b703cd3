#include "echem/SqVoltammetry.h"

#include <cstring>

#include "dialogs/DialogUt.h"
#include "storage/StimBase.h"

void AppendName_SqVoltammetry(int32_t index, StringRef name) {
  static const char* const names[] = {"I-forward", "I-reverse", "I-diff", "E-mean", "I-sub"};
  const char* text = "-";
  if (index >= 0 && index <= 4) text = names[index];
  // The mean is a potential in the potentiostat program, a voltage elsewhere.
  if (index == 3 && ProgramKind_StimBase != KindPotentiostat_StimBase) text = "V-mean";
  Concat_Strings(name, ConstStringRef(text, int32_t(std::strlen(text))));
}

void InitModule_SqVoltammetry() { Hook_AppendName_SqVoltammetry = AppendName_SqVoltammetry; }
