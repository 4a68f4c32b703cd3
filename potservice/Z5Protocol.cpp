/*
 * Keeps the global self-test results record and moves it to and from a text range file.
 * Clear_Z5Protocol resets every entry to 0 with open limits, and FillInfo_Z5Protocol copies the
 * name, serial number and version letter from the amplifier state. Write_Z5Protocol emits a
 * header, "Test Results:", every section under its keyword, the calibration parameters through a
 * hook, and "END of SELFTEST". Read_Z5Protocol checks the version line, finds "Test Results:",
 * reads the sections by forward keyword search in the same order they are written, and then
 * requires the end marker.
 */
#include "potservice/Z5Protocol.h"

#include <cstring>
#include <string>

#include "appenv/Alert.h"
#include "daq/ADMeasure.h"
#include "potentiostat/Z5Panel.h"
#include "potentiostat/ZentoTypes.h"
#include "runtime/TermIO.h"

Z5TestResults Results_Z5Protocol;
// No-op until another module assigns it; Write_Z5Protocol calls it between the sections and the
// end marker.
void (*Hook_WriteCalibrationParameters_Z5Measure)() = [] {};

namespace {

// The view points into text, so it must be used before that string goes away; every call here
// passes it within the same expression.
ConstStringRef Ref(const std::string& text) { return ConstStringRef(text.c_str(), int32_t(text.size())); }

// Written in the header, and required as written when a file is read back.
const std::string VersionText = std::string("Version ") + RangeVersion_Z5Protocol;

// The current-range entries a version letter has: from its highest current
// to its most sensitive range.
int32_t FirstRange() { return MaxCurrentRange_Z5Panel(Results_Z5Protocol.VersionLetter); }
// The most sensitive range is capped at 11, so the current-range lists never go past entry 11.
int32_t LastRange() {
  const int32_t last = MinCurrentRange_Z5Panel(Results_Z5Protocol.VersionLetter);
  return last > 11 ? 11 : last;
}

void Clear(LimitedValue& v) { v = {0.0, -NoLimit_Protocol, NoLimit_Protocol}; }
void Clear(TransferResult& r) {
  Clear(r.Gain);
  Clear(r.Offset);
  Clear(r.Noise);
}
void Clear(OffsetDacResult& r) {
  Clear(r.Dac);
  Clear(r.Offset);
  Clear(r.Noise);
  r.Flag = 0;
}
void Clear(FoQResult& r) {
  Clear(r.Fo);
  Clear(r.Q);
}
void Clear(ExponentialResult& r) {
  Clear(r.Tau);
  Clear(r.Amp);
  Clear(r.Base);
}
// Clears a fixed array element by element, dispatching to the overload for its element type.
template <typename T, size_t N>
void Clear(T (&list)[N]) {
  for (T& e : list) Clear(e);
}

// ---------------------------------------------------------------------------
// Writing.

template <typename T, size_t N>
void WriteList(const char* key, const T (&list)[N], void (*write)(const T&), int32_t first = 0, int32_t last = N - 1) {
  // first and last are inclusive indexes and cover the whole array by default; the current-range
  // lists pass the version's span instead.
  PutString_Protocol(Ref(key));
  for (int32_t i = first; i <= last; ++i) write(list[i]);
}

void WritePairs(const char* key, const ExponentialResult* exp, const FoQResult* foq, int32_t n) {
  PutString_Protocol(Ref(key));
  for (int32_t i = 0; i < n; ++i) {
    WriteExponential_Protocol(exp[i]);
    WriteFQ_Protocol(foq[i]);
  }
}

void WriteValue(const char* key, const LimitedValue& v) {
  PutString_Protocol(Ref(key));
  WriteRealValue_Protocol(v);
}

// Feedbacks label the written lines; FeedbackKeys is the tail of each label, so reading can find
// it with a plain search.
constexpr const char* Feedbacks[3] = {"   Feedback = 50Ohm ", "   Feedback = 5kOhm ", "   Feedback = 500kOhm "};
constexpr const char* FeedbackKeys[3] = {"50Ohm ", "5kOhm ", "500kOhm "};

void WriteSections() {
  const Z5TestResults& r = Results_Z5Protocol;
  WriteList("MuxTransfer", r.MuxTransfer, WriteTransfer_Protocol);
  // The 10VRef line follows a blank line and is written with WriteString rather than PutString;
  // reading finds it by the same keyword.
  WriteLn_Protocol();
  WriteString_Protocol("10VRef");
  WriteRealValue_Protocol(r.TenVRef);
  WriteList("InitDacFactor", r.InitDacFactor, WriteTransfer_Protocol);
  WriteList("StimScale", r.StimScale, WriteTransfer_Protocol);
  WriteList("StimFilter", r.StimFilter, WriteTransfer_Protocol);
  WritePairs("StimFilterFreq", r.StimFilterFreq, r.StimFilterFoQ, 8);
  WriteValue("InternalGround", r.InternalGround);
  WriteList("WorkingElectrodeOffsetDac", r.WorkingElectrodeOffsetDac, WriteOffsetDac_Protocol);
  WriteList("CurrentOutputAmplifier", r.CurrentOutputAmplifier, WriteTransfer_Protocol);
  WriteList("CurrentOutFactor", r.CurrentOutFactor, WriteTransfer_Protocol, FirstRange(), LastRange());
  WriteList("CurrentOffsetDac", r.CurrentOffsetDac, WriteOffsetDac_Protocol, FirstRange(), LastRange());
  WriteList("VoltageOutputAmplifier", r.VoltageOutputAmplifier, WriteTransfer_Protocol);
  WriteList("OffsetVoltageAmplifierDac", r.OffsetVoltageAmplifierDac, WriteOffsetDac_Protocol);
  WriteList("CurrentFilter", r.CurrentFilter, WriteTransfer_Protocol);
  WritePairs("CurrentFilterFreq", r.CurrentFilterFreq, r.CurrentFilterFoQ, 7);
  WriteList("VoltageFilter", r.VoltageFilter, WriteTransfer_Protocol);
  WritePairs("VoltageFilterFreq", r.VoltageFilterFreq, r.VoltageFilterFoQ, 7);
  WriteValue("InitDacOffset", r.InitDacOffset);
  WriteValue("SubtrDacOffset", r.SubtrDacOffset);
  WriteValue("CoAmpOffsetPerUnit", r.CoAmpOffsetPerUnit);
  WriteList("ControlAmpOffsetDac_Pot", r.ControlAmpOffsetDac_Pot, WriteOffsetDac_Protocol);
  WriteList("ControlAmpOffsetDac_Gal", r.ControlAmpOffsetDac_Gal, WriteOffsetDac_Protocol);
  WritePairs("ControlAmplifierFreq", r.ControlAmplifierFreq, r.ControlAmplifierFoQ, 8);
  WriteList("ClampGain", r.ClampGain, WriteTransfer_Protocol);
  WriteList("IRCompGain", r.IRCompGain, WriteTransfer_Protocol);
  WriteValue("IRCompFixOffset", r.IRCompFixOffset);
  // Six values, modes 0 and 1 each with three feedbacks, each after its feedback label; the mode
  // is known only from the order.
  PutString_Protocol("SubtrDacFactor");
  for (int32_t mode = 0; mode < 2; ++mode)
    for (int32_t f = 0; f < 3; ++f) {
      WriteLine_Protocol(Ref(Feedbacks[f]));
      WriteRealValue_Protocol(r.SubtrDacFactor[mode][f]);
    }
  WriteValue("CMR1", r.CMR1);
  WriteValue("CMR2", r.CMR2);
  WriteValue("MeasuredVoltOffDac", r.MeasuredVoltOffDac);
  WriteValue("OCPOffsetDac", r.OCPOffsetDac);
}

// ---------------------------------------------------------------------------
// Reading: each section's keyword is searched forward, its entries follow.

template <typename T, size_t N>
void ReadList(const char* key, T (&list)[N], bool (*read)(T&), int32_t first = 0, int32_t last = N - 1) {
  // A missing keyword leaves the list untouched, keeping what Clear or an earlier read put there.
  if (!FindString_Protocol(Ref(key))) return;
  for (int32_t i = first; i <= last; ++i) read(list[i]);
}

void ReadPairs(const char* key, ExponentialResult* exp, FoQResult* foq, int32_t n) {
  if (!FindString_Protocol(Ref(key))) return;
  for (int32_t i = 0; i < n; ++i) {
    ReadExponential_Protocol(exp[i]);
    ReadFQ_Protocol(foq[i]);
  }
}

void ReadValue(const char* key, LimitedValue& v) {
  if (FindString_Protocol(Ref(key))) ReadRealValue_Protocol(v, 1.0);
}

void ReadSections() {
  // The order must match WriteSections: each keyword is searched from where the previous section
  // ended, so a section placed earlier would not be found.
  Z5TestResults& r = Results_Z5Protocol;
  ReadList("MuxTransfer", r.MuxTransfer, ReadTransfer_Protocol);
  ReadValue("10VRef", r.TenVRef);
  ReadList("InitDacFactor", r.InitDacFactor, ReadTransfer_Protocol);
  ReadList("StimScale", r.StimScale, ReadTransfer_Protocol);
  ReadList("StimFilter", r.StimFilter, ReadTransfer_Protocol);
  ReadPairs("StimFilterFreq", r.StimFilterFreq, r.StimFilterFoQ, 8);
  ReadValue("InternalGround", r.InternalGround);
  ReadList("WorkingElectrodeOffsetDac", r.WorkingElectrodeOffsetDac, ReadOffsetDac_Protocol);
  ReadList("CurrentOutputAmplifier", r.CurrentOutputAmplifier, ReadTransfer_Protocol);
  ReadList("CurrentOutFactor", r.CurrentOutFactor, ReadTransfer_Protocol, FirstRange(), LastRange());
  ReadList("CurrentOffsetDac", r.CurrentOffsetDac, ReadOffsetDac_Protocol, FirstRange(), LastRange());
  ReadList("VoltageOutputAmplifier", r.VoltageOutputAmplifier, ReadTransfer_Protocol);
  ReadList("OffsetVoltageAmplifierDac", r.OffsetVoltageAmplifierDac, ReadOffsetDac_Protocol);
  ReadList("CurrentFilter", r.CurrentFilter, ReadTransfer_Protocol);
  ReadPairs("CurrentFilterFreq", r.CurrentFilterFreq, r.CurrentFilterFoQ, 7);
  ReadList("VoltageFilter", r.VoltageFilter, ReadTransfer_Protocol);
  ReadPairs("VoltageFilterFreq", r.VoltageFilterFreq, r.VoltageFilterFoQ, 7);
  ReadValue("InitDacOffset", r.InitDacOffset);
  ReadValue("SubtrDacOffset", r.SubtrDacOffset);
  ReadValue("CoAmpOffsetPerUnit", r.CoAmpOffsetPerUnit);
  ReadList("ControlAmpOffsetDac_Pot", r.ControlAmpOffsetDac_Pot, ReadOffsetDac_Protocol);
  ReadList("ControlAmpOffsetDac_Gal", r.ControlAmpOffsetDac_Gal, ReadOffsetDac_Protocol);
  ReadPairs("ControlAmplifierFreq", r.ControlAmplifierFreq, r.ControlAmplifierFoQ, 8);
  ReadList("ClampGain", r.ClampGain, ReadTransfer_Protocol);
  ReadList("IRCompGain", r.IRCompGain, ReadTransfer_Protocol);
  ReadValue("IRCompFixOffset", r.IRCompFixOffset);
  // Each feedback key is searched forward in turn, so the six reads land in mode and feedback
  // order.
  if (FindString_Protocol("SubtrDacFactor"))
    for (int32_t mode = 0; mode < 2; ++mode)
      for (int32_t f = 0; f < 3; ++f)
        if (FindString_Protocol(Ref(FeedbackKeys[f]))) ReadRealValue_Protocol(r.SubtrDacFactor[mode][f], 1.0);
  ReadValue("CMR1", r.CMR1);
  ReadValue("CMR2", r.CMR2);
  ReadValue("MeasuredVoltOffDac", r.MeasuredVoltOffDac);
  ReadValue("OCPOffsetDac", r.OCPOffsetDac);
}

void Say(const char* text) { WriteString_TermIO(ConstStringRef(text, int32_t(std::strlen(text)))); }

}  // namespace

