/*
 * Reads and writes a Zento 70's identification and scale records in its EEPROMs through the
 * VornEEPROM routines. Every access first turns the selection off and pauses. Reads go through the
 * EEPROM port, and writes through the register port. The version read tries the paged EEPROM, then
 * the text EEPROM, and records which answered as the EEPROM kind in the active state and both
 * copies. Scale records are staged in Z7Files' shared buffer and carry a byte-sum checksum. A
 * byte-order flag tells the reader whether to swap.
 */
#include "potentiostat/Z7EEPROM.h"

#include <cstring>

#include "daq/VornBoards.h"
#include "daq/VornEEPROM.h"
#include "platform/sys/SysServices.h"
#include "potentiostat/Z7Files.h"
#include "potentiostat/Z7Init.h"
#include "potentiostat/Z7Scale.h"
#include "potentiostat/Z7Set.h"
#include "potentiostat/ZentoTypes.h"
#include "runtime/RealTime.h"
#include "runtime/TermIO.h"

namespace {

constexpr int32_t LineKind = 1;
constexpr int32_t PageSize = 256;
constexpr char VersionID[] = "EEPROM_ZN";
constexpr char ScaleID[] = "ZN_ScaleID";
// Offsets inside the scale record's header. The header ends before the image at
// ScaleImageAt_Z7EEPROM.
constexpr uint32_t ChecksumAt = 16;
constexpr uint32_t DateAt = 20;
constexpr uint32_t FlagAt = 44;

int32_t ReadChannel() { return State_ZentoTypes.EEPROMPort; }
int32_t WriteChannel() { return State_ZentoTypes.RegisterPort; }

// The active state and both per-amplifier copies are kept in agreement.
void SetKind(uint8_t kind) {
  State_ZentoTypes.Z7.EEPROMKind = kind;
  States_ZentoTypes[0].Z7.EEPROMKind = kind;
  States_ZentoTypes[1].Z7.EEPROMKind = kind;
}

// Every access starts with the selection off and a pause.
void Prepare() {
  EEPROMSelect_Z7Set(false);
  Wait_VornBoards(0.05);
}

uint32_t Sum(const uint8_t* data, int32_t n) {
  uint32_t sum = 0;
  for (int32_t i = 0; i < n; ++i) sum += data[i];
  return sum;
}

void PutCard32(uint8_t* at, uint32_t v) { std::memcpy(at, &v, 4); }

}  // namespace

bool IsReadTarget_Z7EEPROM() { return State_ZentoTypes.Z7.EEPROMKind == 2 && !ScaleFromDisk_Z7Init; }

bool IsWriteTarget_Z7EEPROM() { return State_ZentoTypes.Z7.EEPROMKind == 2; }

bool ReadVersion_Z7EEPROM(StringRef text) {
  Prepare();
  bool ok = false;
  uint8_t page[PageSize] = {};
  char message[256] = {};
  SetKind(2);
  // The page must begin with the 9 characters of VersionID. The identification is bytes 16..24,
  // and id keeps a terminator after them.
  if (ReadPagesFromEEPROM_VornEEPROM(0, page, PageSize, EEPROMSelect_Z7Set, LineKind, ReadChannel(),
                                     WriteChannel(), message) &&
      std::memcmp(page, VersionID, 9) == 0) {
    char id[10] = {};
    std::memcpy(id, page + 16, 9);
    Assign_Strings(text, id);
    ok = true;
  }
  // Falls back to the small EEPROM as kind 1.
  if (!ok) {
    SetKind(1);
    Prepare();
    ok = ReadVersionString_VornEEPROM(text, EEPROMSelect_Z7Set, true, LineKind, ReadChannel(), WriteChannel());
  }
  if (!ok) {
    SetKind(0);
    // Any other VornEEPROM error becomes error 20.
    switch (Error_VornEEPROM) {
      case NotReady_VornEEPROM: Error_ZentoTypes = Timeout_ZentoTypes; break;
      case CacheMisuse_VornEEPROM: Error_ZentoTypes = EEPROMCache_ZentoTypes; break;
      case NotOpen_VornEEPROM: Error_ZentoTypes = BoardNotInitialized_ZentoTypes; break;
      default: Error_ZentoTypes = 20; break;
    }
  }
  return ok;
}

