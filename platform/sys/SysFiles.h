#pragma once
#include <cstdint>
#include <string>
#include <vector>

// Our file manager over POSIX. The storage layer expects the results and codes of
// the Mac File Manager, so every call answers a 16-bit result code (0 no error)
// and errno is turned into those codes in one place. Paths are NUL-terminated
// Mac OS Roman texts, as everywhere inside the program; they become UTF-8 here.
// A path that does not begin with '/' is taken in the current folder, which the
// storage layer keeps equal to the program's default directory.

struct FileInfo_SysFiles {
    bool Exists;
    bool IsFolder;
    int64_t Length;  // bytes of a file; 0 for a folder
};

struct FolderEntry_SysFiles {
    std::string Name;  // Mac OS Roman
    bool IsFolder;
};

// Result codes, with the File Manager's values.
constexpr int16_t NoErr_SysFiles = 0;
constexpr int16_t DirFull_SysFiles = -33;
constexpr int16_t DiskFull_SysFiles = -34;
constexpr int16_t NoSuchVolume_SysFiles = -35;
constexpr int16_t IOError_SysFiles = -36;
constexpr int16_t BadName_SysFiles = -37;
constexpr int16_t NotOpen_SysFiles = -38;
constexpr int16_t EndOfFile_SysFiles = -39;
constexpr int16_t BadPosition_SysFiles = -40;
constexpr int16_t MemoryFull_SysFiles = -41;
constexpr int16_t TooManyOpen_SysFiles = -42;
constexpr int16_t FileNotFound_SysFiles = -43;
constexpr int16_t WriteProtected_SysFiles = -44;
constexpr int16_t FileLocked_SysFiles = -45;
constexpr int16_t VolumeLocked_SysFiles = -46;
constexpr int16_t FileBusy_SysFiles = -47;
constexpr int16_t Exists_SysFiles = -48;
constexpr int16_t OpenForWrite_SysFiles = -49;
constexpr int16_t ParamError_SysFiles = -50;
constexpr int16_t BadReference_SysFiles = -51;
constexpr int16_t Permission_SysFiles = -54;
constexpr int16_t WritePermission_SysFiles = -61;
constexpr int16_t FolderNotFound_SysFiles = -120;
constexpr int16_t AccessDenied_SysFiles = -5000;

// Access of an open file.
constexpr int16_t ReadAccess_SysFiles = 1;
constexpr int16_t WriteAccess_SysFiles = 2;  // write only
constexpr int16_t ReadWriteAccess_SysFiles = 3;
constexpr int16_t SharedAccess_SysFiles = 4;  // read and write, shared with other opens

// Positioning modes of SetPosition_SysFiles.
constexpr int16_t FromStart_SysFiles = 1;
constexpr int16_t FromEnd_SysFiles = 2;
constexpr int16_t FromMark_SysFiles = 3;

// The one translation of errno into a result code.
int16_t FromErrno_SysFiles(int error);

// Path conversion at the boundary: the UTF-8 path the system gets for a program
// path, and the program's form of a path the system gave.
std::string OSPath_SysFiles(const char* path);
bool FromOSPath_SysFiles(const std::string& osPath, char* path, int32_t high);
// The same, whatever its length; a letter Mac OS Roman lacks becomes '?' and
// the result is FALSE then.
bool FromOSPath_SysFiles(const std::string& osPath, std::string& path);

