#include "app/MainInitUt.h"

#include "acquisition/Continuous.h"
#include "acquisition/GapFree.h"
#include "acquisition/StimRun.h"
#include "acquisition/TraceBuffer.h"
#include "acquisition/TraceMath.h"
#include "ampcalibration/K5TestProbe.h"
#include "amplifier/Amplifier.h"
#include "amplifier/Kova5n.h"
#include "amplifier/Monitor.h"
#include "analysis/OnlineBase.h"
#include "analysis/OnlineFile.h"
#include "analysis/OnlineTree.h"
#include "analysis/OnlineRun.h"
#include "analysis/OnlineExport.h"
#include "analysis/ParametricPlot.h"
#include "analysiseditor/OnlineDialog.h"
#include "app/ButtonColors.h"
#include "app/CopyToClipboard.h"
#include "app/FontsDialog.h"
#include "app/LineColors.h"
#include "app/MenuProcs.h"
#include "amplifier/CommPort.h"
#include "app/IconWindow.h"
#include "app/MainMenus.h"
#include "appenv/ModWindow.h"
#include "browser/ShowPulsed.h"
#include "browser/TraceProperty.h"
#include "browser/TreeDialog.h"
#include "browser/WindowSwitch.h"
#include "configdialogs/SerialDialog.h"
#include "configdialogs/SetupDialog.h"
#include "daq/Brio.h"
#include "daq/BrioBase.h"
#include "daq/SoundDevices.h"
#include "datafiles/AmplTree.h"
#include "datafiles/AmplTreeFile.h"
#include "datafiles/Convert8to9.h"
#include "datafiles/DataFile.h"
#include "datafiles/FileDialog.h"
#include "datafiles/FileIO.h"
#include "datafiles/Pulsed.h"
#include "datafiles/PulsedFile.h"
#include "datafiles/SafetyNet.h"
#include "datafiles/TempBuffer.h"
#include "datafiles/TreeProcs.h"
#include "dialogs/DialogUt.h"
#include "dialogs/ModDialogLoop.h"
#include "display/ControlDialog.h"
#include "display/CursorUt.h"
#include "display/OsciDialog.h"
#include "echem/CV_Method.h"
#include "echem/Chirp.h"
#include "echem/SECMFiles.h"
#include "echem/EIS_Method.h"
#include "echem/MethodDialog.h"
#include "echem/MethodProcs.h"
#include "echem/OCP_Method.h"
#include "echem/SqVoltammetry.h"
#include "export/Export.h"
#include "export/ExpPrinter.h"
#include "lockin/LockIn.h"
#include "pgfeditor/PgfDialog.h"
#include "photometry/Photometry.h"
#include "photometry/PhotometryPgf.h"
#include "potpanels/PotDialog.h"
#include "potpanels/PotEzeroDialog.h"
#include "potpanels/PotMenus.h"
#include "potpanels/ShowAmplifier.h"
#include "browser/ShowPulsedBase.h"
#include "browser/ShowPulsedProcs.h"
#include "export/ExpBase.h"
#include "analysiseditor/OnlineProcs.h"
#include "remote/MacrosTools.h"
#include "remote/StelComm.h"
#include "potentiostat/Z7Init.h"
#include "potservice/ZentoMeasure.h"
#include "potservice/Z5Measure.h"
#include "potservice/PotDebugZento50.h"
#include "proteditor/ProtDialog.h"
#include "protocols/ProtRun.h"
#include "runtime/Filter.h"
#include "runtime/Parser.h"
#include "runtime/Random.h"
#include "stimulus/PgfPool.h"
#include "stimulus/PgfTempPool.h"
#include "stimulus/Stim.h"
#include "stimulus/StimFile.h"
#include "stimulus/CheckStim.h"
#include "stimulus/StimGen.h"
#include "storage/Curvane.h"
#include "storage/Login.h"
#include "storage/ProbeSelector.h"
#include "storage/SECMProcs.h"
#include "storage/SetupProcs.h"
#include "storage/StimBase.h"
#include "tools/Calculator.h"
#include "tools/IOControls.h"
#include "tools/MarkerBase.h"
#include "analysis/OnlineFit.h"
#include "tools/MarkerDialog.h"
#include "tools/MarkerFile.h"
#include "tools/ParserDialog.h"
#include "tools/Lookups.h"
#include "tools/ParserProcs.h"
#include "tools/SolChanger.h"
#include "tools/SolFile.h"
#include "potservice/PotDebug.h"
#include "potservice/Z5Protocol.h"

