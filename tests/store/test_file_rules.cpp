// What the store does around the bytes: the reasons it gives, long and sparse files,
// the temporary files of cut-off saves, and symbolic links.
#include "tests/store/FailingFsync.h"
#include "tests/support/HangGuard.h"
#include "tests/support/TestFiles.h"

#include "store/Config.h"
#include "store/DocList.h"
#include "store/FileIo.h"

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace store;
using namespace storetest;
namespace fs = std::filesystem;

TDocList Some() {
    TDocList list{};
    FillDocSlot(list, 0, 1, "a.doc", "/home", "t", "m");
    return list;
}

ino_t Inode(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

TEST(FileReasons, TheCausesUsersMeetReadInJapanese) {
    struct Case {
        int err;
        const char* reason;
    };
    const Case cases[] = {
        {EWOULDBLOCK, "他のプログラムが使用中です"},
        {EACCES, "アクセスが許可されていません"},
        {EPERM, "アクセスが許可されていません"},
        {ENOSPC, "ディスクの空き容量が足りません"},
        {EDQUOT, "ディスクの空き容量が足りません"},
        {EROFS, "読み取り専用のファイルシステムです"},
        {ENOENT, "ファイルまたはフォルダが見つかりません"},
        {ENAMETOOLONG, "名前が長すぎます"},
        {EISDIR, "同じ名前のフォルダがあります"},
        {EINVAL, "この名前または種類のファイルは扱えません"},
        {EIO, "Input/output error"},
    };
    for (const Case& c : cases) {
        const std::system_error e(c.err, io::FileCategory(), "ファイル \"/x/a.pwl\" を開けません");
        EXPECT_EQ(std::string(e.what()),
                  std::string("ファイル \"/x/a.pwl\" を開けません: ") + c.reason)
            << c.err;
        EXPECT_TRUE(e.code() == std::errc(c.err)) << c.err; // callers still test the cause
    }
}

class FileRules : public TempDirTest {};

TEST_F(FileRules, AListHeldByAnotherProgramSaysSo) {
    CreateDocListFile(Some(), dir, "a.pwl");
    HeldLock held(Path("a.pwl"), LOCK_EX);
    ExpectFileError([&] { SaveDocList(Some(), dir, "a.pwl"); }, std::errc::operation_would_block,
                    OpenText(Path("a.pwl")));
    try {
        SaveDocList(Some(), dir, "a.pwl");
    } catch (const std::system_error& e) {
        EXPECT_TRUE(std::string(e.what()).ends_with(": 他のプログラムが使用中です")) << e.what();
    }
}

// The longest name the folder can hold is saved like any other: the temporary file's
// name does not grow with it.
TEST_F(FileRules, ANameOfTheLongestLengthIsSaved) {
    const std::string name = std::string(251, 'n') + ".pwl";
    CreateDocListFile(Some(), dir, name);
    SaveDocList(Filled(0), dir, name);
    EXPECT_EQ(ReadBytes(Path(name)), Bytes(Filled(0)));
    EXPECT_EQ(Entries(dir), std::vector<std::string>{name});
}

// A list made longer without writing (truncate -s) ends in a hole. The copy of its tail
// stops at the last data; the length must come back all the same.
TEST_F(FileRules, ATailEndingInAHoleKeepsItsLength) {
    const std::string path = Path("a.pwl");
    WriteBytes(path, Pattern(ListFileSize));
    ASSERT_EQ(::truncate(path.c_str(), 9000), 0);
    {
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        const off_t hole = ::lseek(fd, ListFileSize, SEEK_HOLE);
        ::close(fd);
        if (hole >= 9000)
            GTEST_SKIP() << "this file system keeps no holes";
    }
    SaveDocList(Some(), dir, "a.pwl");
    const std::string bytes = ReadBytes(path);
    EXPECT_EQ(bytes.size(), 9000u);
    EXPECT_TRUE(bytes == Bytes(Some()) + std::string(9000 - ListFileSize, '\0'))
        << "other bytes than the list's and the hole's";
}

// A flush that fails is the file's I/O error in every kind of save: a file that is
// replaced stays the old one, and one written in place through a link is not confirmed.
TEST_F(FileRules, AFailedFlushIsTheIoErrorOfEverySave) {
    struct Case {
        const char* name;
        bool linked;
        std::function<void(const std::string& inst)> save;
    };
    const Case cases[] = {
        {"a.pwl", false, [](const std::string& inst) { SaveDocList(Some(), inst, "a.pwl"); }},
        {"a.pwl", true, [](const std::string& inst) { SaveDocList(Some(), inst, "a.pwl"); }},
        {"Config.pwk", false,
         [](const std::string& inst) { WriteConfig(inst + "/Config.pwk", {"a.pwl"}, "", {}); }},
        {"Config.pwk", true,
         [](const std::string& inst) { WriteConfig(inst + "/Config.pwk", {"a.pwl"}, "", {}); }},
    };
    const std::string old = Pattern(9000);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + (c.linked ? " through a link" : ""));
        const std::string inst = Path("inst"), disk = Path("disk");
        for (const std::string& folder : {inst, disk}) {
            fs::remove_all(folder);
            fs::create_directory(folder);
        }
        const std::string path = inst + "/" + c.name, target = disk + "/real";
        WriteBytes(c.linked ? target : path, old);
        if (c.linked)
            fs::create_symlink(target, path);
        {
            FsyncFails fails(EIO);
            ExpectFileError([&] { c.save(inst); }, std::errc::io_error, IoText(path));
        }
        EXPECT_EQ(Entries(inst), std::vector<std::string>{c.name});
        if (c.linked) {
            EXPECT_EQ(fs::read_symlink(path), target);
            EXPECT_EQ(Entries(disk), std::vector<std::string>{"real"});
        } else {
            EXPECT_TRUE(ReadBytes(path) == old) << "the old file was replaced";
        }
    }
}

