/*
 * Converts Zento 70 state and scale records to and from byte images at fixed offsets. One list of
 * fields serves every direction, since InitProcs_Bytes sets the direction before the list runs: 2
 * for writing, 1 for a swapped read, 0 for a plain read. With two amplifiers, state images are
 * chained by an offset stored in each image, and the ring's scale image sits at
 * RingScaleOffset_Z7Files. Header checks read only the ID, byte-order flag and version, and report
 * through Error_ZentoTypes. The module's one buffer is shared with the EEPROM code for staging.
 */
#include "potentiostat/Z7Files.h"

#include <cstring>

#include "platform/sys/SysServices.h"
#include "potentiostat/Z7Panel.h"
#include "runtime/Bytes.h"

namespace {

uint8_t Buffer[BufferSize_Z7Files];

// These offsets are also read directly by IsZento50Block_Z7Files, without a full parse.
constexpr uint32_t NextOffsetAt = 160;
constexpr uint32_t KindAt = 106;

// One field list serves reading, swapped reading and writing of a state image.
void ProcessState(ZentoState& s, uint8_t& kind, int16_t& next) {
  // Fields reach byte 167. Gaps such as 60..67, 90, 104, 108 and 163 hold no field and stay zero
  // on writing.
  ProcessPoly8_Bytes(0, s.StateID, 8);
  ProcessInt32_Bytes(8, s.StateVersion);
  ProcessLReal_Bytes(12, s.EInitial);
  ProcessLReal_Bytes(20, s.IInitial);
  ProcessLReal_Bytes(28, s.IRCompensation);
  ProcessLReal_Bytes(36, s.CurrentBandwidth);
  ProcessLReal_Bytes(44, s.ElectrodeArea);
  ProcessLReal_Bytes(52, s.PH);
  ProcessBool_Bytes(68, s.LittleEndian);
  ProcessBool_Bytes(69, s.Z7.TestIntegrator);
  ProcessBool_Bytes(70, s.Z7.VoltageNotch);
  ProcessBool_Bytes(71, s.Z7.CurrentNotch);
  ProcessBool_Bytes(72, s.SpareFlag);
  ProcessBool_Bytes(73, s.Z7.ExtPreAmpPresent);
  ProcessBool_Bytes(74, s.Z7.ExtPreAmpActive);
  ProcessBool_Bytes(75, s.IRCompOn);
  ProcessBool_Bytes(76, s.Overload);
  ProcessByte_Bytes(77, s.Z7.CurrentRange);
  ProcessByte_Bytes(78, s.Z7.CurrF1Bandwidth);
  ProcessByte_Bytes(79, s.Z7.ControlBandwidth);
  ProcessByte_Bytes(80, s.Z7.VoltageFilter);
  ProcessByte_Bytes(81, s.Z7.StimFilter);
  ProcessByte_Bytes(82, s.Z7.ExternalInput);
  ProcessByte_Bytes(83, s.CellMode);
  ProcessByte_Bytes(84, s.AmplMode);
  ProcessByte_Bytes(85, s.ElectrodeMode);
  ProcessByte_Bytes(86, s.Z7.DiskMuxChannel);
  ProcessByte_Bytes(87, s.Z7.F2Input);
  ProcessBool_Bytes(88, s.Z7.RingMuxPathOn);
  ProcessByte_Bytes(89, s.Z7.CurrFilterResponse);
  ProcessBool_Bytes(91, s.RelativeMode);
  ProcessByte_Bytes(92, s.EZeroMode);
  ProcessChar_Bytes(93, s.RefElectrode);
  ProcessChar_Bytes(94, s.Z7.CodeChar1);
  ProcessChar_Bytes(95, s.Z7.CodeChar2);
  ProcessChar_Bytes(96, s.VersionLetter);
  ProcessByte_Bytes(97, s.AmplIndex);
  ProcessBool_Bytes(98, s.HasSecondAmpl);
  ProcessByte_Bytes(99, s.Z7.RingMuxChannel);
  ProcessSet16_Bytes(100, s.Z7.Capabilities);
  ProcessBool_Bytes(102, s.TakeOverOnModeSwitch);
  ProcessByte_Bytes(103, s.BoardType);
  ProcessBool_Bytes(105, s.BoosterActive);
  // Holds the file code, not AmplKind; callers convert it.
  ProcessByte_Bytes(KindAt, kind);
  ProcessBool_Bytes(107, s.Remote);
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
  ProcessByte_Bytes(162, s.Z7.VoltageRange);
  ProcessByte_Bytes(164, s.Z7.CurrFilterLastResponse);
  ProcessByte_Bytes(165, s.Z7.EEPROMKind);
  ProcessInt16_Bytes(166, s.TestDac);
}

void WriteState(const ZentoState& source, uint8_t* image, int16_t next) {
  std::memset(image, 0, StateImageSize_Z7Files);
  // The copy lets ProcessState take non-const references while writing.
  ZentoState s = source;
  uint8_t kind = KindToFile_Z7Files(s.AmplKind);
  InitProcs_Bytes(image, 2);
  ProcessState(s, kind, next);
}

// Reads one state image; the INT16 at 160 goes to next.
void ReadState(const uint8_t* image, ZentoState& s, bool swap, int16_t& next) {
  std::memset(&s, 0, sizeof s);
  uint8_t kind = 0;
  next = 0;
  InitProcs_Bytes(const_cast<uint8_t*>(image), swap ? 1 : 0);
  ProcessState(s, kind, next);
  // In version 812 the kind byte is used raw, with 0 meaning 2. For example, 812 with kind 0 gives
  // AmplKind 2 and derives the version fields. Other versions decode the byte through
  // KindFromFile_Z7Files.
  if (s.StateVersion == 812) {
    s.AmplKind = kind == 0 ? 2 : kind;
    if (s.AmplKind == 2 || s.VersionLetter != 0) VersionToStateFields_Z7Panel(s);
  } else {
    s.AmplKind = KindFromFile_Z7Files(kind);
  }
  // Name and voltage bandwidth are not stored and are always derived.
  VersionToName_Z7Panel(s.VersionLetter, s.AmplName);
  s.VoltageBandwidth = VoltageFilterToBandidth_Z7Panel(s.Z7.VoltageFilter, s.Z7.ExtPreAmpActive);
}

// Sixteen bytes per group: one set and seven 16-bit words.
void ProcessPreAmpGroup(uint32_t o, Z7PreAmpGroup& g) {
  ProcessSet16_Bytes(o, g.TRangeSwitches);
  ProcessCard16_Bytes(o + 2, g.VpOffset);
  ProcessCard16_Bytes(o + 4, g.TFastFeedback);
  ProcessCard16_Bytes(o + 6, g.TFastSeries);
  ProcessCard16_Bytes(o + 8, g.TSlowFeedback);
  ProcessCard16_Bytes(o + 10, g.TSlowSeries);
  ProcessCard16_Bytes(o + 12, g.HFComp);
  ProcessCard16_Bytes(o + 14, g.HFGainTrim);
}

// The fields every version holds at the same place.
void ProcessScaleCommon(Z7ScaleRecord& r) {
  ProcessPoly8_Bytes(0, r.ScaleID, 8);
  ProcessInt32_Bytes(8, r.ScaleVersion);
  ProcessBool_Bytes(12, r.LittleEndian);
  ProcessChar_Bytes(13, r.VersionLetter);
  ProcessPoly8_Bytes(14, r.SerialNumber, 6);
  for (uint32_t i = 0; i < 2; ++i) {
    // Two filter records of 18 bytes each, at 20 and 38; they end at 56.
    const uint32_t o = 20 + 18 * i;
    ProcessLReal_Bytes(o, r.F2Filter[i].F2kSection1);
    ProcessLReal_Bytes(o + 8, r.F2Filter[i].F2kSection2);
    ProcessBool_Bytes(o + 16, r.F2Filter[i].HighQ);
  }
  // Three arrays of 12 words each fill bytes 56..127.
  ProcessPoly16_Bytes(56, r.DiffAmpOffset, 12);
  ProcessPoly16_Bytes(80, r.CurrAmpOffset, 12);
  ProcessPoly16_Bytes(104, r.CurrAmpGain, 12);
  // The first CoAmpOffset entry of each amplifier lies here; entries 1 and 2 lie at 294..301.
  ProcessCard16_Bytes(224, r.CoAmpOffset[0][0]);
  ProcessCard16_Bytes(226, r.CoAmpOffset[1][0]);
  ProcessCard16_Bytes(228, r.UweUreOffset);
  ProcessCard16_Bytes(230, r.RefElectrodeOffset);
  ProcessCard16_Bytes(232, r.IRCompensationOffset);
  ProcessCard16_Bytes(234, r.CurrF2Offset);
  ProcessByte_Bytes(236, r.BoardType);
  ProcessCard16_Bytes(238, r.CMR1);
  ProcessCard16_Bytes(240, r.CMR2[0]);
  ProcessCard16_Bytes(242, r.CMR3[0]);
  ProcessPoly8_Bytes(244, r.CalibrationDate, 16);
  ProcessCard16_Bytes(260, r.StimInOffset);
  ProcessCard16_Bytes(294, r.CoAmpOffset[0][1]);
  ProcessCard16_Bytes(296, r.CoAmpOffset[1][1]);
  ProcessCard16_Bytes(298, r.CoAmpOffset[0][2]);
  ProcessCard16_Bytes(300, r.CoAmpOffset[1][2]);
  ProcessCard16_Bytes(302, r.OCPPreampOffset);
  ProcessCard16_Bytes(304, r.OCPWEOffset);
}

// The pre-amplifier groups, probe offsets, head-stage value and stimulus
// filter DACs of versions above 900.
void ProcessScaleTail(Z7ScaleRecord& r) {
  // Groups at 128, 144 and 160, probe offsets at 176..183, the head-stage value at 184 and the
  // filter DACs at 192..203.
  for (uint32_t g = 0; g < 3; ++g) ProcessPreAmpGroup(128 + 16 * g, r.PreAmpGroup[g]);
  ProcessPoly16_Bytes(176, r.ProbeOffset, 4);
  ProcessLReal_Bytes(184, r.HeadstageValue);
  ProcessPoly16_Bytes(192, r.StimFilterDac, 6);
}

void ProcessScaleCMR(Z7ScaleRecord& r) {
  // CMR2 entries 8..11 come from 262..269, and CMR3 entries 1..12 from 270..293.
  ProcessPoly16_Bytes(262, &r.CMR2[8], 4);
  ProcessPoly16_Bytes(270, &r.CMR3[1], 12);
}

void WriteScale(const Z7ScaleRecord& source, uint8_t* image) {
  std::memset(image, 0, ScaleImageSize_Z7Files);
  Z7ScaleRecord r = source;
  // Stored as this host's order, so a reader can decide whether to swap.
  r.LittleEndian = IsLittleEndian();
  InitProcs_Bytes(image, 2);
  ProcessScaleCommon(r);
  ProcessScaleTail(r);
  ProcessScaleCMR(r);
}

int32_t ReadVersion(const uint8_t* image, uint32_t at, bool swap) {
  int32_t v = 0;
  std::memcpy(&v, image + at, 4);
  // Reads the version before any full parse, so the header can be judged alone.
  if (swap) v = int32_t(__builtin_bswap32(uint32_t(v)));
  return v;
}

// Seven bytes: the ID letters alone, with no terminator.
bool SameText(const uint8_t* image, const char* id) { return std::memcmp(image, id, 7) == 0; }

}  // namespace

