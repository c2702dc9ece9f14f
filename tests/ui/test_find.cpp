// The find window: what it finds as the user types, what it shows and marks, and what a
// chosen result asks of the main window.
#include "tests/support/TestFiles.h"
#include "tests/support/UiFixture.h"
#include "ui/Find.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QCompleter>
#include <QHeaderView>
#include <QImage>
#include <QInputMethodEvent>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTableView>
#include <QTest>
#include <QWindow>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <ctime>
#include <fcntl.h>
#include <mutex>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>

namespace {

using uitest::Reg;

// A fold that, once armed, stops the search thread in its next read of a list until the
// test releases it, as a read from a share that is away stalls. It sees every text folded.
class Gate {
public:
    void Arm() {
        const std::lock_guard lock(mutex_);
        armed_ = true;
    }
    bool WaitBlocked() {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(10), [this] { return blocked_; });
    }
    bool Blocked() {
        const std::lock_guard lock(mutex_);
        return blocked_;
    }
    void Release() {
        const std::lock_guard lock(mutex_);
        armed_ = false;
        changed_.notify_all();
    }
    // Texts folded since the test began, equal to text.
    int Folded(const QString& text) {
        const std::lock_guard lock(mutex_);
        return static_cast<int>(std::count(folded_.begin(), folded_.end(), text));
    }
    int FoldedCount() {
        const std::lock_guard lock(mutex_);
        return static_cast<int>(folded_.size());
    }
    std::u16string Fold(std::u16string_view text) {
        std::unique_lock lock(mutex_);
        folded_.append(QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size())));
        if (armed_) {
            blocked_ = true;
            changed_.notify_all();
            changed_.wait(lock, [this] { return !armed_; });
            blocked_ = false;
        }
        lock.unlock();
        return FoldForStore(text);
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool armed_ = false;
    bool blocked_ = false;
    QStringList folded_;
};

class FindWindow : public uitest::UiTest {
protected:
    void TearDown() override {
        // A gate left shut would keep a search thread for the rest of the run.
        if (gate) {
            gate->Release();
            main.reset();
            // The thread ends by itself and lets go of the fold.
            EXPECT_TRUE(QTest::qWaitFor([this] { return gate.use_count() == 1; }, 10000));
        }
        uitest::UiTest::TearDown();
    }
    TfrmFind& Open() {
        TfrmFind::Actions actions{[this](const store::SearchHit& hit) { shown.push_back(hit); },
                                  [this](const store::SearchHit& hit) { opened.push_back(hit); }};
        store::ListSearcher::Fold fold = FoldForStore;
        if (gate)
            fold = [gate = gate](std::u16string_view text) { return gate->Fold(text); };
        find = new TfrmFind(*main, platform, main->State, actions, QColor(192, 0, 0), fold);
        find->show();
        QApplication::processEvents();
        return *find;
    }
    // Types text into the search field, a key at a time, and waits for the search to end.
    void Type(const QString& text) {
        auto* field = uitest::FindIn<QLineEdit>(*find, "edtFindText");
        field->setFocus();
        // Japanese text arrives from the input method, one committed character at a time.
        for (const QChar c : text) {
            QInputMethodEvent commit;
            commit.setCommitString(QString(c));
            QApplication::sendEvent(field, &commit);
        }
        Settle();
    }
    void Settle() {
        QTRY_VERIFY_WITH_TIMEOUT(find->Idle(), 10000);
        QApplication::processEvents();
    }
    void SetQuery(const QString& text) {
        uitest::FindIn<QLineEdit>(*find, "edtFindText")->setText(text);
        Settle();
    }
    // "list:number:file name" of every row, in order.
    QStringList Rows() const {
        QStringList rows;
        const TFoundModel& model = *find->Results();
        for (int r = 0; r < model.rowCount(); ++r)
            rows << model.index(r, TFoundModel::ListColumn).data().toString() + u':' +
                        model.index(r, TFoundModel::NoColumn).data().toString() + u':' +
                        model.index(r, TFoundModel::FileNameColumn).data().toString();
        return rows;
    }
    QString Status() const { return uitest::FindIn<QLabel>(*find, "lblFindStatus")->text(); }

