/*
 * Shows modal numeric prompts with one to four typed fields, each bound to a caller's variable.
 * Ask checks the fields and snapshots each variable's bytes. It then takes a dialog cached per
 * field count, fills in the parameter texts and the current values, and runs it modally. On OK its
 * item handler reads every field and stores each one directly. Any end other than a confirmed OK
 * copies the snapshot back. The four public entry points pad the unused slots and call Ask;
 * InitModule drops the cached dialogs.
 */
#include "appenv/InputDialog.h"

#include <array>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>

#include "platform/sys/SysServices.h"
#include "platform/ui/UiResponder.h"
#include "runtime/Decode.h"
#include "runtime/Encode.h"
#include "runtime/EncodeNext.h"
#include "storage/TreeFiles.h"

namespace {

constexpr int16_t OKItem = 1;
constexpr int16_t CancelItem = 2;
constexpr int16_t FourthLabelItem = 11;
// Dialog item numbers of the edit fields, in field order; field i of a call always uses
// FieldItems[i].
constexpr int16_t FieldItems[4] = {6, 8, 10, 12};
constexpr double MaxReal = 3.402823466385288e38;
constexpr int32_t MaxFields = 4;

// A field's target is written only through memcpy with Bytes(type) bytes, so the variable's
// address needs no particular alignment.
struct Field {
  void* value;
  uint8_t type;
};

// The questions made from DLOG 2010..2013 on first use; each ask works on a
// copy, so the template's texts are the same every time.
std::array<std::unique_ptr<ModalQuestion>, MaxFields> dialogs;

std::string Text(ConstStringRef s) { return std::string(s.Chars, size_t(Length_Strings(s))); }

// Valid only when the scanner used the whole text: Integer_Encode alone takes
// '12x' as 12, which a prompt must refuse.
bool WholeInteger(const std::string& text, int32_t& value) {
  // pos advances past the digits the scanner takes; trailing spaces are then skipped, so "12  "
  // ends at the text's end and is accepted, while "12x" stops at 'x' and is refused.
  const ConstStringRef str(text.c_str(), int32_t(text.size()));
  int32_t pos = 0;
  if (!Integer_EncodeNext(str, pos, value)) return false;
  while (pos < int32_t(text.size()) && text[size_t(pos)] == ' ') ++pos;
  return pos >= int32_t(text.size());
}

// Integers are shown with Integer_Decode and width 0, reals in engineering notation with argument
// 10. The default branch serves LongReal only because Ask refuses any higher type before this
// runs.
std::string Shown(const Field& f) {
  char s[64];
  Clear_Strings(s);
  switch (f.type) {
    case Int16_InputDialog: {
      int16_t v;
      std::memcpy(&v, f.value, sizeof v);
      Integer_Decode(v, s, 0);
      break;
    }
    case Int32_InputDialog: {
      int32_t v;
      std::memcpy(&v, f.value, sizeof v);
      Integer_Decode(v, s, 0);
      break;
    }
    case Real_InputDialog: {
      float v;
      std::memcpy(&v, f.value, sizeof v);
      Engineering_Decode(v, s, 10);
      break;
    }
    default: {
      double v;
      std::memcpy(&v, f.value, sizeof v);
      Engineering_Decode(v, s, 10);
      break;
    }
  }
  return std::string(s);
}

// Reads the field by its type and stores it at once; FALSE for a text that
// does not read whole or a value the variable cannot hold.
bool Read(const std::string& text, const Field& f) {
  const ConstStringRef str(text.c_str(), int32_t(text.size()));
  if (f.type == Int16_InputDialog || f.type == Int32_InputDialog) {
    int32_t v = 0;
    if (!WholeInteger(text, v)) return false;
    if (f.type == Int16_InputDialog) {
      // Checked before the store: 40000 returns FALSE and leaves the int16_t variable untouched.
      if (v < -32768 || v > 32767) return false;
      const int16_t v16 = int16_t(v);
      std::memcpy(f.value, &v16, sizeof v16);
    } else {
      std::memcpy(f.value, &v, sizeof v);
    }
    return true;
  }
  double x = 0.0;
  if (Engineering_Encode(str, x) >= 0) return false;
  if (f.type == Real_InputDialog) {
    // Written as a negated <= so that a NaN also fails the test and is refused, like any magnitude
    // above the bound.
    if (!(std::fabs(x) <= MaxReal)) return false;
    const float v = float(x);
    std::memcpy(f.value, &v, sizeof v);
  } else {
    std::memcpy(f.value, &x, sizeof x);
  }
  return true;
}

size_t Bytes(uint8_t type) {
  switch (type) {
    case Int16_InputDialog: return 2;
    case Int32_InputDialog:
    case Real_InputDialog: return 4;
    default: return 8;
  }
}

bool Ask(ConstStringRef text0, const std::array<std::string, 4>& labels,
         const std::array<Field, 4>& given, int32_t n) {
  // More than four fields are cut to four; zero or negative counts end at once with FALSE and no
  // dialog.
  if (n > MaxFields) n = MaxFields;
  if (n < 1) return false;
  // A type we do not know could have us write more bytes than the variable
  // holds: refused like a missing variable.
  for (int32_t i = 0; i < n; ++i) {
    if (given[size_t(i)].value == nullptr || given[size_t(i)].type > LongReal_InputDialog) {
      return false;
    }
  }
  const std::array<Field, 4> fields = given;
  // Eight bytes per slot hold the widest type, LongReal; only the first n slots are filled.
  std::array<std::array<unsigned char, 8>, 4> saved{};
  for (int32_t i = 0; i < n; ++i) {
    std::memcpy(saved[size_t(i)].data(), fields[size_t(i)].value, Bytes(fields[size_t(i)].type));
  }

  // The template id is the table base plus the field count, and the cache slot is count minus one,
  // so each count keeps its own dialog.
  const int16_t id = int16_t(DialogInput_UiDialogTables + n);
  std::unique_ptr<ModalQuestion>& slot = dialogs[size_t(n - 1)];
  if (!slot) {
    auto made = std::make_unique<ModalQuestion>();
    // On failure the slot stays empty, so the next call with this count tries to make the dialog
    // again.
    if (!NewDialog_UiResponder(id, QuestionKind::numberDialog, *made)) return false;
    slot = std::move(made);
  }
  // The dialog as made, with this call's parameter texts in its static items.
  ModalQuestion q = *slot;
  // With no template found, no parameter text is substituted; the field values are still set
  // below.
  const DialogTemplate* t = FindDialog_UiDialogTables(id);
  // These fill ^0..^3, each cut to 255 characters. The fourth label is not a parameter and goes
  // straight into item 11.
  const std::array<std::string, 4> params = {Text(text0).substr(0, 255), labels[0].substr(0, 255),
                                             labels[1].substr(0, 255), labels[2].substr(0, 255)};
  for (int16_t item = 1; t != nullptr && item <= t->itemCount; ++item) {
    const DialogItemTemplate* it = Item_UiDialogTables(*t, item);
    if (std::strchr(it->text, '^') != nullptr) {
      SetItemText_UiResponder(q.items, item, Substitute_UiDialogTables(it->text, params));
    }
  }
  q.defaultItem = OKItem;
  q.cancelItem = CancelItem;
  for (int32_t i = 0; i < n; ++i) {
    SetItemText_UiResponder(q.items, FieldItems[i], Shown(fields[size_t(i)]));
  }
  if (n == 4) SetItemText_UiResponder(q.items, FourthLabelItem, labels[3]);

  bool confirmed = false;
  // Returning TRUE closes the dialog, FALSE keeps it open. Read stores each field as soon as it
  // parses, so a later bad field leaves earlier variables already changed; the snapshot undoes
  // that if the dialog then ends without OK.
  q.itemHit = [&fields, n, &confirmed](int16_t item, ModalQuestion& state) {
    if (item == CancelItem) return true;
    if (item != OKItem) return false;
    for (int32_t i = 0; i < n; ++i) {
      if (!Read(ItemText_UiResponder(state.items, FieldItems[i]), fields[size_t(i)])) {
        // The person mends the field and tries again: it comes selected.
        Sys_Beep(1);
        state.selectItem = FieldItems[i];
        return false;
      }
    }
    confirmed = true;
    return true;
  };

  // The mouse cursor shape is set to 0 for the dialog and the caller's shape is restored
  // afterwards.
  const int32_t cursor = Hook_GetCursorShape_Mouse();
  Hook_SetCursorShape_Mouse(0);
  const ModalAnswer a = Ask_UiResponder(q);
  Hook_SetCursorShape_Mouse(cursor);

  // confirmed is set only after all n fields read, so an OK answer alone does not count.
  const bool ok = confirmed && a.item == OKItem;
  if (!ok) {
    for (int32_t i = 0; i < n; ++i) {
      std::memcpy(fields[size_t(i)].value, saved[size_t(i)].data(), Bytes(fields[size_t(i)].type));
    }
  }
  return ok;
}

}  // namespace

