#pragma once
#include <cstdint>
#include <cstring>

#include "display/ControlDialog.h"

// Shared between the control window's sources.
namespace controldialog {
inline ConstStringRef Cs(const char* s) { return ConstStringRef(s, int32_t(std::strlen(s))); }
inline StringRef Ms(char* s, std::size_t size) { return StringRef(s, int32_t(size) - 1); }
extern DialogRecord* const D;
extern bool SwitchValue[Items_ControlDialog + 1];
bool IsOpen();
void Redraw(int32_t item);
void SetItemText(int32_t item, ConstStringRef text);
// The name on a switch of the pools, in a size of the font it fits at.
void SetSwitchLabel(int32_t item, ConstStringRef text);
}  // namespace controldialog

void ResetStatusState_ControlDialog();
void ResetPools_ControlDialog();
void FillPoolProcs_ControlDialog();
void SetPGFPoolItems_ControlDialog(bool redraw);
bool& StatusHighlight_Ref_ControlDialog();
// What the tests look at: the status item's highlight and a switch's value.
bool StatusHighlight_ControlDialog();
bool SwitchValue_ControlDialog(int32_t item);
