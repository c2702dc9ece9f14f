// Ten thousand adds, revisions and deletions in a row through the main window, against
// a real list file: after each the file holds exactly the list in memory, and nothing
// (file handle, widget) is left over from the commands.
#include "tests/support/Messages.h"
#include "tests/support/UiFixture.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <filesystem>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace {

using Kind = platform::TestPlatform::Kind;

constexpr int Commands = 10000;
constexpr int LeakCheckEvery = 100;

// What the process's open file descriptors refer to, the search's own one included.
// Qt's worker threads come and go with an eventfd each; no command makes one.
std::multiset<std::string> OpenFileHandles() {
    std::multiset<std::string> handles;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        std::error_code gone;
        const std::string target = std::filesystem::read_symlink(entry.path(), gone).string();
        if (target != "anon_inode:[eventfd]")
            handles.insert(target);
    }
    return handles;
}

std::string Bytes(const store::TDocList& list) {
    return {reinterpret_cast<const char*>(list.data()), store::ListFileSize};
}

// Texts for the entry panel that vary in length, some beyond what a field holds.
struct TextMaker {
    std::mt19937& random;
    QString Text(const QString& stem, int maxRepeats) {
        const QString pieces[] = {QStringLiteral("資料"), QStringLiteral("ﾒﾓ"), QStringLiteral("a"),
                                  QStringLiteral("表示"), QStringLiteral("～")};
        QString text = stem;
        const int repeats = std::uniform_int_distribution<int>(0, maxRepeats)(random);
        for (int k = 0; k < repeats; ++k)
            text += pieces[random() % std::size(pieces)];
        return text;
    }
};

class LoadTest : public uitest::UiTest {
protected:
    void Fill(int number, int command, TextMaker& texts) {
        main->SetDocNoPosition(number);
        const QString tag = QString::number(command);
        Find<QLineEdit>("edtDocFilename")->setText(texts.Text(tag + QStringLiteral("."), 12));
        Find<QLineEdit>("edtDocFolder")->setText(texts.Text(QStringLiteral("/home/") + tag, 50));
        Find<QComboBox>("cmbDocType")->setEditText(texts.Text(QString(), 10));
        Find<QLineEdit>("edtDocMemo")->setText(texts.Text(tag, 60));
    }
    // What a slot shows in the rows view, to follow the registrations independently.
    QString FileNameOf(int slot) const {
        return codec::Decode(main->State.DocList[slot].DocFilename.value());
    }
};

TEST_F(LoadTest, TenThousandCommandsKeepTheFileEqualToTheListAndLeakNothing) {
    WriteList("load.pwl", {});
    PutShutter();
    // Not shown: the time goes to the commands and the rows they rebuild, not to painting.
    Start(false);
    ASSERT_EQ(main->State.CurrentListName, "load.pwl");
    const QString added = messages::Added(QStringLiteral("load.pwl"));
    const QString revised = messages::Revised(QStringLiteral("load.pwl"));
    const QString full = messages::TooManyStop;

    std::mt19937 random(2024);
    TextMaker texts{random};
    // The file names the registrations should have, slot by slot.
    std::vector<QString> expected;
    // Qt opens handles of its own while it first paints: counted once it has.
    std::optional<std::multiset<std::string>> handles;
    const qsizetype widgets =
        QApplication::allWidgets().size() - main->findChildren<QWidget*>().size();
    std::map<int, qsizetype> childrenWithRows; // registrations -> the window's descendants

    for (int command = 0; command < Commands; ++command) {
        const int count = static_cast<int>(expected.size());
        ASSERT_EQ(main->State.DocCount, count) << "command " << command;
        ClearMessages();
        // The list grows to a few registrations and shrinks again, every tenth time up
        // to a full list: the rows rebuilt after each command are what takes the time.
        const int cycle = command / 100;
        const int peak = cycle % 10 == 9 ? store::MaxDocs : 2 + cycle % 5;
        const int target = command % 100 < 50 ? peak : 0;
        const int choice = std::uniform_int_distribution<int>(0, 9)(random);
        if (count == store::MaxDocs && target == store::MaxDocs && choice == 9) {
            // A new entry when the list is full is refused, and nothing is written.
            Trigger("DataNewEntry1");
            ASSERT_EQ(Texts(), QStringList{full}) << "command " << command;
        } else if (count == 0 || (count < target && choice >= 3)) {
            // Adding at the next number; through "revise" now and then, which hands over.
            Fill(count + 1, command, texts);
            Trigger(choice == 3 ? "DataRevise1" : "DataAdd1");
            ASSERT_EQ(Texts(), QStringList{added}) << "command " << command;
            expected.push_back(Find<QLineEdit>("edtDocFilename")->text());
        } else if (count <= target || choice < 3) {
            // Revising a registration; through "add" now and then, which hands over.
            const int number = std::uniform_int_distribution<int>(1, count)(random);
            Fill(number, command, texts);
            Trigger(choice == 0 ? "DataAdd1" : "DataRevise1");
            ASSERT_EQ(Texts(), QStringList{revised}) << "command " << command;
            expected[number - 1] = Find<QLineEdit>("edtDocFilename")->text();
        } else {
            const int row = std::uniform_int_distribution<int>(0, count - 1)(random);
            ASSERT_EQ(main->FRowCount, count);
            QTest::mouseClick(main->RowFilenameEdits[row], Qt::LeftButton);
            ClearMessages();
            platform.answers.push_back(platform::Answer::Ok);
            Trigger("PopupDocDelete1");
            ASSERT_EQ(Texts(), QStringList{messages::DeleteQuestion(row + 1)})
                << "command " << command;
            expected.erase(expected.begin() + row);
        }

        // What the event loop does between two commands of a user.
        QApplication::processEvents();
        const std::string file = ReadFile("load.pwl");
        ASSERT_EQ(file.size(), store::ListFileSize) << "command " << command;
        ASSERT_EQ(file, Bytes(main->State.DocList)) << "command " << command;
        ASSERT_EQ(main->State.DocCount, static_cast<int>(expected.size())) << "command " << command;
        // The field keeps the first 31 bytes of what was typed.
        for (std::size_t slot = 0; slot < expected.size(); ++slot)
            ASSERT_TRUE(expected[slot].startsWith(FileNameOf(static_cast<int>(slot))))
                << "command " << command << " slot " << slot;

        if (command % LeakCheckEvery == LeakCheckEvery - 1) {
            QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            if (!handles)
                handles = OpenFileHandles();
            ASSERT_EQ(OpenFileHandles(), *handles) << "command " << command;
            ASSERT_EQ(QApplication::allWidgets().size() - main->findChildren<QWidget*>().size(),
                      widgets)
                << "command " << command << ": widgets outside the window";
            const qsizetype children = main->findChildren<QObject*>().size();
            const auto seen = childrenWithRows.emplace(main->State.DocCount, children);
            ASSERT_EQ(children, seen.first->second)
                << "command " << command << ": " << main->State.DocCount << " registrations";
        }
    }
}

} // namespace
