#include "Common/Tavi44/Driver/Tavi44Firmware.h"

#include <cstring>
#include <mutex>
#include <vector>

#include "Common/Tavi44/Driver/Tavi44UnitStatus.h"
#include "Common/Tavi44/Driver/Tavi44Utility.h"

namespace {

constexpr int32_t kImageLength = 106;
constexpr uint32_t kImageChecksum = 9678;
constexpr int32_t kImageVersion = 1;

// The boot header: marker, vendor 0x0547, product 0x2131, release 0, configuration 0x41.
constexpr uint8_t kHeader[8] = {0xC2, 0x47, 0x05, 0x31, 0x21, 0x00, 0x00, 0x41};

struct LoadRecord {
  uint16_t address;
  std::vector<uint8_t> data;
};

// The controller program (8051 code).
const LoadRecord kRecords[] = {
    // Reset vector: LJMP 0100h.
    {0x0000, {0x02, 0x01, 0x00}},
    // USB interrupt vector (INT2): LJMP 0180h.
    {0x0043, {0x02, 0x01, 0x80}},
    // Start: stack at 5Fh, internal RAM 08h-5Fh cleared, interrupts on, then
    // an idle loop counting in R7 while the USB interrupt does the work.
    {0x0100,
     {0x75, 0x81, 0x5F,        // MOV SP,#5Fh
      0xE4,                    // CLR A
      0x78, 0x08,              // MOV R0,#08h
      0xF6,                    // clear: MOV @R0,A
      0x08,                    // INC R0
      0xB8, 0x60, 0xFB,        // CJNE R0,#60h,clear
      0xD2, 0xAF,              // SETB EA
      0x0F,                    // idle: INC R7
      0x80, 0xFD}},            // SJMP idle
    // USB interrupt: acknowledge every request (USBIRQ at E65Dh) and the
    // INT2 flag in EXIF, then return.
    {0x0180,
     {0xC0, 0xE0,              // PUSH ACC
      0xC0, 0x82,              // PUSH DPL
      0xC0, 0x83,              // PUSH DPH
      0x90, 0xE6, 0x5D,        // MOV DPTR,#E65Dh
      0x74, 0xFF,              // MOV A,#FFh
      0xF0,                    // MOVX @DPTR,A
      0x53, 0x91, 0xEF,        // ANL EXIF,#EFh
      0xD0, 0x83,              // POP DPH
      0xD0, 0x82,              // POP DPL
      0xD0, 0xE0,              // POP ACC
      0x32}},                  // RETI
    // Identification text.
    {0x0200, {'Q', 'u', 'o', 'r', 'i', 'x', ' ', 'T', 'a', 'v', 'i', ' ', '4', '+', '4', ' ',
              'c', 'o', 'n', 't', 'r', 'o', 'l', 'l', 'e', 'r', ' ', '1', 0}},
};

// The end record: length 8001h (bit 15 set), address E600h (CPUCS), data 0,
// which releases the processor from reset after loading.
constexpr uint8_t kEndRecord[5] = {0x80, 0x01, 0xE6, 0x00, 0x00};

std::once_flag gFilled;
std::vector<uint8_t> gImage;

void Fill() {
  gImage.assign(kHeader, kHeader + sizeof kHeader);
  for (const LoadRecord& record : kRecords) {
    const uint16_t length = uint16_t(record.data.size());
    const uint8_t head[4] = {uint8_t(length >> 8), uint8_t(length), uint8_t(record.address >> 8),
                             uint8_t(record.address)};
    gImage.insert(gImage.end(), head, head + 4);
    gImage.insert(gImage.end(), record.data.begin(), record.data.end());
  }
  gImage.insert(gImage.end(), kEndRecord, kEndRecord + sizeof kEndRecord);
}

int32_t WriteVerified(Tavi44Driver* driver, int32_t device_index, int32_t unit_index, int32_t address,
                      const std::vector<uint8_t>& data) {
  int32_t size = int32_t(data.size());
  int32_t status = Tavi44_ServiceWriteEEPROM(driver, device_index, unit_index, address, size, data.data());
  if (status != Tavi44Status_NoError) return status;
  std::vector<uint8_t> back(data.size());
  status = Tavi44_ServiceReadEEPROM(driver, device_index, unit_index, address, size, back.data());
  if (status != Tavi44Status_NoError) return status;
  return back == data ? Tavi44Status_NoError : Tavi44Status_FileIO;
}

int32_t WriteImageAndRecord(Tavi44Driver* driver, int32_t device_index, int32_t unit_index,
                            const std::vector<uint8_t>& padded, int32_t version) {
  int32_t status = WriteVerified(driver, device_index, unit_index, 0, padded);
  if (status != Tavi44Status_NoError) return status;
  std::vector<uint8_t> record(Tavi44DeviceInformation_SIZE);
  status = Tavi44_ServiceReadEEPROM(driver, device_index, unit_index, Tavi44DeviceInformation_ADDRESS,
                                    Tavi44DeviceInformation_SIZE, record.data());
  if (status != Tavi44Status_NoError) return status;
  Tavi44Utility_PutLE32(record.data() + Tavi44DeviceInformation_FIRMWARE_OFFSET, uint32_t(version));
  Tavi44Utility_PutLE32(record.data() + Tavi44DeviceInformation_CHECKSUM_OFFSET,
                        Checksum_Tavi44DeviceInformation(record.data()));
  return WriteVerified(driver, device_index, unit_index, Tavi44DeviceInformation_ADDRESS, record);
}

}  // namespace

const uint8_t* InitModule_Tavi44Firmware() {
  std::call_once(gFilled, Fill);
  return gImage.data();
}

void Get_Tavi44Firmware(const uint8_t*& address, int32_t& length, uint32_t& checksum, int32_t& version) {
  address = InitModule_Tavi44Firmware();
  length = kImageLength;
  checksum = kImageChecksum;
  version = kImageVersion;
}

void INIT_Tavi44Firmware() {}

int32_t Update_Tavi44Firmware(Tavi44Driver* driver, int32_t device_index, int32_t unit_index) {
  const uint8_t* image = nullptr;
  int32_t length = 0;
  uint32_t checksum = 0;
  int32_t version = 0;
  Get_Tavi44Firmware(image, length, checksum, version);
  int64_t padded_size = Tavi44Utility_RoundUp(length, Tavi44_SERVICE_EEPROM_BLOCK_SIZE);
  if (padded_size > Tavi44Firmware_MAXIMUM_IMAGE) return Tavi44Status_AllocationTooLarge;
  std::vector<uint8_t> padded(size_t(padded_size), 0);
  std::memcpy(padded.data(), image, size_t(length));
  uint32_t sum = 0;
  for (int32_t i = 0; i < length; ++i) sum += image[i];
  if (sum != checksum) return Tavi44Status_FileIO;
  int32_t status = Tavi44_ServiceUnlock(driver, device_index, unit_index, 1);
  if (status != Tavi44Status_NoError) return status;
  status = WriteImageAndRecord(driver, device_index, unit_index, padded, version);
  int32_t relock = Tavi44_ServiceUnlock(driver, device_index, unit_index, 0);
  return status != Tavi44Status_NoError ? status : relock;
}
