/*
 * Holds the four-character codes used with the platform as global 32-bit values and fills them at
 * start-up. The variables are zero-initialised, so a read before InitModule_VornTypes sees 0.
 * InitModule_VornTypes builds each code through MakeFourCharCode_VornTypes, which lays the four
 * characters out in memory to suit the host's byte order, so the integer value comes out the same
 * on either kind of host. Only type_empty_VornTypes is set directly, to 0.
 */
#include "runtime/VornTypes.h"

#include <cstring>

#include "platform/sys/SysServices.h"

uint32_t type_pref_VornTypes = 0;
uint32_t type_ttxt_VornTypes = 0;
uint32_t type_fsrf_VornTypes = 0;
uint32_t type_fss_VornTypes = 0;
uint32_t type_null_VornTypes = 0;
uint32_t type_any_VornTypes = 0;
uint32_t type_list_VornTypes = 0;
uint32_t type_none_VornTypes = 0;
uint32_t type_quit_VornTypes = 0;
uint32_t type_aevt_VornTypes = 0;
uint32_t type_odoc_VornTypes = 0;
uint32_t type_cbon_VornTypes = 0;
uint32_t type_fs_VornTypes = 0;
uint32_t type_menu_VornTypes = 0;
uint32_t type_midx_VornTypes = 0;
uint32_t type_item_VornTypes = 0;
uint32_t type_FONT_VornTypes = 0;
uint32_t type_CURS_VornTypes = 0;
uint32_t type_empty_VornTypes = 0;
uint32_t type_TEXT_VornTypes = 0;
uint32_t type_PICT_VornTypes = 0;
uint32_t type_BINA_VornTypes = 0;
uint32_t type_Kova5_VornTypes = 0;

void MakeFourCharCode_VornTypes(uint32_t& code, char c1, char c2, char c3, char c4) {
  // The platform takes a code as an integer whose most significant byte is
  // the first character, so the byte order in memory follows the host.
  const char bytes[4] = {c1, c2, c3, c4};
  char stored[4];
  // On a little-endian host the characters go in reverse, so 'p','r','e','f' lie in memory as
  // 'f','e','r','p' and the integer's most significant byte is still 'p'.
  if (IsLittleEndian()) {
    for (int k = 0; k < 4; ++k) stored[k] = bytes[3 - k];
  } else {
    for (int k = 0; k < 4; ++k) stored[k] = bytes[k];
  }
  // Copying the bytes with memcpy fills the integer without reading it through a pointer of
  // another type.
  std::memcpy(&code, stored, 4);
}

void InitModule_VornTypes() {
  MakeFourCharCode_VornTypes(type_pref_VornTypes, 'p', 'r', 'e', 'f');
  MakeFourCharCode_VornTypes(type_ttxt_VornTypes, 't', 't', 'x', 't');
  MakeFourCharCode_VornTypes(type_fsrf_VornTypes, 'f', 's', 'r', 'f');
  MakeFourCharCode_VornTypes(type_fss_VornTypes, 'f', 's', 's', ' ');
  MakeFourCharCode_VornTypes(type_null_VornTypes, 'n', 'u', 'l', 'l');
  MakeFourCharCode_VornTypes(type_any_VornTypes, '?', '?', '?', '?');
  MakeFourCharCode_VornTypes(type_list_VornTypes, 'l', 'i', 's', 't');
  MakeFourCharCode_VornTypes(type_none_VornTypes, '-', '-', '-', '-');
  MakeFourCharCode_VornTypes(type_quit_VornTypes, 'q', 'u', 'i', 't');
  MakeFourCharCode_VornTypes(type_aevt_VornTypes, 'a', 'e', 'v', 't');
  MakeFourCharCode_VornTypes(type_odoc_VornTypes, 'o', 'd', 'o', 'c');
  MakeFourCharCode_VornTypes(type_cbon_VornTypes, 'c', 'b', 'o', 'n');
  MakeFourCharCode_VornTypes(type_fs_VornTypes, 'f', 's', ' ', ' ');
  MakeFourCharCode_VornTypes(type_menu_VornTypes, 'm', 'e', 'n', 'u');
  MakeFourCharCode_VornTypes(type_midx_VornTypes, 'm', 'i', 'd', 'x');
  MakeFourCharCode_VornTypes(type_item_VornTypes, 'i', 't', 'e', 'm');
  MakeFourCharCode_VornTypes(type_FONT_VornTypes, 'F', 'O', 'N', 'T');
  MakeFourCharCode_VornTypes(type_CURS_VornTypes, 'C', 'U', 'R', 'S');
  // Set here with the others so that every variable gets its value in this one routine.
  type_empty_VornTypes = 0;
  MakeFourCharCode_VornTypes(type_TEXT_VornTypes, 'T', 'E', 'X', 'T');
  MakeFourCharCode_VornTypes(type_PICT_VornTypes, 'P', 'I', 'C', 'T');
  MakeFourCharCode_VornTypes(type_BINA_VornTypes, 'B', 'I', 'N', 'A');
  MakeFourCharCode_VornTypes(type_Kova5_VornTypes, 'K', 'o', 'v', '5');
}
