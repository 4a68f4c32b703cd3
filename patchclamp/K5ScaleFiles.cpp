/*
 * Converts the scale and C-fast calibration records to and from file images made of a single-block
 * header followed by a data block. Each record field sits at a fixed offset in the data block and
 * is moved by a Process*_Bytes call. InitProcs_Bytes sets the direction and byte order beforehand:
 * 0 or 1 by the header's swap flag in the readers, 2 in the writers. Because of this, one set of
 * field routines serves both reading and writing, and every path resets the procedures with
 * InitModule_Bytes. Readers check the header, check the data length, move the fields and then
 * repair old values. Writers zero a temporary buffer, move every field and then build the header.
 * Failures are reported through Error_K5Error.
 */
#include "patchclamp/K5ScaleFiles.h"

#include <cstring>

#include "patchclamp/K5Error.h"
#include "runtime/Bytes.h"
#include "storage/GLP.h"
#include "storage/SingleBlockFile.h"

char ScaleSearch_K5ScaleFiles[16] = "SC*.KO?";
char CFastSearch_K5ScaleFiles[16] = "CF*.KO?";

namespace {

// One range takes 24 bytes: ten 16-bit words at offsets 0 to 18, then a 4-byte real at offset 20.
// Fields places the three ranges at 0, 24 and 48, so InjCap begins at 72.
void Range(uint32_t o, RangeVars& r)
{
  ProcessSet16_Bytes(o + 0, r.TRangeSwitches);
  ProcessSet16_Bytes(o + 2, r.ProbeResistor);
  ProcessCard16_Bytes(o + 4, r.ProbeOffsetDac);
  ProcessCard16_Bytes(o + 6, r.TFastDac0);
  ProcessCard16_Bytes(o + 8, r.TFastDac1);
  ProcessCard16_Bytes(o + 10, r.TSlowDac2);
  ProcessCard16_Bytes(o + 12, r.TSlowDac3);
  ProcessSet16_Bytes(o + 14, r.HFCompSwitches);
  ProcessCard16_Bytes(o + 16, r.HFCompDac);
  ProcessCard16_Bytes(o + 18, r.GainTrimDac);
  ProcessSToLReal_Bytes(o + 20, r.RangeGain);
}

// Takes 10 bytes: a 2-byte flag followed by two 4-byte reals. Fields places the two entries at 112
// and 122.
void F2Var(uint32_t o, F2VarType& f)
{
  ProcessBool_Bytes(o, f.HighQ);
  ProcessSToLReal_Bytes(o + 2, f.kSection1);
  ProcessSToLReal_Bytes(o + 6, f.kSection2);
}

// Takes 208 bytes. Offsets 0 to 67 hold the two indices and 32 switch words, 68 to 75 hold the two
// reals, 76 to 203 hold the 32 Add values, and the Dac and Switch words sit at 204 and 206.
void AddLin(uint32_t o, AddLinType& t)
{
  ProcessCard16_Bytes(o, t.MaxIndex);
  ProcessCard16_Bytes(o + 2, t.Index);
  for (uint32_t i = 0; i < 32; ++i) ProcessCard16_Bytes(o + 4 + 2 * i, t.Switches[i]);
  ProcessSToLReal_Bytes(o + 68, t.DacMax);
  ProcessSToLReal_Bytes(o + 72, t.DacStepDown);
  ProcessSToLReals_Bytes(o + 76, t.Add, 32);
  ProcessCard16_Bytes(o + 204, t.Dac);
  ProcessSet16_Bytes(o + 206, t.Switch);
}

// Takes 112 bytes, half the switch and factor counts of the additive table. Factors sit at 44 to
// 107, and the Dac and Switch words at 108 and 110.
void MulLin(uint32_t o, MulLinType& t)
{
  ProcessCard16_Bytes(o, t.MaxIndex);
  ProcessCard16_Bytes(o + 2, t.Index);
  for (uint32_t i = 0; i < 16; ++i) ProcessCard16_Bytes(o + 4 + 2 * i, t.Switches[i]);
  ProcessSToLReal_Bytes(o + 36, t.DacMax);
  ProcessSToLReal_Bytes(o + 40, t.DacStepDown);
  ProcessSToLReals_Bytes(o + 44, t.Factor, 16);
  ProcessCard16_Bytes(o + 108, t.Dac);
  ProcessSet16_Bytes(o + 110, t.Switch);
}

// Every field that lies below the stored length.
void Fields(K5ScaleRecord& r, int32_t length)
{
  const uint32_t n = uint32_t(length);
  // Everything below offset 1322 is moved unconditionally, because the shortest accepted block
  // (1322 bytes) holds all of it. For example, with a 1370-byte block, VpOffsetRange (1358 + 12 =
  // 1370) is still read, but VmonX100Factor (1370 + 4 > 1370) is skipped and keeps its earlier
  // value.
  auto below = [n](uint32_t offset, uint32_t width) { return offset + width <= n; };
  for (uint32_t k = 0; k < 3; ++k) Range(24 * k, r.Range[k]);
  ProcessSToLReals_Bytes(72, r.InjCap, 4);
  ProcessSToLReals_Bytes(88, r.CSlowRangeRef, 4);
  ProcessSToLReal_Bytes(104, r.CCStimScale[0]);
  ProcessSToLReal_Bytes(108, r.CCStimScale[1]);
  F2Var(112, r.F2Var[0]);
  F2Var(122, r.F2Var[1]);
  ProcessSToLReals_Bytes(132, r.CFastTau, 16);
  ProcessSToLReal_Bytes(196, r.kCFastAmp);
  ProcessSToLReal_Bytes(200, r.kCSlow);
  ProcessSToLReal_Bytes(204, r.kGSeries);
  ProcessSToLReal_Bytes(208, r.kRs);
  ProcessSToLReal_Bytes(212, r.kRsFraction);
  ProcessSToLReal_Bytes(216, r.kGLeak);
  ProcessSToLReal_Bytes(220, r.kStimScale);
  ProcessSToLReal_Bytes(224, r.bStimScale);
  ProcessSToLReal_Bytes(228, r.kVpOffset);
  ProcessSToLReal_Bytes(232, r.bVpOffset);
  ProcessSToLReal_Bytes(236, r.StimDacGain);
  ProcessCard16_Bytes(240, r.F2OffsetDac[0]);
  ProcessSToLReal_Bytes(242, r.AdcOffset);
  ProcessSToLReal_Bytes(246, r.MuxAmpGain);
  AddLin(250, r.CSlowLin);
  MulLin(458, r.GSeriesLin);
  AddLin(570, r.CFast1Lin);
  AddLin(778, r.CFast2Lin);
  MulLin(986, r.RsCompLin);
  MulLin(1098, r.GLeakLin);
  MulLin(1210, r.SpareLin);
  if (below(1322, 2)) ProcessInt16_Bytes(1322, r.VCStimDacOffset);
  if (below(1324, 2)) ProcessInt16_Bytes(1324, r.CCStimDacOffset[0]);
  if (below(1326, 2)) ProcessInt16_Bytes(1326, r.CCStimDacOffset[1]);
  if (below(1328, 2)) ProcessInt16_Bytes(1328, r.MuxAdcOffset);
  if (below(1330, 1)) ProcessChar_Bytes(1330, r.CalibBoardVersion);
  if (below(1331, 1)) ProcessByte_Bytes(1331, r.CalibADBoard);
  if (below(1332, 6)) ProcessPoly8_Bytes(1332, r.SerialNumber, 6);
  if (below(1338, 12)) ProcessSToLReals_Bytes(1338, r.ExtGainCorrection, 3);
  if (below(1350, 2)) ProcessCard16_Bytes(1350, r.CCOffsetDac[0]);
  if (below(1352, 2)) ProcessCard16_Bytes(1352, r.CCOffsetDac[1]);
  if (below(1354, 2)) ProcessCard16_Bytes(1354, r.CCOffsetDac[2]);
  if (below(1356, 2)) ProcessInt16_Bytes(1356, r.CCStimDacOffset[2]);
  if (below(1358, 12)) ProcessSToLReals_Bytes(1358, r.VpOffsetRange, 3);
  if (below(1370, 4)) ProcessSToLReal_Bytes(1370, r.VmonX100Factor);
  if (below(1374, 16)) ProcessSToLReals_Bytes(1374, r.ReservedValues, 4);
  if (below(1390, 1)) ProcessByte_Bytes(1390, r.F2CalibKind);
  if (below(1391, 1)) ProcessBool_Bytes(1391, r.CalibVrefX2);
  if (below(1392, 2)) ProcessCard16_Bytes(1392, r.CCOffsetDac[3]);
  if (below(1394, 4)) ProcessSToLReal_Bytes(1394, r.VmonX100Offset);
  if (below(1414, 2)) ProcessCard16_Bytes(1414, r.F2OffsetDac[1]);
  if (below(1416, 2)) ProcessInt16_Bytes(1416, r.CCStimDacOffset[3]);
  if (below(1418, 16)) ProcessPoly8_Bytes(1418, r.ScaleTag, 16);
  if (below(1434, 2)) ProcessInt16_Bytes(1434, r.RefGainTrimDac);
}


// Translates a header-check result into this module's error number. Any result not listed here
// becomes 33.
uint8_t MapHeaderResult(int32_t result)
{
  switch (result) {
    case BadSizes_SingleBlockFile: return 16;
    case WrongIdentifier_SingleBlockFile: return 17;
    case BadChecksum_SingleBlockFile: return 30;
    case Expired_SingleBlockFile: return 31;
    default: return 33;
  }
}

// The header check with the checksum insisted on only under the GLP policy.
bool CheckHeader(const uint8_t* image, int32_t length, ConstStringRef id, StringRef date, int32_t& dataLength,
                 bool& swapped)
{
  int32_t headerSize = 0;
  uint16_t recordVersion = 0;
  const int32_t result =
      CheckHeader_SingleBlockFile(image, length, id, date, headerSize, dataLength, recordVersion, swapped);
  if (result == Valid_SingleBlockFile) return true;
  // A bad checksum is accepted only when neither GLP switch is set. In that case Error_K5Error is
  // left untouched, exactly as for a valid header.
  if (result == BadChecksum_SingleBlockFile && !Check_GLP && !Enforce_GLP) return true;
  Error_K5Error = MapHeaderResult(result);
  return false;
}

}  // namespace

