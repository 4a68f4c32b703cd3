/*
 * Reads and writes the program's configuration as a keyed text file, one line per setting, through
 * text-layer calls that write a line or look one up by key, depending on ToDisk_TextFile. A pass
 * copies the header through a separate ConfigurationHeader and sets the file-scope fileOS and
 * oldFile. It then walks the record's blocks in a fixed order, followed by the installed module
 * blocks, the GLP bytes and the checksum. The first recorded error turns each later step here into
 * a no-op. Read_SetupFile checks the header, loads defaults and then reads; SaveFile_SetupFile
 * creates, writes and finishes the file.
 */
#include "storage/SetupFile.h"

#include <cstring>

#include "platform/sys/SysFiles.h"
#include "platform/sys/SysServices.h"
#include "runtime/Decode.h"
#include "runtime/EncodeNext.h"
#include "runtime/TermIO.h"
#include "storage/Curvane.h"
#include "storage/Hooks.h"
#include "storage/IOBase.h"
#include "storage/IOBytes.h"
#include "storage/IOFiles.h"
#include "storage/Login.h"
#include "storage/SECMProcs.h"
#include "storage/SetupProcs.h"
#include "storage/StimBase.h"
#include "storage/TellTaleFile.h"
#include "storage/TextFile.h"

namespace {

constexpr char Quote = '"';
constexpr int32_t HeaderBytes = 28;        // read to recognise a file
constexpr int32_t NameBytes = 16;          // the program name at the file's start
constexpr int32_t ChannelDigits = 16;      // significant digits of channel reals
constexpr int32_t MarginDigits = 9;        // significant digits of printer margins
// An old file holds 21 display slots: indices 0..16 for slots 0..16 and 17..20 for slots 33..36,
// as ForEachSlot maps them.
constexpr int32_t OldSlotsLow = 17;        // old files: slots 0..16 ...
constexpr int32_t OldSlotsHighFirst = 33;  // ... and 33..36
constexpr int32_t OldValues = 16;
constexpr int32_t Values = 32;
constexpr int32_t GLPBytes = 2048;

// The length comes from strlen and excludes the terminator: Text("abc") has length 3.
ConstStringRef Text(const char* s) { return ConstStringRef(s, int32_t(std::strlen(s))); }

// The steps of this module check this first. Once the text layer or KeyError records an error
// number, they return without touching the line or the record, so the first error is the one
// reported.
bool Active() { return ErrorNumber_TextFile == 0; }
// Reading means the text layer was set up with toDisk FALSE; the repairs below are guarded by it,
// so a store does not alter the record it writes.
bool Reading() { return !ToDisk_TextFile; }

// The pass in progress, as far as the special line forms depend on it.
uint8_t fileOS = 2;     // of the file being read; its tops and paths may need repair
// TRUE only while reading a file whose FileVersion is below OneBasedBefore_SetupFile. It switches
// the slot mapping, the count of Values and the index base of indexed keys.
bool oldFile = false;   // a file before the one-based keys ended

// ---------------------------------------------------------------------------
// Messages
// ---------------------------------------------------------------------------

void PlainAlert(ConstStringRef message) {
  // Beeps before the alert. Every message of this module ends here or in IOErrorAlert.
  Sys_Beep(1);
  Hook_OK_Alert(message);
}

void IOErrorAlert(ConstStringRef message) {
  // Goes to the I/O error alert rather than the OK alert; used when the configuration file cannot
  // be created or finished.
  Sys_Beep(1);
  Hook_IOError_Alert(message);
}

// The message, an empty line, and the text layer's error description.
void ErrorAlert(const char* message) {
  // The two LF_Alert separators leave an empty line between the message, such as "Error saving
  // Configuration:", and the text layer's description of the failure.
  char text[256];
  Assign_Strings(text, Text(message));
  Concat_Strings(text, LF_Alert);
  Concat_Strings(text, LF_Alert);
  Concat_Strings(text, ErrorDescr_TextFile);
  PlainAlert(text);
}

// A configuration refused when it is read names its file, and says what
// follows: the program goes on with its defaults and leaves the file as it
// is, for the user to mend; storing the settings over it asks first. Only
// a read-only login stops instead.
void RefusalAlert(ConstStringRef text, ConstStringRef name) {
  // 900 characters leave room for the text, a full path of up to 255 characters and the closing
  // sentence.
  char message[900];
  Assign_Strings(message, text);
  char full[256] = "";
  Concat_Strings(message, LF_Alert);
  Concat_Strings(message, "File: \"");
  // FullPath_IOBase expands the name into full; when it fails, the name is shown as the caller
  // passed it.
  Concat_Strings(message, FullPath_IOBase(name, full) ? ConstStringRef(full) : name);
  Concat_Strings(message, "\"");
  // A read-only login gets no promise that the defaults are used, since it stops instead of going
  // on.
  if (!IsReadOnly_Login()) {
    Concat_Strings(message, LF_Alert);
    Concat_Strings(message, "The default settings are used; the file is left as it is.");
  }
  PlainAlert(message);
}

// The message, an empty line and the text layer's error description, then
// the file.
void LoadErrorAlert(ConstStringRef name) {
  char text[256];
  // Reads the description the failed pass left in ErrorDescr_TextFile, so it must run before
  // another pass clears it.
  Assign_Strings(text, "Error loading Configuration:");
  Concat_Strings(text, LF_Alert);
  Concat_Strings(text, LF_Alert);
  Concat_Strings(text, ErrorDescr_TextFile);
  RefusalAlert(text, name);
}

// The message and the file system's reason, then the file.
void ReadErrorAlert(const char* message, ConstStringRef name) {
  char reason[128] = "";
  // The reason comes from the file system's last error, not from the text layer, because the
  // failures reported here happen before any line is read.
  Message_IOFiles(GetError_IOFiles(), reason);
  char text[256];
  Assign_Strings(text, Text(message));
  Concat_Strings(text, ": ");
  Concat_Strings(text, reason);
  RefusalAlert(text, name);
}

// A format error of this module's own: the key in double quotes and the text.
void KeyError(ConstStringRef key, const char* text) {
  // Uses the text layer's format error number, so the failure looks like any other malformed line,
  // and Active() turns FALSE for the rest of the pass.
  ErrorNumber_TextFile = FormatError_TextFile;
  // The texts passed in begin with the closing quote: key ActiveAmpl gives "ActiveAmpl": Amplifier
  // incorrect.
  Assign_Strings(ErrorDescr_TextFile, "\"");
  Concat_Strings(ErrorDescr_TextFile, key);
  Concat_Strings(ErrorDescr_TextFile, Text(text));
}

// Default for a module hook that is not installed: it reports success and writes or reads nothing,
// so the chain of module blocks still runs through.
bool NoBlock(bool /*toDisk*/) { return true; }
void NoSerialBlock() {}

// ---------------------------------------------------------------------------
// Building and scanning the lines of the special forms
// ---------------------------------------------------------------------------

void StartLine(ConstStringRef key) {
  // A composite line starts as its key and one blank; the elements follow, and WriteLine_TextFile
  // sends the line.
  Assign_Strings(Line_TextFile, key);
  Concat_Strings(Line_TextFile, " ");
}

void AppendText(ConstStringRef text) { Concat_Strings(Line_TextFile, text); }

// Elements are separated by a comma and a blank; SkipSeparator accepts this as well as a bare
// comma.
void AppendSeparator() { Concat_Strings(Line_TextFile, ", "); }

// A line break inside a name would split its line, and the next reading would
// refuse the whole file; it is written as a blank instead.
void AppendQuoted(ConstStringRef text) {
  Concat_Strings(Line_TextFile, "\"");
  // Only the characters appended here are scanned, so the key and earlier elements stay as they
  // are. A name made of a, a line feed and b is written as "a b".
  const int32_t start = Length_Strings(Line_TextFile);
  Concat_Strings(Line_TextFile, text);
  for (int32_t i = start; Line_TextFile[i] != 0; ++i)
    if (Line_TextFile[i] == '\r' || Line_TextFile[i] == '\n') Line_TextFile[i] = ' ';
  Concat_Strings(Line_TextFile, "\"");
}

// Appends the decimal number directly after what the line already holds.
void AppendInteger(int32_t value) { Integer_Decode(value, Line_TextFile, 0); }

// A real in scientific notation with the given significant digits, without the
// blanks that right-align it in its field.
void AppendReal(double value, int32_t digits) {
  char text[48] = {};
  // The field width is digits + 6, e.g. 22 for ChannelDigits 16; the value is right-aligned in it,
  // and the loop below drops the leading blanks.
  Scientific_Decode(value, text, digits + 6);
  int32_t first = 0;
  while (text[first] == ' ') ++first;
  Concat_Strings(Line_TextFile, ConstStringRef(text + first, int32_t(sizeof text) - 1 - first));
}

// The encoders receive the whole line buffer, capacity less one; positions passed around are
// indices into Line_TextFile.
ConstStringRef LineRef() { return ConstStringRef(Line_TextFile, LineCapacity_TextFile - 1); }

// Blanks and tabs both count. This is used between elements and before the optional trailing
// elements of DacTheo lines.
void SkipBlanks(int32_t& pos) {
  while (Line_TextFile[pos] == ' ' || Line_TextFile[pos] == '\t') ++pos;
}

// Steps over the blanks and the one comma that follow an element.
void SkipSeparator(int32_t& pos) {
  SkipBlanks(pos);
  // Only one comma is stepped over: in "1,,2" the second comma stays, and the next number fails to
  // parse.
  if (Line_TextFile[pos] == ',') ++pos;
}

bool NextInteger(int32_t& pos, int32_t& value) {
  // Integer_EncodeNext advances pos past the number; the separator is skipped only after a
  // success.
  const bool ok = Integer_EncodeNext(LineRef(), pos, value);
  if (ok) SkipSeparator(pos);
  return ok;
}

bool NextReal(int32_t& pos, double& value) {
  // Same as NextInteger for a real; a failure leaves the separator in place and the caller reports
  // an encoding error.
  const bool ok = Real_EncodeNext(LineRef(), pos, value);
  if (ok) SkipSeparator(pos);
  return ok;
}

// A string of a composite line: from the next double quote to its closing one.
// The closing quote is the first one followed by a separator or the end of the
// line, so a name that holds a double quote itself still reads back whole.
bool NextString(ConstStringRef key, int32_t& pos, StringRef value) {
  while (Line_TextFile[pos] != 0 && Line_TextFile[pos] != Quote) ++pos;
  // Text before the opening quote is skipped, so blanks after a separator do not matter. A line
  // with no quote left fails with the text layer's quote error.
  if (Line_TextFile[pos] != Quote) {
    QuoteNotFound_TextFile(key);
    return false;
  }
  const int32_t start = pos + 1;
  int32_t close = -1;
  // Example: for the elements "a"b" and "c", the quote after a is followed by b and is passed
  // over. The one after b is followed by a comma and closes the string, giving a"b.
  for (int32_t i = start; Line_TextFile[i] != 0; ++i) {
    if (Line_TextFile[i] != Quote) continue;
    int32_t after = i + 1;
    while (Line_TextFile[after] == ' ') ++after;
    if (Line_TextFile[after] == ',' || Line_TextFile[after] == 0) {
      close = i;
      break;
    }
  }
  // No quote followed by a separator or the line end was found, as on a line cut off inside a
  // string.
  if (close < 0) {
    QuoteNotFound_TextFile(key);
    return false;
  }
  const int32_t length = close - start;
  // A string longer than value.High is refused. The terminator is written at index length, so up
  // to High characters are kept.
  if (length > value.High) {
    InputOverflow_TextFile(key);
    return false;
  }
  std::memcpy(value.Chars, Line_TextFile + start, std::size_t(length));
  value.Chars[length] = 0;
  // pos moves past the closing quote and its separator, ready for the next element.
  pos = close + 1;
  SkipSeparator(pos);
  return true;
}

// Finds the key's line for reading; FALSE when it is missing (counted by the
// text layer) or the pass already failed.
bool FindValue(ConstStringRef key, int32_t& pos) {
  // A failed pass reads nothing more, so a second error cannot replace the first description.
  if (!Active()) return false;
  return FindLine_TextFile(key, pos);
}

// Appends the number to the name with no separator: DacTheo and 3 give DacTheo3.
void FormKey(ConstStringRef name, int32_t number, char (&key)[KeyCapacity_TextFile]) {
  Assign_Strings(key, name);
  Integer_Decode(number, key, 0);
}

// ---------------------------------------------------------------------------
// Plain forms for the record's own types
// ---------------------------------------------------------------------------

// Bytes written and read as numbers.
void ProcessNumberByte(ConstStringRef key, uint8_t& value) {
  // The text layer takes signed bytes. The cast through int8_t and back keeps the bit pattern, so
  // a stored 200 comes back as 200.
  int8_t b = int8_t(value);
  ProcessByte_TextFile(key, b);
  value = uint8_t(b);
}

void ProcessIndexedNumberByte(ConstStringRef name, uint8_t& value, int32_t index) {
  int8_t b = int8_t(value);
  ProcessIndexedByte_TextFile(name, b, index);
  value = uint8_t(b);
}

void ProcessColor(ConstStringRef key, RGBColor& color) {
  // The three components are handed to the text layer separately, so RGBColor's layout does not
  // matter to the file.
  ProcessColor_TextFile(key, color.red, color.green, color.blue);
}

void ProcessIndexedColor(ConstStringRef name, RGBColor& color, int32_t index) {
  ProcessIndexedColor_TextFile(name, color.red, color.green, color.blue, index);
}

// TRUE when the call in between read the key's line: no error and nothing
// more missing than before.
struct FoundCheck {
  // Snapshot of the text layer's count of missing keys, taken at construction. If a key read later
  // is missing, the count rises, e.g. from 3 to 4, and Found turns FALSE, so no repair is applied
  // to the default.
  int32_t missingBefore = ID_NotFound_TextFile;
  bool Found() const { return Active() && ID_NotFound_TextFile == missingBefore; }
};

// ---------------------------------------------------------------------------
// The special line forms
// ---------------------------------------------------------------------------

// A window's top: tops of files with FileOS 1 were measured 14 pixels higher.
void ProcessWindowTop(ConstStringRef key, int16_t& top) {
  // Example: a FileOS 1 file with OsciTop 40 reads as 40 + TopCorrection_SetupFile. A top of 0 is
  // left as it is, and a missing key keeps its default uncorrected.
  if (!Active()) return;
  const FoundCheck check;
  ProcessInt16_TextFile(key, top);
  if (Reading() && check.Found() && fileOS == ColonPathsOS_SetupFile && top != 0)
    top = int16_t(top + TopCorrection_SetupFile);
}

// A path: paths of files with FileOS 1 use ':' as separator.
void ProcessPath(ConstStringRef key, StringRef path) {
  if (!Active()) return;
  const FoundCheck check;
  ProcessString_TextFile(key, path);
  // Only a value found in a FileOS 1 file is changed, e.g. "Data:Setups" becomes "Data/Setups".
  // Writing converts nothing, since fileOS is 2 then.
  if (Reading() && check.Found() && fileOS == ColonPathsOS_SetupFile) {
    for (int32_t i = 0; i <= path.High && path.Chars[i] != 0; ++i)
      if (path.Chars[i] == ':') path.Chars[i] = '/';
  }
}

// left, bottom, right, top, font, size.
void ProcessWDescr(ConstStringRef key, WDescr& d, bool correctTop) {
  if (!Active()) return;
  // The six numbers go in the file's order, which differs from the struct's: top comes fourth.
  if (ToDisk_TextFile) {
    StartLine(key);
    const int16_t numbers[6] = {d.left, d.bottom, d.right, d.top, d.font, d.size};
    for (int32_t i = 0; i < 6; ++i) {
      if (i > 0) AppendSeparator();
      AppendInteger(numbers[i]);
    }
    WriteLine_TextFile();
    return;
  }
  int32_t pos = 0;
  if (!FindValue(key, pos)) return;
  // All six numbers must parse before any field changes, so a short or damaged line leaves the
  // descriptor whole and fails the pass with an encoding error.
  int32_t n[6] = {};
  for (int32_t& value : n) {
    if (!NextInteger(pos, value)) {
      EncodingError_TextFile(key);
      return;
    }
  }
  d.left = int16_t(n[0]);
  d.bottom = int16_t(n[1]);
  d.right = int16_t(n[2]);
  d.top = int16_t(n[3]);
  d.font = int16_t(n[4]);
  d.size = int16_t(n[5]);
  // Only NotebookWDescr asks for the top correction; FrameWDescr is read as stored.
  if (correctTop && fileOS == ColonPathsOS_SetupFile && d.top != 0)
    d.top = int16_t(d.top + TopCorrection_SetupFile);
}

// Four margins, two layout numbers, the frame and header flags.
void ProcessPrinterParams(ConstStringRef key, PrinterParams& p) {
  if (!Active()) return;
  if (ToDisk_TextFile) {
    StartLine(key);
    for (int32_t i = 0; i < 4; ++i) {
      if (i > 0) AppendSeparator();
      // Margins use 9 significant digits; the channel reals use 16.
      AppendReal(p.margins[i], MarginDigits);
    }
    for (int16_t layout : p.layout) {
      AppendSeparator();
      AppendInteger(layout);
    }
    AppendSeparator();
    AppendInteger(p.frame ? 1 : 0);
    AppendSeparator();
    AppendInteger(p.header ? 1 : 0);
    WriteLine_TextFile();
    return;
  }
  int32_t pos = 0;
  if (!FindValue(key, pos)) return;
  double margins[4] = {};
  int32_t n[4] = {};
  // Reads into locals first, as ProcessWDescr does, so a bad line changes no field.
  for (double& m : margins) {
    if (!NextReal(pos, m)) {
      EncodingError_TextFile(key);
      return;
    }
  }
  for (int32_t& value : n) {
    if (!NextInteger(pos, value)) {
      EncodingError_TextFile(key);
      return;
    }
  }
  for (int32_t i = 0; i < 4; ++i) p.margins[i] = margins[i];
  p.layout[0] = int16_t(n[0]);
  p.layout[1] = int16_t(n[1]);
  // Only 1 means TRUE; any other number, such as 2, reads as FALSE.
  p.frame = n[2] == 1;
  p.header = n[3] == 1;
}

// Control characters get names, so the line holds no raw tab or line break. NUL is written as
// empty quotes; any other character is written in quotes, so a comma becomes "," and a double
// quote becomes three quotes.
void AppendSeparatorToken(char c) {
  switch (c) {
    case 9: AppendText("HT"); break;
    case 10: AppendText("LF"); break;
    case 13: AppendText("CR"); break;
    case 0: AppendText("\"\""); break;
    default: {
      const char s[4] = {Quote, c, Quote, 0};
      AppendText(ConstStringRef(s, 3));
    }
  }
}

// Two character tokens: HT, LF, CR, "c", or "" for the NUL character.
void ProcessASCIISeparator(ConstStringRef key, char (&separator)[4]) {
  if (!Active()) return;
  if (ToDisk_TextFile) {
    StartLine(key);
    AppendSeparatorToken(separator[0]);
    AppendSeparator();
    AppendSeparatorToken(separator[1]);
    WriteLine_TextFile();
    return;
  }
  int32_t pos = 0;
  if (!FindValue(key, pos)) return;
  // Both separators start as blanks. A line that breaks off after the first token leaves the
  // second one a blank, besides failing the pass.
  Assign_Strings(separator, "  ");
  for (int32_t k = 0; k < 2; ++k) {
    // Before each token, one comma or one blank is stepped over, then any further blanks. After
    // the first token, this consumes the ", " written between the two.
    if (Line_TextFile[pos] == ',' || Line_TextFile[pos] == ' ') ++pos;
    while (Line_TextFile[pos] == ' ') ++pos;
    const char a = Line_TextFile[pos];
    // b and c are read only when the characters before them exist, so the scan stops at the
    // terminator.
    const char b = a == 0 ? char(0) : Line_TextFile[pos + 1];
    const char c = b == 0 ? char(0) : Line_TextFile[pos + 2];
    if (a == 'H' && b == 'T') {
      separator[k] = 9;
      pos += 2;
    } else if (a == 'L' && b == 'F') {
      separator[k] = 10;
      pos += 2;
    } else if (a == 'C' && b == 'R') {
      separator[k] = 13;
      pos += 2;
    } else if (a == Quote && b != 0 && c == Quote) {
      separator[k] = b;
      pos += 3;
    } else if (a == Quote && b == Quote) {
      separator[k] = 0;
      pos += 2;
    } else {
      QuoteNotFound_TextFile(key);
      return;
    }
  }
}

// The amplifier type (codes 0..10) or the interface (codes 0..4) by its name.
void ProcessNamedCode(ConstStringRef key, uint8_t& field, bool amplifier) {
  if (!Active()) return;
  char name[32] = {};
  if (ToDisk_TextFile) {
    // Writing looks up the code's name through the installed hook; for amplifiers, the hook also
    // receives AmplVersion.
    if (amplifier)
      Hook_ToAmplifierName_Amplifier(field, Settings_Setup.AmplVersion, StringRef(name));
    else
      Hook_ToInterfaceName_Amplifier(field, StringRef(name));
    StartLine(key);
    AppendQuoted(name);
    WriteLine_TextFile();
    return;
  }
  int32_t pos = 0;
  if (!FindValue(key, pos)) return;
  if (!NextString(key, pos, name)) return;
  // NameToAmplifier_SetupFile leaves NoAmplifier_Setup in the field when no code matches, and the
  // unknown name fails the whole pass.
  if (amplifier) {
    if (!NameToAmplifier_SetupFile(name, Settings_Setup.AmplVersion, field))
      KeyError(key, "\": Amplifier incorrect.");
    return;
  }
  // The interface defaults to NoInterface_SetupFile; the first code from 0 to
  // NoInterface_SetupFile whose name matches wins.
  field = NoInterface_SetupFile;
  for (int32_t code = 0; code <= NoInterface_SetupFile; ++code) {
    char known[32] = {};
    Hook_ToInterfaceName_Amplifier(code, StringRef(known));
    if (EqualCap_Strings(name, known)) {
      field = uint8_t(code);
      return;
    }
  }
  // No match fails the pass, and the field keeps NoInterface_SetupFile.
  KeyError(key, "\": ADBoard incorrect.");
}

void ProcessAmplifier(ConstStringRef key, uint8_t& field) { ProcessNamedCode(key, field, true); }
void ProcessADBoard(ConstStringRef key, uint8_t& field) { ProcessNamedCode(key, field, false); }

// name, unit, factor, offset, table in use, table file.
void ProcessDac(ConstStringRef key, DacChannelSetting& dac) {
  if (!Active()) return;
  if (ToDisk_TextFile) {
    StartLine(key);
    // Name and unit come first, then the reals, the flag and finally the table file, so lines that
    // end after the offset still read.
    AppendQuoted(dac.name);
    AppendSeparator();
    AppendQuoted(dac.unit);
    AppendSeparator();
    AppendReal(dac.factor, ChannelDigits);
    AppendSeparator();
    AppendReal(dac.offset, ChannelDigits);
    AppendSeparator();
    AppendInteger(dac.tableInUse);
    AppendSeparator();
    AppendQuoted(dac.tableFile);
    WriteLine_TextFile();
    return;
  }
  int32_t pos = 0;
  if (!FindValue(key, pos)) return;
  // Name and unit are read straight into the channel. The string reader reports its own errors, so
  // only the reals need EncodingError here.
  if (!NextString(key, pos, dac.name) || !NextString(key, pos, dac.unit)) return;
  if (!NextReal(pos, dac.factor) || !NextReal(pos, dac.offset)) {
    EncodingError_TextFile(key);
    return;
  }
  SkipBlanks(pos);
  // The line ends after the offset: the channel has no table.
  if (Line_TextFile[pos] == 0) {
    Clear_Strings(dac.tableFile);
    dac.tableInUse = 0;
    return;
  }
  int32_t inUse = 1;
  // A missing flag counts as in use when a table name follows it.
  if (Integer_EncodeNext(LineRef(), pos, inUse))
    SkipSeparator(pos);
  else
    inUse = 1;
  dac.tableInUse = uint8_t(inUse);
  int32_t quote = pos;
  while (Line_TextFile[quote] != 0 && Line_TextFile[quote] != Quote) ++quote;
  // No quoted table name follows the flag: the channel has no table, whatever the flag said.
  if (Line_TextFile[quote] != Quote) {
    Clear_Strings(dac.tableFile);
    dac.tableInUse = 0;
    return;
  }
  if (!NextString(key, pos, dac.tableFile)) return;
  // An empty name "" also turns the table off, so tableInUse ends up 1 only beside a non-empty
  // file name.
  if (dac.tableFile[0] == 0) dac.tableInUse = 0;
}

void ProcessIndexedDac(ConstStringRef name, DacChannelSetting& dac, int32_t channel) {
  char key[KeyCapacity_TextFile];
  // Keys are numbered from 1 here, whatever the index base: channel 0 is DacTheo1.
  FormKey(name, channel + 1, key);
  ProcessDac(key, dac);
}

// table file, name, unit, factor, offset, stored value, show, source.
void ProcessParam(ConstStringRef key, ParameterChannel& p) {
  if (!Active()) return;
  if (ToDisk_TextFile) {
    StartLine(key);
    AppendQuoted(p.tableFile);
    AppendSeparator();
    AppendQuoted(p.name);
    AppendSeparator();
    AppendQuoted(p.unit);
    AppendSeparator();
    AppendReal(p.factor, ChannelDigits);
    AppendSeparator();
    AppendReal(p.offset, ChannelDigits);
    AppendSeparator();
    AppendReal(p.storedValue, ChannelDigits);
    AppendSeparator();
    AppendInteger(p.show ? 1 : 0);
    AppendSeparator();
    AppendInteger(p.source);
    WriteLine_TextFile();
    return;
  }
  int32_t pos = 0;
  if (!FindValue(key, pos)) return;
  // The locals are sized like the fields, so the length limits are the fields' own, and nothing is
  // committed until the whole line has parsed.
  char tableFile[sizeof p.tableFile];
  char name[sizeof p.name];
  char unit[sizeof p.unit];
  if (!NextString(key, pos, tableFile) || !NextString(key, pos, name) ||
      !NextString(key, pos, unit))
    return;
  double factor = 0.0, offset = 0.0, stored = 0.0;
  int32_t show = 0, source = 0;
  if (!NextReal(pos, factor) || !NextReal(pos, offset) || !NextReal(pos, stored) ||
      !NextInteger(pos, show) || !NextInteger(pos, source)) {
    EncodingError_TextFile(key);
    return;
  }
  Assign_Strings(p.tableFile, tableFile);
  Assign_Strings(p.name, name);
  Assign_Strings(p.unit, unit);
  p.factor = factor;
  p.offset = offset;
  p.storedValue = stored;
  // The present value starts from the stored one; value itself is not written to the file.
  p.value = stored;
  // Only 1 shows the parameter; any other number hides it.
  p.show = show == 1;
  p.source = uint8_t(source);
}

void ProcessIndexedParam(ConstStringRef name, ParameterChannel& p, int32_t channel) {
  char key[KeyCapacity_TextFile];
  // AdcTheo keys run from AdcTheo1 for channel 0 to AdcTheo16 for channel 15.
  FormKey(name, channel + 1, key);
  ProcessParam(key, p);
}

// ---------------------------------------------------------------------------
// The blocks of the file
// ---------------------------------------------------------------------------

// The header keys; TRUE when no error occurred and none of the keys before
// FileOS was missing.
bool ProcessHeader(ConfigurationHeader& h) {
  // Header keys are processed into h, not into the record, so LoadHeader_SetupFile can inspect a
  // file without disturbing the settings.
  const int32_t missingBefore = ID_NotFound_TextFile;
  ProcessString_TextFile("CONFIGURATION", h.CONFIGURATION);
  if (ToDisk_TextFile) {
    char version[40];
    // The program version is written but not read back.
    Assign_Strings(version, TextVersion_StimBase);
    ProcessString_TextFile("ProgramVersion", version);
  }
  ProcessInt32_TextFile("FileVersion", h.FileVersion);
  ProcessInt32_TextFile("NextMBBufferSize", h.NextMBBufferSize);
  ProcessBool_TextFile("IsLittleEndian", h.IsLittleEndian);
  ProcessBool_TextFile("NeverStored", h.NeverStored);
  // Taken before FileOS, so a file without a FileOS line still counts as having a header; its
  // FileOS keeps the value h held before.
  const bool found = Active() && ID_NotFound_TextFile == missingBefore;
  ProcessNumberByte("FileOS", h.FileOS);
  return found && Active();
}

void HeaderFromSettings(ConfigurationHeader& h) {
  // memcpy copies all 16 bytes, including the terminator and any bytes after it.
  std::memcpy(h.CONFIGURATION, Settings_Setup.CONFIGURATION, sizeof h.CONFIGURATION);
  h.FileVersion = Settings_Setup.FileVersion;
  h.NextMBBufferSize = Settings_Setup.NextMBBufferSize;
  h.IsLittleEndian = Settings_Setup.IsLittleEndian;
  h.NeverStored = Settings_Setup.NeverStored;
  h.FileOS = Settings_Setup.FileOS;
}

void HeaderToSettings(const ConfigurationHeader& h) {
  std::memcpy(Settings_Setup.CONFIGURATION, h.CONFIGURATION, sizeof h.CONFIGURATION);
  Settings_Setup.FileVersion = h.FileVersion;
  Settings_Setup.NextMBBufferSize = h.NextMBBufferSize;
  Settings_Setup.IsLittleEndian = h.IsLittleEndian;
  Settings_Setup.NeverStored = h.NeverStored;
  Settings_Setup.FileOS = h.FileOS;
}

// The trace kinds of the trace assignment: "Trace Count" (0) to
// "S.W.Voltammetry" (11).
constexpr uint8_t LastTraceKind = 11;
constexpr int16_t MaxMultiChannels = 8;

// Calls each(slot, index) for the display slots a file holds: all 37 in current
// files; slots 0..16 and 33..36 under the indices 0..20 in old ones.
template <typename Each>
void ForEachSlot(Each each) {
  // Current files number slots 0..36 directly.
  if (!oldFile) {
    for (int32_t slot = 0; slot < DisplaySlots_Setup; ++slot) each(slot, slot);
    return;
  }
  // In an old file, slot 33 is index 17 and slot 36 is index 20; slots 17..32 are not processed
  // and keep their defaults.
  for (int32_t slot = 0; slot < OldSlotsLow; ++slot) each(slot, slot);
  for (int32_t slot = OldSlotsHighFirst; slot < DisplaySlots_Setup; ++slot)
    each(slot, slot - OldSlotsHighFirst + OldSlotsLow);
}

void ProcessLimitsAndColours(ConfigurationRecord& s) {
  // Each block processes its keys in call order; when writing, this order becomes the order of
  // lines in the file.
  ProcessInt16_TextFile("ShownTraces", s.ShownTraces);
  ProcessNumberByte("MaxStimTraces", s.MaxStimTraces);
  ProcessInt32_TextFile("NextMaxSamplePoints", s.NextMaxSamplePoints);
  ProcessInt32_TextFile("NextMaxStimPoints", s.NextMaxStimPoints);
  ProcessInt32_TextFile("MaxFileBytes", s.MaxFileBytes);
  ProcessBool_TextFile("StoreOnExit", s.StoreOnExit);
  ProcessBool_TextFile("VerifyExit", s.VerifyExit);
  ProcessBool_TextFile("BreakStore", s.BreakStore);
  ProcessColor("HardRGB", s.HardRGB);
  ProcessColor("BackRGB", s.BackRGB);
  ProcessColor("TextRGB", s.TextRGB);
  ProcessColor("TextLowRGB", s.TextLowRGB);
  ProcessColor("ButtonRGB", s.ButtonRGB);
  ProcessColor("SwitchOnRGB", s.SwitchOnRGB);
  ProcessColor("SwitchOffRGB", s.SwitchOffRGB);
  ProcessColor("WBackRGB", s.WBackRGB);
  ProcessColor("TermWBackRGB", s.TermWBackRGB);
  ProcessColor("OsciBackRGB", s.OsciBackRGB);
  ProcessColor("TreeIconRGB", s.TreeIconRGB);
  ProcessColor("TreeSelectRGB", s.TreeSelectRGB);
  ProcessColor("TreeLineRGB", s.TreeLineRGB);
  // Trace and dimmed colours alternate per slot: TraceRGB and DimmedTraceRGB of slot 0, then those
  // of slot 1, and so on.
  ForEachSlot([&](int32_t slot, int32_t index) {
    ProcessIndexedColor("TraceRGB", s.TraceRGB[slot], index);
    ProcessIndexedColor("DimmedTraceRGB", s.DimmedTraceRGB[slot], index);
  });
  ProcessColor("GridRGB", s.GridRGB);
  ProcessColor("FitRGB", s.FitRGB);
  // FrameWDescr takes no top correction; NotebookWDescr does.
  ProcessWDescr("FrameWDescr", s.FrameWDescr, false);
  ProcessWDescr("NotebookWDescr", s.NotebookWDescr, true);
  ProcessInt16_TextFile("DialogFont", s.DialogFont);
  ProcessInt16_TextFile("DialogFontSize", s.DialogFontSize);
}

void ProcessWindows(ConfigurationRecord& s) {
  ProcessInt16_TextFile("OsciLeft", s.OsciLeft);
  // Every window top goes through ProcessWindowTop, while lefts, widths and heights use the plain
  // form, so only tops are corrected for FileOS 1 files.
  ProcessWindowTop("OsciTop", s.OsciTop);
  ProcessInt16_TextFile("OsciWidth", s.OsciWidth);
  ProcessInt16_TextFile("OsciHeight", s.OsciHeight);
  ProcessBool_TextFile("OsciShow", s.OsciShow);
  ProcessInt16_TextFile("CtrlLeft", s.CtrlLeft);
  ProcessWindowTop("CtrlTop", s.CtrlTop);
  ProcessInt16_TextFile("CtrlWidth", s.CtrlWidth);
  ProcessInt16_TextFile("CtrlHeight", s.CtrlHeight);
  ProcessBool_TextFile("CtrlShow", s.CtrlShow);
  ProcessInt16_TextFile("ProtLeft", s.ProtLeft);
  ProcessWindowTop("ProtTop", s.ProtTop);
  ProcessInt16_TextFile("ProtWidth", s.ProtWidth);
  ProcessInt16_TextFile("ProtHeight", s.ProtHeight);
  ProcessInt16_TextFile("ProtListFont", s.ProtListFont);
  ProcessInt16_TextFile("ProtListFontSize", s.ProtListFontSize);
  ProcessBool_TextFile("ProtShow", s.ProtShow);
  ProcessInt16_TextFile("MarkerLeft", s.MarkerLeft);
  ProcessWindowTop("MarkerTop", s.MarkerTop);
  ProcessBool_TextFile("MarkerShow", s.MarkerShow);
  ProcessInt16_TextFile("SolChangerLeft", s.SolChangerLeft);
  ProcessWindowTop("SolChangerTop", s.SolChangerTop);
  ProcessBool_TextFile("SolChangerShow", s.SolChangerShow);
  ProcessInt16_TextFile("PgfLeft", s.PgfLeft);
  ProcessWindowTop("PgfTop", s.PgfTop);
  ProcessBool_TextFile("PgfShow", s.PgfShow);
  ProcessNumberByte("PgfViewKind", s.PgfViewKind);
  ProcessInt16_TextFile("SetupLeft", s.SetupLeft);
  ProcessWindowTop("SetupTop", s.SetupTop);
  ProcessInt16_TextFile("OnlineLeft", s.OnlineLeft);
  ProcessWindowTop("OnlineTop", s.OnlineTop);
  ProcessInt16_TextFile("OnlineFont", s.OnlineFont);
  ProcessInt16_TextFile("OnlineFontSize", s.OnlineFontSize);
  ProcessBool_TextFile("OnlineShow", s.OnlineShow);
  ProcessInt16_TextFile("Graph1Left", s.Graph1Left);
  ProcessWindowTop("Graph1Top", s.Graph1Top);
  ProcessInt16_TextFile("Graph1Width", s.Graph1Width);
  ProcessInt16_TextFile("Graph1Height", s.Graph1Height);
  ProcessBool_TextFile("Graph1Show", s.Graph1Show);
  ProcessInt16_TextFile("Graph2Left", s.Graph2Left);
  ProcessWindowTop("Graph2Top", s.Graph2Top);
  ProcessInt16_TextFile("Graph2Width", s.Graph2Width);
  ProcessInt16_TextFile("Graph2Height", s.Graph2Height);
  ProcessBool_TextFile("Graph2Show", s.Graph2Show);
  ProcessInt16_TextFile("IconLeft", s.IconLeft);
  ProcessWindowTop("IconTop", s.IconTop);
  ProcessInt16_TextFile("IconWidth", s.IconWidth);
  ProcessInt16_TextFile("IconHeight", s.IconHeight);
  ProcessBool_TextFile("IconShow", s.IconShow);
  ProcessInt16_TextFile("ShowParamLeft", s.ShowParamLeft);
  ProcessWindowTop("ShowParamTop", s.ShowParamTop);
  ProcessBool_TextFile("ShowParamShow", s.ShowParamShow);
  ProcessInt16_TextFile("IOParamLeft", s.IOParamLeft);
  ProcessWindowTop("IOParamTop", s.IOParamTop);
  ProcessBool_TextFile("IOParamShow", s.IOParamShow);
  ProcessInt16_TextFile("CalculatorLeft", s.CalculatorLeft);
  ProcessWindowTop("CalculatorTop", s.CalculatorTop);
  ProcessInt16_TextFile("CalculatorWidth", s.CalculatorWidth);
  ProcessBool_TextFile("CalculatorShow", s.CalculatorShow);
  ProcessInt16_TextFile("ParserLeft", s.ParserLeft);
  ProcessWindowTop("ParserTop", s.ParserTop);
  ProcessInt16_TextFile("ParserWidth", s.ParserWidth);
  ProcessNumberByte("ShowLevel", s.ShowLevel);
  ProcessInt16_TextFile("TreeLeft", s.TreeLeft);
  ProcessWindowTop("TreeTop", s.TreeTop);
  ProcessInt16_TextFile("TreeWidth", s.TreeWidth);
  ProcessInt16_TextFile("TreeHeight", s.TreeHeight);
  ProcessInt16_TextFile("TreeFont", s.TreeFont);
  ProcessInt16_TextFile("TreeFontSize", s.TreeFontSize);
  ProcessBool_TextFile("TreeShow", s.TreeShow);
  ProcessNumberByte("HighShow", s.HighShow);
  ProcessNumberByte("LowShow", s.LowShow);
  ProcessNumberByte("Tracing", s.Tracing);
  ProcessInt16_TextFile("LockInLeft", s.LockInLeft);
  ProcessWindowTop("LockInTop", s.LockInTop);
  ProcessBool_TextFile("LockInShow", s.LockInShow);
  ProcessInt16_TextFile("ChirpLeft", s.ChirpLeft);
  ProcessWindowTop("ChirpTop", s.ChirpTop);
  ProcessBool_TextFile("ChirpShow", s.ChirpShow);
  ProcessInt16_TextFile("PhotoLeft", s.PhotoLeft);
  ProcessWindowTop("PhotoTop", s.PhotoTop);
  ProcessInt16_TextFile("PhotoWidth", s.PhotoWidth);
  ProcessInt16_TextFile("PhotoHeight", s.PhotoHeight);
  ProcessBool_TextFile("PhotoShow", s.PhotoShow);
  ProcessInt16_TextFile("AmplLeft", s.AmplLeft);
  ProcessWindowTop("AmplTop", s.AmplTop);
  ProcessInt16_TextFile("AmplWidth", s.AmplWidth);
  ProcessInt16_TextFile("AmplHeight", s.AmplHeight);
  ProcessBool_TextFile("AmplShow", s.AmplShow);
  ProcessBool_TextFile("HideCompItems", s.HideCompItems);
  ProcessBool_TextFile("HideChargeItems", s.HideChargeItems);
  ProcessBool_TextFile("HideDensityItems", s.HideDensityItems);
}

void ProcessHardwareAndTestPulse(ConfigurationRecord& s) {
  // AmplVersion is read before the amplifiers because NameToAmplifier_SetupFile passes it to the
  // naming hook.
  ProcessChar_TextFile("AmplVersion", s.AmplVersion);
  // ActiveAmpl and OldAmpl are stored by name; an unknown name fails the pass.
  ProcessAmplifier("ActiveAmpl", s.ActiveAmpl);
  ProcessAmplifier("OldAmpl", s.OldAmpl);
  ProcessADBoard("ADBoard", s.ADBoard);
  {
    const FoundCheck check;
    ProcessNumberByte("ADBoardNo", s.ADBoardNo);
    // A found ADBoardNo above 5 becomes 3; a missing one keeps its default.
    if (Reading() && check.Found() && s.ADBoardNo > 5) s.ADBoardNo = 3;
  }
  ProcessInt16_TextFile("AmplBoards", s.AmplBoards);
  ProcessInt16_TextFile("AmplBoard2", s.AmplBoard2);
  ProcessInt16_TextFile("OldBoards", s.OldBoards);
  ProcessInt16_TextFile("OldBoards2", s.OldBoards2);
  ProcessBool_TextFile("Kova6Zededi", s.Kova6Zededi);
  ProcessInt16_TextFile("Probes", s.Probes);
  // Clamped just below, only after a successful read: -1 or 9 become 1, while 0 and 8 stay.
  ProcessInt16_TextFile("MultiChannels", s.MultiChannels);
  // Channels shown at once: 0 or 1 for one, at most 8; the expansion and the
  // display grid size their tables by it.
  if (Reading() && Active() && (s.MultiChannels < 0 || s.MultiChannels > MaxMultiChannels))
    s.MultiChannels = 1;
  // Sixteen range bytes, one per AD channel, in one line.
  ProcessByteArray_TextFile("AdcInputRanges", s.AdcInputRanges, AdcChannels_Setup);
  ProcessBool_TextFile("Elec3Mode", s.Elec3Mode);
  ProcessBool_TextFile("AutoFilter", s.AutoFilter);
  ProcessBool_TextFile("ZapOnCellOnly", s.ZapOnCellOnly);
  ProcessLongReal_TextFile("ZapDur", s.ZapDur);
  ProcessLongReal_TextFile("ZapAmpl", s.ZapAmpl);
  ProcessBool_TextFile("LockInOn", s.LockInOn);
  ProcessBool_TextFile("SpectroscopyOn", s.SpectroscopyOn);
  ProcessBool_TextFile("UseBundle", s.UseBundle);
  ProcessInt32_TextFile("NextExpNumber", s.NextExpNumber);
  ProcessInt16_TextFile("HoldOut", s.HoldOut);
  ProcessInt16_TextFile("CurrentIn", s.CurrentIn);
  ProcessInt16_TextFile("VoltageIn", s.VoltageIn);
  ProcessLongReal_TextFile("WindowScaling", s.WindowScaling);
  ProcessLongReal_TextFile("VCStimScale", s.VCStimScale);
  ProcessLongReal_TextFile("CCStimScale", s.CCStimScale);
  ProcessLongReal_TextFile("VmonInScale", s.VmonInScale);
  ProcessLongReal_TextFile("VCAmplitude", s.VCAmplitude);
  ProcessLongReal_TextFile("CCAmplitude", s.CCAmplitude);
  ProcessLongReal_TextFile("VCDuration", s.VCDuration);
  ProcessLongReal_TextFile("CCDuration", s.CCDuration);
  ProcessNumberByte("VCTestPulse", s.VCTestPulse);
  ProcessNumberByte("CCTestPulse", s.CCTestPulse);
  ProcessLongReal_TextFile("TestFilterFactor", s.TestFilterFactor);
  ProcessLongReal_TextFile("TestAmplitude", s.TestAmplitude);
  ProcessLongReal_TextFile("TestVScale", s.TestVScale);
  ProcessLongReal_TextFile("TestVOffset", s.TestVOffset);
  ProcessLongReal_TextFile("TestTrigAmplitude", s.TestTrigAmplitude);
  ProcessInt16_TextFile("TestTrigChannel", s.TestTrigChannel);
  ProcessInt16_TextFile("TestTrigBit", s.TestTrigBit);
  ProcessNumberByte("TestTrigMode", s.TestTrigMode);
  ProcessNumberByte("TestTrace", s.TestTrace);
  ProcessNumberByte("OldTestPulseMode", s.OldTestPulseMode);
  ProcessBool_TextFile("TestNoise", s.TestNoise);
  ProcessBool_TextFile("TestScalingEnabled", s.TestScalingEnabled);
  ProcessBool_TextFile("TestOverlay", s.TestOverlay);
  ProcessBool_TextFile("OneDigBit", s.OneDigBit);
  ProcessChar_TextFile("LastK5", s.LastK5);
  ProcessBool_TextFile("WasKova5N", s.WasKova5N);
  ProcessBool_TextFile("BackgroundEnabled", s.BackgroundEnabled);
}

void ProcessOptions(ConfigurationRecord& s) {
  ProcessBool_TextFile("ScientUnits", s.ScientUnits);
  ProcessBool_TextFile("TermIOClear", s.TermIOClear);
  ProcessBool_TextFile("TermWasVisible", s.TermWasVisible);
  ProcessBool_TextFile("AskForData", s.AskForData);
  ProcessNumberByte("FileFlush", s.FileFlush);
  ProcessBool_TextFile("NotebookAutoStore", s.NotebookAutoStore);
  ProcessBool_TextFile("GrayBackTrace", s.GrayBackTrace);
  ProcessBool_TextFile("AutoShow", s.AutoShow);
  ProcessBool_TextFile("ZeroLine", s.ZeroLine);
  ProcessBool_TextFile("FreezeZeroLine", s.FreezeZeroLine);
  ProcessBool_TextFile("OverlayTraces", s.OverlayTraces);
  ProcessBool_TextFile("OverlaySweeps", s.OverlaySweeps);
  ProcessBool_TextFile("OverlayAll", s.OverlayAll);
  ProcessBool_TextFile("OverlayPages", s.OverlayPages);
  ProcessNumberByte("ExportTime", s.ExportTime);
  ProcessBool_TextFile("ShowLeak", s.ShowLeak);
  ProcessBool_TextFile("SubtractLeak", s.SubtractLeak);
  ProcessBool_TextFile("SubtractZero", s.SubtractZero);
  ProcessBool_TextFile("AutoYScaling", s.AutoYScaling);
  ProcessBool_TextFile("ShowTreeInfo", s.ShowTreeInfo);
  ProcessBool_TextFile("WriteEvents", s.WriteEvents);
  ProcessBool_TextFile("FixedXWidth", s.FixedXWidth);
  ProcessBool_TextFile("FixedYScale", s.FixedYScale);
  ProcessBool_TextFile("SubRefSeries", s.SubRefSeries);
  ProcessBool_TextFile("SubTBuffers", s.SubTBuffers);
  ProcessBool_TextFile("SECM", s.SECM);
  ProcessInt32_TextFile("NotebookLength", s.NotebookLength);
  // The separator uses its own token form rather than a plain string, so tab and line-break
  // separators fit in a line.
  ProcessASCIISeparator("ASCIISeparator", s.ASCIISeparator);
  ProcessBool_TextFile("ASCIIHeaders", s.ASCIIHeaders);
  ProcessNumberByte("LineEndMode", s.LineEndMode);
  ProcessNumberByte("ExportTarget", s.ExportTarget);
  ProcessBool_TextFile("ExportSweep", s.ExportSweep);
  ProcessNumberByte("ExportOnline", s.ExportOnline);
  ProcessBool_TextFile("ExportStimulus", s.ExportStimulus);
  ProcessNumberByte("IgorOS", s.IgorOS);
  ProcessBool_TextFile("IgorGraph", s.IgorGraph);
  ProcessNumberByte("IgorMode", s.IgorMode);
  ProcessBool_TextFile("IgorLayout", s.IgorLayout);
  ProcessBool_TextFile("IgorOneGraph", s.IgorOneGraph);
  ProcessInt16_TextFile("ExpTrace1", s.ExpTrace1);
  ProcessInt16_TextFile("ExpTrace2", s.ExpTrace2);
  ProcessNumberByte("PgfPictMode", s.PgfPictMode);
  ProcessNumberByte("PgfGridMode", s.PgfGridMode);
  ProcessNumberByte("GridMode", s.GridMode);
  ProcessInt16_TextFile("GridXdigits", s.GridXdigits);
  ProcessInt16_TextFile("GridYdigits", s.GridYdigits);
  ProcessInt16_TextFile("NotebookDigits", s.NotebookDigits);
  ProcessInt16_TextFile("TimerDigits", s.TimerDigits);
  // A set of 0..15, written in the text layer's set form.
  ProcessSet16_TextFile("Graph3D", s.Graph3D);
  ProcessLongReal_TextFile("GraphdX", s.GraphdX);
  ProcessLongReal_TextFile("GraphdY", s.GraphdY);
  ProcessLongReal_TextFile("StartTime", s.StartTime);
  ProcessLongReal_TextFile("EndTime", s.EndTime);
  ProcessLongReal_TextFile("FixedXmin", s.FixedXmin);
  ProcessLongReal_TextFile("FixedXmax", s.FixedXmax);
}

void ProcessDisplaySlots(ConfigurationRecord& s) {
  ForEachSlot([&](int32_t slot, int32_t index) {
    // Each slot's ten values are processed together before the next slot's.
    ProcessIndexedLongReal_TextFile("FixedYmin", s.FixedYmin[slot], index);
    ProcessIndexedLongReal_TextFile("FixedYmax", s.FixedYmax[slot], index);
    ProcessIndexedLongReal_TextFile("DispGain", s.DispGain[slot], index);
    ProcessIndexedLongReal_TextFile("DispOffset", s.DispOffset[slot], index);
    ProcessIndexedLongReal_TextFile("AutoGain", s.AutoGain[slot], index);
    ProcessIndexedLongReal_TextFile("AutoOffset", s.AutoOffset[slot], index);
    ProcessIndexedLongReal_TextFile("DigBandwidth", s.DigBandwidth[slot], index);
    ProcessIndexedSet16_TextFile("DrawKind", s.DrawKind[slot], index);
    ProcessIndexedInt16_TextFile("TcEnumerator", s.TcEnumerator[slot], index);
    ProcessIndexedNumberByte("TcKind", s.TcKind[slot], index);
  });
  // A slot's trace kind and instance index the trace-kind lists and the
  // acquisition's tables: a kind the program does not know, or an instance
  // beyond the 32 any kind has, gives the slot its plain trace number back.
  if (Reading() && Active()) {
    // Only slots 1..32 have their trace kind checked. Slot 5 with kind 14 becomes kind 0 with
    // enumerator 4; slot 5 with kind 3 and enumerator 40 gets enumerator 0.
    for (int32_t slot = 1; slot <= 32; ++slot) {
      if (s.TcKind[slot] > LastTraceKind) {
        s.TcKind[slot] = 0;
        s.TcEnumerator[slot] = int16_t(slot - 1);
      } else if (s.TcEnumerator[slot] < 0 || s.TcEnumerator[slot] > 31) {
        s.TcEnumerator[slot] = int16_t(s.TcKind[slot] == 0 ? slot - 1 : 0);
      }
    }
  }
  // Automatic scaling never leaves a gain of 0 behind in the trace slots.
  if (Reading() && Active()) {
    // Slots 0..32 are checked; a gain of 0 read from the file becomes 1.
    for (int32_t slot = 0; slot <= 32; ++slot)
      if (s.AutoGain[slot] == 0.0) s.AutoGain[slot] = 1.0;
  }
  // Four TBufScale bytes, which are not slot values, processed after the slots.
  for (int32_t i = 0; i < 4; ++i) ProcessIndexedNumberByte("TBufScale", s.TBufScale[i], i);
}

void ProcessAnalysisAndPaths(ConfigurationRecord& s) {
  ProcessInt32_TextFile("OnlineSweeps", s.OnlineSweeps);
  ProcessInt32_TextFile("OnlineResults", s.OnlineResults);
  ProcessBool_TextFile("OnlineExtend", s.OnlineExtend);
  ProcessInt32_TextFile("OnlineMaxSwp", s.OnlineMaxSwp);
  ProcessInt16_TextFile("ActiveMethodIndex", s.ActiveMethodIndex);
  ProcessInt16_TextFile("MethodScrollOffset", s.MethodScrollOffset);
  ProcessNumberByte("BatchCommKind", s.BatchCommKind);
  ProcessNumberByte("BatchCommAddresses", s.BatchCommAddresses);
  ProcessNumberByte("BatchCommTarget", s.BatchCommTarget);
  ProcessBool_TextFile("BatchCommNoWrite", s.BatchCommNoWrite);
  ProcessBool_TextFile("BatchCommSync", s.BatchCommSync);
  ProcessBool_TextFile("BatchCommPolling", s.BatchCommPolling);
  // Paths go through ProcessPath for the ':' conversion; SerialString, Username and SolBaseFile
  // use the plain string form and are not converted.
  ProcessPath("CommonPath", s.CommonPath);
  ProcessPath("DataFile", s.DataFile);
  ProcessPath("PgfFile", s.PgfFile);
  ProcessPath("OnlineFile", s.OnlineFile);
  ProcessPath("ProtocolFile", s.ProtocolFile);
  ProcessPath("BatchCommPath", s.BatchCommPath);
  ProcessPath("EquationsFile", s.EquationsFile);
  ProcessPath("DiaFilesPath", s.DiaFilesPath);
  ProcessPath("TempPath", s.TempPath);
}

void ProcessIOControls(ConfigurationRecord& s) {
  ProcessSet16_TextFile("ShowAdcs", s.ShowAdcs);
  ProcessBool_TextFile("ShowDigIn", s.ShowDigIn);
  ProcessBool_TextFile("ShowDigOut", s.ShowDigOut);
  ProcessBool_TextFile("HideCtrlPGF", s.HideCtrlPGF);
  ProcessBool_TextFile("HideCtrlProt", s.HideCtrlProt);
  ProcessBool_TextFile("ShowAmplState", s.ShowAmplState);
  ProcessBool_TextFile("ShowCapTrack", s.ShowCapTrack);
  ProcessBool_TextFile("ShowCSlow2", s.ShowCSlow2);
  ProcessInt16_TextFile("FixedProtocols", s.FixedProtocols);
  ProcessInt16_TextFile("AmplProtocols", s.AmplProtocols);
  // Only upper bounds are applied: 50 fixed protocols become 39, and 30 amplifier protocols become
  // 24.
  if (Reading() && Active()) {
    // The control window has room for no more.
    if (s.FixedProtocols > 39) s.FixedProtocols = 39;
    if (s.AmplProtocols > 24) s.AmplProtocols = 24;
  }
  ProcessInt16_TextFile("ShownValues", s.ShownValues);
  ProcessInt16_TextFile("ShownListValues", s.ShownListValues);
  ProcessBool_TextFile("ShowDacs", s.ShowDacs);
  ProcessNumberByte("PhotoKind", s.PhotoKind);
  ProcessNumberByte("ImagingKind", s.ImagingKind);
  ProcessNumberByte("SerialOn", s.SerialOn);
  ProcessBool_TextFile("SerialWrite", s.SerialWrite);
  ProcessString_TextFile("SerialString", s.SerialString);
  // The serial dialog's own keys follow in both directions, but not after an error.
  if (Active()) Hook_ProcessSettings_SerialDialog();
}

void ProcessChannels(ConfigurationRecord& s) {
  // Eight DA lines, sixteen AD lines, then the fifteen named parameters, each as one composite
  // line.
  for (int32_t i = 0; i < DacChannels_Setup; ++i) ProcessIndexedDac("DacTheo", s.DacTheo[i], i);
  for (int32_t i = 0; i < AdcChannels_Setup; ++i) ProcessIndexedParam("AdcTheo", s.AdcTheo[i], i);
  ProcessParam("IGain", s.IGain);
  ProcessParam("CSlow", s.CSlow);
  ProcessParam("RSeries", s.RSeries);
  ProcessParam("GLeak", s.GLeak);
  ProcessParam("CellPotential", s.CellPotential);
  ProcessParam("Temperature", s.Temperature);
  ProcessParam("RsValue", s.RsValue);
  ProcessParam("PipettePressure", s.PipettePressure);
  ProcessParam("RMSNoise", s.RMSNoise);
  ProcessParam("PipetteResistance", s.PipetteResistance);
  ProcessParam("SealResistance", s.SealResistance);
  ProcessParam("Bandwidth", s.Bandwidth);
  ProcessParam("LockInExtPhase", s.LockInExtPhase);
  ProcessParam("UserParam1", s.UserParam1);
  ProcessParam("UserParam2", s.UserParam2);
}

void ProcessUserAndNames(ConfigurationRecord& s) {
  ProcessString_TextFile("Username", s.Username);
  // One composite line; the printer font and font size are not part of it.
  ProcessPrinterParams("PrinterParams", s.PrinterParams);
  ProcessInt16_TextFile("GraphsPerPage", s.GraphsPerPage);
  for (int32_t i = 0; i < 8; ++i) ProcessIndexedString_TextFile("TestSeries", s.TestSeries[i], i);
  ProcessString_TextFile("StartProtocol", s.StartProtocol);
  ProcessString_TextFile("NameDescr", s.NameDescr);
  ProcessBool_TextFile("AutoName", s.AutoName);
  // Old files hold 16 values and names; the rest keep their defaults.
  const int32_t values = oldFile ? OldValues : Values;
  for (int32_t i = 0; i < values; ++i) ProcessIndexedLongReal_TextFile("Value", s.Value[i], i);
  for (int32_t i = 0; i < values; ++i) {
    ProcessIndexedString_TextFile("ValueName", s.ValueName[i], i);
    // A name read as empty gets a default numbered from 1, as Hook_UpdateValue_IOControls numbers
    // values: index 4 becomes Value-5.
    if (Reading() && Active() && s.ValueName[i][0] == 0) {
      Assign_Strings(s.ValueName[i], "Value-");
      Integer_Decode(i + 1, s.ValueName[i], 0);
    }
  }
}

void ProcessSolutionsAndRest(ConfigurationRecord& s) {
  ProcessInt16_TextFile("SolLeft", s.SolLeft);
  ProcessWindowTop("SolTop", s.SolTop);
  ProcessNumberByte("ShowSol", s.ShowSol);
  ProcessBool_TextFile("SolBaseOn", s.SolBaseOn);
  ProcessString_TextFile("SolBaseFile", s.SolBaseFile);
  ProcessNumberByte("SoundMode", s.SoundMode);
  for (int32_t i = 0; i < 8; ++i) {
    ProcessIndexedInt32_TextFile("IntSols", s.IntSols[i], i);
    ProcessIndexedInt32_TextFile("ExtSols", s.ExtSols[i], i);
  }
  ProcessNumberByte("AmplWindMode", s.AmplWindMode);
  ProcessBool_TextFile("ClearComment", s.ClearComment);
  ProcessBool_TextFile("WipeAtStart", s.WipeAtStart);
  ProcessBool_TextFile("TBufFullTrace", s.TBufFullTrace);
  ProcessLongReal_TextFile("MinWaitTime", s.MinWaitTime);
  ProcessLongReal_TextFile("ScrollRate", s.ScrollRate);
  // All 256 switch bytes in one line.
  ProcessByteArray_TextFile("WindowSwitch", s.WindowSwitch, int32_t(sizeof s.WindowSwitch));
  ProcessNumberByte("OnlineControl", s.OnlineControl);
  ProcessBool_TextFile("CompressVectors", s.CompressVectors);
  // Checked after the switches were read, so both entries are set even when the old file held
  // them: the control window's entry 78 gets 3 and the oscilloscope's entry 79 gets 0.
  if (Reading() && Active() && s.FileVersion < WindowSwitchBefore_SetupFile) {
    // Older files did not know the control window's and the oscilloscope's entries.
    s.WindowSwitch[79] = 0;
    s.WindowSwitch[78] = 3;
  }
  for (int32_t i = 0; i < 24; ++i)
    ProcessIndexedString_TextFile("AmplProtName", s.AmplProtName[i], i);
  for (int32_t i = 0; i < 4; ++i)
    ProcessIndexedString_TextFile("TBufEquation", s.TBufEquation[i], i);
  for (int32_t i = 0; i < 4; ++i) {
    ProcessIndexedLongReal_TextFile("TBufFactor", s.TBufFactor[i], i);
    ProcessIndexedLongReal_TextFile("TBufOffset", s.TBufOffset[i], i);
  }
  // Only the potentiostat program lets the user choose; the others fix it.
  if (ProgramKind_StimBase == KindPotentiostat_StimBase)
    ProcessBool_TextFile("ShowPgfLeaks", s.ShowPgfLeaks);
  else
    s.ShowPgfLeaks = ProgramKind_StimBase == KindPatchClamp_StimBase ||
                     ProgramKind_StimBase == KindAnalysis_StimBase;
}

bool ProcessMain() {
  ConfigurationRecord& s = Settings_Setup;
  // Old files number indexed keys from 1; the base is set before the pass's first indexed key.
  if (oldFile) IndexBase_TextFile = 1;
  // The blocks run in this order in both directions, so a store writes the lines in the same
  // order.
  ProcessLimitsAndColours(s);
  ProcessWindows(s);
  ProcessHardwareAndTestPulse(s);
  ProcessOptions(s);
  ProcessDisplaySlots(s);
  ProcessAnalysisAndPaths(s);
  ProcessIOControls(s);
  ProcessChannels(s);
  ProcessUserAndNames(s);
  ProcessSolutionsAndRest(s);
  // FALSE when any block recorded an error.
  return Active();
}

// The blocks of the modules that own settings of their own, in file order; the
// first that fails ends the pass.
bool ProcessModuleBlocks(bool toDisk) {
  // Each entry takes the direction. Hooks that no module installed are NoBlock and pass without a
  // line.
  const ProcessSettingsProc_SetupFile blocks[] = {
      Hook_ProcessSettings_ShowPulsed, Hook_ProcessSettings_Photometry,
      Hook_ProcessSettings_LockIn,     Hook_ProcessSettings_Chirp,
      Hook_ProcessSettings_SolChanger, ProcessSettings_Curvane,
      Hook_ProcessSettings_Amplifier,  ProcessSettings_SECMProcs};
  for (ProcessSettingsProc_SetupFile block : blocks) {
    // A block that returns FALSE ends the pass, even if it recorded no error number.
    if (!Active() || !block(toDisk)) return false;
  }
  return Active();
}

// Equal sums pass; outside GLP mode a stored 0 (a configuration stored as a
// default one) and a file from a machine of the other byte order pass as well.
bool VerifyCRC(uint32_t stored, uint32_t computed) {
  // Example: outside GLP mode, a stored 0 passes whatever was computed, and so does a file whose
  // header IsLittleEndian differs from this machine's; in GLP mode, only equal sums pass.
  if (stored == computed) return true;
  if (!State_StimBase.GLPMode &&
      (stored == 0 || Settings_Setup.IsLittleEndian != IsLittleEndian()))
    return true;
  // A mismatch fails the pass with a format error and this text, which Read_SetupFile shows
  // through LoadErrorAlert.
  ErrorNumber_TextFile = FormatError_TextFile;
  Assign_Strings(ErrorDescr_TextFile, "CRC error in Configuration file.");
  return false;
}

bool ProcessChecksum(bool toDisk) {
  // Outside GLP mode, the tell-tale file StoreDef.On makes a store write a CRC of 0, which
  // VerifyCRC accepts on reading.
  if (toDisk && !State_StimBase.GLPMode && Exists_TellTaleFile("StoreDef.On")) {
    uint32_t zero = 0;
    Settings_Setup.CRC = 0;
    ProcessCard32_TextFile("CRC", zero);
    return Active();
  }
  uint32_t stored = 0;
  uint32_t computed = 0;
  // The text layer yields two sums, the one in the file's CRC line and the one it computed; only
  // reading compares them.
  if (!ProcessCRC_TextFile(stored, computed)) return false;
  // The record keeps the stored sum in either direction.
  Settings_Setup.CRC = stored;
  if (!toDisk) return VerifyCRC(stored, computed);
  return true;
}

// One pass over the whole file in either direction.
bool Process(ByteFile& file, bool toDisk) {
  // Readies the text layer for this file and direction; every later call of the pass depends on
  // it.
  InitVariables_TextFile(file, toDisk);
  // Some two thousand short lines: written one by one they cost a system
  // call each.
  if (toDisk) GatherLines_TextFile(true);
  Clear_Strings(ErrorDescr_TextFile);  // no message of an earlier pass shows up as this one's
  // Both directions start at the file's first byte. A seek failure gives the pass the file
  // system's result and message.
  if (!SetPosition_IOBytes(file, 0, 0)) {
    ErrorNumber_TextFile = Result_IOBase;
    Message_IOFiles(Result_IOBase, ErrorDescr_TextFile);
    return false;
  }
  ConfigurationHeader header;
  // The header round-trips through a copy: writing takes it from the record, and reading puts the
  // file's values back, even when a header key turned out missing.
  HeaderFromSettings(header);
  const bool headerFound = ProcessHeader(header);
  HeaderToSettings(header);
  // A missing header key ends the pass even while Active() is still TRUE, and Read_SetupFile then
  // reports a failed load.
  if (!headerFound) return false;
  // Writing needs no repairs, so fileOS is 2 then; reading takes the file's value.
  fileOS = toDisk ? uint8_t(2) : Settings_Setup.FileOS;
  // Decided after the header, so FileVersion is the file's own.
  oldFile = !toDisk && Settings_Setup.FileVersion < OneBasedBefore_SetupFile;
  if (!ProcessMain()) return false;
  if (!ProcessModuleBlocks(toDisk)) return false;
  // The GLP bytes are carried as hex text after all module blocks.
  ProcessBinhex_TextFile("GLPParams", Settings_Setup.GLPParams, GLPBytes);
  if (!Active()) return false;
  // The checksum line is the pass's last step.
  return ProcessChecksum(toDisk) && Active();
}

// The first bytes of the file, which tell a text configuration from the old
// binary one; FALSE with the file's result when the file is shorter.
bool ReadFirstBytes(ByteFile& file, char (&bytes)[HeaderBytes]) {
  if (!SetPosition_IOBytes(file, 0, 0)) return false;
  // 28 bytes are requested. A shorter file makes Read_IOBytes fail with Result_IOBase telling why,
  // which ReadHeader_SetupFile checks for end of file.
  int32_t count = HeaderBytes;
  return Read_IOBytes(file, count, bytes);
}

void NotAConfigurationAlert(ConstStringRef name) {
  char fileName[256] = {};
  // The message names only the file's last part; RefusalAlert then adds the full path.
  ExtractNameFromPath_IOBase(name, fileName);
  char message[320];
  Assign_Strings(message, "File \"");
  Concat_Strings(message, fileName);
  Concat_Strings(message, "\" is not a correct Configuration file!");
  RefusalAlert(message, name);
}

bool HoldsKeyword(const char (&bytes)[HeaderBytes]) {
  static constexpr char keyword[] = "CONFIGURATION";
  constexpr int32_t length = int32_t(sizeof keyword) - 1;
  // The 13-character keyword is looked for at offsets 0 to 3 of the 16-byte name field.
  for (int32_t i = 0; i + length <= NameBytes; ++i)
    if (std::memcmp(bytes + i, keyword, std::size_t(length)) == 0) return true;
  return false;
}

}  // namespace

