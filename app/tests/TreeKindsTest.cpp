// Every tree kind the program writes reads back what it wrote: the least tree
// (a root with nothing below it, which names record sizes larger than the
// rest of its file) and one record at each level, each in a file of its own
// and as the last item of a bundle, as the data file set stores them.

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "analysis/OnlineBase.h"
#include "analysis/OnlineFile.h"
#include "analysis/OnlineTree.h"
#include "appenv/Alert.h"
#include "datafiles/AmplTree.h"
#include "datafiles/AmplTreeFile.h"
#include "datafiles/Pulsed.h"
#include "datafiles/PulsedFile.h"
#include "datafiles/PulsedFileV8.h"
#include "datafiles/PulsedV8.h"
#include "platform/ui/UiResponder.h"
#include "runtime/Buffer.h"
#include "runtime/TermIO.h"
#include "stimulus/PgfPool.h"
#include "stimulus/Stim.h"
#include "stimulus/StimFile.h"
#include "stimulus/StimFileV8.h"
#include "stimulus/StimV8.h"
#include "platform/sys/tests/Restore.h"
#include "storage/IOBytes.h"
#include "storage/Setup.h"
#include "storage/StimBase.h"
#include "storage/Tree.h"
#include "storage/TreeFiles.h"
#include "storage/tests/IOTestFolder.h"
#include "tools/MarkerBase.h"
#include "tools/MarkerFile.h"
#include "tools/Solution.h"
#include "tools/SolutionFile.h"

