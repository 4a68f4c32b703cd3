#pragma once
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

// Reading a command log back and having xmllint judge it, for the driver's
// and the simulated unit's tests.

inline std::string ReadFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

inline bool XmllintMissing() { return std::system("command -v xmllint >/dev/null 2>&1") != 0; }

// The page parses as HTML without a single complaint.
inline void ExpectValidHtml(const std::string& path) {
  std::string command = "xmllint --html --noout '" + path + "' 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string complaints;
  char line[512];
  while (fgets(line, sizeof line, pipe) != nullptr) complaints += line;
  EXPECT_EQ(pclose(pipe), 0);
  EXPECT_EQ(complaints, "");
}
