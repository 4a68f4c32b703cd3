/*
 * Derives default calibration file names from the connected serial, the active board and the
 * selector position, parses scale and C-fast images into the active records, and turns a failed
 * check into a message. LoadCalibrationFiles_K5Init tries scale names in a fixed order through the
 * caller's loader. Only after a scale file passes does it derive the C-fast name from the scale
 * name found, in the same form. Results go to ScaleFileName_K5Init, CFastFileName_K5Init, the
 * loaded marks and Error_K5Error.
 */
#include <cstring>

#include "patchclamp/K5Auto.h"
#include "patchclamp/K5Base.h"
#include "patchclamp/K5Error.h"
#include "patchclamp/K5Init.h"
#include "patchclamp/K5Panel.h"
#include "patchclamp/K5Scale.h"
#include "patchclamp/K5ScaleFiles.h"
#include "patchclamp/K5Types.h"
#include "runtime/Decode.h"

namespace {

// Characters up to and including the last ':', '\' or '/'.
int32_t FolderLength(ConstStringRef name)
{
  const int32_t length = Length_Strings(name);
  // Scans backwards so the last separator wins: for C:\cal\SCALE-1.KOV the backslash at index 6
  // gives 7, and a name with no separator gives 0.
  for (int32_t i = length - 1; i >= 0; --i)
    if (name.Chars[i] == ':' || name.Chars[i] == '\\' || name.Chars[i] == '/') return i + 1;
  return 0;
}

// Keeps the folder of name and replaces its file part: with serial 123456 the stem SCALE becomes
// SCALE-123456, or SC123456 in short form, and with no serial just the stem; D:\k5\old.KOV turns
// into D:\k5\SCALE-123456.KOV for board 0 at selector position 1.
void Build(StringRef name, const char* stem, bool shortForm, bool ext)
{
  char folder[256] = {};
  Substring_Strings(folder, name, 0, FolderLength(name));
  char file[64] = {};
  if (SerialNumber_K5Base[0] == 0) {
    Assign_Strings(file, ConstStringRef(stem, 15));
  } else {
    if (shortForm) {
      const char two[3] = {stem[0], stem[1], 0};
      Assign_Strings(file, two);
    } else {
      Assign_Strings(file, ConstStringRef(stem, 15));
      Concat_Strings(file, "-");
    }
    Concat_Strings(file, SerialNumber_K5Base);
  }
  if (ext) Concat_Strings(file, "_Ext");
  Assign_Strings(name, folder);
  Concat_Strings(name, file);
  AppendFileExtension_K5Init(name);
}

}  // namespace

void AppendFileExtension_K5Init(StringRef name)
{
  const K5State& s = State_K5Types;
  const bool multi = K5Boards_K5Base >= 2 && !EmulateKova5N_K5Base;
  // Only when the second rack reports its own serial, different from the first, is the board
  // mapped through GetBoardToSet_K5Panel before numbering.
  const bool ownSerials = SecondRackBoards_K5Base > 0 && SerialNumber2_K5Base[0] != 0 &&
                          std::strcmp(SerialNumber1_K5Base, SerialNumber2_K5Base) != 0;
  const int32_t board = ownSerials ? GetBoardToSet_K5Panel(s.ActiveBoard) : s.ActiveBoard;
  // Board numbers are written one-based, so board 2 gets .KO3. Board 0, a single board or Kova5N
  // emulation gives .KOV. Board 1 at selector position 2 ends as .KO2_2.
  if (!multi || board == 0) {
    Concat_Strings(name, ".KOV");
  } else {
    char number[8] = {};
    Integer_Decode(board + 1, number, 0);
    Concat_Strings(name, ".KO");
    Concat_Strings(name, number);
  }
  if (s.SelectorPosition > 1) {
    char number[8] = {};
    Integer_Decode(s.SelectorPosition, number, 0);
    Concat_Strings(name, "_");
    Concat_Strings(name, number);
  }
}

void DefaultScaleName_K5Init(StringRef name, bool shortForm)
{
  Build(name, "SCALE", shortForm, State_K5Types.VrefX2 || ForceVrefX2_K5Base);
}

