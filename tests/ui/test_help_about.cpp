// The help contents, the exit command's help quit, the help window and the version box.
#include "platform/HelpWindow.h"
#include "platform/Layout.h"
#include "platform/Placement.h"
#include "tests/support/RecordLayout.h"
#include "tests/support/UiFixture.h"
#include "ui/About.h"

#include <QApplication>
#include <QFontInfo>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollBar>
#include <QTabWidget>
#include <QTest>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QWindow>
#include <filesystem>
#include <functional>
#include <string>
#include <unistd.h>

namespace {

using uitest::UiTest;

// ------------------------------------------------------------------ version box

struct MainSnapshot {
    // Raw bytes of the whole DocList object, so a change in any slot shows up, including slots
    // past docCount.
    QByteArray docList;
    int docCount;
    std::string currentListName;
    QString total;
    QStringList entryPanel;
    QString listName;
    // The defaulted comparison takes in each field declared here, so a new field counts as soon as
    // Snapshot fills it.
    bool operator==(const MainSnapshot&) const = default;
};

// The braces fill MainSnapshot in declaration order, so a field added there needs its value at the
// same place here. The QByteArray copies the bytes, so the snapshot stays fixed while the window
// goes on working.
MainSnapshot Snapshot(TfrmMain& main) {
    const auto& list = main.State.DocList;
    return {QByteArray(reinterpret_cast<const char*>(&list), sizeof list),
            main.State.DocCount,
            main.State.CurrentListName,
            main.findChild<QLabel*>(QStringLiteral("StatusBar1Panel2"))->text(),
            uitest::EntryPanel(main),
            uitest::FindIn<QComboBox>(main, "cmbListName")->currentText()};
}

// Starts each test with a list of two records and the main window at a known place. RunAbout then
// opens the box through the menu command, and the test's callback has to close it.
class AboutBoxTest : public UiTest {
protected:
    // The order matters: the list is on disk before Start, so the program comes up with two
    // records, and the messages are cleared last, so those from starting up do not count in a
    // test's Texts() check.
    void SetUp() override {
        UiTest::SetUp();
        PutShutter();
        WriteList("資料.pwl", {{"報告.doc", "/home/資料", "報告書", "四月の報告"},
                               {"議事録.txt", "/home/会議", "議事録", "定例会"}});
        Start();
        uitest::MoveFrame(*main, QPoint(137, 91));
        ClearMessages();
    }

