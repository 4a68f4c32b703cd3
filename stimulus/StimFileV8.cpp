/*
 * Converts the records of a generation-8 stimulus pool file between their on-disk byte images and
 * in-memory records, in both directions. FileToRam_StimFileV8 copies a record's file bytes into
 * the static Image and reads the version from the root, which is level 0. When byte order, size or
 * version differ, it clears the record and decodes each field back from its fixed offset through
 * the Process*_Bytes routines. The version seen at level 0 stays in FileVersion and
 * ConversionNeeded and steers every later level, so the root must be read first.
 * RamToFile_StimFileV8 encodes a record into Image, always in the full version-8 layout.
 */
#include "stimulus/StimFileV8.h"

#include <cstring>

#include "appenv/Alert.h"
#include "runtime/Bytes.h"
#include "runtime/Decode.h"
#include "runtime/TermIO.h"
#include "storage/Hooks.h"

// Indexed by level; FileToRam_StimFileV8 copies exactly this many bytes from the caller's record,
// whatever its byteCount argument says.
int32_t FileSizes_StimFileV8[Levels_StimV8] = {};
uint8_t LoadResult_StimFileV8 = 0;

namespace {

constexpr int32_t SequenceSize = 408;
constexpr int32_t ShortSequenceSize = 194;
// Shared by reading and writing; RamToFile_StimFileV8 hands out a pointer to it, so that image
// holds only until the next call to either conversion function.
alignas(8) uint8_t Image[SequenceSize];
// Set by AcceptVersion when a root is read, and left in force for the sequences and segments that
// follow it; RamToFile_StimFileV8 clears ConversionNeeded.
int16_t FileVersion = 8;
bool ConversionNeeded = false;

void IllegalLevel() { WriteAlertLine_TermIO("Fatal error: Illegal StimV8.Tree level!"); }

void Root(StimRootRecordV8& r) { ProcessInt16_Bytes(0, r.Version); }

// A full trigger block takes 28 bytes (segment 2, three reals 24, and an output word at 26 that
// ReadTriggerOutputs handles), while a short block takes 18 with no amplitude; block 1 starts at
// 148 in the full layout and at 138 in the short one.
void Trigger(uint32_t at, StimTriggerV8& t, bool full) {
  ProcessInt16_Bytes(at, t.TriggerSegment);
  ProcessLReal_Bytes(at + 2, t.TriggerTime);
  ProcessLReal_Bytes(at + 10, t.TriggerLength);
  if (!full) return;
  ProcessLReal_Bytes(at + 18, t.TriggerAmplitude);
}

// Fields 0..119, the same in every layout.
void Head(StimulationRecordV8& r) {
  ProcessPoly8_Bytes(0, r.SecondName, 14);
  ProcessPoly8_Bytes(14, r.EntryName, 14);
  ProcessLReal_Bytes(28, r.SampleInterval);
  ProcessLReal_Bytes(36, r.FilterFactor);
  ProcessLReal_Bytes(44, r.SweepInterval);
  ProcessInt32_Bytes(52, r.NumberSweeps);
  ProcessInt32_Bytes(56, r.CarriedInt1);
  ProcessLReal_Bytes(60, r.CarriedReal1);
  ProcessPoly8_Bytes(68, r.CarriedText1, 14);
  ProcessLReal_Bytes(82, r.CarriedReal2);
  ProcessInt32_Bytes(90, r.NumberLeaks);
  ProcessLReal_Bytes(94, r.LeakSize);
  ProcessLReal_Bytes(102, r.LeakHolding);
  ProcessBool_Bytes(110, r.LeakAlternate);
  ProcessByte_Bytes(111, r.AltLeakAverage);
  ProcessLReal_Bytes(112, r.LeakDelay);
}

// Fields 204..223 of the full layout, at base (204, or 174 in the short one).
void Middle(StimulationRecordV8& r, uint32_t base) {
  ProcessInt16_Bytes(base, r.TriggerCount);
  ProcessInt16_Bytes(base + 2, r.RelevantXSegment);
  ProcessInt16_Bytes(base + 4, r.RelevantYSegment);
  ProcessByte_Bytes(base + 6, r.WriteMode);
  ProcessByte_Bytes(base + 7, r.IncrementMode);
  ProcessInt32_Bytes(base + 8, r.SweepPoints);
  ProcessInt32_Bytes(base + 12, r.PagePoints);
  ProcessInt16_Bytes(base + 16, r.NumberAdcTraces);
  ProcessByte_Bytes(base + 18, r.CarriedByte1);
  ProcessByte_Bytes(base + 19, r.StimScaleMode);
}

// Bytes 334..365 and 406..407 map to no field, so on writing they keep the zeros Image was cleared
// to, and on reading they are ignored.
void Tail(StimulationRecordV8& r) {
  ProcessBool_Bytes(224, r.CarriedFlag1);
  ProcessBool_Bytes(225, r.ExponentialIncrement);
  ProcessInt16_Bytes(226, r.DacChannel);
  ProcessInt16_Bytes(228, r.AdcChannel);
  ProcessInt16_Bytes(230, r.SecondAdcChannel);
  ProcessPoly8_Bytes(232, r.AdcUnit, 2);
  ProcessPoly8_Bytes(234, r.SecondAdcUnit, 2);
  ProcessSToLReal_Bytes(236, r.CarriedReal3);
  ProcessByte_Bytes(240, r.TriggerMode);
  ProcessBool_Bytes(241, r.FileTemplate);
  ProcessSet16_Bytes(242, r.StimFlags);
  ProcessLReal_Bytes(244, r.LockInPeriod);
  ProcessLReal_Bytes(252, r.LockInAmplitude);
  ProcessBool_Bytes(260, r.CarriedFlag2);
  ProcessByte_Bytes(261, r.SetLastSegAmplitude);
  ProcessPoly64_Bytes(262, r.CarriedReals, 7);
  ProcessInt16_Bytes(318, r.CarriedInt2);
  ProcessInt32_Bytes(320, r.LockInSkip);
  ProcessLReal_Bytes(324, r.LockInVRev);
  ProcessByte_Bytes(332, r.CarriedByte2);
  ProcessByte_Bytes(333, r.LockInOn);
  ProcessByte_Bytes(366, r.AmplifierMode);
  ProcessByte_Bytes(367, r.NoStartWait);
  ProcessInt16_Bytes(368, r.AdcChannelCount);
  ProcessInt16_Bytes(370, r.DacChannelCount);
  ProcessInt16_Bytes(372, r.CarriedInt3);
  ProcessInt16_Bytes(374, r.CarriedInt4);
  ProcessPoly64_Bytes(376, r.CarriedReals2, 3);
  ProcessPoly16_Bytes(400, r.CarriedInts, 3);
}

void FullSequence(StimulationRecordV8& r) {
  Head(r);
  for (int32_t i = 0; i < TriggersV8_StimV8; ++i) Trigger(uint32_t(120 + 28 * i), r.Triggers[i], true);
  Middle(r, 204);
  Tail(r);
}

// Splits each full block's output word into its low byte for TriggerOutput[0] and its high byte
// for [1], so 0x0301 gives 1 and 3; RamToFile_StimFileV8 packs them back the same way.
void ReadTriggerOutputs(StimulationRecordV8& r) {
  for (int32_t i = 0; i < TriggersV8_StimV8; ++i) {
    uint16_t output = 0;
    ProcessSet16_Bytes(uint32_t(120 + 28 * i + 26), output);
    r.Triggers[i].TriggerOutput[0] = output & 0xFF;
    r.Triggers[i].TriggerOutput[1] = output >> 8;
  }
}

// The short layout ends after Middle at 194 bytes, so every Tail field is given a fixed value here
// and trigger amplitudes get 5.0. Everything else, trigger outputs included, keeps the zeros from
// the clear in FileToRam_StimFileV8.
void ShortSequence(StimulationRecordV8& r) {
  Head(r);
  for (int32_t i = 0; i < TriggersV8_StimV8; ++i) {
    Trigger(uint32_t(120 + 18 * i), r.Triggers[i], false);
    r.Triggers[i].TriggerAmplitude = 5.0;
  }
  Middle(r, 174);
  r.SweepPoints = r.PagePoints;
  r.DacChannel = 3;
  r.AdcChannel = 6;
  std::memcpy(r.AdcUnit, "A", 2);
  std::memcpy(r.SecondAdcUnit, "V", 2);
  r.LockInPeriod = 1.0;
  if (FileVersion == 5) r.NumberAdcTraces = 1;
}

void Segment(StimSegmentRecordV8& r) {
  ProcessByte_Bytes(0, r.SegmentClass);
  ProcessBool_Bytes(1, r.IsHolding);
  ProcessLReal_Bytes(2, r.Voltage);
  ProcessLReal_Bytes(10, r.Duration);
  ProcessLReal_Bytes(18, r.DeltaVFactor);
  ProcessLReal_Bytes(26, r.DeltaVIncrement);
  ProcessLReal_Bytes(34, r.DeltaTFactor);
  ProcessLReal_Bytes(42, r.DeltaTIncrement);
}

// Accepts 7 and 8 outright. Other versions go to LoadOtherVersion_Alert with an age phrase (below
// 1 or above 8 unknown, 1..4 too old, 5..6 older) and a flag set only for 5 and 6. A refusal sets
// LoadResult_StimFileV8 to 3.
bool AcceptVersion(int16_t version) {
  FileVersion = version;
  ConversionNeeded = version != 8;
  if (version == 8 || version == 7) return true;
  const ConstStringRef age = version < 1 || version > 8 ? ConstStringRef("an unknown")
                             : version <= 4               ? ConstStringRef("a too old")
                                                          : ConstStringRef("an older");
  if (LoadOtherVersion_Alert(age, "pgf", version, version == 5 || version == 6))
    return true;
  LoadResult_StimFileV8 = 3;
  return false;
}

}  // namespace