void ProcessScaleRecord_K5ScaleFiles(K5ScaleRecord& r, int32_t dataLength, bool repair, bool fileRepair,
                                     bool withDate)
{
  Fields(r, dataLength);
  // The date occupies offsets 1398 to 1413, the gap between VmonX100Offset and the second
  // F2OffsetDac. It is therefore moved only when the block reaches 1414 bytes.
  if (withDate && dataLength >= 1414) ProcessPoly8_Bytes(1398, r.CalibDate, 16);
  // Writers pass repair = false, so the values are stored exactly as held. The repairs below apply
  // only after a read.
  if (!repair) return;
  // Ends each string at its last slot. SerialNumber is read as 6 bytes into an 8-byte array, so
  // position 6 holds the terminator.
  r.SerialNumber[6] = 0;
  r.ScaleTag[15] = 0;
  r.CalibDate[15] = 0;
  // Old blocks leave these fields at zero, and a zero factor or DAC value is replaced. The two CC
  // offset DACs at indices 1 and 2 are reset together, and only when both are zero.
  if (r.VmonX100Factor == 0.0 || r.VmonX100Factor == 1.0) r.VmonX100Factor = 0.01;
  if (r.CCOffsetDac[1] == 0 && r.CCOffsetDac[2] == 0) r.CCOffsetDac[1] = r.CCOffsetDac[2] = 2048;
  if (r.CCOffsetDac[3] == 0) r.CCOffsetDac[3] = 2048;
  if (fileRepair)
    for (double& g : r.ExtGainCorrection)
      if (g == 0.0) g = 1.0;
}

