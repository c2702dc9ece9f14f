// Adding, revising, deleting and the new-entry command, checked on the list file's bytes.
#include "store/FileIo.h"
#include "tests/support/Messages.h"
#include "tests/support/RecordLayout.h"
#include "tests/support/UiFixture.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QFrame>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <optional>
#include <set>
#include <sys/file.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace {

using platform::TestPlatform;
using uitest::EntryPanel;
using uitest::Reg;
using uitest::Regs;
using uitest::Sjis;

using namespace testsupport;

// File name and folder are both filled, as an add or a revise demands; the cases about a missing
// one build their own Reg.
const Reg kNew{"新.doc", "/新しい/場所", "議事録", "新しい説明"};

// One field's length byte and value; the bytes behind the value stay as they were.
void Put(std::string& image, int slot, RecordField field, const std::string& value) {
    // The replace takes out as many bytes as it puts in, so the image keeps its size and no later
    // field moves. Putting the 5 bytes of "c.doc" over the 12 of "bbbbbbbb.doc" gives length 5 and
    // then "c.docbbb.doc". Nothing is cut here: the caller passes a value that fits its field.
    const std::size_t at = slot * kRecordSize + field;
    image[at] = static_cast<char>(value.size());
    image.replace(at + 1, value.size(), value);
}

// The number of the slot is left alone, which lets ImageAfterDelete move texts between slots.
// Texts are encoded first, because the length byte counts encoded bytes and not characters.
void PutTexts(std::string& image, int slot, const Reg& reg) {
    Put(image, slot, FileNameAt, Sjis(reg.fileName.c_str()));
    Put(image, slot, FolderAt, Sjis(reg.folder.c_str()));
    Put(image, slot, TypeAt, Sjis(reg.docType.c_str()));
    Put(image, slot, MemoAt, Sjis(reg.memo.c_str()));
}

// The number fills the first four bytes of the slot, lowest byte first: 4 is stored as 04 00 00
// 00.
void PutDocNo(std::string& image, int slot, std::int32_t number) {
    for (int b = 0; b < 4; ++b)
        image[slot * kRecordSize + b] = static_cast<char>((number >> (8 * b)) & 0xFF);
}

// Only the four length bytes become zero; the number and the old text bytes stay, as they do in
// the file after a delete.
void EmptySlot(std::string& image, int slot) {
    for (RecordField field : {FileNameAt, FolderAt, TypeAt, MemoAt})
        image[slot * kRecordSize + field] = 0;
}

// Closing the descriptor also drops the flock taken through it, so a lock ends with its case and
// the next case can write the list again. With -1 there is nothing to close.
struct HeldFd {
    int fd = -1;
    ~HeldFd() {
        if (fd >= 0)
            ::close(fd);
    }
};

class DataCommandTest : public uitest::UiTest {
protected:
    // The file after a delete: texts move up a slot field by field; numbers, and
    // the bytes behind each value, stay where they were.
    static std::string ImageAfterDelete(const std::vector<Reg>& before,
                                        const std::vector<Reg>& after) {
        // Starts from the old image so that the tails of longer texts survive. When the second of
        // four is deleted, slots 0 to 2 take the texts of after and slot 3 is emptied.
        std::string image = Image(before);
        for (std::size_t i = 0; i < after.size(); ++i)
            PutTexts(image, static_cast<int>(i), after[i]);
        // This is the slot that the last registration left, which holds only while after is one
        // shorter than before.
        EmptySlot(image, static_cast<int>(after.size()));
        return image;
    }

    // The list has to be on disk before Start, so that the window comes up with it. Tests call
    // this once per case, and regs then holds what the file and the rows should still show if a
    // command changes nothing.
    void StartWith(const std::vector<Reg>& list) {
        regs = list;
        WriteList("a.pwl", regs);
        PutShutter();
        uitest::ForgetRecords(platform);
        Start();
    }

    // The texts the user would have chosen and typed.
    // Steps the number with the arrow keys, as the user does.
    void StepTo(int number) {
        QLineEdit* edit = Find<QLineEdit>("edtDocNo");
        // The text is read again after each key, since the key changes it. The limit of 30 presses
        // ends the loop when the number cannot be reached; the assert below then reports it
        // instead of the test hanging.
        for (int guard = 0; guard < 30 && edit->text().toInt() != number; ++guard) {
            edit->setFocus();
            QTest::keyClick(edit, edit->text().toInt() < number ? Qt::Key_Up : Qt::Key_Down);
        }
        ASSERT_EQ(edit->text().toInt(), number);
    }

