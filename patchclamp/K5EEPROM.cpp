/*
 * Reads and writes the calibration records in the amplifier's EEPROM: each access latches the
 * active board, opens the EEPROM data path, moves pages through the shared FileBuffer_K5Init and
 * closes the path again. A record is a 32-byte header (ID, byte sum at offset 16, writer's byte
 * order at offset 20) and data that the K5ScaleFiles routines encode or decode through the Bytes
 * procedures. ReadVersion_K5EEPROM sets EEPROMKind, which the two target checks test.
 */
#include "patchclamp/K5EEPROM.h"

#include <bit>
#include <cstring>

#include "daq/VornBoards.h"
#include "daq/VornEEPROM.h"
#include "patchclamp/K5Base.h"
#include "patchclamp/K5Init.h"
#include "patchclamp/K5Panel.h"
#include "patchclamp/K5ScaleFiles.h"
#include "patchclamp/K5Set.h"
#include "patchclamp/K5Types.h"
#include "runtime/Bytes.h"
#include "storage/GLP.h"

namespace {

// The byte-order flag stored at offset 20: 1 on a little-endian host, else 0.
constexpr uint8_t HostOrder = std::endian::native == std::endian::little ? 1 : 0;

uint32_t ByteSum(const uint8_t* buffer, int32_t size)
{
  // Bytes 16..19 hold the sum itself and are skipped: a 4096-byte record adds bytes 0..15 and
  // 20..4095, the order flag included.
  uint32_t sum = 0;
  for (int32_t i = 0; i < size; ++i)
    if (i < 16 || i >= 20) sum += buffer[i];
  return sum;
}

void WriteHeader(uint8_t* buffer, const char* id, int32_t size)
{
  // Runs after the data area is filled, since the sum covers the whole record; the clear touches
  // only the 32 header bytes.
  std::memset(buffer, 0, 32);
  std::memcpy(buffer, id, std::strlen(id));
  buffer[20] = HostOrder;
  uint32_t sum = ByteSum(buffer, size);
  std::memcpy(buffer + 16, &sum, 4);
}

// Checks the header; swapped tells the writer's order differs from ours.
bool CheckRecord(const uint8_t* buffer, int32_t size, const char* id, uint8_t empty, const char* what,
                 bool& swapped, StringRef message)
{
  // The empty marker is tested first; then the ID with its terminating zero, so a longer ID with
  // the same prefix fails; the sum last.
  if (buffer[20] == empty) {
    Assign_Strings(message, ConstStringRef(what, 255));
    Concat_Strings(message, "is empty");
    return false;
  }
  swapped = buffer[20] != HostOrder;
  if (std::memcmp(buffer, id, std::strlen(id) + 1) != 0) {
    Assign_Strings(message, ConstStringRef(what, 255));
    Concat_Strings(message, std::strcmp(id, "KovaScaleID") == 0 ? "not a scale record." : "not a CFast record.");
    return false;
  }
  uint32_t stored = 0;
  std::memcpy(&stored, buffer + 16, 4);
  // A writer of the other byte order stored its sum swapped; a byte sum is the same in either
  // order.
  if (swapped) stored = __builtin_bswap32(stored);
  if (stored != ByteSum(buffer, size)) {
    Assign_Strings(message, ConstStringRef(what, 255));
    Concat_Strings(message, "CRC error");
    return false;
  }
  return true;
}

// The board's position within its rack: board 6 gives 2.
int32_t BoardInRack() { return GetBoardToSet_K5Panel(State_K5Types.ActiveBoard) & 3; }

void Connect()
{
  SetK5BoardLatch_K5Panel(State_K5Types.ActiveBoard);
  EEPROMDataPath_K5Set(true);
  EEPROMSelect_K5Set(false);
  Wait_VornBoards(0.05);
}

void Disconnect()
{
  SetK5BoardLatch_K5Panel(State_K5Types.ActiveBoard);
  EEPROMDataPath_K5Set(false);
  FlushCache_VornBoards();
}

bool ReadPages(int32_t page, int32_t size, StringRef message)
{
  Connect();
  const K5State& s = State_K5Types;
  // Disconnect follows whether or not the transfer worked, so a failure never leaves the data path
  // open.
  const bool ok = ReadPagesFromEEPROM_VornEEPROM(page, FileBuffer_K5Init, size, EEPROMSelect_K5Set, 0,
                                                 s.EEPROMPort, s.CommandPort, message);
  Disconnect();
  return ok;
}

bool WritePages(int32_t page, int32_t size, StringRef message)
{
  Connect();
  const K5State& s = State_K5Types;
  const bool ok = WritePagesToEEPROM_VornEEPROM(page, FileBuffer_K5Init, size, EEPROMSelect_K5Set, 0,
                                                s.EEPROMPort, s.CommandPort, message);
  Disconnect();
  return ok;
}

void Prefix(StringRef message, const char* prefix)
{
  // Built in a local buffer because message is both source and target.
  char text[256] = {};
  Assign_Strings(text, ConstStringRef(prefix, 255));
  Concat_Strings(text, message);
  Assign_Strings(message, text);
}

}  // namespace

