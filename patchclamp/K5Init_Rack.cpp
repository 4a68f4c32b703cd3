#include <cstring>

#include "daq/Brio.h"
#include "daq/BrioBase.h"
#include "daq/Tavi44Interface.h"
#include "daq/VornBoards.h"
#include "daq/VornEEPROM.h"
#include "patchclamp/K5Base.h"
#include "patchclamp/K5Error.h"
#include "patchclamp/K5Init.h"
#include "patchclamp/K5Panel.h"
#include "patchclamp/K5Set.h"
#include "patchclamp/K5Types.h"
#include "runtime/Strings.h"
#include "storage/TellTaleFile.h"

namespace {

// The rack's version string from its extension EEPROM (or, while the
// protocol is on, from the marker file that stands in for it).
bool ReadRackString(StringRef text, bool secondRack)
{
  if (secondRack || AmplKind_K5Base < 2) InitTaviExtBoard_VornBoards(secondRack ? 12 : 9);
  if (DoProtocol_VornBoards) return FirstLine_TellTaleFile("Tavi900Version.On", text);
  K5State& s = State_K5Types;
  const uint16_t eepromPort = s.EEPROMPort, commandPort = s.CommandPort;
  // The rack is asked before any amplifier has answered, so its words go out
  // whether or not the amplifier's have been switched on yet.
  const bool strobe = SendToHardware_K5Set;
  SendToHardware_K5Set = true;
  if (secondRack) s.EEPROMPort = 20, s.CommandPort = 12;
  K5BoardLatch_K5Set(8);
  if (secondRack) SetSecondKovaPort_Brio(true);
  // A rack that did not answer at once gets one more try.
  bool ok = false;
  for (int32_t attempt = 0; attempt < 2 && !ok; ++attempt) {
    Error_VornEEPROM = 0;
    ok = ReadVersionString_VornEEPROM(text, ExtensionEEPROMSelect_K5Set, false, 0, s.EEPROMPort, s.CommandPort);
  }
  if (secondRack) SetSecondKovaPort_Brio(false);
  SetK5BoardLatch_K5Panel(s.ActiveBoard);
  s.EEPROMPort = eepromPort, s.CommandPort = commandPort;
  SendToHardware_K5Set = strobe;
  return ok;
}

const char* RackName(uint8_t adBoard)
{
  switch (adBoard) {
    case Tavi900_Brio: return "Tavi 900";
    case Tavi44_Brio: return "Tavi 4+4";
    default: return "unknown";
  }
}

void UpdateRemap(bool secondRack)
{
  (secondRack ? RemapRack2_K5Base : RemapRack1_K5Base) = false;
  SetRemap_Brio(RemapRack1_K5Base, RemapRack2_K5Base);
}

}  // namespace

bool ReadExtEEPROM_K5Init(StringRef text, bool secondRack, bool report)
{
  Clear_Strings(text);
  if (ADBoard_K5Base == Tavi44_Brio) {
    // The unit's serial carries the rack's letter as a digit after it.
    char serial[80] = {};
    GetUnitSerialNumber_Tavi44Interface(secondRack ? 2 : 1, serial);
    const bool ok = Length_Strings(serial) >= 8 && serial[7] >= '0' && serial[7] <= '9';
    if (ok) {
      serial[6] = char('A' + (serial[7] - '0'));
      serial[7] = 0;
      Assign_Strings(text, serial);
    }
    UpdateRemap(secondRack);
    return ok;
  }
  // A serial of 0 is a rack that did not give one.
  if (ADBoard_K5Base == Tavi900_Brio && GetBrio900SerialNumber_Brio(secondRack, text) &&
      std::strpbrk(text.Chars, "123456789") != nullptr)
    return true;
  Clear_Strings(text);
  char line[80] = {};
  const char* failure = nullptr;
  if (!ReadRackString(line, secondRack)) {
    failure = " error: initialization failed. ";
  } else {
    const int32_t length = Length_Strings(line);
    if (length == 0) {
      failure = " error: error reading version. ";
    } else if (length != 7) {
      Error_K5Error = 7;
      failure = " error: version string faulty (1). ";
    } else if (line[0] != '9' || line[1] != '0') {
      Error_K5Error = 8;
      failure = " error: version string faulty (2). ";
    } else if (line[6] != 'A') {
      Error_K5Error = 14;
      failure = " error: unknown version. ";
    }
  }
  if (failure == nullptr) {
    Assign_Strings(text, line);
  } else if (report) {
    Assign_Strings(StringRef(ErrorText_BrioBase, 255), ConstStringRef(RackName(ADBoard_K5Base), 31));
    Concat_Strings(StringRef(ErrorText_BrioBase, 255), ConstStringRef(failure, 63));
    WriteError_Brio();
  }
  UpdateRemap(secondRack);
  return failure == nullptr;
}

bool IsTaviBoard_K5Init(bool secondRack, bool report)
{
  char* version = secondRack ? ExtEEPROMVersion2_K5Base : ExtEEPROMVersion1_K5Base;
  return ReadExtEEPROM_K5Init(StringRef(version, 15), secondRack, report);
}

uint8_t ActivateNextBoard_K5Init(uint8_t board)
{
  K5State& s = State_K5Types;
  ++board;
  if (board >= 8) return 8;
  bool provisional = false;
  if (board >= K5Boards_K5Base) {
    const bool rack = ADBoard_K5Base == Tavi900_Brio || ADBoard_K5Base == Tavi44_Brio;
    const bool probe = (rack && NumberAdcChannels_BrioBase > 8) || EmulateZededi_K5Base;
    if (!probe || !AllowSecondRack_K5Base || SecondRackBoards_K5Base > 0) {
      if (!probe) SecondRackBoards_K5Base = 0;
      return 8;
    }
    SecondRackBoards_K5Base = 1;
    if (ADBoard_K5Base == Tavi900_Brio) RemapRack2_K5Base = true;
    ++K5Boards_K5Base;
    s.K5Boards = int16_t(K5Boards_K5Base);
    SetRemap_Brio(RemapRack1_K5Base, RemapRack2_K5Base);
    provisional = true;
  }
  auto withdraw = [&s]() {
    SecondRackBoards_K5Base = 0;
    K5Boards_K5Base = FirstRackBoards_K5Base;
    s.K5Boards = int16_t(K5Boards_K5Base);
  };
  SetK5Board_K5Panel(board);
  FillAdcAndDac_K5Panel(s);
  if (s.ActiveBoard != board) {
    if (provisional) withdraw();
    Error_K5Error = 27;
    return 8;
  }
  InitHardware_K5Init();
  if (!provisional) return board;
  if (MuxGainResponding_K5Init()) return board;
  // No amplifier behind the second rack: the walk ends on rack 1, and the
  // rack's own identity is kept for the record.
  Error_K5Error = 0;
  withdraw();
  RemapRack2_K5Base = false;
  SetRemap_Brio(RemapRack1_K5Base, RemapRack2_K5Base);
  SetK5Board_K5Panel(0);
  IsTaviBoard_K5Init(true, false);
  return 8;
}
