/*
 * Finds the units among the mounted volumes, groups them into devices by device serial number, and
 * serves the server-interface calls against those devices and their sessions. ScanForDevices
 * discards the old state and opens each matching mount's device file through ScanDriver.
 * AssociateUnit adds grouped units to a building chain, and Build then publishes that chain as the
 * device list with one empty session slot per device. A reference-counted service owns the
 * manager; each interface call holds the service's lock for its whole run through ServiceAccess
 * and resolves its device, session or unit through the Find helpers, returning their status on
 * failure.
 */
#include "Common/Tavi44/Driver/Tavi44DeviceManager.h"

#include <pwd.h>
#include <unistd.h>

#include <cstring>
#include <new>
#include <string>

#include "Common/Tavi44/Driver/Tavi44DeviceSessionClient.h"
#include "Common/Tavi44/Driver/Tavi44Utility.h"
#include "platform/sys/SysMounts.h"

// Slot 0 holds the macOS volume prefix; slot 1 is filled with the Linux media prefix during static
// initialization, and any further slots stay zeroed and so match nothing.
char VolumePrefixes_Tavi44DeviceManager[Tavi44_VOLUME_PREFIX_COUNT][256] = {"/Volumes/VORN Tavi44", ""};

namespace {

// Size of each prefix slot, and the bound on mount paths, log paths and prefix scans.
constexpr int32_t kPathLimit = 256;

bool FillLinuxPrefix() {
  const passwd* user = getpwuid(geteuid());
  // When the effective user has no password entry, the prefix falls back to root's media
  // directory.
  std::string prefix = std::string("/media/") + (user != nullptr ? user->pw_name : "root") + "/VORN Tavi44";
  Tavi44Utility_CopyText(VolumePrefixes_Tavi44DeviceManager[1], kPathLimit, prefix.c_str());
  return true;
}

// Runs FillLinuxPrefix during static initialization of this file, before any scan reads the
// prefixes.
const bool gLinuxPrefixFilled = FillLinuxPrefix();

// Matches on a leading prefix only, so a mount point that continues past a prefix, such as the
// prefix plus " 2", still counts; empty slots are skipped because their length n is 0.
bool IsUnitVolume(const std::string& mount_point) {
  for (const auto& prefix : VolumePrefixes_Tavi44DeviceManager) {
    size_t n = strnlen(prefix, kPathLimit);
    if (n > 0 && mount_point.compare(0, n, prefix, n) == 0) return true;
  }
  return false;
}

// A unit whose record did not decode as far as its device serial number and
// unit index cannot be grouped into a device. One whose unit count is damaged
// names its device all the same: it is listed, so that its device reports
// the error and the service functions still reach its EEPROM.
bool CanBeGrouped(Tavi44Unit& unit) {
  // The accepted statuses are those whose record got far enough to name a device; a blank device
  // serial number still excludes the unit, since Tavi44Device requires a non-empty one.
  int32_t status = unit.GetStatus();
  bool decoded = status == Tavi44UnitStatus_Good || status == Tavi44UnitStatus_UnitCount ||
                 (status >= 15 && status <= 18);
  return decoded && unit.GetUnitStatus()->device_serial_number[0] != 0;
}

// The slots of a device first found through this unit: its unit count, or
// one slot (the unit index reads 0 then) when that count is damaged.
int32_t DeviceSlots(Tavi44Unit& unit) {
  return unit.GetStatus() == Tavi44UnitStatus_UnitCount ? 1 : unit.GetUnitCount();
}

// The one service of the process, and the number of CreateService calls not yet matched by
// DestroyService.
std::unique_ptr<Tavi44Service> gService;
int32_t gServiceUsers = 0;

// The service's manager for one server-interface call, bracketed by the
// service's lock; null without a service.
class ServiceAccess {
 public:
  // The service pointer is read once, so the destructor releases the same service it locked; with
  // no service nothing is locked and Manager returns null.
  ServiceAccess() : service_(gService.get()) {
    if (service_ != nullptr) service_->Lock();
  }
  ~ServiceAccess() {
    if (service_ != nullptr) service_->Release();
  }
  // The manager is only meant to be used while this object, and so the lock, lives.
  Tavi44DeviceManager* Manager() { return service_ != nullptr ? &service_->GetDeviceManager() : nullptr; }