// A list that grew to a gigabyte of holes keeps its length and its holes, and the bytes
// behind the first 8100 stay where they were.
TEST_F(FileRules, ASparseTailIsKeptWithoutFillingIt) {
    constexpr off_t Size = off_t(1) << 30;
    const std::string path = Path("a.pwl");
    WriteBytes(path, Pattern(ListFileSize + 100));
    {
        const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::pwrite(fd, "middle", 6, Size / 2), 6);
        ASSERT_EQ(::pwrite(fd, "end", 3, Size - 3), 3);
        ::close(fd);
    }
    struct stat before {};
    ASSERT_EQ(::stat(path.c_str(), &before), 0);
    if (before.st_blocks * 512 > Size / 16)
        GTEST_SKIP() << "this file system keeps no holes";

    SaveDocList(Some(), dir, "a.pwl");
    struct stat after {};
    ASSERT_EQ(::stat(path.c_str(), &after), 0);
    EXPECT_EQ(after.st_size, Size);
    EXPECT_LE(after.st_blocks, before.st_blocks + 64);
    const std::string head = ReadBytes(path).substr(0, ListFileSize + 100);
    EXPECT_EQ(head, Bytes(Some()) + Pattern(ListFileSize + 100).substr(ListFileSize));
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    char middle[6], end[3], hole[4];
    EXPECT_EQ(::pread(fd, middle, 6, Size / 2), 6);
    EXPECT_EQ(::pread(fd, end, 3, Size - 3), 3);
    EXPECT_EQ(::pread(fd, hole, 4, Size / 4), 4);
    ::close(fd);
    EXPECT_EQ(std::string(middle, 6), "middle");
    EXPECT_EQ(std::string(end, 3), "end");
    EXPECT_EQ(std::string(hole, 4), std::string(4, '\0'));
    EXPECT_EQ(Entries(dir), std::vector<std::string>{"a.pwl"});
}

