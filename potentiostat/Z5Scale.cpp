/*
 * Fills calibration records with their defaults and sets up the active record and its two
 * per-amplifier copies. Defaults_Z5Scale value-initialises a record, so every field not set here
 * ends up zero, and puts back only the serial number and version letter it saved first.
 */
#include "potentiostat/Z5Scale.h"

#include <cstring>

#include "platform/sys/SysServices.h"

Z5ScaleRecord Scale_Z5Scale;
Z5ScaleRecord Scales_Z5Scale[2];

void Defaults_Z5Scale(Z5ScaleRecord& r) {
  char serial[8];
  std::memcpy(serial, r.SerialNumber, sizeof serial);
  const char letter = r.VersionLetter;
  r = Z5ScaleRecord{};
  std::memcpy(r.SerialNumber, serial, sizeof serial);
  r.VersionLetter = letter;
  std::memcpy(r.ID, "Z5SCALE", 8);
  r.Version = Version_Z5Scale;
  r.LittleEndian = IsLittleEndian();
  r.SpareByte = 3;
  r.MuxGain = 1.0;
  r.MuxX100Gain = 100.0;
  r.InitDacFactor[0] = r.InitDacFactor[1] = 0.9765625;
  r.StimFilterFactor = 1.0;
  for (double& f : r.StimScaleFactor) f = 1.0;
  r.IRCompGainSlope = 1.0;
  r.ClampGainPerUnit = 0.0625;
  // Every offset DAC starts at 2047, the middle of the 12-bit range 0..4095.
  for (auto& mode : r.CoAmpOffsetDac)
    for (uint16_t& d : mode) d = 2047;
  for (uint16_t& d : r.WorkElectrOffsetDac) d = 2047;
  for (double& f : r.CurrentOutFactor) f = 1.0;
  for (uint16_t& d : r.CurrentOffsetDac) d = 2047;
  for (double& f : r.VoltageOutFactor) f = 1.0;
  for (uint16_t& d : r.VoltageOffsetDac) d = 2047;
  static const double feedback[3] = {50.0, 5000.0, 500000.0};
  // Each mode gets the same row, one factor per feedback index: 0 gets 50, 1 gets 5000 and 2 gets
  // 500000.
  for (auto& mode : r.SubtrDacFactor)
    for (int32_t f = 0; f < 3; ++f) mode[f] = feedback[f];
  r.CMR1 = r.CMR2 = r.MeasuredVoltOffDac = r.OCPOffsetDac = 2047;
}

void LoadDefaults_Z5Scale() { Defaults_Z5Scale(Scale_Z5Scale); }

void InitModule_Z5Scale() {
  // Cleared first because the defaults keep whatever serial number and letter the record already
  // holds.
  std::memset(Scale_Z5Scale.SerialNumber, 0, sizeof Scale_Z5Scale.SerialNumber);
  Scale_Z5Scale.VersionLetter = 0;
  LoadDefaults_Z5Scale();
  Scales_Z5Scale[0] = Scales_Z5Scale[1] = Scale_Z5Scale;
}
