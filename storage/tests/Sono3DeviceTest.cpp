#include "storage/Sono3Device.h"

#include <gtest/gtest.h>

// The Sono 3 device is not supported: opening it fails with its message.
TEST(Sono3Device, IsNeverThere) {
  EXPECT_FALSE(Active_Sono3Device());
  EXPECT_FALSE(IsOpen_Sono3Device());
  EXPECT_FALSE(IsOn_Sono3Device());
  char message[80] = "";
  EXPECT_FALSE(Initialize_Sono3Device(nullptr, message));
  EXPECT_STREQ(message, "No Sono 3 sound supported !");
  char shortMessage[8];
  EXPECT_FALSE(Initialize_Sono3Device(nullptr, shortMessage));
  EXPECT_STREQ(shortMessage, "No Sono");
  bool on = true;
  EXPECT_FALSE(SetTone_Sono3Device(440.0, 0.5, 0, 0, on));
  EXPECT_FALSE(on);
}
