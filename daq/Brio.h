#pragma once
#include <cstdint>
#include <span>

#include "runtime/Strings.h"

// The one board-independent AD/DA interface: every caller (amplifier and
// potentiostat drivers, acquisition, calibration, the I/O controls) goes
// through these operations, each a case over the active interface kind: the
// Brio-2 and Brio-3 boards and the racks through the driver framework's shims
// (Tavi2, Tavi3, Tavi900), the Tavi 4+4 through its adapter, nothing for "no
// board". Limits and shared state other modules read live in BrioBase.
//
// Channels carry the program's numbers on every kind: outputs 0-3 and 4-7 the
// analog outputs of unit 1 and 2, 8 the digital output word, 9 the amplifier
// command port, 10 a further digital output, 11-13 the same three of unit 2;
// inputs 0-7 and 8-15 the analog inputs, 16 the digital input word, 17 the
// amplifier port input, 18 a further digital input, 19-21 those of unit 2.

// Interface kinds.
constexpr uint8_t Brio2_Brio = 0;
constexpr uint8_t Brio3_Brio = 1;
constexpr uint8_t Tavi900_Brio = 2;
constexpr uint8_t Tavi44_Brio = 3;
constexpr uint8_t NoBoard_Brio = 4;

// Interface states (Status_Brio).
constexpr uint8_t Closed_Brio = 0;
constexpr uint8_t Idle_Brio = 1;
constexpr uint8_t Acquiring_Brio = 2;
constexpr uint8_t Ended_Brio = 3;

// Mode bits of a run.
constexpr uint16_t ModeDacOn_Brio = 1;  // the outputs are driven
constexpr uint16_t ModeNoStopOnUnderrun_Brio = 2;
constexpr uint16_t ModeNoStopOnOverflow_Brio = 4;
constexpr uint16_t ModeExtTrigger_Brio = 8;

// Status codes kept in the interface's last result.
constexpr int32_t Failed_Brio = -1;                         // a failure this module found (already reported)
constexpr int32_t NoLibrary_Brio = -3;                      // the driver framework is not present
constexpr int32_t OpticalLink_Brio = int32_t(0x8A513000u);  // the racks' optical link does not work

// Sequence RAM of the Brio-3: at most this many slots.
constexpr int32_t MaxSequence_Brio = 256;

// ---- frame: life cycle, kind, options, errors ----

void InitModule_Brio();
// Shuts an open interface down, chooses kind, reads the marker-file options,
// opens and tests the board. TRUE when the interface is open and idle afterwards.
bool InitInterface_Brio(uint8_t kind);
void Shutdown_Brio();
// Loads the framework if needed and opens the board; errors reported only when report.
bool Open_Brio(bool report);
void Close_Brio();
uint8_t Status_Brio();
// Only while closed; a kind above 4 counts as 0.
void SetBoardType_Brio(uint8_t kind);
uint8_t GetBoardType_Brio();
// 0..2 PCI boards, 3 and above USB boards; used at the next open.
void SetBoardNumber_Brio(int32_t number);
// FIFO length requested at the next open (racks, Tavi 4+4); 0 = the board's own.
void SetFIFOLength_Brio(int32_t length);
// Brio-3 only: board mode 0, 1 or 2.
bool SetBoardMode_Brio(uint8_t mode);
// Bit 0 sync mode 1, else bit 1 sync mode 2; bit 2 external-trigger mode 1.
void Set_Tavi900_Options_Brio(uint8_t options);
// The amplifier command port (output 9, input 17) is the one of rack or unit 2.
void SetSecondKovaPort_Brio(bool second);
int32_t GetActiveUnits_Brio();
// The serial number modulo 1000000, right-aligned in 6 characters; FALSE (and
// an empty text) when that rack is a Tavi 900.
bool GetBrio900SerialNumber_Brio(bool rack2, StringRef text);
// proc is called before every start of a run while installed.
void SetGuard_Brio(void (*proc)(), bool install);
void ConcatErrorText_Brio(StringRef text);
// ErrorText_BrioBase as an alert line in the notebook, when WriteToTermIO_BrioBase.
void WriteError_Brio();
uint16_t GetDigitalOutState_Brio();
// The next flush request of the command cache is not honoured (the command
// port sends its own cached stimulus).
void InhibitFlush_Brio();

// ---- planning and starting a run ----

// The larger of nDac and nAdc rounded up to 1, 2, 4, 5, 8, 10, 16 or 20.
int32_t PhysicalChannels_Brio(int32_t nDac, int32_t nAdc);
// The interval bounded by the sampling limits and rounded to whole ticks.
double CheckSampleInterval_Brio(double interval);
// slots <= 0: computed from the lists. interval comes back as compression x
// sequence interval, slotTime as the time of one converter slot.
bool GetIntervalAndCompression_Brio(int32_t slots, int32_t nDac, int32_t nAdc, std::span<const uint16_t> dacList,
                                    std::span<const uint16_t> adcList, double& interval, double& slotTime,
                                    int32_t& compression);
// Time offset of each listed channel within one sample, for phase corrections.
bool GetOffsets_Brio(int32_t slots, int32_t nDac, int32_t nAdc, std::span<const uint16_t> dacList,
                     std::span<const uint16_t> adcList, double& interval, std::span<double> dacOffsets,
                     std::span<double> adcOffsets);
