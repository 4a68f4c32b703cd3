/*
 * Drives the amplifiers' serial EEPROMs bit by bit. Each transaction is a list of line words
 * collected in CacheOut and output as one stimulus through PolyStimAndSample_Brio, while
 * ReadChannel is sampled into CacheIn. SetAcqInterval first picks the board's data bit, line bits
 * and read offset. InitSendCache then opens a collection, SetEEPROMLines appends to it, and
 * SendToEEPROM sends and closes it. Page and digital-input string bytes are decoded afterwards
 * from CacheIn; clipping-path bytes are read one bit per transaction from the clipping flag.
 * Error_VornEEPROM is sticky: once set, line, send and ready calls do nothing until an entry point
 * resets it to 0.
 */
#include "daq/VornEEPROM.h"

#include <algorithm>
#include <cstring>
#include <span>

#include "appenv/Mouse.h"
#include "daq/ADMeasure.h"
#include "daq/Brio.h"
#include "daq/BrioBase.h"
#include "daq/VornBoards.h"
#include "platform/sys/SysServices.h"
#include "runtime/TermIO.h"

// Set by the first failing step: SetEEPROMLines, SendToEEPROM and WaitUntilHigh return at once
// while it is nonzero.
uint8_t Error_VornEEPROM = 0;

namespace {

constexpr uint16_t FixedBit = 0x4000;
// Added only while data-out comes back through the clipping flag (UseDigitalIn false).
constexpr uint16_t ClipMark = 0x8000;
// Chip-select bit of the small EEPROM's words; it is bit 10, the bit SendToKova5Port_VornBoards
// clears with maskChipSelect.
constexpr uint16_t CS = 0x0400;
constexpr uint16_t Zero = 0;  // [0]: only the fixed bits
constexpr double SelectWait = 0.001;
constexpr double WriteCycleWait = 0.006;
constexpr double LevelWait = 0.01;
// WaitUntilHigh gives up when data-out is not high this many seconds after it started.
constexpr double ReadyTimeout = 0.1;
// Page p of the large EEPROM starts at byte address 256·p.
constexpr int32_t PageSize = 256;
constexpr int32_t SmallSize = 128;
// A string is written to addresses 0..len with len at most 127, so it stays within SmallSize.
constexpr int32_t MaxStringBytes = 127;

// Oscilloscope triggers on the first word of a large-EEPROM transaction.
constexpr uint16_t TriggerWriteEnable = 1 << 2;
constexpr uint16_t TriggerWrite = 1 << 4;
constexpr uint16_t TriggerWriteDisable = 1 << 3;
constexpr uint16_t TriggerRead = 1 << 5;

int16_t CacheOut[CacheSize_VornEEPROM];
int16_t CacheIn[CacheSize_VornEEPROM];
// Samples collected so far; every word adds two.
int32_t CacheIndex = 0;
// True while no collection is open: SendToEEPROM sets it and InitSendCache clears it. Appending or
// sending while it is true is CacheMisuse.
bool CacheMode = true;
// Samples skipped before a bit is read: 0 for strings, 1 for pages, and 2 for pages on a Brio-3.
int32_t ReadOffset = 0;
// Whether data-out is bit EEPROM_Bit of ReadChannel's samples; once SetAcqInterval has run it is
// false only on a Brio-2, which reads the clipping flag instead.
bool UseDigitalIn = false;
int32_t ReadChannel = 0;
int32_t WriteChannel = 0;
int32_t EEPROM_Bit = 0;
// Sample interval, s: MinSamplingTime_BrioBase, or 1e-5 on a Brio-2.
double Interval = 1e-5;
uint16_t CLK = 1 << 9;
uint16_t DI = 1 << 8;

// Runs before each public operation. pages chooses the read offset of the paged EEPROM, lineKind 2
// moves clock and data-in to bits 1 and 0, and lineKind 3 reads data-out from bit 14 on any board.
void SetAcqInterval(int32_t lineKind, int32_t readChannel, int32_t writeChannel, bool pages)
{
  UseDigitalIn = true;
  CLK = 1 << 9;
  DI = 1 << 8;
  Interval = MinSamplingTime_BrioBase;
  ReadOffset = pages ? 1 : 0;
  switch (GetBoardType_Brio()) {
    case Brio2_Brio:
      UseDigitalIn = false;
      EEPROM_Bit = 0;
      Interval = 1e-5;
      break;
    case Brio3_Brio:
      EEPROM_Bit = 15;
      if (pages) ReadOffset = 2;
      break;
    case Tavi900_Brio: EEPROM_Bit = 1; break;
    case Tavi44_Brio: EEPROM_Bit = 12; break;
    default: EEPROM_Bit = 0; break;
  }
  if (lineKind == 2) {
    CLK = 1 << 1;
    DI = 1 << 0;
  }
  if (lineKind == 3) EEPROM_Bit = 14;
  ReadChannel = readChannel;
  WriteChannel = writeChannel;
}

void InitSendCache()
{
  CacheIndex = 0;
  CacheMode = false;
}

void SetEEPROMLines(uint16_t word)
{
  if (Error_VornEEPROM != 0) return;
  // Each word is held for two samples, so a bit of Set8Bits or Cell takes four. A full page write
  // needs 2 + 32 + 96 + 256·32 + 2 = 8324 of the 8352 slots.
  if (CacheMode || CacheIndex + 2 > CacheSize_VornEEPROM) {
    Error_VornEEPROM = CacheMisuse_VornEEPROM;
    return;
  }
  word |= FixedBit;
  if (!UseDigitalIn) word |= ClipMark;
  CacheOut[CacheIndex++] = int16_t(word);
  CacheOut[CacheIndex++] = int16_t(word);
}

void SendToEEPROM()
{
  if (Error_VornEEPROM != 0) return;
  if (CacheIndex == 0 || CacheMode) {
    Error_VornEEPROM = CacheMisuse_VornEEPROM;
    return;
  }
  if (Status_Brio() == Closed_Brio) {
    Error_VornEEPROM = NotOpen_VornEEPROM;
    return;
  }
  const uint16_t dacList[1] = {uint16_t(WriteChannel)};
  const uint16_t adcList[1] = {uint16_t(ReadChannel)};
  int16_t* dacBuffers[1] = {CacheOut};
  int16_t* adcBuffers[1] = {CacheIn};
  double interval = Interval;
  if (!PolyStimAndSample_Brio(1, 1, CacheIndex, CacheIndex, ModeDacOn_Brio, dacList, adcList, interval, dacBuffers,
                              adcBuffers))
    Error_VornEEPROM = TransferFailed_VornEEPROM;
  // Closed even after a failed transfer, so the next transaction must start with InitSendCache.
  CacheMode = true;
}

// Calls the select procedure if one is given, then always waits; the wait flushes the command-port
// cache, so the select words are out before the next transaction.
void Select(SelectProc_VornEEPROM select, bool on, double wait = SelectWait)
{
  if (select != nullptr) select(on);
  Wait_VornBoards(wait);
}

bool Bit(int32_t sample) { return (uint16_t(CacheIn[sample]) >> EEPROM_Bit & 1) != 0; }

// Byte k of the data clocked in from the cache position start on.
uint8_t DecodeByte(int32_t start, int32_t k)
{
  uint8_t value = 0;
  // Most significant bit first, four samples per bit: bit b of byte k is at start + 4·(8k + 7 −
  // b). For example, byte 1's bit 7 is at start + 32 and its bit 0 at start + 60.
  for (int32_t b = 7; b >= 0; --b)
    if (Bit(start + 4 * (8 * k + 7 - b))) value |= uint8_t(1 << b);
  return value;
}

// ---- large EEPROM ----

void StartLarge(uint16_t trigger)
{
  InitSendCache();
  // The first word is the scope trigger only above test level 2; otherwise every line stays low.
  SetEEPROMLines(TestWriteMode_ADMeasure > 2 ? trigger : Zero);
}

void Set8Bits(uint8_t b)
{
  // For each bit the data level is set first and then held while the clock rises.
  for (int32_t bit = 7; bit >= 0; --bit) {
    if ((b >> bit & 1) != 0) {
      SetEEPROMLines(DI);
      SetEEPROMLines(uint16_t(DI | CLK));
    } else {
      SetEEPROMLines(Zero);
      SetEEPROMLines(CLK);
    }
  }
}

void SetAddress(int32_t address)
{
  // The address goes out as 24 bits, high byte first; any higher bits are dropped.
  Set8Bits(uint8_t(address >> 16));
  Set8Bits(uint8_t(address >> 8));
  Set8Bits(uint8_t(address));
}

bool CheckPage(int32_t address, int32_t size)
{
  // Accepts only page-aligned addresses and sizes from 0 to 256 bytes; a size of 0 passes.
  if ((address & 255) != 0) {
    Error_VornEEPROM = BadAddress_VornEEPROM;
    return false;
  }
  if (size > PageSize || size < 0) {
    Error_VornEEPROM = PageTooLarge_VornEEPROM;
    return false;
  }
  return true;
}

void ShowReadOffsets(int32_t dataStart)
{
  // Test output: the first byte of the page decoded at offsets −4 to 4 around ReadOffset, skipping
  // offsets that would read outside the collection.
  WriteString_TermIO("EEPROM page:");
  for (int32_t offset = -4; offset <= 4; ++offset) {
    const int32_t start = dataStart + ReadOffset + offset;
    if (start < 0 || start + 32 > CacheIndex) continue;
    WriteInt_TermIO(offset, 5);
    WriteString_TermIO(":");
    WriteInt_TermIO(DecodeByte(start, 0), 4);
  }
  WriteLn_TermIO();
}

// ---- small EEPROM, through clipping ----

void Write_One()
{
  // A 1 bit takes five words: data rises, the clock rises with it, then both fall, with CS held
  // throughout.
  SetEEPROMLines(CS);
  SetEEPROMLines(uint16_t(DI | CS));
  SetEEPROMLines(uint16_t(CLK | DI | CS));
  SetEEPROMLines(uint16_t(CLK | CS));
  SetEEPROMLines(CS);
}

void Write_Zero()
{
  SetEEPROMLines(CS);
  SetEEPROMLines(uint16_t(CLK | CS));
  SetEEPROMLines(CS);
}

void WriteBits(uint32_t value, int32_t bits)
{
  for (int32_t b = bits - 1; b >= 0; --b) (value >> b & 1) != 0 ? Write_One() : Write_Zero();
}

void WriteEnable()
{
  // The lines start all low, CS included, before the 10 command bits.
  SetEEPROMLines(Zero);
  WriteBits(0b1001100000, 10);
}

void WriteDisable()
{
  SetEEPROMLines(Zero);
  WriteBits(0b1000000000, 10);
}

bool DataHigh()
{
  // Each test waits at least one LevelWait; the clipping path waits twice when the first flag is
  // set.
  if (UseDigitalIn) {
    Wait_VornBoards(LevelWait);
    return (ReadDigital_Brio(ReadChannel) >> EEPROM_Bit & 1) != 0;
  }
  Wait_VornBoards(LevelWait);
  // Reading clears the flags, so the second read sees only clipping that happened after the first.
  if ((ReadClippingAndClear_Brio() & 1) == 0) return false;
  // A level must persist: a clipping flag alone may be an old one.
  Wait_VornBoards(LevelWait);
  return (ReadClippingAndClear_Brio() & 1) != 0;
}

bool WaitUntilHigh()
{
  if (Error_VornEEPROM != 0) return false;
  const double start = ElapsedSeconds();
  for (;;) {
    if (DataHigh()) return true;
    if (ElapsedSeconds() - start >= ReadyTimeout) {
      Error_VornEEPROM = NotReady_VornEEPROM;
      return false;
    }
  }
}

void EndWriteCycle()
{
  // Writes are disabled only after the ready level is seen; on timeout the error is NotReady and
  // the disable is skipped.
  if (!WaitUntilHigh()) return;
  InitSendCache();
  WriteDisable();
  SetEEPROMLines(Zero);
  SendToEEPROM();
}

// Writes one small-EEPROM byte, reading data-out through clipping. With selectPerByte, the select
// procedure frames the enable and the write commands separately, and toggling it starts the ready
// check. Without it, both commands go out as one transaction ending on CS.
void SendByteToEEPROM_via_clipping(uint8_t value, int32_t address, SelectProc_VornEEPROM select, bool selectPerByte)
{
  if (selectPerByte) Select(select, true);
  InitSendCache();
  WriteEnable();
  SetEEPROMLines(Zero);
  if (selectPerByte) {
    SendToEEPROM();
    Select(select, false);
    Select(select, true);
    InitSendCache();
  }
  // The command bits 101, then the 7-bit address and the data byte, each most significant first.
  WriteBits(0b101, 3);
  WriteBits(uint32_t(address), 7);
  WriteBits(value, 8);
  if (selectPerByte) {
    SendToEEPROM();
    Select(select, false);
    Select(select, true);
  } else {
    // The chip-select bit itself starts the ready check.
    SetEEPROMLines(Zero);
    SetEEPROMLines(CS);
    SendToEEPROM();
  }
  EndWriteCycle();
  if (selectPerByte) Select(select, false);
}

// Each data bit needs its own clock-high transaction followed by a DataHigh test, so one byte
// costs 16 transactions after the command. The result is 0 if any step failed.
uint8_t ReadByteFromEEPROM_via_clipping(int32_t address, SelectProc_VornEEPROM select, bool selectPerByte)
{
  if (Error_VornEEPROM != 0) return 0;
  if (selectPerByte) Select(select, true);
  InitSendCache();
  SetEEPROMLines(Zero);
  WriteBits(0b110, 3);
  WriteBits(uint32_t(address), 7);
  SendToEEPROM();
  uint8_t value = 0;
  for (int32_t b = 7; b >= 0; --b) {
    InitSendCache();
    SetEEPROMLines(CS);
    SetEEPROMLines(uint16_t(CLK | CS));
    SendToEEPROM();
    // After an error DataHigh is not called, and the sticky error makes the remaining transactions
    // no-ops.
    if (Error_VornEEPROM == 0 && DataHigh()) value |= uint8_t(1 << b);
    InitSendCache();
    SetEEPROMLines(uint16_t(CLK | CS));
    SetEEPROMLines(CS);
    SendToEEPROM();
  }
  if (selectPerByte) {
    Select(select, false);
  } else {
    InitSendCache();
    SetEEPROMLines(Zero);
    SendToEEPROM();
  }
  return Error_VornEEPROM == 0 ? value : 0;
}

// ---- small EEPROM, with a digital input ----

// A clock word for each bit, each followed by the level of the next bit.
void ClockedBits(const uint8_t* bits, int32_t n)
{
  for (int32_t i = 0; i < n; ++i) {
    SetEEPROMLines(bits[i] != 0 ? uint16_t(CLK | DI | CS) : uint16_t(CLK | CS));
    // The next bit's level is set while the clock is low, so data is stable at the next rise;
    // after the last bit, data-in goes low.
    SetEEPROMLines(i + 1 < n && bits[i + 1] != 0 ? uint16_t(DI | CS) : CS);
  }
}

// Two words per bit, the same four samples per bit as Set8Bits, so DecodeByte can read responses
// clocked by Cell.
void Cell(bool one)
{
  if (one) {
    SetEEPROMLines(uint16_t(DI | CS));
    SetEEPROMLines(uint16_t(CLK | DI | CS));
  } else {
    SetEEPROMLines(CS);
    SetEEPROMLines(uint16_t(CLK | CS));
  }
}

// Digital-input write in three select-framed transactions: the WriteEnable bits; then start, 0, 1
// with 7 address and 8 data bits; and, after the ready level, 1 followed by nine 0s as in
// WriteDisable. On timeout the last transaction is skipped, but the select is still released.
void SendByteToEEPROM(uint8_t value, int32_t address, SelectProc_VornEEPROM select)
{
  static const uint8_t enable[10] = {1, 0, 0, 1, 1, 0, 0, 0, 0, 0};
  Select(select, true);
  InitSendCache();
  SetEEPROMLines(CS);
  SetEEPROMLines(uint16_t(DI | CS));
  ClockedBits(enable, 10);
  SendToEEPROM();
  Select(select, false);
  Select(select, true);
  InitSendCache();
  SetEEPROMLines(CS);
  SetEEPROMLines(uint16_t(DI | CS));
  SetEEPROMLines(uint16_t(CLK | DI | CS));
  SetEEPROMLines(CS);
  SetEEPROMLines(uint16_t(CLK | CS));
  SetEEPROMLines(uint16_t(DI | CS));
  SetEEPROMLines(uint16_t(CLK | DI | CS));
  for (int32_t b = 6; b >= 0; --b) Cell((address >> b & 1) != 0);
  for (int32_t b = 7; b >= 0; --b) Cell((value >> b & 1) != 0);
  SetEEPROMLines(CS);
  SetEEPROMLines(Zero);
  SendToEEPROM();
  Select(select, false);
  Select(select, true);
  if (WaitUntilHigh()) {
    InitSendCache();
    SetEEPROMLines(CS);
    SetEEPROMLines(uint16_t(DI | CS));
    SetEEPROMLines(uint16_t(CLK | DI | CS));
    SetEEPROMLines(CS);
    for (int32_t i = 0; i < 9; ++i) {
      SetEEPROMLines(uint16_t(CLK | CS));
      SetEEPROMLines(CS);
    }
    SendToEEPROM();
  }
  Select(select, false);
}

void ReadBytesFromEEPROM(uint8_t* bytes, int32_t n)
{
  // One transaction reads n bytes from address 0: 1 1 0, seven address 0s, one clock for the
  // leading 0, then eight clocks per byte. For n = 127 this is 4·(11 + 1016) + 6 = 4114 samples.
  InitSendCache();
  Cell(true);
  Cell(true);
  Cell(false);
  for (int32_t i = 0; i < 7; ++i) Cell(false);
  Cell(false);  // the EEPROM's leading 0 bit
  const int32_t dataStart = CacheIndex;
  for (int32_t i = 0; i < n * 8; ++i) Cell(false);
  SetEEPROMLines(Zero);
  SetEEPROMLines(CLK);
  SetEEPROMLines(Zero);
  SendToEEPROM();
  // After any error every byte is 0.
  for (int32_t k = 0; k < n; ++k) bytes[k] = Error_VornEEPROM == 0 ? DecodeByte(dataStart + ReadOffset, k) : 0;
}

// The cursor shape before a string transfer comes back after it.
struct WaitCursor {
  uint8_t previous = GetCursorShape_Mouse();
  WaitCursor() { SetWaitCursor_Mouse(); }
  ~WaitCursor() { SetCursorShape_Mouse(previous); }
};

bool DoReadStringFromEEPROM(StringRef text, SelectProc_VornEEPROM select, int32_t maxLength, bool selectPerByte,
                            bool stopAtFirstNul, int32_t lineKind, int32_t readChannel, int32_t writeChannel)
{
  Error_VornEEPROM = 0;
  WaitCursor cursor;
  SetAcqInterval(lineKind, readChannel, writeChannel, false);
  const int32_t capacity = text.High + 1;
  // Smallest of the array size, maxLength and 127, and never negative; a 10-char array with
  // maxLength 9 reads 9 bytes.
  int32_t n = std::min({capacity, maxLength, MaxStringBytes});
  if (n < 0) n = 0;
  auto* bytes = reinterpret_cast<uint8_t*>(text.Chars);
  // This path reads all n bytes and cannot stop at a NUL; a terminator is added only if the array
  // has room.
  if (UseDigitalIn) {
    Select(select, true);
    ReadBytesFromEEPROM(bytes, n);
    Select(select, false);
    if (n <= text.High) text.Chars[n] = '\0';
  } else {
    int32_t k = 0;
    for (; k < n; ++k) {
      bytes[k] = ReadByteFromEEPROM_via_clipping(k, select, selectPerByte);
      if (Error_VornEEPROM != 0) break;
      // A 0 byte ends the string when stopAtFirstNul is set, when it is the first byte, or when it
      // follows another 0; the 0 is kept. For ab\0cd\0\0 this stops with k = 7, or k = 3 with
      // stopAtFirstNul.
      if (bytes[k] == 0 && (stopAtFirstNul || k == 0 || bytes[k - 1] == 0)) {
        ++k;
        break;
      }
    }
    // After an error k is the index of the failing byte, so the NUL overwrites it.
    if (k <= text.High) text.Chars[k] = '\0';
    if (!selectPerByte) {
      InitSendCache();
      SetEEPROMLines(Zero);
      SendToEEPROM();
    }
  }
  return Error_VornEEPROM == 0;
}

// Bytes beyond the array read as 0.
uint8_t TextByte(ConstStringRef text, int32_t i) { return i <= text.High ? uint8_t(text.Chars[i]) : 0; }

}  // namespace

