#pragma once
#include <cstdint>

// The amplifier engine's last error number: operations set it, callers read
// and clear it (its texts are looked up by the initialisation module).

extern uint8_t Error_K5Error;
