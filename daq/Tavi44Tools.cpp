/*
 * Reads, checks, writes and patches the information record and firmware image that each Tavi 4+4
 * unit keeps in its EEPROM, through the driver's service calls. A record is read into a local
 * buffer and validated, and only then copied into DeviceInformation_Tavi44Tools, whose calibration
 * is passed on to the interface. Writes stamp the version, date and checksum, verify by reading
 * back, and adopt the record only on success. The update path compares each unit with the bundled
 * firmware, uploads where it is older, converts v01 records, then shuts down the board and the
 * interface. ErrorMessage_Tavi44Tools and CompareError_Tavi44Tools carry the last failure text
 * between calls.
 */
#include "daq/Tavi44Tools.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "Common/Tavi44/Driver/Tavi44.h"
#include "Common/Tavi44/Driver/Tavi44Firmware.h"
#include "daq/Brio.h"
#include "daq/Tavi44Interface.h"
#include "runtime/RealTime.h"
#include "runtime/VectorInt.h"
#include "storage/IOBase.h"
#include "storage/IOFiles.h"
#include "storage/SingleBlockFile.h"
#include "storage/TellTaleFile.h"
#include "storage/TextFile.h"

// The current record, in its stored little-endian layout; it is replaced only by a validated read,
// a verified write or the init functions.
uint8_t DeviceInformation_Tavi44Tools[DeviceInformationSize_Tavi44Tools];
// Text of the last failure; each public entry point clears it first, and helpers overwrite or
// append to it.
char ErrorMessage_Tavi44Tools[128] = {};
// Names the check that failed when the status is CompareFailed_Tavi44Tools; GetErrorText wraps it
// in parentheses.
char CompareError_Tavi44Tools[80] = {};

