// Looking for a registered document that is missing, and revising the registrations
// found moved, one or all at once; checked on the list file's bytes.
#include "tests/support/Messages.h"
#include "tests/support/RecordLayout.h"
#include "tests/support/UiFixture.h"

#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QPointer>
#include <QTest>
#include <fcntl.h>
#include <filesystem>
#include <ostream>
#include <sys/file.h>
#include <unistd.h>

// Readable failure output.
static void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

namespace {

using platform::Answer;
using platform::TestPlatform;
using uitest::Reg;
using uitest::Sjis;

// Paths are put together here as UTF-8 std::string and turned into QString only where Qt or a
// message text needs one.
QString U(const std::string& utf8) { return QString::fromStdString(utf8); }

using testsupport::FolderAt;
using testsupport::kRecordSize;

// Folders as a list brought over from Windows holds them.
const std::vector<Reg> kWindowsList{
    {"報告.doc", "C:\\資料\\2019", "報告", "一"},
    {"議事録.doc", "C:\\資料\\2019", "議事録", "二"},
    {"図.doc", "C:\\資料\\2019\\春", "図", "三"},
    {"表.xls", "D:\\別", "表", "四"},
};

const QPoint kGap(47, 12); // inside a row, between its fields

// StartWith must run before the other checks: it fills list, from which Missing and
// ExpectNothingChanged work out what to expect. MoveDocsUnder only puts documents on disk and
// leaves the registrations pointing at their old folders, which is what makes them missing.
class RelocateTest : public uitest::UiTest {
protected:
    // The list after a revise of these slots' folders: only the length byte and the
    // value change.
    static std::string Revised(const std::vector<Reg>& regs,
                               const std::vector<std::pair<int, std::string>>& folders) {
        // Starts from the full image of the unrevised list, so that comparing it with the file
        // also shows a stray change in another field or slot.
        std::string image = Image(regs);
        for (const auto& [slot, folder] : folders) {
            // The length is counted in code page 932 bytes, not characters: 移動先 takes 6.
            const std::string bytes = Sjis(folder.c_str());
            // Slots count from 0 and lie back to back, so slot 2 has its folder field at 2 *
            // kRecordSize + FolderAt; the length byte stands there and the value begins one byte
            // later.
            const std::size_t at = slot * kRecordSize + FolderAt;
            image[at] = static_cast<char>(bytes.size());
            // As many bytes go out as come in, so the image keeps its size and later records do
            // not shift. Bytes of the field beyond the new value stay as Image wrote them, the
            // tail of a longer old folder included.
            image.replace(at + 1, bytes.size(), bytes);
        }
        return image;
    }

    // The documents of kWindowsList moved below base: base/2019/報告.doc and so on.
    void MoveDocsUnder(const std::string& base) {
        // Makes 2019 along the way. 表.xls, the fourth registration, is not put anywhere, so a
        // search below base can find three documents at most.
        std::filesystem::create_directories(base + "/2019/春");
        for (const char* name : {"/2019/報告.doc", "/2019/議事録.doc", "/2019/春/図.doc"})
            WriteBytes(base + name, "document");
    }
    void WriteBytes(const std::string& path, const std::string& bytes) {
        // WriteFile is given a name relative to dir, so the path must begin with dir; the substr
        // then drops it and the slash, leaving for instance 2019/報告.doc. A failed ASSERT leaves
        // only this helper, and the calling test runs on.
        ASSERT_EQ(path.rfind(dir, 0), 0u);
        WriteFile(path.substr(dir.size() + 1), bytes);
    }

