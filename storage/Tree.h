#pragma once
#include <cstdint>
#include <span>

#include "runtime/Buffer.h"
#include "runtime/Strings.h"
#include "storage/IOBase.h"

// The generic n-level tree of fixed-size records behind every hierarchical
// document (data, stimulus, analysis, protocols, solutions, markers, amplifier
// states). A tree lives in a heap buffer of its own, so deleting that buffer
// releases all of it; TreeFiles stores and loads such trees.

// Procedures a tree kind supplies. A record is the address of its first byte.
// FileToRam turns the file image lying in the record's memory into the memory
// form; RamToFile builds the record's file image and hands back its address;
// RecordInit is called for every record created or loaded.
using TreeFileToRamProc = bool (*)(void* record, int32_t level, int32_t fileRecordSize,
                                   bool swapped);
using TreeRamToFileProc = bool (*)(void* record, int32_t level, void*& image);
using TreeRecordInitProc = void (*)(void* record, int32_t level);

constexpr int32_t MaxLevels_Tree = 8;

struct TreeDescriptor {
  int32_t Levels;                          // 1..8; level 0 is the root
  int32_t RecordSizes[MaxLevels_Tree];     // max(memory size, file size) per level
  int32_t FileSizes[MaxLevels_Tree];       // the record's size in the tree file
  void* LastStored[MaxLevels_Tree];        // the record last written to the file per level
  TreeFileToRamProc FileToRam;
  TreeRamToFileProc RamToFile;
  TreeRecordInitProc RecordInit;
  void* Root;                              // nullptr while the tree is empty
  BufferDescriptor* Heap;                  // holds the descriptor, records, child vectors
  int32_t StoredLength;                    // length in the tree file; 0 when not stored
  ByteFile File;                           // the tree file kept open between operations
};

// Lies immediately before every record, in the same block of the tree's heap.
struct TreeNodeHeader {
  void* Parent;         // nullptr for the root
  int32_t Entry;        // position among the parent's children, from 1; 1 for the root
  int32_t ChildCount;
  int32_t ChildCapacity;
  int32_t StoredChildren; // the child count its image is followed by in its tree file
  void** Children;      // the children in order; nullptr when the capacity is 0
  int32_t FilePosition; // of the record's image in its tree file; 0 when not stored
  int32_t Level;        // 0 for the root
  bool DoNotStore;      // the record and its subtree are left out of the tree file
  bool Changed;         // changed in memory since it was written to its tree file
  int32_t ChangedBelow; // records of its subtree, itself not counted, with Changed set
};

// The record follows its header at this distance; a multiple of 16, so a
// record in a 16-byte aligned block is aligned for any field.
constexpr int32_t HeaderSize_Tree = int32_t((sizeof(TreeNodeHeader) + 15) / 16 * 16);

// Flags the generic operations own in the first 32-bit word of every record.
constexpr uint32_t MarkBit_Tree = 1;          // selected by the user or a command
constexpr uint32_t HideChildrenBit_Tree = 2;  // the browsers show no children

// The last error of Define_Tree and of the tree file.
extern char Error_Tree[128];

// The header of a record (nullptr for nullptr).
TreeNodeHeader* Header_Tree(void* record);

// recordSizes and fileSizes must hold at least levels entries.
TreeDescriptor* Define_Tree(ConstStringRef name, int32_t levels, std::span<const int32_t> recordSizes,
                            std::span<const int32_t> fileSizes, TreeFileToRamProc fileToRam,
                            TreeRamToFileProc ramToFile, TreeRecordInitProc recordInit);

// Structure. nullptr is accepted everywhere and gives nullptr, 0 or false.
void* Create_Tree(TreeDescriptor* tree, void* parent);
void* Insert_Tree(TreeDescriptor* tree, void* parent, int32_t position);
void Delete_Tree(TreeDescriptor* tree, void*& record);
bool Copy_Tree(TreeDescriptor* tree, void* source, void* destination, int32_t position);
void Shutdown_Tree(TreeDescriptor*& tree);

// Accessors.
void* GetRoot_Tree(TreeDescriptor* tree);
void* Get_Tree(void* record, int32_t n);
int32_t Entries_Tree(void* record);
int32_t GetEntry_Tree(void* record);
void* GetParent_Tree(void* record);
int32_t GetLevel_Tree(void* record);
void* GetAncestor_Tree(void* record, int32_t n);
bool GetMark_Tree(void* record);
void SetMark_Tree(void* record, bool mark);
bool GetShowChildren_Tree(void* record);
void SetShowChildren_Tree(void* record, bool show);
bool GetStore_Tree(void* record);
void SetStore_Tree(void* record, bool store);

// Walking. The level variable starts at the start record's level.
void* GetNextNode_Tree(void* record, int32_t& level);
void* GetLastNode_Tree(void* record, int32_t& level);
bool FirstOnLevel_Tree(void*& record, int32_t level);
bool LastOnLevel_Tree(void*& record, int32_t level);
void* NextSister_Tree(void* record);
void* LastSister_Tree(void* record);
void* SearchFirst_Tree(void* record, int32_t level);
void* SearchLast_Tree(void* record, int32_t level);

// A false answer ends the walk.
using TreeTargetProc = bool (*)(void* record, void* data, int32_t level);
bool DoInTargetAndChildren_Tree(void* record, void* data, int32_t currentLevel, int32_t maximumLevel,
                                bool all, bool withChildren, TreeTargetProc procedure);
