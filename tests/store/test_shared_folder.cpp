// Saves in a folder that other machines write in too: the lock file they all see, the
// moments between the system calls of a write where another writer may act, the read
// back after the rename, and the folder's flush.
#include "tests/store/FailingFsync.h"
#include "tests/store/SmbLikeFolder.h"
#include "tests/support/TestFiles.h"
#include "tests/support/WriteSteps.h"

#include "store/Config.h"
#include "store/DocList.h"
#include "store/FileIo.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <optional>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

using namespace store;
using namespace storetest;
namespace fs = std::filesystem;
using io::Step;

const std::string Name = "list.pwl";
const std::string LockFile = ".papyrell-list.pwl.lock";

void RenameInto(const std::string& path, const std::string& bytes) {
    WriteBytes(path + ".theirs", bytes);
    ASSERT_EQ(::rename((path + ".theirs").c_str(), path.c_str()), 0);
}

void SetAge(const std::string& path, long seconds) {
    const timespec times[2] = {{std::time(nullptr) - seconds, 0},
                               {std::time(nullptr) - seconds, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
}

std::string OtherMachinesLock() {
    return "host=kikai-2\npid=4242\ntime=" + std::to_string(std::time(nullptr)) + "\n";
}

// A lock of either form: a file of its maker's lines, or (where links are refused) a folder
// with an empty file named for its maker ("host=H,pid=P,time=T").
enum class Form { Folder, File };
const Form Forms[] = {Form::Folder, Form::File};
const char* Named(Form form) { return form == Form::Folder ? "a lock folder" : "a lock file"; }

std::string OwnerName(std::string lines) {
    std::replace(lines.begin(), lines.end(), '\n', ',');
    return lines.substr(0, lines.size() - 1);
}

void PutLock(const std::string& lock, const std::string& lines, Form form) {
    if (form == Form::File)
        return WriteBytes(lock, lines);
    ASSERT_EQ(::mkdir(lock.c_str(), 0755), 0);
    WriteBytes(lock + "/" + OwnerName(lines), "");
}

// The maker's lines, of either form.
std::string LockLines(const std::string& lock) {
    if (!fs::is_directory(lock))
        return ReadBytes(lock);
    std::string lines;
    for (const auto& entry : fs::directory_iterator(lock))
        lines += entry.path().filename().string() + "\n";
    std::replace(lines.begin(), lines.end(), ',', '\n');
    return lines;
}

void AgeLock(const std::string& lock, long seconds) {
    if (fs::is_directory(lock))
        for (const auto& entry : fs::directory_iterator(lock))
            SetAge(entry.path(), seconds);
    SetAge(lock, seconds);
}

// The paths of this process's descriptors under folder.
std::vector<std::string> OpenUnder(const std::string& folder) {
    std::vector<std::string> open;
    DIR* fds = ::opendir("/proc/self/fd");
    if (!fds)
        return {"/proc/self/fd"};
    while (const dirent* fd = ::readdir(fds)) {
        char target[4096] = {};
        const std::string link = std::string("/proc/self/fd/") + fd->d_name;
        if (::readlink(link.c_str(), target, sizeof target - 1) > 0 &&
            std::string(target).starts_with(folder + "/"))
            open.push_back(target);
    }
    ::closedir(fds);
    return open;
}

// The three writes that take the lock, each over what it read.
struct Write {
    const char* what;
    const char* file;
    std::function<void(const std::string& dir)> run;
};
const Write Writes[] = {
    {"saving a list", "list.pwl",
     [](const std::string& dir) {
         TDocList list{};
         const ListStamp read = LoadDocList(list, dir, Name, Access::ReadWrite);
         SaveDocList(Filled(0x22), dir, Name, read);
     }},
    {"creating a list", "new.pwl",
     [](const std::string& dir) { CreateDocListFile(Filled(0x22), dir, "new.pwl", ListStamp{}); }},
    {"saving the settings", "Config.pwk",
     [](const std::string& dir) {
         const ListStamp read = ReadConfig(dir + "/Config.pwk", {});
         WriteConfig(dir + "/Config.pwk", {"a.pwl"}, "", {}, read);
     }},
};

std::vector<std::pair<Form, Write>> FormsAndWrites() {
    std::vector<std::pair<Form, Write>> all;
    for (const Form form : Forms)
        for (const Write& w : Writes)
            all.emplace_back(form, w);
    return all;
}

class SharedFolder : public TempDirTest {
protected:
    void SetUp() override {
        TempDirTest::SetUp();
        Restore();
    }
    // The list and the settings as every case starts with them.
    void Restore() {
        WriteBytes(Path(Name), Bytes(Filled(0x11)));
        CreateDefaultConfig(Path("Config.pwk"));
    }
    std::vector<std::string> Files() const { return {"Config.pwk", Name}; }
    // The write, crossed by another machine's save in other, says that the file changed
    // (not at the same moment), and the file is theirs with nothing else left.
    void ExpectTheirsKept(const std::function<void()>& write, std::thread& other,
                          const std::string& path, const std::string& theirs) {
        try {
            write();
            ADD_FAILURE() << "no change reported";
        } catch (const ListChanged& e) {
            EXPECT_FALSE(e.atOnce());
        } catch (const std::exception& e) {
            ADD_FAILURE() << e.what();
        }
        other.join();
        EXPECT_TRUE(ReadBytes(path) == theirs) << "theirs was written over";
        EXPECT_EQ(Entries(dir), Files());
    }
};

// Another machine's lock that is still young: the write waits, then refuses, naming the
// machine, and writes nothing; the lock stays its owner's. So too where an exclusive create
// opens the file that is there (smbnetfs).
TEST_F(SharedFolder, ALiveLockOfAnotherMachineRefusesTheWrite) {
    for (const bool smbLike : {false, true}) {
        for (const Form form : Forms) {
            for (const Write& w : Writes) {
                SCOPED_TRACE(std::string(w.what) + ", " + Named(form) + (smbLike ? ", smb" : ""));
                const std::string lock = Path(io::LockName(w.file));
                const std::string before = fs::exists(Path(w.file)) ? ReadBytes(Path(w.file)) : "";
                PutLock(lock, OtherMachinesLock(), form);
                try {
                    const std::optional<SmbLikeFolder> smb =
                        smbLike ? std::make_optional<SmbLikeFolder>() : std::nullopt;
                    w.run(dir);
                    ADD_FAILURE() << "written";
                } catch (const io::HeldElsewhere& e) {
                    EXPECT_EQ(e.host(), "kikai-2");
                    EXPECT_NE(std::string(e.what()).find("コンピューター \"kikai-2\""),
                              std::string::npos)
                        << e.what();
                }
                EXPECT_EQ(LockLines(lock).substr(0, 14), "host=kikai-2\np");
                EXPECT_EQ(fs::exists(Path(w.file)) ? ReadBytes(Path(w.file)) : "", before);
                fs::remove_all(lock);
                EXPECT_EQ(Entries(dir), Files());
                fs::remove(Path("new.pwl"));
            }
        }
    }
}

// A lock left by a machine that stopped in a save is taken over once stale, and one of
// this machine whose process is gone (killed in its save) at once; one that goes while the
// write waits lets it go on. Either way no lock is left behind.
TEST_F(SharedFolder, AStaleOrReleasedLockLetsTheWriteGoOn) {
    const pid_t gone = ::fork();
    if (gone == 0)
        ::_exit(0);
    ASSERT_EQ(::waitpid(gone, nullptr, 0), gone);
    char host[256] = {};
    ::gethostname(host, sizeof host - 1);
    enum class Left { Stale, ProcessGone, Released };
    for (const Left left : {Left::Stale, Left::ProcessGone, Left::Released}) {
        for (const auto& [form, w] : FormsAndWrites()) {
            SCOPED_TRACE(std::string(w.what) + ", " + Named(form) + ", left " +
                         std::to_string(int(left)));
            fs::remove(Path("new.pwl"));
            const std::string lock = Path(io::LockName(w.file));
            PutLock(lock,
                    left == Left::ProcessGone
                        ? "host=" + std::string(host) + "\npid=" + std::to_string(gone) +
                              "\ntime=" + std::to_string(std::time(nullptr)) + "\n"
                        : OtherMachinesLock(),
                    form);
            std::thread release;
            if (left == Left::Stale)
                AgeLock(lock, io::LockStaleAge + 5);
            if (left == Left::Released)
                release = std::thread([lock] {
                    std::this_thread::sleep_for(std::chrono::milliseconds(300));
                    fs::remove_all(lock);
                });
            const auto start = std::chrono::steady_clock::now();
            EXPECT_NO_THROW(w.run(dir));
            if (left == Left::ProcessGone) {
                EXPECT_LT(std::chrono::steady_clock::now() - start,
                          std::chrono::milliseconds(io::LockWaitMillis))
                    << "waited on a lock whose process is gone";
            }
            if (release.joinable())
                release.join();
            EXPECT_EQ(Entries(dir).size(), Files().size() + (std::string(w.file) == "new.pwl"));
            EXPECT_FALSE(fs::exists(lock));
        }
    }
}

// While the file takes its new name the lock is there, holding this machine and process,
// and neither the old file nor the temporary one is open (SMB refuses to rename over an
// open file).
TEST_F(SharedFolder, AtTheRenameTheLockIsHeldAndNoFileIsOpen) {
    for (const Write& w : Writes) {
        SCOPED_TRACE(w.what);
        std::string lockSeen;
        std::vector<std::string> open;
        AtStep step(Step::Placing, [&](const std::string& path) {
            lockSeen = LockLines(SplitPath(path).folder + "/" + io::LockName(w.file));
            open = OpenUnder(dir);
        });
        w.run(dir);
        char host[256] = {};
        ::gethostname(host, sizeof host - 1);
        EXPECT_TRUE(lockSeen.starts_with(std::string("host=") + host +
                                         "\npid=" + std::to_string(::getpid()) + "\n"))
            << lockSeen;
        EXPECT_EQ(open, std::vector<std::string>{});
        fs::remove(Path("new.pwl"));
    }
}

// While a write waits for another machine's lock it holds no descriptor of its file: SMB
// refuses the other machine's rename over a file held open, and through a network mount a
// descriptor kept would still show the file that the other machine's save replaced. That
// machine's save lands meanwhile: it is never written over, and the write says so.
TEST_F(SharedFolder, AWriteWaitingForTheLockHoldsNoFileAndSeesTheSaveThatLanded) {
    const std::string theirs = Bytes(Filled(0x33));
    for (const Write& w : Writes) {
        if (std::string(w.file) == "new.pwl")
            continue; // no file to hold
        SCOPED_TRACE(w.what);
        const std::string path = Path(w.file);
        const std::string lock = Path(io::LockName(w.file));
        PutLock(lock, OtherMachinesLock(), Form::Folder);
        std::vector<std::string> heldMeanwhile;
        std::thread other([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            for (const std::string& open : OpenUnder(dir))
                if (open == path)
                    heldMeanwhile.push_back(open);
            WriteBytes(path + ".theirs", theirs);
            ::rename((path + ".theirs").c_str(), path.c_str());
            fs::remove_all(lock);
        });
        ExpectTheirsKept([&] { w.run(dir); }, other, path, theirs);
        EXPECT_EQ(heldMeanwhile, std::vector<std::string>{});
        Restore();
    }
}

// Through SMB another machine's save removes the file a moment before its rename, while it
// holds the lock: a save that finds the file missing then waits for that lock and sees the
// save that landed, where it said "not found" (a list) or wrote nothing and said nothing
// (the settings).
TEST_F(SharedFolder, AFileMissingWhileAnotherMachineReplacesItIsWaitedFor) {
    struct Save {
        const char* file;
        std::function<ListStamp()> read;
        std::function<void(const ListStamp&)> write;
    };
    const Save saves[] = {
        {"list.pwl",
         [&] {
             TDocList list{};
             return LoadDocList(list, dir, Name, Access::ReadWrite);
         },
         [&](const ListStamp& read) { SaveDocList(Filled(0x22), dir, Name, read); }},
        {"Config.pwk", [&] { return ReadConfig(Path("Config.pwk"), {}); },
         [&](const ListStamp& read) { WriteConfig(Path("Config.pwk"), {"a.pwl"}, "", {}, read); }},
    };
    for (const Save& save : saves) {
        SCOPED_TRACE(save.file);
        const std::string path = Path(save.file);
        const std::string theirs = ReadBytes(path) + "\r\n";
        const ListStamp read = save.read();
        const std::string lock = Path(io::LockName(save.file));
        PutLock(lock, OtherMachinesLock(), Form::Folder);
        ASSERT_EQ(::rename(path.c_str(), (path + ".theirs").c_str()), 0);
        WriteBytes(path + ".theirs", theirs);
        std::thread other([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            ::rename((path + ".theirs").c_str(), path.c_str());
            fs::remove_all(lock);
        });
        ExpectTheirsKept([&] { save.write(read); }, other, path, theirs);
        Restore();
    }
}

// In a folder that answers as an smbnetfs mount does (no links, no rename that refuses to
// replace, a removal right after a close refused as busy) every write goes through and
// leaves neither its lock nor a temporary file, and a create still never replaces a list
// that another program made meanwhile.
TEST_F(SharedFolder, AFolderWithoutLinksOrNoReplaceRenameWritesAndLeavesNothing) {
    for (const Write& w : Writes) {
        SCOPED_TRACE(w.what);
        {
            const SmbLikeFolder smb;
            EXPECT_NO_THROW(w.run(dir));
        }
        EXPECT_EQ(Entries(dir).size(), Files().size() + (std::string(w.file) == "new.pwl"));
        fs::remove(Path("new.pwl"));
    }
    const std::string theirs = Bytes(Filled(0x33));
    AtStep step(Step::Placing, [&](const std::string& path) { RenameInto(path, theirs); });
    {
        const SmbLikeFolder smb;
        EXPECT_THROW(CreateDocListFile(Filled(0x22), dir, "new.pwl", ListStamp{}), ListChanged);
    }
    EXPECT_TRUE(ReadBytes(Path("new.pwl")) == theirs) << "theirs was written over";
    EXPECT_EQ(Entries(dir).size(), Files().size() + 1);
}

// Another writer acting in the moments between the system calls of a write, each as a
// program on this machine or another would: nothing of theirs is written over, and the
// write says that the file changed (for a save that crossed theirs, at the same moment).
TEST_F(SharedFolder, AnotherWriterBetweenTheCallsIsNeverWrittenOver) {
    const auto saveList = [](const std::string& dir) {
        TDocList list{};
        const ListStamp read = LoadDocList(list, dir, Name, Access::ReadWrite);
        return [dir, read] { SaveDocList(Filled(0x22), dir, Name, read); };
    };
    struct Case {
        const char* what;
        Step step;
        const char* file;
        // Reads what is there, and gives the write over it.
        std::function<std::function<void()>(const std::string& dir)> prepare;
        bool atOnce;
    };
    const Case cases[] = {
        {"a list renamed into place between the save's open and its lock", Step::Opened, "list.pwl",
         saveList, false},
        {"a list made where the create is about to place its file", Step::Placing, "list.pwl",
         [](const std::string& dir) {
             fs::remove(dir + "/" + Name);
             return [dir] { CreateDocListFile(Filled(0x22), dir, Name, ListStamp{}); };
         },
         false},
        {"a list renamed into place right after the save's rename", Step::Placed, "list.pwl",
         saveList, true},
        {"settings renamed into place right after the write's rename", Step::Placed, "Config.pwk",
         [](const std::string& dir) {
             const std::string path = dir + "/Config.pwk";
             const ListStamp read = ReadConfig(path, {});
             return [path, read] { WriteConfig(path, {"a.pwl"}, "", {}, read); };
         },
         true},
    };
    const std::string theirs = Bytes(Filled(0x33));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = Path(c.file);
        const std::function<void()> write = c.prepare(dir);
        AtStep step(c.step, [&](const std::string&) { RenameInto(path, theirs); });
        try {
            write();
            ADD_FAILURE() << "no change reported";
        } catch (const ListChanged& e) {
            EXPECT_EQ(e.path(), path);
            EXPECT_EQ(e.atOnce(), c.atOnce);
        }
        EXPECT_TRUE(ReadBytes(path) == theirs) << "theirs was written over";
        EXPECT_EQ(Entries(dir), Files());
        Restore();
    }
}

// When the folder cannot be flushed after the rename the file is in place: the write says
// it is saved but not safe from a power cut, and the stamp it gives is that of the new
// file, so the next write over it goes through.
TEST_F(SharedFolder, AFailedFolderFlushIsSavedButNotSafe) {
    for (const Write& w : Writes) {
        SCOPED_TRACE(w.what);
        fs::remove(Path("new.pwl"));
        ListStamp written;
        {
            FsyncFails fails(EIO, FsyncFails::Only::Folders);
            try {
                w.run(dir);
                ADD_FAILURE() << "no error";
            } catch (const SavedUnflushed& e) {
                EXPECT_TRUE(e.code() == std::errc::io_error);
                EXPECT_NE(std::string(e.what()).find("は保存しましたが"), std::string::npos);
                written = e.stamp();
            }
        }
        const std::string path = Path(w.file);
        if (std::string(w.file) == "Config.pwk") {
            EXPECT_NE(ReadBytes(path).find("a.pwl\r\n"), std::string::npos);
            EXPECT_NO_THROW(WriteConfig(path, {"b.pwl"}, "", {}, written));
        } else {
            EXPECT_TRUE(ReadBytes(path) == Bytes(Filled(0x22)));
            EXPECT_NO_THROW(SaveDocList(Filled(0x44), dir, w.file, written));
        }
        EXPECT_FALSE(fs::exists(Path(io::LockName(w.file))));
    }
}

// A child process that holds path open until it is killed, with or without a flock.
class Holder {
public:
    Holder(const std::string& path, bool locked) {
        int ready[2];
        if (::pipe(ready) != 0)
            throw std::runtime_error("pipe");
        pid_ = ::fork();
        if (pid_ == 0) {
            const int fd = ::open(path.c_str(), O_RDONLY);
            if (fd >= 0 && locked)
                ::flock(fd, LOCK_SH);
            if (::write(ready[1], "x", 1) == 1)
                ::pause();
            ::_exit(0);
        }
        char c;
        ::close(ready[1]);
        if (::read(ready[0], &c, 1) != 1)
            throw std::runtime_error("holder did not start");
        ::close(ready[0]);
    }
    ~Holder() {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    Holder(const Holder&) = delete;
    Holder& operator=(const Holder&) = delete;

private:
    pid_t pid_;
};

// The start-up cleanup takes old temporary files that nobody holds, stale locks of the
// user's of either form and the temporary folders that a cut-off takeover left, and keeps a
// temporary file that another process has open, locked or not, a lock that is young and a
// takeover's folder still at work.
TEST_F(SharedFolder, TheCleanupKeepsWhatAProcessHoldsAndTakesStaleLocks) {
    const std::vector<std::string> temps = {".papyrell-free01.pwtmp", ".papyrell-open01.pwtmp",
                                            ".papyrell-lock01.pwtmp"};
    for (const std::string& t : temps) {
        WriteBytes(Path(t), "left");
        SetAge(Path(t), LeftoverTempAge + 60);
    }
    PutLock(Path(".papyrell-old.pwl.lock"), OtherMachinesLock(), Form::Folder);
    AgeLock(Path(".papyrell-old.pwl.lock"), io::LockStaleAge + 5);
    PutLock(Path(".papyrell-older.pwl.lock"), OtherMachinesLock(), Form::File);
    AgeLock(Path(".papyrell-older.pwl.lock"), io::LockStaleAge + 5);
    PutLock(Path(LockFile), OtherMachinesLock(), Form::Folder);
    for (const std::string aside : {".papyrell-asid01.pwtmp", ".papyrell-asid02.pwtmp"}) {
        ASSERT_EQ(::mkdir(Path(aside).c_str(), 0700), 0);
        PutLock(Path(aside) + "/lock", OtherMachinesLock(), Form::Folder);
    }
    AgeLock(Path(".papyrell-asid01.pwtmp/lock"), io::LockStaleAge + 5);
    SetAge(Path(".papyrell-asid01.pwtmp"), io::LockStaleAge + 5);
    const Holder open(Path(".papyrell-open01.pwtmp"), false);
    const Holder locked(Path(".papyrell-lock01.pwtmp"), true);

    RemoveLeftoverTempFiles(dir);
    EXPECT_EQ(Entries(dir),
              (std::vector<std::string>{".papyrell-asid02.pwtmp", ".papyrell-list.pwl.lock",
                                        ".papyrell-lock01.pwtmp", ".papyrell-open01.pwtmp",
                                        "Config.pwk", Name}));
    EXPECT_EQ(LockLines(Path(LockFile)).substr(0, 14), "host=kikai-2\np");
}

TEST(LockName, IsTheFileNameOrAHashOfOneTooLong) {
    EXPECT_EQ(io::LockName("a.pwl"), ".papyrell-a.pwl.lock");
    EXPECT_EQ(io::LockName("Config.pwk"), ".papyrell-Config.pwk.lock");
    const std::string longest(255, 'n');
    const std::string lock = io::LockName(longest);
    EXPECT_EQ(lock.size(), std::string(".papyrell-0123456789abcdef.lock").size());
    EXPECT_NE(lock, io::LockName(std::string(254, 'n')));
    EXPECT_TRUE(io::IsLockName(lock));
    EXPECT_FALSE(io::IsLockName(".papyrell-Ab3xYz.pwtmp"));
    EXPECT_FALSE(io::IsTempName(io::LockName("a.pwl")));
}

} // namespace