    // Rows count from 1 here and from 0 in the window's arrays. A failed assert leaves only this
    // helper and not the test that called it, so the click is skipped but the test goes on.
    void SelectRow(int row) {
        ASSERT_LT(row - 1, main->FRowCount);
        QTest::mouseClick(main->RowFilenameEdits[row - 1], Qt::LeftButton);
    }

    // "number name" of every row shown.
    QStringList Rows() const {
        // Read from the widgets and not from the list in memory, so a row that was not redrawn
        // shows up as a difference.
        QStringList rows;
        for (int i = 0; i < main->FRowCount; ++i)
            rows << main->RowNoEdits[i]->text() + " " + main->RowFilenameEdits[i]->text();
        return rows;
    }
    // The form that Rows gives, with numbers taken from the position in the list. Comparing the
    // two therefore checks the order of the rows and also that their numbers run from 1 without a
    // gap.
    static QStringList RowsOf(const std::vector<Reg>& list) {
        QStringList rows;
        for (std::size_t i = 0; i < list.size(); ++i)
            rows << QString::number(i + 1) + " " + QString::fromStdString(list[i].fileName);
        return rows;
    }
    // A row counts as selected by the colour of its panel, which is what the user sees.
    int SelectedRows() const {
        int selected = 0;
        for (int i = 0; i < main->FRowCount; ++i)
            selected +=
                main->RowPanels[i]->palette().color(QPalette::Window) == TfrmMain::SelectedColor;
        return selected;
    }
    // Counts the panels that exist, whatever FRowCount says, so a panel left behind by a delete is
    // found. Frames nested inside a panel are not counted.
    int RowPanelsAlive() const {
        return Find<QWidget>("sbxDocListContents")
            ->findChildren<QFrame*>(Qt::FindDirectChildrenOnly)
            .size();
    }

    // A set, because the directory gives its entries in no fixed order.
    std::set<std::string> Entries() const {
        std::set<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(dir))
            names.insert(entry.path().filename().string());
        return names;
    }

    // Worked out from the window's present position at each call, so it stays right if the window
    // has been moved.
    QPoint MessageAt() const { return QPoint(main->x() + 62, main->y() + 42); }
    QString TotalOf(int count) const { return QStringLiteral("データ総数: %1").arg(count); }

    // The list the present case began with, before the command under test; the expected bytes and
    // rows are built from it.
    std::vector<Reg> regs;
};

TEST_F(DataCommandTest, NothingIsWrittenWithoutFileNameAndFolder) {
    // In a list of three, number 4 is free and 3 is used, so the check is seen to stop a new
    // registration as well as an overwrite.
    const struct {
        const char* action;
        int number;
        Reg typed;
    } cases[] = {
        {"DataAdd1", 4, {"新.doc", "", "種類", "説明"}},
        {"DataAdd1", 3, {"", "/新", "種類", "説明"}},
        {"DataRevise1", 3, {"新.doc", "", "", ""}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.action) + " " + std::to_string(c.number));
        StartWith(Regs(3));
        StepTo(c.number);
        FillEntry(c.typed);
        // Drops what the start and the steps before may have raised, so that Texts() holds only
        // what the command says.
        ClearMessages();
        Trigger(c.action);
        ASSERT_EQ(Texts(), QStringList{messages::NotEntered});
        EXPECT_EQ(platform.Last().topLeft, MessageAt());
        EXPECT_EQ(ReadFile("a.pwl"), Image(regs));
    }
}

TEST_F(DataCommandTest, TheSlotNotTheCommandDecidesWhatIsWrittenAndSaid) {
    // With three registrations, number 3 is a used slot and 4 the next free one. Both commands run
    // on both: the add under 3 revises, and the revise under 4 adds.
    const struct {
        const char* action;
        int number;
        QString confirmation;
    } cases[] = {
        {"DataAdd1", 3, messages::Revised("a.pwl")},
        {"DataRevise1", 3, messages::Revised("a.pwl")},
        {"DataRevise1", 4, messages::Added("a.pwl")},
        {"DataAdd1", 4, messages::Added("a.pwl")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.action) + " " + std::to_string(c.number));
        StartWith(Regs(3));
        StepTo(c.number);
        FillEntry(kNew);
        ClearMessages();
        Trigger(c.action);

        // A shorter text over a longer one leaves the longer one's tail in the file.
        std::string expected = Image(regs);
        // Numbers count from 1 and slots from 0, so number 4 is written into slot 3.
        PutDocNo(expected, c.number - 1, c.number);
        PutTexts(expected, c.number - 1, kNew);
        EXPECT_EQ(ReadFile("a.pwl"), expected);
        ASSERT_EQ(Texts(), QStringList{c.confirmation});
        EXPECT_EQ(platform.Last().kind, TestPlatform::Kind::Message);
        EXPECT_EQ(platform.Last().topLeft, MessageAt());
        // A revise under 3 leaves the total at 3; an add under 4 raises it to 4.
        EXPECT_EQ(Total(), TotalOf(std::max(3, c.number)));
        std::vector<Reg> shown = regs;
        if (c.number <= 3)
            shown[c.number - 1] = kNew;
        else
            shown.push_back(kNew);
        EXPECT_EQ(Rows(), RowsOf(shown));
        EXPECT_EQ(EntryPanel(*main), EntryPanel(c.number, kNew));
    }
}

