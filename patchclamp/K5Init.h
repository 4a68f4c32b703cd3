#pragma once
#include <cstdint>

#include "runtime/Strings.h"

// Bringing the amplifier engine up on its interface: the calibration
// bookkeeping (file names, loaded marks, the buffer shared by file reading
// and EEPROM record transfers) and the engine's error texts.

constexpr int32_t FileBufferSize_K5Init = 10240;

extern char ScaleFileName_K5Init[256];
extern char CFastFileName_K5Init[256];
extern bool ScaleFileLoaded_K5Init;
extern bool CFastFileLoaded_K5Init;
extern uint8_t FileBuffer_K5Init[FileBufferSize_K5Init];

// The loader procedures of the calibration files: 0 when a file was read
// (its image at address, length bytes), non-zero when not.
using LoaderProc_K5Init = int32_t (*)(StringRef name, uint8_t*& address, int32_t& length, bool locate);

// Appends the text of Error_K5Error.
void ErrorText_K5Init(StringRef text);

void InitAllModules_K5Init();

// Calibration file names: "SCALE-nnnnnn" (short "SCnnnnnn"), "_Ext" with the
// doubled reference, ".KOV" or ".KOn" for board n, "_p" for selector position
// p above 1; the folder part of the name is kept.
void DefaultScaleName_K5Init(StringRef name, bool shortForm);
void DefaultCFastName_K5Init(StringRef cfastName, ConstStringRef scaleName, bool shortForm);
void AppendFileExtension_K5Init(StringRef name);
// A scale or C-fast file image into the active records; the state is sent after.
bool CheckScaleFile_K5Init(const uint8_t* address, int32_t length);
bool CheckCFastFile_K5Init(const uint8_t* address, int32_t length);
// The message for the engine's error after a failed file check.
void ConflictError_K5Init(ConstStringRef kind, ConstStringRef fileSerial, char fileLetter, StringRef message);
// The lookup of the scale and C-fast files at initialisation; the engine's
// error (0, 3, 4, 29 or a check's error) and the message of a failure.
uint8_t LoadCalibrationFiles_K5Init(LoaderProc_K5Init scaleLoader, LoaderProc_K5Init cfastLoader,
                                    StringRef message);
// The check for life; the last error number (0 = success). message gets
// "Kova5 initialized." or the first failure's message.
uint8_t DoInitializeAndCheckForLife_K5Init(StringRef message, uint8_t& firstError, uint8_t& lastError,
                                           uint8_t kind, bool onlyActiveBoard, bool allowSecondRack,
                                           bool detectRell5, bool loadCalibration, LoaderProc_K5Init scaleLoader,
                                           LoaderProc_K5Init cfastLoader);
// The check for life with Rell5 detection, the amplifier's name put into the
// message, and the initialisation finished with the detected values.
uint8_t InitializeAndCheckForLife_K5Init(StringRef message, uint8_t& firstError, uint8_t& lastError, uint8_t kind,
                                         bool onlyActiveBoard, bool allowSecondRack, bool loadCalibration,
                                         LoaderProc_K5Init scaleLoader, LoaderProc_K5Init cfastLoader);
void ReplaceAmplType_K5Init(StringRef message);
void FinishInitialization_K5Init(bool force, char letter, int32_t rack1Boards, int32_t rack2Boards);
void Shutdown_K5Init();
bool MuxGainResponding_K5Init();
bool MuxGainOK_K5Init();
bool TestClipping_K5Init();
// The board after board, selected, with its state sent; beyond the known
// boards a second rack is probed. 8 ends the walk (Error_K5Error 27 when a
// board could not be selected).
uint8_t ActivateNextBoard_K5Init(uint8_t board);
// Sends the whole state with the timed range switch suspended.
void InitHardware_K5Init();

// Board version and identity.
bool GetVersion_K5Init();
bool ReadFromEEPROM_K5Init(StringRef text, char& letter, bool& read);
bool KnownVersion_K5Init(char letter);
bool BoardVersionToHardwareVersion_K5Init(char letter, uint16_t& hardwareVersion);
void ForceState_K5Init(uint16_t hardwareVersion, char letter);
// The rack's own identity: a Tavi 900's serial from the interface or its
// extension EEPROM's version string, a Tavi 4+4 unit's serial with its
// board letter; failures go to the interface's error text when report.
bool ReadExtEEPROM_K5Init(StringRef text, bool secondRack, bool report);
// The identity above, kept in ExtEEPROMVersion1/2_K5Base.
bool IsTaviBoard_K5Init(bool secondRack, bool report);
// The AD board's default letter (used when no version can be read).
char DefaultLetter_K5Init(uint8_t adBoard);
