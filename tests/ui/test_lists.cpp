// Opening and switching lists, preparing a new list, and saving under a new name,
// driven through the main window's commands and the two dialogs.
#include "store/Config.h"
#include "tests/support/Messages.h"
#include "tests/support/RecordLayout.h"
#include "tests/support/UiFixture.h"
#include "ui/Open.h"
#include "ui/SaveAs.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QFrame>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

using platform::TestPlatform;
using uitest::Reg;
using uitest::Sjis;
using Kind = TestPlatform::Kind;

// The four registrations differ in every field, so a row, panel or file that mixes up two lists,
// or two fields of one entry, cannot compare equal by chance. RegNew serves as the entry that is
// added later or appears on disk after start-up.
const Reg RegA1{"報告.doc", "/home/資料", "報告書", "四月の報告"};
const Reg RegA2{"議事録.txt", "/home/会議", "議事録", "定例会"};
const Reg RegB1{"図面.dwg", "/srv/設計", "図面", "改訂二"};
const Reg RegNew{"見積.xls", "/home/営業", "見積書", "新規の顧客"};

// Copies the whole list as raw memory, including bytes of empty slots and any bytes behind a
// field's used length. Tests compare it with another list and with file contents, which works
// because a list file is the same image as the structure in memory. A comparison of visible texts
// alone would miss leftovers of a former list.
std::string Bytes(const store::TDocList& list) {
    return std::string(reinterpret_cast<const char*>(&list), sizeof list);
}

// What the main window shows and holds, to tell "nothing changed".
struct MainSnapshot {
    std::string docList;
    int docCount;
    std::string currentListName;
    int rows;
    QString total;
    QStringList entryPanel;
    QString listName;
    // The defaulted comparison takes in each member, so a field added here is compared without
    // further work. It still has to be filled in Snapshot, at the same position, because the
    // aggregate is initialised in declaration order.
    bool operator==(const MainSnapshot&) const = default;
};

// Combines the held state with what the widgets display. A command that changes State without
// refreshing the window, or repaints without changing State, therefore also counts as a change.
// The pointers from findChild are used unchecked, so the window must be fully built.
MainSnapshot Snapshot(TfrmMain& main) {
    return {Bytes(main.State.DocList),
            main.State.DocCount,
            main.State.CurrentListName,
            main.FRowCount,
            main.findChild<QLabel*>(QStringLiteral("StatusBar1Panel2"))->text(),
            uitest::EntryPanel(main),
            uitest::FindIn<QComboBox>(main, "cmbListName")->currentText()};
}

// Gives null when the dialog has no such box. The form test checks for that; the other callers use
// the result directly.
QListWidget* ListBox(QDialog* dialog) {
    return dialog->findChild<QListWidget*>(QStringLiteral("lbxDocList"));
}

QStringList Entries(QListWidget* box) {
    QStringList texts;
    for (int i = 0; i < box->count(); ++i)
        texts << box->item(i)->text();
    return texts;
}

// An empty result means that nothing is selected, which is a state of its own here: opening must
// then do nothing. The current item is a different notion in Qt and is not looked at.
QStringList Selected(QListWidget* box) {
    QStringList texts;
    for (const QListWidgetItem* item : box->selectedItems())
        texts << item->text();
    return texts;
}

using uitest::Click;

// Chooses an entry with the mouse, as the user does before pressing 開く.
void ClickEntry(QDialog* dialog, const QString& text) {
    // Finds the entry by its full text, clicks it and confirms that it became the selection. A
    // failed ASSERT leaves this helper alone, so the calling callback carries on with its next
    // step, though the test is marked as failed.
    QListWidget* box = ListBox(dialog);
    const auto found = box->findItems(text, Qt::MatchExactly);
    ASSERT_EQ(found.size(), 1) << text.toStdString();
    // visualItemRect gives viewport coordinates, so an entry that is scrolled out of sight would
    // have its centre outside the viewport and the click would miss it. Scrolling has to come
    // before the rectangle is asked for.
    box->scrollToItem(found.front());
    QTest::mouseClick(box->viewport(), Qt::LeftButton, {},
                      box->visualItemRect(found.front()).center());
    ASSERT_EQ(Selected(box), QStringList{text});
}

// Types the name: ASCII as keys, everything else as the input method commits it.
void TypeName(QDialog* dialog, const QString& text) {
    // Replaces the preset name character by character, so that whatever the edit does during input
    // takes part. For "é.pwl" the first character, 0xE9, is committed as an input method would,
    // and the remaining four are key clicks.
    auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("edtSaveAs"));
    ASSERT_NE(edit, nullptr);
    edit->clear();
    for (const QChar ch : text) {
        if (ch.unicode() < 0x80) {
            QTest::keyClick(edit, ch.toLatin1());
        } else {
            QInputMethodEvent commit;
            // One UTF-16 unit is committed at a time. That suits the names used here; a character
            // outside the Basic Multilingual Plane would be torn into two halves.
            commit.setCommitString(QString(ch));
            QApplication::sendEvent(edit, &commit);
        }
    }
    // Makes sure that the edit neither cut nor filtered the input. Without this, a test of a
    // 256-byte name could pass or fail on a shortened one.
    ASSERT_EQ(edit->text(), text);
}

// Fixture for the list commands. A test first puts list files, and registered names where it needs
// them, into the installation folder, then calls StartAt, runs a command through RunModal, Trigger
// or Pick, and finally compares state, widgets, messages and files. Files meant to be found at
// start-up must be written before StartAt.
class ListsTest : public uitest::UiTest {
protected:
    // Both coordinates are non-zero and differ from each other, so a position that forgets the
    // window's origin or swaps x and y comes out wrong.
    static constexpr QPoint MainAt{120, 70};

    void SetUp() override {
        UiTest::SetUp();
        PutShutter();
    }

    // Start-up with the window at a place where every offset shows.
    void StartAt() {
        Start();
        uitest::MoveFrame(*main, MainAt);
        ASSERT_EQ(main->pos(), MainAt);
        // Drops whatever start-up reported, so the later checks for exactly one message, or none,
        // see just the command under test.
        ClearMessages();
    }

    // The entries of the list-name box, as the settings dialog registers them.
    void RegisterLists(const std::vector<std::string>& utf8Names) {
        // Writes the names into the configuration in Shift-JIS, converted from the UTF-8 literals.
        // Registering a name creates no list file, which the test with gone.pwl relies on. Call it
        // before StartAt, so that the box is filled from it.
        const std::string config = PathOf("Config.pwk");
        store::CreateDefaultConfig(config);
        std::vector<std::string> names;
        for (const std::string& name : utf8Names)
            names.push_back(Sjis(name.c_str()));
        store::WriteConfig(config, names, "", {});
    }

    QComboBox* ListNameBox() const { return Find<QComboBox>("cmbListName"); }

    // Picks an entry as a user would. Setting the index from code does not make QComboBox emit
    // activated, so the signal is sent by hand afterwards; the index has to be set first, so that
    // a handler reading the box finds the new entry.
    void Pick(const QString& name) {
        const int index = ListNameBox()->findText(name);
        ASSERT_GE(index, 0) << name.toStdString();
        ListNameBox()->setCurrentIndex(index);
        emit ListNameBox()->activated(index);
    }

    // Reads as many rows as FRowCount states, not as many edits as exist. RowControls gives the
    // other view, the panels that are really there, so tests of an empty list look at both.
    QStringList RowFileNames() const {
        QStringList names;
        for (int i = 0; i < main->FRowCount; ++i)
            names << main->RowFilenameEdits[i]->text();
        return names;
    }

