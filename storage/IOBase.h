#pragma once
#include <cstdint>

#include "runtime/Strings.h"

// File names and the program's view of the file system: the directory character,
// the default directory, the last file-system result, the line end of written
// text, the name utilities, and the open and close under the byte-stream files.

// The descriptor of one open byte-stream file, owned by its caller.
struct ByteFile {
  int16_t reference;          // the open file's reference; -1 when not open
  const void* cipherContext;  // nullptr: plain file; else the Blowfish context
  uint16_t mode;              // the open-mode bits as they were after the open
  bool open;                  // between a successful open and the close
};

// Open-mode bits of a ByteFile.
constexpr uint16_t ModeRead_IOBase = 1;
constexpr uint16_t ModeWrite_IOBase = 2;
constexpr uint16_t ModeAppend_IOBase = 4;    // the position starts at the end
constexpr uint16_t ModeCreate_IOBase = 8;    // created when missing; implies truncate
constexpr uint16_t ModeTruncate_IOBase = 16; // the length becomes 0
constexpr uint16_t ModeShared_IOBase = 32;   // shared read/write permission

// Result codes the file layer sets by itself; all others come from the file system.
constexpr int16_t NoError_IOBase = 0;
constexpr int16_t GeneralError_IOBase = -1;     // bad mode, nil buffer, no default directory, path too long
constexpr int16_t EmptyName_IOBase = -37;
constexpr int16_t NotOpen_IOBase = -38;
constexpr int16_t EndOfFile_IOBase = -39;       // nothing read at the end of the file
constexpr int16_t BadPositionMode_IOBase = -40;
constexpr int16_t WillNotFit_IOBase = -41;      // a whole file larger than the buffer given
constexpr int16_t FileNotFound_IOBase = -43;
constexpr int16_t TargetExists_IOBase = -48;
constexpr int16_t NotAFolder_IOBase = -120;

constexpr int32_t PathLength_IOBase = 255;      // characters of a path

extern char DirCharacter_IOBase;        // '/'
extern char Separator_IOBase[2];        // "/"
extern char DefaultDir_IOBase[256];     // full path ending with '/'
extern int16_t Result_IOBase;           // result of the last file-system operation
extern uint8_t LineEndMode_IOBase;      // 0 CR, 1 CR LF, 2 LF; any other value CR

// Name utilities: pure string operations that never touch the file system.
// name := the part after the last '/'; its index, or -1 (name := path) without '/'.
int32_t ExtractNameFromPath_IOBase(ConstStringRef path, StringRef name);
// folder := the path up to and including its last '/' (empty when there is none
// or it does not fit); name as above.
void ExtractPathAndName_IOBase(ConstStringRef path, StringRef folder, StringRef name);
// The folder part's length; 0 without '/', -1 when it does not fit (folder empty).
int32_t ExtractPath_IOBase(ConstStringRef path, StringRef folder);
void StripExtension_IOBase(StringRef name);
// The index of the extension's first character, or 0 or less when there is none.
int32_t ExtractExtensionFromName_IOBase(ConstStringRef name, StringRef extension);
// ':' and '\' become '/', a leading "::" becomes "../"; returns the length.
int32_t ReplaceColonBySlash_IOBase(StringRef path, bool& containsSeparator);
// Expands a name to a full path in the default directory. A full path that does
// not fit fullPath gives the empty text, never a shortened path naming another file.
void ExtendFileName_IOBase(ConstStringRef name, StringRef fullPath);
// The same as a length-prefixed string (length byte, then up to 255 characters).
void ExtendToOS_FileName_IOBase(ConstStringRef name, unsigned char (&osPath)[256]);
// True when the name may be used as a bare file name; else false with the reason.
bool CheckName_IOBase(ConstStringRef name, StringRef message);
// The folder's path in the colon form "volume:folder:...:folder:".
bool GetMacOS9DirectoryName_IOBase(ConstStringRef folderPath, StringRef colonPath);
// chars := the line end of LineEndMode_IOBase, NUL-terminated; count its length.
void LineEndMode_To_LineEndChars_IOBase(StringRef chars, int32_t& count);

// The default directory. An empty path means the user's folder, where what the
// program writes lives (UserFolder_SysFiles).
int16_t SetDirectory_IOBase(ConstStringRef path);
void Initialize_IOBase();

// Open and close of the byte-stream files (Open_IOBytes, Close_IOBytes).
bool DoOpen_IOBase(ConstStringRef name, const void* cipherContext, uint16_t mode, ByteFile& file);
bool DoClose_IOBase(ByteFile& file);
// The full path of a name for the file system, NUL-terminated in path[256]; false
// (Result_IOBase := -37 or -1) for an empty name or a path that is too long.
bool FullPath_IOBase(ConstStringRef name, char (&path)[256]);
