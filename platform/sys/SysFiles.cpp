#include "platform/sys/SysFiles.h"

#include "platform/sys/SysText.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <filesystem>
#include <fcntl.h>
#include <csignal>
#include <mutex>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace {

// The references handed out by Open_SysFiles and CreateTemporary_SysFiles, so
// that a stale or foreign number never reaches a descriptor we do not own.
std::mutex gOpenLock;
std::vector<bool> gOpen;
// The program path each open reference was made from, for the fault seam.
std::vector<std::string> gOpenPath;

std::atomic<FaultProvider_SysFiles> gFaults{nullptr};

int16_t Fault(int16_t operation, const char* path)
{
    FaultProvider_SysFiles provider = gFaults.load();
    return provider == nullptr ? NoErr_SysFiles : provider(operation, path != nullptr ? path : "");
}

int16_t FaultOf(int16_t operation, int16_t reference)
{
    if (gFaults.load() == nullptr)
        return NoErr_SysFiles;
    std::string path;
    {
        std::lock_guard<std::mutex> lock(gOpenLock);
        if (reference >= 0 && size_t(reference) < gOpenPath.size())
            path = gOpenPath[size_t(reference)];
    }
    return Fault(operation, path.c_str());
}

bool IsOurs(int16_t reference)
{
    std::lock_guard<std::mutex> lock(gOpenLock);
    return reference >= 0 && size_t(reference) < gOpen.size() && gOpen[size_t(reference)];
}

void Remember(int fd, bool open)
{
    std::lock_guard<std::mutex> lock(gOpenLock);
    if (size_t(fd) >= gOpen.size())
        gOpen.resize(size_t(fd) + 1, false);
    gOpen[size_t(fd)] = open;
}

// Turns a freshly opened descriptor into a reference; the File Manager's
// references are 16-bit, so a descriptor beyond that range counts as one file
// too many.
int16_t Adopt(int fd, int16_t& reference, const char* path)
{
    if (fd > INT16_MAX) {
        ::close(fd);
        return TooManyOpen_SysFiles;
    }
    Remember(fd, true);
    {
        std::lock_guard<std::mutex> lock(gOpenLock);
        if (size_t(fd) >= gOpenPath.size())
            gOpenPath.resize(size_t(fd) + 1);
        gOpenPath[size_t(fd)] = path;
    }
    reference = int16_t(fd);
    return NoErr_SysFiles;
}

std::string ParentOf(const std::string& path)
{
    size_t end = path.size();
    while (end > 1 && path[end - 1] == '/')
        --end;
    size_t slash = path.rfind('/', end - 1);
    if (slash == std::string::npos)
        return ".";
    if (slash == 0)
        return "/";
    return path.substr(0, slash);
}