namespace {

// The returned reference points into s's buffer, so s must outlive every use of it; each call here
// passes a literal or a local string that lives through the call.
ConstStringRef Ref(const std::string& s) { return ConstStringRef(s.c_str(), int32_t(s.size())); }

template <class T>
T& As(void* record) {
  // The caller must pass the record type that belongs to the level being filled; nothing checks
  // that the pointer really is a T.
  return *static_cast<T*>(record);
}

template <size_t N>
void Put(char (&field)[N], const char* text) {
  // strncpy copies at most N-1 characters and pads shorter text with zeros up to that point; the
  // field's last byte is left as it was.
  std::strncpy(field, text, N - 1);
}

std::string FileBytes(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  // Reads the whole file as raw bytes; a file that cannot be opened gives an empty string.
  return std::string(std::istreambuf_iterator<char>(file), {});
}

// "same", or where two files part and how long each is.
std::string Difference(const std::string& a, const std::string& b) {
  if (a == b) return "same";
  size_t at = 0;
  while (at < a.size() && at < b.size() && a[at] == b[at]) ++at;
  return "first difference at byte " + std::to_string(at) + " of " + std::to_string(a.size()) + " and " +
         std::to_string(b.size());
}

// A tree kind: how the program defines it, and the contents of a record of
// each level (the root carries the version the kind's reader asks for).
struct Kind {
  // Used only in the SCOPED_TRACE label, so two kinds may share an extension.
  const char* extension;
  // Given the buffer name, returns a fresh descriptor for the kind, or null when defining fails.
  std::function<TreeDescriptor*(const char* buffer)> define;
  // Sets the contents of a just-created record of the given level; levels not handled are left as
  // created.
  std::function<void(void* record, int32_t level)> fill;
};

TreeDescriptor* Defined(const char* buffer, int32_t levels, const int32_t* ram, const int32_t* file,
                        TreeFileToRamProc fileToRam, TreeRamToFileProc ramToFile, TreeRecordInitProc init) {
  // Both arrays must hold at least levels entries, since the spans are built from levels alone.
  return Define_Tree(Ref(buffer), levels, std::span<const int32_t>(ram, size_t(levels)),
                     std::span<const int32_t>(file, size_t(levels)), fileToRam, ramToFile, init);
}

const std::vector<Kind>& Kinds() {
  // Built once on the first call and shared by every case of the test.
  static const std::vector<Kind> kinds = {
      {".pgf", [](const char* b) { return Define_StimFile(Ref(b)); },
       [](void* r, int32_t level) {
         switch (level) {
           case 0: FillDefaultRoot_PgfPool(&As<StimRootRecord>(r)); break;
           case 1: FillDefaultStimulation_PgfPool(&As<StimulationRecord>(r), "Kinds"); break;
           case 2: FillDefaultChannel_PgfPool(&As<StimChannelRecord>(r)); break;
           // Level 3 and any deeper level are filled as segments.
           default: FillDefaultStimSegment_PgfPool(nullptr, &As<StimSegmentRecord>(r)); break;
         }
       }},
      {".pgf of generation 8",
       [](const char* b) {
         return Defined(b, Levels_StimV8, RamSizes_StimV8, FileSizes_StimFileV8, FileToRam_StimFileV8,
                        RamToFile_StimFileV8, RecordInit_StimFile);
       },
       [](void* r, int32_t level) {
         // The generation-8 kinds set only the root's version and one name; the remaining fields
         // stay as Create_Tree left them.
         if (level == 0) As<StimRootRecordV8>(r).Version = 8;
         if (level == 1) Put(As<StimulationRecordV8>(r).EntryName, "Old");
       }},
      {".pul", [](const char* b) { return Define_PulsedFile(Ref(b)); },
       [](void* r, int32_t level) {
         switch (level) {
           case 0: As<DataRootRecord>(r).Version = Version_Pulsed; Put(As<DataRootRecord>(r).RootText, "set"); break;
           case 1: Put(As<GroupRecord>(r).Label, "E-1"); break;
           // One sweep, matching the single sweep record Build puts below the series.
           case 2: Put(As<SeriesRecord>(r).Label, "IV"); As<SeriesRecord>(r).NumberSweeps = 1; break;
           case 3: Put(As<SweepRecord>(r).Label, "1"); As<SweepRecord>(r).StimCount = 1; break;
           default: Put(As<TraceRecord>(r).Label, "Imon"); As<TraceRecord>(r).DataPoints = 4; break;
         }
       }},
      {".pul of generation 8", [](const char* b) { return Define_PulsedFileV8(Ref(b)); },
       [](void* r, int32_t level) {
         if (level == 0) As<DataRootRecordV8>(r).Version = 8;
         if (level == 1) Put(As<GroupRecordV8>(r).Label, "E-1");
       }},
      {".amp",
       [](const char* b) {
         return Defined(b, Levels_AmplTree, RamSizes_AmplTree, FileSizes_AmplTreeFile, FileToRam_AmplTreeFile,
                        RamToFile_AmplTreeFile, RecordInit_AmplTreeFile);
       },
       [](void* r, int32_t level) {
         if (level == 0) FillDefaultRoot_AmplTree(&As<AmplRootRecord>(r));
         if (level == 1) As<AmplSeriesRecord>(r).SeriesNumber = 1;
         if (level == 2) As<AmplStateRecord>(r).AmplIndex = 1;
       }},
      {".onl", [](const char* b) { return Define_OnlineTree(Ref(b)); },
       [](void* r, int32_t level) {
         if (level == 0) As<OnlineRootRecord>(r).Version = Version_OnlineBase;
         if (level == 1) Put(As<MethodRecord>(r).Name, "IV");
         if (level == 2) {
           Put(As<FunctionRecord>(r).Name, "Mean");
           As<FunctionRecord>(r).TraceCount = 1;
         }
       }},
      {".mrk",
       [](const char* b) {
         return Defined(b, Levels_MarkerBase, RamSizes_MarkerFile, FileSizes_MarkerFile, FileToRam_MarkerFile,
                        RamToFile_MarkerFile, RecordInit_MarkerFile);
       },
       [](void* r, int32_t level) {
         // Every level other than the root is filled as a marker record.
         if (level == 0) {
           As<MarkerRootRecord>(r).version = Version_MarkerBase;
         } else {
           As<MarkerRecord>(r).time = 1.5;
           Put(As<MarkerRecord>(r).text, "wash in");
           As<MarkerRecord>(r).number = 2;
         }
       }},
      {".sol",
       [](const char* b) {
         return Defined(b, Levels_Solution, RamSizes_Solution, FileSizes_SolutionFile, FileToRam_SolutionFile,
                        RamToFile_SolutionFile, RecordInit_SolutionFile);
       },
       [](void* r, int32_t level) {
         if (level == 0) As<SolutionRootRecord>(r).Version = 1;
         if (level == 1) {
           As<SolutionRecord>(r).Index = 1;
           Put(As<SolutionRecord>(r).Name, "Ringer");
         }
         if (level == 2) {
           As<ChemicalRecord>(r).Concentration = 0.125;
           Put(As<ChemicalRecord>(r).Name, "NaCl");
         }
       }},
  };
  return kinds;
}

class TreeKinds : public ::testing::Test {
 protected:
  void SetUp() override {
    InitModule_Buffer();
    InitModule_TermIO();
    // Keeps terminal output off stdout while the cases run.
    EchoToStdout_TermIO = false;
    InitModule_Alert();
    Reset_UiResponder();
    InitModule_StimBase();
    InitModule_Stim();
    InitModule_StimFile();
    InitModule_StimV8();
    InitModule_StimFileV8();
    InitModule_Pulsed();
    InitModule_PulsedFile();
    InitModule_PulsedV8();
    InitModule_PulsedFileV8();
    InitModule_AmplTree();
    InitModule_AmplTreeFile();
    InitModule_OnlineBase();
    InitModule_OnlineTree();
    InitModule_OnlineFile();
    InitModule_MarkerBase();
    InitModule_MarkerFile();
    InitModule_Solution();
    InitModule_SolutionFile();
  }
  void TearDown() override { Shutdown_Buffer(); }

