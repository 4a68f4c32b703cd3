/*
 * Reads and writes protocol trees as line-based text, and maps each event's type to and from its
 * keyword name. Save_ProtASCII builds the whole text in memory: a PROTOCOL-FILE line with the
 * root's version, then, for each stored protocol, a PROTOCOL header line followed by one decoded
 * line per stored event. Read_ProtASCII loads the file's bytes, splits them into lines, and checks
 * the header and version. EventReader then walks the lines, making a protocol record at each
 * header and an event for every other line, and closes any IF or REPEAT blocks left open.
 * FromClipboard_ProtASCII feeds pasted buffer records through the same reader, so events can land
 * in the active protocol behind its current event.
 */
#include "protocols/ProtASCII.h"

#include <bit>
#include <cstring>
#include <string>
#include <vector>

#include "appenv/Alert.h"
#include "appenv/ScrapUtil.h"
#include "display/ControlDialog.h"
#include "protocols/ProtBase.h"
#include "protocols/ProtDecode.h"
#include "protocols/ProtEncode.h"
#include "runtime/BufferText.h"
#include "runtime/Decode.h"
#include "runtime/EncodeNext.h"
#include "runtime/TermIO.h"
#include "storage/IOBytes.h"
#include "storage/IOFiles.h"
#include "storage/Login.h"
#include "storage/StimBase.h"

