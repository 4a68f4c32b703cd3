#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// The one simulated world that stands in for the laboratory when no hardware
// is attached. It keeps time with the program's time base (platform/sys, real
// or virtual) and holds the devices and what connects them:
// - devices: AD/DA boards (Brio-2, Brio-3, racks; served to the program by the
//   driver framework of platform/brio) and other units (a Tavi 4+4 attaches as
//   a device of its own). Each converter has a hidden true gain and offset;
//   inputs add noise and clip at their range.
// - analog nets: an output drives a net, inputs read nets, instruments and
//   cells drive nets too (a loop-back is a net shared by an output and an input).
// - digital ports, numbered as the program numbers its channels: outputs 8
//   (digital word of unit 1), 9 (amplifier port), 10, and 11..13 of unit 2;
//   inputs 16 (digital word), 17 (amplifier port input), 18, and 19..21.
//   Where a board has fewer words, the numbers share them: on the Brio-2 all
//   outputs 8..13 are one word, on the Brio-3 all but 9; on both all inputs
//   16..21 are one word.
// - the amplifier port bus: a word on a digital output is latched when its
//   bit 14 (the strobe) falls; listeners (the instruments) and the capture
//   receive it.
// - serial EEPROM chips on the lines of a digital output (clock, data in, chip
//   select bits) answering on a digital input bit, or through the clipping
//   flag of an input where a board has no digital input.
// - the Rell5 trigger box, and cells (an RC cell between two nets).
// EEPROM images (and the Tavi 4+4 volume) persist in the world's folder.
//
// Thread safety: every operation may be called from any thread; the world
// serialises its shared state under one lock and each board under its own.

// ---- The world ----

// Attaches an empty world whose persistent files live in folder (created).
// A world already attached is detached first. False when the folder cannot
// be made.
bool Attach_SimWorld(const std::string& folder);
// Removes every device, net, chip, cell and listener; the framework then
// counts as not installed.
void Detach_SimWorld();
bool IsAttached_SimWorld();
std::string Folder_SimWorld();
// The world's folder of the user: $QUORIX_HOME/sim when set, else
// $XDG_DATA_HOME/quorix/sim, else ~/.local/share/quorix/sim.
std::string DefaultFolder_SimWorld();
// Seeds the noise generators (a fixed default seed keeps runs repeatable).
void SetSeed_SimWorld(uint32_t seed);

// ---- Devices and converters ----

enum class SimBoardKind : int32_t { Brio2 = 0, Brio3 = 1, Racks = 2, Unit = 3 };

// Hidden errors of one converter: an output produces gain x ideal + offset
// volts; an input converts gain x volts + offset.
struct SimConverterError {
  double gain = 1.0;
  double offset = 0.0;  // volts
};

constexpr int32_t MaxConverters_SimWorld = 16;

struct SimBoardConfig {
  SimBoardKind kind = SimBoardKind::Brio3;
  std::string name;             // for messages; the kind's name when empty
  int32_t number = 0;           // the board number the program opens (framework numbering:
                                // 0..2 PCI, 65536 and up USB; racks: the device number)
  int32_t fifo_size = 0;        // samples; 0 = the kind's (Brio-2 16383, Brio-3 262144,
                                // racks 1048576 unless configured by the program)
  int32_t racks = 1;            // racks: 1 or 2
  uint32_t serial1 = 0x03480001;  // rack serial numbers (upper 16 bits 840: a Tavi 900)
  uint32_t serial2 = 0x03480002;
  int32_t link_failures = 0;    // racks: initialisations answered "optical link down"
                                // before one succeeds; -1 = the link never comes up
  bool dead = false;            // opens, but its converters never run
  bool responding = true;       // false: opening it answers "not responding" (no power, no cable)
  int32_t driver_major = 19, driver_minor = 1;
  double noise = 0.0;           // rms volts added to every input conversion
  SimConverterError dac[MaxConverters_SimWorld];
  SimConverterError adc[MaxConverters_SimWorld];
};