    TfrmFind* find = nullptr;
    std::vector<store::SearchHit> shown, opened;
    std::shared_ptr<Gate> gate; // the search's fold when set before Open
};

TEST_F(FindWindow, FindsAsTheUserTypesWithWidthCaseAndKanaFolded) {
    WriteList("a.pwl", {{"ｶﾀｶﾅ資料.doc", "/文書", "報告", "ＡＢＣ社との契約 2019"},
                        {"見積.xls", "/文書", "見積", "abc社"},
                        {"議事録.txt", "/文書/会議", "議事録", "かたかな"}});
    WriteList("b.pwl", {{"契約書.pdf", "/文書/2019", "契約", "山田"}});
    Start();
    Open();
    Type(QStringLiteral("カタカナ"));
    EXPECT_EQ(Rows(), (QStringList{"a.pwl:1:ｶﾀｶﾅ資料.doc", "a.pwl:3:議事録.txt"}));
    EXPECT_EQ(Status(), QStringLiteral("2 件"));
    QTest::mouseClick(uitest::FindIn<QCheckBox>(*find, "chkKanaEqual"), Qt::LeftButton);
    Settle();
    EXPECT_EQ(Rows(), QStringList{"a.pwl:1:ｶﾀｶﾅ資料.doc"});
    SetQuery(QStringLiteral("abc"));
    EXPECT_EQ(Rows(), (QStringList{"a.pwl:1:ｶﾀｶﾅ資料.doc", "a.pwl:2:見積.xls"}));
    // Every word, each in any of the four texts; a full-width space parts words too.
    SetQuery(QStringLiteral("契約\u3000２０１９"));
    EXPECT_EQ(Rows(), (QStringList{"a.pwl:1:ｶﾀｶﾅ資料.doc", "b.pwl:1:契約書.pdf"}));
    SetQuery(QStringLiteral("契約 山田 見積"));
    EXPECT_EQ(Rows(), QStringList{});
    EXPECT_EQ(Status(), QStringLiteral("0 件"));
    SetQuery(QString());
    EXPECT_EQ(Status(), QString());
    // Only the list in use is searched when asked.
    ASSERT_EQ(main->State.CurrentListName, "a.pwl");
    QTest::mouseClick(uitest::FindIn<QRadioButton>(*find, "rdbCurrentList"), Qt::LeftButton);
    SetQuery(QStringLiteral("契約"));
    EXPECT_EQ(Rows(), QStringList{"a.pwl:1:ｶﾀｶﾅ資料.doc"});
}

TEST_F(FindWindow, CountsListsThatCannotBeReadAndChangesNone) {
    WriteList("a.pwl", {{"報告.doc", "/文書", "報告", ""}});
    WriteList("held.pwl", {{"報告.doc", "/文書", "報告", ""}});
    WriteFile("short.pwl", "");
    ASSERT_EQ(::mkdir(PathOf("folder.pwl").c_str(), 0755), 0);
    WriteList("other.txt", {{"報告.doc", "/文書", "報告", ""}});
    // 波〜 (as Linux writes it) has the code page 932 name of 波～ (as Windows writes it).
    WriteList("波〜.pwl", {{"報告1.doc", "/文書", "報告", ""}});
    WriteList("波～.pwl", {{"報告2.doc", "/文書", "報告", ""}});
    Start();
    const std::string before = ReadFile("a.pwl");
    storetest::HeldLock held(PathOf("held.pwl"), LOCK_EX);
    Open();
    Type(QStringLiteral("報告"));
    EXPECT_EQ(Rows(), (QStringList{"a.pwl:1:報告.doc", "波～.pwl:1:報告2.doc"}));
    EXPECT_EQ(Status(), QStringLiteral("2 件    読めないリスト: 3 個"));
    EXPECT_EQ(ReadFile("a.pwl"), before);
    EXPECT_EQ(ReadFile("short.pwl"), "");
}