 private:
  Tavi44Service* service_;
};

// On NotInitialized the out pointer is left as the caller set it, so callers start it at null and
// read it only on NoError.
int32_t FindDevice(ServiceAccess& access, int32_t device_index, Tavi44Device*& device) {
  Tavi44DeviceManager* manager = access.Manager();
  if (manager == nullptr) return Tavi44Status_NotInitialized;
  device = manager->GetDevice(device_index);
  return device != nullptr ? Tavi44Status_NoError : Tavi44Status_InvalidDevice;
}

// The session identifier is the device index; an index in range whose device has no open session
// also reports UnknownSession.
int32_t FindSession(ServiceAccess& access, int32_t session_identifier, Tavi44DeviceSession*& session) {
  Tavi44DeviceManager* manager = access.Manager();
  if (manager == nullptr) return Tavi44Status_NotInitialized;
  session = manager->GetSession(session_identifier);
  return session != nullptr ? Tavi44Status_NoError : Tavi44Status_UnknownSession;
}

// The unit check: 32 out of range, 49 missing.
int32_t FindUnit(Tavi44Device* device, int32_t unit_index, Tavi44Unit*& unit) {
  if (unit_index < 0 || unit_index >= device->GetUnitCount()) return Tavi44Status_InvalidUnit;
  unit = device->GetUnit(unit_index);
  return unit != nullptr ? Tavi44Status_NoError : Tavi44Status_UnitMissing;
}

// Device lookup errors come first; the unit checks run only on a found device.
int32_t FindDeviceUnit(ServiceAccess& access, int32_t device_index, int32_t unit_index, Tavi44Unit*& unit) {
  Tavi44Device* device = nullptr;
  int32_t status = FindDevice(access, device_index, device);
  return status != Tavi44Status_NoError ? status : FindUnit(device, unit_index, unit);
}

// The same unit checks as FindDeviceUnit, but reached through an open session, so calls using it
// fail with UnknownSession on a device that has none.
int32_t FindSessionUnit(ServiceAccess& access, int32_t session_identifier, int32_t unit_index, Tavi44Unit*& unit) {
  Tavi44DeviceSession* session = nullptr;
  int32_t status = FindSession(access, session_identifier, session);
  return status != Tavi44Status_NoError ? status : FindUnit(session->GetDevice(), unit_index, unit);
}

// The unit index check alone (32), for the calls that work on unit sessions.
int32_t FindUnitSession(ServiceAccess& access, int32_t session_identifier, int32_t unit_index,
                        Tavi44UnitSession*& unit_session) {
  Tavi44DeviceSession* session = nullptr;
  int32_t status = FindSession(access, session_identifier, session);
  if (status != Tavi44Status_NoError) return status;
  unit_session = session->GetUnitSession(unit_index);
  return unit_session != nullptr ? Tavi44Status_NoError : Tavi44Status_InvalidUnit;
}

}  // namespace

// Discard runs first so that no session or polling thread refers to devices about to be rebuilt;
// ScanDriver's status for each mount is ignored, so one failing volume does not stop the scan.
void Tavi44DeviceManager::ScanForDevices() {
  Discard();
  std::vector<std::string> mounts;
  List_SysMounts(mounts);
  // Every entry is examined, the first one too.
  for (size_t i = mounts.size(); i-- > 0;)
    if (IsUnitVolume(mounts[i])) ScanDriver(mounts[i].c_str());
  Build();
}

int32_t Tavi44DeviceManager::ScanDriver(const char* mount_path) {
  if (!TAVI44_REQUIRE(mount_path != nullptr && mount_path[0] != 0)) return Tavi44Status_UnitAccess;
  size_t length = std::strlen(mount_path);
  // Mounts whose path is too long to take the appended device file within kPathLimit are skipped
  // without error and yield no unit.
  if (length + 15 > size_t(kPathLimit)) return Tavi44Status_NoError;
  std::string path = std::string(mount_path) + Tavi44_DEVICE_FILE;
  std::unique_ptr<Tavi44Unit> unit;
  try {
    unit = std::make_unique<Tavi44Unit>(&context_);
  } catch (const std::bad_alloc&) {
    return Tavi44Status_OutOfMemory;
  }
  // A unit that fails to open is destroyed here and its status returned; one that opens but cannot
  // be grouped is dropped and NoError returned.
  int32_t status = unit->Open(path.c_str());
  if (status != Tavi44Status_NoError) return status;
  if (CanBeGrouped(*unit)) AssociateUnit(std::move(unit));
  return Tavi44Status_NoError;
}

