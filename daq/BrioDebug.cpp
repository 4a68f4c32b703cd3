/*
 * Keeps the interface's debug log file and a status for it. Activate_BrioDebug first closes any
 * earlier log, raises the request when the tell-tale file BrioDebug.On exists, and names the file.
 * It then either hands logging to the Tavi 4+4 interface or opens the file itself. Only when
 * ADTaskDebug.On also exists does it enter the writing state and switch on the timer task's debug.
 * DebugWrite_BrioDebug appends lines only in that state, and Shutdown_BrioDebug closes the file
 * while keeping a live request for the next activation.
 */
#include "daq/BrioDebug.h"

#include "appenv/Alert.h"
#include "daq/ADTimerTask.h"
#include "daq/Brio.h"
#include "daq/Tavi44Interface.h"
#include "runtime/RealTime.h"
#include "storage/IOBase.h"
#include "storage/IOBytes.h"
#include "storage/TellTaleFile.h"

char DebugFile_BrioDebug[256] = {};
bool DebugOn_BrioDebug = false;
uint8_t DebugStatus_BrioDebug = 0;

namespace {

constexpr uint8_t NeverRequested = 0;
constexpr uint8_t Failed = 1;
constexpr uint8_t Requested = 2;
constexpr uint8_t Writing = 3;
constexpr uint8_t NotWriting = 4;

ByteFile DebugHandle{-1, nullptr, 0, false};

}  // namespace

void InitModule_BrioDebug() {
  DebugHandle = ByteFile{-1, nullptr, 0, false};
  DebugStatus_BrioDebug = NeverRequested;
  Clear_Strings(DebugFile_BrioDebug);
  DebugOn_BrioDebug = false;
}

void Shutdown_BrioDebug() {
  if (DebugHandle.open) Close_IOBytes(DebugHandle);
  DebugHandle = ByteFile{-1, nullptr, 0, false};
  Clear_Strings(DebugFile_BrioDebug);
  // Requested, writing and not writing all fall back to Requested, so the next Activate_BrioDebug
  // makes the log again. Never-requested and failed stay as they are unless the tell-tale file
  // raises the request anew.
  if (DebugStatus_BrioDebug > Failed) DebugStatus_BrioDebug = Requested;
}

void MakeDebugFile_BrioDebug() {
  char name[256] = {};
  if (Length_Strings(DebugFile_BrioDebug) > 0) {
    Assign_Strings(name, DebugFile_BrioDebug);
  } else {
    const uint8_t kind = GetBoardType_Brio();
    static const char prefixes[5][10] = {"Brio2_", "Brio3_", "Brio900_", "Tavi44_", "Brio??_"};
    Assign_Strings(name, prefixes[kind <= 3 ? kind : 4]);
    char date[80] = {};
    ToDate_RealTime(GetTime_RealTime(), date, true, false);
    // Slashes, dots and colons of the date and time text become '-' and spaces become '_', so the
    // stamp can stand in a file name.
    for (char& c : date) {
      if (c == '/' || c == '.' || c == ':') {
        c = '-';
      } else if (c == ' ') {
        c = '_';
      }
    }
    Concat_Strings(name, date);
    if (kind == 3) {
      Concat_Strings(name, ".html");
    } else {
      Concat_Strings(name, ".txt");
    }
  }
  ExtendFileName_IOBase(name, DebugFile_BrioDebug);
}

void Activate_BrioDebug() {
  Shutdown_BrioDebug();
  SetDebug_ADTimerTask(false);
  if (Exists_TellTaleFile("BrioDebug.On")) {
    DebugOn_BrioDebug = true;
    DebugStatus_BrioDebug = Requested;
  }
  if (DebugStatus_BrioDebug != Requested) return;
  MakeDebugFile_BrioDebug();
  // A Tavi 4+4 logs through its own interface: no file is opened here, and the status stays
  // Requested.
  if (GetBoardType_Brio() == 3) {
    ActivateLogging_Tavi44Interface();
    return;
  }
  // A failed open leaves Failed, which Shutdown_BrioDebug keeps. Logging then returns only when
  // BrioDebug.On is found at a later activation.
  if (!Open_IOBytes(DebugFile_BrioDebug, nullptr, ModeWrite_IOBase | ModeCreate_IOBase | ModeShared_IOBase,
                    DebugHandle)) {
    DebugStatus_BrioDebug = Failed;
    DebugOn_BrioDebug = false;
    IOError_Alert("ADTimerTask Debug file not created");
    return;
  }
  DebugStatus_BrioDebug = NotWriting;
  if (Exists_TellTaleFile("ADTaskDebug.On")) {
    DebugStatus_BrioDebug = Writing;
    SetDebug_ADTimerTask(true);
  }
}

void DebugTitleAndTime_BrioDebug(ConstStringRef title, StringRef line) {
  Assign_Strings(line, title);
  Concat_Strings(line, " ");
  char time[40] = {};
  ToTime_RealTime(GetTime_RealTime(), time, true);
  Concat_Strings(line, time);
  Concat_Strings(line, "  ");
}

void DebugWrite_BrioDebug(ConstStringRef text) {
  // The handle is tested as well because a failed write closes the file.
  if (DebugStatus_BrioDebug != Writing || !DebugHandle.open) return;
  int32_t count = Length_Strings(text);
  // After the first failed write the file is closed and Failed is set, so all later lines are
  // dropped.
  if (!WriteLine_IOBytes(DebugHandle, count, text.Chars)) {
    DebugStatus_BrioDebug = Failed;
    Close_IOBytes(DebugHandle);
  }
}
