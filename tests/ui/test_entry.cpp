// The entry panel: stepping the number, choosing and dropping a document.
#include "tests/support/Messages.h"
#include "tests/support/UiFixture.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QUrl>
#include <QWindow>
#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace {

using platform::TestPlatform;
using uitest::EntryPanel;
using uitest::Reg;
using uitest::Regs;

// The boxes' texts are compared whole, line ends included, so a change of wording in the program
// must be made here too. A name of exactly 31 bytes is still taken, and the bytes are counted as
// stored in code page 932, not as UTF-8.
const QString kNameTooLong =
    QStringLiteral("ファイル名が31バイトを超えているため,登録できません.\r\n\r\n処理を中止します.");
// The limit is on the whole path of the folder, the installation folder's part included.
const QString kFolderTooLong = QStringLiteral(
    "ディレクトリが127バイトを超えているため,登録できません.\r\n\r\n処理を中止します.");
// Expected for names such as "café.doc", whose é has no code in code page 932. Length plays no
// part in it.
const QString kUnrecordable =
    QStringLiteral("ファイル名またはディレクトリに,資料リストに記録できない"
                   "文字が含まれています.\r\n\r\n処理を中止します.");

QUrl Local(const std::string& path) { return QUrl::fromLocalFile(QString::fromStdString(path)); }

// Drives the panel with mouse, key and drag events and compares its five texts, in the order
// number, file name, folder, type, memo, with what they were before. The test platform answers the
// dialogs and records messages, sounds and dialog folders, so a test can also show that nothing
// happened.
class EntryPanelTest : public uitest::UiTest {
protected:
    // A list "a.pwl" with count registrations, the sound present, the window started.
    void StartWith(int count, bool sound = true) {
        regs = Regs(count);
        WriteList("a.pwl", regs);
        if (sound)
            PutShutter();
        // Forgotten before the start, not after it: start-up shows the last registration itself,
        // so its sound counts. After StartWith(3) the tests expect one opened sound already.
        uitest::ForgetRecords(platform);
        Start();
    }

    // A file under the installation folder; returns its path.
    std::string MakeFile(const std::string& relative) {
        const std::filesystem::path path = std::filesystem::path(dir) / relative;
        // The relative path may name folders that do not exist yet, as "表示/ソフト.doc" does.
        std::filesystem::create_directories(path.parent_path());
        WriteFile(relative, "document");
        return path.string();
    }

    QToolButton* Arrow(bool up) const {
        return main->findChild<QToolButton*>(up ? "updDocNoUp" : "updDocNoDown");
    }
    void Click(bool up) { QTest::mouseClick(Arrow(up), Qt::LeftButton); }

    // Drags urls onto the drop hint through the native window, as the desktop does;
    // returns whether the window took the drag.
    bool Drop(const QList<QUrl>& urls) {
        QMimeData data;
        data.setUrls(urls);
        // The events go to the native window rather than to the label, so that Qt itself finds the
        // widget under the point, as in a real drag.
        QWindow* window = main->windowHandle();
        const QPoint at = Find<QLabel>("Label5")->mapTo(main.get(), QPoint(5, 5));
        // The enter event has to come first: its answer decides whether a drop may follow.
        QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(window, &enter);
        if (!enter.isAccepted()) {
            // A refused drag ends with a leave and no drop, so the window is not left in the
            // middle of a drag.
            QDragLeaveEvent leave;
            QApplication::sendEvent(window, &leave);
            return false;
        }
        QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(window, &drop);
        // The window handles the drop once the drag has ended.
        QApplication::processEvents();
        // True says that the drag was accepted, not that the file was: a drop refused with a
        // message also returns true.
        return true;
    }

    // The document dialog answering path (empty: cancelled).
    void Choose(const std::string& path) {
        // The answer is queued before the click, because the click opens the dialog and takes the
        // answer before it returns.
        platform.chosenFiles.push_back(QString::fromStdString(path));
        QTest::mouseClick(Find<QPushButton>("btnDocSelect"), Qt::LeftButton);
    }

