#pragma once
#include <cstdint>

// The pulse generator editor's window as laid out: every item with its kind,
// ID-name, text and place, the three views (full, condensed, cartoon) with the
// rule that hides an item by moving it 10000 pixels right, the pop-up lists
// with their entries, and the number rules of the numeric items. Item numbers
// and ID-names are what macros and stored layouts address.

// Items of the window (ID-names in the layout).
constexpr int32_t LastItem_PgfFill = 400;
constexpr int32_t FullView_PgfFill = 1;
constexpr int32_t CondensedView_PgfFill = 2;
constexpr int32_t CartoonView_PgfFill = 3;
constexpr int32_t PgfWindow_PgfFill = 4;
constexpr int32_t Seq0_PgfFill = 5;  // sequence button of row r (1..6): 2r + 3, its label 2r + 4
constexpr int32_t LeftSeq_PgfFill = 18;
constexpr int32_t RightSeq_PgfFill = 19;
constexpr int32_t BeginSeq_PgfFill = 20;
constexpr int32_t EndSeq_PgfFill = 21;
constexpr int32_t Load_PgfFill = 22;
constexpr int32_t Save_PgfFill = 23;
constexpr int32_t Merge_PgfFill = 24;
constexpr int32_t Pool_PgfFill = 25;
constexpr int32_t Entry_PgfFill = 26;
constexpr int32_t List_PgfFill = 27;
constexpr int32_t Copy_PgfFill = 28;
constexpr int32_t Move_PgfFill = 29;
constexpr int32_t Undo_PgfFill = 30;
constexpr int32_t Delete_PgfFill = 31;
constexpr int32_t Sequence_PgfFill = 32;
constexpr int32_t SegRow1_PgfFill = 33;  // row labels 33..40
constexpr int32_t SegRow2_PgfFill = 34;
constexpr int32_t SegRow4_PgfFill = 36;
constexpr int32_t SegRow5_PgfFill = 37;
constexpr int32_t SegRow7_PgfFill = 39;
constexpr int32_t SegRow8_PgfFill = 40;
constexpr int32_t LeftSeg_PgfFill = 130;
constexpr int32_t RightSeg_PgfFill = 131;
constexpr int32_t BeginSeg_PgfFill = 132;
constexpr int32_t EndSeg_PgfFill = 133;
constexpr int32_t SegmentsH_PgfFill = 134;
constexpr int32_t Execute_PgfFill = 135;
constexpr int32_t Checking_PgfFill = 136;
constexpr int32_t SineWave_PgfFill = 137;
constexpr int32_t SquareWave_PgfFill = 138;
constexpr int32_t Photometry_PgfFill = 139;
constexpr int32_t ChirpWave_PgfFill = 140;
constexpr int32_t Imaging_PgfFill = 141;
constexpr int32_t AutoSample_PgfFill = 142;
constexpr int32_t SampleInt_PgfFill = 143;
constexpr int32_t SampleIntH_PgfFill = 144;
constexpr int32_t SweepNo_PgfFill = 145;
constexpr int32_t SweepNoH_PgfFill = 146;
constexpr int32_t AnalEdit_PgfFill = 147;
constexpr int32_t AnalName_PgfFill = 148;
constexpr int32_t AnalNameH_PgfFill = 149;
constexpr int32_t InteractiveMode_PgfFill = 150;
constexpr int32_t GapFree_PgfFill = 151;
constexpr int32_t NotStored_PgfFill = 152;
constexpr int32_t StartWait_PgfFill = 153;
constexpr int32_t ScanRate_PgfFill = 154;
constexpr int32_t SweepInt_PgfFill = 155;
constexpr int32_t SweepIntH_PgfFill = 156;
constexpr int32_t AmplMode_PgfFill = 157;
constexpr int32_t CondBreak_PgfFill = 158;
constexpr int32_t CondBreakH_PgfFill = 159;
constexpr int32_t FiltFactor_PgfFill = 160;
constexpr int32_t FiltFactorH_PgfFill = 161;
constexpr int32_t OwnTime_PgfFill = 162;
constexpr int32_t DacDelay_PgfFill = 163;
constexpr int32_t AdcDelay_PgfFill = 164;
constexpr int32_t RelXSeg_PgfFill = 167;
constexpr int32_t RelYSeg_PgfFill = 169;
constexpr int32_t Vmemb_PgfFill = 171;
constexpr int32_t HoldLastSeg_PgfFill = 172;
constexpr int32_t VholdH_PgfFill = 173;
constexpr int32_t LeakComp_PgfFill = 174;  // never laid out
constexpr int32_t LeakSize_PgfFill = 175;
constexpr int32_t LeakMax_PgfFill = 177;
constexpr int32_t LeakHold_PgfFill = 178;
constexpr int32_t LeakHoldH_PgfFill = 179;
constexpr int32_t LeakDelay_PgfFill = 180;
constexpr int32_t LeakNo_PgfFill = 182;
constexpr int32_t LeakAlt_PgfFill = 184;
constexpr int32_t AltLeakAlt_PgfFill = 185;
constexpr int32_t RelLeakHold_PgfFill = 186;
constexpr int32_t StartSeg_PgfFill = 187;
constexpr int32_t StartTime_PgfFill = 189;
constexpr int32_t ExtTrigger_PgfFill = 191;
constexpr int32_t AutoRange_PgfFill = 192;
constexpr int32_t FirstParam_PgfFill = 193;  // p<i>: 193 + 2i, its name p<i>H: 194 + 2i
constexpr int32_t LastParam_PgfFill = 212;
constexpr int32_t Timing_PgfFill = 214;
constexpr int32_t MiskH_PgfFill = 215;
constexpr int32_t SetChan_PgfFill = 216;
constexpr int32_t PageUpChan_PgfFill = 217;
constexpr int32_t UpChan_PgfFill = 218;
constexpr int32_t DownChan_PgfFill = 219;
constexpr int32_t PageDownChan_PgfFill = 220;
constexpr int32_t StimChnTime_PgfFill = 291;
constexpr int32_t StimChnPoint_PgfFill = 292;
constexpr int32_t TotSwpTime_PgfFill = 295;
constexpr int32_t TotSwpPoint_PgfFill = 296;
constexpr int32_t StoredSwpTime_PgfFill = 298;
constexpr int32_t StoredSwpBytes_PgfFill = 299;
constexpr int32_t SwpLength_PgfFill = 301;
constexpr int32_t PictMode_PgfFill = 302;
constexpr int32_t Traces_PgfFill = 303;
constexpr int32_t AdcChanBack_PgfFill = 305;
constexpr int32_t DacChanBack_PgfFill = 306;
constexpr int32_t LeakH_PgfFill = 307;
constexpr int32_t WindowSwitch_PgfFill = 308;

