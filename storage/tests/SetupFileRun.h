#pragma once
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "NotebookLines.h"
#include "runtime/Buffer.h"
#include "runtime/BufferText.h"
#include "runtime/Strings.h"
#include "runtime/TermIO.h"
#include "storage/Hooks.h"
#include "storage/IOBase.h"
#include "storage/IOBytes.h"
#include "storage/SetupFile.h"
#include "storage/SetupProcs.h"
#include "storage/StimBase.h"
#include "storage/TextFile.h"

// What the tests of the configuration file and of the modules that keep
// blocks in it share: the program as delivered with its default
// configuration, writing and reading ".set" files, the alerts and notebook
// lines a pass leaves, and the independent check of the checksum line.

inline ConstStringRef PathRef(const std::string& path) {
  return ConstStringRef(path.c_str(), int32_t(path.size()));
}

// Alerts are recorded instead of shown, so tests can read their texts.
inline std::vector<std::string>& RecordedAlerts() {
  static std::vector<std::string> alerts;
  return alerts;
}

inline void RecordAlert(ConstStringRef message) {
  RecordedAlerts().emplace_back(message.Chars, std::size_t(Length_Strings(message)));
}

inline void RecordIOErrorAlert(ConstStringRef message) {
  RecordedAlerts().emplace_back(std::string(message.Chars, std::size_t(Length_Strings(message))) +
                                " (I/O)");
}

// The potentiostat program in amplifier-only mode, with a fresh notebook and
// the default configuration; blocks of later modules are not installed.
inline void StartDeliveredProgram() {
  InitModule_Buffer();
  InitModule_TermIO();
  EchoToStdout_TermIO = false;
  LineEndMode_IOBase = 2;
  ProgramKind_StimBase = KindPotentiostat_StimBase;
  AmplOnly_StimBase = true;
  InitModule_StimBase();
  Assign_Strings(ProgramName_StimBase, "Quorix");
  Assign_Strings(TextVersion_StimBase, "v2x90, 03-Oct-2015");
  RecordedAlerts().clear();
  Hook_OK_Alert = RecordAlert;
  Hook_IOError_Alert = RecordIOErrorAlert;
  InitSettings_SetupProcs(false);
}

inline bool WriteSetFile(const std::string& path) { return SaveFile_SetupFile(PathRef(path)); }

inline bool ReadSetFile(const std::string& path, bool& changed) {
  ByteFile file{-1, nullptr, 0, false};
  changed = false;
  if (!Open_IOBytes(PathRef(path), nullptr, ModeRead_IOBase, file)) return false;
  const bool ok = Read_SetupFile(PathRef(path), file, changed);
  Close_IOBytes(file);
  return ok;
}

inline bool ReadSetFile(const std::string& path) {
  bool changed = false;
  return ReadSetFile(path, changed);
}

// The output line of the independent checker of the checksum line ("OK <sum>"
// when the file's "CRC" line is right).
inline std::string ChecksumCheck(const std::string& path) {
  const std::filesystem::path root =
      std::filesystem::path(QUORIX_TEST_DATA).parent_path().parent_path().parent_path();
  const std::string script = (root / "storage" / "tests" / "set_checksum.py").string();
  const std::string command = "/usr/bin/python3 '" + script + "' '" + path + "' 2>&1";
  std::string output;
  if (FILE* pipe = ::popen(command.c_str(), "r")) {
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) output += buffer;
    ::pclose(pipe);
  }
  while (!output.empty() && (output.back() == '\n' || output.back() == '\r')) output.pop_back();
  return output;
}

// The first words of a file's lines, in order.
inline std::vector<std::string> FileKeys(const std::string& text) {
  std::vector<std::string> keys;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find_first_of("\r\n", start);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(start, end - start);
    if (!line.empty()) keys.push_back(line.substr(0, line.find(' ')));
    start = end + 1;
  }
  return keys;
}

// The keys of a file's lines after the line of key first and before the line of
// key last.
inline std::vector<std::string> KeysBetween(const std::string& text, const std::string& first,
                                            const std::string& last) {
  std::vector<std::string> between;
  bool inside = false;
  for (const std::string& key : FileKeys(text)) {
    if (key == last) break;
    if (inside) between.push_back(key);
    if (key == first) inside = true;
  }
  return between;
}

// The keys name followed by first..first + count - 1.
inline std::vector<std::string> NumberedKeys(const std::string& name, int first, int count) {
  std::vector<std::string> keys;
  for (int i = first; i < first + count; ++i) keys.push_back(name + std::to_string(i));
  return keys;
}

// The header of a configuration file of the given version, with the checksum
// line 0 that a file made by hand may carry; body goes between them.
inline std::string HandMadeFile(int version, const std::string& body) {
  return "CONFIGURATION \"Quorix\"\nFileVersion " + std::to_string(version) +
         "\nNextMBBufferSize 16\nIsLittleEndian  TRUE\nNeverStored  FALSE\nFileOS 2\n" + body +
         "CRC 0\n";
}