TEST_F(FindWindow, ANewKeystrokeLeavesOnlyTheResultsOfTheWholeQuery) {
    for (int i = 0; i < 300; ++i)
        WriteList("list" + std::to_string(i) + ".pwl",
                  {{"a" + std::to_string(i) + ".doc", "/d", "t", i % 2 ? "ab" : "a"}});
    Start();
    Open();
    auto* field = uitest::FindIn<QLineEdit>(*find, "edtFindText");
    field->setFocus();
    // The second key comes while the first search still runs.
    QTest::keyClick(field, Qt::Key_A);
    QTest::keyClick(field, Qt::Key_B);
    Settle();
    const QStringList rows = Rows();
    EXPECT_EQ(rows.size(), 150);
    for (int r = 0; r < find->Results()->rowCount(); ++r)
        EXPECT_EQ(find->Results()->index(r, TFoundModel::MemoColumn).data().toString(), "ab");
    EXPECT_EQ(Status(), QStringLiteral("150 件"));
}

TEST_F(FindWindow, MarksTheWordsFoundWhereverFoldingMovedThem) {
    const struct {
        const char* text;
        const char* query;
        bool kanaEqual;
        QList<QPair<int, int>> spans;
    } cases[] = {
        {"ｶﾞｲﾄﾞ資料", "ガイド", true, {{0, 5}}},
        {"ＡＢＣ報告abc", "abc", true, {{0, 3}, {5, 3}}},
        {"㈱山田商店", "(株) 商店", true, {{0, 1}, {3, 2}}},
        {"かたかなとカタカナ", "カタカナ", true, {{0, 4}, {5, 4}}},
        {"かたかなとカタカナ", "カタカナ", false, {{5, 4}}},
        {"aaa", "aa", true, {{0, 3}}},
        {"報告", "議事", true, {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MatchSpans(QString::fromUtf8(c.text), QueryWords(QString::fromUtf8(c.query)),
                             c.kanaEqual),
                  c.spans)
            << c.text << " / " << c.query;
}

// The marker colour of the cells, counted in a picture of the results.
int MarkedPixels(QTableView* grid) {
    const QImage image = grid->viewport()->grab().toImage();
    int marked = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            marked += image.pixelColor(x, y) == QColor(255, 221, 64);
    return marked;
}

TEST_F(FindWindow, PaintsTheWordsFoundOnAMarkerAndMarksDocumentsThatAreGone) {
    WriteFile("here.txt", "a document");
    WriteList("a.pwl", {{"here.txt", dir, "報告", "契約"}, {"gone.txt", dir, "報告", "契約"}});
    Start();
    Open();
    auto* grid = uitest::FindIn<QTableView>(*find, "grdResults");
    Type(QStringLiteral("報告"));
    const int reportMarked = MarkedPixels(grid);
    EXPECT_GT(reportMarked, 0);
    SetQuery(QStringLiteral("here"));
    EXPECT_GT(MarkedPixels(grid), 0);
    SetQuery(QStringLiteral("議事録 "));
    EXPECT_EQ(MarkedPixels(grid), 0);
    SetQuery(QStringLiteral("契約"));
    const TFoundModel& model = *find->Results();
    ASSERT_EQ(model.rowCount(), 2);
    EXPECT_FALSE(model.index(0, TFoundModel::FileNameColumn).data(Qt::ForegroundRole).isValid());
    EXPECT_EQ(model.index(1, TFoundModel::FileNameColumn).data(Qt::ForegroundRole).value<QColor>(),
              QColor(192, 0, 0));
    EXPECT_EQ(model.index(1, TFoundModel::FileNameColumn).data(Qt::ToolTipRole).toString(),
              QStringLiteral("ファイルが見つかりません"));
}

TEST_F(FindWindow, EnterAndADoubleClickShowTheResultAndOpenItsDocumentOnTheButton) {
    WriteList("a.pwl", {{"報告.doc", "/文書", "報告", ""}, {"契約.doc", "/文書", "契約", "報告"}});
    Start();
    Open();
    Type(QStringLiteral("報告"));
    ASSERT_EQ(find->Results()->rowCount(), 2);
    ClearMessages();
    // 資料を開く with nothing chosen says so.
    QTest::mouseClick(uitest::FindIn<QPushButton>(*find, "btnOpenDoc"), Qt::LeftButton);
    EXPECT_EQ(Texts(), QStringList{QStringLiteral("資料が選択されていないので,処理を中止します."
                                                  "\r\n\r\n資料選択後,再試行してください.")});
    EXPECT_TRUE(opened.empty());
    // Down from the text selects the first result; Down again the second.
    auto* field = uitest::FindIn<QLineEdit>(*find, "edtFindText");
    QTest::keyClick(field, Qt::Key_Down);
    auto* grid = uitest::FindIn<QTableView>(*find, "grdResults");
    QTest::keyClick(grid, Qt::Key_Down);
    QTest::keyClick(grid, Qt::Key_Return);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].listName, "a.pwl");
    EXPECT_EQ(shown[0].slot, 1);
    EXPECT_EQ(shown[0].Text(store::ListTexts::FileName), uitest::Sjis("契約.doc"));
    const QRect first = grid->visualRect(find->Results()->index(0, TFoundModel::MemoColumn));
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, first.center());
    QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, first.center());
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[1].slot, 0);
    QTest::mouseClick(uitest::FindIn<QPushButton>(*find, "btnOpenDoc"), Qt::LeftButton);
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].slot, 0);
    EXPECT_EQ(opened[0].Text(store::ListTexts::Folder), uitest::Sjis("/文書"));
}

