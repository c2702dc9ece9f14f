// A list file that cannot be read or written, met by the commands of the main
// window: each reports the file error, and nothing on disk changes.
#include "tests/faults/FaultWindow.h"
#include "tests/support/Messages.h"

#include <cerrno>
#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace faults {
namespace {

namespace fs = std::filesystem;

// How the file is broken before the command runs. Missing and Folder both leave no regular file at
// the name, and Add and Revise treat these two alike, while Delete and Switch tell them apart by
// ENOENT and EISDIR.
enum class Fault { ReadOnly, Missing, Folder, Locked };
enum class Command { Add, Revise, Delete, Switch };

// One fault met by one command. The expected messages come from a function instead of a stored
// value, because the path they quote lies in the test's own folder and is known once the test
// runs.
struct Case {
    const char* title;
    Fault fault;
    Command command;
    // What is shown, given the path of the faulty file.
    std::vector<Shown> (*shown)(const std::string& path);
};

void PrintTo(const Case& c, std::ostream* out) { *out << c.title; }

// Builds the messages in the order they must appear. Delete asks before it opens the file, so with
// deleting set the question comes first: OpenFails(p, EACCES, true) gives the confirmation, then
// the error. The other commands give the error alone.
std::vector<Shown> OpenFails(const std::string& path, int err, bool deleting) {
    std::vector<Shown> shown;
    if (deleting)
        shown.emplace_back(Kind::Confirm, messages::DeleteQuestion(1));
    shown.emplace_back(Kind::Error, OpenError(path, err));
    return shown;
}

// Four faults times four commands, 16 cases in all. A new Fault or Command value needs its rows
// here as well as its branch in the test body, since the table is not generated from the enums.
const Case Cases[] = {
    {"ReadOnlyAdd", Fault::ReadOnly, Command::Add,
     [](const std::string& p) { return OpenFails(p, EACCES, false); }},
    {"ReadOnlyRevise", Fault::ReadOnly, Command::Revise,
     [](const std::string& p) { return OpenFails(p, EACCES, false); }},
    {"ReadOnlyDelete", Fault::ReadOnly, Command::Delete,
     [](const std::string& p) { return OpenFails(p, EACCES, true); }},
    {"ReadOnlySwitch", Fault::ReadOnly, Command::Switch,
     [](const std::string& p) { return OpenFails(p, EACCES, false); }},

    {"MissingAdd", Fault::Missing, Command::Add,
     [](const std::string&) {
         // The question is the whole expectation. No error may follow it, and the folder must
         // still match its snapshot, so no list may appear on disk.
         return std::vector<Shown>{{Kind::Confirm, messages::AskCreate}};
     }},
    {"MissingRevise", Fault::Missing, Command::Revise,
     [](const std::string&) {
         return std::vector<Shown>{{Kind::Message, messages::ReviseNoList}};
     }},
    {"MissingDelete", Fault::Missing, Command::Delete,
     [](const std::string& p) { return OpenFails(p, ENOENT, true); }},
    {"MissingSwitch", Fault::Missing, Command::Switch,
     [](const std::string& p) { return OpenFails(p, ENOENT, false); }},

    {"FolderAdd", Fault::Folder, Command::Add,
     [](const std::string&) {
         // A folder at the list's name counts as no list for Add, so this row equals MissingAdd;
         // EISDIR is expected from Delete and Switch alone.
         return std::vector<Shown>{{Kind::Confirm, messages::AskCreate}};
     }},
    {"FolderRevise", Fault::Folder, Command::Revise,
     [](const std::string&) {
         return std::vector<Shown>{{Kind::Message, messages::ReviseNoList}};
     }},
    {"FolderDelete", Fault::Folder, Command::Delete,
     [](const std::string& p) { return OpenFails(p, EISDIR, true); }},
    {"FolderSwitch", Fault::Folder, Command::Switch,
     [](const std::string& p) { return OpenFails(p, EISDIR, false); }},

    {"LockedAdd", Fault::Locked, Command::Add,
     [](const std::string& p) { return OpenFails(p, EWOULDBLOCK, false); }},
    {"LockedRevise", Fault::Locked, Command::Revise,
     [](const std::string& p) { return OpenFails(p, EWOULDBLOCK, false); }},
    {"LockedDelete", Fault::Locked, Command::Delete,
     [](const std::string& p) { return OpenFails(p, EWOULDBLOCK, true); }},
    {"LockedSwitch", Fault::Locked, Command::Switch,
     [](const std::string& p) { return OpenFails(p, EWOULDBLOCK, false); }},
};

class ListFileFault : public FaultWindowTest, public ::testing::WithParamInterface<Case> {};

// The lists are loaded while they are still sound and the fault comes afterwards, so the window
// meets a file that went bad during the run, not at the start.
TEST_P(ListFileFault, IsReportedAndChangesNothingOnDisk) {
    StartWithTwoLists();
    const Case& c = GetParam();
    // The list in use for the commands that save; the other one for switching to it.
    const std::string name = c.command == Command::Switch ? "b.pwl" : "a.pwl";
    const std::string path = PathOf(name);
    switch (c.fault) {
    case Fault::ReadOnly:
        ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
        break;
    case Fault::Missing:
        ASSERT_TRUE(fs::remove(path));
        break;
    case Fault::Folder:
        ASSERT_TRUE(fs::remove(path));
        ASSERT_TRUE(fs::create_directory(path));
        break;
    case Fault::Locked:
        // Takes the bare file name, not the path. The lock is held elsewhere, so the commands are
        // refused with EWOULDBLOCK instead of waiting for it.
        LockFromAnotherProcess(name);
        break;
    }
    // Taken after the fault is in place: the changed mode, the removed file or the new folder
    // belongs to the expected state and does not count as a change.
    const FolderState before = Snapshot(dir);

    switch (c.command) {
    case Command::Add:
        Add();
        break;
    case Command::Revise:
        Revise();
        break;
    case Command::Delete:
        Delete();
        break;
    case Command::Switch:
        Switch("b.pwl");
        break;
    }

    ExpectShown(c.shown(path));
    const FolderState after = Snapshot(dir);
    EXPECT_EQ(after, before) << "before:\n" << Describe(before) << "after:\n" << Describe(after);
}

// With an empty prefix the titles become the last part of the test names, as in ".../ReadOnlyAdd".
// They must therefore be unique and hold just letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(, ListFileFault, ::testing::ValuesIn(Cases),
                         [](const auto& info) { return std::string(info.param.title); });