    // The row panels that exist in the rows view.
    QList<QFrame*> RowControls() const {
        // The search stays at direct children because QLabel is a QFrame as well, and a recursive
        // search would also count frames nested inside a row.
        return Find<QWidget>("sbxDocListContents")
            ->findChildren<QFrame*>(Qt::FindDirectChildrenOnly);
    }

    // Compares the entry panel with a registration. The number is the position in the list counted
    // from 1, so after loading a list of three registrations the panel is expected to show the
    // third with number 3.
    void ExpectEntryShows(const Reg& reg, int number) {
        EXPECT_EQ(Find<QLineEdit>("edtDocNo")->text(), QString::number(number));
        EXPECT_EQ(Find<QLineEdit>("edtDocFilename")->text(), QString::fromStdString(reg.fileName));
        EXPECT_EQ(Find<QLineEdit>("edtDocFolder")->text(), QString::fromStdString(reg.folder));
        EXPECT_EQ(Find<QComboBox>("cmbDocType")->currentText(),
                  QString::fromStdString(reg.docType));
        EXPECT_EQ(Find<QLineEdit>("edtDocMemo")->text(), QString::fromStdString(reg.memo));
    }

    // A reset panel looks like a default-constructed Reg: all four fields empty, and the number
    // back at 1, not 0.
    void ExpectEntryReset() { ExpectEntryShows({}, 1); }

    void ExpectOnlyMessage(const QString& text, QPoint at) {
        // Comparing the complete list of texts first proves that exactly one message came, and it
        // also guards the calls of Last below against an empty record.
        ASSERT_EQ(Texts(), QStringList{text});
        EXPECT_EQ(platform.Last().kind, Kind::Message);
        EXPECT_EQ(platform.Last().topLeft, at);
    }

    // The framework's report of a file error naming this list file.
    void ExpectFileError(const std::string& utf8Name) {
        // The wording of a file error is not fixed here; what counts is that one error came and
        // that it names the full path of the file concerned. The stream output shows all texts
        // when there are more or fewer.
        ASSERT_EQ(platform.messages.size(), 1u) << Texts().join(u'|').toStdString();
        EXPECT_EQ(platform.Last().kind, Kind::Error);
        EXPECT_TRUE(platform.Last().text.contains(QString::fromStdString(PathOf(utf8Name))))
            << platform.Last().text.toStdString();
    }

    // With the window at (120, 70) this is (182, 112). Messages of the list commands appear there,
    // and the open and save dialogs are expected at the same offset.
    QPoint MessagePoint() const { return MainAt + QPoint(62, 42); }
};

// ------------------------------------------------------------------ open dialog

TEST_F(ListsTest, OpenDialogFormAndPlace) {
    // At least one list file is needed to see the dialog at all; with none, the command ends in a
    // message.
    WriteList("a.pwl", {RegA1});
    StartAt();
    RunModal("FileOpen1", [&](QDialog* dialog) {
        EXPECT_NE(qobject_cast<TdlgOpen*>(dialog), nullptr);
        uitest::ExpectOpensOver(*dialog, *main, MainAt + QPoint(62, 42));
        EXPECT_EQ(dialog->windowTitle(), QStringLiteral("資料リストを開く"));
        EXPECT_EQ(dialog->size(), QSize(292, 218));
        // Equal minimum and maximum sizes are what keeps the user from resizing the dialog, so the
        // fixed geometries checked below stay valid.
        EXPECT_EQ(dialog->minimumSize(), dialog->maximumSize());
        const Qt::WindowFlags flags = dialog->windowFlags();
        EXPECT_TRUE(flags.testFlag(Qt::WindowCloseButtonHint));
        EXPECT_FALSE(flags.testFlag(Qt::WindowContextHelpButtonHint));
        EXPECT_FALSE(flags.testFlag(Qt::WindowMinimizeButtonHint));
        EXPECT_FALSE(flags.testFlag(Qt::WindowMaximizeButtonHint));
        EXPECT_EQ(dialog->font().family(), QStringLiteral("ＭＳ Ｐゴシック"));
        EXPECT_EQ(dialog->font().pixelSize(), 12);
        QListWidget* box = ListBox(dialog);
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(dialog->focusWidget(), box);
        EXPECT_EQ(box->geometry(), QRect(20, 25, 250, 150));
        EXPECT_EQ(box->selectionMode(), QAbstractItemView::SingleSelection);
        // 12 pixels, or as much more as the font needs for descenders and underscores.
        EXPECT_EQ(box->visualItemRect(box->item(0)).height(),
                  std::max(12, box->fontMetrics().height()));
        auto* label = dialog->findChild<QLabel*>(QStringLiteral("Label1"));
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->pos(), QPoint(22, 10));
        EXPECT_EQ(label->text(), QStringLiteral("資料リスト一覧："));
        const std::pair<const char*, std::pair<QString, QRect>> buttons[] = {
            {"btnOpenOK", {QStringLiteral("開く(&O)"), QRect(20, 185, 100, 25)}},
            {"btnOpenCancel", {QStringLiteral("キャンセル(&C)"), QRect(170, 185, 100, 25)}},
        };
        for (const auto& [name, expected] : buttons) {
            auto* button = dialog->findChild<QPushButton*>(QString::fromLatin1(name));
            ASSERT_NE(button, nullptr) << name;
            EXPECT_EQ(button->text(), expected.first) << name;
            EXPECT_EQ(button->geometry(), expected.second) << name;
        }
        Click(dialog, "btnOpenCancel");
    });
}

TEST_F(ListsTest, OpenWithoutAnyListFileOnlySaysSo) {
    StartAt();
    const MainSnapshot before = Snapshot(*main);
    // No callback is passed because no dialog may appear: the command has to find out that there
    // are no list files before it opens one.
    RunModal("FileOpen1", nullptr);
    ExpectOnlyMessage(messages::NoExistingList, MessagePoint());
    EXPECT_TRUE(Snapshot(*main) == before);
}

