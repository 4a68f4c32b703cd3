/*
 * Provides a fixture for solution-base tests on a dialog world, plus a writer for big-endian
 * ".sol" files and small text helpers. BigEndianFile builds the file one record at a time: the
 * constructor writes the header, then a caller appends Root, Solution and Chemical records in tree
 * order before Save. SolutionBase sets the solution settings and starts the solution modules on a
 * fresh folder. Its helpers then name files in that folder, create the default base through the
 * scripted start-up answer, and append or list solutions.
 */
#pragma once
// The solution base on a dialog world: a fresh folder, the notebook, the
// scripted responder, the default base on request.

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "appenv/Alert.h"
#include "appenv/DialogUtils.h"
#include "datafiles/FileIO.h"
#include "datafiles/TreeTools.h"
#include "dialogs/ModDialog.h"
#include "dialogs/ModDialogLoop.h"
#include "dialogs/ModDialogTools.h"
#include "dialogs/tests/DialogWorld.h"
#include "platform/sys/SysClock.h"
#include "platform/ui/UiEvents.h"
#include "platform/ui/UiResponder.h"
#include "runtime/Bytes.h"
#include "storage/Setup.h"
#include "storage/StimBase.h"
#include "storage/Tree.h"
#include "storage/TreeFiles.h"
#include "storage/tests/IOTestFolder.h"
#include "tools/SolFile.h"
#include "tools/SolutionDialog.h"
#include "tools/SolutionFile.h"

namespace solworld {

// A big-endian ".sol" file built byte by byte from the file layout, as a
// machine of the other byte order writes it.
class BigEndianFile {
 public:
  BigEndianFile() {
    Int32(0x54726565);
    Int32(3);
    // Each size is one level's record length including its four check bytes: root 84+4, solution
    // 156+4, chemical 36+4.
    for (int32_t size : {88, 160, 40}) Int32(size);
  }
  void Root(int16_t version, const std::string& baseFile, int32_t children) {
    const size_t start = bytes.size();
    Int16(version);
    Text(baseFile, 80);
    Zero(2);
    // The four zero check bytes follow the 84 record bytes, giving the root's declared 88; the
    // child count comes after them.
    Check(start, 84);
    Int32(children);
  }
  void Solution(int32_t index, const std::string& name, float value, const std::string& valueName, float ph,
                const std::string& compound, float osmolarity, int32_t children) {
    const size_t start = bytes.size();
    Int32(index);
    Text(name, 80);
    Real(value);
    Text(valueName, 30);
    Real(ph);
    Text(compound, 30);
    Real(osmolarity);
    // Fields total 4+80+4+30+4+30+4 = 156 bytes before the check.
    Check(start, 156);
    Int32(children);
  }
  void Chemical(float concentration, const std::string& name) {
    const size_t start = bytes.size();
    Real(concentration);
    Text(name, 30);
    Zero(2);
    Check(start, 36);
    // A chemical is a leaf, so its child count is always 0.
    Int32(0);
  }
  void Save(const std::string& path) const {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  }

 private:
  void Int32(uint32_t v) {
    // Writes the most significant byte first, so 3 becomes 00 00 00 03.
    for (int shift = 24; shift >= 0; shift -= 8) bytes.push_back(uint8_t(v >> shift));
  }
  void Int16(int16_t v) {
    // The cast to uint16_t keeps a negative version from sign-extending before the shift.
    bytes.push_back(uint8_t(uint16_t(v) >> 8));
    bytes.push_back(uint8_t(v));
  }
  void Real(float f) {
    uint32_t v = 0;
    // Copies the float's bit pattern and writes it as a big-endian 32-bit integer.
    std::memcpy(&v, &f, 4);
    Int32(v);
  }
  void Text(const std::string& text, size_t size) {
    // Pads with zeros to the fixed width; longer text is cut to size, with no terminating zero.
    for (size_t i = 0; i < size; ++i) bytes.push_back(i < text.size() ? uint8_t(text[i]) : 0);
  }
  void Zero(size_t n) { bytes.insert(bytes.end(), n, 0); }
  // No check value: a writer outside GLP mode leaves it 0.
  void Check(size_t, size_t) { Zero(4); }

  std::vector<uint8_t> bytes;
};

inline std::string Read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

inline std::string Joined(const std::vector<std::string>& lines) {
  std::string all;
  // Every line, the last included, ends with a newline; no lines give an empty string.
  for (const std::string& line : lines) all += line + "\n";
  return all;
}

class SolutionBase : public world::DialogWorld {
 protected:
  void SetUp() override {
    world::DialogWorld::SetUp();
    world::InstallNotebook(false);
    InitModule_DialogUtils();
    InitModule_Alert();
    InitModule_StimBase();
    InitModule_FileIO();
    InitModule_TreeTools();
    InitModule_Bytes();
    ProgramKind_StimBase = KindPatchClamp_StimBase;
    State_StimBase.Interactive = false;
    Settings_Setup.ADBoard = 1;
    // These settings are in place before InitAllModules_SolFile runs: the base is on, its file
    // name is empty, and probe 1 has no solutions.
    Settings_Setup.SolBaseOn = true;
    Settings_Setup.SolBaseFile[0] = '\0';
    Settings_Setup.IntSols[0] = 0;
    Settings_Setup.ExtSols[0] = 0;
    InitAllModules_SolFile();
  }
  void TearDown() override {
    // The solution modules are shut down before the world they run on is torn down.
    Shutdown_SolFile();
    world::DialogWorld::TearDown();
  }

  std::string At(const std::string& name) const { return folder / name; }
  static ConstStringRef R(const std::string& s) { return ConstStringRef(s.c_str(), int32_t(s.size())); }

  void UseFile(const std::string& path) {
    Assign_Strings(Settings_Setup.SolBaseFile, R(path));
  }

  // The default base, created through the start-up question.
  void DefaultBase() {
    PushButton_UiResponder(3);  // "Create New", the second button (item 3)
    ASSERT_TRUE(Initialize_SolFile());
    std::string asked;
    // The asked messages, joined by '|', are printed if no base root results.
    for (const AskedQuestion& q : Asked_UiResponder()) asked += q.message + "|";
    ASSERT_NE(SolBaseRoot_SolutionDialog, nullptr) << asked;
  }

  // Adds a solution to the base's end with n chemicals named C1, C2, ...
  SolutionRecord* Add(int32_t index, int32_t chemicals) {
    // Created as the root's last child, so indexes list in call order.
    auto* s = static_cast<SolutionRecord*>(Create_Tree(SolBaseTree_SolutionDialog, SolBaseRoot_SolutionDialog));
    s->Index = index;
    std::snprintf(s->Name, sizeof s->Name, "Solution %d", int(index));
    s->PH = 7.0;
    for (int32_t i = 1; i <= chemicals; ++i) {
      auto* c = static_cast<ChemicalRecord*>(Create_Tree(SolBaseTree_SolutionDialog, s));
      std::snprintf(c->Name, sizeof c->Name, "C%d", int(i));
      // For example, with 3 chemicals the concentrations are 0.001, 0.002 and 0.003.
      c->Concentration = 0.001 * i;
    }
    return s;
  }

  std::vector<int32_t> Indexes() const {
    std::vector<int32_t> indexes;
    // Tree entries are numbered from 1 to Entries_Tree inclusive.
    for (int32_t i = 1; i <= Entries_Tree(SolBaseRoot_SolutionDialog); ++i)
      indexes.push_back(static_cast<SolutionRecord*>(Get_Tree(SolBaseRoot_SolutionDialog, i))->Index);
    return indexes;
  }

  IOTestFolder folder;
};

}  // namespace solworld
