// ファイル → CSV ファイルに書き出す through the scripted save dialog.
#include "platform/Layout.h"
#include "store/Csv.h"
#include "tests/support/TestFiles.h"
#include "tests/support/UiFixture.h"
#include "ui/Export.h"
#include "ui/Find.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <QMenu>
#include <sys/stat.h>

namespace {

using uitest::Reg;

// Fields are file name, folder, type and memo. The comma, the quotes and the leading = are there
// because a CSV writer has to treat each of them specially.
const std::vector<Reg> Regs = {{"報告.doc", "/home/資料", "報告書", "四月の報告, 第一"},
                               {"=計算.xls", "/home/資料", "見積", "\"至急\""}};

// The lists and Config.pwk lie in dir itself, where an export is refused, so Out() points into a
// subfolder, which is accepted.
class Export : public uitest::UiTest {
protected:
    void Run() { Trigger("FileExportCsv1"); }
    std::string Out() const { return dir + "/out/list.csv"; }
    void SetUp() override {
        UiTest::SetUp();
        // A fatal failure in SetUp keeps the test body from running, so no test goes on without
        // its output folder.
        ASSERT_EQ(::mkdir((dir + "/out").c_str(), 0755), 0);
    }
};

TEST_F(Export, WritesTheListInUseInTheEncodingChosen) {
    WriteList("list.pwl", Regs);
    Start();
    // Both files are read after Start, so whatever starting up writes is already in them and a
    // later difference can only come from the exports.
    const std::string list = ReadFile("list.pwl");
    const std::string config = ReadFile("Config.pwk");
    for (const auto& [filter, encoding] :
         {std::pair{0, store::CsvEncoding::Utf8WithBom}, {1, store::CsvEncoding::Cp932}}) {
        ClearMessages();
        // Each entry answers one save dialog with a path and the index of the file type. With none
        // left, the dialog counts as cancelled, so every Run that is to write needs its own entry.
        platform.savedFiles.push_back({QString::fromStdString(Out()), filter});
        Run();
        const std::string csv = ReadFile("out/list.csv");
        // The second pass writes over the file of the first, so a match here also shows that the
        // old encoding is gone.
        EXPECT_EQ(csv, store::ListToCsv(ListOf(Regs), 2, encoding));
        // The three bytes are the UTF-8 byte order mark: expected for file type 0, absent for code
        // page 932.
        EXPECT_EQ(csv.starts_with("\xEF\xBB\xBF"), filter == 0);
        EXPECT_EQ(Texts(),
                  QStringList{QStringLiteral("資料リスト: list.pwl\r\nの 2 件の資料を\r\n") +
                              QString::fromStdString(Out()) +
                              QStringLiteral("\r\nに書き出しました.")});
    }
    // Fatal, because the lines below index both records.
    ASSERT_EQ(platform.saveDialogs.size(), 2u);
    EXPECT_EQ(platform.saveDialogs[0].title, QStringLiteral("CSV ファイルに書き出す"));
    EXPECT_EQ(platform.saveDialogs[0].proposedPath,
              platform::layout::UserDocumentsFolder() + QStringLiteral("/list.csv"));
    EXPECT_EQ(platform.saveDialogs[0].filters, CsvFilters());
    // The file type chosen last is the one the next dialog starts with.
    EXPECT_EQ(platform.saveDialogs[1].filter, 0);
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
    // new.pwl does not exist yet, so the refusal cannot depend on there being a file to overwrite.
    // It must also not be created on the way.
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

    // Emptying the name puts the main window in the state of having no list in use. The dialog
    // records are dropped too, so that an empty vector afterwards proves the command stopped
    // before asking for a place.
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
    // Far longer than the CSV of two registrations: a writer that did not shorten the old file
    // would leave a tail of x after the new text.
    WriteFile("out/list.csv", std::string(20000, 'x'));
    platform.savedFiles.push_back({QString::fromStdString(Out()), 0});
    Run();
    EXPECT_EQ(ReadFile("out/list.csv"),
              store::ListToCsv(ListOf(Regs), 2, store::CsvEncoding::Utf8WithBom));

    // The parent folders do not exist, so the file cannot be created there.
    const std::string missing = dir + "/no/such/list.csv";
    platform.savedFiles.push_back({QString::fromStdString(missing), 0});
    ClearMessages();
    Run();
    ASSERT_EQ(platform.messages.size(), 1u);
    EXPECT_EQ(platform.Last().kind, platform::TestPlatform::Kind::Error);
    // Only the path is looked for; the rest of the error's wording is left open.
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

TEST_F(Export, TheDialogStartsWithTheFileTypeChosenLastAndInAFolderThatIsThere) {
    WriteList("list.pwl", Regs);
    Start();
    // Whatever an earlier export of the run chose: each choice is what the next starts with.
    for (const int filter : {1, 1, 0, 1}) {
        // Each round opens two dialogs: the first is answered with filter, the second is cancelled
        // and must start with that same filter. The sequence 1, 1, 0, 1 covers a repeated choice
        // and a change in both directions.
        platform.savedFiles.push_back({QString::fromStdString(Out()), filter});
        Run();
        // What the answered dialog started with, kept only for the failure message.
        const int before = platform.saveDialogs.back().filter;
        ClearMessages();
        Run(); // cancelled
        EXPECT_EQ(platform.saveDialogs.back().filter, filter) << "after " << before;
    }
    // The documents folder as the desktop names it, only where it is there.
    const std::string home = dir + "/home";
    // This home is empty, with no documents folder, so the proposal must fall back to the home
    // folder itself.
    ASSERT_EQ(::mkdir(home.c_str(), 0755), 0);
    // The environment belongs to the whole process, so the old values are put back below for the
    // tests that follow. The check in between is an EXPECT, which does not return early and skip
    // that.
    const QByteArray oldHome = qgetenv("HOME"), oldConfig = qgetenv("XDG_CONFIG_HOME");
    qputenv("HOME", home.c_str());
    // Keeps the folder names in the real user's desktop settings out of the result.
    qputenv("XDG_CONFIG_HOME", (home + "/.config").c_str());
    Run();
    EXPECT_EQ(platform.saveDialogs.back().proposedPath, QString::fromStdString(home + "/list.csv"));
    qputenv("HOME", oldHome);
    qputenv("XDG_CONFIG_HOME", oldConfig);
}

// 結果を CSV に書き出す: what the find window lists, in its order, after the name of each
// registration's list, through the same writer as the list's export.
class ExportFound : public Export {
protected:
    // Setting the text starts the search, which runs on its own thread, so the wait keeps the
    // event loop going until the window is idle. A second call makes another window and points
    // find at it.
    TfrmFind& OpenFind(const QString& query) {
        find = new TfrmFind(*main, platform, main->State, {}, QColor(192, 0, 0));
        find->show();
        uitest::FindIn<QLineEdit>(*find, "edtFindText")->setText(query);
        EXPECT_TRUE(QTest::qWaitFor([this] { return find->Idle(); }, 10000));
        QApplication::processEvents();
        return *find;
    }
    void Click() {
        QTest::mouseClick(uitest::FindIn<QPushButton>(*find, "btnExportCsv"), Qt::LeftButton);
    }
    TfrmFind* find = nullptr;
};

TEST_F(ExportFound, WritesTheResultsOfThreeListsInTheirOrderReadBackByPython) {
    // Texts a careless writer or a spreadsheet would change; each memo holds the query.
    WriteList("a.pwl", {{"0123", "/文書", "TRUE", "共通 a,b"},
                        {"=SUM(A1:A9)", "2019/04/01", "-2", "共通 \"引用\""},
                        {"無関係.doc", "/文書", "", "ほか"}});
    // The line break must stay inside one field. The three signs in the folder are ones that
    // Shift_JIS and code page 932 tables map to different Unicode characters.
    WriteList("b.pwl", {{"行\r\n改行.txt", "/文書/～－∥", "@cmd", "共通"}});
    WriteList("=c.pwl", {{"ｶﾀｶﾅ.doc", "-d", "+1", "共通 ＡＢＣ"}});
    Start();
    OpenFind(QStringLiteral("共通"));
    const TFoundModel& model = *find->Results();
    // Five registrations are written, but 無関係.doc lacks the query.
    ASSERT_EQ(model.rowCount(), 4);
    const auto cell = [&](int r, int c) {
        return model.index(r, c).data().toString().toStdString();
    };
    const auto lists = [this] {
        return ReadFile("a.pwl") + ReadFile("b.pwl") + ReadFile("=c.pwl");
    };
    const std::string before = lists();
    // The names are Python's codecs; utf-8-sig drops the byte order mark, which would otherwise
    // stick to the first heading.
    for (const auto& [filter, encoding] : {std::pair{0, "utf-8-sig"}, {1, "cp932"}}) {
        SCOPED_TRACE(encoding);
        ClearMessages();
        const std::string out = dir + "/out/found.csv";
        platform.savedFiles.push_back({QString::fromStdString(out), filter});
        Click();
        EXPECT_EQ(platform.saveDialogs.back().title, QStringLiteral("検索結果を CSV に書き出す"));
        EXPECT_EQ(platform.saveDialogs.back().proposedPath,
                  platform::layout::UserDocumentsFolder() + QStringLiteral("/検索結果.csv"));
        EXPECT_EQ(Texts(), QStringList{QStringLiteral("検索結果の 4 件の資料を\r\n") +
                                       QString::fromStdString(out) +
                                       QStringLiteral("\r\nに書き出しました.")});
        const auto rows = storetest::ReadCsvWithPython(out, encoding);
        // The heading and four results; the name with a line break must not add a sixth row.
        ASSERT_EQ(rows.size(), 5u);
        EXPECT_EQ(rows[0], (std::vector<std::string>{"資料リスト", "資料No.", "資料のファイル名",
                                                     "ディレクトリ", "資料の種類", "資料の説明",
                                                     "フルパス"}));
        // The expected guard against formulas: "-2" becomes "'-2", while "0123" stays as it is.
        const auto guarded = [](const std::string& text) {
            return !text.empty() && std::string("=+-@").find(text[0]) != std::string::npos
                       ? "'" + text
                       : text;
        };
        for (int r = 0; r < 4; ++r) {
            using M = TFoundModel;
            // The full path is guarded as a whole, not by its parts: folder "-d" gives
            // "'-d/ｶﾀｶﾅ.doc", but "2019/04/01/=SUM(A1:A9)" gets no apostrophe.
            const std::string folder = cell(r, M::FolderColumn), name = cell(r, M::FileNameColumn);
            EXPECT_EQ(rows[r + 1],
                      (std::vector<std::string>{
                          guarded(cell(r, M::ListColumn)), cell(r, M::NoColumn), guarded(name),
                          guarded(folder), guarded(cell(r, M::TypeColumn)),
                          guarded(cell(r, M::MemoColumn)), guarded(folder + "/" + name)}))
                << "row " << r + 1;
        }
        // In the order listed: the lists by name, each in slot order.
        EXPECT_EQ(rows[1][0], "'=c.pwl");
        // Fixed values, since the loop above compares only with the model and would miss a text
        // already changed there.
        EXPECT_EQ(rows[2][2], "0123");
        EXPECT_EQ(rows[3][2], "'=SUM(A1:A9)");
        EXPECT_EQ(rows[4][3], "/文書/～－∥");
    }
    EXPECT_EQ(lists(), before); // the lists are only read

    // Nothing listed: nothing to write, and no dialog.
    OpenFind(QStringLiteral("どこにもない語"));
    // The exports above have left records, so the count is compared rather than expected to be
    // zero.
    const std::size_t dialogs = platform.saveDialogs.size();
    ClearMessages();
    Click();
    EXPECT_EQ(Texts(),
              QStringList{QStringLiteral("書き出す検索結果がないので,処理を中止します."
                                         "\r\n\r\n資料を検索してから,再試行してください.")});
    EXPECT_EQ(platform.saveDialogs.size(), dialogs);
}

TEST_F(ExportFound, NeverGoesOverAListOrConfigPwk) {
    WriteList("a.pwl", Regs);
    Start();
    // Both registrations match through their folder, so there are results to write and the refusal
    // is due to the chosen path.
    OpenFind(QStringLiteral("資料"));
    const std::string before = ReadFile("a.pwl");
    ClearMessages();
    platform.savedFiles.push_back({QString::fromStdString(PathOf("a.pwl")), 1});
    Click();
    EXPECT_EQ(Texts(), QStringList{QStringLiteral(
                           "資料リストや設定ファイルには書き出せません.\r\n\r\n別の名前か場所を選"
                           "んでください.\r\n\r\n処理を中止します.")});
    EXPECT_EQ(ReadFile("a.pwl"), before);
}

} // namespace
