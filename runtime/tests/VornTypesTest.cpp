/*
 * Tests the four-character code helpers: one builds a code from four characters, and the module
 * initialiser fills each named code variable. A local helper packs a four-character literal the
 * same way, so most expected values are derived rather than typed in, and a few are also checked
 * as literals.
 */
#include "runtime/VornTypes.h"

#include <gtest/gtest.h>

#include <cstring>

#include "platform/sys/SysServices.h"

namespace {

// The integer the platform expects for a code: first character in the most
// significant byte.
uint32_t CodeValue(const char (&text)[5]) {
  // Packs the first character first and shifts it up with each later one, so "TEXT" ends with 'T'
  // in the high byte, giving 0x54455854.
  uint32_t v = 0;
  // The cast to unsigned char keeps a byte above 127 from sign-extending before the OR.
  for (int k = 0; k < 4; ++k) v = (v << 8) | static_cast<unsigned char>(text[k]);
  return v;
}

TEST(VornTypes, CodeHasTheFirstCharacterInTheHighByte) {
  uint32_t code = 0;
  MakeFourCharCode_VornTypes(code, 'T', 'E', 'X', 'T');
  EXPECT_EQ(code, 1413830740u);  // 0x54455854
  unsigned char bytes[4];
  // Copying the raw bytes checks the layout in memory as well as the value: a little-endian host
  // stores the high byte last, so the bytes read 'T', 'X', 'E', 'T'.
  std::memcpy(bytes, &code, 4);
  const unsigned char little[4] = {'T', 'X', 'E', 'T'};
  const unsigned char big[4] = {'T', 'E', 'X', 'T'};
  EXPECT_EQ(0, std::memcmp(bytes, IsLittleEndian() ? little : big, 4));

  // Characters above 127 (Mac OS Roman) must not spread their sign into the
  // other bytes.
  MakeFourCharCode_VornTypes(code, '\xA9', 'a', '\xFF', 'z');
  EXPECT_EQ(code, 0xA961FF7Au);
}

TEST(VornTypes, InitModuleSetsEveryCode) {
  // The initialiser must run before the variables are read; they are compared only after it.
  InitModule_VornTypes();
  struct Case { const uint32_t* variable; const char text[5]; };
  const Case cases[] = {
      {&type_pref_VornTypes, "pref"}, {&type_ttxt_VornTypes, "ttxt"},
      {&type_fsrf_VornTypes, "fsrf"}, {&type_fss_VornTypes, "fss "},
      {&type_null_VornTypes, "null"}, {&type_any_VornTypes, "????"},
      {&type_list_VornTypes, "list"}, {&type_none_VornTypes, "----"},
      {&type_quit_VornTypes, "quit"}, {&type_aevt_VornTypes, "aevt"},
      {&type_odoc_VornTypes, "odoc"}, {&type_cbon_VornTypes, "cbon"},
      {&type_fs_VornTypes, "fs  "},   {&type_menu_VornTypes, "menu"},
      {&type_midx_VornTypes, "midx"}, {&type_item_VornTypes, "item"},
      {&type_FONT_VornTypes, "FONT"}, {&type_CURS_VornTypes, "CURS"},
      {&type_TEXT_VornTypes, "TEXT"}, {&type_PICT_VornTypes, "PICT"},
      {&type_BINA_VornTypes, "BINA"}, {&type_Kova5_VornTypes, "Kov5"},
  };
  for (const Case& c : cases) EXPECT_EQ(*c.variable, CodeValue(c.text)) << c.text;
  // The padded codes are also checked as literals: each trailing space becomes a 0x20 byte.
  EXPECT_EQ(type_fss_VornTypes, 0x66737320u);
  EXPECT_EQ(type_fs_VornTypes, 0x66732020u);
  // type_empty is the one code expected to be zero.
  EXPECT_EQ(type_empty_VornTypes, 0u);
}

}  // namespace
