#pragma once
#include <cstdint>

#include "runtime/Strings.h"

// What the photometry module's sources share.

// "Imaging", "Photometry" or "Photometry/Imaging".
const char* TitleText_Photometry();
// The photometry and the imaging option of the configuration.
bool PhotometryOn_Photometry();
bool ImagingOn_Photometry();
// Redraws a window item when the window is open (items by number).
void RedrawItem_Photometry(int32_t item);
// Redraws the scan window: cleared and framed, with the last scan.
void UpdateWindow_Photometry();
// The C string as a string of the string module.
inline ConstStringRef Text_Photometry(const char* s) {
  int32_t n = 0;
  while (s[n] != 0) ++n;
  return ConstStringRef(s, n);
}

// Window items the light-source control redraws.
constexpr int32_t ItemResting_Photometry = 27;
constexpr int32_t ItemAdc1Value_Photometry = 30;
constexpr int32_t ItemAdc2Value_Photometry = 33;
constexpr int32_t ItemFilterDac_Photometry = 38;
constexpr int32_t ItemWavelength_Photometry = 39;
constexpr int32_t ItemShutterOpen_Photometry = 52;
constexpr int32_t ItemFilterPos_Photometry = 53;
constexpr int32_t ItemSpeed_Photometry = 54;
constexpr int32_t ItemFSlope_Photometry = 3;
constexpr int32_t ItemFOffset_Photometry = 4;
constexpr int32_t ItemVolt1_Photometry = 8;
constexpr int32_t ItemVolt2_Photometry = 10;
constexpr int32_t ItemScanWindow_Photometry = 1;
