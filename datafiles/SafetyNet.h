#pragma once

// The safety file beside an open read-write set, written while acquiring so
// that a crash loses nothing stored.

// The safety file's path; empty when there is none.
extern char SafetyPath_SafetyNet[256];

void InitModule_SafetyNet();