// Two lists of texts that reach the fold (none plain ASCII); b's folder is its own.
const Reg Ko{"甲.doc", "/文書", "種類", "甲"};
const Reg Otsu{"乙.doc", "/書庫", "種類", "乙"};

TEST_F(FindWindow, AReplacedQueryStopsItsSearchAndDropsWhatItFound) {
    WriteList("a.pwl", {Ko});
    WriteList("b.pwl", {Otsu});
    // Changed, to the searcher's eye, in a tick yet to come: every search reads them again.
    const timespec ahead[2] = {{std::time(nullptr) + 3600, 0}, {std::time(nullptr) + 3600, 0}};
    for (const char* name : {"a.pwl", "b.pwl"})
        ASSERT_EQ(::utimensat(AT_FDCWD, PathOf(name).c_str(), ahead, 0), 0);
    Start();
    gate = std::make_shared<Gate>();
    Open();
    // The lists read ahead, the first search stops in its read of a.pwl.
    ASSERT_TRUE(QTest::qWaitFor([this] { return gate->FoldedCount() == 8; }, 10000));
    gate->Arm();
    auto* field = uitest::FindIn<QLineEdit>(*find, "edtFindText");
    field->setText(QStringLiteral("甲"));
    ASSERT_TRUE(gate->WaitBlocked());
    field->setText(QStringLiteral("乙"));
    gate->Release();
    Settle();
    // What the first search found in a.pwl after the query changed is not shown, and it
    // read no further list: b.pwl was read ahead, then once by the second search.
    EXPECT_EQ(Rows(), QStringList{"b.pwl:1:乙.doc"});
    EXPECT_EQ(Status(), QStringLiteral("1 件"));
    EXPECT_EQ(gate->Folded(QStringLiteral("/書庫")), 2);
}