// Must run before any conversion, because it sets the sizes that FileToRam_StimFileV8 copies by
// and resets the version state to 8.
void InitModule_StimFileV8() {
  FileSizes_StimFileV8[0] = 2;
  FileSizes_StimFileV8[1] = SequenceSize;
  FileSizes_StimFileV8[2] = 50;
  LoadResult_StimFileV8 = 0;
  FileVersion = 8;
  ConversionNeeded = false;
}

// The record is both source and destination: on entry it must hold FileSizes_StimFileV8[level]
// file bytes, and it needs room for RamSizes_StimV8[level] bytes.
bool FileToRam_StimFileV8(void* record, int32_t level, int32_t /*byteCount*/, bool swapped) {
  if (level < 0 || level >= Levels_StimV8) {
    LoadResult_StimFileV8 = 3;
    IllegalLevel();
    return false;
  }
  // The file bytes are copied out first because, on conversion, the record is cleared before its
  // fields are decoded back from Image.
  std::memset(Image, 0, sizeof Image);
  std::memcpy(Image, record, size_t(FileSizes_StimFileV8[level]));
  if (level == 0) {
    InitProcs_Bytes(Image, swapped ? 1 : 0);
    int16_t version = 0;
    ProcessInt16_Bytes(0, version);
    if (!AcceptVersion(version)) return false;
  }
  // For example, a version-8 file in host order with matching sizes is left as read with result 0.
  // The same file in the other byte order is decoded field by field with result 2. A version-7
  // file is always decoded, because ConversionNeeded is set.
  const bool convert =
      swapped || FileSizes_StimFileV8[level] != RamSizes_StimV8[level] || ConversionNeeded;
  if (!convert) {
    LoadResult_StimFileV8 = 0;
    return true;
  }
  std::memset(record, 0, size_t(RamSizes_StimV8[level]));
  LoadResult_StimFileV8 = swapped ? 2 : 1;
  // Needed for levels 1 and 2, which never pass through the version read above.
  InitProcs_Bytes(Image, swapped ? 1 : 0);
  switch (level) {
    case 0: {
      auto& root = *static_cast<StimRootRecordV8*>(record);
      Root(root);
      if (ConversionNeeded) root.Version = 8;
      break;
    }
    case 1: {
      auto& s = *static_cast<StimulationRecordV8*>(record);
      if (FileVersion == 5 || FileVersion == 6) {
        ShortSequence(s);
      } else {
        FullSequence(s);
        ReadTriggerOutputs(s);
      }
      break;
    }
    // Any level above 1 inside the valid range is decoded as a segment.
    default: Segment(*static_cast<StimSegmentRecordV8*>(record)); break;
  }
  return true;
}

