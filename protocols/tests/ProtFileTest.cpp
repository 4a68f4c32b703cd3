#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "display/ControlDialog.h"
#include "protocols/ProtDecode.h"
#include "platform/sys/tests/Restore.h"
#include "protocols/tests/ProtWorld.h"
#include "storage/IOBase.h"

namespace {

std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void Spit(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
}

class ProtFile : public ProtWorld {
 protected:
  // A pool of two protocols, the second at button position 3, with nested
  // blocks, texts and a skipped event.
  void MakePool() {
    ProtocolRecord* first = Pool("IV-Curve");
    auto* second = static_cast<ProtocolRecord*>(Create_Tree(tree, root));
    std::strcpy(second->Name, "Init");
    second->Position = 3;
    const char* const lines1[] = {
        ";a comment, with \"quotes\"",
        "REPEAT   ( 0.000s): 3 x 10.00s, inc. 2.000s",
        "Series   ( 1.000s): avg=2,\"IV\",\"lab\",\"the comment\"",
        "IF       ( 0.000s): AD-1 > 1.5",
        "Command  ( 0.000s): \"Osci_Wipe\"",
        "ELSE     ( 0.000s)",
        "#Beep    ( 0.000s)",
        "END_IF",
        "END_REPEAT",
        "Wait     ( 0.000s): rel 6.000s"};
    int32_t level = 0;
    for (const char* l : lines1) Read(first, l, level);
    level = 0;
    Read(second, "SetDAC  ( 0.000s): DA-1 = 1.0000V", level);
    Read(second, "Value   ( 0.000s): Value-1 = 2.5000", level);
  }
  const std::string path = At("pool.pro");
};

}  // namespace

// A pool saved, read and saved again is the same file, in both versions and
// with each line end; its layout is the header, then per protocol an empty
// line, its header line and its events.
TEST_F(ProtFile, APoolReadsBackToTheSameFile) {
  const struct {
    bool combined;
    uint8_t lineEnd;
    const char* end;
  } cases[] = {{false, 0, "\r"}, {false, 1, "\r\n"}, {false, 2, "\n"}, {true, 0, "\r"}, {true, 1, "\r\n"},
               {true, 2, "\n"}};
  for (const auto& c : cases) {
    CombinedNames_MacEnv = c.combined;
    InitModule_ProtTree();
    LineEndMode_IOBase = c.lineEnd;
    MakePool();
    ASSERT_TRUE(Save_ProtASCII(R(path), root));
    const std::string written = Slurp(path);
    const std::string e = c.end;
    const std::string header = std::string("PROTOCOL-FILE ") + (c.combined ? "10" : "9") + e + e +
                               "PROTOCOL  \"IV-Curve\"" + e + ";a comment, with \"quotes\"" + e;
    EXPECT_EQ(written.substr(0, header.size()), header);
    EXPECT_NE(written.find(e + e + "PROTOCOL  \"Init\", Position=3" + e), std::string::npos);
    EXPECT_NE(written.find(e + "   Series                           ( 1.000s): avg=2,\"IV\",\"lab\",\"the comment\"" + e),
              std::string::npos)
        << written;
    EXPECT_NE(written.find(e + "      #Beep"), std::string::npos);
    EXPECT_NE(written.find(e + "   END_IF" + e + "END_REPEAT" + e), std::string::npos);

    Shutdown_Tree(tree);
    tree = Define_Tree(TreeName_ProtTree, Levels_ProtTree, RamSizes_ProtTree, FileSizes_ProtFile, FileToRam_ProtFile,
                       RamToFile_ProtFile, RecordInit_ProtFile);
    void* read = nullptr;
    ASSERT_TRUE(Read_ProtASCII(R(path), tree, read)) << LastAlert();
    EXPECT_FALSE(static_cast<ProtocolRootRecord*>(read)->Modified);
    ASSERT_EQ(Entries_Tree(read), 2);
    EXPECT_EQ(static_cast<ProtocolRecord*>(Get_Tree(read, 2))->Position, 3);
    ASSERT_TRUE(Save_ProtASCII(R(At("again.pro")), read));
    EXPECT_EQ(Slurp(At("again.pro")), written);
    Shutdown_Tree(tree);
    tree = Define_Tree(TreeName_ProtTree, Levels_ProtTree, RamSizes_ProtTree, FileSizes_ProtFile, FileToRam_ProtFile,
                       RamToFile_ProtFile, RecordInit_ProtFile);
  }
}