void InitModule_InputDialog() {
  for (auto& d : dialogs) d.reset();
}

bool One_InputDialog(ConstStringRef text0, ConstStringRef label1, void* value1, uint8_t type1) {
  // The unused slots hold null fields; they are never read, because every loop in Ask stops at n.
  return Ask(text0, {Text(label1), "", "", ""}, {Field{value1, type1}, {}, {}, {}}, 1);
}

bool Two_InputDialog(ConstStringRef text0, ConstStringRef label1, void* value1, uint8_t type1,
                     ConstStringRef label2, void* value2, uint8_t type2) {
  return Ask(text0, {Text(label1), Text(label2), "", ""},
             {Field{value1, type1}, Field{value2, type2}, {}, {}}, 2);
}

bool Three_InputDialog(ConstStringRef text0, ConstStringRef label1, void* value1, uint8_t type1,
                       ConstStringRef label2, void* value2, uint8_t type2, ConstStringRef label3,
                       void* value3, uint8_t type3) {
  return Ask(text0, {Text(label1), Text(label2), Text(label3), ""},
             {Field{value1, type1}, Field{value2, type2}, Field{value3, type3}, {}}, 3);
}

bool Four_InputDialog(ConstStringRef text0, ConstStringRef label1, void* value1, uint8_t type1,
                      ConstStringRef label2, void* value2, uint8_t type2, ConstStringRef label3,
                      void* value3, uint8_t type3, ConstStringRef label4, void* value4,
                      uint8_t type4) {
  return Ask(text0, {Text(label1), Text(label2), Text(label3), Text(label4)},
             {Field{value1, type1}, Field{value2, type2}, Field{value3, type3},
              Field{value4, type4}},
             4);
}