int32_t GetStateFileSize_Z7Files() { return StateImageSize_Z7Files; }

int32_t GetScaleFileSize_Z7Files() {
  // Two amplifiers take two slots of RingScaleOffset_Z7Files each.
  return State_ZentoTypes.HasSecondAmpl ? 2 * RingScaleOffset_Z7Files : ScaleImageSize_Z7Files;
}

uint8_t* GetBufferAdr_Z7Files() { return Buffer; }

uint8_t KindToFile_Z7Files(uint8_t kind) {
  // The two tables are inverse: kind 1 is code 6, kinds 2..6 are codes 1..5, and 0 and 7 map to
  // themselves. Values of 8 and above give 0.
  static const uint8_t codes[8] = {0, 6, 1, 2, 3, 4, 5, 7};
  return kind < 8 ? codes[kind] : 0;
}

uint8_t KindFromFile_Z7Files(uint8_t code) {
  static const uint8_t kinds[8] = {0, 2, 3, 4, 5, 6, 1, 7};
  return code < 8 ? kinds[code] : 0;
}

void StateToFile_Z7Files(const ZentoState* source, uint8_t* buffer, bool two) {
  // With two states, the second image follows the first directly, and both carry that offset. A
  // single state stores 0.
  const int16_t next = two ? int16_t(StateImageSize_Z7Files) : int16_t(0);
  WriteState(source[0], buffer, next);
  if (two) WriteState(source[1], buffer + StateImageSize_Z7Files, next);
}