// The most samples per channel a run of these channels can be started with:
// what the FIFO holds, or INT32_MAX where the pump carries a run beyond it.
// A longer run starts with that much and appends the rest as it goes.
int32_t MaxStartPoints_Brio(int32_t nDac, int32_t nAdc, std::span<const uint16_t> dacList,
                            std::span<const uint16_t> adcList, double interval);
// Starts a run: nDac outputs of dacPoints samples each from dacBuffers, nAdc
// inputs of adcPoints samples into adcBuffers (one 16-bit array per channel).
// immediate asks for a run the driver completes inside the start and says on
// return whether that happened; complete: the buffers hold the whole stimulus;
// continuous: the pump does not stop at the run's totals.
bool StartStimAndSample_Brio(int32_t nDac, int32_t nAdc, int32_t dacPoints, int32_t adcPoints, uint16_t mode,
                             std::span<const uint16_t> dacList, std::span<const uint16_t> adcList, double& interval,
                             std::span<int16_t* const> dacBuffers, std::span<int16_t* const> adcBuffers,
                             bool& immediate, bool complete, bool continuous);
// Interleaves points samples of each channel's buffer, from sample offset on,
// into destination; with compression >= 2 each sample is repeated compression times.
void FillDacCache_Brio(int32_t channels, int32_t points, int32_t compression, std::span<int16_t* const> buffers,
                       int32_t offset, int16_t* destination);

// ---- single channels, scaling, maps ----

// Units for an output voltage, clamped at the volt limits; volts becomes what is produced.
int32_t VoltsToDacUnits_Brio(int32_t channel, double& volts);
double AdcUnitsToVolts_Brio(int32_t channel, int32_t units);
double AdcRealUnitsToVolts_Brio(int32_t channel, double units);
void SetDac_Brio(int32_t channel, int32_t units);
void SetDacReal_Brio(int32_t channel, double volts);
// Channel 8 also becomes DigitalOutState_BrioBase, even while closed.
void SetDigital_Brio(int32_t channel, uint16_t word);
void SetDigValue_Brio(uint16_t word);
// Blocking one-channel runs of count samples. Closed: the input gets a copy
// of the stimulus, or zeros. TRUE only when the interface was open and the
// run completed, so that a caller can tell real samples from that filling.
bool Stim_Brio(int32_t channel, double& interval, std::span<const int16_t> buffer, int32_t count);
bool Sample_Brio(int32_t channel, double& interval, std::span<int16_t> buffer, int32_t count);
bool StimAndSample_Brio(int32_t dacChannel, int32_t adcChannel, double& interval, std::span<const int16_t> dacBuffer,
                        std::span<int16_t> adcBuffer, int32_t count);
// Mean of 16 samples after a discarded first one, in units (truncated toward zero).
int32_t ReadAdc_Brio(int32_t channel);
double ReadAdcReal_Brio(int32_t channel);
uint16_t ReadDigital_Brio(int32_t channel);
// The digital inputs when open, else the last digital output word.
uint16_t ReadDigitalIO_Brio();
// Every input (as many as volts holds) and the digital input words in one scan.
bool ReadAll_Brio(std::span<double> volts, std::span<uint16_t> digital, double interval);
// All outputs 0, command ports idle (strobe high).
bool ZeroDacs_Brio();
// Brio-3 input range code 0..3 (factor 1, 2, 5, 10); returns the channel's code (0 on other kinds).
uint8_t SetInputRange_Brio(int32_t channel, uint8_t code);
void EnableScaling_Brio(bool on);
bool ScalingIsEnabled_Brio();
// Reorders the inputs 0-7 (remap1) and 8-15 (remap2) where the kind needs it.
void SetRemap_Brio(bool remap1, bool remap2);

// ---- transfers and run control ----

// Raw count of samples waiting in the input FIFO (the FIFO length after an error).
int32_t GetReadAvailable_Brio();
// Delivered samples per input channel; running: still acquiring; timeout: no
// data for 5 s. FALSE when the last result is a failure.
bool AvailableStimAndSample_Brio(int32_t& available, bool& running, bool& timeout);
// nAdc 0 = as started; count samples per channel into buffers.
bool ReadStimAndSample_Brio(int32_t nAdc, int32_t count, bool halt, std::span<int16_t* const> buffers);
// nDac 0 = as started; count samples per channel from buffers; last: no more follow.
bool AppendToFIFO_Brio(int32_t nDac, int32_t count, bool last, std::span<int16_t* const> buffers);
// Stops a run that is acquiring or ended.
void Halt_Brio();
// Stops whatever runs while open.
void ForceHalt_Brio();
// Blocking stimulate and sample of one whole run.
bool PolyStimAndSample_Brio(int32_t nDac, int32_t nAdc, int32_t dacPoints, int32_t adcPoints, uint16_t mode,
                            std::span<const uint16_t> dacList, std::span<const uint16_t> adcList, double& interval,
                            std::span<int16_t* const> dacBuffers, std::span<int16_t* const> adcBuffers);
// Bit set of clipped inputs; reading clears the flags.
uint32_t ReadClippingAndClear_Brio();
// Brio-2 and Brio-3 FIFO access (also from the pump thread under its mutex).
void ReadFromAdcFIFO_Brio(int16_t* buffer, int32_t count);
void WriteToDacFIFO_Brio(const int16_t* buffer, int32_t count, bool last);
// For each of count delivered samples the mean (truncated) of the first
// min(compression, average) samples of its group, taken channels apart.
void CompressData_Brio(const int16_t* source, int16_t* destination, int32_t count, int32_t compression, int32_t average,
                       int32_t channels);