namespace {

// EEPROM transfers and compares go in blocks of this size, so transfer lengths are expected to be
// multiples of it.
constexpr int32_t kBlock = 64;  // the driver's EEPROM block
// Written into both FIFO size fields by fresh records and by the v01 conversion.
constexpr int32_t kFifoSize = 262136;
// Default scale for every input and output channel, paired with a zero offset, when the
// calibration is reset.
constexpr double kNominalScale = 0.0003125;
// Upper bound on repeats in WriteToEEPROM, counting the first try.
constexpr int32_t kWriteAttempts = 6;

using Record = uint8_t[DeviceInformationSize_Tavi44Tools];

// Set from the marker file at module init; when true, each record read or written is also saved as
// a numbered text file.
bool DebugCopies = false;
int32_t DebugCounter = 0;

// Results of CheckFirmware, read by the public update functions; reset on every check.
bool NeedFirmware = false;
bool NeedFifoSize = false;
// The lowest firmware number seen across units, starting from the bundled image's version; used
// only in the CRC error message.
int32_t LowestFirmware = 0;

void Copy(StringRef dst, const char* src) { Assign_Strings(dst, ConstStringRef(src, int32_t(std::strlen(src)))); }
void Append(StringRef dst, const char* src) { Concat_Strings(dst, ConstStringRef(src, int32_t(std::strlen(src)))); }
void AppendInt(StringRef dst, int64_t value) {
  char number[24];
  std::snprintf(number, sizeof number, "%lld", static_cast<long long>(value));
  Append(dst, number);
}

// Little-endian fields whatever the host's byte order: the record is kept as stored.
int32_t GetInt(const uint8_t* r, int32_t offset) {
  // Byte 0 is least significant, so the value is the same on any host; PutInt writes the inverse.
  return int32_t(uint32_t(r[offset]) | uint32_t(r[offset + 1]) << 8 | uint32_t(r[offset + 2]) << 16 |
                 uint32_t(r[offset + 3]) << 24);
}
void PutInt(uint8_t* r, int32_t offset, int32_t value) {
  for (int32_t i = 0; i < 4; ++i) r[offset + i] = uint8_t(uint32_t(value) >> (8 * i));
}
double GetReal(const uint8_t* r, int32_t offset) {
  uint64_t bits = 0;
  // Builds the 64-bit pattern from byte 7 down to byte 0, then reinterprets it as a double, so
  // reals are stored little-endian as well.
  for (int32_t i = 7; i >= 0; --i) bits = bits << 8 | r[offset + i];
  double value = 0.0;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}
void PutReal(uint8_t* r, int32_t offset, double value) {
  uint64_t bits = 0;
  std::memcpy(&bits, &value, sizeof bits);
  for (int32_t i = 0; i < 8; ++i) r[offset + i] = uint8_t(bits >> (8 * i));
}

// A NUL-padded text field of 32 bytes (4 for the version), never read past its end.
void GetText(const uint8_t* r, int32_t offset, int32_t size, StringRef text) {
  Clear_Strings(text);
  int32_t n = 0;
  while (n < size && r[offset + n] != 0) ++n;
  // Stops at the first NUL or after size bytes, whichever comes first, so an unterminated field
  // cannot run into the next one.
  if (n > 0) Assign_Strings(text, ConstStringRef(reinterpret_cast<const char*>(r + offset), n - 1));
}
void PutText(uint8_t* r, int32_t offset, int32_t size, const char* text) {
  std::memset(r + offset, 0, size_t(size));
  // Copies at most size - 1 characters after zeroing the field, so a stored text always ends with
  // at least one NUL.
  std::memcpy(r + offset, text, std::min(std::strlen(text), size_t(size - 1)));
}

// The serial descriptor's characters as text (the low bytes).
void DescriptorToText(const uint8_t* r, char (&text)[16]) {
  std::memset(text, 0, sizeof text);
  // Byte 0 is the descriptor length, two header bytes plus two bytes per character; for example a
  // length of 32 gives (32 - 2) / 2 = 15 characters. The clamp keeps text within 15 characters
  // plus its terminator.
  int32_t n = std::clamp((int32_t(r[0]) - 2) / 2, 0, 15);
  for (int32_t i = 0; i < n; ++i) text[i] = char(r[2 + 2 * i]);
}
void TextToDescriptor(const char* text, uint8_t* descriptor) {
  std::memset(descriptor, 0, 32);
  int32_t n = int32_t(strnlen(text, 15));
  // Length byte, then type 3, then each character as a low byte followed by a zero high byte; 15
  // characters at most, giving 32 bytes.
  descriptor[0] = uint8_t(2 + 2 * n);
  descriptor[1] = 3;
  for (int32_t i = 0; i < n; ++i) descriptor[2 + 2 * i] = uint8_t(text[i]);
}

// True only for exactly fifteen decimal digits followed by a NUL, all within room bytes; shorter,
// longer or non-digit text fails.
bool FifteenDigits(const char* text, int32_t room) {
  for (int32_t i = 0; i < 15; ++i)
    if (i >= room || text[i] < '0' || text[i] > '9') return false;
  return room > 15 && text[15] == 0;
}

// Passes the record's five output and nine input scale/offset pairs to the interface for the given
// unit.
void SetCalibration(int32_t unit, const uint8_t* r) {
  for (int32_t i = 0; i < 5; ++i)
    SetDacScale_Tavi44Interface(unit, i, GetReal(r, OutputScaleOffset_Tavi44Tools + 8 * i),
                                GetReal(r, OutputOffsetOffset_Tavi44Tools + 8 * i));
  for (int32_t i = 0; i < 9; ++i)
    SetAdcScale_Tavi44Interface(unit, i, GetReal(r, InputScaleOffset_Tavi44Tools + 8 * i),
                                GetReal(r, InputOffsetOffset_Tavi44Tools + 8 * i));
}

void GetErrorText(int32_t status) {
  if (status == CompareFailed_Tavi44Tools) {
    Copy(ErrorMessage_Tavi44Tools, "Compare failed (");
    Append(ErrorMessage_Tavi44Tools, CompareError_Tavi44Tools);
    Append(ErrorMessage_Tavi44Tools, ").");
  } else {
    GetErrorText_Tavi44Interface(status, ErrorMessage_Tavi44Tools);
  }
}

// --- EEPROM transfers, 64 bytes at a time ---

int32_t ReadFromEEPROM(int32_t unit, int32_t address, int32_t n, uint8_t* data) {
  // Zeroed first so a failed read leaves no stale bytes; the loop stops at the first nonzero
  // driver status and returns it.
  std::memset(data, 0, size_t(n));
  for (int32_t done = 0; done < n; done += kBlock) {
    int32_t status = Tavi44_ServiceReadEEPROM(Driver_Tavi44Interface, DeviceIndex_Tavi44Interface, unit,
                                              address + done, kBlock, data + done);
    if (status != 0) return status;
  }
  return 0;
}

int32_t DoWriteToEEPROM(int32_t unit, int32_t address, int32_t n, const uint8_t* data, bool& written) {
  written = false;
  // The unit is unlocked before writing and locked again at the end, whatever happened in between.
  int32_t status = Tavi44_ServiceUnlock(Driver_Tavi44Interface, DeviceIndex_Tavi44Interface, unit, 1);
  if (status != 0) return status;
  for (int32_t done = 0; done < n && status == 0; done += kBlock) {
    status = Tavi44_ServiceWriteEEPROM(Driver_Tavi44Interface, DeviceIndex_Tavi44Interface, unit, address + done,
                                       kBlock, data + done);
    // written becomes true once any block is stored, which tells the caller the EEPROM may now
    // hold a partial mix.
    if (status == 0) written = true;
  }
  // The verify pass runs only if every block was written; a mismatch is reported as a compare
  // failure named EEPROM_compare.
  for (int32_t done = 0; done < n && status == 0; done += kBlock) {
    uint8_t back[kBlock];
    status = Tavi44_ServiceReadEEPROM(Driver_Tavi44Interface, DeviceIndex_Tavi44Interface, unit, address + done,
                                      kBlock, back);
    if (status == 0 && std::memcmp(back, data + done, kBlock) != 0) {
      Copy(CompareError_Tavi44Tools, "EEPROM_compare");
      status = CompareFailed_Tavi44Tools;
    }
  }
  Tavi44_ServiceUnlock(Driver_Tavi44Interface, DeviceIndex_Tavi44Interface, unit, 0);
  return status;
}

// n is a multiple of the block. A write that failed part way is repeated.
int32_t WriteToEEPROM(int32_t unit, int32_t address, int32_t n, const uint8_t* data, bool& written) {
  int32_t status = 0;
  bool any = false;
  for (int32_t attempt = 0; attempt < kWriteAttempts; ++attempt) {
    status = DoWriteToEEPROM(unit, address, n, data, written);
    any = any || written;
    // Retries only while the failing attempt had already written something; a failure before any
    // block was written, such as on unlock, ends at once.
    if (status == 0 || !written) break;
  }
  // Reports whether any attempt wrote, not only the last one, so the caller knows the EEPROM was
  // touched.
  written = any;
  return status;
}

// --- The record as a text file ---

bool WriteRecordFile(ConstStringRef name, const uint8_t* r, const char* function) {
  // Writes the record as keyed text lines through the text-file helpers, in a fixed order:
  // serials, description, integer fields, version, date, then the indexed calibration entries.
  ByteFile file{};
  if (!OpenForWriting_TextFile(name, file)) {
    Message_IOFiles(Result_IOBase, ErrorMessage_Tavi44Tools);
    return false;
  }
  InitVariables_TextFile(file, true);
  // Indexed entries are numbered from 0, matching channel indices 0..8 for inputs and 0..4 for
  // outputs.
  IndexBase_TextFile = 0;
  char text[80] = {};
  char serial[16];
  DescriptorToText(r, serial);
  Assign_Strings(text, serial);
  ProcessString_TextFile("unit_serial_number", text);
  GetText(r, DeviceSerialOffset_Tavi44Tools, 32, text);
  ProcessString_TextFile("device_serial_number", text);
  GetText(r, DescriptionOffset_Tavi44Tools, 32, text);
  ProcessString_TextFile("description", text);
  static const struct {
    const char* key;
    int32_t offset;
  } kInts[] = {{"model", ModelOffset_Tavi44Tools},
               {"unit_count", UnitCountOffset_Tavi44Tools},
               {"unit_index", UnitIndexOffset_Tavi44Tools},
               {"input_fifo_size", InputFifoOffset_Tavi44Tools},
               {"output_fifo_size", OutputFifoOffset_Tavi44Tools},
               {"sequence_counter_delay", SequenceDelayOffset_Tavi44Tools},
               {"pipeline_length", PipelineOffset_Tavi44Tools},
               {"revision", RevisionOffset_Tavi44Tools},
               {"firmware", FirmwareOffset_Tavi44Tools},
               {"production", ProductionOffset_Tavi44Tools}};
  for (const auto& field : kInts) {
    int32_t value = GetInt(r, field.offset);
    ProcessInt32_TextFile(ConstStringRef(field.key, int32_t(std::strlen(field.key))), value);
  }
  GetText(r, VersionOffset_Tavi44Tools, 4, text);
  ProcessString_TextFile("EEPROM_version", text);
  GetText(r, WriteDateOffset_Tavi44Tools, 32, text);
  ProcessString_TextFile("write_date", text);
  for (int32_t i = 0; i < 9; ++i) {
    double scale = GetReal(r, InputScaleOffset_Tavi44Tools + 8 * i);
    double offset = GetReal(r, InputOffsetOffset_Tavi44Tools + 8 * i);
    ProcessIndexedLongReal_TextFile("input_calibration_scale", scale, i);
    ProcessIndexedLongReal_TextFile("input_calibration_offset", offset, i);
  }
  for (int32_t i = 0; i < 5; ++i) {
    double scale = GetReal(r, OutputScaleOffset_Tavi44Tools + 8 * i);
    double offset = GetReal(r, OutputOffsetOffset_Tavi44Tools + 8 * i);
    ProcessIndexedLongReal_TextFile("output_calibration_scale", scale, i);
    ProcessIndexedLongReal_TextFile("output_calibration_offset", offset, i);
  }
  // The Function line appears only in debug copies, where it names the operation and any error.
  if (function != nullptr) {
    char line[200] = {};
    Copy(line, function);
    ProcessString_TextFile("Function", line);
  }
  uint32_t stored = 0, computed = 0;
  // A CRC line is added last, after all other lines of the file.
  ProcessCRC_TextFile(stored, computed);
  bool good = ErrorNumber_TextFile == 0;
  if (!good) Append(ErrorMessage_Tavi44Tools, ErrorDescr_TextFile);
  // A close failure is reported only if the file was otherwise good, so the first error's message
  // is kept.
  if (!FinishWriting_TextFile(file, good) && good) {
    Message_IOFiles(Result_IOBase, ErrorMessage_Tavi44Tools);
    good = false;
  }
  return good;
}

void WriteDebugCopy(const uint8_t* r, const char* operation, const char* error) {
  if (!DebugCopies) return;
  char serial[16];
  DescriptorToText(r, serial);
  char name[80];
  // Files are named by unit serial and a three-digit counter that wraps from 999 back to 000,
  // overwriting older copies.
  std::snprintf(name, sizeof name, "Tavi44Calib_%s_%03d.txt", serial, DebugCounter);
  char function[200];
  if (error != nullptr && error[0] != 0) std::snprintf(function, sizeof function, "%s: %s", operation, error);
  else std::snprintf(function, sizeof function, "%s", operation);
  char keep[128];
  std::memcpy(keep, ErrorMessage_Tavi44Tools, sizeof keep);
  WriteRecordFile(ConstStringRef(name, int32_t(std::strlen(name))), r, function);
  // A debug copy never replaces the message of the operation it documents.
  std::memcpy(ErrorMessage_Tavi44Tools, keep, sizeof keep);
  DebugCounter = DebugCounter >= 999 ? 0 : DebugCounter + 1;
}

// Checks, in order: the serial descriptor survives a round trip through text, the unit serial is
// fifteen digits, the device serial is fifteen digits, the description matches, and the version is
// v01, v02 or v03. The first failing check names the error.
bool Validate(uint8_t* r) {
  char serial[16];
  DescriptorToText(r, serial);
  uint8_t again[32];
  TextToDescriptor(serial, again);
  const char* failed = nullptr;
  char version[4] = {};
  std::memcpy(version, r + VersionOffset_Tavi44Tools, 3);
  bool versionKnown = r[VersionOffset_Tavi44Tools + 3] == 0 &&
                      (std::strcmp(version, "v01") == 0 || std::strcmp(version, "v02") == 0 ||
                       std::strcmp(version, "v03") == 0);
  uint32_t stored = uint32_t(GetInt(r, ChecksumOffset_Tavi44Tools));
  uint32_t computed = Checksum_Tavi44Tools(r);
  if (std::memcmp(again, r, 32) != 0) failed = "unit_serial_number_1";
  else if (!FifteenDigits(serial, 16)) failed = "unit_serial_number_2";
  else if (!FifteenDigits(reinterpret_cast<const char*>(r + DeviceSerialOffset_Tavi44Tools), 32)) failed = "device_serial_number";
  else if (std::memcmp(r + DescriptionOffset_Tavi44Tools, "VORN Tavi44", 12) != 0) failed = "description";
  else if (!versionKnown) failed = "EEPROM_version";
  else if (std::strcmp(version, "v03") == 0 && stored != 0 && stored != computed) failed = "EEPROM_CRC";
  if (failed != nullptr) {
    Copy(CompareError_Tavi44Tools, failed);
    return false;
  }
  // Older records get the computed checksum written into the buffer, so that a later write of this
  // buffer carries a consistent field.
  if (std::strcmp(version, "v03") != 0) PutInt(r, ChecksumOffset_Tavi44Tools, int32_t(computed));
  return true;
}

// Reads the unit's record into r without taking it over.
bool ReadRecord(int32_t unit, uint8_t* r) {
  int32_t status = ReadFromEEPROM(unit, DeviceInformationAddress_Tavi44Tools, DeviceInformationSize_Tavi44Tools, r);
  if (status != 0) {
    GetErrorText(status);
    return false;
  }
  if (!Validate(r)) {
    GetErrorText(CompareFailed_Tavi44Tools);
    WriteDebugCopy(r, "ReadDeviceInformation", ErrorMessage_Tavi44Tools);
    return false;
  }
  WriteDebugCopy(r, "ReadDeviceInformation", nullptr);
  return true;
}

void RenewSerialDigits(uint8_t* r) {
  char serial[16];
  DescriptorToText(r, serial);
  char text[16];
  // Short serials are padded with '0' to fifteen characters before the fixed positions are
  // overwritten.
  std::memset(text, '0', 15);
  text[15] = 0;
  std::memcpy(text, serial, strnlen(serial, 15));
  int32_t revision = GetInt(r, RevisionOffset_Tavi44Tools);
  int32_t firmware = GetInt(r, FirmwareOffset_Tavi44Tools);
  int32_t production = GetInt(r, ProductionOffset_Tavi44Tools);
  int32_t count = GetInt(r, UnitCountOffset_Tavi44Tools);
  int32_t index = GetInt(r, UnitIndexOffset_Tavi44Tools);
  // Takes one decimal digit; negative values give '0', and larger values keep only their low
  // digits. For example, production 12345 with powers 1000 down to 1 gives "2345".
  auto digit = [](int32_t value, int32_t power) { return char('0' + (value < 0 ? 0 : value / power % 10)); };
  text[6] = digit(revision, 10);
  text[7] = digit(revision, 1);
  text[8] = digit(firmware, 10);
  text[9] = digit(firmware, 1);
  text[10] = digit(production, 1000);
  text[11] = digit(production, 100);
  text[12] = digit(production, 10);
  text[13] = digit(production, 1);
  // '0' for a single-unit device, otherwise '1' for the first unit and '2' for the second.
  text[14] = count <= 1 ? '0' : (index == 0 ? '1' : '2');
  TextToDescriptor(text, r);
  // Only the first unit's record carries the device serial, which must follow the renewed unit
  // serial.
  if (index == 0) PutText(r, DeviceSerialOffset_Tavi44Tools, 32, text);
}

bool DoWriteDeviceInformation(const char* operation, int32_t unit, uint8_t* r) {
  // Every write produces a v03 record; the first unit also copies its unit serial into the device
  // serial field.
  PutText(r, VersionOffset_Tavi44Tools, 4, "v03");
  if (GetInt(r, UnitIndexOffset_Tavi44Tools) == 0) {
    char serial[16];
    DescriptorToText(r, serial);
    PutText(r, DeviceSerialOffset_Tavi44Tools, 32, serial);
  }
  char date[40] = {};
  ToAltDate_RealTime(GetTime_RealTime(), date, true, false);
  PutText(r, WriteDateOffset_Tavi44Tools, 32, date);
  // The checksum is computed after every other field is set, including the date, so it covers the
  // final contents.
  PutInt(r, ChecksumOffset_Tavi44Tools, int32_t(Checksum_Tavi44Tools(r)));
  WriteDebugCopy(r, operation, nullptr);
  bool written = false;
  int32_t status =
      WriteToEEPROM(unit, DeviceInformationAddress_Tavi44Tools, DeviceInformationSize_Tavi44Tools, r, written);
  if (status != 0) {
    GetErrorText(status);
    return false;
  }
  // The global record is replaced only after the write and read-back verification both succeeded.
  std::memcpy(DeviceInformation_Tavi44Tools, r, DeviceInformationSize_Tavi44Tools);
  return true;
}

void MakeV03(uint8_t* r) {
  char version[4] = {};
  std::memcpy(version, r + VersionOffset_Tavi44Tools, 3);
  // Only v01 records are converted; v02 and v03 are left unchanged.
  if (std::strcmp(version, "v01") != 0) return;
  PutText(r, VersionOffset_Tavi44Tools, 4, "v03");
  PutInt(r, InputFifoOffset_Tavi44Tools, kFifoSize);
  PutInt(r, OutputFifoOffset_Tavi44Tools, kFifoSize);
}

bool IsV01(const uint8_t* r) { return std::memcmp(r + VersionOffset_Tavi44Tools, "v01", 4) == 0; }

// Which updates the units need; a message when a record could not be read.
void CheckFirmware(StringRef message) {
  NeedFirmware = false;
  NeedFifoSize = false;
  LowestFirmware = 0;
  // Checks nothing unless the board type is 3, the device is open and the opt-out marker file is
  // absent.
  if (GetBoardType_Brio() != 3 || !DeviceIsOpen_Tavi44Interface() || Exists_TellTaleFile("Tavi44AutoFirmware.Off"))
    return;
  const uint8_t* image = nullptr;
  int32_t length = 0;
  uint32_t sum = 0;
  int32_t version = 0;
  Get_Tavi44Firmware(image, length, sum, version);
  LowestFirmware = version;
  // The bound is re-read on every pass because each read replaces DeviceInformation_Tavi44Tools;
  // it is at least one unit and at most two.
  for (int32_t unit = 0; unit < std::max(1, GetInt(DeviceInformation_Tavi44Tools, UnitCountOffset_Tavi44Tools)) &&
                         unit < 2;
       ++unit) {
    if (!ReadDeviceInformation_Tavi44Tools(unit)) {
      Assign_Strings(message, ErrorMessage_Tavi44Tools);
      return;
    }
    int32_t firmware = GetInt(DeviceInformation_Tavi44Tools, FirmwareOffset_Tavi44Tools);
    if (firmware < version) NeedFirmware = true;
    if (IsV01(DeviceInformation_Tavi44Tools)) NeedFifoSize = true;
    LowestFirmware = std::min(LowestFirmware, firmware);
  }
}

bool DoUploadFirmware(int32_t unit, const uint8_t* work, int32_t rounded, int32_t version) {
  if (!DriverIsOpen_Tavi44Interface()) {
    int32_t status = OpenDriver_Tavi44Interface();
    if (status != 0) {
      GetErrorText(status);
      return false;
    }
  }
  Record r;
  // The record is read and validated before the image is written, so a unit whose record cannot be
  // read is never flashed.
  if (!ReadRecord(unit, r)) return false;
  bool written = false;
  int32_t status = WriteToEEPROM(unit, 0, rounded, work, written);
  if (status != 0) {
    if (written) {
      // No half image may boot: the header goes.
      uint8_t zeros[kBlock] = {};
      bool again = false;
      WriteToEEPROM(unit, 0, kBlock, zeros, again);
    }
    GetErrorText(status);
    return false;
  }
  // The record is then updated: new firmware number, serial digits renewed to show it, pipeline
  // length reset, and v01 converted, all before a single write.
  PutInt(r, FirmwareOffset_Tavi44Tools, version);
  RenewSerialDigits(r);
  PutInt(r, PipelineOffset_Tavi44Tools, 0);
  MakeV03(r);
  return DoWriteDeviceInformation("UploadFirmware", unit, r);
}

int32_t UnitCountOfRecord() {
  return std::clamp(GetInt(DeviceInformation_Tavi44Tools, UnitCountOffset_Tavi44Tools), 1, 2);
}

bool DoUpdateFirmware(StringRef message, bool& updated) {
  const uint8_t* image = nullptr;
  int32_t length = 0;
  uint32_t sum = 0;
  int32_t version = 0;
  Get_Tavi44Firmware(image, length, sum, version);
  int32_t rounded = 0;
  // The buffer is rounded up in size and zero-padded past the image, so the upload can write whole
  // blocks.
  uint8_t* work = TempBufferPart_SingleBlockFile(length, rounded, ErrorMessage_Tavi44Tools);
  if (work == nullptr) {
    Copy(message, "Tavi4+4 update: allocation error.");
    return false;
  }
  std::memset(work, 0, size_t(rounded));
  std::memcpy(work, image, size_t(length));
  // The bundled image must match its stored sum before any unit is touched; otherwise nothing is
  // written.
  if (uint32_t(Checksum8_VectorInt(work, length)) != sum) {
    Copy(message, "Tavi4+4 firmware version v");
    AppendInt(message, LowestFirmware);
    Append(message, " < current version v");
    AppendInt(message, version);
    Append(message, ": CRC of stored firmware incorrect!");
    return false;
  }
  updated = true;
  bool failed = false;
  for (int32_t unit = 0; unit < UnitCountOfRecord(); ++unit) {
    Record r;
    // Units whose record cannot be read, or which already have this firmware or newer, are skipped
    // without counting as failures.
    if (!ReadRecord(unit, r) || GetInt(r, FirmwareOffset_Tavi44Tools) >= version) continue;
    if (!DoUploadFirmware(unit, work, rounded, version) && !failed) {
      failed = true;
      // Only the first unit's failure text is kept in the message.
      Assign_Strings(message, ErrorMessage_Tavi44Tools);
    }
  }
  if (!failed) Copy(message, "Tavi4+4 Firmware has been updated.");
  return !failed;
}

bool DoUpdateFifoSize(StringRef message, bool& updated) {
  bool failed = false;
  for (int32_t unit = 0; unit < UnitCountOfRecord(); ++unit) {
    Record r;
    // Only readable v01 records are rewritten; updated is set as soon as one is found, even if its
    // write later fails.
    if (!ReadRecord(unit, r) || !IsV01(r)) continue;
    updated = true;
    MakeV03(r);
    if (!DoWriteDeviceInformation("UpdateFifoSize", unit, r) && !failed) {
      failed = true;
      Assign_Strings(message, ErrorMessage_Tavi44Tools);
    }
  }
  if (!failed) Copy(message, "Tavi4+4 EEPROM has been updated.");
  return !failed;
}

}  // namespace