bool WriteVersion_Z7EEPROM(ConstStringRef text, bool large) {
  if (!large) {
    SetKind(1);
    Prepare();
    return WriteStringToEEPROM_VornEEPROM(text, EEPROMSelect_Z7Set, true, true, LineKind, ReadChannel(),
                                          WriteChannel());
  }
  SetKind(2);
  const int32_t n = Length_Strings(text);
  // The text must fit both the 9 bytes of the field and the caller's string. For example,
  // "123456A" has length 7 and passes.
  if (n > 9 || n > text.High + 1) {
    WriteString_TermIO("Zento70: Version string too long");
    WriteLn_TermIO();
    return false;
  }
  // The page is zeroed, so bytes 9..15 and the unused tail read as 0. VersionID goes in without
  // its terminator.
  uint8_t page[PageSize] = {};
  std::memcpy(page, VersionID, sizeof VersionID - 1);
  std::memcpy(page + 16, text.Chars, size_t(n));
  Prepare();
  char message[256] = {};
  if (WritePagesToEEPROM_VornEEPROM(0, page, PageSize, EEPROMSelect_Z7Set, LineKind, ReadChannel(),
                                    WriteChannel(), message))
    return true;
  WriteString_TermIO("Writing version to large EEPROM failed: ");
  WriteString_TermIO(message);
  WriteLn_TermIO();
  return false;
}

bool ReadScale_Z7EEPROM(StringRef message) {
  uint8_t* buffer = GetBufferAdr_Z7Files();
  Prepare();
  if (!ReadPagesFromEEPROM_VornEEPROM(ScalePage_Z7EEPROM, buffer, ScaleRecordSize_Z7EEPROM, EEPROMSelect_Z7Set,
                                      LineKind, ReadChannel(), WriteChannel(), message)) {
    Insert_Strings(message, "Scale: ", 0);
    return false;
  }
  const uint8_t flag = buffer[FlagAt];
  // A never-written record is reported before the ID test.
  if (flag == EmptyFlag_Z7EEPROM) {
    Assign_Strings(message, "Zento70: Reading Scale from EEPROM failed, is empty");
    return false;
  }
  // A nonzero flag marks a little-endian writer. Flag 1 read on a little-endian host therefore
  // gives no swap.
  const bool swap = (flag != 0) != IsLittleEndian();
  // The compare includes ScaleID's terminator, as WriteScale_Z7EEPROM stores it.
  if (std::memcmp(buffer, ScaleID, sizeof ScaleID) != 0) {
    Assign_Strings(message, "Zento70: Reading Scale from EEPROM failed, not a scale record.");
    return false;
  }
  uint32_t checksum = 0;
  std::memcpy(&checksum, buffer + ChecksumAt, 4);
  if (swap) checksum = __builtin_bswap32(checksum);
  // The field is zeroed before summing, as it was when the sum was made, so the sum covers all
  // 1024 bytes.
  PutCard32(buffer + ChecksumAt, 0);
  if (Sum(buffer, ScaleRecordSize_Z7EEPROM) != checksum) {
    Assign_Strings(message, "Zento70: Reading Scale from EEPROM failed, CRC error");
    return false;
  }
  // Slot 0 is the first amplifier and slot 1 the ring. FileToScale_Z7Files picks the matching half
  // of the buffer by the same state.
  const int32_t active = State_ZentoTypes.IsSecondAmpl ? 1 : 0;
  FileToScale_Z7Files(buffer + ScaleImageAt_Z7EEPROM, Scales_Z7Scale[active], swap);
  Scale_Z7Scale = Scales_Z7Scale[active];
  return true;
}

bool WriteScale_Z7EEPROM(StringRef message) {
  uint8_t* buffer = GetBufferAdr_Z7Files();
  const bool two = State_ZentoTypes.HasSecondAmpl;
  // The current scale is stored in its slot first, so the file holds both amplifiers' latest
  // values.
  if (two) Scales_Z7Scale[State_ZentoTypes.IsSecondAmpl ? 1 : 0] = Scale_Z7Scale;
  std::memset(buffer, 0, ScaleRecordSize_Z7EEPROM);
  // The image goes first: the header's buffer is the same.
  ScaleToFile_Z7Files(two ? Scales_Z7Scale[0] : Scale_Z7Scale, buffer + ScaleImageAt_Z7EEPROM);
  // ScaleID (11 bytes at 0), the date (24 bytes from 20) and the flag at 44 all lie before the
  // image at 64.
  std::memcpy(buffer, ScaleID, sizeof ScaleID);
  char date[24] = {};
  ToAltDate_RealTime(GetTime_RealTime(), date, true, false);
  std::memcpy(buffer + DateAt, date, sizeof date);
  buffer[FlagAt] = IsLittleEndian() ? 1 : 0;
  // The field is zeroed, then the sum over the whole record is written into it, which is what the
  // reader checks.
  PutCard32(buffer + ChecksumAt, 0);
  PutCard32(buffer + ChecksumAt, Sum(buffer, ScaleRecordSize_Z7EEPROM));
  Prepare();
  return WritePagesToEEPROM_VornEEPROM(ScalePage_Z7EEPROM, buffer, ScaleRecordSize_Z7EEPROM, EEPROMSelect_Z7Set,
                                       LineKind, ReadChannel(), WriteChannel(), message);
}
