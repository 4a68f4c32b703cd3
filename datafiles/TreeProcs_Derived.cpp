// Derived data from the marked traces of the Replay target.
#include "datafiles/TreeProcs.h"
#include "datafiles/TreeProcsInternal.h"

void ForgetNodes_TreeProcs() {
  AverageSeriesPtr_TreeProcs = AverageSweepPtr_TreeProcs = nullptr;
  LastSourceGroup_TreeProcs = LastSourceSeries_TreeProcs = LastSourceSweep_TreeProcs = nullptr;
  LastTargetGroup_TreeProcs = LastTargetSeries_TreeProcs = LastTargetSweep_TreeProcs = nullptr;
  LastTargetStim_TreeProcs = nullptr;
}

void DeleteIt_TreeProcs() {}
void ZeroOffset_TreeProcs() {}
void AverageSweep_TreeProcs() {}
void AverageSeries_TreeProcs() {}
void Duplicate_TreeProcs() {}
void Compress_TreeProcs() {}
void Collapse_TreeProcs() {}