void Tavi44DeviceManager::AssociateUnit(std::unique_ptr<Tavi44Unit> unit) {
  if (!TAVI44_REQUIRE(unit != nullptr)) return;
  // An existing device that accepts the unit takes it over, or destroys it as a duplicate; AddUnit
  // returning 0 leaves the unit for the next device.
  for (auto& device : chain_)
    if (device->AddUnit(unit) != 0) return;
  char serial[32];
  unit->GetDeviceSerialNumber(serial, sizeof serial);
  try {
    // A unit with a damaged unit count starts a one-slot device; a count outside 1 to
    // Tavi44_MAXIMUM_UNIT_COUNT gives an empty table, and the return below then drops that device
    // together with the unit.
    auto device = std::make_unique<Tavi44Device>(serial, DeviceSlots(*unit), &context_);
    if (device->GetUnitCount() < 1) return;
    // The new device is linked behind the last one before it joins chain_, so the next_ links
    // follow the vector's order.
    if (!chain_.empty()) chain_.back()->SetNext(device.get());
    // An index outside the new table makes AddUnit destroy the unit and mark the device
    // DuplicateIndex; the device is still kept.
    device->AddUnit(unit);
    chain_.push_back(std::move(device));
  } catch (const std::bad_alloc&) {
    // The unit is dropped; its file closes with it.
  }
}

void Tavi44DeviceManager::Build() {
  // Clearing after the move leaves chain_ empty for the next scan, since a moved-from vector's
  // contents are unspecified; every session slot then starts null, one per device and indexed like
  // devices_.
  devices_ = std::move(chain_);
  chain_.clear();
  sessions_.clear();
  sessions_.resize(devices_.size());
}

void Tavi44DeviceManager::Discard() {
  // No polling thread may outlive the buffer it works on.
  for (auto& session : sessions_)
    if (session != nullptr && session->GetClient() != nullptr) session->GetClient()->Detach();
  // Sessions go before devices because each session holds a raw pointer to its device.
  sessions_.clear();
  devices_.clear();
  chain_.clear();
}

int32_t Tavi44DeviceManager::SessionOpen(int32_t index) {
  // GetDevice also checks the range, and since Build gives sessions_ one slot per device, the same
  // index is valid for both.
  if (!TAVI44_REQUIRE(GetDevice(index) != nullptr)) return Tavi44Status_InvalidDevice;
  // One session per device: a second open reports InUse until SessionClose.
  if (sessions_[size_t(index)] != nullptr) return Tavi44Status_InUse;
  try {
    sessions_[size_t(index)] = std::make_unique<Tavi44DeviceSession>(devices_[size_t(index)].get());
  } catch (const std::bad_alloc&) {
    return Tavi44Status_OutOfMemory;
  }
  return Tavi44Status_NoError;
}

void Tavi44DeviceManager::SessionClose(int32_t index) {
  if (!TAVI44_REQUIRE(index >= 0 && index < GetDeviceCount())) return;
  // Destroying the session ends it; the device stays in devices_ and can be opened again.
  sessions_[size_t(index)].reset();
}

Tavi44Device* Tavi44DeviceManager::GetDevice(int32_t index) const {
  return index >= 0 && index < GetDeviceCount() ? devices_[size_t(index)].get() : nullptr;
}

Tavi44DeviceSession* Tavi44DeviceManager::GetSession(int32_t index) const {
  return index >= 0 && index < int32_t(sessions_.size()) ? sessions_[size_t(index)].get() : nullptr;
}

Tavi44Service* Tavi44Service::CreateService() {
  // Only a call made while no service exists builds one; later calls share it, each adding a user
  // that DestroyService must take away again.
  if (gService == nullptr) {
    try {
      gService = std::make_unique<Tavi44Service>();
    } catch (const std::bad_alloc&) {
      return nullptr;
    }
    // The user count restarts with each new service.
    gServiceUsers = 0;
  }
  ++gServiceUsers;
  return gService.get();
}

Tavi44Service* Tavi44Service::GetService() { return gService.get(); }

void Tavi44Service::DestroyService() {
  // Without a service nothing is counted; while users remain, the service stays.
  if (gService == nullptr || --gServiceUsers > 0) return;
  // Threads and sessions end while the service is still there for them.
  gService->GetDeviceManager().Discard();
  gService.reset();
}

void Tavi44ServerInterfaceGetVersion(int32_t& version) { version = Tavi44_SERVICE_VERSION; }

