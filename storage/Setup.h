#pragma once
#include <cstdint>

#include "platform/gfx/GfxColor.h"

// The one configuration of the program: hardware choice, window layout,
// colours, display and export options, paths, channel descriptions and the
// settings of several feature modules. Every module reads and writes
// Settings_Setup by field; its defaults and limits live in SetupProcs, its
// ".set" file in SetupFile.

// A window descriptor: frame rectangle, then font number and size.
struct WDescr {
  int16_t top;
  int16_t left;
  int16_t bottom;
  int16_t right;
  int16_t font;
  int16_t size;
};

// One DA channel's description.
struct DacChannelSetting {
  char tableFile[256];   // lookup table converting the channel's values; empty: none
  char name[32];
  char unit[8];
  double factor;
  double offset;
  uint8_t tableInUse;    // 1 when tableFile is used
};

// One parameter read from an AD channel, a fixed value or the amplifier.
struct ParameterChannel {
  char tableFile[256];   // lookup table; empty: volts * factor + offset
  char name[32];
  char unit[8];
  double factor;
  double offset;
  double value;          // present value; not stored in the file
  double storedValue;    // the fixed value for source 16, else the last computed one
  double shownValue;     // last displayed value; ShownNothing_Setup before any
  bool show;
  uint8_t source;        // 0..15 AD channel, 16 the stored value, 17 the amplifier
};

// The printing layout.
struct PrinterParams {
  double margins[4];     // fractions of the page
  int16_t layout[2];     // the two layout numbers of the printing module
  int16_t fontSize;      // not in the file
  int16_t font;          // not in the file
  bool frame;
  bool header;
};

constexpr int32_t DisplaySlots_Setup = 37;   // same slots as the program state's
constexpr int32_t DacChannels_Setup = 8;
constexpr int32_t AdcChannels_Setup = 16;
constexpr int32_t FileVersion_Setup = 949;   // every configuration we write
// ActiveAmpl/OldAmpl before an amplifier has been chosen.
constexpr uint8_t NoAmplifier_Setup = 10;
// The source of a parameter channel that holds a fixed value, and of one the
// amplifier supplies.
constexpr uint8_t SourceStored_Setup = 16;
constexpr uint8_t SourceAmplifier_Setup = 17;
// The shown value meaning "nothing shown yet": the most negative real.
constexpr double ShownNothing_Setup = -1.7976931348623157e308;

struct ConfigurationRecord {
  // Header: the file's identity.
  char CONFIGURATION[16];
  int32_t FileVersion;
  int32_t NextMBBufferSize;
  bool IsLittleEndian;
  bool NeverStored;
  uint8_t FileOS;            // 2 this program; 1 ':' paths, tops 14 pixels higher

  // Limits and exit behaviour.
  int32_t NextMaxSamplePoints;
  int32_t NextMaxStimPoints;
  int32_t MaxFileBytes;
  bool StoreOnExit;
  bool VerifyExit;
  bool BreakStore;
  uint8_t MaxStimTraces;

  // Frame window and colours.
  WDescr FrameWDescr;
  RGBColor HardRGB;
  RGBColor BackRGB;
  RGBColor TextRGB;
  RGBColor TextLowRGB;
  RGBColor ButtonRGB;
  RGBColor SwitchOnRGB;
  RGBColor SwitchOffRGB;
  RGBColor WBackRGB;
  RGBColor TermWBackRGB;
  RGBColor OsciBackRGB;
  RGBColor TreeIconRGB;
  RGBColor TreeSelectRGB;
  RGBColor TreeLineRGB;
  RGBColor TraceRGB[DisplaySlots_Setup];
  RGBColor DimmedTraceRGB[DisplaySlots_Setup];
  RGBColor GridRGB;
  RGBColor FitRGB;

  // Notebook and dialog font.
  WDescr NotebookWDescr;
  int16_t DialogFont;
  int16_t DialogFontSize;