// Only this program's own leftovers go: its name form, the user's own regular file with
// one name, untouched for some minutes and held by no one, or a folder of that form holding
// nothing but a lock. The look-alikes are what users
// and other programs keep beside lists (a backup habit, rsync's half-written copy).
TEST_F(FileRules, LeftoverTemporaryFilesAreRemovedAndNothingElse) {
    struct Case {
        const char* name;
        std::function<void(const std::string&)> make;
        bool removed;
    };
    const auto file = [](const std::string& p) { WriteBytes(p, "x"); };
    const bool root = ::geteuid() == 0;
    const Case cases[] = {
        {".papyrell-Ab3xYz.pwtmp", file, true},  // a save cut off by a kill
        {".papyrell-held12.pwtmp", file, false}, // a save at work in another instance
        {".papyrell-fresh1.pwtmp", file, false}, // a save that has not yet taken its lock
        {".papyrell-other1.pwtmp", file, !root}, // another user's (only root can make one)
        {".papyrell-2name1.pwtmp", file, false}, // a second name of a.pwl
        {".a.pwl.backup", file, false},
        {".Config.pwk.before", file, false},
        {".b.pwl.Qx7rTz", file, false}, // rsync's
        {".a.pwl.Q1w2E3", file, false},
        {".pwtmp.Ab3xYz", file, false},
        {".papyrell-abc12.pwtmp", file, false},
        {".papyrell-abc123.pwtmp!", file, false},
        {"x.papyrell-abcdef.pwtmp", file, false},
        {".hidden.pwl", file, false},
        {"a.pwl", file, false},
        // A takeover's folder that a kill left (empty, or with the lock it moved aside), and
        // one that holds anything else.
        {".papyrell-folder.pwtmp", [](const std::string& p) { fs::create_directory(p); }, true},
        {".papyrell-aside1.pwtmp",
         [&](const std::string& p) {
             fs::create_directory(p);
             file(p + "/lock");
         },
         true},
        {".papyrell-full12.pwtmp",
         [&](const std::string& p) {
             fs::create_directory(p);
             file(p + "/notes.txt");
         },
         false},
        {".papyrell-link12.pwtmp", [](const std::string& p) { fs::create_symlink("a.pwl", p); },
         false},
        {".papyrell-fifo12.pwtmp",
         [](const std::string& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }, false},
    };
    std::vector<std::string> kept;
    for (const Case& c : cases) {
        if (std::string(c.name) != ".papyrell-2name1.pwtmp")
            c.make(Path(c.name));
        if (!c.removed)
            kept.push_back(c.name);
    }
    fs::create_hard_link(Path("a.pwl"), Path(".papyrell-2name1.pwtmp"));
    if (root) {
        ASSERT_EQ(::lchown(Path(".papyrell-other1.pwtmp").c_str(), 65534, 65534), 0);
    }
    // All of them last changed long ago, but for the fresh one.
    const timespec old[2] = {{std::time(nullptr) - LeftoverTempAge - 60, 0},
                             {std::time(nullptr) - LeftoverTempAge - 60, 0}};
    for (const Case& c : cases) {
        if (std::string(c.name) != ".papyrell-fresh1.pwtmp") {
            ASSERT_EQ(::utimensat(AT_FDCWD, Path(c.name).c_str(), old, AT_SYMLINK_NOFOLLOW), 0)
                << c.name;
        }
    }
    std::sort(kept.begin(), kept.end());
    HeldLock held(Path(".papyrell-held12.pwtmp"), LOCK_EX);

    RemoveLeftoverTempFiles(dir);
    EXPECT_EQ(Entries(dir), kept);
    EXPECT_EQ(ReadBytes(Path("a.pwl")), "x");
}