// Board 2 starts its scale record at page 116, or 260 with the doubled reference; its C-fast
// record at page 132.
int32_t ScalePage_K5EEPROM(int32_t board, bool vrefX2) { return vrefX2 ? 16 * board + 228 : 56 * board + 4; }
int32_t CFastPage_K5EEPROM(int32_t board) { return 56 * board + 20; }

void ScaleToRecord_K5EEPROM(K5ScaleRecord& record, uint8_t* buffer)
{
  std::memset(buffer, 0, ScaleRecordSize_K5EEPROM);
  InitProcs_Bytes(buffer + RecordData_K5EEPROM, 2);
  ProcessScaleRecord_K5ScaleFiles(record, ScaleData_K5ScaleFiles, false, false, true);
  InitModule_Bytes();
  WriteHeader(buffer, "KovaScaleID", ScaleRecordSize_K5EEPROM);
}

void CFastToRecord_K5EEPROM(K5CFastTable& table, uint8_t* buffer)
{
  std::memset(buffer, 0, CFastRecordSize_K5EEPROM);
  InitProcs_Bytes(buffer + RecordData_K5EEPROM, 2);
  ProcessCFastRecord_K5ScaleFiles(0, table, CFastValues_K5Auto);
  InitModule_Bytes();
  WriteHeader(buffer, "KovaCFastID", CFastRecordSize_K5EEPROM);
}

bool RecordToScale_K5EEPROM(const uint8_t* buffer, K5ScaleRecord& record, StringRef message)
{
  bool swapped = false;
  if (!CheckRecord(buffer, ScaleRecordSize_K5EEPROM, "KovaScaleID", EmptyScale_K5EEPROM,
                   "Reading Scale from EEPROM failed: ", swapped, message))
    return false;
  K5ScaleRecord read;
  std::memset(&read, 0, sizeof read);
  // The argument is 1 when the writer's order differs from ours; fields are decoded into a zeroed
  // local that replaces record only at the end.
  InitProcs_Bytes(const_cast<uint8_t*>(buffer) + RecordData_K5EEPROM, swapped ? 1 : 0);
  ProcessScaleRecord_K5ScaleFiles(read, ScaleData_K5ScaleFiles, true, false, true);
  InitModule_Bytes();
  if (!(read.CalibDate[2] == '-' && read.CalibDate[6] == '-')) Clear_Strings(read.CalibDate);
  record = read;
  return true;
}

bool RecordToCFast_K5EEPROM(const uint8_t* buffer, K5CFastTable& table, StringRef message)
{
  bool swapped = false;
  if (!CheckRecord(buffer, CFastRecordSize_K5EEPROM, "KovaCFastID", EmptyCFast_K5EEPROM,
                   "Reading CFast table from EEPROM failed: ", swapped, message))
    return false;
  std::memset(&table, 0, sizeof table);
  InitProcs_Bytes(const_cast<uint8_t*>(buffer) + RecordData_K5EEPROM, swapped ? 1 : 0);
  ProcessCFastRecord_K5ScaleFiles(0, table, CFastValues_K5Auto);
  InitModule_Bytes();
  return true;
}