TEST_F(DataCommandTest, AnAddLeavesTheNewRowLastAndNoRowSelected) {
    StartWith(Regs(3));
    // A row is selected beforehand, so the zero at the end shows that the add cleared the
    // selection and not that there was none.
    SelectRow(1);
    ASSERT_EQ(SelectedRows(), 1);
    StepTo(4);
    FillEntry(kNew);
    Trigger("DataAdd1");
    std::vector<Reg> after = regs;
    after.push_back(kNew);
    EXPECT_EQ(Rows(), RowsOf(after));
    EXPECT_EQ(SelectedRows(), 0);
    EXPECT_EQ(Total(), TotalOf(4));
    EXPECT_EQ(EntryPanel(*main), EntryPanel(4, kNew));
}

TEST_F(DataCommandTest, AChangedListNameStopsBothCommands) {
    const struct {
        const char* action;
        QString message;
    } cases[] = {
        {"DataAdd1", messages::NameChangedNoAdd(QStringLiteral("a.pwl"))},
        {"DataRevise1", messages::NameChangedNoRevise(QStringLiteral("a.pwl"))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.action);
        StartWith(Regs(3));
        FillEntry(kNew); // under number 3, a used slot: the add's own message still comes first
        ClearMessages();
        // Text set by the program, as a pasted or half-typed name would leave it.
        Find<QComboBox>("cmbListName")->lineEdit()->setText(QStringLiteral("別.pwl"));
        Trigger(c.action);
        // Exactly one message: the changed name stops the command before it confirms anything or
        // asks about a new list.
        EXPECT_EQ(Texts(), QStringList{c.message});
        EXPECT_EQ(ReadFile("a.pwl"), Image(regs));
    }
}

TEST_F(DataCommandTest, CancellingTheQuestionForAMissingListChangesNothing) {
    for (bool freshInstall : {true, false}) {
        SCOPED_TRACE(freshInstall ? "no list yet" : "list file removed");
        if (freshInstall) {
            PutShutter();
            uitest::ForgetRecords(platform);
            Start();
            // The total at the end is compared with regs, which StartWith does not fill on this
            // path.
            regs.clear();
        } else {
            StartWith(Regs(3));
            std::filesystem::remove(PathOf("a.pwl"));
            StepTo(4);
        }
        FillEntry(kNew);
        ClearMessages();
        // Taken after the list was removed and just before the command, so a file the command
        // creates and leaves behind, under whatever name, makes the sets differ.
        const std::set<std::string> before = Entries();
        platform.answers = {platform::Answer::Cancel};
        const ModalRun run = RunModal("DataAdd1", nullptr);
        ASSERT_EQ(Texts(), QStringList{messages::AskCreate});
        EXPECT_EQ(platform.Last().kind, TestPlatform::Kind::Confirm);
        EXPECT_EQ(platform.Last().topLeft, MessageAt());
        // After the Cancel no save dialog may follow the question.
        EXPECT_FALSE(run.shown);
        EXPECT_EQ(Entries(), before);
        // The registrations in memory outlive their file: the total is still 3 when the list was
        // removed, and 0 when there never was one.
        EXPECT_EQ(Total(), TotalOf(static_cast<int>(regs.size())));
    }
}

TEST_F(DataCommandTest, AgreeingToTheQuestionSavesTheEntryAsANewList) {
    const struct {
        bool newEntry; // the new-entry command runs the add command
        QStringList panelAfter;
    } cases[] = {
        {false, EntryPanel(1, kNew)},
        // The save counts the new registration, so the next number is 2.
        {true, {"2", "", "", "", ""}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.newEntry ? "new entry" : "add");
        // The case before saved this file; left in place, it would be a list to start with and the
        // question would not come. Removing a file that is not there does nothing.
        std::filesystem::remove(PathOf("first.pwl"));
        PutShutter();
        uitest::ForgetRecords(platform);
        Start();
        FillEntry(kNew);
        platform.answers = {platform::Answer::Ok};
        // The command runs inside RunModal because it does not return while its save dialog is
        // open; SaveUnder answers that dialog in the meantime.
        const ModalRun run = RunModal(
            [&] {
                if (c.newEntry)
                    QTest::mouseClick(Find<QPushButton>("btnNew"), Qt::LeftButton);
                else
                    Trigger("DataAdd1");
            },
            uitest::SaveUnder("first.pwl"));
        ASSERT_TRUE(run.shown);
        EXPECT_EQ(Texts(), QStringList({messages::AskCreate,
                                        messages::Created(QStringLiteral("first.pwl"))}));
        EXPECT_EQ(ReadFile("first.pwl"), Image({kNew}));
        EXPECT_EQ(Find<QComboBox>("cmbListName")->currentText(), QStringLiteral("first.pwl"));
        EXPECT_EQ(Total(), TotalOf(1));
        EXPECT_EQ(Rows(), RowsOf({kNew}));
        EXPECT_EQ(EntryPanel(*main), c.panelAfter);
    }
}