// Nothing is written into a folder that someone else may change: another user's (made
// for the user in a shared XDG_DATA_HOME, say), one that others may write in, one that
// is another user's link to a folder; the reason names the folder. Reading still works.
TEST_F(FileRules, NothingIsWrittenIntoAFolderThatIsNotTheUsers) {
    const bool root = ::geteuid() == 0;
    struct Case {
        const char* what;
        mode_t mode;
        bool others; // owned by nobody (only root can make such a folder)
        bool linked; // reached through nobody's link
        const char* why;
    };
    const Case cases[] = {
        {"the user's own folder", 0700, false, false, nullptr},
        {"readable by all", 0755, false, false, nullptr},
        {"writable by the group", 0770, false, false, "は他のユーザーも書き込めます"},
        {"writable by all", 0777, false, false, "は他のユーザーも書き込めます"},
        {"another user's folder", 0755, true, false, "は他のユーザーのものです"},
        {"another user's open folder", 0777, true, false, "は他のユーザーのものです"},
        {"another user's link to the user's folder", 0700, false, true,
         "は他のユーザーのリンクです"},
    };
    for (const Case& c : cases) {
        if ((c.others || c.linked) && !root)
            continue;
        SCOPED_TRACE(c.what);
        const std::string real = Path("real"), inst = c.linked ? Path("link") : real;
        fs::remove_all(real);
        fs::remove(Path("link"));
        fs::create_directory(real);
        WriteBytes(real + "/a.pwl", Bytes(Filled(0x11)));
        WriteBytes(real + "/Config.pwk", "x\r\n");
        WriteBytes(real + "/.papyrell-Ab3xYz.pwtmp", "left");
        const timespec old[2] = {{std::time(nullptr) - LeftoverTempAge - 60, 0},
                                 {std::time(nullptr) - LeftoverTempAge - 60, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, (real + "/.papyrell-Ab3xYz.pwtmp").c_str(), old, 0), 0);
        ASSERT_EQ(::chmod(real.c_str(), c.mode), 0);
        if (c.others) {
            ASSERT_EQ(::chown(real.c_str(), 65534, 65534), 0);
        }
        if (c.linked) {
            fs::create_symlink(real, inst);
            ASSERT_EQ(::lchown(inst.c_str(), 65534, 65534), 0);
        }
        TDocList list{};
        EXPECT_NO_THROW(LoadDocList(list, inst, "a.pwl", Access::ReadOnly));
        const std::vector<std::function<void()>> writes = {
            [&] { SaveDocList(Some(), inst, "a.pwl"); },
            [&] { CreateDocListFile(Some(), inst, "b.pwl"); },
            [&] { WriteConfig(inst + "/Config.pwk", {"a.pwl"}, "", {}); },
            [&] { CreateDefaultConfig(inst + "/Config.pwk"); },
        };
        for (std::size_t i = 0; i < writes.size(); ++i) {
            SCOPED_TRACE(i);
            if (!c.why) {
                EXPECT_NO_THROW(writes[i]());
                continue;
            }
            try {
                writes[i]();
                ADD_FAILURE() << "written";
            } catch (const std::system_error& e) {
                EXPECT_TRUE(e.code() == std::errc::permission_denied);
                EXPECT_TRUE(std::string(e.what()).find("フォルダー \"" + inst + "\" " + c.why) !=
                            std::string::npos)
                    << e.what();
            }
        }
        RemoveLeftoverTempFiles(inst);
        if (c.why) {
            EXPECT_EQ(Entries(real),
                      (std::vector<std::string>{".papyrell-Ab3xYz.pwtmp", "Config.pwk", "a.pwl"}));
            EXPECT_TRUE(ReadBytes(real + "/a.pwl") == Bytes(Filled(0x11)));
            EXPECT_EQ(ReadBytes(real + "/Config.pwk"), "x\r\n");
        } else {
            EXPECT_EQ(Entries(real), (std::vector<std::string>{"Config.pwk", "a.pwl", "b.pwl"}));
        }
    }
}

// A list kept elsewhere and linked into the folder is written where it is: no file is
// made in either folder, and the link, the target's inode and its mode all stay.
TEST_F(FileRules, ALinkedListIsWrittenInPlace) {
    fs::create_directory(Path("inst"));
    fs::create_directory(Path("disk"));
    const std::string target = Path("disk/real.pwl");
    WriteBytes(target, Pattern(9000));
    ASSERT_EQ(::chmod(target.c_str(), 0604), 0);
    const ino_t inode = Inode(target);
    fs::create_symlink(target, Path("inst/a.pwl"));
    fs::create_symlink("a.pwl", Path("inst/b.pwl")); // a link to the link

    SaveDocList(Some(), Path("inst"), "b.pwl");
    EXPECT_EQ(ReadBytes(target), Bytes(Some()) + Pattern(9000).substr(ListFileSize));
    CreateDocListFile(Filled(0), Path("inst"), "a.pwl");
    EXPECT_EQ(ReadBytes(target), Bytes(Filled(0)));
    EXPECT_EQ(Inode(target), inode);
    EXPECT_EQ(Mode(target), 0604u);
    EXPECT_EQ(fs::read_symlink(Path("inst/a.pwl")), target);
    EXPECT_EQ(Entries(Path("inst")), (std::vector<std::string>{"a.pwl", "b.pwl"}));
    EXPECT_EQ(Entries(Path("disk")), std::vector<std::string>{"real.pwl"});
}

