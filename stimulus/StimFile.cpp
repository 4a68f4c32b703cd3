/*
 * Converts each record of the stimulus tree (root, sequence, channel, segment) between its file
 * image and memory. Define_StimFile registers FileToRam_StimFile and RamToFile_StimFile with the
 * tree. Both stage the bytes in the shared static Image, set the byte order for the Process*_Bytes
 * calls and run the per-level converter, which ties each field to its file offset. Counters holds
 * the position of the record being read on each level and goes with the image to the check-value
 * hook. Loading a channel also moves the older layout into place and fills missing chirp and
 * square parameters from the sine ones.
 */
#include "stimulus/StimFile.h"

#include <cstring>

#include "appenv/Alert.h"
#include "runtime/Bytes.h"
#include "runtime/Decode.h"
#include "runtime/TermIO.h"
#include "storage/Tree.h"

// Bytes of one file record per level, set by InitModule_StimFile and passed to the tree
// definition.
int32_t FileSizes_StimFile[Levels_Stim] = {};
// Holds LoadFailed until a record is read. After that it tells the byte order of the last read, or
// a refused version.
uint8_t LoadResult_StimFile = LoadFailed_StimFile;

namespace {

// Writes nothing into the check field, so a saved record keeps the zero that RamToFile_StimFile
// cleared it to.
bool AcceptEveryRecord(ConstStringRef, const int32_t*, int32_t, int32_t, int32_t, void*, bool, bool) { return true; }

// RAM record sizes per level, copied from RamSizes_Stim. FileToRam_StimFile falls back to
// RamSizes_Stim while an entry is still 0.
int32_t RamSizes[Levels_Stim] = {};
// Position, counted from 1, of the record being read on each level. Reading a record resets all
// deeper levels, so root, sequence, channel, two segments and then a second channel leave 1,1,2,0.
int32_t Counters[Levels_Stim] = {};
// Staging image of one file record, sized by the root, the largest level, and aligned to 8 bytes.
// RamToFile_StimFile hands out a pointer to it, which stays valid only until the next conversion.
alignas(8) uint8_t Image[RootFileSize_StimFile];
constexpr char TreeName[] = "Stim";

void IllegalLevel() { WriteAlertLine_TermIO("Fatal error: Illegal Stim.Tree level!"); }

// A text of the file fills at most its field; one that fills it has no NUL,
// which the string operations bound by the field.
template <size_t N>
void Text(uint32_t offset, char (&field)[N]) {
  ProcessPoly8_Bytes(offset, field, int32_t(N));
}

// The parameter names follow the parameter values in 32-byte fields from offset 128, and the root
// text starts at 448.
void Root(StimRootRecord& r) {
  ProcessInt32_Bytes(0, r.Version);
  ProcessInt32_Bytes(4, r.Mark);
  Text(8, r.VersionName);
  ProcessInt32_Bytes(40, r.MaxSamples);
  ProcessPoly64_Bytes(48, r.Params, ParamCount_Stim);
  for (int32_t i = 0; i < ParamCount_Stim; ++i) Text(uint32_t(128 + 32 * i), r.ParamNames[i]);
  Text(448, r.RootText);
}

// File bytes that no field names are skipped on reading and left zero on writing.
void Sequence(StimulationRecord& r) {
  ProcessInt32_Bytes(0, r.Mark);
  Text(4, r.EntryName);
  Text(36, r.SecondName);
  Text(68, r.AnalysisName);
  ProcessInt32_Bytes(100, r.DataStartSegment);
  ProcessLReal_Bytes(104, r.DataStartTime);
  ProcessLReal_Bytes(112, r.SampleInterval);
  ProcessLReal_Bytes(120, r.SweepInterval);
  ProcessLReal_Bytes(128, r.LeakDelay);
  ProcessLReal_Bytes(136, r.FilterFactor);
  ProcessInt32_Bytes(144, r.NumberSweeps);
  ProcessInt32_Bytes(148, r.NumberLeaks);
  ProcessInt32_Bytes(152, r.Averages);
  ProcessInt32_Bytes(156, r.AdcChannelCount);
  ProcessInt32_Bytes(160, r.DacChannelCount);
  ProcessByte_Bytes(164, r.TriggerMode);
  ProcessBool_Bytes(165, r.NoStartWait);
  ProcessBool_Bytes(166, r.UseScanRates);
  ProcessBool_Bytes(167, r.ContinuousRedraw);
  ProcessBool_Bytes(168, r.HasLockInWave);
  ProcessByte_Bytes(171, r.HtTemplate);
  ProcessBool_Bytes(172, r.BreakOnNext);
  ProcessBool_Bytes(173, r.HtMultiChannel);
  ProcessByte_Bytes(174, r.LeakCompMode);
  ProcessBool_Bytes(175, r.HasQuadraticChirp);
  ProcessBool_Bytes(240, r.GapFree);
  ProcessBool_Bytes(241, r.NotifyOnShow);
}

// Every field but the layout marker at 216 and the build instruction.
void Channel(StimChannelRecord& r) {
  ProcessInt32_Bytes(0, r.Mark);
  ProcessInt32_Bytes(4, r.LinkChannel);
  ProcessInt32_Bytes(8, r.CompressionFactor);
  Text(12, r.AdcUnit);
  ProcessInt16_Bytes(20, r.AdcChannel);
  ProcessByte_Bytes(22, r.AdcMode);
  ProcessBool_Bytes(23, r.StoreAdc);
  ProcessByte_Bytes(24, r.LeakStoreMode);
  ProcessByte_Bytes(25, r.AmplMode);
  ProcessBool_Bytes(26, r.OwnSegmentTime);
  ProcessBool_Bytes(27, r.SetLastSegAmpl);
  ProcessInt16_Bytes(28, r.DacChannel);
  ProcessByte_Bytes(30, r.DacMode);
  ProcessBool_Bytes(31, r.LockInSquare);
  ProcessInt32_Bytes(32, r.RelevantXSegment);
  ProcessInt32_Bytes(36, r.RelevantYSegment);
  Text(40, r.DacUnit);
  ProcessLReal_Bytes(48, r.Holding);
  ProcessLReal_Bytes(56, r.LeakHolding);
  ProcessLReal_Bytes(64, r.LeakSize);
  ProcessByte_Bytes(72, r.LeakHoldMode);
  ProcessBool_Bytes(73, r.LeakAlternate);
  ProcessBool_Bytes(74, r.AltLeakAverage);
  ProcessBool_Bytes(75, r.LeakOn);
  ProcessSet16_Bytes(76, r.StimToDac);
  ProcessSet16_Bytes(78, r.CompressionMode);
  ProcessInt32_Bytes(80, r.CompressionSkip);
  ProcessInt16_Bytes(84, r.DacBit);
  ProcessBool_Bytes(86, r.LockInSine);
  ProcessByte_Bytes(87, r.BreakMode);
  ProcessInt32_Bytes(88, r.ZeroOffsetSegment);
  ProcessLReal_Bytes(96, r.SineCycle);
  ProcessLReal_Bytes(104, r.SineAmplitude);
  ProcessLReal_Bytes(112, r.LockInVRev);
  ProcessLReal_Bytes(120, r.ChirpStartFreq);
  ProcessLReal_Bytes(128, r.ChirpEndFreq);
  ProcessLReal_Bytes(136, r.ChirpMinPoints);
  ProcessLReal_Bytes(144, r.SquareNegAmplitude);
  ProcessLReal_Bytes(152, r.SquareDurationFactor);
  ProcessInt32_Bytes(160, r.LockInSkip);
  ProcessInt32_Bytes(164, r.PhotoCyclesPerSweep);
  ProcessInt32_Bytes(168, r.PhotoCycleSegments);
  ProcessInt32_Bytes(172, r.LockInAverage);
  ProcessInt32_Bytes(176, r.PhotoRoiCount);
  ProcessInt32_Bytes(180, r.ChirpSkip);
  ProcessLReal_Bytes(184, r.ChirpAmplitude);
  ProcessByte_Bytes(192, r.PhotoAdaptLength);
  ProcessByte_Bytes(193, r.SineKind);
  ProcessByte_Bytes(194, r.PreChirp);
  ProcessByte_Bytes(195, r.SineAmplSource);
  ProcessByte_Bytes(196, r.SquareNegSource);
  ProcessByte_Bytes(197, r.SquarePosSource);
  ProcessByte_Bytes(198, r.ChirpKind);
  ProcessByte_Bytes(199, r.ChirpAmplSource);
  ProcessLReal_Bytes(200, r.DacDelay);
  ProcessLReal_Bytes(208, r.AdcDelay);
  ProcessBool_Bytes(217, r.QuadraticChirp);
  ProcessByte_Bytes(218, r.SquareKind);
  ProcessInt32_Bytes(220, r.LockInVChannel);
  ProcessLReal_Bytes(224, r.SquareBaseIncrement);
  ProcessLReal_Bytes(232, r.SquareCycle);
  ProcessLReal_Bytes(240, r.SquarePosAmplitude);
  ProcessInt32_Bytes(248, r.CompressionOffset);
  ProcessInt32_Bytes(252, r.PhotoKind);
  ProcessLReal_Bytes(256, r.BreakLevel);
}

// The check value sits at 68, between DeltaTIncrement and ScanRate.
void Segment(StimSegmentRecord& r) {
  ProcessInt32_Bytes(0, r.Mark);
  ProcessByte_Bytes(4, r.SegmentClass);
  ProcessByte_Bytes(5, r.StoreKind);
  ProcessByte_Bytes(6, r.VoltageIncMode);
  ProcessByte_Bytes(7, r.DurationIncMode);
  ProcessLReal_Bytes(8, r.Voltage);
  ProcessInt32_Bytes(16, r.VoltageSource);
  ProcessLReal_Bytes(20, r.DeltaVFactor);
  ProcessLReal_Bytes(28, r.DeltaVIncrement);
  ProcessLReal_Bytes(36, r.Duration);
  ProcessInt32_Bytes(44, r.DurationSource);
  ProcessLReal_Bytes(48, r.DeltaTFactor);
  ProcessLReal_Bytes(56, r.DeltaTIncrement);
  ProcessLReal_Bytes(72, r.ScanRate);
}

// The version question for a root that reached the hook with another version.
bool AcceptVersion(int32_t version) {
  // Versions 1 to 8 are asked about as older and any other as unknown. The answer of
  // LoadOtherVersion_Alert decides whether loading goes on.
  if (version == Version_StimFile) return true;
  const bool older = version >= 1 && version <= 8;
  return LoadOtherVersion_Alert(older ? ConstStringRef("an older") : ConstStringRef("an unknown"), "pgf", version, older);
}

// A channel stored by the older layout kept a 32-character text at 216 and
// its check value at 268; both move to where the current layout has them.
void AdaptOlderChannel(uint8_t* image) {
  // A marker of 8 or less is the current layout, and a saved record carries 1. Larger values are
  // text of the older layout.
  if (image[216] <= 8) return;
  // The check value moves out before the text is copied to 264..295, a range that covers 268.
  // Zeroing 216..247 afterwards makes the current fields there read as 0.
  std::memmove(image + 396, image + 268, 4);
  std::memset(image + 268, 0, 4);
  std::memmove(image + 264, image + 216, 32);
  std::memset(image + 216, 0, 32);
}

// Records stored before the chirp and square parameters existed take them
// from the sine parameters.
void FillFromSine(StimChannelRecord& c) {
  // This runs for every channel, including those with their own chirp values: leak hold mode 3
  // becomes 2.
  if (c.LeakHoldMode == 3) c.LeakHoldMode = 2;
  // A positive chirp amplitude marks a record that already carries the chirp and square
  // parameters.
  if (c.ChirpAmplitude > 0.0) return;
  c.ChirpAmplitude = c.SineAmplitude;
  c.ChirpSkip = c.LockInSkip;
  c.ChirpKind = c.SineKind;
  c.ChirpAmplSource = c.SineAmplSource;
  c.SquareKind = 0;
  c.SquarePosAmplitude = c.SineAmplitude;
  c.SquareNegAmplitude = c.SineAmplitude;
  c.SquarePosSource = c.SineAmplSource;
  // Sine kind becomes 2 only where StimToDac includes LockInStim_Stim.
  if ((c.StimToDac & LockInStim_Stim) != 0) c.SineKind = 2;
}

// Every level above 2 is converted as a segment. The callers refuse levels outside the table
// first.
void Convert(void* record, int32_t level) {
  switch (level) {
    case 0: Root(*static_cast<StimRootRecord*>(record)); break;
    case 1: Sequence(*static_cast<StimulationRecord*>(record)); break;
    case 2: Channel(*static_cast<StimChannelRecord*>(record)); break;
    default: Segment(*static_cast<StimSegmentRecord*>(record)); break;
  }
}

}  // namespace