// Covers the order of the names and which of them is preselected. The name in use is matched byte
// for byte: "C.pwl" selects nothing although "c.pwl" is there. Only an empty name falls back to
// entry 0. In the last case entries is left empty, as "a.pwl" and "A.pwl" sort equal and their
// order is not fixed.
TEST_F(ListsTest, OpenListsTheNamesSortedAndPreselectsTheListInUse) {
    struct Case {
        const char* name;
        std::vector<const char*> files;
        const char* current;
        QStringList entries;
        QStringList selected;
    };
    const Case cases[] = {
        {"no list in use: entry 0",
         {"b.pwl", "A.pwl", "c.pwl"},
         "",
         {"A.pwl", "b.pwl", "c.pwl"},
         {"A.pwl"}},
        {"the list in use",
         {"b.pwl", "A.pwl", "c.pwl"},
         "c.pwl",
         {"A.pwl", "b.pwl", "c.pwl"},
         {"c.pwl"}},
        {"case differs: none",
         {"b.pwl", "A.pwl", "c.pwl"},
         "C.pwl",
         {"A.pwl", "b.pwl", "c.pwl"},
         {}},
        {"byte for byte among names that sort equal", {"a.pwl", "A.pwl"}, "A.pwl", {}, {"A.pwl"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Rebuilds the fixture for each case. Otherwise the files of the case before would still
        // be in the folder and appear among the entries.
        TearDown();
        SetUp();
        for (const char* file : c.files)
            WriteList(file, {RegA1});
        StartAt();
        // Start-up may already have taken one of the files into use, so the name is set
        // afterwards. The snapshot comes after that in turn, or the assignment itself would count
        // as a change.
        main->State.CurrentListName = c.current;
        const MainSnapshot before = Snapshot(*main);
        const int result = RunModal("FileOpen1", [&](QDialog* dialog) {
                               QListWidget* box = ListBox(dialog);
                               if (!c.entries.isEmpty()) {
                                   EXPECT_EQ(Entries(box), c.entries);
                               }
                               EXPECT_EQ(box->count(), static_cast<int>(c.files.size()));
                               EXPECT_EQ(Selected(box), c.selected);
                               Click(dialog, "btnOpenCancel");
                           }).result;
        EXPECT_EQ(result, 2);
        EXPECT_TRUE(Snapshot(*main) == before);
    }
}

// Each way of leaving is tried after another list was selected, so the dialog has to discard a
// live selection and not merely the one it started with. The unchanged number of sound plays shows
// that no list was loaded on the side.
TEST_F(ListsTest, CancelAndTheCloseBoxChangeNothing) {
    WriteList("a.pwl", {RegA1, RegA2});
    WriteList("b.pwl", {RegB1});
    StartAt();
    ASSERT_EQ(Total(), QStringLiteral("データ総数: 2"));
    const std::pair<const char*, std::function<void(QDialog*)>> ways[] = {
        {"cancel button", [](QDialog* d) { Click(d, "btnOpenCancel"); }},
        {"close box", [](QDialog* d) { d->close(); }},
        {"Escape", [](QDialog* d) { QTest::keyClick(d, Qt::Key_Escape); }},
    };
    for (const auto& [name, close] : ways) {
        SCOPED_TRACE(name);
        const MainSnapshot before = Snapshot(*main);
        const int plays = platform.soundPlays;
        const int result = RunModal("FileOpen1", [&, close = close](QDialog* dialog) {
                               ClickEntry(dialog, QStringLiteral("b.pwl"));
                               close(dialog);
                           }).result;
        // The dialogs report 1 for going ahead and 2 for cancelling. QDialog's own value for a
        // rejected dialog is 0, which Escape and the close box would give if the dialog did not
        // turn it into 2.
        EXPECT_EQ(result, 2);
        EXPECT_TRUE(Snapshot(*main) == before);
        EXPECT_EQ(platform.soundPlays, plays);
        EXPECT_TRUE(Texts().isEmpty()) << Texts().join(u'|').toStdString();
    }
}

// Opening always ends in a fresh read. If the chosen name turns out to be a folder or has been
// deleted, the list in use is read again in its place, with result 1, one sound and no message.
TEST_F(ListsTest, OpenLoadsTheChosenListOrReadsTheListInUseAgain) {
    // a.pwl is in use and changes on disk meanwhile; whatever is opened is read anew.
    struct Case {
        const char* name;
        std::function<void(QDialog*)> choose;
        const char* current;
        std::vector<Reg> shown;
    };
    const Case cases[] = {
        {"the list in use, preselected",
         [](QDialog* d) { Click(d, "btnOpenOK"); },
         "a.pwl",
         {RegA1, RegA2, RegNew}},
        {"another list, double-clicked",
         [](QDialog* d) {
             QListWidget* box = ListBox(d);
             const auto found = box->findItems(QStringLiteral("b.pwl"), Qt::MatchExactly);
             ASSERT_EQ(found.size(), 1);
             // No click goes before the double-click, which has to select the entry and accept the
             // dialog by itself. The few names here fit into the box, so no scrolling is needed.
             QTest::mouseDClick(box->viewport(), Qt::LeftButton, {},
                                box->visualItemRect(found.front()).center());
         },
         "b.pwl",
         {RegB1}},
        {"a folder that looks like a list",
         [](QDialog* d) {
             // The folder is offered because its name ends like a list's. Choosing it must not
             // disturb the list in use, beyond reading that anew.
             ClickEntry(d, QStringLiteral("dir.pwl"));
             Click(d, "btnOpenOK");
         },
         "a.pwl",
         {RegA1, RegA2, RegNew}},
        {"a list deleted after the search",
         [this](QDialog* d) {
             ClickEntry(d, QStringLiteral("b.pwl"));
             // Deletes the file while the dialog still shows its name, so the absence can be
             // noticed only once the dialog has been accepted.
             std::filesystem::remove(PathOf("b.pwl"));
             Click(d, "btnOpenOK");
         },
         "a.pwl",
         {RegA1, RegA2, RegNew}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        WriteList("a.pwl", {RegA1, RegA2});
        WriteList("b.pwl", {RegB1});
        std::filesystem::create_directory(PathOf("dir.pwl"));
        StartAt();
        ASSERT_EQ(main->State.CurrentListName, "a.pwl");
        // Start-up has read two registrations, and now the file holds three. Cases that end with
        // a.pwl expect all three, which memory alone could not supply; this is how a new read is
        // told from merely keeping the old list.
        WriteList("a.pwl", {RegA1, RegA2, RegNew});
        const std::string bytesA = ReadFile("a.pwl");
        const int plays = platform.soundPlays;
        EXPECT_EQ(RunModal("FileOpen1", c.choose).result, 1);

        EXPECT_EQ(main->State.CurrentListName, c.current);
        EXPECT_EQ(ListNameBox()->currentText(), QString::fromLatin1(c.current));
        EXPECT_EQ(Bytes(main->State.DocList), Bytes(ListOf(c.shown)));
        EXPECT_EQ(Total(), QStringLiteral("データ総数: %1").arg(c.shown.size()));
        QStringList names;
        for (const Reg& reg : c.shown)
            names << QString::fromStdString(reg.fileName);
        EXPECT_EQ(RowFileNames(), names);
        // After a load the panel shows the last registration: number 3 with RegNew for a.pwl,
        // number 1 with RegB1 for b.pwl.
        ExpectEntryShows(c.shown.back(), static_cast<int>(c.shown.size()));
        EXPECT_EQ(platform.soundPlays, plays + 1);
        EXPECT_TRUE(Texts().isEmpty()) << Texts().join(u'|').toStdString();
        EXPECT_EQ(ReadFile("a.pwl"), bytesA) << "opening writes nothing";
    }
}

TEST_F(ListsTest, OpeningAListWhoseFirstSlotIsEmptyShowsAnEmptyList) {
    WriteList("a.pwl", {RegA1, RegA2});
    // Two registrations are made and the first is then blanked through its length, so slot 0 is
    // empty while slot 1 still holds data. Counting ends at the first empty slot, so the total
    // must be 0 and not 1.
    store::TDocList gap = ListOf({RegB1, RegB1});
    gap[0].DocFilename.Len = 0; // a file made elsewhere: slot 1 is behind an empty slot
    WriteFile("gap.pwl", Bytes(gap));
    StartAt();
    ASSERT_EQ(main->FRowCount, 2);
    const int plays = platform.soundPlays;
    EXPECT_EQ(RunModal("FileOpen1",
                       [](QDialog* d) {
                           ClickEntry(d, QStringLiteral("gap.pwl"));
                           Click(d, "btnOpenOK");
                       })
                  .result,
              1);
    EXPECT_EQ(main->State.CurrentListName, "gap.pwl");
    EXPECT_EQ(Total(), QStringLiteral("データ総数: 0"));
    EXPECT_EQ(main->FRowCount, 0);
    EXPECT_TRUE(RowControls().isEmpty());
    ExpectEntryReset();
    EXPECT_EQ(ListNameBox()->currentText(), QStringLiteral("gap.pwl"));
    // An empty list loads without the sound that a list with registrations gives.
    EXPECT_EQ(platform.soundPlays, plays);
}

TEST_F(ListsTest, AListThatCannotBeOpenedForWritingStopsAfterTheSlotsWereEmptied) {
    WriteList("a.pwl", {RegA1, RegA2});
    WriteList("r.pwl", {RegB1});
    // Read permission stays, so reading alone would succeed; it is opening for writing that has to
    // fail. The test needs an ordinary user account, since root is not held back by the mode bits.
    ASSERT_EQ(chmod(PathOf("r.pwl").c_str(), 0444), 0);
    const std::string bytesR = ReadFile("r.pwl");
    StartAt();
    // The result is 1 although loading fails, because the dialog was accepted before the file was
    // touched. The failure shows in the message and the state, not in the result.
    EXPECT_EQ(RunModal("FileOpen1",
                       [](QDialog* d) {
                           ClickEntry(d, QStringLiteral("r.pwl"));
                           Click(d, "btnOpenOK");
                       })
                  .result,
              1);
    ExpectFileError("r.pwl");
    // The slots are emptied first; then no list is in use, so nothing can later write
    // the emptied slots over a list file.
    EXPECT_EQ(main->State.CurrentListName, "");
    EXPECT_EQ(store::CountDocs(main->State.DocList), 0);
    ExpectEntryReset();
    EXPECT_EQ(ListNameBox()->currentText(), QString());
    // The total and the rows still show the list before.
    EXPECT_EQ(Total(), QStringLiteral("データ総数: 2"));
    EXPECT_EQ(RowFileNames(),
              (QStringList{QStringLiteral("報告.doc"), QStringLiteral("議事録.txt")}));
    EXPECT_EQ(ReadFile("r.pwl"), bytesR);
}

TEST_F(ListsTest, AChosenListThatWentAwayWhileNoListIsInUseReportsTheFileError) {
    WriteList("a.pwl", {RegA1});
    StartAt();
    // The answer has to be queued before the command runs; a confirmation without a scripted
    // answer counts as Cancel, and the list in use would stay.
    platform.answers.push_back(platform::Answer::Ok);
    Trigger("FilePrepare1");
    ASSERT_EQ(main->State.CurrentListName, "");
    ClearMessages();
    EXPECT_EQ(RunModal("FileOpen1",
                       [this](QDialog* d) {
                           // With no list in use entry 0 is preselected, so a.pwl is chosen
                           // without a click. Once it is deleted, the fallback is the list in use,
                           // whose name is empty; hence the error concerns the folder.
                           ASSERT_EQ(Selected(ListBox(d)), QStringList{QStringLiteral("a.pwl")});
                           std::filesystem::remove(PathOf("a.pwl"));
                           Click(d, "btnOpenOK");
                       })
                  .result,
              1);
    // The empty name names the installation folder itself.
    ASSERT_EQ(platform.messages.size(), 1u) << Texts().join(u'|').toStdString();
    EXPECT_EQ(platform.Last().kind, Kind::Error);
    EXPECT_TRUE(platform.Last().text.contains(QString::fromStdString(dir)));
    EXPECT_EQ(main->State.CurrentListName, "");
    EXPECT_EQ(ListNameBox()->currentText(), QString());
    ExpectEntryReset();
}

TEST_F(ListsTest, ANameWiderThanTheBoxScrollsIntoViewWithinTwiceTheClientWidth) {
    // Two names of the same letter: 36 letters are wider than the box but fit into the scroll
    // range, 150 go far beyond it. The first must become readable by scrolling, and the second
    // must not stretch the range.
    const std::string wide(36, 'w');
    const std::string wider(150, 'w');
    WriteList("a.pwl", {RegA1});
    WriteList(wide + ".pwl", {RegA1});
    WriteList(wider + ".pwl", {RegA1});
    StartAt();
    RunModal("FileOpen1", [&](QDialog* dialog) {
        QListWidget* box = ListBox(dialog);
        QApplication::processEvents(); // the delayed layout of the items
        QScrollBar* bar = box->horizontalScrollBar();
        const int client = box->viewport()->width();
        EXPECT_TRUE(bar->isVisible());
        EXPECT_EQ(bar->pageStep(), client);
        // For a scroll bar the whole range is maximum plus pageStep. With a page as wide as the
        // viewport, the maximum equals that width too: a viewport of 240 pixels would give a
        // maximum of 240 and a range of 480.
        EXPECT_EQ(bar->maximum() + bar->pageStep(), 2 * client)
            << "the longest name must not widen the range";

        const auto found = box->findItems(QString::fromStdString(wide + ".pwl"), Qt::MatchExactly);
        ASSERT_EQ(found.size(), 1);
        const int textWidth = box->fontMetrics().horizontalAdvance(found.front()->text());
        // These two checks are preconditions on the font. If another font made the name too narrow
        // or too wide, the test stops here rather than blaming the scroll bar.
        ASSERT_GT(textWidth, client) << "the name must be wider than the box";
        ASSERT_LT(textWidth, 2 * client - 10) << "the name must fit the range";
        // Rows are as wide as the widest name; the text starts at the row's left.
        const auto textRight = [&] {
            return box->visualItemRect(found.front()).left() + textWidth;
        };
        EXPECT_GT(textRight(), client);
        bar->setValue(bar->maximum());
        // At the far end the rows have moved left by exactly one viewport width, which also shows
        // that the bar counts in pixels and not in items.
        EXPECT_EQ(box->visualItemRect(found.front()).left(), -client);
        EXPECT_LT(textRight(), client) << "still cut off";
        Click(dialog, "btnOpenCancel");
    });
}

// Laid out as equally sized rows, the box must still size them by its widest name, not
// by whichever name happens to sort last.
TEST_F(ListsTest, ALongNameInTheMiddleIsDrawnWhole) {
    // The long name sorts between a.pwl and z.pwl, so neither measuring the first row nor
    // measuring the last one gives its width.
    const QString longName = QString(60, u'm') + QStringLiteral(".pwl");
    for (const char* file : {"a.pwl", "z.pwl"})
        WriteList(file, {RegA1});
    WriteList(longName.toStdString(), {RegA1});
    StartAt();
    RunModal("FileOpen1", [&](QDialog* dialog) {
        QListWidget* box = ListBox(dialog);
        QApplication::processEvents(); // the delayed layout of the items
        ASSERT_EQ(Entries(box), (QStringList{"a.pwl", longName, "z.pwl"}));
        const int textWidth = box->fontMetrics().horizontalAdvance(longName);
        ASSERT_GT(textWidth, box->viewport()->width());
        // Rows share one width, so the short names must be as wide as the long one too.
        for (int row = 0; row < box->count(); ++row)
            EXPECT_GE(box->visualItemRect(box->item(row)).width(), textWidth) << row;
        Click(dialog, "btnOpenCancel");
    });
}

// The widest name in pixels, not in characters: many longer names of narrow letters, and
// a wide one of fewer letters, Japanese and Latin.
TEST_F(ListsTest, TheWidestNameInPixelsSizesTheRowsAmongManyLongerNames) {
    const QString wide = QString(30, u'W') + QStringLiteral("資料.pwl");
    // These names have 45 or 46 characters, the wide one just 36. Choosing the name to measure by
    // its length would therefore pick a narrow one, and the row of the wide name would be too
    // short.
    for (int i = 0; i < 40; ++i)
        WriteList((QString(40, u'i') + QString::number(i) + QStringLiteral(".pwl")).toStdString(),
                  {RegA1});
    WriteList(wide.toStdString(), {RegA1});
    StartAt();
    RunModal("FileOpen1", [&](QDialog* dialog) {
        QListWidget* box = ListBox(dialog);
        QApplication::processEvents(); // the delayed layout of the items
        ASSERT_EQ(box->count(), 41);
        const QFontMetrics metrics = box->fontMetrics();
        const int textWidth = metrics.horizontalAdvance(wide);
        ASSERT_GT(textWidth,
                  metrics.horizontalAdvance(QString(24, u'i') + QStringLiteral("39.pwl")));
        for (int row = 0; row < box->count(); ++row)
            EXPECT_GE(box->visualItemRect(box->item(row)).width(), textWidth) << row;
        Click(dialog, "btnOpenCancel");
    });
}

// On a real X server the box's scroll bars once fought over the range inside the layout
// pass: the dialog froze with a few names and overflowed the stack with many.
TEST_F(ListsTest, OpenDialogAnswersEveryWayWithAnyNumberOfNames) {
    // The ways run in this order on the same main window, so trouble left behind by one dialog
    // shows up in the next. The position of a way is also the index of its expected result.
    const std::pair<const char*, std::function<void(QDialog*)>> ways[] = {
        {"open button", [](QDialog* d) { Click(d, "btnOpenOK"); }},
        {"cancel button", [](QDialog* d) { Click(d, "btnOpenCancel"); }},
        {"Escape", [](QDialog* d) { QTest::keyClick(ListBox(d), Qt::Key_Escape); }},
        {"close box", [](QDialog* d) { d->close(); }},
        {"double-click",
         [](QDialog* d) {
             // Uses the current item, which the dialog has set on opening, and scrolls to it
             // first, because with many names it need not be in sight.
             QListWidget* box = ListBox(d);
             ASSERT_NE(box->currentItem(), nullptr);
             box->scrollToItem(box->currentItem());
             QTest::mouseDClick(box->viewport(), Qt::LeftButton, {},
                                box->visualItemRect(box->currentItem()).center());
         }},
    };
    // Runs parallel to ways: opening by button or double-click gives 1, the three ways of
    // cancelling give 2. A new way needs its result at the same position.
    const int results[] = {1, 2, 2, 2, 1};
    for (const int count : {0, 1, 12, 13, 100, 10000}) {
        for (const bool wide : {false, true}) {
            SCOPED_TRACE(testing::Message() << count << (wide ? " wide" : " short") << " names");
            TearDown();
            SetUp();
            const std::string stem = wide ? std::string(60, 'w') : "n";
            // Numbering from 100000 keeps six digits up to the last of 10000 names, 109999, so the
            // names of one run have equal length and sort in number order. The files are empty
            // because the dialog needs their names, not their contents.
            for (int i = 0; i < count; ++i)
                WriteFile(stem + std::to_string(100000 + i) + ".pwl", "");
            StartAt();
            // Without files there is no dialog, so the ways of closing one are skipped after the
            // message has been checked.
            if (count == 0) {
                RunModal("FileOpen1", nullptr);
                ExpectOnlyMessage(messages::NoExistingList, MessagePoint());
                continue;
            }
            // None of the ways picks a different entry, so even the two that open a list must
            // leave this name in use.
            const std::string inUse = main->State.CurrentListName;
            for (std::size_t way = 0; way < std::size(ways); ++way) {
                SCOPED_TRACE(ways[way].first);
                const int result =
                    RunModal("FileOpen1", [&](QDialog* dialog) {
                        // The window must really be shown before its scroll bars are examined, as
                        // their visibility and the viewport size settle with the layout.
                        ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
                        QApplication::processEvents();
                        QListWidget* box = ListBox(dialog);
                        ASSERT_EQ(box->count(), count);
                        QScrollBar* bar = box->horizontalScrollBar();
                        const int client = box->viewport()->width();
                        // Confirms the premise of the run: the 60-letter stem is wider than the
                        // viewport, and the short one is not.
                        EXPECT_EQ(box->fontMetrics().horizontalAdvance(box->item(0)->text()) >
                                      client,
                                  wide);
                        // The horizontal bar and its double-width range are fixed, even for names
                        // that would fit. With nothing depending on the contents, showing or
                        // hiding the bar cannot set off another layout.
                        EXPECT_TRUE(bar->isVisible());
                        EXPECT_EQ(bar->pageStep(), client);
                        EXPECT_EQ(bar->maximum() + bar->pageStep(), 2 * client);
                        // The vertical bar does depend on the contents. With rows of 12 pixels, 13
                        // names need 156 pixels, more than the box's full height of 150, so the
                        // bar must show; a single name does not need it.
                        EXPECT_EQ(box->verticalScrollBar()->isVisible(),
                                  count * box->visualItemRect(box->item(0)).height() >
                                      box->viewport()->height());
                        ways[way].second(dialog);
                    }).result;
                EXPECT_EQ(result, results[way]);
                EXPECT_EQ(main->State.CurrentListName, inUse);
                EXPECT_TRUE(Texts().isEmpty()) << Texts().join(u'|').toStdString();
            }
        }
    }
}

TEST_F(ListsTest, OpenWithNothingSelectedKeepsTheDialogOpen) {
    WriteList("a.pwl", {RegA1, RegA2});
    WriteList("b.pwl", {RegB1});
    StartAt();
    // The list in use went away and is none of the found names.
    main->State.CurrentListName = "moved.pwl";
    // A name in use that matches no entry leaves the box without a selection, unlike an empty
    // name, which preselects entry 0.
    const MainSnapshot before = Snapshot(*main);
    EXPECT_EQ(RunModal("FileOpen1",
                       [](QDialog* d) {
                           ASSERT_TRUE(Selected(ListBox(d)).isEmpty());
                           Click(d, "btnOpenOK");
                           EXPECT_TRUE(d->isVisible());
                           // The open button was ignored, so the dialog still has to be closed,
                           // and the result checked below is that of Cancel.
                           Click(d, "btnOpenCancel");
                       })
                  .result,
              2);
    EXPECT_TRUE(Snapshot(*main) == before);
    EXPECT_TRUE(Texts().isEmpty()) << Texts().join(u'|').toStdString();
}

// ------------------------------------------------------------------ list-name box

TEST_F(ListsTest, PickingTheListInUseDoesNothing) {
    RegisterLists({"a.pwl", "b.pwl"});
    WriteList("a.pwl", {RegA1, RegA2});
    WriteList("b.pwl", {RegB1});
    StartAt();
    ASSERT_EQ(main->State.CurrentListName, "a.pwl");
    // The box displays a.pwl as text without having that entry selected. Since the index is still
    // -1, one press of the down arrow moves to entry 0, which is a real change of index and yet
    // names the list already in use.
    ASSERT_EQ(ListNameBox()->currentIndex(), -1);
    const MainSnapshot before = Snapshot(*main);
    const int plays = platform.soundPlays;
    const auto opens = platform.soundOpens.size();
    // Arrow down from no entry picks entry 0, the list in use.
    QTest::keyClick(ListNameBox(), Qt::Key_Down);
    ASSERT_EQ(ListNameBox()->currentIndex(), 0);
    EXPECT_TRUE(Snapshot(*main) == before);
    EXPECT_EQ(platform.soundPlays, plays);
    // Even the sound file must not be opened again, so the pick has to be dropped before any
    // loading begins.
    EXPECT_EQ(platform.soundOpens.size(), opens);
    EXPECT_TRUE(Texts().isEmpty()) << Texts().join(u'|').toStdString();
}

TEST_F(ListsTest, PickingAnotherListLoadsIt) {
    RegisterLists({"a.pwl", "b.pwl"});
    WriteList("a.pwl", {RegA1, RegA2});
    WriteList("b.pwl", {RegB1});
    StartAt();
    const int plays = platform.soundPlays;
    Pick(QStringLiteral("b.pwl"));
    EXPECT_TRUE(Texts().isEmpty()) << Texts().join(u'|').toStdString();
    EXPECT_EQ(main->State.CurrentListName, "b.pwl");
    EXPECT_EQ(Bytes(main->State.DocList), Bytes(ListOf({RegB1})));
    EXPECT_EQ(Total(), QStringLiteral("データ総数: 1"));
    EXPECT_EQ(RowFileNames(), QStringList{QStringLiteral("図面.dwg")});
    ExpectEntryShows(RegB1, 1);
    EXPECT_EQ(platform.soundPlays, plays + 1);
    EXPECT_EQ(ListNameBox()->currentText(), QStringLiteral("b.pwl"));
}

// Unlike the open dialog, the box does not fall back to the list in use when the file is missing.
// The error is reported, the slots are emptied and no list is in use afterwards, while the total
// and the rows still show the former list.
TEST_F(ListsTest, PickingADeletedListReportsTheFileErrorWithTheNewNameInUse) {
    RegisterLists({"a.pwl", "gone.pwl"});
    WriteList("a.pwl", {RegA1, RegA2});
    StartAt();
    ASSERT_EQ(RowFileNames().size(), 2);
    Pick(QStringLiteral("gone.pwl"));
    ExpectFileError("gone.pwl");
    EXPECT_EQ(main->State.CurrentListName, "");
    EXPECT_EQ(ListNameBox()->currentText(), QString());
    EXPECT_EQ(store::CountDocs(main->State.DocList), 0);
    ExpectEntryReset();
    EXPECT_EQ(Total(), QStringLiteral("データ総数: 2"));
    EXPECT_EQ(RowFileNames().size(), 2);
    // The failed attempt to open the list must not leave a new file under that name.
    EXPECT_FALSE(Exists("gone.pwl"));
}

// A list that could not be read must never be written: otherwise the emptied slots would
// replace its registrations as soon as the other program lets go of it.
TEST_F(ListsTest, AListHeldElsewhereKeepsItsRegistrationsAfterAFailedSwitch) {
    RegisterLists({"a.pwl", "b.pwl"});
    WriteList("a.pwl", {RegA1, RegA2});
    WriteList("b.pwl", {RegB1});
    const std::string bytesA = ReadFile("a.pwl");
    const std::string bytesB = ReadFile("b.pwl");
    StartAt();
    {
        // Stands in for another program. A flock lock belongs to the open file description, so it
        // also works against a second open within this same process, and a read-only descriptor is
        // enough for an exclusive lock.
        const int held = open(PathOf("b.pwl").c_str(), O_RDONLY);
        ASSERT_GE(held, 0);
        ASSERT_EQ(flock(held, LOCK_EX | LOCK_NB), 0);
        Pick(QStringLiteral("b.pwl"));
        // Closing releases the lock. From here on b.pwl could be written again, which is what
        // gives the file comparisons at the end their meaning.
        close(held);
    }
    ExpectFileError("b.pwl");
    ClearMessages();

    // The rows still show a.pwl's registrations; deleting one writes nowhere.
    ASSERT_EQ(RowFileNames().size(), 2);
    QTest::mouseClick(main->RowFilenameEdits[0], Qt::LeftButton);
    // Confirms the deletion in advance, so the command goes as far as it can; with the default
    // Cancel it would stop before any attempt to write.
    platform.answers.push_back(platform::Answer::Ok);
    Trigger("PopupDocDelete1");
    ASSERT_FALSE(platform.messages.empty());
    EXPECT_EQ(platform.Last().kind, TestPlatform::Kind::Error);
    // Adding asks for a new list instead of writing b.pwl.
    ClearMessages();
    FillEntry(RegNew);
    Trigger("DataAdd1");
    ASSERT_EQ(platform.messages.size(), 1u);
    // No answer is scripted for this confirmation, so it is cancelled and no new list is made.
    EXPECT_EQ(platform.Last().kind, TestPlatform::Kind::Confirm);
    EXPECT_EQ(ReadFile("a.pwl"), bytesA);
    EXPECT_EQ(ReadFile("b.pwl"), bytesB);
}

// Text pasted over the box's text that names an entry is refused like any other: the
// message takes the focus from the box, which must not turn the text into a pick.
TEST_F(ListsTest, PastingARegisteredNameIsRefusedToo) {
    RegisterLists({"a.pwl", "b.pwl"});
    WriteList("a.pwl", {RegA1, RegA2});
    WriteList("b.pwl", {RegB1});
    StartAt();
    const MainSnapshot before = Snapshot(*main);
    // The test platform shows no real message window, so the callback moves the focus itself. This
    // happens while the refusal is still running and the pasted text is still in the box.
    platform.onMessage = [&](const TestPlatform::Record&) {
        Find<QPushButton>("btnDocSelect")->setFocus();
    };
    QLineEdit* edit = ListNameBox()->lineEdit();
    ListNameBox()->setFocus();
    // Selecting everything makes the paste replace the old text, so that the box holds exactly the
    // name of an entry.
    edit->selectAll();
    QApplication::clipboard()->setText(QStringLiteral("b.pwl"));
    edit->paste();
    QApplication::processEvents();
    // With the window at (120, 70) the message belongs at (470, 160). Exactly one is expected: the
    // loss of focus must not bring a second one.
    ExpectOnlyMessage(messages::NameTyped, MainAt + QPoint(350, 90));
    EXPECT_EQ(main->State.CurrentListName, "a.pwl");
    EXPECT_EQ(ListNameBox()->currentText(), QStringLiteral("a.pwl"));
    EXPECT_TRUE(Snapshot(*main) == before);
}

TEST_F(ListsTest, TypingIntoTheListNameBoxIsRefused) {
    RegisterLists({"a.pwl", "b.pwl"});
    WriteList("a.pwl", {RegA1, RegA2});
    WriteList("b.pwl", {RegB1});
    StartAt();
    const MainSnapshot before = Snapshot(*main);
    // The box is put back once the message has been answered, so the text in between can be caught
    // only from inside the message callback.
    QString shownDuringMessage;
    platform.onMessage = [&](const TestPlatform::Record&) {
        shownDuringMessage = ListNameBox()->currentText();
    };
    QTest::keyClicks(ListNameBox()->lineEdit(), QStringLiteral("x"));
    ExpectOnlyMessage(messages::NameTyped, MainAt + QPoint(350, 90));
    // Compares for inequality because the place where the x lands depends on the cursor in the
    // edit.
    EXPECT_NE(shownDuringMessage, QStringLiteral("a.pwl")) << "the typed text shows until then";
    EXPECT_EQ(ListNameBox()->currentText(), QStringLiteral("a.pwl"));
    EXPECT_TRUE(Snapshot(*main) == before);
}

// ------------------------------------------------------------------ prepare

TEST_F(ListsTest, PrepareEmptiesTheListInMemoryOnlyAfterOk) {
    WriteList("a.pwl", {RegA1, RegA2});
    StartAt();
    const std::string bytesA = ReadFile("a.pwl");

    // Taken before the cancelled attempt, which must change nothing; the confirmed attempt below
    // then starts from this same state.
    const MainSnapshot before = Snapshot(*main);
    Trigger("FilePrepare1"); // unscripted: Cancel
    ASSERT_EQ(Texts(), QStringList{messages::Prepare});
    EXPECT_EQ(platform.Last().kind, Kind::Confirm);
    EXPECT_EQ(platform.Last().topLeft, MessagePoint());
    EXPECT_TRUE(Snapshot(*main) == before);

    ClearMessages();
    platform.answers.push_back(platform::Answer::Ok);
    Trigger("FilePrepare1");
    EXPECT_EQ(Texts(), QStringList{messages::Prepare});
    EXPECT_EQ(Total(), QStringLiteral("データ総数: 0"));
    EXPECT_EQ(ListNameBox()->currentText(), QString());
    EXPECT_EQ(main->State.CurrentListName, "");
    EXPECT_EQ(store::CountDocs(main->State.DocList), 0);
    ExpectEntryReset();
    EXPECT_EQ(main->FRowCount, 0);
    EXPECT_TRUE(RowControls().isEmpty());
    // Preparing works on memory alone: the former list keeps its registrations on disk, and with
    // an empty name in use nothing points to that file any more.
    EXPECT_EQ(ReadFile("a.pwl"), bytesA);
}

// ------------------------------------------------------------------ save dialog

TEST_F(ListsTest, SaveDialogFormAndPlace) {
    // The list needs a registration, as this command refuses an empty list with a message and
    // would show no dialog.
    WriteList("a.pwl", {RegA1});
    StartAt();
    RunModal("FileSaveAsOtherName1", [&](QDialog* dialog) {
        EXPECT_NE(qobject_cast<TdlgSaveAs*>(dialog), nullptr);
        uitest::ExpectOpensOver(*dialog, *main, MainAt + QPoint(62, 42));
        EXPECT_EQ(dialog->windowTitle(), QStringLiteral("使用中のリストを別名で保存"));
        EXPECT_EQ(dialog->size(), QSize(292, 133));
        EXPECT_EQ(dialog->minimumSize(), dialog->maximumSize());
        const Qt::WindowFlags flags = dialog->windowFlags();
        EXPECT_TRUE(flags.testFlag(Qt::WindowCloseButtonHint));
        EXPECT_FALSE(flags.testFlag(Qt::WindowContextHelpButtonHint));
        EXPECT_FALSE(flags.testFlag(Qt::WindowMinimizeButtonHint));
        EXPECT_EQ(dialog->font().pixelSize(), 12);
        auto* label = dialog->findChild<QLabel*>(QStringLiteral("lblSaveAs"));
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->text(), messages::SaveAsOtherLabel);
        EXPECT_EQ(label->pos(), QPoint(20, 10));
        // The label's text is set by the command and differs between the two uses of the dialog,
        // so its size has to follow the text.
        EXPECT_EQ(label->size(), label->sizeHint()) << "sized to the text the command set";
        EXPECT_GE(label->height(), 4 * label->fontMetrics().height());
        auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("edtSaveAs"));
        ASSERT_NE(edit, nullptr);
        EXPECT_EQ(edit->geometry(), QRect(20, 70, 250, 20));
        EXPECT_EQ(edit->text(), QStringLiteral("a.pwl"));
        EXPECT_TRUE(edit->testAttribute(Qt::WA_InputMethodEnabled));
        EXPECT_EQ(dialog->focusWidget(), edit);
        const std::pair<const char*, std::pair<QString, QRect>> buttons[] = {
            {"btnSaveOK", {QStringLiteral("保存(&S)"), QRect(20, 100, 100, 25)}},
            {"btnSaveCancel", {QStringLiteral("キャンセル(&C)"), QRect(170, 100, 100, 25)}},
        };
        for (const auto& [name, expected] : buttons) {
            auto* button = dialog->findChild<QPushButton*>(QString::fromLatin1(name));
            ASSERT_NE(button, nullptr) << name;
            EXPECT_EQ(button->text(), expected.first) << name;
            EXPECT_EQ(button->geometry(), expected.second) << name;
        }
        Click(dialog, "btnSaveCancel");
    });
}

TEST_F(ListsTest, SaveDialogRefusesBadNamesAndStaysOpen) {
    struct Case {
        QString typed;
        QString message;
        // Horizontal distance of the message from the dialog's corner; it differs for each of the
        // three refusals, while the vertical distance is 50 for all.
        int dx;
    };
    // A name must end in lower-case ".pwl", contain no separator, and be expressible in Shift-JIS,
    // which é is not. The length limit counts UTF-8 bytes: 84 times three bytes plus four is 256,
    // one above the usual limit of 255, although the same name has only 88 characters.
    const Case cases[] = {
        {QString(), messages::NameForm, 23},
        {QStringLiteral("abc"), messages::NameForm, 23},
        {QStringLiteral("abc.PWL"), messages::NameForm, 23},
        {QStringLiteral("abc.pwl "), messages::NameForm, 23},
        {QStringLiteral("sub/x.pwl"), messages::NameForm, 23},
        {QStringLiteral("sub\\x.pwl"), messages::NameForm, 23},
        {QStringLiteral(".."), messages::NameForm, 23},
        {QStringLiteral("é.pwl"), messages::NameForm, 23},
        // Hidden names, which the open dialog never shows.
        {QStringLiteral(".pwl"), messages::NameForm, 23},
        {QStringLiteral("..pwl"), messages::NameForm, 23},
        {QStringLiteral(".hidden.pwl"), messages::NameForm, 23},
        // Longer than a file name can be: 256 bytes, and 84 times 表 (252 bytes in UTF-8).
        {QString(252, QLatin1Char('a')) + QStringLiteral(".pwl"), messages::NameForm, 23},
        {QString(84, QChar(0x8868)) + QStringLiteral(".pwl"), messages::NameForm, 23},
        {QStringLiteral("使用中.pwl"), messages::NameInUse, 60},
        {QStringLiteral("既存.pwl"), messages::NameExists, 50},
    };
    WriteList("使用中.pwl", {RegA1, RegA2});
    WriteList("既存.pwl", {RegB1});
    // The folder exists so that "sub/x.pwl" could actually be written. The refusal must then come
    // from the form of the name and not from a failing write.
    std::filesystem::create_directory(PathOf("sub"));
    StartAt();
    ASSERT_EQ(main->State.CurrentListName, Sjis("使用中.pwl"));
    const std::string bytesInUse = ReadFile("使用中.pwl");
    const std::string bytesExisting = ReadFile("既存.pwl");
    for (const char* action : {"FileSaveAsOtherName1", "FileSaveAs1"}) {
        if (std::string(action) == "FileSaveAs1") {
            // Save-as-new needs an empty list and a filled entry panel.
            platform.answers.push_back(platform::Answer::Ok);
            Trigger("FilePrepare1");
            // Preparing has cleared the name in use. It is put back by hand, because the case of
            // the name in use would otherwise be refused for another reason, as an existing file.
            main->State.CurrentListName = Sjis("使用中.pwl");
            FillEntry(RegNew);
            ClearMessages();
        }
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(action) + " [" + c.typed.toStdString() + "]");
            const MainSnapshot before = Snapshot(*main);
            const int result =
                RunModal(action, [&](QDialog* dialog) {
                    TypeName(dialog, c.typed);
                    Click(dialog, "btnSaveOK");
                    ASSERT_TRUE(dialog->isVisible());
                    EXPECT_EQ(Texts(), QStringList{c.message});
                    EXPECT_EQ(platform.Last().kind, Kind::Message);
                    // The message is placed relative to the dialog and not to the main window, as
                    // it comes from the dialog while that is open.
                    EXPECT_EQ(platform.Last().topLeft, dialog->pos() + QPoint(c.dx, 50));
                    auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("edtSaveAs"));
                    EXPECT_EQ(edit->text(), c.typed) << "the name stays as typed";
                    Click(dialog, "btnSaveCancel");
                }).result;
            EXPECT_EQ(result, 2);
            EXPECT_TRUE(Snapshot(*main) == before);
            // Still a single message after closing: a cancelled dialog must not lead the command
            // to report anything of its own.
            EXPECT_EQ(Texts(), QStringList{c.message}) << "nothing after the cancel";
            ClearMessages();
        }
    }
    EXPECT_EQ(ReadFile("使用中.pwl"), bytesInUse);
    EXPECT_EQ(ReadFile("既存.pwl"), bytesExisting);
    EXPECT_FALSE(Exists("sub/x.pwl"));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), {}), 5)
        << "only the two lists, Config.pwk, Shutter.wav and sub";
}

