/*
 * Reads and writes the records a Zento 50 board keeps in its EEPROM, which are the version page
 * and the scale image, and converts Zento 50 state images for data files. Each layout is one
 * Process* field list run through the Bytes module after InitProcs_Bytes sets the buffer and mode:
 * 2 to write, and 0 or 1 to read, with 1 swapping byte order. A scale image carries a byte sum at
 * offset 32, taken while those four bytes are zero, and a byte-order flag at 36. Transfers go
 * through VornEEPROM on the channels named by the live state's EEPROMPort and RegisterPort. The
 * module Buffer holds one scale image between a transfer and its conversion.
 */
#include "potentiostat/Z5EEPROM.h"

#include <cstring>

#include "daq/VornBoards.h"
#include "daq/VornEEPROM.h"
#include "platform/sys/SysServices.h"
#include "potentiostat/Z5Panel.h"
#include "potentiostat/Z5Set.h"
#include "potentiostat/Z7Files.h"
#include "runtime/Bytes.h"
#include "storage/GLP.h"

namespace {

// Line kind passed to VornEEPROM on every transfer in this module.
constexpr int32_t LineKind = 1;
// One EEPROM page: the version record occupies all of page 0.
constexpr int32_t PageSize = 256;
// Compared and written as 12 characters (sizeof less the terminator).
constexpr char VersionID[] = "EEPROM_ZN500";
// Byte offset in a state image of the INT16 that points to the second image.
constexpr uint32_t NextOffsetAt = 160;
// Byte offset of the amplifier kind byte, stored in file form via KindToFile_Z7Files.
constexpr uint32_t KindAt = 106;

// Shared by ReadScale and WriteScale, so the two must not overlap.
uint8_t Buffer[ScaleImageSize_Z5EEPROM];

int32_t ReadChannel() { return State_ZentoTypes.EEPROMPort; }
int32_t WriteChannel() { return State_ZentoTypes.RegisterPort; }

// Called by the version transfers before they touch the EEPROM: the select line goes false, then
// 50 ms pass.
void Connect() {
  EEPROMSelect_Z5Set(false);
  Wait_VornBoards(0.05);
}

// Plain unsigned byte sum. For 1024 bytes it is at most 1024 x 255 = 261120, so it never wraps.
// Example: bytes 1, 2 and 255 sum to 258.
uint32_t Sum(const uint8_t* data, int32_t n) {
  uint32_t sum = 0;
  for (int32_t i = 0; i < n; ++i) sum += data[i];
  return sum;
}

// One field list serves reading, swapped reading and writing of the image.
void ProcessScale(Z5ScaleRecord& r) {
  ProcessPoly8_Bytes(0, r.ID, 8);
  ProcessPoly8_Bytes(8, r.CalibrationDate, 16);
  ProcessPoly8_Bytes(24, r.SerialNumber, 8);
  ProcessCard32_Bytes(32, r.Checksum);
  ProcessBool_Bytes(36, r.LittleEndian);
  ProcessByte_Bytes(37, r.SpareByte);
  ProcessChar_Bytes(38, r.VersionLetter);
  ProcessLReal_Bytes(40, r.MuxGain);
  ProcessLReal_Bytes(48, r.MuxOffset);
  ProcessLReal_Bytes(56, r.MuxX100Gain);
  ProcessLReal_Bytes(64, r.MuxX100Offset);
  ProcessLReal_Bytes(72, r.StimFilterFactor);
  ProcessLReal_Bytes(80, r.StimFilterOffset);
  ProcessPoly64_Bytes(88, r.StimScaleFactor, 4);
  ProcessPoly64_Bytes(120, r.StimScaleOffset, 4);
  ProcessLReal_Bytes(152, r.IRCompGainSlope);
  ProcessLReal_Bytes(160, r.IRCompGainOffset);
  ProcessLReal_Bytes(168, r.IRCompFixOffset);
  ProcessLReal_Bytes(176, r.ClampGainPerUnit);
  ProcessLReal_Bytes(184, r.ClampOffsetPerUnit);
  ProcessLReal_Bytes(192, r.ClampOffsetIntercept);
  ProcessLReal_Bytes(200, r.CoAmpOffsetPerUnit);
  ProcessPoly64_Bytes(208, r.CurrentOutFactor, 12);
  ProcessPoly64_Bytes(304, r.CurrentOutOffset, 12);
  ProcessPoly64_Bytes(400, r.VoltageOutFactor, 4);
  ProcessPoly64_Bytes(432, r.VoltageOutOffset, 4);
  ProcessPoly16_Bytes(464, r.CoAmpOffsetDac[0], 3);
  ProcessPoly16_Bytes(470, r.CoAmpOffsetDac[1], 3);
  ProcessPoly16_Bytes(476, r.WorkElectrOffsetDac, 3);
  ProcessPoly16_Bytes(482, r.CurrentOffsetDac, 12);
  ProcessPoly16_Bytes(506, r.VoltageOffsetDac, 4);
  ProcessCard16_Bytes(514, r.CMR1);
  ProcessCard16_Bytes(516, r.CMR2);
  ProcessCard16_Bytes(518, r.MeasuredVoltOffDac);
  ProcessLReal_Bytes(520, r.InitDacFactor[0]);
  ProcessLReal_Bytes(528, r.InitDacFactor[1]);
  ProcessLReal_Bytes(536, r.InitDacOffset);
  ProcessPoly64_Bytes(544, r.SubtrDacFactor[0], 3);
  ProcessPoly64_Bytes(568, r.SubtrDacFactor[1], 3);
  ProcessLReal_Bytes(592, r.SubtrDacOffset);
  ProcessCard16_Bytes(600, r.OCPOffsetDac);
}

// Layout of one 200-byte state image; the last field ends at byte 192. kind and next are passed
// apart from the state because the file holds a converted kind byte and an image offset, not state
// fields. Bytes 60 to 67 are not processed.
void ProcessState(ZentoState& s, uint8_t& kind, int16_t& next) {
  ProcessPoly8_Bytes(0, s.StateID, 8);
  ProcessInt32_Bytes(8, s.StateVersion);
  ProcessLReal_Bytes(12, s.EInitial);
  ProcessLReal_Bytes(20, s.IInitial);
  ProcessLReal_Bytes(28, s.IRCompensation);
  ProcessLReal_Bytes(36, s.CurrentBandwidth);
  ProcessLReal_Bytes(44, s.ElectrodeArea);
  ProcessLReal_Bytes(52, s.PH);
  ProcessBool_Bytes(68, s.LittleEndian);
  ProcessByte_Bytes(69, s.Z5.ActiveBoard);
  ProcessByte_Bytes(70, s.Z5.CurrOutAmplGain);
  ProcessBool_Bytes(71, s.Z5.RefToWE);
  ProcessBool_Bytes(72, s.SpareFlag);
  ProcessBool_Bytes(75, s.IRCompOn);
  ProcessBool_Bytes(76, s.Overload);
  ProcessByte_Bytes(77, s.Z5.VoltOutAmplGain);
  ProcessByte_Bytes(78, s.Z5.StimInScale);
  ProcessByte_Bytes(79, s.Z5.MuxOutPath);
  ProcessByte_Bytes(80, s.Z5.TestDacPath);
  ProcessByte_Bytes(81, s.Z5.ModelCell);
  ProcessByte_Bytes(82, s.Z5.ControlBandwidth5);
  ProcessByte_Bytes(83, s.CellMode);
  ProcessByte_Bytes(84, s.AmplMode);
  ProcessByte_Bytes(85, s.ElectrodeMode);
  ProcessByte_Bytes(86, s.Z5.CurrentFilter);
  ProcessByte_Bytes(87, s.Z5.VoltageFilter5);
  ProcessByte_Bytes(88, s.Z5.StimFilter5);
  ProcessByte_Bytes(89, s.Z5.CurrentRange5);
  ProcessByte_Bytes(90, s.Z5.RangeIndex);
  ProcessBool_Bytes(91, s.RelativeMode);
  ProcessByte_Bytes(92, s.EZeroMode);
  ProcessChar_Bytes(93, s.RefElectrode);
  ProcessByte_Bytes(94, s.Z5.Feedback);
  ProcessByte_Bytes(95, s.Z5.MuxChannel);
  ProcessChar_Bytes(96, s.VersionLetter);
  ProcessByte_Bytes(97, s.AmplIndex);
  ProcessBool_Bytes(98, s.HasSecondAmpl);
  ProcessBool_Bytes(99, s.Z5.VoltageSubtractOn);
  ProcessSet16_Bytes(100, s.Z5.Options);
  ProcessBool_Bytes(102, s.TakeOverOnModeSwitch);
  ProcessByte_Bytes(103, s.BoardType);
  ProcessBool_Bytes(104, s.Z5.CurrentSubtractOn);
  ProcessBool_Bytes(105, s.BoosterActive);
  ProcessByte_Bytes(KindAt, kind);
  ProcessBool_Bytes(107, s.Remote);
  ProcessBool_Bytes(108, s.Z5.Kova6Board);
  ProcessByte_Bytes(109, s.BoosterPresent);
  ProcessBool_Bytes(110, s.IsSecondAmpl);
  ProcessByte_Bytes(111, s.CalibrationState);
  ProcessPoly8_Bytes(112, s.SerialNumber, 8);
  ProcessLReal_Bytes(120, s.CurrentGain);
  ProcessLReal_Bytes(128, s.AnodicCharge);
  ProcessLReal_Bytes(136, s.CathodicCharge);
  ProcessLReal_Bytes(144, s.EZero);
  ProcessInt16_Bytes(152, s.StimDac);
  ProcessInt16_Bytes(154, s.VoltageAdc);
  ProcessInt16_Bytes(156, s.CurrentAdc);
  ProcessInt16_Bytes(158, s.MuxAdc);
  ProcessInt16_Bytes(NextOffsetAt, next);
  ProcessBool_Bytes(162, s.Z5.RefToGround);
  ProcessBool_Bytes(163, s.Z5.MuxX100);
  ProcessBool_Bytes(164, s.Z5.StimToCE);
  ProcessBool_Bytes(165, s.Z5.SubtractionActive);
  ProcessInt16_Bytes(166, s.TestDac);
  ProcessLReal_Bytes(168, s.Z5.ClampGain);
  ProcessLReal_Bytes(176, s.Z5.SubtractionValue);
  ProcessSToLReal_Bytes(184, s.StimFilterBandwidth);
  ProcessSToLReal_Bytes(188, s.VoltageBandwidth);
}

// The image is zeroed first so unprocessed gaps are zero. The state is copied because ProcessState
// takes non-const references even in write mode.
void WriteState(const ZentoState& source, uint8_t* image, int16_t next) {
  std::memset(image, 0, StateImageSize_Z5EEPROM);
  ZentoState s = source;
  uint8_t kind = KindToFile_Z7Files(s.AmplKind);
  InitProcs_Bytes(image, RecordConversionMode(2));
  ProcessState(s, kind, next);
}

// The state is cleared first, so fields the image lacks end up zero. The amplifier kind is
// converted back from file form, and the name is derived from the version letter.
void ReadState(const uint8_t* image, ZentoState& s, bool swap, int16_t& next) {
  std::memset(&s, 0, sizeof s);
  uint8_t kind = 0;
  next = 0;
  InitProcs_Bytes(const_cast<uint8_t*>(image), RecordConversionMode(swap ? 1 : 0));
  ProcessState(s, kind, next);
  s.AmplKind = KindFromFile_Z7Files(kind);
  VersionToName_Z5Panel(s.VersionLetter, s.AmplName);
  // Written as !(x >= 1.0) so that zero, negative values and NaN all fall back. Example: a stored
  // 0 with VoltageFilter5 = 4 becomes 20000.
  if (!(s.VoltageBandwidth >= 1.0)) s.VoltageBandwidth = FilterToBandwidth_Z5Panel(s.Z5.VoltageFilter5);
}

}  // namespace

