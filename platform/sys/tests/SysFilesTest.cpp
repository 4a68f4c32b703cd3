#include "platform/sys/SysFiles.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// A fresh folder per test; paths inside it are built as plain (ASCII) texts.
class Folder {
public:
    Folder()
    {
        char pattern[] = "/tmp/quorix-sysfiles-XXXXXX";
        root_ = ::mkdtemp(pattern);
    }
    ~Folder()
    {
        std::error_code ignored;  // a destructor that throws ends the test program
        fs::remove_all(root_, ignored);
    }
    std::string operator/(const std::string& name) const { return root_ + "/" + name; }
    const std::string& Root() const { return root_; }

private:
    std::string root_;
};

void WriteText(const std::string& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

std::string ReadText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream all;
    all << in.rdbuf();
    return all.str();
}

}  // namespace

TEST(SysFiles, ErrnoMapsToFileManagerCodes)
{
    struct Case {
        int error;
        int16_t code;
    };
    const Case cases[] = {
        {0, 0},      {ENOENT, -43}, {EEXIST, -48}, {ENOTDIR, -120}, {ENOSPC, -34},
        {EDQUOT, -34}, {EIO, -36},  {EACCES, -54}, {EPERM, -54},    {EROFS, -44},
        {EMFILE, -42}, {ENFILE, -42}, {ETXTBSY, -49}, {EBUSY, -47}, {ENOTEMPTY, -47},
        {ENAMETOOLONG, -37}, {EBADF, -51}, {EINVAL, -50}, {ENOMEM, -41}, {EOVERFLOW, -36},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FromErrno_SysFiles(c.error), c.code) << "errno " << c.error;
}

TEST(SysFiles, OpenRefusals)
{
    Folder dir;
    int16_t ref = 7;
    EXPECT_EQ(Open_SysFiles((dir / "missing").c_str(), ReadAccess_SysFiles, ref), -43);
    EXPECT_EQ(ref, -1);
    EXPECT_EQ(Open_SysFiles((dir / "missing/x").c_str(), ReadAccess_SysFiles, ref), -43);
    EXPECT_EQ(Open_SysFiles(dir.Root().c_str(), ReadAccess_SysFiles, ref), -43);  // a folder
    WriteText(dir / "f", "x");
    EXPECT_EQ(Open_SysFiles((dir / "f/x").c_str(), ReadAccess_SysFiles, ref), -120);
    EXPECT_EQ(Open_SysFiles((dir / "f").c_str(), 9, ref), -50);
    EXPECT_EQ(ref, -1);
    if (::geteuid() != 0) {
        ::chmod((dir / "f").c_str(), 0444);
        EXPECT_EQ(Open_SysFiles((dir / "f").c_str(), ReadWriteAccess_SysFiles, ref), -54);
    }
}

TEST(SysFiles, ReferencesNotHandedOutAreRefused)
{
    int32_t count = 1;
    char c;
    // Descriptor 0 is open in every process, but it is not a file of ours.
    EXPECT_EQ(Read_SysFiles(0, count, &c), -51);
    EXPECT_EQ(Close_SysFiles(0), -51);
    EXPECT_EQ(Close_SysFiles(-1), -51);
    Folder dir;
    WriteText(dir / "f", "abc");
    int16_t ref;
    ASSERT_EQ(Open_SysFiles((dir / "f").c_str(), ReadAccess_SysFiles, ref), 0);
    ASSERT_EQ(Close_SysFiles(ref), 0);
    count = 1;
    EXPECT_EQ(Read_SysFiles(ref, count, &c), -51);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(Close_SysFiles(ref), -51);
}

TEST(SysFiles, CreateRefusesAnExistingName)
{
    Folder dir;
    EXPECT_EQ(Create_SysFiles((dir / "new").c_str()), 0);
    EXPECT_TRUE(fs::exists(dir / "new"));
    EXPECT_EQ(Create_SysFiles((dir / "new").c_str()), -48);
    EXPECT_EQ(Create_SysFiles((dir / "nofolder/new").c_str()), -43);
}

TEST(SysFiles, ReadWriteAndEndOfFile)
{
    Folder dir;
    ASSERT_EQ(Create_SysFiles((dir / "f").c_str()), 0);
    int16_t ref;
    ASSERT_EQ(Open_SysFiles((dir / "f").c_str(), ReadWriteAccess_SysFiles, ref), 0);
    int32_t count = 10;
    EXPECT_EQ(Write_SysFiles(ref, count, "0123456789"), 0);
    EXPECT_EQ(count, 10);
    ASSERT_EQ(SetPosition_SysFiles(ref, FromStart_SysFiles, 4), 0);
    char buf[16] = {};
    count = 16;
    EXPECT_EQ(Read_SysFiles(ref, count, buf), -39);  // only six bytes were left
    EXPECT_EQ(count, 6);
    EXPECT_EQ(std::string(buf, 6), "456789");
    count = 3;
    EXPECT_EQ(Read_SysFiles(ref, count, buf), -39);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(Close_SysFiles(ref), 0);
    EXPECT_EQ(ReadText(dir / "f"), "0123456789");
}

TEST(SysFiles, WritingAFileOpenedForReadingIsAPermissionError)
{
    Folder dir;
    WriteText(dir / "f", "abc");
    int16_t ref;
    ASSERT_EQ(Open_SysFiles((dir / "f").c_str(), ReadAccess_SysFiles, ref), 0);
    int32_t count = 1;
    EXPECT_EQ(Write_SysFiles(ref, count, "x"), -61);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(SetLength_SysFiles(ref, 0), -61);
    Close_SysFiles(ref);
    EXPECT_EQ(ReadText(dir / "f"), "abc");
}