void Clear_Z5Protocol() {
  Z5TestResults& r = Results_Z5Protocol;
  // Name, serial and version letter are zeroed, then every result entry is cleared; SubtrDacFactor
  // is cleared row by row.
  std::memset(r.AmplifierName, 0, sizeof r.AmplifierName);
  std::memset(r.SerialNumber, 0, sizeof r.SerialNumber);
  r.VersionLetter = 0;
  r.Spare = 0;
  Clear(r.MuxTransfer);
  Clear(r.TenVRef);
  Clear(r.InitDacFactor);
  Clear(r.InitDacOffset);
  Clear(r.StimScale);
  Clear(r.StimFilter);
  Clear(r.StimFilterFreq);
  Clear(r.StimFilterFoQ);
  Clear(r.InternalGround);
  Clear(r.WorkingElectrodeOffsetDac);
  Clear(r.CurrentOutputAmplifier);
  Clear(r.CurrentOutFactor);
  Clear(r.CurrentOffsetDac);
  Clear(r.CurrentFilter);
  Clear(r.CurrentFilterFreq);
  Clear(r.CurrentFilterFoQ);
  Clear(r.VoltageFilter);
  Clear(r.VoltageFilterFreq);
  Clear(r.VoltageFilterFoQ);
  Clear(r.VoltageOutputAmplifier);
  Clear(r.OffsetVoltageAmplifierDac);
  Clear(r.CoAmpOffsetPerUnit);
  Clear(r.ControlAmpOffsetDac_Pot);
  Clear(r.ControlAmpOffsetDac_Gal);
  Clear(r.ControlAmplifierFreq);
  Clear(r.ControlAmplifierFoQ);
  Clear(r.ClampGain);
  Clear(r.IRCompFixOffset);
  Clear(r.IRCompGain);
  for (auto& mode : r.SubtrDacFactor) Clear(mode);
  Clear(r.SubtrDacOffset);
  Clear(r.CMR1);
  Clear(r.CMR2);
  Clear(r.MeasuredVoltOffDac);
  Clear(r.OCPOffsetDac);
}