namespace {

// Indexed by event type, so the position of each keyword is its type number.
// EventToString_ProtASCII and StringToEvent_ProtASCII both rely on this table, so reordering it
// changes how saved names map back to types.
const char* const Keywords[EventTypes_ProtTree] = {
    "Empty",      "Acquire",   "Series",    "Sweep",     "Amplifier",  ";",        "Beep",
    "BREAK",      "ClearKey",  "DigFilter", "SetOsci",   "File",       "GOTO",       "GOTO_MARK",
    "IF",         "ELSIF",     "ELSE",      "LockIn",    "Command",    "Analysis",   "SetPgf",
    "Photometry", "REPEAT",    "Serial",    "SetDAC",    "SetOneDig",  "SetAllDig",  "Solutions",
    "SweepLabel", "Value",     "Switch",    "TestPulse", "Wait",       "WriteValue", "END_IF",
    "END_REPEAT", "TraceBuffer", "Chain",   "Replay",    "Rastova",    "Launch",     "Export",
    "SqrVoltamm", "OCP",       "CV",        "EIS",       "SolChanger"};

// A type at or past EventTypes_ProtTree yields "Invalid" instead of indexing past the table.
const char* Keyword(uint8_t type) {
  return type < EventTypes_ProtTree ? Keywords[type] : "Invalid";
}

constexpr int32_t MaxLine = 255;  // a line of this length or more does not fit

// These wrappers turn C strings and std::string into the ConstStringRef taken by the alert and
// terminal calls. Lengths come from strlen or size, so no terminator is needed in the ref.
void Alert(const char* text) { OK_Alert(ConstStringRef(text, int32_t(std::strlen(text)))); }

void AlertLine(const std::string& text) { WriteAlertLine_TermIO(ConstStringRef(text.c_str(), int32_t(text.size()))); }

void Line(const std::string& text) { WriteLine_TermIO(ConstStringRef(text.c_str(), int32_t(text.size()))); }

std::string IntText(int32_t n) {
  char b[16] = "";
  Integer_Decode(n, b, 0);
  return b;
}

// Name may fill all ProtNameSize_ProtTree bytes without a terminator, so strnlen bounds the copy.
std::string NameOf(const ProtocolRecord* p) { return std::string(p->Name, strnlen(p->Name, ProtNameSize_ProtTree)); }

// Where the lines of a text come from: a file in memory or the clipboard.
struct Lines {
  // Holds the lines with their line ends removed; empty lines stay as empty strings.
  std::vector<std::string> items;
  // Index of the first line the reader takes: 1 for a file, which skips its PROTOCOL-FILE line.
  size_t next = 0;
  bool overflow = false;  // a file line too long: the reading ends there
  bool lastCut = false;   // the last line has no line end: the file was cut in it
};

// Splits a file's bytes at CR, LF or CR LF.
void SplitLines(const std::vector<char>& bytes, Lines& lines) {
  std::string current;
  for (size_t i = 0; i < bytes.size(); ++i) {
    const char c = bytes[i];
    if (c == '\r' || c == '\n') {
      lines.items.push_back(current);
      current.clear();
      // CR LF counts as a single end; skipping the LF keeps it from adding an empty line. For
      // example, "a\r\nb" gives "a","b", while "a\n\nb" gives "a","","b".
      if (c == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') ++i;
    } else {
      current += c;
    }
  }
  // Every line written ends with its line end: a last line without one is
  // what was left of a line when the file was cut.
  if (!current.empty()) {
    lines.items.push_back(current);
    lines.lastCut = true;
  }
}

// Scans entries 1 to Entries_Tree(root) of the root, comparing at most ProtNameSize_ProtTree
// bytes. The comparison is exact, while header detection in Read ignores case.
bool NameIsUnique(void* root, const char* name) {
  for (int32_t n = 1; n <= Entries_Tree(root); ++n) {
    const auto* p = static_cast<const ProtocolRecord*>(Get_Tree(root, n));
    if (std::strncmp(p->Name, name, ProtNameSize_ProtTree) == 0) return false;
  }
  return true;
}

// Carries the state of one read across lines: the protocol receiving events, the current nesting
// level, the insertion point, the last event made, and whether any protocol was created or any
// error heading was printed.
struct EventReader {
  TreeDescriptor* tree;
  void* root;
  std::string fileName;
  bool fromClipboard;
  bool convert;
  bool created = false;
  ProtocolRecord* protocol = nullptr;
  int32_t level = 0;
  int32_t insertAt = 0;  // 1-based entry for the next event; 0 appends
  ProtocolEventRecord* last = nullptr;
  int32_t protocols = 0;
  bool reported = false;

  // Each successful insert moves insertAt one on, so consecutive lines keep their order behind the
  // first insertion point.
  ProtocolEventRecord* NewEvent() {
    void* record = insertAt > 0 ? Insert_Tree(tree, protocol, insertAt) : Create_Tree(tree, protocol);
    if (record != nullptr && insertAt > 0) ++insertAt;
    return static_cast<ProtocolEventRecord*>(record);
  }

  // Closes the blocks a protocol left open before the next protocol's header.
  bool CreateEnds(int32_t lineNumber) {
    // The message gives the number of blocks still open.
    Line("Protocol - " + IntText(level) + " missing EndRep/EndIf, line[" + IntText(lineNumber) + "]. ");
    while (level > 0) {
      ProtocolEventRecord* ev = NewEvent();
      if (ev == nullptr) return false;
      // Finds which block is open at this level. Anything other than IF or REPEAT means the
      // nesting cannot be closed; the fresh record is removed and insertAt is stepped back,
      // because NewEvent already advanced it.
      const uint8_t block = BlockStartEvent_ProtEncode(protocol, ev, level);
      if (block != IfEvent_ProtTree && block != RepeatEvent_ProtTree) {
        void* record = ev;
        Delete_Tree(tree, record);
        if (insertAt > 0) --insertAt;
        return false;
      }
      // Ends are made innermost first, each at the level it closes. For example, level 2 yields
      // END at level 2, then END at level 1, leaving level at 0.
      ev->Type = block == IfEvent_ProtTree ? EndIfEvent_ProtTree : EndRepeatEvent_ProtTree;
      ev->Delay = 0.0;
      ev->Level = int16_t(level);
      EventToString_ProtASCII(ev);
      last = ev;
      --level;
    }
    return true;
  }

  bool Header(const std::string& line, int32_t lineNumber) {
    if (protocol != nullptr && level > 0 && !CreateEnds(lineNumber)) {
      Alert("Protocol: syntax error in header.");
      return false;
    }
    const int32_t length = int32_t(line.size());
    int32_t pos = 0;
    SkipSpaces_ProtEncode(pos, ConstStringRef(line.c_str(), length));
    // Skips the eight characters that Read matched, ignoring case, as PROTOCOL.
    pos += 8;  // "PROTOCOL"
    char name[ProtNameSize_ProtTree] = "";
    if (!GetString_ProtEncode(nullptr, nullptr, pos, StringRef(name), ConstStringRef(line.c_str(), length), lineNumber,
                              false) ||
        name[0] == 0) {
      Alert("Protocol: illegal protocol name.");
      return false;
    }
    // A duplicate name ends the whole read; the protocols made before it stay in the tree.
    if (!NameIsUnique(root, name)) {
      const std::string text = std::string("Protocol - name is not unique: \"") + name + "\"";
      OK_Alert(ConstStringRef(text.c_str(), int32_t(text.size())));
      return false;
    }
    auto* p = static_cast<ProtocolRecord*>(Create_Tree(tree, root));
    if (p == nullptr) {
      Alert("Protocol: could not allocate protocol record.");
      return false;
    }
    // A new protocol starts with no events and Position 0. Resetting level and insertAt makes the
    // lines that follow append at level 0, even during a paste.
    p->FirstEvent = p->CurrentEvent = 0;
    p->Position = 0;
    Assign_Strings(p->Name, name);
    protocol = p;
    level = 0;
    insertAt = 0;
    created = true;
    ++protocols;
    std::string upper(line);
    // An ASCII upper-case copy lets "position=" match in any case. It keeps the line's length, so
    // offsets found in it index the original line.
    for (char& c : upper) c = (c >= 'a' && c <= 'z') ? char(c - 32) : c;
    const size_t at = upper.find("POSITION=", size_t(pos > length ? length : pos));
    if (at != std::string::npos) {
      // 9 is the length of "POSITION=". For example, PROTOCOL "A", Position=3 sets Position to 3;
      // an unreadable number leaves it at 0.
      int32_t q = int32_t(at + 9);
      int32_t position = 0;
      if (Integer_EncodeNext(ConstStringRef(line.c_str(), length), q, position)) p->Position = position;
    }
    return true;
  }

  // A line that did not read whole: the event stays as far as it was filled.
  void ReportLine(const std::string& line, int32_t lineNumber) {
    // The heading is printed only before the first error of a read.
    if (!reported) Line(fromClipboard ? std::string("Pasted text:") : "Protocol: " + fileName);
    reported = true;
    Line("   error in line[" + IntText(lineNumber) + "] \"" + line + "\". ");
  }

  bool Event(const std::string& line, int32_t lineNumber, bool cut) {
    if (protocol == nullptr) {
      // Events before any header are accepted only when pasting while a protocol is active; they
      // then go into that protocol.
      if (!fromClipboard || Protocol_ProtBase == nullptr) {
        Alert("Protocol: protocol name missing before event string.");
        return false;
      }
      protocol = Protocol_ProtBase;
      const ProtocolEventRecord* current = GetEvent_ProtBase(protocol, CurrentEvent_ProtBase);
      if (current != nullptr) {
        // The level follows the current event. After an END_IF or END_REPEAT at level 2, lines go
        // to level 1; after a REPEAT at level 1, they go to level 2. The clamp below keeps level
        // from going negative.
        insertAt = CurrentEvent_ProtBase + 2;
        level = current->Level;
        if (current->Type == EndIfEvent_ProtTree || current->Type == EndRepeatEvent_ProtTree) --level;
        // Behind an IF or a REPEAT the lines land in its body, one level in:
        // at the block's own level they would split it from its body.
        if (current->Type == IfEvent_ProtTree || current->Type == RepeatEvent_ProtTree) ++level;
        if (level < 0) level = 0;
      }
    }
    ProtocolEventRecord* ev = NewEvent();
    if (ev == nullptr) {
      Alert("Protocol: could not allocate event record.");
      return false;
    }
    const int32_t before = Entries_Tree(protocol);
    const bool ok = EncodeEvent_ProtEncode(tree, protocol, ev, 0, lineNumber, convert, level,
                                           ConstStringRef(line.c_str(), int32_t(line.size())));
    // The older SetPgf form adds an event per further pair right after this one.
    const int32_t added = Entries_Tree(protocol) - before;
    // last points at the final event this line produced. For example, with ev at entry 4 and 2
    // events added, last is entry 6.
    last = added > 0 ? static_cast<ProtocolEventRecord*>(Get_Tree(protocol, GetEntry_Tree(ev) + added)) : ev;
    // The insertion point skips the added events, so the next pasted line follows them.
    if (insertAt > 0) insertAt += added;
    // A bad or cut line is only reported and the read goes on; only allocation failures and header
    // or name errors stop it.
    if (!ok || cut) ReportLine(line, lineNumber);
    return true;
  }

  // Reads the lines; firstNumber is the number of the first line in messages.
  bool Read(Lines& lines, int32_t firstNumber) {
    for (size_t i = lines.next; i < lines.items.size(); ++i) {
      const std::string& line = lines.items[i];
      const int32_t lineNumber = firstNumber + int32_t(i - lines.next);
      // Only file lines are limited. Reading stops at an overlong line, but the events read before
      // it are kept and the checks below still run.
      if (!fromClipboard && line.size() >= size_t(MaxLine)) {
        Alert("Reading Protocol: text overflow.");
        break;
      }
      size_t start = line.find_first_not_of(' ');
      // Lines that are empty or hold only spaces are skipped.
      if (start == std::string::npos) continue;
      // A header is any line whose first eight non-space characters spell PROTOCOL in any case.
      if (line.size() - start >= 8) {
        bool header = true;
        for (size_t k = 0; k < 8 && header; ++k) {
          char c = line[start + k];
          if (c >= 'a' && c <= 'z') c = char(c - 32);
          header = c == "PROTOCOL"[k];
        }
        if (header) {
          if (!Header(line, lineNumber)) return false;
          continue;
        }
      }
      // Only the very last line of a file that lacked a final line end counts as cut; clipboard
      // lines never do.
      const bool cut = lines.lastCut && i + 1 == lines.items.size();
      if (!Event(line, lineNumber, cut)) return false;
    }
    // A paste may hold events alone, but a file must contain at least one header.
    if (!fromClipboard && protocols == 0) {
      Alert("Protocol: no protocol found in file.");
      return false;
    }
    // The audit checksum travels as a final comment; it is no event of the protocol.
    if (last != nullptr && last->Type == CommentEvent_ProtTree &&
        std::strstr(std::string(last->P.Text.Text, strnlen(last->P.Text.Text, 80)).c_str(), "CRC:") != nullptr) {
      void* record = last;
      Delete_Tree(tree, record);
      last = nullptr;
    }
    // A file that ends inside a block (cut, or its END lines lost) has the
    // block closed where the file ends, as a following header closes one.
    // Pasted lines land inside a protocol and are left as they are.
    if (!fromClipboard && protocol != nullptr && level > 0)
      CreateEnds(firstNumber + int32_t(lines.items.size() - lines.next));
    return true;
  }
};

// Reads the whole file into bytes; for an empty file no read call is made.
bool ReadFileBytes(ConstStringRef fileName, std::vector<char>& bytes) {
  ByteFile file{};
  if (!Open_IOBytes(fileName, nullptr, ModeRead_IOBase, file)) return false;
  int32_t length = 0;
  bool ok = GetLength_IOBytes(file, length) && length >= 0;
  if (ok) {
    bytes.resize(size_t(length));
    int32_t count = length;
    ok = length == 0 || Read_IOBytes(file, count, bytes.data());
  }
  // Result_IOBase is saved across the close so that the caller's message reports the open or read
  // result, not the close's.
  const int16_t result = Result_IOBase;
  Close_IOBytes(file);
  Result_IOBase = result;
  return ok;
}

}  // namespace

// Sets Name to the keyword for Type, or to "Invalid" for a type beyond the table.
void EventToString_ProtASCII(ProtocolEventRecord* event) {
  if (event == nullptr) return;
  const char* keyword = Keyword(event->Type);
  Assign_Strings(StringRef(event->Name), ConstStringRef(keyword, int32_t(std::strlen(keyword))));
}

// The first keyword in table order that matches Name sets the type. "SweepMark" is also read as
// SweepLabel, and any other name becomes InvalidEvent_ProtTree.
void StringToEvent_ProtASCII(ProtocolEventRecord* event) {
  if (event == nullptr) return;
  const ConstStringRef name(event->Name, EventNameSize_ProtTree - 1);
  for (uint8_t type = 0; type < EventTypes_ProtTree; ++type) {
    const char* keyword = Keyword(type);
    if (EqualCap_Strings(name, ConstStringRef(keyword, int32_t(std::strlen(keyword))))) {
      event->Type = type;
      return;
    }
  }
  event->Type = EqualCap_Strings(name, "SweepMark") ? SweepLabelEvent_ProtTree : InvalidEvent_ProtTree;
}

bool DecodeEvent_ProtASCII(ProtocolEventRecord* event, int32_t number, int32_t level, StringRef text, bool fileForm) {
  return DecodeEvent_ProtDecode(event, number, level, text, fileForm);
}

bool Save_ProtASCII(ConstStringRef fileName, void* root) {
  if (root == nullptr) {
    Alert("Save Protocol: root = NIL.");
    return false;
  }
  char endChars[4] = "";
  int32_t endCount = 0;
  // The line end follows the current line-end mode and is used for every line written.
  LineEndMode_To_LineEndChars_IOBase(endChars, endCount);
  const std::string end(endChars, size_t(endCount));
  std::string out;
  out.reserve(size_t(64 * 1024));
  const auto* rootRecord = static_cast<const ProtocolRootRecord*>(root);
  out += "PROTOCOL-FILE " + IntText(int32_t(rootRecord->Version)) + end;
  char line[256] = "";
  for (int32_t n = 1; n <= Entries_Tree(root); ++n) {
    auto* protocol = static_cast<ProtocolRecord*>(Get_Tree(root, n));
    // Protocols and events whose store flag is off are left out of the file.
    if (!GetStore_Tree(protocol)) continue;
    out += end;
    // Position is written only when positive; the reader defaults it to 0, so it reads back the
    // same.
    out += "PROTOCOL  \"" + NameOf(protocol) + "\"";
    if (protocol->Position > 0) out += ", Position=" + IntText(protocol->Position);
    out += end;
    for (int32_t e = 1; e <= Entries_Tree(protocol); ++e) {
      auto* ev = static_cast<ProtocolEventRecord*>(Get_Tree(protocol, e));
      if (!GetStore_Tree(ev)) continue;
      // fileForm true asks for the file form of the line, written into the 256-byte buffer.
      DecodeEvent_ProtASCII(ev, 0, ev->Level, line, true);
      if (StrictTextFault_ProtDecode) {
        // The reader would end the text at one of its quotes: such a line would
        // come back as another event, so nothing is written.
        AlertLine("Saving Protocol \"" + NameOf(protocol) + "\", event " + IntText(e) + " (" +
                  std::string(ev->Name, strnlen(ev->Name, EventNameSize_ProtTree)) +
                  "): a quote in its text would not read back; the file was not saved.");
        return false;
      }
      // Nothing is written until the whole text is built, so an abort here leaves any existing
      // file as it was.
      const int32_t length = Length_Strings(line);
      if (length > MaxLineLength_ProtDecode) {
        Alert("Saving Protocol: text overflow.");
        return false;
      }
      out.append(line, size_t(length));
      out += end;
    }
  }
  AddCRC_Login();
  int32_t count = int32_t(out.size());
  if (!SaveFile_IOBytes(fileName, nullptr, count, out.data())) {
    IOError_Alert("Saving Protocol");
    return false;
  }
  // Modified is cleared only after the file was written.
  static_cast<ProtocolRootRecord*>(root)->Modified = false;
  return true;
}

bool Read_ProtASCII(ConstStringRef fileName, TreeDescriptor*& tree, void*& root) {
  if (tree == nullptr) {
    Alert("Read Protocol: tree = NIL.");
    return false;
  }
  root = Create_Tree(tree, nullptr);
  if (root == nullptr) {
    Alert("Read Protocol: root = NIL.");
    return false;
  }
  auto* rootRecord = static_cast<ProtocolRootRecord*>(root);
  // The new root takes the current version and the machine's byte order, not anything from the
  // file.
  rootRecord->Version = VersionNumber_ProtTree;
  rootRecord->LittleEndian = std::endian::native == std::endian::little;
  rootRecord->Modified = false;

  std::vector<char> bytes;
  if (!ReadFileBytes(fileName, bytes)) {
    char message[128] = "";
    Message_IOFiles(Result_IOBase, message);
    AlertLine(std::string("## ") + message + ": \"" + std::string(fileName.Chars, size_t(Length_Strings(fileName))) +
              "\". ## ");
    if (State_StimBase.Interactive) IOError_Alert("Opening Protocol");
    // If the file cannot be read, the empty root is removed and root is returned as null.
    Delete_Tree(tree, root);
    root = nullptr;
    return false;
  }
  Lines lines;
  SplitLines(bytes, lines);
  if (lines.items.empty() || lines.items[0].size() >= size_t(MaxLine)) {
    Alert("Protocol - format error: first line too long.");
    return false;
  }
  const std::string& first = lines.items[0];
  const size_t start = first.find_first_not_of(' ');
  // Spaces may come before PROTOCOL-FILE, and the 13 characters must match exactly.
  if (start == std::string::npos || first.compare(start, 13, "PROTOCOL-FILE") != 0) {
    Alert("Protocol: file does not begin with \"PROTOCOL-FILE\".");
    return false;
  }
  int32_t pos = int32_t(start + 13);
  int32_t version = 0;
  const bool number = Integer_EncodeNext(ConstStringRef(first.c_str(), int32_t(first.size())), pos, version);
  bool convert = false;
  // The version must match exactly. The one exception is a file in the separate-names version when
  // the current version is the combined-names one; then convert is passed on to each event's
  // encoding.
  if (!number || version != int32_t(VersionNumber_ProtTree)) {
    if (number && VersionNumber_ProtTree == CombinedNamesVersion_ProtTree &&
        version == int32_t(SeparateNamesVersion_ProtTree)) {
      convert = true;
    } else {
      Alert("Protocol: wrong version number.");
      return false;
    }
  }
  lines.next = 1;
  EventReader reader{tree, root, std::string(fileName.Chars, size_t(Length_Strings(fileName))), false, convert};
  if (!reader.Read(lines, 2)) return false;
  // Once every line has been read, the result of the CRC check becomes the result of the read.
  return CheckProtocolCRC_Login(tree);
}

void FromClipboard_ProtASCII() {
  BufferDescriptor* buffer = GetPasteBuffer_ScrapUtil();
  if (buffer == nullptr) return;
  if (ProtocolTree_ProtBase == nullptr) {
    Alert("Paste Protocol: tree = NIL.");
    return;
  }
  if (ProtocolRoot_ProtBase == nullptr) {
    Alert("Read Protocol: root = NIL.");
    return;
  }
  Lines lines;
  const int32_t count = RecordCount_BufferText(buffer);
  for (int32_t n = 1; n <= count; ++n) {
    // Each buffer record is copied through a 1024-byte buffer, and strnlen bounds the copy.
    char text[1024] = "";
    Get_BufferText(buffer, n, text);
    lines.items.emplace_back(text, strnlen(text, sizeof text));
  }
  // fromClipboard true lifts the line-length limit and lets events without a header go into the
  // active protocol.
  EventReader reader{ProtocolTree_ProtBase, ProtocolRoot_ProtBase, "", true, false};
  const bool ok = reader.Read(lines, 1);
  if (ok) SetModified_ProtBase(true);
  // When only events were pasted, the event count is refreshed and the view scrolls to the new
  // position. When headers created protocols or the read failed, the active protocol is activated
  // again instead.
  if (ok && !reader.created) {
    Hook_GetMaxEvents_ProtProcs();
    Hook_DoScroll_ProtProcs(CurrentEvent_ProtBase + 1);
  } else if (Protocol_ProtBase != nullptr) {
    Hook_ActivateProtocol_ProtProcs(GetEntry_Tree(Protocol_ProtBase));
  }
}
