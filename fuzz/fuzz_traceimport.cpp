// The Replay menu's trace importers: the input as an ASCII trace file, as
// raw 4-byte reals and as an Igor binary wave, read into the target trace for
// a few point counts, and stored when it gives them all.
#include "FuzzTraceImport.h"

namespace {

TraceRecord* Target = nullptr;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::StartDataFiles();
  Target = fuzz::StartTraceImport(fuzz::Folder() + "/Set.dat");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 200000 || Target == nullptr) return 0;
  Reset_UiResponder();
  const std::string path = fuzz::AsFile(data, size, "trace.in");
  TreeHandle& h = State_StimBase.Trees;
  const TraceRecord saved = *Target;
  const int32_t counts[] = {16, 1 + (size > 0 ? data[size - 1] : 0) * 16};
  for (int32_t points : counts) {
    Target->DataPoints = points;
    ImportTraceFromASCIIFile_TreeProcs(fuzz::Ref(path), Target, false);
    ImportTraceFromBinaryFile_TreeProcs(fuzz::Ref(path), Target, false);
    ImportTraceFromWave_TreeProcs(fuzz::Ref(path), Target, false);
    *Target = saved;
    // The stored copies go; the file keeps its first trace only.
    h.WritePosition = fuzz::ImportSampleStart + 32;
    SetLength_IOBytes(h.DataFile, h.WritePosition);
  }
  return 0;
}
