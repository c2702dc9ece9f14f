// A command whose write of the list fails leaves the window as the file is: the next
// command writes only what the user saw confirmed.
#include "tests/faults/FaultWindow.h"

#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <cstring>
#include <filesystem>
#include <optional>
#include <ostream>

namespace faults {
namespace {

namespace fs = std::filesystem;

// What the window shows of the list, and what it keeps to write next.
struct View {
    // The raw bytes of the list in memory, so that a change in an unused slot counts as a
    // difference too.
    std::string docList;
    int docCount;
    std::string currentList;
    QString listNameBox, total;
    QStringList rows, entry;
    // The index of the row in the selected colour, or -1 when no row has it.
    int selected;
    bool shield;
    // Compares member by member, so a member added here takes part in the test's before-and-after
    // check without further code.
    bool operator==(const View&) const = default;
};

// Leaves docList out, as its bytes are not readable; two views that print alike can still differ
// there.
std::ostream& operator<<(std::ostream& out, const View& v) {
    return out << "list " << v.currentList << " (box " << v.listNameBox.toStdString() << "), count "
               << v.docCount << ", " << v.total.toStdString() << ", rows ["
               << v.rows.join(QStringLiteral(" / ")).toStdString() << "], selected " << v.selected
               << ", entry [" << v.entry.join(QStringLiteral(" / ")).toStdString() << "], shield "
               << v.shield;
}

// The used slots, one line each; what a list file or image holds for the user.
QStringList Registrations(const std::string& bytes) {
    store::TDocList list{};
    // Too short an input gives one line with its size, which shows up in a failed comparison and
    // keeps memcpy from reading past the end. Bytes beyond the list are ignored.
    if (bytes.size() < sizeof list)
        return {QStringLiteral("(%1 bytes)").arg(bytes.size())};
    std::memcpy(&list, bytes.data(), sizeof list);
    QStringList lines;
    for (int i = 0; i < store::MaxDocs; ++i) {
        if (!store::IsDocSlotUsed(list, i))
            continue;
        const store::TDocRecord& r = list[i];
        lines << QString::number(r.DocNo) + QLatin1Char('|') +
                     codec::Decode(r.DocFilename.value() + "|" + r.DocFolder.value() + "|" +
                                   r.DocType.value() + "|" + r.DocMemo.value());
    }
    return lines;
}

QStringList Registrations(const store::TDocList& list) {
    return Registrations(std::string(reinterpret_cast<const char*>(&list), sizeof list));
}

enum class Fault {
    Locked,  // a.pwl held by another process
    InTheWay // a folder where the new list c.pwl would go
};

// Declared ahead because the two types need each other: Case takes the fixture in its function
// pointers, and the fixture takes Case as its parameter.
class FailedWriteTest;

struct Case {
    const char* title;
    Fault fault;
    // A plain function pointer, so the lambdas in Cases can capture nothing and reach the window
    // only through the fixture they are given.
    void (*prepare)(FailedWriteTest&); // what the user does before the command
    const char* action;
    void (*following)(FailedWriteTest&); // once the fault is gone
    const char* written;                 // the file the following command writes
    std::vector<uitest::Reg> expected;   // and what it must hold
    const char* savedAs = nullptr;       // the name the command's save dialog gets
};

// GoogleTest finds this by its name and prints the title instead of the bytes of the struct.
void PrintTo(const Case& c, std::ostream* out) { *out << c.title; }

// The using lines make these commands public, because the lambdas in Cases are not members of the
// class.
class FailedWriteTest : public FaultWindowTest, public ::testing::WithParamInterface<Case> {
public:
    using FaultWindowTest::Add;
    using FaultWindowTest::Delete;
    using FaultWindowTest::Revise;

    // Gathers the program's state and its widgets side by side, so that a rollback of only one of
    // them shows. The selected row is known by its background colour alone.
    View Shown() const {
        View v;
        v.docList.assign(reinterpret_cast<const char*>(&main->State.DocList),
                         sizeof main->State.DocList);
        v.docCount = main->State.DocCount;
        v.currentList = main->State.CurrentListName;
        v.listNameBox = Find<QComboBox>("cmbListName")->currentText();
        v.total = Total();
        v.selected = -1;
        for (int i = 0; i < main->FRowCount; ++i) {
            v.rows << main->RowNoEdits[i]->text() + QLatin1Char('|') +
                          main->RowFilenameEdits[i]->text() + QLatin1Char('|') +
                          main->RowTypeEdits[i]->text() + QLatin1Char('|') +
                          main->RowMemoEdits[i]->text();
            if (main->RowPanels[i]->palette().color(QPalette::Window) == TfrmMain::SelectedColor)
                v.selected = i;
        }
        v.entry = uitest::EntryPanel(*main);
        v.shield = Find<QFrame>("pnlShield")->isVisible();
        return v;
    }