TEST_F(FindWindow, ClosingOrQuittingNeverWaitsForAStalledRead) {
    WriteList("a.pwl", {Ko});
    Start();
    gate = std::make_shared<Gate>();
    gate->Arm();
    Open();
    ASSERT_TRUE(gate->WaitBlocked());
    // A window that waited for the read would wait until the read ends: a watchman ends
    // it after a while, so that such a window is seen and the run goes on.
    std::atomic<bool> closed = false;
    std::thread watchman([&] {
        for (int i = 0; i < 100 && !closed; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        gate->Release();
    });
    QTest::mouseClick(uitest::FindIn<QPushButton>(*find, "btnFindClose"), Qt::LeftButton);
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    const bool stillStalled = gate->Blocked();
    EXPECT_TRUE(main->findChildren<TfrmFind*>().isEmpty());
    // Meanwhile the main window finds with a window of its own.
    WriteList("b.pwl", {Otsu});
    Trigger("DataFind1");
    find = main->findChild<TfrmFind*>(QStringLiteral("TfrmFind"));
    ASSERT_NE(find, nullptr);
    SetQuery(QStringLiteral("乙"));
    EXPECT_EQ(Rows(), QStringList{"b.pwl:1:乙.doc"});
    // Quitting while the stalled read still waits.
    find = nullptr;
    main.reset();
    EXPECT_TRUE(stillStalled && gate->Blocked());
    closed = true;
    watchman.join();
}

TEST_F(FindWindow, MarksOnlyTheTextsSearchedNotTheListName) {
    WriteList("報告.pwl", {{"報告.doc", "/文書", "t", ""}});
    Start();
    Open();
    Type(QStringLiteral("報告"));
    ASSERT_EQ(find->Results()->rowCount(), 1);
    auto* grid = uitest::FindIn<QTableView>(*find, "grdResults");
    const QImage image = grid->viewport()->grab().toImage();
    const auto marked = [&](int column) {
        const QRect cell = grid->visualRect(find->Results()->index(0, column));
        int count = 0;
        for (int y = cell.top(); y <= cell.bottom(); ++y)
            for (int x = cell.left(); x <= cell.right(); ++x)
                count += image.pixelColor(x, y) == THighlightDelegate::Marker;
        return count;
    };
    EXPECT_EQ(marked(TFoundModel::ListColumn), 0);
    EXPECT_GT(marked(TFoundModel::FileNameColumn), 0);
}

TEST_F(FindWindow, EnterInTheTextTakesTheFirstResult) {
    WriteList("a.pwl", {{"報告.doc", "/文書", "報告", ""}, {"契約.doc", "/文書", "契約", "報告"}});
    Start();
    Open();
    auto* field = uitest::FindIn<QLineEdit>(*find, "edtFindText");
    Type(QStringLiteral("議事録"));
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_TRUE(shown.empty());
    SetQuery(QStringLiteral("報告"));
    field->setFocus();
    QTest::keyClick(field, Qt::Key_Return);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].slot, 0);
    // The keypad's Enter too.
    QTest::keyClick(field, Qt::Key_Enter, Qt::KeypadModifier);
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[1].slot, 0);
}

TEST_F(FindWindow, KeepsTheQueriesOfTheRunAndStartsWithTheLast) {
    WriteList("a.pwl", {{"報告.doc", "/文書", "報告", "契約"}});
    Start();
    Open();
    Type(QStringLiteral("報告"));
    find->close();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    Open();
    auto* field = uitest::FindIn<QLineEdit>(*find, "edtFindText");
    EXPECT_EQ(field->text(), QStringLiteral("報告"));
    Settle();
    EXPECT_EQ(Rows(), QStringList{"a.pwl:1:報告.doc"});
    // A query whose result was taken is kept too, newest first, each once.
    SetQuery(QStringLiteral("契約"));
    field->setFocus();
    QTest::keyClick(field, Qt::Key_Return);
    SetQuery(QStringLiteral("報告"));
    find->close();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    Open();
    field = uitest::FindIn<QLineEdit>(*find, "edtFindText");
    ASSERT_NE(field->completer(), nullptr);
    EXPECT_EQ(TFindHistory::Of(*main).Queries(),
              (QStringList{QStringLiteral("報告"), QStringLiteral("契約")}));
    EXPECT_EQ(field->completer()->model(), &TFindHistory::Of(*main).Model());
    // Alt+Down offers them.
    field->setFocus();
    QTest::keyClick(field, Qt::Key_Down, Qt::AltModifier);
    QTRY_VERIFY(field->completer()->popup()->isVisible());
    EXPECT_EQ(field->completer()->completionCount(), 2);
}

