// Lists that another writer (a second window, a sync tool, a program that rewrites
// files) changes while the window holds them: no command writes over what it did.
#include "store/DocList.h"
#include "tests/store/FailingFsync.h"
#include "tests/support/UiFixture.h"
#include "tests/support/WriteSteps.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

using uitest::Reg;
using uitest::Regs;

const Reg kOurs{"我々.doc", "/home/我々", "報告書", "こちらの登録"};
const Reg kTheirs{"他方.doc", "/srv/他方", "議事録", "同期された登録"};

const QString kChanged =
    QStringLiteral("資料リスト: a.pwl\r\nは, 読み込んだ後に他のプログラムや別のウィンドウで変更"
                   "されていました.\r\n\r\n上書きせずに読み込み直しました.\r\n内容を確かめてから, "
                   "もう一度操作してください.");

const QString kSavedAtOnce =
    QStringLiteral("資料リスト: a.pwl\r\nは, 同じときに他のコンピューターでも保存されました."
                   "\r\n\r\nこの操作の変更は保存されていません. 読み込み直しました.\r\n"
                   "内容を確かめてから, もう一度操作してください.");

class OtherWriterTest : public uitest::UiTest {
public:
    // What the tables' commands and writers work with.
    using UiTest::dir;
    using UiTest::FillEntry;
    using UiTest::main;
    using UiTest::platform;
    using UiTest::Trigger;

    // The file names of the used slots of a list file, in slot order.
    std::vector<std::string> NamesIn(const std::string& name) const {
        store::TDocList list{};
        store::LoadDocList(list, dir, name, store::Access::ReadOnly);
        std::vector<std::string> names;
        for (int i = 0; i < store::CountDocs(list); ++i)
            names.push_back(codec::Decode(list[i].DocFilename.value()).toStdString());
        return names;
    }
    static std::vector<std::string> NamesOf(const std::vector<Reg>& regs) {
        std::vector<std::string> names;
        for (const Reg& reg : regs)
            names.push_back(reg.fileName);
        return names;
    }
    std::vector<std::string> RowNames() const {
        std::vector<std::string> names;
        for (int i = 0; i < main->FRowCount; ++i)
            names.push_back(main->RowFilenameEdits[i]->text().toStdString());
        return names;
    }