uint32_t Checksum_Tavi44Tools(const uint8_t* record) {
  Record copy;
  std::memcpy(copy, record, sizeof copy);
  // The checksum field is zeroed in a copy so that the stored sum never feeds into its own
  // computation.
  std::memset(copy + ChecksumOffset_Tavi44Tools, 0, 4);
  return uint32_t(Checksum8_VectorInt(copy, DeviceInformationSize_Tavi44Tools));
}

bool ReadDeviceInformation_Tavi44Tools(int32_t unit) {
  Clear_Strings(ErrorMessage_Tavi44Tools);
  Record r;
  // A failed read leaves the current record and the interface's calibration as they were.
  if (!ReadRecord(unit, r)) return false;
  std::memcpy(DeviceInformation_Tavi44Tools, r, sizeof r);
  SetCalibration(unit, r);
  return true;
}

bool WriteDeviceInformation_Tavi44Tools(int32_t unit) {
  Clear_Strings(ErrorMessage_Tavi44Tools);
  Record r;
  std::memcpy(r, DeviceInformation_Tavi44Tools, sizeof r);
  return DoWriteDeviceInformation("WriteDeviceInformation", unit, r);
}

// With no file name, the file goes into the given folder and is named after unit 1's serial. When
// overwrite is false and the file already exists, returns true without writing.
bool SaveCalibInfoAsASCII_Tavi44Tools(ConstStringRef fileName, bool overwrite) {
  Clear_Strings(ErrorMessage_Tavi44Tools);
  char folder[256] = {};
  char name[256] = {};
  ExtractPathAndName_IOBase(fileName, folder, name);
  char path[256] = {};
  if (Length_Strings(name) == 0) {
    char serial[80] = {};
    GetUnitSerialNumber_Tavi44Interface(1, serial);
    Assign_Strings(path, folder);
    Append(path, "Tavi44Calib_");
    Concat_Strings(path, serial);
    Append(path, ".txt");
  } else {
    Assign_Strings(path, fileName);
  }
  int32_t length = 0;
  if (!overwrite && Lookup_IOFiles(path, length)) return true;
  return WriteRecordFile(path, DeviceInformation_Tavi44Tools, nullptr);
}

