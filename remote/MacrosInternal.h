#pragma once
#include <cstdint>
#include <cstring>

#include "dialogs/ModDialogUt.h"
#include "runtime/Strings.h"

// What the macro tools' files share among themselves: small text helpers and
// the name look-ups of dialogs and menus.
namespace macros {

// Lines of macro files and of macro events are read up to 255 characters.
constexpr int32_t LineCapacity = 256;
// The key code of a character key.
constexpr uint8_t CharacterKey = 2;

inline int32_t Len(const char* s) { return int32_t(std::strlen(s)); }
inline ConstStringRef Text(const char* s) { return ConstStringRef(s, Len(s)); }
inline void Append(StringRef text, const char* s) { Concat_Strings(text, Text(s)); }
inline char Cap(char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; }

// The menu (2..40) whose name is name, regardless of letter case; 0 for none
// or an empty name.
int16_t FindMenu(const char* name);
// The first dialog of the list named so: by its dialog name when names are
// combined, else by its ID-name; NIL for none or an empty name.
DialogRecord* DialogNamed(const char* name, bool combined);

}  // namespace macros