void Tavi44ServerInterfaceRefreshConfiguration() {
  ServiceAccess access;
  if (access.Manager() != nullptr) access.Manager()->ScanForDevices();
}

void Tavi44ServerInterfaceDeviceGetCount(int32_t& count) {
  ServiceAccess access;
  // With no service the count reads 0 rather than reporting an error.
  count = access.Manager() != nullptr ? access.Manager()->GetDeviceCount() : 0;
}

int32_t Tavi44ServerInterfaceDeviceGetSerialNumber(int32_t device_index, int32_t length, char* target) {
  ServiceAccess access;
  Tavi44Device* device = nullptr;
  int32_t status = FindDevice(access, device_index, device);
  if (status == Tavi44Status_NoError) device->GetSerialNumber(target, length);
  return status;
}

int32_t Tavi44ServerInterfaceDeviceGetStatus(int32_t device_index, int32_t& status) {
  ServiceAccess access;
  Tavi44Device* device = nullptr;
  int32_t result = FindDevice(access, device_index, device);
  if (result != Tavi44Status_NoError) return result;
  status = device->GetStatus();
  // Available is refined to InSession while the device has an open session; other statuses pass
  // through unchanged.
  if (status == Tavi44DeviceStatus_Available && access.Manager()->GetSession(device_index) != nullptr)
    status = Tavi44DeviceStatus_InSession;
  return Tavi44Status_NoError;
}

int32_t Tavi44ServerInterfaceDeviceOpen(int32_t, int32_t device_index, int32_t buffer_samples,
                                        int32_t& session_identifier, int32_t& unit_count, int32_t& buffer_size,
                                        uint8_t*& buffer) {
  ServiceAccess access;
  Tavi44Device* device = nullptr;
  int32_t status = FindDevice(access, device_index, device);
  if (status != Tavi44Status_NoError) return status;
  // Only a device whose slots were all filled with good units reaches Available, since UnitStatus
  // and DuplicateIndex never revert in AddUnit.
  if (device->GetStatus() != Tavi44DeviceStatus_Available) return Tavi44Status_NotAvailable;
  Tavi44DeviceManager* manager = access.Manager();
  status = manager->SessionOpen(device_index);
  if (status != Tavi44Status_NoError) return status;
  Tavi44DeviceSession* session = manager->GetSession(device_index);
  // If the session cannot open, its slot is freed again so the device can be retried; the out
  // parameters are written only on success.
  status = session->Open(device_index, buffer_samples);
  if (status != Tavi44Status_NoError) {
    manager->SessionClose(device_index);
    return status;
  }
  // The identifier handed back is the device index, which is what FindSession looks up.
  session_identifier = device_index;
  unit_count = device->GetUnitCount();
  buffer_size = session->GetBufferSize();
  buffer = session->GetBuffer();
  return Tavi44Status_NoError;
}

int32_t Tavi44ServerInterfaceDeviceClose(int32_t session_identifier) {
  ServiceAccess access;
  Tavi44DeviceSession* session = nullptr;
  int32_t status = FindSession(access, session_identifier, session);
  // The session is looked up first so that an identifier with no open session reports
  // UnknownSession.
  if (status == Tavi44Status_NoError) access.Manager()->SessionClose(session_identifier);
  return status;
}

int32_t Tavi44ServerInterfaceDeviceContinuousPoll(int32_t session_identifier) {
  ServiceAccess access;
  Tavi44DeviceSession* session = nullptr;
  int32_t status = FindSession(access, session_identifier, session);
  // Only the lookup status is returned; any result of the device-level poll is not passed on.
  if (status == Tavi44Status_NoError) session->ContinuousPoll();
  return status;
}

int32_t Tavi44ServerInterfaceUnitGetConfiguration(int32_t session_identifier, int32_t unit_index, int32_t length,
                                                  char* serial, int32_t& input_fifo_samples,
                                                  int32_t& output_fifo_samples) {
  ServiceAccess access;
  Tavi44Unit* unit = nullptr;
  int32_t status = FindSessionUnit(access, session_identifier, unit_index, unit);
  if (status != Tavi44Status_NoError) return status;
  unit->GetUnitSerialNumber(serial, length);
  unit->GetFIFODepth(input_fifo_samples, output_fifo_samples);
  return Tavi44Status_NoError;
}

