#pragma once
#include <cstdint>

#include "runtime/Strings.h"
#include "storage/IOBase.h"

// Whole-file operations for the rest of the program: look up, delete, rename,
// copy, create a folder, flush, the default directory, free space, and the last
// file-system result with its English message. Each sets Result_IOBase.

// Copy_IOFiles animates the busy cursor through this hook, which the window
// layer installs: step 0 saves the cursor, 1 shows its next frame, 2 restores it.
using CursorProc_IOFiles = void (*)(int32_t step);
extern CursorProc_IOFiles Cursor_IOFiles;

constexpr int32_t CopyChunk_IOFiles = 10240;  // bytes per read and write of a copy

// True when the name is an existing file; length := its length (0 when not found).
bool Lookup_IOFiles(ConstStringRef name, int32_t& length);
// What ships with the program (the help file, default pools) by its name:
// the user's own copy when the name finds one (in the default directory, the
// user's folder unless moved), else the copy beside the program. False, with
// path the user's name, when neither exists.
bool ShippedFile_IOFiles(ConstStringRef name, StringRef path);
bool Delete_IOFiles(ConstStringRef name);
// Only the file-name part of newName counts: a file never moves to another folder.
// A name already taken gives -48.
bool Rename_IOFiles(ConstStringRef oldName, ConstStringRef newName);
// Copies a file's data to a new file; an existing target gives -48. No partial
// target is ever left behind.
bool Copy_IOFiles(ConstStringRef source, ConstStringRef target);
// Creates the last folder of the path in its existing parent folder.
bool CreateDirectory_IOFiles(ConstStringRef path);
bool GetDirectory_IOFiles(StringRef path);
bool SetDirectory_IOFiles(ConstStringRef path);
// Free bytes of the volume holding the folder (empty: the default directory).
bool FreeSpace_IOFiles(double& bytes, ConstStringRef folder);
// Flushes every mounted volume.
int16_t Flush_IOFiles();
// Flushes the volume that holds the file.
void FlushFile_IOFiles(ConstStringRef name);

// A file that is there but could not be loaded (damaged, or its mode keeps us
// out) is the user's all the same: what stands in for it must not replace it
// unasked. A load that fails on an existing file remembers it, one that
// succeeds forgets it; both keep Result_IOBase as the load left it.
void NotLoaded_IOFiles(ConstStringRef name);
void Loaded_IOFiles(ConstStringRef name);
// Asked before a save replaces name: TRUE when the file was not refused at a
// load, is gone since, or the user agrees to replace it ("Replace"; "Cancel"
// is the default). what names the contents in the question ("PGF-pool").
bool MayReplace_IOFiles(ConstStringRef name, ConstStringRef what);
// Normalises separators as ReplaceColonBySlash_IOBase; returns the length.
int32_t ReplaceSeparator_IOFiles(StringRef path);
int32_t GetError_IOFiles();
void Message_IOFiles(int32_t code, StringRef text);
// text + the message for code + ending. Some messages end in a full stop of
// their own ("disk is write protected."): they take no second mark, so a
// leading '.' or '!' of ending is left out after them.
void ConcatMessage_IOFiles(StringRef text, int32_t code, ConstStringRef ending);
