#pragma once
// The tree kind the tree file target reads and the seed writer writes: one
// record form at every level, with a field of each width the record conversion
// switch knows, so both byte orders are met.

#include <cstdint>
#include <cstring>

#include "runtime/Bytes.h"
#include "storage/Tree.h"

namespace fuzz {

struct TreeItem {
  uint32_t flags;
  int32_t id;
  double value;
  float scale;
  int16_t count;
  char label[6];
};
constexpr int32_t TreeItemFile = 28;
constexpr int32_t TreeLevels = 4;
constexpr int32_t TreeRam[TreeLevels] = {32, 32, 32, 32};
constexpr int32_t TreeFile[TreeLevels] = {TreeItemFile, TreeItemFile, TreeItemFile, TreeItemFile};

inline void TreeItemFields(TreeItem& r) {
  ProcessCard32_Bytes(0, r.flags);
  ProcessInt32_Bytes(4, r.id);
  ProcessLReal_Bytes(8, r.value);
  ProcessSReal_Bytes(16, r.scale);
  ProcessInt16_Bytes(20, r.count);
  ProcessPoly8_Bytes(22, r.label, 6);
}

inline bool TreeItemFileToRam(void* record, int32_t, int32_t fileSize, bool swapped) {
  uint8_t image[TreeItemFile] = {};
  std::memcpy(image, record, size_t(fileSize < TreeItemFile ? fileSize : TreeItemFile));
  TreeItem out{};
  InitProcs_Bytes(image, swapped ? 1 : 0);
  TreeItemFields(out);
  std::memcpy(record, &out, sizeof out);
  return true;
}

inline bool TreeItemRamToFile(void* record, int32_t, void*& image) {
  static uint8_t buffer[64];
  std::memset(buffer, 0, sizeof buffer);
  TreeItem copy;
  std::memcpy(&copy, record, sizeof copy);
  InitProcs_Bytes(buffer, 2);
  TreeItemFields(copy);
  image = buffer;
  return true;
}

inline TreeDescriptor* DefineTree(const char* name) {
  return Define_Tree(ConstStringRef(name, int32_t(std::strlen(name))), TreeLevels, TreeRam, TreeFile,
                     TreeItemFileToRam, TreeItemRamToFile, nullptr);
}

}  // namespace fuzz