    void StartWith(const std::vector<Reg>& regs) {
        // The window of the previous case goes first, so that whatever it still records while
        // closing is wiped with the rest.
        main.reset();
        uitest::ForgetRecords(platform);
        // Several cases share one platform. An answer, choice or folder left in a queue would be
        // handed to the next case's first question, and the logs are compared whole, so old
        // entries would fail it.
        platform.shellOpens.clear();
        platform.answers.clear();
        platform.choices.clear();
        platform.chosenFolders.clear();
        platform.folderDialogFolders.clear();
        platform.choiceButtons.clear();
        platform.busyTexts.clear();
        platform.busyContinues = 0;
        platform.busyCancelAt = 0;
        // The hooks capture variables of the case that set them and must not be called once that
        // case is over.
        platform.onBusy = nullptr;
        platform.onMessage = nullptr;
        list = regs;
        PutShutter();
        WriteList("資料.pwl", regs);
        Start();
        ASSERT_EQ(main->FRowCount, static_cast<int>(regs.size()));
        // Drops what the start itself showed, so that the tests can count texts from the first
        // question of their command.
        ClearMessages();
    }
    // What a window system delivers for a double-click; a revise rebuilds the rows,
    // and the release then goes to no row.
    void OpenRow(int row) {
        // QPointer turns null when the row is destroyed. A plain pointer would dangle after the
        // rebuild and the test for the release below could not tell.
        const QPointer<QWidget> panel = main->RowPanels[row];
        QTest::mouseClick(panel, Qt::LeftButton, {}, kGap);
        QTest::mouseDClick(panel, Qt::LeftButton, {}, kGap);
        if (panel)
            QTest::mouseRelease(panel, Qt::LeftButton, {}, kGap);
    }
    // Joins the folder just as the list holds it, backslashes included, with a slash: slot 0 of
    // kWindowsList gives C:\資料\2019/報告.doc.
    QString Missing(int slot) const { return U(list[slot].folder + "/" + list[slot].fileName); }
    // Errors are left out of the position check. The point is asked of the window now, so call
    // this while the window is still open.
    void ExpectAllAtPoint() const {
        for (const auto& record : platform.messages)
            if (record.kind != TestPlatform::Kind::Error) {
                EXPECT_EQ(record.topLeft, main->MessagePoint()) << record.text.toStdString();
            }
    }
    void ExpectNothingChanged() {
        EXPECT_EQ(ReadFile("資料.pwl"), Image(list));
        EXPECT_TRUE(platform.shellOpens.empty());
        EXPECT_EQ(Total(), QStringLiteral("データ総数: %1").arg(list.size()));
    }