int32_t Tavi44ServerInterfaceUnitGetInputScaling(int32_t session_identifier, int32_t unit_index, int32_t channel,
                                                 double& scale, double& offset) {
  ServiceAccess access;
  Tavi44Unit* unit = nullptr;
  int32_t status = FindSessionUnit(access, session_identifier, unit_index, unit);
  return status != Tavi44Status_NoError ? status : unit->GetInputScaling(channel, scale, offset);
}

int32_t Tavi44ServerInterfaceUnitGetOutputScaling(int32_t session_identifier, int32_t unit_index, int32_t channel,
                                                  double& scale, double& offset) {
  ServiceAccess access;
  Tavi44Unit* unit = nullptr;
  int32_t status = FindSessionUnit(access, session_identifier, unit_index, unit);
  return status != Tavi44Status_NoError ? status : unit->GetOutputScaling(channel, scale, offset);
}

int32_t Tavi44ServerInterfaceControlWrite(int32_t session_identifier, int32_t unit_index, int32_t channel,
                                          double volts) {
  ServiceAccess access;
  Tavi44Unit* unit = nullptr;
  int32_t status = FindSessionUnit(access, session_identifier, unit_index, unit);
  return status != Tavi44Status_NoError ? status : unit->ControlWrite(channel, volts);
}

int32_t Tavi44ServerInterfaceAcquisitionSetup(int32_t session_identifier, int32_t unit_index, int32_t sequence_count,
                                              const int32_t* input_slot_1, const int32_t* input_slot_2,
                                              const int32_t* output_slot_1, const int32_t* output_slot_2,
                                              int32_t interval, int32_t trigger_mode) {
  ServiceAccess access;
  Tavi44UnitSession* unit_session = nullptr;
  int32_t status = FindUnitSession(access, session_identifier, unit_index, unit_session);
  if (status != Tavi44Status_NoError) return status;
  return unit_session->SetupAcquisition(sequence_count, input_slot_1, input_slot_2, output_slot_1, output_slot_2,
                                        interval, trigger_mode);
}

int32_t Tavi44ServerInterfaceContinuousPoll(int32_t session_identifier, int32_t unit_index, int32_t keep_mask,
                                            int32_t& clipping) {
  ServiceAccess access;
  Tavi44UnitSession* unit_session = nullptr;
  int32_t status = FindUnitSession(access, session_identifier, unit_index, unit_session);
  if (status != Tavi44Status_NoError) return status;
  // A unit without a setup has no counters or rings to service.
  if (!unit_session->IsSetUp()) return Tavi44Status_NoError;
  return unit_session->ContinuousPoll(keep_mask, clipping);
}

int32_t Tavi44ServerInterfaceContinuousArm(int32_t session_identifier) {
  ServiceAccess access;
  Tavi44DeviceSession* session = nullptr;
  int32_t status = FindSession(access, session_identifier, session);
  return status != Tavi44Status_NoError ? status : session->ContinuousArm();
}

int32_t Tavi44ServerInterfaceContinuousStart(int32_t session_identifier) {
  ServiceAccess access;
  Tavi44DeviceSession* session = nullptr;
  int32_t status = FindSession(access, session_identifier, session);
  return status != Tavi44Status_NoError ? status : session->ContinuousStart();
}

int32_t Tavi44ServerInterfaceContinuousStop(int32_t session_identifier) {
  ServiceAccess access;
  Tavi44DeviceSession* session = nullptr;
  int32_t status = FindSession(access, session_identifier, session);
  return status != Tavi44Status_NoError ? status : session->ContinuousStop();
}

int32_t Tavi44ServerInterfacePulse(int32_t session_identifier, int32_t unit_index, int32_t write_frames,
                                   int32_t read_frames) {
  ServiceAccess access;
  Tavi44UnitSession* unit_session = nullptr;
  int32_t status = FindUnitSession(access, session_identifier, unit_index, unit_session);
  return status != Tavi44Status_NoError ? status : unit_session->Pulse(write_frames, read_frames);
}

int32_t Tavi44ServerInterfaceUnitGetClipping(int32_t session_identifier, int32_t unit_index, int32_t& clipping) {
  ServiceAccess access;
  Tavi44Unit* unit = nullptr;
  int32_t status = FindSessionUnit(access, session_identifier, unit_index, unit);
  if (status != Tavi44Status_NoError) return status;
  // GetClipping reports its own status through the reference, and that status becomes the call's
  // result.
  clipping = unit->GetClipping(status);
  return status;
}