// Room taken now is room a later delete gives back: the allocated file owns
// blocks for its whole length, where a file merely lengthened owns none.
TEST(SysFiles, AllocatedBytesOwnTheirBlocks)
{
    Folder dir;
    constexpr int64_t length = 4 << 20;
    const auto blockBytes = [](const std::string& path) {
        struct stat st {};
        ::stat(path.c_str(), &st);
        return int64_t(st.st_blocks) * 512;
    };
    int16_t ref;
    ASSERT_EQ(Create_SysFiles((dir / "sparse").c_str()), 0);
    ASSERT_EQ(Open_SysFiles((dir / "sparse").c_str(), ReadWriteAccess_SysFiles, ref), 0);
    ASSERT_EQ(SetLength_SysFiles(ref, length), 0);
    Close_SysFiles(ref);
    EXPECT_LT(blockBytes(dir / "sparse"), length);

    ASSERT_EQ(Create_SysFiles((dir / "taken").c_str()), 0);
    ASSERT_EQ(Open_SysFiles((dir / "taken").c_str(), ReadWriteAccess_SysFiles, ref), 0);
    EXPECT_EQ(Allocate_SysFiles(ref, length), 0);
    int64_t size = 0;
    EXPECT_EQ(GetLength_SysFiles(ref, size), 0);
    EXPECT_EQ(size, length);
    Close_SysFiles(ref);
    EXPECT_GE(blockBytes(dir / "taken"), length);

    // A file opened for reading takes nothing.
    ASSERT_EQ(Open_SysFiles((dir / "sparse").c_str(), ReadAccess_SysFiles, ref), 0);
    EXPECT_EQ(Allocate_SysFiles(ref, 2 * length), -61);
    Close_SysFiles(ref);
    EXPECT_EQ(Allocate_SysFiles(0, length), -51);
}

// The open file and its path part when a shell removes, moves or replaces
// the file; only the file itself still under its name counts as the same.
TEST(SysFiles, SameFileAsksWhetherThePathStillNamesTheOpenFile)
{
    struct Case {
        const char* what;
        void (*change)(const Folder& dir);
        bool same;
    };
    const Case cases[] = {
        {"left alone", [](const Folder&) {}, true},
        {"cut short", [](const Folder& dir) { fs::resize_file(dir / "sub/set.dat", 0); }, true},
        {"linked under a second name",
         [](const Folder& dir) { fs::create_hard_link(dir / "sub/set.dat", dir / "copy"); }, true},
        {"removed", [](const Folder& dir) { fs::remove(dir / "sub/set.dat"); }, false},
        {"moved away", [](const Folder& dir) { fs::rename(dir / "sub/set.dat", dir / "sub/moved.dat"); }, false},
        {"replaced",
         [](const Folder& dir) {
             WriteText(dir / "sub/new", "other");
             fs::rename(dir / "sub/new", dir / "sub/set.dat");
         },
         false},
        {"its folder moved", [](const Folder& dir) { fs::rename(dir / "sub", dir / "gone"); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Folder dir;
        fs::create_directory(dir / "sub");
        WriteText(dir / "sub/set.dat", "samples");
        WriteText(dir / "other.dat", "samples");
        int16_t ref, other;
        ASSERT_EQ(Open_SysFiles((dir / "sub/set.dat").c_str(), ReadWriteAccess_SysFiles, ref), 0);
        ASSERT_EQ(Open_SysFiles((dir / "other.dat").c_str(), ReadAccess_SysFiles, other), 0);
        c.change(dir);
        bool same = !c.same;
        EXPECT_EQ(SameFile_SysFiles(ref, (dir / "sub/set.dat").c_str(), same), 0);
        EXPECT_EQ(same, c.same);
        // Another file's path never names this one.
        same = true;
        EXPECT_EQ(SameFile_SysFiles(other, (dir / "sub/set.dat").c_str(), same), 0);
        EXPECT_FALSE(same);
        Close_SysFiles(ref);
        Close_SysFiles(other);
    }
    bool same = true;
    EXPECT_EQ(SameFile_SysFiles(0, "/dev/null", same), -51);
    EXPECT_FALSE(same);
}

TEST(SysFiles, AFullDiskIsReported)
{
    int16_t ref;
    if (Open_SysFiles("/dev/full", WriteAccess_SysFiles, ref) != 0)
        GTEST_SKIP() << "no /dev/full";
    int32_t count = 5;
    EXPECT_EQ(Write_SysFiles(ref, count, "hello"), -34);
    EXPECT_EQ(count, 0);
    Close_SysFiles(ref);
}

TEST(SysFiles, PositioningFollowsTheFileManager)
{
    Folder dir;
    WriteText(dir / "f", "0123456789");
    int16_t ref;
    ASSERT_EQ(Open_SysFiles((dir / "f").c_str(), ReadWriteAccess_SysFiles, ref), 0);
    struct Case {
        int16_t mode;
        int64_t offset;
        int16_t result;
        int64_t position;
    };
    const Case cases[] = {
        {FromStart_SysFiles, 3, 0, 3},
        {FromMark_SysFiles, 2, 0, 5},
        {FromMark_SysFiles, -6, -40, 5},   // before the start: refused, unmoved
        {FromEnd_SysFiles, -1, 0, 9},
        {FromEnd_SysFiles, 4, -39, 10},    // past the end: stops at the end
        {FromStart_SysFiles, -1, -40, 10},
        {7, 0, -50, 10},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SetPosition_SysFiles(ref, c.mode, c.offset), c.result) << c.mode << " " << c.offset;
        int64_t at = -1;
        EXPECT_EQ(GetPosition_SysFiles(ref, at), 0);
        EXPECT_EQ(at, c.position) << c.mode << " " << c.offset;
    }
    // Cutting the file below the mark moves the mark to the new end.
    EXPECT_EQ(SetLength_SysFiles(ref, 4), 0);
    int64_t at = -1, length = -1;
    EXPECT_EQ(GetPosition_SysFiles(ref, at), 0);
    EXPECT_EQ(GetLength_SysFiles(ref, length), 0);
    EXPECT_EQ(at, 4);
    EXPECT_EQ(length, 4);
    EXPECT_EQ(SetLength_SysFiles(ref, 6), 0);  // growing adds zeros
    Close_SysFiles(ref);
    EXPECT_EQ(ReadText(dir / "f"), std::string("0123\0\0", 6));
}

TEST(SysFiles, InfoOfFilesAndFolders)
{
    Folder dir;
    WriteText(dir / "f", "12345");
    FileInfo_SysFiles info;
    EXPECT_EQ(GetInfo_SysFiles((dir / "f").c_str(), info), 0);
    EXPECT_TRUE(info.Exists);
    EXPECT_FALSE(info.IsFolder);
    EXPECT_EQ(info.Length, 5);
    EXPECT_EQ(GetInfo_SysFiles(dir.Root().c_str(), info), 0);
    EXPECT_TRUE(info.IsFolder);
    EXPECT_EQ(GetInfo_SysFiles((dir / "none").c_str(), info), -43);
    EXPECT_FALSE(info.Exists);
}

TEST(SysFiles, RenameNeverReplaces)
{
    Folder dir;
    WriteText(dir / "a", "old a");
    WriteText(dir / "b", "old b");
    EXPECT_EQ(Rename_SysFiles((dir / "a").c_str(), (dir / "b").c_str()), -48);
    EXPECT_EQ(ReadText(dir / "a"), "old a");
    EXPECT_EQ(ReadText(dir / "b"), "old b");
    EXPECT_EQ(Rename_SysFiles((dir / "a").c_str(), (dir / "c").c_str()), 0);
    EXPECT_FALSE(fs::exists(dir / "a"));
    EXPECT_EQ(ReadText(dir / "c"), "old a");
    EXPECT_EQ(Rename_SysFiles((dir / "a").c_str(), (dir / "d").c_str()), -43);
    fs::create_directory(dir / "sub");
    EXPECT_EQ(Rename_SysFiles((dir / "c").c_str(), (dir / "sub").c_str()), -48);
    EXPECT_EQ(Rename_SysFiles((dir / "sub").c_str(), (dir / "b").c_str()), -48);
    EXPECT_TRUE(fs::is_directory(dir / "sub"));
}

TEST(SysFiles, DeleteFilesAndEmptyFolders)
{
    Folder dir;
    WriteText(dir / "f", "x");
    fs::create_directory(dir / "full");
    WriteText(dir / "full/inner", "x");
    fs::create_directory(dir / "empty");
    EXPECT_EQ(Delete_SysFiles((dir / "f").c_str()), 0);
    EXPECT_EQ(Delete_SysFiles((dir / "f").c_str()), -43);
    EXPECT_EQ(Delete_SysFiles((dir / "full").c_str()), -47);
    EXPECT_TRUE(fs::exists(dir / "full/inner"));
    EXPECT_EQ(Delete_SysFiles((dir / "empty").c_str()), 0);
    EXPECT_FALSE(fs::exists(dir / "empty"));
}

TEST(SysFiles, NamesAreMacRomanInsideAndUtf8OnDisk)
{
    Folder dir;
    const std::string roman = dir / "\x80nderung \xB5V.txt";  // Änderung µV.txt
    ASSERT_EQ(Create_SysFiles(roman.c_str()), 0);
    EXPECT_TRUE(fs::exists(dir / "\xC3\x84nderung \xC2\xB5V.txt"));
    std::vector<FolderEntry_SysFiles> entries;
    EXPECT_EQ(ListFolder_SysFiles(dir.Root().c_str(), entries), 0);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].Name, "\x80nderung \xB5V.txt");
    EXPECT_FALSE(entries[0].IsFolder);
}

