// A list file given on the command line or handed over by a later start: one of the data
// folder opens as the open dialog opens it; one from elsewhere is copied in, on the
// user's word, under a name no list of the folder has; what is no list is refused, and
// the window stays as it was after every refusal.
#include "store/Cp932.h"
#include "tests/store/FailingFsync.h"
#include "tests/support/TestFiles.h"
#include "tests/support/UiFixture.h"

#include <QDir>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using platform::Answer;
using platform::TestPlatform;
using uitest::Reg;

// Ours holds two registrations and Theirs three, so a total of 3 and an entry panel at number 3
// show that the other list was opened.
const std::vector<Reg> Ours = uitest::Regs(2);
// The last registration is the one the entry panel is expected to show after opening, hence the
// comparisons with Theirs[2]. Its fourth field is empty, so text left over from the list shown
// before would be noticed there.
const std::vector<Reg> Theirs = {{"議事録.doc", "C:\\会議", "議事録", "四月"},
                                 {"予定.xls", "C:\\会議", "予定", "五月"},
                                 {"名簿.xls", "C:\\会議", "名簿", ""}};

QString Question(const std::string& path) {
    return QStringLiteral("この資料リストを データ フォルダーに取り込みますか?\r\n\r\n") +
           QString::fromStdString(path);
}

class GivenList : public uitest::UiTest {
protected:
    // The base class goes first because the path of away is built on dir. Start() is left to each
    // test, so that a test can put further files in place before the window reads the folder.
    void SetUp() override {
        UiTest::SetUp();
        away = dir + "/usb";
        ASSERT_EQ(::mkdir(away.c_str(), 0755), 0);
        PutShutter();
        WriteList("ours.pwl", Ours);
    }
    // A list from the Windows program, with bytes behind its 25 slots.
    std::string Offered(const std::string& name) {
        // The length 6 counts the two control bytes and the four letters. A copy made by writing
        // the list out again from its slots would lose this tail, so comparing with the returned
        // bytes proves that the file was copied whole.
        const std::string bytes = Image(Theirs) + std::string("\x01\x02tail", 6);
        storetest::WriteBytes(away + "/" + name, bytes);
        return bytes;
    }
    void Give(const std::string& path) { main->OpenGivenFile(path); }

    // What the user sees and what the next command would write.
    struct Seen {
        // Held in CP932 as the window keeps it, not in UTF-8; the two differ for a Japanese name.
        std::string listName;
        // The raw bytes of the whole list in memory, so that a change in a slot the window does
        // not display is noticed too.
        std::string docList;
        QString total, listBox;
        QStringList entry;
        int rows;
        // Compares member by member, so a field added to Seen is checked after every refusal
        // without touching the tests.
        bool operator==(const Seen&) const = default;
    };
    // The values are given by position and must stay in the order in which Seen declares its
    // fields.
    Seen Now() const {
        return {main->State.CurrentListName,
                std::string(reinterpret_cast<const char*>(main->State.DocList.data()),
                            store::ListFileSize),
                Total(),
                Find<QComboBox>("cmbListName")->currentText(),
                uitest::EntryPanel(*main),
                main->FRowCount};
    }
    // Whole listings are compared, so a leftover temporary file fails a test as surely as an
    // unwanted copy. The folder usb is among the names, since it lies inside the data folder.
    std::vector<std::string> DataFolder() const { return storetest::Entries(dir); }

    // Although a subfolder of the data folder, it counts as elsewhere: a list directly in it has
    // to be imported.
    std::string away;
};

TEST_F(GivenList, AListOfTheDataFolderOpensAsTheOpenDialogOpensIt) {
    WriteList("theirs.pwl", Theirs);
    // The link lies elsewhere but leads to a list of the data folder, so it must open that list
    // under its own name and import nothing called link.pwl.
    ASSERT_EQ(::symlink(PathOf("theirs.pwl").c_str(), (away + "/link.pwl").c_str()), 0);
    Start();
    const std::string list = ReadFile("theirs.pwl");
    for (const std::string& path : {PathOf("theirs.pwl"), away + "/link.pwl"}) {
        SCOPED_TRACE(path);
        // Going back to ours.pwl makes each pass a real change of list; without it the second path
        // would find theirs.pwl already open and prove nothing.
        Give(PathOf("ours.pwl"));
        ClearMessages();
        Give(path);
        EXPECT_EQ(main->State.CurrentListName, "theirs.pwl");
        EXPECT_EQ(Find<QComboBox>("cmbListName")->currentText(), QStringLiteral("theirs.pwl"));
        EXPECT_EQ(Total(), QStringLiteral("データ総数: 3"));
        EXPECT_EQ(main->FRowCount, 3);
        EXPECT_EQ(uitest::EntryPanel(*main), uitest::EntryPanel(3, Theirs[2]));
        EXPECT_EQ(Texts(), QStringList{}) << "nothing to ask of a list already there";
    }
    EXPECT_EQ(ReadFile("theirs.pwl"), list);
    EXPECT_EQ(DataFolder(), (std::vector<std::string>{"Config.pwk", "Shutter.wav", "ours.pwl",
                                                      "theirs.pwl", "usb"}));
}

