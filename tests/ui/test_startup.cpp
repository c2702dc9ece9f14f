// Start-up against prepared installation folders: the configuration file, the list
// chosen and loaded, what the window shows afterwards (also when a step fails), and
// the window's layout, actions, menus and tab order.
#include "platform/Layout.h"
#include "store/FileIo.h"
#include "tests/support/Messages.h"
#include "tests/support/UiFixture.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFrame>
#include <QImage>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPixmap>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <QWindow>
#include <algorithm>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <ostream>
#include <string_view>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

// Readable failure output.
static void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

namespace {

using platform::TestPlatform;
using uitest::MenuShownBy;
using uitest::Reg;
using uitest::Sjis;

// The bytes are Shift-JIS, the encoding of Config.pwk, and are spelled as escapes because the
// other literals here are UTF-8. The word takes six bytes, eight with its line end.
const std::string kNotSet = "\x96\xA2\x90\xDD\x92\xE8"; // 未設定
// Four Shift-JIS bytes, six with the line end. ConfigBytes puts it on the lines that belong to no
// name, default or type.
const std::string kFree = "\x8B\xF3\x82\xAB";           // 空き

// One 30-line block of Config.pwk as the program writes it; values are UTF-8.
std::string ConfigBytes(const std::vector<std::string>& names, const std::string& defaultName,
                        const std::vector<std::string>& types) {
    // The 30 lines are 7 list names, 2 free lines, the default name, 7 document types and 13 free
    // lines. The order matters, since a value is known by its line and has no key beside it.
    std::string bytes;
    // The line end is CR LF, and the last line of the block has one too, so the result can be
    // compared byte for byte with a file the program wrote.
    const auto line = [&bytes](const std::string& text) { bytes += text + "\r\n"; };
    // Fills exactly seven lines. Missing values become 未設定, so three types give three lines of
    // text and four of the filler; an eighth value would be dropped without a word.
    const auto section = [&](const std::vector<std::string>& values) {
        for (std::size_t i = 0; i < 7; ++i)
            line(i < values.size() ? Sjis(values[i].c_str()) : kNotSet);
    };
    section(names);
    line(kFree);
    line(kFree);
    line(defaultName.empty() ? kNotSet : Sjis(defaultName.c_str()));
    section(types);
    for (int i = 0; i < 13; ++i)
        line(kFree);
    return bytes;
}

// Registrations tagged by the list they belong to.
std::vector<Reg> Regs(int count, const std::string& tag) {
    // The numbers in the texts start at 1 while the vector starts at 0: Regs(2, "別")[1] is the
    // registration with the file 別-2.txt. Tests that expect the last entry therefore pass the
    // count as number and the count less one as index.
    std::vector<Reg> regs;
    for (int i = 1; i <= count; ++i)
        regs.push_back({tag + "-" + std::to_string(i) + ".txt", "/home/資料/" + tag, "報告書",
                        "説明 " + std::to_string(i)});
    return regs;
}

// Gives the entries of the drop-down list alone. The text in the edit field may be missing from
// them, as with a default list that is not a registered name, so tests check currentText
// separately.
QStringList Items(const QComboBox* box) {
    QStringList items;
    for (int i = 0; i < box->count(); ++i)
        items << box->itemText(i);
    return items;
}

// For UTF-8 text such as paths and the fields of a Reg. List names held in the window's State are
// Shift-JIS and are compared through Sjis instead.
QString U(const std::string& utf8) { return QString::fromStdString(utf8); }

// Looks at the raw bytes of the whole structure, not at single fields, so a remnant of a half-read
// list shows wherever it lies, even in a part no control displays.
bool AllZero(const store::TDocList& list) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(&list);
    return std::all_of(bytes, bytes + sizeof list, [](unsigned char b) { return b == 0; });
}

// Counts the row widgets that exist, which can be fewer than FRowCount while rows are held back
// for the first frame. The search stops at direct children, so a frame nested inside a row would
// not be counted as another row.
int RowPanelsShown(const TfrmMain& main) {
    return static_cast<int>(uitest::FindIn<QWidget>(main, "sbxDocListContents")
                                ->findChildren<QFrame*>(QString(), Qt::FindDirectChildrenOnly)
                                .size());
}

// The number is the 1-based position in the list. It is checked twice, as the text of the edit
// field and as the position the window keeps, because the two could drift apart.
void ExpectEntry(const TfrmMain& main, int number, const Reg& reg) {
    EXPECT_EQ(uitest::FindIn<QLineEdit>(main, "edtDocNo")->text(), QString::number(number));
    EXPECT_EQ(main.DocNoPosition(), number);
    EXPECT_EQ(uitest::FindIn<QLineEdit>(main, "edtDocFilename")->text(), U(reg.fileName));
    EXPECT_EQ(uitest::FindIn<QLineEdit>(main, "edtDocFolder")->text(), U(reg.folder));
    EXPECT_EQ(uitest::FindIn<QComboBox>(main, "cmbDocType")->currentText(), U(reg.docType));
    EXPECT_EQ(uitest::FindIn<QLineEdit>(main, "edtDocMemo")->text(), U(reg.memo));
}

// An entry panel without a registration shows number 1, not 0, with the four texts empty. An empty
// list and a failed start look the same here; the total and the shield tell them apart.
void ExpectEntryReset(const TfrmMain& main) { ExpectEntry(main, 1, Reg{}); }

// Offers one dropped file to the window the way the shell does; true when the window
// takes the drag. The drop itself follows, so a window that takes it fills the panel.
bool OfferDrop(TfrmMain& main, const QString& path) {
    // Both events below hold a pointer to this object, so it has to live until the queued work has
    // run.
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(path)});
    const QPoint at(300, 100);
    QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&main, &enter);
    // The drop is sent even when the drag was refused. A caller can then check that the file name
    // field stayed empty, which shows that the window ignores the drop as well as the drag.
    QDropEvent drop(QPointF(at), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&main, &drop);
    QApplication::processEvents(); // the window handles the drop once the drag has ended
    // The answer comes from the drag event, not from the drop. Whether the drop had an effect has
    // to be read from the entry panel.
    return enter.isAccepted();
}

// Fixture for the start-up tests. A test first prepares the folder with Config, List, Folder, Hold
// or PutSound, then calls Start, then reads the window and the messages the test platform
// recorded. Members are public because the case tables further down prepare their folders through
// lambdas that get a reference to the fixture.
class StartupTest : public uitest::UiTest {
public:
    // The installation folder one level below the test folder, so that a list name can
    // try to reach the folder above.
    void UseSubfolder() {
        // The other helpers put this prefix before a name at the moment they are called.
        // UseSubfolder therefore has to come before them; a list written earlier would land in the
        // folder above.
        sub = "inst/";
        // A failed ASSERT leaves this helper but not the test that called it, so the test goes on
        // and reports further failures that follow from this one.
        ASSERT_EQ(mkdir(PathOf("inst").c_str(), 0755), 0);
        platform.executableDir = U(PathOf("inst"));
    }
    // Joins without tidying the result: after UseSubfolder the name ../x.pwl gives a path ending
    // in inst/../x.pwl. Without UseSubfolder the prefix is empty and the installation folder is
    // the test folder itself.
    std::string InstallPath(const std::string& name) const { return PathOf(sub + name); }
    void Config(const std::vector<std::string>& names, const std::string& defaultName,
                const std::vector<std::string>& types) {
        // Names, default and types are given in UTF-8 and turned into Shift-JIS by ConfigBytes,
        // whereas the file name itself is used as it stands.
        WriteFile(sub + "Config.pwk", ConfigBytes(names, defaultName, types));
    }
    void List(const std::string& name, const std::vector<Reg>& regs) {
        WriteList(sub + name, regs);
    }
    // A list outside the installation folder (the test folder itself).
    void ListAbove(const std::string& name, const std::vector<Reg>& regs) { WriteList(name, regs); }
    // Besides making room for lists in a subfolder, this puts a folder where the program expects a
    // file, so that opening or reading that name fails even for root.
    void Folder(const std::string& name) {
        ASSERT_EQ(mkdir(InstallPath(name).c_str(), 0755), 0) << name;
    }
    // Holds the file open and locked, as another program would.
    void Hold(const std::string& name) {
        // There is no O_CREAT, so the file has to be written before it is held. Opening for
        // reading is enough, as flock does not need a writable descriptor for an exclusive lock.
        store::io::Fd fd(::open(InstallPath(name).c_str(), O_RDONLY | O_CLOEXEC));
        ASSERT_TRUE(fd) << name;
        // A flock lock belongs to the open file description and not to the process, so the window
        // under test, which opens the file anew, meets it like a stranger's although both run in
        // one process. LOCK_NB turns a lock already taken into a failure here instead of a test
        // that hangs.
        ASSERT_EQ(::flock(fd.Get(), LOCK_EX | LOCK_NB), 0) << name;
        // Moving the descriptor into the fixture keeps it open beyond this function. Were it
        // closed here, the lock would be gone before Start.
        held.push_back(std::move(fd));
    }
    // The content is no playable sound. What the tests look at is the call on the platform:
    // soundOpens holds the paths opened and soundPlays the number of plays.
    void PutSound() { WriteFile(sub + "Shutter.wav", "RIFF-test-sound"); }

