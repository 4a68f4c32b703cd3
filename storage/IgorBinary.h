#pragma once
#include <cstdint>

#include "runtime/Strings.h"
#include "storage/IOBase.h"

// Igor Binary Wave files (".ibw") for Igor Pro: a sample array written as a
// version 2 wave or appended to one, the samples of a version 2 or 5 wave read
// back, legal wave names, and the Igor "NewPath" command for exported folders.

// The header of a version 2 wave as it stands in the file's first 126 bytes (the
// binary header, then the wave header up to its data), in the published names.
// Written in the writing machine's byte order; what this writer leaves 0 is 0.
struct IgorWaveHeader2 {
  int16_t version;      // 2
  int32_t wfmSize;      // wave header (110) + sample bytes + 16 bytes of padding
  int32_t noteSize;
  int32_t pictSize;
  int16_t checksum;     // the 71 words of the first 142 bytes sum to 0
  int16_t type;         // the Igor type code of the samples
  int32_t next;
  char bname[20];       // the wave name, at most 18 characters, NUL-padded
  int16_t whVersion;
  int16_t srcFldr;
  int32_t fileName;
  char dataUnits[4];
  char xUnits[4];
  int32_t npnts;        // points of the wave
  int16_t aModified;
  double hsA;           // x interval
  double hsB;           // x of the first point
  int16_t wModified;
  int16_t swModified;
  int16_t fsValid;
  double topFullScale;
  double botFullScale;
  char useBits;
  char kindBits;
  int32_t formula;
  int32_t depID;
  uint32_t creationDate;
  char wUnused[2];
  uint32_t modDate;
  int32_t waveNoteH;
};

// Element kinds of the callers' sample arrays.
constexpr int16_t Int16Kind_IgorBinary = 0;
constexpr int16_t Real32Kind_IgorBinary = 1;
constexpr int16_t Real64Kind_IgorBinary = 2;

// Igor's type codes: 16-bit integer, 32-bit and 64-bit real; the complex flag is
// or-ed in.
constexpr int16_t Int16Type_IgorBinary = 0x10;
constexpr int16_t Real32Type_IgorBinary = 2;
constexpr int16_t Real64Type_IgorBinary = 4;
constexpr int16_t ComplexType_IgorBinary = 1;

constexpr int32_t HeaderSize_IgorBinary = 126;     // bytes before the samples (version 2)
constexpr int32_t ChecksumSize_IgorBinary = 142;   // bytes the checksum covers
constexpr int32_t PaddingSize_IgorBinary = 16;     // zero bytes after the samples
constexpr int32_t NameLength_IgorBinary = 18;      // characters of bname kept
constexpr int32_t WaveNameLength_IgorBinary = 31;  // characters of a legal wave name

// The field list of the header for the record conversion switch (InitProcs_Bytes
// first, the image's offset 0 at its base).
void ProcessHeader2_IgorBinary(IgorWaveHeader2& header);

// Writes count points as a version 2 wave of targetKind, converted from the
// sourceKind samples; with complex each point is two elements, real then
// imaginary. An empty fileName gives the wave name plus ".ibw". A new file
// replaces the old one only once it is complete. With append the points are added
// to a wave this machine wrote with the same kind and byte order; another file is
// refused (alert) and stays as it was. A wrong kind and too few points (a new
// wave needs 16 bytes of samples) give their alerts; file errors give false with
// the code in Result_IOBase and no message. platformFlag changes nothing.
bool WriteWave_IgorBinary(const void* samples, int32_t count, int16_t sourceKind,
                          int16_t targetKind, bool complex, bool platformFlag, double xInterval,
                          ConstStringRef xUnits, ConstStringRef dataUnits, ConstStringRef waveName,
                          ConstStringRef fileName, bool append);

// The first HeaderSize_IgorBinary bytes of a new version 2 wave of count
// points of the Igor type whose sample bytes (count x point size, at least
// PaddingSize_IgorBinary) begin at samples: the header with its checksum.
// The file is these bytes, the sample bytes and PaddingSize_IgorBinary zero
// bytes; for a caller that writes many waves and saves them together.
void NewWaveHeader_IgorBinary(int16_t type, int32_t count, int32_t sampleBytes, double xInterval,
                              ConstStringRef xUnits, ConstStringRef dataUnits, ConstStringRef waveName,
                              const void* samples, unsigned char (&image)[HeaderSize_IgorBinary]);

// Reads at most maximum samples of a version 2 or 5 wave of that kind into the
// buffer, byte-reversed when the file was written in the other byte order; count
// := the samples read. 0, -1 not a wave of version 2 or 5, -2 unknown kind, -3 the
// wave is of another type, -4 nil buffer or maximum < 1, else the file's code.
int32_t ReadIgorData_IgorBinary(ByteFile& file, void* buffer, int16_t kind, int32_t maximum,
                                int32_t& count);

// Makes the text a legal wave name in place: a letter first ("W" before a digit or
// '$', 'W' for anything else, "Undefined" for nothing), then letters, digits, '_'
// and '$' ('_' for any other), at most 31 characters, at least 4 ('x' added).
void CheckWaveName_IgorBinary(StringRef name);

// command := X NewPath /O/M="Select Data File Folder:" pathName "folder", the
// folder in Windows form (drive colon kept, separators as escaped backslashes),
// POSIX form ('/') or else the colon form of the folder. A double quote in the
// folder is escaped as Igor reads strings. Refused (false, command empty) for a
// path name that is not a legal name, a folder with control characters, a folder
// without colon form, or a command that would not fit whole.
bool AppendGivenPath_IgorBinary(ConstStringRef pathName, ConstStringRef folderPath,
                                StringRef command, bool windowsForm, bool posixForm);

// Appends ".ibw" when it fits whole (else false and the name stays); the flag has
// no effect.
bool AppendWaveExtension_IgorBinary(StringRef fileName, bool flag);

// Open_IOBytes without cipher context.
bool OpenIgorFile_IgorBinary(ConstStringRef name, uint16_t mode, ByteFile& file);
