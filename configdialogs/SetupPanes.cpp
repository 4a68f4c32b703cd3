// The seven panes of the "Configuration" window.
#include "configdialogs/SetupPanes.h"

#include "configdialogs/SetupDialog.h"
#include "configdialogs/SetupDialogBase.h"
#include "configdialogs/SetupDialogFill.h"
#include "dialogs/ModDialog.h"
#include "storage/Setup.h"

namespace {

// One pane: rider is the item that selects it, and first..last is the range of item numbers it
// covers. The seven ranges are listed in pane order and do not overlap.
struct Pane {
  int32_t rider;
  int32_t first;
  int32_t last;
};
constexpr Pane Panes[] = {{PaneGeneral_SetupDialogBase, 5, 24},    {PaneHardware_SetupDialogBase, 26, 72},
                          {PaneFiles_SetupDialogBase, 74, 114},    {PaneDisplay_SetupDialogBase, 116, 139},
                          {PaneIO_SetupDialogBase, 141, 226},      {PaneTrKind_SetupDialogBase, 228, 326},
                          {PaneMisc_SetupDialogBase, 328, 342}};

// D() returns the setup dialog record that every call in this file acts on.
DialogRecord* D() { return &Dialog_SetupDialog; }

// Bolds only the rider of the chosen pane and clears the style of the other six, then makes that
// pane the active one.
void ChangeTextStyle(int32_t rider) {
  for (const Pane& p : Panes)
    if (DialogItem* it = Item_SetupDialogBase(p.rider)) it->textStyle = p.rider == rider ? Bold_TextStyle : 0;
  SetActivePane_ModDialog(D(), rider);
}

}  // namespace

void SetPaneRanges_SetupPanes() {
  // Pane numbers start at 1, so Panes[0] is pane 1; both loops rely on the table holding exactly
  // seven entries.
  for (int32_t n = 0; n < 7; ++n) SetPaneRange_ModDialogUt(D(), n + 1, Panes[n].first, Panes[n].last);
}

void FillPaneProcFields_SetupPanes() {
  const NoProc_Type procs[] = {DoGeneralPane_SetupPanes, DoHardwarePane_SetupPanes, DoFilesPane_SetupPanes,
                               DoDisplayPane_SetupPanes, DoIOPane_SetupPanes,       DoTrKindPane_SetupPanes,
                               DoMiscPane_SetupPanes};
  // Each rider runs its own Do…Pane procedure when clicked and is recorded as the owner of its
  // pane number.
  for (int32_t n = 0; n < 7; ++n) {
    FillProcField_ModDialogUt(D(), Panes[n].rider, nullptr, procs[n], NoProc_ModDialogUt);
    SetPaneOwner_ModDialogUt(D(), n + 1, Panes[n].rider);
  }
}

void DoGeneralPane_SetupPanes() { ChangeTextStyle(PaneGeneral_SetupDialogBase); }
void DoHardwarePane_SetupPanes() { ChangeTextStyle(PaneHardware_SetupDialogBase); }
void DoFilesPane_SetupPanes() { ChangeTextStyle(PaneFiles_SetupDialogBase); }
void DoDisplayPane_SetupPanes() { ChangeTextStyle(PaneDisplay_SetupDialogBase); }
void DoIOPane_SetupPanes() { ChangeTextStyle(PaneIO_SetupDialogBase); }
void DoMiscPane_SetupPanes() { ChangeTextStyle(PaneMisc_SetupDialogBase); }

// Besides switching, shows the three items of trace rows 1..ShownTraces and hides those of the
// rest. It then rebuilds the enumerator lists before redrawing, so visibility and list contents
// both match the current count.
void DoTrKindPane_SetupPanes() {
  ChangeTextStyle(PaneTrKind_SetupDialogBase);
  for (int32_t n = 1; n <= 32; ++n) {
    const bool shown = n <= Settings_Setup.ShownTraces;
    for (int32_t item : {TrKind_SetupDialogBase(n), TrEnum_SetupDialogBase(n), TraceH_SetupDialogBase(n)})
      if (DialogItem* it = Item_SetupDialogBase(item)) it->isVisibleItem = shown;
  }
  UpdateTraceKindLists_SetupDialog();
  Update_ModDialog(D());
}
