/*
 * Holds the calibration file names, loaded marks and file buffer shared across the initialisation
 * code, and turns the engine's error number into text.
 */
#include "patchclamp/K5Init.h"

#include "daq/BrioBase.h"
#include "patchclamp/K5Error.h"

char ScaleFileName_K5Init[256] = {};
char CFastFileName_K5Init[256] = {};
bool ScaleFileLoaded_K5Init = false;
bool CFastFileLoaded_K5Init = false;
uint8_t FileBuffer_K5Init[FileBufferSize_K5Init] = {};

void ErrorText_K5Init(StringRef text)
{
  // Indexed by Error_K5Error; entry 1 stays empty because number 1 takes the interface's own text
  // instead.
  static const char* const texts[] = {
      "no error",
      nullptr,  // the interface's own text
      "unknow error",
      "no SCALE file loaded",
      "no CFAST table loaded",
      "no mux-gain",
      "mux-gain not OK",
      "EEPROM-string faulty",
      "Kova5/n EEPROM-string faulty",
      "serial number conflict",
      "board version conflict",
      "version conflict (1)",
      "version conflict (2)",
      "incorrect version",
      "unknown version (faulty?)",
      "RAM-block too short",
      "wrong file length",
      "wrong file ID",
      "timeout",
      "no convergence",
      "cache error",
      "EEPROM cache error",
      "AD/DA-board not initialized",
      "AD/DA acquisition error",
      "error in K5Measure",
      "range error",
      "clipping indicator cannot be cleared",
      "error while selecting amplifier board",
      "error while activating probe selector",
      "fatal error in user function",
      "CRC error",
      "file too old",
      "not implemented",
  };
  if (Error_K5Error == 1) {
    // Number 1 means the interface itself failed, so its error text is appended.
    Concat_Strings(text, ErrorText_BrioBase);
    return;
  }
  // Numbers beyond the last entry, 32, fall back to the same text as 2, so 40 reads as unknow
  // error.
  const char* chosen = Error_K5Error < sizeof texts / sizeof texts[0] ? texts[Error_K5Error] : "unknow error";
  Concat_Strings(text, ConstStringRef(chosen, 255));
}
