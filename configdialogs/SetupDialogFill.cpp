// The items of the "Configuration" window and the entries of its lists.
#include "configdialogs/SetupDialogFill.h"

#include <cstring>

#include "amplifier/Kova5n.h"
#include "configdialogs/SerialDialog.h"
#include "configdialogs/SetupDialog.h"
#include "configdialogs/SetupDialogBase.h"
#include "configdialogs/SetupPanes.h"
#include "daq/SoundDevices.h"
#include "dialogs/DialogUt.h"
#include "dialogs/ModDialog.h"
#include "runtime/Decode.h"
#include "storage/Digitizer.h"
#include "storage/IOFiles.h"
#include "storage/Setup.h"
#include "storage/SetupProcs.h"
#include "storage/StimBase.h"

namespace {

// The seven riders divide this width into steps of 664 / 7 = 94 (integer), so together they span
// 658 pixels.
constexpr int32_t Width = 664;
constexpr int32_t PaneHeight = 330;
// The riders are 18 high, so their tops are at 22. The window buttons sit above them at top 3.
constexpr int32_t RiderBottom = 40;
constexpr int32_t Top = RiderBottom + 8;  // first row's top inside a pane
// Row spaces value rows and BoxRow spaces stacked check boxes.
constexpr int32_t Row = 18;
constexpr int32_t BoxRow = 15;

// Marks the items filled for the current program kind. The list builders skip unmarked items, so
// one list table serves every kind. FillDialog clears it before each fill.
bool Defined[LastItem_SetupDialogBase + 1];

DialogRecord* D() { return &Dialog_SetupDialog; }
// The reference covers the C string's characters without the terminator.
ConstStringRef Ref(const char* text) { return ConstStringRef(text, int32_t(std::strlen(text))); }

uint8_t Kind() { return ProgramKind_StimBase; }
bool K0() { return Kind() == KindPatchClamp_StimBase; }
// TRUE for every kind numbered at or below the analysis kind, not only for those two named kinds.
bool K01() { return Kind() <= KindAnalysis_StimBase; }
bool K2() { return Kind() == KindPotentiostat_StimBase; }
bool K3() { return Kind() == KindChart_StimBase; }
bool NotK1() { return Kind() != KindAnalysis_StimBase; }
// Patch-clamp or potentiostat.
bool K02() { return K0() || K2(); }

// Places are the left edge and the row's top; items are given by their bottom.
void Fill(int32_t item, ItemKind kind, const char* name, const char* text, int32_t x, int32_t top, int32_t w,
          int32_t h = 14) {
  // The window stores items by their bottom, computed as top + h: top 48 with h 14 gives bottom
  // 62. Defined is set only after the fill call.
  FillTextField_ModDialogUt(D(), item, kind, Ref(name), true, Ref(text), x, top + h, w, h);
  Defined[item] = true;
}
void Check(int32_t item, const char* name, const char* text, int32_t x, int32_t top, int32_t w) {
  Fill(item, CheckBox_ItemKind, name, text, x, top, w, 14);
}
// Bold and Centre go through the item lookup, so they do nothing for an item the window does not
// hold.
void Bold(int32_t item) {
  if (DialogItem* it = Item_SetupDialogBase(item)) it->textStyle = Bold_TextStyle;
}
void Centre(int32_t item) {
  if (DialogItem* it = Item_SetupDialogBase(item)) it->justification = 1;
}

// A value with its title left of it; the title is named after the value with "H".
void Titled(int32_t item, int32_t title, ItemKind kind, const char* name, const char* label, int32_t x, int32_t top,
            int32_t titleWidth, int32_t valueWidth) {
  // Title names are the value's name with "H" added, for example "ShownTraces" → "ShownTracesH".
  // The buffer holds 40 characters.
  char titleName[40];
  Assign_Strings(titleName, Ref(name));
  Concat_Strings(titleName, "H");
  Fill(title, Text_ItemKind, titleName, label, x, top, titleWidth);
  Fill(item, kind, name, "", x + titleWidth + 4, top, valueWidth);
  if (kind == Drag_ItemKind) Centre(item);
}

// Two drags sharing one title.
void TwoTitled(int32_t first, int32_t second, int32_t title, const char* name1, const char* name2, const char* label,
               int32_t x, int32_t top, int32_t titleWidth, int32_t valueWidth) {
  // The second drag starts 4 pixels after the first ends. With x 8, tw 150 and vw 50, the first
  // spans 162..212 and the second starts at 216.
  char titleName[40];
  Assign_Strings(titleName, Ref(name1));
  Concat_Strings(titleName, "H");
  Fill(title, Text_ItemKind, titleName, label, x, top, titleWidth);
  Fill(first, Drag_ItemKind, name1, "", x + titleWidth + 4, top, valueWidth);
  Fill(second, Drag_ItemKind, name2, "", x + titleWidth + 8 + valueWidth, top, valueWidth);
  Centre(first);
  Centre(second);
}

void FillWindowButtons() {
  const struct {
    int32_t item;
    const char* name;
    const char* text;
  } buttons[] = {{Save_SetupDialogBase, "Save", "SAVE"},
                 {SaveAs_SetupDialogBase, "SaveAs", "SAVE AS ..."},
                 {SetDefWind_SetupDialogBase, "SetDefWind", "Default Windows"},
                 {SetDef_SetupDialogBase, "SetDef", "Default Settings"}};
  // The four 158-wide buttons start every 164 pixels, at 6, 170, 334 and 498. The last one ends at
  // 656, inside Width.
  int32_t x = 6;
  for (const auto& b : buttons) {
    Fill(b.item, Button_ItemKind, b.name, b.text, x, 3, 158, 15);
    Bold(b.item);
    x += 164;
  }
  const struct {
    int32_t item;
    const char* name;
    const char* text;
  } riders[] = {{PaneGeneral_SetupDialogBase, "PaneGeneral", "General"},
                {PaneHardware_SetupDialogBase, "PaneHardware", "Hardware"},
                {PaneFiles_SetupDialogBase, "PaneFiles", "Files"},
                {PaneDisplay_SetupDialogBase, "PaneDisplay", "Display"},
                {PaneIO_SetupDialogBase, "PaneIO", "I/O Control"},
                {PaneTrKind_SetupDialogBase, "PaneTrKind", "Trace Assign"},
                {PaneMisc_SetupDialogBase, "PaneMisc", "Misc."}};
  // Each rider starts 1 pixel into its 94-pixel step and is 92 wide: 1, 95, 189 … 565.
  const int32_t step = Width / 7;
  x = 0;
  for (const auto& r : riders) {
    Fill(r.item, Pane_ItemKind, r.name, r.text, x + 1, RiderBottom - 18, step - 2, 18);
    x += step;
  }
}

void FillGeneral() {
  const int32_t x = 12, tw = 150, vw = 110;
  int32_t y = Top;
  Titled(ShownTraces_SetupDialogBase, 13, Drag_ItemKind, "ShownTraces", "Max. Shown Traces", x, y, tw, vw);
  Titled(ShownValues_SetupDialogBase, 15, Drag_ItemKind, "ShownValues", "Max. Shown Values", x, y += Row, tw, vw);
  Titled(WindowScale_SetupDialogBase, 6, Drag_ItemKind, "WindowScale", "Window Scaling", x, y += Row, tw, vw);
  Titled(MaxPoints_SetupDialogBase, 11, Drag_ItemKind, "MaxPoints", "Max. Sample Points", x, y += Row, tw, vw);
  TwoTitled(MaxTraces_SetupDialogBase, MaxStim_SetupDialogBase, 9, "MaxTraces", "MaxStim",
            "Max.Stim.Traces x Points", x, y += Row, tw, vw);
  Titled(MinWait_SetupDialogBase, 17, Drag_ItemKind, "MinWait", "Min. Wait Time", x, y += Row, tw, vw);
  // The extra 8 pixels set the batch line apart from the drags above it.
  y += Row + 8;
  Fill(22, Text_ItemKind, "BatchCommH", "Batch Communication", x, y, tw);
  Fill(BatchComm_SetupDialogBase, List_ItemKind, "BatchComm", "", x + tw + 4, y, 150);
  Check(BatchLogging_SetupDialogBase, "BatchLogging", "Logging", x + tw + 160, y, 70);
  Fill(BatchAddresses_SetupDialogBase, List_ItemKind, "BatchAddresses", "", x + tw + 234, y, 110);
  Fill(BatchTarget_SetupDialogBase, List_ItemKind, "BatchTarget", "", x + tw + 350, y, 110);
  y += Row + 8;
  Fill(24, Text_ItemKind, "UsernameH", "User Name", x, y, tw);
  // In GLP mode the user name is a framed text instead of an edit field.
  Fill(Username_SetupDialogBase, State_StimBase.GLPMode ? FramedText_ItemKind : EditText_ItemKind, "Username", "",
       x + tw + 4, y, 230);
}

void FillHardware() {
  // First column: the hardware lists.
  int32_t x = 8, y = Top;
  const int32_t tw = 80, lw = 150;
  // In the chart kind the Amplifier item is a check box. CreateMenuLists checks the item kind
  // before it adds any entries to it.
  if (K3()) {
    Check(Amplifier_SetupDialogBase, "Amplifier", "DA/AD: Demo Mode", x, y, tw + lw);
  } else {
    Fill(Amplifier_SetupDialogBase, List_ItemKind, "Amplifier", "", x, y, tw + lw + 4);
  }
  Fill(ADBoard_SetupDialogBase, List_ItemKind, "ADBoard", "", x, y += Row, tw + lw + 4);
  y += 6;
  if (K0()) Titled(Sound_SetupDialogBase, 32, List_ItemKind, "Sound", "Sound", x, y += Row, tw, lw);
  Titled(LockIn_SetupDialogBase, 40, List_ItemKind, "LockIn", "LockIn", x, y += Row, tw, lw);
  Titled(Chirp_SetupDialogBase, 42, List_ItemKind, "Chirp", "Spectroscopy", x, y += Row, tw, lw);
  Titled(Imaging_SetupDialogBase, 36, List_ItemKind, "Imaging", "Imaging", x, y += Row, tw, lw);
  Titled(Photo_SetupDialogBase, 38, List_ItemKind, "Photo", "Photometry", x, y += Row, tw, lw);
  if (K02()) Titled(Rastova_SetupDialogBase, 34, List_ItemKind, "Rastova", "Rastova", x, y += Row, tw, lw);
  // The analysis kind has no serial I/O. There, ConfSerial is placed on the next row under the
  // list's value column.
  if (NotK1()) {
    Titled(SerialIO_SetupDialogBase, 30, List_ItemKind, "SerialIO", "Serial I/O", x, y += Row, tw, lw);
    Fill(ConfSerial_SetupDialogBase, Button_ItemKind, "ConfSerial", "Configure Serial Port", x + tw + 4, y += Row,
         lw);
  }
  // Second column: the amplifier's inputs and outputs and stimulus scales.
  x = 250;
  y = Top;
  const int32_t tw2 = 110, vw2 = 90;
  if (K02())
    Titled(VCScale_SetupDialogBase, 68, Drag_ItemKind, "VCScale", K0() ? "VC Stim. Scale" : "Stim. Scale", x, y, tw2,
           vw2);
  if (K0()) {
    Titled(CCScale_SetupDialogBase, 70, Drag_ItemKind, "CCScale", "CC Stim. Scale", x, y += Row, tw2, vw2);
    Titled(VoltInScale_SetupDialogBase, 72, Drag_ItemKind, "VoltInScale", "Voltage In Scale", x, y += Row, tw2, vw2);
  }
  // Only one of these two lines runs in a given kind. They fill the same item under different
  // names and labels.
  if (K0()) Titled(VmembOut_SetupDialogBase, 60, List_ItemKind, "VmembOut", "V-membrane Out", x, y += Row, tw2, vw2);
  if (K2()) Titled(VmembOut_SetupDialogBase, 60, List_ItemKind, "EinitOut", "E-initial Out", x, y += Row, tw2, vw2);
  if (K0()) Titled(TestTrig_SetupDialogBase, 62, List_ItemKind, "TestTrig", "Test Trigger Out", x, y += Row, tw2, vw2);
  if (K02()) {
    Titled(CurrentIn_SetupDialogBase, 64, List_ItemKind, "CurrentIn", "Current In", x, y += Row, tw2, vw2);
    Titled(VoltageIn_SetupDialogBase, 66, List_ItemKind, "VoltageIn", "Voltage In", x, y += Row, tw2, vw2);
  }
  // The visible boxes exist only with more than one amplifier board, and at most eight are made.
  // The digit '0' + n therefore stays in 1..8.
  if (K0() && Settings_Setup.AmplBoards > 1) {
    y += 4;
    const int32_t boards = std::min<int32_t>(Settings_Setup.AmplBoards, 8);
    for (int32_t n = 1; n <= boards; ++n) {
      char name[16] = "AmplVisible";
      char text[32] = "Amplifier-";
      const char digit[2] = {char('0' + n), 0};
      Concat_Strings(name, digit);
      Concat_Strings(text, digit);
      Concat_Strings(text, " visible");
      Check(46 + n, name, text, x, y += BoxRow, 200);
    }
  }
  // Third column: the options of the patch-clamp amplifier.
  if (!K0() && !K3()) return;
  x = 470;
  y = Top;
  if (K0()) {
    Check(AutoFilter_SetupDialogBase, "AutoFilter", "Auto Filter", x, y, 180);
    Check(ZapOncell_SetupDialogBase, "ZapOncell", "Zap OnCell only", x, y += BoxRow, 180);
    Check(CompCtrl_SetupDialogBase, "CompCtrl", "Comp. Controller", x, y += BoxRow, 180);
    Check(Elec3Mode_SetupDialogBase, "Elec3Mode", "3-Electrode Headstage", x, y, 180);
    Titled(ProbeSel_SetupDialogBase, 56, List_ItemKind, "ProbeSel", "Probe Selector", x, y += Row + 4, 100, 70);
  }
  Titled(MultiChannels_SetupDialogBase, 58, List_ItemKind, "MultiChannels", "Multi-Channels", x, y += Row, 100, 70);
}

void FillFiles() {
  const int32_t x = 8, tw = 110, pw = 520;
  int32_t y = Top;
  // With a clear button the path button loses 22 pixels, and the 18-wide "C" button ends where the
  // full-width path would end. This leaves a 4-pixel gap between them.
  auto path = [&](int32_t item, int32_t title, const char* name, const char* label, int32_t clear,
                  const char* clearName) {
    Titled(item, title, Button_ItemKind, name, label, x, y, tw, clear != 0 ? pw - 22 : pw);
    if (clear != 0) Fill(clear, Button_ItemKind, clearName, "C", x + tw + 4 + pw - 18, y, 18);
    y += Row;
  };
  path(HomePath_SetupDialogBase, 75, "HomePath", "Home Path", 0, "");
  Bold(HomePath_SetupDialogBase);
  path(DataPath_SetupDialogBase, 77, "DataPath", "Data File", 0, "");
  path(ProtFile_SetupDialogBase, 85, "ProtFile", "Protocol File", 0, "");
  path(PgfFile_SetupDialogBase, 79, "PgfFile", "PGF Pool File", 0, "");
  path(AnalysisFile_SetupDialogBase, 81, "AnalysisFile", "Analysis File", 0, "");
  path(SolFile_SetupDialogBase, 83, "SolFile", "Solution Base", 0, "");
  path(EquationsFile_SetupDialogBase, 91, "EquationsFile", "Equations File", EquFileClear_SetupDialogBase,
       "EquFileClear");
  path(BatchPath_SetupDialogBase, 88, "BatchPath", "Batch Path", BatchPathClear_SetupDialogBase, "BatchPathClear");
  path(DiaFilesPath_SetupDialogBase, 94, "DiaFilesPath", "\"*.dia\" Path", DiaFilesPathClear_SetupDialogBase,
       "DiaFilesPathClear");
  path(TempPath_SetupDialogBase, 99, "TempPath", "Temp. Path", TempPathClear_SetupDialogBase, "TempPathClear");
  // The I-gain lookup table exists only in the patch-clamp and potentiostat kinds.
  if (K02()) path(IgainTable_SetupDialogBase, 96, "IgainTable", "I-gain Lookup", 0, "");
  y += 6;
  const int32_t cw = 160;
  Check(SaveSet_SetupDialogBase, "SaveSet", "Save Settings File", x, y, cw);
  Check(Verify_SetupDialogBase, "Verify", "Verify Quit", x + cw + 4, y, cw);
  Check(AskData_SetupDialogBase, "AskData", "Ask for Data File", x, y += BoxRow, cw);
  if (NotK1()) Check(SaveBreak_SetupDialogBase, "SaveBreak", "Save after Break", x + cw + 4, y, cw);
  Check(Bundle_SetupDialogBase, "Bundle", "Make Bundle Files", x, y += BoxRow, cw);
  Check(SolBase_SetupDialogBase, "SolBase", "Solution Base", x + cw + 4, y, cw);
  // The naming and numbering column right of the check boxes.
  const int32_t x2 = 345;
  // Goes back up two check-box rows, so the naming column starts level with SaveSet.
  y -= 2 * BoxRow;
  Check(AutoName_SetupDialogBase, "AutoName", "Auto Filename", x2, y, 110);
  Fill(108, Text_ItemKind, "NameDescrH", "", x2, y, 0);
  // Placed 112 pixels right of the column's left edge, just past the 110-wide AutoName box.
  Fill(NameDescr_SetupDialogBase, EditText_ItemKind, "NameDescr", "", x2 + 112, y, 190);
  Titled(StartProtocol_SetupDialogBase, 110, EditText_ItemKind, "StartProtocol", "Startup Protocol", x2,
         y += Row, 110, 190);
  Titled(ExpNumber_SetupDialogBase, 112, Drag_ItemKind, "ExpNumber", "Experiment Number", x2, y += Row, 110, 90);
  Titled(MaxFile_SetupDialogBase, 114, Drag_ItemKind, "MaxFile", "Max. File Size Alert", x2, y += Row, 110, 130);
}

void FillDisplay() {
  int32_t x = 8, y = Top;
  Fill(Fonts_SetupDialogBase, Button_ItemKind, "Fonts", "Fonts", x, y, 110);
  Fill(BottonCol_SetupDialogBase, Button_ItemKind, "BottonCol", "Button Colors", x, y += Row, 110);
  Fill(LineCol_SetupDialogBase, Button_ItemKind, "LineCol", "Line Colors", x, y += Row, 110);
  Check(WipeAtStart_SetupDialogBase, "WipeAtStart", "Wipe at Start", x, y += Row + 4, 150);
  y += Row + 4;
  TwoTitled(NoteDigs_SetupDialogBase, TimeDigs_SetupDialogBase, 133, "NoteDigs", "TimeDigs",
            "Digits: Notebook | Time", x, y, 150, 50);
  TwoTitled(XGridDigs_SetupDialogBase, YGridDigs_SetupDialogBase, 136, "XGridDigs", "YGridDigs",
            "Grid Digits:  X | Y", x, y += Row, 150, 50);
  TwoTitled(GraphdX_SetupDialogBase, GraphdY_SetupDialogBase, 139, "GraphdX", "GraphdY", "Graph-3D:  dX | dY", x,
            y += Row, 150, 50);
  x = 300;
  y = Top;
  if (NotK1()) Check(HideCtrlPGF_SetupDialogBase, "HideCtrlPGF", "Hide PGF-Bar in Control Window", x, y, 300);
  Check(HideCtrlProt_SetupDialogBase, "HideCtrlProt", "Hide Protocol-Bar in Control Window", x, y += BoxRow, 300);
  Fill(FixedProtocols_SetupDialogBase, List_ItemKind, "FixedProtocols", "", x, y += Row, 280);
  if (K02()) Fill(AmplProtocols_SetupDialogBase, List_ItemKind, "AmplProtocols", "", x, y += Row, 280);
  y += Row + 4;
  if (K0()) {
    // ShowAmplState needs amplifier kind 0 and more than one board. If it is absent, its row stays
    // empty because HideCompItems still advances y.
    if (State_StimBase.AmplKind == 0 && Settings_Setup.AmplBoards > 1)
      Check(ShowAmplState_SetupDialogBase, "ShowAmplState", "Show Amplifier State", x, y, 300);
    Check(HideCompItems_SetupDialogBase, "HideCompItems", "Hide Compensation Controls", x, y += BoxRow, 300);
    if (State_StimBase.AmplKind == 0) {
      Check(ShowCapTrack_SetupDialogBase, "ShowCapTrack", "Show Cap. Track", x, y += BoxRow, 300);
      int32_t length = 0;
      // The 2nd C-slow box appears only when Lookup_IOFiles finds the key "ShowCSlow2.On". The
      // length it returns is not used.
      if (Lookup_IOFiles("ShowCSlow2.On", length))
        Check(ShowCSlow2_SetupDialogBase, "ShowCSlow2", "Show 2. C-slow Component", x, y += BoxRow, 300);
    }
  }
  if (K2()) {
    Check(ShowPgfLeaks_SetupDialogBase, "ShowPgfLeaks", "Show Leak Pulses in PGF Editor", x, y, 300);
    Check(HideCharge_SetupDialogBase, "HideCharge", "Hide Charge Controls", x, y += BoxRow, 300);
    Check(HideDensity_SetupDialogBase, "HideDensity", "Hide Current Density Controls", x, y += BoxRow, 300);
    // HideCompItems is filled in both kind branches. Because the kinds exclude each other, it is
    // filled once.
    Check(HideCompItems_SetupDialogBase, "HideCompItems", "Hide Zento58 Compensation Controls", x, y += BoxRow, 300);
  }
}

// first is the row's first item number. name is the prefix of its item names. defined decides
// whether the row exists in the current program kind.
struct ParamRow {
  int32_t first;
  const char* name;
  const char* label;
  bool (*defined)();
};

// Item names are the prefix plus a suffix, for example "IGain" → "IGainShow", "IGainAdc",
// "IGainValue", "IGainScale". named rewrites one buffer each time, and each result is used by its
// Fill before the next call.
void FillParamRow(const ParamRow& r, int32_t x, int32_t y) {
  char name[40];
  const bool user = r.first == User1Row_SetupDialogBase || r.first == User2Row_SetupDialogBase;
  auto named = [&](const char* suffix) {
    Assign_Strings(name, Ref(r.name));
    Concat_Strings(name, Ref(suffix));
    return name;
  };
  // A user row's show box is only 18 wide. This leaves room for the name edit (x + 20, 68 wide)
  // and the unit edit (x + 90, 38 wide) before the source list at x + 134.
  Check(r.first + RowShow_SetupDialogBase, named("Show"), r.label, x, y, user ? 18 : 130);
  if (user) {
    const int32_t nameItem = r.first == User1Row_SetupDialogBase ? User1Name_SetupDialogBase : User2Name_SetupDialogBase;
    Fill(nameItem, EditText_ItemKind, named("Name"), "", x + 20, y, 68);
    Fill(nameItem + 1, EditText_ItemKind, named("Unit"), "", x + 90, y, 38);
  }
  Fill(r.first + RowAdc_SetupDialogBase, List_ItemKind, named("Adc"), "", x + 134, y, 84);
  Fill(r.first + RowValue_SetupDialogBase, Drag_ItemKind, named("Value"), "", x + 222, y, 96);
  Centre(r.first + RowValue_SetupDialogBase);
  Fill(r.first + RowScale_SetupDialogBase, Button_ItemKind, named("Scale"), "scale", x + 322, y, 44);
}

void FillIO() {
  // The analysis kind gets only the shown-values part at the end.
  const bool any = NotK1();
  if (any) {
    // Rows are listed in display order, not number order. y advances only for rows that are built,
    // so a skipped row leaves no gap.
    const ParamRow rows[] = {
        {IGainRow_SetupDialogBase, "IGain", "Current Gain", K02},
        {ScaleRow_SetupDialogBase, "Scale", "scale", NotK1},
        {User1Row_SetupDialogBase, "User1", "", NotK1},
        {User2Row_SetupDialogBase, "User2", "", NotK1},
        {TemperatureRow_SetupDialogBase, "Temperature", "Temperature", NotK1},
        {BandwidthRow_SetupDialogBase, "Bandwidth", K0() ? "Bandwidth" : "Curr. Bandwidth", K02},
        {PLPhaseRow_SetupDialogBase, "PLPhase", "PL-Phase", K0},
        {CSlowRow_SetupDialogBase, "CSlow", "C-slow", K0},
        {RseriesRow_SetupDialogBase, "Rseries", "R-series", K0},
        {RsValueRow_SetupDialogBase, "RsValue", "Rs-value", K0},
        {LeakCompRow_SetupDialogBase, "LeakComp", "Leak Comp", K0},
        {CellPotRow_SetupDialogBase, K2() ? "OCP" : "CellPot", K2() ? "OCP" : "Cell Potential", K02},
        {PipPressRow_SetupDialogBase, "PipPress", "Pipette Pressure", K0},
        {SealRes_SetupDialogBase, "EArea", "Electrode Area", K2},
    };
    int32_t y = Top;
    for (const ParamRow& r : rows) {
      if (!r.defined()) continue;
      FillParamRow(r, 6, y);
      // The show box is narrowed to 52 so the AdcScale list fits. The show box spans 6..58, the
      // list 60..134, and the row's own source list starts at 140.
      if (r.first == ScaleRow_SetupDialogBase) {
        Fill(AdcScale_SetupDialogBase, List_ItemKind, "AdcScale", "", 6 + 54, y, 74);
        if (DialogItem* show = Item_SetupDialogBase(ScaleRow_SetupDialogBase)) show->frame.right = int16_t(show->frame.left + 52);
      }
      y += Row;
    }
    // These boxes go on the row after the last built row.
    if (K0()) {
      Check(PipRes_SetupDialogBase, "PipRes", "Pipette Resist.", 6, y, 130);
      Check(SealRes_SetupDialogBase, "SealRes", "Seal Resistance", 140, y, 130);
      Check(Noise_SetupDialogBase, "Noise", "RMS Noise", 274, y, 100);
    }
    // Right column: DAC scaling and what the I/O Control window shows.
    const int32_t x = 392;
    y = Top;
    Fill(List_SetupDialogBase, Button_ItemKind, "List", "list", x, y, 40);
    Fill(DacScale_SetupDialogBase, List_ItemKind, "DacScale", "", x + 46, y, 60);
    Fill(DacFactor_SetupDialogBase, Drag_ItemKind, "DacFactor", "", x + 110, y, 90);
    Centre(DacFactor_SetupDialogBase);
    Fill(DacTable_SetupDialogBase, Button_ItemKind, "DacTable", "scale", x + 204, y, 60);
    y += Row + 6;
    // In the patch-clamp kind SolMode is a three-entry list. In other kinds it is a check box
    // named "ShowSol".
    if (K0())
      Fill(SolMode_SetupDialogBase, List_ItemKind, "SolMode", "", x, y, 200);
    else
      Check(SolMode_SetupDialogBase, "ShowSol", K2() ? "Show Solution" : "Show Solutions", x, y, 200);
    Check(ShowDigIn_SetupDialogBase, "ShowDigIn", "Show Digital In", x, y += Row, 200);
    Check(ShowDigOut_SetupDialogBase, "ShowDigOut", "Show Digital Out", x, y += BoxRow, 200);
    Check(ShowDA_SetupDialogBase, "ShowDA", "Show DA Controls", x, y += BoxRow, 200);
    Check(ShowAD_SetupDialogBase, "ShowAD", "Show AD Values", x, y += BoxRow, 200);
    Fill(ADChans_SetupDialogBase, MultiCheck_ItemKind, "ADChans", "", x, y += BoxRow + 2, 16 * 14, 14);
    Fill(AdcLabel_SetupDialogBase, MultiCheck_ItemKind, "AdcLabel", "", x, y += BoxRow, 16 * 14, 14);
  }
  // Built in every kind, at Top + 10 rows = 228.
  const int32_t x = 392;
  int32_t y = Top + 10 * Row;
  Fill(ShownIOValues_SetupDialogBase, List_ItemKind, "ShownIOValues", "", x, y, 200);
  Fill(ValNameIndex_SetupDialogBase, List_ItemKind, "ValNameIndex", "", x, y += Row, 140);
  Fill(ValName_SetupDialogBase, EditText_ItemKind, "ValName", "", x + 144, y, 110);
}

void FillTraceAssign() {
  for (int32_t n = 1; n <= 32; ++n) {
    // Rows 1..16 form the left column (x 8) and rows 17..32 the right (x 336). For n = 20: x 336,
    // y = 48 + 3 × 17 = 99, items TrKind 285, TrEnum 286, Trace20H 287.
    const int32_t x = n <= 16 ? 8 : 336;
    const int32_t y = Top + ((n - 1) % 16) * 17;
    char number[8];
    number[0] = '\0';
    // Integer_Decode appends to the text it is given, as AddNumbered relies on. Emptying the
    // buffer first makes it hold the digits only.
    Integer_Decode(n, number, 0);
    char name[16];
    char text[16] = "Trace-";
    Concat_Strings(text, number);
    Assign_Strings(name, "Trace");
    Concat_Strings(name, number);
    Concat_Strings(name, "H");
    Fill(TraceH_SetupDialogBase(n), Text_ItemKind, name, text, x, y, 60);
    Assign_Strings(name, "TrKind");
    Concat_Strings(name, number);
    Fill(TrKind_SetupDialogBase(n), List_ItemKind, name, "", x + 62, y, 120);
    Assign_Strings(name, "TrEnum");
    Concat_Strings(name, number);
    Fill(TrEnum_SetupDialogBase(n), List_ItemKind, name, "", x + 186, y, 130);
  }
  // Below sixteen 17-pixel rows: 48 + 272 + 6 = 326.
  const int32_t y = Top + 16 * 17 + 6;
  Fill(TrUndo_SetupDialogBase, Button_ItemKind, "TrUndo", "Undo", 8, y, 80);
  Fill(TrReset_SetupDialogBase, Button_ItemKind, "TrReset", "Reset", 94, y, 80);
}

void FillMisc() {
  const int32_t x = 8, tw = 190, vw = 90;
  int32_t y = Top;
  TwoTitled(AnalysisSwps_SetupDialogBase, AnalysisResults_SetupDialogBase, 334, "AnalysisSwps", "AnalysisResults",
            "Analysis: Sweeps | Results", x, y, tw, vw);
  Titled(AnalysisExtend_SetupDialogBase, 329, List_ItemKind, "AnalysisExtend", "Analysis: Mode", x, y += Row, tw, vw);
  Titled(AnalysisMaxSwp_SetupDialogBase, 331, Drag_ItemKind, "AnalysisMaxSwp", "Analysis: Max.Swp.Redrawn", x,
         y += Row, tw, vw);
  Titled(ScrollRate_SetupDialogBase, 336, Drag_ItemKind, "ScrollRate", "Replay Scroll Rate", x, y += Row, tw, vw);
  Check(CompressVectors_SetupDialogBase, "CompressVectors", "Analysis: Compress Vectors", x, y += Row + 4, 250);
  if (NotK1()) Check(ClearComment_SetupDialogBase, "ClearComment", "Clear Comment", x, y += BoxRow, 250);
  if (K0()) {
    Check(ScaleTest_SetupDialogBase, "ScaleTest", "Scale Test Pulse", x, y += BoxRow, 250);
    Titled(TestFilt_SetupDialogBase, 341, Drag_ItemKind, "TestFilt", "Test Filter Factor", x, y += Row, tw, vw);
  }
  // Out of view; the broadcast that shows window-switch lists brings it in.
  Fill(WindowSwitch_SetupDialogBase, List_ItemKind, "WindowSwitch", "", 8, Top + 290, SwitchListWidth_DialogUt);
  MoveHideIcon_DialogUt(*D()->items[WindowSwitch_SetupDialogBase], false);
}

void FillDialog() {
  // Defined must be cleared here. An item absent from the current kind has to read FALSE when
  // CreateMenuLists runs afterwards.
  std::memset(Defined, 0, sizeof Defined);
  FillWindowButtons();
  FillGeneral();
  FillHardware();
  FillFiles();
  FillDisplay();
  FillIO();
  FillTraceAssign();
  FillMisc();
  for (int32_t rider : {PaneGeneral_SetupDialogBase, PaneHardware_SetupDialogBase, PaneFiles_SetupDialogBase,
                        PaneDisplay_SetupDialogBase, PaneIO_SetupDialogBase, PaneTrKind_SetupDialogBase,
                        PaneMisc_SetupDialogBase})
    FillPaneRect_ModDialogUt(D(), rider, 0, Width, PaneHeight);
  SetColors_DialogUt(D(), NoProc_ModDialogUt);
}

// ---------------------------------------------------------------------------
// Lists.

void Add(int32_t item, const char* text) {
  // Entries for items not built in this kind are silently dropped.
  if (Defined[item]) AddListItem_ModDialogUt(D(), item, Ref(text));
}
void List(int32_t item) {
  if (Defined[item]) CreateMenuList_ModDialogUt(D(), item, "");
}
// Writes the prefix, appends the number, then the suffix. ("DA-", 0, 7) gives "DA-0" … "DA-7".
// With first == last it gives one entry, such as "Show 8 Values".
void AddNumbered(int32_t item, const char* prefix, int32_t first, int32_t last, const char* suffix = "") {
  for (int32_t k = first; k <= last; ++k) {
    char text[48];
    Assign_Strings(text, Ref(prefix));
    Integer_Decode(k, text, 0);
    Concat_Strings(text, Ref(suffix));
    Add(item, text);
  }
}
void Entries(int32_t item, std::initializer_list<const char*> texts) {
  List(item);
  for (const char* t : texts) Add(item, t);
}

// Entries 1..16 are AD-0..AD-15 and entry 17 is "Default". With amplifier set, the amplifier's
// name is entry 18, which UpdateKovaLists_SetupDialogFill rewrites.
void SourceList(int32_t item, bool amplifier) {
  List(item);
  AddNumbered(item, "AD-", 0, 15);
  Add(item, "Default");
  if (amplifier) {
    char text[32];
    KovaSourceText_SetupDialogFill(text);
    Add(item, text);
  }
}

void CreateMenuLists() {
  Entries(BatchComm_SetupDialogBase,
          {"Disable", "Enable as Receiver", "Enable as Sender", "-", "Synchronize Files", "Polling"});
  Entries(BatchAddresses_SetupDialogBase, {"1 Connection", "2 Connections", "3 Connections", "4 Connections"});
  Entries(BatchTarget_SetupDialogBase,
          {"As Sender", "As Receiver 1", "As Receiver 2", "As Receiver 3", "As Receiver 4"});
  // The test trigger list runs DA-0..DA-7 (entries 1..8), then "-", "off", "-" (9..11), then
  // Dig-0..Dig-15 (12..27).
  List(TestTrig_SetupDialogBase);
  AddNumbered(TestTrig_SetupDialogBase, "DA-", 0, 7);
  for (const char* t : {"-", "off", "-"}) Add(TestTrig_SetupDialogBase, t);
  AddNumbered(TestTrig_SetupDialogBase, "Dig-", 0, 15);
  for (int32_t item : {VmembOut_SetupDialogBase, DacScale_SetupDialogBase}) {
    List(item);
    AddNumbered(item, "DA-", 0, 7);
  }
  for (int32_t item : {CurrentIn_SetupDialogBase, VoltageIn_SetupDialogBase, AdcScale_SetupDialogBase}) {
    List(item);
    AddNumbered(item, "AD-", 0, 15);
  }
  // The first branch is empty on purpose. It leaves an Amplifier item that is missing or is a
  // check box without entries.
  if (!Defined[Amplifier_SetupDialogBase] || Item_SetupDialogBase(Amplifier_SetupDialogBase)->kind != List_ItemKind) {
  } else if (K2()) {
    Entries(Amplifier_SetupDialogBase, {"Zento50 USB Amplifier", "Zento70 USB Amplifier", "Zento70 Amplifier",
                                        "Zento80 Remote", "Zento80 Local", "Zento25 Amplifier", "Zento24 Amplifier",
                                        "Telegraphing Amplifier", "-", "Demo Mode"});
  } else {
    Entries(Amplifier_SetupDialogBase,
            {"Pelo40 Amplifier", "Kova6_Plus Amplifier", "Kova6_USB Amplifier", "Kova6 Amplifier", "Kova5 Amplifier",
             "Kova400 Remote", "Kova400 Local", "Kova4 Remote", "Kova4 Local", "Ovra4 Remote", "Ovra4 Local",
             "Kova3 Amplifier", "Axon-200 Amplifier", "Telegraphing Amplifier", "-", "Demo Mode"});
  }
  List(ProbeSel_SetupDialogBase);
  Add(ProbeSel_SetupDialogBase, "Off");
  Add(ProbeSel_SetupDialogBase, "-");
  AddNumbered(ProbeSel_SetupDialogBase, "", 1, 16);
  List(MultiChannels_SetupDialogBase);
  Add(MultiChannels_SetupDialogBase, "Off");
  Add(MultiChannels_SetupDialogBase, "-");
  AddNumbered(MultiChannels_SetupDialogBase, "", 2, 8);
  Entries(ADBoard_SetupDialogBase, {"Brio-2", "Brio-3", "Tavi 900", "Tavi 4+4", "-"});
  // k 0..2 are PCI positions 0..2 and k 3..5 are USB positions 0..2. The texts follow the board
  // now in Settings_Setup.
  for (int32_t k = 0; k < 6; ++k) {
    char text[40];
    BoardText_SetupDialog(text, Settings_Setup.ADBoard, k % 3, k > 2);
    Add(ADBoard_SetupDialogBase, text);
  }
  List(SerialIO_SetupDialogBase);
  Add(SerialIO_SetupDialogBase, "Off");
  const int32_t ports = GetPortCount_SerialDialog();
  // Without ports, "no device available" takes entry 2 and is disabled, so it cannot be chosen.
  if (ports == 0) {
    Add(SerialIO_SetupDialogBase, "no device available");
    if (Defined[SerialIO_SetupDialogBase]) EnableItemInList_ModDialogUt(D(), SerialIO_SetupDialogBase, 2, false);
  }
  // Port n becomes entry n + 1, after "Off", which EnableSerial_SetupDialogFill relies on. A port
  // with an empty name is shown as "n.a.".
  for (int32_t n = 1; n <= ports; ++n) {
    char name[64];
    GetPortName_SerialDialog(n, name);
    Add(SerialIO_SetupDialogBase, Length_Strings(name) > 0 ? name : "n.a.");
  }
  List(Sound_SetupDialogBase);
  Add(Sound_SetupDialogBase, Available_SoundDevices(System_SoundKind) ? "System Sound" : "No Sound");
  const bool interface = Available_SoundDevices(Tavi44_SoundKind);
  // When Sono 3 is absent but the interface is present, a disabled "No Sound" fills entry 2. This
  // keeps "Tavi 4+4 Sound" at entry 3 either way.
  if (Available_SoundDevices(Sono3_SoundKind)) {
    Add(Sound_SetupDialogBase, "Sono 3 Sound");
  } else if (interface) {
    Add(Sound_SetupDialogBase, "No Sound");
    if (Defined[Sound_SetupDialogBase]) EnableItemInList_ModDialogUt(D(), Sound_SetupDialogBase, 2, false);
  }
  if (interface) Add(Sound_SetupDialogBase, "Tavi 4+4 Sound");
  for (int32_t item : {Rastova_SetupDialogBase, LockIn_SetupDialogBase, Chirp_SetupDialogBase}) Entries(item, {"Off", "On"});
  Entries(Imaging_SetupDialogBase,
          {"Off", "TILL Photonics", "DG-4 / DG-5", "Lambda-10", "pti DeltaRAM", "no device"});
  Entries(Photo_SetupDialogBase, {"Off", "TILL Photonics", "DG-4 / DG-5", "Lambda-10", "pti DeltaRAM"});
  Entries(AnalysisExtend_SetupDialogBase, {"Fixed", "Extend"});
  List(ShownIOValues_SetupDialogBase);
  Add(ShownIOValues_SetupDialogBase, "Show no Values");
  // This gives "Show no Values" and then Show 4, 8 … 32 Values, nine entries in all.
  for (int32_t k = 4; k <= 32; k += 4) AddNumbered(ShownIOValues_SetupDialogBase, "Show ", k, k, " Values");
  List(ValNameIndex_SetupDialogBase);
  AddNumbered(ValNameIndex_SetupDialogBase, "Name of Value-", 1, 32);
  List(FixedProtocols_SetupDialogBase);
  Add(FixedProtocols_SetupDialogBase, "Show no Fixed Control Protocols");
  // k takes 7, 15, 23, 31 and 39, giving five entries after "Show no …". The amplifier list below
  // gets six, 4 … 24.
  for (int32_t k = 7; k <= 39; k += 8) AddNumbered(FixedProtocols_SetupDialogBase, "Show ", k, k, " Fixed Control Protocols");
  List(AmplProtocols_SetupDialogBase);
  Add(AmplProtocols_SetupDialogBase, "Show no Amplifier Protocols");
  for (int32_t k = 4; k <= 24; k += 4) AddNumbered(AmplProtocols_SetupDialogBase, "Show ", k, k, " Amplifier Protocols");
  Entries(SolMode_SetupDialogBase, {"Don't Show Solutions", "Show Solutions", "Show Amplifier Solutions"});
  // The parameter rows' sources.
  const struct {
    int32_t row;
    bool amplifier;
  } sources[] = {{IGainRow_SetupDialogBase, true},        {CSlowRow_SetupDialogBase, true},
                 {RseriesRow_SetupDialogBase, true},      {RsValueRow_SetupDialogBase, true},
                 {LeakCompRow_SetupDialogBase, true},     {BandwidthRow_SetupDialogBase, true},
                 {User1Row_SetupDialogBase, false},       {User2Row_SetupDialogBase, false},
                 {TemperatureRow_SetupDialogBase, false}, {PLPhaseRow_SetupDialogBase, false},
                 {CellPotRow_SetupDialogBase, false},     {PipPressRow_SetupDialogBase, false}};
  for (const auto& s : sources) SourceList(s.row + RowAdc_SetupDialogBase, s.amplifier);
  if (K2()) SourceList(SealRes_SetupDialogBase + RowAdc_SetupDialogBase, false);
  // The selected ADC's own scale: a channel, the default, or an amplifier gain.
  const int32_t scaleAdc = ScaleRow_SetupDialogBase + RowAdc_SetupDialogBase;
  SourceList(scaleAdc, false);
  // In kinds up to analysis, the scale row's source list gets gain entries after entry 17.
  // Amplifier kind 1 adds "Kova4/Ovra4" as 18. Any other kind adds "-" and "Kova4/Ovra4 Gain".
  // Kind 0 also adds one gain per board, with boards clamped to 1..8 and numbered only when more
  // than one: 3 boards give "Kova6-1 Gain" … "Kova6-3 Gain".
  if (K01()) {
    if (State_StimBase.AmplKind == 1) {
      Add(scaleAdc, "Kova4/Ovra4");
    } else {
      Add(scaleAdc, "-");
      Add(scaleAdc, "Kova4/Ovra4 Gain");
      if (State_StimBase.AmplKind == 0) {
        const int32_t boards = std::min<int32_t>(std::max<int32_t>(Settings_Setup.AmplBoards, 1), 8);
        const char* model = Settings_Setup.ActiveAmpl == 4 ? "Kova5" : "Kova6";
        for (int32_t b = 1; b <= boards; ++b) {
          char text[32];
          Assign_Strings(text, Ref(model));
          if (boards > 1) {
            Concat_Strings(text, "-");
            Integer_Decode(b, text, 0);
          }
          Concat_Strings(text, " Gain");
          Add(scaleAdc, text);
        }
      }
    }
  }
  // Each kind list has "Trace Count", "Amplifier" ("-" in the chart kind) and the eight fixed
  // kinds. Outside the chart kind it also has Rastova and S.W.Voltammetry: 12 entries, or 10 in
  // the chart kind.
  for (int32_t n = 1; n <= 32; ++n) {
    const int32_t kind = TrKind_SetupDialogBase(n);
    List(kind);
    Add(kind, "Trace Count");
    Add(kind, K3() ? "-" : "Amplifier");
    for (const char* t : {"AD-Channel", "Leak", "Digital", "Virtual", "LockIn", "Spectroscopy", "Photometry",
                          "Imaging"})
      Add(kind, t);
    if (!K3()) {
      Add(kind, "Rastova");
      Add(kind, "S.W.Voltammetry");
    }
    const int32_t instance = TrEnum_SetupDialogBase(n);
    List(instance);
    // Thirty-two blank entries set each instance list's length. Their texts are set when the
    // trace-instance lists are rebuilt.
    for (int32_t k = 0; k < 32; ++k) Add(instance, "               ");
  }
  if (Defined[WindowSwitch_SetupDialogBase]) Hook_CreateMenuList_WindowSwitch(D(), WindowSwitch_SetupDialogBase);
}

}  // namespace