    // Where a message box is expected: the main window's position, frame included, plus 62, 42.
    QPoint MessageAt() const { return QPoint(main->x() + 62, main->y() + 42); }
    // The widget that has the focus within the window, which Qt remembers even while the window is
    // not the active one. The tests therefore need no window manager to give it the focus.
    QWidget* Focused() const { return main->focusWidget(); }

    // What StartWith wrote, in order of number: registration n is regs[n - 1].
    std::vector<Reg> regs;
};

TEST_F(EntryPanelTest, UpStopsAtTheFirstEmptyNumberAndAt25) {
    // The number reached is where the first click leads and the second stays. From 3 the step goes
    // to the empty 4, from 24 to 25, the last number. With 25 registrations, or with none and the
    // panel at 1, even the first click is refused.
    const struct { int count, reached; } cases[] = {{3, 4}, {24, 25}, {25, 25}, {0, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.count);
        StartWith(c.count);
        // Counted after the start, so that the sound of start-up's own showing does not matter
        // here.
        const std::size_t opens = platform.soundOpens.size();
        const QStringList before = EntryPanel(*main);
        Click(true);
        // True for 3 and 24, where the first click moves. For 25 and 0 the panel must stay as it
        // was.
        if (c.reached > c.count && c.count > 0) {
            // The first empty number: the texts go, no sound.
            EXPECT_EQ(EntryPanel(*main), QStringList({QString::number(c.reached), "", "", "", ""}));
            EXPECT_EQ(Focused(), Find<QPushButton>("btnDocSelect"));
        } else {
            EXPECT_EQ(EntryPanel(*main), before);
        }
        EXPECT_EQ(platform.soundOpens.size(), opens);

        // A refused step runs no handler: what the user typed and the focus stay.
        Find<QLineEdit>("edtDocMemo")->setText(QStringLiteral("入力中"));
        // A step that is taken moves the focus to the select button, so a focus still on the memo
        // shows that the step was refused.
        Find<QLineEdit>("edtDocMemo")->setFocus();
        const QStringList typed = EntryPanel(*main);
        Click(true);
        EXPECT_EQ(Find<QLineEdit>("edtDocNo")->text(), QString::number(c.reached));
        EXPECT_EQ(EntryPanel(*main), typed);
        EXPECT_EQ(Focused(), Find<QLineEdit>("edtDocMemo"));
        EXPECT_EQ(platform.soundOpens.size(), opens);
        EXPECT_TRUE(platform.messages.empty()) << platform.Texts().join("|").toStdString();
    }
}

TEST_F(EntryPanelTest, DownShowsEachRegistrationWithTheSoundAndStopsAt1) {
    StartWith(3);
    // Start-up shows the last registration, so the steps down begin at 3.
    ASSERT_EQ(EntryPanel(*main), EntryPanel(3, regs[2]));
    ASSERT_EQ(platform.soundOpens.size(), 1u);
    const QString sound = QString::fromStdString(PathOf("Shutter.wav"));

    for (int number : {2, 1}) {
        // Moved away from the button first, or its focus after the step would prove nothing.
        Find<QLineEdit>("edtDocMemo")->setFocus();
        Click(false);
        EXPECT_EQ(EntryPanel(*main), EntryPanel(number, regs[number - 1]));
        EXPECT_EQ(Focused(), Find<QPushButton>("btnDocSelect"));
    }
    // One sound from start-up and one for each of the steps to 2 and 1.
    EXPECT_EQ(platform.soundOpens, std::vector<QString>(3, sound));
    EXPECT_EQ(platform.soundPlays, 3);

    Find<QLineEdit>("edtDocMemo")->setText(QStringLiteral("入力中"));
    Find<QLineEdit>("edtDocMemo")->setFocus();
    const QStringList typed = EntryPanel(*main);
    // Already at 1, so this step is refused: no sound, and the unsaved memo survives.
    Click(false);
    EXPECT_EQ(EntryPanel(*main), typed);
    EXPECT_EQ(Focused(), Find<QLineEdit>("edtDocMemo"));
    EXPECT_EQ(platform.soundOpens.size(), 3u);
    EXPECT_TRUE(platform.messages.empty());
}