TEST_F(DataCommandTest, ReviseRefusesAMissingListFileWithoutAsking) {
    // A used number and the next free one: the missing file is reported in either case, before the
    // slot matters.
    for (int number : {3, 4}) {
        SCOPED_TRACE(number);
        StartWith(Regs(3));
        std::filesystem::remove(PathOf("a.pwl"));
        StepTo(number);
        FillEntry(kNew);
        ClearMessages();
        Trigger("DataRevise1");
        ASSERT_EQ(Texts(), QStringList{messages::ReviseNoList});
        EXPECT_EQ(platform.Last().kind, TestPlatform::Kind::Message);
        // Refusing must not bring the file back, not even as an empty list.
        EXPECT_FALSE(Exists("a.pwl"));
    }
}

TEST_F(DataCommandTest, NewEntryAddsOnlyUnderTheNextNumberThenMovesOn) {
    // With 5 registrations, number 2 is already used, so nothing is added and the panel only moves
    // on to 6; number 6 is added and leads to 7. After the 25th the number stays at 25, the last
    // there is. An entry without a folder is dropped without a message, and the panel is cleared
    // all the same.
    const struct {
        const char* what;
        int count, at;
        std::optional<Reg> typed; // none: the registration shown stays in the panel
        bool added;
        int numberAfter;
    } cases[] = {
        {"a registration shown", 5, 2, std::nullopt, false, 6},
        {"the next number filled", 5, 6, kNew, true, 7},
        {"the 25th filled", 24, 25, kNew, true, 25},
        {"no folder", 5, 6, Reg{"新.doc", "", "議事録", "説明"}, false, 6},
        {"an empty list", 0, 1, kNew, true, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        StartWith(Regs(c.count));
        StepTo(c.at);
        if (c.typed)
            FillEntry(*c.typed);
        ClearMessages();
        // Counted after StepTo, so that sounds opened while stepping through registrations are not
        // charged to the new-entry command, which must open none.
        const std::size_t opens = platform.soundOpens.size();
        QTest::mouseClick(Find<QPushButton>("btnNew"), Qt::LeftButton);

        std::vector<Reg> after = regs;
        // A case marked as added must have its typed entry set, since the optional is read here
        // without a check.
        if (c.added)
            after.push_back(*c.typed);
        EXPECT_EQ(ReadFile("a.pwl"), Image(after));
        EXPECT_EQ(Texts(), c.added ? QStringList{messages::Added("a.pwl")} : QStringList());
        EXPECT_EQ(EntryPanel(*main), QStringList({QString::number(c.numberAfter), "", "", "", ""}));
        // The focus goes to the document button in every case, whether or not an entry was added.
        EXPECT_EQ(main->focusWidget(), Find<QPushButton>("btnDocSelect"));
        EXPECT_EQ(Total(), TotalOf(static_cast<int>(after.size())));
        EXPECT_EQ(Rows(), RowsOf(after));
        EXPECT_EQ(platform.soundOpens.size(), opens);
    }
}

// At 25 the command stops before it clears the panel, whereas with 24 or fewer registrations it
// clears the panel even if it adds nothing.
TEST_F(DataCommandTest, NewEntryWith25RegistrationsRefusesAndKeepsThePanel) {
    StartWith(Regs(25));
    const QStringList before = EntryPanel(*main);
    Trigger("DataNewEntry1");
    EXPECT_EQ(Texts(), QStringList{messages::TooManyStop});
    EXPECT_EQ(EntryPanel(*main), before);
    EXPECT_EQ(ReadFile("a.pwl"), Image(regs));
}

TEST_F(DataCommandTest, LongTextsAreCutToTheirFieldsInBytes) {
    StartWith(Regs(3));
    StepTo(4);
    QString memo, type;
    for (int i = 0; i < 10; ++i)
        memo += QStringLiteral("資料説明文書報告記録"); // 200 bytes in code page 932
    // Twenty double-byte characters make 40 bytes, and the field takes 31: 15 whole characters and
    // the first byte of the 16th. The description's 200 bytes are cut to 127 in the same way, 63
    // characters and one byte.
    for (int i = 0; i < 20; ++i)
        type += QStringLiteral("種");
    Reg typed = kNew;
    typed.docType = type.toStdString();
    typed.memo = memo.toStdString();
    FillEntry(typed);
    Trigger("DataAdd1");

    std::string expected = Image(regs);
    PutDocNo(expected, 3, 4);
    Put(expected, 3, FileNameAt, Sjis(typed.fileName.c_str()));
    Put(expected, 3, FolderAt, Sjis(typed.folder.c_str()));
    // A cut through a double-byte character keeps its lead byte.
    Put(expected, 3, TypeAt, Sjis(typed.docType.c_str()).substr(0, 31));
    Put(expected, 3, MemoAt, Sjis(typed.memo.c_str()).substr(0, 127));
    EXPECT_EQ(ReadFile("a.pwl"), expected);
    // Only the file gets the cut texts; the panel keeps what was typed in full.
    EXPECT_EQ(Find<QLineEdit>("edtDocMemo")->text(), memo);
    EXPECT_EQ(Find<QComboBox>("cmbDocType")->currentText(), type);
}

TEST_F(DataCommandTest, TextsThatTheListCannotHoldAreRefusedByField) {
    // One case would add under number 4 and the other would revise number 3. Code page 932 has
    // neither the accented letter nor the emoji, and the message names the field that holds it.
    const struct {
        int number;
        RecordField field;
        QString text, message;
    } cases[] = {
        {4, TypeAt, QStringLiteral("résumé"),
         QStringLiteral(
             "「資料の種類」に資料リストに記録できない文字が含まれています.\r\n\r\n処理を中止"
             "します.")},
        {3, MemoAt, QStringLiteral("説明 \U0001F600"),
         QStringLiteral(
             "「資料の説明」に資料リストに記録できない文字が含まれています.\r\n\r\n処理を中止"
             "します.")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.number);
        StartWith(Regs(3));
        StepTo(c.number);
        FillEntry(kNew);
        // Replaces just one of the texts that FillEntry set, so the field named in the message can
        // only be this one.
        if (c.field == TypeAt)
            Find<QComboBox>("cmbDocType")->setEditText(c.text);
        else
            Find<QLineEdit>("edtDocMemo")->setText(c.text);
        ClearMessages();
        Trigger("DataAdd1");
        EXPECT_EQ(Texts(), QStringList{c.message});
        EXPECT_EQ(ReadFile("a.pwl"), Image(regs));
        EXPECT_EQ(Total(), TotalOf(3));
    }
}

TEST_F(DataCommandTest, AWriteThatFailsConfirmsNothing) {
    enum Kind { ReadOnly, Locked };
    const struct {
        // Selects how the write is made to fail; error is the errno whose text the message must
        // carry.
        Kind kind;
        const char* action;
        int number;
        int error;
    } cases[] = {{ReadOnly, "DataAdd1", 4, EACCES},
                 {ReadOnly, "DataRevise1", 3, EACCES},
                 {Locked, "DataAdd1", 4, EWOULDBLOCK},
                 {Locked, "DataRevise1", 3, EWOULDBLOCK}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.action) + (c.kind == ReadOnly ? " read-only" : " locked"));
        StartWith(Regs(3));
        StepTo(c.number);
        FillEntry(kNew);
        ClearMessages();
        const std::string path = PathOf("a.pwl");
        // Declared inside the loop, so the lock is released at the end of each case, before the
        // next StartWith writes the file.
        HeldFd held;
        if (c.kind == ReadOnly) {
            // Permission bits do not hold back root, so this case counts on an ordinary user
            // running the tests.
            ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
        } else {
            // Another open of the file, as another process would hold it.
            held.fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
            ASSERT_GE(held.fd, 0);
            // A flock belongs to the open and not to the process, so the program's own open of the
            // same file conflicts with it even though both are in this process.
            ASSERT_EQ(::flock(held.fd, LOCK_EX | LOCK_NB), 0);
        }
        Trigger(c.action);

        // The error is the only message, so no confirmation came before or after it. This is an
        // assert because the lines below read the last message.
        ASSERT_EQ(platform.messages.size(), 1u) << Texts().join("|").toStdString();
        EXPECT_EQ(platform.Last().kind, TestPlatform::Kind::Error);
        EXPECT_TRUE(platform.Last().text.contains(QString::fromStdString(path)));
        EXPECT_TRUE(platform.Last().text.contains(
            QString::fromStdString(store::io::FileCategory().message(c.error))))
            << platform.Last().text.toStdString();
        EXPECT_EQ(ReadFile("a.pwl"), Image(regs));
        EXPECT_EQ(Total(), TotalOf(3));
        EXPECT_EQ(Rows(), RowsOf(regs));
        // Makes the file writable again for the next case, which writes the same name; after the
        // locked case it changes nothing that matters.
        ASSERT_EQ(::chmod(path.c_str(), 0644), 0);
    }
}