// Page 0 must begin with the 12-character ID. The version is the 9 bytes at offset 16, copied into
// a zeroed 10-byte buffer so it always ends with a terminator.
bool ReadVersion_Z5EEPROM(StringRef version, StringRef message) {
  Clear_Strings(message);
  Connect();
  uint8_t page[PageSize] = {};
  if (!ReadPagesFromEEPROM_VornEEPROM(0, page, PageSize, EEPROMSelect_Z5Set, LineKind, ReadChannel(), WriteChannel(),
                                      message))
    return false;
  if (std::memcmp(page, VersionID, 12) != 0) {
    Assign_Strings(message, "Zento51: EEPROM_ID does not match");
    return false;
  }
  char text[10] = {};
  std::memcpy(text, page + 16, 9);
  Assign_Strings(version, text);
  return true;
}

bool WriteVersion_Z5EEPROM(ConstStringRef version, StringRef message) {
  Clear_Strings(message);
  const int32_t n = Length_Strings(version);
  // Rejected before any transfer: up to 9 characters fit at offsets 16 to 24.
  if (n > 9) {
    Assign_Strings(message, "Zento51: Version string too long");
    return false;
  }
  uint8_t page[PageSize] = {};
  // The page starts zeroed, so a shorter version is followed by zeros and no terminator is needed
  // on reading.
  std::memcpy(page, VersionID, sizeof VersionID - 1);
  std::memcpy(page + 16, version.Chars, size_t(n));
  Connect();
  return WritePagesToEEPROM_VornEEPROM(0, page, PageSize, EEPROMSelect_Z5Set, LineKind, ReadChannel(), WriteChannel(),
                                       message);
}

