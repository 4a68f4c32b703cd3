/*
 * Gives each item of the window a fixed number, its index in the item vector, so that every module
 * addresses the same item by the same constant. Each pane's numbers form one block that ends with
 * that pane's rider: General 5..25, Hardware 26..73, Files 74..115, Display 116..140, I/O Control
 * 141..227, Trace Assign 228..327 and Misc. 328..343. The window buttons 1..4 come first. Numbers
 * missing here belong to titles and other items that the fill module numbers directly, usually the
 * value's number plus one (ShownTraces 12, its title 13). Parameter rows take four consecutive
 * numbers, reached through the Row offsets. Trace rows are computed from their row number.
 */
#pragma once
#include <cstdint>

#include "dialogs/ModDialogUt.h"

// What the modules of the "Configuration" window share: its item vector and
// item numbers, the DAC factors being edited and the ADC and DAC whose
// scaling the I/O Control pane shows.

constexpr int32_t LastItem_SetupDialogBase = 343;
// One slot per item number, indices 0..343, so PaneMisc 343 is the last valid index.
extern DialogItemPtr ItemVector_SetupDialogBase[LastItem_SetupDialogBase + 1];

// Working copies of the eight DAC scale factors; applied when the window closes.
extern double DacFactors_SetupDialogBase[8];
// While TRUE, ActivateDacFactors_SetupDialogFill copies the working factors into the settings and
// the digitizer and then clears it. While FALSE that call does nothing.
extern bool DacTheoChanged_SetupDialogBase;
extern int32_t SelectedAdcTheo_SetupDialogBase;  // 0..15
extern int32_t SelectedDacTheo_SetupDialogBase;  // 0..7