TEST_F(FindWindow, TheResultsFitTheirColumns) {
    WriteList("a.pwl", uitest::Regs(25));
    Start();
    Open();
    auto* grid = uitest::FindIn<QTableView>(*find, "grdResults");
    const auto fits = [&] {
        QApplication::processEvents();
        EXPECT_FALSE(grid->horizontalScrollBar()->isVisible());
        const QHeaderView* header = grid->horizontalHeader();
        int used = 0;
        for (int c = 0; c < TFoundModel::ColumnCount; ++c) {
            EXPECT_GE(header->sectionSize(c), header->sectionSizeHint(c)) << c;
            used += header->sectionSize(c);
        }
        EXPECT_LE(used, grid->viewport()->width());
    };
    fits();
    // With the vertical scroll bar too.
    Type(QStringLiteral("資料"));
    ASSERT_EQ(find->Results()->rowCount(), 25);
    // The view lays itself out once the rows are in.
    QTRY_VERIFY(grid->verticalScrollBar()->isVisible());
    fits();
}

TEST_F(FindWindow, OpensBesideTheMainWindow) {
    Start();
    Open();
    QTRY_VERIFY(find->isVisible());
    // Kept over the main window; where the program places windows, beside it.
    ASSERT_NE(find->windowHandle(), nullptr);
    EXPECT_EQ(find->windowHandle()->transientParent(), main->windowHandle());
    if (uitest::CompositorPlacesWindows())
        return;
    uitest::ExpectClearOfTheRows(*find, *main);
}

// Through the main window's command, with the main window's own answers to a result.
class FindInMain : public FindWindow {
protected:
    TfrmFind& OpenByCommand() {
        Trigger("DataFind1");
        find = main->findChild<TfrmFind*>(QStringLiteral("TfrmFind"));
        EXPECT_NE(find, nullptr);
        QApplication::processEvents();
        return *find;
    }
    // Selects result row and presses Enter on it.
    void Enter(int row) {
        auto* grid = uitest::FindIn<QTableView>(*find, "grdResults");
        grid->setFocus();
        grid->selectRow(row);
        QTest::keyClick(grid, Qt::Key_Return);
    }
    int SelectedRow() const {
        int selected = -1;
        for (int i = 0; i < main->FRowCount; ++i)
            if (main->RowPanels[i]->palette().color(QPalette::Window) == main->SelectionColour()) {
                EXPECT_EQ(selected, -1) << "two rows selected";
                selected = i;
            }
        return selected;
    }
};

const Reg A1{"報告.doc", "/文書", "報告", "四月"};
const Reg B1{"図面.dwg", "/設計", "図面", "改訂"};
const Reg B2{"契約書.pdf", "/契約", "契約", "山田との契約"};

TEST_F(FindInMain, CtrlFOpensOneWindowBesideTheMainWindow) {
    Start();
    auto* action = Find<QAction>("DataFind1");
    ASSERT_NE(action, nullptr);
    EXPECT_EQ(action->text(), QStringLiteral("資料を検索(&F)..."));
    EXPECT_EQ(action->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_F));
    EXPECT_TRUE(Find<QMenu>("menuData")->actions().contains(action));
    ASSERT_TRUE(Activate());
    auto* rows = Find<QWidget>("sbxDocList");
    rows->setFocus(Qt::TabFocusReason);
    QTest::keyClick(rows, Qt::Key_F, Qt::ControlModifier);
    auto* first = main->findChild<TfrmFind*>(QStringLiteral("TfrmFind"));
    ASSERT_NE(first, nullptr);
    QTRY_VERIFY(first->isVisible());
    OpenByCommand();
    EXPECT_EQ(find, first);
    EXPECT_EQ(main->findChildren<TfrmFind*>().size(), 1);
    // Escape closes it from any of its controls; a closed window goes, and the command
    // then makes a new one.
    auto* button = uitest::FindIn<QPushButton>(*find, "btnOpenDoc");
    QTest::keyClick(button, Qt::Key_Escape);
    EXPECT_FALSE(find->isVisible());
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(main->findChildren<TfrmFind*>().isEmpty());
    OpenByCommand();
    EXPECT_NE(find, nullptr);
    EXPECT_TRUE(find->isVisible());
}