    // The one message of the run: the exception report naming this path.
    void ExpectFileError(const std::string& path) const {
        // Checked with ASSERT because the lines below read the last message, which does not exist
        // when nothing was reported. On failure the texts that did appear are printed.
        ASSERT_EQ(platform.messages.size(), 1u)
            << Texts().join(QStringLiteral(" | ")).toStdString();
        EXPECT_EQ(platform.Last().kind, TestPlatform::Kind::Error);
        EXPECT_TRUE(platform.Last().text.contains(U(path))) << platform.Last().text.toStdString();
    }

    // The window after a start-up that stopped before the rows were built.
    void ExpectStoppedBeforeRows() {
        // Shared by the failures of the configuration, the list and the sound file. List name,
        // document count and total differ between them, so each test checks those itself before
        // calling this.
        ExpectEntryReset(*main);
        EXPECT_EQ(RowPanelsShown(*main), 0);
        EXPECT_TRUE(main->RowPanels.isEmpty());
        EXPECT_EQ(main->FRowCount, 0);
        EXPECT_TRUE(main->isVisible());
        // The shield with its "updating" text still lies over the list area, since the step that
        // builds the rows and takes it away was not reached.
        EXPECT_TRUE(Find<QFrame>("pnlShield")->isVisible());
        EXPECT_EQ(Find<QLabel>("lblShield")->text(), QStringLiteral("更新中・・・"));
        EXPECT_FALSE(main->DropsAccepted());
        // OfferDrop sends the drop as well, so the empty file name on the next line proves that a
        // drop has no effect here, not merely that the drag was turned down.
        EXPECT_FALSE(OfferDrop(*main, U(InstallPath("Shutter.wav"))));
        EXPECT_EQ(Find<QLineEdit>("edtDocFilename")->text(), QString());
    }

    // An add after a failed start offers only a new list; declined, no file changes.
    void ExpectAddWritesNothing() {
        // The snapshot is compared as a whole afterwards, so a newly made file is noticed as well
        // as a changed or deleted one.
        const std::vector<std::string> before = FolderBytes();
        // The start-up error is still recorded. Without clearing it, the texts compared below
        // would hold two messages.
        ClearMessages();
        FillEntry({"新.doc", "/home/新", "報告書", "追加"});
        Trigger("DataAdd1");
        EXPECT_EQ(Texts(),
                  QStringList{QStringLiteral(
                      "資料リストが存在しません.\r\n\r\n新規リストを作成して保存しますか？")});
        EXPECT_EQ(FolderBytes(), before);
    }
    // Every regular file's name and bytes, in the installation folder and above it.
    std::vector<std::string> FolderBytes() const {
        std::vector<std::string> all;
        // Walks the test folder, not the installation folder below it, so that a write through a
        // name like ../x.pwl would be seen too.
        for (const auto& entry : std::filesystem::recursive_directory_iterator(dir))
            if (entry.is_regular_file() && !entry.is_symlink())
                all.push_back(entry.path().string() + "=" +
                              ReadFile(entry.path().lexically_relative(dir).string()));
        // The directory iterator promises no order. Two snapshots of the same files could differ
        // without the sort.
        std::sort(all.begin(), all.end());
        return all;
    }

    // Empty, or "inst/" with its slash after UseSubfolder, so that it can stand directly before a
    // name.
    std::string sub;
    // Descriptors opened by Hold. Their locks last as long as they stay here, which is until the
    // fixture goes at the end of the test.
    std::vector<store::io::Fd> held;
};

// ------------------------------------------------------------------ configuration

TEST_F(StartupTest, WithoutConfigurationTheDefaultFileIsCreatedAndRead) {
    Start();
    const std::string written = ReadFile("Config.pwk");
    // Without names, default or types, 15 lines hold 未設定 at 6 + 2 bytes and 15 lines hold 空き at 4
    // + 2 bytes: 120 + 90 = 210.
    EXPECT_EQ(written.size(), 210u);
    EXPECT_EQ(written, ConfigBytes({}, "", {}));
    // The file has seven name lines and seven type lines, yet both boxes stay empty: the filler
    // 未設定 is taken as "no value" and must not turn up as an entry. The same holds for the default
    // name below.
    EXPECT_EQ(Find<QComboBox>("cmbListName")->count(), 0);
    EXPECT_EQ(Find<QComboBox>("cmbDocType")->count(), 0);
    EXPECT_TRUE(main->State.DefaultListName.empty());
    EXPECT_EQ(main->State.ConfigPath, PathOf("Config.pwk"));
    EXPECT_TRUE(platform.messages.empty());
}

TEST_F(StartupTest, ConfigurationFillsTheBoxesAndItsDefaultIsLoaded) {
    // The default is neither among the registered names nor first in order.
    Config({"資料一覧.pwl", "会議.pwl"}, "別.pwl", {"報告書", "議事録", "メモ"});
    // Kept to show at the end that reading an existing configuration does not write it back.
    const std::string config = ReadFile("Config.pwk");
    List("a.pwl", Regs(1, "a"));
    List("別.pwl", Regs(2, "別"));
    PutSound();
    Start();

    EXPECT_EQ(Items(Find<QComboBox>("cmbListName")),
              (QStringList{QStringLiteral("資料一覧.pwl"), QStringLiteral("会議.pwl")}));
    EXPECT_EQ(
        Items(Find<QComboBox>("cmbDocType")),
        (QStringList{QStringLiteral("報告書"), QStringLiteral("議事録"), QStringLiteral("メモ")}));
    // State keeps list names in Shift-JIS, as they stand in the configuration, while the controls
    // hold Unicode. That is why the same name is compared once through Sjis and once as a QString.
    EXPECT_EQ(main->State.DefaultListName, Sjis("別.pwl"));
    EXPECT_EQ(main->State.CurrentListName, Sjis("別.pwl"));
    // The name is not one of the box's two entries. It can be shown all the same because the box
    // is editable.
    EXPECT_EQ(Find<QComboBox>("cmbListName")->currentText(), QStringLiteral("別.pwl"));
    EXPECT_EQ(main->State.DocCount, 2);
    EXPECT_EQ(Total(), QStringLiteral("データ総数: 2"));
    // Start-up shows the last registration and not the first: with two in the list, number 2 at
    // index 1.
    ExpectEntry(*main, 2, Regs(2, "別")[1]);
    EXPECT_EQ(ReadFile("Config.pwk"), config);
    EXPECT_TRUE(platform.messages.empty());
}

// ------------------------------------------------------------------ choosing the list

TEST_F(StartupTest, WithoutAListTheWindowShowsAnEmptyList) {
    // The folder holds neither a list nor a sound file. The missing sound brings no message here,
    // because without a registration to show the sound is not called for.
    Start();
    EXPECT_TRUE(main->State.CurrentListName.empty());
    EXPECT_EQ(Find<QComboBox>("cmbListName")->currentText(), QString());
    EXPECT_EQ(Total(), QStringLiteral("データ総数: 0"));
    ExpectEntryReset(*main);
    EXPECT_EQ(RowPanelsShown(*main), 0);
    EXPECT_EQ(main->FRowCount, 0);
    EXPECT_FALSE(Find<QFrame>("pnlShield")->isVisible());
    EXPECT_TRUE(platform.soundOpens.empty());
    EXPECT_TRUE(platform.messages.empty());
    // From the end of start-up on, a dropped file reaches the entry panel.
    EXPECT_TRUE(main->DropsAccepted());
    WriteFile("dropped.txt", "x");
    EXPECT_TRUE(OfferDrop(*main, U(PathOf("dropped.txt"))));
    // The panel takes the bare file name; the folder goes into a field of its own.
    EXPECT_EQ(Find<QLineEdit>("edtDocFilename")->text(), QStringLiteral("dropped.txt"));
}