void ProcessCFastRecord_K5ScaleFiles(uint32_t offset, K5CFastTable& table, int32_t values)
{
  // FileToCFast passes the data length divided by 4. A full 9228-byte block gives 2307 values,
  // which are then cut to CFastValues_K5Auto.
  if (values > CFastValues_K5Auto) values = CFastValues_K5Auto;
  ProcessPoly32_Bytes(offset, table.Values, values);
}

bool FileToScale_K5ScaleFiles(const uint8_t* image, int32_t length, K5ScaleRecord& record, int32_t recordSize,
                              ConstStringRef serial, char letter, StringRef fileSerial, char& fileLetter)
{
  // The outputs are cleared first, so any early failure reports an empty serial and a zero letter.
  Clear_Strings(fileSerial);
  fileLetter = 0;
  if (recordSize < int32_t(sizeof(K5ScaleRecord))) {
    Error_K5Error = 15;
    return false;
  }
  if (image == nullptr || length < HeaderSize_SingleBlockFile) {
    Error_K5Error = 16;
    return false;
  }
  // From here on, a failing check leaves an all-zero record. The record-size failure above leaves
  // it as it was.
  std::memset(&record, 0, sizeof record);
  char date[32] = {};
  int32_t dataLength = 0;
  bool swapped = false;
  if (!CheckHeader(image, length, "Kova5-Scale", date, dataLength, swapped)) return false;
  // Only the three known block lengths are accepted, and the whole block must lie inside the
  // image.
  if ((dataLength != ScaleData_K5ScaleFiles && dataLength != OldScaleData1_K5ScaleFiles &&
       dataLength != OldScaleData2_K5ScaleFiles) ||
      HeaderSize_SingleBlockFile + dataLength > length) {
    Error_K5Error = 16;
    return false;
  }
  // The data block read from a copy: fields beyond a short block read as zero.
  static uint8_t block[ScaleData_K5ScaleFiles];
  // Zeroing before a short copy matters for the serial and letter read just below. Those are read
  // before any length check, so a 1322-byte block yields an empty serial and a zero letter.
  std::memset(block, 0, sizeof block);
  std::memcpy(block, image + HeaderSize_SingleBlockFile, size_t(dataLength));
  InitProcs_Bytes(block, swapped ? 1 : 0);
  char theirSerial[8] = {};
  char theirLetter = 0;
  ProcessChar_Bytes(1330, theirLetter);
  ProcessPoly8_Bytes(1332, theirSerial, 6);
  Assign_Strings(fileSerial, theirSerial);
  fileLetter = theirLetter;
  // An empty caller serial skips the identity check. Otherwise the file's serial must match it
  // (error 9); a file without a serial must instead carry the caller's board letter (error 10).
  if (Length_Strings(serial) > 0) {
    if (theirSerial[0] != 0) {
      if (!Equal_Strings(theirSerial, serial)) {
        Error_K5Error = 9;
        InitModule_Bytes();
        return false;
      }
    } else if (theirLetter != letter) {
      Error_K5Error = 10;
      InitModule_Bytes();
      return false;
    }
  }
  // A full file read applies the repairs, including the external gain repair. The date comes from
  // the header below, not from the data block.
  ProcessScaleRecord_K5ScaleFiles(record, dataLength, true, true, false);
  InitModule_Bytes();
  // The header date counts only in its dd-Mon-yyyy form.
  if (Length_Strings(date) >= 7 && date[2] == '-' && date[6] == '-') Assign_Strings(record.CalibDate, date);
  return true;
}

