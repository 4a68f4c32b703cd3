// The Replay and Export events on an open data file set: which node they
// select and what the export is asked to write.

#include "datafiles/tests/ReplaySet.h"

#include <string>
#include <vector>

#include "protocols/ProtBase.h"
#include "protocols/ProtRunProcs.h"
#include "platform/sys/tests/Restore.h"

namespace {

class ReplayEvents : public ReplaySet {
 protected:
  void SetUp() override {
    ReplaySet::SetUp();
    InitModule_ProtBase();
    groups[0] = Group();
    for (int32_t s = 0; s < 2; ++s) series[0][s] = Series(groups[0], s == 0 ? "first" : "second");
    for (void* s : series[0]) Sweep(s);
    groups[1] = Group();
    series[1][0] = Series(groups[1], "other");
    Sweep(series[1][0]);
  }

  // An event record with its bytes set by the case.
  static std::vector<uint8_t> Event(uint8_t type) {
    std::vector<uint8_t> record(304, 0);
    record[6] = type;
    return record;
  }
  static const ProtocolEventRecord* Of(const std::vector<uint8_t>& record) {
    return reinterpret_cast<const ProtocolEventRecord*>(record.data());
  }

  void* groups[2] = {};
  void* series[2][2] = {};
};

// Mode 2 (select next) steps to the next series; on the last series there is
// none and nothing is selected, which the IF source "SelectionFailed" reports.
TEST_F(ReplayEvents, ReplaySelectsTheNextSister) {
  std::vector<uint8_t> replay = Event(38);
  replay[192] = 3;  // series level
  replay[193] = 2;  // select next
  Select(series[0][0]);
  ReplayEvent_ProtRunProcs(Of(replay));
  EXPECT_TRUE(ReplayNewSelection_ProtBase);
  EXPECT_EQ(static_cast<void*>(Trees().Series), series[0][1]);

  ReplayEvent_ProtRunProcs(Of(replay));
  EXPECT_FALSE(ReplayNewSelection_ProtBase);
  EXPECT_EQ(static_cast<void*>(Trees().Series), series[0][1]);

  // Marked only: steps on in the direction until a marked series.
  replay[193] = 0;  // select last (the previous sister)
  replay[196] = 1;
  SetMark_Tree(series[0][0], true);
  ReplayEvent_ProtRunProcs(Of(replay));
  EXPECT_TRUE(ReplayNewSelection_ProtBase);
  EXPECT_EQ(static_cast<void*>(Trees().Series), series[0][0]);
}

// The second text moves the target: "+1" the group after the current one,
// "0, -1" the series before the current one in the current group; a target
// that does not exist gives the alert line and fails.
TEST_F(ReplayEvents, ExportTargets) {
  static int32_t exports = 0;
  exports = 0;
  Restore doExport(Hook_DoExport_Export, [] {
    ++exports;
    return true;
  });
  Settings_Setup.ExportTarget = 3;  // no file name from the event
  struct Case {
    void* from;
    const char* text;
    bool ok;
    void* group;
    void* series;
  };
  const Case cases[] = {
      {series[0][1], "+1", true, groups[1], nullptr},
      {series[0][1], "0, -1", true, groups[0], series[0][0]},
      {series[0][1], "2 1", true, groups[1], series[1][0]},
      {series[0][1], "+2", false, nullptr, nullptr},
      {series[0][1], "1 x", false, nullptr, nullptr},
  };
  for (const Case& c : cases) {
    Select(c.from);
    std::vector<uint8_t> export_ = Event(41);
    std::strcpy(reinterpret_cast<char*>(export_.data() + 128), c.text);
    const int32_t before = exports;
    EXPECT_EQ(ExportEvent_ProtRunProcs(Of(export_)), c.ok) << c.text;
    if (!c.ok) {
      EXPECT_TRUE(NotebookHas("Export event: error defining target.")) << c.text;
      EXPECT_EQ(exports, before) << c.text;
      continue;
    }
    EXPECT_EQ(exports, before + 1) << c.text;
    EXPECT_EQ(static_cast<void*>(Trees().Group), c.group) << c.text;
    if (c.series != nullptr) {
      EXPECT_EQ(static_cast<void*>(Trees().Series), c.series) << c.text;
    }
  }
}

}  // namespace