// The byte-order flag is set to the host and the checksum to zero before the image is built, so
// the checksum bytes are zero while the sum is taken. The sum is then copied raw, in host order,
// into offset 32 and kept in the record.
void ScaleToImage_Z5EEPROM(Z5ScaleRecord& scale, uint8_t* image) {
  std::memset(image, 0, ScaleImageSize_Z5EEPROM);
  scale.LittleEndian = IsLittleEndian();
  scale.Checksum = 0;
  Z5ScaleRecord r = scale;
  InitProcs_Bytes(image, RecordConversionMode(2));
  ProcessScale(r);
  scale.Checksum = Sum(image, ScaleImageSize_Z5EEPROM);
  std::memcpy(image + ChecksumAt_Z5EEPROM, &scale.Checksum, 4);
}

bool ImageToScale_Z5EEPROM(uint8_t* image, Z5ScaleRecord& scale, StringRef message) {
  const uint8_t flag = image[FlagAt_Z5EEPROM];
  if (flag == EmptyFlag_Z5EEPROM) {
    Assign_Strings(message, "Zento51: Reading Scale from EEPROM failed, is empty");
    return false;
  }
  // Swaps when the stored flag differs from the host's (1 on a little-endian host, 0 otherwise),
  // so a record written on the other byte order reads correctly.
  const bool swap = flag != (IsLittleEndian() ? 1 : 0);
  Z5ScaleRecord r{};
  InitProcs_Bytes(image, RecordConversionMode(swap ? 1 : 0));
  ProcessScale(r);
  r.Version = 0;
  // The stored checksum was already captured in r. Zeroing its bytes in the image reproduces the
  // state in which ScaleToImage took the sum.
  std::memset(image + ChecksumAt_Z5EEPROM, 0, 4);
  if (Sum(image, ScaleImageSize_Z5EEPROM) != r.Checksum) {
    Assign_Strings(message, "Zento51: Reading Scale from EEPROM failed, CRC error");
    return false;
  }
  // Only the first 7 bytes of the ID field are compared.
  if (std::memcmp(r.ID, "Z5SCALE", 7) != 0) {
    Assign_Strings(message, "Zento51: Reading Scale from EEPROM failed, not a scale record.");
    return false;
  }
  // Under GLP enforcement, the 16-byte date is copied into a zero-terminated buffer and checked
  // for expiry.
  if (Enforce_GLP) {
    char date[17] = {};
    std::memcpy(date, r.CalibrationDate, 16);
    double age = 0.0;
    if (!CheckExpiration_GLP(date, age)) {
      Assign_Strings(message, "Zento51: Calibration expired");
      return false;
    }
  }
  // The caller's record is replaced only after every check has passed.
  scale = r;
  return true;
}

