#include "potpanels/PotDialog.h"

#include "dialogs/ModDialog.h"
#include "potentiostat/Z5Panel.h"
#include "potpanels/PotDialogInternal.h"

namespace potdialog {

int32_t ICellItem = ICell1Item_PotDialog;
int32_t UCellItem = UCell1Item_PotDialog;
int32_t ZoomWidth = 234;
double ReadOverTime = 0.0;
double OverloadTime = 0.0;
bool OverloadShown1 = false;
bool OverloadShown2 = false;
bool WasOverload1 = false;
bool WasOverload2 = false;
int32_t LastProcessedItem = 0;

bool Kova6Present() { return IsZento5x() && Kova6_is_Present_Z5Panel(); }

bool Kova6Active() { return IsZento5x() && Kova6_is_Active_Z5Panel(); }

bool NoBoard() { return State_StimBase.NoInterface; }

bool ChargeHidden() { return Settings_Setup.HideChargeItems; }

bool DensityHidden() { return Settings_Setup.HideDensityItems; }

DialogItem* Item(int32_t item) {
  const DialogRecord& d = Dialog_PotBase;
  if (d.items == nullptr || item < 1 || item > d.lastItem) return nullptr;
  DialogItem* it = d.items[item];
  if (it == nullptr || it->kind == NotKnown_ItemKind) return nullptr;
  return it;
}

bool Exists(int32_t item) { return Item(item) != nullptr; }

// The bound value by the item's value type; sets and strings read as 0.
double Value(int32_t item) {
  const DialogItem* it = Item(item);
  if (it == nullptr || it->valueAddress == nullptr) return 0.0;
  const void* p = it->valueAddress;
  switch (it->valueType) {
    case LongRealValue: return *static_cast<const double*>(p);
    case RealValue: return *static_cast<const float*>(p);
    case Int32Value: return *static_cast<const int32_t*>(p);
    case Int16Value: return *static_cast<const int16_t*>(p);
    case BooleanValue: return *static_cast<const uint8_t*>(p) != 0 ? 1.0 : 0.0;
    case IndexValue: return *static_cast<const uint8_t*>(p);
    default: return 0.0;
  }
}

void SetValue(int32_t item, double value) {
  DialogItem* it = Item(item);
  if (it == nullptr || it->valueAddress == nullptr) return;
  void* p = it->valueAddress;
  switch (it->valueType) {
    case LongRealValue: *static_cast<double*>(p) = value; break;
    case RealValue: *static_cast<float*>(p) = float(value); break;
    case Int32Value: *static_cast<int32_t*>(p) = int32_t(value); break;
    case Int16Value: *static_cast<int16_t*>(p) = int16_t(value); break;
    case BooleanValue: *static_cast<uint8_t*>(p) = value > 0.0 ? 1 : 0; break;
    case IndexValue: *static_cast<uint8_t*>(p) = value <= 0.0 ? 0 : value >= 255.0 ? 255 : uint8_t(value); break;
    default: break;
  }
}

void Enable(int32_t item, bool enabled) {
  DialogItem* it = Item(item);
  if (it == nullptr || it->isEnabled == enabled) return;
  it->isEnabled = enabled;
  Redraw(item);
}

void Redraw(int32_t item) {
  if (Exists(item) && Dialog_PotBase.isOpen) UpdateItem_ModDialog(&Dialog_PotBase, item);
}

void SetLabel(int32_t item, ConstStringRef text) {
  DialogItem* it = Item(item);
  if (it == nullptr) return;
  CopyString_ModDialogUt(text.Chars, it->text, Length_Strings(text) + 1, int32_t(sizeof it->text));
  Redraw(item);
}

bool Tracking() { return SelectingFromList_ModDialog(); }

}  // namespace potdialog

using namespace potdialog;

bool IsZentoAmpl_PotDialog() {
  switch (Type()) {
    case Zento5x:
    case Zento70Usb:
    case Zento70:
    case Zento80Remote:
    case Zento80Local: return true;
    default: return false;
  }
}

bool WindowOpen_PotDialog() { return Dialog_PotBase.isOpen; }
