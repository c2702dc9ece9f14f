// Which files the program takes as lists and settings: only names ending in ".pwl" are
// lists, and a symbolic link is followed only when its owner is the user or the
// folder's owner. What is refused is neither read nor written, then or later.
#include "store/Config.h"
#include "tests/faults/FaultWindow.h"

#include <QComboBox>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <ostream>
#include <string>
#include <unistd.h>

namespace faults {
namespace {

namespace fs = std::filesystem;

const std::string Passwd = "root:x:0:0:root:/root:/bin/bash\n";
constexpr uid_t Nobody = 65534;

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class FileRulesTest : public FaultWindowTest {
protected:
    void WriteSettings(const std::vector<std::string>& names, const std::string& defaultName) {
        store::CreateDefaultConfig(PathOf("Config.pwk"));
        store::WriteConfig(PathOf("Config.pwk"), names, defaultName, {});
    }
    void ExpectUnchanged(const FolderState& before) const {
        const FolderState after = Snapshot(dir);
        EXPECT_EQ(after, before) << "before:\n"
                                 << Describe(before) << "after:\n"
                                 << Describe(after);
    }
};

struct NameCase {
    const char* title;
    const char* name;
    bool picked; // from the list-name box; otherwise the default list
};
void PrintTo(const NameCase& c, std::ostream* out) { *out << c.title; }

class NotAList : public FileRulesTest, public ::testing::WithParamInterface<NameCase> {};

// Files of the installation folder that are not lists, named as the default list or
// picked from the registered lists: the file-open error, and no later command writes them.
TEST_P(NotAList, GetsTheFileOpenErrorAndIsNeverWritten) {
    const NameCase& c = GetParam();
    WriteList("a.pwl", uitest::Regs(2));
    PutShutter();
    WriteFile("PAGEWARDEN.HLP", "<html><body>help</body></html>");
    WriteFile("papyrell", std::string("\x7F"
                                      "ELF\x02\x01\x01",
                                      7) +
                              std::string(9000, 'x'));
    WriteSettings({"a.pwl", c.name}, c.picked ? "a.pwl" : c.name);
    const FolderState before = Snapshot(dir);

    Start();
    if (c.picked) {
        ASSERT_EQ(Texts(), QStringList{});
        Switch(c.name);
    }
    ExpectShown({{Kind::Error, OpenError(PathOf(c.name), EINVAL)}});
    ClearMessages();
    Add();
    Revise();
    ExpectUnchanged(before);
}

const NameCase NameCases[] = {
    {"ConfigAsDefault", "Config.pwk", false},   {"ShutterAsDefault", "Shutter.wav", false},
    {"HelpAsDefault", "PAGEWARDEN.HLP", false}, {"ProgramAsDefault", "papyrell", false},
    {"ConfigPicked", "Config.pwk", true},       {"ShutterPicked", "Shutter.wav", true},
    {"ProgramPicked", "papyrell", true},
};
INSTANTIATE_TEST_SUITE_P(, NotAList, ::testing::ValuesIn(NameCases),
                         [](const auto& info) { return std::string(info.param.title); });

struct LinkCase {
    const char* title;
    const char* link; // "a.pwl" or "Config.pwk"
    uid_t folderOwner, linkOwner;
    bool followed;
    bool written; // a followed link is written through only in the user's own folder
};
void PrintTo(const LinkCase& c, std::ostream* out) { *out << c.title; }

class LinkInFolder : public FileRulesTest, public ::testing::WithParamInterface<LinkCase> {
protected:
    void TearDown() override {
        FileRulesTest::TearDown();
        std::error_code ignored;
        fs::remove_all(outside, ignored);
    }
    std::string outside;
};

// A link in the folder to a file outside it: followed when it is the running user's or
// the folder owner's, refused with the file error otherwise, for a list as for Config.pwk.
// A refused target (a copy of /etc/passwd, or settings) is neither read nor written; a
// followed one is written in place, and no temporary file appears anywhere, but only in
// the user's own folder: in another user's, nothing is written at all.
TEST_P(LinkInFolder, IsFollowedOnlyByTheRuleForSharedFolders) {
    const LinkCase& c = GetParam();
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root can make links that belong to another user";
    outside = dir + "-outside";
    fs::create_directory(outside);
    const std::string target = outside + "/target";
    const bool listLink = std::string(c.link) == "a.pwl";
    if (listLink) {
        WriteSettings({"a.pwl"}, "a.pwl");
        if (c.followed)
            WriteList("target", uitest::Regs(2));
        else
            WriteFile("target", Passwd);
        fs::rename(PathOf("target"), target);
    } else {
        WriteList("a.pwl", uitest::Regs(2));
        store::CreateDefaultConfig(target);
        store::WriteConfig(target, {"a.pwl"}, "a.pwl", {});
    }
    const std::string before = ReadAll(target);
    fs::create_symlink(target, PathOf(c.link));
    ASSERT_EQ(::lchown(PathOf(c.link).c_str(), c.linkOwner, c.linkOwner), 0);
    ASSERT_EQ(::chown(dir.c_str(), c.folderOwner, c.folderOwner), 0);
    PutShutter();
    const FolderState folderBefore = Snapshot(dir);

    Start();
    if (c.followed) {
        ExpectShown({});
        EXPECT_EQ(main->State.CurrentListName, "a.pwl");
        EXPECT_EQ(main->State.DocCount, 2);
    } else {
        ExpectShown({{Kind::Error, listLink ? OpenError(PathOf("a.pwl"), EACCES)
                                            : IoError(PathOf("Config.pwk"), EACCES)}});
    }
    ClearMessages();
    if (listLink)
        Add();
    else
        SaveSettings();

    if (c.followed && !c.written) {
        ASSERT_FALSE(platform.messages.empty());
        EXPECT_TRUE(platform.Last().text.contains(QStringLiteral("フォルダー \"") +
                                                  QString::fromStdString(dir) +
                                                  QStringLiteral("\" は他のユーザーのものです")))
            << platform.Last().text.toStdString();
        EXPECT_EQ(ReadAll(target), before);
    } else if (c.followed && listLink) {
        EXPECT_EQ(main->State.DocCount, 3);
        EXPECT_EQ(ReadAll(target),
                  std::string(reinterpret_cast<const char*>(main->State.DocList.data()),
                              store::ListFileSize));
    } else if (c.followed) {
        EXPECT_EQ(ReadAll(target).size(), before.size()) << "the settings rewritten in place";
    } else {
        EXPECT_EQ(ReadAll(target), before);
    }
    EXPECT_TRUE(fs::is_symlink(PathOf(c.link)));
    EXPECT_EQ(std::distance(fs::directory_iterator(outside), fs::directory_iterator()), 1);
    ExpectUnchanged(folderBefore);
}

const LinkCase LinkCases[] = {
    {"OwnListLink", "a.pwl", 0, 0, true, true},
    {"FolderOwnersListLink", "a.pwl", Nobody, Nobody, true, false},
    {"OtherUsersListLink", "a.pwl", 0, Nobody, false, false},
    {"OwnConfigLink", "Config.pwk", 0, 0, true, true},
    {"FolderOwnersConfigLink", "Config.pwk", Nobody, Nobody, true, false},
    {"OtherUsersConfigLink", "Config.pwk", 0, Nobody, false, false},
};
INSTANTIATE_TEST_SUITE_P(, LinkInFolder, ::testing::ValuesIn(LinkCases),
                         [](const auto& info) { return std::string(info.param.title); });

} // namespace
} // namespace faults