bool Defined_SetupDialogFill(int32_t item) {
  // Needs both the fill mark and a live item. The bounds are checked before Defined is indexed.
  return item >= 0 && item <= LastItem_SetupDialogBase && Defined[item] && Item_SetupDialogBase(item) != nullptr;
}

// The amplifier's short name by program kind and ActiveAmpl. In the potentiostat kind, values
// without a case (0, 2, 7 …) give "Pot". Kinds outside both branches give an empty text.
void KovaSourceText_SetupDialogFill(StringRef text) {
  const uint8_t type = Settings_Setup.ActiveAmpl;
  const char* t = "";
  if (K01()) {
    switch (type) {
      case 0: t = "Pelo40"; break;
      case 1: t = "Kova6USB"; break;
      case 2: t = "Kova6+"; break;
      case 3: t = "Kova6"; break;
      case 4: t = "Kova5"; break;
      case 5:
      case 6: t = "Kova4/Ovra4"; break;
      default: t = "Kova"; break;
    }
  } else if (K2()) {
    switch (type) {
      case 1: t = "Zento50_USB"; break;
      case 3: t = "Zento70_USB"; break;
      case 4: t = "Zento70"; break;
      case 5:
      case 6: t = "Zento80"; break;
      default: t = "Pot"; break;
    }
  }
  Assign_Strings(text, Ref(t));
}

