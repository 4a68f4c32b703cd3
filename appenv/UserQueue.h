#pragma once
#include <cstdint>

// The after-procedure stack: procedures that must run when the program ends
// (the application main's shutdown first of all), run last-installed-first
// by the shutdown of the application environment.

using AfterProc_UserQueue = void (*)();

constexpr int32_t AfterProcSlots_UserQueue = 50;

// Empties all 50 slots.
void InitModule_UserQueue();
// TRUE when proc is (or already was) on the stack; FALSE when all slots are taken.
bool InstallAfterProc_UserQueue(AfterProc_UserQueue proc);
// Runs slot 49 down to slot 0, emptying each slot after its procedure ran.
void ExecuteAfterStack_UserQueue();