// Links that lead in a circle end at the bound on links in a row, as the kernel's own
// look-up does: the file's error at once, never a start that hangs.
TEST_F(FileRules, ALinkLoopIsTheFileErrorAtOnce) {
    fs::create_symlink("b.pwl", Path("a.pwl"));
    fs::create_symlink("a.pwl", Path("b.pwl"));
    fs::create_symlink("a.pwl", Path("Config.pwk"));
    const std::string config = Path("Config.pwk");
    const struct {
        const char* what;
        std::function<void()> run;
        std::string text;
    } cases[] = {
        {"loading the list",
         [&] {
             TDocList list = Filled(0xAB);
             LoadDocList(list, dir, "a.pwl", Access::ReadOnly);
         },
         OpenText(Path("a.pwl"))},
        {"saving the list", [&] { SaveDocList(Some(), dir, "a.pwl"); }, OpenText(Path("a.pwl"))},
        {"reading the settings", [&] { ReadConfig(config, {}); }, IoText(config)},
        {"writing the settings", [&] { WriteConfig(config, {"a.pwl"}, "", {}); }, IoText(config)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        testsupport::HangGuard guard;
        ExpectFileError(c.run, std::errc::too_many_symbolic_link_levels, c.text);
    }
    EXPECT_EQ(Entries(dir), (std::vector<std::string>{"Config.pwk", "a.pwl", "b.pwl"}));
}

// A link is followed when it is the running user's or the folder owner's; a link that
// someone else put in the folder reads and writes nothing.
TEST_F(FileRules, LinksOfOthersAreRefused) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root can make links that belong to other users";
    const uid_t nobody = 65534;
    struct Case {
        const char* what;
        uid_t folderOwner, linkOwner;
        bool followed;
    };
    // In another user's folder only the reads (0 and 3) go through the folder owner's link.
    const Case cases[] = {
        {"the user's own link", 0, 0, true},
        {"the folder owner's link", nobody, nobody, true},
        {"another user's link", 0, nobody, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string inst = Path("inst"), target = Path("target");
        fs::remove_all(inst);
        fs::create_directory(inst);
        ASSERT_EQ(::chown(inst.c_str(), c.folderOwner, c.folderOwner), 0);
        WriteBytes(target, "root:x:0:0:root:/root:/bin/bash\n");
        for (const char* name : {"a.pwl", "Config.pwk"}) {
            const std::string link = inst + "/" + name;
            fs::create_symlink(target, link);
            ASSERT_EQ(::lchown(link.c_str(), c.linkOwner, c.linkOwner), 0);
        }
        const std::string config = inst + "/Config.pwk";
        std::vector<std::function<void()>> operations = {
            [&] {
                TDocList list = Filled(0xAB);
                LoadDocList(list, inst, "a.pwl", Access::ReadOnly);
            },
            [&] { SaveDocList(Some(), inst, "a.pwl"); },
            [&] { CreateDocListFile(Some(), inst, "a.pwl"); },
            [&] { ReadConfig(config, {}); },
            [&] { WriteConfig(config, {"a.pwl"}, "", {}); },
            [&] { CreateDefaultConfig(config); },
        };
        for (std::size_t i = 0; i < operations.size(); ++i) {
            SCOPED_TRACE(i);
            if (c.followed && (c.folderOwner == 0 || i == 0 || i == 3)) {
                EXPECT_NO_THROW(operations[i]());
            } else if (c.followed) {
                try {
                    operations[i]();
                    ADD_FAILURE() << "written into another user's folder";
                } catch (const std::system_error& e) {
                    EXPECT_TRUE(std::string(e.what()).find("フォルダー \"" + inst +
                                                           "\" は他のユーザーのものです") !=
                                std::string::npos)
                        << e.what();
                }
                EXPECT_EQ(ReadBytes(target), "root:x:0:0:root:/root:/bin/bash\n");
            } else {
                const std::string text =
                    i < 3 ? (i == 2 ? CreateText(inst + "/a.pwl") : OpenText(inst + "/a.pwl"))
                          : IoText(config);
                ExpectFileError(operations[i], std::errc::permission_denied, text);
                EXPECT_EQ(ReadBytes(target), "root:x:0:0:root:/root:/bin/bash\n");
            }
        }
        EXPECT_EQ(Entries(inst), (std::vector<std::string>{"Config.pwk", "a.pwl"}));
        EXPECT_TRUE(fs::is_symlink(inst + "/a.pwl"));
        EXPECT_TRUE(fs::is_symlink(config));
    }
}

} // namespace