// Rewrites entry 18 of the six amplifier source lists, the entry SourceList puts after the 16 ADs
// and "Default". Rows not built in this kind are skipped.
void UpdateKovaLists_SetupDialogFill() {
  char text[32];
  KovaSourceText_SetupDialogFill(text);
  for (int32_t row : {IGainRow_SetupDialogBase, CSlowRow_SetupDialogBase, RseriesRow_SetupDialogBase,
                      LeakCompRow_SetupDialogBase, RsValueRow_SetupDialogBase, BandwidthRow_SetupDialogBase})
    if (Defined_SetupDialogFill(row + RowAdc_SetupDialogBase))
      ChangeListText_ModDialogUt(D(), row + RowAdc_SetupDialogBase, 18, text);
}

void EnableSerial_SetupDialogFill() {
  if (!Defined_SetupDialogFill(SerialIO_SetupDialogBase)) return;
  const int32_t ports = GetPortCount_SerialDialog();
  if (ports == 0) return;
  const DialogItem* it = Item_SetupDialogBase(SerialIO_SetupDialogBase);
  // Entry e stands for port e − 1, so reserved ports are disabled. With no ports the early return
  // keeps the "no device available" entry disabled.
  for (int32_t e = 2; e <= it->specific.list.count; ++e)
    EnableItemInList_ModDialogUt(D(), SerialIO_SetupDialogBase, e, !PortReserved_SerialDialog(e - 1));
}