TEST(SysFiles, ListFolderSortsAndSkipsUnspellableNames)
{
    Folder dir;
    WriteText(dir / "b", "");
    fs::create_directory(dir / "a");
    WriteText(dir / "\xE4\xB8\xAD", "");  // a name Mac OS Roman cannot spell
    std::vector<FolderEntry_SysFiles> entries;
    ASSERT_EQ(ListFolder_SysFiles(dir.Root().c_str(), entries), 0);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].Name, "a");
    EXPECT_TRUE(entries[0].IsFolder);
    EXPECT_EQ(entries[1].Name, "b");
    EXPECT_EQ(ListFolder_SysFiles((dir / "none").c_str(), entries), -43);
}

TEST(SysFiles, TemporaryFileReplacesTheTargetInOneStep)
{
    Folder dir;
    WriteText(dir / "t.txt", "old");
    ::chmod((dir / "t.txt").c_str(), 0640);
    char temp[256];
    int16_t ref;
    ASSERT_EQ(CreateTemporary_SysFiles((dir / "t.txt").c_str(), temp, 255, ref), 0);
    EXPECT_EQ(fs::path(temp).parent_path(), fs::path(dir.Root()));
    int32_t count = 3;
    EXPECT_EQ(Write_SysFiles(ref, count, "new"), 0);
    EXPECT_EQ(Flush_SysFiles(ref), 0);
    EXPECT_EQ(Close_SysFiles(ref), 0);
    EXPECT_EQ(ReadText(dir / "t.txt"), "old");  // untouched until the rename
    EXPECT_EQ(ReplaceFile_SysFiles(temp, (dir / "t.txt").c_str()), 0);
    EXPECT_EQ(ReadText(dir / "t.txt"), "new");
    EXPECT_FALSE(fs::exists(temp));
    struct stat st;
    ASSERT_EQ(::stat((dir / "t.txt").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
}

TEST(SysFiles, ReplacingThroughALinkKeepsTheLink)
{
    Folder dir;
    WriteText(dir / "real", "old");
    fs::create_symlink(dir / "real", dir / "link");
    char temp[256];
    int16_t ref;
    ASSERT_EQ(CreateTemporary_SysFiles((dir / "link").c_str(), temp, 255, ref), 0);
    int32_t count = 3;
    EXPECT_EQ(Write_SysFiles(ref, count, "new"), 0);
    EXPECT_EQ(Close_SysFiles(ref), 0);
    EXPECT_EQ(ReplaceFile_SysFiles(temp, (dir / "link").c_str()), 0);
    EXPECT_TRUE(fs::is_symlink(dir / "link"));
    EXPECT_EQ(ReadText(dir / "real"), "new");
}

// Files saved together take their names in turn; a missing temporary stops
// the rest, and the count says how many were replaced.
TEST(SysFiles, ReplacingManyFilesInTurn)
{
    Folder dir;
    WriteText(dir / "a", "old a");
    char temps[3][256];
    const std::string targets[3] = {dir / "a", dir / "b", dir / "c"};
    for (int i = 0; i < 3; ++i) {
        int16_t ref;
        ASSERT_EQ(CreateTemporary_SysFiles(targets[i].c_str(), temps[i], 255, ref), 0);
        int32_t count = 5;
        EXPECT_EQ(Write_SysFiles(ref, count, i == 0 ? "new a" : "new b"), 0);
        EXPECT_EQ(Close_SysFiles(ref), 0);
    }
    ASSERT_EQ(::unlink(temps[2]), 0);
    const char* from[3] = {temps[0], temps[1], temps[2]};
    const char* to[3] = {targets[0].c_str(), targets[1].c_str(), targets[2].c_str()};
    int32_t done = -1;
    EXPECT_EQ(ReplaceFiles_SysFiles(from, to, 3, done), FileNotFound_SysFiles);
    EXPECT_EQ(done, 2);
    EXPECT_EQ(ReadText(dir / "a"), "new a");
    EXPECT_EQ(ReadText(dir / "b"), "new b");
    EXPECT_FALSE(fs::exists(dir / "c"));
    EXPECT_FALSE(fs::exists(temps[0]));
}

TEST(SysFiles, TemporaryRefusals)
{
    Folder dir;
    char temp[256];
    int16_t ref;
    EXPECT_EQ(CreateTemporary_SysFiles(dir.Root().c_str(), temp, 255, ref), -43);  // a folder
    EXPECT_EQ(CreateTemporary_SysFiles((dir / "none/t").c_str(), temp, 255, ref), -43);
    EXPECT_EQ(ref, -1);
    char tiny[4];
    EXPECT_EQ(CreateTemporary_SysFiles((dir / "t").c_str(), tiny, 3, ref), -37);
    EXPECT_TRUE(fs::is_empty(dir.Root()));  // nothing left behind
}

// A rename replaces a file whatever its mode, so the mode is asked first: a
// target its user may not write is refused before anything is made, also for
// root, and also through a link.
TEST(SysFiles, ATargetWithoutWritePermissionIsNotReplaced)
{
    struct Case {
        mode_t mode;
        bool otherOwner;  // the file is another user's (needs root to set up)
        int16_t result;
    };
    const Case cases[] = {
        {0644, false, 0}, {0200, false, 0}, {0444, false, -61}, {0000, false, -61}, {0464, false, -61},
        {0646, true, 0},  {0644, true, -61}, {0660, true, -61},
    };
    for (const Case& c : cases) {
        if (c.otherOwner && ::geteuid() != 0)
            continue;
        for (bool throughLink : {false, true}) {
            SCOPED_TRACE(testing::Message() << std::oct << c.mode << (c.otherOwner ? " of another user" : "")
                                            << (throughLink ? " through a link" : ""));
            Folder dir;
            WriteText(dir / "f", "old");
            if (c.otherOwner) {
                ASSERT_EQ(::chown((dir / "f").c_str(), 65534, 65534), 0);
            }
            ASSERT_EQ(::chmod((dir / "f").c_str(), c.mode), 0);
            if (throughLink)
                fs::create_symlink(dir / "f", dir / "link");
            const std::string target = dir / (throughLink ? "link" : "f");
            char temp[256] = "x";
            int16_t ref = 7;
            ASSERT_EQ(CreateTemporary_SysFiles(target.c_str(), temp, 255, ref), c.result);
            if (c.result != 0) {
                EXPECT_EQ(ref, -1);
                EXPECT_EQ(temp[0], 0);
                EXPECT_EQ(std::distance(fs::directory_iterator(dir.Root()), fs::directory_iterator()),
                          throughLink ? 2 : 1);  // nothing made
                EXPECT_EQ(ReadText(dir / "f"), "old");
                continue;
            }
            int32_t count = 3;
            EXPECT_EQ(Write_SysFiles(ref, count, "new"), 0);
            EXPECT_EQ(Close_SysFiles(ref), 0);
            EXPECT_EQ(ReplaceFile_SysFiles(temp, target.c_str()), 0);
            EXPECT_EQ(ReadText(dir / "f"), "new");
        }
    }
}

namespace {

// A process that begins a save of target and never ends it, as a save killed
// midway: the names of its temporaries. With keepRunning it waits until
// release is closed; else it is gone when this returns.
struct Saver {
    pid_t pid = -1;
    int release = -1;
    std::vector<std::string> temporaries;
};

// A process that makes files by make() (the names it returns) and then
// waits until release is closed when keepRunning, else ends at once.
template <typename Make>
Saver MakeElsewhere(Make make, bool keepRunning)
{
    int names[2], hold[2];
    Saver saver;
    if (::pipe(names) != 0 || ::pipe(hold) != 0)
        return saver;
    saver.pid = ::fork();
    if (saver.pid == 0) {
        ::close(names[0]);
        ::close(hold[1]);
        for (const std::string& made : make()) {
            std::string line = made + "\n";
            if (::write(names[1], line.data(), line.size()) < 0)
                ::_exit(1);
        }
        ::close(names[1]);
        char c;
        if (keepRunning)
            while (::read(hold[0], &c, 1) > 0) {
            }
        ::_exit(0);
    }
    ::close(names[1]);
    ::close(hold[0]);
    std::string all;
    char buffer[256];
    for (ssize_t n; (n = ::read(names[0], buffer, sizeof buffer)) > 0;)
        all.append(buffer, size_t(n));
    ::close(names[0]);
    std::istringstream lines(all);
    for (std::string line; std::getline(lines, line);)
        saver.temporaries.push_back(line);
    saver.release = hold[1];
    if (!keepRunning) {
        ::close(saver.release);
        ::waitpid(saver.pid, nullptr, 0);
    }
    return saver;
}

Saver BeginSaveElsewhere(const std::string& target, int count, bool keepRunning)
{
    return MakeElsewhere(
        [&] {
            std::vector<std::string> made;
            for (int i = 0; i < count; ++i) {
                char temp[256] = {};
                int16_t ref;
                CreateTemporary_SysFiles(target.c_str(), temp, 255, ref);
                made.push_back(temp);
            }
            return made;
        },
        keepRunning);
}

void End(Saver& saver)
{
    ::close(saver.release);
    ::waitpid(saver.pid, nullptr, 0);
}

}  // namespace

// A file held for writing refuses every other hold, through a second open in
// this process or one in another, and is free again once its holder closes
// it or its process ends, even killed; reading and writing stay open to all.
TEST(SysFiles, AHeldFileRefusesOtherHoldersUntilItsHolderEnds)
{
    Folder dir;
    WriteText(dir / "f", "abc");
    int16_t holder = -1, other = -1, reader = -1;
    ASSERT_EQ(Open_SysFiles((dir / "f").c_str(), ReadWriteAccess_SysFiles, holder), 0);
    ASSERT_EQ(Open_SysFiles((dir / "f").c_str(), SharedAccess_SysFiles, other), 0);
    ASSERT_EQ(Open_SysFiles((dir / "f").c_str(), ReadAccess_SysFiles, reader), 0);
    EXPECT_EQ(HoldForWrite_SysFiles(holder), 0);
    EXPECT_EQ(HoldForWrite_SysFiles(holder), 0);  // its own hold, asked again
    EXPECT_EQ(HoldForWrite_SysFiles(other), OpenForWrite_SysFiles);
    EXPECT_EQ(HoldForWrite_SysFiles(reader), WritePermission_SysFiles);
    EXPECT_EQ(HoldForWrite_SysFiles(0), BadReference_SysFiles);
    int32_t count = 1;
    EXPECT_EQ(WriteAt_SysFiles(other, 3, count, "d"), 0);
    char back[5] = {};
    count = 4;
    EXPECT_EQ(ReadAt_SysFiles(reader, 0, count, back), 0);
    EXPECT_STREQ(back, "abcd");
    ASSERT_EQ(Close_SysFiles(holder), 0);
    EXPECT_EQ(HoldForWrite_SysFiles(other), 0);
    Close_SysFiles(other);
    Close_SysFiles(reader);

    // Another process holds the file until it is killed.
    const std::string path = dir / "f";
    Saver elsewhere = MakeElsewhere(
        [&] {
            int16_t ref = -1;
            const bool held = Open_SysFiles(path.c_str(), ReadWriteAccess_SysFiles, ref) == 0 &&
                              HoldForWrite_SysFiles(ref) == 0;
            return std::vector<std::string>{held ? "held" : "not held"};
        },
        true);
    ASSERT_EQ(elsewhere.temporaries, std::vector<std::string>{"held"});
    ASSERT_EQ(Open_SysFiles(path.c_str(), ReadWriteAccess_SysFiles, other), 0);
    EXPECT_EQ(HoldForWrite_SysFiles(other), OpenForWrite_SysFiles);
    ::kill(elsewhere.pid, SIGKILL);
    End(elsewhere);
    EXPECT_EQ(HoldForWrite_SysFiles(other), 0);
    Close_SysFiles(other);
}

// A hold says whether it holds: on a file system that keeps no locks (the
// seam answers as one) it is granted to every open and holds nothing, and
// the caller can say so; a refusal the seam gives is the hold's result.
TEST(SysFiles, AHoldSaysWhetherTheFileSystemKeepsIt)
{
    Folder dir;
    WriteText(dir / "f", "abc");
    int16_t first = -1, second = -1;
    ASSERT_EQ(Open_SysFiles((dir / "f").c_str(), ReadWriteAccess_SysFiles, first), 0);
    ASSERT_EQ(Open_SysFiles((dir / "f").c_str(), ReadWriteAccess_SysFiles, second), 0);
    static int16_t answer = 0;
    SetFaultProvider_SysFiles([](int16_t operation, const char*) {
        return operation == HoldOp_SysFiles ? answer : int16_t(0);
    });
    struct Case {
        int16_t answer;
        int16_t first, second;  // the two holds' results
        bool held;              // what the first says
    };
    const Case cases[] = {
        {0, 0, OpenForWrite_SysFiles, true},
        {NoLocks_SysFiles, 0, 0, false},
        {IOError_SysFiles, IOError_SysFiles, IOError_SysFiles, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        answer = c.answer;
        bool held = !c.held;
        EXPECT_EQ(HoldForWrite_SysFiles(first, held), c.first);
        EXPECT_EQ(held, c.held);
        EXPECT_EQ(HoldForWrite_SysFiles(second, held), c.second);
        EXPECT_FALSE(held);
    }
    SetFaultProvider_SysFiles(nullptr);
    Close_SysFiles(first);
    Close_SysFiles(second);
}

// A reader's hold keeps every writer's hold off the file, in this process and
// in another, and is refused while a writer holds it; readers' holds share
// the file, and it is free again once they are closed.
TEST(SysFiles, AReadHoldAndAWriteHoldExcludeEachOther)
{
    Folder dir;
    const std::string path = dir / "f";
    WriteText(path, "abc");
    int16_t reader = -1, second = -1, writer = -1, writeOnly = -1;
    ASSERT_EQ(Open_SysFiles(path.c_str(), ReadAccess_SysFiles, reader), 0);
    ASSERT_EQ(Open_SysFiles(path.c_str(), ReadAccess_SysFiles, second), 0);
    ASSERT_EQ(Open_SysFiles(path.c_str(), ReadWriteAccess_SysFiles, writer), 0);
    ASSERT_EQ(Open_SysFiles(path.c_str(), WriteAccess_SysFiles, writeOnly), 0);
    EXPECT_EQ(HoldForRead_SysFiles(reader), 0);
    EXPECT_EQ(HoldForRead_SysFiles(second), 0);
    EXPECT_EQ(HoldForWrite_SysFiles(writer), OpenForWrite_SysFiles);
    EXPECT_EQ(HoldForRead_SysFiles(writeOnly), BadReference_SysFiles);
    EXPECT_EQ(HoldForRead_SysFiles(0), BadReference_SysFiles);
    Saver elsewhere = MakeElsewhere(
        [&] {
            int16_t ref = -1;
            const bool opened = Open_SysFiles(path.c_str(), ReadWriteAccess_SysFiles, ref) == 0;
            return std::vector<std::string>{opened ? std::to_string(HoldForWrite_SysFiles(ref)) : "not opened"};
        },
        false);
    EXPECT_EQ(elsewhere.temporaries, std::vector<std::string>{std::to_string(OpenForWrite_SysFiles)});
    Close_SysFiles(reader);
    Close_SysFiles(second);
    EXPECT_EQ(HoldForWrite_SysFiles(writer), 0);
    ASSERT_EQ(Open_SysFiles(path.c_str(), ReadAccess_SysFiles, reader), 0);
    EXPECT_EQ(HoldForRead_SysFiles(reader), OpenForWrite_SysFiles);
    Close_SysFiles(reader);
    Close_SysFiles(writer);
    Close_SysFiles(writeOnly);
}

// Temporaries of saves whose process is gone are removed; those of running
// saves, of other machines, other names and anything not a plain file stay.
TEST(SysFiles, StaleTemporariesAreRemovedAndNothingElse)
{
    Folder dir;
    const std::string target = dir / "t.txt";
    // In this order, so that no save clears the folder before it is looked at.
    char own[256];
    int16_t ref;
    ASSERT_EQ(CreateTemporary_SysFiles(target.c_str(), own, 255, ref), 0);
    EXPECT_EQ(Close_SysFiles(ref), 0);
    Saver running = BeginSaveElsewhere(target, 1, true);
    Saver gone = BeginSaveElsewhere(target, 2, false);
    ASSERT_EQ(gone.temporaries.size(), 2u);
    ASSERT_EQ(running.temporaries.size(), 1u);

    // A name of the running save's pid with another start time: a process gone
    // whose pid was given again.
    const std::string runningName = fs::path(running.temporaries[0]).filename().string();
    const std::string pidPart = "." + std::to_string(running.pid) + ".";
    const size_t at = runningName.find(pidPart);
    ASSERT_NE(at, std::string::npos);
    const std::string reused = runningName.substr(0, at + pidPart.size()) + "1.7-1";
    WriteText(dir / reused, "x");
    // One of the gone save's names as a link: not a file of ours.
    const std::string linked = gone.temporaries[1];
    fs::remove(linked);
    fs::create_symlink(target, linked);
    const std::string host = runningName.substr(0, runningName.find('.', 8));
    const std::vector<std::string> kept = {"notes.txt", ".quorix-123-1-abc", ".quorix.elsewhere.1.1.1-a",
                                           host + ".1.x.1-a", host + ".1.1"};
    for (const std::string& name : kept)
        WriteText(dir / name, "x");

    EXPECT_EQ(RemoveStaleTemporaries_SysFiles(dir.Root().c_str()), 2);
    EXPECT_FALSE(fs::exists(gone.temporaries[0]));
    EXPECT_FALSE(fs::exists(dir / reused));
    EXPECT_TRUE(fs::is_symlink(linked));
    EXPECT_TRUE(fs::exists(running.temporaries[0]));
    EXPECT_TRUE(fs::exists(own));
    for (const std::string& name : kept)
        EXPECT_TRUE(fs::exists(dir / name)) << name;
    End(running);
    EXPECT_EQ(RemoveStaleTemporaries_SysFiles(dir.Root().c_str()), 1);
    EXPECT_FALSE(fs::exists(running.temporaries[0]));
}

// A working file named after its process (a gap-free run's template) is
// removed once that process is gone, and only then; names of another stem,
// extension or machine stay.
TEST(SysFiles, StaleProcessFilesAreRemovedAndNothingElse)
{
    Folder dir;
    auto make = [&] {
        const std::string made = dir / ProcessFileName_SysFiles("Work.", ".tmp");
        WriteText(made, "x");
        return std::vector<std::string>{made};
    };
    const std::string own = make()[0];
    Saver running = MakeElsewhere(make, true);
    Saver gone = MakeElsewhere(make, false);
    ASSERT_EQ(running.temporaries.size(), 1u);
    ASSERT_EQ(gone.temporaries.size(), 1u);
    // "Work.<host>.<pid>.<start>.tmp"
    const std::string goneName = fs::path(gone.temporaries[0]).filename().string();
    ASSERT_EQ(goneName.rfind("Work.", 0), 0u) << goneName;
    const std::string tag = goneName.substr(5, goneName.size() - 9);
    const std::string host = tag.substr(0, tag.find('.'));
    const std::vector<std::string> kept = {"Work.tmp",         "Other." + tag + ".tmp", "Work." + tag + ".dat",
                                           "Work.elsewhere" + tag.substr(host.size()) + ".tmp",
                                           "Work." + host + ".1.x.tmp"};
    for (const std::string& name : kept)
        WriteText(dir / name, "x");

    EXPECT_EQ(RemoveStaleProcessFiles_SysFiles(dir.Root().c_str(), "Work.", ".tmp"), 1);
    EXPECT_FALSE(fs::exists(gone.temporaries[0]));
    EXPECT_TRUE(fs::exists(running.temporaries[0]));
    EXPECT_TRUE(fs::exists(own));
    for (const std::string& name : kept)
        EXPECT_TRUE(fs::exists(dir / name)) << name;
    End(running);
    EXPECT_EQ(RemoveStaleProcessFiles_SysFiles(dir.Root().c_str(), "Work.", ".tmp"), 1);
    EXPECT_FALSE(fs::exists(running.temporaries[0]));
}

// Files named after what they serve and after their process
// ("<name>.<host>.<pid>.<start>.tmp", whatever the name) go once that process
// is gone; a name without a name before the tag, or of another extension or
// machine, and the files of running processes stay.
TEST(SysFiles, StaleNamedProcessFilesAreRemovedWhateverTheirName)
{
    Folder dir;
    auto make = [&] {
        std::vector<std::string> made;
        for (const char* name : {"Cell.", "Cell.v2.", "x."}) {
            made.push_back(dir / ProcessFileName_SysFiles(name, ".tmp"));
            WriteText(made.back(), "x");
        }
        return made;
    };
    const std::vector<std::string> own = make();
    Saver running = MakeElsewhere(make, true);
    Saver gone = MakeElsewhere(make, false);
    ASSERT_EQ(running.temporaries.size(), 3u);
    ASSERT_EQ(gone.temporaries.size(), 3u);
    const std::string goneName = fs::path(gone.temporaries[0]).filename().string();
    ASSERT_EQ(goneName.rfind("Cell.", 0), 0u) << goneName;
    const std::string tag = goneName.substr(5, goneName.size() - 9);  // "<host>.<pid>.<start>"
    const std::string host = tag.substr(0, tag.find('.'));
    const std::vector<std::string> kept = {tag + ".tmp", "." + tag + ".tmp", "Cell." + tag + ".dat",
                                           "Cell.elsewhere" + tag.substr(host.size()) + ".tmp",
                                           "Cell." + host + ".1.x.tmp", "Cell.tmp"};
    for (const std::string& name : kept)
        WriteText(dir / name, "x");

    EXPECT_EQ(RemoveStaleNamedProcessFiles_SysFiles(dir.Root().c_str(), ".tmp"), 3);
    for (const std::string& path : gone.temporaries)
        EXPECT_FALSE(fs::exists(path)) << path;
    for (const std::string& path : own)
        EXPECT_TRUE(fs::exists(path)) << path;
    for (const std::string& path : running.temporaries)
        EXPECT_TRUE(fs::exists(path)) << path;
    for (const std::string& name : kept)
        EXPECT_TRUE(fs::exists(dir / name)) << name;
    End(running);
    EXPECT_EQ(RemoveStaleNamedProcessFiles_SysFiles(dir.Root().c_str(), ".tmp"), 3);
}

// The first save of a process into a folder clears the folder of stale ones.
TEST(SysFiles, ASaveClearsItsFolderOfStaleTemporaries)
{
    Folder dir;
    const std::string target = dir / "t.txt";
    Saver gone = BeginSaveElsewhere(target, 1, false);
    ASSERT_EQ(gone.temporaries.size(), 1u);
    ASSERT_TRUE(fs::exists(gone.temporaries[0]));
    char temp[256];
    int16_t ref;
    ASSERT_EQ(CreateTemporary_SysFiles(target.c_str(), temp, 255, ref), 0);
    EXPECT_EQ(Close_SysFiles(ref), 0);
    EXPECT_FALSE(fs::exists(gone.temporaries[0]));
    EXPECT_TRUE(fs::exists(temp));
}

TEST(SysFiles, Folders)
{
    Folder dir;
    EXPECT_EQ(CreateFolder_SysFiles((dir / "sub").c_str()), 0);
    EXPECT_EQ(CreateFolder_SysFiles((dir / "sub").c_str()), -48);
    EXPECT_EQ(CreateFolder_SysFiles((dir / "a/b").c_str()), -43);
    WriteText(dir / "f", "x");
    EXPECT_EQ(SetCurrentFolder_SysFiles((dir / "f").c_str()), -120);
    EXPECT_EQ(SetCurrentFolder_SysFiles((dir / "none").c_str()), -43);
    char saved[1024];
    ASSERT_EQ(GetCurrentFolder_SysFiles(saved, 1023), 0);
    ASSERT_EQ(SetCurrentFolder_SysFiles((dir / "sub").c_str()), 0);
    char now[1024];
    ASSERT_EQ(GetCurrentFolder_SysFiles(now, 1023), 0);
    EXPECT_EQ(std::string(now), fs::canonical(dir / "sub").string() + "/");
    // Relative names are taken in the current folder.
    EXPECT_EQ(Create_SysFiles("here"), 0);
    EXPECT_TRUE(fs::exists(dir / "sub/here"));
    EXPECT_EQ(SetCurrentFolder_SysFiles(saved), 0);
}

namespace {

// MayCreateIn_SysFiles as a user who is not root answers it: this process
// when it runs as one, else a child that becomes nobody (root may create
// anywhere, whatever the modes say).
int16_t MayCreateInAsUser(const std::string& folder)
{
    if (::geteuid() != 0)
        return MayCreateIn_SysFiles(folder.c_str());
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0)
            ::_exit(255);
        ::_exit(-MayCreateIn_SysFiles(folder.c_str()));
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? int16_t(-WEXITSTATUS(status)) : int16_t(1);
}

}  // namespace

TEST(SysFiles, MayCreateInAnswersAsACreateInTheFolderWould)
{
    Folder dir;
    ASSERT_EQ(::chmod(dir.Root().c_str(), 0755), 0);
    WriteText(dir / "file", "x");
    struct Case {
        const char* what;
        const char* folder;
        mode_t mode;  // of the folder, owned by the asking user
        int16_t result;
    };
    const Case cases[] = {
        {"writable", "own", 0755, 0},
        {"without write permission", "shared", 0555, -54},
        {"missing", "none", 0, -120},
        {"a file", "file", 0, -120},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string folder = dir / c.folder;
        if (c.mode != 0) {
            ASSERT_TRUE(fs::create_directory(folder));
            if (::geteuid() == 0) {
                ASSERT_EQ(::chown(folder.c_str(), 65534, 65534), 0);
            }
            ASSERT_EQ(::chmod(folder.c_str(), c.mode), 0);
        }
        EXPECT_EQ(MayCreateInAsUser(folder), c.result);
        EXPECT_EQ(MayCreateInAsUser(folder + "/"), c.result);
    }
    // A locked volume, as the fault seam answers for one.
    SetFaultProvider_SysFiles([](int16_t operation, const char*) {
        return operation == CreateOp_SysFiles ? int16_t(-44) : int16_t(0);
    });
    const int16_t locked = MayCreateIn_SysFiles((dir / "own").c_str());
    SetFaultProvider_SysFiles(nullptr);
    EXPECT_EQ(locked, -44);
    ::chmod((dir / "shared").c_str(), 0755);
}

TEST(SysFiles, ProgramFolderHoldsThisProgram)
{
    char folder[1024];
    ASSERT_EQ(ProgramFolder_SysFiles(folder, 1023), 0);
    std::string f = folder;
    ASSERT_FALSE(f.empty());
    EXPECT_EQ(f.back(), '/');
    // The program file lies in it, whichever of its names started it.
    EXPECT_TRUE(fs::exists(f + fs::read_symlink("/proc/self/exe").filename().string())) << f;
}

// Where the program writes: $QUORIX_HOME, else $XDG_DATA_HOME/quorix, else
// ~/.local/share/quorix, made with the folders above it when missing: the
// folder itself for the user alone (0700); one that exists stays as it is.
TEST(SysFiles, UserFolderFollowsTheEnvironmentAndIsMade)
{
    Folder dir;
    const char* names[] = {"QUORIX_HOME", "XDG_DATA_HOME", "HOME"};
    std::string saved[3];
    bool had[3];
    for (int i = 0; i < 3; ++i) {
        const char* value = std::getenv(names[i]);
        had[i] = value != nullptr;
        saved[i] = had[i] ? value : "";
    }
    struct Case {
        const char* quorixHome;  // nullptr: unset
        const char* xdgDataHome;
        const char* home;
        std::string expected;    // below the test's folder
    };
    const Case cases[] = {
        {"mine/deep", "xdg", "home", "mine/deep/"},
        {nullptr, "xdg", "home", "xdg/quorix/"},
        {"", "", "home", "home/.local/share/quorix/"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        const auto set = [&](const char* name, const char* value) {
            if (value == nullptr)
                ::unsetenv(name);
            else
                ::setenv(name, *value ? (dir / value).c_str() : "", 1);
        };
        set("QUORIX_HOME", c.quorixHome);
        set("XDG_DATA_HOME", c.xdgDataHome);
        set("HOME", c.home);
        char folder[1024];
        ASSERT_EQ(UserFolder_SysFiles(folder, 1023), 0);
        EXPECT_EQ(std::string(folder), dir / c.expected);
        EXPECT_TRUE(fs::is_directory(dir / c.expected));
        struct stat st {};
        ASSERT_EQ(::stat((dir / c.expected).c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0700u);
    }
    // A trailing slash names the same folder.
    ::setenv("QUORIX_HOME", (dir / "slash/").c_str(), 1);
    char made[1024];
    ASSERT_EQ(UserFolder_SysFiles(made, 1023), 0);
    struct stat slash {};
    ASSERT_EQ(::stat((dir / "slash").c_str(), &slash), 0);
    EXPECT_EQ(slash.st_mode & 0777, 0700u);
    // A folder that is there keeps its access.
    fs::create_directories(dir / "open");
    ::chmod((dir / "open").c_str(), 0755);
    ::setenv("QUORIX_HOME", (dir / "open").c_str(), 1);
    ASSERT_EQ(UserFolder_SysFiles(made, 1023), 0);
    struct stat kept {};
    ASSERT_EQ(::stat((dir / "open").c_str(), &kept), 0);
    EXPECT_EQ(kept.st_mode & 0777, 0755u);
    // A file where the folder should be is no folder.
    WriteText(dir / "plain", "x");
    ::setenv("QUORIX_HOME", (dir / "plain").c_str(), 1);
    char folder[1024];
    EXPECT_NE(UserFolder_SysFiles(folder, 1023), 0);
    for (int i = 0; i < 3; ++i) {
        if (had[i])
            ::setenv(names[i], saved[i].c_str(), 1);
        else
            ::unsetenv(names[i]);
    }
}

TEST(SysFiles, VolumeQueries)
{
    Folder dir;
    double bytes = -1;
    EXPECT_EQ(FreeSpace_SysFiles(dir.Root().c_str(), bytes), 0);
    EXPECT_GT(bytes, 0.0);
    EXPECT_EQ(FreeSpace_SysFiles((dir / "none").c_str(), bytes), -43);
    EXPECT_EQ(FlushVolume_SysFiles(dir.Root().c_str()), 0);
    EXPECT_EQ(FlushVolume_SysFiles((dir / "none").c_str()), -43);
    EXPECT_EQ(FlushAll_SysFiles(), 0);
}

namespace {

// Answers -34 for writes into files whose path holds "diskfull", and -44 for
// anything made under a folder named "locked".
int16_t InjectedFaults(int16_t operation, const char* path)
{
    std::string p = path;
    if (p.find("/locked/") != std::string::npos && operation != WriteOp_SysFiles)
        return WriteProtected_SysFiles;
    if (p.find("diskfull") != std::string::npos &&
        (operation == WriteOp_SysFiles || operation == SetLengthOp_SysFiles))
        return DiskFull_SysFiles;
    return NoErr_SysFiles;
}

struct FaultsInstalled {
    FaultsInstalled() { SetFaultProvider_SysFiles(InjectedFaults); }
    ~FaultsInstalled() { SetFaultProvider_SysFiles(nullptr); }
};

}  // namespace

// A full volume reports no free byte; another fault is the query's result.
TEST(SysFiles, InstalledFaultsAnswerTheFreeSpaceQuery)
{
    Folder folder;
    SetFaultProvider_SysFiles([](int16_t operation, const char* path) -> int16_t {
        if (operation != FreeSpaceOp_SysFiles) return 0;
        return std::string(path).find("full") != std::string::npos ? DiskFull_SysFiles : int16_t(-36);
    });
    double bytes = -1;
    EXPECT_EQ(FreeSpace_SysFiles((folder.Root() + "/full").c_str(), bytes), 0);
    EXPECT_EQ(bytes, 0.0);
    bytes = -1;
    EXPECT_EQ(FreeSpace_SysFiles(folder.Root().c_str(), bytes), -36);
    EXPECT_EQ(bytes, 0.0);
    SetFaultProvider_SysFiles(nullptr);
    EXPECT_EQ(FreeSpace_SysFiles(folder.Root().c_str(), bytes), 0);
    EXPECT_GT(bytes, 0.0);
}

TEST(SysFiles, InstalledFaultsRefuseWritesAndCreates)
{
    Folder folder;
    ASSERT_EQ(CreateFolder_SysFiles((folder / "locked").c_str()), 0);
    WriteText(folder / "diskfull.dat", "abc");
    WriteText(folder / "fine.dat", "abc");
    FaultsInstalled faults;

    int16_t ref = -1;
    ASSERT_EQ(Open_SysFiles((folder / "diskfull.dat").c_str(), ReadWriteAccess_SysFiles, ref), 0);
    int32_t count = 3;
    EXPECT_EQ(Write_SysFiles(ref, count, "xyz"), DiskFull_SysFiles);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(SetLength_SysFiles(ref, 100), DiskFull_SysFiles);
    EXPECT_EQ(Allocate_SysFiles(ref, 100), DiskFull_SysFiles);
    EXPECT_EQ(ReadText(folder / "diskfull.dat"), "abc");
    // Reading is never refused.
    char back[4] = {};
    count = 3;
    EXPECT_EQ(Read_SysFiles(ref, count, back), 0);
    EXPECT_STREQ(back, "abc");
    Close_SysFiles(ref);

    // Writes into a temporary are asked about under the temporary's own name
    // until it replaces its target, then under the target's.
    char temp[1024];
    ASSERT_EQ(CreateTemporary_SysFiles((folder / "diskfull.dat").c_str(), temp, 1023, ref), 0);
    count = 3;
    EXPECT_EQ(Write_SysFiles(ref, count, "new"), 0);
    ASSERT_EQ(ReplaceFile_SysFiles(temp, (folder / "diskfull.dat").c_str()), 0);
    count = 3;
    EXPECT_EQ(Write_SysFiles(ref, count, "xyz"), DiskFull_SysFiles);
    Close_SysFiles(ref);
    EXPECT_EQ(ReadText(folder / "diskfull.dat"), "new");

    const std::string locked = folder / "locked/a.tmp";
    EXPECT_EQ(Create_SysFiles(locked.c_str()), WriteProtected_SysFiles);
    EXPECT_EQ(CreateFolder_SysFiles((folder / "locked/sub").c_str()), WriteProtected_SysFiles);
    EXPECT_EQ(CreateTemporary_SysFiles(locked.c_str(), temp, 1023, ref), WriteProtected_SysFiles);
    EXPECT_EQ(Rename_SysFiles((folder / "fine.dat").c_str(), locked.c_str()), WriteProtected_SysFiles);
    EXPECT_FALSE(fs::exists(locked));
    EXPECT_TRUE(fs::exists(folder / "fine.dat"));
    EXPECT_EQ(Open_SysFiles(locked.c_str(), ReadAccess_SysFiles, ref), FileNotFound_SysFiles);

    SetFaultProvider_SysFiles(nullptr);
    ASSERT_EQ(Open_SysFiles((folder / "diskfull.dat").c_str(), ReadWriteAccess_SysFiles, ref), 0);
    count = 3;
    EXPECT_EQ(Write_SysFiles(ref, count, "xyz"), 0);
    Close_SysFiles(ref);
    EXPECT_EQ(ReadText(folder / "diskfull.dat"), "xyz");
}