  // Window positions.
  int16_t OsciLeft;
  int16_t OsciTop;
  int16_t OsciWidth;
  int16_t OsciHeight;
  bool OsciShow;
  int16_t CtrlLeft;
  int16_t CtrlTop;
  int16_t CtrlWidth;
  int16_t CtrlHeight;
  bool CtrlShow;
  int16_t ProtLeft;
  int16_t ProtTop;
  int16_t ProtWidth;
  int16_t ProtHeight;
  int16_t ProtListFont;
  int16_t ProtListFontSize;
  bool ProtShow;
  int16_t PgfLeft;
  int16_t PgfTop;
  bool PgfShow;
  uint8_t PgfViewKind;
  int16_t SetupLeft;
  int16_t SetupTop;
  int16_t OnlineLeft;
  int16_t OnlineTop;
  int16_t OnlineFont;
  int16_t OnlineFontSize;
  bool OnlineShow;
  int16_t Graph1Left;
  int16_t Graph1Top;
  int16_t Graph1Width;
  int16_t Graph1Height;
  bool Graph1Show;
  int16_t Graph2Left;
  int16_t Graph2Top;
  int16_t Graph2Width;
  int16_t Graph2Height;
  bool Graph2Show;
  int16_t IconLeft;
  int16_t IconTop;
  int16_t IconWidth;
  int16_t IconHeight;
  bool IconShow;
  int16_t CalculatorLeft;
  int16_t CalculatorTop;
  int16_t CalculatorWidth;
  bool CalculatorShow;
  int16_t ParserLeft;
  int16_t ParserTop;
  int16_t ParserWidth;

  bool BatchCommSync;
  bool BatchCommPolling;
  int16_t ShowParamLeft;
  int16_t ShowParamTop;
  bool ShowParamShow;
  int16_t IOParamLeft;
  int16_t IOParamTop;
  bool IOParamShow;
  uint8_t ShowLevel;         // 0 becomes 4 after loading
  int16_t TreeLeft;
  int16_t TreeTop;
  int16_t TreeWidth;
  int16_t TreeHeight;
  int16_t TreeFont;
  int16_t TreeFontSize;
  bool TreeShow;
  uint8_t HighShow;
  uint8_t LowShow;
  uint8_t Tracing;
  int16_t LockInLeft;
  int16_t LockInTop;
  bool LockInShow;
  int16_t ChirpLeft;
  int16_t ChirpTop;
  bool ChirpShow;
  int16_t PhotoLeft;
  int16_t PhotoTop;
  int16_t PhotoWidth;
  int16_t PhotoHeight;
  bool PhotoShow;
  int16_t AmplLeft;
  int16_t AmplTop;
  int16_t AmplWidth;
  int16_t AmplHeight;
  bool AmplShow;
  bool HideCompItems;
  bool HideDensityItems;
  bool HideChargeItems;

  // Hardware and amplifier.
  uint8_t ADBoard;           // 0 Brio-2, 1 Brio-3, 2 Tavi 900, 3 Tavi 4+4, 4 none
  uint8_t ActiveAmpl;        // NoAmplifier_Setup: none chosen yet
  uint8_t OldAmpl;
  char AmplVersion;
  bool AutoFilter;
  bool Elec3Mode;
  bool ZapOnCellOnly;
  bool LockInOn;
  bool SpectroscopyOn;
  bool UseBundle;
  uint8_t ADBoardNo;
  int32_t NextExpNumber;
  int16_t AmplBoards;
  int16_t HoldOut;           // DA channel, -1 none
  int16_t CurrentIn;         // AD channel, -1 none
  int16_t VoltageIn;         // AD channel, -1 none
  double WindowScaling;      // 0: no scaling
  double VCStimScale;
  double CCStimScale;