TEST_F(EntryPanelTest, ArrowKeysStepWhileTheNumberHasTheFocus) {
    StartWith(3);
    QLineEdit* number = Find<QLineEdit>("edtDocNo");
    number->setFocus();
    QTest::keyClick(number, Qt::Key_Up);
    EXPECT_EQ(EntryPanel(*main), QStringList({"4", "", "", "", ""}));
    EXPECT_EQ(Focused(), Find<QPushButton>("btnDocSelect"));
    // Still only start-up's sound: number 4 has no registration to show.
    EXPECT_EQ(platform.soundOpens.size(), 1u);

    number->setFocus();
    QTest::keyClick(number, Qt::Key_Up); // refused at the first empty number
    EXPECT_EQ(number->text(), QStringLiteral("4"));
    EXPECT_EQ(Focused(), number);

    for (int i = 0; i < 2; ++i) {
        // Each step hands the focus to the select button, so the number needs it again before the
        // next key. The two keys lead from the empty 4 to 3 and then to 2.
        number->setFocus();
        QTest::keyClick(number, Qt::Key_Down);
    }
    EXPECT_EQ(EntryPanel(*main), EntryPanel(2, regs[1]));
    EXPECT_EQ(platform.soundOpens.size(), 3u);

    // The keys belong to the number only.
    Find<QLineEdit>("edtDocMemo")->setFocus();
    QTest::keyClick(Find<QLineEdit>("edtDocMemo"), Qt::Key_Down);
    EXPECT_EQ(number->text(), QStringLiteral("2"));
}

TEST_F(EntryPanelTest, WithoutTheSoundFileTheSteppedRegistrationIsStillShown) {
    StartWith(3, false);
    // Start-up already said so, and showed registration 3 all the same.
    ASSERT_EQ(platform.Texts(), QStringList{messages::NoSound});
    ASSERT_EQ(EntryPanel(*main), EntryPanel(3, regs[2]));
    ClearMessages();

    Click(false);
    EXPECT_EQ(EntryPanel(*main), EntryPanel(2, regs[1]));
    Click(true);
    // Number and texts agree, so a revise cannot write one registration over another.
    EXPECT_EQ(EntryPanel(*main), EntryPanel(3, regs[2]));
    // One message for each of the two steps: a missing sound file is reported every time, whereas
    // a missing sound server is reported once.
    ASSERT_EQ(platform.Texts(), QStringList({messages::NoSound, messages::NoSound}));
    EXPECT_EQ(platform.Last().topLeft, MessageAt());
    // The missing file is noticed before the platform is asked to open any sound.
    EXPECT_TRUE(platform.soundOpens.empty());
    EXPECT_EQ(platform.soundPlays, 0);
}

