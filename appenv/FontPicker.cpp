#include "appenv/FontPicker.h"

#include <algorithm>
#include <string>
#include <vector>

#include "appenv/Graphics.h"
#include "platform/gfx/Gfx.h"
#include "platform/gfx/GfxFonts.h"
#include "platform/ui/UiResponder.h"
#include "runtime/EncodeNext.h"
#include "runtime/Strings.h"
#include "storage/TreeFiles.h"

namespace {

constexpr int16_t DoneItem = 1;
constexpr int16_t CancelItem = 2;
constexpr int16_t FontItem = 3;
constexpr int16_t SizeItem = 4;
constexpr int16_t FixedItem = 6;
constexpr int16_t SampleItem = 7;
constexpr int32_t DefaultPosition = 80;
constexpr int16_t Width = 500;
constexpr int16_t Height = 63;
constexpr int16_t MinSize = MinSize_FontPicker;
constexpr int16_t MaxSize = MaxSize_FontPicker;

struct ItemLayout {
  DialogItemKind kind;
  const char* text;
  int16_t x, y, width, height;  // the framework's item coordinates: y counts up from the bottom
  bool enabled;
};

// The list (a popup of the fonts) and the size (a drag number) take their
// values as texts here: the font's name and the size in points.
const ItemLayout Items[] = {
    {DialogItemKind::button, "Done", 410, 55, 80, 16, true},
    {DialogItemKind::button, "Cancel", 280, 55, 80, 16, true},
    {DialogItemKind::editText, "", 280, 25, 100, 16, true},
    {DialogItemKind::editText, "", 429, 25, 29, 16, true},
    {DialogItemKind::staticText, "Size:", 390, 25, 38, 16, false},
    {DialogItemKind::checkBox, "fixed", 463, 25, 30, 16, false},
    {DialogItemKind::staticText, "Micro: \xB5 - Omega: \xBD", 10, 54, 260, 48, false},
};

std::vector<std::string> FontMenu() {
  std::vector<std::string> names;
  const int16_t count = CountFonts_GfxFonts();
  for (int16_t i = 1; i <= count; ++i) {
    char name[256] = "";
    int16_t number = 0;
    if (GetIndFont_GfxFonts(i, name, 255, number)) names.emplace_back(name);
  }
  return names;
}

int16_t FontNumber(const std::string& name) {
  return int16_t(GetFont_Graphics(ConstStringRef(name.c_str(), int32_t(name.size()))));
}

// Fixed-width characters: a comma as wide as an M in the sample's font.
bool IsFixed(int16_t font, int16_t size) {
  GfxPort* saved = GetPort_Gfx();
  GfxPort* port = nullptr;
  if (NewGWorld_Gfx(port, 32, GfxRect{0, 0, 1, 1}) != 0 || port == nullptr) return false;
  SetPort_Gfx(port);
  TextFont_Gfx(font);
  TextSize_Gfx(size);
  const bool fixed = CharWidth_Gfx(',') == CharWidth_Gfx('M');
  SetPort_Gfx(saved);
  DisposeGWorld_Gfx(port);
  return fixed;
}

// The size field holds whole points within its limits.
bool ReadSize(const std::string& text, int16_t& size) {
  int32_t pos = 0, value = 0;
  if (!Integer_EncodeNext(ConstStringRef(text.c_str(), int32_t(text.size())), pos, value)) {
    return false;
  }
  while (pos < int32_t(text.size()) && text[size_t(pos)] == ' ') ++pos;
  if (pos < int32_t(text.size())) return false;
  size = int16_t(std::clamp<int32_t>(value, MinSize, MaxSize));
  return true;
}

}  // namespace

void GetFont_FontPicker(int16_t& font, int16_t& size, bool windowKind, int32_t x, int32_t y) {
  if (x <= 0) x = DefaultPosition;
  if (y <= 0) y = DefaultPosition;
  (void)windowKind;  // the responder's window is movable modal whichever kind is asked

  const std::vector<std::string> menu = FontMenu();
  if (menu.empty()) return;
  // The given font's name, looked for from the last entry towards the first;
  // the first entry when no later one matches.
  char given[256] = "";
  GetFontName_Graphics(font, given);
  size_t selected = 0;
  for (size_t i = menu.size(); i-- > 1;) {
    if (menu[i] == given) {
      selected = i;
      break;
    }
  }
  int16_t sampleFont = FontNumber(menu[selected]);
  int16_t sampleSize = std::clamp<int16_t>(size, MinSize, MaxSize);

  ModalQuestion q{};
  q.kind = QuestionKind::dialog;
  q.templateID = 0;
  q.title = "Font Picker";
  q.defaultItem = DoneItem;
  q.cancelItem = CancelItem;
  q.h = int16_t(std::min<int32_t>(x, 32767));
  q.v = int16_t(std::min<int32_t>(y, 32767));
  for (const ItemLayout& s : Items) {
    const int16_t top = int16_t(Height - s.y);
    q.items.push_back(ModalItem{s.kind, top, s.x, int16_t(top + s.height), int16_t(s.x + s.width),
                                s.text, 0, s.enabled, true, MaxItemText_UiDialogTables});
  }
  SetItemText_UiResponder(q.items, FontItem, menu[selected]);
  SetItemText_UiResponder(q.items, SizeItem, std::to_string(sampleSize));
  SetItemValue_UiResponder(q.items, FixedItem, IsFixed(sampleFont, sampleSize) ? 1 : 0);

  // Done takes the font shown in the list and the size field; a name that is
  // not in the menu or a size that is no number keeps the picker open.
  q.itemHit = [&menu, &sampleFont, &sampleSize](int16_t item, ModalQuestion& state) {
    if (item == CancelItem) return true;
    if (item != DoneItem) return false;
    const std::string name = ItemText_UiResponder(state.items, FontItem);
    if (std::find(menu.begin(), menu.end(), name) == menu.end()) return false;
    int16_t chosenSize = 0;
    if (!ReadSize(ItemText_UiResponder(state.items, SizeItem), chosenSize)) return false;
    sampleFont = FontNumber(name);
    sampleSize = chosenSize;
    SetItemValue_UiResponder(state.items, FixedItem, IsFixed(sampleFont, sampleSize) ? 1 : 0);
    return true;
  };

  const int32_t cursor = Hook_GetCursorShape_Mouse();
  Hook_SetCursorShape_Mouse(0);
  const ModalAnswer a = Ask_UiResponder(q);
  Hook_SetCursorShape_Mouse(cursor);
  if (a.item != DoneItem) return;
  font = sampleFont;
  size = sampleSize;
}