  // Test pulse.
  double VCAmplitude;
  double CCAmplitude;
  double VCDuration;
  double CCDuration;
  double TestFilterFactor;
  double TestAmplitude;
  double TestDuration;       // not in the file
  double TestVScale;
  double TestVOffset;
  double TestTrigAmplitude;
  int16_t TestTrigChannel;
  int16_t TestTrigBit;
  uint8_t TestTrigMode;
  uint8_t TestTrace;
  uint8_t VCTestPulse;
  uint8_t CCTestPulse;
  uint8_t TestPulseMode;     // not in the file
  uint8_t OldTestPulseMode;
  bool TestNoise;
  bool TestScalingEnabled;
  bool TestOverlay;
  char LastK5;
  bool OneDigBit;
  bool WasKova5N;
  bool BackgroundEnabled;

  // Batch link, notebook and display options.
  uint8_t BatchCommKind;
  uint8_t BatchCommAddresses;
  uint8_t BatchCommTarget;
  bool ScientUnits;
  bool TermIOClear;
  bool TermWasVisible;
  bool AskForData;
  uint8_t FileFlush;
  bool NotebookAutoStore;
  bool GrayBackTrace;
  bool AutoShow;
  bool ZeroLine;
  bool FreezeZeroLine;
  bool OverlayTraces;
  bool OverlaySweeps;
  bool OverlayAll;
  bool OverlayPages;
  uint8_t ExportTime;
  bool ShowLeak;
  bool SubtractLeak;
  bool SubtractZero;
  bool AutoYScaling;
  bool ShowTreeInfo;
  bool WriteEvents;
  bool FixedXWidth;
  bool FixedYScale;
  bool Kova6Zededi;
  bool SubRefSeries;
  bool SubTBuffers;
  bool SECM;
  int32_t NotebookLength;

  // Export, grid and graph options.
  char ASCIISeparator[4];
  bool ASCIIHeaders;
  uint8_t LineEndMode;
  uint8_t ExportTarget;
  bool ExportSweep;
  uint8_t ExportOnline;
  bool ExportStimulus;
  uint8_t IgorOS;
  bool IgorGraph;
  uint8_t IgorMode;
  bool IgorLayout;
  int16_t ExpTrace1;
  int16_t ExpTrace2;
  uint8_t PgfPictMode;
  uint8_t PgfGridMode;
  uint8_t GridMode;
  bool AutoName;
  int16_t GridXdigits;
  int16_t GridYdigits;
  int16_t NotebookDigits;
  int16_t TimerDigits;
  uint16_t Graph3D;          // set of 0..15, bit i is element i
  double GraphdX;
  double GraphdY;
  double StartTime;
  double EndTime;
  double FixedXmin;
  double FixedXmax;

  // Per display slot.
  double FixedYmin[DisplaySlots_Setup];
  double FixedYmax[DisplaySlots_Setup];
  double DispGain[DisplaySlots_Setup];
  double DispOffset[DisplaySlots_Setup];
  double AutoGain[DisplaySlots_Setup];
  double AutoOffset[DisplaySlots_Setup];
  double DigBandwidth[DisplaySlots_Setup];
  uint16_t DrawKind[DisplaySlots_Setup];   // set of 0..15; element 0: slot shown
  int16_t TcEnumerator[DisplaySlots_Setup];
  uint8_t TcKind[DisplaySlots_Setup];

  // Analysis and batch link.
  int32_t OnlineSweeps;
  int32_t OnlineResults;
  int16_t ActiveMethodIndex;
  int16_t MethodScrollOffset;
  bool OnlineExtend;
  bool BatchCommNoWrite;

  // Paths; a relative one begins with "./" or ".\".
  char CommonPath[256];
  char DataFile[256];
  char PgfFile[256];
  char OnlineFile[256];
  char ProtocolFile[256];
  char EquationsFile[256];
  char BatchCommPath[256];

  // I/O controls and serial output.
  uint16_t ShowAdcs;         // set of AD channels 0..15
  bool ShowDigIn;
  bool ShowDigOut;
  bool ShowDacs;
  uint8_t SerialOn;
  bool SerialWrite;
  uint8_t PhotoKind;
  uint8_t ImagingKind;
  char SerialString[80];