std::string NameOf(const std::string& path)
{
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The file a whole-file save replaces: a symbolic link is followed so that the
// link keeps pointing at the new content.
std::string ResolveTarget(const char* targetPath)
{
    std::string os = OSPath_SysFiles(targetPath);
    struct stat st;
    if (::lstat(os.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        char resolved[PATH_MAX];
        if (::realpath(os.c_str(), resolved) != nullptr)
            return resolved;
    }
    return os;
}

// Whether the file's mode lets this process's user write it: the owner's,
// the group's or the others' write bit, as the system picks the class. Root
// is held to the bits as well: a file someone made read-only stays as it is,
// whoever saves.
bool ModeLetsUsWrite(const struct stat& st)
{
    if (st.st_uid == ::geteuid())
        return (st.st_mode & S_IWUSR) != 0;
    bool inGroup = st.st_gid == ::getegid();
    if (!inGroup) {
        const int count = ::getgroups(0, nullptr);
        if (count > 0) {
            std::vector<gid_t> groups(static_cast<size_t>(count));
            const int got = ::getgroups(count, groups.data());
            inGroup = got > 0 && std::find(groups.begin(), groups.begin() + got, st.st_gid) != groups.begin() + got;
        }
    }
    return (st.st_mode & (inGroup ? S_IWGRP : S_IWOTH)) != 0;
}

void SyncFolder(const std::string& folder)
{
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}


// Temporaries of whole-file saves are named ".quorix.<host>.<pid>.<start>.<n>":
// host is this machine's name (letters and digits), start the process's start
// time in clock ticks since boot, so that a pid used again by another process
// does not keep an old temporary alive, and n makes the name unique.
constexpr char TemporaryPrefix[] = ".quorix.";

std::string HostTag()
{
    char host[256] = {};
    if (::gethostname(host, sizeof host - 1) != 0)
        host[0] = 0;
    std::string tag;
    for (const char* c = host; *c != 0 && tag.size() < 32; ++c)
        if ((*c >= 'a' && *c <= 'z') || (*c >= 'A' && *c <= 'Z') || (*c >= '0' && *c <= '9'))
            tag += *c;
    return tag.empty() ? std::string("host") : tag;
}

// The start time of process pid from /proc; -1 when /proc cannot say.
long long StartTicks(long pid)
{
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%ld/stat", pid);
    FILE* f = std::fopen(path, "re");
    if (f == nullptr)
        return -1;
    char line[1024] = {};
    const size_t n = std::fread(line, 1, sizeof line - 1, f);
    std::fclose(f);
    line[n] = 0;
    // The command name in parentheses may hold blanks: count fields from its end.
    const char* p = std::strrchr(line, ')');
    if (p == nullptr)
        return -1;
    int field = 2;
    while (*p != 0 && field < 22) {
        if (*p == ' ')
            ++field;
        ++p;
    }
    return field == 22 ? std::atoll(p) : -1;
}

// Asked again in a child process, which inherits its parent's memory.
long long OwnStartTicks()
{
    static std::atomic<long> pid{0};
    static std::atomic<long long> ticks{-1};
    const long own = long(::getpid());
    if (pid.load() != own) {
        ticks = StartTicks(own);
        pid = own;
    }
    return ticks.load();
}

// Whether the process that made a temporary still runs: its pid runs and, where
// /proc tells the start time, with that start time. In doubt, it runs.
bool StillRuns(long pid, long long start)
{
    if (::kill(pid_t(pid), 0) != 0 && errno == ESRCH)
        return false;
    const long long ticks = StartTicks(pid);
    return ticks < 0 || ticks == start;
}

bool AllDigits(const std::string& s)
{
    return !s.empty() && s.size() <= 20 && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The tag "<host>.<pid>.<start>" of a process on this machine.
std::string ProcessTag()
{
    return HostTag() + "." + std::to_string(long(::getpid())) + "." + std::to_string(OwnStartTicks());
}

// TRUE for a tag "<host>.<pid>.<start>" of this machine, with its process.
bool ParseTag(const std::string& tag, const std::string& host, long& pid, long long& start)
{
    std::vector<std::string> parts;
    size_t from = 0;
    for (size_t dot; (dot = tag.find('.', from)) != std::string::npos; from = dot + 1)
        parts.push_back(tag.substr(from, dot - from));
    parts.push_back(tag.substr(from));
    if (parts.size() != 3 || parts[0] != host || !AllDigits(parts[1]) || !AllDigits(parts[2]))
        return false;
    pid = std::atol(parts[1].c_str());
    start = std::atoll(parts[2].c_str());
    return pid > 0;
}

// TRUE for a name of our temporaries made on this machine, with its process:
// the prefix, the tag and a counter after the last dot.
bool ParseTemporary(const std::string& name, const std::string& host, long& pid, long long& start)
{
    const size_t prefix = sizeof TemporaryPrefix - 1;
    if (name.compare(0, prefix, TemporaryPrefix) != 0)
        return false;
    const size_t last = name.rfind('.');
    if (last < prefix || last + 1 >= name.size())
        return false;
    return ParseTag(name.substr(prefix, last - prefix), host, pid, start);
}

// TRUE for "<stem><tag><extension>" of a process on this machine.
bool ParseProcessFile(const std::string& name, const std::string& stem, const std::string& extension,
                      const std::string& host, long& pid, long long& start)
{
    if (name.size() <= stem.size() + extension.size() || name.compare(0, stem.size(), stem) != 0 ||
        name.compare(name.size() - extension.size(), extension.size(), extension) != 0)
        return false;
    return ParseTag(name.substr(stem.size(), name.size() - stem.size() - extension.size()), host, pid, start);
}

// The folders whose stale temporaries this process has removed already.
std::mutex SweptLock;
std::vector<std::string> Swept;

// Removes the files of the folder whose names parse(name, pid, start) takes
// for a process of this machine that no longer runs: plain files of this
// user, never this process's own.
template <typename Parse>
int32_t RemoveStaleIn(const std::string& folder, Parse parse)
{
    const int dirFd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd < 0)
        return 0;
    DIR* dir = ::fdopendir(dirFd);
    if (dir == nullptr) {
        ::close(dirFd);
        return 0;
    }
    const long ownPid = long(::getpid());
    int32_t removed = 0;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        long pid = 0;
        long long start = 0;
        if (!parse(name, pid, start) || pid == ownPid)
            continue;
        struct stat st;
        if (::fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode) ||
            st.st_uid != ::getuid() || StillRuns(pid, start))
            continue;
        if (::unlinkat(dirFd, name.c_str(), 0) == 0)
            ++removed;
    }
    ::closedir(dir);
    return removed;
}

int32_t RemoveStaleIn(const std::string& folder)
{
    const std::string host = HostTag();
    return RemoveStaleIn(folder, [&](const std::string& name, long& pid, long long& start) {
        return ParseTemporary(name, host, pid, start);
    });
}

void SweepOnce(const std::string& folder)
{
    {
        std::lock_guard<std::mutex> lock(SweptLock);
        if (std::find(Swept.begin(), Swept.end(), folder) != Swept.end())
            return;
        Swept.push_back(folder);
    }
    RemoveStaleIn(folder);
}

}  // namespace