TEST_F(StartupTest, WithoutDefaultTheFirstNameIgnoringCaseIsLoaded) {
    // Written out of order; byte order would put B.pwl first.
    List("c.pwl", Regs(1, "c"));
    List("B.pwl", Regs(1, "B"));
    List("a.pwl", Regs(1, "a"));
    PutSound();
    // One folder serves three starts. After a round its list is deleted, so the next start has to
    // choose the following name: a.pwl, then B.pwl, then c.pwl. In byte order B (0x42) would come
    // before a (0x61) and the first round would fail.
    const struct {
        const char* expected;
        const char* thenRemove;
    } rounds[] = {{"a.pwl", "a.pwl"}, {"B.pwl", "B.pwl"}, {"c.pwl", nullptr}};
    for (const auto& round : rounds) {
        SCOPED_TRACE(round.expected);
        // The first round finds no Config.pwk and creates one. The later rounds read that file,
        // which names no default, so the choice still falls to the order of the names.
        Start();
        EXPECT_EQ(main->State.CurrentListName, round.expected);
        EXPECT_EQ(Find<QComboBox>("cmbListName")->currentText(),
                  QString::fromLatin1(round.expected));
        // Takes one character of the file name, "a" from "a.pwl", which is the tag its
        // registrations were built with.
        const std::string tag(round.expected, 1);
        ExpectEntry(*main, 1, Regs(1, tag)[0]);
        // The last round has nothing to remove, as no further start follows.
        if (round.thenRemove) {
            ASSERT_EQ(unlink(InstallPath(round.thenRemove).c_str()), 0);
        }
    }
    EXPECT_TRUE(platform.messages.empty());
}

TEST_F(StartupTest, ReadOnlyListLoads) {
    List("a.pwl", Regs(2, "a"));
    const std::string bytes = ReadFile("a.pwl");
    // Write permission is taken away after List has written the file. The unchanged bytes at the
    // end show that loading leaves the list alone; for root, whom permission bits do not stop,
    // that check carries the test.
    ASSERT_EQ(chmod(InstallPath("a.pwl").c_str(), 0444), 0);
    PutSound();
    Start();
    EXPECT_TRUE(platform.messages.empty());
    EXPECT_EQ(main->State.CurrentListName, "a.pwl");
    EXPECT_EQ(main->State.DocCount, 2);
    EXPECT_EQ(main->FRowCount, 2);
    EXPECT_EQ(RowPanelsShown(*main), 2);
    ExpectEntry(*main, 2, Regs(2, "a")[1]);
    EXPECT_EQ(ReadFile("a.pwl"), bytes);
}

TEST_F(StartupTest, ListWithoutRegistrationsShowsNoRows) {
    // Two forms of a list without content: a file of length zero, and a file of full size with
    // nothing but zero bytes. Both have to load as a list in use with no documents, not as an
    // error.
    const struct {
        const char* title;
        // The second value is built from a count and a character, because a literal would end at
        // its first zero byte.
        std::string bytes;
    } files[] = {{"zero bytes", ""}, {"8100 zero bytes", std::string(store::ListFileSize, '\0')}};
    PutSound();
    for (const auto& file : files) {
        SCOPED_TRACE(file.title);
        // Both rounds use the same name, so the second start reads the file that replaced the
        // first.
        WriteFile("空.pwl", file.bytes);
        Start();
        EXPECT_EQ(main->State.CurrentListName, Sjis("空.pwl"));
        EXPECT_EQ(main->State.DocCount, 0);
        EXPECT_EQ(Total(), QStringLiteral("データ総数: 0"));
        ExpectEntryReset(*main);
        EXPECT_EQ(RowPanelsShown(*main), 0);
        EXPECT_EQ(main->FRowCount, 0);
        EXPECT_FALSE(Find<QFrame>("pnlShield")->isVisible());
        EXPECT_TRUE(main->DropsAccepted());
    }
    // The sound file is there, so an empty record means that it was not called for, not that it
    // was missing.
    EXPECT_TRUE(platform.soundOpens.empty());
    EXPECT_TRUE(platform.messages.empty());
}

TEST_F(StartupTest, FullListShowsTheLastRegistrationWithSoundAndScrollsToTheEnd) {
    List("a.pwl", Regs(25, "a"));
    PutSound();
    Start();
    EXPECT_TRUE(platform.messages.empty());
    ExpectEntry(*main, 25, Regs(25, "a")[24]);
    // One entry, with the full path in the installation folder: the file is opened a single time
    // although 25 rows are built.
    EXPECT_EQ(platform.soundOpens, std::vector<QString>{U(InstallPath("Shutter.wav"))});
    EXPECT_EQ(platform.soundPlays, 1);
    EXPECT_EQ(main->State.DocCount, 25);
    EXPECT_EQ(Total(), QStringLiteral("データ総数: 25"));
    EXPECT_EQ(main->FRowCount, 25);
    EXPECT_EQ(RowPanelsShown(*main), 25);
    EXPECT_FALSE(Find<QFrame>("pnlShield")->isVisible());
    const QScrollBar* bar = Find<QScrollArea>("sbxDocList")->verticalScrollBar();
    // Checked first, because with a maximum of 0 the comparison of value and maximum below would
    // hold without any scrolling.
    EXPECT_GT(bar->maximum(), 0);
    // 25 rows of 25 pixels make 625; the scroll bar covers what the viewport cannot show of that.
    EXPECT_EQ(bar->maximum(), 25 * 25 - Find<QScrollArea>("sbxDocList")->viewport()->height());
    EXPECT_EQ(bar->value(), bar->maximum());
}

// The program's own start makes the rows above the list's end once its first frame is on
// the screen; from then on they are the rows of any other start, in the same order.
TEST_F(StartupTest, RowsOutOfSightAtTheStartAreMadeOnceTheFirstFrameIsShown) {
    // Two windows are built from the same list: the reference makes its rows in one go, the other
    // holds some back. Once the first frame is reported the two must agree row by row.
    std::vector<Reg> regs = Regs(25, "a");
    // Pointing the fourth registration at the test folder, where its file is written next, gives
    // one row whose document exists. The colour comparison below then covers both colours and not
    // just red.
    regs[3].folder = dir; // one document that exists, one file name not in red
    WriteFile(regs[3].fileName, "document");
    List("a.pwl", regs);
    PutSound();
    TfrmMain reference(platform);
    reference.RunGuarded(&TfrmMain::FormCreate);
    reference.show();
    // Built by hand instead of through Start, because HoldUntilFirstFrame has to come before
    // FormCreate, where the rows are made.
    main = std::make_unique<TfrmMain>(platform);
    main->HoldUntilFirstFrame();
    main->RunGuarded(&TfrmMain::FormCreate);
    main->show();
    QApplication::processEvents();
    // FRowCount already tells the length of the list, although part of the row widgets do not
    // exist yet. Code that walks the rows before the first frame cannot take it as the number of
    // panels.
    EXPECT_EQ(main->FRowCount, 25);
    const int inSight = RowPanelsShown(*main);
    // Both bounds are needed: no rows at all would mean an empty area on the first frame, and 25
    // would mean that nothing was held back and the rest of the test proves nothing.
    EXPECT_GT(inSight, 0);
    EXPECT_LT(inSight, 25) << "every row made before the first frame";
    EXPECT_EQ(platform.firstFramesShown, 0);

    // Called directly in place of the real frame signal. It makes the held rows and tells the
    // platform, which counts the call.
    main->FirstFrameShown();
    EXPECT_EQ(platform.firstFramesShown, 1);
    // findChildren gives the panels in the order of the parent's child list. The held rows come
    // first in the list but are made last, so simply appending them would put them at the end; the
    // loop below checks that they stand in row order.
    const auto panels = Find<QWidget>("sbxDocListContents")
                            ->findChildren<QFrame*>(QString(), Qt::FindDirectChildrenOnly);
    ASSERT_EQ(panels.size(), 25);
    // Pointers to members let one loop read the same four columns from both windows.
    const QVector<QLineEdit*> TfrmMain::*columns[] = {
        &TfrmMain::RowNoEdits, &TfrmMain::RowFilenameEdits, &TfrmMain::RowTypeEdits,
        &TfrmMain::RowMemoEdits};
    for (int i = 0; i < 25; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(panels[i], main->RowPanels[i]) << "in the order of the rows";
        EXPECT_EQ(main->RowPanels[i]->geometry(), reference.RowPanels[i]->geometry());
        EXPECT_TRUE(main->RowPanels[i]->isVisible());
        for (const auto column : columns) {
            const QLineEdit* field = ((*main).*column)[i];
            const QLineEdit* expected = (reference.*column)[i];
            // The next lines read through this pointer. A row that was not made would otherwise
            // end the test program instead of failing this one check.
            ASSERT_NE(field, nullptr);
            EXPECT_EQ(field->parent(), main->RowPanels[i]);
            EXPECT_EQ(field->text(), expected->text());
            EXPECT_EQ(field->geometry(), expected->geometry());
            EXPECT_EQ(field->accessibleName(), expected->accessibleName());
            EXPECT_EQ(field->toolTip(), expected->toolTip());
            EXPECT_EQ(field->palette().color(QPalette::Text),
                      expected->palette().color(QPalette::Text));
            // With the cursor at 0 a long text shows its beginning and not its end.
            EXPECT_EQ(field->cursorPosition(), 0);
        }
    }
    const QScrollBar* bar = Find<QScrollArea>("sbxDocList")->verticalScrollBar();
    // The rows that were added lie above the visible part. The view still has to stand at the end
    // of the list, as after an ordinary start.
    EXPECT_EQ(bar->value(), bar->maximum());
    EXPECT_EQ(bar->maximum(), 25 * 25 - Find<QScrollArea>("sbxDocList")->viewport()->height());
    // A later rebuild makes every row at once.
    main->DataListRefresh1Execute();
    EXPECT_EQ(RowPanelsShown(*main), 25);
}

