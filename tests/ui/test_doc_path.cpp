// Every part of the window that looks for a registration's document means the one file its
// stored bytes name: the rows' mark, the find window's mark and the open, for names code
// page 932 cannot decode and for folders that are not absolute.
#include "store/DocList.h"
#include "tests/support/TestFiles.h"
#include "tests/support/UiFixture.h"
#include "ui/Find.h"
#include "ui/MainMessages.h"

#include <QLineEdit>
#include <QTest>
#include <filesystem>

namespace {

using uitest::Sjis;

struct PathCase {
    std::string folder, fileName; // stored, code page 932
    std::string fsPath;           // the file meant, from the working folder
};

class DocPathWindow : public uitest::UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        old_ = std::filesystem::current_path();
        // Relative folders are taken from the working folder, the test's own.
        std::filesystem::create_directories(dir + "/work");
        std::filesystem::current_path(dir + "/work");
    }
    void TearDown() override {
        std::filesystem::current_path(old_);
        UiTest::TearDown();
    }
    std::vector<PathCase> Cases() const {
        const std::string abs = dir + "/docs";
        return {
            {abs,
             "\xff"
             "bad.txt",
             abs + "/\xff"
                   "bad.txt"},
            {abs + "/\xfd" + Sjis("資料"), "a.txt", abs + "/\xfd資料/a.txt"},
            {Sjis("資料"), "z.txt", "資料/z.txt"},
            {"-d", "z.txt", "-d/z.txt"},
            {"-d",
             "\xff"
             "bad.txt",
             "-d/\xff"
             "bad.txt"},
        };
    }
    // Whether the find window paints each registration of the cases as gone.
    std::vector<bool> FoundMarkedGone() {
        TfrmFind find(*main, platform, main->State, {}, QColor(192, 0, 0));
        find.show();
        uitest::FindIn<QLineEdit>(find, "edtFindText")->setText(QStringLiteral("mark"));
        EXPECT_TRUE(QTest::qWaitFor([&find] { return find.Idle(); }, 10000));
        QApplication::processEvents();
        std::vector<bool> gone;
        const TFoundModel& model = *find.Results();
        for (int r = 0; r < model.rowCount(); ++r)
            gone.push_back(model.index(r, TFoundModel::FileNameColumn).data(Qt::ToolTipRole) ==
                           kMissingTip);
        return gone;
    }
    std::vector<bool> RowsMarkedGone() const {
        std::vector<bool> gone;
        for (int i = 0; i < main->FRowCount; ++i)
            gone.push_back(main->RowFilenameEdits[i]->toolTip() == kMissingTip);
        return gone;
    }

private:
    std::filesystem::path old_;
};

TEST_F(DocPathWindow, RowsFindAndOpenMeanTheFileTheStoredBytesName) {
    const std::vector<PathCase> cases = Cases();
    store::TDocList list{};
    for (std::size_t i = 0; i < cases.size(); ++i) {
        store::FillDocSlot(list, static_cast<int>(i), static_cast<int>(i) + 1, cases[i].fileName,
                           cases[i].folder, "", "mark");
        std::filesystem::create_directories(std::filesystem::path(cases[i].fsPath).parent_path());
        storetest::WriteBytes(cases[i].fsPath, "doc");
    }
    WriteFile("list.pwl", std::string(reinterpret_cast<const char*>(&list), sizeof list));
    PutShutter();
    Start();
    ClearMessages();
    const std::vector<bool> none(cases.size(), false), all(cases.size(), true);
    EXPECT_EQ(RowsMarkedGone(), none);
    EXPECT_EQ(FoundMarkedGone(), none);

    // Each opens as the very file, by an absolute path the desktop can take as a URL.
    for (std::size_t i = 0; i < cases.size(); ++i) {
        // As a window system delivers a double-click, between the row's fields.
        QWidget* row = main->RowPanels[static_cast<int>(i)];
        const QPoint gap(47, 12);
        QTest::mouseClick(row, Qt::LeftButton, {}, gap);
        QTest::mouseDClick(row, Qt::LeftButton, {}, gap);
        QTest::mouseRelease(row, Qt::LeftButton, {}, gap);
        const std::string& fs = cases[i].fsPath;
        ASSERT_EQ(platform.shellOpenPaths.size(), i + 1);
        EXPECT_EQ(platform.shellOpenPaths[i], fs.starts_with('/') ? fs : dir + "/work/" + fs);
    }
    EXPECT_EQ(Texts(), QStringList{});

    for (const PathCase& c : cases)
        std::filesystem::remove(c.fsPath);
    main->DataListRefresh1Execute();
    EXPECT_EQ(RowsMarkedGone(), all);
    EXPECT_EQ(FoundMarkedGone(), all);
}

} // namespace
