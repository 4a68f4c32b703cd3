#include "browser/ShowPulsed.h"

#include <cstring>

#include "dialogs/PlainDialog.h"
#include "dialogs/ModDialog.h"
#include "potpanels/ShowAmplifier.h"
#include "storage/Setup.h"
#include "storage/SetupFile.h"
#include "storage/TextFile.h"

uint8_t WriteFlags_ShowPulsed[WriteFlagBytes_ShowPulsed] = {};

namespace {

constexpr int32_t OldGroupBytes = 512;

// One run of flags that moved when the groups grew from 512 to 1024 bytes.
struct FlagRun {
  int32_t oldFirst;
  int32_t newFirst;
  int32_t count;
};

constexpr FlagRun Runs[] = {
    {0, 0, 21},       // window settings
    {21, 21, 15},     // root parameters
    {36, 63, 24},     // group parameters
    {60, 141, 45},    // series parameters
    {105, 252, 57},   // sweep parameters
    {162, 369, 111},  // trace parameters
    {273, 711, 105},  // amplifier-state parameters
    {378, 879, 27},   // "List with Traces" and the level rows
};
// Version 933 had further series parameters, from "Aux6" on.
constexpr FlagRun AuxRun = {406, 189, 30};
constexpr int32_t AuxVersion = 933;

void CopyRun(const uint8_t* oldGroup, uint8_t* newGroup, const FlagRun& run) {
  std::memcpy(newGroup + run.newFirst, oldGroup + run.oldFirst, std::size_t(run.count));
}

// The flags of a file before version 934: four groups of 512 bytes, regrouped
// into the new layout; the bytes no run reaches keep their values.
void ReadOldFlags(int32_t fileVersion) {
  uint8_t scratch[FlagGroups_ShowPulsed * OldGroupBytes] = {};
  ProcessByteArray_TextFile("WriteFlags", scratch, int32_t(sizeof scratch));
  if (ErrorNumber_TextFile != 0) return;
  for (int32_t g = 0; g < FlagGroups_ShowPulsed; ++g) {
    const uint8_t* oldGroup = scratch + OldGroupBytes * g;
    uint8_t* newGroup = WriteFlags_ShowPulsed + FlagGroupBytes_ShowPulsed * g;
    for (const FlagRun& run : Runs) CopyRun(oldGroup, newGroup, run);
    if (fileVersion == AuxVersion) CopyRun(oldGroup, newGroup, AuxRun);
  }
}

}  // namespace

bool ProcessSettings_ShowPulsed(bool toDisk) {
  if (!toDisk && Settings_Setup.FileVersion < NewFlagsVersion_ShowPulsed)
    ReadOldFlags(Settings_Setup.FileVersion);
  else
    ProcessByteArray_TextFile("WriteFlags", WriteFlags_ShowPulsed, WriteFlagBytes_ShowPulsed);
  return ErrorNumber_TextFile == 0;
}

void InitModule_ShowPulsed() {
  ClearRecord_ModDialogUt(&Dialog_ShowPulsed);
  std::memset(WriteFlags_ShowPulsed, 0, sizeof WriteFlags_ShowPulsed);
  Hook_ProcessSettings_ShowPulsed = ProcessSettings_ShowPulsed;
}

DialogRecord Dialog_ShowPulsed;

namespace {
DialogItemPtr Items[Items_PlainDialog];
constexpr int32_t Width = 280;
constexpr int32_t Height = 500;
}  // namespace

namespace {

// The flags a configuration without any starts with, in the group being set;
// the marker in byte 0 of group 1 says they were set.
void SetDefaultFlags(uint8_t* group) {
  WriteFlags_ShowPulsed[0] = 1;
  constexpr int32_t defaults[] = {897, 63,  75,  894, 141, 144, 156, 159, 162,
                                  891, 252, 255, 267, 270, 888, 369, 372, 390};
  for (const int32_t byte : defaults) group[byte] = 1;
  SetDefaultFlags_ShowAmplifier(group);
}

}  // namespace

bool Initialize_ShowPulsed() {
  if (WriteFlags_ShowPulsed[0] == 0) SetDefaultFlags(WriteFlags_ShowPulsed);
  return Open_PlainDialog(Dialog_ShowPulsed, Items, "Parameters", "Parameters", Settings_Setup.ShowParamLeft,
                          Settings_Setup.ShowParamTop, Width, Height, false);
}

void Shutdown_ShowPulsed() { Shutdown_ModDialog(&Dialog_ShowPulsed); }