TEST_F(ListsTest, SaveDialogGivesCancelForEveryWayOfClosingIt) {
    WriteList("a.pwl", {RegA1});
    StartAt();
    const std::pair<const char*, std::function<void(QDialog*)>> ways[] = {
        {"cancel button", [](QDialog* d) { Click(d, "btnSaveCancel"); }},
        {"close box", [](QDialog* d) { d->close(); }},
        {"Escape", [](QDialog* d) { QTest::keyClick(d, Qt::Key_Escape); }},
    };
    for (const auto& [name, close] : ways) {
        SCOPED_TRACE(name);
        const MainSnapshot before = Snapshot(*main);
        const int result = RunModal("FileSaveAsOtherName1", [&, close = close](QDialog* dialog) {
                               // The name typed is acceptable, so a file would appear if one of
                               // these ways of closing were taken for saving.
                               TypeName(dialog, QStringLiteral("new.pwl"));
                               close(dialog);
                           }).result;
        EXPECT_EQ(result, 2);
        EXPECT_TRUE(Snapshot(*main) == before);
        EXPECT_TRUE(Texts().isEmpty()) << Texts().join(u'|').toStdString();
        EXPECT_FALSE(Exists("new.pwl"));
    }
}

// ------------------------------------------------------------------ save as new

TEST_F(ListsTest, SaveAsNewIsRefusedWithoutEntryOrWithRegistrations) {
    WriteList("a.pwl", {RegA1, RegA2});
    StartAt();
    const std::string bytesA = ReadFile("a.pwl");
    struct Case {
        const char* name;
        std::function<void()> arrange;
        QString message;
    };
    // The cases run one after the other on the same window. In the second the two registrations
    // are still there, yet the message is about the missing file name, so that check comes first;
    // the first case passes it because loading filled the panel.
    const Case cases[] = {
        {"registrations exist", [] {}, messages::UseSaveAsOther(2)},
        {"no file name", [this] { Find<QLineEdit>("edtDocFilename")->clear(); },
         messages::NotEntered},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.arrange();
        const MainSnapshot before = Snapshot(*main);
        RunModal("FileSaveAs1", nullptr);
        ExpectOnlyMessage(c.message, MessagePoint());
        EXPECT_TRUE(Snapshot(*main) == before);
        ClearMessages();
    }
    EXPECT_EQ(ReadFile("a.pwl"), bytesA);
}

