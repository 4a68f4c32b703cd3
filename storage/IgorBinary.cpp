#include "storage/IgorBinary.h"

#include <climits>
#include <cstring>
#include <string>

#include "platform/sys/SysFiles.h"
#include "runtime/Buffer.h"
#include "runtime/Bytes.h"
#include "runtime/VectorInt.h"
#include "runtime/VectorReal.h"
#include "storage/Hooks.h"
#include "storage/IOBytes.h"

namespace {

constexpr char BadKindMessage[] = "Igor.WriteBinaryWave: incorrect data type";
constexpr char TooFewMessage[] = "Igor.WriteBinaryWave: too few points";
constexpr char NotAppendableMessage[] =
    "Igor.WriteBinaryWave: cannot append, the file is not a version 2 wave of this type "
    "written on this machine";
constexpr char NewPathStart[] = "X NewPath /O/M=\"Select Data File Folder:\" ";

// Where versions 2 and 5 keep what the reader needs.
constexpr int32_t TypeOffset2 = 16;
constexpr int32_t NpntsOffset2 = 58;
constexpr int32_t TypeOffset5 = 80;
constexpr int32_t NpntsOffset5 = 76;
constexpr int32_t DataOffset5 = 384;

const unsigned char Padding[PaddingSize_IgorBinary] = {};

bool Element(int16_t kind, int32_t& size, int16_t& type)
{
  switch (kind) {
  case Int16Kind_IgorBinary: size = 2; type = Int16Type_IgorBinary; return true;
  case Real32Kind_IgorBinary: size = 4; type = Real32Type_IgorBinary; return true;
  case Real64Kind_IgorBinary: size = 8; type = Real64Type_IgorBinary; return true;
  default: return false;
  }
}

void Alert(const char* message)
{
  Hook_OK_Alert(ConstStringRef(message, int32_t(std::strlen(message))));
}

bool Fail(int16_t code)
{
  Result_IOBase = code;
  return false;
}

void CloseKeeping(ByteFile& file)
{
  const int16_t code = Result_IOBase;
  Close_IOBytes(file);
  Result_IOBase = code;
}

// Copies at most `limit` characters of the text, up to its NUL, into a field the
// caller has cleared.
void CopyText(ConstStringRef text, char* field, int32_t limit)
{
  const int32_t length = Length_Strings(text);
  std::memcpy(field, text.Chars, size_t(length < limit ? length : limit));
}

// The checksum word that makes the 71 words of the image sum to 0 modulo 65536.
int16_t ChecksumFor(const unsigned char* image)
{
  const uint32_t sum = uint32_t(Checksum16_VectorInt(image, ChecksumSize_IgorBinary));
  return int16_t(uint16_t((65536u - sum) & 65535u));
}

bool ChecksumValid(const unsigned char* image)
{
  return (uint32_t(Checksum16_VectorInt(image, ChecksumSize_IgorBinary)) & 65535u) == 0;
}

// Packs the header into the first 126 bytes of the image, whose last 16 bytes
// already hold the first samples, and sets the checksum over all 142.
void PackWithChecksum(IgorWaveHeader2& header, unsigned char* image)
{
  header.checksum = 0;
  InitProcs_Bytes(image, 2);
  ProcessHeader2_IgorBinary(header);
  header.checksum = ChecksumFor(image);
  ProcessInt16_Bytes(14, header.checksum);
  InitProcs_Bytes(nullptr, 0);
}

// source converted to the target kind; the target is a fresh block.
void Convert(int16_t sourceKind, int16_t targetKind, const void* source, void* target, int32_t n)
{
  switch (sourceKind * 3 + targetKind) {
  case 0 * 3 + 1: Float_VectorInt(static_cast<const int16_t*>(source), static_cast<float*>(target), n); break;
  case 0 * 3 + 2: LFloat_VectorInt(static_cast<const int16_t*>(source), static_cast<double*>(target), n); break;
  case 1 * 3 + 2: ShortToLong_VectorReal(static_cast<const float*>(source), static_cast<double*>(target), n); break;
  case 1 * 3 + 0: Round_VectorInt(static_cast<const float*>(source), static_cast<int16_t*>(target), n); break;
  case 2 * 3 + 0: LRound_VectorInt(static_cast<const double*>(source), static_cast<int16_t*>(target), n); break;
  case 2 * 3 + 1: LongToShort_VectorReal(static_cast<const double*>(source), static_cast<float*>(target), n); break;
  default: break;
  }
}

bool WriteAt(ByteFile& file, int32_t offset, const void* bytes, int32_t count)
{
  if (!SetPosition_IOBytes(file, 0, offset))
    return false;
  int32_t n = count;
  return count <= 0 || Write_IOBytes(file, n, bytes);
}

// Adds the n data bytes (count points) to a wave of this type. The file must be a
// version 2 wave in this machine's byte order with the same type, consistent
// sizes, no note or picture behind the samples and a valid checksum; anything
// else is refused before a byte of it changes.
bool AppendToWave(ConstStringRef name, const void* data, int32_t count, int32_t n,
                  int32_t bytesPerPoint, int16_t type)
{
  ByteFile file{-1, nullptr, 0, false};
  if (!Open_IOBytes(name, nullptr, uint16_t(ModeRead_IOBase | ModeWrite_IOBase), file))
    return false;
  unsigned char image[ChecksumSize_IgorBinary] = {};
  int32_t length = 0;
  int32_t got = ChecksumSize_IgorBinary;
  bool readable = GetLength_IOBytes(file, length);
  if (readable && !Read_IOBytes(file, got, image) && Result_IOBase != EndOfFile_IOBase)
    readable = false;
  if (!readable) {
    CloseKeeping(file);
    return false;
  }
  IgorWaveHeader2 header{};
  int16_t version = 0;
  InitProcs_Bytes(image, 0);
  ProcessInt16_Bytes(0, version);
  if (got == ChecksumSize_IgorBinary && version == 2)  // 2 read natively: our byte order
    ProcessHeader2_IgorBinary(header);
  InitProcs_Bytes(nullptr, 0);
  const int64_t old = int64_t(header.wfmSize) - HeaderSize_IgorBinary;
  const int64_t newSize = int64_t(header.wfmSize) + n;
  const bool fits = got == ChecksumSize_IgorBinary && version == 2 && header.type == type &&
                    header.noteSize == 0 && header.pictSize == 0 && header.npnts >= 0 &&
                    old >= PaddingSize_IgorBinary && old == int64_t(header.npnts) * bytesPerPoint &&
                    int64_t(length) == int64_t(header.wfmSize) + PaddingSize_IgorBinary &&
                    ChecksumValid(image) && newSize + PaddingSize_IgorBinary <= INT32_MAX;
  if (!fits) {
    Close_IOBytes(file);
    Alert(NotAppendableMessage);
    return Fail(GeneralError_IOBase);
  }
  header.wfmSize = int32_t(newSize);
  header.npnts += count;
  PackWithChecksum(header, image);
  // The samples and the padding first: until the header is rewritten the file
  // still describes the wave it held.
  const int32_t at = int32_t(HeaderSize_IgorBinary + old);
  bool ok = WriteAt(file, at, data, n) && WriteAt(file, at + n, Padding, PaddingSize_IgorBinary) &&
            WriteAt(file, 0, image, HeaderSize_IgorBinary);
  if (!ok) {
    CloseKeeping(file);
    return false;
  }
  return Close_IOBytes(file);
}

bool IsLetter(unsigned char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool IsDigit(unsigned char c) { return c >= '0' && c <= '9'; }
bool IsNameCharacter(unsigned char c) { return IsLetter(c) || IsDigit(c) || c == '_' || c == '$'; }
bool IsSeparator(char c) { return c == ':' || c == '/' || c == '\\'; }

// count bytes at offset, through the switch in the file's byte order.
int16_t ReadField(ByteFile& file, int32_t offset, int32_t size, bool swapped, int32_t& value)
{
  unsigned char bytes[4] = {};
  if (!SetPosition_IOBytes(file, 0, offset))
    return Result_IOBase;
  int32_t n = size;
  if (!Read_IOBytes(file, n, bytes))
    return Result_IOBase;
  InitProcs_Bytes(bytes, swapped ? 1 : 0);
  if (size == 2) {
    int16_t v = 0;
    ProcessInt16_Bytes(0, v);
    value = v;
  } else {
    ProcessInt32_Bytes(0, value);
  }
  InitProcs_Bytes(nullptr, 0);
  return NoError_IOBase;
}

}  // namespace

void ProcessHeader2_IgorBinary(IgorWaveHeader2& h)
{
  ProcessInt16_Bytes(0, h.version);
  ProcessInt32_Bytes(2, h.wfmSize);
  ProcessInt32_Bytes(6, h.noteSize);
  ProcessInt32_Bytes(10, h.pictSize);
  ProcessInt16_Bytes(14, h.checksum);
  ProcessInt16_Bytes(16, h.type);
  ProcessInt32_Bytes(18, h.next);
  ProcessPoly8_Bytes(22, h.bname, 20);
  ProcessInt16_Bytes(42, h.whVersion);
  ProcessInt16_Bytes(44, h.srcFldr);
  ProcessInt32_Bytes(46, h.fileName);
  ProcessPoly8_Bytes(50, h.dataUnits, 4);
  ProcessPoly8_Bytes(54, h.xUnits, 4);
  ProcessInt32_Bytes(58, h.npnts);
  ProcessInt16_Bytes(62, h.aModified);
  ProcessLReal_Bytes(64, h.hsA);
  ProcessLReal_Bytes(72, h.hsB);
  ProcessInt16_Bytes(80, h.wModified);
  ProcessInt16_Bytes(82, h.swModified);
  ProcessInt16_Bytes(84, h.fsValid);
  ProcessLReal_Bytes(86, h.topFullScale);
  ProcessLReal_Bytes(94, h.botFullScale);
  ProcessChar_Bytes(102, h.useBits);
  ProcessChar_Bytes(103, h.kindBits);
  ProcessInt32_Bytes(104, h.formula);
  ProcessInt32_Bytes(108, h.depID);
  ProcessCard32_Bytes(112, h.creationDate);
  ProcessPoly8_Bytes(116, h.wUnused, 2);
  ProcessCard32_Bytes(118, h.modDate);
  ProcessInt32_Bytes(122, h.waveNoteH);
}

bool WriteWave_IgorBinary(const void* samples, int32_t count, int16_t sourceKind,
                          int16_t targetKind, bool complex, bool platformFlag, double xInterval,
                          ConstStringRef xUnits, ConstStringRef dataUnits, ConstStringRef waveName,
                          ConstStringRef fileName, bool append)
{
  int32_t size = 0;
  int16_t type = 0;
  int32_t sourceSize = 0;
  int16_t sourceType = 0;
  // A source kind without a conversion would be written as whatever its bytes are.
  if (!Element(targetKind, size, type) || !Element(sourceKind, sourceSize, sourceType)) {
    Alert(BadKindMessage);
    return false;
  }
  if (complex)
    type |= ComplexType_IgorBinary;
  // A complex point is a real and an imaginary element; Igor counts points.
  const int32_t bytesPerPoint = size * (complex ? 2 : 1);
  // A new wave needs 16 bytes of samples for its checksum; a wave appended to has
  // them already, so the last few points of an export are not lost.
  if (count < (append ? 0 : PaddingSize_IgorBinary / bytesPerPoint)) {
    Alert(TooFewMessage);
    return false;
  }
  const int64_t bytes = int64_t(count) * bytesPerPoint;
  if (bytes > INT32_MAX - ChecksumSize_IgorBinary || (samples == nullptr && count > 0))
    return Fail(GeneralError_IOBase);
  const int32_t n = int32_t(bytes);
  const int32_t elements = count * (complex ? 2 : 1);

  char name[256];
  if (Length_Strings(fileName) > 0) {
    Assign_Strings(name, fileName);
  } else {
    Assign_Strings(name, waveName);
    if (!AppendWaveExtension_IgorBinary(name, platformFlag))
      return Fail(EmptyName_IOBase);  // no room for the extension: another file's name
  }

  const void* data = samples;
  BufferDescriptor* temp = nullptr;
  if (sourceKind != targetKind && n > 0) {
    void* block = nullptr;
    temp = Create_Buffer("TempIgorBuffer", BufferOrganization::block);
    if (temp != nullptr)
      AllocateBlock_Buffer(temp, n, block);
    if (block == nullptr) {
      if (temp != nullptr)
        Delete_Buffer(temp);
      return Fail(MemoryFull_SysFiles);
    }
    Convert(sourceKind, targetKind, samples, block, elements);
    data = block;
  }

  bool ok;
  if (append) {
    ok = AppendToWave(name, data, count, n, bytesPerPoint, type);
  } else {
    unsigned char image[HeaderSize_IgorBinary] = {};
    NewWaveHeader_IgorBinary(type, count, n, xInterval, xUnits, dataUnits, waveName, data, image);
    // A failure at any point leaves the old file as it was.
    const FilePart parts[] = {{image, HeaderSize_IgorBinary}, {data, n}, {Padding, PaddingSize_IgorBinary}};
    int32_t written = 0;
    ok = SaveFileParts_IOBytes(name, nullptr, parts, 3, written);
  }
  if (temp != nullptr) {
    const int16_t code = Result_IOBase;
    Delete_Buffer(temp);
    Result_IOBase = code;
  }
  return ok;
}

void NewWaveHeader_IgorBinary(int16_t type, int32_t count, int32_t sampleBytes, double xInterval,
                              ConstStringRef xUnits, ConstStringRef dataUnits, ConstStringRef waveName,
                              const void* samples, unsigned char (&image)[HeaderSize_IgorBinary])
{
  IgorWaveHeader2 header{};
  header.version = 2;
  header.wfmSize = HeaderSize_IgorBinary + sampleBytes;
  header.type = type;
  CopyText(waveName, header.bname, NameLength_IgorBinary);
  CopyText(dataUnits, header.dataUnits, 4);
  CopyText(xUnits, header.xUnits, 4);
  header.npnts = count;
  header.hsA = xInterval;
  // The checksum covers the header and the first samples.
  unsigned char full[ChecksumSize_IgorBinary] = {};
  std::memcpy(full + HeaderSize_IgorBinary, samples, PaddingSize_IgorBinary);
  PackWithChecksum(header, full);
  std::memcpy(image, full, HeaderSize_IgorBinary);
}

int32_t ReadIgorData_IgorBinary(ByteFile& file, void* buffer, int16_t kind, int32_t maximum,
                                int32_t& count)
{
  count = 0;
  if (buffer == nullptr || maximum < 1)
    return -4;
  int32_t version = 0;
  int16_t code = ReadField(file, 0, 2, false, version);
  if (code != NoError_IOBase)
    return code;
  // Versions are small numbers: one that reads above 255 was written the other way round.
  const bool swapped = version > 255;
  if (swapped)
    version = SwappedInt16_Bytes(int16_t(version));
  int32_t typeOffset;
  int32_t npntsOffset;
  int32_t dataOffset;
  if (version == 2) {
    typeOffset = TypeOffset2;
    npntsOffset = NpntsOffset2;
    dataOffset = HeaderSize_IgorBinary;
  } else if (version == 5) {
    typeOffset = TypeOffset5;
    npntsOffset = NpntsOffset5;
    dataOffset = DataOffset5;
  } else {
    return -1;
  }
  int32_t type = 0;
  int32_t npnts = 0;
  code = ReadField(file, typeOffset, 2, swapped, type);
  if (code == NoError_IOBase)
    code = ReadField(file, npntsOffset, 4, swapped, npnts);
  if (code != NoError_IOBase)
    return code;
  int32_t size = 0;
  int16_t kindType = 0;
  if (!Element(kind, size, kindType))
    return -2;
  if (type != kindType)
    return -3;
  if (npnts < 0)
    return -1;  // no wave has fewer than no points
  int32_t points = npnts < maximum ? npnts : maximum;
  if (points > INT32_MAX / size)
    points = INT32_MAX / size;
  if (!SetPosition_IOBytes(file, 0, dataOffset))
    return Result_IOBase;
  int32_t got = points * size;
  const bool read = points == 0 || Read_IOBytes(file, got, buffer);
  if (points == 0)
    got = 0;
  count = got / size;
  if (swapped)
    SwapArray_Bytes(size, buffer, buffer, count);
  return read ? 0 : Result_IOBase;
}

void CheckWaveName_IgorBinary(StringRef name)
{
  if (name.High < 0)
    return;
  int32_t length = Length_Strings(name);
  if (length == 0) {
    Assign_Strings(name, "Undefined");
  } else {
    const unsigned char first = static_cast<unsigned char>(name.Chars[0]);
    if (IsDigit(first) || first == '$')
      Insert_Strings(name, "W", 0);
    else if (!IsLetter(first))
      name.Chars[0] = 'W';
  }
  const int32_t limit = name.High < WaveNameLength_IgorBinary ? name.High : WaveNameLength_IgorBinary;
  length = Length_Strings(name);
  if (length > limit)
    length = limit;
  for (int32_t i = 1; i < length; ++i) {
    if (!IsNameCharacter(static_cast<unsigned char>(name.Chars[i])))
      name.Chars[i] = '_';
  }
  const int32_t least = limit < 4 ? limit : 4;
  while (length < least)
    name.Chars[length++] = 'x';
  name.Chars[length] = 0;
}

bool AppendGivenPath_IgorBinary(ConstStringRef pathName, ConstStringRef folderPath,
                                StringRef command, bool windowsForm, bool posixForm)
{
  Clear_Strings(command);
  // The path name stands bare in the command: only a legal name cannot end it.
  const int32_t nameLength = Length_Strings(pathName);
  if (nameLength == 0 || !IsLetter(static_cast<unsigned char>(pathName.Chars[0])))
    return false;
  for (int32_t i = 1; i < nameLength; ++i) {
    if (!IsNameCharacter(static_cast<unsigned char>(pathName.Chars[i])))
      return false;
  }
  char colonForm[256];
  const char* path = folderPath.Chars;
  int32_t length = Length_Strings(folderPath);
  if (!windowsForm && !posixForm) {
    if (!GetMacOS9DirectoryName_IOBase(folderPath, colonForm))
      return false;
    path = colonForm;
    length = Length_Strings(colonForm);
  }
  std::string line(NewPathStart);
  line.append(pathName.Chars, size_t(nameLength));
  line += " \"";
  for (int32_t i = 0; i < length; ++i) {
    const char c = path[i];
    const unsigned char u = static_cast<unsigned char>(c);
    if (IsSeparator(c)) {
      if (windowsForm)
        line += i == 1 && !IsSeparator(path[0]) ? ":" : "\\\\";  // a drive letter's colon stays
      else if (posixForm)
        line += '/';
      else
        line += ':';
    } else if (c == '"') {
      line += "\\\"";  // Igor reads \" inside a string as the quote itself
    } else if (u < 32 || u == 127) {
      return false;  // a line break would end the command in the middle of the string
    } else {
      line += c;
    }
  }
  line += '"';
  if (int32_t(line.size()) > command.High)
    return false;  // a cut path would name another folder
  Assign_Strings(command, ConstStringRef(line.c_str(), int32_t(line.size())));
  return true;
}

bool AppendWaveExtension_IgorBinary(StringRef fileName, bool)
{
  if (Length_Strings(fileName) + 4 > fileName.High)
    return false;
  Concat_Strings(fileName, ".ibw");
  return true;
}

bool OpenIgorFile_IgorBinary(ConstStringRef name, uint16_t mode, ByteFile& file)
{
  return Open_IOBytes(name, nullptr, mode, file);
}