// Adds a board the framework serves. Returns its device id (>= 0), or -1
// when no world is attached or the configuration is out of range.
int32_t AddBoard_SimWorld(const SimBoardConfig& config);
// Adds a unit that is not served by the framework (e.g. a Tavi 4+4) but owns
// converters and digital ports in the world. Returns its device id or -1.
int32_t AddDevice_SimWorld(const std::string& name, int32_t dacs, int32_t adcs);
int32_t DeviceCount_SimWorld();
// The board of that kind and framework number, or -1.
int32_t FindBoard_SimWorld(SimBoardKind kind, int32_t number);
// Without a world file the world follows the configuration: a board the
// program opens is there when it asks for it, its outputs looped back to its
// inputs (BoardOnDemand_SimWorld makes it).
void SetFollowConfiguration_SimWorld(bool on);
bool FollowsConfiguration_SimWorld();
// The board of that kind and number; made when the world follows the
// configuration and has none. -1 when there is none.
int32_t BoardOnDemand_SimWorld(SimBoardKind kind, int32_t number);
SimBoardConfig BoardConfig_SimWorld(int32_t device);
// The digital input bit that carries an amplifier EEPROM's data-out on a
// board: bit 1 on the racks, bit 15 on the Brio boards (a Brio-2's models
// route it their own way; a Tavi 4+4 unit's amplifier port uses bit 12).
int32_t EEPROMDataOutBit_SimWorld(int32_t device);
void SetDead_SimWorld(int32_t device, bool dead);
void SetResponding_SimWorld(int32_t device, bool responding);
void SetLinkFailures_SimWorld(int32_t device, int32_t failures);
void SetNoise_SimWorld(int32_t device, double rmsVolts);
void SetConverterError_SimWorld(int32_t device, bool output, int32_t channel, SimConverterError error);
SimConverterError ConverterError_SimWorld(int32_t device, bool output, int32_t channel);

// Converters at time t (seconds of the time base). An output code is
// code / 3200 V ideal; an input converts at units per volt (3200 x the range
// factor), clips at -32768..32767 and then latches its clipping flag.
void WriteDac_SimWorld(int32_t device, int32_t channel, int16_t code, double t);
int16_t ReadAdc_SimWorld(int32_t device, int32_t channel, double t, double unitsPerVolt = 3200.0);
// The voltage an output drives now (after its hidden error).
double DacVolts_SimWorld(int32_t device, int32_t channel);
// Clipping flags, one bit per input channel; reading clears them. Inputs that
// carry an EEPROM's data-out (see SimEEPROMConfig) report it here while high.
uint32_t TakeClipping_SimWorld(int32_t device);
// An instrument holds an input's clipping flag up (held) or lets it go: while
// held, every reading reports it (an indicator that cannot be cleared).
void HoldClipping_SimWorld(int32_t device, int32_t input, bool held);
// An instrument's own clipping indicator raises an input's flag, which stays
// up until it is read, as a converter's does.
void RaiseClipping_SimWorld(int32_t device, int32_t input);

// ---- Analog nets ----

// A named net (found again by name); returns its id.
int32_t Net_SimWorld(const std::string& name);
void ConnectOutput_SimWorld(int32_t device, int32_t channel, int32_t net);
void ConnectInput_SimWorld(int32_t device, int32_t channel, int32_t net);
// Several instruments on one input (two amplifier boards whose multiplexers
// share the multiplexer ADC): each joins the input with a claim that names
// the net it drives the input with now, or -1 while it does not (its board
// not selected). The input converts the net of the first claim that names
// one, else the net it is connected to. Claims are asked under the world's
// lock (an instrument takes its own lock inside). Returns the claim's id.
using SimInputClaim = std::function<int32_t()>;
int32_t JoinInput_SimWorld(int32_t device, int32_t channel, SimInputClaim claim);
void LeaveInput_SimWorld(int32_t id);
// Output i to input i of the device, for every i both have.
void LoopBack_SimWorld(int32_t device);
// Output channel of one device to input channel of (another) device.
void Wire_SimWorld(int32_t fromDevice, int32_t output, int32_t toDevice, int32_t input);
// A source outside the boards (an instrument) puts volts on a net.
void DriveNet_SimWorld(int32_t net, double volts);
// An instrument that computes what a net carries at the moment an input
// converts it (time t of the time base) from its own state, its registers or
// other nets (it may call NetVolts_SimWorld and DacVolts_SimWorld). Called
// under the world's lock from the thread that samples, the boards' pump
// thread included; an instrument that keeps a lock of its own takes it inside
// the call (world first, then its own). Its volts add to the net's other
// drivers; a call that would evaluate the same source again (a loop of nets)
// adds nothing. Returns the source's id, or -1.
using SimNetSource = std::function<double(double t)>;
int32_t AddNetSource_SimWorld(int32_t net, SimNetSource source);
void RemoveNetSource_SimWorld(int32_t id);
// What the net carries at time t (sum of its drivers, cells evaluated to t).
double NetVolts_SimWorld(int32_t net, double t);

// ---- Digital ports and the amplifier port bus ----

