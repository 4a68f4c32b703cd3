/*
 * Storage for the last event delivered, shared by every reader.
 */
#include "terminal/ANSIBase.h"

EventKeyCode LastKeyCode_ANSIBase = NoEvent_ANSIBase;
char LastCharacter_ANSIBase = 0;
uint8_t LastModifiers_ANSIBase = 0;