bool ReadScale_Z5EEPROM(Z5ScaleRecord& scale, StringRef message) {
  Clear_Strings(message);
  if (!ReadPagesFromEEPROM_VornEEPROM(ScalePage_Z5EEPROM, Buffer, ScaleImageSize_Z5EEPROM, EEPROMSelect_Z5Set,
                                      LineKind, ReadChannel(), WriteChannel(), message)) {
    // On a failed transfer, the message gets a "Scale: " prefix through a 300-character buffer.
    char text[300] = "Scale: ";
    Concat_Strings(text, message);
    Assign_Strings(message, text);
    return false;
  }
  return ImageToScale_Z5EEPROM(Buffer, scale, message);
}

bool WriteScale_Z5EEPROM(Z5ScaleRecord& scale, StringRef message) {
  Clear_Strings(message);
  // Builds the image in the shared Buffer, which also updates the caller's flag and checksum, then
  // writes it from page 4.
  ScaleToImage_Z5EEPROM(scale, Buffer);
  return WritePagesToEEPROM_VornEEPROM(ScalePage_Z5EEPROM, Buffer, ScaleImageSize_Z5EEPROM, EEPROMSelect_Z5Set,
                                       LineKind, ReadChannel(), WriteChannel(), message);
}

void StateToFile_Z5EEPROM(const ZentoState* states, uint8_t* buffer, bool two) {
  // Both images carry the same next offset: 200 with two, else 0. With two, the buffer must hold
  // 400 bytes.
  const int16_t size = two ? int16_t(StateImageSize_Z5EEPROM) : 0;
  WriteState(states[0], buffer, size);
  if (two) WriteState(states[1], buffer + StateImageSize_Z5EEPROM, size);
}

void FileToState_Z5EEPROM(const uint8_t* buffer, int32_t size, ZentoState* states, bool swap, bool two) {
  if (size < StateImageSize_Z5EEPROM) {
    std::memset(states, 0, sizeof(ZentoState) * (two ? 2 : 1));
    return;
  }
  // Example: size 400 and next 200 read the second image from bytes 200 to 399; size 399 or any
  // other next leaves states[1] cleared.
  int16_t next = 0;
  ReadState(buffer, states[0], swap, next);
  if (!two) return;
  // The offset comes from outside: only the Zento 50 image size, and only an
  // image that lies wholly inside the block, is followed.
  if (next == StateImageSize_Z5EEPROM && size >= next + StateImageSize_Z5EEPROM) {
    int16_t ignored = 0;
    ReadState(buffer + next, states[1], swap, ignored);
  } else {
    std::memset(&states[1], 0, sizeof(ZentoState));
  }
}

// Compares only the first 7 bytes, so it cannot tell the two families' state files apart.
bool IsZento50StateFile_Z5EEPROM(const uint8_t* buffer) { return std::memcmp(buffer, "Z7STATE", 7) == 0; }
