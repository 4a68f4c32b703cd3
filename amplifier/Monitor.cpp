#include "amplifier/Monitor.h"

#include "amplifier/Amplifier.h"
#include "storage/TellTaleFile.h"

double UpdateDelay_Monitor = 0.0;
bool MarkerOn_Monitor = false;

void InitModule_Monitor() {
  UpdateDelay_Monitor = PotState_PotBase.UpdateDelay > 0.0 ? PotState_PotBase.UpdateDelay : 0.25;
  MarkerOn_Monitor = Exists_TellTaleFile("Monitor.On");
}