TEST_F(ListsTest, SaveAsNewInAFreshInstallationWritesTheFirstRegistration) {
    StartAt();
    ASSERT_EQ(Total(), QStringLiteral("データ総数: 0"));
    FillEntry(RegNew);
    const int result =
        RunModal("FileSaveAs1", [](QDialog* dialog) {
            EXPECT_EQ(dialog->windowTitle(), QStringLiteral("新規リストを作成して保存"));
            EXPECT_EQ(dialog->findChild<QLabel*>(QStringLiteral("lblSaveAs"))->text(),
                      messages::SaveAsNewLabel);
            // A new list gets no suggested name, whereas saving under another name starts from the
            // one in use.
            EXPECT_EQ(dialog->findChild<QLineEdit*>(QStringLiteral("edtSaveAs"))->text(),
                      QString());
            // A name with a double-byte character whose second byte is 0x5C.
            TypeName(dialog, QStringLiteral("表.pwl"));
            Click(dialog, "btnSaveOK");
        }).result;
    EXPECT_EQ(result, 1);
    ExpectOnlyMessage(messages::Created(QStringLiteral("表.pwl")), MessagePoint());
    const std::string written = ReadFile("表.pwl");
    EXPECT_EQ(written.size(), testsupport::kListSize);
    // The file must be the exact image of a list with one registration, so the unused slots have
    // to be written in their empty form as well.
    EXPECT_EQ(written, Bytes(ListOf({RegNew})));
    EXPECT_EQ(main->State.CurrentListName, Sjis("表.pwl"));
    EXPECT_EQ(ListNameBox()->currentText(), QStringLiteral("表.pwl"));
    EXPECT_EQ(Total(), QStringLiteral("データ総数: 1"));
    EXPECT_EQ(RowFileNames(), QStringList{QStringLiteral("見積.xls")});
    // Saving shows the name as the box's text but does not add it to the registered entries.
    EXPECT_EQ(ListNameBox()->findText(QStringLiteral("表.pwl")), -1) << "not registered";
}

