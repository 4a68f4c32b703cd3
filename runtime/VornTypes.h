#pragma once
#include <cstdint>

// The four-character codes the system hands to the platform (file types and
// creators, Apple-event classes and keys, resource types), each a 32-bit value
// in the form a four-character code takes on this host.

extern uint32_t type_pref_VornTypes;
extern uint32_t type_ttxt_VornTypes;
extern uint32_t type_fsrf_VornTypes;
extern uint32_t type_fss_VornTypes;    // 'fss ' with a trailing blank
extern uint32_t type_null_VornTypes;
extern uint32_t type_any_VornTypes;    // '????'
extern uint32_t type_list_VornTypes;
extern uint32_t type_none_VornTypes;   // '----'
extern uint32_t type_quit_VornTypes;
extern uint32_t type_aevt_VornTypes;
extern uint32_t type_odoc_VornTypes;
extern uint32_t type_cbon_VornTypes;
extern uint32_t type_fs_VornTypes;     // 'fs  ' with two trailing blanks
extern uint32_t type_menu_VornTypes;
extern uint32_t type_midx_VornTypes;
extern uint32_t type_item_VornTypes;
extern uint32_t type_FONT_VornTypes;
extern uint32_t type_CURS_VornTypes;
extern uint32_t type_empty_VornTypes;  // the value 0
extern uint32_t type_TEXT_VornTypes;
extern uint32_t type_PICT_VornTypes;
extern uint32_t type_BINA_VornTypes;
extern uint32_t type_Kova5_VornTypes;  // 'Kov5', the creator of our data files

// Stores c1 c2 c3 c4 in code's four bytes so that, read as a 32-bit integer,
// code = c1 * 2^24 + c2 * 2^16 + c3 * 2^8 + c4 on either byte order (on a
// little-endian host the bytes lie in memory as c4 c3 c2 c1).
void MakeFourCharCode_VornTypes(uint32_t& code, char c1, char c2, char c3, char c4);
// Fills the code variables above; called once at start-up.
void InitModule_VornTypes();
