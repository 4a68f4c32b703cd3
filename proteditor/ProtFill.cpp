#include "proteditor/ProtFill.h"

#include <iterator>

#include "protocols/ProtTree.h"

namespace {

struct InsertEntry {
  const char* text;
  uint8_t type;
};

constexpr uint8_t None = InvalidEvent_ProtTree;

// Index 0 is each list's own title ("Insert After", "Insert Before").
constexpr InsertEntry InsertMenu[InsertEntries_ProtFill] = {
    {nullptr, None},
    {"Protocol Sequence", None},
    {"   Break", BreakEvent_ProtTree},
    {"   Chain Protocol", ChainEvent_ProtTree},
    {"   Clear Key", ClearKeyEvent_ProtTree},
    {"   Goto", GotoEvent_ProtTree},
    {"   Goto_Mark", GotoMarkEvent_ProtTree},
    {"   IF...Then", IfEvent_ProtTree},
    {"   ElseIf...Then", ElsifEvent_ProtTree},
    {"   Else", ElseEvent_ProtTree},
    {"   Launch", LaunchEvent_ProtTree},
    {"   Macro Command", CommandEvent_ProtTree},
    {"   Repeat", RepeatEvent_ProtTree},
    {"   Switch Window", SwitchEvent_ProtTree},
    {"   Wait", WaitEvent_ProtTree},
    {"Acquisition", None},
    {"   Acquire Each Sweep", SweepEvent_ProtTree},
    {"   Acquire Properties", AcquireEvent_ProtTree},
    {"   Acquire Series", SeriesEvent_ProtTree},
    {"   Set Sweep Label", SweepLabelEvent_ProtTree},
    {"   Test Pulse", TestPulseEvent_ProtTree},
    {"Hardware", None},
    {"   Amplifier", AmplifierEvent_ProtTree},
    {"   Serial Output", SerialEvent_ProtTree},
    {"   Set DAC", SetDacEvent_ProtTree},
    {"   Set Digital Bit", SetOneDigEvent_ProtTree},
    {"   Set Digital Word", SetAllDigEvent_ProtTree},
    {"   Set Solution Changer", SolChangerEvent_ProtTree},
    {"Data/Display", None},
    {"   Analysis", AnalysisEvent_ProtTree},
    {"   Digital Filters", DigFilterEvent_ProtTree},
    {"   Display Properties", SetOsciEvent_ProtTree},
    {"   Export", ExportEvent_ProtTree},
    {"   File Operation", FileEvent_ProtTree},
    {"   Replay", ReplayEvent_ProtTree},
    {"   Trace Buffer", TraceBufferEvent_ProtTree},
    {"Value/Parameter", None},
    {"   PGF Parameters", SetPgfEvent_ProtTree},
    {"   Set Solutions", SolutionsEvent_ProtTree},
    {"   Set Value", ValueEvent_ProtTree},
    {"Messages", None},
    {"   Annotation", CommentEvent_ProtTree},
    {"   Beep", BeepEvent_ProtTree},
    {"   Write Icon Value", WriteValueEvent_ProtTree},
    {"Extensions", None},
    {"   LockIn", LockInEvent_ProtTree},
    {"   Rastova", RastovaEvent_ProtTree},
    {"   Photometry", PhotometryEvent_ProtTree},
    {"E-Chem Methods", None},
    {"   Cyclic Voltammetry", CvEvent_ProtTree},
    {"   Impedance Spectroscopy", EisEvent_ProtTree},
    {"   Open Circuit Potential", OcpEvent_ProtTree},
    {"   Square Wave Voltammetry", SqrVoltammEvent_ProtTree},
};

}  // namespace

const char* InsertEntryText_ProtFill(int32_t index) {
  return index >= 1 && index < InsertEntries_ProtFill ? InsertMenu[index].text : nullptr;
}

uint8_t SelectionToEvent_ProtFill(int32_t selection) {
  return selection >= 0 && selection < InsertEntries_ProtFill ? InsertMenu[selection].type : None;
}
