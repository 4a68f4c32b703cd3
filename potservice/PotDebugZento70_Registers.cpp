// Raw access to the Zento 70's 80 register addresses: the address field,
// the chip name beside it (also a way to choose the address), and the value
// field that edits the register image and writes it through the driver.
#include <cctype>
#include <string>

#include "appenv/Alert.h"
#include "daq/VornBoards.h"
#include "dialogs/ModDialog.h"
#include "potentiostat/PotBase.h"
#include "potentiostat/Z7Set.h"
#include "potservice/PotDebugZento70.h"
#include "potservice/PotDebugZento70Internal.h"

namespace z7panel {

// The register index the value field edits; it may hold any value, so BindSwitchField clamps it
// and SendSwitch refuses it when out of range.
int16_t Address = 0;

namespace {

std::string ChipName(int32_t address) {
  char name[16] = "";
  // A negative address is looked up as 0xFFFF.
  IC_Name_Z7Set(uint16_t(address < 0 ? 0xFFFF : address), name);
  return name;
}

std::string WithoutBlanks(const std::string& text) {
  std::string out;
  for (char c : text)
    if (c != ' ') out += c;
  return out;
}

bool SameIgnoringCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

}  // namespace

void BindSwitchField() {
  // Clamping keeps the binding inside the image: -3 binds register 0 and a too-large value binds
  // the last one. The chip label still uses the unclamped Address.
  const int32_t a = Address < 0 ? 0 : Address >= Registers_Z7Set ? Registers_Z7Set - 1 : Address;
  // Pointing the item at the register image makes the field edit SwitchState_Z7Set directly.
  if (DialogItem* it = Item(SwitchItem_PotDebugZento70)) it->valueAddress = &SwitchState_Z7Set[a];
  SetLabel(ICNameItem_PotDebugZento70, ChipName(Address));
}

void SetSwitchAddress() {
  BindSwitchField();
  Redraw(ICNameItem_PotDebugZento70);
  Redraw(SwitchItem_PotDebugZento70);
}

bool FindIC(const std::string& name) {
  // Linear search where the first match wins. Blanks are removed and case is ignored, so typing
  // "ic62a" finds a chip named "IC 62A".
  for (int32_t a = 0; a < Registers_Z7Set; ++a) {
    if (!SameIgnoringCase(WithoutBlanks(ChipName(a)), name)) continue;
    Address = int16_t(a);
    SetSwitchAddress();
    Redraw(AddressItem_PotDebugZento70);
    return true;
  }
  return false;
}

void SetSwitchAddressByName() {
  char text[256] = "";
  // The prompt opens with the present chip name, blanks removed.
  Assign_Strings(text, Ref(WithoutBlanks(ChipName(Address))));
  if (!EditString_Alert("IC-Name:", text)) return;
  const std::string typed = text;
  if (FindIC(typed)) return;
  const char last = typed.empty() ? 0 : char(std::tolower(static_cast<unsigned char>(typed.back())));
  // "ic62" means the first half of the dual chip.
  if (!typed.empty() && last != 'a' && last != 'b' && FindIC(typed + "a")) return;
  OK_Alert(Ref("Not found: \"" + typed + "\""));
}

void SendSwitch() {
  // Only selection mode 3 sends; any other mode leaves both the image and the hardware alone.
  if (GetSelectionMode_ModDialog() != 3) return;
  const int32_t a = Address;
  if (a < 0 || a >= Registers_Z7Set) {
    AlertLine("unknown IC address");
    FlushCache_VornBoards();
    return;
  }
  uint16_t& value = SwitchState_Z7Set[a];
  // Each kind clamps the image before sending; for example, 300 on a DAC8 becomes 255 and stays
  // 255 in the field.
  switch (IC_Kind_Z7Set(uint16_t(a))) {
    case DAC8_Z7Set:
      if (value > 255) value = 255;
      SendDAC8_Z7Set(uint16_t(a), value);
      break;
    case DAC12_Z7Set:
      if (value > 4095) value = 4095;
      SendDAC12_Z7Set(uint16_t(a), value);
      break;
    case Switch_Z7Set:
      if (value > 15) value = 15;
      SendSwitchValue_Z7Set(uint16_t(a));
      break;
    // Free addresses are sent without any clamp.
    case Free_Z7Set:
      SendSwitchValue_Z7Set(uint16_t(a));
      break;
    default:
      AlertLine("unknown IC address");
      break;
  }
  // The cache is flushed after every attempt, including one with an unknown kind.
  FlushCache_VornBoards();
  Redraw(SwitchItem_PotDebugZento70);
}

}  // namespace z7panel