TEST_F(GivenList, AListFromElsewhereIsCopiedByteForByteOnTheUsersWordAndOpened) {
    Start();
    const std::string from = away + "/会議 2019.pwl";
    const std::string bytes = Offered("会議 2019.pwl");
    // The source is made read-only, as the import needs no more than to read it.
    ASSERT_EQ(::chmod(from.c_str(), 0444), 0);
    struct stat before {};
    ASSERT_EQ(::stat(from.c_str(), &before), 0);

    // First round: the user cancels, and neither the folder nor the window may change. The second
    // round gives the same file again and accepts.
    const Seen shown = Now();
    platform.answers.push_back(Answer::Cancel);
    Give(from);
    EXPECT_EQ(Texts(), QStringList{Question(from)});
    EXPECT_EQ(platform.Last().kind, TestPlatform::Kind::Confirm);
    EXPECT_EQ(platform.Last().topLeft, main->MessagePoint());
    EXPECT_FALSE(Exists("会議 2019.pwl"));
    EXPECT_EQ(Now(), shown);

    ClearMessages();
    platform.answers.push_back(Answer::Ok);
    Give(from);
    EXPECT_EQ(Texts(), QStringList{Question(from)});
    EXPECT_EQ(ReadFile("会議 2019.pwl"), bytes);
    EXPECT_EQ(main->State.CurrentListName, cp932::FromUtf8("会議 2019.pwl").value());
    EXPECT_EQ(Total(), QStringLiteral("データ総数: 3"));
    EXPECT_EQ(uitest::EntryPanel(*main), uitest::EntryPanel(3, Theirs[2]));

    struct stat after {};
    ASSERT_EQ(::stat(from.c_str(), &after), 0);
    EXPECT_EQ(storetest::ReadBytes(from), bytes);
    // An unchanged time and inode show that the source was neither written to nor replaced by a
    // new file of the same content.
    EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
    EXPECT_EQ(after.st_ino, before.st_ino);
}

TEST_F(GivenList, ATakenNameIsNeverReplacedTheSaveDialogAsksForAnother) {
    Start();
    const std::string ours = ReadFile("ours.pwl");
    const std::string bytes = Offered("ours.pwl");
    const Seen shown = Now();

    // Cancelled: nothing is written.
    platform.answers.push_back(Answer::Ok);
    uitest::UiTest::ModalRun run =
        RunModal([&] { Give(away + "/ours.pwl"); },
                 [](QDialog* d) {
                     EXPECT_EQ(d->windowTitle(), QStringLiteral("資料リストを取り込む"));
                     EXPECT_EQ(uitest::FindIn<QLineEdit>(*d, "edtSaveAs")->text(),
                               QStringLiteral("ours.pwl"));
                     // The import was already agreed to in the question, yet leaving the name
                     // dialog must still drop it entirely.
                     d->reject();
                 });
    EXPECT_TRUE(run.shown);
    EXPECT_EQ(ReadFile("ours.pwl"), ours);
    EXPECT_EQ(Now(), shown);
    EXPECT_EQ(DataFolder(),
              (std::vector<std::string>{"Config.pwk", "Shutter.wav", "ours.pwl", "usb"}));

    // The name as offered is refused; another one takes the copy.
    WriteList("other.pwl", Ours);
    ClearMessages();
    platform.answers.push_back(Answer::Ok);
    run = RunModal([&] { Give(away + "/ours.pwl"); },
                   [](QDialog* d) {
                       // Three tries in the same dialog, which stays open after a refusal:
                       // ours.pwl is the list in use, other.pwl exists in the folder, and copy.pwl
                       // is free. The first two give the two messages expected below, in this
                       // order.
                       uitest::Click(d, "btnSaveOK");
                       uitest::SaveUnder("other.pwl")(d);
                       uitest::SaveUnder("copy.pwl")(d);
                   });
    EXPECT_EQ(run.result, 1); // OK
    EXPECT_EQ(Texts(), (QStringList{Question(away + "/ours.pwl"),
                                    QStringLiteral("使用中のリスト名と同じです."),
                                    QStringLiteral("同名のリストが既に存在しています.")}));
    EXPECT_EQ(ReadFile("ours.pwl"), ours);
    EXPECT_EQ(ReadFile("copy.pwl"), bytes);
    EXPECT_EQ(main->State.CurrentListName, "copy.pwl");
}