TEST_F(FindInMain, EnterSwitchesListsAsTheOpenDialogDoesAndSelectsTheRow) {
    PutShutter();
    WriteList("a.pwl", {A1});
    WriteList("b.pwl", {B1, B2, {"メモ.txt", "/メモ", "メモ", "x"}});
    Start();
    ASSERT_EQ(main->State.CurrentListName, "a.pwl");
    OpenByCommand();
    Type(QStringLiteral("契約"));
    ASSERT_EQ(Rows(), QStringList{"b.pwl:2:契約書.pdf"});
    uitest::ForgetRecords(platform);
    Enter(0);
    EXPECT_EQ(main->State.CurrentListName, "b.pwl");
    EXPECT_EQ(Find<QComboBox>("cmbListName")->currentText(), QStringLiteral("b.pwl"));
    EXPECT_EQ(Total(), QStringLiteral("データ総数: 3"));
    EXPECT_EQ(main->FRowCount, 3);
    EXPECT_EQ(SelectedRow(), 1);
    EXPECT_EQ(uitest::EntryPanel(*main), uitest::EntryPanel(2, B2));
    // As the dialog does, the last registration is shown first; then the one found.
    EXPECT_EQ(platform.soundPlays, 2);
    EXPECT_EQ(Texts(), QStringList{});
    // The list in use the same way: read again, the row selected.
    Enter(0);
    EXPECT_EQ(SelectedRow(), 1);
    EXPECT_EQ(main->State.CurrentListName, "b.pwl");
}

TEST_F(FindInMain, AListHeldElsewhereOrChangedSinceTheSearchIsReported) {
    PutShutter();
    WriteList("a.pwl", {A1});
    WriteList("b.pwl", {B1, B2});
    Start();
    OpenByCommand();
    Type(QStringLiteral("契約"));
    ASSERT_EQ(find->Results()->rowCount(), 1);
    {
        storetest::HeldLock held(PathOf("b.pwl"), LOCK_EX);
        ClearMessages();
        Enter(0);
    }
    // The open dialog's file error, and its outcome: no list in use.
    ASSERT_EQ(platform.messages.size(), 1u);
    EXPECT_EQ(platform.Last().kind, platform::TestPlatform::Kind::Error);
    EXPECT_TRUE(platform.Last().text.contains(QStringLiteral("b.pwl")));
    EXPECT_EQ(main->State.CurrentListName, "");

    // Changed since the search: the list opens, the registration is not shown.
    WriteList("b.pwl", {B1, {"別.pdf", "/契約", "契約", "違う"}});
    ClearMessages();
    Enter(0);
    EXPECT_EQ(main->State.CurrentListName, "b.pwl");
    EXPECT_EQ(Texts(),
              QStringList{QStringLiteral("検索した後で資料リストが変更されたため,その資料を表示"
                                         "できません.\r\n\r\nもう一度検索してください.")});
    EXPECT_EQ(SelectedRow(), -1);
    // Gone altogether: the list in use is read again, as the dialog does.
    ::unlink(PathOf("b.pwl").c_str());
    WriteList("a.pwl", {A1, {"新.doc", "/文書", "報告", ""}});
    main->State.CurrentListName = "a.pwl";
    ClearMessages();
    Enter(0);
    EXPECT_EQ(main->State.CurrentListName, "a.pwl");
    EXPECT_EQ(Total(), QStringLiteral("データ総数: 2"));
    EXPECT_EQ(Texts().size(), 1);
}

