#include "datafiles/TreeTools.h"

#include "datafiles/Pulsed.h"
#include "runtime/TermIO.h"
#include "storage/Tree.h"

namespace {

constexpr int32_t TraceLevel = Levels_Pulsed - 1;

TreeNodeHeader* Node(void* record) { return static_cast<TreeNodeHeader*>(record); }

// The companion fitting program keeps a tree parallel to the data tree; its
// group and series are found by the entries of ours. A missing record there
// ends the walk: a missing group or series is worth a line, the rest not.
void GetAnalysisRelatives(TreeHandle& h) {
  h.AnalysisGroup = nullptr;
  h.AnalysisSeries = nullptr;
  for (TreeNodeHeader*& relative : h.AnalysisRelatives) relative = nullptr;
  h.AnalysisWord = 0;
  if (h.AnalysisRoot == nullptr || h.Group == nullptr) return;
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
  h.AnalysisRelatives[0] = Node(Get_Tree(h.AnalysisSeries, 1));
  if (h.AnalysisRelatives[0] == nullptr) return;
  h.AnalysisRelatives[1] = Node(Get_Tree(h.AnalysisRelatives[0], 1));
  if (h.AnalysisRelatives[1] == nullptr) return;
  h.AnalysisRelatives[2] = Node(Get_Tree(h.AnalysisRelatives[1], GetEntry_Tree(h.Sweep)));
}

}  // namespace

void GetRelatives_TreeTools(TreeHandle& h, void* node) {
  if (h.TreeDisplay == nullptr) return;
  const int32_t level = node == nullptr ? 0 : GetLevel_Tree(node);
  h.Level = level;
  if (level < 0 || level > TraceLevel) {
    WriteAlertLine_TermIO(" ## GetRelatives: illegal Tree Level ## ");
    return;
  }
  void* path[Levels_Pulsed] = {};
  path[level] = node;
  for (int32_t l = level; l > 0; --l) path[l - 1] = GetParent_Tree(path[l]);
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