// A sample on a digital output port at time t: updates the lines of the
// EEPROM chips and the Rell5 box and latches a bus word on a falling bit 14.
void WriteDigital_SimWorld(int32_t device, int32_t port, uint16_t word, double t);
uint16_t DigitalOut_SimWorld(int32_t device, int32_t port);
// The input word of a port at time t: bits instruments set, EEPROM data-out,
// the Rell5 loop-back.
uint16_t ReadDigital_SimWorld(int32_t device, int32_t port, double t);
// Status bits an instrument puts on an input port (bits of mask := bits).
void SetDigitalInput_SimWorld(int32_t device, int32_t port, uint16_t mask, uint16_t bits);
// Status bits an instrument computes at the moment the port is read (time t
// of the time base), from its own monitors: they are ORed into the word.
// Called under the world's lock from the thread that reads, as a net source
// is (world first, then the instrument's own lock). Returns the id, or -1.
using SimDigitalSource = std::function<uint16_t(double t)>;
int32_t AddDigitalSource_SimWorld(int32_t device, int32_t port, SimDigitalSource source);
void RemoveDigitalSource_SimWorld(int32_t id);

// A status bit that holds an event until it is read (an instrument's
// overload): set while its condition holds, reported by the next read and
// cleared by that read once the condition is gone, so that a program that
// polls the bit misses nothing between two reads. An interface samples a
// port over several conversions for one reading of the program: the reads
// within 1 ms of the one that cleared the bit are that same reading and
// answer as it did.
struct SimStatusLatch {
  bool since = false;     // the condition held since the last read
  bool reported = false;  // what that read answered
  double readAt = -1.0e300;
  void Set() { since = true; }
  // A read at time t while the condition holds now or not.
  bool Read(bool now, double t);
};

struct SimBusWord {
  int32_t device;
  int32_t port;
  uint16_t word;  // as on the lines when the strobe fell (bit 14 clear)
  double time;
};
using SimBusListener = std::function<void(const SimBusWord&)>;
// Listeners are called for every latched word, in order, from the thread
// that put the sample out. They may call back into the world.
int32_t AddBusListener_SimWorld(SimBusListener listener);
void RemoveBusListener_SimWorld(int32_t id);
// Every sample written to a digital output port (the port as the device
// resolves it), under the world's lock, from the thread that wrote it:
// instruments that follow a port's lines (light sources, shutters, camera
// triggers) watch it here.
using SimPortListener = std::function<void(int32_t device, int32_t port, uint16_t word, double t)>;
int32_t AddPortListener_SimWorld(SimPortListener listener);
void RemovePortListener_SimWorld(int32_t id);
// Every code written to a DAC (its volts after the output's error), under the
// world's lock, from the thread that wrote it: instruments triggered by an
// analog output (a camera) watch it here.
using SimDacListener = std::function<void(int32_t device, int32_t channel, double volts, double t)>;
int32_t AddDacListener_SimWorld(SimDacListener listener);
void RemoveDacListener_SimWorld(int32_t id);

// Capture for tests: latched words, and the samples each run (a start of a
// board or a unit) put on each digital output port.
struct SimPortRun {
  int32_t device;
  int32_t port;
  int64_t run;
  std::vector<uint16_t> samples;
};
void StartCapture_SimWorld();
void StopCapture_SimWorld();
std::vector<SimBusWord> CapturedWords_SimWorld();
std::vector<SimPortRun> CapturedRuns_SimWorld();
// A device starts a run: later samples on its ports form a new SimPortRun.
void BeginRun_SimWorld(int32_t device);

// The DA journal for tests: every code an analog output converted, with its
// time, in the order the outputs converted them.
struct SimDacSample {
  int32_t device;
  int32_t channel;
  int16_t code;
  double time;
};
void StartDacJournal_SimWorld();  // clears the journal and records from now
void StopDacJournal_SimWorld();
std::vector<SimDacSample> DacJournal_SimWorld();
// The codes one output converted, in order.
std::vector<int16_t> DacJournal_SimWorld(int32_t device, int32_t channel);

// ---- EEPROM chips ----

enum class SimEEPROMKind : int32_t {
  Paged = 0,  // 256-byte pages, 24-bit addresses, instructions 6/2/3/4, chip select by selection
  Byte = 1    // 128 bytes, 7-bit addresses, start bit and 2-bit opcode, chip select on a line
};