void FileToState_Z7Files(const uint8_t* buffer, int32_t size, ZentoState* destination, bool swap, bool two) {
  if (size < StateImageSize_Z7Files) {
    // Too short for even one image: nothing of it is read.
    std::memset(destination, 0, sizeof(ZentoState) * (two ? 2 : 1));
    return;
  }
  int16_t next = 0;
  ReadState(buffer, destination[0], swap, next);
  if (!two) return;
  // The offset comes from outside: only the Zento 70 image size, and only an
  // image that lies wholly inside the block, is followed.
  if (next == StateImageSize_Z7Files && size >= next + StateImageSize_Z7Files) {
    int16_t ignored = 0;
    ReadState(buffer + next, destination[1], swap, ignored);
  } else {
    std::memset(&destination[1], 0, sizeof(ZentoState));
  }
}

// The ring's scale is always taken from Scales_Z7Scale[1], while the first image comes from the
// argument.
void ScaleToFile_Z7Files(const Z7ScaleRecord& source, uint8_t* buffer) {
  std::memset(buffer, 0, size_t(GetScaleFileSize_Z7Files()));
  WriteScale(source, buffer);
  if (State_ZentoTypes.HasSecondAmpl) WriteScale(Scales_Z7Scale[1], buffer + RingScaleOffset_Z7Files);
}

