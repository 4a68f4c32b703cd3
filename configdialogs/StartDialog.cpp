#include "configdialogs/StartDialog.h"

#include <algorithm>
#include <cstring>

#include "configdialogs/SetupDialog.h"
#include "dialogs/ModDialog.h"
#include "dialogs/ModDialogLoop.h"
#include "display/ControlDialog.h"
#include "platform/ui/UiResponder.h"
#include "storage/Setup.h"
#include "storage/SetupProcs.h"
#include "storage/StimBase.h"

DialogRecord Dialog_StartDialog;

namespace {

constexpr int32_t PromptItem = 1;
constexpr int32_t DoneItem = 2;
DialogItemPtr Items[DoneItem + 1];

// No model chosen yet: every "on change" rule of the first model applies.
constexpr uint8_t NoModel = 10;
constexpr uint8_t TaviBoard = 3;
constexpr uint8_t NoADBoard = 4;

// The model buttons the menu opens on.
constexpr int32_t Kova6USBItem = 6;
constexpr int32_t Zento70USBItem = 7;
constexpr int32_t Kova3Item = 17;

// The state of the "Activate AD/DA-board" check box and of automatic board
// detection; both live only while the menu is open.
bool Activate = true;
bool AutoDetect = false;

bool PatchClampKinds() {
  return ProgramKind_StimBase == KindPatchClamp_StimBase || ProgramKind_StimBase == KindAnalysis_StimBase;
}

bool NothingToBuild(bool /*fromStartMenu*/) { return false; }

const char* Prompt() {
  switch (ProgramKind_StimBase) {
    case KindPatchClamp_StimBase:
    case KindAnalysis_StimBase: return "Select Amplifier and AD/DA-board to use:";
    case KindPotentiostat_StimBase: return "Select Potentiostat or AD/DA-board to use:";
    default: return "Select AD/DA-board to use:";
  }
}

void SetAutoDetect() {
  ConfigurationRecord& s = Settings_Setup;
  if (PatchClampKinds()) {
    AutoDetect = Activate;
    s.AmplBoards = 1;
  } else {
    AutoDetect = false;
    if (ProgramKind_StimBase != KindPotentiostat_StimBase) s.AmplBoards = 1;
  }
  s.AmplBoard2 = 0;
}

void CheckAmplifierBoards() {
  if (!PatchClampKinds()) return;
  ConfigurationRecord& s = Settings_Setup;
  const int16_t most1 = State_StimBase.AmplKind != 0 ? 1 : s.ActiveAmpl == 4 ? 3 : 4;
  const int16_t most2 = s.ActiveAmpl == 1 || s.ActiveAmpl == 3 ? 4 : 0;
  const int16_t rack1 = std::min<int16_t>(int16_t(s.AmplBoards - s.AmplBoard2), most1);
  s.AmplBoard2 = std::min<int16_t>(s.AmplBoard2, most2);
  s.AmplBoards = int16_t(s.AmplBoard2 + rack1);
}

// The interface of the models that bring none of their own: the configured
// one stays, unless the amplifier was one the program drives through the
// interface, whose interface does not serve another model.
void KeptOrTavi(bool wasRegisterControlled) {
  if (wasRegisterControlled) Settings_Setup.ADBoard = TaviBoard;
}

struct Model {
  int32_t item;
  uint8_t type;
  int8_t board;      // -1: kept, or the Tavi 4+4 after a register-controlled amplifier
  int16_t boards;
  char version;
};

// The potentiostat program's models; they are set whatever was chosen before.
constexpr Model PotentiostatModels[] = {
    {3, 1, 3, 2, 'C'},   {4, 1, 3, 2, 'B'},   {5, 1, 3, 1, 'A'},   {6, 3, 3, 2, 'N'},  {7, 3, 3, 1, 'L'},
    {9, 4, 0, 2, 'H'},   {10, 4, 0, 1, 'F'},  {13, 5, -1, 1, 0},   {14, 6, -1, 1, 0},  {17, 7, -1, 1, 0},
};

void SetPotentiostatModel(int32_t item, bool wasRegisterControlled) {
  ConfigurationRecord& s = Settings_Setup;
  const Model* m = std::find_if(std::begin(PotentiostatModels), std::end(PotentiostatModels),
                                [item](const Model& x) { return x.item == item; });
  if (m == std::end(PotentiostatModels)) m = &PotentiostatModels[6];  // the Zento 70
  s.ActiveAmpl = m->type;
  if (m->board >= 0)
    s.ADBoard = uint8_t(m->board);
  else
    KeptOrTavi(wasRegisterControlled);
  s.AmplBoards = m->boards;
  s.AmplVersion = m->version;
}

// The patch-clamp programs' models: interface, boards and version follow the
// table where the type changes ("on change"), and always where marked so.
void SetPatchClampModel(int32_t item, bool wasRegisterControlled) {
  ConfigurationRecord& s = Settings_Setup;
  const uint8_t oldType = s.ActiveAmpl;
  const char oldVersion = s.AmplVersion;
  const bool oldRemote = oldType == 5 || oldType == 6;
  auto change = [&](uint8_t type) {
    const bool changed = type != oldType;
    if (changed) SetAutoDetect();
    s.ActiveAmpl = type;
    return changed;
  };
  auto remote = [&](uint8_t type, char version, bool apply) {
    change(type);
    if (!apply) return;
    SetAutoDetect();
    KeptOrTavi(wasRegisterControlled);
    s.AmplBoards = 1;
    s.AmplVersion = version;
  };
  switch (item) {
    case 3:
      if (change(0)) s.AmplVersion = 'A';
      s.ADBoard = TaviBoard;
      s.AmplBoards = 1;
      break;
    case 4:
    case 6:
    case 8:
    default: {
      struct Board {
        int32_t item;
        uint8_t type, board;
        char version;
      };
      static constexpr Board boards[] = {{4, 2, 1, 'Q'}, {6, 1, 3, 'T'}, {8, 3, 2, 'U'}, {9, 4, 0, 'D'}};
      const Board* b = std::find_if(std::begin(boards), std::end(boards), [item](const Board& x) { return x.item == item; });
      if (b == std::end(boards)) b = &boards[3];  // the Kova 5
      if (change(b->type)) {
        s.AmplBoards = 1;
        s.AmplVersion = b->version;
      }
      s.ADBoard = b->board;
      break;
    }
    case 11:
    case 12: remote(item == 11 ? 5 : 6, 'C', true); break;
    case 13:
    case 14: remote(item == 13 ? 5 : 6, 'B', !(oldRemote && oldVersion != 0 && oldVersion <= 'B')); break;
    case 15:
    case 16: remote(item == 15 ? 5 : 6, 'D', !(oldRemote && oldVersion == 'D')); break;
    case 17:
      if (change(7)) KeptOrTavi(wasRegisterControlled);
      s.AmplBoards = 1;
      s.AmplVersion = 0;
      break;
  }
}

// The model of a radio item written into the configuration.
void DoSetAmplifier(int32_t item) {
  ConfigurationRecord& s = Settings_Setup;
  ProgramState& p = State_StimBase;
  s.Kova6Zededi = false;
  const bool wasRegisterControlled = p.AmplKind == 0;
  if (ProgramKind_StimBase == KindPotentiostat_StimBase) {
    SetPotentiostatModel(item, wasRegisterControlled);
  } else if (PatchClampKinds()) {
    SetPatchClampModel(item, wasRegisterControlled);
  }
  // Only the Zento 80 and the Kova 4 family run without an interface.
  const bool mayGoWithout = ProgramKind_StimBase == KindPotentiostat_StimBase ? item == 13 || item == 14
                                                                              : item == 11 || item == 12;
  if (s.ADBoard == NoADBoard && !mayGoWithout) s.ADBoard = TaviBoard;
  Hook_ActiveAmplToAmplKind_Amplifier();
  CheckAmplifierBoards();
}

// What the buttons show follows the configuration; of it, the board number
// is made to fit the interface's buses.
void UpdateButtons(int32_t item, bool applyModel) {
  if (applyModel) DoSetAmplifier(item);
  bool pci = false, usb = false;
  GetBusTypes_SetupDialog(Settings_Setup.ADBoard, Settings_Setup.ADBoardNo, pci, usb);
}

int32_t DefaultModel() {
  if (PatchClampKinds()) return Kova6USBItem;
  if (ProgramKind_StimBase == KindPotentiostat_StimBase) return Zento70USBItem;
  return Kova3Item;
}

void HandleDone() {
  ConfigurationRecord& s = Settings_Setup;
  ProgramState& p = State_StimBase;
  p.HardwareOff = !Activate;
  if (s.ActiveAmpl == NoModel) {
    s.ActiveAmpl = 1;
    p.AmplKind = 0;
  }
  if (AmplOnly_StimBase) {
    s.ProtShow = s.TreeShow = s.OnlineShow = s.Graph1Show = s.Graph2Show = s.BackgroundEnabled = false;
    s.AmplShow = s.ActiveAmpl <= 6;
  }
  if (s.ADBoard == NoADBoard) {
    p.HardwareOff = true;
    p.NoInterface = true;
    s.OsciShow = false;
    s.TermWasVisible = false;
  }
  Hide_ModDialog(&Dialog_StartDialog);
  InitAdcAndDac_SetupProcs(true);
  InitParams_SetupProcs(false);
  InitIORec_SetupProcs();
  if (!Hook_Initialize_StelInitialize(true)) {
    SetStatus_ControlDialog(StatusQuit_StimBase);
    Terminate_ModDialogLoop();
  }
}

void Fill() {
  DialogRecord* d = &Dialog_StartDialog;
  const char* prompt = Prompt();
  FillTextField_ModDialogUt(d, PromptItem, Text_ItemKind, "Prompt", false,
                            ConstStringRef(prompt, int32_t(std::strlen(prompt))), 20, 40, 320, 20);
  FillTextField_ModDialogUt(d, DoneItem, Button_ItemKind, "Done", true, "Done", 270, 90, 70, 20);
}

bool Build() {
  if (Dialog_StartDialog.isOpen) return true;
  constexpr int32_t left = 200, top = 200, width = 360, height = 110;
  if (!InitializeRecord_ModDialogUt(&Dialog_StartDialog, Items, false, false, "Startup Selection", "Startup",
                                    Settings_Setup.DialogFont, Settings_Setup.DialogFontSize, DoneItem, left,
                                    top + height, width, height, 0))
    return false;
  if (!Initialize_ModDialog(&Dialog_StartDialog, 2, Fill, NoProc_ModDialogUt, false, false, false, false, false,
                            "Startup"))
    return false;
  FillProcField_ModDialogUt(&Dialog_StartDialog, DoneItem, nullptr, Done_StartDialog, NoProc_ModDialogUt);
  // Return acts as "Done" while the dialog is in front.
  SetCommandKey_ModDialogUt(&Dialog_StartDialog, DoneItem, 2, char(13), 0, true, true);
  return true;
}

}  // namespace

bool (*Hook_Initialize_StelInitialize)(bool) = NothingToBuild;

void StartMenu_StartDialog() {
  if (!PatchClampKinds() && ProgramKind_StimBase != KindPotentiostat_StimBase) Settings_Setup.ADBoard = TaviBoard;
  if (!Build()) return;
  Activate = !State_StimBase.HardwareOff;
  // The menu opens on the program kind's default model, whatever the
  // configuration held, with that model's interface and version.
  Settings_Setup.ActiveAmpl = NoModel;
  const int32_t model = DefaultModel();
  DoSetAmplifier(model);
  SetAutoDetect();
  UpdateButtons(model, true);
  // Without a person to see the menu (headless, or questions answered by
  // script) it is answered like every modal question: by its default button,
  // so the program never waits for a click nobody can give.
  if (Scripted_UiResponder()) {
    Done_StartDialog();
    return;
  }
  BringToFront_ModDialog(&Dialog_StartDialog);
}

void Done_StartDialog() { HandleDone(); }
