#pragma once

// The seven panes of the "Configuration" window and switching between them.

void SetPaneRanges_SetupPanes();
void FillPaneProcFields_SetupPanes();
void DoGeneralPane_SetupPanes();
void DoHardwarePane_SetupPanes();
void DoFilesPane_SetupPanes();
void DoDisplayPane_SetupPanes();
void DoIOPane_SetupPanes();
void DoTrKindPane_SetupPanes();
void DoMiscPane_SetupPanes();