// Modules install their block functions here; until then, each hook passes without writing or
// reading.
ProcessSettingsProc_SetupFile Hook_ProcessSettings_ShowPulsed = NoBlock;
ProcessSettingsProc_SetupFile Hook_ProcessSettings_Photometry = NoBlock;
ProcessSettingsProc_SetupFile Hook_ProcessSettings_LockIn = NoBlock;
ProcessSettingsProc_SetupFile Hook_ProcessSettings_Chirp = NoBlock;
ProcessSettingsProc_SetupFile Hook_ProcessSettings_SolChanger = NoBlock;
ProcessSettingsProc_SetupFile Hook_ProcessSettings_Amplifier = NoBlock;
void (*Hook_ProcessSettings_SerialDialog)() = NoSerialBlock;
// ---------------------------------------------------------------------------
// Default names of the amplifier interface
// ---------------------------------------------------------------------------

void AmplifierName_SetupFile(int32_t type, char /*version*/, StringRef name) {
  // Codes without a name, such as 0, 2 and any above 8, give "Undefined"; this default ignores the
  // version.
  const char* text = "Undefined";
  switch (type) {
    case 1: text = "Zento51_USB"; break;
    case 3: text = "Zento70_USB"; break;
    case 4: text = "Zento70"; break;
    case 5: text = "Zento80_Remote"; break;
    case 6: text = "Zento80_Local"; break;
    case 7: text = "Zento25"; break;
    case 8: text = "Zento24"; break;
    default: break;
  }
  Assign_Strings(name, Text(text));
}