// The data-file subsystem replaces this hook. Until then every record passes, and no check value
// is written.
ProcessCRCProc Hook_ProcessCRC_TreeTools = AcceptEveryRecord;

// Restores the file sizes, RAM sizes and counters, and marks that nothing has loaded yet.
void InitModule_StimFile() {
  constexpr int32_t sizes[Levels_Stim] = {RootFileSize_StimFile, SequenceFileSize_StimFile, ChannelFileSize_StimFile,
                                          SegmentFileSize_StimFile};
  for (int32_t level = 0; level < Levels_Stim; ++level) {
    FileSizes_StimFile[level] = sizes[level];
    RamSizes[level] = RamSizes_Stim[level];
    Counters[level] = 0;
  }
  LoadResult_StimFile = LoadFailed_StimFile;
}

int32_t FileBlockSize_StimFile(int32_t level) {
  if (level < 0 || level >= Levels_Stim) {
    IllegalLevel();
    return 0;
  }
  return FileSizes_StimFile[level];
}

// On entry the record holds the file bytes. They are copied to Image first, because the record is
// then zeroed to its RAM size and filled from Image field by field. Zeroing Image first makes
// offsets past a shorter level read as 0.
bool FileToRam_StimFile(void* record, int32_t level, int32_t /*storedSize*/, bool swapped) {
  if (level < 0 || level >= Levels_Stim) {
    LoadResult_StimFile = LoadFailed_StimFile;
    IllegalLevel();
    return false;
  }
  const int32_t fileSize = FileSizes_StimFile[level];
  std::memset(Image, 0, sizeof Image);
  std::memcpy(Image, record, size_t(fileSize));
  std::memset(record, 0, size_t(RamSizes[level] > 0 ? RamSizes[level] : RamSizes_Stim[level]));
  InitProcs_Bytes(Image, swapped ? 1 : 0);
  LoadResult_StimFile = swapped ? LoadedSwapped_StimFile : LoadedNative_StimFile;
  // The counts assume records arrive root first, each followed by its children.
  for (int32_t deeper = level + 1; deeper < Levels_Stim; ++deeper) Counters[deeper] = 0;
  ++Counters[level];
  if (level == 0) {
    int32_t version = 0;
    // The version word is read before Convert, so a refused version leaves the record zeroed and
    // the load marked failed.
    ProcessInt32_Bytes(0, version);
    if (!AcceptVersion(version)) {
      LoadResult_StimFile = LoadFailed_StimFile;
      return false;
    }
    // The question may have run other conversions.
    InitProcs_Bytes(Image, swapped ? 1 : 0);
  }
  // The channel is adapted before Convert, so the channel fields and the build instruction at 264
  // are read from the current layout.
  if (level == 2) AdaptOlderChannel(Image);
  Convert(record, level);
  if (level == 2) {
    auto& channel = *static_cast<StimChannelRecord*>(record);
    Text(264, channel.BuildInstruction);
    // Runs after Convert because it reads the converted sine, leak and chirp fields.
    FillFromSine(channel);
  }
  // The hook sees the adapted image, so it finds an older channel's check value at the current
  // offset 396.
  if (!Hook_ProcessCRC_TreeTools(ConstStringRef(TreeName), Counters, level, CheckOffsets_StimFile[level], fileSize,
                                 Image, false, swapped)) {
    WriteAlertLine_TermIO("Loading Stim Tree: CRC error !");
    return false;
  }
  return true;
}