bool UnitConnected_Tavi44Tools(int32_t unit) {
  int32_t count = 0;
  int32_t status = Tavi44_ServiceGetUnitCount(Driver_Tavi44Interface, DeviceIndex_Tavi44Interface, &count);
  if (status != 0) {
    GetErrorText(status);
    return false;
  }
  // A unit beyond the reported count, or with status 19, is reported as not ready; any other
  // nonzero status is reported with its number. Units are numbered from 1 in messages.
  if (unit < count) {
    int32_t unitStatus = 0;
    status = Tavi44_ServiceGetUnitStatus(Driver_Tavi44Interface, DeviceIndex_Tavi44Interface, unit, &unitStatus);
    if (status != 0) {
      GetErrorText(status);
      return false;
    }
    if (unitStatus == 0) return true;
    if (unitStatus != 19) {
      Copy(ErrorMessage_Tavi44Tools, "Unit status error ");
      AppendInt(ErrorMessage_Tavi44Tools, unitStatus);
      Append(ErrorMessage_Tavi44Tools, " on unit ");
      AppendInt(ErrorMessage_Tavi44Tools, unit + 1);
      Append(ErrorMessage_Tavi44Tools, ".");
      return false;
    }
  }
  Copy(ErrorMessage_Tavi44Tools, "Unit ");
  AppendInt(ErrorMessage_Tavi44Tools, unit + 1);
  Append(ErrorMessage_Tavi44Tools, " is not ready.");
  return false;
}