// What the reader refuses, each with its alert and the whole answer FALSE.
TEST_F(ProtFile, FilesTheReaderRefuses) {
  const struct {
    const char* text;
    const char* alert;
  } cases[] = {
      {"protocol-file 9\n\nPROTOCOL \"A\"\nBeep ( 0.000s)\n", "Protocol: file does not begin with \"PROTOCOL-FILE\"."},
      {"PROTOCOL-FILE 10\n\nPROTOCOL \"A\"\nBeep ( 0.000s)\n", "Protocol: wrong version number."},
      {"PROTOCOL-FILE\n", "Protocol: wrong version number."},
      {"PROTOCOL-FILE 9\n", "Protocol: no protocol found in file."},
      {"PROTOCOL-FILE 9\nBeep ( 0.000s)\n", "Protocol: protocol name missing before event string."},
      {"PROTOCOL-FILE 9\nPROTOCOL\n", "Protocol: illegal protocol name."},
      {"PROTOCOL-FILE 9\nPROTOCOL \"A\"\nPROTOCOL \"A\"\n", "Protocol - name is not unique: \"A\""},
  };
  for (const auto& c : cases) {
    Spit(path, c.text);
    void* read = nullptr;
    EXPECT_FALSE(Read_ProtASCII(R(path), tree, read)) << c.text;
    EXPECT_EQ(LastAlert(), c.alert) << c.text;
    if (read != nullptr) Delete_Tree(tree, read);
  }
  // A header line beyond the file's line length.
  Spit(path, "PROTOCOL-FILE 9" + std::string(300, ' ') + "\n");
  void* read = nullptr;
  EXPECT_FALSE(Read_ProtASCII(R(path), tree, read));
  EXPECT_EQ(LastAlert(), "Protocol - format error: first line too long.");
  Delete_Tree(tree, read);
  // A missing file: the new root goes again, the notebook says why.
  EXPECT_FALSE(Read_ProtASCII(R(At("missing.pro")), tree, read));
  EXPECT_EQ(read, nullptr);
  EXPECT_EQ(GetRoot_Tree(tree), nullptr);
  EXPECT_NE(Notebook().find(": \"" + At("missing.pro") + "\". ## "), std::string::npos) << Notebook();
}

// The reader goes on over lines it cannot parse, repairs a protocol whose
// block a following protocol header leaves open, drops a final checksum
// comment, and converts the macro texts of a version-9 file to combined names.
TEST_F(ProtFile, ReaderRepairsAndReports) {
  CombinedNames_MacEnv = true;
  InitModule_ProtTree();
  Restore replace(Hook_ReplaceIDAndName_MacrosTools, [](StringRef line) { Concat_Strings(line, "_combined"); });
  Spit(path,
       "PROTOCOL-FILE 9\r\n\r\nPROTOCOL  \"A\", Position=2\r\nREPEAT  ( 0.000s): 2 x 1.000s\r\n   IF  ( 0.000s): TRUE\r\n"
       "      Command  ( 0.000s): \"Osci\"\r\n   Beep\r\n\r\nprotocol  \"B\"\r\n"
       "Value  ( 0.000s): Value-1 = \"Osci_Gain\", copy to \"Amp_Gain\"\r\n"
       "WriteValue  ( 0.000s): \"lab\", \"Osci_Gain\"\r\nREPEAT  ( 0.000s): inf 1.000s\r\n"
       ";CRC: 1234\r\n");
  void* read = nullptr;
  ASSERT_TRUE(Read_ProtASCII(R(path), tree, read)) << LastAlert();
  auto* a = static_cast<ProtocolRecord*>(Get_Tree(read, 1));
  EXPECT_EQ(a->Position, 2);
  // REPEAT, IF, Command, the unparsed Beep, then END_IF and END_REPEAT added.
  ASSERT_EQ(Entries_Tree(a), 6);
  auto event = [&](ProtocolRecord* p, int32_t n) { return static_cast<ProtocolEventRecord*>(Get_Tree(p, n)); };
  EXPECT_STREQ(event(a, 3)->P.Text.Text, "Osci_combined");
  EXPECT_EQ(event(a, 5)->Type, EndIfEvent_ProtTree);
  EXPECT_EQ(event(a, 5)->Level, 2);
  EXPECT_EQ(event(a, 6)->Type, EndRepeatEvent_ProtTree);
  EXPECT_EQ(event(a, 6)->Level, 1);
  // The last protocol is closed where the file ends, behind its checksum
  // comment, which is gone.
  auto* b = static_cast<ProtocolRecord*>(Get_Tree(read, 2));
  ASSERT_EQ(Entries_Tree(b), 4);
  EXPECT_EQ(event(b, 3)->Type, RepeatEvent_ProtTree);
  EXPECT_EQ(event(b, 4)->Type, EndRepeatEvent_ProtTree);
  EXPECT_EQ(event(b, 4)->Level, 1);
  // The item addresses of Value and WriteValue are converted as well; a label is no address.
  EXPECT_STREQ(event(b, 1)->P.Value.Text, "Osci_Gain_combined");
  EXPECT_STREQ(event(b, 1)->P.Value.CopyTarget, "Amp_Gain_combined");
  EXPECT_STREQ(event(b, 2)->P.WriteValue.Address, "Osci_Gain_combined");
  EXPECT_STREQ(event(b, 2)->P.WriteValue.Label, "lab");
  const std::string notebook = Notebook();
  EXPECT_NE(notebook.find("Protocol: " + path + "\n   error in line[7] \"   Beep\". \n"), std::string::npos) << notebook;
  EXPECT_NE(notebook.find("Protocol - 2 missing EndRep/EndIf, line[9]. "), std::string::npos) << notebook;
  EXPECT_NE(notebook.find("Protocol - 1 missing EndRep/EndIf, line[14]. "), std::string::npos) << notebook;

  // Without combined names a version-10 file is refused.
  CombinedNames_MacEnv = false;
  InitModule_ProtTree();
  Spit(path, "PROTOCOL-FILE 10\n\nPROTOCOL  \"A\"\n");
  void* other = nullptr;
  Shutdown_Tree(tree);
  tree = Define_Tree(TreeName_ProtTree, Levels_ProtTree, RamSizes_ProtTree, FileSizes_ProtFile, FileToRam_ProtFile,
                     RamToFile_ProtFile, RecordInit_ProtFile);
  EXPECT_FALSE(Read_ProtASCII(R(path), tree, other));
  EXPECT_EQ(LastAlert(), "Protocol: wrong version number.");
}