// Writes to a full disk fail with "no space": a list file that is a link to a device
// that is always full. The link, the device and the system's /dev/full stay as they are.
class FullDeviceFault : public FaultWindowTest {
protected:
    void SetUp() override {
        FaultWindowTest::SetUp();
        ASSERT_TRUE(fs::create_directory(PathOf("dev")));
        device = FullDevice(PathOf("dev"));
        if (device.empty())
            GTEST_SKIP() << "no device that is always full: /dev/full is missing, or root "
                            "cannot make a device node here";
        ASSERT_TRUE(IsCharDevice(device));
        StartWithTwoLists();
    }
    // Runs even when SetUp skipped the test, and then device is empty, so the check on it is
    // conditional. Both devices are checked before the base class clears up.
    void TearDown() override {
        if (!device.empty()) {
            EXPECT_TRUE(IsCharDevice(device)) << device;
        }
        EXPECT_TRUE(IsCharDevice("/dev/full")) << "the system's /dev/full was replaced";
        FaultWindowTest::TearDown();
    }
    // Puts a link where the file was. A failed removal is ignored because a name that is still
    // taken makes create_symlink throw anyway.
    void LinkToDevice(const std::string& name) {
        std::error_code ignored;
        fs::remove(PathOf(name), ignored);
        fs::create_symlink(device, PathOf(name));
    }
    std::string device;
};

// One after the other: each stops at the write, and the next one tries again.
TEST_F(FullDeviceFault, EveryChangeToTheListInUse) {
    LinkToDevice("a.pwl");
    // As if the list had been read there, so that each write is tried and fails.
    store::TDocList scratch{};
    main->State.CurrentListStamp =
        store::LoadDocList(scratch, dir, "a.pwl", store::Access::ReadWrite);
    const FolderState before = Snapshot(dir);
    // The error must name the list as the user knows it, a.pwl, and not the device behind the
    // link.
    const QString full = IoError(PathOf("a.pwl"), ENOSPC);
    const struct {
        const char* what;
        std::function<void()> command;
        std::vector<Shown> shown;
    } cases[] = {
        {"add", [this] { Add(); }, {{Kind::Error, full}}},
        {"revise", [this] { Revise(); }, {{Kind::Error, full}}},
        {"delete",
         [this] { Delete(); },
         {{Kind::Confirm, messages::DeleteQuestion(1)}, {Kind::Error, full}}},
    };
    // The messages are cleared before each command, or those of the command before would count
    // again. The snapshot is compared after each one too, so a change on disk is pinned to the
    // command that made it.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ClearMessages();
        c.command();
        ExpectShown(c.shown);
        EXPECT_EQ(Snapshot(dir), before);
    }
}

TEST_F(FullDeviceFault, SavingTheSettings) {
    LinkToDevice("Config.pwk");
    const FolderState before = Snapshot(dir);
    SaveSettings();
    ExpectShown({{Kind::Error, IoError(PathOf("Config.pwk"), ENOSPC)}});
    EXPECT_EQ(Snapshot(dir), before);
}

} // namespace
} // namespace faults
