#pragma once
#include <cstdint>

#include "dialogs/ModDialogUt.h"
#include "protocols/ProtTree.h"

// The method viewer ("Acquisition Method"): which electrochemistry method
// acquired the series selected in the data tree, its event text, and the
// commands that copy the method back into the current protocol, rebuild its
// analysis method, or put its protocol lines on the clipboard.

constexpr int32_t CopyToProtocolItem_MethodDialog = 1;
constexpr int32_t CopyToAnalysisItem_MethodDialog = 2;
constexpr int32_t TargetIdItem_MethodDialog = 3;
constexpr int32_t SeriesNameItem_MethodDialog = 4;
constexpr int32_t SeriesNameHItem_MethodDialog = 5;
constexpr int32_t MethodNameItem_MethodDialog = 6;
constexpr int32_t MethodNameHItem_MethodDialog = 7;
constexpr int32_t MethodTextItem_MethodDialog = 8;
constexpr int32_t MethodTextHItem_MethodDialog = 9;
// Items 10..102: the protocol editor's method items 307..399, read-only.
constexpr int32_t MethodBase_MethodDialog = 10;
constexpr int32_t NoMethodItem_MethodDialog = 103;
constexpr int32_t WindowSwitchItem_MethodDialog = 104;
constexpr int32_t BackPaneItem_MethodDialog = 105;
constexpr int32_t LastItem_MethodDialog = 105;
// The item of the method dialog that shows the protocol editor's method item n.
constexpr int32_t MethodItem_MethodDialog(int32_t n) { return n - 297; }

extern DialogRecord Dialog_MethodDialog;
extern DialogItemPtr ItemVector_MethodDialog[LastItem_MethodDialog + 1];
// The shown method's event (type 0: none), its entry text as loaded and the
// same text broken into lines for the window.
extern ProtocolEventRecord TheEvent_MethodDialog;
extern char MethodText_MethodDialog[256];
extern char WrappedMethodText_MethodDialog[256];

// The impedance method's analysis builder, installed by its module; without
// it an EIS method cannot be copied to the analysis.
extern bool (*Hook_CreateAnalysis_EIS_Method)(const ProtocolEventRecord* event);

bool Initialize_MethodDialog();
void InitModule_MethodDialog();
void Shutdown_MethodDialog();
// Shows the method of the current series, with messages, brought to front.
void Show_MethodDialog();
// Shows without messages and brings to front.
void ToFront_MethodDialog();
// The data tree's selection changed: refreshed when shown, silently.
void Update_MethodDialog();
// The buttons and the window's copy.
void CopyToProtocol_MethodDialog();
void CopyToAnalysis_MethodDialog();
void CopyToClipboard_MethodDialog();
// Breaks a text after the last comma before column 80 (after column 80 when
// a line has none); the blanks after a break go.
void WrapText_MethodDialog(ConstStringRef text, StringRef wrapped);