  // A tree of the kind: the root alone, or one record at each level.
  TreeDescriptor* Build(const Kind& kind, bool full) {
    // The writer uses "Written.VN" and the reader "Read.VN", so the two descriptors never share a
    // buffer name.
    TreeDescriptor* tree = kind.define("Written.VN");
    EXPECT_NE(tree, nullptr);
    if (tree == nullptr) return nullptr;
    void* parent = nullptr;
    // Each record is created under the one before it, so a full tree is a chain: five levels give
    // the shape {1,1,1,1,1}, and full == false gives the root alone.
    for (int32_t level = 0; level < (full ? tree->Levels : 1); ++level) {
      void* record = Create_Tree(tree, parent);
      EXPECT_NE(record, nullptr);
      // A failed create stops the chain at that depth, but the partial tree is still returned and
      // stored.
      if (record == nullptr) break;
      kind.fill(record, level);
      parent = record;
    }
    return tree;
  }

  // The records of each level below root.
  static std::vector<int32_t> Shape(void* root, int32_t levels) {
    // A null root leaves every count at zero; children are numbered from 1 up to Entries_Tree.
    std::vector<int32_t> counts(size_t(levels), 0);
    std::function<void(void*, int32_t)> walk = [&](void* r, int32_t level) {
      // Recursion depth equals the tree's depth; a child below the last level would index past
      // counts.
      ++counts[size_t(level)];
      for (int32_t i = 1; i <= Entries_Tree(r); ++i) walk(Get_Tree(r, i), level + 1);
    };
    if (root != nullptr) walk(root, 0);
    return counts;
  }

