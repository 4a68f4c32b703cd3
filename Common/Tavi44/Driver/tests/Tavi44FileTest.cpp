/*
 * Tests Tavi44File on real files in a temporary folder. It covers positioned reads and writes, the
 * statuses for a short read and for a read after Close, and the lock that refuses a second open of
 * the same file until the first holder closes it.
 */
#include "Common/Tavi44/Driver/Tavi44File.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "Common/Tavi44/Driver/Tavi44UnitCommand.h"
#include "storage/tests/IOTestFolder.h"

namespace {

std::string MakeFile(const IOTestFolder& folder, const char* name, size_t bytes) {
  std::string path = folder / name;
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  // The zero-filled file has the given size, so transfers inside it are complete.
  out << std::string(bytes, '\0');
  return path;
}

TEST(Tavi44File, PositionedTransfersOnARealFile) {
  IOTestFolder folder;
  std::string path = MakeFile(folder, "tavi44_file_rw", 8192);
  Tavi44File file;
  ASSERT_EQ(file.Open(path.c_str()), 0);
  std::vector<uint8_t> block(4096, 0x5A);
  EXPECT_EQ(file.Write(4096, 4096, block.data()), 0);
  std::vector<uint8_t> back(4096, 0);
  EXPECT_EQ(file.Read(4096, 4096, back.data()), 0);
  EXPECT_EQ(back, block);
  // From offset 8092 only 100 of the 4096 requested bytes remain, which gives status 19.
  EXPECT_EQ(file.Read(8192 - 100, 4096, back.data()), 19);  // the file ends: a short read
  file.Close();
  // After Close a read returns 18, the file I/O status.
  EXPECT_EQ(file.Read(0, 4096, back.data()), 18);
}

TEST(Tavi44File, LockedOrMissingFilesAreRefused) {
  // A folder of its own: the lock of another copy of the program must not show here.
  IOTestFolder folder;
  std::string path = MakeFile(folder, "tavi44_file_lock", 4096);
  Tavi44File holder;
  ASSERT_EQ(holder.Open(path.c_str()), 0);
  Tavi44File second;
  // Tavi44File reports 6 for a locked file and 5 for a missing one. The unit command's Open
  // reports 8 for both.
  EXPECT_EQ(second.Open(path.c_str()), 6);
  Tavi44UnitCommand command(nullptr);
  EXPECT_EQ(command.Open(path.c_str()), 8);
  holder.Close();
  // Close released the lock, so the second object now opens the file.
  EXPECT_EQ(second.Open(path.c_str()), 0);
  std::string missing = folder / "tavi44_no_such_file";
  EXPECT_EQ(Tavi44File().Open(missing.c_str()), 5);
  EXPECT_EQ(command.Open(missing.c_str()), 8);
}

}  // namespace
