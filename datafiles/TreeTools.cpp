/*
 * Derives the handle's current root-to-trace path from a selected node, together with that sweep's
 * stimulation record and the matching records in the analysis tree. It also computes and checks
 * the 32-bit sum stored in each tree-file record. GetRelatives_TreeTools sets Group, Series and
 * Sweep before calling GetAnalysisRelatives, which reads them. ProcessCRC_TreeTools calls
 * RecordSum_TreeTools with the check field zeroed, so the sum never includes itself.
 * InitModule_TreeTools puts these routines into hooks that lower modules call.
 */
#include "datafiles/TreeTools.h"

#include <cstring>
#include <vector>

#include "appenv/Alert.h"
#include "datafiles/Pulsed.h"
#include "datafiles/VectorUt.h"
#include "runtime/Bytes.h"
#include "runtime/Decode.h"
#include "runtime/TermIO.h"
#include "runtime/VectorInt.h"
#include "stimulus/StimFile.h"
#include "stimulus/StimGen.h"
#include "storage/Hooks.h"
#include "storage/Login.h"
#include "storage/Tree.h"

namespace {

// The trace's level, which is the last index of a path array of Levels_Pulsed entries.
constexpr int32_t TraceLevel = Levels_Pulsed - 1;

TreeNodeHeader* Node(void* record) { return static_cast<TreeNodeHeader*>(record); }

// The companion fitting program keeps a tree parallel to the data tree; its
// group and series are found by the entries of ours. A missing record there
// ends the walk: a missing group or series is worth a line, the rest not.
void GetAnalysisRelatives(TreeHandle& h) {
  // Every result is cleared first, so an early return leaves NIL fields rather than records from
  // an earlier selection.
  h.AnalysisGroup = nullptr;
  h.AnalysisSeries = nullptr;
  for (TreeNodeHeader*& relative : h.AnalysisRelatives) relative = nullptr;
  h.AnalysisWord = 0;
  if (h.AnalysisRoot == nullptr || h.Group == nullptr) return;
  // The two trees are matched by position: the group's entry number in the data root is used as
  // the child index in the analysis root.
  h.AnalysisGroup = Node(Get_Tree(h.AnalysisRoot, GetEntry_Tree(h.Group)));
  if (h.AnalysisGroup == nullptr) {
    WriteAlertLine_TermIO(" AGroup Wrong ");
    return;
  }
  if (h.Series == nullptr) return;
  h.AnalysisSeries = Node(Get_Tree(h.AnalysisGroup, GetEntry_Tree(h.Series)));
  if (h.AnalysisSeries == nullptr) {
    WriteAlertLine_TermIO(" ASeries Wrong ");
    return;
  }
  if (h.Sweep == nullptr) return;
  // Below the series the analysis tree takes the first child twice and then the sweep's entry. For
  // example, sweep entry 3 gives child 3 of the first grandchild of AnalysisSeries.
  h.AnalysisRelatives[0] = Node(Get_Tree(h.AnalysisSeries, 1));
  if (h.AnalysisRelatives[0] == nullptr) return;
  h.AnalysisRelatives[1] = Node(Get_Tree(h.AnalysisRelatives[0], 1));
  if (h.AnalysisRelatives[1] == nullptr) return;
  h.AnalysisRelatives[2] = Node(Get_Tree(h.AnalysisRelatives[1], GetEntry_Tree(h.Sweep)));
}

}  // namespace

void GetRelatives_TreeTools(TreeHandle& h, void* node) {
  // Without a tree view the handle is left completely unchanged.
  if (h.TreeDisplay == nullptr) return;
  const int32_t level = node == nullptr ? 0 : GetLevel_Tree(node);
  h.Level = level;
  // Level has already been stored, so an illegal level stays in h.Level while Root through Trace
  // keep their old values.
  if (level < 0 || level > TraceLevel) {
    WriteAlertLine_TermIO(" ## GetRelatives: illegal Tree Level ## ");
    return;
  }
  void* path[Levels_Pulsed] = {};
  path[level] = node;
  // Fills in the ancestors by climbing parents. A series (level 2) puts its group in path[1] and
  // the root in path[0].
  for (int32_t l = level; l > 0; --l) path[l - 1] = GetParent_Tree(path[l]);
  // Fills each lower level with the first child of the level above, so selecting a series yields
  // its first sweep and that sweep's first trace.
  for (int32_t l = level + 1; l <= TraceLevel; ++l) path[l] = Get_Tree(path[l - 1], 1);
  h.Root = Node(path[0]);
  h.Group = Node(path[1]);
  h.Series = Node(path[2]);
  h.Sweep = Node(path[3]);
  h.Trace = Node(path[4]);
  h.Stimulation = nullptr;
  if (h.Sweep != nullptr)
    h.Stimulation = Node(Get_Tree(h.StimRoot, static_cast<const SweepRecord*>(path[3])->StimCount));
  GetAnalysisRelatives(h);
}