struct SimEEPROMConfig {
  SimEEPROMKind kind = SimEEPROMKind::Paged;
  std::string file;        // image file name in the world's folder (persisted); empty: not kept
  int32_t size = 65536;    // bytes (the byte kind has 128)
  int32_t device = 0;      // lines: a digital output port of this device
  int32_t out_port = 9;
  int32_t di_bit = 8, clk_bit = 9, cs_bit = 10;  // cs_bit: byte kind only
  int32_t in_port = 17;    // data-out on this digital input port and bit ...
  int32_t do_bit = 15;
  int32_t clip_input = -1; // ... or, when >= 0, as the clipping flag of this input while
                           // bit 15 of the line word is set (a board without digital input)
  // Routed to the lines; the amplifier's select changes it. A paged chip's
  // instruction begins when it is selected and ends (a page write starts its
  // write cycle) when it is released; a byte chip follows its select line
  // while routed, and sees the line fall when released.
  bool selected = true;
  // A latched bus word w with (w & select_mask) == select_on selects the chip,
  // == select_off releases it (select_mask 0: only SelectEEPROM_SimWorld does).
  uint16_t select_mask = 0, select_on = 0, select_off = 0;
  double write_time = 0.005;  // seconds busy after a write
};

// Adds a chip; its image is loaded from its file when one exists, else
// erased (0xFF). Returns the chip id, or -1.
int32_t AddEEPROM_SimWorld(const SimEEPROMConfig& config);
void SelectEEPROM_SimWorld(int32_t chip, bool selected);
std::vector<uint8_t> EEPROMContents_SimWorld(int32_t chip);
void SetEEPROMContents_SimWorld(int32_t chip, const std::vector<uint8_t>& bytes);
// Fault: the chip never finishes a write cycle (stays busy).
void SetEEPROMStuckBusy_SimWorld(int32_t chip, bool stuck);

// ---- Rell5 box ----

// The box on a device's digital ports: input 16 bit 14 follows output 8 bit 15.
void AddRell5_SimWorld(int32_t device);
// The last two words the box's initialisation put out (0 when none).
uint16_t Rell5LastWord_SimWorld(int32_t device);

// ---- Cells ----

// A series resistance rs to a capacitance cm with rm across it, driven by the
// command net's volts; the monitor net carries gain x current (V per A).
// The model switch puts the model cell's 10 MOhm resistor or nothing in its
// place; cm may step up by cm_step for the second half of every
// cm_step_period; the monitor chain has a hidden gain error and first-order
// lag (time constant monitor_tau) that only the world knows. An output
// filter (command_tau) smooths the command's steps as a set-up's stimulus
// filter does: a cell fed the bare steps of a converter answers each step's
// edge at once, which a lock-in assuming a sine reads as a capacitance about
// ωΔt/2 too large.
constexpr int32_t CellModel_SimWorld = 0;
constexpr int32_t ResistorModel_SimWorld = 1;  // 10 MOhm
constexpr int32_t OpenModel_SimWorld = 2;
constexpr double ModelResistor_SimWorld = 10e6;
struct SimCellConfig {
  std::string name = "RC cell";
  int32_t command_net = -1;
  int32_t monitor_net = -1;
  double rs = 10e6;       // ohm
  double cm = 22e-12;     // farad
  double rm = 500e6;      // ohm
  double gain = 1e9;      // volts per ampere on the monitor
  int32_t model = CellModel_SimWorld;
  double cm_step = 0.0;         // farad
  double cm_step_period = 0.0;  // s; 0: no step
  double monitor_gain_error = 1.0;
  double monitor_tau = 0.0;     // s
  double command_tau = 0.0;     // s: first-order output filter between the command net and the cell; 0 none
};
int32_t AddCell_SimWorld(const SimCellConfig& config);
// Switches what sits at the cell's place while the world runs.
void SetCellModel_SimWorld(int32_t id, int32_t model);
// The monitor chain's truth at a frequency for a command written and the
// monitor read every sampleInterval: its gain relative to DC (attenuation)
// and its phase in degrees, as a calibration should find them, with the
// output filter when there is one. The lag is driven by the held command,
// so it answers one interval late, and so does the output filter.
bool CellMonitorTruth_SimWorld(int32_t id, double frequency, double sampleInterval, double& attenuation,
                               double& phaseDegrees);
// Takes a cell off its monitor net, so that an instrument that goes away
// leaves nothing driving the world (the id is not given out again).
void RemoveCell_SimWorld(int32_t id);

// ---- World files ----

// Reads a world file (key = value lines in [board], [eeprom], [cell], [rell5]
// sections) and builds the world it describes in the attached world. False
// with a message (file name, line and what is wrong) and nothing added when
// the file is unreadable, too large or wrong.
bool Load_SimWorld(const std::string& path, std::string& message);

// The world of a run of the program (quorix --sim[=file]): attached in the
// user's world folder (DefaultFolder_SimWorld), built from the world file when
// one is named, else following the configuration (boards made as the program
// opens them, and a Tavi 4+4 unit whose volume lives in the world's folder).
// False with a message when the folder or the file is unusable.
bool Start_SimWorld(const std::string& worldFile, std::string& message);
// The end of the run: the units go, the world is detached.
void Stop_SimWorld();
