#pragma once
#include <cstdint>

#include "runtime/Strings.h"
#include "storage/IOBase.h"

// Settings as text files of "key value" lines ending in a "CRC" checksum line.
// One list of Process calls serves both directions: a writing pass appends one
// line per call, a reading pass finds each key's line and sets the variable.

constexpr int32_t LineCapacity_TextFile = 10240;    // Line_TextFile's characters, NUL included
constexpr int32_t MaxLineWrite_TextFile = 10238;    // longest line a writer builds
constexpr int32_t DescrCapacity_TextFile = 128;
constexpr int32_t KeyCapacity_TextFile = 128;       // keys formed by the indexed members
constexpr int32_t BytesPerLine_TextFile = 32;       // byte blocks and byte arrays
constexpr uint16_t WriteMode_TextFile = 27;         // read, write, create, truncate
constexpr int32_t FormatError_TextFile = -1;        // ErrorNumber_TextFile of a bad field

// The pass in progress (one at a time); the configuration file reads and writes
// these directly for fields of its own forms.
extern ByteFile* FileHandlePtr_TextFile;
extern bool ToDisk_TextFile;
// 0 no error; -1 a format error of a field; else the file-system code of a failed
// read or write. While it is not 0 every further Process call does nothing.
extern int32_t ErrorNumber_TextFile;
extern char ErrorDescr_TextFile[DescrCapacity_TextFile];
extern int32_t ID_NotFound_TextFile;   // keys not found in this pass
extern int32_t IndexBase_TextFile;     // added to the index of the indexed members
extern char Line_TextFile[LineCapacity_TextFile];

// Starts a pass over an open file: writing (toDisk) or reading.
void InitVariables_TextFile(ByteFile& file, bool toDisk);

// A whole settings file is never rewritten in place: the writing pass goes to a
// new file beside name (opened for reading and writing, as the checksum reads
// back what was written), and FinishWriting_TextFile flushes it and renames it
// over name when keep is true and the pass had no error; otherwise the new file
// is removed and name stays as it was. FinishWriting_TextFile answers TRUE when
// name now holds the new file. Both set Result_IOBase. Opening again before the
// finish abandons the unfinished file.
bool OpenForWriting_TextFile(ConstStringRef name, ByteFile& file);
bool FinishWriting_TextFile(ByteFile& file, bool keep);

// The Process family: (key, VAR variable). Written values follow the key after
// one blank (booleans after two). A string or character holding CR or LF is
// written as %"..." with '%', CR and LF as %XX, so it reads back whole; every
// other value keeps its plain form. A character field holding a blank is the
// key and two blanks, and reads back as the blank.
void ProcessBool_TextFile(ConstStringRef key, bool& value);
void ProcessCard32_TextFile(ConstStringRef key, uint32_t& value);
void ProcessInt_TextFile(ConstStringRef key, int32_t& value);
void ProcessInt32_TextFile(ConstStringRef key, int32_t& value);
void ProcessInt16_TextFile(ConstStringRef key, int16_t& value);
void ProcessSet16_TextFile(ConstStringRef key, uint16_t& value);
void ProcessByte_TextFile(ConstStringRef key, int8_t& value);
void ProcessOrdOfChar_TextFile(ConstStringRef key, char& value);
void ProcessChar_TextFile(ConstStringRef key, char& value);
void ProcessLongReal_TextFile(ConstStringRef key, double& value);
// value: the string variable with its capacity.
void ProcessString_TextFile(ConstStringRef key, StringRef value);
// An RGB colour's three 16-bit components.
void ProcessColor_TextFile(ConstStringRef key, uint16_t& red, uint16_t& green, uint16_t& blue);
// A byte block of count bytes, two characters per byte; more than 32 bytes take
// numbered keys, one line per 32 bytes.
void ProcessBinhex_TextFile(ConstStringRef key, void* address, int32_t count);
// A byte array of count bytes as decimals separated by commas, numbered as above.
void ProcessByteArray_TextFile(ConstStringRef key, void* address, int32_t count);
// Ends the pass: writes or reads the "CRC" line. TRUE when it was written or
// found and the pass has no error; comparing stored with computed is the caller's.
bool ProcessCRC_TextFile(uint32_t& stored, uint32_t& computed);

// Indexed members: the key is name followed by IndexBase_TextFile + index.
void ProcessIndexedBool_TextFile(ConstStringRef name, bool& value, int32_t index);
void ProcessIndexedInt32_TextFile(ConstStringRef name, int32_t& value, int32_t index);
void ProcessIndexedInt16_TextFile(ConstStringRef name, int16_t& value, int32_t index);
void ProcessIndexedSet16_TextFile(ConstStringRef name, uint16_t& value, int32_t index);
void ProcessIndexedByte_TextFile(ConstStringRef name, int8_t& value, int32_t index);
void ProcessIndexedLongReal_TextFile(ConstStringRef name, double& value, int32_t index);
void ProcessIndexedString_TextFile(ConstStringRef name, StringRef value, int32_t index);
void ProcessIndexedColor_TextFile(ConstStringRef name, uint16_t& red, uint16_t& green,
                                  uint16_t& blue, int32_t index);

// A writing pass of many lines may gather them in memory (on := TRUE after
// InitVariables_TextFile) and write them in large pieces: whenever 16 KB are
// gathered, before the checksum reads the file back, with the "CRC" line, in
// FinishWriting_TextFile and in FlushLines_TextFile. A failed write then sets
// ErrorNumber_TextFile as a failed line does. A new pass or open forgets what
// was gathered. FlushLines_TextFile answers whether the pass is still free of
// errors.
void GatherLines_TextFile(bool on);
bool FlushLines_TextFile();

// Lower level, for fields the configuration file writes in forms of its own.
// Writes Line_TextFile as one line; a failing write sets ErrorNumber_TextFile
// to the file system's code and ErrorDescr_TextFile to its message.
void WriteLine_TextFile();
// Finds the key's line (its whole first word equals key), reads it into
// Line_TextFile and gives position = the index of the value's first character.
// A missing key is counted, reported in the notebook and gives FALSE.
bool FindLine_TextFile(ConstStringRef key, int32_t& position);
// The checksum of the file's lines, skipping empty lines and "CRC" lines; the
// file's position is kept.
uint32_t ComputeCRC_TextFile(ByteFile& file);

// Format errors: ErrorNumber_TextFile := -1 and ErrorDescr_TextFile := the message.
void NumberNotFound_TextFile(ConstStringRef key);
void QuoteNotFound_TextFile(ConstStringRef key);
void OutputOverflow_TextFile(ConstStringRef key);
void InputOverflow_TextFile(ConstStringRef key);
void EncodingError_TextFile(ConstStringRef key);
