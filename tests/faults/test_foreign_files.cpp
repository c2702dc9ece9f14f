// Files that are not what the program writes: a FIFO or a never-ending device where a
// list or Config.pwk should be, and a file that belongs to someone else.
#include "store/Config.h"
#include "store/DocList.h"
#include "store/FileIo.h"
#include "tests/faults/FaultWindow.h"
#include "tests/support/TestFiles.h"

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <iterator>
#include <string>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <system_error>
#include <unistd.h>

namespace faults {
namespace {

namespace fs = std::filesystem;

class TempFolder : public storetest::TempDirTest {};

// The error text of a store operation, or "" when it succeeded.
std::string ErrorOf(const std::function<void()>& operation) {
    try {
        operation();
    } catch (const std::system_error& e) {
        return e.what();
    }
    return "";
}

std::string Reason(const std::string& text, int err) {
    return text + ": " + store::io::FileCategory().message(err);
}

std::string Bytes(const store::TDocList& list) {
    return {reinterpret_cast<const char*>(list.data()), store::ListFileSize};
}

store::TDocList SomeList() {
    store::TDocList list{};
    store::FillDocSlot(list, 0, 1, "a.doc", "/home", "t", "m");
    return list;
}

// Every operation on a FIFO fails at once with the file error; none waits for a
// writer or reader that never comes, and none takes the FIFO's place.
TEST_F(TempFolder, AFifoIsNoListAndNoConfigurationFile) {
    ASSERT_EQ(::mkfifo(Path("a.pwl").c_str(), 0644), 0);
    ASSERT_EQ(::mkfifo(Path("Config.pwk").c_str(), 0644), 0);
    const std::string list = Path("a.pwl"), config = Path("Config.pwk");
    const std::string open = "ファイル \"" + list + "\" を開けません";
    const std::string create = "ファイル \"" + list + "\" を作成できません";
    const std::string io = "ファイル \"" + config + "\" の入出力エラー";

    struct Case {
        const char* what;
        std::function<void()> operation;
        std::string error;
    };
    store::TDocList loaded{};
    const Case cases[] = {
        {"load to read", [&] { store::LoadDocList(loaded, dir, "a.pwl", store::Access::ReadOnly); },
         Reason(open, EINVAL)},
        {"load to read and write",
         [&] { store::LoadDocList(loaded, dir, "a.pwl", store::Access::ReadWrite); },
         Reason(open, EINVAL)},
        {"save", [&] { store::SaveDocList(SomeList(), dir, "a.pwl"); }, Reason(open, EINVAL)},
        {"create", [&] { store::CreateDocListFile(SomeList(), dir, "a.pwl"); },
         Reason(create, EINVAL)},
        {"read the settings", [&] { store::ReadConfig(config, {}); }, Reason(io, EINVAL)},
        {"write the settings", [&] { store::WriteConfig(config, {"a.pwl"}, "", {}); },
         Reason(io, EINVAL)},
        {"make the settings", [&] { store::CreateDefaultConfig(config); }, Reason(io, EINVAL)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ErrorOf(c.operation), c.error) << c.what;
    for (const std::string& path : {list, config})
        EXPECT_TRUE(fs::is_fifo(fs::symlink_status(path))) << path;
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 2);
}

// A device that never ends: a list reads its 8100 bytes from it, but the settings,
// which are read to their end, refuse it instead of reading for ever.
TEST_F(TempFolder, ANeverEndingDeviceIsNoConfigurationFile) {
    std::string zero = "/dev/zero";
    if (::geteuid() == 0) {
        zero = Path("zero");
        ASSERT_EQ(::mknod(zero.c_str(), S_IFCHR | 0666, ::makedev(1, 5)), 0);
    }
    struct stat st {};
    if (::stat(zero.c_str(), &st) != 0 || !S_ISCHR(st.st_mode))
        GTEST_SKIP() << "no zero device";
    fs::create_symlink(zero, Path("Config.pwk"));
    fs::create_symlink(zero, Path("a.pwl"));

    EXPECT_EQ(ErrorOf([&] { store::ReadConfig(Path("Config.pwk"), {}); }),
              Reason("ファイル \"" + Path("Config.pwk") + "\" の入出力エラー", EINVAL));
    store::TDocList list = SomeList();
    store::LoadDocList(list, dir, "a.pwl", store::Access::ReadOnly);
    EXPECT_EQ(Bytes(list), std::string(store::ListFileSize, '\0'));
    EXPECT_TRUE(fs::is_symlink(Path("Config.pwk")));
    EXPECT_TRUE(fs::is_character_file(zero));
}

// Saving as root keeps the owner: a user's list stays the user's to save.
TEST_F(TempFolder, SavingKeepsTheOwnerAndTheGroup) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root can save over a file that belongs to another user";
    const uid_t nobody = 65534;
    const std::string list = Path("a.pwl"), config = Path("Config.pwk");
    store::CreateDocListFile(store::TDocList{}, dir, "a.pwl");
    store::CreateDefaultConfig(config);
    for (const std::string& path : {list, config}) {
        ASSERT_EQ(::chown(path.c_str(), nobody, nobody), 0);
        ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
    }
    store::SaveDocList(SomeList(), dir, "a.pwl");
    store::WriteConfig(config, {"a.pwl"}, "a.pwl", {});
    for (const std::string& path : {list, config}) {
        struct stat st {};
        ASSERT_EQ(::stat(path.c_str(), &st), 0);
        EXPECT_EQ(st.st_uid, nobody) << path;
        EXPECT_EQ(st.st_gid, nobody) << path;
        EXPECT_EQ(st.st_mode & 07777, 0640u) << path;
    }
    store::TDocList back{};
    store::LoadDocList(back, dir, "a.pwl", store::Access::ReadOnly);
    EXPECT_EQ(Bytes(back), Bytes(SomeList()));
}

// At start-up a FIFO stops the start with the file error instead of hanging it.
class ForeignFileAtStartUp : public FaultWindowTest {};

TEST_F(ForeignFileAtStartUp, AFifoAsTheOnlyList) {
    ASSERT_EQ(::mkfifo(PathOf("a.pwl").c_str(), 0644), 0);
    PutShutter();
    Start();
    ExpectShown({{Kind::Error, OpenError(PathOf("a.pwl"), EINVAL)}});
    EXPECT_TRUE(fs::is_fifo(fs::symlink_status(PathOf("a.pwl"))));
    EXPECT_EQ(main->State.DocCount, 0);
}

TEST_F(ForeignFileAtStartUp, AFifoAsConfigPwk) {
    ASSERT_EQ(::mkfifo(PathOf("Config.pwk").c_str(), 0644), 0);
    WriteList("a.pwl", {});
    Start();
    ExpectShown({{Kind::Error, IoError(PathOf("Config.pwk"), EINVAL)}});
    EXPECT_TRUE(fs::is_fifo(fs::symlink_status(PathOf("Config.pwk"))));
    EXPECT_TRUE(main->State.CurrentListName.empty());
}

} // namespace
} // namespace faults