// The second name and folder are the longest, so the texts that move up over them leave a visible
// tail. The name lengths are 5, 12, 5 and 6 bytes.
const std::vector<Reg> kFour{
    {"a.doc", "/x/a", "報告", "一"},
    {"bbbbbbbb.doc", "/長い/フォルダー/b", "議事録議事録", "二番目の長い説明"},
    {"c.doc", "/c", "図", "三"},
    {"dd.doc", "/dd", "表", "四番目"},
};

TEST_F(DataCommandTest, DeleteWithoutASelectedRowSaysSo) {
    StartWith(kFour);
    ClearMessages();
    Trigger("PopupDocDelete1");
    ASSERT_EQ(Texts(), QStringList{messages::NoSelection});
    EXPECT_EQ(platform.Last().kind, TestPlatform::Kind::Message);
    EXPECT_EQ(ReadFile("a.pwl"), Image(kFour));
}

TEST_F(DataCommandTest, CancelledDeleteKeepsEverythingAndTheSelection) {
    StartWith(kFour);
    SelectRow(2);
    ClearMessages();
    // Set before the command is triggered, because the question is asked and answered before
    // Trigger returns.
    platform.answers = {platform::Answer::Cancel};
    Trigger("PopupDocDelete1");
    ASSERT_EQ(Texts(), QStringList{messages::DeleteQuestion(2)});
    EXPECT_EQ(platform.Last().topLeft, MessageAt());
    EXPECT_EQ(ReadFile("a.pwl"), Image(kFour));
    EXPECT_EQ(Rows(), RowsOf(kFour));
    EXPECT_EQ(main->RowPanels[1]->palette().color(QPalette::Window), TfrmMain::SelectedColor);
    // A cancelled delete must not leave the cover over the rows.
    EXPECT_FALSE(Find<QFrame>("pnlShield")->isVisible());
}

