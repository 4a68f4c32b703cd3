#pragma once
#include <cstdint>

#include "dialogs/ModDialogUt.h"

// The "Trace Properties" window: for every trace and trace buffer how the
// data display draws it (shown, vectors, centred, marker, reference-series
// correction, trace-buffer correction), kept in the configuration's display
// flags (DrawKind), and for each trace buffer whose trace's display scaling
// it takes (TBufScale). The data display reads the decoded corrections and
// has the scalings copied before it draws.

// Bits of a DrawKind entry this window sets.
constexpr uint16_t ShowBit_TraceProperty = 1u << 0;
constexpr uint16_t VectorBit_TraceProperty = 1u << 2;
constexpr uint16_t CenterBit_TraceProperty = 1u << 3;
constexpr uint16_t FirstMarkerBit_TraceProperty = 4;  // bits 4..9: point, plus, star, diamond, cross, square
constexpr uint16_t RefCorrBit_TraceProperty = 1u << 10;
constexpr uint16_t TBufferShift_TraceProperty = 11;    // bits 11..13: trace-buffer correction 0..4

// Items of the window: the row items of entry e are e + 8 (Show), e + 44
// (Vector), e + 80 (Marker), e + 116 (RefCorr), e + 148 (Center), e + 180
// (TBuffer) and e + 216 (the row's label); 212 + b the scaling list of
// trace buffer b.
constexpr int32_t Done_TraceProperty = 1;
constexpr int32_t Repaint_TraceProperty = 2;
constexpr int32_t ExtendShow_TraceProperty = 3;
constexpr int32_t ExtendVector_TraceProperty = 4;
constexpr int32_t ExtendMarker_TraceProperty = 5;
constexpr int32_t ExtendCenter_TraceProperty = 6;
constexpr int32_t ExtendRefCorr_TraceProperty = 7;
constexpr int32_t ExtendTBuffer_TraceProperty = 8;
constexpr int32_t CopyToAll_TraceProperty = 253;
constexpr int32_t WindowSwitch_TraceProperty = 254;
constexpr int32_t LastItem_TraceProperty = 254;

extern DialogRecord Dialog_TraceProperty;
extern DialogItemPtr ItemVector_TraceProperty[LastItem_TraceProperty + 1];
// A setting was changed since the last repaint.
extern bool ParamsModified_TraceProperty;

// The data display redrawn from its last data (the application's Repaint);
// the default redraws the oscilloscope only.
extern void (*Hook_Repaint_MenuProcs)(bool reload);

void InitModule_TraceProperty();
// Builds the window (hidden); FALSE, with a beep and the alert "Trace
// properties dialog not initialized!", when it cannot.
bool Initialize_TraceProperty();
// The Display menu's "Trace Properties": the items from the configuration,
// the window to the front; the alert when it was never built.
void Show_TraceProperty();
void Shutdown_TraceProperty();
// The trace-buffer correction of a display entry: 0 none, k subtract trace
// buffer k (1..4); a stored value beyond 4 is no correction.
int32_t TBufferCorrIndex_TraceProperty(int32_t entry);
// Each trace buffer that takes a trace's display scaling gets its six values.
void SyncTBufScale_TraceProperty();
