#pragma once

// The calibration records loaded and saved on request: from and to the
// amplifier EEPROM when it is the source or target, else the files named
// after the amplifier.

bool LoadScaleFile_Kova5Files();
bool SaveScaleFile_Kova5Files();
bool SaveCFastFile_Kova5Files();
