/*
 * Tests the C call interface. It covers status texts and their truncation, version reporting with
 * and without a driver, and the shared service that stays alive while any driver handle is open.
 * It also covers device queries when no unit volume exists, the length limit on scanned mount
 * paths, the statuses returned for bad arguments, and the delay measured on a virtual clock.
 */
#include "Common/Tavi44/Driver/Tavi44.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "Common/Tavi44/Driver/Tavi44DeviceManager.h"
#include "platform/sys/SysClock.h"
#include "storage/tests/IOTestFolder.h"

namespace {

std::string Describe(int32_t status, int32_t length = 256) {
  char text[256];
  // The buffer is prefilled with 'x' so a missing terminator within the given length would show up
  // in the result.
  std::memset(text, 'x', sizeof text);
  Tavi44_GetStatusDescription(status, text, length);
  return text;
}

TEST(Tavi44, StatusTexts) {
  EXPECT_EQ(Describe(0), "No error");
  EXPECT_EQ(Describe(4), "The device is busy performing a different operation");
  EXPECT_EQ(Describe(49), "The requested unit is missing");
  for (int32_t unknown : {11, 33, 51, -1}) EXPECT_EQ(Describe(unknown), "Unknown status") << unknown;
  // Status 17 shares the text of 15.
  EXPECT_EQ(Describe(17), Describe(15));
  // Length 1 leaves room only for the terminator. Length 3 keeps two characters, "No".
  EXPECT_EQ(Describe(4, 1), "");
  EXPECT_EQ(Describe(0, 3), "No");
  EXPECT_EQ(Tavi44_ERROR_DeviceNotAvailable(), 7);
  EXPECT_EQ(Tavi44_ERROR_FifoOverflow(), 15);
  EXPECT_EQ(Tavi44_ERROR_FileIO(), 18);
}

TEST(Tavi44, VersionWithAndWithoutTheDriver) {
  int32_t driver_version = 0, service_version = -1;
  char message[8];
  // Without a driver the service version is 0 and a message is returned. The 8-byte buffer keeps
  // its first 7 characters.
  Tavi44_DriverGetVersion(nullptr, &driver_version, &service_version, message, sizeof message);
  EXPECT_EQ(driver_version, 7);
  EXPECT_EQ(service_version, 0);
  EXPECT_STREQ(message, "Service");  // cut to the buffer
  Tavi44Driver* driver = nullptr;
  ASSERT_EQ(Tavi44_DriverOpen(&driver, 1), 0);
  Tavi44_DriverGetVersion(driver, &driver_version, &service_version, message, sizeof message);
  // With an open driver the service version is 8 and the message is empty.
  EXPECT_EQ(service_version, 8);
  EXPECT_STREQ(message, "");
  Tavi44_DriverClose(driver);
}

TEST(Tavi44, SecondDriverHandleOutlivesTheFirstClose) {
  Tavi44Driver* first = nullptr;
  Tavi44Driver* second = nullptr;
  ASSERT_EQ(Tavi44_DriverOpen(&first, 1), 0);
  ASSERT_EQ(Tavi44_DriverOpen(&second, 1), 0);
  Tavi44Service* service = Tavi44Service::GetService();
  // Both handles share one service. Closing the first keeps the service for the second, and
  // closing the last removes it.
  Tavi44_DriverClose(first);
  EXPECT_EQ(Tavi44Service::GetService(), service);
  EXPECT_EQ(Tavi44_DriverRefreshConfiguration(second), 0);
  IOTestFolder folder;
  std::string log = folder / "tavi44_refcount.html";
  EXPECT_EQ(Tavi44_ServiceLogOpen(second, log.c_str()), 0);
  Tavi44_DriverClose(second);
  EXPECT_EQ(Tavi44Service::GetService(), nullptr);
}

TEST(Tavi44, NoUnitVolumeGivesAnEmptyList) {
  // The second volume prefix is pointed at a path that does not exist, so the refresh finds no
  // unit.
  std::strcpy(VolumePrefixes_Tavi44DeviceManager[1], "/no/such/mount/VORN Tavi44");
  Tavi44Driver* driver = nullptr;
  ASSERT_EQ(Tavi44_DriverOpen(&driver, 1), 0);
  ASSERT_EQ(Tavi44_DriverRefreshConfiguration(driver), 0);
  int32_t count = -1;
  EXPECT_EQ(Tavi44_DriverGetDeviceCount(driver, &count), 0);
  EXPECT_EQ(count, 0);
  int32_t status = 0;
  char serial[32];
  // With an empty device list, device 0 is invalid (25), and the out-handle stays null.
  EXPECT_EQ(Tavi44_DeviceGetConfiguration(driver, 0, &status, serial, 32), 25);
  EXPECT_EQ(Tavi44_ServiceGetUnitCount(driver, 0, &count), 25);
  Tavi44DeviceHandle device = nullptr;
  EXPECT_EQ(Tavi44_DeviceOpen(driver, 0, 0, &device), 25);
  EXPECT_EQ(device, nullptr);
  Tavi44_DriverClose(driver);
}

TEST(Tavi44, LongMountPathsAreSkipped) {
  Tavi44Service* service = Tavi44Service::CreateService();
  Tavi44DeviceManager& manager = service->GetDeviceManager();
  // "/tmp/" plus 237 characters gives 242 characters, which is skipped with status 0. At 241
  // characters the scan is tried and reports 8.
  std::string path = "/tmp/" + std::string(237, 'v');  // 242 characters
  EXPECT_EQ(manager.ScanDriver(path.c_str()), 0);
  path.pop_back();  // 241: tried, and there is no unit
  EXPECT_EQ(manager.ScanDriver(path.c_str()), 8);
  manager.Build();
  EXPECT_EQ(manager.GetDeviceCount(), 0);
  Tavi44Service::DestroyService();
}

TEST(Tavi44, BadArgumentsReturnStatuses) {
  struct Case {
    const char* name;
    int32_t (*call)(Tavi44Driver* driver);
    int32_t status;
  };
  // The pointer array is static so the captureless lambdas below can use it. A lambda must stay
  // captureless to convert to the function pointer in Case.
  static int16_t* none[1] = {nullptr};
  // The expected statuses are 26 for null pointers or handles, 9 for refreshing without a driver,
  // 25 for a negative device, 21 for a negative buffer, and 30 for an empty or 256-character log
  // path.
  const Case cases[] = {
      {"driver out-pointer", [](Tavi44Driver*) { return Tavi44_DriverOpen(nullptr, 1); }, 26},
      {"refresh without driver", [](Tavi44Driver*) { return Tavi44_DriverRefreshConfiguration(nullptr); }, 9},
      {"negative device", [](Tavi44Driver* d) { Tavi44DeviceHandle h; return Tavi44_DeviceOpen(d, -1, 0, &h); }, 25},
      {"negative buffer", [](Tavi44Driver* d) { Tavi44DeviceHandle h; return Tavi44_DeviceOpen(d, 0, -5, &h); }, 21},
      {"null device handle", [](Tavi44Driver*) { return Tavi44_ContinuousArm(nullptr); }, 26},
      {"read without handle", [](Tavi44Driver*) { return Tavi44_ContinuousInputRead(nullptr, 0, 1, none); }, 26},
      {"empty log path", [](Tavi44Driver* d) { return Tavi44_ServiceLogOpen(d, ""); }, 30},
      {"long log path",
       [](Tavi44Driver* d) { return Tavi44_ServiceLogOpen(d, std::string(256, 'p').c_str()); }, 30},
      {"count out-pointer", [](Tavi44Driver* d) { return Tavi44_DriverGetDeviceCount(d, nullptr); }, 26},
  };
  Tavi44Driver* driver = nullptr;
  ASSERT_EQ(Tavi44_DriverOpen(&driver, 1), 0);
  for (const Case& c : cases) EXPECT_EQ(c.call(driver), c.status) << c.name;
  Tavi44_DriverClose(driver);
}

TEST(Tavi44, SystemDelayWaitsOnTheTimeBase) {
  // The virtual clock starts at 10.0 and each delay advances it. A delay of 0.0 still advances it
  // by one millisecond.
  SetVirtual_SysClock(true, 10.0);
  EXPECT_EQ(Tavi44_SystemDelay(0.5), 0);
  EXPECT_DOUBLE_EQ(Now_SysClock(), 10.5);
  EXPECT_EQ(Tavi44_SystemDelay(0.0), 0);  // at least a millisecond
  EXPECT_NEAR(Now_SysClock(), 10.501, 1e-9);
  SetVirtual_SysClock(false);
}

}  // namespace