// The longest name a file can have is saved, and no temporary file is left.
TEST_F(ListsTest, SaveAsNewUnderTheLongestNameSaves) {
    StartAt();
    FillEntry(RegNew);
    // 251 letters and ".pwl" make 255 bytes, the usual limit for a file name on Linux. A temporary
    // file named by adding something to this name could not be created.
    const std::string name = std::string(251, 'a') + ".pwl";
    EXPECT_EQ(RunModal("FileSaveAs1",
                       [&](QDialog* dialog) {
                           dialog->findChild<QLineEdit*>(QStringLiteral("edtSaveAs"))
                               ->setText(QString::fromStdString(name));
                           Click(dialog, "btnSaveOK");
                       })
                  .result,
              1);
    ExpectOnlyMessage(messages::Created(QString::fromStdString(name)), MessagePoint());
    EXPECT_EQ(main->State.CurrentListName, name);
    EXPECT_EQ(ReadFile(name).size(), store::ListFileSize);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), {}), 3)
        << "Config.pwk, Shutter.wav and the list: no temporary left";
}

// ------------------------------------------------------------------ save under another name

TEST_F(ListsTest, SaveUnderAnotherNameIsRefusedWhileTheListIsEmpty) {
    // The counterpart of the refusal in saving as new: this command needs registrations, that one
    // needs an empty list, and each message points to the other command with the count.
    StartAt();
    const MainSnapshot before = Snapshot(*main);
    RunModal("FileSaveAsOtherName1", nullptr);
    ExpectOnlyMessage(messages::UseSaveAsNew(0), MessagePoint());
    EXPECT_TRUE(Snapshot(*main) == before);
}

