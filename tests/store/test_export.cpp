// Where an export may write, and how it writes: whole or not at all, through a link too.
#include "tests/store/FailingFsync.h"
#include "tests/store/FailingWrite.h"
#include "tests/support/TestFiles.h"

#include "store/Export.h"

#include <cerrno>
#include <memory>
#include <optional>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace store;
using namespace storetest;

// Adds nothing to TempDirTest; it gives the export tests a suite of their own.
class ExportFile : public TempDirTest {};

TEST_F(ExportFile, NeverGoesOverAListOrTheConfigurationOfTheDataFolder) {
    const std::string data = Path("data");
    const std::string other = Path("other");
    ASSERT_EQ(::mkdir(data.c_str(), 0755), 0);
    ASSERT_EQ(::mkdir(other.c_str(), 0755), 0);
    WriteBytes(data + "/a.pwl", "list");
    WriteBytes(data + "/Config.pwk", "config");
    // Four ways to reach the data folder's files under another path: a symbolic link to a list, a
    // hard link to the configuration, a link to the folder itself and, in the table, a path with
    // "..".
    ASSERT_EQ(::symlink((data + "/a.pwl").c_str(), (other + "/link.csv").c_str()), 0);
    ASSERT_EQ(::link((data + "/Config.pwk").c_str(), (other + "/hard.csv").c_str()), 0);
    ASSERT_EQ(::symlink(data.c_str(), Path("datalink").c_str()), 0);
    // Inside the data folder the ending .pwl is enough, in either case of letters and before the
    // file exists. Outside it the ending means nothing, so other/a.pwl is allowed. hard.csv has a
    // harmless path and name, so only the identity of the file gives it away.
    const struct {
        std::string path;
        bool refused;
    } cases[] = {
        {data + "/a.pwl", true},
        {data + "/new.pwl", true}, // a list by its name, though none is there yet
        {data + "/NEW.PWL", true},
        {data + "/Config.pwk", true},
        {Path("datalink") + "/a.pwl", true},
        {data + "/../data/b.pwl", true},
        {other + "/link.csv", true},
        {other + "/hard.csv", true},
        {data + "/a.csv", false},
        {other + "/a.pwl", false},
        {other + "/a.csv", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsDataFile(data, c.path), c.refused) << c.path;
}

TEST_F(ExportFile, ReplacesAFileWholeAndKeepsItsPermissions) {
    const std::string path = Path("out.csv");
    // The old content is far longer than the new 5 bytes, so writing over it without replacing it
    // whole would leave a tail of o's.
    WriteBytes(path, std::string(10000, 'o'));
    // Set with chmod so that the umask has no say in the mode that must survive the replacement.
    ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
    WriteExportFile(path, "new\r\n");
    EXPECT_EQ(ReadBytes(path), "new\r\n");
    EXPECT_EQ(Mode(path), 0640u);
    EXPECT_EQ(Entries(dir), std::vector<std::string>{"out.csv"}); // no temporary file left
    ExpectFileError([&] { WriteExportFile(Path("no/such/folder.csv"), "x"); },
                    std::errc::no_such_file_or_directory, CreateText(Path("no/such/folder.csv")));
}

// Compares the text stored in the link, not the file it leads to. lstat is needed because stat
// would follow the link, and the zeroed buffer with one byte held back supplies the terminator
// that readlink does not write.
bool IsLinkTo(const std::string& link, const std::string& target) {
    struct stat info {};
    char to[4096] = {};
    return ::lstat(link.c_str(), &info) == 0 && S_ISLNK(info.st_mode) &&
           ::readlink(link.c_str(), to, sizeof to - 1) > 0 && target == to;
}

// A tmpfs of 64 KiB, only the running user's: a real disk that fills up. Root alone may
// mount one.
class SmallDisk {
public:
    explicit SmallDisk(const std::string& folder) : folder_(folder) {
        ::mkdir(folder.c_str(), 0700);
        // A refused mount is not an error here; the caller asks Mounted() and leaves out what
        // needs a full disk.
        mounted_ = ::mount("tmpfs", folder.c_str(), "tmpfs", 0, "size=64k,mode=0700") == 0;
    }
    // The lazy unmount works even while something on the disk is still open. It runs when the test
    // body ends, before the fixture's TearDown.
    ~SmallDisk() {
        if (mounted_)
            ::umount2(folder_.c_str(), MNT_DETACH);
    }
    // A copy would unmount the same folder a second time.
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;
    bool Mounted() const { return mounted_; }

private:
    std::string folder_;
    bool mounted_ = false;
};

TEST_F(ExportFile, ThroughALinkTheTargetIsReplacedFromBesideItAndTheLinkStays) {
    ASSERT_EQ(::mkdir(Path("out").c_str(), 0755), 0);
    ASSERT_EQ(::mkdir(Path("elsewhere").c_str(), 0755), 0);
    const std::string target = Path("elsewhere/old2.csv");
    WriteBytes(target, std::string(10000, 'o'));
    ASSERT_EQ(::chmod(target.c_str(), 0640), 0);
    ASSERT_EQ(::symlink(target.c_str(), Path("out/vialink.csv").c_str()), 0);
    // A relative target counts from the folder of the link, out, and not from the working folder,
    // so the export has to resolve it from there.
    ASSERT_EQ(::symlink("../elsewhere/old2.csv", Path("out/relative.csv").c_str()), 0);
    for (const char* link : {"out/vialink.csv", "out/relative.csv"}) {
        SCOPED_TRACE(link);
        // The text names the link, so the second round cannot pass on what the first one wrote.
        const std::string bytes = std::string("new from ") + link + "\r\n";
        WriteExportFile(Path(link), bytes);
        EXPECT_EQ(ReadBytes(target), bytes);
        EXPECT_EQ(Mode(target), 0640u);
        EXPECT_TRUE(IsLinkTo(Path("out/vialink.csv"), target));
        EXPECT_TRUE(IsLinkTo(Path("out/relative.csv"), "../elsewhere/old2.csv"));
        // Neither folder may gain an entry: no temporary file stays beside the target, and no
        // regular file takes the place of a link.
        EXPECT_EQ(Entries(Path("elsewhere")), std::vector<std::string>{"old2.csv"});
        EXPECT_EQ(Entries(Path("out")), (std::vector<std::string>{"relative.csv", "vialink.csv"}));
    }
}

// A failed export leaves the old file whole, through a link as directly, and leaves no
// temporary file behind; another program's lock keeps it from being written at all.
TEST_F(ExportFile, AFailureLeavesTheOldFileWholeThroughALinkAndDirectly) {
    ASSERT_EQ(::mkdir(Path("out").c_str(), 0755), 0);
    const std::string disk = Path("disk");
    const SmallDisk small(disk);
    // Without the mount the same path is a plain folder, and the other three faults still run in
    // it.
    if (!small.Mounted())
        ::mkdir(disk.c_str(), 0700);
    const std::string old = Pattern(8000);
    // 200 KiB cannot fit on the 64 KiB disk, while the old 8000 bytes and the 20000 of the other
    // faults fit side by side.
    const std::string big(200 * 1024, 'n');
    enum class Fault { DiskFull, WriteEio, FlushEio, Locked };
    const struct {
        const char* name;
        Fault fault;
        std::errc code;
    } faults[] = {
        {"disk full", Fault::DiskFull, std::errc::no_space_on_device},
        {"EIO on write", Fault::WriteEio, std::errc::io_error},
        {"EIO on flush", Fault::FlushEio, std::errc::io_error},
        {"held by another program", Fault::Locked, std::errc::resource_unavailable_try_again},
    };
    for (const auto& f : faults) {
        for (const bool viaLink : {false, true}) {
            SCOPED_TRACE(std::string(f.name) + (viaLink ? ", through a link" : ", directly"));
            if (f.fault == Fault::DiskFull && !small.Mounted())
                continue;
            const std::string target = disk + "/old2.csv";
            const std::string link = Path("out/vialink.csv");
            // Each round starts from the old content and without the link of an earlier round,
            // which would make symlink fail.
            WriteBytes(target, old);
            ::unlink(link.c_str());
            if (viaLink) {
                ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0);
            }
            const std::string path = viaLink ? link : target;
            {
                // The faults last only to the end of this block, so the checks after it and the
                // next round's setup work with normal writes and no lock.
                std::optional<WritesFail> writes;
                std::optional<FsyncFails> flushes;
                std::optional<HeldLock> held;
                if (f.fault == Fault::WriteEio)
                    writes.emplace(EIO);
                if (f.fault == Fault::FlushEio)
                    flushes.emplace(EIO);
                // A shared lock is enough to stop an exporter that wants an exclusive one. It is
                // held on the target in both rounds, so an export through the link must meet it
                // there.
                if (f.fault == Fault::Locked)
                    held.emplace(target, LOCK_SH);
                // Only the disk full case does not fit on the disk.
                const std::string bytes =
                    f.fault == Fault::DiskFull ? big : std::string(20000, 'n');
                // The error must name the path the caller gave, which is the link and not its
                // target when one is used.
                ExpectFileError([&] { WriteExportFile(path, bytes); }, f.code, CreateText(path));
            }
            // Read from the target itself, so the check is the same whichever way the export went
            // in.
            EXPECT_EQ(ReadBytes(target), old);
            EXPECT_EQ(Entries(disk), std::vector<std::string>{"old2.csv"});
            if (viaLink) {
                EXPECT_TRUE(IsLinkTo(link, target));
            }
            EXPECT_EQ(Entries(Path("out")), viaLink ? std::vector<std::string>{"vialink.csv"}
                                                    : std::vector<std::string>{});
        }
    }
    // The skip comes last so that the remaining faults have been checked before the test is
    // reported as skipped.
    if (!small.Mounted())
        GTEST_SKIP() << "no tmpfs could be mounted (root only): the disk full case did not run";
}

} // namespace