int16_t FromErrno_SysFiles(int error)
{
    switch (error) {
    case 0: return NoErr_SysFiles;
    case ENOENT: return FileNotFound_SysFiles;
    case EISDIR: return FileNotFound_SysFiles;
    case ELOOP: return FileNotFound_SysFiles;
    case ENOTDIR: return FolderNotFound_SysFiles;
    case EEXIST: return Exists_SysFiles;
    case ENOTEMPTY: return FileBusy_SysFiles;
    case EBUSY: return FileBusy_SysFiles;
    case ETXTBSY: return OpenForWrite_SysFiles;
    case ENOSPC: return DiskFull_SysFiles;
    case EDQUOT: return DiskFull_SysFiles;
    case EFBIG: return DiskFull_SysFiles;
    case EIO: return IOError_SysFiles;
    case EACCES: return Permission_SysFiles;
    case EPERM: return Permission_SysFiles;
    case EROFS: return WriteProtected_SysFiles;
    case EMFILE: return TooManyOpen_SysFiles;
    case ENFILE: return TooManyOpen_SysFiles;
    case ENAMETOOLONG: return BadName_SysFiles;
    case ENOMEM: return MemoryFull_SysFiles;
    case EBADF: return BadReference_SysFiles;
    case EINVAL: return ParamError_SysFiles;
    case EXDEV: return ParamError_SysFiles;
    case ESPIPE: return BadPosition_SysFiles;
    case ENODEV: return NoSuchVolume_SysFiles;
    case ENXIO: return NoSuchVolume_SysFiles;
    default: return IOError_SysFiles;
    }
}

std::string OSPath_SysFiles(const char* path)
{
    return Utf8FromRoman_SysText(path, INT32_MAX);
}

bool FromOSPath_SysFiles(const std::string& osPath, char* path, int32_t high)
{
    return RomanFromUtf8_SysText(osPath.c_str(), int32_t(std::min<size_t>(osPath.size(), INT32_MAX)),
                                 path, high);
}

bool FromOSPath_SysFiles(const std::string& osPath, std::string& path)
{
    // Each character takes one byte in Mac OS Roman, at most as many as in UTF-8.
    std::vector<char> roman(osPath.size() + 1, 0);
    const bool exact = FromOSPath_SysFiles(osPath, roman.data(), int32_t(std::min<size_t>(osPath.size(), INT32_MAX)));
    path = roman.data();
    return exact;
}

int16_t Open_SysFiles(const char* path, int16_t access, int16_t& reference)
{
    reference = -1;
    int flags;
    switch (access) {
    case ReadAccess_SysFiles: flags = O_RDONLY; break;
    case WriteAccess_SysFiles: flags = O_WRONLY; break;
    case ReadWriteAccess_SysFiles:
    case SharedAccess_SysFiles: flags = O_RDWR; break;
    default: return ParamError_SysFiles;
    }
    if (flags != O_RDONLY)
        if (int16_t fault = Fault(OpenForWriteOp_SysFiles, path))
            return fault;
    std::string os = OSPath_SysFiles(path);
    int fd = ::open(os.c_str(), flags | O_CLOEXEC);
    if (fd < 0)
        return FromErrno_SysFiles(errno);
    struct stat st;
    if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        ::close(fd);
        return FileNotFound_SysFiles;
    }
    return Adopt(fd, reference, path);
}

int16_t Create_SysFiles(const char* path)
{
    if (int16_t fault = Fault(CreateOp_SysFiles, path))
        return fault;
    std::string os = OSPath_SysFiles(path);
    int fd = ::open(os.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0)
        return FromErrno_SysFiles(errno);
    ::close(fd);
    return NoErr_SysFiles;
}

int16_t Close_SysFiles(int16_t reference)
{
    if (!IsOurs(reference))
        return BadReference_SysFiles;
    Remember(reference, false);
    // The descriptor is gone after close() whatever it reports (Linux never
    // retries a close), so only the code is passed on.
    if (::close(reference) != 0 && errno != EINTR)
        return FromErrno_SysFiles(errno);
    return NoErr_SysFiles;
}

namespace {

// count bytes at position, or at the file's own position when position is
// negative: one loop for both, so that a positioned transfer fails as a
// sequential one does.
int16_t ReadBytes(int16_t reference, int64_t position, int32_t& count, void* buffer)
{
    const int32_t wanted = count;
    count = 0;
    if (!IsOurs(reference))
        return BadReference_SysFiles;
    if (wanted < 0 || (buffer == nullptr && wanted > 0))
        return ParamError_SysFiles;
    auto* p = static_cast<char*>(buffer);
    while (count < wanted) {
        const size_t rest = size_t(wanted - count);
        ssize_t n = position < 0 ? ::read(reference, p + count, rest)
                                 : ::pread(reference, p + count, rest, off_t(position + count));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return errno == EBADF ? Permission_SysFiles : FromErrno_SysFiles(errno);
        }
        if (n == 0)
            return EndOfFile_SysFiles;
        count += int32_t(n);
    }
    return NoErr_SysFiles;
}