// A code without a name of its own is written as having no interface, so that
// the file always reads back.
void InterfaceName_SetupFile(int32_t board, StringRef name) {
  // Codes 0..3 have names; 4 and any other code, negatives included, become "No AD-Board".
  static const char* const names[] = {"Brio-2", "Brio-3", "Tavi 900", "Tavi 4+4", "No AD-Board"};
  Assign_Strings(name, Text(board >= 0 && board <= 3 ? names[board] : names[4]));
}


// Default naming hooks. Writing and reading both go through whichever hooks are installed, so the
// two directions use the same names.
AmplifierNameProc_SetupFile Hook_ToAmplifierName_Amplifier = AmplifierName_SetupFile;
InterfaceNameProc_SetupFile Hook_ToInterfaceName_Amplifier = InterfaceName_SetupFile;

bool NameToAmplifier_SetupFile(ConstStringRef name, char version, uint8_t& type) {
  // Tries each code from 0 up to below AmplifierCodes_SetupFile, and the first match wins; with
  // the default names, "Undefined" matches code 0. No match leaves NoAmplifier_Setup and returns
  // FALSE.
  type = NoAmplifier_Setup;
  for (int32_t code = 0; code < AmplifierCodes_SetupFile; ++code) {
    char known[32] = {};
    Hook_ToAmplifierName_Amplifier(code, version, StringRef(known));
    if (EqualCap_Strings(name, known)) {
      type = uint8_t(code);
      return true;
    }
  }
  return false;
}