// Files. A reference is the small positive number of an open file; only
// references this module handed out are accepted (others give -51).
// Opening a folder as a file gives -43: there is no file of that name.
int16_t Open_SysFiles(const char* path, int16_t access, int16_t& reference);
int16_t Create_SysFiles(const char* path);  // a new empty file; -48 when the name exists
int16_t Close_SysFiles(int16_t reference);
// Reads up to count bytes; at the end of the file count becomes the number read
// and the result is -39.
int16_t Read_SysFiles(int16_t reference, int32_t& count, void* buffer);
// Writes count bytes; on failure count becomes the number written.
int16_t Write_SysFiles(int16_t reference, int32_t& count, const void* buffer);
// The same at a position from the start, leaving the mark where it is: one
// system call where a seek and a transfer take three. A read past the end
// gives -39 with the bytes there were; a write past the end grows the file.
int16_t ReadAt_SysFiles(int16_t reference, int64_t position, int32_t& count, void* buffer);
int16_t WriteAt_SysFiles(int16_t reference, int64_t position, int32_t& count, const void* buffer);
int16_t GetPosition_SysFiles(int16_t reference, int64_t& position);
// Before the start gives -40 and leaves the position; past the end sets the
// position to the end and gives -39, as the File Manager does.
int16_t SetPosition_SysFiles(int16_t reference, int16_t mode, int64_t offset);
int16_t GetLength_SysFiles(int16_t reference, int64_t& length);
// Truncates or extends (with zeros); a position past the new end moves to it.
int16_t SetLength_SysFiles(int16_t reference, int64_t length);
int16_t Flush_SysFiles(int16_t reference);  // written data reaches the disk
// Lengthens the file to length bytes that own their disk blocks: SetLength
// leaves the new bytes sparse, taking no room, and a file that is to free
// room when deleted must take it now. Where the file system cannot allocate,
// the bytes past the end are written as zeros. Asked of the fault seam as a
// Write; a full disk gives -34.
int16_t Allocate_SysFiles(int16_t reference, int64_t length);
// Whether path still names the open file of reference: the same file (device
// and inode) with a name left on disk. A file removed, renamed away or
// replaced by another under its name gives same FALSE, as does a path that
// names nothing; the result is the error of a question that could not be
// asked (a reference not ours, a folder on the way that may not be searched).
int16_t SameFile_SysFiles(int16_t reference, const char* path, bool& same);

// Holds an open file against every other writer, as the File Manager refused a
// second open with write permission: while one open of the file holds it, a
// hold asked through any other open of it, in this process or another, gives
// -49 and changes nothing. Reading and writing are never refused by a hold;
// the writers that matter ask for one first. The hold lasts as long as the
// reference stays open and goes with its close or the end of the process,
// however it ends, so that a crash leaves nothing held. The reference must be
// open for writing (else -61); a file system that keeps no locks (NFS without
// its lock service, sshfs) holds nothing and refuses nobody: the result is
// NoErr all the same, and held tells the caller that asks.
int16_t HoldForWrite_SysFiles(int16_t reference);
int16_t HoldForWrite_SysFiles(int16_t reference, bool& held);
// Holds an open file against every writer's hold, for a reader that must
// know nobody writes the file while it uses it (and may delete it after): a
// file another open holds for writing gives -49 and nothing is held; while
// this hold lasts, every HoldForWrite_SysFiles through another open gives -49.
// Such holds share a file with each other. The reference must be open for
// reading (else -51); it lasts and goes as a hold for writing does, and a
// file system that keeps no locks holds nothing and refuses nobody.
int16_t HoldForRead_SysFiles(int16_t reference);

// Names.
int16_t GetInfo_SysFiles(const char* path, FileInfo_SysFiles& info);
// Whether this process's user may make a new file in the folder: NoErr, or
// what a create there would meet (-54 no permission, -44 a read-only volume,
// -120 no such folder). Asked of the fault seam as a Create of the folder.
int16_t MayCreateIn_SysFiles(const char* folderPath);
// Whether a result says this user may not write there: no permission, or a
// locked or read-only volume or file (not a missing file or a full disk).
bool WriteRefused_SysFiles(int32_t code);
// Renames or moves; a file or folder already under the new name gives -48.
int16_t Rename_SysFiles(const char* oldPath, const char* newPath);
// Deletes a file or an empty folder (a folder with entries gives -47).
int16_t Delete_SysFiles(const char* path);

// Whole-file replacement: a new file in the folder of the target, opened for
// reading and writing, whose name is returned in tempPath (capacity high + 1).
// It carries the target's permission bits when the target exists; a target
// whose mode does not let this process's user write it (owner, group or others
// as the system picks them; root too) is refused with -61 and nothing is made.
// A symbolic link as target is followed, so the link stays and its file is
// replaced.
// The hidden name tells the machine and the process that made it, so that a
// save killed midway leaves nothing that stays for good: before the first
// temporary of a process in a folder, the folder's stale ones are removed.
int16_t CreateTemporary_SysFiles(const char* targetPath, char* tempPath, int32_t high,
                                 int16_t& reference);
// Renames the written temporary file over the target in one step and makes the
// rename itself durable.
int16_t ReplaceFile_SysFiles(const char* tempPath, const char* targetPath);
// ReplaceFile_SysFiles for many files saved together: each temporary in turn
// over its target, then each folder's renames made durable once. Stops at
// the first failure, whose code it gives; done counts the files replaced.
int16_t ReplaceFiles_SysFiles(const char* const* tempPaths, const char* const* targetPaths, int32_t count,
                              int32_t& done);