TEST_F(DataCommandTest, DeleteClosesTheGapInRowsPanelAndFile) {
    // The panel then shows what moved into the gap: after row 2 goes, the former third
    // registration stands under number 2. After the last row goes, its number 4 stays with empty
    // fields. The sound is opened once more, except when the list becomes empty.
    const struct {
        std::vector<Reg> list;
        int row;
        std::vector<Reg> after;
        QStringList panel;
        bool sound;
    } cases[] = {
        {kFour, 2, {kFour[0], kFour[2], kFour[3]}, EntryPanel(2, kFour[2]), true},
        {kFour, 1, {kFour[1], kFour[2], kFour[3]}, EntryPanel(1, kFour[1]), true},
        {kFour, 4, {kFour[0], kFour[1], kFour[2]}, {"4", "", "", "", ""}, true},
        {{kFour[0]}, 1, {}, {"1", "", "", "", ""}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.row);
        StartWith(c.list);
        SelectRow(c.row);
        ClearMessages();
        const std::size_t opens = platform.soundOpens.size();
        QString captionWhileRowsGo;
        bool shieldUpWhileRowsGo = false;
        // The first panel's destruction serves as a probe: the slot runs while the rows are being
        // removed and notes what the cover shows at that moment. Every list here has at least one
        // row, so the panel exists.
        QObject::connect(main->RowPanels[0], &QObject::destroyed, [&] {
            captionWhileRowsGo = Find<QLabel>("lblShield")->text();
            shieldUpWhileRowsGo = Find<QFrame>("pnlShield")->isVisible();
        });
        platform.answers = {platform::Answer::Ok};
        Trigger("PopupDocDelete1");

        EXPECT_EQ(ReadFile("a.pwl"), ImageAfterDelete(c.list, c.after));

        // The question is the only message; a delete that succeeds is not confirmed.
        EXPECT_EQ(Texts(), QStringList{messages::DeleteQuestion(c.row)});
        EXPECT_EQ(Rows(), RowsOf(c.after));
        EXPECT_EQ(RowPanelsAlive(), static_cast<int>(c.after.size()));
        EXPECT_EQ(SelectedRows(), 0);
        EXPECT_EQ(Total(), TotalOf(static_cast<int>(c.after.size())));
        EXPECT_EQ(EntryPanel(*main), c.panel);
        EXPECT_EQ(platform.soundOpens.size(), opens + (c.sound ? 1 : 0));
        EXPECT_EQ(captionWhileRowsGo, messages::Deleting);
        EXPECT_TRUE(shieldUpWhileRowsGo);
        EXPECT_FALSE(Find<QFrame>("pnlShield")->isVisible());
        // The caption is put back once the rows are redrawn, so later refreshes do not claim to be
        // deleting.
        EXPECT_EQ(Find<QLabel>("lblShield")->text(), messages::Updating);
    }
}