    // Runs the about command; inside reads the box while it is open, then closes it.
    // Returns the box's modal result.
    int RunAbout(const std::function<void(TAboutBox&)>& inside) {
        // A failed ASSERT in here leaves just this lambda, not RunAbout. The callback then never
        // runs and the box is not closed by it.
        const ModalRun run = RunModal("HelpAbout1", [&](QDialog* dialog) {
            auto* box = qobject_cast<TAboutBox*>(dialog);
            ASSERT_NE(box, nullptr);
            inside(*box);
        });
        // EXPECT and not ASSERT, because googletest's fatal checks need a function that returns
        // void and this one returns the result.
        EXPECT_TRUE(run.shown) << "no modal box was shown";
        return run.result;
    }
};

TEST_F(AboutBoxTest, OpensAtTheMessagePointWithNameVersionAndIcon) {
    // The expected place of the box is worked out from this position, so the test stops here if
    // the window is elsewhere.
    ASSERT_EQ(main->pos(), QPoint(137, 91));
    RunAbout([&](TAboutBox& box) {
        // The box belongs 62 right of and 42 below the main window's position, which here makes
        // (199, 133).
        uitest::ExpectOpensOver(box, *main, QPoint(137 + 62, 91 + 42));
        EXPECT_EQ(box.windowTitle(), QStringLiteral("バージョン情報"));
        EXPECT_EQ(box.size(), QSize(320, 213));
        EXPECT_EQ(uitest::FindIn<QLabel>(box, "ProductName")->text(), QStringLiteral("Papyrell"));
        EXPECT_TRUE(uitest::FindIn<QLabel>(box, "ProductName")->font().bold());
        EXPECT_EQ(uitest::FindIn<QLabel>(box, "Version")->text(), QStringLiteral("Version 1.10"));
        EXPECT_EQ(uitest::FindIn<QLabel>(box, "ProgramIcon")->geometry(), QRect(40, 25, 32, 32));
        EXPECT_EQ(uitest::FindIn<QLabel>(box, "ProgramIcon")->parentWidget(),
                  uitest::FindIn<QFrame>(box, "Panel1"));
        const QPixmap icon = uitest::FindIn<QLabel>(box, "ProgramIcon")->pixmap();
        EXPECT_FALSE(icon.isNull()) << "the program icon did not load";
        EXPECT_LE(icon.width(), 32);
        EXPECT_LE(icon.height(), 32);
        // With the two limits above, this asks for a picture scaled to fit with its shape kept: 32
        // x 16 passes, while 16 x 16 fails for being too small and 48 x 32 for being too wide.
        EXPECT_TRUE(icon.width() == 32 || icon.height() == 32) << "icon not fitted to its box";
        EXPECT_TRUE(uitest::FindIn<QPushButton>(box, "OKButton")->isDefault());
        EXPECT_EQ(box.focusWidget(), uitest::FindIn<QPushButton>(box, "OKButton"));
        // This click ends the modal run; the callback has to close the box before RunAbout can
        // return.
        QTest::mouseClick(uitest::FindIn<QPushButton>(box, "OKButton"), Qt::LeftButton);
    });
}

// An address shows only where the build was given one; otherwise the lines say what holds
// for every build.
TEST(AboutAddressLines, NameOnlyTheAddressesGiven) {
    // Each case gives the project's details and the two lines expected from them. The lines fall
    // back separately: without a home page the first is the licence, and without a contact the
    // second is the release date. In the contact case the date 2027-01-05 therefore appears
    // nowhere.
    struct Case {
        const char* name;
        ProjectInfo info;
        AddressLines lines;
    };
    const QString licence = QStringLiteral("MIT ライセンスのフリーソフトウェアです");
    const Case cases[] = {
        {"none given", {"", "", "2026-12-20"}, {licence, "2026-12-20 リリース"}},
        {"home page",
         {"https://papyrell.org/", "", "2026-12-20"},
         {"https://papyrell.org/", "2026-12-20 リリース"}},
        {"contact",
         {"", "team@papyrell.org", "2027-01-05"},
         {licence, "E-mail: team@papyrell.org"}},
        {"both",
         {"https://papyrell.org/", "team@papyrell.org", "2026-12-20"},
         {"https://papyrell.org/", "E-mail: team@papyrell.org"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const AddressLines lines = AboutAddressLines(c.info);
        EXPECT_EQ(lines.web, c.lines.web);
        EXPECT_EQ(lines.mail, c.lines.mail);
    }
}

TEST_F(AboutBoxTest, ShowsTheBuildsOwnLinesAndNoMadeUpAddress) {
    // The expected lines come from the same function the test above checks word for word, so what
    // is tested here is that the box shows them for this build's own details.
    const AddressLines expected = AboutAddressLines(BuiltProjectInfo());
    // The test build names neither, and its date is the newest release's.
    EXPECT_TRUE(BuiltProjectInfo().homepage.isEmpty());
    EXPECT_TRUE(BuiltProjectInfo().contact.isEmpty());
    // Anchored at both ends, so a time or a word after the date fails. It checks the shape of the
    // date, not its value.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d{4}-\\d{2}-\\d{2}$"))
                    .match(BuiltProjectInfo().releaseDate)
                    .hasMatch())
        << BuiltProjectInfo().releaseDate.toStdString();
    RunAbout([&](TAboutBox& box) {
        const QString web = uitest::FindIn<QLabel>(box, "Comments")->text();
        const QString mail = uitest::FindIn<QLabel>(box, "Label1")->text();
        EXPECT_EQ(web, expected.web);
        EXPECT_EQ(mail, expected.mail);
        for (const QString& line : {web, mail}) {
            EXPECT_FALSE(line.contains(QStringLiteral("example"))) << line.toStdString();
            // With no contact in this build, the second line has to be the release date, so an @
            // in either line would mean an address from elsewhere.
            EXPECT_FALSE(line.contains(u'@')) << line.toStdString();
        }
        // QRect::right() is left + width - 1, the last column inside. A label at 10 with a width
        // of 289 ends at 298 and just passes; one column more fails.
        for (const char* name : {"Comments", "Label1"})
            EXPECT_LE(uitest::FindIn<QLabel>(box, name)->geometry().right(), 300 - 2)
                << name << " runs off the panel";
        QTest::keyClick(&box, Qt::Key_Escape);
    });
}

TEST_F(AboutBoxTest, EveryWayOfClosingReturnsWithNothingChanged) {
    // Each case closes the box its own way and names the modal result it must give: 1 for OK and
    // Enter, 2 for the close box and Escape.
    struct Case {
        const char* name;
        std::function<void(TAboutBox&)> close;
        int result;
    };
    const Case cases[] = {
        {"OK clicked",
         [](TAboutBox& box) {
             QTest::mouseClick(uitest::FindIn<QPushButton>(box, "OKButton"), Qt::LeftButton);
         },
         1},
        {"Enter",
         [](TAboutBox& box) {
             // QTest sends the key straight to the widget it is given, so the one with the focus
             // is chosen, as for a real key press. The box itself stands in when nothing has the
             // focus.
             QWidget* target = box.focusWidget() ? box.focusWidget() : &box;
             QTest::keyClick(target, Qt::Key_Return);
         },
         1},
        {"close box", [](TAboutBox& box) { box.close(); }, 2},
        {"Escape", [](TAboutBox& box) { QTest::keyClick(&box, Qt::Key_Escape); }, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Taken anew for each case, so a change is reported against the way of closing that made
        // it.
        const MainSnapshot before = Snapshot(*main);
        // With an empty list, the comparison below would say little about the records.
        ASSERT_EQ(before.docCount, 2);
        // Compared as a count, so sounds opened before this case do not matter.
        const auto opens = platform.soundOpens.size();
        EXPECT_EQ(RunAbout(c.close), c.result);
        EXPECT_TRUE(Snapshot(*main) == before) << "the main window changed";
        EXPECT_TRUE(main->isVisible());
        EXPECT_TRUE(Texts().isEmpty()) << Texts().join(u'|').toStdString();
        EXPECT_EQ(platform.soundOpens.size(), opens);
        EXPECT_TRUE(platform.helpShown.empty());
        // The file must equal the first kListSize bytes of the list in memory, so closing the box
        // has neither rewritten the records nor cut them short. The length is passed because the
        // bytes can hold zeros, at which a plain C string would end.
        EXPECT_EQ(ReadFile("資料.pwl"),
                  std::string(before.docList.constData(), testsupport::kListSize));
    }
}

// ------------------------------------------------------------ help commands

// Works in another folder for the length of a test.
class CurrentFolder {
public:
    // The old folder is stored in the initialiser list, before the body changes it. If the change
    // throws, the destructor does not run, and there is nothing to put back.
    explicit CurrentFolder(const std::string& folder) : old_(std::filesystem::current_path()) {
        std::filesystem::current_path(folder);
    }
    // Runs however the test ends, a failed ASSERT included. The current folder belongs to the
    // whole process, so leaving it changed would reach into later tests.
    ~CurrentFolder() { std::filesystem::current_path(old_); }
    // A copy would set the folder back a second time, at a moment of its own.
    CurrentFolder(const CurrentFolder&) = delete;
    CurrentFolder& operator=(const CurrentFolder&) = delete;

private:
    std::filesystem::path old_;
};

using HelpCommandTest = UiTest;

TEST_F(HelpCommandTest, ContentsAskForTheFileBesideTheExecutableOnEveryUse) {
    const std::string elsewhere = PathOf("elsewhere");
    // The folder has to exist before a file is written into it and before it can become the
    // current one.
    std::filesystem::create_directory(elsewhere);
    // A help file in the current folder must not be the one asked for.
    WriteFile("elsewhere/PAGEWARDEN.HLP", "<h1 id=\"x\">wrong</h1>");
    // In force before Start and until the test ends, so a path taken from the current folder, at
    // the start or at the command, would lead to the wrong file.
    CurrentFolder current(elsewhere);
    Start();
    ClearMessages();

    // Two uses must give two requests, each with the full path; a program that remembered help as
    // already shown would leave one.
    Trigger("HelpContents1");
    Trigger("HelpContents1");

    const QString expected = QString::fromStdString(dir) + QStringLiteral("/PAGEWARDEN.HLP");
    EXPECT_EQ(platform.helpShown, (std::vector<QString>{expected, expected}));
    EXPECT_TRUE(Texts().isEmpty());
    EXPECT_EQ(platform.helpQuits, 0);
}

TEST_F(HelpCommandTest, EndingTheProgramQuitsHelpOnceOnlyWhenItWasShown) {
    struct Case {
        const char* name;
        bool showHelp;
        bool byExitCommand; // otherwise the window's close box
        int quits;
    };
    const Case cases[] = {
        {"exit after help", true, true, 1},
        {"exit without help", false, true, 0},
        {"close box after help", true, false, 1},
        {"close box without help", false, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // These records outlive a single main window, so they are cleared before each case starts
        // the program again.
        platform.helpQuits = 0;
        platform.helpShown.clear();
        Start();
        if (c.showHelp)
            Trigger("HelpContents1");
        if (c.byExitCommand)
            Trigger("FileExit1");
        else
            main->close();
        // Lets closing work that waits in the event queue finish before the count is read.
        QApplication::processEvents();
        EXPECT_EQ(platform.helpQuits, c.quits);
        EXPECT_FALSE(main->isVisible());
        // Destroys the window while the records are still watched: after help and an exit the
        // count must stay 1, not become 2. It also leaves room for the next case's Start.
        main.reset();
        EXPECT_EQ(platform.helpQuits, c.quits) << "help quit again when the window went";
    }
}

// ---------------------------------------------------------------- help window

QString Page(const QString& body) {
    // The body goes in with one arg() call, whose inserted text is not searched again, so a
    // percent sign in the body stays as written.
    return QStringLiteral("<html><head><meta charset=\"utf-8\"><title>Papyrell</title></head>"
                          "<body>%1</body></html>")
        .arg(body);
}

// Enough text to push what follows out of view.
QString Filler() {
    // Gives sixty paragraphs, numbered 0 to 59.
    QString text;
    for (int i = 0; i < 60; ++i)
        text += QStringLiteral("<p>本文 %1</p>").arg(i);
    return text;
}

// The manual for most window tests. Its odd parts are there on purpose: a heading without an id, a
// fourth-level heading with one, an entity and bold text inside headings, a list item with two
// links, and a link to a web site. The filler after a heading gives the view room to scroll that
// heading right up to the top.
const QString kManual =
    Page(QStringLiteral("<h1 id=\"intro\">はじめに &amp; 概要</h1>") + Filler() +
         QStringLiteral("<h2 id=\"start\">起動</h2>") + Filler() +
         QStringLiteral("<h2>番号のない見出し</h2>"
                        "<h1 id=\"use\">操作</h1>") +
         Filler() + QStringLiteral("<h2 id=\"add\">資料の<b>登録</b></h2>") + Filler() +
         QStringLiteral("<h3 id=\"drop\">ドロップ</h3>") + Filler() +
         QStringLiteral("<h4 id=\"deep\">深い見出し</h4>"
                        "<h2 id=\"index\">索引</h2><ul>"
                        "<li><a href=\"#drop\">ドロップで<b>登録</b></a></li>"
                        "<li><a href=\"#start\">起動</a>、<a href=\"#intro\">概要</a></li>"
                        "<li><a href=\"https://papyrell.example/\">サイト</a></li>"
                        "</ul><h1 id=\"end\">おわりに</h1>") +
         Filler());

// Drives a HelpWindow directly on files each test writes, without starting the main program.
class HelpWindowTest : public UiTest {
protected:
    // Writes UTF-8, matching the charset that Page declares, and returns the full path for Show.
    // The same name again replaces the file.
    QString Write(const std::string& name, const QString& html) {
        WriteFile(name, html.toUtf8().toStdString());
        return QString::fromStdString(PathOf(name));
    }
    void Show(const QString& path) {
        help.ShowFile(path);
        // Lets layout and scrolling finish, since the tests read positions straight afterwards.
        QApplication::processEvents();
    }
    // Finds a widget by type and object name, so renaming one in the window breaks these tests.
    // EXPECT is used because a function with a return value cannot hold a fatal check.
    template <typename T> T* Part(const char* name) {
        T* part = help.findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(part, nullptr) << name;
        return part;
    }
    // The contents as lines, indented one space per level.
    QStringList Contents() {
        QStringList lines;
        // A std::function because the lambda calls itself for the children. A third-level heading
        // arrives with depth 2 and gets two spaces in front.
        const std::function<void(QTreeWidgetItem*, int)> add = [&](QTreeWidgetItem* item,
                                                                   int depth) {
            lines << QString(depth, u' ') + item->text(0);
            for (int i = 0; i < item->childCount(); ++i)
                add(item->child(i), depth + 1);
        };
        auto* tree = Part<QTreeWidget>("helpContents");
        for (int i = 0; i < tree->topLevelItemCount(); ++i)
            add(tree->topLevelItem(i), 0);
        return lines;
    }
    // Filtering hides entries and leaves them in the list, so the full list and the visible part
    // can both be read at any time.
    QStringList IndexEntries(bool visibleOnly = false) {
        QStringList entries;
        auto* list = Part<QListWidget>("helpIndex");
        for (int i = 0; i < list->count(); ++i)
            if (!visibleOnly || !list->item(i)->isHidden())
                entries << list->item(i)->text();
        return entries;
    }
    // The text of the block at the top of the browser's view.
    QString TopOfView() {
        auto* browser = Part<QTextBrowser>("helpBrowser");
        // The point is in viewport coordinates, slightly inside the corner. The whole paragraph
        // there is returned, so a heading can be compared in full.
        return browser->cursorForPosition(QPoint(8, 2)).block().text();
    }
    QTreeWidgetItem* ContentsItem(const QString& text) {
        auto* tree = Part<QTreeWidget>("helpContents");
        // Without MatchRecursive, findItems looks at the top level and would miss the nested
        // headings.
        const auto found = tree->findItems(text, Qt::MatchExactly | Qt::MatchRecursive);
        EXPECT_EQ(found.size(), 1) << text.toStdString();
        // value(0) gives a null pointer when nothing was found, where indexing would be out of
        // range; callers check for it.
        return found.value(0);
    }

    // Declared before help on purpose. Members are destroyed in reverse order, so help goes first
    // and leaves its parent's list of children; the other way round, owner would try to delete a
    // member as if it were on the heap.
    QWidget owner;
    platform::HelpWindow help{&owner};
};

TEST_F(HelpWindowTest, IsAWindowOfItsOwnThatGoesWithItsOwner) {
    Show(Write("PAGEWARDEN.HLP", kManual));
    // A widget with a parent is normally embedded in it, so both this and the parent check below
    // are needed to show a separate window that is still owned.
    EXPECT_TRUE(help.isWindow());
    EXPECT_TRUE(help.isVisible());
    EXPECT_EQ(help.parentWidget(), &owner);
    EXPECT_EQ(help.objectName(), QStringLiteral("HelpWindow"));
    EXPECT_EQ(help.windowTitle(), QStringLiteral("Papyrell ヘルプ"));
    auto* tabs = Part<QTabWidget>("helpTabs");
    ASSERT_EQ(tabs->count(), 2);
    EXPECT_EQ(tabs->tabText(0), QStringLiteral("目次"));
    EXPECT_EQ(tabs->tabText(1), QStringLiteral("索引"));
}

TEST_F(HelpWindowTest, ContentsAreTheHeadingsWithIdsUpToTheThirdLevel) {
    Show(Write("PAGEWARDEN.HLP", kManual));
    // The second-level heading without an id is missing, and so is the fourth-level one although
    // it has an id. Entity and bold text come out as plain text.
    EXPECT_EQ(Contents(), (QStringList{"はじめに & 概要", " 起動", "操作", " 資料の登録",
                                       "  ドロップ", " 索引", "おわりに"}));
}

TEST_F(HelpWindowTest, ChoosingAContentsEntryBringsItsHeadingToTheTop) {
    Show(Write("PAGEWARDEN.HLP", kManual));
    auto* tree = Part<QTreeWidget>("helpContents");
    auto* scroll = Part<QTextBrowser>("helpBrowser")->verticalScrollBar();
    // The loop asks for a new scroll value after each click, starting from 0. The first heading
    // chosen must therefore not be the one already at the top, and no heading may follow itself.
    ASSERT_EQ(scroll->value(), 0);
    int previous = 0;
    // Down the document and back up.
    const QStringList headings{"ドロップ", "起動", "操作", "資料の登録", "はじめに & 概要"};
    for (const QString& heading : headings) {
        SCOPED_TRACE(heading.toStdString());
        QTreeWidgetItem* item = ContentsItem(heading);
        ASSERT_NE(item, nullptr);
        // Item rectangles are in viewport coordinates, so the click goes to the viewport. The item
        // has to be in an open branch, as one in a closed branch has no rectangle to click.
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {},
                          tree->visualItemRect(item).center());
        EXPECT_EQ(TopOfView(), heading);
        EXPECT_NE(scroll->value(), previous);
        previous = scroll->value();
    }
}

TEST_F(HelpWindowTest, IndexListsTheIndexSectionsLinksAndFilters) {
    Show(Write("PAGEWARDEN.HLP", kManual));
    // A link split by its formatting is one entry; links out of the document are none.
    EXPECT_EQ(IndexEntries(), (QStringList{"ドロップで登録", "起動", "概要"}));

    auto* tabs = Part<QTabWidget>("helpTabs");
    // The index page has to be the current one, and laid out, before its filter gets keys and its
    // list gets clicks.
    tabs->setCurrentIndex(1);
    QApplication::processEvents();
    auto* filter = Part<QLineEdit>("helpIndexFilter");
    // Japanese arrives from the input method as committed text.
    QInputMethodEvent typed;
    typed.setCommitString(QStringLiteral("登録"));
    QApplication::sendEvent(filter, &typed);
    EXPECT_EQ(IndexEntries(true), QStringList{"ドロップで登録"});
    // Return opens the entry the filter has left. Its link goes to #drop, so the heading reached
    // reads differently from the entry.
    QTest::keyClick(filter, Qt::Key_Return);
    EXPECT_EQ(TopOfView(), QStringLiteral("ドロップ"));

    // Brings the hidden entries back, without which the one clicked below could not be hit.
    filter->clear();
    EXPECT_EQ(IndexEntries(true), IndexEntries());
    auto* list = Part<QListWidget>("helpIndex");
    const auto found = list->findItems(QStringLiteral("概要"), Qt::MatchExactly);
    ASSERT_EQ(found.size(), 1);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                      list->visualItemRect(found[0]).center());
    // The entry and the heading have different texts, which shows that the link's target is
    // followed and not its words.
    EXPECT_EQ(TopOfView(), QStringLiteral("はじめに & 概要"));
}

TEST_F(HelpWindowTest, WithoutAnIndexSectionTheIndexListsTheHeadings) {
    Show(Write("PAGEWARDEN.HLP",
               Page(QStringLiteral("<h1 id=\"a\">概要</h1><p>x</p><h2 id=\"b\">登録</h2>"
                                   "<h2>名前なし</h2><h3 id=\"c\">削除</h3>"))));
    // The heading without an id is left out here too, as it has nothing to jump to. The entries
    // are flat, whatever the heading's level.
    EXPECT_EQ(IndexEntries(), (QStringList{"概要", "登録", "削除"}));
}

TEST_F(HelpWindowTest, EveryShowLoadsTheFileAgain) {
    const QString path = Write("PAGEWARDEN.HLP", Page(QStringLiteral("<h1 id=\"a\">旧版</h1>")));
    Show(path);
    EXPECT_EQ(Contents(), QStringList{"旧版"});
    // Replaces the file under the same path, so the second show can differ just by reading the
    // disk again.
    Write("PAGEWARDEN.HLP", Page(QStringLiteral("<h1 id=\"a\">新版</h1><h2 id=\"b\">追加</h2>")));
    Show(path);
    EXPECT_EQ(Contents(), (QStringList{"新版", " 追加"}));
    // The text pane is checked as well as the contents, since either could be left with the old
    // version.
    EXPECT_TRUE(Part<QTextBrowser>("helpBrowser")->toPlainText().contains(QStringLiteral("追加")));
}

// The help names the folder the lists of this run are really in, whichever layout.
TEST_F(HelpWindowTest, TheDataFolderIsNamedAsThisRunUsesIt) {
    // Two code elements with the same words, one with the datadir class. The class alone decides
    // which is replaced.
    const QString page = Page(QStringLiteral(
        "<h1 id=\"files\">ファイル</h1><p>いまは <code class=\"datadir\">データ フォルダー</code> "
        "です。</p><p>ほかの <code>データ フォルダー</code> はそのまま。</p>"));
    const QString path = Write("PAGEWARDEN.HLP", page);
    // The characters <&> mean something in HTML. The folder must be escaped when it is put into
    // the page, or it would not come back whole in the plain text.
    const QString folder = QStringLiteral("/home/利用者/.local/share/papyrell<&>");
    Show(path);
    auto* browser = Part<QTextBrowser>("helpBrowser");
    // Shown without a folder, the page keeps its own wording.
    EXPECT_TRUE(browser->toPlainText().contains(QStringLiteral("いまは データ フォルダー です。")));
    help.ShowFile(path, folder);
    QApplication::processEvents();
    EXPECT_TRUE(browser->toPlainText().contains(QStringLiteral("いまは ") + folder +
                                                QStringLiteral(" です。")))
        << browser->toPlainText().toStdString();
    EXPECT_TRUE(browser->toPlainText().contains(QStringLiteral("ほかの データ フォルダー")));
}

// The shipped help says where the lists are: the data folder (named once, where this
// run's folder goes), never an "installation folder" that a system install has not.
TEST_F(HelpWindowTest, TheShippedHelpNamesTheDataFolderOfThisRun) {
    // Found from this source file's own path. If the build passes a relative path, it is resolved
    // against the folder the test runs in.
    const std::filesystem::path shipped =
        std::filesystem::path(__FILE__).parent_path() / "../../resources/PAGEWARDEN.HLP";
    help.ShowFile(QString::fromStdString(shipped.string()),
                  QStringLiteral("/home/u/.local/share/papyrell"));
    QApplication::processEvents();
    const QString text = Part<QTextBrowser>("helpBrowser")->toPlainText();
    // The form with ~ that is looked for below does not contain this full path, so it does not add
    // to the count.
    EXPECT_EQ(text.count(QStringLiteral("/home/u/.local/share/papyrell")), 1);
    EXPECT_FALSE(text.contains(QStringLiteral("インストール フォルダー")));
    EXPECT_TRUE(text.contains(QStringLiteral("~/.local/share/papyrell")));
    // Drawn in the proportional face of the forms.
    EXPECT_EQ(QFontInfo(Part<QTextBrowser>("helpBrowser")->font()).family(),
              QStringLiteral("IPAPGothic"));
}

TEST_F(HelpWindowTest, AFileThatCannotBeReadIsReportedInTheWindow) {
    // A folder under the help file's name exists but cannot be read as a file, a different failure
    // from a missing one.
    std::filesystem::create_directory(PathOf("folder.HLP"));
    const QString good = Write("PAGEWARDEN.HLP", kManual);
    for (const char* name : {"missing.HLP", "folder.HLP"}) {
        SCOPED_TRACE(name);
        Show(good); // what was shown before must not stay
        const QString path = QString::fromStdString(PathOf(name));
        Show(path);
        EXPECT_TRUE(help.isVisible());
        const QString shown = Part<QTextBrowser>("helpBrowser")->toPlainText();
        const QString lead =
            QStringLiteral("ヘルプファイル ") + path + QStringLiteral(" を開けません: ");
        EXPECT_TRUE(shown.startsWith(lead)) << shown.toStdString();
        // Something has to follow the colon; the wording of the reason is left open.
        EXPECT_GT(shown.size(), lead.size()) << "no reason given";
        EXPECT_TRUE(Contents().isEmpty());
        EXPECT_TRUE(IndexEntries().isEmpty());
    }
    // The failure must appear in the help pane and not in a message box as well.
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

// ------------------------------------------------------------ help placement

// The owner's frame and the part of it to keep free (the owner itself when not given);
// the last cases have the main window at the top-left corner (frame 642 x 628, its rows
// in sight at 1, 270, 610 x 280) and a frame of the find window's size beside it.
TEST(Placement, BesideTheOwnerClearOfWhatItShowsWhereTheScreenAllows) {
    // On the 1280 x 1024 screen the find window fits below, as 628 + 392 = 1020. With a panel of
    // 30 above, it is pushed up to 1024 - 392 = 632: over the main window, which ends at 658, but
    // clear of the rows, which end at 580.
    const QRect main(0, 0, 642, 628);
    const QRect rows(1, 270, 610, 280);
    // On 1024 x 768 the rows cannot be kept clear. At the top right the frame starts at 1024 - 762
    // = 262 and hides rows from 270 to 392, a strip 122 high; at the bottom it would start at 376
    // and hide 174.
    const QSize find(762, 392);
    struct Case {
        const char* name;
        QRect owner;
        QRect expected;
        // Left empty, it stands for the whole owner; see the loop below.
        QRect keepFree = {};
        QSize frame = {400, 300};
        QRect area = {0, 0, 1280, 1000};
    };
    // First case: the owner ends at 100 + 630 = 730, and 730 + 400 still fits in 1280. Second:
    // 1230 + 400 does not, so the frame goes left, to 600 - 400 = 200. Third: a top of 800 would
    // end at 1100, so it moves up to 700. Where neither side has room, 300 to 999 being taken, the
    // left edge covers 100 columns of the owner and the right edge 120, so the left wins.
    const Case cases[] = {
        {"room on the right", {100, 100, 630, 550}, {730, 100, 400, 300}},
        {"room on the left only", {600, 100, 630, 550}, {200, 100, 400, 300}},
        {"the right side kept on the screen", {100, 800, 630, 150}, {730, 700, 400, 300}},
        {"no room beside: below", {0, 0, 1280, 650}, {0, 650, 400, 300}},
        {"no room beside or below: above", {0, 500, 1280, 400}, {0, 200, 400, 300}},
        {"a screen of its own", {0, 0, 1280, 1000}, {880, 0, 400, 300}},
        {"too wide on either side: the least of the owner covered",
         {300, 0, 700, 1000},
         {0, 0, 400, 300}},
        {"a screen smaller than the window: cut down to it",
         {0, 0, 300, 200},
         {0, 0, 800, 600},
         {},
         {900, 800},
         {0, 0, 800, 600}},
        {"1280 x 1024: below", main, {0, 628, 762, 392}, rows, find, {0, 0, 1280, 1024}},
        {"a panel takes some room below: over the status bar, not the rows",
         main.translated(0, 30),
         {0, 632, 762, 392},
         rows.translated(0, 30),
         find,
         {0, 30, 1280, 994}},
        {"1024 x 768: over the fewest rows",
         main,
         {262, 0, 762, 392},
         rows,
         find,
         {0, 0, 1024, 768}},
        {"a wide screen: beside", main, {642, 0, 762, 392}, rows, find, {0, 0, 1920, 1080}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A default QRect is null, with width and height 0, which marks a case that gave no part
        // of its own.
        const QRect keepFree = c.keepFree.isNull() ? c.owner : c.keepFree;
        EXPECT_EQ(platform::placement::Beside(c.owner, keepFree, c.frame, c.area), c.expected);
    }
}

class HelpWindowPlacementTest : public HelpWindowTest {
protected:
    QRect Available() const { return owner.screen()->availableGeometry(); }
};

TEST_F(HelpWindowPlacementTest, OpensBesideTheMainWindowAndStaysWhereItIsPut) {
    const QRect area = Available();
    // The least room the numbers below need: the owner ends at 20 + 260 = 280 across, and help
    // adds 300 beside it.
    ASSERT_GE(area.width(), 600);
    ASSERT_GE(area.height(), 400);
    owner.setGeometry(area.left() + 20, area.top() + 40, 260, 200);
    owner.show();
    help.resize(300, 250);
    Show(Write("PAGEWARDEN.HLP", kManual));
    uitest::SettledFrame(help);
    // It belongs to the main window and stays above it; beside it where the program
    // places its windows, where the compositor decides on Wayland.
    ASSERT_NE(help.windowHandle(), nullptr);
    EXPECT_EQ(help.windowHandle()->transientParent(), owner.windowHandle());
    if (!uitest::CompositorPlacesWindows()) {
        const QRect shown = platform::placement::Frame(help);
        EXPECT_FALSE(shown.intersects(platform::placement::Frame(owner)))
            << "help at " << shown.x() << "," << shown.y();
        EXPECT_TRUE(area.contains(shown));
        // right() is the last column inside the owner, so a help window that touches it without
        // overlapping passes.
        EXPECT_GT(shown.left(), platform::placement::Frame(owner).right()) << "not on the right";
    }

    // Moved by the user, it stays there for the next use while it is open: it is
    // neither moved nor taken off the screen, which would let a compositor place it anew.
    struct HideCounter : QObject {
        int hides = 0;
        bool eventFilter(QObject*, QEvent* event) override {
            // Adds 1 for a hide event and 0 for others. Returning false lets each event go on to
            // the window, so counting changes nothing.
            hides += event->type() == QEvent::Hide;
            return false;
        }
    } counter;
    // Installed after the first show, so just the second one is watched. A quick hide and show
    // would leave the window visible at the end, and the count is what gives it away.
    help.installEventFilter(&counter);
    const QPoint moved = area.topLeft() + QPoint(300, 180);
    help.move(moved);
    QApplication::processEvents();
    // Read back instead of using the position asked for, since a compositor may not have granted
    // the move.
    const QPoint before = help.pos();
    Show(Write("PAGEWARDEN.HLP", kManual));
    help.removeEventFilter(&counter);
    EXPECT_EQ(counter.hides, 0);
    EXPECT_TRUE(help.isVisible());
    EXPECT_EQ(help.pos(), before);
    if (!uitest::CompositorPlacesWindows()) {
        EXPECT_EQ(help.pos(), moved);
    }
}

TEST_F(HelpWindowPlacementTest, TheShippedHelpShowsEveryHeadingWhole) {
    const std::filesystem::path shipped =
        std::filesystem::path(__FILE__).parent_path() / "../../resources/PAGEWARDEN.HLP";
    // A missing file would show the error page with empty contents, so this names the real cause
    // first.
    ASSERT_TRUE(std::filesystem::is_regular_file(shipped)) << shipped;
    owner.setGeometry(Available().left(), Available().top(), 200, 200);
    help.ShowFile(QString::fromStdString(shipped.string()));
    QApplication::processEvents();
    auto* tree = Part<QTreeWidget>("helpContents");
    // An empty tree would go through the loop without a single check.
    ASSERT_GT(tree->topLevelItemCount(), 0);
    const QFontMetrics metrics(tree->font());
    bool sawLongest = false;
    for (QTreeWidgetItemIterator it(tree); *it; ++it) {
        const QString text = (*it)->text(0);
        SCOPED_TRACE(text.toStdString());
        // Makes sure the loop has met this long heading, so the width checks are not passed on
        // short ones alone.
        sawLongest = sawLongest || text == QStringLiteral("クリックとダブルクリック");
        const QRect cell = tree->visualItemRect(*it);
        // The cell must be at least as wide as the text drawn in the tree's font, or the heading
        // would be shortened on screen.
        EXPECT_GE(cell.width(), metrics.horizontalAdvance(text)) << "cut";
        EXPECT_EQ((*it)->toolTip(0), text);
        // The headings of the first levels fit the pane without scrolling sideways.
        if (!(*it)->parent() || !(*it)->parent()->parent()) {
            // Applies to items with no parent or no grandparent, the first two levels. Deeper ones
            // may reach past the pane.
            EXPECT_LE(cell.right(), tree->viewport()->width()) << "beyond the pane";
        }
    }
    EXPECT_TRUE(sawLongest);
}

} // namespace

namespace {

// The file systems that lie on a server or behind FUSE are named; local ones are not, and
// the help and the settings dialog then say nothing of it.
TEST(SharedFolder, NetworkAndFuseFileSystemsAreNamed) {
    // Pairs a file system's type number with the name expected for it; an empty name means it is
    // not reported as shared.
    const std::pair<unsigned long, const char*> kinds[] = {
        {0x6969, "NFS"},
        {0xFF534D42, "SMB"},
        {0xFE534D42, "SMB"},
        {0x517B, "SMB"},
        {0x65735546, "FUSE"},
        {0x01021997, "9p"},
        {0xEF53, ""} /* ext4 */,
        {0x01021994, ""} /* tmpfs */,
        {0x9123683E, ""} /* btrfs */,
        {0x58465342, ""} /* xfs */,
    };
    // The numbers are held unsigned and cast for the call. Where long has 32 bits, those from
    // 0x80000000 up turn negative, and they still have to be recognised.
    for (const auto& [type, name] : kinds)
        EXPECT_EQ(platform::layout::NetworkKind(static_cast<long>(type)), QString::fromUtf8(name))
            << std::hex << type;
    const QString local = QString::fromStdString(std::filesystem::temp_directory_path().string());
    // Expects the temporary folder to lie on a local file system. Qt treats a null and an empty
    // string as equal, so either counts as no line.
    EXPECT_EQ(platform::layout::SharedFolderLine(local), QString());
}

} // namespace