    // A second window over the same folder adds theirs, as another instance would.
    void SecondWindowAdds() {
        std::unique_ptr<TfrmMain> second = std::make_unique<TfrmMain>(platform);
        second->RunGuarded(&TfrmMain::FormCreate);
        std::swap(main, second);
        Trigger("DataNewEntry1");
        FillEntry(kTheirs);
        Trigger("DataAdd1");
        std::swap(main, second);
    }
    // Starts over a.pwl with two registrations, which it returns.
    std::vector<Reg> StartOverTwo() {
        const std::vector<Reg> first = Regs(2);
        WriteList("a.pwl", first);
        PutShutter();
        uitest::ForgetRecords(platform);
        Start();
        return first;
    }
    void Rename(const std::vector<Reg>& regs) {
        WriteFile("a.pwl.sync", Image(regs));
        ASSERT_EQ(std::rename(PathOf("a.pwl.sync").c_str(), PathOf("a.pwl").c_str()), 0);
    }
    void RewriteInPlace(const std::vector<Reg>& regs) {
        const int fd = ::open(PathOf("a.pwl").c_str(), O_WRONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        const std::string bytes = Image(regs);
        ASSERT_EQ(::pwrite(fd, bytes.data(), bytes.size(), 0), ssize_t(bytes.size()));
        ::close(fd);
    }
};

struct Command {
    const char* what;
    // Runs the command on the window started over two registrations.
    std::function<void(OtherWriterTest&)> run;
    // Its effect on the registrations it finds.
    std::function<std::vector<Reg>(std::vector<Reg>)> effect;
};

struct Writer {
    const char* what;
    std::function<void(OtherWriterTest&, const std::vector<Reg>&)> write;
};

class OtherWriterTable : public OtherWriterTest {
public:
    void Run(const Command& command, const Writer& writer) {
        const std::vector<Reg> first = StartOverTwo();
        std::vector<Reg> theirs = first;
        theirs.push_back(kTheirs);
        writer.write(*this, theirs);
        const std::string left = ReadFile("a.pwl");
        ClearMessages();
        platform.answers = {platform::Answer::Ok};

        command.run(*this);
        EXPECT_EQ(ReadFile("a.pwl"), left);
        EXPECT_EQ(Texts().last(), kChanged) << Texts().join("|").toStdString();
        // What is shown is what the file holds now.
        EXPECT_EQ(RowNames(), NamesOf(theirs));
        EXPECT_EQ(main->State.DocCount, 3);
        EXPECT_EQ(Total(), QStringLiteral("データ総数: 3"));
        EXPECT_EQ(uitest::EntryPanel(*main), uitest::EntryPanel(3, kTheirs));

        // Repeated, the command goes on top of what the other writer left.
        ClearMessages();
        platform.answers = {platform::Answer::Ok};
        command.run(*this);
        EXPECT_FALSE(Texts().contains(kChanged));
        EXPECT_EQ(NamesIn("a.pwl"), NamesOf(command.effect(theirs)));
        EXPECT_EQ(RowNames(), NamesOf(command.effect(theirs)));
    }
};

const Command kCommands[] = {
    {"add",
     [](OtherWriterTest& t) {
         t.main->SetDocNoPosition(store::CountDocs(t.main->State.DocList) + 1);
         t.FillEntry(kOurs);
         t.Trigger("DataAdd1");
     },
     [](std::vector<Reg> regs) {
         regs.push_back(kOurs);
         return regs;
     }},
    {"revise",
     [](OtherWriterTest& t) {
         t.main->SetDocNoPosition(1);
         t.FillEntry(kOurs);
         t.Trigger("DataRevise1");
     },
     [](std::vector<Reg> regs) {
         regs[0] = kOurs;
         return regs;
     }},
    {"delete",
     [](OtherWriterTest& t) {
         QTest::mouseClick(t.main->RowFilenameEdits[0], Qt::LeftButton);
         t.Trigger("PopupDocDelete1");
     },
     [](std::vector<Reg> regs) {
         regs.erase(regs.begin());
         return regs;
     }},
    {"new entry",
     [](OtherWriterTest& t) {
         t.Trigger("DataNewEntry1");
         t.FillEntry(kOurs);
         t.Trigger("DataNewEntry1");
     },
     [](std::vector<Reg> regs) {
         regs.push_back(kOurs);
         return regs;
     }},
    {"revise of a moved document",
     [](OtherWriterTest& t) {
         const std::string moved = t.dir + "/moved";
         std::filesystem::create_directories(moved);
         if (FILE* file = std::fopen((moved + "/" + Regs(2)[0].fileName).c_str(), "w"))
             std::fclose(file);
         t.platform.answers = {platform::Answer::Ok, platform::Answer::Ok};
         t.platform.chosenFolders = {QString::fromStdString(moved)};
         QTest::mouseClick(t.main->RowFilenameEdits[0], Qt::LeftButton);
         t.Trigger("PopupDocOpen1");
     },
     [](std::vector<Reg> regs) { return regs; }},
};

const Writer kWriters[] = {
    {"a sync tool renames a new file into place",
     [](OtherWriterTest& t, const std::vector<Reg>& regs) { t.Rename(regs); }},
    {"a program rewrites it in place",
     [](OtherWriterTest& t, const std::vector<Reg>& regs) { t.RewriteInPlace(regs); }},
    {"a second window saves",
     [](OtherWriterTest& t, const std::vector<Reg>&) { t.SecondWindowAdds(); }}};

TEST_F(OtherWriterTable, EveryWritingCommandLeavesTheOtherWritersList) {
    for (const Command& command : kCommands) {
        for (const Writer& writer : kWriters) {
            SCOPED_TRACE(std::string(command.what) + ", " + writer.what);
            Run(command, writer);
            main.reset();
        }
    }
}

// The saves go only where no list was when the name was taken: a list made there in
// the meantime by another writer stays as it is, and the window keeps what it held.
TEST_F(OtherWriterTest, ASaveLeavesAListMadeElsewhereUnderItsName) {
    const Reg theirs = kTheirs;
    for (const bool asNew : {true, false}) {
        SCOPED_TRACE(asNew ? "save as a new list" : "save under another name");
        WriteList("a.pwl", Regs(2));
        std::remove(PathOf("b.pwl").c_str());
        PutShutter();
        uitest::ForgetRecords(platform);
        Start();
        if (asNew) {
            platform.answers = {platform::Answer::Ok};
            Trigger("FilePrepare1");
            FillEntry(kOurs);
        }
        const std::string before = ReadFile("a.pwl");
        const std::string listName = main->State.CurrentListName;
        ClearMessages();
        RunModal(asNew ? "FileSaveAs1" : "FileSaveAsOtherName1", [&](QDialog* dialog) {
            uitest::SaveUnder("b.pwl")(dialog);
            // After the dialog found no such list, before the save writes.
            WriteList("b.pwl", {theirs});
        });
        EXPECT_EQ(ReadFile("b.pwl"), Image({theirs}));
        EXPECT_EQ(ReadFile("a.pwl"), before);
        EXPECT_EQ(Texts(), QStringList{QStringLiteral(
                               "資料リスト: b.pwl\r\nは, 他のプログラムや別のウィンドウで作成されて"
                               "いました.\r\n\r\n上書きせずに処理を中止しました.\r\n別のリスト名で"
                               "保存してください.")});
        EXPECT_EQ(main->State.CurrentListName, listName);
        EXPECT_EQ(main->findChild<QComboBox*>(QStringLiteral("cmbListName"))->currentText(),
                  codec::Decode(listName));

        // Under a free name the save goes on.
        ClearMessages();
        RunModal(asNew ? "FileSaveAs1" : "FileSaveAsOtherName1", uitest::SaveUnder("c.pwl"));
        EXPECT_EQ(NamesIn("c.pwl"),
                  asNew ? std::vector<std::string>{kOurs.fileName} : NamesOf(Regs(2)));
        main.reset();
        std::remove(PathOf("c.pwl").c_str());
    }
}

// Another machine's save that crossed ours (its file renamed into place right after our
// rename): no command confirms what the file does not hold; the list is read again.
TEST_F(OtherWriterTest, ASaveThatCrossedAnotherMachinesIsNotConfirmed) {
    for (const Command& command : kCommands) {
        SCOPED_TRACE(command.what);
        const std::vector<Reg> first = StartOverTwo();
        std::vector<Reg> theirs = first;
        theirs.push_back(kTheirs);
        ClearMessages();
        platform.answers = {platform::Answer::Ok};
        {
            const storetest::AtStep step(store::io::Step::Placed,
                                         [&](const std::string&) { Rename(theirs); });
            command.run(*this);
        }
        EXPECT_EQ(ReadFile("a.pwl"), Image(theirs));
        EXPECT_EQ(Texts().last(), kSavedAtOnce) << Texts().join("|").toStdString();
        EXPECT_EQ(RowNames(), NamesOf(theirs));
        EXPECT_EQ(main->State.DocCount, 3);
        main.reset();
    }
}

// The folder's flush fails after the rename: the list holds the change, so the window
// stays on it and says that a power cut may still undo it; the next command goes on.
TEST_F(OtherWriterTest, AFailedFolderFlushKeepsTheWindowOnTheSavedList) {
    for (const Command& command : kCommands) {
        SCOPED_TRACE(command.what);
        const std::vector<Reg> first = StartOverTwo();
        ClearMessages();
        platform.answers = {platform::Answer::Ok};
        {
            const storetest::FsyncFails fails(EIO, storetest::FsyncFails::Only::Folders);
            command.run(*this);
        }
        const std::vector<std::string> saved = NamesOf(command.effect(first));
        EXPECT_EQ(NamesIn("a.pwl"), saved);
        EXPECT_EQ(RowNames(), saved);
        EXPECT_TRUE(Texts().join("|").contains(QStringLiteral("は保存しましたが")))
            << Texts().join("|").toStdString();

        ClearMessages();
        platform.answers = {platform::Answer::Ok, platform::Answer::Ok};
        command.run(*this);
        EXPECT_FALSE(Texts().contains(kChanged)) << Texts().join("|").toStdString();
        main.reset();
    }
}

// Another machine is saving the list (its lock is young): the command waits, then
// stops naming that machine, and the window keeps what the file holds.
TEST_F(OtherWriterTest, AListAnotherMachineIsSavingIsLeftAsItIs) {
    const std::vector<Reg> first = StartOverTwo();
    ASSERT_EQ(::mkdir(PathOf(".papyrell-a.pwl.lock").c_str(), 0755), 0);
    WriteFile(".papyrell-a.pwl.lock/host=kikai-2,pid=4242,time=" +
                  std::to_string(std::time(nullptr)),
              "");
    const std::string before = ReadFile("a.pwl");
    ClearMessages();
    kCommands[0].run(*this);
    EXPECT_EQ(ReadFile("a.pwl"), before);
    ASSERT_FALSE(Texts().isEmpty());
    EXPECT_TRUE(
        Texts().last().contains(QStringLiteral("コンピューター \"kikai-2\" の Papyrell が保存"
                                               "しているところです")))
        << Texts().last().toStdString();
    EXPECT_EQ(RowNames(), NamesOf(first));
    EXPECT_EQ(main->State.DocCount, 2);
}

} // namespace
