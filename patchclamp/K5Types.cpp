/*
 * Defines the one shared board state, zero-initialised, from which other modules read the board
 * letter and the EEPROM kind.
 */
#include "patchclamp/K5Types.h"

K5State State_K5Types = {};
