#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "Common/Tavi44/Driver/Tavi44DataLogger.h"
#include "Common/Tavi44/Driver/Tavi44Device.h"
#include "Common/Tavi44/Driver/Tavi44DeviceSession.h"

// The in-process service behind the call interface: the device manager finds
// the units among the mounted volumes, groups them into devices by device
// serial number and keeps at most one open session per device. The
// server-interface functions are the only way in; they check device, session
// and unit indices and forward to the objects.

// Mount-point prefixes of a unit's volume: the macOS one, and the Linux one
// (by default "/media/<user>/VORN Tavi44", where the desktop mounts it).
// An empty prefix matches nothing.
constexpr int32_t Tavi44_VOLUME_PREFIX_COUNT = 2;
extern char VolumePrefixes_Tavi44DeviceManager[Tavi44_VOLUME_PREFIX_COUNT][256];
// The device file inside a unit's volume.
constexpr const char* Tavi44_DEVICE_FILE = "/DAQM/VORN/DATA";

class Tavi44DeviceManager {
 public:
  ~Tavi44DeviceManager() { Discard(); }
  void ScanForDevices();
  int32_t ScanDriver(const char* mount_path);
  void AssociateUnit(std::unique_ptr<Tavi44Unit> unit);
  void Build();
  // Ends the polling threads of every open device handle first, then
  // destroys every session and device (closing every unit file).
  void Discard();
  // 0, 6 or 34.
  int32_t SessionOpen(int32_t index);
  void SessionClose(int32_t index);

  int32_t GetDeviceCount() const { return int32_t(devices_.size()); }
  Tavi44Device* GetDevice(int32_t index) const;
  Tavi44DeviceSession* GetSession(int32_t index) const;
  Tavi44GlobalContext* GetGlobalContext() { return &context_; }

 private:
  std::vector<std::unique_ptr<Tavi44Device>> devices_;
  std::vector<std::unique_ptr<Tavi44DeviceSession>> sessions_;
  std::vector<std::unique_ptr<Tavi44Device>> chain_;  // devices of a scan in discovery order
  Tavi44GlobalContext context_;
};

class Tavi44Service {
 public:
  // The singleton; a second create reuses it and counts one more user.
  static Tavi44Service* CreateService();
  static Tavi44Service* GetService();
  // One user less; the service goes with its last user.
  static void DestroyService();
  Tavi44DeviceManager& GetDeviceManager() { return manager_; }
  // The service lives in the caller's process and the caller serialises
  // its calls: there is nothing to lock.
  void Lock() {}
  void Release() {}

 private:
  Tavi44DeviceManager manager_;
};

// Server interface (status codes of the call interface).
void Tavi44ServerInterfaceGetVersion(int32_t& version);
void Tavi44ServerInterfaceRefreshConfiguration();
void Tavi44ServerInterfaceDeviceGetCount(int32_t& count);
int32_t Tavi44ServerInterfaceDeviceGetSerialNumber(int32_t device_index, int32_t length, char* target);
int32_t Tavi44ServerInterfaceDeviceGetStatus(int32_t device_index, int32_t& status);
int32_t Tavi44ServerInterfaceDeviceOpen(int32_t flag, int32_t device_index, int32_t buffer_samples,
                                        int32_t& session_identifier, int32_t& unit_count, int32_t& buffer_size,
                                        uint8_t*& buffer);
int32_t Tavi44ServerInterfaceDeviceClose(int32_t session_identifier);
int32_t Tavi44ServerInterfaceDeviceContinuousPoll(int32_t session_identifier);
int32_t Tavi44ServerInterfaceUnitGetConfiguration(int32_t session_identifier, int32_t unit, int32_t length,
                                                  char* serial, int32_t& input_fifo_samples,
                                                  int32_t& output_fifo_samples);
int32_t Tavi44ServerInterfaceUnitGetInputScaling(int32_t session_identifier, int32_t unit, int32_t channel,
                                                 double& scale, double& offset);
int32_t Tavi44ServerInterfaceUnitGetOutputScaling(int32_t session_identifier, int32_t unit, int32_t channel,
                                                  double& scale, double& offset);
int32_t Tavi44ServerInterfaceControlWrite(int32_t session_identifier, int32_t unit, int32_t channel, double volts);
int32_t Tavi44ServerInterfaceAcquisitionSetup(int32_t session_identifier, int32_t unit, int32_t sequence_count,
                                              const int32_t* input_slot_1, const int32_t* input_slot_2,
                                              const int32_t* output_slot_1, const int32_t* output_slot_2,
                                              int32_t interval, int32_t trigger_mode);
int32_t Tavi44ServerInterfaceContinuousPoll(int32_t session_identifier, int32_t unit, int32_t keep_mask,
                                            int32_t& clipping);
int32_t Tavi44ServerInterfaceContinuousArm(int32_t session_identifier);
int32_t Tavi44ServerInterfaceContinuousStart(int32_t session_identifier);
int32_t Tavi44ServerInterfaceContinuousStop(int32_t session_identifier);
int32_t Tavi44ServerInterfacePulse(int32_t session_identifier, int32_t unit, int32_t write_frames,
                                   int32_t read_frames);
int32_t Tavi44ServerInterfaceUnitGetClipping(int32_t session_identifier, int32_t unit, int32_t& clipping);
int32_t Tavi44ServerInterfaceServiceGetUnitCount(int32_t device_index, int32_t& count);
int32_t Tavi44ServerInterfaceServiceGetUnitStatus(int32_t device_index, int32_t unit, int32_t& status);
int32_t Tavi44ServerInterfaceServiceGetUnitHardware(int32_t device_index, int32_t unit, int32_t& firmware,
                                                    int32_t& logic);
int32_t Tavi44ServerInterfaceServiceUnlock(int32_t device_index, int32_t unit, int32_t flag);
int32_t Tavi44ServerInterfaceServiceReadEEPROM(int32_t device_index, int32_t unit, int32_t address, int32_t size,
                                               uint8_t* data);
int32_t Tavi44ServerInterfaceServiceWriteEEPROM(int32_t device_index, int32_t unit, int32_t address, int32_t size,
                                                const uint8_t* data);
int32_t Tavi44ServerInterfaceServiceLogOpen(int32_t path_length, const char* path);
void Tavi44ServerInterfaceServiceLogClose();
void Tavi44ServerInterfaceServiceLogEnable();
void Tavi44ServerInterfaceServiceLogDisable();