TEST_F(FindInMain, ThePanelShowsTheMarkedRowAfterEveryWayIn) {
    PutShutter();
    WriteFile("here.txt", "document");
    const Reg B0{"here.txt", dir, "契約", "古い"};
    WriteList("a.pwl", {A1});
    WriteList("b.pwl", {B1, B0, B2});
    Start();
    OpenByCommand();
    Type(QStringLiteral("契約"));
    ASSERT_EQ(Rows(), (QStringList{"b.pwl:2:here.txt", "b.pwl:3:契約書.pdf"}));
    auto* grid = uitest::FindIn<QTableView>(*find, "grdResults");
    auto* field = uitest::FindIn<QLineEdit>(*find, "edtFindText");
    const auto openDoc = [&](int result) {
        grid->selectRow(result);
        QTest::mouseClick(uitest::FindIn<QPushButton>(*find, "btnOpenDoc"), Qt::LeftButton);
    };
    const struct {
        const char* way;
        std::function<void()> take;
        int row;
        const Reg& reg;
    } ways[] = {
        {"資料を開く, from another list", [&] { openDoc(0); }, 1, B0},
        {"Enter on a result", [&] { Enter(1); }, 2, B2},
        {"Enter in the text",
         [&] {
             field->setFocus();
             QTest::keyClick(field, Qt::Key_Return);
         },
         1, B0},
        {"a double-click",
         [&] {
             const QRect cell = grid->visualRect(find->Results()->index(1, TFoundModel::NoColumn));
             QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
             QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
         },
         2, B2},
        {"資料を開く, in the list in use", [&] { openDoc(0); }, 1, B0},
    };
    for (const auto& w : ways) {
        // Another registration in the panel and marked, before each way in but the first.
        if (main->State.CurrentListName == "b.pwl") {
            QTest::mouseClick(main->RowFilenameEdits[0], Qt::LeftButton);
            ASSERT_EQ(uitest::EntryPanel(*main), uitest::EntryPanel(1, B1));
        }
        const int sounds = platform.soundPlays;
        ClearMessages();
        w.take();
        EXPECT_EQ(main->State.CurrentListName, "b.pwl") << w.way;
        EXPECT_EQ(SelectedRow(), w.row) << w.way;
        EXPECT_EQ(uitest::EntryPanel(*main), uitest::EntryPanel(w.row + 1, w.reg)) << w.way;
        EXPECT_GT(platform.soundPlays, sounds) << w.way;
        EXPECT_EQ(Texts(), QStringList{}) << w.way;
    }
    const QString here = QString::fromStdString(dir + "/here.txt");
    EXPECT_EQ(platform.shellOpens, (std::vector<QString>{here, here}));
}

TEST_F(FindInMain, OpeningADocumentIsARowDoubleClickMissingDocumentOfferIncluded) {
    PutShutter();
    WriteFile("here.txt", "document");
    WriteList("a.pwl", {A1});
    WriteList("b.pwl", {{"here.txt", dir, "契約", ""}, {"gone.txt", dir, "契約", ""}});
    Start();
    OpenByCommand();
    Type(QStringLiteral("契約"));
    ASSERT_EQ(find->Results()->rowCount(), 2);
    auto* grid = uitest::FindIn<QTableView>(*find, "grdResults");
    grid->selectRow(0);
    ClearMessages();
    QTest::mouseClick(uitest::FindIn<QPushButton>(*find, "btnOpenDoc"), Qt::LeftButton);
    EXPECT_EQ(main->State.CurrentListName, "b.pwl");
    EXPECT_EQ(platform.shellOpens, std::vector<QString>{QString::fromStdString(dir + "/here.txt")});
    EXPECT_EQ(SelectedRow(), 0);
    // The list is in use now: opening another of its documents reads nothing again.
    grid->selectRow(1);
    ClearMessages();
    QTest::mouseClick(uitest::FindIn<QPushButton>(*find, "btnOpenDoc"), Qt::LeftButton);
    ASSERT_EQ(platform.messages.size(), 1u);
    EXPECT_EQ(platform.Last().kind, platform::TestPlatform::Kind::Confirm);
    EXPECT_TRUE(platform.Last().text.startsWith(QStringLiteral("指定された資料が存在しません.")));
    EXPECT_TRUE(platform.Last().text.endsWith(QStringLiteral("別の場所を探しますか？")));
    EXPECT_EQ(SelectedRow(), 1);
    EXPECT_EQ(platform.shellOpens.size(), 1u);
}

} // namespace