bool LoadHeader_SetupFile(ByteFile& file, ConfigurationHeader& header) {
  // Cleared, so the fields start from zero rather than from the caller's leftovers.
  header = ConfigurationHeader{};
  // Sets the text layer up for reading only; Settings_Setup, fileOS and oldFile are not touched.
  InitVariables_TextFile(file, false);
  if (!SetPosition_IOBytes(file, 0, 0)) {
    ErrorNumber_TextFile = Result_IOBase;
    Message_IOFiles(Result_IOBase, ErrorDescr_TextFile);
    return false;
  }
  return ProcessHeader(header);
}

bool ReadHeader_SetupFile(ConstStringRef name, ByteFile& file, ConfigurationHeader& header,
                          bool report) {
  // Raw bytes come first: a text file shows the keyword here, while a binary file shows its name
  // field.
  char bytes[HeaderBytes] = {};
  if (!ReadFirstBytes(file, bytes)) {
    // A file too short to hold any header is no configuration at all, and is
    // named as such; only a real read failure is an I/O error.
    if (report && Result_IOBase == EndOfFile_IOBase) {
      NotAConfigurationAlert(name);
    } else if (report) {
      ReadErrorAlert("Error reading Configuration Header", name);
    }
    return false;
  }
  const bool text = HoldsKeyword(bytes);
  char writer[NameBytes + 1] = {};
  if (text) {
    if (!LoadHeader_SetupFile(file, header)) {
      if (report) LoadErrorAlert(name);
      return false;
    }
    // For a text file, the program name is the CONFIGURATION value; for a binary file, it is the
    // first 16 raw bytes. Either way, writer keeps its terminator.
    std::memcpy(writer, header.CONFIGURATION, NameBytes);
  } else {
    std::memcpy(writer, bytes, NameBytes);
  }
  // Equal names: a text file is accepted, and a binary file of this program is refused with a
  // conversion hint. A file with any other name, text or binary, is no configuration.
  if (Equal_Strings(writer, ProgramName_StimBase)) {
    if (text) return true;
    if (report)
      RefusalAlert("This is an old binary Configuration file. It can be converted with version 2x40!", name);
    return false;
  }
  if (report) NotAConfigurationAlert(name);
  return false;
}

