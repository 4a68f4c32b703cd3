// Makes the help file the program reads at start-up ("Quorix.hlp", its
// tooltips) from the help text we write (HelpText.txt): one tip line
// "item;title;text" per topic, in Mac OS Roman, after the header the reader
// checks. A topic the reader would cut or misread fails the build instead.
//
// Usage: quorix_help_maker HelpText.txt Quorix.hlp
#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "platform/sys/SysText.h"
#include "remote/MacrosVersion.h"

namespace {

// What the tooltip window holds of a tip: 127 characters of title, 511 of text.
constexpr size_t TitleCapacity = 127;
constexpr size_t TextCapacity = 511;

struct Topic {
  int line = 0;
  std::string item, title, text;
};

std::string Trimmed(const std::string& s) {
  const size_t first = s.find_first_not_of(" \t\r");
  if (first == std::string::npos) return "";
  const size_t last = s.find_last_not_of(" \t\r");
  return s.substr(first, last - first + 1);
}

bool Fail(const std::string& source, int line, const std::string& why) {
  std::cerr << source << ":" << line << ": " << why << "\n";
  return false;
}

// The Mac OS Roman form of a field; FALSE (with the reason) when a character
// has none or the field is longer than the reader keeps.
bool Roman(const std::string& utf8, size_t capacity, std::string& roman, std::string& why) {
  std::vector<char> buffer(utf8.size() + 2, 0);
  if (!RomanFromUtf8_SysText(utf8.c_str(), int32_t(utf8.size()), buffer.data(), int32_t(buffer.size()) - 1)) {
    why = "a character that Mac OS Roman lacks";
    return false;
  }
  roman = buffer.data();
  if (roman.size() > capacity) {
    why = std::to_string(roman.size()) + " characters, more than the " + std::to_string(capacity) + " a tip keeps";
    return false;
  }
  return true;
}

bool ReadTopics(const std::string& source, std::vector<Topic>& topics) {
  std::ifstream in(source);
  if (!in) return Fail(source, 0, "cannot be read");
  std::string raw;
  int number = 0;
  while (std::getline(in, raw)) {
    ++number;
    const std::string line = Trimmed(raw);
    if (line.empty() || line[0] == '#') continue;
    if (raw[0] == ' ' || raw[0] == '\t') {
      if (topics.empty()) return Fail(source, number, "text before the first topic");
      std::string& text = topics.back().text;
      if (!text.empty()) text += ' ';
      text += line;
      continue;
    }
    const size_t semicolon = line.find(';');
    if (semicolon == std::string::npos) return Fail(source, number, "a topic needs \"item; title\"");
    Topic t;
    t.line = number;
    t.item = Trimmed(line.substr(0, semicolon));
    t.title = Trimmed(line.substr(semicolon + 1));
    // The reader ends the item and the title at ";" and the tip list at a line
    // beginning with ";".
    if (t.item.empty() || t.item[0] == ';') return Fail(source, number, "a topic without its item");
    if (t.title.empty() || t.title.find(';') != std::string::npos)
      return Fail(source, number, "a title must be there and hold no \";\"");
    topics.push_back(t);
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: " << argv[0] << " HelpText.txt Quorix.hlp\n";
    return 2;
  }
  const std::string source = argv[1], target = argv[2];
  std::vector<Topic> topics;
  if (!ReadTopics(source, topics)) return 1;
  if (topics.empty()) {
    Fail(source, 0, "no topic");
    return 1;
  }

  std::string made = "; Quorix tooltips, made by the build from HelpText.txt.\n";
  made += "HELP-FILE " + std::to_string(SeparateNamesVersion_MacrosTools) + "\n";
  made += "FONT: Geneva\n";
  for (const Topic& t : topics) {
    std::string item, title, text, why;
    if (t.text.empty()) why = "a topic without its text";
    if (!why.empty() || !Roman(t.item, 255, item, why) || !Roman(t.title, TitleCapacity, title, why) ||
        !Roman(t.text, TextCapacity, text, why)) {
      Fail(source, t.line, why);
      return 1;
    }
    made += item + ";" + title + ";" + text + "\n";
  }

  // Written whole, then put in place: the build never leaves half a file.
  const std::string part = target + ".part";
  {
    std::ofstream out(part, std::ios::binary | std::ios::trunc);
    out << made;
    if (!out) {
      Fail(target, 0, "cannot be written");
      return 1;
    }
  }
  if (std::rename(part.c_str(), target.c_str()) != 0) {
    Fail(target, 0, "cannot be put in place");
    return 1;
  }
  return 0;
}