void InitFirstModules_MainInitUt() {
  Hide_ModWindow(MainRootWindow_ModWindow());
  InitModule_BrioBase();
  InitModule_Brio();
  InitSerialPort_SerialDialog();
  InitModule_Random();
  // The dialog framework starts the macro tools with its own modules: the
  // item references of key files and of the help file are theirs.
  Hook_InitModule_MacrosTools = InitModule_MacrosTools;
  InitAllModules_ModDialogLoop();
  InitModule_StimBase();
}

void InitSecondModules_MainInitUt() {
  InitModule_IconWindow();
  InitModules_OnlineDialog();
  InitModule_OnlineRun();
  InitModule_OsciDialog();
  // The Replay window lives above the data files, whose start calls its own.
  Hook_InitModule_TreeDialog = InitModule_TreeDialog;
  InitModules_TreeProcs();
  InitModule_IOControls();
  InitModule_ControlDialog();
  InitModules_ProtDialog();
  // The editor's recorder writes its lines with the macro tools' writer.
  Hook_MacroItemToText_MacrosTools = MacroItemToText_MacrosTools;
  InitModules_PgfDialog();
  InitModules_LockIn();
  InitModules_Chirp();
  InitModule_SECMFiles();
  InitModule_SetupDialog();
  // What the Configuration window reaches above its own subsystem.
  Hook_VerifyShutdown_MainMenus = VerifyShutdown_MainMenus;
  Hook_Select_ButtonColors = Select_ButtonColors;
  Hook_Select_LineColors = Select_LineColors;
  Hook_Select_FontsDialog = Select_FontsDialog;
  Hook_Initialize_LockIn = Initialize_LockIn;
  Hook_Configure_LockIn = Configure_LockIn;
  Hook_Initialize_Chirp = Initialize_Chirp;
  Hook_Shutdown_Chirp = Shutdown_Chirp;
  Hook_Configure_Chirp = Configure_Chirp;
  Hook_Configure_Photometry = Configure_Photometry;
  Hook_Deactivate_Photometry = Deactivate_Photometry;
  Hook_ImagingStart_Photometry = ImagingStart_Photometry;
  InitModule_ShowPulsed();
  InitModule_ShowPulsedBase();
  InitModule_ExpBase();
  InitModule_ShowAmplifier();
  // The parameter listings' output, which the amplifier-state page writes through.
  InitModule_ShowPulsedProcs();
  InitAllModules_SolFile();
  InitModule_SolChanger();
  InitModule_Z5Measure();
  // The engineering panels: the amplifier core calls their dispatch as it starts.
  InitModule_PotDebug();
  InitModule_Z5Protocol();
  Install_PotDebugZento50();
  InitModules_Amplifier();
  // The potentiostat's panels sit above the amplifier module, which reaches
  // them through the hooks these install.
  InitModule_PotDialog();
  InitModule_PotEzeroDialog();
  InitModule_PotMenus();
  // The service's measurements the potentiostat drivers reach through their
  // hooks (the drivers themselves start with the amplifier's modules).
  InitModule_ZentoMeasure();
  // The Zento 58's board controls adjust the reference gain trim through the
  // probe tests of the patch-clamp calibration.
  InitModule_K5TestProbe();
  // The batch link that the amplifier menu switches lives above the panels.
  Hook_Activate_StelComm = Activate_StelComm;
  Hook_QuitWithoutQuestion_MainMenus = QuitWithoutQuestion_MainMenus;
  InitAllModules_SECMProcs();
  InitModule_ProbeSelector();
  InitModule_Photometry();
  InitModule_PhotometryPgf();
  InitModule_Filter();
  InitModule_SerialDialog();
  InitModule_MainMenus();
  InitModule_Pulsed();
  InitModule_PulsedFile();
  InitModule_Stim();
  InitModule_StimFile();
  InitModule_OnlineBase();
  InitModule_OnlineTree();
  InitModule_OnlineFile();
  InitModule_ParametricPlot();
  InitModule_OnlineExport();  // the exports reach the analysis graphs through its hooks
  InitModule_MarkerBase();
  InitModule_MarkerFile();
  InitModule_AmplTree();
  InitModule_AmplTreeFile();
  InitModule_DialogUt();
  InitModule_WindowSwitch();
  InitModule_TempBuffer();
  InitModule_Curvane();
  InitModule_SetupProcs();
  InitModule_TraceProperty();
  // The trace properties redraw the data display through the menu's Repaint,
  // and take the Edit menu for the copy of their window.
  Hook_Repaint_MenuProcs = Repaint_MenuProcs;
  Hook_DisableEditMenu_CopyToClipboard = DisableEditMenu_CopyToClipboard;
  InitModule_Monitor();
  InitModule_StimRun();
  InitModule_Continuous();
  InitModule_TraceMath();
  InitModule_OnlineFit();  // after the trace math: the trace equation replaces its default
  InitModule_FileDialog();
  InitModule_CursorUt();
  InitModule_StimGen();
  // The stimulus scales and checks ask the amplifier's acquisition hooks.
  Hook_AmplStimFactor_Kova5n = AmplStimFactor_Kova5n;
  Hook_GetCCMultiplier_Kova5n = GetCCMultiplier_Kova5n;
  Hook_MaxDacVolt_Kova5n = MaxDacVolt_Kova5n;
  Hook_IsImonAdc_Kova5n = IsImonAdcNumber_Kova5n;
  InitAllModules_Export();
  // The analysis editor's print command prints its graphs alone.
  Hook_PrintGraphs_ExpPrinter = PrintGraphs_ExpPrinter;
  InitOldModules_Convert8to9();
  InitModules_Login();
  InitModule_DataFile();
  InitModule_SafetyNet();
  InitModule_TraceBuffer();
  InitModule_SoundDevices();
  InitModule_CopyToClipboard();
  InitModule_MarkerDialog();
  InitModule_Parser();
  InitModule_ParserDialog();
  InitModule_Calculator();
  InitModule_Lookups();
  InitModule_ParserProcs();
  InitModule_MethodDialog();
  InitModule_GapFree();
  InitModule_MethodProcs();
  InitModule_CV_Method();
  InitModule_EIS_Method();
  InitModule_OCP_Method();
  InitModule_SqVoltammetry();
}