int16_t WriteBytes(int16_t reference, int64_t position, int32_t& count, const void* buffer)
{
    const int32_t wanted = count;
    count = 0;
    if (!IsOurs(reference))
        return BadReference_SysFiles;
    if (wanted < 0 || (buffer == nullptr && wanted > 0))
        return ParamError_SysFiles;
    if (int16_t fault = FaultOf(WriteOp_SysFiles, reference))
        return fault;
    const auto* p = static_cast<const char*>(buffer);
    while (count < wanted) {
        const size_t rest = size_t(wanted - count);
        ssize_t n = position < 0 ? ::write(reference, p + count, rest)
                                 : ::pwrite(reference, p + count, rest, off_t(position + count));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            // A descriptor of ours that refuses writing was opened for reading.
            return errno == EBADF ? WritePermission_SysFiles : FromErrno_SysFiles(errno);
        }
        if (n == 0)
            return DiskFull_SysFiles;
        count += int32_t(n);
    }
    return NoErr_SysFiles;
}

// A positioned transfer's own refusal of a place before the start.
int16_t BadPlace(int16_t reference, int32_t& count)
{
    count = 0;
    return IsOurs(reference) ? ParamError_SysFiles : BadReference_SysFiles;
}

}  // namespace

int16_t Read_SysFiles(int16_t reference, int32_t& count, void* buffer)
{
    return ReadBytes(reference, -1, count, buffer);
}

int16_t Write_SysFiles(int16_t reference, int32_t& count, const void* buffer)
{
    return WriteBytes(reference, -1, count, buffer);
}

int16_t ReadAt_SysFiles(int16_t reference, int64_t position, int32_t& count, void* buffer)
{
    return position < 0 ? BadPlace(reference, count) : ReadBytes(reference, position, count, buffer);
}

int16_t WriteAt_SysFiles(int16_t reference, int64_t position, int32_t& count, const void* buffer)
{
    return position < 0 ? BadPlace(reference, count) : WriteBytes(reference, position, count, buffer);
}

int16_t GetPosition_SysFiles(int16_t reference, int64_t& position)
{
    position = 0;
    if (!IsOurs(reference))
        return BadReference_SysFiles;
    off_t at = ::lseek(reference, 0, SEEK_CUR);
    if (at < 0)
        return FromErrno_SysFiles(errno);
    position = at;
    return NoErr_SysFiles;
}

int16_t SetPosition_SysFiles(int16_t reference, int16_t mode, int64_t offset)
{
    if (!IsOurs(reference))
        return BadReference_SysFiles;
    int64_t length = 0;
    int64_t here = 0;
    int16_t result = GetLength_SysFiles(reference, length);
    // Only a move from the mark needs to know where the mark is.
    if (result == NoErr_SysFiles && mode == FromMark_SysFiles)
        result = GetPosition_SysFiles(reference, here);
    if (result != NoErr_SysFiles)
        return result;
    int64_t base;
    switch (mode) {
    case FromStart_SysFiles: base = 0; break;
    case FromEnd_SysFiles: base = length; break;
    case FromMark_SysFiles: base = here; break;
    default: return ParamError_SysFiles;
    }
    if ((offset < 0 && base + offset < 0) || (offset > 0 && offset > INT64_MAX - base))
        return BadPosition_SysFiles;
    int64_t target = base + offset;
    result = NoErr_SysFiles;
    if (target > length) {
        target = length;
        result = EndOfFile_SysFiles;
    }
    if (::lseek(reference, off_t(target), SEEK_SET) < 0)
        return FromErrno_SysFiles(errno);
    return result;
}

int16_t GetLength_SysFiles(int16_t reference, int64_t& length)
{
    length = 0;
    if (!IsOurs(reference))
        return BadReference_SysFiles;
    struct stat st;
    if (::fstat(reference, &st) != 0)
        return FromErrno_SysFiles(errno);
    length = st.st_size;
    return NoErr_SysFiles;
}

int16_t SetLength_SysFiles(int16_t reference, int64_t length)
{
    if (!IsOurs(reference))
        return BadReference_SysFiles;
    if (length < 0)
        return ParamError_SysFiles;
    if (int16_t fault = FaultOf(SetLengthOp_SysFiles, reference))
        return fault;
    int rc;
    do {
        rc = ::ftruncate(reference, off_t(length));
    } while (rc != 0 && errno == EINTR);
    if (rc != 0)
        return errno == EINVAL || errno == EBADF ? WritePermission_SysFiles : FromErrno_SysFiles(errno);
    off_t at = ::lseek(reference, 0, SEEK_CUR);
    if (at > length)
        ::lseek(reference, off_t(length), SEEK_SET);
    return NoErr_SysFiles;
}

int16_t Flush_SysFiles(int16_t reference)
{
    if (!IsOurs(reference))
        return BadReference_SysFiles;
    if (::fsync(reference) != 0)
        return FromErrno_SysFiles(errno);
    return NoErr_SysFiles;
}

