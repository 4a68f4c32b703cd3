#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "appenv/Alert.h"
#include "appenv/DialogUtils.h"
#include "appenv/MacEnv.h"
#include "platform/ui/UiResponder.h"
#include "protocols/ProtASCII.h"
#include "protocols/ProtBase.h"
#include "protocols/ProtEncode.h"
#include "protocols/ProtFile.h"
#include "protocols/ProtTree.h"
#include "runtime/Buffer.h"
#include "runtime/BufferText.h"
#include "runtime/TermIO.h"
#include "storage/Setup.h"
#include "storage/StimBase.h"
#include "storage/tests/IOTestFolder.h"

// An empty protocol pool and the configuration the text depends on: two
// amplifier boards with four probes on the five-mode amplifier.
class ProtWorld : public ::testing::Test {
 protected:
  void SetUp() override {
    InitModule_Buffer();
    Reset_UiResponder();
    InitModule_DialogUtils();
    InitModule_Alert();
    InitModule_TermIO();
    InitModule_StimBase();
    AmplOnly_StimBase = false;
    ProgramKind_StimBase = KindPatchClamp_StimBase;
    CombinedNames_MacEnv = false;
    Settings_Setup.Probes = 4;
    Settings_Setup.AmplBoards = 2;
    Settings_Setup.ActiveAmpl = 1;
    Settings_Setup.ShownTraces = 8;
    Settings_Setup.ShowSol = 2;
    State_StimBase.TwoAmplifiers = true;
    State_StimBase.MaxDigOutBit = 7;
    State_StimBase.Interactive = false;
    InitModule_ProtTree();
    InitModule_ProtFile();
    InitModule_ProtBase();
    tree = Define_Tree(TreeName_ProtTree, Levels_ProtTree, RamSizes_ProtTree, FileSizes_ProtFile, FileToRam_ProtFile,
                       RamToFile_ProtFile, RecordInit_ProtFile);
    ASSERT_NE(tree, nullptr);
  }
  void TearDown() override {
    Shutdown_Tree(tree);
    ProtocolTree_ProtBase = nullptr;
    ProtocolRoot_ProtBase = nullptr;
  }

  // A root with one protocol of that name, made current.
  ProtocolRecord* Pool(const char* name = "P") {
    root = Create_Tree(tree, nullptr);
    auto* r = static_cast<ProtocolRootRecord*>(root);
    r->Version = VersionNumber_ProtTree;
    auto* p = static_cast<ProtocolRecord*>(Create_Tree(tree, root));
    std::strcpy(p->Name, name);
    ProtocolTree_ProtBase = tree;
    ProtocolRoot_ProtBase = root;
    Protocol_ProtBase = p;
    return p;
  }

  // Reads one line as the next event of the protocol.
  ProtocolEventRecord* Read(ProtocolRecord* p, const std::string& line, int32_t& level, bool* result = nullptr) {
    auto* ev = static_cast<ProtocolEventRecord*>(Create_Tree(tree, p));
    const bool ok = EncodeEvent_ProtEncode(tree, p, ev, 0, 1, false, level,
                                           ConstStringRef(line.c_str(), int32_t(line.size())));
    if (result != nullptr) *result = ok;
    return ev;
  }

  static std::string Write(ProtocolEventRecord* ev, bool file = true) {
    char text[512] = "";
    DecodeEvent_ProtASCII(ev, 1, ev->Level, text, file);
    return text;
  }

  static ConstStringRef R(const std::string& s) { return ConstStringRef(s.c_str(), int32_t(s.size())); }

  // The text of the last alert; empty when none was shown.
  static std::string LastAlert() {
    const auto& asked = Asked_UiResponder();
    return asked.empty() ? std::string() : asked.back().message;
  }

  // Every notebook line so far, each ended by a line feed.
  static std::string Notebook() {
    std::string all;
    BufferDescriptor* list = Lookup_Buffer("/Shell/List");
    for (int32_t n = 1; n <= RecordCount_BufferText(list); ++n) {
      char line[512] = "";
      Get_BufferText(list, n, line);
      all += line;
      all += '\n';
    }
    return all;
  }

  // A path in the test's own fresh folder.
  std::string At(const std::string& name) const { return folder / name; }

  IOTestFolder folder;
  TreeDescriptor* tree = nullptr;
  void* root = nullptr;
};
