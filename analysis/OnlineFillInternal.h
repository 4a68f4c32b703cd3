#pragma once
#include <cstdint>

#include "runtime/Strings.h"

struct DialogRecord;
struct DialogItem;

// What the sources of OnlineFill share: the kind families and the Analysis
// dialog's items.
namespace onlinefill {

// The operator texts of the automatic names ("+b", "abs(a", ...); NIL for
// other kinds.
const char* BinaryOperator(uint8_t kind);
const char* UnaryOperator(uint8_t kind);
bool IsTwoOperand(uint8_t kind);
bool IsOneOperand(uint8_t kind);
bool IsExtremumKind(uint8_t kind);
bool IsTraceKind(uint8_t kind);

DialogRecord* Dialog();
// The item of the Analysis dialog; NIL before the dialog's record exists.
DialogItem* Item(int32_t item);
bool IsOpen();
void Redraw(int32_t item);
void SetText(int32_t item, ConstStringRef text);

}  // namespace onlinefill
