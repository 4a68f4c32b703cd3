#include "platform/ui/UiClipboard.h"

#include <cstring>
#include <map>
#include <optional>

#include "platform/sys/SysText.h"

namespace {

struct Scrap {
  std::map<uint32_t, std::vector<uint8_t>> flavors;
  int32_t count = 0;
  SystemClipboard seam{nullptr, nullptr};
  // The system clipboard's text as we last left it: anything else there was
  // put by another program. Unknown until we first look.
  std::optional<std::string> exported;
};

Scrap& S() {
  static Scrap s;
  return s;
}

// Inside, lines end in carriage returns; the system's text uses line feeds.
std::string ToSystem(const std::vector<uint8_t>& roman) {
  std::string text(roman.begin(), roman.end());
  for (char& c : text)
    if (c == 13)
      c = 10;
  return Utf8FromRoman_SysText(text.data(), int32_t(text.size()));
}

std::vector<uint8_t> FromSystem(const std::string& utf8) {
  std::string lines;
  lines.reserve(utf8.size());
  for (size_t i = 0; i < utf8.size(); ++i) {
    if (utf8[i] == 13 && i + 1 < utf8.size() && utf8[i + 1] == 10)
      continue;  // CR LF: the LF ends the line
    lines.push_back(utf8[i] == 10 ? char(13) : utf8[i]);
  }
  // A Mac OS Roman text is never longer than its UTF-8 form.
  std::vector<char> roman(lines.size() + 1, 0);
  RomanFromUtf8_SysText(lines.data(), int32_t(lines.size()), roman.data(), int32_t(lines.size()));
  const size_t n = strnlen(roman.data(), roman.size());
  return std::vector<uint8_t>(roman.begin(), roman.begin() + long(n));
}

void Export(const std::string& utf8) {
  Scrap& s = S();
  if (!s.seam.putText)
    return;
  s.seam.putText(utf8);
  s.exported = utf8;
}

// Takes over text another program put on the system clipboard.
void Sync() {
  Scrap& s = S();
  if (!s.seam.getText)
    return;
  std::string text;
  if (!s.seam.getText(text))
    text.clear();
  if (s.exported && text == *s.exported)
    return;
  if (!s.exported && text.empty()) {
    s.exported = text;  // nothing to take over
    return;
  }
  s.flavors.clear();
  if (!text.empty())
    s.flavors[TextType_UiClipboard] = FromSystem(text);
  s.exported = text;
  ++s.count;
}

}  // namespace

void InstallSystemClipboard_UiClipboard(const SystemClipboard& seam) {
  Scrap& s = S();
  s.seam = seam;
  // Text the system holds now is taken over at the next look.
  s.exported.reset();
}

int32_t ZeroScrap_UiClipboard() {
  Scrap& s = S();
  s.flavors.clear();
  ++s.count;
  Export(std::string());
  return NoErr_UiClipboard;
}

int32_t PutScrap_UiClipboard(int32_t length, uint32_t type, const void* source) {
  if (length < 0 || (length > 0 && !source))
    return ParamErr_UiClipboard;
  Sync();
  Scrap& s = S();
  const auto* bytes = static_cast<const uint8_t*>(source);
  std::vector<uint8_t> data;
  if (length > 0)
    data.assign(bytes, bytes + length);
  if (type == TextType_UiClipboard)
    Export(ToSystem(data));
  s.flavors[type] = std::move(data);
  ++s.count;
  return NoErr_UiClipboard;
}

int32_t GetScrap_UiClipboard(std::vector<uint8_t>* dest, uint32_t type) {
  Sync();
  const Scrap& s = S();
  auto it = s.flavors.find(type);
  if (it == s.flavors.end())
    return NoTypeErr_UiClipboard;
  if (dest)
    *dest = it->second;
  return int32_t(it->second.size());
}

int32_t ScrapCount_UiClipboard() {
  Sync();
  return S().count;
}

int32_t PutText_UiClipboard(const std::string& text) {
  ZeroScrap_UiClipboard();
  return PutScrap_UiClipboard(int32_t(text.size()), TextType_UiClipboard, text.data());
}

bool GetText_UiClipboard(std::string& text) {
  std::vector<uint8_t> data;
  if (GetScrap_UiClipboard(&data, TextType_UiClipboard) < 0)
    return false;
  text.assign(data.begin(), data.end());
  return true;
}

int32_t PutPicture_UiClipboard(const GfxPicture* picture) {
  // A picture is its size word and frame at least.
  if (!picture || picture->port || picture->data.size() < 10)
    return ParamErr_UiClipboard;
  ZeroScrap_UiClipboard();
  return PutScrap_UiClipboard(int32_t(picture->data.size()), PictType_UiClipboard, picture->data.data());
}

bool GetPicture_UiClipboard(GfxPicture& picture) {
  std::vector<uint8_t> data;
  if (GetScrap_UiClipboard(&data, PictType_UiClipboard) < 10)
    return false;
  auto word = [&data](size_t at) { return int16_t(uint16_t(data[at] << 8 | data[at + 1])); };
  picture = GfxPicture{};
  picture.picFrame = GfxRect{word(2), word(4), word(6), word(8)};
  picture.data = std::move(data);
  picture.port = nullptr;
  return true;
}