bool ScaleToFile_K5ScaleFiles(K5ScaleRecord& record, ConstStringRef serial, uint8_t*& address, int32_t& length)
{
  char message[64] = {};
  int32_t rounded = 0;
  // The image lives in the single-block layer's temporary buffer, so the address returned to the
  // caller points into that buffer.
  uint8_t* image = TempBufferPart_SingleBlockFile(ScaleFileSize_K5ScaleFiles, rounded, message);
  if (image == nullptr) return false;
  // A non-empty serial overwrites the record's own serial, which is why the record is taken by
  // non-const reference.
  if (Length_Strings(serial) > 0) Assign_Strings(record.SerialNumber, serial);
  // The zeroed image leaves every byte that no field covers at zero, including the date gap at
  // 1398.
  std::memset(image, 0, size_t(ScaleFileSize_K5ScaleFiles));
  InitProcs_Bytes(image + HeaderSize_SingleBlockFile, 2);
  // Passing the full 2048-byte length writes every length-gated field as well.
  ProcessScaleRecord_K5ScaleFiles(record, ScaleData_K5ScaleFiles, false, false, false);
  InitModule_Bytes();
  if (!MakeHeader_SingleBlockFile("Kova5-Scale", image, ScaleData_K5ScaleFiles, ScaleFileSize_K5ScaleFiles, 0))
    return false;
  address = image;
  length = ScaleFileSize_K5ScaleFiles;
  return true;
}