void DefaultCFastName_K5Init(StringRef cfastName, ConstStringRef scaleName, bool shortForm)
{
  const int32_t scaleFolder = FolderLength(scaleName);
  const int32_t scaleLength = Length_Strings(scaleName);
  // A scale name that is empty or ends in a separator has no file part to copy, so the C-fast name
  // is built from scratch.
  if (scaleLength <= scaleFolder) {
    Build(cfastName, "CFAST", shortForm, false);
    return;
  }
  char file[256] = {};
  Substring_Strings(file, scaleName, scaleFolder, scaleLength - scaleFolder);
  // SC becomes CF, and in long form SCALE becomes CFAST, so SC123456.KOV maps to CF123456.KOV;
  // other names are copied unchanged.
  if (file[0] == 'S' && file[1] == 'C') {
    file[0] = 'C';
    file[1] = 'F';
    if (!shortForm && std::strncmp(file + 2, "ALE", 3) == 0) std::memcpy(file + 2, "AST", 3);
  }
  // A hit such as position 12 in CFAST-123456_EXT.KOV cuts the name to CFAST-123456, and the
  // current board's extension is appended afresh.
  const int32_t ext = SearchCap_Strings(file, "_EXT", 1);
  if (ext > 0) {
    file[ext] = 0;
    AppendFileExtension_K5Init(file);
  }
  // The C-fast file sits beside the scale file unless its own name says otherwise.
  char folder[256] = {};
  if (FolderLength(cfastName) > 0)
    Substring_Strings(folder, cfastName, 0, FolderLength(cfastName));
  else
    Substring_Strings(folder, scaleName, 0, scaleFolder);
  Assign_Strings(cfastName, folder);
  Concat_Strings(cfastName, file);
}

bool CheckScaleFile_K5Init(const uint8_t* address, int32_t length)
{
  // Defaults come first, so a rejected file leaves the default records in place; the state is sent
  // to the hardware either way.
  LoadDefaults_K5Scale();
  GetDefaultState_K5Panel();
  Initialized_K5Base = true;
  char fileSerial[16] = {};
  char fileLetter = 0;
  K5ScaleRecord read;
  const bool ok = FileToScale_K5ScaleFiles(address, length, read, int32_t(sizeof read), SerialNumber_K5Base,
                                           BoardVersion_K5Base, fileSerial, fileLetter);
  if (ok) {
    Scale_K5Scale = read;
    if (SerialNumber_K5Base[0] != 0) Assign_Strings(Scale_K5Scale.SerialNumber, SerialNumber_K5Base);
    ScaleFileLoaded_K5Init = true;
  }
  InitHardware_K5Init();
  return ok;
}

bool CheckCFastFile_K5Init(const uint8_t* address, int32_t length)
{
  CFastFileLoaded_K5Init =
      FileToCFast_K5ScaleFiles(address, length, CFastTable_K5Auto, int32_t(sizeof CFastTable_K5Auto));
  return CFastFileLoaded_K5Init;
}

void ConflictError_K5Init(ConstStringRef kind, ConstStringRef fileSerial, char fileLetter, StringRef message)
{
  char text[256] = {};
  const char fileL[2] = {fileLetter, 0};
  const char ownL[2] = {BoardVersion_K5Base, 0};
  // The text follows the number the parser left. 9 and 10 show both the file's and the connected
  // serial or letter, 16 and 17 say the image is not of this kind, and 30 and 31 report CRC and
  // age. Any other number is printed, e.g. 12 with SCALE gives Unexpected error: 12 (SCALE).
  switch (Error_K5Error) {
    case 0: Assign_Strings(text, "Error not defined (\"no error\"."); break;
    case 9:
      Assign_Strings(text, "The Serial No (");
      Concat_Strings(text, fileSerial);
      Concat_Strings(text, ") in this ");
      Concat_Strings(text, kind);
      Concat_Strings(text, " file does not match the connected Kova5 (");
      Concat_Strings(text, SerialNumber_K5Base);
      Concat_Strings(text, ")!");
      break;
    case 10:
      Assign_Strings(text, "The board version (");
      Concat_Strings(text, fileL);
      Concat_Strings(text, ") in this ");
      Concat_Strings(text, kind);
      Concat_Strings(text, " file does not match the connected Kova5 (");
      Concat_Strings(text, ownL);
      Concat_Strings(text, ")!");
      break;
    case 15: Assign_Strings(text, "Code error (block too small)."); break;
    case 16:
    case 17:
      Assign_Strings(text, "This is not a ");
      Concat_Strings(text, kind);
      Concat_Strings(text, Error_K5Error == 16 ? ConstStringRef(" file (file length mismatch).")
                                               : ConstStringRef(" file (wrong file ID)."));
      break;
    case 30:
      Assign_Strings(text, "CRC value of ");
      Concat_Strings(text, kind);
      Concat_Strings(text, " file is incorrect.");
      break;
    case 31:
      Assign_Strings(text, "date of ");
      Concat_Strings(text, kind);
      Concat_Strings(text, " file is too old.");
      break;
    default: {
      char number[8] = {};
      Integer_Decode(Error_K5Error, number, 0);
      Assign_Strings(text, "Unexpected error: ");
      Concat_Strings(text, number);
      Concat_Strings(text, " (");
      Concat_Strings(text, kind);
      Concat_Strings(text, ").");
      break;
    }
  }
  Assign_Strings(message, text);
}