bool ReadVersion_K5EEPROM(StringRef text)
{
  K5State& s = State_K5Types;
  char message[256] = {};
  s.EEPROMKind = 2;
  // The large EEPROM is recognized by "EEPROM_Kova" at the start of page 0; the version is the 9
  // bytes from offset 16, ended by the tenth, zero byte.
  if (ReadPages(0, 256, message) && std::memcmp(FileBuffer_K5Init, "EEPROM_Kova", 11) == 0) {
    char version[10] = {};
    std::memcpy(version, FileBuffer_K5Init + 16, 9);
    Assign_Strings(text, version);
    return true;
  }
  // Otherwise kind 1 when the version string reads the other way, and 0 when neither works, which
  // makes both target checks FALSE.
  s.EEPROMKind = 1;
  Connect();
  const bool ok =
      ReadVersionString_VornEEPROM(text, EEPROMSelect_K5Set, false, 0, s.EEPROMPort, s.CommandPort);
  Disconnect();
  if (ok) return true;
  s.EEPROMKind = 0;
  return false;
}

bool ReadScale_K5EEPROM(StringRef message)
{
  Clear_Strings(message);
  const bool vrefX2 = State_K5Types.VrefX2 || ForceVrefX2_K5Base;
  if (!ReadPages(ScalePage_K5EEPROM(BoardInRack(), vrefX2), ScaleRecordSize_K5EEPROM, message)) {
    Prefix(message, "Scale: ");
    return false;
  }
  K5ScaleRecord read;
  if (!RecordToScale_K5EEPROM(FileBuffer_K5Init, read, message)) return false;
  // Scale_K5Scale is replaced before the expiry check, so an expired record stays loaded while
  // ScaleFileLoaded_K5Init stays unset and FALSE is returned.
  Scale_K5Scale = read;
  // A record without date keeps it empty: the report asks for a new
  // calibration, and a read never writes to the amplifier.
  if (Enforce_GLP && Scale_K5Scale.CalibDate[0] != 0) {
    double age = 0;
    if (!CheckExpiration_GLP(Scale_K5Scale.CalibDate, age)) {
      Assign_Strings(message, "Calibration expired");
      return false;
    }
  }
  ScaleFileLoaded_K5Init = true;
  return true;
}

bool ReadCFast_K5EEPROM(StringRef message)
{
  Clear_Strings(message);
  if (!ReadPages(CFastPage_K5EEPROM(BoardInRack()), CFastRecordSize_K5EEPROM, message)) {
    Prefix(message, "CFast table: ");
    return false;
  }
  K5CFastTable read;
  if (!RecordToCFast_K5EEPROM(FileBuffer_K5Init, read, message)) return false;
  CFastTable_K5Auto = read;
  CFastFileLoaded_K5Init = true;
  return true;
}

bool WriteScale_K5EEPROM(StringRef message)
{
  Clear_Strings(message);
  ScaleToRecord_K5EEPROM(Scale_K5Scale, FileBuffer_K5Init);
  const bool vrefX2 = State_K5Types.VrefX2 || ForceVrefX2_K5Base;
  return WritePages(ScalePage_K5EEPROM(BoardInRack(), vrefX2), ScaleRecordSize_K5EEPROM, message);
}

bool WriteCFast_K5EEPROM(StringRef message)
{
  Clear_Strings(message);
  CFastToRecord_K5EEPROM(CFastTable_K5Auto, FileBuffer_K5Init);
  return WritePages(CFastPage_K5EEPROM(BoardInRack()), CFastRecordSize_K5EEPROM, message);
}

bool IsReadTarget_K5EEPROM()
{
  return State_K5Types.EEPROMKind == 2 && State_K5Types.SelectorPosition == 0 && !ScaleFromDisk_K5Base;
}

// Unlike reads, writes ignore ScaleFromDisk_K5Base, so the EEPROM can be written while scales come
// from disk.
bool IsWriteTarget_K5EEPROM() { return State_K5Types.EEPROMKind == 2 && State_K5Types.SelectorPosition == 0; }