void FillInfo_Z5Protocol() {
  Z5TestResults& r = Results_Z5Protocol;
  const ZentoState& z = State_ZentoTypes;
  std::memset(r.AmplifierName, 0, sizeof r.AmplifierName);
  // The copies may fill the buffers with no terminating zero, which is why Write_Z5Protocol
  // measures them with strnlen.
  std::memcpy(r.AmplifierName, z.AmplName, sizeof r.AmplifierName);
  std::memset(r.SerialNumber, 0, sizeof r.SerialNumber);
  std::memcpy(r.SerialNumber, z.SerialNumber, sizeof z.SerialNumber);
  r.VersionLetter = z.VersionLetter;
  r.Spare = 0;
}

void RangeFileName_Z5Protocol(const char* prefix, StringRef name) {
  // Each '.' in the version becomes 'x', so the file name keeps a single dot, the one before ZN5.
  std::string version = RangeVersion_Z5Protocol;
  for (char& c : version)
    if (c == '.') c = 'x';
  Assign_Strings(name, Ref(std::string(prefix) + version + ".ZN5"));
}

bool Write_Z5Protocol(ConstStringRef name, bool toPrinter, bool, int32_t) {
  const Z5TestResults& r = Results_Z5Protocol;
  TestErrors_Protocol = 0;
  Buffering_Protocol = true;
  WriteToPrinter_Protocol = toPrinter;
  FileError_Protocol = false;
  // With an empty name no output file is opened or closed; the buffering and printer flags are
  // reset before returning either way.
  const bool toFile = Length_Strings(name) > 0;
  if (toFile) OpenOutFile_Protocol(name);
  const std::string serial(r.SerialNumber, strnlen(r.SerialNumber, sizeof r.SerialNumber));
  // The title is the amplifier name, the serial or a row of dots when it is empty, and the version
  // letter or a space when it is 0.
  const std::string title = std::string(r.AmplifierName, strnlen(r.AmplifierName, sizeof r.AmplifierName)) +
                            " Serial # " + (serial.empty() ? "............" : serial) + " - " +
                            std::string(1, r.VersionLetter == 0 ? ' ' : r.VersionLetter);
  WriteHeader_Protocol(false, Ref(title), "", Ref(VersionText));
  WriteLn_Protocol();
  WriteLine_Protocol("Test Results:");
  WriteSections();
  WriteLn_Protocol();
  Hook_WriteCalibrationParameters_Z5Measure();
  WriteLn_Protocol();
  WriteLine_Protocol("END of SELFTEST");
  WriteLn_Protocol();
  WriteErrorNumber_Protocol();
  WriteLn_Protocol();
  Flush_Protocol();
  if (toFile) CloseOutFile_Protocol();
  Buffering_Protocol = false;
  WriteToPrinter_Protocol = false;
  return !FileError_Protocol;
}

