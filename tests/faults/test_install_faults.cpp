// Config.pwk that cannot be rewritten, and an installation folder that nobody may
// write in: the settings, a new list and a change to a list are refused with the
// file error, and nothing on disk changes.
#include "tests/faults/FaultWindow.h"

#include <cerrno>
#include <filesystem>
#include <ostream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace faults {
namespace {

namespace fs = std::filesystem;

struct ConfigCase {
    const char* title;
    void (*prepare)(FaultWindowTest& test, const std::string& path);
    int err; // 0: nothing is shown
};

void PrintTo(const ConfigCase& c, std::ostream* out) { *out << c.title; }

class ConfigFault : public FaultWindowTest, public ::testing::WithParamInterface<ConfigCase> {};

TEST_P(ConfigFault, SavingTheSettingsReportsItAndChangesNothing) {
    StartWithTwoLists();
    const std::string path = PathOf("Config.pwk");
    GetParam().prepare(*this, path);
    const FolderState before = Snapshot(dir);
    SaveSettings();
    if (GetParam().err == 0)
        ExpectShown({});
    else
        ExpectShown({{Kind::Error, IoError(path, GetParam().err)}});
    const FolderState after = Snapshot(dir);
    EXPECT_EQ(after, before) << "before:\n" << Describe(before) << "after:\n" << Describe(after);
}

const ConfigCase ConfigCases[] = {
    {"ReplacedByAFolder",
     [](FaultWindowTest&, const std::string& path) {
         fs::remove(path);
         fs::create_directory(path);
     },
     EISDIR},
    {"ReplacedByAFolderWithAFileInIt",
     [](FaultWindowTest&, const std::string& path) {
         fs::remove(path);
         fs::create_directory(path);
         fs::create_directory(path + "/inside");
     },
     EISDIR},
    {"ReadOnly", [](FaultWindowTest&, const std::string& path) { ::chmod(path.c_str(), 0444); },
     EACCES},
    {"LockedByAnotherProcess",
     [](FaultWindowTest& test, const std::string&) { test.LockFromAnotherProcess("Config.pwk"); },
     EWOULDBLOCK},
    // The file vanished during the run: nothing is written and nothing is said.
    {"Deleted", [](FaultWindowTest&, const std::string& path) { fs::remove(path); }, 0},
};

INSTANTIATE_TEST_SUITE_P(, ConfigFault, ::testing::ValuesIn(ConfigCases),
                         [](const auto& info) { return std::string(info.param.title); });

// As root no permission bit stops a write, so as root each of these runs again as nobody.
class UnwritableInstallFolder : public FaultWindowTest {
protected:
    // True when the test is to run here; false when it ran as nobody in a child, or
    // cannot run at all.
    bool Prepare() {
        std::string skipReason;
        if (RanAsNobody(skipReason))
            return false;
        if (!skipReason.empty()) {
            Skip(skipReason);
            return false;
        }
        StartWithTwoLists();
        before = Snapshot(dir);
        return ::chmod(dir.c_str(), 0555) == 0;
    }
    void ExpectNothingChanged() {
        const FolderState after = Snapshot(dir);
        EXPECT_EQ(after, before) << "before:\n"
                                 << Describe(before) << "after:\n"
                                 << Describe(after);
    }
    void Skip(const std::string& why) { GTEST_SKIP() << why; }
    FolderState before;
};

TEST_F(UnwritableInstallFolder, SettingsAreNotSaved) {
    if (!Prepare())
        return;
    SaveSettings();
    ExpectShown({{Kind::Error, IoError(PathOf("Config.pwk"), EACCES)}});
    ExpectNothingChanged();
}

TEST_F(UnwritableInstallFolder, NoNewListIsMade) {
    if (!Prepare())
        return;
    SaveAsNewList("new.pwl");
    ExpectShown({{Kind::Error, CreateError(PathOf("new.pwl"), EACCES)}});
    ExpectNothingChanged();
}

// Even a list file that may be written is not changed in place: the new content could
// not take its place whole.
TEST_F(UnwritableInstallFolder, AListInItIsNotChanged) {
    if (!Prepare())
        return;
    Add();
    ExpectShown({{Kind::Error, IoError(PathOf("a.pwl"), EACCES)}});
    ExpectNothingChanged();
}

} // namespace
} // namespace faults