TEST_F(DataCommandTest, DeleteMovesTextsNotNumbersAndLeavesOldBytesBehind) {
    StartWith(kFour);
    SelectRow(2);
    platform.answers = {platform::Answer::Ok};
    Trigger("PopupDocDelete1");
    const std::string file = ReadFile("a.pwl");
    // A delete does not shorten the file, and the offsets used below rely on its full size.
    ASSERT_EQ(file.size(), store::ListFileSize);
    const auto field = [&](int slot, RecordField at, std::size_t bytes) {
        return file.substr(slot * kRecordSize + at, bytes);
    };
    // C over B: length 5, then B's tail.
    EXPECT_EQ(field(1, FileNameAt, 13), std::string("\x05") + "c.docbbb.doc");
    // D over C: the name that moves in is one byte longer, so nothing of C's name is left.
    EXPECT_EQ(field(2, FileNameAt, 7), std::string("\x06") + "dd.doc");
    // The emptied slot keeps number 4 and D's bytes behind its zero lengths.
    EXPECT_EQ(file.substr(3 * kRecordSize, 4), std::string("\x04\0\0\0", 4));
    // The explicit length is needed, since a string made from "\0" without it would be empty.
    EXPECT_EQ(field(3, FileNameAt, 7), std::string("\0", 1) + "dd.doc");
    EXPECT_EQ(field(3, FolderAt, 4), std::string("\0", 1) + "/dd");
    // The numbers were not moved with the texts: each slot still holds its own. Its lowest byte is
    // enough for numbers this small.
    for (int slot = 0; slot < 4; ++slot)
        EXPECT_EQ(static_cast<unsigned char>(file[slot * kRecordSize]), slot + 1);
}

// A write that fails puts the window back as the file is; a failure after the write
// (the sound of the registration shown next) leaves no rows until the next refresh.
TEST_F(DataCommandTest, ADeleteThatStopsKeepsTheFileAndTheWindowAgreeing) {
    enum Kind { Removed, DiskFull, SoundFails };
    const struct {
        Kind kind;
        const char* what;
    } cases[] = {
        {Removed, "list file removed"}, {DiskFull, "disk full"}, {SoundFails, "sound file"}};
    const std::vector<Reg> after{kFour[0], kFour[2], kFour[3]};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        StartWith(kFour);
        SelectRow(2);
        ClearMessages();
        const std::string path = PathOf("a.pwl");
        // Removed with the case, so that nothing later follows the link.
        struct Gone {
            std::string path;
            ~Gone() {
                std::error_code ignored;
                std::filesystem::remove(path, ignored);
            }
        } gone{path};
        // The disk-full case needs the name free as well, because the link below takes its place.
        if (c.kind != SoundFails)
            std::filesystem::remove(path);
        if (c.kind == DiskFull) {
            // Writes to /dev/full fail with ENOSPC, the error whose text is looked for below.
            std::filesystem::create_symlink("/dev/full", path);
            // As if the list had been read there, so that the write is tried and fails.
            store::TDocList scratch{};
            main->State.CurrentListStamp =
                store::LoadDocList(scratch, dir, "a.pwl", store::Access::ReadWrite);
        }
        // Set only after the start and the click, so that the delete is the first to meet the
        // failure.
        platform.soundFileFails = c.kind == SoundFails;
        platform.answers = {platform::Answer::Ok};
        const QStringList panel = EntryPanel(*main);
        Trigger("PopupDocDelete1");

        // The question and then the error.
        ASSERT_EQ(platform.messages.size(), 2u) << Texts().join("|").toStdString();
        EXPECT_EQ(platform.Last().kind, TestPlatform::Kind::Error);
        switch (c.kind) {
        case Removed:
            EXPECT_FALSE(Exists("a.pwl"));
            break;
        case DiskFull:
            EXPECT_TRUE(platform.Last().text.contains(QString::fromStdString(path)));
            EXPECT_TRUE(platform.Last().text.contains(
                QString::fromStdString(store::io::FileCategory().message(ENOSPC))))
                << platform.Last().text.toStdString();
            // The failed write must leave the link itself in place, not put a regular file under
            // its name.
            EXPECT_TRUE(std::filesystem::is_symlink(path));
            break;
        case SoundFails:
            break;
        }
        if (c.kind != SoundFails) {
            // Nothing was written: the window shows what the file holds.
            EXPECT_FALSE(Find<QFrame>("pnlShield")->isVisible());
            EXPECT_EQ(main->FRowCount, 4);
            EXPECT_EQ(Rows(), RowsOf(kFour));
            EXPECT_EQ(RowPanelsAlive(), 4);
            EXPECT_EQ(SelectedRows(), 1);
            EXPECT_EQ(Total(), TotalOf(4));
            EXPECT_EQ(EntryPanel(*main), panel);
            EXPECT_EQ(main->State.DocCount, 4);
            continue;
        }
        // Written before the registration behind it was to be shown.
        EXPECT_EQ(Total(), TotalOf(3));
        // The write came before the sound failed, so the delete stands in the file and is not
        // undone.
        EXPECT_EQ(ReadFile("a.pwl"), ImageAfterDelete(kFour, after));
        EXPECT_TRUE(Find<QFrame>("pnlShield")->isVisible());
        EXPECT_EQ(Find<QLabel>("lblShield")->text(), messages::Deleting);
        ASSERT_EQ(main->FRowCount, 0); // nothing below may touch the destroyed rows
        EXPECT_EQ(RowPanelsAlive(), 0);
        // Must be off before the refresh below, which is expected to go through.
        platform.soundFileFails = false;

        ClearMessages();
        Trigger("PopupDocDelete1");
        EXPECT_EQ(Texts(), QStringList{messages::NoSelection});

        // The registration is gone in memory; the refresh shows what memory holds.
        Trigger("DataListRefresh1");
        EXPECT_EQ(Rows(), RowsOf(after));
        EXPECT_EQ(RowPanelsAlive(), 3);
        EXPECT_EQ(Total(), TotalOf(3));
        EXPECT_FALSE(Find<QFrame>("pnlShield")->isVisible());
        // The refresh takes the cover away but does not reset its caption, unlike a delete that
        // runs to its end.
        EXPECT_EQ(Find<QLabel>("lblShield")->text(), messages::Deleting);
    }
}

} // namespace

