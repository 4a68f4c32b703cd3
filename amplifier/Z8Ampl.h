#pragma once
#include <cstdint>

#include "daq/SerialPort.h"
#include "potentiostat/ZentoTypes.h"
#include "runtime/Strings.h"

// The Zento 80 family (Zento 80, 81, 89, 91, 99), the potentiostats driven
// over a serial line instead of register words: the ASCII commands, a queue
// of commands whose replies are matched in order, a 1 s reply time-out, the
// polling that keeps the window in step with the instrument, start-up with
// the check for life, the reset, the current ranges with the booster, and
// the model names. Amplifier type 5 is the instrument under remote control
// (settings sent, state polled), type 6 under local control (state polled
// and mirrored only). The front panel of the Zento 70 keeps the state.

constexpr int32_t QueueLength_Z8Ampl = 128;
// At most this many characters are on the line unanswered.
constexpr int32_t MaxOutstanding_Z8Ampl = 16;
// The polling adds a query only while at most this many are outstanding.
constexpr int32_t PollOutstanding_Z8Ampl = 7;
constexpr double ReplyTimeout_Z8Ampl = 1.0;  // s

// The open serial port (1..8), 0 when none.
extern uint8_t ThePort_Z8Ampl;
// 19200 baud, stop-bit code 0, parity code 0, eight data bits, no handshake.
extern SerialPortConfig PortSettings_Z8Ampl;
// Commands queued and not yet sent, each followed by CR.
extern char CommandsWaiting_Z8Ampl[QueueLength_Z8Ampl];
// Commands sent and not yet answered, in sending order.
extern char CommandsSent_Z8Ampl[QueueLength_Z8Ampl];
// Characters received and not yet consumed.
extern char InputBuffer_Z8Ampl[QueueLength_Z8Ampl];
// The last query the polling queued; empty after a reset or a flush.
extern char LastGetCommand_Z8Ampl[8];
// When the oldest sent command must be answered (time base seconds); 0 when
// nothing is outstanding.
extern double Timeout_Z8Ampl;
extern bool WaitingForCurrentRange_Z8Ampl;
extern char ErrorMessage_Z8Ampl[128];

// ---- What the driver calls of the modules above it ----

// The amplifier interface's refresh of the ADC and DAC scalings.
extern void (*Hook_UpdateAdcAndDacValues_Amplifier)();
// The potentiostat window and the amplifier menu.
extern void (*Hook_ResetOsciTitle_PotDialog)();
extern void (*Hook_UpdateCellModes_PotDialog)();
extern void (*Hook_ActivateAmplMode_PotDialog)();
extern void (*Hook_ResyncCurrentRange_PotDialog)();
extern void (*Hook_UpdateInfo_PotMenus)();
// The window items the replies change, redrawn by the window.
enum class Z8Item : int32_t { ControlBandwidth, CurrentFilter, Overload, ExternalInput, RangeList };
extern void (*Hook_RedrawItem_PotDialog)(Z8Item item);
// The value of the window's current-range list, and the text of its first
// entry (the booster's range).
extern void (*Hook_SetRangeListValue_PotDialog)(int32_t value);
extern void (*Hook_SetBoosterEntry_PotDialog)(ConstStringRef text);
// The configuration's serial port dialog keeps its hands off a reserved port.
extern void (*Hook_ReservePort_SerialDialog)(int32_t port);
extern void (*Hook_ReleasePort_SerialDialog)(int32_t port);

// ---- Exported operations ----

// No port, buffers empty, no time-out, not waiting; the port dialog's module.
void InitModule_Z8Ampl();
// Opens the port (asking for one when none is stored), proves that the
// instrument answers, initialises the AD/DA interface and resets with the
// serial number. FALSE when the user gave up.
bool InitAndCheckForLife_Z8Ampl(bool atStartup);
// Once every model is initialised: local control gets the default state and a
// flush; remote control a reset with serial number while the interface is closed.
void FinishInitialization_Z8Ampl();
void Reset_Z8Ampl();
// One communication pass with polling (from the idle monitor).
void PeriodicTask_Z8Ampl();
// The setters of the window; nothing unless the instrument is under remote
// control (type 5), and FALSE then. FALSE too for a value without a command
// and when the command queue is full (the notebook says so).
bool SetCellMode_Z8Ampl(int32_t mode);
bool SetControlBandwidth_Z8Ampl(int32_t bandwidth);
bool SetAmplMode_Z8Ampl(int32_t mode);
bool SetCurrBandwidth_Z8Ampl(double frequency);
bool SetExternalInput_Z8Ampl(int32_t state);
bool SetCurrentRange_Z8Ampl(int32_t range);
bool IsWaitingForCurrentRange_Z8Ampl();
// Shows the state's range in the window's range list (0..7 as 2..9, the
// booster ranges as 0) while the window is open.
void UpdateIRange_Z8Ampl();
// TRUE for the version letters 'B' and 'D', whose lowest range is 1.
bool GetBoosterRange_Z8Ampl();
void VersionToName_Z8Ampl(StringRef name);
void Shutdown_Z8Ampl();

// ---- The steps of the algorithms (the port dialog and the tests use them) ----

// Appends command + CR to the waiting commands. A command that does not fit
// is refused (FALSE) with a notebook alert, never dropped unseen.
bool AppendCommand_Z8Ampl(ConstStringRef command);
// One pass: read, join, consume replies, send (polling when poll).
void ProcessCommunication_Z8Ampl(bool poll);
// Received characters into the input buffer, with a reply's letter and its
// data joined ("K", CR, "3", CR becomes "K3", CR).
void ReceiveText_Z8Ampl(ConstStringRef text);
// Consumes the complete replies of the input buffer, applying each.
void ConsumeReplies_Z8Ampl();
// Waits 0.1 s and flushes the port; empties the received and sent buffers.
void Flush_Z8Ampl();
bool OpenPort_Z8Ampl();
void ClosePort_Z8Ampl();
// The model name of a version letter.
void LetterToName_Z8Ampl(char letter, StringRef name);
// Applies a range: the model's lowest range, the booster, the gain and the
// current input's scaling.
void SetNewCurrRange_Z8Ampl(int32_t range);
// The state's range gain (V/A).
double RangeGain_Z8Ampl(int32_t range);