void ImageToScale_Z7Files(const uint8_t* image, Z7ScaleRecord& r, bool swap) {
  std::memset(&r, 0, sizeof r);
  InitProcs_Bytes(const_cast<uint8_t*>(image), swap ? 1 : 0);
  ProcessScaleCommon(r);
  // Older images hold fewer common-mode values.
  for (int32_t i = 1; i < 14; ++i) {
    r.CMR2[i] = r.CMR2[0];
    r.CMR3[i] = r.CMR3[0];
  }
  // Version 802 keeps all 14 entries equal to entry 0. Later versions overwrite them from the
  // stored values, but entry 13 is never stored and copies entry 12.
  if (r.ScaleVersion > 802) ProcessScaleCMR(r);
  r.CMR3[13] = r.CMR3[12];
  if (r.ScaleVersion > 900) {
    ProcessScaleTail(r);
    return;
  }
  // Up to 900 the bytes 128..223 hold four per-range arrays instead of the
  // pre-amplifier groups: take the defaults, then the external ranges' entries.
  const Z7ScaleRecord saved = Scale_Z7Scale;
  LoadHeadstageDefaults_Z7Scale();
  LoadStimFilterDefaults_Z7Scale();
  r.HeadstageValue = Scale_Z7Scale.HeadstageValue;
  std::memcpy(r.PreAmpGroup, Scale_Z7Scale.PreAmpGroup, sizeof r.PreAmpGroup);
  std::memcpy(r.ProbeOffset, Scale_Z7Scale.ProbeOffset, sizeof r.ProbeOffset);
  std::memcpy(r.StimFilterDac, Scale_Z7Scale.StimFilterDac, sizeof r.StimFilterDac);
  Scale_Z7Scale = saved;
  uint16_t hf[12], trim[12], probe[12], vp[12];
  ProcessPoly16_Bytes(128, hf, 12);
  ProcessPoly16_Bytes(152, trim, 12);
  ProcessPoly16_Bytes(176, probe, 12);
  ProcessPoly16_Bytes(200, vp, 12);
  // Entries 8, 9 and 11 of the 12-entry arrays fill groups 0, 1 and 2. Probe entries 8..11 fill
  // the four probe offsets.
  static const int32_t entries[3] = {8, 9, 11};
  for (int32_t g = 0; g < 3; ++g) {
    r.PreAmpGroup[g].HFComp = hf[entries[g]];
    r.PreAmpGroup[g].HFGainTrim = trim[entries[g]];
    r.PreAmpGroup[g].VpOffset = vp[entries[g]];
  }
  for (int32_t i = 0; i < 4; ++i) r.ProbeOffset[i] = probe[8 + i];
}

