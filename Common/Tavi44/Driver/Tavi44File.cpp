/*
 * Routes each unit's file through a backend of function pointers. Registered backends are asked by
 * name, newest first, and the POSIX backend is the fallback. Tavi44File picks its backend once, at
 * Open, and keeps it with the handle, so Read, Write and Close always reach the backend that
 * opened the file. The POSIX backend opens the file read-write, takes an exclusive non-blocking
 * lock and turns off caching. Each write is followed by fdatasync.
 */
#include "Common/Tavi44/Driver/Tavi44File.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <mutex>
#include <vector>

#include "Common/Tavi44/Driver/Tavi44Utility.h"

namespace {

// The POSIX backend claims every name, but it is never in the registry; it is reached only as the
// fallback.
bool PosixServes(const char*) { return true; }

int32_t PosixOpen(const char* name, int32_t& handle) {
  int fd = open(name, O_RDWR | O_CLOEXEC);
  // A handle of 0 counts as invalid everywhere, since IsOpen needs a positive handle. A descriptor
  // of 0 is therefore closed and reported as a failure.
  if (fd <= 0) {
    if (fd == 0) close(fd);
    return Tavi44Status_OpenFailed;
  }
  // The lock keeps a second process from driving the same unit.
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    // errno is saved before close can change it. EWOULDBLOCK means another holder has the lock.
    int error = errno;
    close(fd);
    return error == EWOULDBLOCK ? Tavi44Status_InUse : Tavi44Status_OpenFailed;
  }
  // Every read must reach the unit: no read-ahead, no cached pages.
  if (posix_fadvise(fd, 0, 0, POSIX_FADV_RANDOM) != 0 || posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED) != 0) {
    close(fd);
    return Tavi44Status_OpenFailed;
  }
  handle = fd;
  return Tavi44Status_NoError;
}

int32_t PosixReadAt(int32_t handle, int64_t address, int32_t size, uint8_t* data) {
  // Drop what the page cache may hold of the window, so the unit answers.
  posix_fadvise(handle, address, size, POSIX_FADV_DONTNEED);
  ssize_t n = pread(handle, data, size_t(size), off_t(address));
  // On success the count may be less than size. Read turns such a short count into ReadIncomplete.
  return n < 0 ? -1 : int32_t(n);
}

int32_t PosixWriteAt(int32_t handle, int64_t address, int32_t size, const uint8_t* data) {
  ssize_t n = pwrite(handle, data, size_t(size), off_t(address));
  return n < 0 ? -1 : int32_t(n);
}

// fdatasync pushes the written data to the device before Write reports success.
bool PosixFlush(int32_t handle) { return fdatasync(handle) == 0; }

void PosixClose(int32_t handle) { close(handle); }

const Tavi44FileBackend kPosix = {PosixServes, PosixOpen, PosixReadAt, PosixWriteAt, PosixFlush, PosixClose};

std::mutex gBackendsLock;
std::vector<const Tavi44FileBackend*> gBackends;  // under gBackendsLock, last registered last

// The registry is copied under the lock, so a Serves call never runs while the lock is held.
const Tavi44FileBackend* BackendFor(const char* name) {
  // Asked outside the lock: a backend may take locks of its own.
  std::vector<const Tavi44FileBackend*> backends;
  {
    std::lock_guard<std::mutex> guard(gBackendsLock);
    backends = gBackends;
  }
  // The list is searched in reverse. If A and then B are registered and both serve a name, B is
  // chosen.
  for (auto it = backends.rbegin(); it != backends.rend(); ++it)
    if ((*it)->Serves(name)) return *it;
  return &kPosix;
}

}  // namespace

const Tavi44FileBackend* PosixBackend_Tavi44File() { return &kPosix; }

void RegisterBackend_Tavi44File(const Tavi44FileBackend* backend) {
  if (backend == nullptr) return;
  std::lock_guard<std::mutex> guard(gBackendsLock);
  // The same backend may be registered twice; each copy is a separate entry.
  gBackends.push_back(backend);
}

void UnregisterBackend_Tavi44File(const Tavi44FileBackend* backend) {
  std::lock_guard<std::mutex> guard(gBackendsLock);
  // Erase-remove drops every copy of the pointer. A pointer that was never registered changes
  // nothing.
  gBackends.erase(std::remove(gBackends.begin(), gBackends.end(), backend), gBackends.end());
}

int32_t Tavi44File::Open(const char* name) {
  if (!TAVI44_REQUIRE(name != nullptr && name[0] != 0)) return Tavi44Status_OpenFailed;
  // Closing first releases any earlier handle and its lock before the new file is opened.
  Close();
  Tavi44Utility_CopyText(name_, sizeof name_, name);
  const Tavi44FileBackend* backend = BackendFor(name_);
  int32_t handle = 0;
  int32_t status = backend->Open(name_, handle);
  if (status != Tavi44Status_NoError) return status;
  // A backend that reports success with a non-positive handle is rejected, because IsOpen would
  // never accept that handle.
  if (handle <= 0) return Tavi44Status_OpenFailed;
  descriptor_ = handle;
  // The backend is stored only after a successful open, so a failed Open leaves the file closed.
  backend_ = backend;
  return Tavi44Status_NoError;
}

int32_t Tavi44File::Read(int64_t address, int32_t size, uint8_t* data) {
  if (!TAVI44_REQUIRE(address >= 0 && size > 0 && data != nullptr)) return Tavi44Status_FileIO;
  if (!IsOpen()) return Tavi44Status_FileIO;
  int32_t n = backend_->ReadAt(descriptor_, address, size, data);
  if (n < 0) return Tavi44Status_FileIO;
  // A short read is reported as its own code, separate from an I/O error.
  return n < size ? Tavi44Status_ReadIncomplete : Tavi44Status_NoError;
}

int32_t Tavi44File::Write(int64_t address, int32_t size, const uint8_t* data) {
  if (!TAVI44_REQUIRE(address >= 0 && size > 0 && data != nullptr)) return Tavi44Status_FileIO;
  if (!IsOpen()) return Tavi44Status_FileIO;
  int32_t n = backend_->WriteAt(descriptor_, address, size, data);
  if (n < 0) return Tavi44Status_FileIO;
  if (n < size) return Tavi44Status_WriteIncomplete;
  // The flush is attempted only after a full write. A failed flush is reported as an I/O error.
  return backend_->Flush(descriptor_) ? Tavi44Status_NoError : Tavi44Status_FileIO;
}

void Tavi44File::Close() {
  // The handle and the backend are reset together, so a second Close, or the destructor after
  // Close, does nothing.
  if (descriptor_ > 0 && backend_ != nullptr) backend_->Close(descriptor_);
  descriptor_ = 0;
  backend_ = nullptr;
}