uint8_t LoadCalibrationFiles_K5Init(LoaderProc_K5Init scaleLoader, LoaderProc_K5Init cfastLoader,
                                    StringRef message)
{
  Clear_Strings(message);
  if (scaleLoader == nullptr) {
    Assign_Strings(message, "fatal error (LoadScaleProc=NIL)");
    return Error_K5Error = 29;
  }
  struct Attempt {
    bool keepFolder, shortForm, locate;
  };
  // Order: the stored name's folder in long, then short form; no folder in long and short form;
  // last, long form with the loader asked to locate. The first two are skipped when no name is
  // stored.
  const Attempt attempts[] = {{true, false, false}, {true, true, false},  {false, false, false},
                              {false, true, false}, {false, false, true}};
  const bool named = ScaleFileName_K5Init[0] != 0;
  uint8_t error = 3;
  bool shortForm = false;
  for (const Attempt& a : attempts) {
    if (a.keepFolder && !named) continue;
    char name[256] = {};
    if (a.keepFolder) Assign_Strings(name, ScaleFileName_K5Init);
    DefaultScaleName_K5Init(name, a.shortForm);
    uint8_t* address = nullptr;
    int32_t length = 0;
    // A non-zero answer means not found, and the next attempt runs.
    if (scaleLoader(StringRef(name, 255), address, length, a.locate) != 0) continue;
    // The form that found the scale file is kept, so the C-fast name uses the same form.
    shortForm = a.shortForm;
    // Stored before the check, so the name stays recorded even when the file is rejected.
    Assign_Strings(ScaleFileName_K5Init, name);
    if (address == nullptr) {
      Error_K5Error = 29;
      ErrorText_K5Init(message);
      return 29;
    }
    if (!CheckScaleFile_K5Init(address, length)) {
      // The image is parsed again into a scratch record only to get the file's own serial and
      // letter for the message.
      char fileSerial[16] = {};
      char fileLetter = 0;
      K5ScaleRecord probe;
      FileToScale_K5ScaleFiles(address, length, probe, int32_t(sizeof probe), SerialNumber_K5Base,
                               BoardVersion_K5Base, fileSerial, fileLetter);
      ConflictError_K5Init("SCALE", fileSerial, fileLetter, message);
      return Error_K5Error;
    }
    error = 0;
    break;
  }
  if (error != 0) {
    Assign_Strings(message, "No SCALE file loaded.");
    return Error_K5Error = 3;
  }
  Assign_Strings(State_K5Types.CalibDate, Scale_K5Scale.CalibDate);
  if (cfastLoader == nullptr) {
    Assign_Strings(message, "fatal error (LoadCFastProc=NIL)");
    return Error_K5Error = 29;
  }
  DefaultCFastName_K5Init(CFastFileName_K5Init, ScaleFileName_K5Init, shortForm);
  uint8_t* address = nullptr;
  int32_t length = 0;
  if (cfastLoader(StringRef(CFastFileName_K5Init, 255), address, length, false) != 0) {
    Assign_Strings(message, "No CFAST file loaded.");
    return Error_K5Error = 4;
  }
  // A missing image sets 29 and reaches the message's default case, giving Unexpected error: 29
  // (CFAST).; a failed check keeps the parser's number.
  if (address == nullptr || !CheckCFastFile_K5Init(address, length)) {
    if (address == nullptr) Error_K5Error = 29;
    ConflictError_K5Init("CFAST", "", 0, message);
    return Error_K5Error;
  }
  return 0;
}