void InitModule_VornEEPROM()
{
  Error_VornEEPROM = 0;
  Interval = 1e-5;
  CacheMode = true;
  CacheIndex = 0;
  EEPROM_Bit = 0;
  ReadChannel = 0;
  WriteChannel = 0;
  UseDigitalIn = false;
}

// Three select-framed transactions: command 6; command 2 with the address and the data; then
// command 4. Releasing the select after the data waits WriteCycleWait instead of SelectWait.
bool WritePageToEEPROM_VornEEPROM(int32_t address, const uint8_t* data, int32_t size, SelectProc_VornEEPROM select,
                                  int32_t lineKind, int32_t readChannel, int32_t writeChannel)
{
  Error_VornEEPROM = 0;
  if (!CheckPage(address, size)) return false;
  SetAcqInterval(lineKind, readChannel, writeChannel, true);
  Select(select, true);
  StartLarge(TriggerWriteEnable);
  Set8Bits(6);
  SetEEPROMLines(Zero);
  SendToEEPROM();
  Select(select, false);
  Select(select, true);
  StartLarge(TriggerWrite);
  Set8Bits(2);
  SetAddress(address);
  for (int32_t i = 0; i < size; ++i) Set8Bits(data[i]);
  SetEEPROMLines(Zero);
  SendToEEPROM();
  Select(select, false, WriteCycleWait);
  Select(select, true);
  StartLarge(TriggerWriteDisable);
  Set8Bits(4);
  SetEEPROMLines(Zero);
  SendToEEPROM();
  Select(select, false);
  return Error_VornEEPROM == 0;
}

