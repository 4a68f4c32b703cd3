// The method file ".mth" as it lies beside a data file, and the same bytes
// as item 8 of a bundle: read into a store in either byte order; whatever
// it holds, the store stays whole and every entry reads back within its
// 256 bytes.
#include <cstring>

#include "datafiles/DataFile.h"
#include "echem/MethodProcs.h"
#include "fuzz/FuzzInput.h"
#include "runtime/Buffer.h"
#include "storage/IOBytes.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
  if (size > 1 << 16) return 0;
  const std::string mth = fuzz::AsFile(data, size, "set.mth");
  const std::string dat = fuzz::Folder() + "/set.dat";
  for (const bool little : {true, false}) {
    for (const bool bundle : {false, true}) {
      BufferDescriptor* store = nullptr;
      char error[256] = "";
      if (!Create_MethodProcs(store, "Methods.VN", error)) return 0;
      DataFileHeader header{};
      header.IsLittleEndian = little;
      ByteFile file{};
      file.reference = -1;
      if (bundle) {
        header.Items = BundleItems_DataFile;
        header.Item[MthItem_DataFile].Start = 0;
        header.Item[MthItem_DataFile].Length = int32_t(size);
        Open_IOBytes(fuzz::Ref(mth), nullptr, ModeRead_IOBase, file);
      }
      LoadFromFile_MethodProcs(store, fuzz::Ref(dat), file, header, bundle, error);
      if (file.open) Close_IOBytes(file);
      char text[256];
      for (int32_t n = 1; n <= GetEntries_MethodProcs(store); ++n) {
        int32_t length = 0;
        if (!GetMethod_MethodProcs(store, n, text, int32_t(sizeof text), length, error) || length > 256) __builtin_trap();
      }
      Shutdown_MethodProcs(store);
    }
  }
  return 0;
}