// Window buttons.
constexpr int32_t Save_SetupDialogBase = 1;
constexpr int32_t SaveAs_SetupDialogBase = 2;
constexpr int32_t SetDefWind_SetupDialogBase = 3;
constexpr int32_t SetDef_SetupDialogBase = 4;
// General pane.
constexpr int32_t WindowScale_SetupDialogBase = 5;
// MaxTraces and MaxStim are two drags that share one title, item 9.
constexpr int32_t MaxTraces_SetupDialogBase = 7;
constexpr int32_t MaxStim_SetupDialogBase = 8;
// The title of each single value takes the next number: MaxPoints 10 and its title 11.
constexpr int32_t MaxPoints_SetupDialogBase = 10;
constexpr int32_t ShownTraces_SetupDialogBase = 12;
constexpr int32_t ShownValues_SetupDialogBase = 14;
constexpr int32_t MinWait_SetupDialogBase = 16;
// The batch lists 18..21 have one title, item 22, filled separately.
constexpr int32_t BatchComm_SetupDialogBase = 18;
constexpr int32_t BatchLogging_SetupDialogBase = 19;
constexpr int32_t BatchAddresses_SetupDialogBase = 20;
constexpr int32_t BatchTarget_SetupDialogBase = 21;
// The title is 24, after the batch items.
constexpr int32_t Username_SetupDialogBase = 23;
constexpr int32_t PaneGeneral_SetupDialogBase = 25;
// Hardware pane.
constexpr int32_t Amplifier_SetupDialogBase = 26;
// Its entries are four boards, a separator and six bus positions.
constexpr int32_t ADBoard_SetupDialogBase = 27;
constexpr int32_t ConfSerial_SetupDialogBase = 28;
constexpr int32_t SerialIO_SetupDialogBase = 29;
constexpr int32_t Sound_SetupDialogBase = 31;
constexpr int32_t Rastova_SetupDialogBase = 33;
constexpr int32_t Imaging_SetupDialogBase = 35;
constexpr int32_t Photo_SetupDialogBase = 37;
constexpr int32_t LockIn_SetupDialogBase = 39;
constexpr int32_t Chirp_SetupDialogBase = 41;
constexpr int32_t AutoFilter_SetupDialogBase = 43;
constexpr int32_t ZapOncell_SetupDialogBase = 44;
constexpr int32_t CompCtrl_SetupDialogBase = 45;
constexpr int32_t Elec3Mode_SetupDialogBase = 46;
// Amplifier n (1..8) gets item 46 + n, so amplifier 1 is 47 and amplifier 8 is 54.
constexpr int32_t AmplVisible1_SetupDialogBase = 47;  // .. 54
constexpr int32_t ProbeSel_SetupDialogBase = 55;
constexpr int32_t MultiChannels_SetupDialogBase = 57;
constexpr int32_t VmembOut_SetupDialogBase = 59;      // "EinitOut" in the potentiostat kind
constexpr int32_t TestTrig_SetupDialogBase = 61;
constexpr int32_t CurrentIn_SetupDialogBase = 63;
constexpr int32_t VoltageIn_SetupDialogBase = 65;
constexpr int32_t VCScale_SetupDialogBase = 67;
constexpr int32_t CCScale_SetupDialogBase = 69;
constexpr int32_t VoltInScale_SetupDialogBase = 71;
constexpr int32_t PaneHardware_SetupDialogBase = 73;
// Files pane.
constexpr int32_t HomePath_SetupDialogBase = 74;
// Every path button's title is its number plus one, for example DataPath 76 and its title 77.
constexpr int32_t DataPath_SetupDialogBase = 76;
constexpr int32_t PgfFile_SetupDialogBase = 78;
constexpr int32_t AnalysisFile_SetupDialogBase = 80;
constexpr int32_t SolFile_SetupDialogBase = 82;
constexpr int32_t ProtFile_SetupDialogBase = 84;
// A clear button takes the number just below its path button, whose title follows: BatchPathClear
// 86, BatchPath 87, title 88.
constexpr int32_t BatchPathClear_SetupDialogBase = 86;
constexpr int32_t BatchPath_SetupDialogBase = 87;
constexpr int32_t EquFileClear_SetupDialogBase = 89;
constexpr int32_t EquationsFile_SetupDialogBase = 90;
constexpr int32_t DiaFilesPathClear_SetupDialogBase = 92;
constexpr int32_t DiaFilesPath_SetupDialogBase = 93;
constexpr int32_t IgainTable_SetupDialogBase = 95;
constexpr int32_t TempPathClear_SetupDialogBase = 97;
constexpr int32_t TempPath_SetupDialogBase = 98;
constexpr int32_t Verify_SetupDialogBase = 100;
constexpr int32_t SaveBreak_SetupDialogBase = 101;
constexpr int32_t AskData_SetupDialogBase = 102;
constexpr int32_t SaveSet_SetupDialogBase = 103;
constexpr int32_t Bundle_SetupDialogBase = 104;
constexpr int32_t SolBase_SetupDialogBase = 105;
constexpr int32_t AutoName_SetupDialogBase = 106;
// Its title, 108, is an empty text of zero width.
constexpr int32_t NameDescr_SetupDialogBase = 107;
constexpr int32_t StartProtocol_SetupDialogBase = 109;
constexpr int32_t ExpNumber_SetupDialogBase = 111;
constexpr int32_t MaxFile_SetupDialogBase = 113;
constexpr int32_t PaneFiles_SetupDialogBase = 115;
// Display pane.
constexpr int32_t BottonCol_SetupDialogBase = 116;
constexpr int32_t LineCol_SetupDialogBase = 117;
constexpr int32_t Fonts_SetupDialogBase = 118;
constexpr int32_t WipeAtStart_SetupDialogBase = 119;
constexpr int32_t AmplProtocols_SetupDialogBase = 120;
constexpr int32_t FixedProtocols_SetupDialogBase = 121;
constexpr int32_t HideCtrlPGF_SetupDialogBase = 122;
constexpr int32_t HideCtrlProt_SetupDialogBase = 123;
constexpr int32_t ShowAmplState_SetupDialogBase = 124;
constexpr int32_t ShowCapTrack_SetupDialogBase = 125;
constexpr int32_t ShowCSlow2_SetupDialogBase = 126;
constexpr int32_t ShowPgfLeaks_SetupDialogBase = 127;
constexpr int32_t HideCompItems_SetupDialogBase = 128;
constexpr int32_t HideCharge_SetupDialogBase = 129;
constexpr int32_t HideDensity_SetupDialogBase = 130;
// TimeDigs 131 and NoteDigs 132 share title 133. XGridDigs 134 and YGridDigs 135 share title 136.
// GraphdX 137 and GraphdY 138 share title 139.
constexpr int32_t TimeDigs_SetupDialogBase = 131;
constexpr int32_t NoteDigs_SetupDialogBase = 132;
constexpr int32_t XGridDigs_SetupDialogBase = 134;
constexpr int32_t YGridDigs_SetupDialogBase = 135;
constexpr int32_t GraphdX_SetupDialogBase = 137;
constexpr int32_t GraphdY_SetupDialogBase = 138;
constexpr int32_t PaneDisplay_SetupDialogBase = 140;
// I/O Control pane.
constexpr int32_t SolMode_SetupDialogBase = 141;      // "ShowSol" outside the patch-clamp kind
constexpr int32_t List_SetupDialogBase = 142;
// A list set into the scale row itself, between that row's narrowed show box and its source list.
constexpr int32_t AdcScale_SetupDialogBase = 143;
// Rows are four numbers apart and use first + RowShow .. first + RowScale. IGainRow 144, for
// example, has its show box at 144, its source list at 145, its value at 146 and its scale button
// at 147.
constexpr int32_t IGainRow_SetupDialogBase = 144;
constexpr int32_t ScaleRow_SetupDialogBase = 148;
constexpr int32_t CSlowRow_SetupDialogBase = 152;
constexpr int32_t RseriesRow_SetupDialogBase = 156;
constexpr int32_t LeakCompRow_SetupDialogBase = 160;
constexpr int32_t RsValueRow_SetupDialogBase = 164;
constexpr int32_t BandwidthRow_SetupDialogBase = 168;
constexpr int32_t CellPotRow_SetupDialogBase = 172;   // "OCP" in the potentiostat kind
constexpr int32_t TemperatureRow_SetupDialogBase = 176;
constexpr int32_t PipPressRow_SetupDialogBase = 180;
constexpr int32_t PLPhaseRow_SetupDialogBase = 184;
constexpr int32_t User1Row_SetupDialogBase = 188;
constexpr int32_t User2Row_SetupDialogBase = 192;
constexpr int32_t PipRes_SetupDialogBase = 196;
// In the patch-clamp kind only 200 is used, as a single check box. In the potentiostat kind
// 200..203 form a full parameter row.
constexpr int32_t SealRes_SetupDialogBase = 200;      // the "EArea" row in the potentiostat kind
constexpr int32_t Noise_SetupDialogBase = 204;
constexpr int32_t DacScale_SetupDialogBase = 208;
constexpr int32_t DacFactor_SetupDialogBase = 209;
constexpr int32_t DacTable_SetupDialogBase = 210;
// ADChans and AdcLabel are multi-check items 16 × 14 = 224 wide.
constexpr int32_t ADChans_SetupDialogBase = 211;
constexpr int32_t AdcLabel_SetupDialogBase = 212;
constexpr int32_t ShowAD_SetupDialogBase = 213;
constexpr int32_t ShowDA_SetupDialogBase = 214;
constexpr int32_t ShowDigIn_SetupDialogBase = 215;
constexpr int32_t ShowDigOut_SetupDialogBase = 216;
constexpr int32_t ShownIOValues_SetupDialogBase = 217;
constexpr int32_t ValNameIndex_SetupDialogBase = 218;
constexpr int32_t ValName_SetupDialogBase = 219;
// FillParamRow fills the unit item at the name item + 1. Name and Unit must therefore stay
// adjacent: 220/221 and 222/223.
constexpr int32_t User1Name_SetupDialogBase = 220;
constexpr int32_t User1Unit_SetupDialogBase = 221;
constexpr int32_t User2Name_SetupDialogBase = 222;
constexpr int32_t User2Unit_SetupDialogBase = 223;
// The I/O rider sits just below the first Trace Assign item, TrKind(1) = 228.
constexpr int32_t PaneIO_SetupDialogBase = 227;
// Offsets within a parameter row.
constexpr int32_t RowShow_SetupDialogBase = 0;
// These are added to a row's first number; see IGainRow above.
constexpr int32_t RowAdc_SetupDialogBase = 1;
constexpr int32_t RowValue_SetupDialogBase = 2;
constexpr int32_t RowScale_SetupDialogBase = 3;
// Trace Assign pane: row n (1..32) has "TrKind<n>" 3n+225, "TrEnum<n>" 3n+226, "Trace<n>H" 3n+227.
constexpr int32_t TrKind_SetupDialogBase(int32_t n) { return 3 * n + 225; }
// Row 1 uses 228, 229 and 230, and row 32 uses 321, 322 and 323. This leaves 324 unused before
// TrUndo.
constexpr int32_t TrEnum_SetupDialogBase(int32_t n) { return 3 * n + 226; }
constexpr int32_t TraceH_SetupDialogBase(int32_t n) { return 3 * n + 227; }
constexpr int32_t TrUndo_SetupDialogBase = 325;
constexpr int32_t TrReset_SetupDialogBase = 326;
constexpr int32_t PaneTrKind_SetupDialogBase = 327;
// Misc. pane.
constexpr int32_t AnalysisExtend_SetupDialogBase = 328;
// AnalysisExtend 328 → title 329, AnalysisMaxSwp 330 → title 331. AnalysisSwps 332 and
// AnalysisResults 333 share title 334.
constexpr int32_t AnalysisMaxSwp_SetupDialogBase = 330;
constexpr int32_t AnalysisSwps_SetupDialogBase = 332;
constexpr int32_t AnalysisResults_SetupDialogBase = 333;
constexpr int32_t ScrollRate_SetupDialogBase = 335;
constexpr int32_t CompressVectors_SetupDialogBase = 337;
constexpr int32_t ClearComment_SetupDialogBase = 338;
constexpr int32_t ScaleTest_SetupDialogBase = 339;
constexpr int32_t TestFilt_SetupDialogBase = 340;
// Filled out of view and hidden when built.
constexpr int32_t WindowSwitch_SetupDialogBase = 342;
constexpr int32_t PaneMisc_SetupDialogBase = 343;

// The item, or NIL when the window has no such item (never defined in this
// program kind or the window is not built).
DialogItem* Item_SetupDialogBase(int32_t item);
