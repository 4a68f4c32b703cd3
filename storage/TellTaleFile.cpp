#include "storage/TellTaleFile.h"

#include "platform/sys/SysFiles.h"
#include "runtime/Encode.h"
#include "runtime/TermIO.h"
#include "storage/IOBytes.h"
#include "storage/IOFiles.h"

namespace {

// Markers are the user's switches: they live in the user's folder, never
// wherever the default directory has been moved since (a file dialog, a data
// folder), and none is read beside the program, where the user could not
// take it away.
bool MarkerPath(ConstStringRef name, char (&path)[256]) {
  if (Length_Strings(name) == 0)
    return false;
  if (UserFolder_SysFiles(path, 255) != NoErr_SysFiles)
    return false;
  const int32_t folder = Length_Strings(path);
  if (folder + Length_Strings(name) > 255)
    return false;  // a cut path would name another file
  Concat_Strings(path, name);
  return true;
}

void BeginNote(ConstStringRef name, char (&line)[512]) {
  Assign_Strings(line, "TellTaleFile: \"");
  Concat_Strings(line, name);
  Concat_Strings(line, "\"");
}

}  // namespace

bool Exists_TellTaleFile(ConstStringRef name) {
  char path[256];
  int32_t length = 0;
  if (!MarkerPath(name, path) || !Lookup_IOFiles(path, length))
    return false;
  char line[512];
  BeginNote(name, line);
  WriteAlertLine_TermIO(line);
  return true;
}

bool FirstLine_TellTaleFile(ConstStringRef name, StringRef text) {
  Clear_Strings(text);
  char path[256];
  ByteFile file;
  if (!MarkerPath(name, path) || !Open_IOBytes(path, nullptr, ModeRead_IOBase, file))
    return false;
  int32_t count = 0;
  if (text.High >= 1) {
    count = text.High;
    if (!ReadLine_IOBytes(file, count, text.Chars))
      count = 0;  // an empty marker: nothing read
  }
  Close_IOBytes(file);
  if (text.High >= 0)
    text.Chars[count <= text.High ? count : text.High] = 0;
  char line[512];
  BeginNote(name, line);
  Concat_Strings(line, ", \"");
  Concat_Strings(line, text);
  Concat_Strings(line, "\"");
  WriteAlertLine_TermIO(line);
  return true;
}

double Number_TellTaleFile(ConstStringRef name) {
  double value = 0.0;
  char text[NumberTextCapacity_TellTaleFile];
  if (FirstLine_TellTaleFile(name, text)) {
    double scanned = 0.0;
    Real_Encode(text, scanned);
    value = scanned;
  }
  return value;
}