// The six segment columns c = 1..6: item 32 + 14c + k.
constexpr int32_t SegColumns_PgfFill = 6;
constexpr int32_t Store_PgfFill = 0;
constexpr int32_t Class_PgfFill = 1;
constexpr int32_t Ampl_PgfFill = 2;
constexpr int32_t Dur_PgfFill = 3;
constexpr int32_t Vmode_PgfFill = 4;
constexpr int32_t Vinc_PgfFill = 5;
constexpr int32_t Tmode_PgfFill = 6;
constexpr int32_t Tinc_PgfFill = 7;
constexpr int32_t ScanRateCol_PgfFill = 8;
constexpr int32_t Vtype_PgfFill = 9;
constexpr int32_t Ttype_PgfFill = 10;
constexpr int32_t Vfact_PgfFill = 11;
constexpr int32_t Tfact_PgfFill = 12;
constexpr int32_t SegH_PgfFill = 13;
constexpr int32_t SegItem_PgfFill(int32_t column, int32_t k) { return 32 + 14 * column + k; }

// The four channel rows r = 1..4: item 221 + 14r + k.
constexpr int32_t ChnRows_PgfFill = 4;
constexpr int32_t Chan_PgfFill = 0;
constexpr int32_t ChanDA_PgfFill = 1;
constexpr int32_t ChanAD_PgfFill = 2;
constexpr int32_t ChanY_PgfFill = 3;
constexpr int32_t ChanComp_PgfFill = 4;
constexpr int32_t ChanCompM_PgfFill = 5;
constexpr int32_t ChanPts_PgfFill = 6;
constexpr int32_t ChanStore_PgfFill = 7;
constexpr int32_t ChanLMode_PgfFill = 8;
constexpr int32_t ChanLink_PgfFill = 9;
constexpr int32_t ChanDAUnit_PgfFill = 10;
constexpr int32_t ChanZero_PgfFill = 11;
constexpr int32_t ChanStimID_PgfFill = 12;
constexpr int32_t ChanLeakOn_PgfFill = 13;
constexpr int32_t ChnItem_PgfFill(int32_t row, int32_t k) { return 221 + 14 * row + k; }
constexpr int32_t FirstChnItem_PgfFill = 235;
constexpr int32_t LastChnItem_PgfFill = 290;

// The number of option entries between "Stim to DA" and "   load from file
// template" in the Stimulus -> DA lists: 2 in program kinds 0..2, 1 in kind 3.
extern int32_t StimIDItemsOffset_PgfFill;

// The window's size in the configured view ("PgfViewKind": 1 cartoon, 2
// condensed, anything else full).
int32_t DialogWidth_PgfFill();
int32_t DialogHeight_PgfFill();

// The dialog's fill procedure: defines every item of the window.
void FillDialog_PgfFill();
// What the framework's preparation of the items resets once the window is
// open: the item groups and the drawing of the group frames.
void FinishLayout_PgfFill();
// Remembers the laid-out places of items 135 and 142..146, which the
// condensed view moves.
void StoreItemPos_PgfFill();
// Applies a view (the cartoon flag first, then the condensed one, else full)
// and writes it to "PgfViewKind"; with redraw the window takes the view's size.
void ShowViewItems_PgfFill(bool full, bool condensed, bool cartoon, bool redraw);
// The colour procedure: the group frames in the configuration's "BackRGB".
void CustomColors_PgfFill();

// The dialog's menu-list procedure: every pop-up list with its entries.
void CreateMenuLists_PgfFill();
// The channel lists of the four rows brought in line with the hardware and
// the enabled features.
void UpdateK5Lists_PgfFill(bool redraw);
void UpdateChirp_PgfFill();
void UpdateLockIn_PgfFill();
void UpdatePhoto_PgfFill();
// The number rules of every numeric item.
void FillDragFields_PgfFill();