  IOTestFolder folder;
};

// What lies before a tree in a bundle (the header and the trace data).
const std::string BundleHead(100, '\x5a');

TEST_F(TreeKinds, EveryKindReadsBackWhatItWrote) {
  // The amplifier state goes in the active amplifier family's form, and the
  // Zento 50 form completes a state read without a bandwidth or a name, as an
  // older file's: the empty states here are written in the other form,
  // whatever amplifier an earlier case left active.
  Restore amplifier(Settings_Setup.ActiveAmpl, uint8_t(3));
  // Each of the eight kinds runs four ways (root alone or full, own file or bundle), 32 cases in
  // all.
  for (const Kind& kind : Kinds()) {
    for (bool full : {false, true}) {
      for (bool bundle : {false, true}) {
        SCOPED_TRACE(std::string(kind.extension) + (full ? ", a record at each level" : ", the root alone") +
                     (bundle ? ", at the end of a bundle" : ", in a file of its own"));
        const std::string written = folder / "written";
        const std::string again = folder / "again";
        // Written as the program writes it.
        TreeDescriptor* tree = Build(kind, full);
        ASSERT_NE(tree, nullptr);
        const int32_t levels = tree->Levels;
        // Copied before Shutdown_Tree frees the descriptor, so the read can be compared with what
        // the writer defined.
        const std::vector<int32_t> fileSizes(tree->FileSizes, tree->FileSizes + levels);
        // Captured for the same reason: the written tree is gone by the time the read tree is
        // walked.
        const std::vector<int32_t> shape = Shape(GetRoot_Tree(tree), levels);
        // A failed ASSERT inside this lambda returns only from the lambda; the case then goes on
        // to load whatever was written.
        auto store = [&](TreeDescriptor* t, const std::string& path) {
          if (!bundle) {
            ASSERT_EQ(Store_TreeFiles(Ref(path), nullptr, t, true), 0) << Error_Tree;
            return;
          }
          // The temporary stream writes the 100-byte head and closes at the end of this statement,
          // before Open_IOBytes reopens the file.
          std::ofstream(path, std::ios::binary) << BundleHead;
          ByteFile file{-1, nullptr, 0, false};
          ASSERT_TRUE(Open_IOBytes(Ref(path), nullptr, ReplaceMode_TreeFiles, file));
          int32_t length = 0;
          // The tree goes right after the head, at offset 100, as it would after a bundle's header
          // and trace data.
          EXPECT_EQ(StoreToBundle_TreeFiles(file, int32_t(BundleHead.size()), t, length), 0) << Error_Tree;
          Close_IOBytes(file);
        };
        store(tree, written);
        // The written tree is freed before the read, so nothing of it can feed the loaded tree.
        Shutdown_Tree(tree);

        // Read back into a tree defined anew, as a set is opened.
        TreeDescriptor* loaded = kind.define("Read.VN");
        ASSERT_NE(loaded, nullptr);
        int32_t fileLevels = 0;
        // Zeroed to the maximum depth; only the first levels entries are compared.
        int32_t sizes[MaxLevels_Tree] = {};
        void* root = nullptr;
        int32_t result = 0;
        if (bundle) {
          ByteFile file{-1, nullptr, 0, false};
          ASSERT_TRUE(Open_IOBytes(Ref(written), nullptr, LoadMode_TreeFiles, file));
          // Read from the same offset the tree was written at; a different offset would parse the
          // head's bytes as tree data.
          result = LoadFromBundle_TreeFiles(file, int32_t(BundleHead.size()), loaded, fileLevels, sizes, root);
          Close_IOBytes(file);
        } else {
          result = Load_TreeFiles(Ref(written), nullptr, loaded, fileLevels, sizes, root);
        }
        EXPECT_EQ(result, 0) << Error_Tree;
        EXPECT_EQ(fileLevels, levels);
        // The record sizes stored in the file must equal the writer's FileSizes, including the
        // root-alone case where they exceed the rest of the file.
        EXPECT_EQ(std::vector<int32_t>(sizes, sizes + levels), fileSizes);
        EXPECT_EQ(Shape(root, levels), shape);
        // Written again, the same bytes: nothing of the records was lost.
        if (root != nullptr) {
          // Stored the same way as the first write, head included for a bundle, so the whole files
          // can be compared byte for byte.
          store(loaded, again);
          EXPECT_EQ(Difference(FileBytes(again), FileBytes(written)), "same");
        }
        // Neither writing nor reading may have put a question to the person.
        EXPECT_TRUE(Asked_UiResponder().empty());
        // Freed each case, so the next definition starts without this descriptor.
        Shutdown_Tree(loaded);
      }
    }
  }
}

}  // namespace