bool ReadPageFromEEPROM_VornEEPROM(int32_t address, uint8_t* data, int32_t size, SelectProc_VornEEPROM select,
                                   int32_t lineKind, int32_t readChannel, int32_t writeChannel)
{
  Error_VornEEPROM = 0;
  if (!CheckPage(address, size)) return false;
  SetAcqInterval(lineKind, readChannel, writeChannel, true);
  Select(select, true);
  StartLarge(TriggerRead);
  Set8Bits(3);
  SetAddress(address);
  // The zero bytes after the address only supply clocks for the data; their samples start here.
  const int32_t dataStart = CacheIndex;
  for (int32_t i = 0; i < size; ++i) Set8Bits(0);
  SetEEPROMLines(Zero);
  SendToEEPROM();
  Select(select, false);
  if (Error_VornEEPROM != 0) return false;
  if (TestWriteMode_ADMeasure > 2) ShowReadOffsets(dataStart);
  for (int32_t k = 0; k < size; ++k) data[k] = DecodeByte(dataStart + ReadOffset, k);
  return true;
}

bool WritePagesToEEPROM_VornEEPROM(int32_t startPage, const uint8_t* data, int32_t size,
                                   SelectProc_VornEEPROM select, int32_t lineKind, int32_t readChannel,
                                   int32_t writeChannel, StringRef message)
{
  Clear_Strings(message);
  char number[16];
  // Page p goes to byte address 256·p, and the last page may be partial. For example, size 600
  // from page 2 writes 256, 256 and 88 bytes.
  for (int32_t offset = 0, page = startPage; offset < size; offset += PageSize, ++page) {
    const int32_t n = std::min(PageSize, size - offset);
    if (!WritePageToEEPROM_VornEEPROM(PageSize * page, data + offset, n, select, lineKind, readChannel,
                                      writeChannel)) {
      std::snprintf(number, sizeof number, "%d", Error_VornEEPROM);
      Assign_Strings(message, "Writing to EEPROM.failed, error: ");
      Concat_Strings(message, number);
      return false;
    }
  }
  uint8_t page[PageSize];
  // The chip's first read after a write can be stale: one other page is read
  // and dropped before the check.
  if (size <= PageSize)
    ReadPageFromEEPROM_VornEEPROM(startPage > 0 ? 0 : PageSize, page, PageSize, select, lineKind, readChannel,
                                  writeChannel);
  int32_t differences = 0;
  // Every differing byte counts; above test level 2 the first ten are printed, and the eleventh
  // adds an "and more" line.
  for (int32_t offset = 0, p = startPage; offset < size; offset += PageSize, ++p) {
    const int32_t n = std::min(PageSize, size - offset);
    if (!ReadPageFromEEPROM_VornEEPROM(PageSize * p, page, n, select, lineKind, readChannel, writeChannel)) {
      std::snprintf(number, sizeof number, "%d", Error_VornEEPROM);
      Assign_Strings(message, "Reading from EEPROM.failed, error: ");
      Concat_Strings(message, number);
      return false;
    }
    for (int32_t i = 0; i < n; ++i) {
      if (page[i] == data[offset + i]) continue;
      ++differences;
      if (TestWriteMode_ADMeasure <= 2) continue;
      if (differences <= 10) {
        WriteString_TermIO("compare error: ");
        WriteInt_TermIO(i, 4);
        WriteString_TermIO(" -> ");
        WriteInt_TermIO(i + offset, 6);
        WriteString_TermIO(" - ");
        WriteInt_TermIO(data[offset + i], 4);
        WriteString_TermIO(" / ");
        WriteInt_TermIO(page[i], 4);
        WriteLn_TermIO();
      } else if (differences == 11) {
        WriteLine_TermIO("          and more... ");
      }
    }
  }
  if (differences > 0) {
    Error_VornEEPROM = PageDiffers_VornEEPROM;
    Assign_Strings(message, "Content read back is NOT equal to the written one.");
    return false;
  }
  return true;
}

