#pragma once

#include "runtime/Strings.h"

// The disk reserve: a 32-megabyte file "SafetyNet" made beside the data (or
// in the configuration's TempPath) when a set is opened, its blocks taken
// from the volume; deleting it frees room when storing runs out of disk space.
// On disk it is "SafetyNet.<host>.<pid>.<start>", after the program that
// holds it: each running program has its own, and one whose program ended
// without deleting it (a crash) is known as such and removed.

constexpr int32_t Size_SafetyNet = 33554432;

// The reserve's full path; empty when there is none.
extern char SafetyFile_SafetyNet[256];
// The folder of the data file it was made for.
extern char OldPath_SafetyNet[256];

void InitModule_SafetyNet();
// Makes the reserve for the data file's folder unless it exists for it; one
// made for another folder is moved there, or deleted once the new one is
// made. On failure the user chooses "Continue" (TRUE: the other folder's
// reserve goes too) or "Abort" (default, FALSE: the other folder's stays).
bool Create_SafetyNet(ConstStringRef dataPath);
// Removes the reserves that programs of this machine and user which no
// longer run left in the temporary folder and in the configured data file's
// folder; others' are kept. Creating a reserve does the same in its folder.
void RemoveStale_SafetyNet();
// Deletes the reserve; TRUE when there was one to delete. warn: a notebook
// line, a beep and an OK alert say so.
bool Delete_SafetyNet(bool warn);