// Fills Image and points image at it, so the caller must write it out before the next conversion
// reuses Image. The hook is told the bytes are not swapped.
bool RamToFile_StimFile(void* record, int32_t level, void*& image) {
  if (level < 0 || level >= Levels_Stim) {
    IllegalLevel();
    return false;
  }
  const int32_t fileSize = FileSizes_StimFile[level];
  std::memset(Image, 0, size_t(fileSize));
  image = Image;
  InitProcs_Bytes(Image, 2);
  // The current version is stamped into the record in memory as well as into the image.
  if (level == 0) static_cast<StimRootRecord*>(record)->Version = Version_StimFile;
  Convert(record, level);
  if (level == 2) {
    auto& channel = *static_cast<StimChannelRecord*>(record);
    // Marker 1 keeps AdaptOlderChannel from moving this record the next time it is read.
    Image[216] = 1;
    ProcessPoly8_Bytes(264, channel.BuildInstruction, int32_t(sizeof channel.BuildInstruction));
  }
  // The hook gets the finished image, with writing set, to produce its check value.
  return Hook_ProcessCRC_TreeTools(ConstStringRef(TreeName), Counters, level, CheckOffsets_StimFile[level], fileSize,
                                   Image, true, false);
}

void RecordInit_StimFile(void*, int32_t) {}

// Registers the level count, both size tables and the three conversion hooks for a tree in the
// named buffer.
TreeDescriptor* Define_StimFile(ConstStringRef bufferName) {
  return Define_Tree(bufferName, Levels_Stim, RamSizes_Stim, FileSizes_StimFile, FileToRam_StimFile,
                     RamToFile_StimFile, RecordInit_StimFile);
}

void ReportSwapped_StimFile() { WriteLine_TermIO(" \".pgf\"-file swapped. "); }