// A key that comes before the first frame is shown meets every row: it makes the held
// rows first.
TEST_F(StartupTest, AKeyBeforeTheFirstFrameMeetsEveryRow) {
    List("a.pwl", Regs(25, "a"));
    PutSound();
    main = std::make_unique<TfrmMain>(platform);
    main->HoldUntilFirstFrame();
    main->RunGuarded(&TfrmMain::FormCreate);
    main->show();
    QApplication::processEvents();
    // A precondition: if no row were held back, the key press could not show that it makes them.
    ASSERT_LT(RowPanelsShown(*main), 25);
    QWidget* area = Find<QWidget>("sbxDocList");
    area->setFocus();
    QTest::keyClick(area, Qt::Key_Down); // no row selected: the first row
    EXPECT_EQ(RowPanelsShown(*main), 25);
    // Row 0 is among the rows out of sight at the start. Marking it needs its panel, so the key
    // handling must make the held rows before it selects.
    EXPECT_EQ(main->RowPanels[0]->palette().color(QPalette::Window), main->SelectionColour());
    ExpectEntry(*main, 1, Regs(25, "a")[0]);
    main->FirstFrameShown(); // nothing is made twice
    EXPECT_EQ(RowPanelsShown(*main), 25);
}

TEST_F(StartupTest, MissingSoundFileIsReportedAndTheLastRegistrationStillShown) {
    List("a.pwl", Regs(3, "a"));
    Start();
    // ASSERT, because Last() is read below and would have nothing to return without a message.
    ASSERT_EQ(platform.messages.size(), 1u);
    EXPECT_EQ(platform.Last().kind, TestPlatform::Kind::Message);
    EXPECT_EQ(platform.Last().text, messages::NoSound);
    // Placed against the laid-out window, which is not yet shown.
    EXPECT_EQ(platform.Last().topLeft, QPoint(309, 154));
    // The message comes in place of opening the file, so the platform is not asked to play a path
    // that does not exist.
    EXPECT_TRUE(platform.soundOpens.empty());
    ExpectEntry(*main, 3, Regs(3, "a")[2]);
    EXPECT_EQ(main->FRowCount, 3);
    EXPECT_EQ(RowPanelsShown(*main), 3);
    EXPECT_FALSE(Find<QFrame>("pnlShield")->isVisible());
    EXPECT_TRUE(main->DropsAccepted());
}

// ------------------------------------------------------------------ start-up that stops

// A registration is never kept from the user for want of a speaker.
TEST_F(StartupTest, WithoutASoundServerStartUpRunsToItsEndAndSaysSoOnce) {
    List("a.pwl", Regs(25, "a"));
    PutSound();
    // This failure stands for the sound service, not for the file. It is told as a plain message
    // and the start goes on, in contrast to soundFileFails, which is reported as an error and ends
    // the start.
    platform.soundFails = true;
    Start();
    ASSERT_EQ(platform.messages.size(), 1u);
    EXPECT_EQ(platform.Last().kind, TestPlatform::Kind::Message);
    EXPECT_EQ(platform.Last().text,
              messages::SoundUnavailable(QString::fromUtf8(TestPlatform::kSoundUnavailable)));
    // With the window at (247, 112) before it is shown, the message stands 62 pixels to the right
    // and 42 below.
    EXPECT_EQ(platform.Last().topLeft, QPoint(309, 154));
    EXPECT_EQ(platform.soundPlays, 0);
    ExpectEntry(*main, 25, Regs(25, "a")[24]);
    EXPECT_EQ(main->FRowCount, 25);
    EXPECT_EQ(RowPanelsShown(*main), 25);
    EXPECT_FALSE(Find<QFrame>("pnlShield")->isVisible());
    EXPECT_TRUE(main->DropsAccepted());
}

// The real start holds its sound until the first frame: a server missing then is told
// as at a showing, once for the run.
TEST_F(StartupTest, NoSoundServerAtTheFirstFrameIsToldOnceWithTheShowings) {
    List("a.pwl", Regs(25, "a"));
    PutSound();
    main = std::make_unique<TfrmMain>(platform);
    main->HoldUntilFirstFrame();
    main->RunGuarded(&TfrmMain::FormCreate);
    main->show();
    // No message yet: with the hold in place the sound is not tried during FormCreate or show, so
    // a missing server cannot be known here.
    EXPECT_EQ(platform.Texts(), QStringList{});
    // Set after the window is up, so that the failure can arise only at the first frame.
    platform.firstFrameSoundFails = true;
    main->RunGuarded(&TfrmMain::FirstFrameShown);
    const QString told =
        messages::SoundUnavailable(QString::fromUtf8(TestPlatform::kSoundUnavailable));
    EXPECT_EQ(platform.Texts(), QStringList{told});
    EXPECT_EQ(platform.Last().topLeft, main->MessagePoint());
    EXPECT_EQ(RowPanelsShown(*main), 25);
    // From here on an ordinary showing would fail as well. The refresh and the row click each show
    // a registration, yet the list of messages must not grow.
    platform.soundFails = true;
    main->DataListRefresh1Execute();
    main->RowClick(main->RowNoEdits[0]);
    EXPECT_EQ(platform.Texts(), QStringList{told}) << "told a second time";
    ExpectEntry(*main, 1, Regs(25, "a")[0]);
}

// A sound file that cannot be played is the file's fault, reported as the media-device
// error: start-up stops there.
TEST_F(StartupTest, ASoundFileThatCannotBePlayedStopsBeforeTheRows) {
    List("a.pwl", Regs(25, "a"));
    PutSound();
    platform.soundFileFails = true;
    Start();
    ASSERT_EQ(platform.messages.size(), 1u);
    EXPECT_EQ(platform.Last().kind, TestPlatform::Kind::Error);
    EXPECT_TRUE(platform.Last().text.contains(QStringLiteral("再生できない形式")))
        << platform.Last().text.toStdString();
    // The list was loaded before the sound was tried, so name, count and total are set and the
    // list stays in use. A list that fails to load leaves them empty instead.
    EXPECT_EQ(main->State.CurrentListName, "a.pwl");
    EXPECT_EQ(main->State.DocCount, 25);
    EXPECT_EQ(Total(), QStringLiteral("データ総数: 25"));
    ExpectStoppedBeforeRows();
}

