#pragma once
#include <cstdint>

#include "potentiostat/Z7Panel.h"
#include "potentiostat/Z7Scale.h"
#include "potentiostat/ZentoTypes.h"

// What the sources of the front panel share.
namespace z7panel {

inline ZentoState& S() { return State_ZentoTypes; }
inline bool Ring() { return State_ZentoTypes.AmplIndex == 1; }
inline int32_t Slot() { return Ring() ? 1 : 0; }
inline bool Cap(int32_t bit) { return (State_ZentoTypes.Z7.Capabilities & (1u << bit)) != 0; }
// Full-scale resistance of the IR compensation in a range, 0 when it has none.
double IRFullScale(int32_t range);
// The common-mode rejection DACs of the ring after a change of range, cell mode or amplifier.
void CommonModeRejection();
// The gal-slow switch after a change of control bandwidth or cell mode.
void GalSlow();
void ProbeSpeed();
// The cell-mode rules for amplifier a and the requested mode m.
void CellModeRules(int32_t a, int32_t m);

}  // namespace z7panel
