/*
 * Tests that each known font name maps to its number and back, and to a family that fontconfig
 * resolves to an installed DejaVu font, and that the font menu lists its seven fonts
 * alphabetically. ResolvedFamily builds a cairo toy face and a scaled font, then reads the family
 * name of the FreeType face behind it.
 */
#include "platform/gfx/GfxFonts.h"

#include <gtest/gtest.h>

#include <cairo-ft.h>
#include <cairo.h>

#include <string>

namespace {

// The family fontconfig really chose for a family name.
std::string ResolvedFamily(const char* family)
{
    cairo_font_face_t* face = cairo_toy_font_face_create(family, CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
    cairo_matrix_t size, ctm;
    cairo_matrix_init_scale(&size, 12, 12);
    cairo_matrix_init_identity(&ctm);
    cairo_font_options_t* options = cairo_font_options_create();
    // The scaled font is needed because only it exposes the FreeType face that fontconfig matched.
    cairo_scaled_font_t* font = cairo_scaled_font_create(face, &size, &ctm, options);
    std::string name;
    // Without a FreeType backend the name stays empty, so the family comparison fails instead of
    // crashing.
    if (cairo_scaled_font_get_type(font) == CAIRO_FONT_TYPE_FT) {
        FT_Face ft = cairo_ft_scaled_font_lock_face(font);
        if (ft && ft->family_name)
            name = ft->family_name;
        cairo_ft_scaled_font_unlock_face(font);
    }
    cairo_scaled_font_destroy(font);
    cairo_font_options_destroy(options);
    cairo_font_face_destroy(face);
    return name;
}

}  // namespace

TEST(GfxFonts, NamesNumbersAndFamilies)
{
    struct Case {
        const char* name;
        int16_t number;
        const char* family;
    };
    const Case cases[] = {
        {"Chicago", 0, "DejaVu Sans"},   {"Geneva", 3, "DejaVu Sans"},        {"Monaco", 4, "DejaVu Sans Mono"},
        {"Paladino", 16, "DejaVu Serif"}, {"Times", 20, "DejaVu Serif"},       {"Helvetica", 21, "DejaVu Sans"},
        {"Courier", 22, "DejaVu Sans Mono"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(GetFNum_GfxFonts(c.name), c.number) << c.name;
        char name[32];
        GetFontName_GfxFonts(c.number, name, 31);
        EXPECT_STREQ(name, c.name);
        EXPECT_STREQ(Family_GfxFonts(c.number), c.family) << c.name;
        EXPECT_EQ(ResolvedFamily(Family_GfxFonts(c.number)), c.family) << "fontconfig has the DejaVu fonts";
    }
    // Lookup ignores letter case; an unknown or empty name gives 0.
    EXPECT_EQ(GetFNum_GfxFonts("hELVETICA"), Helvetica_GfxFonts) << "any letter case";
    EXPECT_EQ(GetFNum_GfxFonts("Zapf Chancery"), 0);
    EXPECT_EQ(GetFNum_GfxFonts(""), 0);

    // The application font is Geneva; an unknown number draws in its family.
    char name[32];
    GetFontName_GfxFonts(ApplFont_GfxFonts, name, 31);
    EXPECT_STREQ(name, "Geneva");
    // Number 2 has no name but still draws in the Geneva family.
    GetFontName_GfxFonts(2, name, 31);
    EXPECT_STREQ(name, "");
    EXPECT_STREQ(Family_GfxFonts(2), "DejaVu Sans");
    // Names are cut to the array.
    char shortName[4];
    // With a limit of 3 the four-byte array holds exactly "Helv" and no terminator, so it is
    // compared as four raw bytes.
    GetFontName_GfxFonts(Helvetica_GfxFonts, shortName, 3);
    EXPECT_EQ(std::string(shortName, 4), "Helv");
}

TEST(GfxFonts, TheFontMenuListsAlphabetically)
{
    ASSERT_EQ(CountFonts_GfxFonts(), 7);
    std::string previous;
    // Indices run 1 to 7; each name must sort after the previous and map back to its number.
    for (int16_t i = 1; i <= CountFonts_GfxFonts(); ++i) {
        char name[32];
        int16_t number = -1;
        ASSERT_TRUE(GetIndFont_GfxFonts(i, name, 31, number));
        EXPECT_LT(previous, name);
        EXPECT_EQ(GetFNum_GfxFonts(name), number);
        previous = name;
    }
    char name[32] = "x";
    int16_t number = 99;
    // Indices 0 and 8 are out of range: the call fails, clears the name and leaves the number
    // untouched.
    EXPECT_FALSE(GetIndFont_GfxFonts(0, name, 31, number));
    EXPECT_FALSE(GetIndFont_GfxFonts(8, name, 31, number));
    EXPECT_STREQ(name, "");
    EXPECT_EQ(number, 99);
}
