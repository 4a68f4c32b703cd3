#pragma once
#include <cstdint>

#include "runtime/Strings.h"

// What the sources of PotDebugZento50 share.

namespace PotDebugZento50Internal {

// The range file of the prefix ("Ranges_", "Selftest_") by its name, and the
// path it is read from: the user's own copy when the user's folder has one,
// else the one that ships beside the program, wherever the program was
// started from.
void RangeFile(const char* prefix, StringRef name, StringRef path);
// Reload the amplifier state into the board, redraw, arrow cursor.
void ResetDialog();
void DoWriteState();
void InitializeTestConditions();
// The redraws a run does of the Step, Abort and Repeat switches; nothing
// while the panel is not built.
void RedrawControls();
void RedrawWindow();
void SetDefaults();
// The panel is built (engineering mode and a Zento 50 family amplifier).
bool PanelBuilt();
// Registered through the panel's buttons.
void ReadEEPROM();
void WriteEEPROM();
void ReadScale();
void WriteScale();
void MakeScale();
void ReadRange();
void WriteProtocol();
void Init_Zento50();
void InitBrio();
void SetCellDelay();
void SetWriteState();
void SetKova6Debug();
void CallScaleEdit(int32_t entry, int32_t count);
void ProcessValue(int32_t entry, bool edit);

// The single tests of the panel's buttons.
void TestMux();
void TestNoFilter();
void TestAllWithFilters();
void TestStimScale();
void TestStimFilter();
void TestWorkElectrode();
void TestCurrentRange();
void TestCurrentOutAmpl();
void TestVoltageOutAmpl();
void TestCurrentFilter();
void TestVoltageFilter();
void TestControlAmplifier();
void TestClampGain();
void TestIRCompGain();
void TestCMR1();
void TestCMR2();
void TestMeasVoltOff();
void TestOCPOffset();
void TestSubtrDac();

}  // namespace PotDebugZento50Internal