// The sound server may be missing from the start, drop the stream in the middle of a run,
// come back and go again: every showing shows its registration, the user is told once,
// and each showing while the server is there plays.
TEST_F(EntryPanelTest, EveryShowingShowsWhateverTheSoundServerDoes) {
    const struct {
        const char* name;
        std::vector<bool> serverUp; // at each showing: start-up (3), then down, down, up, up
    } cases[] = {
        {"none at start, started later", {false, false, false, true, true}},
        {"drops mid-run, comes back", {true, false, false, true, true}},
        {"drops twice", {true, false, true, false, true}},
        {"never there", {false, false, false, false, false}},
        {"always there", {true, true, true, true, true}},
    };
    const QString told =
        messages::SoundUnavailable(QString::fromUtf8(TestPlatform::kSoundUnavailable));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        regs = Regs(3);
        WriteList("a.pwl", regs);
        PutShutter();
        uitest::ForgetRecords(platform);
        // Set before the start, because the first entry of serverUp is for start-up's own showing.
        platform.soundFails = !c.serverUp[0];
        Start();
        // The registration in view at each showing: start-up at 3, down to 2 and 1, then up to 2
        // and 3.
        const int shown[] = {3, 2, 1, 2, 3};
        int plays = 0;
        bool toldYet = false;
        for (std::size_t i = 0; i < c.serverUp.size(); ++i) {
            SCOPED_TRACE(i);
            platform.soundFails = !c.serverUp[i];
            if (i > 0) {
                // Cleared before each step, so that the texts compared below are those of this
                // step alone.
                ClearMessages();
                // Steps 1 and 2 go down, 3 and 4 go up.
                Click(i >= 3);
            }
            EXPECT_EQ(EntryPanel(*main), EntryPanel(shown[i], regs[shown[i] - 1]));
            // A running total. For "drops twice" it goes 1, 1, 2, 2, 3.
            plays += c.serverUp[i] ? 1 : 0;
            EXPECT_EQ(platform.soundPlays, plays);
            // Only the first showing without the server tells the user. In "drops twice" that is
            // step 1, and the second loss at step 3 stays silent.
            const bool tellNow = !c.serverUp[i] && !toldYet;
            toldYet = toldYet || tellNow;
            EXPECT_EQ(platform.Texts(), tellNow ? QStringList{told} : QStringList{});
            if (i > 0 && tellNow) {
                EXPECT_EQ(platform.Last().topLeft, MessageAt());
            }
            if (i > 0) { // the step ran to its end
                EXPECT_EQ(Focused(), Find<QPushButton>("btnDocSelect"));
            }
        }
        platform.soundFails = false;
        // The next case starts with a new window and expects to be told afresh.
        main.reset();
    }
}

TEST_F(EntryPanelTest, ASoundFileThatCannotBePlayedStopsTheStepBeforeTheTextsChange) {
    StartWith(3);
    // Set after the start, so that start-up could still show registration 3 with its sound.
    platform.soundFileFails = true;
    QLineEdit* number = Find<QLineEdit>("edtDocNo");
    number->setFocus();
    QTest::keyClick(number, Qt::Key_Down);

    ASSERT_EQ(platform.messages.size(), 1u);
    EXPECT_EQ(platform.Last().kind, TestPlatform::Kind::Error);
    EXPECT_TRUE(platform.Last().text.contains(QStringLiteral("再生できない形式")));
    // The step is taken back with the registration it failed to show: number and
    // texts still agree.
    EXPECT_EQ(EntryPanel(*main), EntryPanel(3, regs[2]));
    EXPECT_EQ(Focused(), number);
    // The one play is start-up's; the failed step adds none.
    EXPECT_EQ(platform.soundPlays, 1);
    // Reported each time, unlike a missing sound server.
    QTest::keyClick(number, Qt::Key_Down);
    EXPECT_EQ(platform.messages.size(), 2u);
}

// A list written elsewhere may number a slot outside the list. Stepping onto it cannot
// show it, and must not leave the texts of the registration stepped away from.
TEST_F(EntryPanelTest, SteppingOntoASlotThatCannotBeShownEmptiesTheTexts) {
    regs = Regs(3);
    store::TDocList list = ListOf(regs);
    // Numbers run from 1 to 25, so 40 lies outside the list. Index 1 is the slot that the panel
    // reaches at number 2.
    list[1].DocNo = 40;
    WriteFile("a.pwl", std::string(reinterpret_cast<const char*>(&list), sizeof list));
    PutShutter();
    Start();
    ASSERT_EQ(EntryPanel(*main), EntryPanel(3, regs[2]));
    Click(false);
    EXPECT_EQ(EntryPanel(*main), QStringList({"2", "", "", "", ""}));
}