    // The registrations as written at the start. A revise does not update it, so tests that expect
    // one compare the file with Revised instead.
    std::vector<Reg> list;
};

TEST_F(RelocateTest, FoundWithOthersRevisesThisOneOrAllInOneWriteAndOpensIt) {
    const std::string tree = dir + "/移動先/資料";
    // choice is the index of the button pressed, 0 for this document only and 1 for all; revised
    // lists the slots whose folder must then differ.
    const struct {
        const char* title;
        int choice;
        std::vector<int> revised;
    } cases[] = {{"this one", 0, {0}}, {"all", 1, {0, 1, 2}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        std::filesystem::remove_all(dir + "/移動先");
        MoveDocsUnder(tree);
        StartWith(kWindowsList);
        // The three queues are used up in the order of the dialogue: Ok to looking elsewhere, then
        // the folder, then the button.
        platform.answers = {Answer::Ok};
        platform.chosenFolders = {U(tree)};
        platform.choices = {c.choice};
        OpenRow(0);

        const QString found = U(tree + "/2019/報告.doc");
        // The message counts the other documents found, 2, while the button below counts all of
        // them, 3.
        EXPECT_EQ(Texts(), (QStringList{messages::AskLookElsewhere(Missing(0)),
                                        messages::FoundWithOthers(found, 2),
                                        messages::Revised(QStringLiteral("資料.pwl"))}));
        EXPECT_EQ(platform.messages[0].kind, TestPlatform::Kind::Confirm);
        EXPECT_EQ(platform.choiceButtons,
                  (std::vector<QStringList>{
                      {QStringLiteral("この資料だけ(&O)"), QStringLiteral("全部 (3 個)(&A)")}}));
        ExpectAllAtPoint();
        EXPECT_EQ(platform.folderDialogFolders, std::vector<QString>{QDir::homePath()});
        std::vector<std::pair<int, std::string>> folders;
        // The chosen folder takes the place of C:\資料: 2019 below it matches slots 0 and 1, and
        // 2019/春 matches slot 2. Slot 3 was on D: and keeps its folder in both cases.
        const std::string newFolders[] = {tree + "/2019", tree + "/2019", tree + "/2019/春"};
        for (int slot : c.revised)
            folders.emplace_back(slot, newFolders[slot]);
        EXPECT_EQ(ReadFile("資料.pwl"), Revised(kWindowsList, folders));
        // Even when all three are revised, only the document that was double-clicked is opened.
        EXPECT_EQ(platform.shellOpens, std::vector<QString>{found});
        EXPECT_EQ(main->FRowCount, 4);
        EXPECT_EQ(Total(), QStringLiteral("データ総数: 4"));
        // Only the registrations changed: every document is where it was moved.
        for (const char* name : {"/2019/報告.doc", "/2019/議事録.doc", "/2019/春/図.doc"})
            EXPECT_TRUE(store::FileExists(tree + name)) << name;
    }
}

TEST_F(RelocateTest, FoundAloneIsRevisedFromTheMenuAndThePanelShowsTheNewFolder) {
    const std::string tree = dir + "/新";
    MoveDocsUnder(tree);
    // The missing document sits in slot 1, so a revise that wrote to the first slot would show in
    // the bytes. 議事録.doc was moved too but is not registered here, so nothing else counts as
    // found.
    const std::vector<Reg> regs{kWindowsList[3], kWindowsList[0]};
    StartWith(regs);
    // The click puts the registration into the entry panel, as the next line checks, and picks the
    // row the menu command works on.
    QTest::mouseClick(main->RowFilenameEdits[1], Qt::LeftButton, {}, QPoint(10, 10));
    ASSERT_EQ(Find<QLineEdit>("edtDocFolder")->text(), U(regs[1].folder));
    ClearMessages();
    // With no other document found there is a plain question instead of a choice of buttons, so
    // the second Ok accepts the revise.
    platform.answers = {Answer::Ok, Answer::Ok};
    // The old folder's last part is not under the chosen one: found directly in it.
    platform.chosenFolders = {U(tree + "/2019")};
    Trigger("PopupDocOpen1");

    const QString found = U(tree + "/2019/報告.doc");
    EXPECT_EQ(Texts(),
              (QStringList{messages::AskLookElsewhere(Missing(1)), messages::FoundAskThisOne(found),
                           messages::Revised(QStringLiteral("資料.pwl"))}));
    EXPECT_EQ(platform.messages[1].kind, TestPlatform::Kind::Confirm);
    EXPECT_TRUE(platform.choiceButtons.empty());
    ExpectAllAtPoint();
    EXPECT_EQ(ReadFile("資料.pwl"), Revised(regs, {{1, tree + "/2019"}}));
    EXPECT_EQ(platform.shellOpens, std::vector<QString>{found});
    // A revise from the panel afterwards keeps the new folder.
    EXPECT_EQ(Find<QLineEdit>("edtDocFolder")->text(), U(tree + "/2019"));
}

TEST_F(RelocateTest, AFolderTheListCannotHoldIsRefusedWithTheReviseMessages) {
    // The 110 letters fit by themselves; the slashes and 2019 make it 116 bytes, so with a dir of
    // 12 bytes or more the folder passes 127. Hangul has no place in code page 932.
    const struct {
        const char* title;
        std::string folder;
        QString message;
    } cases[] = {
        {"longer than 127 bytes", std::string(110, 'a'), messages::FolderTooLong},
        {"not code page 932", "한국어", messages::FolderNotHoldable},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        const std::string tree = dir + "/" + c.folder;
        MoveDocsUnder(tree);
        StartWith(kWindowsList);
        platform.answers = {Answer::Ok};
        platform.chosenFolders = {U(tree)};
        platform.choices = {1};
        OpenRow(0);
        // The search succeeds and the choice is offered; the refusal comes third, when the new
        // folder is to be stored.
        ASSERT_EQ(Texts().size(), 3);
        EXPECT_EQ(platform.Last().kind, TestPlatform::Kind::Message);
        EXPECT_EQ(platform.Last().text, c.message);
        ExpectNothingChanged();
    }
}

TEST_F(RelocateTest, TheReviseChecksOfTheListStillApply) {
    const std::string tree = dir + "/移動先";
    MoveDocsUnder(tree);
    const struct {
        const char* title;
        // Runs after the search has found the documents and before anything is written, so the
        // checks have to be made at the write and not only when the command starts.
        std::function<void(TfrmMain&, const std::string& listPath)> spoil;
        QString message;
        bool listLeft;
    } cases[] = {
        {"list name typed over",
         [](TfrmMain& window, const std::string&) {
             uitest::FindIn<QComboBox>(window, "cmbListName")
                 ->setEditText(QStringLiteral("別.pwl"));
         },
         messages::NameChangedNoRevise(QStringLiteral("資料.pwl")), true},
        {"list file gone",
         [](TfrmMain&, const std::string& listPath) { ASSERT_EQ(::unlink(listPath.c_str()), 0); },
         messages::ReviseNoList, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        StartWith(kWindowsList);
        platform.answers = {Answer::Ok};
        platform.chosenFolders = {U(tree)};
        platform.choices = {1};
        // Meanwhile, while the user chooses.
        platform.onMessage = [this, &c](const TestPlatform::Record& record) {
            // The hook sees the first question too; acting on that one would spoil the list before
            // the search.
            if (record.kind == TestPlatform::Kind::Choice)
                c.spoil(*main, PathOf("資料.pwl"));
        };
        OpenRow(0);
        platform.onMessage = nullptr;
        ASSERT_EQ(Texts().size(), 3);
        EXPECT_EQ(platform.Last().text, c.message);
        EXPECT_TRUE(platform.shellOpens.empty());
        if (c.listLeft) {
            EXPECT_EQ(ReadFile("資料.pwl"), Image(list));
        } else {
            // A revise must not bring back a list file that was deleted in the meantime.
            EXPECT_FALSE(Exists("資料.pwl"));
        }
    }
}

TEST_F(RelocateTest, NothingFoundSaysSoAndChangesNothing) {
    const std::string empty = dir + "/空";
    // The 2019 folder matches the old path but holds no document, so a matching folder name alone
    // must not count as found.
    std::filesystem::create_directories(empty + "/2019");
    StartWith(kWindowsList);
    platform.answers = {Answer::Ok};
    platform.chosenFolders = {U(empty)};
    OpenRow(2);
    EXPECT_EQ(Texts(), (QStringList{messages::AskLookElsewhere(Missing(2)),
                                    messages::NotFoundIn(U(empty))}));
    EXPECT_EQ(platform.Last().kind, TestPlatform::Kind::Message);
    ExpectAllAtPoint();
    ExpectNothingChanged();
}

TEST_F(RelocateTest, CancellingAnywhereChangesNothing) {
    const std::string tree = dir + "/移動先";
    MoveDocsUnder(tree);
    // More folders than one progress step reads, the document in none of them.
    const std::string large = dir + "/大きい";
    for (int i = 0; i < 150; ++i)
        std::filesystem::create_directories(large + "/d" + std::to_string(i));
    // An empty answers queue stands for cancelling the first question. In the last case the
    // question and the choice make 2 texts after 1 search, and -1 is the choice cancelled.
    const struct {
        const char* title;
        std::deque<Answer> answers;
        std::string folder; // empty: the folder dialog is cancelled
        int cancelAt;       // the busy box's Continue that answers cancelled; 0 never
        std::deque<int> choices;
        int texts;    // messages and questions shown
        int searches; // busy boxes started
    } cases[] = {
        {"at the question", {}, tree, 0, {}, 1, 0},
        {"in the folder dialog", {Answer::Ok}, "", 0, {}, 1, 0},
        {"during the search", {Answer::Ok}, large, 1, {}, 1, 1},
        {"at the choice", {Answer::Ok}, tree, 0, {-1}, 2, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        StartWith(kWindowsList);
        platform.answers = c.answers;
        if (!c.folder.empty())
            platform.chosenFolders = {U(c.folder)};
        platform.busyCancelAt = c.cancelAt;
        platform.choices = c.choices;
        OpenRow(0);
        EXPECT_EQ(Texts().size(), c.texts) << Texts().join("|").toStdString();
        EXPECT_EQ(Texts().front(), messages::AskLookElsewhere(Missing(0)));
        EXPECT_EQ(platform.busyTexts.size(), static_cast<std::size_t>(c.searches));
        // How often a finished search asks to continue depends on its speed, so the count is
        // checked only where the case cancels.
        if (c.cancelAt != 0) {
            EXPECT_EQ(platform.busyContinues, c.cancelAt); // stopped at once
        }
        ExpectNothingChanged();
    }
}

// The search runs beside the window: the busy box answers from the first moment, so that
// キャンセル stops even a search that would have found the document in the next folders.
TEST_F(RelocateTest, TheBusyBoxAnswersBeforeTheSearchHasReadAnything) {
    // The document is where the search would find it, so only the cancel at the first Continue
    // explains that no second question follows.
    const std::string tree = dir + "/移動先";
    MoveDocsUnder(tree);
    StartWith(kWindowsList);
    platform.answers = {Answer::Ok};
    platform.chosenFolders = {U(tree)};
    platform.busyCancelAt = 1;
    OpenRow(0);
    EXPECT_EQ(platform.busyContinues, 1);
    EXPECT_EQ(Texts(), QStringList{messages::AskLookElsewhere(Missing(0))});
    ExpectNothingChanged();
}

TEST_F(RelocateTest, TheSearchDoesNotStartAgainWhileItRuns) {
    const std::string large = dir + "/大きい";
    for (int i = 0; i < 150; ++i)
        std::filesystem::create_directories(large + "/d" + std::to_string(i));
    StartWith(kWindowsList);
    // Answers and folders are queued twice, so that a second search, if one began, would get as
    // far as its own busy box and be counted.
    platform.answers = {Answer::Ok, Answer::Ok};
    platform.chosenFolders = {U(large), U(large)};
    platform.onBusy = [this] { Trigger("PopupDocOpen1"); };
    OpenRow(0);
    platform.onBusy = nullptr;
    // At least one more Continue came after the first, so the running search went on past the
    // attempt to start another.
    EXPECT_GE(platform.busyContinues, 2);
    EXPECT_EQ(Texts(), (QStringList{messages::AskLookElsewhere(Missing(0)),
                                    messages::NotFoundIn(U(large))}));
    EXPECT_EQ(platform.busyTexts.size(), 1u);
    ExpectNothingChanged();
}

TEST_F(RelocateTest, AFailedWriteLeavesEverythingAsItWas) {
    const std::string tree = dir + "/移動先";
    MoveDocsUnder(tree);
    StartWith(kWindowsList);
    const QStringList panel = uitest::EntryPanel(*main);
    const std::string path = PathOf("資料.pwl");
    {
        // Another open of the file holding its lock, as another process would.
        const int held = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(held, 0);
        // A flock belongs to the open file, not the process, so this one stands against the
        // window's own open of the list. LOCK_NB makes the test fail rather than hang if the lock
        // is already taken.
        ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);
        platform.answers = {Answer::Ok};
        platform.chosenFolders = {U(tree)};
        platform.choices = {1};
        OpenRow(0);
        ::close(held);
    }
    ASSERT_EQ(Texts().size(), 3);
    EXPECT_EQ(platform.Last().kind, TestPlatform::Kind::Error);
    EXPECT_TRUE(platform.Last().text.contains(U(path))) << platform.Last().text.toStdString();
    ExpectNothingChanged();
    EXPECT_EQ(uitest::EntryPanel(*main), panel);

    // The window kept the registrations as written: revising only this one now
    // writes nothing of the failed attempt.
    ClearMessages();
    platform.answers = {Answer::Ok};
    platform.chosenFolders = {U(tree)};
    platform.choices = {0};
    OpenRow(0);
    EXPECT_EQ(platform.Last().text, messages::Revised(QStringLiteral("資料.pwl")));
    // Slots 1 and 2 were part of the failed attempt; had the window kept their new folders in
    // memory, this write would have carried them into the file.
    EXPECT_EQ(ReadFile("資料.pwl"), Revised(kWindowsList, {{0, tree + "/2019"}}));
}

} // namespace
