#pragma once
#include <cstdint>

#include "runtime/Strings.h"

// The batch link: a controlling program and this one talk through two files
// in a shared folder ("K5Batch.In", "K5Batch.Out"), in blocks of lines headed
// by a signature line ("-" while written, "+" once complete, and an 8-digit
// block number). This module is the transport (roles, modes, regions of up to
// four connections, reply stack, heartbeat, logs), the link's own commands,
// and the argument readers and reply starters every command handler uses.

constexpr int32_t LineChars_BatchComm = 10240;        // a line buffer; lines hold at most 10,239 characters
constexpr int32_t RegionSize_BatchComm = 1048576;     // bytes of one connection's region
constexpr int32_t MaxConnections_BatchComm = 4;
constexpr int32_t MaxBlockNumber_BatchComm = 99999996;

constexpr uint8_t ErrorNone_BatchComm = 0;
constexpr uint8_t ErrorSyntax_BatchComm = 1;
constexpr uint8_t ErrorRange_BatchComm = 2;
constexpr uint8_t ErrorNotFound_BatchComm = 3;
constexpr uint8_t ErrorIO_BatchComm = 4;

// The current line, as read (at most 10,239 characters).
extern char InputString_BatchComm[LineChars_BatchComm];
// The reply line being built; empty means no reply.
extern char OutputString_BatchComm[LineChars_BatchComm];
// The command word of the current line (with its trailing blank when the
// command takes arguments) and its length.
extern char Command_BatchComm[LineChars_BatchComm];
extern int32_t CommandLength_BatchComm;
// Read position in the current line; every argument reader starts there.
extern int32_t InIndex_BatchComm;
// Error of the current line: 0 none, 1 syntax, 2 range, 3 not found, 4 I/O.
extern uint8_t Error_BatchComm;
// Status and traffic lines go to the notebook.
extern bool WriteToTermIO_BatchComm;
// The two file names; bare names until the interpreter puts a folder in front.
extern char InFile_BatchComm[256];
extern char OutFile_BatchComm[256];

// --- Transport ---------------------------------------------------------------

using CommandProc_BatchComm = bool (*)();
using Proc_BatchComm = void (*)();

// Program start: file names without folder, poll interval 0.1 s, logging on,
// nothing open. Installs this module's hooks.
void InitModule_BatchComm();
// Opens the link: TRUE when both files are open and the "Started" block is
// written. connections 1..4, index the receiver's connection 0..3.
bool Startup_BatchComm(bool sender, bool polling, int32_t connections, int32_t index);
// One main-loop step; looks at the files at most once per poll interval.
// TRUE when a connection step completed its block or a retried start-up
// succeeded.
bool Process_BatchComm(CommandProc_BatchComm command, Proc_BatchComm shutdown, Proc_BatchComm end);
// Closes the link for good (peers get "Terminated") and drops the reply stack.
void Shutdown_BatchComm();
// Sends one line outside an answer: queued on the connection's reply stack in
// polling mode (replace drops queued lines with the same first word), a block
// of its own in bidirectional mode.
void WriteToOutFile_BatchComm(ConstStringRef text, bool replace, int32_t connection);
void DeleteFiles_BatchComm();
// A receiver that was started before its controller made the in-file and
// waits for it (the link looks for it once a second).
bool WaitingForInFile_BatchComm();
// A block of the other side is there and not yet run (or one is under way):
// looked at without running anything.
bool BlockWaiting_BatchComm();
// The last start found the link on its folder held by another program (one
// program serves each role and connection of a folder): the link stays off
// and none of its files is touched.
bool HeldElsewhere_BatchComm();
bool GetSender_BatchComm();
bool GetPolling_BatchComm();
// A slave missed more than 6 answers since the start or the last "SetSleep ".
bool GetTimeout_BatchComm();
// The time (GetTime_RealTime) at which the link next wants a pass; the idle
// loop sleeps no longer than that. A huge value when the link is off.
double NextDeadline_BatchComm();
// The link runs (both files open).
bool IsOpen_BatchComm();

// --- Lines, arguments and replies ----------------------------------------------

// Takes a new line: InputString_BatchComm := line, the reply emptied, the
// error cleared, the command word read. FALSE when the line has no command
// word (blanks only).
bool GetCommand_BatchComm(ConstStringRef line);
// The command word is exactly length characters long and equals word.
bool IsCommand_BatchComm(int32_t length, ConstStringRef word);
// The command word has at least length characters and begins with prefix;
// InIndex_BatchComm then points just behind the prefix.
bool IsIndexedCommand_BatchComm(int32_t length, ConstStringRef prefix);
// length characters at InIndex_BatchComm equal text; then InIndex moves past.
bool IsNext_BatchComm(int32_t length, ConstStringRef text);
// The next argument (blank or comma separated, or between double quotes; "="
// ends and belongs to an argument). Holds at most buffer.High characters.
bool GetNextString_BatchComm(StringRef buffer, int32_t& length);
// The next argument as a whole number in min..max (syntax or range error
// otherwise); FALSE at once when an error is already set.
bool GetNextNumber_BatchComm(int32_t& value, int32_t min, int32_t max);
// The next argument as a real number, SI magnitude letters allowed.
bool GetNextReal_BatchComm(double& value);
// The rest of the line, blanks included; FALSE (and empty) when it does not
// fit buffer.High characters or nothing is left.
bool GetNextBlock_BatchComm(StringRef buffer, int32_t& length);
// target := "Reply_" + text in polling mode with replies prefixed, else text.
void AddPrefix_BatchComm(ConstStringRef text, StringRef target);
// Starts the reply line with the handler's command name.
void StartReply_BatchComm(ConstStringRef text);
// Appends count bytes to text, two characters a byte (low four bits first,
// each plus 32). FALSE, nothing appended, when it would not fit.
bool CharToBinhex_BatchComm(const uint8_t* bytes, StringRef text, int32_t count);
// Decodes length characters of text in place into length / 2 bytes and sets
// the next length / 2 bytes to 0.
void BinhexToChar_BatchComm(StringRef text, int32_t length);