int16_t Allocate_SysFiles(int16_t reference, int64_t length)
{
    if (!IsOurs(reference))
        return BadReference_SysFiles;
    if (length < 0)
        return ParamError_SysFiles;
    if (int16_t fault = FaultOf(WriteOp_SysFiles, reference))
        return fault;
    if (length == 0)
        return NoErr_SysFiles;
    int rc = ::posix_fallocate(reference, 0, off_t(length));
    if (rc == 0)
        return NoErr_SysFiles;
    if (rc != EOPNOTSUPP && rc != EINVAL)
        return rc == EBADF ? WritePermission_SysFiles : FromErrno_SysFiles(rc);
    // No allocation here: the blocks are written, which takes them as well.
    struct stat st;
    if (::fstat(reference, &st) != 0)
        return FromErrno_SysFiles(errno);
    static const char zeros[65536] = {};
    for (int64_t at = st.st_size; at < length;) {
        const size_t n = size_t(std::min<int64_t>(length - at, int64_t(sizeof zeros)));
        const ssize_t written = ::pwrite(reference, zeros, n, off_t(at));
        if (written < 0 && errno == EINTR)
            continue;
        if (written < 0)
            return errno == EBADF ? WritePermission_SysFiles : FromErrno_SysFiles(errno);
        if (written == 0)
            return DiskFull_SysFiles;
        at += written;
    }
    return NoErr_SysFiles;
}

int16_t HoldForWrite_SysFiles(int16_t reference)
{
    bool held = false;
    return HoldForWrite_SysFiles(reference, held);
}

namespace {

// A lock of the open file description rather than of the process: a second
// open in this same process is refused as another program's is, and the lock
// goes with the last descriptor of the description. held: the file system
// keeps it (one that keeps no locks grants it and holds nothing).
int16_t LockWhole(int16_t reference, short type, int16_t notOpenSo, bool& held)
{
    held = false;
    struct flock whole {};
    whole.l_type = type;
    whole.l_whence = SEEK_SET;
    whole.l_start = 0;
    whole.l_len = 0;
    while (::fcntl(reference, F_OFD_SETLK, &whole) != 0) {
        switch (errno) {
        case EINTR: continue;
        case EAGAIN:
        case EACCES: return OpenForWrite_SysFiles;
        case EBADF: return notOpenSo;
        case ENOLCK:
        case EOPNOTSUPP:
        case ENOSYS: return NoErr_SysFiles;
        default: return FromErrno_SysFiles(errno);
        }
    }
    held = true;
    return NoErr_SysFiles;
}

} // namespace

int16_t HoldForWrite_SysFiles(int16_t reference, bool& held)
{
    held = false;
    if (!IsOurs(reference))
        return BadReference_SysFiles;
    if (int16_t fault = FaultOf(HoldOp_SysFiles, reference))
        return fault == NoLocks_SysFiles ? NoErr_SysFiles : fault;
    return LockWhole(reference, F_WRLCK, WritePermission_SysFiles, held);
}

int16_t HoldForRead_SysFiles(int16_t reference)
{
    if (!IsOurs(reference))
        return BadReference_SysFiles;
    bool held = false;
    return LockWhole(reference, F_RDLCK, BadReference_SysFiles, held);
}

int16_t SameFile_SysFiles(int16_t reference, const char* path, bool& same)
{
    same = false;
    if (!IsOurs(reference))
        return BadReference_SysFiles;
    struct stat open;
    if (::fstat(reference, &open) != 0)
        return FromErrno_SysFiles(errno);
    struct stat named;
    if (::stat(OSPath_SysFiles(path).c_str(), &named) != 0)
        return errno == ENOENT || errno == ENOTDIR ? NoErr_SysFiles : FromErrno_SysFiles(errno);
    same = open.st_nlink > 0 && open.st_dev == named.st_dev && open.st_ino == named.st_ino;
    return NoErr_SysFiles;
}

int16_t GetInfo_SysFiles(const char* path, FileInfo_SysFiles& info)
{
    info = FileInfo_SysFiles{false, false, 0};
    std::string os = OSPath_SysFiles(path);
    struct stat st;
    if (::stat(os.c_str(), &st) != 0)
        return FromErrno_SysFiles(errno);
    info.Exists = true;
    info.IsFolder = S_ISDIR(st.st_mode);
    info.Length = info.IsFolder ? 0 : int64_t(st.st_size);
    return NoErr_SysFiles;
}

bool WriteRefused_SysFiles(int32_t code)
{
  switch (code) {
    case Permission_SysFiles:
    case WritePermission_SysFiles:
    case AccessDenied_SysFiles:
    case WriteProtected_SysFiles:
    case VolumeLocked_SysFiles:
    case FileLocked_SysFiles:
      return true;
    default:
      return false;
  }
}