TEST_F(GivenList, AListMadeElsewhereWhileTheCopyIsWrittenStaysAndAnotherNameIsAsked) {
    Start();
    const std::string bytes = Offered("new.pwl");
    // Made from Ours, so its content differs from the offered file and the checks can tell which
    // of the two ended up under new.pwl.
    const std::string theirs = Image(Ours);
    platform.answers.push_back(Answer::Ok);
    std::optional<storetest::BeforeNextFsync> meanwhile;
    // The name new.pwl is still free when the import begins and gets taken only as the copy is
    // being flushed, so a check made beforehand cannot catch it.
    meanwhile.emplace([&] { WriteFile("new.pwl", theirs); });
    const auto run = RunModal([&] { Give(away + "/new.pwl"); },
                              [](QDialog* d) {
                                  EXPECT_EQ(uitest::FindIn<QLineEdit>(*d, "edtSaveAs")->text(),
                                            QStringLiteral("new.pwl"));
                                  uitest::SaveUnder("other.pwl")(d);
                              });
    meanwhile.reset();
    EXPECT_TRUE(run.shown) << "no other name was asked for";
    EXPECT_EQ(ReadFile("new.pwl"), theirs);
    EXPECT_EQ(ReadFile("other.pwl"), bytes);
    EXPECT_EQ(main->State.CurrentListName, "other.pwl");
    EXPECT_EQ(DataFolder(), (std::vector<std::string>{"Config.pwk", "Shutter.wav", "new.pwl",
                                                      "other.pwl", "ours.pwl", "usb"}));
}

TEST_F(GivenList, ANameNoListMayHaveIsAskedFor) {
    Start();
    // No list in the folder has this name, so the dialog appears because of the name itself; the
    // same name in small letters is accepted.
    const std::string bytes = Offered("LIST.PWL");
    platform.answers.push_back(Answer::Ok);
    const auto run = RunModal([&] { Give(away + "/LIST.PWL"); },
                              [](QDialog* d) {
                                  EXPECT_EQ(uitest::FindIn<QLineEdit>(*d, "edtSaveAs")->text(),
                                            QStringLiteral("LIST.PWL"));
                                  uitest::SaveUnder("list.pwl")(d);
                              });
    EXPECT_TRUE(run.shown);
    EXPECT_EQ(ReadFile("list.pwl"), bytes);
    EXPECT_FALSE(Exists("LIST.PWL"));
}

TEST_F(GivenList, WhatIsNoListIsToldAndTheWindowStaysAsItWas) {
    // One byte less than a list needs, 8099 of 8100, to test the limit exactly.
    storetest::WriteBytes(away + "/short.pwl", Image(Theirs).substr(0, store::ListFileSize - 1));
    ASSERT_EQ(::mkdir((away + "/folder.pwl").c_str(), 0755), 0);
    // Opening a pipe for reading normally blocks until a writer comes, so an import that did not
    // look at the file type first could hang here.
    ASSERT_EQ(::mkfifo((away + "/fifo.pwl").c_str(), 0644), 0);
    Offered("held.pwl");
    // The file is a good list, leaving the lock as the sole reason to refuse it. The lock has to
    // last through the loop below.
    const storetest::HeldLock writer(away + "/held.pwl", LOCK_EX);
    Start();
    const Seen shown = Now();
    const std::vector<std::string> files = DataFolder();
    const struct {
        const char* name;
        QString reason;
    } cases[] = {
        {"short.pwl",
         QStringLiteral("大きさが 8099 バイトで,資料リストの 8100 バイトに足りません")},
        {"folder.pwl", QStringLiteral("フォルダーです")},
        {"fifo.pwl", QStringLiteral("通常のファイルではありません")},
        {"held.pwl", QStringLiteral("読み取れません: 他のプログラムが使用中です")},
        {"missing.pwl", QStringLiteral("読み取れません: ファイルまたはフォルダが見つかりません")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ClearMessages();
        // If a question did come up, this answer would accept it and the copy would show in the
        // folder listing. It is cleared at the end of each pass so that none piles up for the
        // next.
        platform.answers.push_back(Answer::Ok); // were anything asked
        const std::string path = away + "/" + c.name;
        Give(path);
        EXPECT_EQ(Texts(), QStringList{QStringLiteral("次のファイルは資料リストとして開けません."
                                                      "\r\n\r\n") +
                                       QString::fromStdString(path) + QStringLiteral("\r\n(") +
                                       c.reason + QStringLiteral(")\r\n\r\n処理を中止します.")});
        EXPECT_EQ(platform.Last().kind, TestPlatform::Kind::Message);
        EXPECT_EQ(Now(), shown);
        EXPECT_EQ(DataFolder(), files);
        platform.answers.clear();
    }
}

TEST_F(GivenList, WhileADialogIsOpenTheFileWaitsForTheUser) {
    Start();
    Offered("theirs.pwl");
    const Seen shown = Now();
    const auto run = RunModal("OptionSetup1", [&](QDialog* d) {
        // The file is given from inside the running dialog, and the dialog is closed only
        // afterwards, so the refusal must come while it is still open.
        Give(away + "/theirs.pwl");
        d->reject();
    });
    EXPECT_TRUE(run.shown);
    // Stops the test here if there is no message, since front() on an empty list is undefined.
    ASSERT_EQ(Texts().size(), 1);
    EXPECT_TRUE(Texts().front().startsWith(QStringLiteral("ほかの画面が開いているため")));
    EXPECT_EQ(Now(), shown);
    EXPECT_FALSE(Exists("theirs.pwl"));
}

} // namespace