// Runs the same check as the update but discards its message, including a read failure's text.
bool FirmwareNeedsUpdating_Tavi44Tools() {
  char message[128] = {};
  CheckFirmware(message);
  return NeedFirmware || NeedFifoSize;
}

bool UpdateFirmware_Tavi44Tools(StringRef message, bool& updated) {
  Clear_Strings(message);
  updated = false;
  CheckFirmware(message);
  // Returns true only when no update is needed; after any update attempt the board and the
  // interface are shut down and the result is false.
  if (!NeedFirmware && !NeedFifoSize) return true;
  bool firmwareDone = false;
  if (NeedFirmware) firmwareDone = DoUpdateFirmware(message, updated);
  // The FIFO conversion runs only if the firmware path was not taken or failed, since a successful
  // upload already converts v01 records.
  if (NeedFifoSize && !firmwareDone) {
    char fifoMessage[128] = {};
    bool fifoUpdated = false;
    DoUpdateFifoSize(fifoMessage, fifoUpdated);
    updated = updated || fifoUpdated;
    // The firmware's failure stays the message the user sees.
    if (!NeedFirmware) Assign_Strings(message, fifoMessage);
  }
  Shutdown_Brio();
  Close_Tavi44Interface();
  return false;
}

// Fills the global record with defaults and zero revision, firmware and production numbers.
void InitDeviceInformation_Tavi44Tools(int32_t unitIndex, int32_t unitCount, ConstStringRef serial) {
  InitDeviceAndVornInformation_Tavi44Tools(unitIndex, unitCount, 0, 0, 0, serial);
}