int16_t MayCreateIn_SysFiles(const char* folderPath)
{
    if (int16_t fault = Fault(CreateOp_SysFiles, folderPath))
        return fault;
    std::string os = OSPath_SysFiles(folderPath);
    if (os.empty())
        os = ".";
    struct stat st;
    if (::stat(os.c_str(), &st) != 0)
        return errno == ENOENT || errno == ENOTDIR ? FolderNotFound_SysFiles : FromErrno_SysFiles(errno);
    if (!S_ISDIR(st.st_mode))
        return FolderNotFound_SysFiles;
    // The effective user's rights, as a create would meet them; a read-only
    // mount answers EROFS here too.
    if (::faccessat(AT_FDCWD, os.c_str(), W_OK | X_OK, AT_EACCESS) != 0)
        return FromErrno_SysFiles(errno);
    return NoErr_SysFiles;
}

int16_t Rename_SysFiles(const char* oldPath, const char* newPath)
{
    if (int16_t fault = Fault(RenameOp_SysFiles, newPath))
        return fault;
    std::string from = OSPath_SysFiles(oldPath);
    std::string to = OSPath_SysFiles(newPath);
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return NoErr_SysFiles;
    if (errno != EINVAL && errno != ENOSYS)
        return FromErrno_SysFiles(errno);
    // The file system cannot refuse to replace by itself. A hard link can: it
    // fails when the new name exists, and the old name then goes.
    struct stat st;
    if (::lstat(from.c_str(), &st) != 0)
        return FromErrno_SysFiles(errno);
    if (!S_ISDIR(st.st_mode)) {
        if (::link(from.c_str(), to.c_str()) == 0) {
            if (::unlink(from.c_str()) != 0) {
                int error = errno;
                ::unlink(to.c_str());
                return FromErrno_SysFiles(error);
            }
            return NoErr_SysFiles;
        }
        if (errno == EEXIST)
            return Exists_SysFiles;
        if (errno != EPERM && errno != ENOTSUP && errno != EXDEV && errno != EMLINK)
            return FromErrno_SysFiles(errno);
    }
    // Folders, and file systems without hard links: look first, then rename.
    if (::lstat(to.c_str(), &st) == 0)
        return Exists_SysFiles;
    if (::rename(from.c_str(), to.c_str()) != 0)
        return FromErrno_SysFiles(errno);
    return NoErr_SysFiles;
}