bool ReadPagesFromEEPROM_VornEEPROM(int32_t startPage, uint8_t* data, int32_t size, SelectProc_VornEEPROM select,
                                    int32_t lineKind, int32_t readChannel, int32_t writeChannel, StringRef message)
{
  Clear_Strings(message);
  // The data is zeroed first, so the failed page and the pages after it stay zero.
  if (size > 0) std::memset(data, 0, size_t(size));
  for (int32_t offset = 0, page = startPage; offset < size; offset += PageSize, ++page) {
    const int32_t n = std::min(PageSize, size - offset);
    if (!ReadPageFromEEPROM_VornEEPROM(PageSize * page, data + offset, n, select, lineKind, readChannel,
                                       writeChannel)) {
      char number[16];
      std::snprintf(number, sizeof number, "%d", Error_VornEEPROM);
      Assign_Strings(message, "Reading from EEPROM failed, error: ");
      Concat_Strings(message, number);
      return false;
    }
  }
  return true;
}

bool ReadStringFromEEPROM_VornEEPROM(StringRef text, SelectProc_VornEEPROM select, bool selectPerByte,
                                     bool stopAtFirstNul, int32_t lineKind, int32_t readChannel,
                                     int32_t writeChannel)
{
  // The whole array is the limit; DoReadStringFromEEPROM still caps it at 127 bytes.
  return DoReadStringFromEEPROM(text, select, text.High + 1, selectPerByte, stopAtFirstNul, lineKind, readChannel,
                                writeChannel);
}

