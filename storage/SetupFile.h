#pragma once
#include <cstdint>

#include "runtime/Strings.h"
#include "storage/IOBase.h"
#include "storage/Setup.h"

// The configuration file ".set": Settings_Setup as a key/value text file with a
// header, the main block, the blocks of the modules that own settings of their
// own, the calibration validity block and the checksum line; recognising such a
// file, reading it into the record and writing the record out.

// The header lines: the first fields of the configuration record, which is
// all a file that is only being inspected is read into.
struct ConfigurationHeader {
  char CONFIGURATION[16];
  int32_t FileVersion;
  int32_t NextMBBufferSize;
  bool IsLittleEndian;
  bool NeverStored;
  uint8_t FileOS;
};

// Configuration versions whose files are read differently.
constexpr int32_t OneBasedBefore_SetupFile = 932;      // older: indexed keys count from 1
constexpr int32_t WindowSwitchBefore_SetupFile = 938;  // older: window-switch entries 78, 79 reset
constexpr uint8_t ColonPathsOS_SetupFile = 1;          // FileOS of ':' paths and shifted tops
constexpr int16_t TopCorrection_SetupFile = 14;
constexpr uint8_t NoInterface_SetupFile = 4;           // ADBoard "No AD-Board"
constexpr int32_t AmplifierCodes_SetupFile = 11;       // type codes 0..10 have names

// The blocks that later modules own are written and read by their own
// procedures, which those modules install when they initialise; a block whose
// module is not there writes and reads nothing. Each answers FALSE when the
// text file layer holds an error, which ends the pass.
using ProcessSettingsProc_SetupFile = bool (*)(bool toDisk);
extern ProcessSettingsProc_SetupFile Hook_ProcessSettings_ShowPulsed;
extern ProcessSettingsProc_SetupFile Hook_ProcessSettings_Photometry;
extern ProcessSettingsProc_SetupFile Hook_ProcessSettings_LockIn;
extern ProcessSettingsProc_SetupFile Hook_ProcessSettings_Chirp;
extern ProcessSettingsProc_SetupFile Hook_ProcessSettings_SolChanger;
extern ProcessSettingsProc_SetupFile Hook_ProcessSettings_Amplifier;
// The serial port block inside the main block, after "SerialString"; it takes
// its direction from ToDisk_TextFile.
extern void (*Hook_ProcessSettings_SerialDialog)();

// The model name of an amplifier type code and the name of an AD/DA interface
// code, as the amplifier interface gives them. The defaults give the names of
// the potentiostat program: 1 "Zento51_USB", 3 "Zento70_USB", 4 "Zento70",
// 5 "Zento80_Remote", 6 "Zento80_Local", 7 "Zento25", 8 "Zento24", any other
// "Undefined"; 0 "Brio-2", 1 "Brio-3", 2 "Tavi 900", 3 "Tavi 4+4", 4 and any
// other "No AD-Board".
using AmplifierNameProc_SetupFile = void (*)(int32_t type, char version, StringRef name);
using InterfaceNameProc_SetupFile = void (*)(int32_t board, StringRef name);
extern AmplifierNameProc_SetupFile Hook_ToAmplifierName_Amplifier;
extern InterfaceNameProc_SetupFile Hook_ToInterfaceName_Amplifier;
// The names above, which the hooks give until the amplifier module installs its own.
void AmplifierName_SetupFile(int32_t type, char version, StringRef name);
void InterfaceName_SetupFile(int32_t board, StringRef name);

// Reads an open configuration file (name: its path, for messages) into
// Settings_Setup. changed becomes TRUE once the record has been reset to the
// defaults for reading. FALSE, after a message, when the file is not a
// configuration, when a line is damaged or the checksum does not match, or
// when keys are missing in GLP mode; the record then holds what was read
// before the fault, so the caller sets the defaults again.
bool Read_SetupFile(ConstStringRef name, ByteFile& file, bool& changed);
// Writes Settings_Setup to a file opened for reading and writing; FALSE after
// an error, which it has reported.
bool Save_SetupFile(ByteFile& file);
// Writes Settings_Setup as the file name: the lines go to a new file beside it,
// which replaces name only once it is complete and on disk, so a failed save
// leaves the old file as it was. FALSE after an error, which it has reported.
bool SaveFile_SetupFile(ConstStringRef name);
// Clears the header and reads only the header lines into it; TRUE when the keys
// before FileOS were found without error.
bool LoadHeader_SetupFile(ByteFile& file, ConfigurationHeader& header);
// Recognises a configuration file of this program; with report FALSE it shows
// no message.
bool ReadHeader_SetupFile(ConstStringRef name, ByteFile& file, ConfigurationHeader& header,
                          bool report);
// The amplifier type whose name equals name, letter case ignored, trying the
// codes 0 to 10 in turn; type is 10 and the result FALSE when none matches.
bool NameToAmplifier_SetupFile(ConstStringRef name, char version, uint8_t& type);
