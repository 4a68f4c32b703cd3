#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/gfx/GfxPict.h"

// The clipboard (scrap): typed data under four-character types, text ('TEXT',
// Mac OS Roman, lines ended by carriage returns) and pictures ('PICT', the
// bytes of a picture). Text is exchanged with the system clipboard through a
// seam the display backend installs, as UTF-8 with line feeds.

constexpr uint32_t TextType_UiClipboard = 0x54455854;  // 'TEXT'
constexpr uint32_t PictType_UiClipboard = 0x50494354;  // 'PICT'

constexpr int32_t NoErr_UiClipboard = 0;
constexpr int32_t ParamErr_UiClipboard = -50;
constexpr int32_t NoTypeErr_UiClipboard = -102;  // no data of that type on the clipboard

// The system clipboard: putText replaces its text; getText answers false when
// it holds no text.
struct SystemClipboard {
  void (*putText)(const std::string& utf8);
  bool (*getText)(std::string& utf8);
};
// Installs the seam (NIL procedures: the clipboard is the program's own).
void InstallSystemClipboard_UiClipboard(const SystemClipboard& seam);

// Empties the clipboard (and the system clipboard's text): the program owns it
// from now on.
int32_t ZeroScrap_UiClipboard();
// Adds data of a type, replacing data of that type; text goes on to the system
// clipboard. ParamErr for a negative length or missing data.
int32_t PutScrap_UiClipboard(int32_t length, uint32_t type, const void* source);
// The data of a type into `dest` (NIL: only the length); its length, or
// NoTypeErr. Text another program put on the system clipboard meanwhile
// replaces the clipboard first.
int32_t GetScrap_UiClipboard(std::vector<uint8_t>* dest, uint32_t type);
// Changes whenever the clipboard's contents change.
int32_t ScrapCount_UiClipboard();

// The clipboard becomes the Mac OS Roman text alone, of any length (an empty
// text is an empty text, not a NUL).
int32_t PutText_UiClipboard(const std::string& text);
// false when the clipboard holds no text.
bool GetText_UiClipboard(std::string& text);
// The clipboard becomes a closed picture's bytes alone (ParamErr for NIL or a
// picture still recording); back into a picture the caller owns (false when
// there is no picture on the clipboard or it is too short to be one).
int32_t PutPicture_UiClipboard(const GfxPicture* picture);
bool GetPicture_UiClipboard(GfxPicture& picture);
