#pragma once
#include <cstdint>

#include "dialogs/ModDialogUt.h"
#include "runtime/Strings.h"

// The "Markers" window: adding a marker to the open data file, stepping
// through the markers, changing or deleting one, jumping between a marker and
// the sweep of its time, and listing the markers. Other modules add markers
// through AddMarker_MarkerDialog, so that the window follows.

extern DialogRecord Dialog_MarkerDialog;

// Item numbers of the window.
constexpr int32_t NewMarkerItem_MarkerDialog = 1;
constexpr int32_t NewTraceItem_MarkerDialog = 2;
constexpr int32_t NewTraceHItem_MarkerDialog = 3;
constexpr int32_t NewGetTimeItem_MarkerDialog = 4;
constexpr int32_t NewTimeItem_MarkerDialog = 5;
constexpr int32_t NewTimeHItem_MarkerDialog = 6;
constexpr int32_t NewTextItem_MarkerDialog = 7;
constexpr int32_t NewTextHItem_MarkerDialog = 8;
constexpr int32_t NextMarkerItem_MarkerDialog = 9;
constexpr int32_t PrevMarkerItem_MarkerDialog = 10;
constexpr int32_t OldTraceItem_MarkerDialog = 11;
constexpr int32_t OldTraceHItem_MarkerDialog = 12;
constexpr int32_t OldTimeItem_MarkerDialog = 13;
constexpr int32_t OldTimeHItem_MarkerDialog = 14;
constexpr int32_t OldTextItem_MarkerDialog = 15;
constexpr int32_t OldMarkerIndexItem_MarkerDialog = 16;
constexpr int32_t OldTextHItem_MarkerDialog = 17;
constexpr int32_t DeleteMarkerItem_MarkerDialog = 18;
constexpr int32_t SweepToMarkerItem_MarkerDialog = 19;
constexpr int32_t MarkerToSweepItem_MarkerDialog = 20;
constexpr int32_t ListMarkersItem_MarkerDialog = 21;
constexpr int32_t WindowSwitchItem_MarkerDialog = 22;
constexpr int32_t NewMarkerHItem_MarkerDialog = 23;
constexpr int32_t OldMarkerHItem_MarkerDialog = 24;
constexpr int32_t LastItem_MarkerDialog = 24;

// The marker shown in "Edit Marker" (-1 none; the count after Next from the
// last one) and the texts bound to the two text entries.
extern int32_t ShownIndex_MarkerDialog;
extern char NewText_MarkerDialog[80];
extern char ShownText_MarkerDialog[80];

// Shown index -1, texts empty, record cleared; installs the marker
// operations in the seams below.
void InitModule_MarkerDialog();
// Builds the window (hidden unless "MarkerShow"); TRUE when it exists.
bool Initialize_MarkerDialog();
void Shutdown_MarkerDialog();
// AddMarker_MarkerProcs; on success the window's step buttons and index text
// follow (also while it is hidden).
bool AddMarker_MarkerDialog(int32_t kind, int32_t number, double time, ConstStringRef text, int32_t& index,
                            StringRef errorText);
// After a file set was opened, merged or closed: the first marker is shown.
void Reset_MarkerDialog();
// Shows marker index (clamped); without markers "- no marker -".
void ShowMarker_MarkerDialog(int32_t index);
// The marker listing (series and markers) into "Edit.Paste" and the clipboard.
void Copy_MarkerDialog();