void Shutdown_MainInitUt() {
  SetStatus_ControlDialog(StatusQuit_StimBase);
  // A series still under way ends before its set is closed and stored.
  BreakOffAtQuit_ProtRun();
  Shutdown_FileIO();
  Shutdown_GapFree();
  Shutdown_MethodDialog();
  Shutdown_Calculator();
  Shutdown_ParserDialog();
  Shutdown_Parser();
  Shutdown_MarkerDialog();
  Shutdown_SolChanger();
  Shutdown_SolFile();
  Shutdown_PhotometryPgf();
  Shutdown_Photometry();
  Shutdown_ProbeSelector();
  Shutdown_SECMProcs();
  Shutdown_Amplifier();
  // The amplifier's last words are out; the interface stops and closes.
  Shutdown_Brio();
  Shutdown_OnlineRun();
  Shutdown_OnlineDialog();
  Shutdown_ParametricPlot();
  Shutdown_ShowPulsed();
  Shutdown_SetupDialog();
  Shutdown_Chirp();
  Shutdown_LockIn();
  Shutdown_PgfDialog();
  Shutdown_ProtDialog();
  Shutdown_ControlDialog();
  Shutdown_IOControls();
  Shutdown_TreeProcs();
  Shutdown_OsciDialog();
  Shutdown_IconWindow();
  Shutdown_Export();
  Shutdown_FileDialog();
  Shutdown_Curvane();
  Shutdown_SerialDialog();
  Shutdown_StimRun();
  Shutdown_TraceProperty();
  Shutdown_Login();
  Shutdown_StimGen();
  Shutdown_PgfTempPool();
  Shutdown_PgfPool();
  Shutdown_SetupProcs();
  Shutdown_TempBuffer();
  Shutdown_DataFile();
  Shutdown_SoundDevices();
  ShutAllModules_ModDialogLoop();
}