TEST_F(EntryPanelTest, TheDialogStartsInTheInstallFolderAndTakesAChosenFileOnly) {
    StartWith(3);
    // "表" and "ソ" end in the byte 0x5C in code page 932; only "/" separates.
    const std::string file = MakeFile("表示/ソフト.doc");
    // Type and memo hold text that is not saved yet, to show that choosing a file replaces the
    // name and the folder only.
    Find<QComboBox>("cmbDocType")->setEditText(QStringLiteral("議事録"));
    Find<QLineEdit>("edtDocMemo")->setText(QStringLiteral("新しい説明"));
    const QStringList before = EntryPanel(*main);

    Choose(file);
    EXPECT_EQ(platform.fileDialogFolders, std::vector<QString>{QString::fromStdString(dir)});
    QStringList expected = before;
    expected[1] = QStringLiteral("ソフト.doc");
    expected[2] = QString::fromStdString(dir) + QStringLiteral("/表示");
    EXPECT_EQ(EntryPanel(*main), expected);
    // Choosing a file shows no registration, so the only sound is still start-up's.
    EXPECT_EQ(platform.soundOpens.size(), 1u);
    EXPECT_TRUE(platform.messages.empty());

    // Cancelled, a path that is gone, a folder: nothing changes, nothing is said.
    for (const std::string& path : {std::string(), PathOf("gone.doc"), PathOf("表示")}) {
        SCOPED_TRACE(path);
        Choose(path);
        EXPECT_EQ(EntryPanel(*main), expected);
    }
    // One dialog for the file taken and three for the answers that changed nothing: each of those
    // did reach the dialog.
    EXPECT_EQ(platform.fileDialogFolders.size(), 4u);
    EXPECT_TRUE(platform.messages.empty());
}

// A system install keeps its lists in a hidden folder where no document lives.
TEST_F(EntryPanelTest, TheDialogOfASystemInstallStartsInTheDocumentsFolder) {
    const std::string documents = PathOf("文書");
    ASSERT_EQ(::mkdir(documents.c_str(), 0755), 0);
    // Set before the window starts. In the other tests, which leave it alone, the dialog starts in
    // the installation folder.
    platform.documentDir = QString::fromStdString(documents);
    StartWith(3);
    Choose(MakeFile("文書/報告.doc"));
    EXPECT_EQ(platform.fileDialogFolders, std::vector<QString>{platform.documentDir});
    EXPECT_EQ(Find<QLineEdit>("edtDocFolder")->text(), platform.documentDir);
}

TEST_F(EntryPanelTest, With25RegistrationsTheDialogWarnsAndStillOpens) {
    StartWith(25);
    const std::string file = MakeFile("改訂.doc");
    // 99 cannot come from the handler here, so the 0 expected below proves both that the warning
    // came and that it came before the dialog.
    std::size_t dialogsBeforeWarning = 99;
    platform.onMessage = [&](const TestPlatform::Record&) {
        dialogsBeforeWarning = platform.fileDialogFolders.size();
    };
    Choose(file);
    ASSERT_EQ(platform.Texts(), QStringList{messages::TooManyButRevise});
    EXPECT_EQ(platform.Last().topLeft, MessageAt());
    EXPECT_EQ(dialogsBeforeWarning, 0u);
    EXPECT_EQ(platform.fileDialogFolders.size(), 1u);
    // A registration may still be revised, so the choice is taken.
    EXPECT_EQ(Find<QLineEdit>("edtDocFilename")->text(), QStringLiteral("改訂.doc"));
    EXPECT_EQ(Find<QLineEdit>("edtDocNo")->text(), QStringLiteral("25"));
}