bool Read_SetupFile(ConstStringRef name, ByteFile& file, bool& changed) {
  // changed stays FALSE while only the header is checked, so a file refused at that stage leaves
  // the settings untouched.
  changed = false;
  ConfigurationHeader header;
  if (!ReadHeader_SetupFile(name, file, header, true)) return false;
  if (!SetPosition_IOBytes(file, 0, 0)) {
    ReadErrorAlert("Error reading Configuration File", name);
    return false;
  }
  // Defaults are loaded before the pass, so keys missing from the file keep their defaults; from
  // here on, the record is changed whatever follows.
  InitSettings_SetupProcs(false);
  changed = true;
  // A damaged line, an unknown amplifier or interface, or a checksum that does
  // not match: the file is refused rather than taken in part, so the caller
  // starts from the defaults and never mistakes it for a good configuration.
  if (!Process(file, false)) {
    LoadErrorAlert(name);
    return false;
  }
  // Missing keys are accepted with a terminal note such as "Configuration file successfully
  // loaded, 3 new parameter(s) added." In GLP mode, the file is refused instead.
  if (ID_NotFound_TextFile > 0) {
    if (State_StimBase.GLPMode) {
      LoadErrorAlert(name);
      return false;
    }
    // 96 characters hold the two fixed texts and the count.
    char line[96];
    Assign_Strings(line, "Configuration file successfully loaded, ");
    Integer_Decode(ID_NotFound_TextFile, line, 0);
    Concat_Strings(line, " new parameter(s) added.");
    WriteLine_TermIO(line);
  }
  return true;
}