// The system install reads the sound from its own folder, and the message names it.
// The data folder of a system install and every folder above it that the program has to
// make are the user's alone; folders that are there keep their mode.
TEST(UserDataDir, FoldersItMakesAreForTheUserAlone) {
    // A writable array, as mkdtemp replaces the six X in place.
    char tmpl[] = "/tmp/papyrell-data-XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    const std::string top = tmpl;
    // Gives -1 for a path that does not exist, a value no real mode has, so a folder that was not
    // made fails the comparison instead of passing unnoticed. The mask keeps the set-id and sticky
    // bits as well as the permissions.
    const auto mode = [](const std::string& path) {
        struct stat st {};
        return ::stat(path.c_str(), &st) == 0 ? int(st.st_mode & 07777) : -1;
    };
    ::chmod(top.c_str(), 0755);
    // Each case gives the two inputs, the folder expected back and the folders that must have been
    // made on the way.
    struct Case {
        const char* name;
        std::string xdgDataHome, home, data;
        std::vector<std::string> made; // each 0700
    };
    // A relative XDG_DATA_HOME is ignored, as the base directory standard asks, so "rel" gives the
    // same place below the home folder as no value. An absolute one replaces the home folder's
    // .local/share.
    const Case cases[] = {
        {"a new home",
         "",
         top + "/a",
         top + "/a/.local/share/papyrell",
         {top + "/a", top + "/a/.local", top + "/a/.local/share",
          top + "/a/.local/share/papyrell"}},
        {"a relative XDG_DATA_HOME",
         "rel",
         top + "/b",
         top + "/b/.local/share/papyrell",
         {top + "/b/.local", top + "/b/.local/share"}},
        {"XDG_DATA_HOME",
         top + "/x/data",
         top + "/c",
         top + "/x/data/papyrell",
         {top + "/x", top + "/x/data", top + "/x/data/papyrell"}},
    };
    // Made beforehand with a mode the program would not choose, so that a change to an existing
    // folder shows.
    ASSERT_EQ(::mkdir((top + "/b").c_str(), 0751), 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The call makes the folders as well as returning the path, so the modes can be read only
        // after it.
        EXPECT_EQ(platform::layout::UserDataDir(QString::fromStdString(c.xdgDataHome),
                                                QString::fromStdString(c.home)),
                  QString::fromStdString(c.data));
        for (const std::string& folder : c.made)
            EXPECT_EQ(mode(folder), 0700) << folder;
    }
    EXPECT_EQ(mode(top + "/b"), 0751) << "a folder that was there changed";
    // mkdtemp had made this folder 0700; it was set to 0755 above so that a tightened mode would
    // be seen here.
    EXPECT_EQ(mode(top), 0755);
    std::filesystem::remove_all(top);
}

TEST_F(StartupTest, TheMissingSoundMessageNamesTheFolderOfASystemInstall) {
    List("a.pwl", Regs(2, "a"));
    const std::string share = PathOf("share");
    ASSERT_EQ(mkdir(share.c_str(), 0755), 0);
    // Has to be set before Start. With a resource folder the sound is looked for there, while
    // lists and configuration stay in the installation folder.
    platform.resourceDir = U(share);
    PutSound(); // beside the lists, where the system install does not look
    Start();
    ASSERT_EQ(platform.messages.size(), 1u);
    EXPECT_EQ(platform.Last().text, messages::NoSoundIn(U(share)));
    ExpectEntry(*main, 2, Regs(2, "a")[1]);
}

// One way to make the configuration unreadable. prepare is a plain function pointer, so its
// lambdas cannot capture and work on the fixture they are given.
struct ConfigFailCase {
    const char* title;
    void (*prepare)(StartupTest&);
};

// Lets the test framework print the case's title in its output instead of the bytes of the
// structure.
void PrintTo(const ConfigFailCase& c, std::ostream* out) { *out << c.title; }

// StartupTest already brings the test base class, so just the parameter interface is added here.
class StartupConfigFailure : public StartupTest,
                             public ::testing::WithParamInterface<ConfigFailCase> {};

TEST_P(StartupConfigFailure, StopsBeforeTheListSearch) {
    // A good list and a sound are in place, so the empty list name and the unused sound below come
    // from the stop at the configuration and not from a lack of files.
    List("a.pwl", Regs(2, "a"));
    PutSound();
    GetParam().prepare(*this);
    Start();
    ExpectFileError(InstallPath("Config.pwk"));
    EXPECT_TRUE(main->State.CurrentListName.empty());
    EXPECT_EQ(Find<QComboBox>("cmbListName")->currentText(), QString());
    EXPECT_TRUE(AllZero(main->State.DocList));
    EXPECT_EQ(main->State.DocCount, 0);
    // Empty, not "データ総数: 0": the total had not been written when start-up stopped.
    EXPECT_EQ(Total(), QString());
    EXPECT_TRUE(platform.soundOpens.empty());
    ExpectStoppedBeforeRows();
}

const ConfigFailCase kConfigFailures[] = {
    {"ConfigIsAFolder", [](StartupTest& t) { t.Folder("Config.pwk"); }},
    {"ConfigHeldByAnotherProgram",
     [](StartupTest& t) {
         // The file needs to exist before it can be held. It names a.pwl as default, and still no
         // list may be loaded, since the configuration cannot be read.
         t.Config({"a.pwl"}, "a.pwl", {"報告書"});
         t.Hold("Config.pwk");
     }},
};

// With the prefix left empty the case names read
// StartupConfigFailure.StopsBeforeTheListSearch/ConfigIsAFolder. Titles become part of a test
// name, so they must be unique and made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(, StartupConfigFailure, ::testing::ValuesIn(kConfigFailures),
                         [](const auto& info) { return std::string(info.param.title); });

// listName is what the error message must name. It is joined to the installation folder as it
// stands, so ../x.pwl is expected in the message unshortened.
struct ListFailCase {
    const char* title;
    const char* listName; // the name start-up chooses, UTF-8
    void (*prepare)(StartupTest&);
};

void PrintTo(const ListFailCase& c, std::ostream* out) { *out << c.title; }

class StartupListFailure : public StartupTest,
                           public ::testing::WithParamInterface<ListFailCase> {};

// As after a failed switch, no list is in use: nothing can be written over the list that
// could not be read.
TEST_P(StartupListFailure, StopsWithNoListInUse) {
    // Comes before PutSound because two of the cases move the installation folder; the sound would
    // otherwise be written to the folder above.
    GetParam().prepare(*this);
    PutSound();
    Start();
    const std::string name = GetParam().listName;
    ExpectFileError(InstallPath(name));
    EXPECT_EQ(main->State.CurrentListName, "");
    EXPECT_EQ(Find<QComboBox>("cmbListName")->currentText(), QString());
    // The list in memory must be blank and not partly filled, since a later save could write such
    // a remnant.
    EXPECT_TRUE(AllZero(main->State.DocList));
    EXPECT_EQ(main->State.DocCount, 0);
    EXPECT_EQ(Total(), QString());
    EXPECT_TRUE(platform.soundOpens.empty());
    ExpectStoppedBeforeRows();

    // The first refresh of the rows takes the shield away.
    Trigger("DataListRefresh1");
    EXPECT_FALSE(Find<QFrame>("pnlShield")->isVisible());
    // The refresh writes the total for the first time. It is 0, although the folder may hold a
    // readable list with two registrations.
    EXPECT_EQ(Total(), QStringLiteral("データ総数: 0"));
    // The refresh does not bring a list into use: adding still offers a new file instead of saving
    // into the one that failed.
    ExpectAddWritesNothing();
}

// Apart from the last case, a readable a.pwl lies beside the default that fails. Start-up must
// report the default and must not fall back to a.pwl. In the two cases that reach into another
// folder the target exists and holds three registrations, so the refusal is due to the name and
// not to a missing file.
const ListFailCase kListFailures[] = {
    {"DefaultFileMissing", "missing.pwl",
     [](StartupTest& t) {
         t.Config({}, "missing.pwl", {});
         t.List("a.pwl", Regs(2, "a"));
     }},
    {"DefaultIsAFolder", "資料.pwl",
     [](StartupTest& t) {
         t.Config({}, "資料.pwl", {});
         t.Folder("資料.pwl");
         t.List("a.pwl", Regs(2, "a"));
     }},
    {"DefaultReachesTheFolderAbove", "../x.pwl",
     [](StartupTest& t) {
         t.UseSubfolder();
         t.Config({}, "../x.pwl", {});
         t.ListAbove("x.pwl", Regs(3, "x"));
         t.List("a.pwl", Regs(2, "a"));
     }},
    {"DefaultReachesASubfolder", "a/b.pwl",
     [](StartupTest& t) {
         t.UseSubfolder();
         t.Config({}, "a/b.pwl", {});
         t.Folder("a");
         t.List("a/b.pwl", Regs(3, "b"));
         t.List("a.pwl", Regs(2, "a"));
     }},
    {"ListHeldByAnotherProgram", "a.pwl",
     [](StartupTest& t) {
         // Written first: Hold opens an existing file, and the list could not be prepared through
         // a lock that is respected.
         t.List("a.pwl", Regs(2, "a"));
         t.Hold("a.pwl");
     }},
};

INSTANTIATE_TEST_SUITE_P(, StartupListFailure, ::testing::ValuesIn(kListFailures),
                         [](const auto& info) { return std::string(info.param.title); });

// Runs as a user whom permission bits stop: the ctest case StartupUnprivileged.AsNobody
// starts it through setpriv when the tests run as root.
class StartupUnprivileged : public StartupTest {};