int16_t Delete_SysFiles(const char* path)
{
    std::string os = OSPath_SysFiles(path);
    if (::unlink(os.c_str()) == 0)
        return NoErr_SysFiles;
    if (errno != EISDIR && errno != EPERM)
        return FromErrno_SysFiles(errno);
    int unlinkError = errno;
    struct stat st;
    if (::lstat(os.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return FromErrno_SysFiles(unlinkError);
    if (::rmdir(os.c_str()) != 0)
        return errno == EEXIST ? FileBusy_SysFiles : FromErrno_SysFiles(errno);
    return NoErr_SysFiles;
}

int16_t CreateTemporary_SysFiles(const char* targetPath, char* tempPath, int32_t high,
                                 int16_t& reference)
{
    reference = -1;
    if (tempPath != nullptr && high >= 0)
        tempPath[0] = 0;
    if (int16_t fault = Fault(CreateTemporaryOp_SysFiles, targetPath))
        return fault;
    std::string target = ResolveTarget(targetPath);
    if (NameOf(target).empty())
        return BadName_SysFiles;
    struct stat st;
    mode_t mode = 0666;
    bool keepMode = false;
    if (::stat(target.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode))
            return FileNotFound_SysFiles;
        // A rename replaces a file whatever its mode: the mode is asked here,
        // before anything is written, so that a file without write permission
        // is never replaced.
        if (!ModeLetsUsWrite(st))
            return WritePermission_SysFiles;
        mode = st.st_mode & 07777;
        keepMode = true;
    }
    std::string folder = ParentOf(target);
    SweepOnce(folder);
    // A unique hidden name beside the target: the rename that completes the save
    // then never crosses a file system.
    static std::atomic<unsigned> counter{0};
    for (int attempt = 0; attempt < 100; ++attempt) {
        char suffix[128];
        auto ticks = std::chrono::steady_clock::now().time_since_epoch().count();
        std::snprintf(suffix, sizeof suffix, "%s%s.%u-%llx", TemporaryPrefix, ProcessTag().c_str(), ++counter,
                      static_cast<unsigned long long>(ticks) & 0xFFFFFu);
        std::string temp = (folder == "/" ? std::string("/") : folder + "/") + suffix;
        if (folder == "." && target.find('/') == std::string::npos)
            temp = suffix;
        int fd = ::open(temp.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            return FromErrno_SysFiles(errno);
        }
        if (keepMode)
            ::fchmod(fd, mode);
        if (!FromOSPath_SysFiles(temp, tempPath, high)) {
            ::close(fd);
            ::unlink(temp.c_str());
            return BadName_SysFiles;
        }
        int16_t result = Adopt(fd, reference, tempPath);
        if (result != NoErr_SysFiles)
            ::unlink(temp.c_str());
        return result;
    }
    return Exists_SysFiles;
}

int16_t ReplaceFile_SysFiles(const char* tempPath, const char* targetPath)
{
    std::string temp = OSPath_SysFiles(tempPath);
    std::string target = ResolveTarget(targetPath);
    if (::rename(temp.c_str(), target.c_str()) != 0)
        return FromErrno_SysFiles(errno);
    {
        // A temporary kept open is from now on the file it replaced.
        std::lock_guard<std::mutex> lock(gOpenLock);
        for (size_t fd = 0; fd < gOpenPath.size(); ++fd)
            if (fd < gOpen.size() && gOpen[fd] && gOpenPath[fd] == tempPath)
                gOpenPath[fd] = targetPath;
    }
    SyncFolder(ParentOf(target));
    return NoErr_SysFiles;
}

int16_t ReplaceFiles_SysFiles(const char* const* tempPaths, const char* const* targetPaths, int32_t count,
                              int32_t& done)
{
    done = 0;
    std::vector<std::string> folders;
    int16_t result = NoErr_SysFiles;
    for (int32_t i = 0; i < count; ++i) {
        std::string temp = OSPath_SysFiles(tempPaths[i]);
        std::string target = ResolveTarget(targetPaths[i]);
        if (::rename(temp.c_str(), target.c_str()) != 0) {
            result = FromErrno_SysFiles(errno);
            break;
        }
        {
            std::lock_guard<std::mutex> lock(gOpenLock);
            for (size_t fd = 0; fd < gOpenPath.size(); ++fd)
                if (fd < gOpen.size() && gOpen[fd] && gOpenPath[fd] == tempPaths[i])
                    gOpenPath[fd] = targetPaths[i];
        }
        std::string folder = ParentOf(target);
        if (std::find(folders.begin(), folders.end(), folder) == folders.end())
            folders.push_back(folder);
        ++done;
    }
    for (const std::string& folder : folders)
        SyncFolder(folder);
    return result;
}

int32_t RemoveStaleTemporaries_SysFiles(const char* folderPath)
{
    return RemoveStaleIn(OSPath_SysFiles(folderPath));
}

std::string ProcessFileName_SysFiles(const char* stem, const char* extension)
{
    return std::string(stem) + ProcessTag() + extension;
}

int32_t RemoveStaleProcessFiles_SysFiles(const char* folderPath, const char* stem, const char* extension)
{
    const std::string host = HostTag();
    const std::string ownStem = stem;
    const std::string ownExtension = extension;
    return RemoveStaleIn(OSPath_SysFiles(folderPath), [&](const std::string& name, long& pid, long long& start) {
        return ParseProcessFile(name, ownStem, ownExtension, host, pid, start);
    });
}

int32_t RemoveStaleNamedProcessFiles_SysFiles(const char* folderPath, const char* extension)
{
    const std::string host = HostTag();
    const std::string ownExtension = extension;
    return RemoveStaleIn(OSPath_SysFiles(folderPath), [&](const std::string& name, long& pid, long long& start) {
        if (name.size() <= ownExtension.size() ||
            name.compare(name.size() - ownExtension.size(), ownExtension.size(), ownExtension) != 0)
            return false;
        const std::string rest = name.substr(0, name.size() - ownExtension.size());
        // The tag is the last three parts; the name before it keeps at least one character.
        size_t dot = rest.size();
        for (int part = 0; part < 3; ++part) {
            if (dot == 0 || (dot = rest.rfind('.', dot - 1)) == std::string::npos)
                return false;
        }
        return dot >= 1 && ParseTag(rest.substr(dot + 1), host, pid, start);
    });
}

int16_t CreateFolder_SysFiles(const char* path)
{
    if (int16_t fault = Fault(CreateFolderOp_SysFiles, path))
        return fault;
    std::string os = OSPath_SysFiles(path);
    if (::mkdir(os.c_str(), 0777) != 0)
        return FromErrno_SysFiles(errno);
    return NoErr_SysFiles;
}

int16_t SetCurrentFolder_SysFiles(const char* path)
{
    std::string os = OSPath_SysFiles(path);
    struct stat st;
    if (::stat(os.c_str(), &st) != 0)
        return FromErrno_SysFiles(errno);
    if (!S_ISDIR(st.st_mode))
        return FolderNotFound_SysFiles;
    if (::chdir(os.c_str()) != 0)
        return FromErrno_SysFiles(errno);
    return NoErr_SysFiles;
}

int16_t GetCurrentFolder_SysFiles(char* path, int32_t high)
{
    char buffer[PATH_MAX];
    if (::getcwd(buffer, sizeof buffer) == nullptr)
        return FromErrno_SysFiles(errno);
    std::string folder = buffer;
    if (folder.empty() || folder.back() != '/')
        folder += '/';
    if (!FromOSPath_SysFiles(folder, path, high))
        return BadName_SysFiles;
    return NoErr_SysFiles;
}

int16_t ListFolder_SysFiles(const char* path, std::vector<FolderEntry_SysFiles>& entries)
{
    entries.clear();
    std::string os = OSPath_SysFiles(path);
    if (os.empty())
        os.assign(1, '.');  // (assigning a literal trips a false -Wrestrict in GCC 12)
    DIR* dir = ::opendir(os.c_str());
    if (dir == nullptr)
        return FromErrno_SysFiles(errno);
    const std::string prefix = os.back() == '/' ? os : os + "/";
    while (struct dirent* entry = ::readdir(dir)) {
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0)
            continue;
        // A name that Mac OS Roman cannot spell could never be opened through
        // the program, so it is not offered.
        char name[256];
        if (!FromOSPath_SysFiles(entry->d_name, name, int32_t(sizeof name) - 1))
            continue;
        bool isFolder = entry->d_type == DT_DIR;
        if (entry->d_type == DT_UNKNOWN || entry->d_type == DT_LNK) {
            struct stat st;
            isFolder = ::stat((prefix + entry->d_name).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
        }
        entries.push_back(FolderEntry_SysFiles{name, isFolder});
    }
    ::closedir(dir);
    std::sort(entries.begin(), entries.end(),
              [](const FolderEntry_SysFiles& a, const FolderEntry_SysFiles& b) { return a.Name < b.Name; });
    return NoErr_SysFiles;
}

int16_t ProgramFolder_SysFiles(char* path, int32_t high)
{
    char buffer[PATH_MAX];
    ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n <= 0)
        return FromErrno_SysFiles(n < 0 ? errno : ENOENT);
    buffer[n] = 0;
    std::string folder = ParentOf(buffer);
    if (folder.back() != '/')
        folder += '/';
    if (!FromOSPath_SysFiles(folder, path, high))
        return BadName_SysFiles;
    return NoErr_SysFiles;
}

