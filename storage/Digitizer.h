#pragma once
#include <cstdint>

#include "storage/Setup.h"

// The run-time table of the AD/DA interface's channels: name, unit, factor,
// offset and present values of the 8 DA and 16 AD channels, and the lookup
// tables converting their values. Not stored: the configuration procedures
// fill it from the channel descriptions of Settings_Setup.

// A range table turning a channel's voltage into a value (a telegraph into a
// gain, a DA value into volts). For an input v the value is that of the first
// entry 0..lastRange whose threshold v exceeds, else that of entry
// lastRange + 1; a table not loaded gives no value at all.
constexpr int32_t LookupPairs_Digitizer = 60;
struct LookupEntry {
  double threshold;  // volts
  double value;
};
struct LookupTable {
  double factor;  // applied to the values when loading
  LookupEntry entries[LookupPairs_Digitizer];
  int32_t lastRange;  // entries - 2
  bool loaded;        // TRUE only after the table's file loaded
};

struct DigitizerChannel {
  char name[32];
  char unit[8];
  double factor;        // volts to the channel's unit
  double offset;
  double presentValue;  // DA: value last put out; AD: present value
  double shownValue;    // last shown by the I/O controls; ShownNothing_Setup forces a display
  double holdingValue;  // DA: holding value last set by the amplifier interface
  uint8_t holdingMode;  // written with the holding value
};

struct DigitizerRecord {
  DigitizerChannel daChannels[DacChannels_Setup];
  DigitizerChannel adChannels[AdcChannels_Setup];
  LookupTable daTables[DacChannels_Setup];
  LookupTable adTables[AdcChannels_Setup];  // a parameter with source n uses table n
  LookupTable gainTable;                   // from the table file of IGain
  uint16_t lastDigitalIn;    // last shown; NoDigitalWord_Digitizer forces a display
  uint16_t lastDigitalOut;
};

constexpr uint16_t NoDigitalWord_Digitizer = 65535;
constexpr uint8_t DefaultHoldingMode_Digitizer = 3;

extern DigitizerRecord IO_Digitizer;
