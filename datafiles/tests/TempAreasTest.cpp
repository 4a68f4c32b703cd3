#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "appenv/Alert.h"
#include "datafiles/DataTempFile.h"
#include "datafiles/Pulsed.h"
#include "datafiles/SafetyNet.h"
#include "datafiles/TempBuffer.h"
#include "platform/sys/SysFiles.h"
#include "platform/sys/tests/EndedProcess.h"
#include "platform/ui/UiResponder.h"
#include "runtime/Buffer.h"
#include "runtime/TermIO.h"
#include "storage/IOBytes.h"
#include "storage/Setup.h"
#include "storage/StimBase.h"
#include "storage/tests/IOTestFolder.h"
#include "storage/tests/NotebookLines.h"

namespace fs = std::filesystem;

namespace {

bool NotebookHas(const std::string& text) {
  for (const std::string& line : NotebookLines())
    if (line.find(text) != std::string::npos) return true;
  return false;
}

ConstStringRef Ref(const std::string& s) { return ConstStringRef(s.c_str(), int32_t(s.size()) - 1); }

// The reserve's name on disk: after the program that holds it.
std::string Reserve() { return ProcessFileName_SysFiles("SafetyNet.", ""); }
// The temporary data file's name for a set: after the set and the program.
std::string TempName(const std::string& set) { return ProcessFileName_SysFiles((set + ".").c_str(), ".tmp"); }

class TempAreas : public ::testing::Test {
 protected:
  void SetUp() override {
    InitModule_Buffer();
    InitModule_TermIO();
    EchoToStdout_TermIO = false;
    InitModule_Alert();
    Reset_UiResponder();
    InitModule_StimBase();
    std::memset(&Settings_Setup, 0, sizeof Settings_Setup);
    InitModule_TempBuffer();
    InitModule_SafetyNet();
    State_StimBase.MaxSamplePoints = 1000;
  }
  void TearDown() override {
    Shutdown_TempBuffer();
    Delete_SafetyNet(false);
    CloseAndDelete_DataTempFile();
  }
  IOTestFolder folder;
};

TEST_F(TempAreas, AreasRememberTheirTraces) {
  TraceRecord a{};
  TraceRecord b{};
  a.DataPoints = b.DataPoints = 1000;
  void* area = nullptr;
  int32_t bytes = 0;
  bool hadIt = true;
  ASSERT_TRUE(Get_TempBuffer(&a, 5, area, bytes, hadIt));
  EXPECT_FALSE(hadIt);
  EXPECT_EQ(bytes, 4000);
  void* five = area;
  ASSERT_TRUE(Get_TempBuffer(&a, 5, area, bytes, hadIt));
  EXPECT_TRUE(hadIt);
  EXPECT_EQ(area, five);
  ASSERT_TRUE(Get_TempBuffer(&b, 5, area, bytes, hadIt));
  EXPECT_FALSE(hadIt);
  // Numbers outside 1..32 mean area 1, which forgets its trace.
  for (int32_t number : {0, 33}) {
    ASSERT_TRUE(Get_TempBuffer(&a, 1, area, bytes, hadIt));
    void* one = area;
    ASSERT_TRUE(Get_TempBuffer(&a, number, area, bytes, hadIt));
    EXPECT_FALSE(hadIt) << number;
    EXPECT_EQ(area, one);
  }
  // Clearing forgets the addresses, not the traces.
  Clear_TempBuffer();
  ASSERT_TRUE(Get_TempBuffer(&b, 5, area, bytes, hadIt));
  EXPECT_TRUE(hadIt);
  a.DataPoints = 1001;
  EXPECT_FALSE(Get_TempBuffer(&a, 2, area, bytes, hadIt));
  EXPECT_EQ(area, nullptr);
  EXPECT_TRUE(NotebookHas("Number of data cannot be > Max. Sample Points!"));
}

TEST_F(TempAreas, ReserveFollowsTheDataFolder) {
  fs::create_directories(folder / "one");
  fs::create_directories(folder / "two");
  ASSERT_TRUE(Create_SafetyNet(Ref(folder / "one/A.dat")));
  const std::string first = folder / ("one/" + Reserve());
  EXPECT_EQ(std::string(SafetyFile_SafetyNet), first);
  EXPECT_EQ(fs::file_size(first), uint64_t(Size_SafetyNet));
  // Its room is taken now: deleting it at a full disk gives that room back.
  struct stat st {};
  ASSERT_EQ(::stat(first.c_str(), &st), 0);
  EXPECT_GE(int64_t(st.st_blocks) * 512, int64_t(Size_SafetyNet));
  ASSERT_TRUE(Create_SafetyNet(Ref(folder / "ONE/B.dat")));  // the same folder, letter case aside
  EXPECT_EQ(std::string(SafetyFile_SafetyNet), first);
  ASSERT_TRUE(Create_SafetyNet(Ref(folder / "two/C.dat")));
  EXPECT_FALSE(fs::exists(first));
  EXPECT_TRUE(fs::exists(folder / ("two/" + Reserve())));
  EXPECT_TRUE(Delete_SafetyNet(true));
  EXPECT_FALSE(fs::exists(folder / ("two/" + Reserve())));
  EXPECT_TRUE(NotebookHas("WARNING: \"SafetyNet\"-file had to be deleted!"));
  EXPECT_EQ(Asked_UiResponder().back().message, "WARNING: \"SafetyNet\"-file had to be deleted!");
  EXPECT_FALSE(Delete_SafetyNet(true));

  // A folder or a disk that cannot take it: the user decides, Abort by
  // default, and no reserve is left that would free nothing. The question
  // names the file and the reason, with one full stop where the reason has
  // its own.
  struct Case {
    const char* folder;
    FaultProvider_SysFiles faults;
    const char* reason;
  };
  const Case cases[] = {
      {"missing", nullptr, "directory not found!"},
      {"full",
       [](int16_t operation, const char*) { return operation == WriteOp_SysFiles ? DiskFull_SysFiles : NoErr_SysFiles; },
       "disk full!"},
      {"locked",
       [](int16_t operation, const char*) {
         return operation == CreateOp_SysFiles || operation == OpenForWriteOp_SysFiles ? WriteProtected_SysFiles
                                                                                       : NoErr_SysFiles;
       },
       "disk is write protected."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.folder);
    Reset_UiResponder();
    if (c.folder != std::string("missing")) fs::create_directories(folder / c.folder);
    SetFaultProvider_SysFiles(c.faults);
    EXPECT_FALSE(Create_SafetyNet(Ref(folder / (std::string(c.folder) + "/D.dat"))));
    SetFaultProvider_SysFiles(nullptr);
    ASSERT_FALSE(Asked_UiResponder().empty());
    EXPECT_EQ(Asked_UiResponder().back().message,
              std::string("Error creating file \"SafetyNet\": ") + c.reason +
                  "  Storing of data may not work as well.  Continue on your own risk?\rFile: \"" +
                  folder / (std::string(c.folder) + "/" + Reserve()) + "\"");
    EXPECT_EQ(SafetyFile_SafetyNet[0], 0);
    EXPECT_FALSE(fs::exists(folder / (std::string(c.folder) + "/" + Reserve())));
  }
}

// Each program has a reserve of its own, named after it: making one in a
// folder removes those that programs which ended without deleting theirs (a
// crash) left there, and keeps what it cannot tell, such as a plain
// "SafetyNet".
TEST_F(TempAreas, AReserveTakesThePlaceOfTheOnesEndedProgramsLeft) {
  const std::string left = NamedAfterEndedProcess(Reserve());
  ASSERT_EQ(left.rfind("SafetyNet.", 0), 0u) << left;
  WriteFileText(folder / left, "reserve");
  WriteFileText(folder / "SafetyNet", "reserve");
  ASSERT_TRUE(Create_SafetyNet(Ref(folder / "A.dat")));
  EXPECT_EQ(std::string(SafetyFile_SafetyNet), folder / Reserve());
  EXPECT_FALSE(fs::exists(folder / left));
  EXPECT_TRUE(fs::exists(folder / "SafetyNet"));
}

TEST_F(TempAreas, ReadOnlySetsComputeIntoTheTemporaryFile) {
  TreeHandle& h = State_StimBase.Trees;
  const std::string data = folder / "Set.dat";
  Assign_Strings(h.FilePath, Ref(data));
  bool useTemp = true;
  h.ReadWrite = true;
  EXPECT_TRUE(UseIt_DataTempFile(useTemp));
  EXPECT_FALSE(useTemp);
  EXPECT_FALSE(h.TempFile.open);

  h.ReadWrite = false;
  EXPECT_TRUE(UseIt_DataTempFile(useTemp));
  EXPECT_TRUE(useTemp);
  ASSERT_TRUE(h.TempFile.open);
  const std::string own = folder / TempName("Set");
  EXPECT_EQ(std::string(h.TempFilePath), own);
  EXPECT_EQ(GetWritePos_DataTempFile(), 0);
  EXPECT_TRUE(NotebookHas("Temporary data file opened: \"" + own + "\".  "));
  CloseAndDelete_DataTempFile();
  EXPECT_FALSE(h.TempFile.open);
  EXPECT_FALSE(fs::exists(own));
  EXPECT_EQ(GetWritePos_DataTempFile(), -1);

  // The configuration's TempPath takes it elsewhere.
  fs::create_directories(folder / "tmp");
  Assign_Strings(Settings_Setup.TempPath, Ref(folder / "tmp/"));
  ASSERT_TRUE(Open_DataTempFile(Ref(data)));
  EXPECT_EQ(std::string(h.TempFilePath), folder / ("tmp/" + TempName("Set")));
  CloseAndDelete_DataTempFile();
  Assign_Strings(Settings_Setup.TempPath, Ref(folder / "gone/"));
  EXPECT_FALSE(Open_DataTempFile(Ref(data)));
  EXPECT_TRUE(NotebookHas("Error opening temporary data file: \""));
  ASSERT_FALSE(Asked_UiResponder().empty());
  EXPECT_EQ(Asked_UiResponder().back().message.rfind("Creating temporary data file: ", 0), 0u);
  EXPECT_EQ(Asked_UiResponder().back().message.find(": :"), std::string::npos) << Asked_UiResponder().back().message;
}

// A set whose path leaves no room for the whole temporary name gets one
// with as much of the set's name as fits in a path (255 characters), still
// named after this program, and the file a crash left under that name goes.
// Only where not one character of the set's name fits is none made.
TEST_F(TempAreas, ASetDeepInItsFoldersGetsATemporaryFileNamedToFit) {
  TreeHandle& h = State_StimBase.Trees;
  h.ReadWrite = false;
  // "<host>.<pid>.<start>.tmp", after the "." that ends the set's part.
  const std::string tag = ProcessFileName_SysFiles("", ".tmp");
  struct Case {
    size_t room;  // characters of the set's name the path has room for
    size_t name;  // the set's name's, without ".dat"
  };
  // The data file's path itself always fits: name + 4 <= room + 1 + tag.
  const Case cases[] = {{100, 30}, {10, 15}, {1, 6}, {0, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.room);
    std::string dir = folder.Root();
    const size_t depth = 255 - 1 - tag.size() - c.room;
    while (dir.size() < depth) dir += std::string(std::min<size_t>(50, depth - dir.size() - 1), 'd') + "/";
    ASSERT_EQ(dir.size(), depth);
    fs::create_directories(dir);
    const std::string name = std::string(c.name - 1, 'n') + "z";
    const std::string data = dir + name + ".dat";
    ASSERT_LE(data.size(), 255u);
    Assign_Strings(h.FilePath, Ref(data));
    bool useTemp = false;
    Reset_UiResponder();
    EXPECT_EQ(UseIt_DataTempFile(useTemp), c.room > 0);
    const std::string made = h.TempFilePath;
    if (c.room == 0) {
      EXPECT_TRUE(NotebookHas("Creating temporary data file: bad name"));
      continue;
    }
    ASSERT_TRUE(h.TempFile.open);
    const std::string kept = name.substr(0, std::min(c.room, c.name));
    EXPECT_EQ(made, dir + kept + "." + tag);
    EXPECT_TRUE(fs::exists(made));
    EXPECT_EQ(made.size() == 255, kept != name) << made;
    CloseAndDelete_DataTempFile();

    const std::string crashed = NamedAfterEndedProcess(made);
    ASSERT_FALSE(crashed.empty()) << made;
    WriteFileText(crashed, "left by a crash");
    ASSERT_TRUE(UseIt_DataTempFile(useTemp));
    EXPECT_FALSE(fs::exists(crashed));
    CloseAndDelete_DataTempFile();
  }
}

// Two programs viewing sets of one name (two colleagues' "Cell.dat") each
// compute into a file of their own: neither empties nor reads the other's,
// and a file of the old plain name (a user's, or an older program's) is left
// as it is. What a program that ended without closing left behind goes when
// the next one opens a set of that name there, and at a start, never while
// that program runs.
TEST_F(TempAreas, TwoProgramsViewingSetsOfOneNameComputeIntoFilesOfTheirOwn) {
  TreeHandle& h = State_StimBase.Trees;
  const std::string data = folder / "Cell.dat";
  Assign_Strings(h.FilePath, Ref(data));
  Assign_Strings(Settings_Setup.DataFile, Ref(data));
  h.ReadWrite = false;
  std::ofstream(folder / "Cell.tmp") << "not ours";
  const std::string own = folder / TempName("Cell");
  const std::string crashed = NamedAfterEndedProcess(own);
  ASSERT_FALSE(crashed.empty()) << own;
  std::ofstream(crashed) << "left by a crash";

  bool useTemp = false;
  ASSERT_TRUE(UseIt_DataTempFile(useTemp));
  ASSERT_TRUE(useTemp);
  EXPECT_EQ(std::string(h.TempFilePath), own);
  EXPECT_FALSE(fs::exists(crashed));
  int32_t count = 4;
  ASSERT_TRUE(Write_IOBytes(h.TempFile, count, "AAAA"));

  // The other program: it computes into its file and then waits, still
  // running, until the pipe is closed; it ends without deleting its file.
  int names[2];
  int release[2];
  ASSERT_EQ(::pipe(names), 0);
  ASSERT_EQ(::pipe(release), 0);
  const pid_t other = ::fork();
  if (other == 0) {
    ::close(names[0]);
    ::close(release[1]);
    State_StimBase.Trees.TempFile = ByteFile{-1, nullptr, 0, false};  // this one's is the parent's
    int32_t written = 8;
    std::string made = "not opened";
    if (Open_DataTempFile(Ref(data)) && Write_IOBytes(State_StimBase.Trees.TempFile, written, "BBBBBBBB"))
      made = State_StimBase.Trees.TempFilePath;
    if (::write(names[1], made.data(), made.size()) < 0) ::_exit(1);
    ::close(names[1]);
    char c;
    while (::read(release[0], &c, 1) > 0) {
    }
    ::_exit(0);
  }
  ASSERT_GT(other, 0);
  ::close(names[1]);
  ::close(release[0]);
  std::string theirs;
  char buffer[256];
  for (ssize_t n; (n = ::read(names[0], buffer, sizeof buffer)) > 0;) theirs.append(buffer, size_t(n));
  ::close(names[0]);
  ASSERT_EQ(fs::path(theirs).parent_path(), fs::path(own).parent_path()) << theirs;
  EXPECT_NE(theirs, own);
  EXPECT_EQ(GetWritePos_DataTempFile(), 4);
  EXPECT_EQ(ReadFileText(own), "AAAA");
  EXPECT_EQ(ReadFileText(theirs), "BBBBBBBB");
  EXPECT_EQ(ReadFileText(folder / "Cell.tmp"), "not ours");

  RemoveStale_DataTempFile();
  EXPECT_TRUE(fs::exists(theirs)) << "the other program still runs";
  ::close(release[1]);
  ::waitpid(other, nullptr, 0);
  RemoveStale_DataTempFile();
  EXPECT_FALSE(fs::exists(theirs)) << "left by a program that has ended";
  EXPECT_EQ(ReadFileText(own), "AAAA");

  CloseAndDelete_DataTempFile();
  EXPECT_FALSE(fs::exists(own));
  EXPECT_EQ(ReadFileText(folder / "Cell.tmp"), "not ours");
}

}  // namespace