// Writes the version-8 full layout whatever version was read, and points fileImage at the static
// Image.
bool RamToFile_StimFileV8(void* record, int32_t level, void*& fileImage) {
  ConversionNeeded = false;
  if (level < 0 || level >= Levels_StimV8) {
    IllegalLevel();
    return false;
  }
  std::memset(Image, 0, sizeof Image);
  fileImage = Image;
  // The same field routines used for reading run after InitProcs_Bytes in mode 2, and Image,
  // cleared above, is what the caller receives.
  InitProcs_Bytes(Image, 2);
  switch (level) {
    case 0: {
      auto& root = *static_cast<StimRootRecordV8*>(record);
      // The version is set on the caller's root record itself, not only in the image.
      root.Version = 8;
      Root(root);
      break;
    }
    case 1: {
      auto& s = *static_cast<StimulationRecordV8*>(record);
      FullSequence(s);
      for (int32_t i = 0; i < TriggersV8_StimV8; ++i) {
        uint16_t output = uint16_t(s.Triggers[i].TriggerOutput[0] + 256 * s.Triggers[i].TriggerOutput[1]);
        ProcessSet16_Bytes(uint32_t(120 + 28 * i + 26), output);
      }
      break;
    }
    default: Segment(*static_cast<StimSegmentRecordV8*>(record)); break;
  }
  return true;
}
