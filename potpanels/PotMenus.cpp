#include "potpanels/PotMenus.h"

#include "amplifier/Amplifier.h"
#include "appenv/ModMenus.h"
#include "storage/Setup.h"

int16_t AmplMenu_PotMenus = 0;

namespace {

// The computer-controlled models name the menu; any other type is a
// "Potentiostat".
bool Controlled(uint8_t type) { return type == 1 || (type >= 3 && type <= 6); }

}  // namespace

void InitModule_PotMenus() {
  AmplMenu_PotMenus = 0;
  Hook_Install_PotMenus = Install_PotMenus;
  Hook_Shutdown_PotMenus = Shutdown_PotMenus;
}

void Install_PotMenus() {
  if (AmplMenu_PotMenus != 0) return;
  char title[32] = "Potentiostat";
  const ConfigurationRecord& s = Settings_Setup;
  if (Controlled(s.ActiveAmpl)) ToAmplifierName_Amplifier(s.ActiveAmpl, s.AmplVersion, title);
  CreateNamedMenu_ModMenus(AmplMenu_PotMenus, "AmplMenu", title);
  AppendMenu_ModMenus(AmplMenu_PotMenus);
}

void Shutdown_PotMenus() {
  if (AmplMenu_PotMenus != 0) DeleteMenu_ModMenus(AmplMenu_PotMenus);
  AmplMenu_PotMenus = 0;
}