uint32_t RecordSum_TreeTools(const void* fileRecord, int32_t size, bool swapped) {
  if (!swapped) return uint32_t(Checksum32_VectorInt(fileRecord, size));
  // The writer summed its words in its own byte order.
  std::vector<uint8_t> copy(static_cast<const uint8_t*>(fileRecord), static_cast<const uint8_t*>(fileRecord) + size);
  const int32_t words = size / 4;
  SwapByte4Array_Bytes(copy.data(), copy.data(), words);
  if (size % 4 >= 2) SwapByte2Array_Bytes(copy.data() + 4 * words, copy.data() + 4 * words, 1);
  return uint32_t(Checksum32_VectorInt(copy.data(), size));
}

bool ProcessCRC_TreeTools(ConstStringRef treeName, const int32_t* counters, int32_t level, int32_t checkOffset,
                          int32_t fileRecordSize, void* fileRecord, bool writing, bool swapped) {
  // A record too small to hold 4 bytes at checkOffset is accepted unchecked. For example, size 8
  // with offset 6 gives 10 > 8, so the result is TRUE.
  if (fileRecord == nullptr || checkOffset < 0 || checkOffset + 4 > fileRecordSize) return true;
  auto* field = static_cast<uint8_t*>(fileRecord) + checkOffset;
  if (writing) {
    uint32_t sum = 0;
    // The field is zeroed before summing. Outside GLP mode it is stored as 0, which readers treat
    // as unprotected.
    std::memset(field, 0, 4);
    if (State_StimBase.GLPMode) sum = RecordSum_TreeTools(fileRecord, fileRecordSize, false);
    std::memcpy(field, &sum, 4);
    return true;
  }
  uint32_t stored = 0;
  std::memcpy(&stored, field, 4);
  // A zero field means an unprotected record, and outside GLP mode nothing is verified.
  if (stored == 0 || !State_StimBase.GLPMode) {
    // A protected file may not be opened writable by a program running without GLP mode.
    if (stored != 0 && State_StimBase.Trees.ReadWrite) {
      Hook_Beep_Alert();
      Hook_OK_Alert(ConstStringRef("Files with GLP protection cannot be modified by programs without GLP support."));
      return false;
    }
    return true;
  }
  // The field is zeroed to reproduce the writer's sum and then restored, so the record is left
  // exactly as it was read.
  std::memset(field, 0, 4);
  const uint32_t sum = RecordSum_TreeTools(fileRecord, fileRecordSize, swapped);
  std::memcpy(field, &stored, 4);
  // The stored value is in file byte order, so it is swapped before comparing when the orders
  // differ.
  if ((swapped ? SwappedCard32_Bytes(stored) : stored) == sum) return true;
  char message[256] = "CRC error in \"";
  Concat_Strings(message, treeName);
  Concat_Strings(message, "Tree");
  // Names the record by its position on each level. For example, level 2 with counters {1,3,2}
  // appends "Tree_1_3_2".
  for (int32_t l = 0; l <= level; ++l) {
    Concat_Strings(message, "_");
    Integer_Decode(counters != nullptr ? counters[l] : 0, message, 0);
  }
  // A read-only login only reports the error and refuses the record, without offering a choice.
  if (IsReadOnly_Login()) {
    Hook_OK_Alert(ConstStringRef(message));
    return false;
  }
  Concat_Strings(message, "\". ");
  WriteAlertLine_TermIO(ConstStringRef(message));
  Concat_Strings(message, LF_Alert);
  Concat_Strings(message, LF_Alert);
  Concat_Strings(message, "Load it anyway?");
  // "No" is button 1 and the default. Only "Yes" (2) loads the record anyway.
  return Hook_Choice_Alert(ConstStringRef(message), ConstStringRef("No"), ConstStringRef("Yes"), ConstStringRef(""),
                           1) == 2;
}

void InitModule_TreeTools() {
  Hook_ClearTreeHandle_TreeTools = ClearTreeHandle_TreeTools;
  Hook_ProcessCRC_TreeTools = ProcessCRC_TreeTools;
  Hook_SetBit_VectorUt = SetBit_VectorUt;
  Hook_SetBits_VectorUt = SetBits_VectorUt;
}
