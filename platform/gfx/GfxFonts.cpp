/*
 * Maps classic font numbers and names onto one fixed table whose entries also name the DejaVu
 * family that draws each font. Lookups by number treat the application font as Geneva, lookups by
 * name ignore ASCII letter case, and the menu order is the table's alphabetical order with indices
 * starting at 1. Names go into caller buffers of high + 1 bytes.
 */
#include "platform/gfx/GfxFonts.h"

#include <cstring>

namespace {

struct FontEntry {
    const char* name;
    int16_t number;
    const char* family;
};

// Alphabetical, as a font menu shows them.
constexpr FontEntry kFonts[] = {
    {"Chicago", SystemFont_GfxFonts, "DejaVu Sans"},
    {"Courier", Courier_GfxFonts, "DejaVu Sans Mono"},
    {"Geneva", Geneva_GfxFonts, "DejaVu Sans"},
    {"Helvetica", Helvetica_GfxFonts, "DejaVu Sans"},
    {"Monaco", Monaco_GfxFonts, "DejaVu Sans Mono"},
    {"Paladino", Paladino_GfxFonts, "DejaVu Serif"},
    {"Times", Times_GfxFonts, "DejaVu Serif"},
};
constexpr int16_t kFontCount = int16_t(sizeof(kFonts) / sizeof(kFonts[0]));

// Linear search of the table; the application font is looked up as Geneva's entry, and any number
// not in the table gives nullptr.
const FontEntry* ByNumber(int16_t number)
{
    if (number == ApplFont_GfxFonts)
        number = Geneva_GfxFonts;
    for (const FontEntry& f : kFonts)
        if (f.number == number)
            return &f;
    return nullptr;
}

// Uppercases ASCII letters only. The final test requires both strings to end together, so "Time"
// does not match "Times".
bool SameName(const char* a, const char* b)
{
    for (; *a && *b; ++a, ++b) {
        char x = *a, y = *b;
        if (x >= 'a' && x <= 'z')
            x = char(x - 'a' + 'A');
        if (y >= 'a' && y <= 'z')
            y = char(y - 'a' + 'A');
        if (x != y)
            return false;
    }
    return *a == *b;
}

// Copies at most high + 1 characters and writes the terminator only when room is left, so a name
// of high + 1 characters or more fills the buffer with no terminating zero. A null source gives
// the empty string.
void CopyName(const char* from, char* to, int32_t high)
{
    if (!to || high < 0)
        return;
    int32_t n = 0;
    if (from)
        for (; from[n] && n < high + 1; ++n)
            to[n] = from[n];
    if (n < high + 1)
        to[n] = 0;
}

}  // namespace

// Null and unknown names both answer 0, the same number Chicago has, so callers cannot tell them
// apart from the result alone.
int16_t GetFNum_GfxFonts(const char* name)
{
    if (!name)
        return 0;
    for (const FontEntry& f : kFonts)
        if (SameName(f.name, name))
            return f.number;
    return 0;
}

void GetFontName_GfxFonts(int16_t number, char* name, int32_t high)
{
    const FontEntry* f = ByNumber(number);
    CopyName(f ? f->name : "", name, high);
}

int16_t CountFonts_GfxFonts()
{
    return kFontCount;
}

// Indices are 1-based: index 1 is kFonts[0], Chicago. On failure `number` is left untouched.
bool GetIndFont_GfxFonts(int16_t index, char* name, int32_t high, int16_t& number)
{
    if (index < 1 || index > kFontCount) {
        CopyName("", name, high);
        return false;
    }
    CopyName(kFonts[index - 1].name, name, high);
    number = kFonts[index - 1].number;
    return true;
}

const char* Family_GfxFonts(int16_t number)
{
    const FontEntry* f = ByNumber(number);
    // An unknown number falls back to the family of Geneva's entry.
    return f ? f->family : "DejaVu Sans";
}
