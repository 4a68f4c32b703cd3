/*
 * Defines the engine's shared last error number, starting at zero.
 */
#include "patchclamp/K5Error.h"

uint8_t Error_K5Error = 0;
