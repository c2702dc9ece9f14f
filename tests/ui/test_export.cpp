// ファイル → CSV ファイルに書き出す through the scripted save dialog.
#include "store/Csv.h"
#include "tests/support/UiFixture.h"
#include "ui/Export.h"

#include <QMenu>
#include <QStandardPaths>
#include <sys/stat.h>

namespace {

using uitest::Reg;

const std::vector<Reg> Regs = {{"報告.doc", "/home/資料", "報告書", "四月の報告, 第一"},
                               {"=計算.xls", "/home/資料", "見積", "\"至急\""}};

class Export : public uitest::UiTest {
protected:
    void Run() { Trigger("FileExportCsv1"); }
    std::string Out() const { return dir + "/out/list.csv"; }
    void SetUp() override {
        UiTest::SetUp();
        ASSERT_EQ(::mkdir((dir + "/out").c_str(), 0755), 0);
    }
};

TEST_F(Export, WritesTheListInUseInTheEncodingChosen) {
    WriteList("list.pwl", Regs);
    Start();
    const std::string list = ReadFile("list.pwl");
    const std::string config = ReadFile("Config.pwk");
    for (const auto& [filter, encoding] :
         {std::pair{0, store::CsvEncoding::Utf8WithBom}, {1, store::CsvEncoding::Cp932}}) {
        ClearMessages();
        platform.savedFiles.push_back({QString::fromStdString(Out()), filter});
        Run();
        const std::string csv = ReadFile("out/list.csv");
        EXPECT_EQ(csv, store::ListToCsv(ListOf(Regs), 2, encoding));
        EXPECT_EQ(csv.starts_with("\xEF\xBB\xBF"), filter == 0);
        EXPECT_EQ(Texts(),
                  QStringList{QStringLiteral("資料リスト: list.pwl\r\nの 2 件の資料を\r\n") +
                              QString::fromStdString(Out()) +
                              QStringLiteral("\r\nに書き出しました.")});
    }
    ASSERT_EQ(platform.saveDialogs.size(), 2u);
    EXPECT_EQ(platform.saveDialogs[0].title, QStringLiteral("CSV ファイルに書き出す"));
    EXPECT_EQ(platform.saveDialogs[0].proposedPath,
              QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation) +
                  QStringLiteral("/list.csv"));
    EXPECT_EQ(platform.saveDialogs[0].filters, CsvFilters());
    EXPECT_EQ(ReadFile("list.pwl"), list);
    EXPECT_EQ(ReadFile("Config.pwk"), config);
}

TEST_F(Export, RefusesTheDataFolderAndStopsWhenCancelledOrNoListIsInUse) {
    WriteList("list.pwl", Regs);
    Start();
    const std::string list = ReadFile("list.pwl");
    const std::string config = ReadFile("Config.pwk");
    const QString refused = QStringLiteral(
        "資料リストや設定ファイルには書き出せません.\r\n\r\n別の名前か場所を選んでください."
        "\r\n\r\n処理を中止します.");
    for (const char* name : {"list.pwl", "Config.pwk", "new.pwl"}) {
        ClearMessages();
        platform.savedFiles.push_back({QString::fromStdString(PathOf(name)), 0});
        Run();
        EXPECT_EQ(Texts(), QStringList{refused}) << name;
    }
    EXPECT_EQ(ReadFile("list.pwl"), list);
    EXPECT_EQ(ReadFile("Config.pwk"), config);
    EXPECT_FALSE(Exists("new.pwl"));

    ClearMessages();
    Run(); // the dialog cancelled
    EXPECT_EQ(Texts(), QStringList{});

    main->State.CurrentListName.clear();
    platform.saveDialogs.clear();
    Run();
    EXPECT_EQ(Texts(),
              QStringList{QStringLiteral("使用中の資料リストがないので,処理を中止します."
                                         "\r\n\r\n資料リストを開いてから,再試行してください.")});
    EXPECT_TRUE(platform.saveDialogs.empty());
}

TEST_F(Export, ReplacesAChosenFileAndReportsAFolderItCannotWriteIn) {
    WriteList("list.pwl", Regs);
    Start();
    WriteFile("out/list.csv", std::string(20000, 'x'));
    platform.savedFiles.push_back({QString::fromStdString(Out()), 0});
    Run();
    EXPECT_EQ(ReadFile("out/list.csv"),
              store::ListToCsv(ListOf(Regs), 2, store::CsvEncoding::Utf8WithBom));

    const std::string missing = dir + "/no/such/list.csv";
    platform.savedFiles.push_back({QString::fromStdString(missing), 0});
    ClearMessages();
    Run();
    ASSERT_EQ(platform.messages.size(), 1u);
    EXPECT_EQ(platform.Last().kind, platform::TestPlatform::Kind::Error);
    EXPECT_TRUE(platform.Last().text.contains(QString::fromStdString(missing)))
        << platform.Last().text.toStdString();
}

TEST_F(Export, IsOnTheFileMenu) {
    Start();
    auto* menu = Find<QMenu>("menuFile");
    ASSERT_NE(menu, nullptr);
    auto* action = Find<QAction>("FileExportCsv1");
    EXPECT_TRUE(menu->actions().contains(action));
    EXPECT_EQ(action->text(), QStringLiteral("CSV ファイルに書き出す(&E)..."));
}

} // namespace