// A file cut inside a block loads what it holds: the line it was cut in (no
// line end behind it) is reported even where what is left of it reads, and
// the blocks left open are closed at the file's end with the notebook line
// a header's repair writes. A file cut after a whole line reports no line.
TEST_F(ProtFile, AFileCutInsideABlockIsReportedAndClosed) {
  MakePool();
  ASSERT_TRUE(Save_ProtASCII(R(path), root));
  const std::string written = Slurp(path);
  auto after = [&](const std::string& text) { return written.find(text) + text.size(); };
  struct Case {
    const char* what;
    size_t cut;          // bytes kept
    const char* error;   // the line reported; nullptr: none
    int32_t ends;        // blocks closed at the end
    int32_t endLine;     // the line number the repair names
  };
  const Case cases[] = {
      {"in a line that still reads", after("avg=2,\"IV\""), "   error in line[6] \"   Series", 1, 7},
      {"in a line that does not read", after("\"Osci"), "   error in line[8] \"      Command", 2, 9},
      {"behind a whole line", after("ELSE") + written.substr(after("ELSE")).find('\n') + 1, nullptr, 2, 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Spit(path, written.substr(0, c.cut));
    Shutdown_Tree(tree);
    tree = Define_Tree(TreeName_ProtTree, Levels_ProtTree, RamSizes_ProtTree, FileSizes_ProtFile, FileToRam_ProtFile,
                       RamToFile_ProtFile, RecordInit_ProtFile);
    const size_t before = Notebook().size();
    void* read = nullptr;
    ASSERT_TRUE(Read_ProtASCII(R(path), tree, read)) << LastAlert();
    const std::string notebook = Notebook().substr(before);
    ASSERT_EQ(Entries_Tree(read), 1);
    auto* p = static_cast<ProtocolRecord*>(Get_Tree(read, 1));
    const int32_t n = Entries_Tree(p);
    ASSERT_GT(n, c.ends);
    // The ends close the blocks from the innermost out: the REPEAT's last.
    for (int32_t k = 0; k < c.ends; ++k) {
      const auto* end = static_cast<ProtocolEventRecord*>(Get_Tree(p, n - k));
      EXPECT_EQ(end->Type, k == 0 ? EndRepeatEvent_ProtTree : EndIfEvent_ProtTree) << k;
      EXPECT_EQ(end->Level, k + 1) << k;
    }
    EXPECT_NE(notebook.find("Protocol - " + std::to_string(c.ends) + " missing EndRep/EndIf, line[" +
                            std::to_string(c.endLine) + "]. "),
              std::string::npos)
        << notebook;
    if (c.error != nullptr)
      EXPECT_NE(notebook.find("Protocol: " + path + "\n" + c.error), std::string::npos) << notebook;
    else
      EXPECT_EQ(notebook.find("error in line"), std::string::npos) << notebook;
  }
}

// A save that cannot be completed leaves the old file and the modified flag:
// a text whose quote would not read back, and a file that cannot be written.
TEST_F(ProtFile, AFailedSaveKeepsTheOldFileAndTheModifiedFlag) {
  MakePool();
  Spit(path, "the old file");
  static_cast<ProtocolRootRecord*>(root)->Modified = true;
  auto* series = static_cast<ProtocolEventRecord*>(Get_Tree(Get_Tree(root, 1), 3));
  std::strcpy(series->P.Series.Label, "a\", b");
  EXPECT_FALSE(Save_ProtASCII(R(path), root));
  EXPECT_EQ(Slurp(path), "the old file");
  EXPECT_TRUE(Modified_ProtBase());
  EXPECT_NE(Notebook().find("Saving Protocol \"IV-Curve\", event 3 (Series): a quote in its text would not read back"),
            std::string::npos)
      << Notebook();

  std::strcpy(series->P.Series.Label, "a \"quoted\" label");
  EXPECT_FALSE(Save_ProtASCII(R(At("no-such-folder/pool.pro")), root));
  EXPECT_TRUE(Modified_ProtBase());
  ASSERT_TRUE(Save_ProtASCII(R(path), root));
  EXPECT_FALSE(Modified_ProtBase());
  void* read = nullptr;
  TreeDescriptor* other = Define_Tree("Other.VN", Levels_ProtTree, RamSizes_ProtTree, FileSizes_ProtFile,
                                      FileToRam_ProtFile, RamToFile_ProtFile, RecordInit_ProtFile);
  ASSERT_TRUE(Read_ProtASCII(R(path), other, read));
  EXPECT_STREQ(static_cast<ProtocolEventRecord*>(Get_Tree(Get_Tree(read, 1), 3))->P.Series.Label,
               "a \"quoted\" label");
  Shutdown_Tree(other);
}

// Lines a file cannot hold are refused whole.
TEST_F(ProtFile, ALineTooLongForTheFileIsRefused) {
  ProtocolRecord* p = Pool();
  int32_t level = 0;
  ProtocolEventRecord* ev = Read(p, "Series ( 0.000s): \"IV\"", level);
  std::memset(ev->P.Series.Comment, 'x', 79);
  std::memset(ev->P.Series.BreakKeys, 'y', 79);
  std::memset(ev->P.Series.Label, 'z', 31);
  std::memset(ev->P.Series.Sequence, 'w', 31);
  Spit(path, "old");
  EXPECT_FALSE(Save_ProtASCII(R(path), root));
  EXPECT_EQ(LastAlert(), "Saving Protocol: text overflow.");
  EXPECT_EQ(Slurp(path), "old");
}

// The longest line a file holds, 254 characters, is saved and reads back as
// it was; one character more is refused whole by the writer and ends the reader.
TEST_F(ProtFile, TheLongestLineFitsTheFile) {
  LineEndMode_IOBase = 2;
  ProtocolRecord* p = Pool();
  int32_t level = 0;
  // Deep blocks indent the series far enough for its texts to reach the limit.
  for (int32_t i = 0; i < 25; ++i) Read(p, "REPEAT  ( 0.000s): 2 x 1.000s", level);
  ProtocolEventRecord* series = Read(p, "Series ( 0.000s): \"IV\"", level);
  for (int32_t i = 0; i < 25; ++i) Read(p, "END_REPEAT", level);
  ASSERT_EQ(level, 0);
  std::memset(series->P.Series.Sequence, 'w', 31);
  std::memset(series->P.Series.Label, 'z', 31);
  for (const size_t wanted : {size_t(254), size_t(255)}) {
    std::string line;
    for (int32_t c = 0; c < 80 && line.size() != wanted; ++c) {
      std::memset(series->P.Series.Comment, 0, sizeof series->P.Series.Comment);
      std::memset(series->P.Series.Comment, 'x', size_t(c));
      line = Write(series);
    }
    ASSERT_EQ(line.size(), wanted);
    Spit(path, "old");
    Reset_UiResponder();
    if (wanted == 255) {
      EXPECT_FALSE(Save_ProtASCII(R(path), root));
      EXPECT_EQ(LastAlert(), "Saving Protocol: text overflow.");
      EXPECT_EQ(Slurp(path), "old");
      continue;
    }
    ASSERT_TRUE(Save_ProtASCII(R(path), root)) << LastAlert();
    const std::string written = Slurp(path);
    EXPECT_NE(written.find("\n" + line + "\n"), std::string::npos);
    TreeDescriptor* other = Define_Tree("Other.VN", Levels_ProtTree, RamSizes_ProtTree, FileSizes_ProtFile,
                                        FileToRam_ProtFile, RamToFile_ProtFile, RecordInit_ProtFile);
    void* read = nullptr;
    ASSERT_TRUE(Read_ProtASCII(R(path), other, read)) << LastAlert();
    ASSERT_TRUE(Save_ProtASCII(R(At("again.pro")), read));
    EXPECT_EQ(Slurp(At("again.pro")), written);
    Shutdown_Tree(other);
  }
  // A longer line in a file ends the reading there with its alert; what came before stays.
  Spit(path, "PROTOCOL-FILE 9\n\nPROTOCOL  \"A\"\nBeep  ( 0.000s)\n;" + std::string(254, 'x') +
                 "\nBeep  ( 0.000s)\n");
  Reset_UiResponder();
  TreeDescriptor* other = Define_Tree("Other.VN", Levels_ProtTree, RamSizes_ProtTree, FileSizes_ProtFile,
                                      FileToRam_ProtFile, RamToFile_ProtFile, RecordInit_ProtFile);
  void* read = nullptr;
  EXPECT_TRUE(Read_ProtASCII(R(path), other, read));
  EXPECT_EQ(LastAlert(), "Reading Protocol: text overflow.");
  ASSERT_EQ(Entries_Tree(read), 1);
  EXPECT_EQ(Entries_Tree(Get_Tree(read, 1)), 1);
  Shutdown_Tree(other);
}

TEST_F(ProtFile, TheTreeIsNeverStoredAsATreeFile) {
  void* image = nullptr;
  EXPECT_FALSE(RamToFile_ProtFile(nullptr, 1, image));
  EXPECT_EQ(LastAlert(), "Protocols cannot not be stored as TREE files ....");
  EXPECT_FALSE(FileToRam_ProtFile(nullptr, 1, 48, false));
}

// The set-up protocols that ship beside the program are read on every first
// start: each line is an event of the type its keyword names, and the
// notebook stays free of reader complaints.
TEST_F(ProtFile, TheShippedSetupProtocolsReadWhole) {
  // The sources' folder: three up from the tests' data folder.
  const std::filesystem::path shipped =
      std::filesystem::path(QUORIX_TEST_DATA).parent_path().parent_path().parent_path() / "stimulus/Setup_Protocols";
  int32_t files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(shipped)) {
    if (entry.path().extension() != ".pro") continue;
    SCOPED_TRACE(entry.path().filename().string());
    ++files;
    // The keyword of every event line, in file order.
    std::vector<std::string> keywords;
    std::istringstream lines(Slurp(entry.path().string()));
    for (std::string line; std::getline(lines, line);) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      const size_t first = line.find_first_not_of(" #");
      if (first == std::string::npos || line.rfind("PROTOCOL", 0) == 0) continue;
      const size_t end = line[first] == ';' ? first + 1 : line.find_first_of(" (:", first + 1);
      keywords.push_back(line.substr(first, end == std::string::npos ? std::string::npos : end - first));
    }
    InitModule_TermIO();
    Shutdown_Tree(tree);
    tree = Define_Tree(TreeName_ProtTree, Levels_ProtTree, RamSizes_ProtTree, FileSizes_ProtFile, FileToRam_ProtFile,
                       RamToFile_ProtFile, RecordInit_ProtFile);
    void* read = nullptr;
    ASSERT_TRUE(Read_ProtASCII(R(entry.path().string()), tree, read)) << LastAlert();
    EXPECT_EQ(Notebook().find("error in line"), std::string::npos) << Notebook();
    std::vector<std::string> events;
    for (int32_t p = 1; p <= Entries_Tree(read); ++p) {
      void* protocol = Get_Tree(read, p);
      for (int32_t e = 1; e <= Entries_Tree(protocol); ++e) {
        auto* event = static_cast<ProtocolEventRecord*>(Get_Tree(protocol, e));
        EventToString_ProtASCII(event);
        events.push_back(event->Name);
      }
    }
    EXPECT_EQ(events, keywords);
  }
  EXPECT_GE(files, 5);
}