void InitDeviceAndVornInformation_Tavi44Tools(int32_t unitIndex, int32_t unitCount, int32_t revision,
                                              int32_t firmware, int32_t production, ConstStringRef serial) {
  uint8_t* r = DeviceInformation_Tavi44Tools;
  // Starts from all zeros, then sets fixed defaults. The fields are filled before the serial is
  // set, so its renewed digits reflect them.
  std::memset(r, 0, DeviceInformationSize_Tavi44Tools);
  PutText(r, DescriptionOffset_Tavi44Tools, 32, "VORN Tavi44");
  PutInt(r, ModelOffset_Tavi44Tools, 1);
  PutInt(r, UnitIndexOffset_Tavi44Tools, unitIndex);
  PutInt(r, UnitCountOffset_Tavi44Tools, unitCount);
  PutInt(r, InputFifoOffset_Tavi44Tools, kFifoSize);
  PutInt(r, OutputFifoOffset_Tavi44Tools, kFifoSize);
  PutInt(r, SequenceDelayOffset_Tavi44Tools, 2);
  PutInt(r, PipelineOffset_Tavi44Tools, 0);
  PutText(r, VersionOffset_Tavi44Tools, 4, "v03");
  PutInt(r, RevisionOffset_Tavi44Tools, revision);
  PutInt(r, FirmwareOffset_Tavi44Tools, firmware);
  PutInt(r, ProductionOffset_Tavi44Tools, production);
  InitCalibInformation_Tavi44Tools();
  SetUnitSerialNumber_Tavi44Tools(serial);
  // The same default calibration goes to both units.
  SetCalibration(0, r);
  SetCalibration(1, r);
}