// Removes the temporaries of whole-file saves in the folder whose process no
// longer runs: only files of our own naming, made on this machine by this
// user, whose process (pid and start time) is gone. Other files, and those of
// other machines sharing the folder, are never touched. The number removed.
int32_t RemoveStaleTemporaries_SysFiles(const char* folderPath);
// A working file kept open while the process runs (such as a gap-free run's
// template) is named "<stem><host>.<pid>.<start><extension>" after it, so that
// a crash leaves a file a later start can tell from one still in use.
std::string ProcessFileName_SysFiles(const char* stem, const char* extension);
// Removes the files of that naming in the folder whose process no longer
// runs, by the rules of RemoveStaleTemporaries_SysFiles. The number removed.
int32_t RemoveStaleProcessFiles_SysFiles(const char* folderPath, const char* stem, const char* extension);
// The same for the names "<name>.<host>.<pid>.<start><extension>" of any
// name of one character or more: working files named after what they serve
// as well as after their process, whatever that is.
int32_t RemoveStaleNamedProcessFiles_SysFiles(const char* folderPath, const char* extension);

// Folders.
int16_t CreateFolder_SysFiles(const char* path);
int16_t SetCurrentFolder_SysFiles(const char* path);
int16_t GetCurrentFolder_SysFiles(char* path, int32_t high);  // ends with '/'
int16_t ListFolder_SysFiles(const char* path, std::vector<FolderEntry_SysFiles>& entries);
// The folder that holds the running program, ending with '/': what ships
// with the program is read from here.
int16_t ProgramFolder_SysFiles(char* path, int32_t high);
// The user's folder, ending with '/', where everything the program writes
// lives: $QUORIX_HOME when set, else $XDG_DATA_HOME/quorix, else
// $HOME/.local/share/quorix. It is made (with the folders above it) when it
// does not exist yet. A relative $QUORIX_HOME or $XDG_DATA_HOME means the
// current folder at the call.
int16_t UserFolder_SysFiles(char* path, int32_t high);
// The same folder in the system's spelling (UTF-8), made the same way: for
// what lives on the system's side of the boundary, and for naming a folder
// the program cannot spell (UserFolder_SysFiles then gives -37).
int16_t SystemUserFolder_SysFiles(std::string& folder);

// Volumes.
int16_t FreeSpace_SysFiles(const char* path, double& bytes);
int16_t FlushVolume_SysFiles(const char* path);  // the file system holding path
int16_t FlushAll_SysFiles();

// Fault seam. A test installs a provider to make the file layer answer as a
// full disk (-34) or a locked volume (-44) would, without filling or locking a
// real one. The provider is asked before each creating or writing call with
// the operation and the path (for Write and SetLength the path the file was
// opened or created under, a replaced temporary's target once it is renamed);
// a nonzero answer is returned as the call's result
// and the call does nothing (a refused Write writes no byte). nullptr removes it.
constexpr int16_t OpenForWriteOp_SysFiles = 1;  // Open with write or read-write access
constexpr int16_t CreateOp_SysFiles = 2;
constexpr int16_t WriteOp_SysFiles = 3;
constexpr int16_t SetLengthOp_SysFiles = 4;
constexpr int16_t CreateTemporaryOp_SysFiles = 5;  // path: the target
constexpr int16_t CreateFolderOp_SysFiles = 6;
constexpr int16_t RenameOp_SysFiles = 7;  // path: the new name
// Asked by FreeSpace_SysFiles: the answer -34 makes the volume report no free
// byte, as a full one does; other nonzero answers are the query's result.
constexpr int16_t FreeSpaceOp_SysFiles = 8;
// Asked by HoldForWrite_SysFiles (path: the file's): the answer
// NoLocks_SysFiles makes the file system one that keeps no locks, other
// nonzero answers are the hold's result.
constexpr int16_t HoldOp_SysFiles = 9;
constexpr int16_t NoLocks_SysFiles = -5015;  // the file server's "no more locks"
using FaultProvider_SysFiles = int16_t (*)(int16_t operation, const char* path);
void SetFaultProvider_SysFiles(FaultProvider_SysFiles provider);