    // The answer is queued before the command runs, since the command's question is answered from
    // platform.answers. A failed ASSERT leaves only this helper, not the test that called it.
    void SelectFirstRow() {
        ASSERT_GE(main->FRowCount, 1);
        QTest::mouseClick(main->RowFilenameEdits[0], Qt::LeftButton);
        platform.answers.push_back(platform::Answer::Ok);
    }
    // The list holds two registrations, so position 3 is the first free one.
    void EnterThird() {
        main->SetDocNoPosition(3);
        FillEntry(RegNew);
    }
    void EnterOverFirst() {
        main->SetDocNoPosition(1);
        FillEntry(RegNew);
    }
    // The answer has to be queued before Trigger, and the entry filled after it, so that RegNew is
    // what the new list has to save.
    void PrepareNewList() {
        platform.answers.push_back(platform::Answer::Ok);
        Trigger("FilePrepare1");
        FillEntry(RegNew);
    }
    void SaveAgainAsNew() {
        EXPECT_TRUE(RunModal("FileSaveAs1", uitest::SaveUnder("c.pwl"), LeftOpen::Cancels).shown);
    }
};

// The following command differs from the failed one, so that leftovers of the failure would reach
// the file. In the case Add, RegNew fails to be added as the third registration and then the first
// is deleted: the file must hold RegA2 alone, whereas a RegNew kept in memory would be written
// along with it.
const Case Cases[] = {
    {"Add",
     Fault::Locked,
     [](FailedWriteTest& t) { t.EnterThird(); },
     "DataAdd1",
     [](FailedWriteTest& t) { t.Delete(); },
     "a.pwl",
     {RegA2}},
    {"Revise",
     Fault::Locked,
     [](FailedWriteTest& t) { t.EnterOverFirst(); },
     "DataRevise1",
     [](FailedWriteTest& t) { t.Add(); },
     "a.pwl",
     {RegA1, RegA2, RegNew}},
    {"Delete",
     Fault::Locked,
     [](FailedWriteTest& t) { t.SelectFirstRow(); },
     "PopupDocDelete1",
     [](FailedWriteTest& t) { t.Revise(); },
     "a.pwl",
     {RegNew, RegA2}},
    {"NewEntry",
     Fault::Locked,
     [](FailedWriteTest& t) { t.EnterThird(); },
     "DataNewEntry1",
     [](FailedWriteTest& t) { t.Delete(); },
     "a.pwl",
     {RegA2}},
    {"SaveAsNew",
     Fault::InTheWay,
     [](FailedWriteTest& t) { t.PrepareNewList(); },
     "FileSaveAs1",
     [](FailedWriteTest& t) { t.SaveAgainAsNew(); },
     "c.pwl",
     {RegNew},
     "c.pwl"},
    {"SaveUnderAnotherName",
     Fault::InTheWay,
     [](FailedWriteTest&) {},
     "FileSaveAsOtherName1",
     [](FailedWriteTest& t) { t.Revise(); },
     "a.pwl",
     {RegNew, RegA2},
     "c.pwl"},
};

TEST_P(FailedWriteTest, LeavesTheWindowAsTheFileIsForTheNextCommand) {
    const Case& c = GetParam();
    StartWithTwoLists();
    // Optional, so that the lock can be let go in the middle of the test and is also released if
    // an assertion ends it early.
    std::optional<LockingProcess> lock;
    if (c.fault == Fault::Locked) {
        lock.emplace(PathOf("a.pwl"));
    } else {
        ASSERT_TRUE(fs::create_directory(PathOf("c.pwl")));
    }
    // Preparation changes the window itself, so it comes before both snapshots, and its messages
    // are cleared so that those checked below stem from the command.
    c.prepare(*this);
    ClearMessages();
    const View before = Shown();
    const FolderState disk = Snapshot(dir);

    RunModal(c.action, c.savedAs ? uitest::SaveUnder(c.savedAs) : nullptr, LeftOpen::Cancels);

    ASSERT_FALSE(platform.messages.empty());
    EXPECT_EQ(platform.Last().kind, Kind::Error)
        << Texts().join(QStringLiteral(" | ")).toStdString();
    const std::string failed = c.fault == Fault::Locked ? "a.pwl" : "c.pwl";
    EXPECT_TRUE(platform.Last().text.contains(QString::fromStdString(PathOf(failed))));
    EXPECT_EQ(Shown(), before);
    EXPECT_EQ(Snapshot(dir), disk);

    // The fault must be gone before the following command, which writes the same file in most
    // cases. Without a lock, reset does nothing.
    lock.reset();
    if (c.fault == Fault::InTheWay) {
        // Removes only an empty folder, so this also fails if the command left something inside
        // it.
        ASSERT_TRUE(fs::remove(PathOf("c.pwl")));
    }
    ClearMessages();
    c.following(*this);

    ASSERT_FALSE(platform.messages.empty());
    EXPECT_NE(platform.Last().kind, Kind::Error) << platform.Last().text.toStdString();
    const std::string file = ReadFile(c.written);
    // Compares the decoded used slots, so the expected list need not match the file byte for byte.
    EXPECT_EQ(Registrations(file), Registrations(ListOf(c.expected)));
    // The window shows what was written, and keeps nothing else to write.
    EXPECT_EQ(Shown().docList, file.substr(0, store::ListFileSize));
    EXPECT_EQ(Shown().rows.size(), static_cast<qsizetype>(c.expected.size()));
    // After the failed save under another name this is still a.pwl: the window must not have moved
    // on to c.pwl.
    EXPECT_EQ(main->State.CurrentListName, c.written);
}

// The titles become the ends of the test names, so each must be unique and made of letters, digits
// or underscores.
INSTANTIATE_TEST_SUITE_P(, FailedWriteTest, ::testing::ValuesIn(Cases),
                         [](const auto& info) { return std::string(info.param.title); });

} // namespace
} // namespace faults