bool FileToCFast_K5ScaleFiles(const uint8_t* image, int32_t length, K5CFastTable& table, int32_t tableSize)
{
  // The table must be able to take a full 9228-byte block (error 15).
  if (tableSize < CFastData_K5ScaleFiles) {
    Error_K5Error = 15;
    return false;
  }
  if (image == nullptr || length < HeaderSize_SingleBlockFile) {
    Error_K5Error = 16;
    return false;
  }
  // Any block shorter than 9228 bytes leaves the remaining table values at zero.
  std::memset(&table, 0, sizeof table);
  char date[32] = {};
  int32_t dataLength = 0;
  bool swapped = false;
  if (!CheckHeader(image, length, "Kova5-CFast", date, dataLength, swapped)) return false;
  if (dataLength < 0 || dataLength > CFastData_K5ScaleFiles || HeaderSize_SingleBlockFile + dataLength > length) {
    Error_K5Error = 16;
    return false;
  }
  // Unlike the scale reader, this reads straight from the caller's image rather than from a copy.
  InitProcs_Bytes(const_cast<uint8_t*>(image) + HeaderSize_SingleBlockFile, swapped ? 1 : 0);
  ProcessCFastRecord_K5ScaleFiles(0, table, dataLength / 4);
  InitModule_Bytes();
  return true;
}

bool CFastToFile_K5ScaleFiles(K5CFastTable& table, uint8_t*& address, int32_t& length)
{
  char message[64] = {};
  int32_t rounded = 0;
  uint8_t* image = TempBufferPart_SingleBlockFile(CFastFileSize_K5ScaleFiles, rounded, message);
  if (image == nullptr) return false;
  std::memset(image, 0, size_t(CFastFileSize_K5ScaleFiles));
  InitProcs_Bytes(image + HeaderSize_SingleBlockFile, 2);
  // Always writes the full value count, and the header declares the full 9228 data bytes.
  ProcessCFastRecord_K5ScaleFiles(0, table, CFastValues_K5Auto);
  InitModule_Bytes();
  if (!MakeHeader_SingleBlockFile("Kova5-CFast", image, CFastData_K5ScaleFiles, CFastFileSize_K5ScaleFiles, 0))
    return false;
  address = image;
  length = CFastFileSize_K5ScaleFiles;
  return true;
}