int32_t Tavi44ServerInterfaceServiceGetUnitCount(int32_t device_index, int32_t& count) {
  ServiceAccess access;
  Tavi44Device* device = nullptr;
  int32_t status = FindDevice(access, device_index, device);
  if (status == Tavi44Status_NoError) count = device->GetUnitCount();
  return status;
}

int32_t Tavi44ServerInterfaceServiceGetUnitStatus(int32_t device_index, int32_t unit_index, int32_t& status) {
  ServiceAccess access;
  Tavi44Device* device = nullptr;
  int32_t result = FindDevice(access, device_index, device);
  if (result != Tavi44Status_NoError) return result;
  // Unlike FindUnit, an empty slot is not an error here: it is reported as
  // Tavi44UnitStatus_Missing in the unit's status.
  if (unit_index < 0 || unit_index >= device->GetUnitCount()) return Tavi44Status_InvalidUnit;
  Tavi44Unit* unit = device->GetUnit(unit_index);
  status = unit != nullptr ? unit->GetStatus() : Tavi44UnitStatus_Missing;
  return Tavi44Status_NoError;
}

int32_t Tavi44ServerInterfaceServiceGetUnitHardware(int32_t device_index, int32_t unit_index, int32_t& firmware,
                                                    int32_t& logic) {
  ServiceAccess access;
  Tavi44Unit* unit = nullptr;
  // The service calls go through the device index, not a session, so they reach a unit whether or
  // not its device is open.
  int32_t status = FindDeviceUnit(access, device_index, unit_index, unit);
  if (status == Tavi44Status_NoError) unit->ServiceGetHardware(firmware, logic);
  return status;
}

int32_t Tavi44ServerInterfaceServiceUnlock(int32_t device_index, int32_t unit_index, int32_t flag) {
  ServiceAccess access;
  Tavi44Unit* unit = nullptr;
  int32_t status = FindDeviceUnit(access, device_index, unit_index, unit);
  if (status == Tavi44Status_NoError) unit->ServiceUnlock(flag);
  return status;
}

int32_t Tavi44ServerInterfaceServiceReadEEPROM(int32_t device_index, int32_t unit_index, int32_t address,
                                               int32_t size, uint8_t* data) {
  ServiceAccess access;
  Tavi44Unit* unit = nullptr;
  int32_t status = FindDeviceUnit(access, device_index, unit_index, unit);
  return status != Tavi44Status_NoError ? status : unit->ServiceEEPROMRead(address, size, data);
}

int32_t Tavi44ServerInterfaceServiceWriteEEPROM(int32_t device_index, int32_t unit_index, int32_t address,
                                                int32_t size, const uint8_t* data) {
  ServiceAccess access;
  Tavi44Unit* unit = nullptr;
  int32_t status = FindDeviceUnit(access, device_index, unit_index, unit);
  return status != Tavi44Status_NoError ? status : unit->ServiceEEPROMWrite(address, size, data);
}

int32_t Tavi44ServerInterfaceServiceLogOpen(int32_t path_length, const char* path) {
  ServiceAccess access;
  if (access.Manager() == nullptr) return Tavi44Status_NotInitialized;
  // Lengths of kPathLimit or more are refused before the logger is touched, so logging stays as it
  // was.
  if (path_length >= kPathLimit) return Tavi44Status_InvalidString;
  Tavi44GlobalContext* context = access.Manager()->GetGlobalContext();
  // Logging is switched off before the file changes and stays off; a later ServiceLogEnable turns
  // it on, and only if this Open left the log open.
  context->DisableLogging();
  return context->GetDataLogger()->Open(path);
}

void Tavi44ServerInterfaceServiceLogClose() {
  ServiceAccess access;
  if (access.Manager() == nullptr) return;
  Tavi44GlobalContext* context = access.Manager()->GetGlobalContext();
  // Switching off before Close means IsLogging already reads false while the file closes.
  context->DisableLogging();
  context->GetDataLogger()->Close();
}

void Tavi44ServerInterfaceServiceLogEnable() {
  ServiceAccess access;
  // EnableLogging reads the logger's open state, so enabling with no open log leaves logging off.
  if (access.Manager() != nullptr) access.Manager()->GetGlobalContext()->EnableLogging();
}

void Tavi44ServerInterfaceServiceLogDisable() {
  ServiceAccess access;
  if (access.Manager() != nullptr) access.Manager()->GetGlobalContext()->DisableLogging();
}