namespace {

// What an input method commits into a field, as fcitx5 with mozc does.
void Commit(QWidget* field, const QString& text) {
    // The text goes in through the field's input method handling, not through setText. sendEvent
    // returns only after the field has dealt with the event, so the event can live on the stack.
    field->setFocus();
    QInputMethodEvent event;
    event.setCommitString(text);
    QApplication::sendEvent(field, &event);
}

// Linux input methods type the JIS forms; the file holds the bytes Windows would write.
TEST_F(DataCommandTest, TextsAnInputMethodCommitsAreStoredAsWindowsWritesThem) {
    StartWith(Regs(2));
    StepTo(3);
    Reg typed = kNew;
    FillEntry(typed);
    auto* memo = Find<QLineEdit>("edtDocMemo");
    // A commit inserts at the cursor, so the text from FillEntry has to go first.
    memo->clear();
    Commit(memo, QStringLiteral("10時〜12時 −5℃ — 会議"));
    auto* type = Find<QComboBox>("cmbDocType");
    type->clearEditText();
    Commit(type->lineEdit(), QStringLiteral("¢£¬‖"));
    // The field keeps the forms that were typed; the change to the Windows forms shows only in the
    // bytes stored.
    ASSERT_EQ(memo->text(), QStringLiteral("10時〜12時 −5℃ — 会議"));
    ClearMessages();
    Trigger("DataAdd1");

    ASSERT_EQ(Texts().size(), 1) << Texts().join(u'|').toStdString();
    std::string expected = Image(regs);
    PutDocNo(expected, 2, 3);
    Put(expected, 2, FileNameAt, Sjis(kNew.fileName.c_str()));
    Put(expected, 2, FolderAt, Sjis(kNew.folder.c_str()));
    // Two bytes for each of the four signs, in the order typed, so the length byte is 8.
    Put(expected, 2, TypeAt, "\x81\x91\x81\x92\x81\xCA\x81\x61");
    // The wave dash becomes 81 60, the minus 81 7C and the long dash 81 5C. The literal is split
    // before "12", and the digit 5 is written as \x35, because a hex escape would otherwise
    // swallow the digits after it.
    Put(expected, 2, MemoAt,
        "10\x8E\x9E\x81\x60"
        "12\x8E\x9E \x81\x7C\x35\x81\x8E \x81\x5C \x89\xEF\x8B\x63");
    EXPECT_EQ(ReadFile("a.pwl"), expected);
}

} // namespace
