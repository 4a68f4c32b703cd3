#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "runtime/Buffer.h"
#include "runtime/BufferText.h"

// The notebook's lines as they stand in its text buffer, for tests to compare.
inline std::vector<std::string> NotebookLines() {
  std::vector<std::string> lines;
  BufferDescriptor* list = Lookup_Buffer("/Shell/List");
  for (int32_t i = 1; list != nullptr && i <= RecordCount_BufferText(list); ++i) {
    char text[2048];
    Get_BufferText(list, i, text);
    lines.push_back(text);
  }
  return lines;
}
