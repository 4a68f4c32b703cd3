/*
 * Holds the active amplifier's calibration scale and one saved scale per amplifier, and fills them
 * with defaults. LoadDefaults zeroes the active scale except its serial number, sets the identity,
 * the filter constants and fixed offset values, then calls the headstage and stimulus-filter
 * loaders, each of which writes only its own fields. InitModule clears the serial number first, so
 * both saved copies start as the same defaults.
 */
#include "potentiostat/Z7Scale.h"

#include <cstring>

#include "daq/Brio.h"
#include "platform/sys/SysServices.h"
#include "runtime/Strings.h"

Z7ScaleRecord Scale_Z7Scale;
Z7ScaleRecord Scales_Z7Scale[2];

namespace {

// Writes n copies of the value in a row; CoAmpOffset is filled as its 6 contiguous entries.
void Fill(uint16_t* first, int32_t n, uint16_t value) {
  for (int32_t i = 0; i < n; ++i) first[i] = value;
}

}  // namespace

void LoadHeadstageDefaults_Z7Scale() {
  Z7ScaleRecord& s = Scale_Z7Scale;
  s.HeadstageValue = 1e-12;
  // Rows are pre-amp groups 0 to 2. Columns are TRangeSwitches, HFComp and HFGainTrim.
  static const uint16_t groups[3][3] = {{0, 4095, 3055}, {0, 475, 619}, {2, 1024, 1480}};
  for (int32_t g = 0; g < 3; ++g) {
    Z7PreAmpGroup& p = s.PreAmpGroup[g];
    p.TRangeSwitches = groups[g][0];
    p.VpOffset = 2048;
    p.TFastFeedback = 255;
    p.TFastSeries = 128;
    p.TSlowFeedback = 255;
    p.TSlowSeries = 128;
    p.HFComp = groups[g][1];
    p.HFGainTrim = groups[g][2];
  }
  Fill(s.ProbeOffset, 4, 2048);
}

void LoadStimFilterDefaults_Z7Scale() {
  static const uint16_t dacs[6] = {300, 1400, 2200, 3100, 3700, 4095};
  std::memcpy(Scale_Z7Scale.StimFilterDac, dacs, sizeof dacs);
}

void LoadDefaults_Z7Scale() {
  Z7ScaleRecord& s = Scale_Z7Scale;
  char serial[sizeof s.SerialNumber];
  // The serial number is copied out, since the memset below would erase it.
  std::memcpy(serial, s.SerialNumber, sizeof serial);
  std::memset(&s, 0, sizeof s);
  std::memcpy(s.SerialNumber, serial, sizeof serial);
  Assign_Strings(s.ScaleID, "Z7SCALE");
  s.ScaleVersion = ScaleVersion_Z7Scale;
  s.LittleEndian = IsLittleEndian();
  s.VersionLetter = 0;
  s.F2Filter[0] = {0.01417, 0.01589, false};
  s.F2Filter[1] = {0.01, 0.01, true};
  Fill(s.DiffAmpOffset, 12, 2047);
  Fill(s.CurrAmpOffset, 12, 2047);
  Fill(s.CurrAmpGain, 12, 127);
  Fill(&s.CoAmpOffset[0][0], 6, 2047);
  s.UweUreOffset = 2047;
  s.RefElectrodeOffset = 2047;
  s.IRCompensationOffset = 2047;
  s.CurrF2Offset = 127;
  s.BoardType = uint8_t(GetBoardType_Brio());
  s.StimInOffset = 127;
  s.OCPPreampOffset = 127;
  s.OCPWEOffset = 127;
  s.CMR1 = 2047;
  Fill(s.CMR2, 14, 2047);
  Fill(s.CMR3, 14, 2047);
  LoadHeadstageDefaults_Z7Scale();
  LoadStimFilterDefaults_Z7Scale();
}

void InitModule_Z7Scale() {
  std::memset(Scale_Z7Scale.SerialNumber, 0, sizeof Scale_Z7Scale.SerialNumber);
  LoadDefaults_Z7Scale();
  Scales_Z7Scale[0] = Scale_Z7Scale;
  Scales_Z7Scale[1] = Scale_Z7Scale;
}
