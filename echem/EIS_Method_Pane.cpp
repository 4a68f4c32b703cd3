// The impedance method's pane in the protocol editor: the parameters checked
// as they are edited, the frequencies-per-decade list, the plan's length.
#include "dialogs/ModDialog.h"
#include "echem/EIS_Method.h"
#include "echem/MethodBase.h"
#include "proteditor/ProtDialog.h"
#include "protocols/ProtBase.h"
#include "protocols/ProtTree.h"

void CheckInput_EIS_Method() {
  ProtocolEventRecord* event = PaneEvent_MethodBase(EisEvent_MethodBase);
  if (GetSelectionMode_ModDialog() == 1 || event == nullptr) return;
  ProtEisParams& p = event->P.Eis;
  const int32_t n = CheckParameters_EIS_Method(p);
  // The lowest frequency has the longest sweep: its sequence shows what the plan asks of the board.
  CreateSequence_EIS_Method(p, p.StartFrequency > p.EndFrequency ? n - 1 : 0);
  if (p.Debug) {
    int32_t m = 0;
    double total = 0.0;
    DoGetTotLength_EIS_Method(p, true, m, total);
  }
  UpdateEvents_ProtDialog(true);
}

void SetFreqPerDecade_EIS_Method() {
  ProtocolEventRecord* event = PaneEvent_MethodBase(EisEvent_MethodBase);
  DialogRecord& d = Dialog_ProtDialog;
  if (GetSelectionMode_ModDialog() == 1 || event == nullptr || d.items == nullptr || d.lastItem < 383) return;
  const int32_t index = int32_t(ItemValue_MethodBase(d.items[383]));
  event->P.Eis.PerDecade = FreqPerDecade_to_Integer_EIS_Method(index);
  CheckInput_EIS_Method();
}

void UpdateFreqPerDecade_EIS_Method() {
  if (ProtocolEventRecord* event = PaneEvent_MethodBase(EisEvent_MethodBase))
    SetItemValue_MethodBase(ShownItem_MethodBase(383),
                            FreqPerDecade_to_Enumeration_EIS_Method(event->P.Eis.PerDecade));
}

void UpdateTotLength_EIS_Method() {
  ProtocolEventRecord* event = PaneEvent_MethodBase(EisEvent_MethodBase);
  DialogItem* item = ShownItem_MethodBase(392);
  if (event == nullptr || item == nullptr) return;
  GetTotLength_EIS_Method(event, StringRef(item->text, 79));
}