namespace {

std::string Environment(const char* name)
{
    const char* value = std::getenv(name);
    return value != nullptr ? std::string(value) : std::string();
}

}  // namespace

int16_t UserFolder_SysFiles(char* path, int32_t high)
{
    if (high >= 0)
        path[0] = 0;
    std::string folder;
    const int16_t result = SystemUserFolder_SysFiles(folder);
    if (result != NoErr_SysFiles)
        return result;
    if (!FromOSPath_SysFiles(folder, path, high))
        return BadName_SysFiles;
    return NoErr_SysFiles;
}

int16_t SystemUserFolder_SysFiles(std::string& folder)
{
    folder = Environment("QUORIX_HOME");
    if (folder.empty()) {
        std::string base = Environment("XDG_DATA_HOME");
        if (base.empty()) {
            const std::string home = Environment("HOME");
            if (home.empty())
                return FolderNotFound_SysFiles;
            base = home + "/.local/share";
        }
        folder = base + "/quorix";
    }
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(folder, error);
    if (error)
        return BadName_SysFiles;
    folder = absolute.lexically_normal().string();
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    // The folder holds what the user records and the files of the batch link,
    // which another program drives: made for the user alone. The folders
    // above it are ordinary ones.
    const std::filesystem::path made(folder);
    std::filesystem::create_directories(made.parent_path(), error);
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        return FromErrno_SysFiles(errno);
    struct stat st;
    if (::stat(folder.c_str(), &st) != 0)
        return FromErrno_SysFiles(errno);
    if (!S_ISDIR(st.st_mode))
        return FolderNotFound_SysFiles;
    if (folder.back() != '/')
        folder += '/';
    return NoErr_SysFiles;
}

int16_t FreeSpace_SysFiles(const char* path, double& bytes)
{
    bytes = 0.0;
    if (int16_t fault = Fault(FreeSpaceOp_SysFiles, path))
        return fault == DiskFull_SysFiles ? NoErr_SysFiles : fault;
    std::string os = OSPath_SysFiles(path);
    if (os.empty())
        os.assign(1, '.');  // (assigning a literal trips a false -Wrestrict in GCC 12)
    struct statvfs vfs;
    if (::statvfs(os.c_str(), &vfs) != 0)
        return FromErrno_SysFiles(errno);
    bytes = double(vfs.f_bavail) * double(vfs.f_frsize);
    return NoErr_SysFiles;
}

int16_t FlushVolume_SysFiles(const char* path)
{
    std::string os = OSPath_SysFiles(path);
    if (os.empty())
        os.assign(1, '.');  // (assigning a literal trips a false -Wrestrict in GCC 12)
    int fd = ::open(os.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return FromErrno_SysFiles(errno);
    int rc = ::syncfs(fd);
    int error = errno;
    ::close(fd);
    return rc == 0 ? NoErr_SysFiles : FromErrno_SysFiles(error);
}

int16_t FlushAll_SysFiles()
{
    ::sync();
    return NoErr_SysFiles;
}

void SetFaultProvider_SysFiles(FaultProvider_SysFiles provider)
{
    gFaults.store(provider);
}
