#pragma once
#include <cstdint>
#include <span>

#include "runtime/Strings.h"
#include "storage/IOBase.h"
#include "storage/Tree.h"

// The tree file: any tree written to a file of its own or at an offset of a
// bundle, read back in either byte order, and extended in place during an
// acquisition (append, rewrite of the newest subtree, replacement of a record).

// File layout: magic, level count L, L file record sizes, then the records in
// pre-order, each image followed by the number of its stored children; every
// integer a signed 32-bit value in the writer's byte order.
constexpr int32_t Magic_TreeFiles = 0x54726565;         // "Tree"
constexpr int32_t SwappedMagic_TreeFiles = 0x65657254;  // the same from the other byte order

// Open modes of the tree file.
constexpr uint16_t LoadMode_TreeFiles = 33;     // read, shared
constexpr uint16_t StoreMode_TreeFiles = 59;    // read, write, create, truncate, shared
constexpr uint16_t ReplaceMode_TreeFiles = 35;  // read, write, shared

// The busy cursor, which the window layer owns; headless there is none. Shapes:
// 0 arrow, 1 wait, 2 watch, 3 edit, 4 cross.
using GetCursorShapeProc_TreeFiles = int32_t (*)();
using SetCursorShapeProc_TreeFiles = void (*)(int32_t kind);
using SetWaitOrWatchCursorProc_TreeFiles = void (*)();
extern GetCursorShapeProc_TreeFiles Hook_GetCursorShape_Mouse;
extern SetCursorShapeProc_TreeFiles Hook_SetCursorShape_Mouse;
extern SetWaitOrWatchCursorProc_TreeFiles Hook_SetWaitOrWatchCursor_Mouse;

// Results: 0 success, -1 a refused call or failed conversion, -2 an illegal
// level count, else the file system's code; on failure Error_Tree says why.
int32_t Load_TreeFiles(ConstStringRef name, const void* cipherContext, TreeDescriptor* tree,
                       int32_t& levels, std::span<int32_t> sizes, void*& root);
int32_t LoadFromBundle_TreeFiles(ByteFile& file, int32_t offset, TreeDescriptor* tree,
                                 int32_t& levels, std::span<int32_t> sizes, void*& root);
// count: the bytes wanted after the header on entry, the bytes read on return.
int32_t LoadInfo_TreeFiles(ConstStringRef name, const void* cipherContext, int32_t& levels,
                           std::span<int32_t> sizes, bool& swapped, void* buffer, int32_t& count);
int32_t Store_TreeFiles(ConstStringRef name, const void* cipherContext, TreeDescriptor* tree,
                        bool close);
int32_t StoreToBundle_TreeFiles(ByteFile& file, int32_t offset, TreeDescriptor* tree,
                                int32_t& length);
bool CheckAppend_TreeFiles(TreeDescriptor* tree, void* record, bool& allowed);
int32_t Append_TreeFiles(TreeDescriptor* tree, void* record);
int32_t Overwrite_TreeFiles(TreeDescriptor* tree, void* record);
int32_t Replace_TreeFiles(ConstStringRef name, const void* cipherContext, TreeDescriptor* tree,
                          void* record);
bool IsStored_TreeFiles(void* record);
// The children a stored record is followed by in its tree file, as every
// store, append and rewrite leaves the count there; 0 when not stored. A
// record that names its children's number takes it from here, so that it
// never names more than the file holds.
int32_t StoredChildren_TreeFiles(void* record);
// A stored record changed in memory after it was written (a flag that comes
// once its sweep is on disk) is marked, and RewriteChanged_TreeFiles of a
// record above it puts it in place; every write of the record clears the mark.
// Each record counts the marks below it (ChangedBelow), so that a rewrite
// goes only down to the marked records, never through the unmarked rest of
// a long series.
void MarkChanged_TreeFiles(void* record);
int32_t RewriteChanged_TreeFiles(ConstStringRef name, const void* cipherContext, TreeDescriptor* tree,
                                 void* record);
void* GetLastStored_TreeFiles(TreeDescriptor* tree, int32_t level);
void Close_TreeFiles(TreeDescriptor* tree);
void Reset_TreeFiles(TreeDescriptor* tree);