  // Channel descriptions and parameter channels.
  DacChannelSetting DacTheo[DacChannels_Setup];
  ParameterChannel AdcTheo[AdcChannels_Setup];
  ParameterChannel IGain;
  ParameterChannel CSlow;            // potentiostat: X position of the scanning probe
  ParameterChannel RSeries;          // potentiostat: Y position
  ParameterChannel GLeak;            // potentiostat: spare
  ParameterChannel CellPotential;    // potentiostat: open-circuit potential
  ParameterChannel Temperature;
  ParameterChannel RsValue;          // potentiostat: Z position
  ParameterChannel PipettePressure;
  ParameterChannel RMSNoise;
  ParameterChannel PipetteResistance;
  ParameterChannel SealResistance;   // potentiostat: electrode area
  ParameterChannel Bandwidth;
  ParameterChannel LockInExtPhase;
  ParameterChannel UserParam1;
  ParameterChannel UserParam2;

  // Blocks of other modules, user and printing.
  uint8_t PhotoParams[1024];   // owned by the photometry module
  uint8_t LockInParams[1024];  // owned by the lock-in calculation
  uint8_t AdcInputRanges[AdcChannels_Setup];
  uint8_t WindowSwitch[256];   // the control window uses entry 78, the oscilloscope 79
  char Username[80];
  ::PrinterParams PrinterParams;
  uint8_t ShowSol;
  int16_t Probes;
  int16_t GraphsPerPage;
  int16_t MultiChannels;
  double ZapDur;
  double ZapAmpl;
  double MinWaitTime;
  char TestSeries[8][32];
  char StartProtocol[32];
  char ProtNames[3][32];       // not in the file: SETUP, SEAL, WHOLE-CELL
  char NameDescr[80];
  double Value[32];
  char ValueName[32][32];

  // Solutions, sound and miscellaneous.
  int16_t SolLeft;
  int16_t SolTop;
  bool SolBaseOn;
  uint8_t SoundMode;           // 0 none, 1 USB sound device, 2 the AD/DA interface
  char SolBaseFile[256];
  int32_t IntSols[8];
  int32_t ExtSols[8];
  char TempPath[256];
  bool IgorOneGraph;
  uint8_t AmplWindMode;
  bool ClearComment;
  bool WipeAtStart;
  bool TBufFullTrace;
  uint8_t TBufScale[4];
  char DiaFilesPath[256];
  int16_t MarkerLeft;
  int16_t MarkerTop;
  bool MarkerShow;
  int16_t SolChangerLeft;
  int16_t SolChangerTop;
  bool SolChangerShow;
  int16_t ShownListValues;
  int16_t ShownTraces;
  double VmonInScale;
  int32_t OnlineMaxSwp;
  int16_t AmplBoard2;
  int16_t OldBoards;
  int16_t OldBoards2;
  bool AmplVisible[8];         // not in the file
  int16_t ShownValues;
  int16_t FixedProtocols;
  int16_t AmplProtocols;
  bool HideCtrlPGF;
  bool HideCtrlProt;
  bool ShowAmplState;
  bool ShowCapTrack;
  bool ShowCSlow2;
  bool ShowPgfLeaks;
  uint8_t OnlineControl;       // 0 selected method, 1 by pool, 2 by assignment, 3 none
  bool CompressVectors;
  bool Pot_StimRange;
  double ScrollRate;
  char AmplProtName[24][128];
  char TBufEquation[4][128];
  double TBufFactor[4];
  double TBufOffset[4];
  uint8_t GLPParams[2048];     // carried through the file unchanged
  uint32_t CRC;
};

extern ConfigurationRecord Settings_Setup;
// Redraws the I/O controls' display of "Value" n + 1 (n 0..31) after the
// online analysis or a protocol changed it; the I/O controls install it.
extern void (*Hook_UpdateValue_IOControls)(int32_t n);
