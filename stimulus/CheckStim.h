#pragma once
#include <cstdint>
#include <string>

#include "runtime/Strings.h"
#include "stimulus/Stim.h"

struct TreeDescriptor;

// Validation of a stimulus sequence before it is used and after every change:
// refuses what cannot be generated or acquired with one message naming the
// sequence (and channel), repairs on the way what has an obvious repair, and
// fills the derived flags the generator and the acquisition rely on. Also the
// sample-interval and segment-timing checks and the fixed-channel flags.

// A segment as a notebook line names it: segment 3 of "Test", with " of
// channel 2" after the number for a channel that keeps timing of its own
// (`timing`, the channel whose segments are counted) other than the first.
std::string SegmentName_CheckStim(const StimulationRecord* sequence, const StimChannelRecord* timing,
                                  int32_t segment);

// The last check message; the batch link returns it to the controlling program.
extern char ErrorMessage_CheckStim[257];
// Puts a check message into ErrorMessage_CheckStim, naming the sequence and,
// when channel > 0, the channel (its entry number); interactive breaks the
// line before the text, for an alert.
void ComposeMessage_CheckStim(StimulationRecord* sequence, int32_t channel, ConstStringRef text, bool interactive);

// What the other subsystems decide about a sequence; each is installed by
// its owner, and the default is what a program without it does.
// The amplifier's limit of a DA channel (volts, or amperes/1e-9 in current
// clamp); default: the interface's highest output voltage.
extern double (*Hook_MaxDacVolt_Kova5n)(int32_t dacChannel, bool currentClamp);
// An AD channel that records the amplifier's current monitor.
extern bool (*Hook_IsImonAdc_Kova5n)(int32_t adcChannel);
// Gap-free acquisition accepts the sequence; FALSE with a message otherwise.
extern bool (*Hook_CheckStimulus_GapFree)(StimulationRecord* sequence, StringRef message);
// Photometry, lock-in and chirp checks of a channel.
extern bool (*Hook_ValidPhotoChannel_Photometry)(StimulationRecord* sequence, StimChannelRecord* channel,
                                                 bool autoCorrect, StringRef message);
extern bool (*Hook_ValidStimChannel_Photometry)(StimChannelRecord* channel, StringRef message);
extern bool (*Hook_ValidLockInChannel_LockIn)(StimulationRecord* sequence, StimChannelRecord* channel, bool flag);
extern bool (*Hook_ValidChirpChannel_Chirp)(StimulationRecord* sequence, StimChannelRecord* channel, bool flag,
                                            StringRef message);
extern bool (*Hook_CheckChannel_Chirp)(StimulationRecord* sequence, StimChannelRecord* channel, bool autoCorrect);
extern bool (*Hook_PgfCheck_LockIn)(StimulationRecord* sequence, StimChannelRecord* channel, bool autoCorrect);
// The defaults of a lock-in or chirp result channel that passed its check.
extern void (*Hook_GetStimDefaults_LockIn)(StimulationRecord* sequence, StimChannelRecord* channel);
extern void (*Hook_GetStimDefaults_Chirp)(StimulationRecord* sequence, StimChannelRecord* channel);
// The configured amplifier kind (3 the Pelo amplifier, 4 none).
extern int32_t (*Hook_AmplKind_Amplifier)();

bool Check_CheckStim(TreeDescriptor* tree, StimulationRecord* sequence, bool& reportLevels, bool interactive,
                     bool autoCorrect);
bool DacChannelNumber_CheckStim(StimulationRecord* sequence, bool interactive);
bool CheckTimeRange_CheckStim(StimulationRecord* sequence, StimChannelRecord* channel, StimChannelRecord* timing,
                              double& bytes, StringRef message);
// CheckTimeRange_CheckStim of every channel of a sequence in turn, with the
// message of the first that fails; what the channels share is taken once.
bool SequenceTimeRange_CheckStim(StimulationRecord* sequence, StringRef message);
int32_t GetNumberOfTraces_CheckStim(StimulationRecord* sequence);

// Sample-interval and segment-timing checks.
bool CheckSampleInterval_CheckStim(StimulationRecord* sequence, bool interactive, bool& change, bool& changed);
bool CorrectSampleInterval_CheckStim(StimulationRecord* sequence);
bool SyncTimeSegments_CheckStim(TreeDescriptor* tree, StimulationRecord* sequence, bool interactive);
void ComputeChannelIsFixed_CheckStim(StimulationRecord* sequence, StimChannelRecord* channel);
void ComputeStimFixed_CheckStim(StimulationRecord* sequence);
void ComputeFixed_CheckStim(void* root);
bool ContinuousSegmentInSequence_CheckStim(StimulationRecord* sequence);
bool CheckForLeak_CheckStim(StimulationRecord* sequence, bool clear);
void SetDigitalLeaks_CheckStim(StimulationRecord* sequence, bool leakOn, bool interactive);