bool Read_Z5Protocol(ConstStringRef name) {
  // Progress text appears only when test writing is on, but the version and structure errors below
  // are reported regardless.
  const bool say = TestWriteMode_ADMeasure != 0;
  if (say) {
    WriteLn_TermIO();
    WriteString_TermIO(Ref("Reading '" + std::string(name.Chars, size_t(Length_Strings(name))) + "'..."));
  }
  OpenInFile_Protocol(name);
  if (FileError_Protocol) {
    if (say) Say(" failed.");
    return false;
  }
  if (!FindString_Protocol(Ref(VersionText))) {
    WriteLine_TermIO(" failed.");
    WriteLine_TermIO("ERROR (5): invalid range file version!");
    WriteLine_TermIO(Ref("       Tester " + VersionText));
    Beep_Alert();
    if (!YesNo_Alert("ERROR (5): Invalid Range File Version!  Load anyway?", false)) {
      FileError_Protocol = true;
      CloseInFile_Protocol();
      return false;
    }
    // Accepting a mismatch reopens the file, so reading starts again from its beginning.
    CloseInFile_Protocol();
    OpenInFile_Protocol(name);
    if (FileError_Protocol) return false;
  }
  if (!FindBeginning_Protocol("Test Results:", "ERROR (1) reading range file.")) {
    Say(" failed.");
    return false;
  }
  ReadSections();
  if (!FindBeginning_Protocol("END of SELFTEST", "ERROR (2) reading range file: end string not found!")) {
    Say(" failed.");
    return false;
  }
  // The result is the file error flag after closing, so a read error inside the sections also
  // fails the load.
  CloseInFile_Protocol();
  if (FileError_Protocol)
    Say(" failed.");
  else if (say)
    Say(" successful.");
  return !FileError_Protocol;
}

void InitModule_Z5Protocol() { Clear_Z5Protocol(); }
