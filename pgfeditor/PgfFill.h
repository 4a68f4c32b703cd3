#pragma once
#include <cstdint>

// Entries of the pulse generator editor's channel lists that depend on other
// modules' state: the lock-in result channels, offered only while lock-in is on.

// TRUE while the lock-in entries are offered (the configuration's LockInOn at
// the last update).
extern bool LockInEntries_PgfFill;
// Brings the lock-in entries in line with the configuration and redraws the
// editor when they changed.
void UpdateLockIn_PgfFill();