bool ReadVersionString_VornEEPROM(StringRef text, SelectProc_VornEEPROM select, bool selectPerByte,
                                  int32_t lineKind, int32_t readChannel, int32_t writeChannel)
{
  WaitCursor cursor;
  Error_VornEEPROM = 0;
  // Nine characters plus the NUL the read adds.
  char read[10];
  bool disagreed = true;  // the first read is taken as it is
  // Up to ten reads: a read that differs from the kept text replaces it, and the following read
  // must agree with it. Reads A, B, B, B return true at the fourth with text B. With a digital
  // input the first read is returned as it is.
  for (int32_t i = 0; i < 10; ++i) {
    const bool ok = DoReadStringFromEEPROM(read, select, 9, selectPerByte, true, lineKind, readChannel,
                                           writeChannel);
    if (disagreed) {
      Assign_Strings(text, read);
      if (UseDigitalIn) return ok;
      if (!ok) return false;
      disagreed = false;
      continue;
    }
    if (!ok) return false;
    if (Equal_Strings(read, text)) return true;
    disagreed = true;
  }
  return false;
}

bool WriteStringToEEPROM_VornEEPROM(ConstStringRef text, SelectProc_VornEEPROM select, bool selectPerByte,
                                    bool stopAtFirstNul, int32_t lineKind, int32_t readChannel,
                                    int32_t writeChannel)
{
  Error_VornEEPROM = 0;
  SetAcqInterval(lineKind, readChannel, writeChannel, false);
  // Every byte taken from the text is one of the array: a text that fills
  // its array has no terminating NUL of its own, so a 0 stands in for it.
  int32_t len = Length_Strings(text);
  // Unless stopAtFirstNul is set, a NUL followed by a nonzero byte counts as text, together with
  // the run after it; ab\0cd\0\0 gives len 5.
  if (len < MaxStringBytes && !stopAtFirstNul) {
    while (len > 0 && len + 1 <= text.High && TextByte(text, len) == 0 && TextByte(text, len + 1) != 0) {
      ++len;
      while (len <= text.High && TextByte(text, len) != 0) ++len;
    }
  }
  len = std::min(len, MaxStringBytes);
  // The byte at len is the terminator, or 0 from TextByte beyond the array; 128 bytes at most.
  for (int32_t address = 0; address <= len; ++address) {
    const uint8_t value = TextByte(text, address);
    if (UseDigitalIn)
      SendByteToEEPROM(value, address, select);
    else
      SendByteToEEPROM_via_clipping(value, address, select, selectPerByte);
    if (Error_VornEEPROM != 0) return false;
  }
  // An empty text is written as a single 0 byte and is not read back.
  if (len > 0) {
    char back[SmallSize + 1];
    std::memset(back, 0, sizeof back);
    // The buffer is zeroed, so a read that stops early compares as 0 bytes.
    DoReadStringFromEEPROM(StringRef(back, SmallSize), select, len, selectPerByte, stopAtFirstNul, lineKind,
                           readChannel, writeChannel);
    if (Error_VornEEPROM == 0) {
      for (int32_t i = 0; i < len; ++i)
        if (uint8_t(back[i]) != TextByte(text, i)) Error_VornEEPROM = StringDiffers_VornEEPROM;
    }
  }
  return Error_VornEEPROM == 0;
}