TEST_F(StartupUnprivileged, UnwritableInstallFolderStopsAtTheConfigurationFile) {
    if (geteuid() == 0)
        GTEST_SKIP() << "root writes into any folder; ctest runs this case as nobody";
    // List and sound have to be written before the folder loses its write permission.
    List("a.pwl", Regs(2, "a"));
    PutSound();
    // The installation folder is the test folder itself here, as UseSubfolder was not called. It
    // can still be read and entered; the one thing that fails is creating Config.pwk.
    ASSERT_EQ(chmod(dir.c_str(), 0555), 0);
    Start();
    ExpectFileError(InstallPath("Config.pwk"));
    EXPECT_FALSE(Exists("Config.pwk"));
    EXPECT_TRUE(main->State.CurrentListName.empty());
    EXPECT_TRUE(AllZero(main->State.DocList));
    EXPECT_EQ(Total(), QString());
    ExpectStoppedBeforeRows();
}

// A data folder that others may write in (one prepared in a shared folder, say) is used
// for reading only: start-up says which folder and why, and makes nothing in it.
TEST_F(StartupTest, AFolderOthersMayWriteInGetsNothingWritten) {
    UseSubfolder();
    List("a.pwl", Regs(2, "a"));
    PutSound();
    // Set with chmod, because the mode given to mkdir is cut down by the process's umask. The
    // files are written beforehand.
    ASSERT_EQ(chmod(PathOf("inst").c_str(), 0777), 0);
    Start();
    ExpectFileError(InstallPath("Config.pwk"));
    EXPECT_TRUE(platform.Last().text.contains(QStringLiteral("フォルダー \"") + U(PathOf("inst")) +
                                              QStringLiteral("\" は他のユーザーも書き込めます")))
        << platform.Last().text.toStdString();
    EXPECT_FALSE(Exists("inst/Config.pwk"));
    // The list that was there keeps the bytes List gave it.
    EXPECT_EQ(ReadFile("inst/a.pwl"), Image(Regs(2, "a")));
}

// A list that its owner made unreadable for a while is not written over.
TEST_F(StartupUnprivileged, AnUnreadableListLeavesNoListInUse) {
    if (geteuid() == 0)
        GTEST_SKIP() << "root reads any file; ctest runs this case as nobody";
    List("a.pwl", Regs(2, "a"));
    PutSound();
    // Mode 0 still lets the name be found in the folder, so start-up chooses the list and then
    // fails to open it.
    ASSERT_EQ(chmod(PathOf("a.pwl").c_str(), 0), 0);
    Start();
    ExpectFileError(InstallPath("a.pwl"));
    EXPECT_EQ(main->State.CurrentListName, "");
    EXPECT_EQ(Find<QComboBox>("cmbListName")->currentText(), QString());
    ExpectStoppedBeforeRows();
    Trigger("DataListRefresh1");
    // Permission comes back for two reasons: the folder snapshot reads this file, and the list is
    // now writable again, so leaving it alone must rest on the window having no list in use.
    ASSERT_EQ(chmod(PathOf("a.pwl").c_str(), 0600), 0);
    ExpectAddWritesNothing();
    EXPECT_EQ(ReadFile("a.pwl"), Image(Regs(2, "a")));
}

// ------------------------------------------------------------------ the window

TEST_F(StartupTest, ShowingPlacesTheWindowAndTheListArea) {
    Start(false);
    // Start(false) leaves the window hidden, so this is the laid-out state. Showing it moves the
    // list panel down by 2 pixels and makes it 3 higher, from 203 and 327 to 205 and 330.
    EXPECT_EQ(main->pos(), QPoint(247, 112));
    EXPECT_EQ(Find<QFrame>("pnlDocList")->geometry(), QRect(1, 203, 628, 327));
    main->show();
    QApplication::processEvents();
    EXPECT_EQ(main->windowTitle(), QStringLiteral("Papyrell"));
    EXPECT_FALSE(main->windowFlags() & Qt::WindowMaximizeButtonHint);
    // A window of its own: on Wayland the compositor decides where it goes.
    EXPECT_EQ(main->windowHandle()->transientParent(), nullptr);
    // Its frame at the work area's top-left corner, where a window manager frames it.
    if (!uitest::CompositorPlacesWindows()) {
        const QPoint corner = main->screen()->availableGeometry().topLeft();
        EXPECT_EQ(uitest::SettledFrame(*main, corner).topLeft(), corner);
    }
    EXPECT_EQ(Find<QFrame>("pnlDocList")->geometry(), QRect(1, 205, 628, 330));
    EXPECT_EQ(Find<QScrollArea>("sbxDocList")->geometry(), QRect(9, 45, 610, 280));
    // The shield lies just inside the scroll box, one pixel in at the left, top and right and two
    // at the bottom, so the frame of the box stays visible around it.
    EXPECT_EQ(Find<QFrame>("pnlShield")->geometry(), QRect(10, 46, 608, 277));
    EXPECT_EQ(Find<QGroupBox>("GroupBox1")->geometry(), QRect(10, 35, 610, 160));
    EXPECT_TRUE(Find<QAction>("ViewNormalSize1")->isChecked());
    EXPECT_FALSE(Find<QAction>("ViewLargeSize1")->isChecked());
}

TEST_F(StartupTest, ControlsSitWhereTheyAreLaidOut) {
    Start();
    // A negative x means the position is not checked and a width of 0 means the size is not:
    // pnlMain is checked for its size of 630 by 533, Label100 for its position (360, 12).
    const struct {
        const char* name;
        QRect place; // labels: their place only
        int pixels;  // character height
    } controls[] = {
        {"pnlMain", {-1, -1, 630, 533}, 12},
        {"Label100", {360, 12, 0, 0}, 12},
        {"cmbListName", {420, 7, 200, 21}, 13},
        {"GroupBox1", {10, 35, 610, 160}, 12},
        {"Label1", {12, 20, 0, 0}, 12},
        {"edtDocNo", {10, 34, 28, 24}, 16},
        {"updDocNo", {38, 34, 18, 24}, 12},
        {"btnNew", {56, 34, 25, 24}, 13},
        {"btnDocSelect", {100, 35, 70, 21}, 12},
        {"Label2", {177, 20, 0, 0}, 12},
        {"edtDocFilename", {175, 35, 200, 21}, 13},
        {"Bevel1", {385, 15, 215, 55}, 12},
        {"Label5", {425, 38, 0, 0}, 12},
        {"Label3", {12, 65, 0, 0}, 12},
        {"edtDocFolder", {10, 80, 590, 21}, 13},
        {"Label6", {12, 110, 0, 0}, 12},
        {"cmbDocType", {10, 125, 160, 21}, 13},
        {"Label4", {177, 110, 0, 0}, 12},
        {"edtDocMemo", {175, 125, 425, 21}, 13},
        {"Label7", {12, 8, 0, 0}, 12},
        {"btnUpdateDisplay", {495, 2, 125, 21}, 12},
        {"pnlListHeader", {9, 25, 610, 21}, 12},
        {"Label8", {10, 5, 0, 0}, 12},
        {"Label9", {55, 5, 0, 0}, 12},
        {"Label10", {235, 5, 0, 0}, 12},
        {"Label11", {340, 5, 0, 0}, 12},
        {"lblShield", {250, 125, 0, 0}, 21},
    };
    for (const auto& c : controls) {
        SCOPED_TRACE(c.name);
        auto* control = Find<QWidget>(c.name);
        // Stops the loop at a control that is missing or renamed, as the following lines would
        // read through a null pointer.
        ASSERT_NE(control, nullptr);
        if (c.place.x() >= 0) {
            EXPECT_EQ(control->pos(), c.place.topLeft());
        }
        if (c.place.width() > 0) {
            EXPECT_EQ(control->size(), c.place.size());
        }
        // family() gives the name that was asked for, not the font that was found, so the check
        // holds on a machine without this font.
        EXPECT_EQ(control->font().family(), QStringLiteral("ＭＳ Ｐゴシック"));
        EXPECT_EQ(control->font().pixelSize(), c.pixels);
    }
    EXPECT_TRUE(Find<QLabel>("lblShield")->font().bold());
    EXPECT_FALSE(Find<QWidget>("MediaPlayer1")->isVisible());
    EXPECT_EQ(Find<QLineEdit>("edtDocNo")->text(), QStringLiteral("1"));
    EXPECT_EQ(Find<QGroupBox>("GroupBox1")->title(), QStringLiteral("資料登録"));
    EXPECT_EQ(Find<QLabel>("Label5")->text(), QStringLiteral(" ここにドロップしてください "));
    // 475 and 75; the third runs on to the window's edge so that "データ総数: 25" is not cut.
    EXPECT_EQ(Find<QLabel>("StatusBar1Panel0")->geometry(), QRect(0, 2, 475, 16));
    EXPECT_EQ(Find<QLabel>("StatusBar1Panel1")->geometry(), QRect(475, 2, 75, 16));
    const QLabel* total = Find<QLabel>("StatusBar1Panel2");
    EXPECT_EQ(total->x(), 550);
    EXPECT_GE(total->width(),
              total->fontMetrics().horizontalAdvance(QStringLiteral("データ総数: 25")));
    // QRect::right() is the last pixel inside, x + width - 1, hence the 1 taken off the status
    // bar's width.
    EXPECT_LE(total->geometry().right(), Find<QStatusBar>("StatusBar1")->width() - 1);

    // Input method: on where text is typed, off in the read-only fields.
    const std::pair<QWidget*, bool> inputMethod[] = {
        {Find<QLineEdit>("edtDocNo"), false},
        {Find<QLineEdit>("edtDocFilename"), false},
        {Find<QLineEdit>("edtDocFolder"), false},
        {Find<QLineEdit>("edtDocMemo"), true},
        {Find<QComboBox>("cmbDocType")->lineEdit(), true},
        {Find<QComboBox>("cmbListName")->lineEdit(), true},
    };
    for (const auto& [control, on] : inputMethod) {
        EXPECT_EQ(control->testAttribute(Qt::WA_InputMethodEnabled), on)
            << control->parentWidget()->objectName().toStdString() << "/"
            << control->objectName().toStdString();
    }
    for (const QLineEdit* field : {Find<QLineEdit>("edtDocNo"), Find<QLineEdit>("edtDocFilename"),
                                   Find<QLineEdit>("edtDocFolder")})
        EXPECT_TRUE(field->isReadOnly()) << field->objectName().toStdString();
    EXPECT_FALSE(Find<QLineEdit>("edtDocMemo")->isReadOnly());
    for (const QComboBox* box : {Find<QComboBox>("cmbListName"), Find<QComboBox>("cmbDocType")}) {
        EXPECT_TRUE(box->isEditable());
        EXPECT_EQ(box->maxVisibleItems(), 7);
    }

    // Colours as drawn: the sky-blue scroll box, the white drop sign.
    const QImage list = Find<QScrollArea>("sbxDocList")->viewport()->grab().toImage();
    EXPECT_EQ(list.pixelColor(list.width() / 2, list.height() / 2), QColor(166, 202, 240));
    const QImage sign = Find<QLabel>("Label5")->grab().toImage();
    // A pixel at the corner, clear of the caption's letters.
    EXPECT_EQ(sign.pixelColor(1, 1), QColor(Qt::white));
}