bool Save_SetupFile(ByteFile& file) {
  // The pass writes through the line gathering that Process switches on for a store.
  const bool processed = Process(file, true);
  // A pass that ended early leaves in the file what it had written.
  GatherLines_TextFile(false);
  if (processed) return true;
  ErrorAlert("Error saving Configuration:");
  return false;
}

bool SaveFile_SetupFile(ConstStringRef name) {
  ByteFile file{};
  // OpenForWriting_TextFile creates the file; on failure, nothing has been written.
  if (!OpenForWriting_TextFile(name, file)) {
    IOErrorAlert("Error creating Configuration File");
    return false;
  }
  const bool written = Save_SetupFile(file);
  // The pass result is handed to FinishWriting_TextFile, which can still fail after a good pass;
  // only then is the creation error shown, since a failed pass has already shown its own.
  if (!FinishWriting_TextFile(file, written)) {
    if (written) IOErrorAlert("Error creating Configuration File");
    // A pass that failed gives its caller the reason too: a file system's
    // code (a full disk), or an I/O error for a pass that ended without one.
    // A failure without a code would pass for a store left out on purpose.
    if (!written && Result_IOBase == NoError_IOBase)
      Result_IOBase = int16_t(ErrorNumber_TextFile < FormatError_TextFile ? ErrorNumber_TextFile : IOError_SysFiles);
    return false;
  }
  return written;
}