TEST_F(ListsTest, SaveUnderAnotherNameLeavesTheOldFileAndGoesOnWithTheNewOne) {
    WriteList("old.pwl", {RegA1, RegA2});
    StartAt();
    const std::string bytesOld = ReadFile("old.pwl");
    const MainSnapshot before = Snapshot(*main);
    const int result =
        RunModal("FileSaveAsOtherName1", [&](QDialog* dialog) {
            // The preset name is the one in use.
            Click(dialog, "btnSaveOK");
            ASSERT_TRUE(dialog->isVisible());
            EXPECT_EQ(Texts(), QStringList{messages::NameInUse});
            // Removes the refusal just checked, so that the message about the created file is the
            // sole one left at the end.
            ClearMessages();
            TypeName(dialog, QStringLiteral("Old.pwl")); // another file on this file system
            Click(dialog, "btnSaveOK");
        }).result;
    EXPECT_EQ(result, 1);
    ExpectOnlyMessage(messages::Created(QStringLiteral("Old.pwl")), MessagePoint());
    EXPECT_EQ(ReadFile("old.pwl"), bytesOld);
    EXPECT_EQ(ReadFile("Old.pwl"), bytesOld);
    EXPECT_EQ(main->State.CurrentListName, "Old.pwl");
    EXPECT_EQ(ListNameBox()->currentText(), QStringLiteral("Old.pwl"));
    MainSnapshot after = Snapshot(*main);
    // The two names are meant to change, so they are set back in the copy; the comparison then
    // covers everything else in one step.
    after.currentListName = before.currentListName;
    after.listName = before.listName;
    EXPECT_TRUE(after == before) << "list, total, rows and entry panel stay";

    ClearMessages();
    Trigger("DataNewEntry1");
    FillEntry(RegNew);
    Trigger("DataAdd1");
    EXPECT_EQ(Texts(), QStringList{messages::Added(QStringLiteral("Old.pwl"))});
    // The following addition shows where writing now goes: the new file gains a third registration
    // while the old one keeps its two.
    EXPECT_EQ(ReadFile("Old.pwl"), Bytes(ListOf({RegA1, RegA2, RegNew})));
    EXPECT_EQ(ReadFile("old.pwl"), bytesOld);
}

} // namespace
