#include "acquisition/TraceMath.h"

#include "runtime/Strings.h"

char Equation_TraceMath[256] = {};
char Error_TraceMath[128] = {};

void InitModule_TraceMath() {
  Clear_Strings(Equation_TraceMath);
  Clear_Strings(Error_TraceMath);
}
