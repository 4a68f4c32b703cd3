#pragma once
#include <cstdint>

// The four trace buffers and the "Buffer" menu that selects the target
// buffer among them.

constexpr int32_t Buffers_TraceBuffer = 4;

// The target buffer 0..3; -1 when none is selected.
extern int32_t Target_TraceBuffer;
// The menu handle; 0 until the menu is installed.
extern int16_t BufferMenu_TraceBuffer;

// Clears the four buffers' state; no target, no menu.
void InitModule_TraceBuffer();
// Builds the "Buffer" menu and appends it to the menu bar; TRUE when built.
bool InstallMenu_TraceBuffer();
// Checks the target's item.
void UpdateMenu_TraceBuffer();