void InitCalibInformation_Tavi44Tools() {
  uint8_t* r = DeviceInformation_Tavi44Tools;
  for (int32_t i = 0; i < 9; ++i) {
    PutReal(r, InputScaleOffset_Tavi44Tools + 8 * i, kNominalScale);
    PutReal(r, InputOffsetOffset_Tavi44Tools + 8 * i, 0.0);
  }
  for (int32_t i = 0; i < 5; ++i) {
    PutReal(r, OutputScaleOffset_Tavi44Tools + 8 * i, kNominalScale);
    PutReal(r, OutputOffsetOffset_Tavi44Tools + 8 * i, 0.0);
  }
}

void SetUnitSerialNumber_Tavi44Tools(ConstStringRef serial) {
  char text[16] = {};
  // Keeps at most fifteen characters. Positions 6..14 are then rewritten from the record's
  // revision, firmware, production and unit fields.
  int32_t n = std::min(Length_Strings(serial), 15);
  std::memcpy(text, serial.Chars, size_t(n));
  TextToDescriptor(text, DeviceInformation_Tavi44Tools);
  RenewSerialDigits(DeviceInformation_Tavi44Tools);
}

void GetUnitSerialNumber_Tavi44Tools(StringRef text) {
  char serial[16];
  DescriptorToText(DeviceInformation_Tavi44Tools, serial);
  Assign_Strings(text, serial);
}

void InitModule_Tavi44Tools() {
  Clear_Strings(ErrorMessage_Tavi44Tools);
  Clear_Strings(CompareError_Tavi44Tools);
  // Read before the record is initialised, so the module's later reads and writes follow the
  // marker file.
  DebugCopies = Exists_TellTaleFile("Tavi44EEPROMDebug.On");
  DebugCounter = 0;
  InitDeviceInformation_Tavi44Tools(0, 1, "");
  InitModule_Tavi44Firmware();
}
