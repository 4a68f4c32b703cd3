#pragma once
#include <cstdint>

#include "potentiostat/ZentoTypes.h"
#include "storage/Setup.h"

// What the acquisition hooks, the idle monitor and the automatics share: the
// amplifier type of the configuration and the program's amplifier kind
// derived from it, and the slot of the other amplifier.

namespace potcore {

// 0 register-controlled potentiostat (types 1, 3, 4), 1 Zento 80 (5, 6), 4 none.
inline int32_t AmplKind() {
  switch (Settings_Setup.ActiveAmpl) {
    case 1: case 3: case 4: return 0;
    case 5: case 6: return 1;
    default: return 4;
  }
}

inline int32_t Type() { return Settings_Setup.ActiveAmpl; }

// The record of the first amplifier, the one with an electrode switch (the
// second one always works with three electrodes): the active state while it
// is the active one, else its copy.
inline ZentoState& FirstAmplifier() {
  return State_ZentoTypes.AmplIndex == 1 ? States_ZentoTypes[0] : State_ZentoTypes;
}

// The record of the second amplifier, the same way round.
inline ZentoState& SecondAmplifier() {
  return State_ZentoTypes.AmplIndex == 1 ? State_ZentoTypes : States_ZentoTypes[1];
}

// Computer-controlled potentiostats.
inline bool ZentoType() {
  const int32_t t = Type();
  return t == 1 || (t >= 3 && t <= 6);
}

}  // namespace potcore