void FileToScale_Z7Files(const uint8_t* buffer, Z7ScaleRecord& destination, bool swap) {
  // Only the ring of a two-amplifier board reads the second half.
  const bool ring = State_ZentoTypes.HasSecondAmpl && State_ZentoTypes.IsSecondAmpl;
  ImageToScale_Z7Files(ring ? buffer + RingScaleOffset_Z7Files : buffer, destination, swap);
}

bool CheckStateHeader_Z7Files(const uint8_t* buffer, bool& swap) {
  if (!SameText(buffer, "Z7STATE")) {
    Error_ZentoTypes = WrongFileID_ZentoTypes;
    return false;
  }
  // Byte 68 is the state's byte-order flag.
  swap = (buffer[68] != 0) != IsLittleEndian();
  const int32_t version = ReadVersion(buffer, 8, swap);
  if (version != 900 && version != 812) {
    Error_ZentoTypes = VersionConflict_ZentoTypes;
    return false;
  }
  return true;
}

bool CheckScaleHeader_Z7Files(const uint8_t* buffer, bool& swap) {
  if (!SameText(buffer, "Z7SCALE")) {
    Error_ZentoTypes = WrongFileID_ZentoTypes;
    return false;
  }
  // Byte 12 is the scale's byte-order flag.
  swap = (buffer[12] != 0) != IsLittleEndian();
  const int32_t version = ReadVersion(buffer, 8, swap);
  if (version != 910 && version != 900 && version != 802) {
    Error_ZentoTypes = VersionConflict_ZentoTypes;
    return false;
  }
  const Z7ScaleRecord& active = Scale_Z7Scale;
  // With no serial number loaded, any file passes. A file without a serial number skips the serial
  // test but must still match the version letter.
  if (active.SerialNumber[0] == 0) return true;
  char serial[7] = {};
  std::memcpy(serial, buffer + 14, 6);
  if (serial[0] != 0 && std::strncmp(serial, active.SerialNumber, 6) != 0) {
    Error_ZentoTypes = SerialConflict_ZentoTypes;
    return false;
  }
  if (char(buffer[13]) == active.VersionLetter) return true;
  Error_ZentoTypes = BoardVersionConflict_ZentoTypes;
  return false;
}

bool IsZento50Block_Z7Files(const uint8_t* buffer, int32_t size, bool swap) {
  if (size <= int32_t(KindAt)) return false;
  const uint8_t kind = buffer[KindAt];
  // Code 7 counts as a Zento 50 block, and codes 1..6 do not. Any other code decides by the
  // chained offset: for example, code 0 with the next offset equal to Zento50StateSize_Z7Files,
  // and at least two such images in the block, counts.
  if (kind == 7) return true;
  if (kind >= 1 && kind <= 6) return false;
  if (size < int32_t(NextOffsetAt) + 2) return false;
  uint16_t next = 0;
  std::memcpy(&next, buffer + NextOffsetAt, 2);
  if (swap) next = __builtin_bswap16(next);
  return next == Zento50StateSize_Z7Files && size >= 2 * Zento50StateSize_Z7Files;
}

void SerializedName_Z7Files(StringRef path, ConstStringRef base) {
  const int32_t n = Length_Strings(path);
  int32_t folder = 0;
  for (int32_t i = 0; i < n; ++i)
    if (path.Chars[i] == ':' || path.Chars[i] == '\\' || path.Chars[i] == '/') folder = i + 1;
  // Cuts the path after its last ':', '\\' or '/', keeping only the folder. The check keeps the
  // terminator inside the string.
  if (folder <= path.High) path.Chars[folder] = 0;
  const char* serial = Scale_Z7Scale.SerialNumber;
  if (serial[0] == 0) {
    Concat_Strings(path, base);
    return;
  }
  char name[24] = {};
  // The name is the first two characters of base, then the serial number, then ".ZN7".
  Substring_Strings(name, base, 0, 2);
  char number[sizeof Scale_Z7Scale.SerialNumber + 1] = {};
  std::memcpy(number, serial, sizeof Scale_Z7Scale.SerialNumber);
  Concat_Strings(name, number);
  Concat_Strings(name, ".ZN7");
  Concat_Strings(path, name);
}
