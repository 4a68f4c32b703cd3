#pragma once
// Runs the picture walker (pict_walker.py beside this header) on a PICT file
// and gives its lines, one per opcode; a last line "walker failed" when the
// walker found the picture broken. For tests of every folder: the walker is
// found from the test's QUORIX_TEST_DATA (<source>/<folder>/tests/data).

#include <cstdio>
#include <string>
#include <vector>

inline std::vector<std::string> WalkPicture_PictWalker(const std::string& path) {
  std::string root = QUORIX_TEST_DATA;
  root = root.substr(0, root.rfind("/tests/data"));
  root = root.substr(0, root.rfind('/'));
  const std::string command = "/usr/bin/python3 '" + root + "/platform/gfx/tests/pict_walker.py' '" + path + "'";
  std::vector<std::string> lines;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return lines;
  char buffer[4096];
  while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) {
    std::string line(buffer);
    if (!line.empty() && line.back() == '\n') line.pop_back();
    lines.push_back(line);
  }
  if (pclose(pipe) != 0) lines.push_back("walker failed");
  return lines;
}