TEST_F(StartupTest, WindowHasAFixedSizeThatHoldsItsControls) {
    Start();
    const QSize size = main->size();
    EXPECT_EQ(main->minimumSize(), main->maximumSize());
    // The request to grow has to be clamped by the equal minimum and maximum sizes.
    main->resize(size + QSize(200, 100));
    QApplication::processEvents();
    EXPECT_EQ(main->size(), size);
    // Nothing widens the window beyond its client area; the status bar lies within it.
    EXPECT_EQ(main->width(), main->centralWidget()->width());
    const QWidget* last = Find<QLabel>("StatusBar1Panel2");
    // Maps the right edge of the last status panel into window coordinates, so that a panel
    // running out of the window is found even though its parent is the status bar.
    EXPECT_LE(last->mapTo(main.get(), QPoint(last->width(), 0)).x(), main->width());
    EXPECT_EQ(Find<QStatusBar>("StatusBar1")->height(), 19);
}

TEST_F(StartupTest, ActionsCarryTheirCaptionsCategoriesAndHints) {
    Start();
    const struct {
        const char* name;
        const char* category;
        const char* caption;
        const char* hint;
    } actions[] = {
        {"FileOpen1", "ファイル", "既存リストを開く(&O)...", nullptr},
        {"FilePrepare1", "ファイル", "新規リストを作成する準備(&P)...", nullptr},
        {"FileSaveAs1", "ファイル", "新規リストを作成して保存(&S)...", nullptr},
        {"FileSaveAsOtherName1", "ファイル", "使用中のリストを別名で保存(&D)...", nullptr},
        {"FileExit1", "ファイル", "終了(&X)", "終了|アプリケーションを終了する"},
        {"ViewNormalSize1", "表示", "資料一覧を標準表示(&N)", nullptr},
        {"ViewLargeSize1", "表示", "資料一覧を全面表示(&L)", nullptr},
        {"DataAdd1", "データ操作", "データを追加(&A)", nullptr},
        {"DataRevise1", "データ操作", "データを変更(&C)", nullptr},
        {"DataListRefresh1", "データ操作", "資料一覧の表示を更新(&R)", nullptr},
        {"DataNewEntry1", "データ操作", "新規データ入力画面を表示(&N)", nullptr},
        {"OptionSetup1", "オプション", "ユーザー設定(&S)...", nullptr},
        {"HelpContents1", "ヘルプ", "目次(&C)", "ヘルプの目次"},
        {"HelpAbout1", "ヘルプ", "バージョン情報(&A)...", nullptr},
        {"PopupDocOpen1", "ポップアップ", "資料を開く(&O)", nullptr},
        {"PopupDocDeselect1", "ポップアップ", "選択を解除(&D)", nullptr},
        {"PopupDocDelete1", "ポップアップ", "資料登録を削除(&R)", nullptr},
        {"DataFind1", "データ操作", "資料を検索(&F)...", nullptr},
        {"FileExportCsv1", "ファイル", "CSV ファイルに書き出す(&E)...", nullptr},
    };
    for (const auto& a : actions) {
        SCOPED_TRACE(a.name);
        auto* action = Find<QAction>(a.name);
        ASSERT_NE(action, nullptr);
        EXPECT_EQ(action->text(), QString::fromUtf8(a.caption));
        EXPECT_EQ(action->property("category").toString(), QString::fromUtf8(a.category));
        // An action without a hint has either no such property or an empty one; both give an empty
        // string here.
        EXPECT_EQ(action->property("hint").toString(),
                  a.hint ? QString::fromUtf8(a.hint) : QString());
        // F1 alone, as a Linux desktop expects of the help contents, and Ctrl+F for finding.
        const std::string_view name = a.name;
        EXPECT_EQ(action->shortcut(), name == "HelpContents1" ? QKeySequence(Qt::Key_F1)
                                      : name == "DataFind1"   ? QKeySequence(Qt::CTRL | Qt::Key_F)
                                                              : QKeySequence());
        EXPECT_TRUE(action->isEnabled());
        // Hints are never displayed.
        EXPECT_TRUE(action->statusTip().isEmpty());
    }
}

// The captions of a menu's items, a dash for a separator.
QStringList Captions(const QMenu* menu) {
    // Separators are kept as entries, so a missing or misplaced one fails the comparison just as a
    // wrong item does.
    QStringList captions;
    for (const QAction* action : menu->actions())
        captions << (action->isSeparator() ? QStringLiteral("-") : action->text());
    return captions;
}

QStringList CaptionsOf(const std::vector<const char*>& utf8) {
    QStringList captions;
    for (const char* text : utf8)
        captions << QString::fromUtf8(text);
    return captions;
}

TEST_F(StartupTest, MenusListTheirItemsInOrder) {
    Start();
    auto* bar = Find<QMenuBar>("MainMenu1");
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(main->menuBar(), bar);
    const std::vector<std::pair<const char*, std::vector<const char*>>> mainMenu = {
        {"ファイル(&F)",
         {"既存リストを開く(&O)...", "-", "新規リストを作成する準備(&P)...",
          "新規リストを作成して保存(&S)...", "-", "使用中のリストを別名で保存(&D)...", "-",
          "CSV ファイルに書き出す(&E)...", "-", "終了(&X)"}},
        {"表示(&V)", {"資料一覧を標準表示(&N)", "資料一覧を全面表示(&L)"}},
        {"データ操作(&D)",
         {"データを追加(&A)", "データを変更(&C)", "-", "資料一覧の表示を更新(&R)", "-",
          "新規データ入力画面を表示(&N)", "-", "資料を検索(&F)..."}},
        {"オプション(&O)", {"ユーザー設定(&S)..."}},
        {"ヘルプ(&H)", {"目次(&C)", "-", "バージョン情報(&A)..."}},
    };
    const QList<QAction*> entries = bar->actions();
    // ASSERT, because the loop uses the expected list's indices on the real entries.
    ASSERT_EQ(entries.size(), static_cast<int>(mainMenu.size()));
    for (std::size_t i = 0; i < mainMenu.size(); ++i) {
        SCOPED_TRACE(mainMenu[i].first);
        EXPECT_EQ(entries[static_cast<int>(i)]->text(), QString::fromUtf8(mainMenu[i].first));
        ASSERT_NE(entries[static_cast<int>(i)]->menu(), nullptr);
        EXPECT_EQ(Captions(entries[static_cast<int>(i)]->menu()), CaptionsOf(mainMenu[i].second));
    }

    // PopupMenu10 must exist and be empty; the edit fields and buttons that show no menu are tied
    // to it.
    const std::pair<const char*, std::vector<const char*>> popups[] = {
        {"PopupMenu1",
         {"データを追加(&A)", "データを変更(&C)", "-", "資料一覧の表示を更新(&R)", "-",
          "ユーザー設定(&S)..."}},
        {"PopupMenu2", {"資料を開く(&O)", "-", "選択を解除(&D)", "-", "資料登録を削除(&R)"}},
        {"PopupMenu10", {}},
    };
    for (const auto& [name, items] : popups) {
        SCOPED_TRACE(name);
        auto* menu = Find<QMenu>(name);
        ASSERT_NE(menu, nullptr);
        EXPECT_EQ(Captions(menu), CaptionsOf(items));
    }
}