TEST_F(EntryPanelTest, ADroppedFileFillsOnlyNameAndFolder) {
    StartWith(3);
    const std::string file = MakeFile("表示/ソフト.doc");
    Find<QLineEdit>("edtDocMemo")->setText(QStringLiteral("新しい説明"));
    const QStringList before = EntryPanel(*main);

    ASSERT_TRUE(Drop({Local(file)}));
    QStringList expected = before;
    expected[1] = QStringLiteral("ソフト.doc");
    expected[2] = QString::fromStdString(dir) + QStringLiteral("/表示");
    EXPECT_EQ(EntryPanel(*main), expected);
    EXPECT_EQ(platform.broughtToFront, 1);
    EXPECT_EQ(platform.soundOpens.size(), 1u);
    EXPECT_TRUE(platform.messages.empty());
}

TEST_F(EntryPanelTest, RefusedDropsSayWhyAndChangeNothing) {
    // How a case's files are offered: as themselves, as the folder that holds them, as a URL on
    // another host, or after they have been deleted.
    enum Offer { AsFile, AsFolder, AsRemote, Missing };
    const struct {
        int count;
        std::vector<std::string> files; // made in the installation folder
        Offer offer;
        QString message;
    } cases[] = {
        {25, {"一つ.doc"}, AsFile, messages::TooManyStop},
        {3, {"一つ.doc", "二つ.doc"}, AsFile, messages::SeveralFiles},
        {3, {"フォルダー/中.doc"}, AsFolder, messages::NoSuchFile},
        // A file that exists here, offered from another host, is not this file.
        {3, {"一つ.doc"}, AsRemote, messages::NoSuchFile},
        {3, {"消えた.doc"}, Missing, messages::NoSuchFile},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message.toStdString() + " " + std::to_string(c.offer));
        StartWith(c.count);
        QList<QUrl> urls;
        for (const std::string& file : c.files) {
            const std::string path = MakeFile(file);
            switch (c.offer) {
            case AsFile:
                urls << Local(path);
                break;
            case AsFolder:
                // The file is made only so that its folder exists; the folder itself is what is
                // dropped.
                urls << Local(std::filesystem::path(path).parent_path().string());
                break;
            case AsRemote:
                // The path is that of a real local file, so only the URL's scheme and host tell
                // that another file is meant. Taking the path alone from the URL would wrongly
                // accept it.
                urls << QUrl(QStringLiteral("sftp://example.com") + QString::fromStdString(path));
                break;
            case Missing:
                std::filesystem::remove(path);
                urls << Local(path);
                break;
            }
        }
        const QStringList before = EntryPanel(*main);

        // The drag is accepted even in these cases; the refusal comes with the drop, which is what
        // lets the window say why.
        ASSERT_TRUE(Drop(urls));
        ASSERT_EQ(platform.Texts(), QStringList{c.message});
        EXPECT_EQ(platform.Last().topLeft, MessageAt());
        EXPECT_EQ(EntryPanel(*main), before);
        // The window comes to the front for a refused drop too, so that its message is seen.
        EXPECT_EQ(platform.broughtToFront, 1);
    }
}

TEST_F(EntryPanelTest, AFileInTheRootFolderKeepsTheRootAsItsFolder) {
    StartWith(3);
    // The process number keeps test runs side by side from using the same file in the root folder.
    const std::string name = "papyrell-entry-" + std::to_string(::getpid()) + ".doc";
    // Without the right to write there, only the splitting of the path is checked: the folder of a
    // file in the root must be "/", not empty.
    if (::access("/", W_OK) != 0) {
        const store::PathParts parts = store::SplitPath("/" + name);
        EXPECT_EQ(parts.folder, "/");
        EXPECT_EQ(parts.name, name);
        GTEST_SKIP() << "the root folder is not writable here";
    }
    // Deletes the file on every way out of the test, also when an ASSERT returns early.
    struct Removed {
        std::string path;
        ~Removed() { std::filesystem::remove(path); }
    } file{"/" + name};
    {
        // The stream has its own block so that the file is written and closed before it is
        // dropped.
        std::ofstream out(file.path);
        out << "document";
    }
    ASSERT_TRUE(Drop({Local(file.path)}));
    EXPECT_EQ(Find<QLineEdit>("edtDocFilename")->text(), QString::fromStdString(name));
    EXPECT_EQ(Find<QLineEdit>("edtDocFolder")->text(), QStringLiteral("/"));
    EXPECT_TRUE(platform.messages.empty());
}

