#pragma once
#include <cstdint>

#include "runtime/Strings.h"

// Lets the user pick a file to open, name a file to save, or pick a folder:
// one procedure for every caller (configuration paths, protocols, macros,
// exports, the notebook, pictures). Only files whose names fit the caller's
// pattern are listed; the question opens in the folder of the proposed path,
// and the default directory is restored or changed afterwards.

// The record shared between a selection and its dialog; one per kind.
struct FileSelectData {
  char name[256];     // in: the proposed name; out: the chosen item's name
  char folder[256];   // in: the proposed folder; out: the chosen folder, ending with '/'
  char pattern[256];  // which files are listed
  char message[256];  // the caller's message, the dialog's title
  int16_t error;      // result code of the last failure on the reply; 0 none
  bool chosen;        // the user confirmed a choice
};

// Mode bits of Select_FileSelect; callers use 1, 2, 4, 9 and 10.
constexpr uint16_t ModeOpen_FileSelect = 1;
constexpr uint16_t ModeSave_FileSelect = 2;    // when bit 1 is clear
constexpr uint16_t ModeFolder_FileSelect = 4;  // also any mode without bits 1 and 2
constexpr uint16_t ModeKeepFolder_FileSelect = 8;

// Hides the start-up logo window; installed by the application environment.
using HideLogoProc = void (*)();
extern HideLogoProc Hook_HideLogo_MacEnv;

// True when the user confirmed: path := the chosen file's folder (ending with
// '/') and name, or the chosen folder ending with '/'. On cancel or failure the
// path is unchanged; a failure on the reply is reported as "FileSelector
// error: " and its code.
bool Select_FileSelect(StringRef path, ConstStringRef pattern, uint16_t mode,
                       ConstStringRef message);
void Initialize_FileSelect();
void Shutdown_FileSelect();