TEST_F(StartupTest, ViewSizesAreAnExclusivePairWithNormalMarked) {
    Start();
    QAction* normal = Find<QAction>("ViewNormalSize1");
    QAction* large = Find<QAction>("ViewLargeSize1");
    EXPECT_TRUE(normal->isCheckable());
    EXPECT_TRUE(large->isCheckable());
    EXPECT_TRUE(normal->isChecked());
    EXPECT_FALSE(large->isChecked());
    ASSERT_NE(normal->actionGroup(), nullptr);
    EXPECT_EQ(normal->actionGroup(), large->actionGroup());
    EXPECT_TRUE(normal->actionGroup()->isExclusive());
    // Choosing the marked one again keeps it marked.
    const std::pair<QAction*, bool> steps[] = {
        {large, true}, {large, true}, {normal, false}, {normal, false}};
    for (const auto& [action, largeMarked] : steps) {
        action->trigger();
        EXPECT_EQ(large->isChecked(), largeMarked);
        EXPECT_EQ(normal->isChecked(), !largeMarked);
    }
}

TEST_F(StartupTest, RightClickShowsTheMenuOfTheControlOrItsContainer) {
    List("a.pwl", Regs(2, "a"));
    PutSound();
    Start();
    // An empty name stands for no menu at all. The list with two registrations is needed for the
    // row controls, as RowPanels[0] and RowMemoEdits[1] exist only once rows are built.
    const std::pair<QWidget*, const char*> controls[] = {
        {Find<QFrame>("pnlMain"), "PopupMenu1"},
        {Find<QLabel>("Label100"), "PopupMenu1"},
        {Find<QGroupBox>("GroupBox1"), "PopupMenu1"},
        {Find<QLabel>("Label1"), "PopupMenu1"},
        {Find<QLabel>("Label5"), "PopupMenu1"},
        {Find<QFrame>("pnlDocList"), "PopupMenu2"},
        {Find<QLabel>("Label7"), "PopupMenu2"},
        {Find<QLabel>("Label9"), "PopupMenu2"},
        {Find<QPushButton>("btnUpdateDisplay"), "PopupMenu2"},
        {Find<QScrollArea>("sbxDocList")->viewport(), "PopupMenu2"},
        {main->RowPanels[0], "PopupMenu2"},
        {main->RowMemoEdits[1], "PopupMenu2"},
        {Find<QStatusBar>("StatusBar1"), ""},
        // PopupMenu10's controls: nothing at all, not even an edit field's own menu.
        {Find<QLineEdit>("edtDocNo"), ""},
        {Find<TUpDown>("updDocNo"), ""},
        {Find<QPushButton>("btnNew"), ""},
        {Find<QLineEdit>("edtDocFilename"), ""},
        {Find<QPushButton>("btnDocSelect"), ""},
        {Find<QLineEdit>("edtDocFolder"), ""},
        {Find<QComboBox>("cmbDocType"), ""},
        {Find<QComboBox>("cmbDocType")->lineEdit(), ""},
        {Find<QLineEdit>("edtDocMemo"), ""},
        {Find<QComboBox>("cmbListName"), ""},
        {Find<QComboBox>("cmbListName")->lineEdit(), ""},
    };
    for (const auto& [control, menu] : controls) {
        SCOPED_TRACE(control->objectName().toStdString());
        EXPECT_EQ(MenuShownBy(control), QString::fromLatin1(menu));
    }
    // PreventContextMenu keeps the request from passing on to the parent. With NoContextMenu the
    // right click would reach the surrounding group and bring up its PopupMenu1.
    for (QWidget* control : {static_cast<QWidget*>(Find<QLineEdit>("edtDocNo")),
                             static_cast<QWidget*>(Find<TUpDown>("updDocNo")),
                             static_cast<QWidget*>(Find<QPushButton>("btnNew")),
                             static_cast<QWidget*>(Find<QLineEdit>("edtDocFilename")),
                             static_cast<QWidget*>(Find<QPushButton>("btnDocSelect")),
                             static_cast<QWidget*>(Find<QLineEdit>("edtDocFolder")),
                             static_cast<QWidget*>(Find<QComboBox>("cmbDocType")),
                             static_cast<QWidget*>(Find<QLineEdit>("edtDocMemo")),
                             static_cast<QWidget*>(Find<QComboBox>("cmbListName"))})
        EXPECT_EQ(control->contextMenuPolicy(), Qt::PreventContextMenu)
            << control->objectName().toStdString();
}

TEST_F(StartupTest, TabVisitsOnlyTheButtonsTypeAndDescription) {
    // Rows built, so that they take part in the focus chain.
    List("a.pwl", Regs(3, "a"));
    PutSound();
    Start();
    // The rows are one stop, the list area, after everything above it.
    const QStringList expected{"btnNew",     "btnDocSelect",     "cmbDocType",
                               "edtDocMemo", "btnUpdateDisplay", "sbxDocList"};

    QStringList chain;
    QWidget* w = Find<QPushButton>("btnNew");
    do {
        QWidget* target = w;
        // Follows the proxies to the widget that really receives the focus, as a proxy may have
        // one of its own.
        while (target->focusProxy())
            target = target->focusProxy();
        // Focus policies are sets of bits, so the Tab bit is masked out: a field with StrongFocus
        // passes, one that takes clicks alone does not.
        const bool tabbable = (target->focusPolicy() & Qt::TabFocus) == Qt::TabFocus &&
                              target->isVisibleTo(main.get()) && target->isEnabled();
        // A combo box's edit field hands its focus to the box.
        const QString name = target->objectName().isEmpty()
                                 ? QString::fromLatin1(target->metaObject()->className())
                                 : target->objectName();
        // A combo box and its edit field come one after the other in the chain and resolve to the
        // same name; taking the name once makes them a single stop.
        if (tabbable && (chain.isEmpty() || chain.back() != name))
            chain << name;
        // The focus chain is a ring, so the walk ends when it is back at btnNew.
        w = w->nextInFocusChain();
    } while (w != Find<QPushButton>("btnNew"));
    EXPECT_EQ(chain, expected);

    // The keyboard agrees, and comes round to the start.
    ASSERT_TRUE(Activate());
    // Needs the active window from the line before: without one there is no application focus
    // widget and the loop below stops at its ASSERT.
    Find<QPushButton>("btnNew")->setFocus();
    QStringList tabbed;
    // One Tab for each of the six expected stops. The sixth leaves sbxDocList, which is why the
    // focus must be on btnNew again afterwards.
    for (int i = 0; i < expected.size(); ++i) {
        QWidget* focused = QApplication::focusWidget();
        ASSERT_NE(focused, nullptr);
        tabbed << focused->objectName();
        QTest::keyClick(focused, Qt::Key_Tab);
    }
    EXPECT_EQ(tabbed, expected);
    EXPECT_EQ(QApplication::focusWidget(), Find<QPushButton>("btnNew"));
}

TEST_F(StartupTest, ExitClosesTheWindowWithoutQuestions) {
    List("a.pwl", Regs(1, "a"));
    PutSound();
    Start();
    const std::string bytes = ReadFile("a.pwl");
    // Cleared so that the empty record below speaks for the exit alone.
    ClearMessages();
    Trigger("FileExit1");
    EXPECT_FALSE(main->isVisible());
    EXPECT_TRUE(platform.messages.empty());
    // The help was not opened in this test, so closing has no help to end.
    EXPECT_EQ(platform.helpQuits, 0);
    EXPECT_EQ(ReadFile("a.pwl"), bytes);
}

} // namespace
