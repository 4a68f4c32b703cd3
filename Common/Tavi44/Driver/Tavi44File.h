#pragma once
#include <cstdint>

// The device file of a unit, moved block by block with positioned reads and
// writes. The file is reached through a backend: POSIX file I/O for a real
// unit's volume, or another backend (a simulated unit) registered for the
// names it serves.

struct Tavi44FileBackend {
  // Whether this backend serves the file of that name.
  bool (*Serves)(const char* name);
  // 0 with a positive handle, 5 when the file cannot be opened or uncached,
  // 6 when another holder has it locked.
  int32_t (*Open)(const char* name, int32_t& handle);
  // Bytes moved, or -1 on an error.
  int32_t (*ReadAt)(int32_t handle, int64_t address, int32_t size, uint8_t* data);
  int32_t (*WriteAt)(int32_t handle, int64_t address, int32_t size, const uint8_t* data);
  // Written data reaches the device; false on failure.
  bool (*Flush)(int32_t handle);
  void (*Close)(int32_t handle);
};

// The backend for the files of real units.
const Tavi44FileBackend* PosixBackend_Tavi44File();
// A registered backend is asked before the POSIX one; the last registered first.
void RegisterBackend_Tavi44File(const Tavi44FileBackend* backend);
void UnregisterBackend_Tavi44File(const Tavi44FileBackend* backend);

class Tavi44File {
 public:
  ~Tavi44File() { Close(); }
  // 0, 5 or 6.
  int32_t Open(const char* name);
  // 0, 18 (error) or 19 (short read).
  int32_t Read(int64_t address, int32_t size, uint8_t* data);
  // 0, 18 (error or failed flush) or 20 (short write).
  int32_t Write(int64_t address, int32_t size, const uint8_t* data);
  void Close();
  bool IsOpen() const { return descriptor_ > 0; }
  const char* GetName() const { return name_; }

 private:
  char name_[256] = {};
  int32_t descriptor_ = 0;
  const Tavi44FileBackend* backend_ = nullptr;
};