// Each non-stimulus DAC's working factor goes to both Settings_Setup and the digitizer. A DAC with
// a table file gets 1.0, which is also written back into the working copy.
void ActivateDacFactors_SetupDialogFill() {
  if (!DacTheoChanged_SetupDialogBase) return;
  DacTheoChanged_SetupDialogBase = false;
  for (int32_t k = 0; k < DacChannels_Setup; ++k) {
    if (IsStimDac_Kova5n(k)) continue;
    DacChannelSetting& dac = Settings_Setup.DacTheo[k];
    if (Length_Strings(dac.tableFile) > 0) DacFactors_SetupDialogBase[k] = 1.0;
    dac.factor = DacFactors_SetupDialogBase[k];
    IO_Digitizer.daChannels[k].factor = DacFactors_SetupDialogBase[k];
  }
}

bool InitDialog_SetupDialogFill() {
  // FillDialog and CreateMenuLists are passed as callbacks. On failure nothing below runs and
  // FALSE is returned.
  if (!Initialize_ModDialog(D(), 2, FillDialog, CreateMenuLists, false, true, false, false, true, "S")) return false;
  SetPaneRanges_SetupPanes();
  FillPaneProcFields_SetupPanes();
  // The General pane is the one shown first.
  DoGeneralPane_SetupPanes();
  StoreAndAlert_ModDialog(D(), ConstStringRef(D()->idName, Length_Strings(D()->idName)));
  return true;
}