TEST_F(EntryPanelTest, APathThatTheListCannotHoldIsRefusedWhenChosenOrDropped) {
    // Each of the 13 characters takes two bytes in code page 932 but three in UTF-8, so a check
    // that counted UTF-8 bytes would refuse the first case. "x.doc" adds 5 bytes and makes 31;
    // "資.doc" adds 6 and makes 32.
    const std::string kanji13 = "資料資料資料資料資料資料資"; // 26 bytes
    // The folder parts below are counted from the installation folder's own length.
    const std::size_t folderRoom = 127 - dir.size() - 1;
    const struct {
        std::string file;
        QString message; // empty: taken
    } cases[] = {
        {kanji13 + "x.doc", {}},                       // 31 bytes
        {kanji13 + "資.doc", kNameTooLong},            // 32 bytes
        {std::string(folderRoom, 'f') + "/a.doc", {}}, // folder of 127 bytes
        {std::string(folderRoom + 1, 'f') + "/a.doc", kFolderTooLong},
        {"café.doc", kUnrecordable},
        {"résumé/a.doc", kUnrecordable},
    };
    for (const auto& c : cases) {
        // Both ways in must apply the same limits and give the same messages.
        for (bool dropped : {false, true}) {
            SCOPED_TRACE(c.file + (dropped ? " dropped" : " chosen"));
            StartWith(3);
            const std::string path = MakeFile(c.file);
            const QStringList before = EntryPanel(*main);
            if (dropped)
                ASSERT_TRUE(Drop({Local(path)}));
            else
                Choose(path);
            if (c.message.isEmpty()) {
                EXPECT_EQ(Find<QLineEdit>("edtDocFilename")->text(),
                          QString::fromStdString(std::filesystem::path(path).filename()));
                EXPECT_EQ(Find<QLineEdit>("edtDocFolder")->text(),
                          QString::fromStdString(std::filesystem::path(path).parent_path()));
                EXPECT_TRUE(platform.messages.empty());
            } else {
                ASSERT_EQ(platform.Texts(), QStringList{c.message});
                EXPECT_EQ(platform.Last().topLeft, MessageAt());
                // The refusal leaves the name and the folder together as they were; neither is
                // filled in alone.
                EXPECT_EQ(EntryPanel(*main), before);
            }
        }
    }
}

TEST_F(EntryPanelTest, NoDropIsTakenWhenStartUpStopped) {
    WriteList("a.pwl", Regs(3));
    PutShutter();
    // A folder stands where the file is expected, so reading it fails whatever rights the test
    // runs with.
    std::filesystem::create_directory(PathOf("Config.pwk")); // start-up cannot read it
    Start();
    ASSERT_EQ(platform.messages.size(), 1u);
    ASSERT_EQ(platform.Last().kind, TestPlatform::Kind::Error);
    ClearMessages();
    const std::string file = MakeFile("報告.doc");
    const QStringList before = EntryPanel(*main);

    // Refused on entering already, so the desktop would never send the drop.
    EXPECT_FALSE(Drop({Local(file)}));
    // Nor a drop handed to the window's own handler.
    QMimeData data;
    data.setUrls({Local(file)});
    QDropEvent drop(QPointF(100, 100), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    // QWidget's event() is protected but QObject's is public. The call is virtual, so it still
    // reaches the window's own handler, without the drag that would have been refused.
    static_cast<QObject*>(main.get())->event(&drop);
    // A drop is handled only after its event has returned. Without this, the checks below would
    // pass before the window had the chance to act.
    QApplication::processEvents();

    EXPECT_EQ(EntryPanel(*main), before);
    EXPECT_TRUE(platform.messages.empty());
    EXPECT_EQ(platform.broughtToFront, 0);
}

} // namespace
